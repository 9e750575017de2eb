// Transform options of the C interface: replacement colours around any transform, and
// the white base and observer of a colour-type conversion.
#include <cmath>
#include <cstring>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{

// The answer for a transform option on an empty handle or a transform of another class.
constexpr long kTrafoErr = 45;

// The replacement wrapper of the handle, made around its transform when it has none:
// the wrapper holds its own reference to the transform and takes its place.
KvReplaceColorTrafo* ReplaceWrapper(void* handle, KvTrafo* inner)
{
    if (KvTrafo* t = KvKDNTrafo::GetTrafo(handle, "KvReplaceColorTrafo"))
        return static_cast<KvReplaceColorTrafo*>(t->Cast("KvReplaceColorTrafo"));
    KvReplaceColorTrafo* wrapper = new KvReplaceColorTrafo(inner, false);
    KvKDNTrafo::SetTrafo(handle, wrapper, true);
    return wrapper;
}

// "ReplaceSpot" (two colours) and "ReplaceGradient" (four).
long AddReplaceRule(void* handle, KvTrafo* inner, bool spot, const KvString& value)
{
    KvArray<KvVector> colours;
    int kind = 0;
    double tolerance = 1;
    const char* key = spot ? "ReplaceSpot" : "ReplaceGradient";
    if (KvParseReplaceOption(value, spot ? 2 : 4, colours, kind, tolerance) != 0)
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: %s: \"%s\" is no rule of %d colours "
                                       "with their types, a mode and a tolerance",
                                       key, value.c_str(), spot ? 2 : 4)
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    // A rule compares its first colours (the first two of a gradient) with the
    // transform's input and puts the others in place of its output: colours of other
    // types would be accepted and never apply.
    const unsigned long src = inner->GetSrcType(), dst = inner->GetDstType(src);
    for (int i = 0; i < colours.GetCount(); ++i)
    {
        const bool input = i < colours.GetCount() / 2;
        const unsigned long want = input ? src : dst;
        if (!KvColorType::MatchingColorSpace(colours[i].GetType(), want))
            throw KvError(3,
                          KvString::printf("KvSetTrafoOption: %s: colour %d is typed '%s', the "
                                           "transform's %s is '%s': the rule would never apply",
                                           key, i + 1,
                                           KvColorType::GetName(colours[i].GetType()).c_str(),
                                           input ? "input" : "output",
                                           KvColorType::GetName(want).c_str())
                              .c_str(),
                          "KvTrafoOption", __LINE__);
    }
    // The list of the rule (its "Mode") is one the rule store keeps, and the tolerance at
    // most the range of the input's type: beyond it every colour of the input would match.
    // Both are checked before the handle is wrapped, so that a refused rule leaves the
    // handle's transform as it was.
    if (kind != KvReplaceColorTrafo::kReplaceList && kind != KvReplaceColorTrafo::kPreList &&
        kind != KvReplaceColorTrafo::kPostList)
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: %s: \"%s\" has %s \"Mode\" (one of "
                                       "%d, %d or %d is needed)",
                                       key, value.c_str(), kind == 0 ? "no" : "an unknown",
                                       KvReplaceColorTrafo::kReplaceList,
                                       KvReplaceColorTrafo::kPreList,
                                       KvReplaceColorTrafo::kPostList)
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    const double range = KvColorType::IsColorSpace(src) ? KvColorType::GetRange(src) : 1.0;
    if (!(tolerance <= range))
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: %s: a \"Tolerance\" of %g is beyond "
                                       "the range of the input's type '%s' (0 to %g)",
                                       key, tolerance, KvColorType::GetName(src).c_str(), range)
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    // Every colour lies within its type's range: one beyond it (CMYK 120, L* 130) is no
    // colour of that type and is refused, not held at the range's end. Rounding in a text
    // may pass an end by a hair (as the data gate allows); that, and a hue turned once
    // more around the circle, are put back in range.
    for (int i = 0; i < colours.GetCount(); ++i)
    {
        const unsigned long type = colours[i].GetType();
        for (int c = 0; c < colours[i].GetDim(); ++c)
        {
            double lo = 0.0, hi = 0.0;
            KvColorType::GetValueRange(type, c, lo, hi);
            const double v = colours[i][c];
            const double slack = std::isfinite(hi - lo) ? 1e-4 * (hi - lo) : 1e-4;
            const bool hue = lo == 0.0 && hi == 360.0;
            if (std::isfinite(v) && (hue || (v >= lo - slack && v <= hi + slack))) continue;
            throw KvError(3,
                          KvString::printf("KvSetTrafoOption: %s: colour %d (%s) has %g in channel "
                                           "%d, outside %g to %g of '%s'",
                                           key, i + 1, KvColorType::GetName(type).c_str(), v, c,
                                           lo, hi, KvColorType::GetName(type).c_str())
                              .c_str(),
                          "KvTrafoOption", __LINE__);
        }
        ClipKvColor(colours[i]);
    }
    KvReplaceColorTrafo* wrapper = ReplaceWrapper(handle, inner);
    if (spot)
        wrapper->AddSpot(colours[0], colours[1], kind, tolerance);
    else
        wrapper->AddGradient(colours[0], colours[1], colours[2], colours[3], kind, tolerance);
    return 0;
}

// A reference white given as a colour is a white: a luminance of at least kLeastWhiteY (of
// the 100 of the D50 white; below it the D50 white would convert to L* beyond 500) and a
// chromaticity near the daylight and black-body whites (x 0.2 to 0.7, y 0.2 to 0.45, the
// whites a display calibration takes). A chromatic or a near-black "white" is refused (3,
// naming the option) rather than made the reference of every conversion.
constexpr double kLeastWhiteY = 1.0;
constexpr double kLeastWhiteX = 0.2, kMostWhiteX = 0.7;
constexpr double kLeastWhiteYc = 0.2, kMostWhiteYc = 0.45;

void CheckWhiteBase(const KvVector& xyz, const KvString& value)
{
    const double sum = xyz.GetDim() >= 3 ? xyz[0] + xyz[1] + xyz[2] : 0.0;
    const double x = sum > 0.0 ? xyz[0] / sum : 0.0, y = sum > 0.0 ? xyz[1] / sum : 0.0;
    if (xyz.GetDim() >= 3 && std::isfinite(sum) && xyz[1] >= kLeastWhiteY && x >= kLeastWhiteX &&
        x <= kMostWhiteX && y >= kLeastWhiteYc && y <= kMostWhiteYc)
        return;
    throw KvError(3,
                  KvString::printf("KvSetTrafoOption: WhiteBase: \"%.200s\" is no white (XYZ "
                                   "%.4g %.4g %.4g: a Y of at least %g and a chromaticity x from "
                                   "%g to %g, y from %g to %g)",
                                   value.c_str(), xyz.GetDim() > 0 ? xyz[0] : 0.0,
                                   xyz.GetDim() > 1 ? xyz[1] : 0.0, xyz.GetDim() > 2 ? xyz[2] : 0.0,
                                   kLeastWhiteY, kLeastWhiteX, kMostWhiteX, kLeastWhiteYc,
                                   kMostWhiteYc)
                      .c_str(),
                  "KvTrafoOption", __LINE__);
}

long SetWhiteBase(KvCIETrafo* cie, const KvString& value)
{
    if (value.isEmpty())
    {
        cie->SetWhiteBase(D50Emission(), 0);
        return 0;
    }
    // Every refusal names the option and the value, so that the last error tells why.
    const auto refuse = [&value](const char* why)
    {
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: WhiteBase: \"%.200s\" %s", value.c_str(),
                                       why)
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    };
    KvVector white;
    try
    {
        white = KvString2KvColor('emis', value, false);
    }
    catch (const KvError&)
    {
        refuse("is no colour or light");
    }
    const unsigned long type = white.GetType();
    if (white.GetDim() == 0 || type == 0) refuse("is no colour or light");
    if (type != 'emis' && !KvColorType::IsColorSpace(type))
        refuse("is of a type that is no colour space or light");
    // A white given as a colour or a spectrum passes the data gate as data of its type: L*
    // 1000, a negative Y or a negative emission is refused (10, naming the field) rather
    // than made the reference white.
    KvMatrix m(white.GetDim(), 1, type);
    m.SetColVector(0, white);
    KvCheckDataSet(m, KvDataRole::ByType, "KvSetTrafoOption: WhiteBase");
    const KvCIETrafo conversion;
    KvVector xyz = conversion.Convert('XYZ ', white);
    if (type == 'emis')
    {
        // A light is scaled to Y 100: its chromaticity makes it a white or not.
        if (xyz.GetDim() >= 3 && xyz[1] > 0.0)
        {
            const double scale = 100.0 / xyz[1];
            for (int i = 0; i < xyz.GetDim(); ++i)
                xyz[i] *= scale;
        }
        CheckWhiteBase(xyz, value);
        cie->SetWhiteBase(white, 100);
        return 0;
    }
    CheckWhiteBase(xyz, value);
    cie->SetRefXYZ(xyz, false);
    return 0;
}

long SetObserver(KvCIETrafo* cie, const KvString& value)
{
    if (value.isEmpty() || value.find('2') >= 0)
        cie->SetObserver(Observer2Deg());
    else if (value.find(KvString("10")) >= 0)
        cie->SetObserver(Observer10Deg());
    else
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: Observer: \"%.200s\" names neither the "
                                       "2-degree nor the 10-degree observer",
                                       value.c_str())
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    return 0;
}

} // namespace

extern "C" long KvSetTrafoOption(void* trafo, const char* key, const char* value)
{
    if (key == nullptr) return KvArgError("KvSetTrafoOption: no key");
    if (key[0] == 0) return 0;
    if (trafo == nullptr) return KvArgError("KvSetTrafoOption: no transform");
    // A freed handle or one of another kind is no handle without a transform (45).
    if (!KvIsHandle(trafo, KvHandleKind::kTrafo))
        return KvArgError("KvSetTrafoOption: not a live transform handle");
    return KvCallFrame(
        [&]() -> long
        {
            KvChangeHandle(trafo, KvHandleKind::kTrafo, "KvSetTrafoOption", KvClaim::kExclusive);
            const KvString k(key);
            const KvString v(value != nullptr ? value : "");
            const bool mode = k.cmpIgnoreCase("ReplaceMode") == 0;
            const bool spot = k.cmpIgnoreCase("ReplaceSpot") == 0;
            const bool gradient = k.cmpIgnoreCase("ReplaceGradient") == 0;
            if (mode || spot || gradient)
            {
                KvTrafo* inner = KvKDNTrafo::GetTrafo(trafo, nullptr);
                if (inner == nullptr) return kTrafoErr;
                if (!mode) return AddReplaceRule(trafo, inner, spot, v);
                KvString message;
                if (KvCheckOption("ReplaceMode", v, &message, kOptTrafo) != 0)
                    throw KvError(3, message.c_str(), "KvTrafoOption", __LINE__);
                ReplaceWrapper(trafo, inner)->SetMode(
                    v.isEmpty() ? KvReplaceColorTrafo::kDefaultMode : static_cast<int>(v.atol()));
                return 0;
            }
            const bool white = k.cmpIgnoreCase("WhiteBase") == 0;
            if (!white && k.cmpIgnoreCase("Observer") != 0) return 0;
            KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, "KvCIETrafo");
            if (t == nullptr) return kTrafoErr;
            KvCIETrafo* cie = static_cast<KvCIETrafo*>(t->Cast("KvCIETrafo"));
            return white ? SetWhiteBase(cie, v) : SetObserver(cie, v);
        });
}
