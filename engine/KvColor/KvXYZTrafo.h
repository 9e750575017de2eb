// Rendering transforms: XYZ-to-XYZ mappings from the medium of a source (its black
// and white point) to the medium of a destination, chosen by an integer rendering
// code. Codes 0..3 are the ICC intents (perceptual, relative colorimetric,
// saturation, absolute colorimetric); 4..30 are the engine's further renderings.
//
// KvXYZTrafoBase holds the four points and the neutral blacks derived from them and
// is itself the plain linear black/white mapping; KvXYZTrafoBase::New builds the
// transform of a rendering code. The white and black point transforms declared here
// move whites and blacks without compressing the gamut; the compressions and the
// brightener correction live in their own headers.
//
// All XYZ values are on the engine scale (Y of D50 = 100). Every transform sets itself
// up lazily: a setter marks it, the next Transform runs the virtual Setup. One object
// is used by one thread at a time.
#pragma once

#include "KvColor/KvCIETrafo.h"

// --- Rendering codes ---------------------------------------------------------------
// Codes outside 0..30 behave like the neutral codes (intent 0, white and black
// relative). None of the four fails.

// The ICC intent a profile made with this code declares (0..3).
int KvGetStandardRendering(int code);
// True for the four ICC intents 0..3 themselves.
bool KvIsStandardRendering(int code);
// False when the code keeps the source white (3, 11, 12, 18, 26).
bool KvIsRelativeWhiteRendering(int code);
// False when the code keeps the source black (1, 3, 12, 17, 18, 19, 27).
bool KvIsRelativeBlackRendering(int code);

// --- Base ----------------------------------------------------------------------------
class KvXYZTrafoBase : public KvColorTypeTrafo
{
public:
    // Bit 0 of the option word: work on neutral blacks and wrap the mapping in the
    // black compensation step (see CompensateBlack).
    enum
    {
        kNeutralBlackOption = 1
    };

    // Zero blacks, D50 whites, needs-setup set; the option word never changes.
    explicit KvXYZTrafoBase(long option);
    ~KvXYZTrafoBase() override;

    // The transform of a rendering code with every point at its default (zero blacks,
    // D50 whites); the caller sets the points (as a rule with Init) and owns the one
    // reference. Codes without a rendering of their own give the identity.
    static KvXYZTrafoBase* New(int code, long option);

    // Both 'XYZ ', whatever the argument.
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;

    // The plain linear black/white mapping, channel by channel, between the neutral
    // blacks when the neutral-black option is set. Result typed 'XYZ '.
    KvVector Transform(const KvVector& in) override;

    // Each stores KvCIEConversion('XYZ ', v) as that point and marks the transform
    // for setup. A vector that cannot be converted leaves the point unchanged.
    virtual void SetSrcBlack(const KvVector& v);
    virtual void SetSrcWhite(const KvVector& v);
    virtual void SetDstBlack(const KvVector& v);
    virtual void SetDstWhite(const KvVector& v);
    // Derives the neutral blacks (the white scaled to the X+Y+Z sum of the black) and
    // clears the needs-setup flag.
    virtual void Setup();

    // Calls the setters in the order source black, destination black, source white,
    // destination white.
    void Init(const KvVector& srcBlack, const KvVector& srcWhite, const KvVector& dstBlack,
              const KvVector& dstWhite);

    // Moves colours near black towards neutral: colour + weight x (neutral - black),
    // weight 1 at and below the black, fading out quadratically to 0 at 1/k of the
    // black-to-white range above it (k from the darkness of the blacks, 10..50). The
    // four vectors are converted to XYZ first.
    static KvVector CompensateBlack(const KvVector& colour, const KvVector& black,
                                    const KvVector& neutral, const KvVector& white);
    // The parts of CompensateBlack that depend on the references alone, for callers
    // that run it per colour with fixed references: formed once (BlackShiftOf), then
    // applied with the same arithmetic, in the same order, as the four-vector form.
    struct BlackShift
    {
        double sb = 0.0;    // X + Y + Z of the black
        double k = 10.0;    // the fade-out factor, 10..50
        double range = 1.0; // white sum minus black sum
        double shift[3] = {0.0, 0.0, 0.0}; // neutral - black
    };
    static BlackShift BlackShiftOf(const KvVector& black, const KvVector& neutral,
                                   const KvVector& white);
    static KvVector CompensateBlack(const KvVector& colour, const BlackShift& s);

    const KvVector& GetSrcBlack() const { return fSrcBlack; }
    const KvVector& GetDstBlack() const { return fDstBlack; }
    const KvVector& GetNeutralSrcBlack() const { return fNeutralSrcBlack; }
    const KvVector& GetNeutralDstBlack() const { return fNeutralDstBlack; }
    const KvVector& GetSrcWhite() const { return fSrcWhite; }
    const KvVector& GetDstWhite() const { return fDstWhite; }
    long GetOption() const { return fOption; }
    bool NeedsSetup() const { return fNeedsSetup; }
    bool HasNeutralBlackOption() const { return (fOption & kNeutralBlackOption) != 0; }

protected:
    // Runs Setup when the transform is marked.
    void SetupIfNeeded()
    {
        if (fNeedsSetup) Setup();
    }

    KvVector fSrcBlack;
    KvVector fDstBlack;
    KvVector fNeutralSrcBlack;
    KvVector fNeutralDstBlack;
    KvVector fSrcWhite;
    KvVector fDstWhite;
    bool fNeedsSetup;
    long fOption;
};

// The identity rendering (absolute colorimetry and every code without a rendering of
// its own): the input as XYZ.
class KvDummyXYZTrafo : public KvXYZTrafoBase
{
public:
    KvDummyXYZTrafo();
    ~KvDummyXYZTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// --- White point and black point transforms ------------------------------------------

// Chromatic adaptation from the source white to the destination white: the XYZ
// matrix C^-1 x diag(C dstWhite / C srcWhite) x C for the cone matrix C of the
// adaptation type. The blacks have no effect. The option word is always 0. A source
// white with a zero cone response is error 22 (DivZero) when the matrix is computed.
class KvWhiteXYZTrafo : public KvXYZTrafoBase
{
public:
    // Adaptation types: the cone matrix used. 5 and values above 7 are not allowed
    // (error 2, UnexpectedErr, when the matrix is computed).
    typedef int AdaptationType;
    enum
    {
        kAdaptXYZScaling = 0, // unit matrix: X, Y and Z scaled separately
        kAdaptVonKries = 1,
        kAdaptBradford = 2,
        kAdaptLMS = 3,
        kAdaptCAT02 = 4,
        kAdaptFixed = 6,        // rows (1.14 -0.26 -0.18) (-0.62 1.14 0.05) (-0.02 0.03 1)
        kAdaptSecondMatrix = 7, // the object's second matrix (SetSecondMatrix)
    };

    KvWhiteXYZTrafo(const KvVector& srcWhite, const KvVector& dstWhite, AdaptationType type);
    ~KvWhiteXYZTrafo() override;

    // Stores the type and sets zero blacks and the two whites through the setters;
    // the matrix follows at the next Setup.
    using KvXYZTrafoBase::Init;
    void Init(const KvVector& srcWhite, const KvVector& dstWhite, AdaptationType type);
    // The adaptation matrix from the current whites and type.
    void CalcMatrix();
    // Base Setup, then CalcMatrix.
    void Setup() override;
    // Adaptation matrix x XYZ of the input, typed 'XYZ '.
    KvVector Transform(const KvVector& in) override;
    // Once set up (the first Transform sets it up).
    bool IsThreadSafe() const override { return IsExactly<KvWhiteXYZTrafo>() && !NeedsSetup(); }
    // A copy of the adaptation matrix for the current state (set up first).
    KvMatrix GetXYZMatrix();

    AdaptationType GetAdaptationType() const { return fAdaptationType; }
    // The 3 x 3 cone matrix of adaptation type 7; empty until set (type 7 then fails
    // with error 23, DimMismatch). Marks the transform for setup.
    void SetSecondMatrix(const KvMatrix& cone);
    const KvMatrix& GetSecondMatrix() const { return fSecondMatrix; }

protected:
    KvMatrix fMatrix;
    KvMatrix fSecondMatrix;
    AdaptationType fAdaptationType;
};

// Luminance scaling: XYZ x (destination white Y / source white Y); factor 1 while the
// source white's Y is not above 0.
class KvWhiteYTrafo : public KvXYZTrafoBase
{
public:
    explicit KvWhiteYTrafo(double factor = 1.0);
    ~KvWhiteYTrafo() override;
    void Setup() override;
    KvVector Transform(const KvVector& in) override;
    double GetFactor() const { return fFactor; }

protected:
    double fFactor;
};

// Paper-relative rendering: each colour is blended between its absolute value and its
// black/white-relative value by a weight o from its position l between the source
// black and white. Mode 0 weighs by spread and lightness, mode 1 by how grey the
// colour is; any other mode is error 3 (ArgErr) at the first Transform.
class KvPaperXYZTrafo : public KvXYZTrafoBase
{
public:
    explicit KvPaperXYZTrafo(int mode);
    ~KvPaperXYZTrafo() override;
    KvVector Transform(const KvVector& in) override;
    int GetMode() const { return fMode; }

    // The relative weight o of a colour at relative position l (three channels).
    static double RelativeWeight(int mode, const KvVector& l);

protected:
    int fMode;
};

// Black point compensation: maps a neutral version of the source black (the source
// white scaled by the black's Y) onto the same of the destination black and white
// onto white, per channel; with the neutral-black option wrapped in CompensateBlack.
class KvBlackCompensationTrafo : public KvXYZTrafoBase
{
public:
    explicit KvBlackCompensationTrafo(long option);
    ~KvBlackCompensationTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// The exact linear black/white mapping per channel: the line through
// (srcBlack, dstBlack) and (srcWhite, dstWhite), the mean of the two destinations when
// source black and white coincide in a channel.
class KvXYZLinearBlackWhiteTrafo : public KvXYZTrafoBase
{
public:
    explicit KvXYZLinearBlackWhiteTrafo(long option = 0);
    ~KvXYZLinearBlackWhiteTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// ICC version 4 perceptual data with the standard's black point to data with a zero
// black (D50 whites on both sides).
class KvICC4ToZeroPerceptualBlackPointTrafo : public KvXYZLinearBlackWhiteTrafo
{
public:
    KvICC4ToZeroPerceptualBlackPointTrafo();
    ~KvICC4ToZeroPerceptualBlackPointTrafo() override;
};

// The inverse: a zero black to the ICC version 4 perceptual black point.
class KvZeroToICC4PerceptualBlackPointTrafo : public KvXYZLinearBlackWhiteTrafo
{
public:
    KvZeroToICC4PerceptualBlackPointTrafo();
    ~KvZeroToICC4PerceptualBlackPointTrafo() override;
};

// The same move in Lab: L* 8/255 x 100 (the ICC version 4 perceptual black) becomes 0,
// L* 100 stays, linear in between and beyond; a* and b* unchanged. 'Lab ' to 'Lab '.
class KvICC4ToZeroLScalingTrafo : public KvColorTypeTrafo
{
public:
    KvICC4ToZeroLScalingTrafo();
    ~KvICC4ToZeroLScalingTrafo() override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;

    // L* of the ICC version 4 perceptual black: 8 / 255 x 100.
    static constexpr double kICC4BlackL = 3.1372549019607843;
};

// The inverse Lab scaling: L* 0 becomes 8/255 x 100, L* 100 stays.
class KvZeroToICC4LScalingTrafo : public KvICC4ToZeroLScalingTrafo
{
public:
    KvZeroToICC4LScalingTrafo();
    ~KvZeroToICC4LScalingTrafo() override;
    KvVector Transform(const KvVector& in) override;
};

// Custom renderings (codes 21..25) configured by the engine settings
// "CustomIntent<code - 21>/mode" and ".../factor": mode 0 moves the source white the
// factor of the way to the destination white (default 0.5), mode 1 scales the source
// white by the factor (default 1). The settings are read anew for every colour;
// missing keys are stored with their defaults. Another mode, or a factor that is not a
// finite number ("nan", "1e400"), is error 3 (ArgErr) and leaves the transform as it was.
class KvCustomRenderingXYZTrafo : public KvXYZTrafoBase
{
public:
    KvCustomRenderingXYZTrafo(int code, long option);
    ~KvCustomRenderingXYZTrafo() override;
    // Reads the settings and sets the embedded white transform up; leaves the
    // needs-setup flag set so that every Transform reads them again.
    void Setup() override;
    KvVector Transform(const KvVector& in) override;

    int GetMode() const { return fMode; }
    int GetCode() const { return fCode; }

protected:
    int fMode;
    int fCode;
    KvWhiteXYZTrafo fWhiteTrafo;
};
