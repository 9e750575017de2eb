// Shared by the fuzz targets. Include it from exactly one file of a target: it defines
// the target's LLVMFuzzerInitialize.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "KvSystem/KvSystem.h"
#include "Platform/KvPlatform.h"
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

// Before the first input. Malformed input is the normal case here: do not trace every
// error it raises. The engine's clock is fixed (a date of 2024, ticks from 0): libFuzzer
// takes the values the code compares as hints for its next inputs, and the date a new
// profile is stamped with, or a timer's ticks, would otherwise make the inputs of one run
// differ from the next. The profiles installed on the machine are hidden: an output
// intent or a profile list would otherwise read what this machine has (the same reason).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KvSystem::FixClock(true, 1718444096);
    KvPlatformHideInstalledProfiles(true);
    KvSetDebugActiveImpl(kKvDebugError, false);
    return 0;
}
