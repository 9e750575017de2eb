// Builds black generations by arbitrary names (the profiler option that names one is
// user text) with arbitrary black points, black start, width and total ink, and
// separates a few colours. A name is refused with error 3, gives no separation, or gives
// one whose inks are finite and within 0..100 and whose black removal is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
constexpr unsigned long kCMY = KvSig("CMY ");
constexpr unsigned long kCMYK = KvSig("CMYK");

// One input byte as a percentage; the settings also reach a little beyond 0..100.
double Percent(uint8_t b, double lo, double hi)
{
    return lo + (hi - lo) * b / 255.0;
}

bool Finite(const KvVector& v)
{
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) return 0;
    // Bytes 0..3 the black point, 4 the black start, 5 the width, 6 the total ink, 7 the
    // colour seed (bit 7 set: a three-channel black point); the rest the name.
    const int channels = data[7] & 0x80 ? 3 : 4;
    KvVector black(channels, channels == 4 ? kCMYK : kCMY);
    for (int i = 0; i < channels; ++i)
        black[i] = Percent(data[i], 0, 100);
    const double blackStart = Percent(data[4], -20, 120);
    const double blackWidth = Percent(data[5], -20, 120);
    const double totalInk = Percent(data[6], -10, 420);
    const KvString name(reinterpret_cast<const char*>(data + 8), static_cast<long>(size - 8));

    KvSmartPtr<KvColorSeparationBase> sep;
    try
    {
        sep.Set(KvColorSeparationBase::New(name, black, blackStart, blackWidth, totalInk), true);
    }
    catch (const KvError& e)
    {
        Check(e.GetErr() == 3, "New raises another error than 3");
        return 0;
    }
    if (sep.IsNull()) return 0;

    const uint8_t seed = data[7] & 0x7F;
    for (int i = 0; i < 27; ++i)
    {
        // Colours inside the cube (0..100), shifted a little by the seed.
        const double shift = seed % 7;
        const KvVector cmy(3, kCMY, (i % 3) * 47.0 + shift, ((i / 3) % 3) * 47.0,
                           (i / 9) * 47.0 + 6.0 - shift);
        const KvVector cmyk = sep->CMY2CMYK(cmy);
        Check(cmyk.GetDim() == 4 && Finite(cmyk), "CMY2CMYK gives no finite CMYK");
        Check(cmyk.Min() >= 0.0 && cmyk.Max() <= 100.0, "CMY2CMYK leaves 0..100");
        Check(Finite(sep->CMYK2CMY(cmyk)), "CMYK2CMY is not finite");
    }
    return 0;
}
