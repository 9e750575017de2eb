#include <cstring>

#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvCore/KvError.h"

const char* KvKaleidonVersion()
{
    return sizeof(void*) == 8 ? "1.9.117, build 22692 (64 bit)" : "1.9.117, build 22692";
}

// No handler: nothing here raises an engine error in ordinary use. The last error's
// text is copied out of a copy of the error, so the text stays valid while it is
// copied even when another error is recorded meanwhile.
extern "C" long KvKaleidonGetInfo(const char* key, char* buf, int len)
{
    if (key == nullptr || buf == nullptr) return 3;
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
}
