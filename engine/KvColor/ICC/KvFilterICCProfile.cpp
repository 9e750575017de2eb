#include "KvColor/ICC/KvFilterICCProfile.h"

#include "KvColor/ICC/KvICCProfile.h"
#include "KvMath/KvVector.h"

KvFilterICCProfile::KvFilterICCProfile() = default;
KvFilterICCProfile::~KvFilterICCProfile() = default;
void KvFilterICCProfile::SetProfile(KvICCProfile* profile, bool adopt)
{
    fProfile.Set(profile, adopt);
}
KvICCProfile* KvFilterICCProfile::GetProfile() const
{
    return fProfile.Get();
}
void KvFilterICCProfile::SetTrafo(KvTrafo* trafo, bool adopt)
{
    fTrafo.Set(trafo, adopt);
}
void KvFilterICCProfile::FilterLutCurves(icTagSignature, bool) const {}
void KvFilterICCProfile::FilterLutLut(icTagSignature, bool, KvProgress*) const {}
KvVector KvFilterICCProfile::LutCurvesFilter(const KvVector& v) const
{
    return v;
}
KvVector KvFilterICCProfile::LutLutFilter(const KvVector&, const KvVector&) const
{
    return KvVector();
}
KvVector KvLUTTACFilterICCProfile::LutLutFilter(const KvVector&, const KvVector& out) const
{
    return out;
}
KvVector KvLUTInputChannelOrderFilterICCProfile::LutLutFilter(const KvVector&,
                                                              const KvVector& out) const
{
    return out;
}
KvBPCLCorrection::KvBPCLCorrection() = default;
KvBPCLCorrection::~KvBPCLCorrection() = default;
KvVector KvBPCLCorrection::Transform(const KvVector& in)
{
    return in;
}
void KvSmoothLUT(KvICCProfile*, icTagSignature, KvProgress*) {}
void KvLimitTACLUT(KvICCProfile*, icTagSignature, double, KvProgress*) {}
void KvCorrectForBlackPointAdobe(KvICCProfile*, int) {}
void KvApplyChannelOrderToProfile(KvICCProfile*, KvChannelOrderTrafo*) {}
