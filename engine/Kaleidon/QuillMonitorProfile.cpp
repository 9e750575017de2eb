// The monitor profile: the display model fitted to the measurements, a calibration
// toward targets from options or a source profile, the matrix/TRC tags (optionally
// tables) and the video-card table; or, in the mode "Test", the test report of a
// source profile against the measurements.
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvColor/Separation/KvICCProfileMntr.h"
#include "KvColor/Separation/KvMonitorCalibration.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvCurveLinearization.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvSystem/KvGamma.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/KvColorValues.h"

namespace
{
// The name of a display primary by its channel (0 red, 1 green, 2 blue).
const char* PrimaryName(int c)
{
    return c == 0 ? "red" : c == 1 ? "green" : "blue";
}

// The display gammas "MntrCurve" may ask for: beyond 5 mid grey turns black, below its
// mirror 1/5 white (both well inside a curve tag's u8Fixed8Number).
constexpr double kMinGamma = 1.0 / 5.0;
constexpr double kMaxGamma = 5.0;
// The least share of each primary a white within the primaries' triangle asks for; below
// it the white is named as lying on the triangle's edge where a calibration fails.
constexpr double kEdgePrimaryShare = 1.0e-3;
// The engine's error for the inverse of a singular matrix.
constexpr unsigned long kSingularMatrix = 24;
// How far below 0 a calibrated primary's X, Y or Z may lie (rounding of the refit).
constexpr double kLeastDisplayXYZ = 0.01;

// The profile's colorants are the calibrated primaries adapted to D50 and scaled so that
// they add up to its white: each by the share it has of that white. A black target close
// to the white leaves primaries made mostly of the black, whose shares come out 0 or
// negative: colorants of negative light (a green of X -15.8), though every primary as
// calibrated was positive. Refused, naming the options. (Adapted colorants of real
// wide-gamut primaries may dip slightly below 0 themselves; their shares stay near 1.)
//
// Without a black target asked for, the white is what the primaries fail to mix: whiteCause
// then names it (and the refusal blames it instead of a black). A white asked for (white: its
// option and text, x, y its chromaticity; empty when none was) that the measured primaries
// reach only just is named as well where the black target is no lighter than the display's
// own black (blackLifted false): a darker black cannot be shown, so the black is no cause.
void RefuseColorantsWithoutShare(const KvColorTrafo& model, int adaptation,
                                 const KvString& whiteCause, const KvString& white, double x,
                                 double y, bool blackLifted, const KvString& targets)
{
    const KvVector calibrated = KvColorConversion('XYZ ', model.Convert('XYZ ', WhiteRGB()));
    KvWhiteXYZTrafo toD50(D50XYZ(), D50XYZ(), 0);
    toD50.Init(calibrated, D50XYZ(), adaptation);
    double m[3][3];
    const KvVector rgb[3] = {RedRGB(), GreenRGB(), BlueRGB()};
    for (int c = 0; c < 3; ++c)
    {
        const KvVector primary = KvColorConversion('XYZ ', model.Convert('XYZ ', rgb[c]));
        const KvVector xyz = KvColorConversion('XYZ ', toD50.Transform(primary));
        for (int i = 0; i < 3; ++i)
            m[i][c] = xyz[i];
    }
    // The shares: m * share = D50, by Cramer's rule.
    const KvVector d50 = D50XYZ();
    const auto det = [](const double (&a)[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double whole = det(m);
    for (int c = 0; c < 3; ++c)
    {
        double r[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r[i][j] = j == c ? d50[i] : m[i][j];
        const double share = det(r) / whole;
        if (std::isfinite(share) && share > 0.0) continue;
        if (!whiteCause.isEmpty())
            throw KvError(3,
                          KvString::printf("%s: the calibrated %s primary would have a share of "
                                           "%.3g of it once adapted to D50, a colorant of no "
                                           "light: choose a white the display can mix",
                                           whiteCause.c_str(), PrimaryName(c), share)
                              .c_str(),
                          kSource, __LINE__);
        if (!white.isEmpty() && !blackLifted)
            throw KvError(3,
                          KvString::printf("%s: the white x %.4f y %.4f lies on the edge of the "
                                           "primaries the calibration reaches: the calibrated "
                                           "%s primary would have a share of %.3g of it once "
                                           "adapted to D50, a colorant of no light: choose a "
                                           "white the display can mix",
                                           white.c_str(), x, y, PrimaryName(c), share)
                              .c_str(),
                          kSource, __LINE__);
        if (targets.isEmpty())
            throw KvError(3,
                          KvString::printf("profiler data: measured set: the display's own "
                                           "black and primaries leave the calibrated %s "
                                           "primary a share of %.3g of the white once adapted "
                                           "to D50, a colorant of no light: measure the "
                                           "display again",
                                           PrimaryName(c), share)
                              .c_str(),
                          kSource, __LINE__);
        throw KvError(3,
                      KvString::printf("%s: the black target leaves the calibrated %s primary a "
                                       "share of %.3g of the white once adapted to D50, a "
                                       "colorant of no light: choose a darker black or a "
                                       "brighter white",
                                       targets.c_str(), PrimaryName(c), share)
                          .c_str(),
                      kSource, __LINE__);
    }
}

bool XyOf(const KvVector& xyz, double& x, double& y)
{
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (!(sum > 0) || !std::isfinite(sum)) return false;
    x = xyz[0] / sum;
    y = xyz[1] / sum;
    return true;
}

// The least share a mix of the display's measured primaries (each without the display's
// black) needs of one of them to reach the chromaticity x, y (barycentric in x, y): below 0
// the white lies outside their triangle, near 0 on its edge. 1 where the primaries have no
// chromaticity.
double LeastPrimaryShare(const KvMonitorTrafo& model, double x, double y)
{
    const KvVector black = model.RGB2XYZ(BlackRGB());
    const KvVector rgb[3] = {RedRGB(), GreenRGB(), BlueRGB()};
    double px[3], py[3];
    for (int c = 0; c < 3; ++c)
        if (!XyOf(model.RGB2XYZ(rgb[c]) - black, px[c], py[c])) return 1.0;
    double least = 1.0;
    for (int c = 0; c < 3; ++c)
    {
        // The share of the primary opposite the edge c .. n.
        const int n = (c + 1) % 3, o = (c + 2) % 3;
        const auto cross = [&](double u, double v)
        { return (px[n] - px[c]) * (v - py[c]) - (py[n] - py[c]) * (u - px[c]); };
        const double whole = cross(px[o], py[o]);
        if (whole == 0.0) return 1.0;
        least = std::min(least, cross(x, y) / whole);
    }
    return least;
}

// A text that atof reads as 0 because it is one ("0", "-0.0", "0,0").
bool IsZeroText(const KvString& text)
{
    bool digit = false;
    for (long i = 0; i < text.length(); ++i)
    {
        const char c = text[i];
        if (c == '0')
            digit = true;
        else if (c != ' ' && c != '\t' && c != '+' && c != '-' && c != '.' && c != ',')
            return false;
    }
    return digit;
}

// Owns a KvGamma for the scope.
struct GammaHolder
{
    KvGamma* gamma = nullptr;
    ~GammaHolder()
    {
        if (gamma != nullptr) gamma->Delete();
    }
};

bool IsNative(const KvString& text)
{
    return text.isEmpty() || Kvstricmp(text.c_str(), "native") == 0;
}

// The tone-curve targets with a code of their own (the calibrator's selector, the
// parameter - 0.5 cut toward zero).
bool IsSpecialCurveSelector(int k)
{
    switch (k)
    {
    case -1:
    case -6:
    case -8:
    case -10:
    case -12:
    case -14:
    case -16:
    case -18:
    case -20:
    case -22:
        return true;
    default:
        return false;
    }
}

// "MntrCurve": a gamma the curve tag can hold (its u8Fixed8 field: 1/256 .. 255 + 255/256),
// 0 for the L* curve, or the code of a documented target curve. Anything else would be
// written as another curve, or fail only after the calibration has been computed.
double CurveParamOption(const KvString& text)
{
    // The row's check first: a fraction or an unknown code is refused as the setter and the
    // check before the work refuse it.
    KvString message;
    if (KvCheckOption("MntrCurve", text, &message, kOptMonitor) != 0)
        throw KvError(3, message.c_str(), kSource, __LINE__);
    const double value = text.atof();
    if (!std::isfinite(value) || (value == 0.0 && !IsZeroText(text)))
        throw KvError(3, KvString::printf("MntrCurve: \"%s\" is not a number", text.c_str()).c_str(),
                      kSource, __LINE__);
    if (value > 0.0)
    {
        if (value < kMinGamma || value > kMaxGamma)
            throw KvError(3,
                          KvString::printf("MntrCurve: gamma %g outside %g .. %g", value, kMinGamma,
                                           kMaxGamma)
                              .c_str(),
                          kSource, __LINE__);
        return value;
    }
    if (value == 0.0 || IsSpecialCurveSelector(static_cast<int>(value - 0.5))) return value;
    // The remaining codes name a coded curve: -2 L*, -3 its inverse, -4 and -5 the sRGB curves.
    const int code = -static_cast<int>(std::trunc(0.5 - value));
    if (code <= -2 && code >= -5) return value;
    throw KvError(3, KvString::printf("MntrCurve: %g names no tone curve", value).c_str(), kSource,
                  __LINE__);
}

// "MntrWhite" read as numbers: one number is a white mode (0 the display's own white, as
// "native"; above 0 a colour
// temperature), three or more an XYZ white whose Y is above 0. Anything else (no number,
// two numbers, a value that is not finite, a white without luminance) is refused instead
// of silently calibrating to the default white.
void SetWhiteOption(KvMonitorCalibrationSettings& settings, const KvString& text)
{
    KvString message;
    if (KvCheckOption("MntrWhite", text, &message, kOptMonitor) != 0)
        throw KvError(3, message.c_str(), kSource, __LINE__);
    // Read as the row reads it: number by number, in full precision.
    const KvVector numbers = KvDisplayWhiteNumbers(text);
    bool finite = numbers.GetDim() > 0;
    for (int i = 0; i < numbers.GetDim(); ++i)
        finite = finite && std::isfinite(numbers[i]);
    if (finite && numbers.GetDim() == 1 && numbers[0] >= 0.0 && numbers[0] <= INT_MAX)
    {
        settings.SetWhiteMode(static_cast<int>(numbers[0]));
        return;
    }
    if (finite && numbers.GetDim() >= 3 && numbers[1] > 0 && numbers[0] >= 0 && numbers[2] >= 0)
    {
        settings.SetWhiteMode(-1);
        KvVector xyz(3, 'XYZ ', numbers[0], numbers[1], numbers[2]);
        settings.SetWhiteXYZ(xyz);
        return;
    }
    throw KvError(3,
                  KvString::printf("MntrWhite: \"%s\" is neither \"native\", a colour "
                                   "temperature nor an XYZ white",
                                   text.c_str())
                      .c_str(),
                  kSource, __LINE__);
}

// The chromaticity x, y of an XYZ colour (0, 0 for black).
void Chromaticity(const KvVector& xyz, double& x, double& y)
{
    const double s = xyz[0] + xyz[1] + xyz[2];
    x = s > 0 ? xyz[0] / s : 0.0;
    y = s > 0 ? xyz[1] / s : 0.0;
}

// A calibrated display states what it was asked for: its white luminance within 2 %
// (at least 1 cd/m2) of the target, its white chromaticity within 0.005 in x and y of an
// explicit or temperature white, a white far above its black. Otherwise the call refuses.
constexpr double kLuminanceShare = 0.02;
constexpr double kLeastLuminanceTolerance = 1.0;
constexpr double kChromaticityTolerance = 0.005;

// luminance is the white's Y asked for (0: none), key what asked for it (an option, or
// the source profile of "Auto"); white the white asked for, whiteKey what asked for it.
void CheckMonitorPromise(const KvICCProfile& profile, KvMonitorTrafo& model, double luminance,
                         const char* key, const KvVector& white, const char* whiteKey)
{
    const KvVector w = model.RGB2XYZ(WhiteRGB()), k = model.RGB2XYZ(BlackRGB());
    if (!(w[1] > k[1]))
        QuillBrokenPromise("the monitor profile states its white",
                           KvString::printf("the calibrated white (Y %.2f) is not above its "
                                            "black (Y %.2f)",
                                            w[1], k[1])
                               .c_str(),
                           __LINE__);
    if (luminance > 0)
    {
        auto* tag = dynamic_cast<KvICCXYZTag*>(profile.GetTag('lumi', false));
        const double stated = tag != nullptr ? tag->GetColor()[1] : w[1];
        if (!(std::fabs(stated - luminance) <=
              std::max(kLeastLuminanceTolerance, kLuminanceShare * luminance)))
        {
            // The value asked for as it was asked: a tenth hides a small one (0.01 read
            // "0.0").
            KvString asked = KvString::printf("%.1f", luminance);
            if (std::fabs(asked.atof() - luminance) > 1e-3 * luminance)
                asked = KvString::printf("%g", luminance);
            throw KvError(3,
                          KvString::printf("%s: the display states %.1f cd/m2 for "
                                           "the %s asked for",
                                           key, stated, asked.c_str())
                              .c_str(),
                          kSource, __LINE__);
        }
    }
    if (white.GetDim() >= 3 && white[1] > 0)
    {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Chromaticity(KvColorConversion('XYZ ', white), x0, y0);
        Chromaticity(w, x1, y1);
        if (!(std::fabs(x1 - x0) <= kChromaticityTolerance &&
              std::fabs(y1 - y0) <= kChromaticityTolerance))
            throw KvError(3,
                          KvString::printf("%s: the display states the white x %.4f y "
                                           "%.4f for x %.4f y %.4f asked for",
                                           whiteKey, x1, y1, x0, y0)
                              .c_str(),
                          kSource, __LINE__);
    }
}

// The white and black a table reads (XYZ, its white RGB's and black RGB's) against the
// display the profile states: the white within kLuminanceShare of the stated Y and
// kChromaticityTolerance in x and y, the black within kLuminanceShare of the white's Y of
// the stated black. whiteWhere and blackWhere say where the colours come from, in the words
// of the refusal ("A2B0 gives the white RGB", "B2A0 sends the white to RGB 127.5 127.5
// 127.5, shown at").
void JudgeWhiteAndBlack(const KvVector& w, const KvVector& k, const KvVector& statedBlack,
                        const KvString& whiteWhere, const KvString& blackWhere)
{
    const KvVector stated = KvColorConversion('XYZ ', KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
    const double top = stated[1];
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Chromaticity(stated, x0, y0);
    Chromaticity(w, x1, y1);
    if (!(std::fabs(w[1] - top) <= kLuminanceShare * top &&
          std::fabs(x1 - x0) <= kChromaticityTolerance &&
          std::fabs(y1 - y0) <= kChromaticityTolerance))
        QuillBrokenPromise("the monitor profile states its white",
                           KvString::printf("%s x %.4f y %.4f at %.1f %% of the white it states "
                                            "(x %.4f y %.4f)",
                                            whiteWhere.c_str(), x1, y1, 100.0 * w[1] / top, x0,
                                            y0)
                               .c_str(),
                           __LINE__);
    const double black = statedBlack.GetDim() >= 3 ? statedBlack[1] * top / 100.0 : 0.0;
    if (!(std::fabs(k[1] - black) <= kLuminanceShare * top))
        QuillBrokenPromise("the monitor profile states its black",
                           KvString::printf("%s Y %.2f %% of the white, the black it states %.2f %%",
                                            blackWhere.c_str(), 100.0 * k[1] / top,
                                            100.0 * black / top)
                               .c_str(),
                           __LINE__);
}

// The colorimetric tables of a display profile ('A2B0' .. 'A2B2', the "MntrFormat" 2
// tables) state the display the profile's tags state: the white RGB gives the connection
// space's white (the stated white and 'lumi' then hold for what the tables give) and the
// black RGB the stated black ('bkpt'), as JudgeWhiteAndBlack holds them; the inverse tables
// send that white and black to RGB values the forward tables read back as them. Checked on
// the final tables: the edits of the tables leave the stated tags as they are.
void CheckDisplayTables(const KvICCProfile& profile)
{
    const KvVector statedBlack = profile.GetBlackPoint(false);
    for (icTagSignature sig : {'A2B0', 'A2B1', 'A2B2'})
    {
        if (profile.GetTag(sig, false) == nullptr) continue;
        KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(sig), true);
        if (chain.IsNull() || chain->GetSrcType() != 'RGB ') continue;
        const KvVector w = KvColorConversion('XYZ ', chain->Transform(WhiteRGB()));
        const KvVector k = KvColorConversion('XYZ ', chain->Transform(BlackRGB()));
        const KvString name = KvString().FromSig(sig);
        JudgeWhiteAndBlack(w, k, statedBlack,
                           KvString::printf("%s gives the white RGB", name.c_str()),
                           KvString::printf("%s gives the black RGB", name.c_str()));
    }
    // The inverse tables ('B2A0' .. 'B2A2') hold the same display: the connection space's
    // white goes to an RGB the matching forward table (else 'A2B0') reads as the stated
    // white, its black to one read as the stated black, within the same tolerances.
    const KvVector pcsWhite(3, 'Lab ', 100.0, 0.0, 0.0), pcsBlack(3, 'Lab ', 0.0, 0.0, 0.0);
    const icTagSignature forward[3] = {'A2B0', 'A2B1', 'A2B2'};
    int index = 0;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        const icTagSignature a2b = forward[index++];
        if (profile.GetTag(sig, false) == nullptr) continue;
        const icTagSignature reader = profile.GetTag(a2b, false) != nullptr ? a2b : 'A2B0';
        if (profile.GetTag(reader, false) == nullptr) continue;
        KvSmartPtr<KvTrafoList> inverse(profile.NewLutTrafo(sig), true);
        KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(reader), true);
        if (inverse.IsNull() || chain.IsNull() ||
            inverse->GetDstType(inverse->GetSrcType()) != 'RGB ' || chain->GetSrcType() != 'RGB ')
            continue;
        const unsigned long pcs = inverse->GetSrcType();
        const KvVector rgbWhite = inverse->Transform(KvColorConversion(pcs, pcsWhite));
        const KvVector rgbBlack = inverse->Transform(KvColorConversion(pcs, pcsBlack));
        const KvVector w = KvColorConversion('XYZ ', chain->Transform(rgbWhite));
        const KvVector k = KvColorConversion('XYZ ', chain->Transform(rgbBlack));
        const KvString name = KvString().FromSig(sig);
        JudgeWhiteAndBlack(w, k, statedBlack,
                           KvString::printf("%s sends the white to RGB %.1f %.1f %.1f, shown at",
                                            name.c_str(), rgbWhite[0], rgbWhite[1], rgbWhite[2]),
                           KvString::printf("%s sends the black to RGB %.1f %.1f %.1f, shown at",
                                            name.c_str(), rgbBlack[0], rgbBlack[1], rgbBlack[2]));
    }
}

// The "SrcProfile" text as the refusals name it: a file's name, nothing for a profile handle
// or the display's own profile.
KvString SourceName(const KvString& value)
{
    if (value.isEmpty() || value == "KvICCProfileRef" || value == "MonitorProfile")
        return KvString();
    return " \"" + value + "\"";
}

} // namespace

void QuillProfiler::CalcMntrProfile(KvProgress* progress)
{
    KvICCProfile profile;
    SetStandardTags(profile);
    CalcMntrTrafoTags(profile, progress);
    mProfile = profile;
}

void QuillProfiler::RefuseMonitorSource(const KvICCProfile& source, const KvString& mode,
                                        const KvString& file)
{
    // The targets ("Auto") and the test ("Test") are an RGB display's: its white, black and
    // tone curves. A profile of another class or colour space (a printer's CMYK tables, a
    // grey display) has none of them.
    const icHeader& header = source.Header();
    if (header.colorSpace != 'RGB ' ||
        (header.deviceClass != 'mntr' && source.GetTag('rTRC', false) == nullptr))
    {
        const auto sig = [](unsigned long v)
        {
            return KvString::printf("'%c%c%c%c'", static_cast<char>((v >> 24) & 0xff),
                                    static_cast<char>((v >> 16) & 0xff),
                                    static_cast<char>((v >> 8) & 0xff),
                                    static_cast<char>(v & 0xff));
        };
        const KvString named = SourceName(file);
        throw KvError(3,
                      KvString::printf("\"MntrMode\" \"%s\" %s an RGB display profile (class "
                                       "'mntr'), but \"SrcProfile\"%s is of class %s with "
                                       "colour space %s",
                                       mode.c_str(),
                                       mode == "Auto" ? "takes its targets from"
                                                      : "tests the measurements against",
                                       KvEchoText(named.c_str(), 300).c_str(),
                                       sig(header.deviceClass).c_str(),
                                       sig(header.colorSpace).c_str())
                          .c_str(),
                      kSource, __LINE__);
    }
}

void QuillProfiler::RefuseMonitorTargets(const KvString& mode)
{
    // Without a calibration ("Profile" measures the display as it is, "Init" writes the
    // model as constructed, "Test" tests the source profile against the measurements) no
    // target is reached, and "Auto" takes its targets (white, luminance, black and tone
    // curve) from the source profile: a target asked for in these modes is refused by
    // name. A tone curve of 1.8 is the one a calibration stores as its default.
    if (mode != "Profile" && mode != "Init" && mode != "Auto" && mode != "Test") return;
    const char* refused = nullptr;
    KvString value;
    if (!IsNative(value = GetOption("MntrWhite", "", false)))
        refused = "MntrWhite";
    else if (!(value = GetOption("MntrLuminance", "", false)).isEmpty() &&
             GetNumberOption("MntrLuminance", "0", false) != 0.0)
        refused = "MntrLuminance";
    else if (!(value = GetOption("MntrBrightness", "", false)).isEmpty() &&
             GetIntegerOption("MntrBrightness", "100", false) != 100)
        refused = "MntrBrightness";
    else if (!(value = GetOption("MntrCurve", "", false)).isEmpty() &&
             GetNumberOption("MntrCurve", "1.8", false) != 1.8)
        refused = "MntrCurve";
    else if (!(value = GetOption("MntrBlackXYZ", "", false)).isEmpty())
        refused = "MntrBlackXYZ";
    if (refused != nullptr)
        throw KvError(
            3,
            KvString::printf(mode == "Auto"   ? "\"%s\" %s: the \"MntrMode\" \"%s\" takes its "
                                                "targets from the \"SrcProfile\", not from the "
                                                "options"
                             : mode == "Test" ? "\"%s\" %s: the \"MntrMode\" \"%s\" tests the "
                                                "\"SrcProfile\" against the measurements and "
                                                "keeps no target"
                                              : "\"%s\" %s: the \"MntrMode\" \"%s\" calibrates "
                                                "nothing and keeps no target",
                             refused, value.c_str(), mode.c_str())
                .c_str(),
            kSource, __LINE__);
}

void QuillProfiler::CheckMonitorOptions()
{
    const KvString mode = GetOption("MntrMode", "0", false);
    RefuseMonitorTargets(mode);
    // "Test" and "Auto" read an RGB display profile: one that is not there, is no profile
    // or is of another kind is named before the work.
    if (mode == "Test" || mode == "Auto")
    {
        const KvString file = GetOption("SrcProfile", "", false);
        if (file.isEmpty())
            throw KvError(3,
                          KvString::printf("Monitor: no source profile (\"SrcProfile\"): "
                                           "\"MntrMode\" \"%s\" needs it, %s",
                                           mode.c_str(),
                                           mode == "Auto" ? "the targets are those of an RGB "
                                                            "display profile"
                                                          : "it is tested against the "
                                                            "measurements")
                              .c_str(),
                          kSource, __LINE__);
        KvSmartPtr<KvICCProfile> source;
        KvString why;
        try
        {
            source.Set(ReadOptionProfile("SrcProfile"), true);
        }
        catch (const KvError& e)
        {
            if (e.GetErr() == 12 || e.GetErr() == 3) throw;
            why = KvString(": ") + (e.GetMessage() != nullptr ? e.GetMessage() : "");
        }
        if (source.IsNull())
            throw KvError(3,
                          KvString::printf("SrcProfile%s holds no readable ICC profile%s: "
                                           "\"MntrMode\" \"%s\" reads an RGB display profile",
                                           KvEchoText(SourceName(file).c_str(), 300).c_str(),
                                           KvEchoText(why.c_str(), 300).c_str(), mode.c_str())
                              .c_str(),
                          kSource, __LINE__);
        RefuseMonitorSource(*source, mode, file);
    }
    // Every mode but "Init" (the model as constructed) reads the display's measurements:
    // pairs of RGB values and the light measured of them.
    const int devices = mDCSData.Width(), measured = mPCSData.Width();
    if (mode != "Init" && (devices == 0 || measured == 0 || devices != measured))
        throw KvError(3,
                      KvString::printf("profiler data: \"MntrMode\" \"%s\" %s pairs of the "
                                       "display's RGB values and the light measured of them; the "
                                       "device set holds %d patches, the measured set %d%s",
                                       mode.c_str(),
                                       mode == "Test" ? "tests the \"SrcProfile\" against"
                                                      : "fits a display profile to",
                                       devices, measured, DataRefusalNote().c_str())
                          .c_str(),
                      kSource, __LINE__);
}

void QuillProfiler::CalcMntrTrafoTags(KvICCProfile& profile, KvProgress*)
{
    const KvString mode = GetOption("MntrMode", "0", false);
    KvMatrix dcs = mDCSData, pcs = mPCSData, unusedAdaptation;
    ProcessDataOptions(dcs, pcs, unusedAdaptation, nullptr);
    const long dataMask = GetIntegerOption("SaveProfilerData", "0", false) & 12;
    // Every mode but "Init" (the model as constructed) and "Test" (a source profile
    // against whatever was measured) fits the model to the display's measurements: pairs
    // of RGB values and the light measured of them.
    if (mode != "Init" && mode != "Test" &&
        (dcs.Width() == 0 || pcs.Width() == 0 || dcs.Width() != pcs.Width()))
        throw KvError(10,
                      KvString::printf("profiler data: a display profile is fitted to pairs of "
                                       "the display's RGB values and the light measured of "
                                       "them; the device set holds %d patches, the measured "
                                       "set %d%s",
                                       dcs.Width(), pcs.Width(), DataRefusalNote().c_str())
                          .c_str(),
                      "KaleidonProfiler", __LINE__);

    RefuseMonitorTargets(mode);

    if (mode == "Test")
    {
        KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
        if (source.IsNull()) throw KvError(3, "the test needs a source profile", "KaleidonProfiler", 1782);
        KvDataBase* results = new KvDataBase();
        try
        {
            KvMonitorProfileTest(source.Get(), dcs, pcs, *results);
        }
        catch (...)
        {
            delete results;
            throw;
        }
        KvDataBase list;
        const KvString earlier = source->GetText('test');
        if (!earlier.isEmpty()) list.ReadFromString(earlier);
        const int count = list.GetInt("Count", 0);
        // The next entry's number must exist: a damaged or exhausted history is refused
        // rather than wrapped round to a negative count.
        if (count < 0 || count == INT_MAX)
        {
            delete results;
            throw KvError(31,
                          KvString::printf("the source profile's 'test' tag has Count %d", count)
                              .c_str(),
                          kSource, __LINE__);
        }
        list.SetDouble("Count", count + 1);
        list.SetDB(KvString::printf("%d", count), results, true);
        // The source (perhaps the caller's handle) stays as it was: the result profile
        // is a copy of it that carries the longer test history.
        profile = *source;
        profile.AddTextTag('test', list.WriteToString());
        SetTargDataTag(profile, dcs, pcs, dataMask);
        return;
    }

    KvICCProfileMntr builder;
    static_cast<KvICCProfile&>(builder) = profile;
    builder.Header().deviceClass = 'mntr';
    builder.Header().colorSpace = 'RGB ';
    builder.Header().pcs = 'XYZ ';
    KvMonitorTrafo model;
    KvSmartPtr<KvColorLinearization> calibration(new KvColorLinearization('RGB '), true);
    calibration->SetDim(3);
    int adaptation = GetAdaptation("AdaptationType", 2);
    const long format = GetIntegerOption("MntrFormat", "0", false);
    KvVector black = ZeroXYZ();
    // The luminance and white the calibration promises (0 and empty: none).
    double promisedLuminance = 0;
    const char* promisedKey = "MntrLuminance";
    KvVector promisedWhite;
    const char* promisedWhiteKey = "MntrWhite";
    // The white asked for, named where no black target was asked for: then it is the
    // white, not a black, that the calibrated primaries may fail to mix.
    KvString whiteCause;
    // The white asked for (its option and text, its chromaticity; empty: none, or the
    // source's) and whether the black target lies above the display's own black, for the
    // colorants' refusal.
    KvString askedWhite;
    double askedX = 0, askedY = 0;
    bool blackLifted = false;
    // The targets the caller asked for (a luminance or white of 0 or "native" is the
    // display's own), named by the refusals below; without any, the measurements are the
    // cause.
    KvString targets;
    if (mode == "Auto")
        targets = "\"MntrMode\" Auto (the targets of the \"SrcProfile\")";
    else
    {
        const KvString white = GetOption("MntrWhite", "", false);
        const KvString luminance = GetOption("MntrLuminance", "", false);
        const bool asked[3] = {!GetOption("MntrBlackXYZ", "", false).isEmpty(),
                               !luminance.isEmpty() && luminance.atof() != 0.0,
                               !IsNative(white) && white.atof() != 0.0};
        const char* const keys[3] = {"MntrBlackXYZ", "MntrLuminance", "MntrWhite"};
        for (int i = 0; i < 3; ++i)
            if (asked[i]) targets += KvString(targets.isEmpty() ? "" : ", ") + keys[i];
    }

    // A white the primaries cannot mix may break the calibration's matrices before the
    // checks below name it (a white of almost no Z turns them singular): a step of the
    // calibration that fails so under such a white is refused naming the white.
    const auto towardWhite = [&whiteCause](const std::function<void()>& step)
    {
        try
        {
            step();
        }
        catch (const KvError& e)
        {
            if (whiteCause.isEmpty() || e.GetErr() != kSingularMatrix) throw;
            throw KvError(3,
                          (whiteCause + ": the calibration toward it fails (" +
                           (e.GetMessage() != nullptr ? e.GetMessage() : "") +
                           "): choose a white the display can mix")
                              .c_str(),
                          kSource, __LINE__);
        }
    };
    if (mode != "Init")
    {
        KvMatrix p = pcs;
        model.Init();
        model.SetColors(dcs, p);
        model.CalcCurve(dcs, p);
        model.CalcCorrection(dcs, p);
        const KvVector w = model.RGB2XYZ(WhiteRGB());
        {
            const KvVector b = model.RGB2XYZ(BlackRGB());
            KvWhiteXYZTrafo toD50(D50XYZ(), D50XYZ(), 0);
            toD50.Init(w, D50XYZ(), 0);
            black = toD50.Transform(b);
        }
        if (mode != "Profile")
        {
            KvSmartPtr<KvICCProfile> source(GetOptionProfile("SrcProfile"), true);
            KvMonitorCalibrationSettings settings;
            double curve = 0;
            if (mode == "Auto")
            {
                if (source.IsNull())
                    throw KvError(
                        3, "Monitor: no source profile (\"SrcProfile\") for \"MntrMode\" \"Auto\"",
                        "KaleidonProfiler", 1837);
                RefuseMonitorSource(*source, mode, GetOption("SrcProfile", "", false));
                KvVector white, targetBlack;
                KvGetMntrTargetValues(*source, white, targetBlack, curve, adaptation);
                settings.SetWhiteMode(-1);
                settings.SetWhiteXYZ(white);
                settings.SetLuminance(white[1]);
                settings.SetBlackXYZ(targetBlack);
                settings.SetCurveParam(curve);
            }
            else
            {
                curve = CurveParamOption(GetOption("MntrCurve", "1.8", true));
                const KvString whiteText = GetOption("MntrWhite", "", false);
                if (IsNative(whiteText))
                    settings.SetWhiteMode(0);
                else
                    SetWhiteOption(settings, whiteText);
                // The brightness (a percentage; the settings take a fraction) first: its
                // default must not undo a luminance, which wins when both are asked for.
                settings.SetBrightness(
                    static_cast<double>(GetIntegerOption("MntrBrightness", "100", false)) / 100.0);
                settings.SetLuminance(GetNumberOption("MntrLuminance", "0", false));
                if (!GetOption("MntrBlackXYZ", "", false).isEmpty())
                {
                    KvVector b = GetNumbersOption("MntrBlackXYZ", "", false);
                    b.SetType('XYZ ');
                    settings.SetBlackXYZ(b);
                }
                settings.SetCurveParam(curve);
            }
            if (mode != "Auto" && settings.GetWhiteMode() != 0 &&
                settings.GetWhiteXYZ().GetDim() >= 3 &&
                XyOf(settings.GetWhiteXYZ(), askedX, askedY))
                askedWhite = KvString("\"MntrWhite\" ") + GetOption("MntrWhite", "", false);
            if (mode != "Auto" && GetOption("MntrBlackXYZ", "", false).isEmpty() &&
                settings.GetWhiteMode() != 0 && settings.GetWhiteXYZ().GetDim() >= 3)
            {
                const KvVector xyz = settings.GetWhiteXYZ();
                double x = 0, y = 0;
                // A white on the edge asks next to nothing of the primary opposite it: the
                // calibration's matrices may turn singular there.
                const double share = XyOf(xyz, x, y) ? LeastPrimaryShare(model, x, y) : 1.0;
                if (share < kEdgePrimaryShare)
                    whiteCause = KvString::printf("\"MntrWhite\" %s: the white x %.4f y %.4f "
                                                  "lies %s the display's primaries",
                                                  GetOption("MntrWhite", "", false).c_str(), x, y,
                                                  share < 0.0 ? "outside" : "on the edge of");
            }
            promisedLuminance = mode == "Auto" ? settings.GetWhiteXYZ()[1]
                                               : GetNumberOption("MntrLuminance", "0", false);
            // "Auto" takes its targets from the source profile, not from the options.
            if (mode == "Auto")
            {
                promisedKey = "\"MntrMode\" \"Auto\" (the luminance of the \"SrcProfile\" white)";
                promisedWhiteKey = "\"MntrMode\" \"Auto\" (the white of the \"SrcProfile\")";
            }
            MonitorCalibrator calibrator;
            if (mode != "Auto" && !(promisedLuminance > 0))
            {
                // Without a luminance the brightness holds: the full white the calibration
                // would reach at the target's colour, times the brightness asked for (not
                // the settings' value, which stops at 10 %).
                const long percent = GetIntegerOption("MntrBrightness", "100", false);
                if (percent > 0)
                {
                    KvMonitorCalibrationSettings full = settings;
                    full.SetBrightness(1.0);
                    towardWhite(
                        [&] {
                            promisedLuminance =
                                calibrator.CalcTargetWhite(model, full)[1] * percent / 100.0;
                        });
                    promisedKey = "MntrBrightness";
                }
            }
            // White mode 0 (an empty "MntrWhite", "native" or "0") keeps the display's own
            // white: its chromaticity is the promise.
            if (settings.GetWhiteMode() != 0)
                promisedWhite = settings.GetWhiteXYZ();
            else if (mode != "Auto")
            {
                promisedWhite = w;
                promisedWhiteKey = "\"MntrWhite\" native (the display's own white)";
            }
            {
                // A black target at or above the white leaves no tone scale to calibrate.
                const KvVector targetBlack = settings.GetBlackXYZ();
                const double whiteY =
                    promisedLuminance > 0 ? std::min(promisedLuminance, w[1]) : w[1];
                if (targetBlack.GetDim() >= 3 && targetBlack[1] >= whiteY)
                    throw KvError(3,
                                  KvString::printf("MntrBlackXYZ: the black (Y %.2f) is not "
                                                   "darker than the white (Y %.2f)",
                                                   targetBlack[1], whiteY)
                                      .c_str(),
                                  kSource, __LINE__);
                // The profile states the display's own black ('bkpt'), while its tables
                // ("MntrFormat" 2) hold the calibrated display, whose black is the target
                // where that is the lighter: a target black lighter than the display's own
                // by more than the tables may differ from the stated black leaves tables
                // that cannot state it.
                const double nativeShare = black[1] / D50XYZ()[1];
                const double targetShare =
                    targetBlack.GetDim() >= 3 && whiteY > 0 ? targetBlack[1] / whiteY : 0.0;
                blackLifted = targetShare > nativeShare;
                if (format == 2 && targetShare - nativeShare > kLuminanceShare)
                    throw KvError(
                        3,
                        KvString::printf("%s: with \"MntrFormat\" 2 the black target (Y %.2f, "
                                         "%.2f %% of the white Y %.2f) is lighter than the "
                                         "display's own black (%.2f %%), which the profile "
                                         "states; its tables would show the target's black: "
                                         "choose a darker black or a matrix profile",
                                         mode == "Auto"
                                             ? "\"MntrMode\" Auto (the black of the "
                                               "\"SrcProfile\")"
                                             : (KvString("\"MntrBlackXYZ\" ") +
                                                GetOption("MntrBlackXYZ", "", false))
                                                   .c_str(),
                                         targetBlack[1], 100.0 * targetShare, whiteY,
                                         100.0 * nativeShare)
                            .c_str(),
                        kSource, __LINE__);
            }
            // The refit takes the target's own curve: a special target (own gamma,
            // CIECAM02, DICOM, video or L* curves) is a code of the selector, no gamma.
            KvCurveLinearization targetCurve;
            {
                KvSmartPtr<KvRGBXYZCurveTrafo> target(new KvRGBXYZCurveTrafo(0, 0), true);
                towardWhite([&] { calibrator.CalcTargetTrafo(*target, model, settings); });
                targetCurve = target->GetCurve(0);
            }
            towardWhite([&]
                        { calibrator.TrafoToLinearization(model, *calibration, settings, 11); });
            towardWhite(
                [&]
                {
                    model.SetCalibration(*calibration);
                    p = model.ConvertMatrix('XYZ ', dcs);
                    model.Init();
                    model.SetColors(dcs, p);
                    model.SetCurve(targetCurve);
                    model.CalcCorrection(dcs, p);
                });

            GammaHolder table;
            if (!source.IsNull())
            {
                if (auto* tag = dynamic_cast<KvICCGammaTag*>(source->GetTag('vcgt', false)))
                {
                    table.gamma = KvGamma::New();
                    tag->GetGammaTable(*table.gamma);
                }
            }
            else if (!GetOption("MntrID", "", false).isEmpty())
            {
                table.gamma = KvGamma::New();
                table.gamma->SetMonitorIndex(static_cast<int>(GetIntegerOption("MntrID", "0", false)));
                table.gamma->Get();
            }
            if (table.gamma != nullptr)
            {
                KvSmartPtr<KvColorLinearization> current(NewGammaToLinearization(table.gamma), true);
                calibration->ApplyLinearization(current.Get());
            }
        }
        towardWhite(
            [&]
            {
                if (format == 1) model.OptimizeColorants(dcs, p, false);
                model.CalcCorrection(dcs, p);
            });
        if (mode != "Profile")
        {
            // A black target close to the white calibrates the display into colours it
            // cannot show: a primary of negative X, Y or Z.
            for (int c = 0; c < 3; ++c)
            {
                KvVector rgb(3, 'RGB ', 0.0, 0.0, 0.0);
                rgb[c] = 255.0;
                const KvVector xyz = model.RGB2XYZ(rgb);
                for (int i = 0; i < 3; ++i)
                    if (xyz[i] < -kLeastDisplayXYZ && !whiteCause.isEmpty())
                        throw KvError(3,
                                      KvString::printf("%s: the calibrated %s primary would "
                                                       "lie below black (%c %.2f): choose a "
                                                       "white the display can mix",
                                                       whiteCause.c_str(), PrimaryName(c), "XYZ"[i],
                                                       xyz[i])
                                          .c_str(),
                                      kSource, __LINE__);
                    else if (xyz[i] < -kLeastDisplayXYZ && !askedWhite.isEmpty() && !blackLifted)
                        // No lighter black than the display's own: a darker one cannot be
                        // shown, so the white asked for is the cause.
                        throw KvError(3,
                                      KvString::printf("%s: the white x %.4f y %.4f lies on the "
                                                       "edge of the primaries the calibration "
                                                       "reaches: the calibrated %s primary would "
                                                       "lie below black (%c %.2f): choose a "
                                                       "white the display can mix",
                                                       askedWhite.c_str(), askedX, askedY,
                                                       PrimaryName(c), "XYZ"[i], xyz[i])
                                          .c_str(),
                                      kSource, __LINE__);
                    else if (xyz[i] < -kLeastDisplayXYZ)
                    {
                        if (targets.isEmpty())
                            throw KvError(3,
                                          KvString::printf("profiler data: measured set: the "
                                                           "display's own black and primaries "
                                                           "leave the calibrated %s primary "
                                                           "below black (%c %.2f): measure "
                                                           "the display again",
                                                           PrimaryName(c), "XYZ"[i], xyz[i])
                                              .c_str(),
                                          kSource, __LINE__);
                        throw KvError(
                            3,
                            KvString::printf("%s: the black target leaves the calibrated %s "
                                             "primary below black (%c %.2f): choose a darker "
                                             "black or a brighter white",
                                             targets.c_str(), PrimaryName(c), "XYZ"[i], xyz[i])
                                .c_str(),
                            kSource, __LINE__);
                    }
            }
            towardWhite(
                [&]
                {
                    RefuseColorantsWithoutShare(model, adaptation, whiteCause, askedWhite, askedX,
                                                askedY, blackLifted, targets);
                });
        }
    }

    KvColorLinearization* tone = model.GetCurveTrafo();
    if (tone == nullptr) throw KvError(1, "the display model has no tone curves", "KaleidonProfiler", 1948);
    const icTagSignature trc[3] = {'rTRC', 'gTRC', 'bTRC'};
    for (int c = 0; c < 3; ++c)
    {
        KvCurveLinearization curve = tone->GetCurve(c);
        if (!curve.IsGammaCurve()) curve.ReSample(256);
        builder.AddCurveTag(trc[c], curve.GetInterpolationCurve());
    }
    {
        GammaHolder table;
        table.gamma = KvGamma::New();
        table.gamma->Fill(calibration.Get());
        builder.SetGammaTable(*table.gamma);
    }
    builder.SetColors(model, adaptation, true);
    builder.SetBlack(black);
    if (format == 2) builder.FillLUTTags(model, 9, adaptation);
    if (mode != "Init")
    {
        CheckMonitorPromise(builder, model, promisedLuminance, promisedKey, promisedWhite,
                            promisedWhiteKey);
        CheckDisplayTables(builder);
        QuillKeepPromise([](const KvICCProfile& p) { CheckDisplayTables(p); });
    }
    profile = builder;
    SetTargDataTag(profile, dcs, pcs, dataMask);
}
