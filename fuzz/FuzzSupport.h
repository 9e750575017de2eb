// Shared by the fuzz targets. Include it from exactly one file of a target: it defines
// the target's LLVMFuzzerInitialize.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "KvTools/KvDebug.h"

// A broken property of the code under test: report it and stop, so that libFuzzer
// keeps the input.
[[noreturn]] inline void Fault(const char* what)
{
    std::fprintf(stderr, "fuzz fault: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what)
{
    if (!ok) Fault(what);
}

// Malformed input is the normal case here: do not trace every error it raises.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KvSetDebugActiveImpl(kKvDebugError, false);
    return 0;
}
