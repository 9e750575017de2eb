/*
 * Sends a colour, a matrix or image planes through a chain of transforms, where each member takes
 * what the one before it gave. Dimension and type queries walk the members in the same order.
 * Image planes go pixel by pixel through a small local buffer when the run is short, otherwise
 * through two alternating buffers cut from one scratch block. The list keeps such a block between
 * runs, and an atomic flag lends it to one run at a time.
 */
#include "KvMath/KvTrafoList.h"

#include <new>

#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{
// Runs of up to this many pixels go through the members pixel by pixel.
const long kPixelByPixelRun = 9;

// The two overloads let the MatchPlanes template reach the 8 or 16 bit worker through its pointer
// type alone.
inline void CallWorker(KvTrafo* trafo, long count, unsigned char** src, unsigned char** dst,
                       long* srcStride, long* dstStride, KvProgress* progress)
{
    trafo->MatchPlanes8(count, src, dst, srcStride, dstStride, progress);
}

inline void CallWorker(KvTrafo* trafo, long count, unsigned short** src, unsigned short** dst,
                       long* srcStride, long* dstStride, KvProgress* progress)
{
    trafo->MatchPlanes16(count, src, dst, srcStride, dstStride, progress);
}

// The caller passes its own __LINE__, since taken here it would name this helper for each error.
[[noreturn]] void ThrowBadPosition(int line)
{
    throw KvError(7, "KvTrafoList: no member at this position", __FILE__, line);
}

[[noreturn]] void ThrowTooManyChannels(int line)
{
    throw KvError(6, "KvTrafoList: image matching supports at most 64 channels", __FILE__, line);
}
} // namespace

KvTrafoList::KvTrafoList() = default;

// Null arguments are skipped by AddBack, so a shorter chain simply leaves some of them null. The
// one adopt flag applies to all the others.
KvTrafoList::KvTrafoList(KvTrafo* t1, KvTrafo* t2, KvTrafo* t3, KvTrafo* t4, KvTrafo* t5,
                         KvTrafo* t6, bool adopt)
{
    AddBack(t1, adopt);
    AddBack(t2, adopt);
    AddBack(t3, adopt);
    AddBack(t4, adopt);
    AddBack(t5, adopt);
    AddBack(t6, adopt);
}

// The new list refers to the same member objects. The scratch block is not taken over from other,
// as both destructors would then delete it.
KvTrafoList::KvTrafoList(const KvTrafoList& other) : KvTrafo(other), fTrafos(other.fTrafos) {}

KvTrafoList& KvTrafoList::operator=(const KvTrafoList& other)
{
    if (this != &other)
    {
        KvTrafo::operator=(other);
        fTrafos = other.fTrafos;
    }
    return *this;
}

// Frees the kept block only; a block made for a single run is deleted by ReleaseScratch.
KvTrafoList::~KvTrafoList()
{
    delete[] fScratch;
}

void KvTrafoList::AddBack(KvTrafo* t, bool adopt)
{
    if (t == nullptr) return;
    KvSmartPtr<KvTrafo> member(t, adopt);
    fTrafos.AddBack(member);
}

// Each call goes ahead of the earlier ones: adding a and then b at the front leaves b, a.
void KvTrafoList::AddFront(KvTrafo* t, bool adopt)
{
    if (t == nullptr) return;
    KvSmartPtr<KvTrafo> member(t, adopt);
    fTrafos.Insert(0, member);
}

// With flatten, a member that is itself a chain is replaced by its members, at any depth; without
// it the chain is added as one member. The count is read before the loop, so adding a list of two
// to itself stops at four members.
void KvTrafoList::AddList(KvTrafoList* other, bool flatten)
{
    if (other == nullptr) return;
    const int n = other->Size();
    for (int i = 0; i < n; ++i)
    {
        KvTrafo* member = other->GetTrafo(i);
        void* chain = flatten ? member->Cast("KvTrafoList") : nullptr;
        if (chain)
            AddList(static_cast<KvTrafoList*>(chain), true);
        else
            AddBack(member, false);
    }
}

int KvTrafoList::Size() const
{
    return fTrafos.GetCount();
}

// The pointer is lent. A caller that stores it needs a reference of its own, as AddList gets by
// passing adopt = false.
KvTrafo* KvTrafoList::GetTrafo(int i) const
{
    if (i < 0 || i >= fTrafos.GetCount()) ThrowBadPosition(__LINE__);
    return fTrafos[i].Get();
}

KvTrafo* KvTrafoList::Front() const
{
    if (fTrafos.GetCount() == 0) ThrowBadPosition(__LINE__);
    return fTrafos.Front().Get();
}

KvTrafo* KvTrafoList::Back() const
{
    if (fTrafos.GetCount() == 0) ThrowBadPosition(__LINE__);
    return fTrafos.Back().Get();
}

void KvTrafoList::RmvFront()
{
    if (fTrafos.GetCount() == 0) ThrowBadPosition(__LINE__);
    fTrafos.Remove(0);
}

void KvTrafoList::RmvBack()
{
    if (fTrafos.GetCount() == 0) ThrowBadPosition(__LINE__);
    fTrafos.RmvBack();
}

void KvTrafoList::Clear()
{
    fTrafos.Clear();
}

// The first member alone sees the caller's input, so it decides. An empty chain answers 0, which
// means any dimension.
int KvTrafoList::GetSrcDim() const
{
    return fTrafos.GetCount() ? fTrafos.GetData()[0].Get()->GetSrcDim() : 0;
}

// srcDim is the running dimension: the result of one member is the question to the next. An empty
// chain returns it unchanged.
int KvTrafoList::GetDstDim(int srcDim) const
{
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
        srcDim = member.Get()->GetDstDim(srcDim);
    return srcDim;
}

unsigned long KvTrafoList::GetSrcType() const
{
    return fTrafos.GetCount() ? fTrafos.GetData()[0].Get()->GetSrcType() : 0;
}

unsigned long KvTrafoList::GetDstType(unsigned long srcType) const
{
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
        srcType = member.Get()->GetDstType(srcType);
    return srcType;
}

// PassesUnchanged is asked about the value that reaches the member, not about in, because earlier
// members may have changed it.
KvVector KvTrafoList::Transform(const KvVector& in)
{
    KvVector v(in);
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
    {
        KvTrafo* t = member.Get();
        if (!t->PassesUnchanged(v)) v = t->Transform(v);
    }
    return v;
}

// A subclass may add state of its own, so it gets false here until it overrides this. Nested
// chains check their own members through the same call.
bool KvTrafoList::IsThreadSafe() const
{
    if (!IsExactly<KvTrafoList>()) return false;
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
        if (!member.Get()->IsThreadSafe()) return false;
    return true;
}

// An empty chain returns the matrix without a progress report. Otherwise the base runs the whole
// chain through Transform, once for each run of equal columns.
KvMatrix KvTrafoList::TransformMatrix(const KvMatrix& in, KvProgress* progress)
{
    if (fTrafos.GetCount() == 0) return in;
    return KvTrafo::TransformMatrix(in, progress);
}

int KvTrafoList::GetProperty(int index)
{
    // For these indices the chain answers 1 only if all members do; the first other answer ends
    // the walk and becomes the result, so 1, -1, 1 gives -1. An empty chain answers 1. The walk is
    // repeated on each call and so follows members added or removed since.
    if (index != 1 && index != 3 && index != 4 && index != 5) return KvTrafo::GetProperty(index);
    int answer = 1;
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
    {
        answer = member.Get()->GetProperty(index);
        if (answer != 1) break;
    }
    KvTrafo::SetProperty(index, answer);
    return answer;
}

bool KvTrafoList::CanMatch8() const
{
    for (const KvSmartPtr<KvTrafo>& member : fTrafos)
        if (!member.Get()->CanMatch8()) return false;
    return true;
}

// Only a chain of exactly one member can answer true, passing on what that member says. An empty
// chain answers false here but true in CanMatch8.
bool KvTrafoList::CanMatch16() const
{
    return fTrafos.GetCount() == 1 && fTrafos.GetData()[0].Get()->CanMatch16();
}

void KvTrafoList::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                               long* srcStride, long* dstStride, KvProgress* progress)
{
    MatchPlanes<unsigned char>(count, src, dst, srcStride, dstStride, progress);
}

void KvTrafoList::MatchPlanes16(long count, unsigned short** src, unsigned short** dst,
                                long* srcStride, long* dstStride, KvProgress* progress)
{
    MatchPlanes<unsigned short>(count, src, dst, srcStride, dstStride, progress);
}

// A lone member works directly on the caller's arrays and is the only one to receive progress.
// Longer chains choose their route by count: up to 9 pixels avoid the scratch block, from 10 on
// the members run over whole buffers.
template <class T>
void KvTrafoList::MatchPlanes(long count, T** src, T** dst, long* srcStride, long* dstStride,
                              KvProgress* progress)
{
    const int members = fTrafos.GetCount();
    if (members == 0) return; // no source channels: nothing is read or written
    const KvSmartPtr<KvTrafo>* member = fTrafos.GetData();
    if (members == 1)
    {
        CallWorker(member[0].Get(), count, src, dst, srcStride, dstStride, progress);
        return;
    }
    const int srcDim = GetSrcDim();

    if (count <= kPixelByPixelRun)
    {
        // Pixel by pixel through one buffer of 64 values that every member transforms
        // in place.
        int dim = srcDim;
        // The source dimension counts too, because the buffer first holds the source pixel: 4 to 3
        // to 6 channels needs 6 values.
        int maxDim = srcDim;
        for (int i = 0; i < members; ++i)
        {
            dim = member[i].Get()->GetDstDim(dim);
            if (dim > maxDim) maxDim = dim;
        }
        if (maxDim > kMaxMatchChannels) ThrowTooManyChannels(__LINE__);

        // The members get strides of their own: for one pixel they do not matter, and
        // the caller's arrays may hold fewer entries than a wider member reads.
        T pixel[kMaxMatchChannels] = {};
        T* channel[kMaxMatchChannels];
        long channelStride[kMaxMatchChannels];
        for (int c = 0; c < kMaxMatchChannels; ++c)
        {
            channel[c] = pixel + c;
            channelStride[c] = 1;
        }
        // Only the first srcDim and dim entries are used: no need to clear them all.
        T* in[kMaxMatchChannels];
        T* out[kMaxMatchChannels];
        // The loop below advances these pointers, so it works on copies; the caller's arrays must
        // stay unchanged.
        for (int c = 0; c < srcDim; ++c)
            in[c] = src[c];
        for (int c = 0; c < dim; ++c)
            out[c] = dst[c];

        // All source values of a pixel are read before its outputs are written, so src and dst may
        // be the same memory.
        for (long k = 0; k < count; ++k)
        {
            for (int c = 0; c < srcDim; ++c)
            {
                pixel[c] = *in[c];
                in[c] += srcStride[c];
            }
            for (int i = 0; i < members; ++i)
                CallWorker(member[i].Get(), 1, channel, channel, channelStride, channelStride,
                           nullptr);
            for (int c = 0; c < dim; ++c)
            {
                *out[c] = pixel[c];
                out[c] += dstStride[c];
            }
        }
        return;
    }

    // Whole runs through two interleaved buffers used alternately: member i writes
    // buffer A when i is even and B when i is odd, and reads what member i - 1 wrote.
    int dim = srcDim;
    int maxA = 0;
    int maxB = 0;
    for (int i = 0; i < members; ++i)
    {
        dim = member[i].Get()->GetDstDim(dim);
        // The last member writes straight to dst, so its output needs no room in either buffer.
        if (i == members - 1) break;
        int& bufferMax = (i % 2 == 0) ? maxA : maxB;
        if (dim > bufferMax) bufferMax = dim;
    }
    if (maxA > kMaxMatchChannels || maxB > kMaxMatchChannels) ThrowTooManyChannels(__LINE__);

    // Example: members giving 4, 6 and 3 channels make maxA = 4 and maxB = 6. A run of 100 8-bit
    // pixels then takes 1000 bytes, with buffer B starting at value 400.
    const unsigned long bytes =
        static_cast<unsigned long>(count) * static_cast<unsigned long>(maxA + maxB) * sizeof(T);
    bool kept = false;
    unsigned char* block = AcquireScratch(bytes, kept);
    T* bufferA = reinterpret_cast<T*>(block);
    T* bufferB = bufferA ? bufferA + count * maxA : nullptr;

    T* channelA[kMaxMatchChannels] = {};
    T* channelB[kMaxMatchChannels] = {};
    long strideA[kMaxMatchChannels] = {};
    long strideB[kMaxMatchChannels] = {};
    // The stride is the widest use of the buffer, even for members that write fewer channels. With
    // maxA = 4, channel 2 of pixel 5 is at value 22 for each member that uses A.
    for (int c = 0; c < maxA; ++c)
    {
        channelA[c] = bufferA + c;
        strideA[c] = maxA;
    }
    for (int c = 0; c < maxB; ++c)
    {
        channelB[c] = bufferB + c;
        strideB[c] = maxB;
    }

    // A worker may throw. Without the release a kept block would stay marked busy for good, and a
    // block of the run's own would leak.
    try
    {
        for (int i = 0; i < members; ++i)
        {
            // Four members run src to A, A to B, B to A, A to dst, so no member reads the buffer
            // it writes.
            const bool odd = (i % 2) != 0;
            T** in = i == 0 ? src : (odd ? channelA : channelB);
            long* inStride = i == 0 ? srcStride : (odd ? strideA : strideB);
            const bool last = i == members - 1;
            T** out = last ? dst : (odd ? channelB : channelA);
            long* outStride = last ? dstStride : (odd ? strideB : strideA);
            CallWorker(member[i].Get(), count, in, out, inStride, outStride, nullptr);
        }
    }
    catch (...)
    {
        ReleaseScratch(block, bytes, kept);
        throw;
    }
    ReleaseScratch(block, bytes, kept);
}

// Sets kept to tell ReleaseScratch whether the block belongs to the list. Zero bytes give null and
// leave the busy flag alone. The size is tested before the flag, so a request too large for
// keeping does not hold up the kept block.
unsigned char* KvTrafoList::AcquireScratch(unsigned long bytes, bool& kept)
{
    kept = false;
    if (bytes == 0) return nullptr;
    try
    {
        // The kept block serves one run at a time; a run that finds it busy (a second
        // thread on a shared chain) or too large for keeping gets a block of its own.
        if (bytes <= kKeptScratchBytes &&
            __atomic_exchange_n(&fScratchBusy, 1, __ATOMIC_ACQUIRE) == 0)
        {
            // The kept block only grows, and a smaller request reuses it as it is. Old contents
            // are not carried over, since each run writes its buffers before reading them.
            if (fScratchSize < bytes)
            {
                unsigned char* fresh;
                try
                {
                    fresh = new unsigned char[bytes];
                }
                catch (...)
                {
                    // The flag was taken above and the caller gets no block to release, so it must
                    // be cleared here.
                    __atomic_store_n(&fScratchBusy, 0, __ATOMIC_RELEASE);
                    throw;
                }
                // The old block goes only after the new one exists, so a failed allocation leaves
                // fScratch and fScratchSize matching.
                delete[] fScratch;
                fScratch = fresh;
                fScratchSize = bytes;
            }
            kept = true;
            return fScratch;
        }
        return new unsigned char[bytes];
    }
    catch (const std::bad_alloc&)
    {
        // Also catches the failure rethrown from the inner block, so callers see error 4 on both
        // paths.
        throw KvError(4, "KvTrafoList: no memory for the image buffers", __FILE__, __LINE__);
    }
}

// Pass kept exactly as AcquireScratch set it: deleting the kept block here would leave fScratch
// dangling. The release store pairs with the acquiring exchange, so the next run sees the current
// fScratch and fScratchSize.
void KvTrafoList::ReleaseScratch(unsigned char* block, unsigned long, bool kept)
{
    if (kept)
        __atomic_store_n(&fScratchBusy, 0, __ATOMIC_RELEASE);
    else
        delete[] block;
}
