// Black point and total area coverage (TAC) of a printing device: the device values of
// the darkest neutral the separations aim at and the channel sum that goes with it,
// found on a device model (device values to a CIE colour) by one of the strategies of
// eKvBlackPointMode, or taken from an ICC profile. Also chooses between the automatic
// smooth GCR separation and "MaxK" by how well each keeps the grey axis in the gamut.
#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"

class KvColorSeparationBase;
class KvError;
class KvGamut;
class KvICCProfile;
class KvString;
class KvTrafo;
class KvTrafoList;

enum eKvBlackPointMode
{
    kBlackPointAuto = 0,        // "Auto"
    kBlackPointLock = 1,        // "Lock"
    kBlackPointBalanceCMY = 2,  // "BalanceCMY"
    kBlackPointAutoCMY = 3,     // "AutoCMY"
    kBlackPointEqualCMY = 4,    // "EqualCMY"
    kBlackPointProfile = 5,     // "Profile"
    kBlackPointBPC = 6,         // "AdobeBPC"
    kBlackPointAutoProfile = 7, // "AutoProfile"
};

class KvAutoSeparation : public KvObject
{
public:
    KvAutoSeparation();
    KvAutoSeparation(KvTrafo* model, bool adopt, double whiteAdaptation);
    ~KvAutoSeparation() override;

    // The chain becomes the model (adopt convention), followed by a white adaptation
    // when whiteAdaptation is not 0 (about -100: chosen from the depth of the black).
    void SetTrafo(KvTrafo* model, bool adopt, double whiteAdaptation);
    void SetMinTAC(double tac) { fMinTAC = tac; }
    double GetMinTAC() const { return fMinTAC; }
    KvTrafoList& GetChain() const { return *fChain; }

    // The black lowered while the darkest neutral stays reachable.
    virtual KvVector ReduceBlack(const KvVector& cmyk);
    // CMY lowered as far as the darkest neutral allows; never more CMY than given.
    virtual KvVector ReduceCMY(const KvVector& colour);
    // Up to five rounds of DoBalanceCMY while they lower the sum.
    virtual KvVector BalanceCMY(const KvVector& colour, const KvVector& target);
    virtual KvVector OptimizeBlackPoint(const KvVector& colour);
    virtual KvVector OptimizeCMY(const KvVector& colour);
    virtual KvVector ReduceBlackPoint(const KvVector& colour);
    // Black and tac in and out. Modes 5 and 6 need a profile: error 3.
    virtual void CalcBlackPoint(KvVector& black, double& tac, int mode, double tacChange);
    virtual void TrafoToBlackPoint(KvTrafo* model, KvVector& black, double& tac, int mode,
                                   double tacChange);
    virtual void ProfileToBlackPoint(const KvICCProfile& profile, KvVector& black, double& tac,
                                     int mode, double tacChange);
    // "MaxK" when the name is "Auto" (any case) and MaxK keeps the grey axis better;
    // otherwise the name unchanged.
    virtual KvString OptimizeMethod(const KvString& name, const KvVector& inkLimits,
                                    double blackStart, double blackWidth, double totalInk);
    virtual KvVector DoReduceCMY(const KvVector& colour);
    virtual bool IsBetterSeparation(KvColorSeparationBase* a, KvColorSeparationBase* b);
    virtual double SeparationToGrayDeviation(KvColorSeparationBase* separation);
    virtual double CalcGamutGrayDeviation(KvGamut& gamut, const KvVector& centre);
    virtual KvVector DoBalanceCMY(const KvVector& colour, const KvVector& target);

    // CalcBlackPoint for callers that go on without a black point search: a failure is
    // written to the error channel, black and tac come back as given (limited to the
    // TAC), error (may be null) receives it and the answer is false.
    bool CalcBlackPointChecked(KvVector& black, double& tac, int mode, double tacChange,
                               KvError* error);
    // How often the heavy-black fit of DoBalanceCMY failed and fell back since
    // construction (each failure is written to the error channel).
    int GetFitFallbacks() const { return fFitFallbacks; }

    static KvString Mode2Name(int mode);
    // The first of the modes 7, 6, ... 1 whose name occurs in text (case matters), else
    // defaultMode.
    static int Name2Mode(const KvString& text, int defaultMode);

private:
    KvVector ChainLab(const KvVector& device) const;

    KvSmartPtr<KvTrafoList> fChain;
    double fMinTAC;
    KvVector fDefaultTarget;
    int fFitFallbacks;
};
