/*
 * Converts colours and image planes through a chain of device links. The first link turns the
 * leading source channels into the working result; a later link takes that result as its leading
 * inputs, adds its own further source channels and replaces the result. Source channels are
 * consumed left to right by a running index, in the order the links were added. Links are tested
 * when they are added, and their channel counts again before a conversion. Single colours and 8 or
 * 16 bit planes follow the same chain; for planes the destination itself carries the intermediate
 * result.
 */
#include "KvColor/Separation/KvMCMergeTrafo.h"

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvVector.h"

namespace
{
// Size of the pointer and stride tables that MatchPlanes keeps on the stack; larger links are
// refused before a table is filled.
constexpr int kMaxPlanes = KvTrafo::kMaxMatchChannels;

// These two overloads let the MatchPlanes template reach the 8 or 16 bit entry point of a link
// through the pointer type alone.
void MatchLink(KvLinkGenericTrafo* link, long count, unsigned char** src, unsigned char** dst,
               long* srcStride, long* dstStride, KvProgress* progress)
{
    link->MatchPlanes8(count, src, dst, srcStride, dstStride, progress);
}

void MatchLink(KvLinkGenericTrafo* link, long count, unsigned short** src, unsigned short** dst,
               long* srcStride, long* dstStride, KvProgress* progress)
{
    link->MatchPlanes16(count, src, dst, srcStride, dstStride, progress);
}
} // namespace

// --- KvMCMergeTrafoBase --------------------------------------------------------------------

KvMCMergeTrafoBase::KvMCMergeTrafoBase() = default;

KvMCMergeTrafoBase::~KvMCMergeTrafoBase() = default;

namespace
{
bool IsMeasuredType(unsigned long type)
{
    return KvColorType::IsCIESpace(type) || KvColorType::IsDensityColorSpace(type);
}

// The index is printed in the caller's own numbering, and side is the verb of the sentence
// ("takes" or "gives").
[[noreturn]] void RefuseLinkType(int index, const char* side, unsigned long type, const char* why)
{
    throw KvError(3,
                  KvString::printf("multi-channel link: link %d %s '%s' values, %s", index, side,
                                   KvColorType::GetName(type).c_str(), why)
                      .c_str(),
                  __FILE__, __LINE__);
}
} // namespace

void KvMCMergeTrafoBase::CheckLinkTypes(const KvTrafo* first, int firstIndex, const KvTrafo* link,
                                        int index)
{
    if (first == nullptr || link == nullptr) return;
    // Channel counts that do not fit are the count check's (34).
    const int d = first->GetDstDim(0);
    // A mismatch returns quietly here so that it is reported as error 34 and not as a type error;
    // a first link giving 0 channels is passed over too.
    if (d == 0 || link->GetDstDim(0) != d || link->GetSrcDim() < d) return;
    const unsigned long firstSrc = first->GetSrcType();
    // The destination type is asked for with the link's own source type, as the answer may depend
    // on it.
    const unsigned long firstDst = first->GetDstType(firstSrc);
    // The merged source is typed as inks (GetSrcType): a first link of another device
    // type (RGB) would be handed ink ranges when the merge is baked.
    if (IsMeasuredType(firstSrc) || (firstSrc != 0 && !KvColorType::IsInkSpace(firstSrc)))
        RefuseLinkType(firstIndex, "takes", firstSrc, "but the merged link takes ink values");
    if (IsMeasuredType(firstDst))
        RefuseLinkType(firstIndex, "gives", firstDst,
                       "but later links take its result as ink values");
    const unsigned long src = link->GetSrcType();
    if (IsMeasuredType(src))
        RefuseLinkType(index, "takes", src, "but it is handed the first link's ink values");
    const unsigned long dst = link->GetDstType(src);
    // Type 0 counts as unknown and passes on either side; two known types must be equal.
    if (IsMeasuredType(dst) || (dst != firstDst && dst != 0 && firstDst != 0))
        RefuseLinkType(
            index, "gives", dst,
            ("not the '" + KvColorType::GetName(firstDst) + "' values of the first link").c_str());
}

// The first link has nothing to fit and is accepted as it is. After a first link giving 4
// channels, a link from 5 to 4 fits and adds one source channel, while 3 to 4 or 5 to 3 is
// refused. The link is not in the list yet, so the current count is the place it will get.
void KvMCMergeTrafoBase::ValidateTrafo(KvTrafo* link) const
{
    if (link == nullptr || GetTrafoCount() == 0) return;
    const int d = GetTrafo(0)->GetDstDim(0);
    if (link->GetDstDim(0) != d || link->GetSrcDim() < d)
        throw KvError(34,
                      KvString::printf("multi-channel link: link %d gives %d channels from %d, "
                                       "but the first link gives %d",
                                       GetTrafoCount(), link->GetDstDim(0), link->GetSrcDim(), d)
                          .c_str(),
                      __FILE__, __LINE__);
    CheckLinkTypes(GetTrafo(0), 0, link, GetTrafoCount());
}

// Repeats the channel count test of ValidateTrafo for the links already in the list; the colour
// types are not compared again.
void KvMCMergeTrafoBase::CheckChain() const
{
    const int n = GetTrafoCount();
    if (n == 0) return;
    const int d = GetTrafo(0)->GetDstDim(0);
    for (int f = 1; f < n; ++f)
    {
        const KvTrafo* link = GetTrafo(f);
        if (link->GetDstDim(0) == d && link->GetSrcDim() >= d) continue;
        throw KvError(34,
                      KvString::printf("multi-channel link: link %d gives %d channels from %d, "
                                       "but the first link gives %d (a link was changed since "
                                       "the multi-channel link was built: build it again)",
                                       f, link->GetDstDim(0), link->GetSrcDim(), d)
                          .c_str(),
                      __FILE__, __LINE__);
    }
}

// Links of 4 to 4, 5 to 4 and 6 to 4 channels give 4 + 1 + 2 = 7 source channels: the d leading
// inputs of a later link come from the chain and are not counted.
int KvMCMergeTrafoBase::GetSrcDim() const
{
    const int n = GetTrafoCount();
    if (n == 0) return 0;
    CheckChain();
    const int d = GetTrafo(0)->GetDstDim(0);
    int dim = GetTrafo(0)->GetSrcDim();
    for (int f = 1; f < n; ++f)
    {
        const int g = GetTrafo(f)->GetSrcDim() - d;
        if (g < 0) throw KvError(34, nullptr, __FILE__, __LINE__);
        dim += g;
    }
    return dim;
}

int KvMCMergeTrafoBase::GetDstDim(int srcDim) const
{
    const int n = GetTrafoCount();
    return n == 0 ? srcDim : GetTrafo(n - 1)->GetDstDim(srcDim);
}

// A single link keeps its own type. From two links on, the combined channels belong to no one
// link, so the ink type of the total count stands for them.
unsigned long KvMCMergeTrafoBase::GetSrcType() const
{
    const int n = GetTrafoCount();
    if (n == 0) return 0;
    if (n == 1) return GetTrafo(0)->GetSrcType();
    return KvColorType::Dim2InkSpace(GetSrcDim());
}

// The first link answers for the whole chain, because later links are only accepted with its
// destination type or an unknown one.
unsigned long KvMCMergeTrafoBase::GetDstType(unsigned long srcType) const
{
    return GetTrafoCount() == 0 ? srcType : GetTrafo(0)->GetDstType(srcType);
}

namespace
{
// A merge without links has nothing to convert with: refused as a link without tables is.
[[noreturn]] void RefuseEmptyMerge()
{
    throw KvError(20, "multi-channel link: no member links to convert with (KvDLTrafos2MCLink)",
                  __FILE__, __LINE__);
}
} // namespace

// Runs the chain for one colour: p is the working result and k the first source channel not yet
// consumed.
KvVector KvMCMergeTrafoBase::Transform(const KvVector& in)
{
    const int n = GetTrafoCount();
    if (n == 0) RefuseEmptyMerge();
    CheckChain();
    if (in.GetDim() != GetSrcDim()) throw KvError(23, nullptr, __FILE__, __LINE__);
    KvTrafo* first = GetTrafo(0);
    const int s0 = first->GetSrcDim();
    const int d = first->GetDstDim(0);
    // The input is copied channel by channel under the first link's source type; the type of the
    // colour passed in is not consulted.
    KvVector p(s0, first->GetSrcType());
    for (int i = 0; i < s0; ++i)
        p[i] = in[i];
    p = first->Transform(p);
    if (p.GetDim() != d) throw KvError(34, nullptr, __FILE__, __LINE__);
    int k = s0;
    for (int f = 1; f < n; ++f)
    {
        KvTrafo* link = GetTrafo(f);
        const int sf = link->GetSrcDim();
        const int g = sf - d;
        if (g < 0) throw KvError(34, nullptr, __FILE__, __LINE__);
        // Stays true when the link has no further channels, so with the skip flag such a link is
        // not run, just as in MatchPlanes.
        bool zero = true;
        for (int i = 0; i < g && zero; ++i)
            zero = in[k + i] == 0;
        if (!(fSkipZeroData && zero))
        {
            KvVector q(sf, link->GetSrcType());
            for (int i = 0; i < d; ++i)
                q[i] = p[i];
            for (int i = 0; i < g; ++i)
                q[d + i] = in[k + i];
            p = link->Transform(q);
        }
        if (p.GetDim() != d) throw KvError(34, nullptr, __FILE__, __LINE__);
        // Advances for a skipped link as well, otherwise the next link would read this link's
        // channels.
        k += g;
    }
    return p;
}

// --- KvMCMergeLinkGenericTrafo -------------------------------------------------------------

KvMCMergeLinkGenericTrafo::KvMCMergeLinkGenericTrafo() = default;

KvMCMergeLinkGenericTrafo::~KvMCMergeLinkGenericTrafo() = default;

void KvMCMergeLinkGenericTrafo::AddTrafo(KvLinkGenericTrafo* link, bool adopt)
{
    if (link == nullptr) return;
    // Taken into the smart pointer before the check, so that an adopted link already has an owner
    // if ValidateTrafo throws.
    KvSmartPtr<KvLinkGenericTrafo> held(link, adopt);
    ValidateTrafo(link);
    fLinks.AddBack(held);
}

void KvMCMergeLinkGenericTrafo::Clear() { fLinks.Clear(); }

int KvMCMergeLinkGenericTrafo::GetTrafoCount() const { return fLinks.GetCount(); }

KvTrafo* KvMCMergeLinkGenericTrafo::GetTrafo(int i) const { return fLinks[i].Get(); }

// Strides count elements of T, not bytes, since they are added to typed pointers.
template <class T>
void KvMCMergeLinkGenericTrafo::MatchPlanes(long count, T** src, T** dst, long* srcStride,
                                            long* dstStride, KvProgress* progress)
{
    const int n = fLinks.GetCount();
    if (n == 0) RefuseEmptyMerge();
    if (count <= 0 || src == nullptr || dst == nullptr) return;
    // The links are shared with their handles and may have been built again since they
    // were merged: their channels are checked before any plane is touched.
    CheckChain();
    KvLinkGenericTrafo* first = fLinks[0].Get();
    const int s0 = first->GetSrcDim();
    const int d = first->GetDstDim(0);
    // The limit applies to what one link needs at a time, not to the merged total: 4 to 4 followed
    // by three links of 5 to 4 has 7 source planes but fills only 5 table entries.
    int largest = s0;
    for (int f = 1; f < n; ++f)
        if (fLinks[f]->GetSrcDim() > largest) largest = fLinks[f]->GetSrcDim();
    if (largest > kMaxPlanes || d > kMaxPlanes) throw KvError(6, nullptr, __FILE__, __LINE__);

    T* table[kMaxPlanes];
    long strides[kMaxPlanes];
    for (int i = 0; i < s0; ++i)
    {
        table[i] = src[i];
        strides[i] = srcStride[i];
    }
    MatchLink(first, count, table, dst, strides, dstStride, progress);
    // From here on the first d entries point at the destination planes, so later links read and
    // write the same memory. This relies on the links allowing source and destination planes to
    // coincide.
    for (int i = 0; i < d; ++i)
    {
        table[i] = dst[i];
        strides[i] = dstStride[i];
    }

    T* partIn[kMaxPlanes];
    T* partOut[kMaxPlanes];
    int k = s0;
    for (int f = 1; f < n; ++f)
    {
        KvLinkGenericTrafo* link = fLinks[f].Get();
        const int g = link->GetSrcDim() - d;
        if (g < 0) throw KvError(34, nullptr, __FILE__, __LINE__);
        for (int i = 0; i < g; ++i)
        {
            table[d + i] = src[k + i];
            strides[d + i] = srcStride[k + i];
        }
        // Moved on before the branches below, so that leaving this round early keeps the next link
        // on its own planes.
        k += g;
        if (!fSkipZeroData)
        {
            MatchLink(link, count, table, dst, strides, dstStride, progress);
            continue;
        }
        if (g == 0) continue;
        // Only the stretches of pixels with some ink in the further channels run the link,
        // so that every other pixel keeps exactly the result before it.
        long p = 0;
        // Further values 0 0 7 9 0 3 give two runs: pixels 2 to 3 with a count of 2, then pixel 5
        // with a count of 1.
        while (p < count)
        {
            auto inked = [&](long q) {
                for (int i = 0; i < g; ++i)
                    if (table[d + i][q * strides[d + i]] != 0) return true;
                return false;
            };
            while (p < count && !inked(p))
                ++p;
            if (p >= count) break;
            long end = p + 1;
            while (end < count && inked(end))
                ++end;
            const int sf = d + g;
            // Only the start pointers move to pixel p; the strides stay valid for the shorter run.
            for (int i = 0; i < sf; ++i)
                partIn[i] = table[i] + p * strides[i];
            for (int i = 0; i < d; ++i)
                partOut[i] = dst[i] + p * dstStride[i];
            MatchLink(link, end - p, partIn, partOut, strides, dstStride, progress);
            p = end;
        }
    }
}

void KvMCMergeLinkGenericTrafo::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                                             long* srcStride, long* dstStride,
                                             KvProgress* progress)
{
    MatchPlanes(count, src, dst, srcStride, dstStride, progress);
}

void KvMCMergeLinkGenericTrafo::MatchPlanes16(long count, unsigned short** src,
                                              unsigned short** dst, long* srcStride,
                                              long* dstStride, KvProgress* progress)
{
    MatchPlanes(count, src, dst, srcStride, dstStride, progress);
}
