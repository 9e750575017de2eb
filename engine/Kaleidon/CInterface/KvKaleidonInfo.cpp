// Engine information, process-wide settings and memory of the C interface, and the
// pieces of its frame.
#include <cstring>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"

const char* KvKaleidonVersion()
{
    return sizeof(void*) == 8 ? "1.9.117, build 22692 (64 bit)" : "1.9.117, build 22692";
}

long KvArgError(const char* what)
{
    return static_cast<long>(KvError(3, what, "KvKaleidon", __LINE__).GetErr());
}

long KvForeignError(const std::exception* e)
{
    try
    {
        const bool memory = e != nullptr && dynamic_cast<const std::bad_alloc*>(e) != nullptr;
        const unsigned long code = memory ? 4 : 2;
        return static_cast<long>(
            KvError(code, e != nullptr ? e->what() : "unknown exception", "KvKaleidon", __LINE__)
                .GetErr());
    }
    catch (...)
    {
        return 4; // not even the error could be built
    }
}

// The last error's text is copied out of a copy of the error, so the text stays valid
// while it is copied even when another error is recorded meanwhile.
extern "C" long KvKaleidonGetInfo(const char* key, char* buf, int len)
{
    if (key == nullptr || buf == nullptr) return 3;
    return KvCallFrame(
        [&]() -> long
        {
            KvError last;
            const char* text = nullptr;
            if (std::strcmp(key, "Version") == 0)
                text = KvKaleidonVersion();
            else if (std::strcmp(key, "LastErrorString") == 0 || std::strcmp(key, "Error") == 0)
            {
                last = KvGetLastError();
                text = last.what();
            }
            if (len <= 0) return 6;
            if (text == nullptr) return 9;
            const size_t n = std::strlen(text);
            if (n >= static_cast<size_t>(len)) return 6;
            std::memcpy(buf, text, n + 1);
            return 0;
        });
}

extern "C" long KvKaleidonSetOption(const char* key, const char* value)
{
    if (key == nullptr) return KvArgError("KvKaleidonSetOption: no key");
    return KvCallFrame(
        [&]() -> long
        {
            const KvString v(value != nullptr ? value : "");
            if (std::strcmp(key, "OOGColor") == 0 || std::strcmp(key, "OOGLimit") == 0 ||
                std::strcmp(key, "OOGMethod") == 0)
            {
                KvGlobalData::SetString(key, v);
                return 0;
            }
            if (std::strcmp(key, "CustomRendering1MergeAbsoluteRelative") == 0 ||
                std::strcmp(key, "CustomRendering1ScaleLuminance") == 0)
            {
                KvGlobalData::SetInt("CustomIntent0/mode", key[16] == 'M' ? 0 : 1);
                KvGlobalData::SetString("CustomIntent0/factor", v);
                return 0;
            }
            if (std::strcmp(key, "DensityMode") == 0)
            {
                for (int mode = 0; mode <= 5; ++mode)
                {
                    const char* name = KvSpectralConversion::GetDensityModeName(mode);
                    if (std::strncmp(v.c_str(), name, std::strlen(name)) == 0)
                    {
                        KvSpectralConversion::SetDensityMode(mode);
                        return 0;
                    }
                }
                return 3;
            }
            return 3;
        });
}

extern "C" void* KvNewMemory(long size)
{
    if (size < 0) return nullptr;
    return KvQuietFrame<void*>(nullptr,
                               [&] { return KvAlloc(static_cast<unsigned long>(size)); });
}

extern "C" void KvFreeMemory(void* block)
{
    if (block != nullptr) KvFree(block);
}
