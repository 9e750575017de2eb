// Reads arbitrary text as the ink-split channel list, the ink-split curve records and a
// tone value increase target. Only a KvError (code 3) may stop a reader; what is read
// holds channel counts of 1..15 with pair indices inside them, channels below 15 with
// finite values (-1 for "Auto") whose explicit curves keep their record, and target pairs of finite values whose first and last
// increase are 0, whose tones and aims (tone + increase) lie within 0..1 and rise.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kaleidon/QuillLinkTexts.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Separation/KvInkSplitTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString text(reinterpret_cast<const char*>(data), static_cast<long>(size));
    try
    {
        const QuillInkSplitChannels c = QuillParseInkSplitChannels(text);
        Check(c.src >= 1 && c.src <= 15 && c.dst >= 1 && c.dst <= 15, "channel count out of range");
        Check(c.pairs.size() % 2 == 0, "odd pair list");
        for (size_t i = 0; i < c.pairs.size(); i += 2)
            Check(c.pairs[i] >= 0 && c.pairs[i] < c.src && c.pairs[i + 1] >= 0 &&
                      c.pairs[i + 1] < c.dst,
                  "pair outside the channels");
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 3, "channel text refused with another code");
    }
    try
    {
        for (const QuillInkSplitCurve& r : QuillParseInkSplitCurves(text))
        {
            Check(r.src >= 0 && r.src < 15 && r.dst >= 0 && r.dst < 15, "curve channel out of range");
            for (double v : {r.a, r.b, r.c, r.d})
                Check(std::isfinite(v), "curve value not finite");
            if (r.src == r.dst) Check(r.c == r.b && r.d == r.b, "equal channels keep c and d");
            // A record of explicit values that is read gives curves within its record.
            if (r.a < 0 || r.b < 0 || r.c < 0 || r.d < 0) continue;
            KvInkSplitTrafo split;
            split.Init(15, 15, true);
            split.CopyChannel(r.src, r.dst, 1);
            split.CalcDstCurves(r.src, r.dst, r.a, r.b, r.c, r.d);
            try
            {
                QuillCheckSplitCurves(split, {r});
            }
            catch (const KvError&)
            {
                Check(false, "a record read gives curves outside it");
            }
        }
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 3, "curve text refused with another code");
    }
    try
    {
        KvVector x, y;
        QuillParseTVIPairs(text, x, y);
        Check(x.GetDim() >= 2 && x.GetDim() == y.GetDim(), "target of fewer than two pairs");
        Check(y[0] == 0 && y[y.GetDim() - 1] == 0, "target does not start and end at 0");
        for (int i = 0; i < x.GetDim(); ++i)
        {
            Check(std::isfinite(x[i]) && std::isfinite(y[i]), "target value not finite");
            Check(x[i] >= 0 && x[i] <= 1 && x[i] + y[i] >= 0 && x[i] + y[i] <= 1,
                  "target tone or aim outside 0..1");
            if (i > 0)
                Check(x[i] > x[i - 1] && x[i] + y[i] > x[i - 1] + y[i - 1],
                      "target tones or aims do not rise");
        }
    }
    catch (const KvError& e)
    {
        // Pairs that are no numbers (3773), ends other than 0 (3775), or the option's own
        // check of tones and aims (naming the option).
        Check(e.GetErr() == 3 &&
                  (e.GetLine() == 3773 || e.GetLine() == 3775 ||
                   std::string(e.what()).find("LinearizationTVIChannel") != std::string::npos),
              "target text refused with another code or line");
    }
    return 0;
}
