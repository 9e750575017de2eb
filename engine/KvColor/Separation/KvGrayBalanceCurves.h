// Calibration of a CMY or CMYK (and more-channel) print process to a grey-balance aim:
// G7, TR015 and the earlier TR015 variant. A forward model of the print (device values to
// CIE colour) is searched for the device values that print the aim's neutral greys and
// follow its tone response; the results are curves of a KvColorLinearization.
//
// The aims (KvGrayBalanceCurve family) hold only formulas and the G7 grey-balance table:
// tone values tv in percent 0..100, Y on the scale of the model's XYZ (white about 100);
// "solid" is the colour the model predicts for the darkest patch of the ramp in
// question, "paper" the colour of device white.
#pragma once

#include <utility>
#include <vector>

#include "KvCore/KvObject.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"

class KvColorLinearization;
class KvTrafo;

enum eKvGrayBalanceCurveType
{
    kGrayBalanceG7 = 0,
    kGrayBalanceTR015Legacy = 1,
    kGrayBalanceTR015 = 2,
};

class KvGrayBalanceCurve : public KvObject
{
public:
    KV_DECLARE_CAST(KvGrayBalanceCurve, KvObject)

    // Aim Y of a CMY grey resp. a black tint of tone value tv: yPaper at 0, ySolid at 100.
    virtual double TVCMYtoY(double tv, double ySolid, double yPaper) const = 0;
    virtual double TVBlacktoY(double tv, double ySolid, double yPaper) const = 0;
    // Aim magenta (= yellow) of a grey with cyan c.
    virtual double CyanToMagentaYellow(double c) const = 0;
    // 'CMY ' (tv, m, m), m = CyanToMagentaYellow(tv).
    virtual KvVector TVtoCMYTriplet(double tv) const = 0;
    // Neutral print density log10(yPaper / y); 4 for y at or below 1/10000 of the paper
    // and for a paper without luminance.
    virtual double YtoNPD(double y, double yPaper) const = 0;
    // The aim grey of tv ('Lab '), turning toward the solid's a*b* above the grey limit
    // (0 or less: 75; at most 95).
    virtual KvVector CMYTarget(double tv, const KvVector& solid, const KvVector& paper,
                               double grayLimit) const = 0;
    // The point of the line solid-paper with the aim black luminance ('XYZ ').
    virtual KvVector BlackTarget(double tv, const KvVector& solid, const KvVector& paper) const = 0;
    // The aim colour of luminance y at tone tv (solid and paper in XYZ).
    virtual KvVector YtoTarget(double y, double tv, const KvVector& solidXYZ,
                               const KvVector& paperXYZ) const = 0;
};

class KvGrayBalanceCurveBase : public KvGrayBalanceCurve
{
public:
    KV_DECLARE_CAST(KvGrayBalanceCurveBase, KvGrayBalanceCurve)

    KvVector TVtoCMYTriplet(double tv) const override;
    double YtoNPD(double y, double yPaper) const override;
    KvVector CMYTarget(double tv, const KvVector& solid, const KvVector& paper,
                       double grayLimit) const override;
    KvVector BlackTarget(double tv, const KvVector& solid, const KvVector& paper) const override;
};

// G7: the tone response of its NPDC aim and its grey-balance table; the aim a*b* are
// those of the paper, fading out toward the solid.
class KvG7Curve : public KvGrayBalanceCurveBase
{
public:
    KV_DECLARE_CAST(KvG7Curve, KvGrayBalanceCurveBase)

    double TVCMYtoY(double tv, double ySolid, double yPaper) const override;
    double TVBlacktoY(double tv, double ySolid, double yPaper) const override;
    // A smooth curve through the 25 points of the G7 table (built once per process).
    double CyanToMagentaYellow(double c) const override;
    // 'Lab ': L* of y, the paper's a*b* times (100 - tv) / 100.
    KvVector YtoTarget(double y, double tv, const KvVector& solidXYZ,
                       const KvVector& paperXYZ) const override;

    // The share w (0 at tv 0, 100 at tv 100) of the way from paper to solid luminance.
    static double CMYShare(double tv);
    static double BlackShare(double tv);
};

// TR015: tone polynomials with a luminance curve of its own, a cubic grey balance and a
// neutral axis sheared onto the paper colour.
class KvTR015Curve : public KvGrayBalanceCurveBase
{
public:
    KV_DECLARE_CAST(KvTR015Curve, KvGrayBalanceCurveBase)

    double TVCMYtoY(double tv, double ySolid, double yPaper) const override;
    double TVBlacktoY(double tv, double ySolid, double yPaper) const override;
    double CyanToMagentaYellow(double c) const override;
    // 'XYZ ': the D50 neutral of luminance y, sheared so that the paper luminance meets
    // the paper colour and the solid keeps its X and Z.
    KvVector YtoTarget(double y, double tv, const KvVector& solidXYZ,
                       const KvVector& paperXYZ) const override;

    // Relative luminance of the (corrected) tone t for a solid of relative luminance
    // base and a paper of relative luminance paper; c the tone's strength. 1 at t = 0,
    // base / paper at the full tone.
    static double TVtoY(double t, double base, double paper, double c);
};

// The earlier TR015: TR015 tone response and grey balance, G7 aim colours.
class KvTR015LegacyCurve : public KvTR015Curve
{
public:
    KV_DECLARE_CAST(KvTR015LegacyCurve, KvTR015Curve)

    KvVector YtoTarget(double y, double tv, const KvVector& solidXYZ,
                       const KvVector& paperXYZ) const override;
};

class KvCalcGrayBalanceCurves
{
public:
    // adopt false: the calculator takes a reference of its own; true: it takes over the
    // caller's.
    KvCalcGrayBalanceCurves(KvTrafo* trafo, bool adopt);
    KvCalcGrayBalanceCurves(const KvCalcGrayBalanceCurves&) = delete;
    KvCalcGrayBalanceCurves& operator=(const KvCalcGrayBalanceCurves&) = delete;
    virtual ~KvCalcGrayBalanceCurves();

    virtual void SetTrafo(KvTrafo* trafo, bool adopt);
    // Grey limit in percent (0 or less: 75) and ink limits in percent, typed.
    virtual void SetLimits(double grayLimit, const KvVector& inkLimits);
    // The aim (eKvGrayBalanceCurveType); another value is error 3 and keeps the aim.
    virtual void Init(int curveType);
    // Flags: 1 CMY grey balance (a*b* only, cyan fixed), 2 CMY neutral print density
    // averaged to one shape, 3 the same per channel, 4 black density (four or more
    // channels), 8 ink-limited linearization of channels 5 and up; 0 all of them.
    virtual void CalcCurves(KvColorLinearization* lin, int flags);
    // The aim density curves (tone value to density / 10).
    virtual void CalcNPDCCurves(KvColorLinearization* lin);
    // The aim colour of a grey (or black) tone in colorType; a device type answers the
    // aim device values.
    virtual KvVector CalcTargetValues(double tv, unsigned long colorType, bool black);
    // The ink limits completed to the model's channels ((100, 100, 100) 'CMY ' for RGB).
    virtual void Prepare();
    // Sorted, shifted to start at 0 and scaled to end at top (an even ramp when flat).
    virtual void Normalize(KvVector& v, double top);
    virtual KvVector CalcCMYGrayBalance(double tv);
    // The grey balance of tone tv with cyan held at cyan (a cyan curve capped below the
    // tone): magenta and yellow searched against the cyan the link prints.
    KvVector CalcCMYGrayBalanceAt(double tv, double cyan);
    virtual KvVector CalcCMYGrayBalanceNPDC(double tv, const KvVector& start);
    virtual KvVector CalcBlackNPDC(double tv);

    // One correction pass after CalcCurves (the same flags): the curves' smooth fit may
    // miss the aim between and at its points. At each of tones where the curves, printed
    // through the model, miss the aim by more than tolerance (the CMY grey by the measure
    // of its mode, the black by L*), the search of that tone is made again and the curve
    // refitted through its result, held at the ink limit. The curves stay monotone and
    // keep their ends (0 and the limit). Up to passes rounds; the NPDC mean (flags & 3
    // == 2) is left as it is.
    void RefineCurves(KvColorLinearization* lin, int flags, const KvVector& tones,
                      double tolerance, int passes = 2);
    // Whether the last RefineCurves found the aim of tone tv (a grey, or a black) to need
    // more ink than a limit allows.
    bool NeedsMoreThanLimits(double tv, bool black) const;

    KvTrafo* GetTrafo() const { return fTrafo.Get(); }
    KvGrayBalanceCurve* GetCurve() const { return fCurve.Get(); }
    double GetGrayLimit() const { return fGrayLimit; }
    const KvVector& GetInkLimits() const { return fInkLimits; }

    // Searches since the last CalcCurves began that stayed more than kMissedSearch
    // Delta E away from their aim colour (a black search: Delta L*, as black ink cannot
    // move a* and b*), and the largest rest among them. CalcCurves
    // fails with error 28 when no search reached its aim (the curves would mean
    // nothing), and records a warning (code 76, the engine's last error, not thrown)
    // when some missed (the curves are approximate there).
    static constexpr double kMissedSearch = 1.0;
    int GetSearches() const { return fSearches; }
    int GetMissedSearches() const { return fMissedSearches; }
    double GetWorstSearchError() const { return fWorstSearchError; }

protected:
    KvTrafo* Model() const;
    KvGrayBalanceCurve& Aim() const;
    // Paper and the CMY solid at the ink limits, as the model predicts them.
    KvVector Paper() const;
    KvVector CMYSolid() const;
    KvVector BlackSolid() const;
    void NoteSearch(double error);

private:
    KvSmartPtr<KvTrafo> fTrafo;
    double fGrayLimit = 0.0;
    KvVector fInkLimits;
    KvSmartPtr<KvGrayBalanceCurve> fCurve;
    int fSearches = 0;
    int fMissedSearches = 0;
    double fWorstSearchError = 0.0;
    // The tones (and whether a black's) whose refined search wanted more ink than a limit.
    std::vector<std::pair<double, bool>> fOverLimits;
};
