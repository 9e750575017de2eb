/* A stand-in engine library for the plug-in object's tests: it exports one function
   of the engine's C interface, KvKaleidonGetInfo, and answers every key with its own
   text and result, so that a forwarded call is told apart from the real engine's. */
#include <string.h>

__attribute__((visibility("default"))) long KvKaleidonGetInfo(const char* key, char* buf,
                                                               int len)
{
    static const char kText[] = "stand-in engine";
    if (key == NULL || buf == NULL || len <= (int)sizeof kText) return 6;
    memcpy(buf, kText, sizeof kText);
    return 42;
}
