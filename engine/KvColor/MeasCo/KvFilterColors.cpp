/*
 * Both filters supply only a test on a column index; the shared removal step marks the failing
 * device columns, then rebuilds both matrices from those marks so that patches stay paired.
 */
#include "KvColor/MeasCo/KvFilterColors.h"

#include <vector>

#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"

namespace
{
// The columns of m not marked in drop (columns beyond drop are kept), in order.
KvMatrix KeepColumns(const KvMatrix& m, const std::vector<bool>& drop)
{
    std::vector<int> keep;
    // The loop ends at m's own width, so marks past the end of a narrower measured matrix are
    // ignored.
    for (int c = 0; c < m.Width(); ++c)
        if (c >= static_cast<int>(drop.size()) || !drop[c]) keep.push_back(c);
    return KvKeepColVectors(m, keep);
}
} // namespace

template <class Drop> void KvFilterColors::RemovePatches(Drop drop)
{
    std::vector<bool> marked(fDevice.Width(), false);
    bool any = false;
    // All marks are set before either matrix changes, so drop reads the original column numbers.
    for (int c = fDevice.Width() - 1; c >= 0; --c)
        if (drop(c)) marked[c] = any = true;
    if (!any) return;
    KvMatrix device = KeepColumns(fDevice, marked);
    if (&fMeasured != &fDevice) fMeasured = KeepColumns(fMeasured, marked);
    fDevice = device;
}

void KvFilterColors::FilterChannel(int channel, double low, double high)
{
    if (channel < 0 || channel >= fDevice.Height()) return;
    RemovePatches(
        [&](int c)
        {
            const double v = fDevice.Value(channel, c);
            // Both bounds are kept: with 10 to 50, the values 10 and 50 stay and 50.1 goes.
            return v < low || v > high;
        });
}

void KvFilterColors::FilterProperties(long required, long excluded, double tolerance)
{
    if (required == 0 && excluded == 0) return;
    RemovePatches(
        [&](int c)
        {
            const long p = GetColorProperties(fDevice.GetColVector(c), tolerance);
            // One shared bit is enough: with required 6 and excluded 8, p = 2 stays, while 1 and
            // 10 go.
            return (required != 0 && (p & required) == 0) || (excluded != 0 && (p & excluded) != 0);
        });
}
