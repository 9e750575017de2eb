// Factories of the steps that are not built yet: each answers error 1 (UndefProc). A
// step that gets built moves its factory next to its class.
#include "KvColor/MeasCo/MeasCoSteps.h"

#include "KvCore/KvError.h"

namespace
{
[[noreturn]] MeasCoTool* NotAvailable(const char* message, int line)
{
    throw KvError(1, message, __FILE__, line);
}
} // namespace

MeasCoTool* MeasCoNewCombine()
{
    NotAvailable("The step \"Combine\" is not available", __LINE__);
}

