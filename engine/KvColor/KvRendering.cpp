// Rendering codes: their classification (the ICC intent a code is written as, and
// whether it carries source white and black over to the destination's) and the
// factory of the XYZ rendering transform of each code.
#include "KvColor/KvXYZTrafo.h"

#include "KvColor/KvBrightenerCorrectionTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvCompressionTrafo.h"

// Reduces a code to one of the four ICC intents: 0 perceptual, 1 relative colorimetric, 2
// saturation, 3 absolute colorimetric. Unlisted codes, negative ones included, count as 0.
int KvGetStandardRendering(int code)
{
    switch (code)
    {
    case 1:
    case 17:
    case 19:
    case 27:
        return 1;
    case 2:
        return 2;
    case 3:
    case 11:
    case 12:
    case 18:
    case 26:
        return 3;
    default:
        return 0;
    }
}

// True for 0 to 3 only, since these are the codes that map to themselves; 17 maps to 1 and fails.
bool KvIsStandardRendering(int code)
{
    return KvGetStandardRendering(code) == code;
}

// The codes listed as false are exactly those with intent 3 above, so the two lists have to change
// together.
bool KvIsRelativeWhiteRendering(int code)
{
    switch (code)
    {
    case 3:
    case 11:
    case 12:
    case 18:
    case 26:
        return false;
    default:
        return true;
    }
}

// Not the same split as for white: 11 and 26 keep an absolute white but a relative black, while 1,
// 17, 19 and 27 do the opposite.
bool KvIsRelativeBlackRendering(int code)
{
    switch (code)
    {
    case 1:
    case 3:
    case 12:
    case 17:
    case 18:
    case 19:
    case 27:
        return false;
    default:
        return true;
    }
}

// The caller receives a new object for any code; codes without a case, among them 3 and 18, get
// the dummy transform instead of null.
KvXYZTrafoBase* KvXYZTrafoBase::New(int code, long option)
{
    switch (code)
    {
    case 0:
    case 13:
    case 14:
        return new KvPercCompressionTrafo(option);
    case 1:
    case 11:
    case 17:
        return new KvWhiteXYZTrafo(D50XYZ(), D50XYZ(), KvWhiteXYZTrafo::kAdaptXYZScaling);
    case 2:
    case 16:
        return new KvAbsCompressionTrafo(option);
    case 9:
    case 10:
        return new KvBlackCompensationTrafo(option);
    case 12:
        return new KvBrightenerCorrectionTrafo();
    case 15:
        return new KvRelCompressionTrafo(option);
    case 19:
        return new KvWhiteYTrafo(1.0);
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
        return new KvCustomRenderingXYZTrafo(code, option);
    case 26:
        return new KvMinCompressionTrafo(option, true, false);
    case 27:
        return new KvMinCompressionTrafo(option, false, true);
    case 28:
        return new KvMinCompressionTrafo(option, true, true);
    case 29:
        return new KvXYZTrafoBase(option);
    case 30:
        return new KvTestCompressionTrafo(option, true, true);
    default:
        return new KvDummyXYZTrafo();
    }
}
