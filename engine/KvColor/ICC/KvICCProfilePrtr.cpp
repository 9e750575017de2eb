#include "KvColor/ICC/KvICCProfilePrtr.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvLinearizeGridPoints.h"
#include "Kaleidon/Model/KvMergeClipTrafos.h"
#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/Gamut/KvDeviceCompression.h"
#include "KvColor/Gamut/KvGamut.h"
#include "KvColor/Gamut/KvGamutMapping.h"
#include "KvColor/ICC/KvColorLutExTrafo.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/KvAddRGBTrafo.h"
#include "KvColor/KvColorDifference.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorTrafoTools.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvRealColorTrafo.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvFilterColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvColor/Separation/KvInvColorTrafo.h"
#include "KvColor/Separation/KvMultiColorGeneration.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvEvaluateTrafo.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvRefTrafo.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"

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
    // Keeps nothing per call: as safe as the two transforms.
    bool IsThreadSafe() const override
    {
        return IsExactly<KvRoundTripDifferenceTrafo>() && fToDevice->IsThreadSafe() &&
               fToPCS->IsThreadSafe();
    }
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

// Remembers the results of a transform of three-channel colours by their exact values
// and type, so that a colour the inversion maps more than once (a Lab target tested
// against the gamut and then inverted, a table node on the same Lab grid) is mapped
// once. The transform is shared, not taken over.
//
// One table serves every thread of every parallel loop for the transform's life, so a
// colour one thread has mapped is a hit for all the others and for the later loops (the
// answers are the same whoever computed them). It is made once, at its full size, and
// only ever gains entries: an entry is claimed, written and then published, and never
// changes after; a thread that finds an entry still being written treats it as absent and
// maps the colour itself. No lock is taken. When half the table is used, further colours
// are mapped without being remembered.
class KvRememberingTrafo : public KvTrafo
{
public:
    // Only the states are cleared when the table is made (4 bytes a place); an entry's
    // values are written before its state publishes them, so their pages are first
    // touched by whichever thread remembers a colour there, not all filled on the calling
    // thread first.
    KvRememberingTrafo(KvTrafo* trafo, int capacityLog2)
        : fTrafo(trafo, false), fCapacity(size_t(1) << capacityLog2),
          fStates(new std::atomic<unsigned>[fCapacity]()), fEntries(new Entry[fCapacity])
    {
    }
    // Entries are published whole and never change: safe as long as the transform is.
    bool IsThreadSafe() const override { return fTrafo->IsThreadSafe(); }
    int GetSrcDim() const override { return fTrafo->GetSrcDim(); }
    int GetDstDim(int srcDim) const override { return fTrafo->GetDstDim(srcDim); }
    unsigned long GetSrcType() const override { return fTrafo->GetSrcType(); }
    unsigned long GetDstType(unsigned long srcType) const override
    {
        return fTrafo->GetDstType(srcType);
    }
    int GetProperty(int index) override { return fTrafo->GetProperty(index); }
    KvVector Transform(const KvVector& in) override
    {
        if (in.GetDim() != 3) return fTrafo->Transform(in);
        const double key[3] = {in[0], in[1], in[2]};
        const unsigned long type = in.GetType();
        const size_t start = Hash(key, type) & (fCapacity - 1);
        if (const Entry* e = Find(start, key, type))
            return KvVector(e->dim, e->valueType, e->value);
        KvVector value = fTrafo->Transform(in);
        Remember(start, key, type, value);
        return value;
    }

private:
    static constexpr size_t kMaxProbes = 64;
    // Values of more channels are not remembered.
    static constexpr int kMaxValues = 4;
    enum : unsigned
    {
        kEmpty = 0,
        kWriting = 1,
        kPublished = 2
    };
    // Left unset when made (read only after its state says published).
    struct Entry
    {
        int dim;
        double key[3];
        unsigned long type;
        unsigned long valueType;
        double value[kMaxValues];
    };

    static bool SameKey(const Entry& e, const double (&key)[3], unsigned long type)
    {
        return e.type == type && std::memcmp(e.key, key, sizeof key) == 0;
    }

    // The published entry of the colour, or null. An empty place ends the search (entries
    // are never removed); one being written is passed over.
    const Entry* Find(size_t start, const double (&key)[3], unsigned long type) const
    {
        const size_t mask = fCapacity - 1;
        for (size_t i = start, probes = 0; probes < kMaxProbes; i = (i + 1) & mask, ++probes)
        {
            const unsigned state = fStates[i].load(std::memory_order_acquire);
            if (state == kEmpty) return nullptr;
            if (state == kPublished && SameKey(fEntries[i], key, type)) return &fEntries[i];
        }
        return nullptr;
    }

    // Claims the first empty place of the colour's probe sequence and publishes the
    // value there, unless the table is half full, the value too long, or another thread
    // has published the colour meanwhile.
    void Remember(size_t start, const double (&key)[3], unsigned long type, const KvVector& value)
    {
        const int dim = value.GetDim();
        if (dim > kMaxValues) return;
        if (2 * fUsed.load(std::memory_order_relaxed) >= fCapacity) return;
        const size_t mask = fCapacity - 1;
        for (size_t i = start, probes = 0; probes < kMaxProbes; i = (i + 1) & mask, ++probes)
        {
            Entry& e = fEntries[i];
            std::atomic<unsigned>& place = fStates[i];
            unsigned state = place.load(std::memory_order_acquire);
            if (state == kPublished)
            {
                if (SameKey(e, key, type)) return;
                continue;
            }
            if (state == kWriting ||
                !place.compare_exchange_strong(state, kWriting, std::memory_order_acquire))
                continue;
            e.dim = dim;
            std::memcpy(e.key, key, sizeof key);
            e.type = type;
            e.valueType = value.GetType();
            for (int k = 0; k < dim; ++k)
                e.value[k] = value[k];
            fUsed.fetch_add(1, std::memory_order_relaxed);
            place.store(kPublished, std::memory_order_release);
            return;
        }
    }

    static size_t Hash(const double (&key)[3], unsigned long type)
    {
        unsigned long long h = type;
        for (double v : key)
        {
            unsigned long long bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 0x100000001b3ull;
            h ^= h >> 29;
        }
        return size_t(h);
    }

    KvSmartPtr<KvTrafo> fTrafo;
    const size_t fCapacity;
    // Per place: empty, being written or published.
    std::unique_ptr<std::atomic<unsigned>[]> fStates;
    std::unique_ptr<Entry[]> fEntries;
    std::atomic<size_t> fUsed{0};
};
} // namespace

namespace
{
// Version word from which the perceptual tables carry the version-4 black point.
const unsigned int kVersion4 = 0x04000000;
// Entries of the printer tables' curves.
const int kA2BCurveEntries = 256;
const int kB2AInEntries = 258;
const int kB2AOutEntries = 256;

bool IsVersion4(const KvICCProfilePrtr& p)
{
    return p.Header().version >= kVersion4;
}

int IntentOfB2A(icTagSignature sig)
{
    return KvICCSignatureToRendering(sig);
}

// Applies the trafo to each column of a matrix.
KvMatrix Apply(KvTrafo* trafo, const KvMatrix& m, KvProgress* progress = nullptr)
{
    if (m.Width() == 0) return m;
    return trafo->TransformMatrix(m, progress);
}

// Removes the columns (from both matrices) whose first matrix colour is neutral within
// a* and b* of +-2.
void RemoveNeutrals(KvMatrix& pcs, KvMatrix& device)
{
    if (pcs.Width() == 0) return;
    KvFilterColors(pcs, device).FilterProperties(0, KvColorLutTrafo::kPropNeutral, 2.0);
}

// Holds the tags a table set replaces and the header types it sets, as they were before
// the set was begun. Unless the set is committed, the destructor puts them back, so that
// an error or a cancel leaves the profile as it was instead of half rebuilt.
class TagSetGuard
{
public:
    explicit TagSetGuard(KvICCProfilePrtr& profile) : fProfile(profile)
    {
        fColorSpace = profile.Header().colorSpace;
        fPCS = profile.Header().pcs;
        for (icTagSignature sig : kSignatures)
            fSaved.push_back(KvSmartPtr<KvICCTag>(profile.GetTag(sig, false), false));
    }
    void Commit() { fCommitted = true; }
    ~TagSetGuard()
    {
        if (fCommitted) return;
        for (size_t i = 0; i < kSignatures.size(); ++i)
        {
            fProfile.DeleteTag(kSignatures[i]);
            if (!fSaved[i].IsNull()) fProfile.AddTag(fSaved[i].Get(), false);
        }
        fProfile.Header().colorSpace = fColorSpace;
        fProfile.Header().pcs = fPCS;
    }
    TagSetGuard(const TagSetGuard&) = delete;
    TagSetGuard& operator=(const TagSetGuard&) = delete;

private:
    static constexpr std::array<icTagSignature, 10> kSignatures = {
        'wtpt', 'bkpt', 'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2', 'gamt', 'kTRC'};
    KvICCProfilePrtr& fProfile;
    unsigned int fColorSpace;
    unsigned int fPCS;
    std::vector<KvSmartPtr<KvICCTag>> fSaved;
    bool fCommitted = false;
};

// Scales the first channel (Lab's L*) of a normalised Lab vector by a factor.
class ScaleL : public KvTrafo
{
public:
    explicit ScaleL(double factor) : fFactor(factor) {}
    int GetSrcDim() const override { return 3; }
    int GetDstDim(int) const override { return 3; }
    KvVector Transform(const KvVector& v) override
    {
        KvVector out(v);
        if (out.GetDim() > 0) out[0] *= fFactor;
        return out;
    }
    bool IsThreadSafe() const override { return true; }

private:
    double fFactor;
};

// An empty B2A table of the printer layout (258 input, 256 output entries); the v4
// perceptual and saturation tables get the L scaling in their input curves. An 'mft2'
// table stores L* with L* 100 at 0xFF00: its entry k is read as L* = 100 k / 256, so the
// scaling is taken there (and its value stored as the identity's is). Taken at
// L* = 100 k / 257 it put the paper's L* 100 a trace below the top node, where a
// least output's step from no ink lifted it.
KvICCLutTag* NewB2ATag(icTagSignature sig, int channels, int grid, unsigned long pcs,
                       unsigned long space, bool v4Perceptual)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', sig), true);
    tag->NewLut16Data(3, channels, kB2AInEntries, kB2AOutEntries, grid);
    // Both callers fill the grid next.
    tag->InitLut(pcs, space, false);
    if (v4Perceptual)
    {
        const double stored = 256.0 / 257.0; // L* 100 at 0xFF00 of 0xFFFF
        KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
        in->AddBack(new ScaleL(1.0 / stored), true);
        in->AddBack(new KvNorm2ColorTrafo('Lab '), true);
        in->AddBack(new KvICC4ToZeroLScalingTrafo(), true);
        in->AddBack(new KvColor2NormTrafo('Lab '), true);
        in->AddBack(new ScaleL(stored), true);
        tag->FillInLut(in.Get(), pcs, space);
    }
    tag->NewRef();
    return tag.Get();
}

} // namespace

KvICCProfilePrtr::KvICCProfilePrtr()
{
    Header().deviceClass = 'prtr';
    Header().colorSpace = 'CMYK';
    Header().pcs = 'Lab ';
}

KvICCProfilePrtr::~KvICCProfilePrtr()
{
    fMultiColor.Set(nullptr, false);
    fSeparation.Set(nullptr, false);
    fCompressionRef.Set(nullptr, false);
}

void KvICCProfilePrtr::SetCompressionRefTrafo(KvTrafo* trafo, bool adopt)
{
    fCompressionRef.Set(trafo, adopt);
}

void KvICCProfilePrtr::SetPerceptualCompression(int rendering, double chromaFactor, int rendering2,
                                                double mergeFactor)
{
    fPercRendering = rendering;
    fPercChroma = chromaFactor;
    fPercRendering2 = rendering2;
    fPercMerge = mergeFactor;
}

void KvICCProfilePrtr::SetSaturationCompression(int rendering, double chromaFactor, int rendering2,
                                                double mergeFactor)
{
    fSatRendering = rendering;
    fSatChroma = chromaFactor;
    fSatRendering2 = rendering2;
    fSatMerge = mergeFactor;
}

void KvICCProfilePrtr::SetColorDifferences(eKvColorDifference b2a0, eKvColorDifference b2a1,
                                           eKvColorDifference b2a2)
{
    const eKvColorDifference values[3] = {b2a0, b2a1, b2a2};
    for (int i = 0; i < 3; ++i)
        if (values[i] != -1) fColorDifference[i] = values[i];
}

eKvColorDifference KvICCProfilePrtr::GetColorDifference(int intent) const
{
    return fColorDifference[std::clamp(intent, 0, 2)];
}

void KvICCProfilePrtr::SetSeparation(KvColorSeparationBase* separation, bool adopt)
{
    fSeparation.Set(separation, adopt);
}

void KvICCProfilePrtr::SetMultiColorGeneration(KvMultiColorGeneration* generation, bool adopt)
{
    if (generation != nullptr && generation->GetMethod() >= 2)
    {
        fMultiColor.Set(generation, adopt);
        return;
    }
    fMultiColor.Set(nullptr, false);
    // An adopted generation that is not kept is released.
    if (generation != nullptr && adopt) generation->Delete();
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
    tag->InitLut(src, dst, false);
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

KvTrafo* KvICCProfilePrtr::GetCompression(int intent, bool toPCS)
{
    const KvVector mediaBlack = GetBlackPoint(false);
    const KvVector mediaWhite = GetWhitePoint(true);
    const KvVector srcBlack = toPCS ? mediaBlack : ZeroXYZ();
    const KvVector srcWhite = toPCS ? mediaWhite : D50XYZ();
    const KvVector dstBlack = toPCS ? ZeroXYZ() : mediaBlack;
    const KvVector dstWhite = toPCS ? D50XYZ() : mediaWhite;
    auto make = [&](int code)
    {
        KvXYZTrafoBase* t = KvXYZTrafoBase::New(code, 1);
        t->Init(srcBlack, srcWhite, dstBlack, dstWhite);
        return t;
    };
    if (intent == 1 || intent == 3) return make(intent);

    const bool saturation = intent == 2;
    const int a = saturation ? fSatRendering : fPercRendering;
    const int b = saturation ? fSatRendering2 : fPercRendering2;
    const double m = saturation ? fSatMerge : fPercMerge;
    const double f = saturation ? fSatChroma : fPercChroma;
    int t = a, u = a;
    double weight = 0.0;
    if (m == 1.0)
        t = u = b;
    else if (m != 0.0)
    {
        t = a;
        u = b;
        weight = m;
        if (u == 13)
        {
            t = 13;
            u = a;
            weight = 1.0 - m;
        }
    }
    KvSmartPtr<KvTrafo> first(make(t), true);
    KvSmartPtr<KvTrafo> second;
    if (u != t) second.Set(make(u), true);

    KvSmartPtr<KvTrafo> hueChroma;
    if (t == 13 && !fCompressionRef.IsNull())
    {
        KvSmartPtr<KvTrafo> own(NewDCS2PCSTrafo(1, -3, nullptr), true);
        KvSmartPtr<KvGamut> profileGamut(new KvGamut(), true);
        KvSmartPtr<KvGamut> refGamut(new KvGamut(), true);
        profileGamut->CalcGamutPoints(own.Get(), 0, 0);
        refGamut->CalcGamutPoints(fCompressionRef.Get(), 0, 0);
        KvVector hues, factors;
        if (toPCS)
            refGamut->CalcChromaCompression(*profileGamut, 'Lcs ', hues, factors);
        else
            profileGamut->CalcChromaCompression(*refGamut, 'Lcs ', hues, factors);
        KvScaleChroma* c1 = new KvScaleChroma();
        hueChroma.Set(c1, true);
        c1->SetSrcChroma(hues);
        c1->SetChromaScaling(factors);
        c1->SetType('Lcs ');
        c1->SetMode(1, true);
    }
    KvSmartPtr<KvTrafo> chroma;
    if (f != 1.0)
    {
        KvScaleChroma* c2 = new KvScaleChroma();
        chroma.Set(c2, true);
        c2->SetSrcChroma(100.0);
        c2->SetChromaScaling(toPCS ? f : 1.0 / f);
        c2->SetType('Lcs ');
        c2->SetMode(1, true);
    }

    KvTrafoList* list = new KvTrafoList();
    list->AddBack(new KvDefaultColorTrafo('XYZ ', 0), true);
    if (!second.IsNull())
        list->AddBack(new KvMergeColorTrafo(first.Get(), second.Get(), false, weight, 'Lcs '),
                      true);
    else
        list->AddBack(first.Get(), false);
    if (!hueChroma.IsNull()) list->AddBack(hueChroma.Get(), false);
    if (!chroma.IsNull()) list->AddBack(chroma.Get(), false);
    list->AddBack(new KvDefaultColorTrafo(0, 'XYZ '), true);
    return list;
}

KvVector KvICCProfilePrtr::CalcSeparationBlack(KvTrafo* model)
{
    if (model == nullptr) return GetBlackPoint(false);
    const unsigned long space = GetDCS();
    KvVector deviceBlack;
    if (!fSeparation.IsNull())
    {
        if (space == 'RGB ' && fSeparation->GetDstType(0) != 'RGB ') return GetBlackPoint(false);
        deviceBlack = fSeparation->Convert(space, KvVector(3, 'CMY ', 100.0, 100.0, 100.0));
    }
    else if (!fMultiColor.IsNull())
        deviceBlack = KvColorConversion(
            space, fMultiColor->Transform(GetBlack(fMultiColor->GetSrcType(), 3)));
    else
        deviceBlack = GetBlack(space, 3);
    return model->Transform(deviceBlack);
}

void KvICCProfilePrtr::CalcA2BTag(KvTrafo* trafo, icTagSignature sig, int grid,
                                  const KvMatrix& gridData, KvProgress* progress)
{
    if (trafo == nullptr || grid <= 1) return;
    const unsigned long device = trafo->GetSrcType();
    const unsigned long pcs = GetPCS();
    KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
    chain->AddBack(trafo, false);
    if ((sig == 'A2B0' || sig == 'A2B2') && IsVersion4(*this))
        chain->AddBack(new KvZeroToICC4PerceptualBlackPointTrafo(), true);
    chain->AddBack(new KvDefaultColorTrafo(0, pcs), true);

    KvSmartPtr<KvTrafoList> in(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> clut(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> out(new KvTrafoList(), true);
    if (gridData.Width() == 0)
        KvLink::SeparateLinearization(chain.Get(), in.Get(), clut.Get(), out.Get(), grid);
    else
    {
        // The nodes go to the steps the chart printed: toNodes maps an evenly spaced grid
        // coordinate to the node's device value, its inverse (the input curves) a device
        // value to its grid coordinate, and the CLUT undoes the input curves first.
        if (gridData.Height() != trafo->GetSrcDim())
            throw KvError(23, "grid data of another channel count than the table", __FILE__,
                          __LINE__);
        KvLinearizeGridPoints placement;
        placement.Init(grid, gridData, 1);
        KvSmartPtr<KvColorLinearization> toNodes(new KvColorLinearization(device), true);
        placement.CalcLinearization(*toNodes);
        KvSmartPtr<KvColorLinearization> toGrid(new KvColorLinearization(device), true);
        for (int i = 0; i < toNodes->GetDim(); ++i)
            toGrid->GetCurve(i) = toNodes->GetCurve(i);
        toGrid->Invert();
        in->AddBack(toGrid.Get(), false);
        clut->AddBack(toNodes.Get(), false);
        clut->AddBack(chain.Get(), false);
    }
    KvColor2NormTrafoList(in.Get());
    KvColor2NormTrafoList(clut.Get());
    KvColor2NormTrafoList(out.Get());

    const int channels = trafo->GetSrcDim();
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', sig), true);
    tag->NewLut16Data(channels, 3, kA2BCurveEntries, kA2BCurveEntries, grid);
    tag->InitLut(device, pcs, clut->Size() == 0);
    if (in->Size() > 0) tag->FillInLut(in.Get(), device, pcs);
    if (clut->Size() > 0) tag->FillLutLut(clut.Get(), progress);
    if (out->Size() > 0) tag->FillOutLut(out.Get(), device, pcs);
    AddTag(tag.Get(), false);
}

KvVector KvICCProfilePrtr::DeviceBlack(double& totalInk)
{
    const unsigned long space = GetDCS();
    totalInk = 400.0;
    if (!fSeparation.IsNull())
        return KvColorConversion(space, fSeparation->GetBlackPoint(totalInk));
    if (!fMultiColor.IsNull())
        return KvColorConversion(space,
                                 fMultiColor->Transform(GetBlack(fMultiColor->GetSrcType(), 3)));
    return GetBlack(space, 3);
}

void KvICCProfilePrtr::CalcB2ATag(KvTrafo* a2b, icTagSignature sig, eKvColorDifference cd, int grid,
                                  KvProgress* progress)
{
    if (a2b == nullptr || grid < 2) return;
    if (!fMultiColor.IsNull() && fMultiColor->GetDstType(0) != a2b->GetSrcType())
        throw KvError(34, "multi-colour generation of another device type", "KvICCProfilePrtr",
                      366);
    KvSmartPtr<KvICCLutTag> tag(CalcB2ATagOptimized(a2b, sig, cd, grid, progress), true);
    if (!tag.IsNull()) AddTag(tag.Get(), false);
}

KvICCProfilePrtr::InversionSizes KvICCProfilePrtr::GetInversionSizes(int g)
{
    InversionSizes s;
    s.deviceGrid = g < 9 ? 3 : (g <= 53 ? g / 3 : 17);
    s.rgbGrid = g < 12 ? 3 : (g <= 39 ? g / 4 : 9);
    s.labGrid = std::min(g, 17);
    s.dropThreshold = s.labGrid >= 2 ? KvColorType::GetRange('Lab ') / (s.labGrid - 1) : 0.0;
    s.axisPoints = 2 * g - 1;
    return s;
}

long KvICCProfilePrtr::WhiteNodeIndex(int g)
{
    return long(g) * g * (g - 1) + long(g / 2) * (g + 1);
}

std::vector<long> KvICCProfilePrtr::WhiteNodeIndexes(int g)
{
    if (g % 2 == 1) return {WhiteNodeIndex(g)};
    const long top = long(g) * g * (g - 1);
    std::vector<long> nodes;
    for (long a : {g / 2 - 1, g / 2})
        for (long b : {g / 2 - 1, g / 2})
            nodes.push_back(top + a * g + b);
    return nodes;
}

long KvICCProfilePrtr::BlackNodeIndex(int g)
{
    return long(g / 2) * (g + 1);
}

namespace
{
// The inks of the nodes of a PCS-to-device table with four or more channels, as its
// output curves give them ((y - w) / (1 - 2w) within 0 .. 1 on the stored values; w = 0
// for identity curves), held to the total: a node above it by more than one step of the
// 16-bit encoding per channel has its inks other than black scaled down to the total
// (black alone above it is cut to it), stored rounded down. The fit toward the measured
// device values keeps ink above 100 % at nodes the limiter left full, and the table's
// nodes, between those of the fit, mix that excess into the total. Other nodes keep
// their bytes.
void KeepTotalInkAtNodes(KvICCLutTag& tag, double total, double w)
{
    const int n = tag.GetOutDim();
    const int g = tag.GetGridSize();
    if (n < 4 || g < 2 || tag.GetInDim() != 3 || !(total > 0.0)) return;
    const long nodes = long(g) * g * g;
    const double step = 100.0 / 65535.0;
    std::vector<unsigned short> words(size_t(n), 0);
    std::vector<double> ink(size_t(n), 0.0);
    for (long node = 0; node < nodes; ++node)
    {
        tag.GetSetLutWords(int(node), words.data(), false);
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double y = words[size_t(i)] / 65535.0;
            ink[size_t(i)] = 100.0 * std::clamp((y - w) / (1.0 - 2.0 * w), 0.0, 1.0);
            sum += ink[size_t(i)];
        }
        if (!(sum > total + n * step)) continue;
        const double black = std::min(ink[3], total);
        const double rest = sum - ink[3];
        const double scale = rest > 0.0 ? std::max(0.0, total - black) / rest : 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double want = i == 3 ? black : ink[size_t(i)] * scale;
            if (!(want < ink[size_t(i)])) continue;
            const double y = w + (1.0 - 2.0 * w) * want / 100.0;
            words[size_t(i)] =
                static_cast<unsigned short>(std::clamp(std::floor(y * 65535.0), 0.0, 65535.0));
        }
        tag.GetSetLutWords(int(node), words.data(), true);
    }
}
} // namespace

KvICCLutTag* KvICCProfilePrtr::CalcB2ATagOptimized(KvTrafo* a2b, icTagSignature sig,
                                                   eKvColorDifference cd, int g,
                                                   KvProgress* progress)
{
    if (a2b == nullptr || g < 2) return nullptr;
    KvSubProgress sub(progress, 0.0, 1.0);
    const bool relative = sig == 'B2A1';
    const bool v4Perceptual = !relative && IsVersion4(*this);
    const unsigned long space = GetDCS();
    const unsigned long pcs = GetPCS();
    const bool gray = space == 'GRAY';

    // 1. Settings.
    const double w = relative ? 8.0 / 255.0 : 0.0;
    const int intent = IntentOfB2A(sig);
    KvSmartPtr<KvTrafo> compA(GetCompression(intent, false), true);
    KvSmartPtr<KvTrafo> compB(GetCompression(intent, true), true);
    KvSmartPtr<KvTrafoList> l1(new KvTrafoList(), true);
    l1->AddBack(a2b, false);
    l1->AddBack(compA.Get(), false);
    KvSmartPtr<KvOOGMappingTrafo> oog(
        new KvOOGMappingTrafo(l1.Get(), fSeparation.Get(), fMultiColor.Get(), cd), true);
    const eKvColorDifference cd2 = oog->SetOptionsByColorDifference(cd);
    // The gamut test of the Lab targets, their inversion and the table's nodes map many
    // of the same colours.
    KvSmartPtr<KvTrafo> oogOnce(new KvRememberingTrafo(oog.Get(), 15), true);

    // 2. Device black.
    double totalInk = 400.0;
    const KvVector deviceBlack = DeviceBlack(totalInk);

    // 3. The head of the PCS-to-device chain.
    KvSmartPtr<KvTrafoList> l2(new KvTrafoList(), true);
    if (gray)
    {
        l2->AddBack(new KvDefaultColorTrafo(0, 'Lab '), true);
        l2->AddBack(new KvEvaluateTrafo("x1=0;x2=0;"), true);
        l2->AddBack(new KvDefaultColorTrafo(0, pcs), true);
    }
    KvSmartPtr<KvClipBlackTrafo> clip;
    if (deviceBlack.GetDim() > 0)
    {
        clip.Set(new KvClipBlackTrafo(a2b->Transform(deviceBlack), deviceBlack), true);
        l2->AddBack(new KvSetRefVectorTrafo(clip.Get(), false), true);
    }
    l2->AddBack(compA.Get(), false);
    if (!gray) l2->AddBack(new KvRealColorTrafo(), true);
    l2->AddBack(oogOnce.Get(), false);
    l2->AddBack(compB.Get(), false);

    // 4. Device grid and its PCS values.
    const InversionSizes sizes = GetInversionSizes(g);
    const int k = sizes.deviceGrid;
    const int channels = a2b->GetSrcDim();
    KvMatrix device;
    const bool separated = (!fSeparation.IsNull() &&
                            ((channels == 3 && fSeparation->GetDstDim(3) == 3) || channels == 4)) ||
                           (!fMultiColor.IsNull() && channels >= 4);
    sub.SetNextMax(0.25);
    if (separated)
    {
        device = KvGetColorGrid('CMY ', k);
        if (!fSeparation.IsNull()) device = fSeparation->TransformMatrix(device, nullptr);
        if (!fMultiColor.IsNull() && device.Height() < channels)
            device = fMultiColor->TransformMatrix(device, nullptr);
        device = KvColorConversionMatrix(space, device);
    }
    else if (channels >= 4)
    {
        KvSmartPtr<KvMultiColorGeneration> spread(new KvMultiColorGeneration(4), true);
        spread->SetMCStart(0);
        spread->SetPreservePrimaries(0);
        spread->SetupByTrafo(a2b);
        const KvMatrix pcsOfGrid = a2b->TransformMatrix(
            spread->TransformMatrix(KvGetColorGrid('CMY ', 9), nullptr), nullptr);
        KvInvColorTrafoBuilder builder(KvColorDifference::kDeltaE76, fSeparation.Get(), nullptr,
                                       false);
        KvSmartPtr<KvTrafo> inverse(builder.New(a2b), true);
        device = KvColorConversionMatrix(space, inverse->TransformMatrix(pcsOfGrid, &sub));
    }
    else
        device = KvGetColorGrid(space, k);
    sub.SetNextMax(0.5);
    KvMatrix devicePCS = KvColorConversionMatrix('Lab ', a2b->TransformMatrix(device, &sub));

    KvMatrix targets(3, 0, 'Lab ');
    KvMatrix targetDevice(channels, 0, space);
    KvSmartPtr<KvTrafo> relativeInverse;
    if (!gray)
    {
        // 6. No neutral pairs from the device grid.
        RemoveNeutrals(devicePCS, device);
        sub.SetNextMax(0.75);

        // 7. Targets.
        const int r = sizes.rgbGrid;
        const int q = sizes.labGrid;
        if (r >= 2)
        {
            KvStandardRGBTrafo rgb('RGB ', 'Lab ', 2);
            targets = KvColorConversionMatrix(
                'Lab ', rgb.TransformMatrix(KvGetDynamicColorGrid('RGB ', r), nullptr));
        }
        if (q >= 2)
        {
            KvMatrix lab = KvGetColorGrid('Lab ', q);
            const double limit = sizes.dropThreshold;
            // A column is kept when the gamut mapping moves it by at most the limit; the
            // kept columns are gathered once instead of removing the others one by one.
            // The last column is tested first on this thread (as the loop from the last
            // to the first did), then the others on the cores when every transform
            // may be shared; each test reads only its own column.
            const int width = lab.Width();
            std::vector<char> kept(size_t(width), 0);
            auto test = [&](long begin, long end)
            {
                KvColorDifference delta(KvColorDifference::kDeltaE76);
                for (long c = begin; c < end; ++c)
                {
                    const KvVector x = lab.GetColVector(int(c));
                    const KvVector y = KvColorConversion(
                        'Lab ', compB->Transform(oogOnce->Transform(compA->Transform(x))));
                    kept[size_t(c)] = !(delta.Delta(x, y) > limit);
                }
            };
            // The test is long and moves the progress on by nothing: the loop reports
            // the last fraction again as it goes.
            if (width > 0)
            {
                test(width - 1, width);
                KvStillProgress still(&sub);
                if (compA->IsThreadSafe() && compB->IsThreadSafe() && oogOnce->IsThreadSafe())
                    KvParallelFor(width - 1, 64, test, &still, KvSliceRuns::kAgain);
                else
                {
                    KvLoopProgress points(&still, width - 1);
                    for (long c = width - 2; c >= 0; --c)
                    {
                        test(c, c + 1);
                        points.Reached(width - 1 - c);
                    }
                }
            }
            std::vector<int> keep;
            keep.reserve(size_t(width));
            for (int c = 0; c < width; ++c)
                if (kept[size_t(c)]) keep.push_back(c);
            targets = MergeColVectors(targets, KvKeepColVectors(lab, keep));
        }
        KvMatrix none = targets;
        RemoveNeutrals(targets, none);
        KvInvColorTrafoBuilder builder(cd2, fSeparation.Get(), fMultiColor.Get(), false);
        sub.DoProgressAgain();
        relativeInverse.Set(builder.New(l1.Get()), true);
        sub.DoProgressAgain();
        if (targets.Width() > 0)
        {
            KvSmartPtr<KvTrafoList> toDevice(new KvTrafoList(), true);
            toDevice->AddBack(compA.Get(), false);
            toDevice->AddBack(new KvRealColorTrafo(), true);
            toDevice->AddBack(oogOnce.Get(), false);
            toDevice->AddBack(relativeInverse.Get(), false);
            targetDevice = KvColorConversionMatrix(space, toDevice->TransformMatrix(targets, &sub));
        }

        // 8. Grey axis.
        const int h = sizes.axisPoints;
        const KvMatrix g1 = KvGetGradient(WhiteLab(), BlackLab(), h, 0);
        targets = MergeColVectors(targets, g1);
        const KvMatrix g1Relative = KvColorConversionMatrix('Lab ', Apply(compA.Get(), g1));
        KvMatrix g2;
        if (relative)
        {
            KvVector white = KvColorConversion('Lab ', l1->Transform(GetWhite(space)));
            white[1] = 0.0;
            white[2] = 0.0;
            g2 = KvGetGradient(white, BlackLab(), h, 0);
            targets =
                MergeColVectors(targets, KvColorConversionMatrix('Lab ', Apply(compB.Get(), g2)));
        }
        KvSmartPtr<KvTrafo> axisInverse(relativeInverse.Get(), false);
        if (!fSeparation.IsNull() && channels >= 5)
        {
            const int mode =
                (!fMultiColor.IsNull() && (fMultiColor->GetMode() & 0x100)) ? 0x105 : 5;
            // The builder's adopt flag covers both pointers: the generation is held
            // here, so the profile's separation keeps its reference.
            KvSmartPtr<KvMultiColorGeneration> axisGeneration(new KvMultiColorGeneration(mode),
                                                              true);
            KvInvColorTrafoBuilder axisBuilder(cd2, fSeparation.Get(), axisGeneration.Get(),
                                               false);
            axisInverse.Set(axisBuilder.New(l1.Get()), true);
        }
        targetDevice = MergeColVectors(
            targetDevice,
            KvColorConversionMatrix(space, CalcSmoothGradient(axisInverse.Get(), g1Relative, 0.1)));
        if (relative)
            targetDevice = MergeColVectors(
                targetDevice,
                KvColorConversionMatrix(space, CalcSmoothGradient(axisInverse.Get(), g2, 0.1)));
    }

    // 9. Fit.
    const KvMatrix inputs = MergeColVectors(targets, devicePCS);
    const KvMatrix outputs = MergeColVectors(targetDevice, device);
    KvSmartPtr<KvColorLutExTrafo> lut(new KvColorLutExTrafo('Lab ', totalInk, deviceBlack), true);
    lut->InitWithData(inputs, outputs, 0);
    KvSmartPtr<KvColorCompressionTrafo> cc2;
    if (relative)
    {
        sub.SetNextMax(0.9);
        lut->UpscaleOptimized(inputs, outputs, g, 0x20001, &sub);
        sub.SetNextMax(0.92);
        lut->SetOptimizeProperties(0, 64, 128);
        lut->Optimize(devicePCS, device, 3, 1.1, 0x20001, &sub);
        sub.SetNextMax(0.95);
        lut->SetOptimizeProperties(0, 34, 128);
        lut->Optimize(devicePCS, device, 3, 1.1, 0x20001, &sub);
        cc2.Set(new KvColorCompressionTrafo(space, space), true);
        cc2->Init(w, 0);
    }
    else
    {
        sub.SetNextMax(0.95);
        lut->UpscaleOptimized(inputs, outputs, g, 0x10001, &sub);
        lut->SetOptimizeProperties(128, 0, 0);
        lut->Optimize(inputs, outputs, 3, 1.0, 0x10001, nullptr);
    }

    // 10. The rest of the chain.
    l2->AddBack(new KvDefaultColorTrafo(0, lut->GetSrcType()), true);
    l2->AddBack(lut.Get(), false);
    if (!clip.IsNull()) l2->AddBack(clip.Get(), false);
    if (!cc2.IsNull()) l2->AddBack(cc2.Get(), false);
    l2->AddBack(new KvDefaultColorTrafo(0, space), true);
    if (v4Perceptual)
    {
        l2->AddFront(new KvICC4ToZeroPerceptualBlackPointTrafo(), true);
        l2->AddFront(new KvZeroToICC4LScalingTrafo(), true);
    }
    l2->AddFront(new KvDefaultColorTrafo(pcs, 0), true);

    // 11. The tag.
    KvSmartPtr<KvICCLutTag> tag(NewB2ATag(sig, channels, g, pcs, space, v4Perceptual), true);
    KvColor2NormTrafoList(l2.Get());
    sub.SetNextMax(1.0);
    tag->FillLutLut(l2.Get(), &sub);

    // 12. Exact white and black nodes. The paper is kept on every grid: an even grid has no
    // node on the neutral axis, and the nodes around it are set to the paper as well (else
    // a reader mixes ink into the paper from the out-of-gamut nodes beside it).
    if (pcs == 'Lab ')
    {
        KvColor2NormTrafo norm(space);
        KvVector deviceWhite = GetWhite(space);
        if (!cc2.IsNull()) deviceWhite = cc2->Transform(deviceWhite);
        for (long white : WhiteNodeIndexes(g))
            tag->SetLutVector(white, norm.Transform(deviceWhite));
    }
    if (g % 2 == 1 && pcs == 'Lab ')
    {
        KvColor2NormTrafo norm(space);
        if (!relative && deviceBlack.GetDim() > 0)
        {
            const long black = BlackNodeIndex(g);
            tag->SetLutVector(black, norm.Transform(KvColorConversion(space, deviceBlack)));
        }
    }

    // 13. The output curves undo the compression of the relative table: (y - w) / (1 - 2w)
    // on the norm values (the tag's own encoding, a grey mirrored, around them).
    if (relative)
    {
        const unsigned long normSpace = KvColorType::Color2NormSpace(space);
        KvSmartPtr<KvColorCompressionTrafo> cc1(new KvColorCompressionTrafo(normSpace, normSpace),
                                                true);
        cc1->Init(-w / (1.0 - 2.0 * w), 0);
        tag->FillOutLut(cc1.Get(), pcs, space);
    }

    // 14. Every node within the total ink the fit's nodes were limited to.
    if (lut->GetInkLimiter() != nullptr && KvColorType::IsInkSpace(space))
        KeepTotalInkAtNodes(*tag, totalInk, w);
    KvICCLutTag* result = tag.Get();
    result->NewRef();
    return result;
}

KvICCLutTag* KvICCProfilePrtr::CalcB2ATagDefault(KvTrafo* a2b, icTagSignature sig,
                                                 eKvColorDifference cd, int g, KvProgress* progress)
{
    if (a2b == nullptr || g < 2) return nullptr;
    const bool relative = sig == 'B2A1';
    const bool v4Perceptual = !relative && IsVersion4(*this);
    const unsigned long space = GetDCS();
    const unsigned long pcs = GetPCS();
    const int intent = IntentOfB2A(sig);
    KvSmartPtr<KvTrafo> compA(GetCompression(intent, false), true);
    KvSmartPtr<KvTrafoList> l1(new KvTrafoList(), true);
    l1->AddBack(a2b, false);
    l1->AddBack(compA.Get(), false);
    KvSmartPtr<KvOOGMappingTrafo> oog(
        new KvOOGMappingTrafo(l1.Get(), fSeparation.Get(), fMultiColor.Get(), cd), true);
    const eKvColorDifference cd2 = oog->SetOptionsByColorDifference(cd);

    KvSmartPtr<KvTrafoList> l2(new KvTrafoList(), true);
    l2->AddBack(new KvDefaultColorTrafo(pcs, 0), true);
    if (v4Perceptual)
    {
        l2->AddBack(new KvZeroToICC4LScalingTrafo(), true);
        l2->AddBack(new KvICC4ToZeroPerceptualBlackPointTrafo(), true);
    }
    l2->AddBack(compA.Get(), false);
    l2->AddBack(new KvRealColorTrafo(), true);
    if (space == 'GRAY')
    {
        l2->AddBack(new KvDefaultColorTrafo(0, 'Lab '), true);
        l2->AddBack(new KvEvaluateTrafo("x1=0;x2=0;"), true);
        l2->AddBack(new KvDefaultColorTrafo(0, pcs), true);
    }
    l2->AddBack(oog.Get(), false);
    KvInvColorTrafoBuilder builder(cd2, fSeparation.Get(), fMultiColor.Get(), false);
    l2->AddBack(builder.New(l1.Get()), true);
    l2->AddBack(new KvDefaultColorTrafo(0, space), true);

    const int channels = a2b->GetSrcDim();
    KvSmartPtr<KvICCLutTag> tag(NewB2ATag(sig, channels, g, pcs, space, v4Perceptual), true);
    KvColor2NormTrafoList(l2.Get());
    tag->FillLutLut(l2.Get(), progress);
    if (pcs == 'Lab ')
        for (long white : WhiteNodeIndexes(g))
            tag->SetLutVector(white, KvColor2NormTrafo(space).Transform(GetWhite(space)));
    if (g % 2 == 1 && pcs == 'Lab ')
    {
        KvColor2NormTrafo norm(space);
        if (!relative && !fSeparation.IsNull())
        {
            double totalInk = 400.0;
            const KvVector black = KvColorConversion(space, fSeparation->GetBlackPoint(totalInk));
            tag->SetLutVector(BlackNodeIndex(g), norm.Transform(black));
        }
    }
    KvICCLutTag* result = tag.Get();
    result->NewRef();
    return result;
}

void KvICCProfilePrtr::CalcLUTs(KvTrafo* model, int gridA2B0, int gridA2B1, int gridA2B2,
                                int gridB2A0, int gridB2A1, int gridB2A2, int gridGamut,
                                const KvMatrix& gridData, KvProgress* progress)
{
    if (model == nullptr) return;
    const int grids[7] = {gridA2B0, gridA2B1, gridA2B2, gridB2A0, gridB2A1, gridB2A2, gridGamut};
    // A grid below 2 writes no table; one the tag cannot hold is refused before any work.
    const int device = model->GetSrcDim();
    for (int i = 0; i < 7; ++i)
        if (grids[i] >= 2)
            KvICCLutTag::CheckLutShape(i < 3 ? device : 3, i < 3 ? 3 : i < 6 ? device : 1, grids[i]);
    // Tags written before an error are inputs of the later ones, so the set is built in
    // place and the previous tags come back when it does not complete.
    TagSetGuard guard(*this);
    CalcLUTsUnguarded(model, grids, gridData, progress);
    guard.Commit();
}

void KvICCProfilePrtr::CalcLUTsUnguarded(KvTrafo* model, const int grids[7],
                                         const KvMatrix& gridData, KvProgress* progress)
{
    KvSubProgress sub(progress, 0.0, 1.0);
    // 1. A generation for another device is set up from the model.
    if (!fMultiColor.IsNull() && fMultiColor->GetDstType(0) != model->GetSrcType())
        fMultiColor->SetupByTrafo(model);
    // 2. Header.
    const unsigned long device = model->GetSrcType();
    Header().colorSpace = static_cast<unsigned int>(device);
    Header().pcs = 'Lab ';
    // 3. Media points.
    SetWhite(model->Transform(GetWhite(device)));
    SetBlack(model->Transform(GetBlack(device, 0)));
    SetBlack(CalcSeparationBlack(model));

    // 4. Tables, with progress shares after the cubes of the B2A grids.
    const double c0 = std::pow(double(grids[3]), 3.0);
    const double c1 = std::pow(double(grids[4]), 3.0);
    const double c2 = std::pow(double(grids[5]), 3.0);
    const double n = c0 + c1 + c2 + 1.0;
    const double s1 = 0.7 * c1 / n;
    const double s2 = 0.7 * (c0 + c1) / n;
    struct Step
    {
        icTagSignature a2b, b2a;
        int intent, gridA2B, gridB2A;
        double endA2B, endB2A;
    };
    const Step steps[3] = {
        {'A2B1', 'B2A1', 1, grids[1], grids[4], 0.15, 0.15 + s1},
        {'A2B0', 'B2A0', 0, grids[0], grids[3], 0.2 + s1, 0.2 + s2},
        {'A2B2', 'B2A2', 2, grids[2], grids[5], 0.25 + s2, 0.95},
    };
    for (const Step& step : steps)
    {
        sub.SetNextMax(step.endA2B);
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        list->AddBack(model, false);
        list->AddBack(GetCompression(step.intent, true), true);
        CalcA2BTag(list.Get(), step.a2b, step.gridA2B, gridData, &sub);
        sub.SetNextMax(step.endB2A);
        if (GetTag(step.a2b, false) == nullptr) continue;
        KvSmartPtr<KvTrafoList> table(NewLutTrafo(step.a2b), true);
        CalcB2ATag(table.Get(), step.b2a, fColorDifference[step.intent], step.gridB2A, &sub);
    }
    sub.SetNextMax(1.0);
    CalcGamutTag(grids[6], &sub);
    KvCalcProfilekTRC(*this, nullptr);
}

void KvICCProfilePrtr::CalcLUTs(const KvMatrix& device, const KvMatrix& measured, int gridA2B0,
                                int gridA2B1, int gridA2B2, int gridB2A0, int gridB2A1,
                                int gridB2A2, int gridGamut, const KvMatrix& gridData,
                                KvProgress* progress)
{
    KvMatrix lab = KvCIEConversionMatrix('Lab ', measured);
    KvMatrix dev = device;
    AverageRedundantColVectors(dev, lab, 0.1, KvAverageData(0));
    RemoveRedundantColVectors(dev, lab, 0.1);
    // The corners of the device cube the chart lacks are anchored where the patches
    // around each one lead: the ink model's value there plus its error as the patches
    // around the corner extrapolate it. (The ink model's step from the nearest patch alone
    // left a dark corner of several inks several Delta E off when the patches on the way
    // to it were missing.) Up to 8 inks (256 corners); more are left to the model's own
    // completion.
    if (KvColorType::IsDeviceSpace(dev.GetType()) && dev.Width() > 0 &&
        dev.Width() == lab.Width() && dev.Height() <= 8)
        AddColorVertices(dev, lab, kKvVerticesFromNeighbours);
    KvSubProgress sub(progress, 0.0, 1.0);
    sub.SetNextMax(0.1);
    const long method = KvColorType::IsInkSpace(dev.GetType()) ? 0x805 : 5;
    KvSmartPtr<KvTrafo> model(
        NewColorInterpolationTrafo(dev, lab, method, std::max(gridA2B0, gridA2B1), &sub), true);
    if (model.IsNull()) return;
    sub.SetNextMax(1.0);
    CalcLUTs(model.Get(), gridA2B0, gridA2B1, gridA2B2, gridB2A0, gridB2A1, gridB2A2, gridGamut,
             gridData, &sub);
}
