// KvColorException: the object, its flag words (names, which flags apply, which imply
// others) and the exception-colour text.
#include "KvColor/Gamut/KvColorExceptions.h"

#include <cmath>
#include <limits>

#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "KvColor/Gamut/KvFlagWords.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
struct FlagName
{
    long flag;
    const char* name;
};

const FlagName kFlagNames[] = {
    {KvColorException::kPureBlack, "PureBlack"},
    {KvColorException::kBlackOverprint, "BlackOverprint"},
    {KvColorException::kLinearizeGray, "LinearizeGray"},
    {KvColorException::kIgnoreGray, "IgnoreGray"},
    {KvColorException::kFullCMY, "FullCMY"},
    {KvColorException::kPurePrimaries, "PurePrimaries"},
    {KvColorException::kFullRGB, "FullRGB"},
    {KvColorException::kPureWhite, "PureWhite"},
    {KvColorException::kDuplex, "Duplex"},
    {KvColorException::kTriplex, "Triplex"},
    {KvColorException::kFullBlack, "FullBlack"},
    {KvColorException::kPurify, "Purify"},
    {KvColorException::kPureSecondaries, "PureSecondaries"},
    {KvColorException::kLimitPrimaries, "LimitPrimaries"},
    {KvColorException::kPreserveZeroBlack, "PreserveZeroBlack"},
    {KvColorException::kTriplexBelowTAC, "TriplexBelowTAC"},
    {KvColorException::kClipToEdge, "ClipToEdge"},
    {KvColorException::kPreserve100Black, "Preserve100Black"},
    {KvColorException::kFullBlackToBlack, "FullBlackToBlack"},
    {KvColorException::kFilterExceptions, "FilterExceptions"},
    {KvColorException::kPureC, "PureC"},
    {KvColorException::kPureM, "PureM"},
    {KvColorException::kPureY, "PureY"},
    {KvColorException::kPureMY, "PureMY"},
    {KvColorException::kPureCY, "PureCY"},
    {KvColorException::kPureCM, "PureCM"},
    {KvColorException::kMaxCMY, "MaxCMY"},
    {KvColorException::kMaxRGB, "MaxRGB"},
    {KvColorException::kAutoOn, "AutoOn"},
    {KvColorException::kAutoOff, "AutoOff"},
    {KvColorException::kPreserveTVI, "PreserveTVI"},
    {KvColorException::kNoLinearization, "NoLinearization"},
};

using E = KvColorException;

// The words of one line, split at runs of blanks and tabs.
void SplitWords(const char* line, long length, KvArray<KvString>& words)
{
    words.Clear();
    long i = 0;
    while (i < length)
    {
        while (i < length && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const long start = i;
        while (i < length && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start) words.AddBack(KvString(line + start, i - start));
    }
}

bool IsWord(const KvString& word, const char* keyword) { return word.cmpIgnoreCase(keyword) == 0; }

// A number of the text; false when the word is no number ("abc" would read as 0) or
// the value is not finite.
bool ReadNumber(const KvString& word, double& value)
{
    value = 0.0;
    return KvReadNumberWord(word, value) && std::isfinite(value);
}

// True when one of the line's words is keyword itself (in any case).
bool HasWord(const KvArray<KvString>& w, const char* keyword)
{
    for (int i = 0; i < w.GetCount(); ++i)
        if (IsWord(w[i], keyword)) return true;
    return false;
}

// The words from first on that the line's form does not read, blank-separated; the word
// "IgnoreTAC" is read wherever it stands (a word that merely holds it is not).
KvString UnreadWords(const KvArray<KvString>& w, int first)
{
    KvString unread;
    for (int i = first; i < w.GetCount(); ++i)
    {
        if (IsWord(w[i], "IgnoreTAC")) continue;
        if (!unread.isEmpty()) unread += " ";
        unread += w[i];
    }
    return unread;
}

} // namespace

// --- object ----------------------------------------------------------------------------

KvColorException::KvColorException(unsigned long srcType, unsigned long dstType)
    : fInkLimit(400.0, KvVector())
{
    Init(srcType, dstType);
}

KvColorException::~KvColorException() = default;

void KvColorException::Init(unsigned long srcType, unsigned long dstType)
{
    fSrcLinearization.Set(nullptr, false);
    fDstLinearization.Set(nullptr, false);
    fGrayCurve.Set(nullptr, false);
    InitSrcDstColors(srcType, dstType);
}

void KvColorException::InitSrcDstColors(unsigned long srcType, unsigned long dstType)
{
    if (fSrcWhite.GetType() != srcType || fSrcWhite.GetDim() == 0) fSrcWhite = GetWhite(srcType);
    if (fSrcBlack.GetType() != srcType || fSrcBlack.GetDim() == 0)
        fSrcBlack = GetBlack(srcType, 2);
    if (fSrcFullBlack.GetType() != srcType || fSrcFullBlack.GetDim() == 0)
        fSrcFullBlack = GetBlack(srcType, 0);
    KvVector* const corners[] = {&fCyan, &fMagenta, &fYellow, &fRed, &fGreen, &fBlue};
    KvVector (*const rgb[])() = {CyanRGB, MagentaRGB, YellowRGB, RedRGB, GreenRGB, BlueRGB};
    for (int i = 0; i < 6; ++i)
        if (corners[i]->GetType() != srcType || corners[i]->GetDim() == 0)
            *corners[i] = KvColorConversion(srcType, rgb[i]());
    if (fDstWhite.GetType() != dstType || fDstWhite.GetDim() == 0) fDstWhite = GetWhite(dstType);
    if (fDstBlack.GetType() != dstType || fDstBlack.GetDim() == 0)
        fDstBlack = GetBlack(dstType, 2);
    if (fDstFullBlack.GetType() != dstType || fDstFullBlack.GetDim() == 0)
        fDstFullBlack = GetBlack(dstType, 0);
}

void KvColorException::SetLinearization(KvColorLinearization* src, KvColorLinearization* dst,
                                        KvCurveLinearization* gray, bool adopt)
{
    fSrcLinearization.Set(src, adopt);
    fDstLinearization.Set(dst, adopt);
    fGrayCurve.Set(gray, adopt);
}

void KvColorException::SetInkLimit(const KvVector& black, double totalInk)
{
    KvVector b = black;
    if (b.GetDim() >= 4) b[3] = 100.0;
    fInkLimit.SetBlack(b);
    fInkLimit.SetTotalInk(totalInk);
    fInkLimit.SetOptions(3);
}

bool KvColorException::Applies() const
{
    return fRanges.GetCount() > 0 || HasAny(fExceptions, kApplyMask) ||
           HasAny(fMoreExceptions, ~kMultiChannelRanking);
}

int KvColorException::GetSrcDim() const { return fSrcWhite.GetDim(); }
int KvColorException::GetDstDim(int) const { return fDstWhite.GetDim(); }
unsigned long KvColorException::GetSrcType() const { return fSrcWhite.GetType(); }
unsigned long KvColorException::GetDstType(unsigned long) const { return fDstWhite.GetType(); }

// --- flags -----------------------------------------------------------------------------

const char* KvColorException::GetName(long flag)
{
    if (flag == 0) return "None";
    for (const FlagName& f : kFlagNames)
        if (f.flag == flag) return f.name;
    return "Unknown";
}

bool KvColorException::SettingsApply(long exceptions, long moreExceptions, const KvString& colors)
{
    return HasAny(exceptions, kApplyMask) || HasAny(moreExceptions, ~kMultiChannelRanking) ||
           !colors.isEmpty();
}

long KvColorException::GetActiveExceptions(long flags, unsigned long srcType,
                                           unsigned long dstType, int intent)
{
    const int ds = KvColorType::GetDim(srcType);
    const int dd = KvColorType::GetDim(dstType);
    long a = kPureBlack | kLinearizeGray | kIgnoreGray;
    if (ds >= 3 && dd >= 3)
    {
        a = dd < 5 ? 0xc00107dL : 0xc00103dL;
        if (HasAny(flags, kFilterExceptions)) a |= kPureC | kPureM | kPureY | kPureMY | kPureCY | kPureCM;
    }
    if (ds >= 4 && dd >= 3) a |= kFullBlackToBlack;
    if (ds >= 4 && dd >= 4)
        a |= kBlackOverprint | kDuplex | kTriplex | kFullBlack | kLimitPrimaries |
             kPreserveZeroBlack | kTriplexBelowTAC | kPreserve100Black;
    if (KvColorType::IsInkSpace(srcType) && KvColorType::IsInkSpace(dstType)) a |= kPreserveTVI;
    if (!KvIsRelativeWhiteRendering(intent)) a |= kPureWhite;
    a |= kPurify | kClipToEdge | kFilterExceptions | kAutoOn | kAutoOff;
    return a;
}

long KvColorException::GetDependentExceptions(long flags, unsigned long, unsigned long, int intent)
{
    const long f = flags;
    long d = 0;
    auto on = [&](long flag) { return HasAny(f | d, flag); };
    if (intent >= 0 && KvIsRelativeBlackRendering(intent) &&
        HasAny(f, kLinearizeGray | kDuplex | kTriplex))
        d |= kPureBlack;
    if (HasAny(f, kFilterExceptions))
    {
        if (HasAny(f, kTriplex)) d |= kDuplex;
        if (on(kDuplex)) d |= kLinearizeGray;
        if (on(kLinearizeGray)) d |= kPureWhite;
    }
    else
    {
        if (HasAny(f, kTriplex)) d |= kDuplex | kPureSecondaries;
        if (on(kDuplex)) d |= kPureBlack | kLinearizeGray | kPurePrimaries;
        if (on(kPureSecondaries)) d |= kPureMY | kPureCY | kPureCM | kPurePrimaries;
        if (int(on(kPureMY)) + int(on(kPureCY)) + int(on(kPureCM)) >= 2) d |= kPurePrimaries;
        if (on(kPurePrimaries)) d |= kPureC | kPureM | kPureY;
        if (on(kPureMY)) d |= kPureM | kPureY;
        if (on(kPureCY)) d |= kPureC | kPureY;
        if (on(kPureCM)) d |= kPureC | kPureM;
        if (HasAny(f & d, kPureC | kPureM | kPureY | kLinearizeGray)) d |= kPureWhite;
    }
    if (on(kFullCMY)) d |= kMaxCMY;
    if (on(kFullRGB)) d |= kMaxRGB;
    if (HasAny(f, kFilterExceptions | kPurify)) return d;
    if (on(kPureSecondaries)) d |= kPureMY | kPureCY | kPureCM;
    if (int(on(kPureMY)) + int(on(kPureCY)) + int(on(kPureCM)) >= 2) d |= kFullRGB;
    if (on(kPureMY)) d |= kPureM | kPureY;
    if (on(kPureCY)) d |= kPureC | kPureY;
    if (on(kPureCM)) d |= kPureC | kPureM;
    if (on(kPurePrimaries)) d |= kPureC | kPureM | kPureY;
    if (on(kPureC) && on(kPureM) && on(kPureY)) d |= kFullCMY;
    if (on(kFullCMY)) d |= kMaxCMY;
    if (on(kFullRGB)) d |= kMaxRGB;
    return d;
}

long KvColorException::UpdateExceptions(long current, unsigned long srcType, unsigned long dstType,
                                        int intent, long requested)
{
    const long a = GetActiveExceptions(current, srcType, dstType, intent);
    long r = requested & a & ~GetDependentExceptions(current & a, srcType, dstType, intent);
    r |= GetDependentExceptions(r, srcType, dstType, intent);
    const long primaries = kPureC | kPureM | kPureY;
    const long secondaries = kPureMY | kPureCY | kPureCM;
    if ((r & primaries) == primaries) r |= kPurePrimaries;
    if ((r & secondaries) == secondaries) r |= kPureSecondaries;
    if (KvColorType::IsInkSpace(srcType) && HasAny(r, kMaxCMY) && HasAny(r, kPurePrimaries))
        r |= kFullCMY;
    return r;
}

// --- exception-colour text ---------------------------------------------------------------

namespace
{
// An exception colour passes the data gate as the colour of its type: a device value
// within its range, a measured colour within the range of real colours, every value a
// finite number (error 10 naming the line, the patch and the field).
// The band of total ink a "TAC" line asks for: a least total below the greatest, both
// within 0 and the total of every channel at 100 % (the widest ink space's): a band out of
// order or beyond any total would silently limit nothing. Error 3 naming the line.
constexpr double kMostTotalInk = 100.0 * 36;

// "exception colours, line n", after the name of the option that holds the text.
KvString LineName(const char* who, int lineNumber)
{
    return who != nullptr && *who != 0
               ? KvString::printf("%s: exception colours, line %d", who, lineNumber)
               : KvString::printf("exception colours, line %d", lineNumber);
}

[[noreturn]] void RefuseLine(unsigned long code, const char* who, int lineNumber,
                             const KvString& why)
{
    throw KvError(code, (LineName(who, lineNumber) + ": " + why).c_str(), __FILE__, __LINE__);
}

void CheckTACWindow(double lo, double hi, const char* who, int lineNumber)
{
    if (lo >= 0.0 && hi <= kMostTotalInk && lo < hi) return;
    RefuseLine(3, who, lineNumber,
               KvString::printf("TAC Min %g Max %g is no band of total ink (0 <= Min < Max <= %g)",
                                lo, hi, kMostTotalInk));
}

// A value of a colour: its number, or NaN for a word that is no finite number ("nan",
// "inf", 1e999, "abc"), which the data gate then refuses naming the patch and the field.
double ColourValue(const KvString& word)
{
    double value = 0.0;
    return ReadNumber(word, value) ? value : std::numeric_limits<double>::quiet_NaN();
}

// A value of a line that is no colour ("Border", "Radius", the "TAC" band): a finite
// number, else error 10 naming the line, the patch (where the line is a colour's) and the
// field, as the data gate names a colour's value.
double FieldValue(const KvString& word, const char* who, int lineNumber, const char* field,
                  bool colour)
{
    double value = 0.0;
    if (ReadNumber(word, value)) return value;
    RefuseLine(10, who, lineNumber,
               KvString::printf("%sfield %s: \"%s\" is no finite number", colour ? "patch 1, " : "",
                                field, KvEchoText(word, 40).c_str()));
}

void CheckColour(const KvVector& colour, const char* who, int lineNumber, const char* which = "")
{
    KvMatrix m(colour.GetDim(), 1, colour.GetType());
    m.SetColVector(0, colour);
    KvCheckDataSet(m, KvDataRole::ByType, (LineName(who, lineNumber) + which).c_str());
}

// An exception colour is compared with the colours the transform takes: one of another
// colour type never matches, so the line would do nothing (error 10 naming the line). A
// transform of no known colour type takes the colour as given.
void CheckColourType(unsigned long type, unsigned long srcType, const char* who, int lineNumber)
{
    if (!KvColorType::IsColorSpace(srcType) || type == srcType) return;
    RefuseLine(10, who, lineNumber,
               KvString::printf("a colour typed '%s', but the transform takes '%s' colours: the "
                                "line would never apply",
                                KvColorType::GetName(type).c_str(),
                                KvColorType::GetName(srcType).c_str()));
}

// "Border" and "Radius" widen the colour's range: a negative one has no colour within it
// (error 3 naming the line and the word).
void CheckWidening(const char* word, double value, const char* who, int lineNumber)
{
    if (value >= 0.0) return;
    RefuseLine(3, who, lineNumber,
               KvString::printf("%s %g is negative, where it widens the colour by that much", word,
                                value));
}

// The records and the TAC band of an exception-colour text, for a transform from srcType
// (0: any type). Every line that is not blank is one of the forms, and every word of it is
// read: a line of no form, or words past those its form reads (a misspelt "Border", a
// second "Radius"), would drop what the line asks for, and are refused with 3 naming the
// line. The text holds one "TAC" band and one "GridSize" line at most, and the grid comes
// before any "Border Auto" it shapes: a second band or grid line would silently replace the
// first, and a grid after such a border would not reach it, so both are refused with 3 naming
// the line and the one before.
void ReadExceptionText(const KvString& text, unsigned long srcType, double exceptionRange,
                       const char* who, KvArray<E::RangeDefintion>& ranges, double& tacMin,
                       double& tacMax)
{
    int gridSize = 0;
    // The lines of the grid, of the TAC band and of the first "Border Auto" (0: none yet).
    int gridLine = 0, tacLine = 0, autoBorderLine = 0;
    const char* s = text.c_str();
    const long length = text.length();
    KvArray<KvString> w;
    long pos = 0;
    int lineNumber = 0;
    while (pos < length)
    {
        ++lineNumber;
        const long start = pos;
        while (pos < length && s[pos] != '\n' && s[pos] != '\r')
            ++pos;
        const long end = pos;
        if (pos < length && s[pos] == '\r' && pos + 1 < length && s[pos + 1] == '\n') ++pos;
        if (pos < length) ++pos;
        SplitWords(s + start, end - start, w);
        const int count = w.GetCount();
        if (count == 0) continue;

        bool understood = false;
        // The words the line's form reads; any after them are refused.
        int read = count;
        if (IsWord(w[0], "GridSize") && count >= 2)
        {
            if (gridLine > 0)
                RefuseLine(3, who, lineNumber,
                           KvString::printf("a second \"GridSize\" (the first is on line %d)",
                                            gridLine));
            if (autoBorderLine > 0)
                RefuseLine(3, who, lineNumber,
                           KvString::printf("\"GridSize\" after the \"Border Auto\" of line %d, "
                                            "which it would not shape: the grid comes first",
                                            autoBorderLine));
            gridLine = lineNumber;
            // A grid that is no whole number of its range, or of one point, would silently
            // mean 11 nodes: refused naming the line.
            try
            {
                gridSize = static_cast<int>(KvOptionInteger("GridSize", w[1], kOptExceptionText));
            }
            catch (const KvError& e)
            {
                RefuseLine(3, who, lineNumber,
                           e.GetMessage() != nullptr ? KvString(e.GetMessage()) : KvString());
            }
            understood = true;
            read = 2;
        }
        else if (IsWord(w[0], "Spot") && count >= 3)
        {
            const unsigned long type = KvColorType::GetType(w[1]);
            const int n = KvColorType::IsColorSpace(type) ? KvColorType::GetDim(type) : 0;
            if (n > 0 && count >= n + 2)
            {
                E::RangeDefintion r;
                KvVector colour(n, type);
                for (int i = 0; i < n; ++i)
                    colour[i] = ColourValue(w[i + 2]);
                CheckColour(colour, who, lineNumber);
                CheckColourType(type, srcType, who, lineNumber);
                r.low = colour;
                r.high = colour;
                r.tolerance = exceptionRange * KvColorType::GetRange(type);
                int i = n + 2;
                if (i + 1 < count && IsWord(w[i], "Border"))
                {
                    if (IsWord(w[i + 1], "Auto"))
                    {
                        if (autoBorderLine == 0) autoBorderLine = lineNumber;
                        const KvLinearizeGridPoints grid(gridSize < 2 ? 11 : gridSize, type, type);
                        grid.CalcGridBorderPoints(colour, r.low, r.high);
                        const double eps = KvColorType::GetRange(type) * 0.001;
                        for (int c = 0; c < n; ++c)
                            if (std::fabs(r.low[c] - colour[c]) < eps ||
                                std::fabs(r.high[c] - colour[c]) < eps)
                            {
                                r.low[c] = colour[c] - eps;
                                r.high[c] = colour[c] + eps;
                            }
                    }
                    else
                    {
                        const double b = FieldValue(w[i + 1], who, lineNumber, "Border", true);
                        CheckWidening("Border", b, who, lineNumber);
                        r.low -= b;
                        r.high += b;
                    }
                    i += 2;
                }
                if (i + 1 < count && IsWord(w[i], "Radius"))
                {
                    r.radius = FieldValue(w[i + 1], who, lineNumber, "Radius", true);
                    CheckWidening("Radius", r.radius, who, lineNumber);
                    i += 2;
                }
                // Border and Radius are read once each, in that order, before IgnoreTAC: a
                // word of the form out of its place is named as such, not as a word unknown.
                for (int j = i; j < count; ++j)
                {
                    if (IsWord(w[j], "IgnoreTAC")) continue;
                    if (!IsWord(w[j], "Border") && !IsWord(w[j], "Radius")) break;
                    int before = -1;
                    for (int k = n + 2; k < j; ++k)
                        if (IsWord(w[k], "Border") || IsWord(w[k], "Radius") ||
                            IsWord(w[k], "IgnoreTAC"))
                            before = k;
                    for (int k = n + 2; k < j; ++k)
                        if (IsWord(w[k], w[j].c_str()))
                            RefuseLine(3, who, lineNumber,
                                       KvString::printf("a second \"%s\": %s",
                                                        KvEchoText(w[j], 40).c_str(),
                                                        KvEchoText(UnreadWords(w, j)).c_str()));
                    RefuseLine(
                        3, who, lineNumber,
                        KvString::printf("words in the wrong order: \"%s\" after "
                                         "\"%s\" (a Spot line reads its colour, then "
                                         "Border, then Radius, then IgnoreTAC)",
                                         KvEchoText(UnreadWords(w, j)).c_str(),
                                         before >= 0 ? KvEchoText(w[before], 40).c_str() : ""));
                }
                read = i;
                r.useTAC = !HasWord(w, "IgnoreTAC");
                ranges.AddBack(r);
                understood = true;
            }
        }
        else if (IsWord(w[0], "Range") && count >= 11 && IsWord(w[1], "CMYK") && IsWord(w[6], "CMYK"))
        {
            E::RangeDefintion r;
            r.low = KvVector(4, KvSig("CMYK"));
            r.high = KvVector(4, KvSig("CMYK"));
            for (int i = 0; i < 4; ++i)
            {
                r.low[i] = ColourValue(w[i + 2]);
                r.high[i] = ColourValue(w[i + 7]);
            }
            r.tolerance = exceptionRange * 100.0;
            read = 11;
            r.useTAC = !HasWord(w, "IgnoreTAC");
            CheckColour(r.low, who, lineNumber, " (from)");
            CheckColour(r.high, who, lineNumber, " (to)");
            CheckColourType(r.low.GetType(), srcType, who, lineNumber);
            // A range runs from its lower corner to its upper one in every channel: "from"
            // above "to" holds no colour.
            for (int c = 0; c < 4; ++c)
                if (r.low[c] > r.high[c])
                    RefuseLine(10, who, lineNumber,
                               KvString::printf("the range runs from %s %g down to %g: \"from\" "
                                                "lies above \"to\"",
                                                KvColorType::GetChannelName(r.low.GetType(), c, 2)
                                                    .c_str(),
                                                r.low[c], r.high[c]));
            ranges.AddBack(r);
            understood = true;
        }
        else if (IsWord(w[0], "TAC") && count >= 5 && IsWord(w[1], "Min") && IsWord(w[3], "Max"))
        {
            if (tacLine > 0)
                RefuseLine(3, who, lineNumber,
                           KvString::printf("a second \"TAC\" band (the first is on line %d)",
                                            tacLine));
            tacLine = lineNumber;
            const double lo = FieldValue(w[2], who, lineNumber, "TAC Min", false);
            const double hi = FieldValue(w[4], who, lineNumber, "TAC Max", false);
            CheckTACWindow(lo, hi, who, lineNumber);
            tacMin = lo;
            tacMax = hi;
            understood = true;
            read = 5;
        }
        if (!understood)
            RefuseLine(3, who, lineNumber,
                       KvString::printf("\"%s\" is no line of the text (\"Spot\" and a colour, "
                                        "\"Range CMYK\" and two corners, \"TAC Min\" and \"Max\", "
                                        "or \"GridSize\")",
                                        KvEchoText(text.substr(start, end - start)).c_str()));
        const KvString unread = UnreadWords(w, read);
        if (!unread.isEmpty())
            RefuseLine(3, who, lineNumber,
                       KvString::printf("words not understood: %s", KvEchoText(unread).c_str()));
    }
}
} // namespace

void KvColorException::SetExceptionColors(const KvString& text)
{
    // A refused text leaves the records and the TAC band as they were.
    KvArray<RangeDefintion> ranges;
    double tacMin = fTACMin, tacMax = fTACMax;
    ReadExceptionText(text, GetSrcType(), fExceptionRange, nullptr, ranges, tacMin, tacMax);
    fRanges = ranges;
    fTACMin = tacMin;
    fTACMax = tacMax;
}

void KvColorException::CheckExceptionColors(const KvString& text, unsigned long srcType,
                                            const char* who)
{
    KvArray<RangeDefintion> ranges;
    double tacMin = -1.0, tacMax = -1.0;
    ReadExceptionText(text, srcType, 0.01, who, ranges, tacMin, tacMax);
}
