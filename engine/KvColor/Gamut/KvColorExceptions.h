// Colour exceptions: a transform placed behind a conversion that corrects the converted
// colour for chosen classes of source colours (pure black stays pure black, primaries and
// secondaries stay free of foreign inks, greys stay grey, white stays paper white, listed
// colours and boxes keep their separation).
//
// KvColorException receives the converted colour together with the source colour it came
// from: either through the reference vector (a KvSetRefVectorTrafo in front of the
// conversion hands the source over), or through its reference transform (the conversion
// itself), or both are the same colour.
//
// The flag words, their names and implications, and the exception-colour text are in
// KvColorExceptions.cpp; the conversion (entry, exception colours, factors, purification)
// in KvColorExceptionConvert.cpp; the corrections by source type in
// KvColorExceptionCorrect.cpp.
#pragma once

#include "KvColor/Separation/KvInkLimitTrafo.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"

class KvColorLinearization;
class KvCurveLinearization;
class KvMatrix;
class KvString;

class KvColorException : public KvRefTrafo
{
public:
    // Flags of the exception word. The word is a 32-bit set in a signed long: bit 31
    // ("NoLinearization") is the sign-extended value.
    enum : long
    {
        kPureBlack = 0x1,
        kBlackOverprint = 0x2,
        kLinearizeGray = 0x4,
        kIgnoreGray = 0x8,
        kFullCMY = 0x10,
        kPurePrimaries = 0x20,
        kFullRGB = 0x40,
        kPureWhite = 0x80,
        kDuplex = 0x100,
        kTriplex = 0x200,
        kFullBlack = 0x400,
        kPurify = 0x800,
        kPureSecondaries = 0x1000,
        kLimitPrimaries = 0x2000,
        kPreserveZeroBlack = 0x4000,
        kTriplexBelowTAC = 0x8000,
        kClipToEdge = 0x10000,
        kPreserve100Black = 0x20000,
        kFullBlackToBlack = 0x40000,
        kFilterExceptions = 0x80000,
        kPureC = 0x100000,
        kPureM = 0x200000,
        kPureY = 0x400000,
        kPureMY = 0x800000,
        kPureCY = 0x1000000,
        kPureCM = 0x2000000,
        kMaxCMY = 0x4000000,
        kMaxRGB = 0x8000000,
        kAutoOn = 0x10000000,
        kAutoOff = 0x20000000,
        kPreserveTVI = 0x40000000,
        kNoLinearization = -2147483648L,
        // The flags that ask for something (all but "Purify", "FilterExceptions",
        // "AutoOn", "AutoOff" and "NoLinearization").
        kApplyMask = 0x4ff7f7ff,
    };
    // Bit 0 of the second word: purity tests of five or more channels rank the channels
    // by the reference colour (multi-channel ranking).
    enum : long
    {
        kMultiChannelRanking = 0x1,
    };

    // One explicit exception of the exception-colour text: a box [low, high] of one
    // colour type, applying fully within radius of the box and fading out over tolerance.
    struct RangeDefintion
    {
        KvVector low;
        KvVector high;
        double tolerance = 0.0;
        double radius = 0.0;
        // False when the line carried "IgnoreTAC": colours inside skip the ink limit.
        bool useTAC = true;
    };

    KvColorException(unsigned long srcType, unsigned long dstType);
    ~KvColorException() override;

    // Releases the three linearizations, then InitSrcDstColors.
    void Init(unsigned long srcType, unsigned long dstType);
    // The white, blacks and the six RGB corner colours of the source type and the white
    // and blacks of the destination type; a colour is recomputed only when its type
    // differs from the one asked for.
    void InitSrcDstColors(unsigned long srcType, unsigned long dstType);

    // Source and destination linearizations and the grey tone curve (adopt convention).
    virtual void SetLinearization(KvColorLinearization* src, KvColorLinearization* dst,
                                  KvCurveLinearization* gray, bool adopt);
    virtual void SetExceptions(long exceptions) { fExceptions = exceptions; }
    virtual long GetExceptions() const { return fExceptions; }
    virtual void SetMoreExceptions(long more) { fMoreExceptions = more; }
    virtual long GetMoreExceptions() const { return fMoreExceptions; }
    // Tolerance of the distance tests as a fraction of a channel range (0.01 = 1 %).
    virtual void SetExceptionRange(double range) { fExceptionRange = range; }
    virtual double GetExceptionRange() const { return fExceptionRange; }
    // Replaces the records by those of the text; the TAC band changes only with a "TAC"
    // line. Blank lines are skipped. A line of no form, words past those its form reads,
    // a "GridSize" that is no whole number from 0 to 255, a "TAC" band out of order or
    // beyond 0..3600, or a negative "Border" or "Radius", is error 3 naming the line; a
    // value that is no finite number (of a colour, "Border", "Radius" or the band), a
    // colour beyond its type's range or of another type than the source's, or a "Range"
    // whose "from" lies above its "to", error 10 naming the line (and the patch and the
    // field). A refused text leaves the earlier records and band as they were.
    virtual void SetExceptionColors(const KvString& text);
    // The same refusals for a text read for a transform from srcType (0: of any type),
    // without an object; each message begins with who (the option that holds the text)
    // when it is given.
    static void CheckExceptionColors(const KvString& text, unsigned long srcType = 0,
                                     const char* who = nullptr);
    // The ink limiter of corrected ink colours: the black point (its black set to 100
    // when it has one) and the total ink, options 3.
    virtual void SetInkLimit(const KvVector& black, double totalInk);

    // The corrected colour for the source colour src and its converted colour dst.
    virtual KvVector Convert(const KvVector& src, const KvVector& dst);
    // A copy of dst whose leading columns (as many as both have) are Convert of the
    // matching columns.
    virtual KvMatrix ConvertMatrix(const KvMatrix& src, const KvMatrix& dst);
    // Indices of the columns the exceptions would change (unaffected: would leave alone).
    virtual KvArray<int> GetAffectedColors(const KvMatrix& colours, bool unaffected);
    // The merge factor of the TAC band and the records for src; useInkLimit turns false
    // only inside an "IgnoreTAC" record.
    virtual double CalcCustomMergeFactor(const KvVector& src, bool& useInkLimit) const;
    // F(d, r): 1 at distance 0, falling linearly to 0 at r.
    virtual double CalcExceptionFactor(double d, double r) const;
    virtual KvVector CalcLinearizedExceptionColor(const KvVector& src, const KvVector& dst);
    virtual KvVector CalcPurifiedExceptionColor(const KvVector& src, const KvVector& dst);
    // The corrections by source type and the filtered correction.
    virtual KvVector ConvertGray(const KvVector& src, const KvVector& dst, const KvVector& exc);
    virtual KvVector ConvertRGB(const KvVector& src, const KvVector& dst, const KvVector& exc);
    virtual KvVector ConvertCMYK(const KvVector& src, const KvVector& dst, const KvVector& exc);
    virtual KvVector CorrectColor(const KvVector& src, const KvVector& dst, const KvVector& exc);
    // current, except where candidate moves a channel further from base.
    virtual KvVector UpdateExceptionColor(const KvVector& base, const KvVector& current,
                                          const KvVector& candidate);

    // The source and destination of the reference colours.
    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& v) override;
    // Convert reads the settings only; the reference colour is per thread.
    bool IsThreadSafe() const override;

    // True when there are records or a flag of kApplyMask, or a second-word bit other
    // than bit 0. A TAC band alone asks for nothing.
    bool Applies() const;

    // Class operations.
    // The name of one flag ("None" for 0, "Unknown" for anything not in the table).
    static const char* GetName(long flag);
    static bool SettingsApply(long exceptions, long moreExceptions, const KvString& colors);
    // The flags that make sense for a pair of colour types and an intent.
    static long GetActiveExceptions(long flags, unsigned long srcType, unsigned long dstType,
                                    int intent);
    // The flags implied by flags (only the implied ones).
    static long GetDependentExceptions(long flags, unsigned long srcType, unsigned long dstType,
                                       int intent);
    // The word after a request, implications recomputed.
    static long UpdateExceptions(long current, unsigned long srcType, unsigned long dstType,
                                 int intent, long requested);
    // colour with foreign inks removed, judged by reference (the source colour).
    static KvVector PurifyColor(const KvVector& colour, const KvVector& reference, long flags,
                                long moreFlags);

    // Read access for the link and the tests.
    const KvArray<RangeDefintion>& GetRanges() const { return fRanges; }
    double GetTACMin() const { return fTACMin; }
    double GetTACMax() const { return fTACMax; }
    const KvInkLimitTrafo& GetInkLimit() const { return fInkLimit; }

protected:
    // The ink limiter on colour when allowed.
    KvVector LimitInk(const KvVector& colour, bool allowed);
    // F of the distances of src to three reference colours with tolerance r.
    void ThreeFactors(const KvVector& src, const KvVector& a, const KvVector& b,
                      const KvVector& c, double r, double k[3]) const;
    // The steps RGB and CMYK sources share: the pure-white factor, the factors of the
    // CMY (kc) and RGB (kr) corners with tolerance t, and the full-CMY/RGB exceptions,
    // which move x toward the source colour; f takes the largest factor.
    void CornerFactors(const KvVector& src, double t, KvVector& x, double& f,
                       double (&kc)[3], double (&kr)[3]) const;

    long fExceptions = 0;
    long fMoreExceptions = 0;
    double fExceptionRange = 0.01;
    KvVector fSrcWhite;
    KvVector fSrcBlack;
    KvVector fSrcFullBlack;
    KvVector fCyan;
    KvVector fMagenta;
    KvVector fYellow;
    KvVector fRed;
    KvVector fGreen;
    KvVector fBlue;
    KvVector fDstWhite;
    KvVector fDstBlack;
    KvVector fDstFullBlack;
    KvInkLimitTrafo fInkLimit;
    KvSmartPtr<KvColorLinearization> fSrcLinearization;
    KvSmartPtr<KvColorLinearization> fDstLinearization;
    KvSmartPtr<KvCurveLinearization> fGrayCurve;
    KvArray<RangeDefintion> fRanges;
    double fTACMin = -1.0;
    double fTACMax = -1.0;
};
