// Transform options through the C interface as a hostile caller would send them: the
// first byte picks the key and the kind of transform handle, the rest is the value. An
// option answers one of its documented codes and leaves a handle that still converts
// colours (or refuses them with a code); nothing is thrown and nothing crashes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Kaleidon/CInterface/KvKaleidon.h"

#include "FuzzSupport.h"

namespace
{
const char* const kKeys[] = {"ReplaceSpot", "ReplaceGradient", "ReplaceMode", "WhiteBase",
                             "Observer",    "replacespot",     "WHITEBASE",   "Other"};

// CMYK to CMYK: adds 10 black.
unsigned long AddBlack(const double* in, double* out, void*)
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    out[3] = std::fmin(100.0, in[3] + 10.0);
    return 0;
}

void* NewHandle(int kind)
{
    switch (kind)
    {
    case 0: return KvNewCustomTrafoRef(0, 0, 'Lab ', 'XYZ ', nullptr, nullptr);
    case 1: return KvNewCustomTrafoRef(0, 0, 'CMYK', 'CMYK', AddBlack, nullptr);
    case 2: return KvNewKvTrafoRef();
    default: return KvNewCustomTrafoRef(0, 0, 'RGB ', 'Lab ', nullptr, nullptr);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const char* key = kKeys[data[0] & 7];
    const int kind = (data[0] >> 3) & 3;
    const std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    void* handle = NewHandle(kind);
    Check(handle != nullptr, "no handle");
    // A second option on the same handle reuses what the first built.
    for (int round = 0; round < 2; ++round)
    {
        const long r = KvSetTrafoOption(handle, key, value.c_str());
        // 10, 22: a white the conversion refuses; 23: gradient colours of different
        // channel counts.
        Check(r == 0 || r == 3 || r == 45 || r == 10 || r == 22 || r == 23,
              "a transform option gives an undocumented code");
    }
    const long srcDim = KvGetTrafoSrcDim(handle);
    const long dstDim = KvGetTrafoDstDim(handle);
    if (srcDim > 0 && srcDim <= 36 && dstDim > 0 && dstDim <= 36)
    {
        double in[36] = {};
        double out[36] = {};
        const double level = (data[0] >> 5) * 100.0 / 7.0;
        for (long i = 0; i < srcDim; ++i)
            in[i] = level;
        KvDoTrafo(handle, in, out);
    }
    KvFreeKvTrafoRef(handle);
    return 0;
}
