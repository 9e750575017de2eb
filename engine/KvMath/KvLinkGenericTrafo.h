// KvLinkGenericTrafo: the engine's 16-bit link. Any colour transform (chain) baked into
// the integer tables of KvLinkGeneric and applied to images by its plane kernels. It is
// a KvLutTrafo whose nodes live in the integer grid, so the LUT machinery (node access,
// fitting) works on it as on any lookup-table transform.
//
// A link is built from one transform, split into leading channel-wise members (input
// curves), a core sampled on the grid and trailing channel-wise members (output
// curves), or from those three parts directly, or as a resampled copy of another link.
// The three parts are held only while lazy grid nodes may still have to be computed.
//
// It reads and writes itself as the Link16 record: "BEGT", the "BNGL" core record, the
// source and destination ranges as four vector data blocks, "EEGT".
#pragma once

#include <atomic>
#include <memory>

#include "KvData/KvSmartPtr.h"
#include "KvMath/KvInterpolation.h"
#include "KvMath/KvLinkGeneric.h"
#include "KvMath/KvVector.h"

class KvColorLinearization;
class KvFileSpec;
class KvStream;

class KvLinkGenericTrafo : public KvLutTrafo, public KvLinkGeneric
{
public:
    KvLinkGenericTrafo();
    ~KvLinkGenericTrafo() override;

    KV_DECLARE_CAST(KvLinkGenericTrafo, KvLutTrafo)

    // Source: the KvLutTrafo input bounds; destination: mDstLower. 0 before a build.
    int GetSrcDim() const override;
    unsigned long GetSrcType() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    // Property 5 is always 1 for a link.
    int GetProperty(int index) override;
    bool CanMatch8() const override { return true; }
    bool CanMatch16() const override { return true; }
    // A built link is read by its kernels only; missing nodes of a lazy grid are
    // computed under the link's lock, each from its index alone.
    bool IsThreadSafe() const override { return IsExactly<KvLinkGenericTrafo>() && IsCalculated(); }
    // Precision of Transform: 8, 816 (8-bit in, 16-bit out), anything else 16.
    virtual void SetMatchMode(int mode) { mMatchMode = mode; }
    int GetMatchMode() const { return mMatchMode; }

    // Building ("options" 0 means the setting "LinkDefaultOptions"; options & 3 == 1
    // asks for a lazy grid). A null transform is error 3.
    virtual void Build(KvTrafo* trafo, int gridType, long options, KvProgress* progress);
    virtual void Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                       unsigned long srcType, unsigned long dstType, int gridType, long options,
                       KvProgress* progress);
    // All three parts null: error 3; no input or output channel or a range of the
    // wrong dimension: error 23.
    virtual void Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                       const KvVector& srcLower, const KvVector& srcUpper, const KvVector& dstLower,
                       const KvVector& dstUpper, int gridType, long options, KvProgress* progress);
    // Fills the initialised tables from the three parts.
    virtual void Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                       KvProgress* progress);
    // Every value range from the two colour types.
    virtual void InitColorTypes(unsigned long srcType, unsigned long dstType);

    // One colour through the integer tables; a vector of another dimension than
    // GetSrcDim() is error 23.
    KvVector Transform(const KvVector& x) override;
    // Interleaved images: rows follow without gaps, so the whole image is one run of
    // the plane kernels (which convert runs of equal pixels once), walked in memory
    // order. Checks and results as in KvTrafo.
    void Match8(long width, long height, unsigned char* src, unsigned char* dst, int srcExtra,
                int dstExtra, KvProgress* progress) override;
    void Match16(long width, long height, unsigned short* src, unsigned short* dst, int srcExtra,
                 int dstExtra, KvProgress* progress) override;
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override;
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override;
    virtual void MatchPlanes8To16(long count, unsigned char** in, unsigned short** out,
                                  long* inSteps, long* outSteps, KvProgress* progress);
    // Interleaved 8-bit pixels to interleaved 16-bit pixels.
    virtual void Match8To16(long count, unsigned char* in, unsigned short* out, int inExtra,
                            int outExtra, KvProgress* progress);

    // Fitting in grid space: src behind the input curves, wanted in front of the output
    // curves (each curve set only when its dimension fits).
    void OptimizePoint(const KvVector& src, const KvVector& wanted) override;
    // The input and output curves as curve sets (null without them).
    KvColorLinearization* GetInLinearization() const { return mInLinearization.Get(); }
    KvColorLinearization* GetOutLinearization() const { return mOutLinearization.Get(); }

    // LUT access for fitting.
    KvVector GetLutDstVector(long node) override;
    void SetLutDstVector(long node, const KvVector& y) override;

    // The Link16 record. Read: a wrong start or end mark, a range block whose DIM is
    // not the table's channel count, a DIM or TYPE that is not a number, a range value
    // that is not a finite number, or stored ranges (no colour type of the tables'
    // channel counts) with equal lower and upper bounds are error 19; the core's errors
    // 3 and 19 pass through. The record is read into a fresh link that replaces this
    // one only when the whole record is sound: a failed read leaves the link as it was.
    // A read link holds no transforms and no curve sets; the match mode stays.
    virtual void Read(KvStream& stream);
    virtual void Write(KvStream& stream) const;
    // Files: error 12 when the file cannot be opened; writing replaces the file only
    // when the whole record was written.
    virtual void Read(const KvFileSpec& fileSpec);
    virtual void Write(const KvFileSpec& fileSpec) const;

    // Match procedures through the held transforms (the identity without one).
    void SrcMatchProc16(unsigned short* in, unsigned short* out) const override;
    void SrcMatchProc816(unsigned char* in, unsigned short* out) const override;
    void LutMatchProc16(unsigned short* in, unsigned short* out) const override;
    void DstMatchProc16(unsigned short* in, unsigned short* out) const override;
    void DstMatchProc168(unsigned short* in, unsigned char* out) const override;
    // The core's stage is safe on several threads when the held core is.
    bool LutMatchIsThreadSafe() const override;
    // Fills the tables as KvLinkGeneric does; a complete grid sampled here evaluates
    // the core's leading members that keep channels apart once per grid point.
    void BuildLink(bool useInCurves, bool useOutCurves, KvProgress* progress) override;

    // The parts held (null once the grid is complete).
    KvTrafo* GetSrcTrafo() const { return mSrcTrafo.Get(); }
    KvTrafo* GetLutTrafo() const { return mLutTrafo.Get(); }
    KvTrafo* GetDstTrafo() const { return mDstTrafo.Get(); }
    const KvVector& GetDstLower() const { return mDstLower; }
    const KvVector& GetDstUpper() const { return mDstUpper; }
    const KvVector& GetSrcLower16() const { return mSrcLower16; }
    const KvVector& GetSrcUpper16() const { return mSrcUpper16; }
    const KvVector& GetSrcLower8() const { return mSrcLower8; }
    const KvVector& GetSrcUpper8() const { return mSrcUpper8; }
    const KvVector& GetDstLower16() const { return mDstLower16; }
    const KvVector& GetDstUpper16() const { return mDstUpper16; }
    const KvVector& GetDstLower8() const { return mDstLower8; }
    const KvVector& GetDstUpper8() const { return mDstUpper8; }

private:
    // Releases the three parts once the grid is complete (under the core's lock, so
    // that no node computation on another thread still uses them).
    void ReleaseTrafosIfComplete();
    static long DefaultOptions(long options);
    // Read's two steps: the record into this (fresh) link, then a read link's contents
    // taken over by this one.
    void ReadRecord(KvStream& stream);
    void AdoptRecord(KvLinkGenericTrafo& fresh);
    // Build's steps: the tables of this link built from trafo where they stand, and a
    // fresh link's build (tables, ranges, parts, curve sets) taken over by this one.
    void BuildInPlace(KvTrafo* trafo, int gridType, long options, KvProgress* progress);
    void AdoptBuild(KvLinkGenericTrafo& fresh);
    // The core's values after its leading channel-wise members at every grid point of
    // every channel, held while BuildLink samples the grid (null otherwise).
    struct GridPrefix;
    std::unique_ptr<GridPrefix> mGridPrefix;
    void PrepareGridPrefix();
    bool PrefixMatch16(const unsigned short* in, unsigned short* out) const;
    // The output part's results at the output curve's sample codes, held while
    // BuildLink fills the 16-bit and then the 8-bit output curves from the same codes.
    struct OutCurveMemo;
    std::unique_ptr<OutCurveMemo> mOutCurveMemo;
    OutCurveMemo* OutMemoEntry(const unsigned short* in, int& index) const;

    KvVector mDstLower, mDstUpper;
    KvVector mSrcLower16, mSrcUpper16;
    KvVector mDstLower16, mDstUpper16;
    KvVector mSrcLower8, mSrcUpper8;
    KvVector mDstLower8, mDstUpper8;
    KvSmartPtr<KvTrafo> mSrcTrafo;
    KvSmartPtr<KvTrafo> mLutTrafo;
    KvSmartPtr<KvTrafo> mDstTrafo;
    KvSmartPtr<KvColorLinearization> mInLinearization;
    KvSmartPtr<KvColorLinearization> mOutLinearization;
    std::atomic<bool> mHoldsTrafos{false};
    int mMatchMode = 16;
};
