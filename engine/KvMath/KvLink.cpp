/*
 * Chooses how many grid points a table gets and splits a transform chain into curves around a
 * core. GetGridSize turns a channel count and a grid type into a size, and both TrafoBestGridSize
 * and SeparateLinearization start from it. Both also work on a flattened list of the chain, so
 * nested chains are seen member by member. The split peels channel-wise members off the two ends
 * and then adds type adapters, so that the pieces still join up in sequence.
 */
#include "KvMath/KvLink.h"

#include <cmath>

#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvColorValues.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvTrafoList.h"

int KvLink::GetGridSize(int channels, int gridType)
{
    // Entry k: grid points per channel for k + 1 channels (the 16th is never read).
    static const int gridMini[16] = {17, 9, 5, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 0};
    // Sizes fall as channels rise because the node count is points to the power of channels: the
    // default table gives 17^3 = 4913 nodes for three channels and 11^4 = 14641 for four.
    static const int gridSmall[16] = {33, 17, 9, 6, 5, 4, 3, 3, 2, 2, 2, 2, 2, 2, 2, 0};
    static const int gridDefault[16] = {65, 33, 17, 11, 7, 5, 4, 3, 3, 2, 2, 2, 2, 2, 2, 0};
    static const int gridMediumLarge[16] = {65, 65, 25, 13, 7, 6, 5, 4, 3, 3, 2, 2, 2, 2, 2, 0};
    static const int gridLarge[16] = {65, 65, 33, 17, 9, 7, 5, 4, 3, 3, 2, 2, 2, 2, 2, 0};
    static const int gridVeryLarge[16] = {65, 65, 65, 25, 13, 9, 6, 5, 4, 3, 3, 3, 2, 2, 2, 0};

    if (gridType > 0) return gridType;
    // kGridMediumLarge is the lowest enumerator, so a new grid type has to move this bound as well
    // as add a case below.
    if (gridType < kGridMediumLarge)
        throw KvError(3,
                      KvString::printf("grid type %d is none of 0 to %d", gridType,
                                       static_cast<int>(kGridMediumLarge))
                          .c_str(),
                      __FILE__, __LINE__);
    if (gridType == kGridKeep) return kGridKeep;

    const int* table = gridDefault;
    switch (gridType)
    {
    case kGridSmall:
        table = gridSmall;
        break;
    case kGridLarge:
        table = gridLarge;
        break;
    case kGridMini:
        table = gridMini;
        break;
    case kGridVeryLarge:
        table = gridVeryLarge;
        break;
    case kGridMediumLarge:
        table = gridMediumLarge;
        break;
    default:
        break;
    }
    // Out-of-range counts take the nearest entry: 0 channels use the one for 1, and 16 channels
    // the one for 15.
    int index = channels - 1;
    if (index < 0) index = 0;
    if (index > 14) index = 14;
    return table[index];
}

int KvLink::BestGridSize(int size)
{
    if (size > 33) return 65;
    if (size > 17) return 33;
    if (size > 9) return 17;
    if (size > 5) return 9;
    if (size > 3) return 5;
    if (size == 3) return 3;
    if (size > 0) return 2;
    return size;
}

int KvLink::GridOrder2GridSize(int order)
{
    if (order <= 0) return order;
    // 1 << 30 plus 1 still fits a 32-bit int; a shift by 31 would not.
    if (order > 30) throw KvError(3, "GridOrder2GridSize: order too large", __FILE__, __LINE__);
    return (1 << order) + 1;
}

namespace
{
// The members of trafo in a flat list: chains expanded recursively, any other
// transform as the only member (shared references).
void FlattenInto(KvTrafoList& flat, KvTrafo* trafo)
{
    if (auto* list = static_cast<KvTrafoList*>(trafo->Cast("KvTrafoList")))
        flat.AddList(list, true);
    else
        flat.AddBack(trafo, false);
}

bool IsChannelWiseMember(KvTrafo* member)
{
    // The tolerance is a thousandth of the source type's range, so it means the same on a small
    // scale as on a large one: a range of 200 allows 0.2.
    double tolerance = 0.001 * KvColorType::GetRange(member->GetSrcType());
    return KvTrafoIsChannelWise(member, tolerance, kGridDefault);
}
} // namespace

int KvLink::TrafoBestGridSize(KvTrafo* trafo, int gridType)
{
    if (trafo == nullptr) return 0;
    int d = trafo->GetSrcDim();
    KvTrafoList flat;
    FlattenInto(flat, trafo);

    // The grid of the first member with the chain's input dimension that knows a grid
    // of 3 or more points.
    int n = 0;
    for (int i = 0; i < flat.Size() && n < 3; ++i)
    {
        KvTrafo* member = flat.GetTrafo(i);
        if (member->GetSrcDim() == d) n = member->GetProperty(KvTrafo::kPropLutGridPoints);
    }

    int g = GetGridSize(d, gridType);
    if (n > g) return n;
    // Makes g - 1 a multiple of n - 1, so that nodes of the member's grid fall on nodes of the new
    // one. For n = 6 and g = 17 the result is 17 - 2 + 1 = 16, three new cells to each old one.
    // When n - 1 divides g the result is g + 1: n = 12 and g = 33 give 34.
    if (n >= 3 && n < g) return g - (g % (n - 1)) + 1;
    return g;
}

void KvLink::SeparateLinearization(KvTrafo* trafo, KvTrafoList* inCurves, KvTrafoList* core,
                                   KvTrafoList* outCurves, int gridType)
{
    if (inCurves) inCurves->Clear();
    if (core) core->Clear();
    if (outCurves) outCurves->Clear();
    if (trafo == nullptr) return;

    unsigned long src = trafo->GetSrcType();
    unsigned long dst = trafo->GetDstType(0);
    int g = GetGridSize(trafo->GetSrcDim(), gridType);

    KvTrafoList rest;
    FlattenInto(rest, trafo);

    // Leading channel-wise members whose grid, if known, aligns with the link grid.
    if (inCurves)
    {
        while (rest.Size() > 0)
        {
            KvTrafo* member = rest.Front();
            if (!IsChannelWiseMember(member)) break;
            int p = member->GetProperty(KvTrafo::kPropLutGridPoints);
            // With g = 17 a member of 9 points passes, since 16 is a multiple of 8; one of 6 or of
            // 33 points ends the run. Sizes of 2 or less on either side, kGridKeep included, skip
            // the check.
            if (p != g && g > 2 && p > 2 && (p > g || (g - 1) % (p - 1) != 0)) break;
            inCurves->AddBack(member, false);
            rest.RmvFront();
        }
    }
    // Trailing channel-wise members, kept in chain order.
    if (outCurves)
    {
        while (rest.Size() > 0)
        {
            KvTrafo* member = rest.Back();
            if (!IsChannelWiseMember(member)) break;
            outCurves->AddFront(member, false);
            rest.RmvBack();
        }
    }

    if (rest.Size() == 0)
    {
        // The whole chain went into curves, yet a requested core still gets one member, an adapter
        // from a type to itself.
        if (inCurves && core)
        {
            unsigned long t = inCurves->GetDstType(src);
            core->AddBack(new KvDefaultColorTrafo(t, t), true);
        }
        else if (core)
            core->AddBack(new KvDefaultColorTrafo(src, src), true);
    }
    else
    {
        // Tested only when members are left over, so a purely channel-wise chain can be split
        // without a core list.
        if (core == nullptr)
            throw KvError(3, "SeparateLinearization: no list for the core", __FILE__, __LINE__);
        for (int i = 0; i < rest.Size(); ++i)
            core->AddBack(rest.GetTrafo(i), false);
    }

    // t1 and t2 are the types at the two joints, before and after the core. They are taken before
    // the adapters go in, which would change the answers.
    unsigned long t1 = (inCurves && inCurves->Size() > 0) ? inCurves->GetDstType(src) : src;
    unsigned long t2 = (core && core->Size() > 0) ? core->GetDstType(t1) : t1;

    if (inCurves && inCurves->Size() > 0 && t1 != src)
        inCurves->AddBack(new KvDefaultColorTrafo(t1, src), true);
    if (core && core->Size() > 0)
    {
        // Counterpart of the adapter that ends inCurves: values cross the joint in the source type
        // and are turned back into t1 here.
        core->AddFront(new KvDefaultColorTrafo(src, t1), true);
        if (t2 != dst) core->AddBack(new KvDefaultColorTrafo(t2, dst), true);
    }
    if (outCurves && outCurves->Size() > 0)
    {
        outCurves->AddFront(new KvDefaultColorTrafo(dst, t2), true);
        unsigned long t3 = outCurves->GetDstType(t2);
        if (t3 != dst) outCurves->AddBack(new KvDefaultColorTrafo(t3, dst), true);
    }

    // XYZ input: gamma curves that bring the D50 white to 7/8 of the XYZ range on every
    // axis, a node of the 9-, 17-, 33- and 65-point grids, so the white is sampled
    // exactly; the core starts with the inverse curves.
    const unsigned long xyz = 'XYZ ', refl = 'refl';
    if (inCurves && core && outCurves && src == xyz && dst != refl && dst != xyz)
    {
        const double lnSeven8 = std::log(0.875); // -0.13353139262452263
        const double xyzRange = 200.0;
        KvVector white = D50XYZ();
        auto* toGrid = new KvColorLinearization(xyz);
        auto* fromGrid = new KvColorLinearization(xyz);
        for (int i = 0; i < 3; ++i)
        {
            // Solves (white / 200)^gamma = 7/8. A white component of 100 gives ln 0.875 / ln 0.5,
            // about 0.193.
            double gamma = lnSeven8 / std::log(white[i] / xyzRange);
            toGrid->GetCurve(i).SetCurve(gamma);
            fromGrid->GetCurve(i).SetCurve(1.0 / gamma);
        }
        // Added after the adapters, when inCurves already ends in XYZ and the core still begins
        // with it, so the two inverse curve sets meet directly at the joint.
        inCurves->AddBack(toGrid, true);
        core->AddFront(fromGrid, true);
    }
}
