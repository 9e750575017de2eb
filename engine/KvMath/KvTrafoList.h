#pragma once

#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

// A transform made of an ordered chain of member transforms: its output is the last
// member's output after every member has transformed the previous member's output.
// The chain holds one reference to each member; members may be shared with other
// holders and chains. It saves only "Type" = "KvTrafoList", none of its members.
class KvTrafoList : public KvTrafo
{
public:
    KvTrafoList();
    // An empty chain followed by AddBack(ti, adopt) for t1..t6; nulls are skipped.
    KvTrafoList(KvTrafo* t1, KvTrafo* t2, KvTrafo* t3, KvTrafo* t4, KvTrafo* t5, KvTrafo* t6,
                bool adopt);
    // Copies share the members; the intermediate buffers of image matching are not
    // copied.
    KvTrafoList(const KvTrafoList& other);
    KvTrafoList& operator=(const KvTrafoList& other);
    ~KvTrafoList() override;

    KV_DECLARE_CAST(KvTrafoList, KvTrafo)

    // Building, under the adopt convention; a null transform does nothing.
    void AddBack(KvTrafo* t, bool adopt);
    void AddFront(KvTrafo* t, bool adopt);
    // Appends the members of other (each with a reference of its own); with flatten a
    // member that is itself a chain is expanded in its place, recursively. The count
    // is read first, so AddList(this, false) doubles the chain. Null does nothing.
    void AddList(KvTrafoList* other, bool flatten);

    // Reading and removing; a bad position or an empty chain is error 7 (IndexError).
    int Size() const;
    KvTrafo* GetTrafo(int i) const;
    KvTrafo* Front() const;
    KvTrafo* Back() const;
    void RmvFront();
    void RmvBack();
    void Clear();

    // First member's answers (0 for an empty chain); destination dimension and type
    // passed through every member in order.
    int GetSrcDim() const override;
    int GetDstDim(int srcDim) const override;
    unsigned long GetSrcType() const override;
    unsigned long GetDstType(unsigned long srcType) const override;
    KvVector Transform(const KvVector& in) override;
    // When every member is (an empty chain is).
    bool IsThreadSafe() const override;
    // Each distinct column runs through all members before the next one is read; an
    // empty chain returns a copy of in and leaves progress alone.
    KvMatrix TransformMatrix(const KvMatrix& in, KvProgress* progress) override;
    // Properties 1, 3, 4, 5: the first member answer that is not 1, else 1; asked
    // again on every call and stored.
    int GetProperty(int index) override;

    // 8-bit matching when every member can (also when empty); 16-bit matching is
    // offered only by a chain of exactly one member that offers it, although the
    // 16-bit worker works for any chain.
    bool CanMatch8() const override;
    void MatchPlanes8(long count, unsigned char** src, unsigned char** dst, long* srcStride,
                      long* dstStride, KvProgress* progress) override;
    bool CanMatch16() const override;
    void MatchPlanes16(long count, unsigned short** src, unsigned short** dst, long* srcStride,
                       long* dstStride, KvProgress* progress) override;

    // Intermediate buffers of plane matching up to this many bytes are kept for the
    // next run (an image walk hands the chain one run per row or column).
    enum
    {
        kKeptScratchBytes = 256 * 1024
    };

private:
    template <class T>
    void MatchPlanes(long count, T** src, T** dst, long* srcStride, long* dstStride,
                     KvProgress* progress);
    // A block of at least bytes bytes for the intermediate buffers; the kept block
    // when it is free and large enough, else a new one. ReleaseScratch gives it back.
    unsigned char* AcquireScratch(unsigned long bytes, bool& kept);
    void ReleaseScratch(unsigned char* block, unsigned long bytes, bool kept);

    KvArray<KvSmartPtr<KvTrafo>> fTrafos;
    unsigned char* fScratch = nullptr;
    unsigned long fScratchSize = 0;
    int fScratchBusy = 0;
};
