#include "KvColor/ICC/KvICCProfilePrtr.h"

#include <algorithm>
#include <cmath>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"

namespace
{
// Entries of the gamut tag's output curve.
const int kGamutOutEntries = 256;
// Differences up to this are in gamut, from twice it on out of gamut.
const double kInGamut = 5.0;
const double kOutOfGamut = 10.0;

// A PCS colour to the CIE 1976 difference between it and its round trip through a
// PCS-to-device and a device-to-PCS transform, as one 'GRAY' channel. Both transforms
// are shared, not taken over.
class KvRoundTripDifferenceTrafo : public KvTrafo
{
public:
    KvRoundTripDifferenceTrafo(unsigned long pcs, KvTrafo* toDevice, KvTrafo* toPCS)
        : fPCS(pcs), fToDevice(toDevice, false), fToPCS(toPCS, false)
    {
    }
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 1; }
    unsigned long GetSrcType() const override { return fPCS; }
    unsigned long GetDstType(unsigned long) const override { return 'GRAY'; }
    KvVector Transform(const KvVector& in) override
    {
        KvVector pcs = in;
        pcs.SetType(fPCS);
        const KvVector back = fToPCS->Transform(fToDevice->Transform(pcs));
        const KvVector a = KvColorConversion('Lab ', pcs);
        const KvVector b = KvColorConversion('Lab ', back);
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return KvVector(1, 'GRAY', std::sqrt(sum));
    }

private:
    unsigned long fPCS;
    KvSmartPtr<KvTrafo> fToDevice;
    KvSmartPtr<KvTrafo> fToPCS;
};
} // namespace

KvICCProfilePrtr::KvICCProfilePrtr()
{
    Header().deviceClass = 'prtr';
    Header().colorSpace = 'CMYK';
    Header().pcs = 'Lab ';
}

void KvICCProfilePrtr::SetWhite(const KvVector& white)
{
    AddColorantTag('wtpt', white);
}

void KvICCProfilePrtr::SetBlack(const KvVector& black)
{
    AddColorantTag('bkpt', black);
}

void KvICCProfilePrtr::CalcGamutTag(int grid, KvProgress* progress)
{
    if (grid < 2) return;
    KvSmartPtr<KvTrafo> toDevice(NewPCS2DCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> toPCS(NewDCS2PCSTrafo(1, -3, nullptr), true);
    KvSmartPtr<KvTrafo> difference(
        new KvRoundTripDifferenceTrafo(GetPCS(), toDevice.Get(), toPCS.Get()), true);
    FillGamutTag(difference.Get(), grid, progress);
}

void KvICCProfilePrtr::FillGamutTag(KvTrafo* pcsToDifference, int grid, KvProgress* progress)
{
    if (pcsToDifference == nullptr || grid <= 1) return;
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'gamt'), true);
    tag->NewLut16Data(3, 1, 2, kGamutOutEntries, grid);
    const unsigned long src = pcsToDifference->GetSrcType();
    const unsigned long dst = pcsToDifference->GetDstType(src);
    tag->InitLut(src, dst);
    // The output curve through (0, 0), (0.05, 0), (0.1, 1) and (1, 1) of the
    // difference / 100.
    for (int e = 0; e < kGamutOutEntries; ++e)
    {
        const double t = 100.0 * e / (kGamutOutEntries - 1);
        const double v = std::clamp((t - kInGamut) / (kOutOfGamut - kInGamut), 0.0, 1.0);
        tag->SetOutVector(e, KvVector(1, 0, v), src, dst);
    }
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    list->AddBack(pcsToDifference, false);
    KvColor2NormTrafoList(list.Get());
    tag->FillLutLut(list.Get(), progress);
    AddTag(tag.Get(), false);
}
