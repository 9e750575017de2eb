// A library of its own: its start-up code runs before the C library's start of the
// program, which registers the loader's finalisation of every library as an exit
// handler. A handler registered here, for no library, is older and so runs after it.
#include "helpers/LateExit.h"

#include <atomic>

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso);

namespace
{

std::atomic<void (*)()> gStep{nullptr};

void RunStep(void*)
{
    if (void (*step)() = gStep.load()) step();
}

__attribute__((constructor)) void RegisterStep()
{
    __cxa_atexit(&RunStep, nullptr, nullptr);
}

} // namespace

void SetLateExitStep(void (*step)())
{
    gStep.store(step);
}
