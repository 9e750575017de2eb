// Reads arbitrary exception-colour text (KvColorException::SetExceptionColors, and the
// device link's KvListedBlackAlone) and converts a few colours with the records it made. Every record has a box of one colour
// type with finite corners, a finite tolerance and radius; every converted colour has
// the channels of the converted input and finite values.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Kaleidon/QuillProfileManipulations.h"
#include "KvColor/Gamut/KvColorExceptions.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{

struct Pair
{
    unsigned long src;
    unsigned long dst;
};

const Pair kPairs[] = {
    {KvSig("CMYK"), KvSig("CMYK")}, {KvSig("RGB "), KvSig("CMYK")}, {KvSig("GRAY"), KvSig("CMYK")},
    {KvSig("CMY "), KvSig("CMY ")}, {KvSig("CMYK"), KvSig("RGB ")}, {KvSig("6CLR"), KvSig("CMYK")},
    {KvSig("CMYK"), KvSig("6CLR")}, {KvSig("RGB "), KvSig("RGB ")},
};
constexpr unsigned kPairCount = sizeof(kPairs) / sizeof(kPairs[0]);

bool Finite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v.Value(i))) return false;
    return true;
}

} // namespace

// Byte 0 picks the pair of colour types, bytes 1..4 the flag word, byte 5 the range in
// percent; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) return 0;
    const Pair pair = kPairs[data[0] % kPairCount];
    long flags = 0;
    for (int i = 1; i <= 4; ++i)
        flags = (flags << 8) | data[i];
    const double range = data[5] * 0.01;
    const KvString text(reinterpret_cast<const char*>(data + 6), static_cast<long>(size - 6));

    // The device link's reading of the same text: the most black its colours and boxes
    // keep alone, -1 or above 0, never NaN.
    const double listed = KvListedBlackAlone(text);
    Check(listed == -1.0 || listed > 0.0, "a listed black alone that is neither none nor ink");

    KvColorException e(pair.src, pair.dst);
    e.SetExceptions(static_cast<long>(static_cast<int32_t>(flags)));
    e.SetExceptionRange(range);
    try
    {
        e.SetExceptionColors(text);
    }
    catch (const KvError&)
    {
        // A refused text (a TAC band out of order, a grid size outside its range) leaves
        // the records and the band as they were.
        Check(e.GetRanges().GetCount() == 0, "a refused text left records behind");
        Check(e.GetTACMin() == -1.0 && e.GetTACMax() == -1.0, "a refused text left a TAC band");
        return 0;
    }
    // A band read is one of total ink, in order.
    if (e.GetTACMax() != -1.0)
        Check(e.GetTACMin() >= 0.0 && e.GetTACMin() < e.GetTACMax() && e.GetTACMax() <= 3600.0,
              "a TAC band out of order or beyond any total");
    const KvArray<KvColorException::RangeDefintion>& ranges = e.GetRanges();
    for (int i = 0; i < ranges.GetCount(); ++i)
    {
        const KvColorException::RangeDefintion& r = ranges[i];
        Check(r.low.GetDim() > 0 && r.low.GetDim() == r.high.GetDim(),
              "a record whose corners differ in channels");
        Check(r.low.GetType() == r.high.GetType(), "a record whose corners differ in type");
        Check(KvColorType::GetDim(r.low.GetType()) == r.low.GetDim(),
              "a record with other channels than its type");
        Check(Finite(r.low) && Finite(r.high) && std::isfinite(r.tolerance) &&
                  std::isfinite(r.radius),
              "a record with a value that is not finite");
    }
    Check(std::isfinite(e.GetTACMin()) && std::isfinite(e.GetTACMax()),
          "a TAC band that is not finite");

    // A few colours through the exception: its own corners and the middle.
    const int ns = KvColorType::GetDim(pair.src);
    const int nd = KvColorType::GetDim(pair.dst);
    for (int k = 0; k < 3; ++k)
    {
        KvVector src(ns, pair.src);
        KvVector dst(nd, pair.dst);
        const double top = pair.src == KvSig("RGB ") ? 255.0 : 100.0;
        const double dtop = pair.dst == KvSig("RGB ") ? 255.0 : 100.0;
        src.Fill(k * top / 2);
        dst.Fill((2 - k) * dtop / 2);
        try
        {
            if (k == 1 && ranges.GetCount() > 0 && ranges[0].low.GetDim() == ns)
            {
                src = ranges[0].low;
                src.SetType(pair.src);
                ClipKvColor(src, 0.0);
            }
            const KvVector out = e.Convert(src, dst);
            Check(out.GetDim() == nd, "a converted colour with other channels");
            Check(Finite(out), "a converted colour that is not finite");
        }
        catch (const KvError&)
        {
            // The colour operations may refuse a colour (a record of another type).
        }
    }
    return 0;
}
