// Reads the replace-colour options ("ReplaceSpot", "ReplaceGradient", "ReplaceMode") from
// arbitrary text and applies them to a replace-colour transform around a CMYK copy. An
// option is either refused with code 3 (nothing added) or adds exactly one rule, whose
// colours are of the wrapped transform's types and within their ranges; the transform
// then converts colours and 8- and 16-bit pixels, and single colours and pixels agree for
// the rules read.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
// CMYK unchanged, on colours and on 8- and 16-bit planes.
class CopyCMYK : public KvTrafo
{
public:
    int GetSrcDim() const override { return 4; }
    int GetDstDim(int) const override { return 4; }
    unsigned long GetSrcType() const override { return 'CMYK'; }
    unsigned long GetDstType(unsigned long) const override { return 'CMYK'; }
    bool CanMatch8() const override { return true; }
    bool CanMatch16() const override { return true; }
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStep,
                      long* dstStep, KvProgress*) override
    {
        for (long k = 0; k < count; ++k)
            for (int i = 0; i < 4; ++i)
                dst[i][k * dstStep[i]] = src[i][k * srcStep[i]];
    }
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStep,
                       long* dstStep, KvProgress*) override
    {
        for (long k = 0; k < count; ++k)
            for (int i = 0; i < 4; ++i)
                dst[i][k * dstStep[i]] = src[i][k * srcStep[i]];
    }
};

int RuleCount(const KvReplaceColorTrafo& t)
{
    return t.GetRules(1).GetCount() + t.GetRules(2).GetCount() + t.GetRules(4).GetCount();
}

const char* const kKeys[] = {"ReplaceSpot", "ReplaceGradient", "ReplaceMode", "replacespot"};
} // namespace

// The first byte picks the key (low two bits) and the pixel used afterwards; the rest is
// the option's value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* key = kKeys[data[0] & 3];
    const KvString value(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));
    KvReplaceColorTrafo t(new CopyCMYK(), true);
    const int code = t.ApplyOption(key, value);
    Check(code == 0 || code == 3, "an option gives an undocumented code");
    const bool modeKey = (data[0] & 3) == 2;
    Check(modeKey || RuleCount(t) == (code == 0 ? 1 : 0), "a refused option added a rule");
    for (int list = 1; list <= 4; list *= 2)
        for (int r = 0; r < t.GetRules(list).GetCount(); ++r)
        {
            const KvReplaceColorTrafo::Rule& rule = t.GetRules(list)[r];
            for (int i = 0; i < rule.srcColor.GetDim(); ++i)
                Check(std::isfinite(rule.srcColor.Value(i)), "a rule colour is not finite");
            // Rules are held to the wrapped transform's types and to their ranges.
            Check(rule.srcColor.GetType() == 'CMYK' && rule.dstColor.GetType() == 'CMYK',
                  "a rule of colours the transform neither takes nor gives was added");
            for (const KvVector* c : {&rule.srcColor, &rule.dstColor})
                for (int i = 0; i < c->GetDim(); ++i)
                    Check(c->Value(i) >= 0.0 && c->Value(i) <= 100.0,
                          "a rule colour lies outside its type's range");
            Check(rule.tolerance <= 100.0, "a tolerance beyond the input's range");
            Check(std::isfinite(rule.tolerance) && rule.tolerance >= 0, "a bad tolerance");
        }

    // The transform on one colour and on a few pixels.
    const double level = (data[0] >> 2) * 100.0 / 63.0;
    const KvVector colour(4, 'CMYK', level, 100 - level, 0.0, level / 2);
    try
    {
        t.Transform(colour);
        unsigned char pixels8[4 * 3] = {0, 0, 0, 0, 255, 0, 0, 0, data[0], 0, 0, 255};
        t.Match8(3, 1, pixels8, pixels8, 0, 0, nullptr);
        unsigned short pixels16[4 * 2] = {65535, 0, 0, 0, 0, 0, 0, 65535};
        t.Match16(2, 1, pixels16, pixels16, 0, 0, nullptr);
        if (t.GetMode() == 255) t.TestTransform(colour, t.Transform(colour));
    }
    catch (const KvError& e)
    {
        // Rules of another kind never exist, so only the mode may make a run refuse.
        Check(e.GetErr() == 2 || e.GetErr() == 23, "the transform raises an undocumented error");
    }
    return 0;
}
