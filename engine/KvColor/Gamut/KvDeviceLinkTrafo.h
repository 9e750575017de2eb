// The device link: a transform from the device values of a source device straight to
// those of a destination device. It is configured with the two sides (profiles, fitted
// charts or transforms), an optional abstract PCS step, a rendering, an ink limit, a
// separation, exception words and one of the 19 link modes, and RebuildTrafo assembles
// the chain: source to PCS, gamut mapping and chroma compression, then back to the
// destination through its own PCS-to-device transform or a numeric inverse of its model
// steered towards a reference colour that the link mode derives from the source.
//
// KvDLClipColorTrafo is the adjust-colour transform of that inverse: black kept below a
// maximum derived from the source colour, the second-stage colour exception, the ink
// limit.
//
// The setters and the build are in KvDeviceLinkTrafo.cpp, the linearizations, black
// points and the clip transform in KvDeviceLinkBlack.cpp.
#pragma once

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvVector.h"

class KvColorException;
class KvColorLinearization;
class KvColorSeparationBase;
class KvCurveLinearization;
class KvFileSpec;
class KvICCProfile;
class KvInkLimitTrafo;
class KvMultiColorGeneration;
class KvOOGMappingTrafo;
class KvProgress;
class KvTrafoList;

// The link modes; what each builds is described at KvDeviceLinkTrafo::RebuildTrafo.
typedef int eKvProfileLinkType;
enum : int
{
    kProfileLinkPCS = 0,
    kProfileLinkKeepSeparation = 1,
    kProfileLinkMaxK = 2,
    kProfileLinkMinK = 3,
    kProfileLinkBlackMinus20 = 4,
    kProfileLinkDstTables = 5,
    kProfileLinkSeparation = 6,
    kProfileLinkInkControl = 7,
    kProfileLinkInkSaving = 8,
    kProfileLinkOverlay = 9,
    kProfileLinkOptimizeCMY = 10,
    kProfileLinkPreferBlack = 11,
    kProfileLinkOptimizeBlack = 12,
    kProfileLinkOverlaySeparation = 13,
    kProfileLinkNormalizedCMYK = 14,
    kProfileLinkOptimizeCMYK = 15,
    kProfileLinkCMYKPlusK = 16,
    kProfileLinkBlackOnly = 17,
    kProfileLinkCompensateTAC = 18,
};

class KvDeviceLinkTrafo : public KvColorTypeTrafo
{
public:
    // Link mode 1 (keep separation), renderings 0/0 with mix 0, no chroma compression,
    // total ink 400, bypass black 100 (off), colour difference 21, tolerance -1,
    // quality 1, a GCR separation of its own (gcr 2, black start 0, width 100, total 400).
    KvDeviceLinkTrafo();
    ~KvDeviceLinkTrafo() override;

    // Every setting, the built chain and every held transform, separation, generation,
    // gamut mapping and linearization of other, shared by reference.
    void CopySettings(const KvDeviceLinkTrafo& other);

    // --- settings ---------------------------------------------------------------------
    void SetLinkMode(eKvProfileLinkType mode) { fLinkMode = mode; }
    eKvProfileLinkType GetLinkMode() const { return fLinkMode; }
    void SetInkControl(double a, double b, double c);
    // Destination black and total ink; a total <= 0 is the black's channel sum, an 'RGB '
    // black raises it to 300 - sum x 100 / 255; mode != 1 with a black of four or more
    // channels refines both with the automatic black-point search of that mode.
    void SetInkLimit(const KvVector& black, double totalInk, int mode);
    // The most black (fourth channel) the link gives a destination of four or more inks;
    // 100 (the default) or more: none. The searches of the link look within it: black the
    // search would put above it is moved into C, M and Y, so that the colour is searched
    // with the other inks making up the darkness.
    void SetBlackLimit(double limit) { fBlackLimit = limit; }
    double GetBlackLimit() const { return fBlackLimit; }
    void SetExceptions(long flags, long optimizeFlags, double range, double bypassBlack,
                       const KvString& colours);
    void SetRespectInkRange(double range, double clipping);
    // A mix of exactly 0 or 1, or equal codes: one rendering; a standard intent on either
    // side: the nearer one; else the pair ordered so that the mix is at most 0.5. Drops
    // the linearizations.
    void SetRendering(int r1, int r2, double mix);
    void SetChromaCompression(double factor) { fChromaCompression = factor; }
    void SetOptions(int quality, long optionWord);
    // Another metric (<= 0 becomes 21) drops the gamut mapping; the tolerance is stored.
    void SetColorDifference(eKvColorDifference mode, double tolerance);

    // The sides. With a profile its tag transforms of the link's rendering (adopt applies
    // to trafo alone); without one the transform. A device link, an abstract or a
    // named-colour profile converts no device's values: error 36 naming the side.
    void SetSrcProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt);
    void SetDstProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt);
    // A profile must have CIE spaces on both sides (error 3).
    void SetPCSProfile(const KvICCProfile* profile, KvTrafo* trafo, bool adopt);
    // From files: an empty name clears the side, an ICC file is read as profile, any
    // other file as a measurement chart whose fitted model becomes the side; a file that
    // is neither, or a chart without device values and measurements, is error 3.
    void SetSrcProfile(const KvFileSpec& fileSpec);
    void SetDstProfile(const KvFileSpec& fileSpec);
    void SetSrc2PCSTrafo(KvTrafo* trafo, bool adopt);
    void SetDst2PCSTrafo(KvTrafo* trafo, bool adopt);
    void SetPCS2DstTrafo(KvTrafo* trafo, bool adopt);
    void SetSeparation(KvColorSeparationBase* separation, bool adopt);
    void SetMultiColorGeneration(KvMultiColorGeneration* generation, bool adopt);
    void SetMergeDLTrafo(KvTrafo* link, bool adopt);

    // --- reading ----------------------------------------------------------------------
    KvTrafo* GetSrc2PCSTrafo() const { return fSrc2PCS.Get(); }
    KvTrafo* GetDst2PCSTrafo() const { return fDst2PCS.Get(); }
    KvTrafo* GetPCS2DstTrafo() const { return fPCS2Dst.Get(); }
    KvTrafoList* GetChain() const { return fChain.Get(); }
    int GetRendering1() const { return fRendering1; }
    int GetRendering2() const { return fRendering2; }
    double GetRenderingMix() const { return fRenderingMix; }
    double GetChromaCompression() const { return fChromaCompression; }
    const KvVector& GetDstDeviceBlack() const { return fDstDeviceBlack; }
    const KvVector& GetSrcDeviceBlack() const { return fSrcDeviceBlack; }
    double GetTotalInk() const { return fTotalInk; }
    int GetQuality() const { return fQuality; }
    // The grid the link's table will be filled on (0, the default: not known). A quality-0
    // link that keeps the separation, from at most four device channels into four inks,
    // then solves the grids of 5, 9, ... points below it first, each level's searches
    // starting from the answers of the level before, and every later search starts from
    // the answers of the finest level (a colour on one of its nodes takes that node's
    // answer without a search; pure primaries and black-only greys search as before).
    void SetFillGrid(int grid) { fFillGrid = grid; }
    int GetFillGrid() const { return fFillGrid; }
    // The grid points of the finest level solved by the last RebuildTrafo (0: none).
    int GetStartLevel() const { return fStartLevel; }
    // The largest first step of a search that starts from that level (0: none).
    double GetStartLevelStep() const { return fStartLevelStep; }
    long GetOptionWord() const { return fOptionWord; }
    long GetExceptionFlags() const { return fExceptionFlags; }
    long GetOptimizeExceptionFlags() const { return fOptimizeExceptionFlags; }
    double GetBypassBlack() const { return fBypassBlack; }
    eKvColorDifference GetColorDifference() const { return fColorDifference; }
    double GetTolerance() const { return fTolerance; }
    KvOOGMappingTrafo* GetGamutMapping() const { return fGamutMapping.Get(); }
    KvColorLinearization* GetSrcLinearization() const { return fSrcLinearization.Get(); }
    KvColorLinearization* GetDstLinearization() const { return fDstLinearization.Get(); }
    KvColorLinearization* GetToneValueTransfer() const { return fToneValueTransfer.Get(); }
    KvCurveLinearization* GetBlackCurve() const { return fBlackCurve.Get(); }
    // The inverse of the last build (null without one), for inspection.
    KvTrafo* GetInverse() const { return fInverse.Get(); }
    // How often the last builds asked for the automatic bypass black, and the last level.
    int GetBypassBlackSearches() const { return fBypassBlackSearches; }
    double GetLastBypassBlack() const { return fLastBypassBlack; }
    // Tables the last build baked (PCS path and destination model) and the level of its
    // smoothing pass (kNoSmoothing without one).
    enum
    {
        kNoSmoothing = 1
    };
    int GetBakedTables() const { return fBakedTables; }
    int GetSmoothLevel() const { return fSmoothLevel; }

    // --- the transform ----------------------------------------------------------------
    // Builds a new chain and replaces the old one. A failed build leaves the link as it
    // was (chain, linearizations, destination black, total ink, gamut mapping).
    virtual void RebuildTrafo(KvProgress* progress);
    // The four linearizations from the tone response of both sides (error 3 without
    // either transform).
    virtual void CalcLinearizations(KvTrafo* sourceToPCS, KvTrafo* destinationToPCS);
    // The black as a device colour of trafo's source type, CMY-balanced for link modes
    // other than 0, 5 and 6; empty for a null trafo.
    virtual KvVector TrafoToBlackPoint(KvTrafo* trafo, const KvVector& black);

    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Builds on first use; a merge link takes over inputs whose extra channels are empty.
    KvVector Transform(const KvVector& x) override;
    // Once built, when the chain and the merge link are.
    bool IsThreadSafe() const override;

private:
    void DropLinearizations();
    void DoRebuildTrafo(KvProgress* progress);
    // The tag transform code of the renderings.
    int ProfileIntent() const;

    KvSmartPtr<KvTrafoList> fChain;
    eKvProfileLinkType fLinkMode = kProfileLinkKeepSeparation;
    int fRendering1 = 0;
    int fRendering2 = 0;
    double fChromaCompression = 1.0;
    double fRenderingMix = 0.0;
    KvVector fSrcDeviceBlack;
    KvVector fSrcPCSBlack;
    KvVector fDstDeviceBlack;
    KvVector fDstPCSBlack;
    double fTotalInk = 400.0;
    double fBlackLimit = 100.0;
    double fInkControlA = 0.0;
    double fInkControlB = 0.0;
    double fInkControlC = 0.0;
    long fOptionWord = 0;
    long fExceptionFlags = 0;
    long fOptimizeExceptionFlags = 0;
    KvString fExceptionColors;
    double fExceptionRange = 0.0;
    double fBypassBlack = 100.0;
    eKvColorDifference fColorDifference = 21;
    double fTolerance = -1.0;
    double fInkRange = 0.0;
    double fInkRangeClipping = 0.0;
    int fQuality = 1;
    int fFillGrid = 0;
    int fStartLevel = 0;
    double fStartLevelStep = 0.0;
    KvSmartPtr<KvTrafo> fSrc2PCS;
    KvSmartPtr<KvTrafo> fDst2PCS;
    KvSmartPtr<KvTrafo> fPCS2Dst;
    KvSmartPtr<KvTrafo> fPCSStep;
    KvSmartPtr<KvTrafo> fMergeLink;
    KvSmartPtr<KvColorSeparationBase> fSeparation;
    KvSmartPtr<KvMultiColorGeneration> fMultiColor;
    KvSmartPtr<KvOOGMappingTrafo> fGamutMapping;
    KvSmartPtr<KvColorLinearization> fSrcLinearization;
    KvSmartPtr<KvColorLinearization> fDstLinearization;
    KvSmartPtr<KvColorLinearization> fToneValueTransfer;
    KvSmartPtr<KvCurveLinearization> fBlackCurve;
    KvSmartPtr<KvTrafo> fInverse;
    int fBypassBlackSearches = 0;
    double fLastBypassBlack = 100.0;
    int fBakedTables = 0;
    int fSmoothLevel = kNoSmoothing;
};

// The adjust-colour transform of the link's inverse. The reference vector is the source
// colour of the conversion.
class KvDLClipColorTrafo : public KvRefTrafo
{
public:
    KvDLClipColorTrafo();
    ~KvDLClipColorTrafo() override;

    // Each holds a reference of its own; null allowed.
    void SetInkLimit(KvInkLimitTrafo* inkLimit);
    void SetBlackCurve(KvCurveLinearization* curve);
    void SetException(KvColorException* exception);
    // The most black a colour may have (100 or more: none); black above it is moved
    // into C, M and Y (each to at most 100) before the other limits.
    void SetBlackLimit(double limit) { fBlackLimit = limit; }

    // Stores the source, hands it to the exception and derives the black maximum:
    // min(100, 0.75 black + 0.25 channel sum) for four or more channels, through the
    // black curve, and not below the ink limit's black.
    void SetRefVector(const KvVector& source) override;
    // The exception, the black limit, then black held to the maximum and the ink limit.
    KvVector Transform(const KvVector& x) override;
    // When the exception and the ink limit are (or absent).
    bool IsThreadSafe() const override;

    double GetBlackMaximum() const { return fSource.Get().blackMaximum; }
    KvColorException* GetException() const { return fException.Get(); }

private:
    KvSmartPtr<KvInkLimitTrafo> fInkLimit;
    KvSmartPtr<KvCurveLinearization> fBlackCurve;
    KvSmartPtr<KvColorException> fException;
    double fBlackLimit = 100.0;
    // What SetRefVector derives from the source, per thread in a parallel loop.
    struct Source
    {
        double blackMaximum = 100.0;
        int dim = 0;
    };
    KvPerThread<Source> fSource;
};

// A new, built link from two profile or chart files (owned by the caller). Errors of
// reading or building reach the caller and no link is returned.
KvDeviceLinkTrafo* LinkDeviceProfiles(const KvFileSpec& source, const KvFileSpec& destination,
                                      int rendering, eKvProfileLinkType mode);
