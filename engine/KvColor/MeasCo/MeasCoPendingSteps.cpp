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

MeasCoTool* MeasCoNewSmooth()
{
    NotAvailable("The step \"Smoothing\" is not available", __LINE__);
}

MeasCoTool* MeasCoNewRescale()
{
    NotAvailable("The step \"Rescale\" is not available", __LINE__);
}

MeasCoTool* MeasCoNewBrightener()
{
    NotAvailable("The step \"Brightener\" is not available", __LINE__);
}

MeasCoTool* MeasCoNewToneValue()
{
    NotAvailable("The step \"Tone Value\" is not available", __LINE__);
}

MeasCoTool* MeasCoNewWhite()
{
    NotAvailable("The step \"White\" is not available", __LINE__);
}

MeasCoTool* MeasCoNewBlackOverprint()
{
    NotAvailable("The step \"Black Overprint\" is not available", __LINE__);
}
