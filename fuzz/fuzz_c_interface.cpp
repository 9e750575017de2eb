// Drives the option and data-set functions of the C interface as a hostile caller
// would: the input is a list of commands, one a line, the first character choosing it.
//   S key=value   KvSetProfilerOption
//   G key         KvGetProfilerOption (also with a null profiler)
//   B key=text    the text repeated to 10 MB, set and read back
//   D type count failAt v1 v2 ...
//                 KvSetProfilerData with both sets of that colour type (a four-character
//                 code), the patches cycling through the values (nan and inf allowed);
//                 the device set fails at patch failAt (-1: never)
//   F path        KvName2FileSpec, then KvFileSpec2Name / FullName into small buffers
//   E / I         export the options to a file and import them into a fresh profiler
//   K key=value   KvKaleidonSetOption (process-wide settings, restored after the run)
//   T src dst     KvNewCustomTrafoRef and one KvDoTrafo
//
// Properties: no exception leaves a function (an escaped one ends the process); no
// function writes past the buffer it was given (guard bytes around every buffer); every
// text written is terminated within its buffer; a result of 0 or 6 from
// KvGetProfilerOption leaves at most 1023 bytes before the zero, ending on a UTF-8
// character boundary when the value was valid UTF-8.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvData/KvGlobalData.h"

#include "FuzzScratch.h"
#include "FuzzSupport.h"

namespace
{
constexpr size_t kGuard = 64;
constexpr char kFill = '\x5A';

// A buffer with guard bytes on both sides.
class Guarded
{
public:
    explicit Guarded(size_t size) : fBytes(size + 2 * kGuard, kFill), fSize(size) {}
    char* Data() { return fBytes.data() + kGuard; }
    void CheckGuards() const
    {
        for (size_t i = 0; i < kGuard; ++i)
        {
            Check(fBytes[i] == kFill, "a write before the buffer");
            Check(fBytes[kGuard + fSize + i] == kFill, "a write past the buffer");
        }
    }
    // The written text ends with a zero inside the buffer (when anything was written).
    size_t TextLength() const
    {
        const void* zero = std::memchr(fBytes.data() + kGuard, 0, fSize);
        return zero == nullptr ? fSize
                               : static_cast<size_t>(static_cast<const char*>(zero) -
                                                     (fBytes.data() + kGuard));
    }

private:
    std::vector<char> fBytes;
    size_t fSize;
};

bool ValidUTF8(const char* s, size_t n)
{
    size_t i = 0;
    while (i < n)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

void GetOption(void* profiler, const std::string& key, const std::string* value)
{
    Guarded out(KV_PROFILER_OPTION_BUFFER);
    const long r = KvGetProfilerOption(profiler, key.c_str(), out.Data());
    out.CheckGuards();
    if (r != 0 && r != 6) return;
    const size_t n = out.TextLength();
    Check(n < KV_PROFILER_OPTION_BUFFER, "an option text without its zero");
    if (value != nullptr && value->find('\0') == std::string::npos)
    {
        Check(std::memcmp(out.Data(), value->data(), n) == 0, "an option read back changed");
        Check((r == 0) == (n == value->size()), "a cut option answered 0");
        if (ValidUTF8(value->data(), value->size()))
            Check(ValidUTF8(out.Data(), n), "an option cut inside a character");
    }
}

struct Patches
{
    std::vector<double> values;
    int failAt = -1;
    int calls = 0;
};

unsigned long FillPatch(int index, double* out, void* user)
{
    Patches& p = *static_cast<Patches*>(user);
    ++p.calls;
    if (index == p.failAt || p.calls > 4096) return 1; // a long run stops early
    for (int c = 0; c < 36; ++c)
        out[c] = p.values.empty() ? 0.0 : p.values[(static_cast<size_t>(index) * 3 + c) % p.values.size()];
    return 0;
}

unsigned long Negate(const double* in, double* out, void*)
{
    for (int i = 0; i < 16; ++i)
        out[i] = -in[i];
    return 0;
}

const char* const kFolder = FuzzScratchFolder("fuzz_c_interface");

const char* WorkFolder()
{
    return kFolder;
}

std::string TempName()
{
    return std::string(WorkFolder()) + "/work.txt";
}

struct WorkFile
{
    ~WorkFile()
    {
        std::remove(TempName().c_str());
    }
} gWorkFile;

long Sig(const std::string& s)
{
    unsigned long v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(i < s.size() ? s[i] : ' ');
    return static_cast<long>(v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    void* profiler = KvNewKvProfilerRef();
    Check(profiler != nullptr, "no profiler");
    const int densityMode = KvSpectralConversion::GetDensityMode();
    size_t pos = 0;
    bool bigDone = false;
    for (int line = 0; line < 64 && pos < input.size(); ++line)
    {
        size_t end = input.find('\n', pos);
        if (end == std::string::npos) end = input.size();
        const std::string cmd = input.substr(pos, end - pos);
        pos = end + 1;
        if (cmd.empty()) continue;
        const std::string arg = cmd.substr(1);
        const size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
        switch (cmd[0])
        {
        case 'S':
        {
            const long r = KvSetProfilerOption(profiler, key.c_str(), value.c_str());
            Check(r == 0 || r == 3, "KvSetProfilerOption answered other than 0 or 3");
            if (key.find('\0') == std::string::npos && r == 0 && key != "CalcBestMatch")
                // Old keys are stored under their successors: read back without a value.
                GetOption(profiler, key, nullptr);
            break;
        }
        case 'G':
            GetOption(profiler, arg, nullptr);
            GetOption(nullptr, arg, nullptr);
            break;
        case 'B':
        {
            if (bigDone) break; // one 10 MB text an input keeps the fuzzer fast
            bigDone = true;
            std::string big = value.empty() ? std::string("x") : value.substr(0, value.find('\0'));
            if (big.empty()) big = "x";
            while (big.size() < 10u * 1024 * 1024)
                big += big;
            KvSetProfilerOption(profiler, "ProfileInfo", big.c_str());
            GetOption(profiler, "ProfileInfo", &big);
            break;
        }
        case 'D':
        {
            char* rest = nullptr;
            const std::string type = arg.substr(0, 4);
            const char* p = arg.size() > 4 ? arg.c_str() + 4 : "";
            // The numbers are read as long and handed on as the int the function takes
            // (a hostile caller's int may be any value); every expectation below is
            // decided from the int passed, never from the long read.
            const int count = static_cast<int>(std::strtol(p, &rest, 10));
            Patches dcs, pcs;
            dcs.failAt = static_cast<int>(std::strtol(rest, &rest, 10));
            for (int i = 0; i < 64 && rest != nullptr && *rest != 0; ++i)
            {
                char* next = nullptr;
                const double v = std::strtod(rest, &next);
                if (next == rest) break;
                dcs.values.push_back(v);
                rest = next;
            }
            pcs.values = dcs.values;
            KvVectorDataSet a, b;
            KvInitVectorDataSet(&a, Sig(type), FillPatch, &dcs);
            KvInitVectorDataSet(&b, static_cast<long>(Sig("Lab ")), FillPatch, &pcs);
            const long r = KvSetProfilerData(profiler, count, &a, &b);
            // 3 exactly for a negative count (what was set before is kept); 10 exactly
            // when a set of patches has a colour type without channels.
            const bool noChannels =
                count > 0 && KvColorType::GetDim(static_cast<unsigned long>(Sig(type))) < 1;
            Check(count < 0 ? r == 3 : noChannels ? r == 10 : (r == 0 || r == 23 || r == 4),
                  "KvSetProfilerData answered an odd code");
            break;
        }
        case 'F':
        {
            KvFileSpec* fileSpec = KvNewFileSpecRef();
            KvName2FileSpec(fileSpec, arg.c_str());
            for (long len : {0L, 1L, 7L, 64L, 1024L})
            {
                Guarded name(static_cast<size_t>(len));
                KvFileSpec2Name(fileSpec, name.Data(), len);
                name.CheckGuards();
                if (len > 0) Check(name.TextLength() < static_cast<size_t>(len), "a name without its zero");
                Guarded full(static_cast<size_t>(len));
                KvFileSpec2FullName(fileSpec, full.Data(), len);
                full.CheckGuards();
                if (len > 0) Check(full.TextLength() < static_cast<size_t>(len), "a path without its zero");
            }
            KvFreeFileSpecRef(fileSpec);
            break;
        }
        case 'E':
        case 'I':
        {
            KvFileSpec* fileSpec = KvNewFileSpecRef();
            KvName2FileSpec(fileSpec, TempName().c_str());
            KvExportProfilerOptions(profiler, fileSpec);
            void* other = KvNewKvProfilerRef();
            KvImportProfilerOptions(other, fileSpec);
            KvFreeKvProfilerRef(other);
            KvFreeFileSpecRef(fileSpec);
            break;
        }
        case 'K':
            KvKaleidonSetOption(key.c_str(), value.c_str());
            break;
        case 'T':
        {
            char* rest = nullptr;
            const int src = static_cast<int>(std::strtol(arg.c_str(), &rest, 10));
            const int dst = static_cast<int>(std::strtol(rest, &rest, 10));
            void* t = KvNewCustomTrafoRef(src, dst, 0, 0, Negate, nullptr);
            if (t != nullptr)
            {
                Check(src >= 0 && src <= 16 && dst >= 0 && dst <= 16, "a custom transform past 16 channels");
                double in[16] = {};
                double out[16 + 1];
                out[16] = 12345.0;
                Check(KvDoTrafo(t, in, out) == 0, "a custom transform failed");
                Check(out[16] == 12345.0, "a custom transform wrote past its channels");
            }
            KvFreeKvTrafoRef(t);
            break;
        }
        default:
            break;
        }
    }
    KvFreeKvProfilerRef(profiler);
    // Every process-wide setting a 'K' line can change goes back, so that no input's
    // result depends on the inputs run before it.
    KvSpectralConversion::SetDensityMode(densityMode);
    for (const char* key : {"OOGColor", "OOGLimit", "OOGMethod", "CustomIntent0/mode", "CustomIntent0/factor"})
    {
        const KvGlobalDataKey* row = KvGlobalData::FindKey(key);
        Check(row != nullptr, "a setting of KvKaleidonSetOption is not in the settings table");
        double number = 0.0;
        const char* text = row->defaultValue;
        std::from_chars(text, text + std::strlen(text), number);
        if (row->type == KvGlobalDataKey::kInt)
            KvGlobalData::SetInt(key, static_cast<int>(number));
        else if (row->type == KvGlobalDataKey::kDouble)
            KvGlobalData::SetDouble(key, number);
        else
            KvGlobalData::SetString(key, text);
    }
    return 0;
}
