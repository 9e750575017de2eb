// A smaller chart of the same printer for tests whose calculation only needs its data to
// be there: paper, the solids and overprints (every channel at 0 or 100), the ramps of one
// ink alone and every step-th of the other patches. Fitting and optimising on it costs a
// fraction of the whole chart's time.
#pragma once

#include <vector>

#include "QuillPrinterFixtures.h"

namespace printertest
{

// The patches kept of a chart, in their order.
inline Chart KeptPatches(const Chart& c, const std::vector<int>& kept)
{
    Chart out;
    out.dcs = KvMatrix(c.dcs.Height(), static_cast<int>(kept.size()), c.dcs.GetType());
    out.pcs = KvMatrix(c.pcs.Height(), static_cast<int>(kept.size()), c.pcs.GetType());
    for (size_t k = 0; k < kept.size(); ++k)
    {
        out.dcs.SetColVector(static_cast<int>(k), c.dcs.GetColVector(kept[k]));
        out.pcs.SetColVector(static_cast<int>(k), c.pcs.GetColVector(kept[k]));
    }
    return out;
}

inline Chart Thinned(const Chart& c, int step)
{
    std::vector<int> kept;
    for (int j = 0; j < c.dcs.Width(); ++j)
    {
        int inked = 0;
        bool corner = true;
        for (int i = 0; i < c.dcs.Height(); ++i)
        {
            const double v = c.dcs(i, j);
            if (v > 0.0) ++inked;
            if (v > 0.0 && v < 100.0) corner = false;
        }
        if (j % step == 0 || inked <= 1 || corner) kept.push_back(j);
    }
    return KeptPatches(c, kept);
}

} // namespace printertest
