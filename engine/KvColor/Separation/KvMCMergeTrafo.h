// Multi-channel link merging: several baked device links chained into one transform of
// more input channels than any single link. The first link converts the main channels;
// every later link takes the current result plus its further input channels (for
// example one spot colour) and returns a colour of the same destination channels.
#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

class KvLinkGenericTrafo;

class KvMCMergeTrafoBase : public KvTrafo
{
public:
    KvMCMergeTrafoBase();
    ~KvMCMergeTrafoBase() override;

    virtual void Clear() {}
    // When set, a later link whose further input channels are all zero is not run (for
    // a colour, and for each pixel of an image).
    virtual void SkipZeroData(bool skip) { fSkipZeroData = skip; }
    virtual int GetTrafoCount() const = 0;
    virtual KvTrafo* GetTrafo(int i) const = 0;
    // Error 34 (InvalidTrafo) when the link does not fit the first one: other
    // destination channels, or fewer source channels than those.
    // Error 3 when the colour types do not chain (CheckLinkTypes, the link named by its
    // place among the links).
    virtual void ValidateTrafo(KvTrafo* link) const;
    // The merge hands the first link's result to every later link as its leading input
    // channels, and takes the merged source as ink: the first link must take and give
    // device values, a later link take device values and give the first link's kind.
    // Error 3 naming the link (first at firstIndex, link at index, as the caller counts
    // them) when a measured type (CIE, spectral, density) or another destination type
    // breaks the chain, which would read Lab as ink, or the first link takes values of a
    // device type that is no ink type (RGB), which the merge would read as ink.
    static void CheckLinkTypes(const KvTrafo* first, int firstIndex, const KvTrafo* link,
                               int index);

    bool GetSkipZeroData() const { return fSkipZeroData; }
    // Error 34 naming the link when a later link no longer gives the first link's channels
    // or takes fewer (a shared link built again after the merge): checked before every
    // conversion, so no stale channel count is trusted.
    void CheckChain() const;

    // 0 without links; the first link's source channels plus the further channels of
    // every later link (a link with fewer source than destination channels: error 34).
    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Without links error 20 (nothing to convert with, as a link without tables); a
    // colour of another channel count: error 23; a link giving another channel count:
    // error 34.
    KvVector Transform(const KvVector& in) override;

protected:
    bool fSkipZeroData = false;
};

class KvMCMergeLinkGenericTrafo : public KvMCMergeTrafoBase
{
public:
    KvMCMergeLinkGenericTrafo();
    ~KvMCMergeLinkGenericTrafo() override;
    KV_DECLARE_CAST(KvMCMergeLinkGenericTrafo, KvTrafo)

    // A null link is ignored; ValidateTrafo first (its error leaves the list as it was).
    virtual void AddTrafo(KvLinkGenericTrafo* link, bool adopt);
    void Clear() override;
    int GetTrafoCount() const override;
    // Error 7 (IndexError) outside 0 .. count - 1.
    KvTrafo* GetTrafo(int i) const override;

    bool CanMatch8() const override { return true; }
    bool CanMatch16() const override { return true; }
    // The destination planes receive the first link's result and every later link
    // reads and writes them. With the skip flag a later link runs only on the pixels
    // whose further channels are not all zero. More than 64 source planes: error 6;
    // without links: error 20, nothing written.
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override;
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override;

private:
    template <class T>
    void MatchPlanes(long count, T** src, T** dst, long* srcStride, long* dstStride,
                     KvProgress* progress);

    KvArray<KvSmartPtr<KvLinkGenericTrafo>> fLinks;
};
