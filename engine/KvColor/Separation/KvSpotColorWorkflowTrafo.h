// The spot-colour workflow transform: a source of process inks plus spot inks converted
// into a destination process or 'Lab '. The process part goes through a
// source-to-destination transform; then every spot with a non-zero amount is merged in
// printing order, its device values computed on paper or over the current colour by a
// LabX transform and printed over the result (opaque inks blended by their opacity).
// With link mode on, every transform is baked into a 16-bit link and images run
// through the 8-bit plane path, which converts runs of equal pixels once; a pixel with
// a spot merged over the current colour is merged through the unbaked transforms.
#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

class KvCurveLinearization;
class KvICCProfile;
class KvSpotColor;

// One spot of the merge list.
struct KvMergeSpotInfo
{
    KvMergeSpotInfo() = default;
    KvMergeSpotInfo(int channel, KvTrafo* trafo, bool adopt, bool onPaper, double opacity);

    int channel = 0;
    KvSmartPtr<KvTrafo> trafo;
    // Link mode, a spot merged over the current colour: the merge transform before
    // baking. The optimizer behind it bends too sharply for a table to follow, so the
    // 8-bit path merges such spots with it.
    KvSmartPtr<KvTrafo> exact;
    bool onPaper = false;
    double opacity = 0.0;
    unsigned char opacityCode = 0;
};

class KvSpotColorWorkflowTrafo : public KvTrafo
{
public:
    explicit KvSpotColorWorkflowTrafo(bool linkMode);
    ~KvSpotColorWorkflowTrafo() override;
    KV_DECLARE_CAST(KvSpotColorWorkflowTrafo, KvTrafo)

    void SetRendering(int rendering) { fRendering = rendering; }
    int GetRendering() const { return fRendering; }
    // Types and channel counts to 0, the three transforms and the merge list released.
    void Init();
    void SetSrc2DstTrafo(KvTrafo* trafo, bool adopt);
    void SetDst2CIETrafo(KvTrafo* trafo, bool adopt);
    // A null destination profile, or neither source profile nor src2dst: error 3.
    void Setup(KvICCProfile* srcProfile, KvICCProfile* dstProfile,
               const KvArray<KvSpotColor>& spots, KvTrafo* src2dst, bool adoptSrc2dst,
               KvTrafo* measurement, bool adoptMeasurement, KvProgress* progress);
    void AddMergeSpot2DstColor(KvICCProfile* dstProfile, int channel, const KvSpotColor& spot,
                               KvCurveLinearization& curve, KvProgress* progress);

    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }
    unsigned long GetSrcType() const override { return fSrcType; }
    unsigned long GetDstType(unsigned long) const override { return fDstType; }
    KvVector Transform(const KvVector& in) override;
    int GetProperty(int index) override;
    // Link mode, and at most 64 source and destination channels.
    bool CanMatch8() const override;
    // More than 64 source or destination channels: error 6 (BufferTooSmall); a missing
    // transform or one that cannot match 8-bit data: error 2 (UnexpectedErr).
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override;
    // The spot bytes printed over dst: 'RGB ' spot x dst / 255, other types
    // 255 - (255 - spot)(255 - dst) / 255 where the spot byte is not 0.
    static void OverprintColor8Bit(unsigned char* dst, const unsigned char* spot, int count,
                                   unsigned long type);

    unsigned long GetProcessSrcType() const { return fProcessSrcType; }
    int GetProcessChannelCount() const { return fProcessDim; }
    KvTrafo* GetSrc2DstTrafo() const { return fSrc2Dst.Get(); }
    KvTrafo* GetDst2CIETrafo() const { return fDst2CIE.Get(); }
    KvTrafo* GetCIE2DstTrafo() const { return fCIE2Dst.Get(); }
    const KvArray<KvMergeSpotInfo>& GetMergeList() const { return fMergeList; }

private:
    // ranges: minimum and maximum values of the source type, then of the destination type.
    void ConvertPixel8(const unsigned char* source, unsigned char* pixel, const KvVector* ranges,
                       KvProgress* progress);
    // One spot of the given amount merged into result in doubles, through spotTrafo and
    // dst2cie.
    void MergeSpot(KvVector& result, const KvMergeSpotInfo& entry, KvTrafo* spotTrafo,
                   KvTrafo* dst2cie, double amount) const;

    bool fLinkMode;
    unsigned long fProcessSrcType = 0;
    unsigned long fSrcType = 0;
    unsigned long fDstType = 0;
    int fProcessDim = 0;
    int fSrcDim = 0;
    int fDstDim = 0;
    int fRendering = 14;
    KvSmartPtr<KvTrafo> fSrc2Dst;
    KvSmartPtr<KvTrafo> fDst2CIE;
    KvSmartPtr<KvTrafo> fCIE2Dst;
    KvSmartPtr<KvTrafo> fMeasurement;
    // Link mode: the destination-to-Lab and inverse transforms before baking.
    KvSmartPtr<KvTrafo> fExactDst2CIE;
    KvSmartPtr<KvTrafo> fExactCIE2Dst;
    KvArray<KvMergeSpotInfo> fMergeList;
};
