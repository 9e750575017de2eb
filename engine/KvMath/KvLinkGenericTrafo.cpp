#include "KvMath/KvLinkGenericTrafo.h"

#include "KvColor/Separation/KvColorLinearization.h"
#include "KvMath/KvVectorLinearization.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <typeinfo>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvFiniteCheck.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvSystem/KvSpinLock.h"

namespace
{
const unsigned char kMarkBEGT[8] = {'B', 'E', 'G', 'T', 0, 0, 0, 0};
const unsigned char kMarkEEGT[8] = {'E', 'E', 'G', 'T', 0, 0, 0, 0};

[[noreturn]] void FailTrafo(unsigned long code, const char* message, int line)
{
    throw KvError(code, message, __FILE__, line);
}

void ReadMark(KvStream& stream, const unsigned char* mark, const char* message, int line)
{
    unsigned char bytes[8];
    unsigned long got = 0;
    stream.Read(bytes, 8, &got);
    if (got != 8 || !std::equal(bytes, bytes + 8, mark)) FailTrafo(19, message, line);
}

// A transform's value before it becomes a table entry: a value that is no number would
// be written as code 0 (or 65535) and the link reported as built; the build fails as the
// transform itself fails on it (error 2, as a single conversion through the C interface).
const KvVector& Finite(const KvVector& v)
{
    KvCheckFiniteRange("link table: a transform's value", v,
                       -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::infinity());
    return v;
}

bool CheckPointers(const void* in, const void* out, int line)
{
    if (in == nullptr && out == nullptr) return false;
    if (in == nullptr || out == nullptr)
        FailTrafo(3, "KvLinkGenericTrafo: match without a buffer", line);
    return true;
}

KvVector Typed(const KvVector& v, unsigned long type)
{
    KvVector r(v);
    r.SetType(type);
    return r;
}
} // namespace

// The core's leading members whose output channel i is a function of input channel i
// alone, by their code (not by measurement): curve sets and the per-channel scalings
// of colour ranges, exactly of these classes (a derived class may mix channels), and
// colour conversions that pass the colour unchanged.
struct KvLinkGenericTrafo::GridPrefix
{
    int points = 0;
    int dim = 0;
    unsigned long type = 0;
    std::vector<unsigned short> positions;       // the 16-bit code of grid point g
    std::vector<double> values;                  // channel * points + g
    std::vector<KvTrafo*> rest;                  // the members after the prefix
    // Per member of rest: 1 when it is a plain colour conversion, whose passing a
    // colour unchanged depends on the colour's type alone (then passType: the type it
    // passes, 0 for every type), else 0.
    std::vector<unsigned char> plain;
    std::vector<unsigned long> passType;
};

struct KvLinkGenericTrafo::OutCurveMemo
{
    std::vector<KvVector> results; // per curve sample
    std::vector<unsigned char> done;
};

namespace
{
bool KeepsChannelsApart(KvTrafo* t, const KvVector& v)
{
    const std::type_info& type = typeid(*t);
    if (type == typeid(KvVectorLinearization) || type == typeid(KvColorLinearization) ||
        type == typeid(KvColor2NormTrafo) || type == typeid(KvNorm2ColorTrafo))
        return true;
    return type == typeid(KvDefaultColorTrafo) && t->PassesUnchanged(v);
}
} // namespace

KvLinkGenericTrafo::KvLinkGenericTrafo() : KvLutTrafo(KvHyperSquareWeights::kTriangleLinearForBlack)
{
}

KvLinkGenericTrafo::~KvLinkGenericTrafo() = default;

int KvLinkGenericTrafo::GetSrcDim() const
{
    return GetInLowerBounds().GetDim();
}
unsigned long KvLinkGenericTrafo::GetSrcType() const
{
    return GetInLowerBounds().GetType();
}
int KvLinkGenericTrafo::GetDstDim(int) const
{
    return mDstLower.GetDim();
}
unsigned long KvLinkGenericTrafo::GetDstType(unsigned long) const
{
    return mDstLower.GetType();
}

int KvLinkGenericTrafo::GetProperty(int index)
{
    if (index == kPropBakedTable) SetProperty(kPropBakedTable, 1);
    return KvTrafo::GetProperty(index);
}

long KvLinkGenericTrafo::DefaultOptions(long options)
{
    if (options != 0) return options;
    return KvGlobalData::GetInt("LinkDefaultOptions", 0, true);
}

// --- value ranges --------------------------------------------------------------------

void KvLinkGenericTrafo::InitColorTypes(unsigned long srcType, unsigned long dstType)
{
    InitInLutBounds(KvColorType::GetMinValues(srcType, KvColorType::kEncodingFloat),
                    KvColorType::GetMaxValues(srcType, KvColorType::kEncodingFloat));
    mDstLower = KvColorType::GetMinValues(dstType, KvColorType::kEncodingFloat);
    mDstUpper = KvColorType::GetMaxValues(dstType, KvColorType::kEncodingFloat);
    mSrcLower16 = KvColorType::GetMinValues(srcType, KvColorType::kEncoding16Bit);
    mSrcUpper16 = KvColorType::GetMaxValues(srcType, KvColorType::kEncoding16Bit);
    mDstLower16 = KvColorType::GetMinValues(dstType, KvColorType::kEncoding16Bit);
    mDstUpper16 = KvColorType::GetMaxValues(dstType, KvColorType::kEncoding16Bit);
    mSrcLower8 = KvColorType::GetMinValues(srcType, KvColorType::kEncoding8Bit);
    mSrcUpper8 = KvColorType::GetMaxValues(srcType, KvColorType::kEncoding8Bit);
    mDstLower8 = KvColorType::GetMinValues(dstType, KvColorType::kEncoding8Bit);
    mDstUpper8 = KvColorType::GetMaxValues(dstType, KvColorType::kEncoding8Bit);
}

// --- building ------------------------------------------------------------------------

void KvLinkGenericTrafo::Build(KvTrafo* trafo, int gridType, long options, KvProgress* progress)
{
    if (trafo == nullptr) FailTrafo(3, "KvLinkGenericTrafo: no transform to build from", __LINE__);
    if (trafo->Cast("KvLinkGenericTrafo") == this || !IsExactly<KvLinkGenericTrafo>())
    {
        BuildInPlace(trafo, gridType, options, progress);
        return;
    }
    // Built into a fresh link whose contents this one takes over only at the end: a build
    // that fails halfway (a transform of other channels, a failing callback) leaves the
    // link as it was, and a transform that reaches this link (a multi-channel link or an
    // exception transform over it) samples it unchanged instead of half re-initialised.
    KvLinkGenericTrafo fresh;
    fresh.mMatchMode = mMatchMode;
    fresh.BuildInPlace(trafo, gridType, options, progress);
    AdoptBuild(fresh);
    // A link copied from another link takes its match mode too.
    mMatchMode = fresh.mMatchMode;
}

void KvLinkGenericTrafo::BuildInPlace(KvTrafo* trafo, int gridType, long options,
                                      KvProgress* progress)
{
    options = DefaultOptions(options);
    auto* link = static_cast<KvLinkGenericTrafo*>(trafo->Cast("KvLinkGenericTrafo"));
    int n = trafo->GetSrcDim();
    if (gridType <= 0) gridType = KvLink::TrafoBestGridSize(trafo, gridType);
    SetGridSize(n, gridType);

    if (link != nullptr)
    {
        if (link == this)
        {
            // Rebuilding a link from itself only resamples its grid.
            RecalcLink(this, GetGridSize(0));
            return;
        }
        InitInLutBounds(link->GetInLowerBounds(), link->GetInUpperBounds());
        mDstLower = link->mDstLower;
        mDstUpper = link->mDstUpper;
        mSrcLower16 = link->mSrcLower16;
        mSrcUpper16 = link->mSrcUpper16;
        mDstLower16 = link->mDstLower16;
        mDstUpper16 = link->mDstUpper16;
        mSrcLower8 = link->mSrcLower8;
        mSrcUpper8 = link->mSrcUpper8;
        mDstLower8 = link->mDstLower8;
        mDstUpper8 = link->mDstUpper8;
        mMatchMode = link->mMatchMode;
        // The copied tables keep the source link's curves, and so their curve sets.
        mInLinearization = link->mInLinearization;
        mOutLinearization = link->mOutLinearization;
        {
            KvSpinLock lock(&link->mLock, false);
            mSrcTrafo = link->mSrcTrafo;
            mLutTrafo = link->mLutTrafo;
            mDstTrafo = link->mDstTrafo;
        }
        mHoldsTrafos.store(mSrcTrafo || mLutTrafo || mDstTrafo);
        RecalcLink(link, GetGridSize(0));
        ReleaseTrafosIfComplete();
        return;
    }

    unsigned long srcType = trafo->GetSrcType();
    unsigned long dstType = trafo->GetDstType(srcType);
    KvSmartPtr<KvTrafoList> l1(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> l2(new KvTrafoList(), true);
    KvSmartPtr<KvTrafoList> l3(new KvTrafoList(), true);
    KvLink::SeparateLinearization(trafo, l1.Get(), l2.Get(), l3.Get(), gridType);
    if (l1->Size() == 0) l1 = nullptr;
    if (l2->Size() == 0) l2 = nullptr;
    if (l3->Size() == 0) l3 = nullptr;
    Build(l1.Get(), l2.Get(), l3.Get(), srcType, dstType, gridType, options, progress);
}

void KvLinkGenericTrafo::Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                               unsigned long srcType, unsigned long dstType, int gridType,
                               long options, KvProgress* progress)
{
    options = DefaultOptions(options);
    InitColorTypes(srcType, dstType);
    SetGridSize(GetSrcDim(), gridType);
    InitLink(KvColorType::GetDim(srcType), KvColorType::GetDim(dstType), GetGridSize(0), options);
    mInLinearization = nullptr;
    mOutLinearization = nullptr;
    Build(srcTrafo, lutTrafo, dstTrafo, progress);
}

void KvLinkGenericTrafo::Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                               const KvVector& srcLower, const KvVector& srcUpper,
                               const KvVector& dstLower, const KvVector& dstUpper, int gridType,
                               long options, KvProgress* progress)
{
    options = DefaultOptions(options);
    KvTrafo* t = lutTrafo != nullptr ? lutTrafo : srcTrafo != nullptr ? srcTrafo : dstTrafo;
    if (t == nullptr) FailTrafo(3, "KvLinkGenericTrafo: no transform to build from", __LINE__);
    int n = t->GetSrcDim();
    int m = t->GetDstDim(0);
    unsigned long srcType = t->GetSrcType();
    unsigned long dstType = t->GetDstType(0);
    if (n == 0 || m == 0) FailTrafo(23, "KvLinkGenericTrafo: transform without channels", __LINE__);
    SetGridSize(n, gridType);
    if (srcLower.GetDim() != n || dstLower.GetDim() != m || srcUpper.GetDim() != n ||
        dstUpper.GetDim() != m)
        FailTrafo(23, "KvLinkGenericTrafo: value range of another dimension", __LINE__);
    InitInLutBounds(Typed(srcLower, srcType), Typed(srcUpper, srcType));
    mDstLower = Typed(dstLower, dstType);
    mDstUpper = Typed(dstUpper, dstType);
    mSrcLower16 = mSrcLower8 = GetInLowerBounds();
    mSrcUpper16 = mSrcUpper8 = GetInUpperBounds();
    mDstLower16 = mDstLower8 = mDstLower;
    mDstUpper16 = mDstUpper8 = mDstUpper;
    InitLink(n, m, GetGridSize(0), options);
    mInLinearization = nullptr;
    mOutLinearization = nullptr;
    Build(srcTrafo, lutTrafo, dstTrafo, progress);
}

void KvLinkGenericTrafo::Build(KvTrafo* srcTrafo, KvTrafo* lutTrafo, KvTrafo* dstTrafo,
                               KvProgress* progress)
{
    // The curve sets come first: a curve transform that changes the colour type is
    // error 3 before anything else changes.
    KvSmartPtr<KvColorLinearization> in(NewCurveTrafoToLinearization(srcTrafo), true);
    KvSmartPtr<KvColorLinearization> out(NewCurveTrafoToLinearization(dstTrafo), true);
    mInLinearization = in;
    mOutLinearization = out;
    mSrcTrafo = srcTrafo;
    mLutTrafo = lutTrafo;
    mDstTrafo = dstTrafo;
    mHoldsTrafos.store(true);
    BuildLink(srcTrafo != nullptr, dstTrafo != nullptr, progress);
    ReleaseTrafosIfComplete();
}

void KvLinkGenericTrafo::OptimizePoint(const KvVector& src, const KvVector& wanted)
{
    KvVector x = src, y = wanted;
    if (mInLinearization.Get() != nullptr && mInLinearization->GetDim() == x.GetDim())
        x = mInLinearization->Linearize(x);
    if (mOutLinearization.Get() != nullptr && mOutLinearization->GetDim() == y.GetDim())
        y = mOutLinearization->DeLinearize(y);
    KvHyperSquareTrafo::OptimizePoint(x, y);
}

void KvLinkGenericTrafo::ReleaseTrafosIfComplete()
{
    if (!mHoldsTrafos.load(std::memory_order_acquire) || !IsCalculated()) return;
    KvSmartPtr<KvTrafo> a, b, c;
    {
        KvSpinLock lock(&mLock, false);
        if (!mHoldsTrafos.load()) return;
        a = std::move(mSrcTrafo);
        b = std::move(mLutTrafo);
        c = std::move(mDstTrafo);
        mHoldsTrafos.store(false, std::memory_order_release);
    }
    // The references are dropped outside the lock.
}

// --- match procedures ---------------------------------------------------------------------

void KvLinkGenericTrafo::BuildLink(bool useInCurves, bool useOutCurves, KvProgress* progress)
{
    mGridPrefix.reset();
    if (!mLazy.load()) PrepareGridPrefix();
    if (mDstTrafo && mOutCurveSize == static_cast<unsigned long>(kCurveSize))
    {
        mOutCurveMemo = std::make_unique<OutCurveMemo>();
        mOutCurveMemo->results.resize(kCurveSize);
        mOutCurveMemo->done.assign(kCurveSize, 0);
    }
    try
    {
        KvLinkGeneric::BuildLink(useInCurves, useOutCurves, progress);
    }
    catch (...)
    {
        mGridPrefix.reset();
        mOutCurveMemo.reset();
        throw;
    }
    mGridPrefix.reset();
    mOutCurveMemo.reset();
}

KvLinkGenericTrafo::OutCurveMemo* KvLinkGenericTrafo::OutMemoEntry(const unsigned short* in,
                                                                   int& index) const
{
    // A code of the output curves' samples, i * 65535 / 4095, in every channel.
    OutCurveMemo* memo = mOutCurveMemo.get();
    if (memo == nullptr) return nullptr;
    const int m = GetDstDim(0);
    if (m < 1) return nullptr;
    for (int k = 1; k < m; ++k)
        if (in[k] != in[0]) return nullptr;
    const long i = (static_cast<long>(in[0]) * (kCurveSize - 1) + 32767) / 65535;
    if (i < 0 || i >= kCurveSize ||
        static_cast<unsigned short>(i * 65535 / (kCurveSize - 1)) != in[0])
        return nullptr;
    index = static_cast<int>(i);
    return memo;
}

void KvLinkGenericTrafo::PrepareGridPrefix()
{
    // The core as the chain's member loop runs it: the members of a plain chain, or the
    // transform itself.
    KvTrafo* core = mLutTrafo.Get();
    if (core == nullptr) return;
    std::vector<KvTrafo*> members;
    if (typeid(*core) == typeid(KvTrafoList))
    {
        auto* list = static_cast<KvTrafoList*>(core);
        for (int i = 0; i < list->Size(); ++i)
            members.push_back(list->GetTrafo(i));
    }
    else
        members.push_back(core);

    const int n = GetSrcDim(), points = mGridPoints;
    if (n < 1 || n > kMaxInputs || points < 2 || mSrcLower16.GetDim() != n ||
        mSrcUpper16.GetDim() != n)
        return;
    auto prefix = std::make_unique<GridPrefix>();
    prefix->points = points;
    prefix->positions.resize(points);
    for (int g = 0; g < points; ++g)
        prefix->positions[g] = GridPosition(g);

    // Every grid point on the diagonal, through the leading members as long as each
    // keeps channels apart for every one of them and all end in one type and size.
    std::vector<KvVector> diagonal(points);
    unsigned short codes[kMaxInputs];
    for (int g = 0; g < points; ++g)
    {
        std::fill(codes, codes + n, prefix->positions[g]);
        KvVector x(n, GetSrcType());
        x.SetV16(codes, mSrcLower16, mSrcUpper16);
        x.SetType(GetSrcType());
        diagonal[g] = x;
    }
    size_t count = 0;
    try
    {
        for (; count < members.size(); ++count)
        {
            KvTrafo* t = members[count];
            bool apart = true;
            for (int g = 0; g < points && apart; ++g)
                apart = KeepsChannelsApart(t, diagonal[g]);
            if (!apart) break;
            std::vector<KvVector> next(diagonal);
            for (int g = 0; g < points; ++g)
                if (!t->PassesUnchanged(next[g])) next[g] = t->Transform(next[g]);
            bool alike = true;
            for (int g = 0; g < points && alike; ++g)
                alike = next[g].GetDim() == n && next[g].GetType() == next[0].GetType();
            if (!alike) break;
            diagonal.swap(next);
        }
    }
    catch (const KvError&)
    {
        // The nodes meet the same error through the whole core.
        return;
    }
    if (count == 0) return;
    prefix->dim = n;
    prefix->type = diagonal[0].GetType();
    prefix->values.resize(static_cast<size_t>(n) * points);
    for (int i = 0; i < n; ++i)
        for (int g = 0; g < points; ++g)
            prefix->values[static_cast<size_t>(i) * points + g] = diagonal[g].Value(i);
    prefix->rest.assign(members.begin() + static_cast<long>(count), members.end());
    for (KvTrafo* t : prefix->rest)
    {
        const bool plain = typeid(*t) == typeid(KvDefaultColorTrafo);
        prefix->plain.push_back(plain ? 1 : 0);
        prefix->passType.push_back(plain ? t->GetDstType(t->GetSrcType()) : 0);
    }
    mGridPrefix = std::move(prefix);
}

bool KvLinkGenericTrafo::PrefixMatch16(const unsigned short* in, unsigned short* out) const
{
    const GridPrefix& p = *mGridPrefix;
    KvVector v(p.dim, p.type, KvVector::Unfilled());
    for (int i = 0; i < p.dim; ++i)
    {
        // The grid point of the code: GridPosition rounds g * 65536 / (points - 1) down.
        const long g = (static_cast<long>(in[i]) * (p.points - 1) + 32768) / 65536;
        if (g < 0 || g >= p.points || p.positions[g] != in[i]) return false;
        v.Value(i) = p.values[static_cast<size_t>(i) * p.points + g];
    }
    const size_t members = p.rest.size();
    for (size_t k = 0; k < members; ++k)
    {
        KvTrafo* t = p.rest[k];
        // KvDefaultColorTrafo::PassesUnchanged without its calls.
        const bool passes = p.plain[k] ? p.passType[k] == 0 || v.GetType() == p.passType[k]
                                       : t->PassesUnchanged(v);
        if (!passes) v = t->Transform(v);
    }
    Finite(v).Copy2V16(out, mDstLower16, mDstUpper16);
    return true;
}

void KvLinkGenericTrafo::SrcMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!mSrcTrafo) return KvLinkGeneric::SrcMatchProc16(in, out);
    if (!CheckPointers(in, out, __LINE__)) return;
    KvVector x(GetSrcDim(), GetSrcType());
    x.SetV16(in, mSrcLower16, mSrcUpper16);
    x.SetType(GetSrcType());
    Finite(mSrcTrafo->Transform(x)).Copy2V16(out, mSrcLower16, mSrcUpper16);
}

void KvLinkGenericTrafo::SrcMatchProc816(unsigned char* in, unsigned short* out) const
{
    if (!mSrcTrafo) return KvLinkGeneric::SrcMatchProc816(in, out);
    if (!CheckPointers(in, out, __LINE__)) return;
    KvVector x(GetSrcDim(), GetSrcType());
    x.SetV8(in, mSrcLower8, mSrcUpper8);
    x.SetType(GetSrcType());
    Finite(mSrcTrafo->Transform(x)).Copy2V16(out, mSrcLower16, mSrcUpper16);
}

void KvLinkGenericTrafo::LutMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!mLutTrafo) return KvLinkGeneric::LutMatchProc16(in, out);
    if (!CheckPointers(in, out, __LINE__)) return;
    if (mGridPrefix && PrefixMatch16(in, out)) return;
    KvVector x(GetSrcDim(), GetSrcType());
    x.SetV16(in, mSrcLower16, mSrcUpper16);
    x.SetType(GetSrcType());
    Finite(mLutTrafo->Transform(x)).Copy2V16(out, mDstLower16, mDstUpper16);
}

bool KvLinkGenericTrafo::LutMatchIsThreadSafe() const
{
    // LutMatchProc16 reads the grid prefix and evaluates the held core, nothing else.
    if (!IsExactly<KvLinkGenericTrafo>()) return false;
    return !mLutTrafo || mLutTrafo->IsThreadSafe();
}

void KvLinkGenericTrafo::DstMatchProc16(unsigned short* in, unsigned short* out) const
{
    if (!mDstTrafo) return KvLinkGeneric::DstMatchProc16(in, out);
    if (!CheckPointers(in, out, __LINE__)) return;
    KvVector x(GetDstDim(0), GetDstType(0));
    x.SetV16(in, mDstLower16, mDstUpper16);
    x.SetType(GetDstType(0));
    int index = 0;
    if (OutCurveMemo* memo = OutMemoEntry(in, index))
    {
        memo->results[index] = Finite(mDstTrafo->Transform(x));
        memo->done[index] = 1;
        memo->results[index].Copy2V16(out, mDstLower16, mDstUpper16);
        return;
    }
    Finite(mDstTrafo->Transform(x)).Copy2V16(out, mDstLower16, mDstUpper16);
}

void KvLinkGenericTrafo::DstMatchProc168(unsigned short* in, unsigned char* out) const
{
    if (!mDstTrafo) return KvLinkGeneric::DstMatchProc168(in, out);
    if (!CheckPointers(in, out, __LINE__)) return;
    int index = 0;
    if (OutCurveMemo* memo = OutMemoEntry(in, index))
        if (memo->done[index])
        {
            // The same transform of the same colour as for the 16-bit curve.
            memo->results[index].Copy2V8(out, mDstLower8, mDstUpper8);
            return;
        }
    KvVector x(GetDstDim(0), GetDstType(0));
    x.SetV16(in, mDstLower16, mDstUpper16);
    x.SetType(GetDstType(0));
    Finite(mDstTrafo->Transform(x)).Copy2V8(out, mDstLower8, mDstUpper8);
}

// --- converting ----------------------------------------------------------------------------

KvVector KvLinkGenericTrafo::Transform(const KvVector& x)
{
    const int n = GetSrcDim(), m = GetDstDim(0);
    if (x.GetDim() != n) FailTrafo(23, "KvLinkGenericTrafo: colour of another dimension", __LINE__);
    KvVector result(x);
    const int size = std::max(n, m);
    if (size > kMaxMatchChannels) FailTrafo(6, "KvLinkGenericTrafo: too many channels", __LINE__);
    if (mMatchMode == 816)
    {
        unsigned char codes[kMaxMatchChannels] = {};
        unsigned short values[kMaxMatchChannels] = {};
        x.Copy2V8(codes, mSrcLower8, mSrcUpper8);
        Match8To16(1, codes, values, 0, 0, nullptr);
        result.SetV16(values, mDstLower16, mDstUpper16);
    }
    else if (mMatchMode == 8)
    {
        unsigned char codes[kMaxMatchChannels] = {};
        x.Copy2V8(codes, mSrcLower8, mSrcUpper8);
        Match8(1, 1, codes, codes, 0, 0, nullptr);
        result.SetV8(codes, mDstLower8, mDstUpper8);
    }
    else
    {
        unsigned short values[kMaxMatchChannels] = {};
        x.Copy2V16(values, mSrcLower16, mSrcUpper16);
        Match16(1, 1, values, values, 0, 0, nullptr);
        result.SetV16(values, mDstLower16, mDstUpper16);
    }
    result.SetType(GetDstType(0));
    return result;
}

namespace
{
// The step from one pixel to the next of a row of count interleaved pixels of channels
// samples and extra skipped ones, in long (an int sum overflows for a skip near INT_MAX).
// 3 when the offset of the row's last sample does not fit in a pointer's range.
long PixelStep(long count, int channels, int extra)
{
    const long step = static_cast<long>(channels) + static_cast<long>(extra);
    long last = 0;
    if (count > 1 && (__builtin_mul_overflow(count - 1, step, &last) ||
                      __builtin_add_overflow(last, static_cast<long>(channels), &last)))
        throw KvError(3,
                      "image matching: the row with its skipped samples exceeds the address range",
                      __FILE__, __LINE__);
    return step;
}

template <class T>
void ImageRun(KvLinkGenericTrafo& link, long width, long height, T* src, T* dst, int srcExtra,
              int dstExtra, bool& empty, T** in, T** out, long* inSteps, long* outSteps)
{
    const int n = link.GetSrcDim(), m = link.GetDstDim(0);
    if (n > KvTrafo::kMaxMatchChannels || m > KvTrafo::kMaxMatchChannels)
        throw KvError(6, "image matching supports at most 64 channels", __FILE__, __LINE__);
    KvRefuseNegativeExtra("image matching", srcExtra, dstExtra, "srcExtra", "dstExtra");
    empty = width < 1 || height < 1;
    // An empty image may come without buffers: no pointer is formed from a null one.
    if (src == nullptr || dst == nullptr)
    {
        if (!empty) throw KvError(3, "image matching: no pixel buffer", __FILE__, __LINE__);
        return;
    }
    long count = 0;
    if (__builtin_mul_overflow(width, height, &count))
        throw KvError(3, "image matching: too many pixels", __FILE__, __LINE__);
    const long inStep = PixelStep(count, n, srcExtra), outStep = PixelStep(count, m, dstExtra);
    for (int j = 0; j < n; ++j)
    {
        in[j] = src + j;
        inSteps[j] = inStep;
    }
    for (int k = 0; k < m; ++k)
    {
        out[k] = dst + k;
        outSteps[k] = outStep;
    }
}
} // namespace

void KvLinkGenericTrafo::Match8(long width, long height, unsigned char* src, unsigned char* dst,
                                int srcExtra, int dstExtra, KvProgress* progress)
{
    unsigned char* in[kMaxMatchChannels];
    unsigned char* out[kMaxMatchChannels];
    long inSteps[kMaxMatchChannels], outSteps[kMaxMatchChannels];
    bool empty = false;
    ImageRun(*this, width, height, src, dst, srcExtra, dstExtra, empty, in, out, inSteps, outSteps);
    if (!empty) MatchPlanes8(width * height, in, out, inSteps, outSteps, progress);
}

void KvLinkGenericTrafo::Match16(long width, long height, unsigned short* src, unsigned short* dst,
                                 int srcExtra, int dstExtra, KvProgress* progress)
{
    unsigned short* in[kMaxMatchChannels];
    unsigned short* out[kMaxMatchChannels];
    long inSteps[kMaxMatchChannels], outSteps[kMaxMatchChannels];
    bool empty = false;
    ImageRun(*this, width, height, src, dst, srcExtra, dstExtra, empty, in, out, inSteps, outSteps);
    if (!empty) MatchPlanes16(width * height, in, out, inSteps, outSteps, progress);
}

namespace
{
// Images of at least this many pixels go to all cores, in slices of kPixelSlice pixels.
constexpr long kParallelPixels = 1L << 20;
constexpr long kPixelSlice = 1L << 16;

// Whether the count samples p[0], p[step], ... (step in samples, count above 0) and those of
// q share a byte.
template <class A, class B> bool SpansOverlap(const A* p, long pStep, const B* q, long qStep, long count)
{
    const auto span = [count](const void* base, long step, long long size, long long& lo, long long& hi)
    {
        const long long from = static_cast<long long>(reinterpret_cast<std::uintptr_t>(base));
        const long long reach = static_cast<long long>(count - 1) * step * size;
        lo = reach < 0 ? from + reach : from;
        hi = (reach < 0 ? from : from + reach) + size;
    };
    long long pLo = 0, pHi = 0, qLo = 0, qHi = 0;
    span(p, pStep, static_cast<long long>(sizeof(A)), pLo, pHi);
    span(q, qStep, static_cast<long long>(sizeof(B)), qLo, qHi);
    return pLo < qHi && qLo < pHi;
}

// Runs kernel over count pixels: on this thread for small images and for a table whose
// nodes are still computed on demand (through transforms, which one thread uses at a
// time), else in slices on all cores. Every pixel depends only on its own input and the
// finished tables, so the result is the same either way.
template <class TIn, class TOut, class Kernel>
void MatchInSlices(const KvLinkGeneric& link, long count, TIn** in, TOut** out, long* inSteps,
                   long* outSteps, KvProgress* progress, Kernel kernel)
{
    if (count < kParallelPixels || in == nullptr || out == nullptr || inSteps == nullptr ||
        outSteps == nullptr || !link.IsCalculated() || KvInParallelSlice())
    {
        kernel(count, in, out, inSteps, outSteps, progress);
        return;
    }
    const int n = std::min(link.GetInDim(), static_cast<int>(KvLinkGeneric::kMaxInputs));
    const int m = std::min(link.GetOutDim(), static_cast<int>(KvLinkGeneric::kMaxOutputs));
    // A slice may run again when no output sample lies where an input sample does (a
    // conversion in place reads what it wrote).
    bool apart = true;
    for (int j = 0; j < n && apart; ++j)
        for (int k = 0; k < m && apart; ++k)
            apart = !SpansOverlap(in[j], inSteps[j], out[k], outSteps[k], count);
    KvParallelFor(
        count, kPixelSlice,
        [&](long begin, long end) {
            TIn* ip[KvLinkGeneric::kMaxInputs] = {};
            TOut* op[KvLinkGeneric::kMaxOutputs] = {};
            for (int j = 0; j < n; ++j)
                ip[j] = in[j] + begin * inSteps[j];
            for (int k = 0; k < m; ++k)
                op[k] = out[k] + begin * outSteps[k];
            kernel(end - begin, ip, op, inSteps, outSteps, nullptr);
        },
        progress, apart ? KvSliceRuns::kAgain : KvSliceRuns::kOnce);
}
} // namespace

void KvLinkGenericTrafo::MatchPlanes8(long count, unsigned char** src, unsigned char** dst,
                                      long* srcStride, long* dstStride, KvProgress* progress)
{
    MatchInSlices(*this, count, src, dst, srcStride, dstStride, progress,
                  [this](long c, unsigned char** i, unsigned char** o, long* is, long* os,
                         KvProgress* p) { MatchPlanes8bit(c, i, o, is, os, p); });
    ReleaseTrafosIfComplete();
}

void KvLinkGenericTrafo::MatchPlanes16(long count, unsigned short** src, unsigned short** dst,
                                       long* srcStride, long* dstStride, KvProgress* progress)
{
    MatchInSlices(*this, count, src, dst, srcStride, dstStride, progress,
                  [this](long c, unsigned short** i, unsigned short** o, long* is, long* os,
                         KvProgress* p) { MatchPlanes16bit(c, i, o, is, os, p); });
    ReleaseTrafosIfComplete();
}

void KvLinkGenericTrafo::MatchPlanes8To16(long count, unsigned char** in, unsigned short** out,
                                          long* inSteps, long* outSteps, KvProgress* progress)
{
    MatchInSlices(*this, count, in, out, inSteps, outSteps, progress,
                  [this](long c, unsigned char** i, unsigned short** o, long* is, long* os,
                         KvProgress* p) { MatchPlanes8To16bit(c, i, o, is, os, p); });
    ReleaseTrafosIfComplete();
}

void KvLinkGenericTrafo::Match8To16(long count, unsigned char* in, unsigned short* out, int inExtra,
                                    int outExtra, KvProgress* progress)
{
    const int n = GetInDim(), m = GetOutDim();
    KvRefuseNegativeExtra("KvLinkGenericTrafo::Match8To16", inExtra, outExtra, "inExtra",
                          "outExtra");
    unsigned char* inPlanes[kMaxInputs];
    unsigned short* outPlanes[kMaxOutputs];
    long inSteps[kMaxInputs], outSteps[kMaxOutputs];
    const long inStep = PixelStep(count, n, inExtra), outStep = PixelStep(count, m, outExtra);
    for (int j = 0; j < n; ++j)
    {
        inPlanes[j] = in + j;
        inSteps[j] = inStep;
    }
    for (int k = 0; k < m; ++k)
    {
        outPlanes[k] = out + k;
        outSteps[k] = outStep;
    }
    MatchPlanes8To16(count, inPlanes, outPlanes, inSteps, outSteps, progress);
}

// --- LUT access ----------------------------------------------------------------------------

KvVector KvLinkGenericTrafo::GetLutDstVector(long node)
{
    unsigned short values[kMaxOutputs] = {};
    GetLutDstData(node, values);
    KvVector y;
    y.SetV16(values, mDstLower, mDstUpper);
    y.SetType(mDstLower.GetType());
    return y;
}

void KvLinkGenericTrafo::SetLutDstVector(long node, const KvVector& y)
{
    unsigned short values[kMaxOutputs] = {};
    y.Copy2V16(values, mDstLower, mDstUpper);
    SetLutDstData(node, values);
}

// --- the Link16 record ----------------------------------------------------------------------

void KvLinkGenericTrafo::Write(KvStream& stream) const
{
    // A link never baked or loaded has no tables: its record would be one that no reader
    // takes (no grid), and a save over a good link file would lose that file. (A lazy
    // grid has its tables; the record completes it.)
    try
    {
        if (IsCalculated()) CheckTables();
    }
    catch (const KvError&)
    {
        throw KvError(20,
                      "KvLinkGenericTrafo: the link has no tables to write (bake a transform "
                      "into it or load a link first)",
                      __FILE__, __LINE__);
    }
    stream.Write(kMarkBEGT, 8);
    WriteLink(stream);
    GetInLowerBounds().Write(stream);
    GetInUpperBounds().Write(stream);
    mDstLower.Write(stream);
    mDstUpper.Write(stream);
    stream.Write(kMarkEEGT, 8);
}

void KvLinkGenericTrafo::Read(KvStream& stream)
{
    // A record that turns out broken halfway must not leave new tables beside old
    // ranges (converting would then read past the tables): it is read into a fresh
    // link, whose contents this one takes over only at the end.
    KvLinkGenericTrafo fresh;
    fresh.ReadRecord(stream);
    AdoptRecord(fresh);
}

void KvLinkGenericTrafo::ReadRecord(KvStream& stream)
{
    ReadMark(stream, kMarkBEGT, "KvLinkGenericTrafo: no Link16 record", __LINE__);
    ReadLink(stream);
    // The tables give the channel counts, so a range block of another dimension is
    // refused before its values are allocated.
    KvVector srcLower, srcUpper, dstLower, dstUpper;
    srcLower.ReadStrict(stream, GetInDim());
    srcUpper.ReadStrict(stream, GetInDim());
    dstLower.ReadStrict(stream, GetOutDim());
    dstUpper.ReadStrict(stream, GetOutDim());
    // The value ranges come from the colour types of the stored ranges. A type that
    // gives no ranges of the table's channel count (a link built with explicit ranges
    // of an untyped transform) takes the stored ranges themselves; these must span
    // every channel, as the codes are scaled by upper - lower.
    unsigned long srcType = srcLower.GetType(), dstType = dstLower.GetType();
    bool typed = KvColorType::GetDim(srcType) == GetInDim() && srcType != 0 &&
                 KvColorType::GetDim(dstType) == GetOutDim() && dstType != 0;
    if (typed)
        InitColorTypes(srcType, dstType);
    else
    {
        for (int i = 0; i < GetInDim(); ++i)
            if (srcLower[i] == srcUpper[i])
                FailTrafo(19, "KvLinkGenericTrafo: source range of a channel is empty", __LINE__);
        for (int k = 0; k < GetOutDim(); ++k)
            if (dstLower[k] == dstUpper[k])
                FailTrafo(19, "KvLinkGenericTrafo: destination range of a channel is empty", __LINE__);
        InitInLutBounds(srcLower, srcUpper);
        mDstLower = dstLower;
        mDstUpper = dstUpper;
        mSrcLower16 = mSrcLower8 = srcLower;
        mSrcUpper16 = mSrcUpper8 = srcUpper;
        mDstLower16 = mDstLower8 = dstLower;
        mDstUpper16 = mDstUpper8 = dstUpper;
    }
    SetGridSize(GetInDim(), GetLinkGridPoints());
    ReadMark(stream, kMarkEEGT, "KvLinkGenericTrafo: no end of the Link16 record", __LINE__);
}

void KvLinkGenericTrafo::AdoptRecord(KvLinkGenericTrafo& fresh)
{
    // Nothing here allocates: tables are exchanged, vectors and the grid-point array
    // share the fresh link's buffers.
    SwapLink(fresh);
    InitInLutBounds(fresh.GetInLowerBounds(), fresh.GetInUpperBounds());
    mDstLower = fresh.mDstLower;
    mDstUpper = fresh.mDstUpper;
    mSrcLower16 = fresh.mSrcLower16;
    mSrcUpper16 = fresh.mSrcUpper16;
    mDstLower16 = fresh.mDstLower16;
    mDstUpper16 = fresh.mDstUpper16;
    mSrcLower8 = fresh.mSrcLower8;
    mSrcUpper8 = fresh.mSrcUpper8;
    mDstLower8 = fresh.mDstLower8;
    mDstUpper8 = fresh.mDstUpper8;
    SetGridPoints(fresh.GetGridPoints());
    KvSmartPtr<KvTrafo> a, b, c;
    {
        KvSpinLock lock(&mLock, false);
        a = std::move(mSrcTrafo);
        b = std::move(mLutTrafo);
        c = std::move(mDstTrafo);
        mHoldsTrafos.store(false);
    }
    // The record does not hold curve sets; those of a former build no longer fit.
    mInLinearization = nullptr;
    mOutLinearization = nullptr;
}

void KvLinkGenericTrafo::AdoptBuild(KvLinkGenericTrafo& fresh)
{
    AdoptRecord(fresh);
    // A lazy grid still computes nodes through the parts the fresh link holds.
    {
        KvSpinLock lock(&mLock, false);
        KvSpinLock freshLock(&fresh.mLock, false);
        mSrcTrafo = std::move(fresh.mSrcTrafo);
        mLutTrafo = std::move(fresh.mLutTrafo);
        mDstTrafo = std::move(fresh.mDstTrafo);
        mHoldsTrafos.store(fresh.mHoldsTrafos.exchange(false));
    }
    mInLinearization = std::move(fresh.mInLinearization);
    mOutLinearization = std::move(fresh.mOutLinearization);
    mGridPrefix.swap(fresh.mGridPrefix);
    mOutCurveMemo.swap(fresh.mOutCurveMemo);
}

void KvLinkGenericTrafo::Read(const KvFileSpec& fileSpec)
{
    KvFile file(fileSpec, kKvAccessRead);
    file.Open(kKvAccessRead, false, true);
    Read(file);
    file.Close();
}

void KvLinkGenericTrafo::Write(const KvFileSpec& fileSpec) const
{
    KvBuffer buffer;
    Write(buffer);
    unsigned long size = 0;
    void* data = buffer.GetBuffer(&size);
    KvReplaceFile(fileSpec, data, static_cast<long>(size));
}
