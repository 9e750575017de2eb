/*
 * Small transforms that can stand alone or inside a chain: a matrix product, a forced dimension
 * and type, a channel reordering, a clamp and a base for blending two transforms. A search through
 * nested chains and a probe for the shape of a transform's output path stand beside them. Every
 * class here overrides Transform, which takes a colour and returns a new one. Settings are stored
 * in the object and read at each call, so a setter takes effect from the next Transform on.
 */
#include "KvMath/KvTrafoTools.h"

#include <algorithm>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvData/KvArrayOfNumbers.h"
#include "KvMath/KvTrafoList.h"

namespace
{
// Highest channel count a channel order addresses.
constexpr int kMaxChannels = 1 << 16;

// The caller passes its own line, so the error points at the failed check and not at this helper.
[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}
} // namespace

KvTrafo* FindTrafoType(KvTrafo* t, const char* typeName)
{
    if (t == nullptr || typeName == nullptr) return nullptr;
    if (t->Cast(typeName) != nullptr) return t;
    // t itself was tested above, so a search for KvTrafoList yields the outermost chain. Members
    // may be chains again; the recursion descends into them, and its null test covers a null
    // member.
    KvTrafoList* list = static_cast<KvTrafoList*>(t->Cast("KvTrafoList"));
    if (list == nullptr) return nullptr;
    for (int i = 0; i < list->Size(); ++i)
        if (KvTrafo* found = FindTrafoType(list->GetTrafo(i), typeName)) return found;
    return nullptr;
}

KvVector KvTrafoTools::CalcTrafoCurve(KvTrafo& t, const KvVector& a, const KvVector& b, int n)
{
    if (n <= 0) return KvVector();
    const KvVector ta = t.Transform(a);
    const KvVector tb = t.Transform(b);
    KvVector result(n, 0);
    result.Fill(0.0);
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n - 1 puts the last sample on b: n = 5 gives 0, 0.25, 0.5, 0.75 and 1. For n
        // = 1 the divisor would be 0.
        const double s = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
        const KvVector p = (1 - s) * a + s * b;
        const KvVector q = t.Transform(p);
        const double da = q.Distance(ta);
        const double db = q.Distance(tb);
        // Distances of 3 to T(a) and 1 to T(b) give 0.75. If both are 0, the test avoids 0/0 and
        // the value from Fill stays.
        if (da + db > 0) result.Value(i) = da / (da + db);
    }
    return result;
}

// --- KvMatrixTrafo -----------------------------------------------------------

KvMatrixTrafo::KvMatrixTrafo(const KvMatrix& m) : fMatrix(m) {}

KvMatrix KvMatrixTrafo::GetMatrix() const
{
    return fMatrix;
}

void KvMatrixTrafo::SetMatrix(const KvMatrix& m)
{
    fMatrix = m;
}

int KvMatrixTrafo::GetSrcDim() const
{
    return fMatrix.Width();
}

int KvMatrixTrafo::GetDstDim(int) const
{
    return fMatrix.Height();
}

unsigned long KvMatrixTrafo::GetSrcType() const
{
    return 0;
}

unsigned long KvMatrixTrafo::GetDstType(unsigned long) const
{
    return fMatrix.GetType();
}

KvVector KvMatrixTrafo::Transform(const KvVector& in)
{
    if (fMatrix.Width() < 1) return in;
    return fMatrix * in;
}

// --- KvSetDimTypeTrafo -------------------------------------------------------

KvSetDimTypeTrafo::KvSetDimTypeTrafo(int dim, unsigned long type) : fDim(dim), fType(type) {}

int KvSetDimTypeTrafo::GetDstDim(int) const
{
    return fDim;
}

unsigned long KvSetDimTypeTrafo::GetDstType(unsigned long) const
{
    return fType;
}

KvVector KvSetDimTypeTrafo::Transform(const KvVector& in)
{
    KvVector out(in);
    if (out.GetDim() == fDim && out.GetType() == fType) return out;
    out.SetDim(fDim);
    out.SetType(fType);
    return out;
}

int KvSetDimTypeTrafo::GetProperty(int index)
{
    if (index != kPropChannelWise) return KvTrafo::GetProperty(index);
    // A negative stored value counts as not set and is replaced by 1 at the first query; a value
    // of 0 or more set earlier is kept. The qualified base calls keep this override from calling
    // itself.
    if (KvTrafo::GetProperty(index) < 0) SetProperty(index, 1);
    return KvTrafo::GetProperty(index);
}

// --- KvChannelOrderTrafo -----------------------------------------------------

KvChannelOrderTrafo::KvChannelOrderTrafo() = default;

void KvChannelOrderTrafo::Connect(int index, int channel)
{
    // A colour has far fewer channels; the bound keeps a stray number in an order
    // text from allocating gigabytes.
    if (index < 0 || channel < 0 || index >= kMaxChannels || channel >= kMaxChannels)
        Fail(kIndexError, __LINE__, "channel out of range");
    // The range test has to come first, since adding 1 to the largest int would overflow.
    // Connect(0, 2) on an empty order gives 2,1,2; Connect(2, 0) then completes the swap as 2,1,0.
    const int needed = std::max(index, channel) + 1;
    if (needed > fOrder.GetCount())
    {
        const int old = fOrder.GetCount();
        fOrder.ReSize(needed);
        for (int k = old; k < needed; ++k)
            fOrder[k] = k;
    }
    fOrder[index] = channel;
}

void KvChannelOrderTrafo::InitByString(const KvString& text)
{
    const KvArrayOfLong values(text);
    Init();
    fOrder.ReSize(values.GetCount());
    for (int i = 0; i < values.GetCount(); ++i)
        fOrder[i] = i;
    for (int i = 0; i < values.GetCount(); ++i)
    {
        const long v = values[i];
        // The test is made on the long, because the cast to int could turn a huge number into a
        // valid channel.
        if (v < 0 || v >= kMaxChannels) Fail(kIndexError, __LINE__, "channel out of range");
        Connect(i, static_cast<int>(v));
    }
    // Connect may have grown the order beyond the numbers in the text: "3" becomes 3,1,2,3 and is
    // cut back to the single entry 3.
    Optimize();
}

void KvChannelOrderTrafo::Optimize()
{
    // The count is tested before Back, as a pure identity order shrinks to nothing. The order
    // 1,0,2,3 becomes 1,0.
    while (fOrder.GetCount() > 0 && fOrder.Back() == fOrder.GetCount() - 1)
        fOrder.RmvBack();
}

void KvChannelOrderTrafo::Init()
{
    fOrder.Clear();
}

int KvChannelOrderTrafo::GetCount() const
{
    return fOrder.GetCount();
}

int KvChannelOrderTrafo::GetEntry(int index) const
{
    return fOrder[index];
}

void KvChannelOrderTrafo::ToggleMode()
{
    fGather = !fGather;
}

KvVector KvChannelOrderTrafo::Transform(const KvVector& in)
{
    KvVector out(in);
    // Entries beyond the colour's dimension are skipped. This bounds k only, not the channel an
    // entry names.
    const int m = std::min(fOrder.GetCount(), in.GetDim());
    for (int k = 0; k < m; ++k)
    {
        // Reading from in and not from out lets channels swap without a temporary. Order 1,2,0
        // turns (5,6,7) into (6,7,5) when gathering and (7,5,6) when scattering. If two entries
        // name the same channel, scattering keeps the later one.
        if (fGather)
            out[k] = in[fOrder[k]];
        else
            out[fOrder[k]] = in[k];
    }
    return out;
}

// --- KvLimitTrafo ------------------------------------------------------------

KvLimitTrafo::KvLimitTrafo() = default;

void KvLimitTrafo::SetLimits(const KvVector& minimum, const KvVector& maximum)
{
    fMinimum = minimum;
    fMaximum = maximum;
}

KvVector KvLimitTrafo::Transform(const KvVector& in)
{
    KvVector out(in);
    out.Limit(fMinimum, fMaximum);
    return out;
}

// --- KvMergeTrafo ------------------------------------------------------------

KvMergeTrafo::KvMergeTrafo(KvTrafo* first, KvTrafo* second, bool adopt, double factor)
    : fFactor(factor)
{
    fFirst.Set(first, adopt);
    fSecond.Set(second, adopt);
}

KvMergeTrafo::~KvMergeTrafo() = default;

void KvMergeTrafo::SetTrafo1(KvTrafo* t, bool adopt)
{
    fFirst.Set(t, adopt);
}

void KvMergeTrafo::SetTrafo2(KvTrafo* t, bool adopt)
{
    fSecond.Set(t, adopt);
}

KvTrafo* KvMergeTrafo::GetTrafo1() const
{
    return fFirst.Get();
}

KvTrafo* KvMergeTrafo::GetTrafo2() const
{
    return fSecond.Get();
}

void KvMergeTrafo::SetFactor(double factor)
{
    fFactor = factor;
}

double KvMergeTrafo::GetFactor()
{
    return fFactor;
}

// Reads the field and not GetFactor(), so a subclass that overrides GetFactor has to override this
// too if both should agree.
double KvMergeTrafo::CalcMergeFactor(const KvVector&)
{
    return fFactor;
}

// Works on the stored pointers, so overriding GetTrafo1 or GetTrafo2 does not change which
// transform answers.
KvTrafo* KvMergeTrafo::Answering() const
{
    return fFirst ? fFirst.Get() : fSecond.Get();
}

int KvMergeTrafo::GetSrcDim() const
{
    const KvTrafo* t = Answering();
    return t ? t->GetSrcDim() : KvTrafo::GetSrcDim();
}

int KvMergeTrafo::GetDstDim(int srcDim) const
{
    const KvTrafo* t = Answering();
    return t ? t->GetDstDim(srcDim) : KvTrafo::GetDstDim(srcDim);
}

unsigned long KvMergeTrafo::GetSrcType() const
{
    const KvTrafo* t = Answering();
    return t ? t->GetSrcType() : KvTrafo::GetSrcType();
}

unsigned long KvMergeTrafo::GetDstType(unsigned long srcType) const
{
    const KvTrafo* t = Answering();
    return t ? t->GetDstType(srcType) : KvTrafo::GetDstType(srcType);
}

// Neither the factor nor, when both are set, the second transform has any influence here.
KvVector KvMergeTrafo::Transform(const KvVector& in)
{
    KvTrafo* t = Answering();
    return t ? t->Transform(in) : in;
}
