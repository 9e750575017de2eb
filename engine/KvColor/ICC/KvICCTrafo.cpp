#include "KvColor/ICC/KvICCTrafo.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvCore/KvError.h"
#include "KvMath/KvCurve.h"
#include "KvMath/KvVectorLinearization.h"

namespace
{
const double kLabIn = 256.0 / 257.0;
const double kLabOut = 257.0 / 256.0;
// A table curve within half a 16-bit step of the diagonal is the identity.
const double kUnitTolerance = 0.5 / 65535.0;

// The curve s sampled at its own sample positions through x -> s(f(x)); a curve of
// two samples is first taken at 256 positions.
KvVector ComposeInFront(const KvVector& s, double (*f)(double))
{
    KvCurveLinearization curve;
    curve.SetInterpolationCurve(s);
    const int n = s.GetDim() > 2 ? s.GetDim() : 256;
    KvVector r(n, 0);
    for (int i = 0; i < n; ++i)
        r[i] = curve.Linearize(f(static_cast<double>(i) / (n - 1)));
    return r;
}

// The curve s followed by y -> g(y), exact at the samples.
KvVector ComposeBehind(const KvVector& s, double (*g)(double))
{
    KvCurveLinearization curve;
    curve.SetInterpolationCurve(s);
    const int n = s.GetDim() > 2 ? s.GetDim() : 256;
    KvVector r(n, 0);
    for (int i = 0; i < n; ++i)
        r[i] = g(curve.Linearize(static_cast<double>(i) / (n - 1)));
    return r;
}

// Whether a curve lies within tol of the identity: no samples, a gamma within tol of
// 1, or samples each within tol of the diagonal. The curve's own identity test is
// exact (1e-8); table curves count as the identity within half a 16-bit step.
bool IsIdentityWithin(const KvCurveLinearization& curve, double tol)
{
    const KvVector s = curve.GetInterpolationCurve();
    const int n = s.GetDim();
    if (n == 0) return true;
    if (n == 1) return std::fabs(s[0] - 1.0) <= tol;
    if (n < 0) return false;
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(s[i] - static_cast<double>(i) / (n - 1)) <= tol)) return false;
    return true;
}

// n samples over 0..1 of an ICC parametric curve, clamped to 0..1. Where the power's
// base turns negative the curve is 0 (another reader of the tag does the same) instead
// of the whole curve failing; an unknown type is error 3.
KvVector SampleParametricCurve(int type, const KvVector& params, int n)
{
    if (type < 0 || type > 4) throw KvError(3, "unknown parametric curve type", __FILE__, __LINE__);
    KvVector curve(n, 0);
    for (int i = 0; i < n; ++i)
    {
        double y;
        try
        {
            y = KvCalcICCParametricCurve(type, params, static_cast<double>(i) / (n - 1));
        }
        catch (const KvError& e)
        {
            if (e.GetErr() != 51) throw;
            y = 0.0;
        }
        curve[i] = y < 0.0 ? 0.0 : (y > 1.0 ? 1.0 : y);
    }
    return curve;
}

double ScaleLabIn(double x)
{
    return x * kLabIn;
}
double ScaleLabOut(double y)
{
    return y * kLabOut;
}
double ScaleLabIn8(double y)
{
    return y * kLabIn;
}
double Reverse(double x)
{
    return 1.0 - x;
}

void CheckTag(const void* tag, int line)
{
    if (tag == nullptr) throw KvError(3, "no LUT tag", __FILE__, line);
}
} // namespace

// ---- table transforms ----

KvICCLutLinTrafo::~KvICCLutLinTrafo() = default;

KvVector KvICCLutLinTrafo::Transform(const KvVector& in)
{
    if (fUnit) return in;
    return Linearize(in);
}

bool KvICCLutLinTrafo::IsThreadSafe() const
{
    return IsExactly<KvICCLut8InputTrafo>() || IsExactly<KvICCLut16InputTrafo>() ||
           IsExactly<KvICCLut8OutputTrafo>() || IsExactly<KvICCLut16OutputTrafo>();
}

bool KvICCLutLinTrafo::isUnit(double) const
{
    return fUnit;
}

void KvICCLutLinTrafo::OptimizeLinearization()
{
    bool all = true;
    for (int c = 0; c < GetDim(); ++c)
    {
        KvCurveLinearization& curve = GetCurve(c);
        if (IsIdentityWithin(curve, kUnitTolerance))
            curve.Init();
        else
            all = false;
    }
    fUnit = all;
}

void KvICCLutLinTrafo::LoadTables(KvICCLutTag* tag, bool input)
{
    CheckTag(tag, __LINE__);
    unsigned long size = 0;
    tag->GetData(size, KvGetEndian());
    if (size == 0) throw KvError(20, "LUT tag without data", __FILE__, __LINE__);
    const bool lut8 = tag->GetType() == 'mft1';
    const int channels = input ? tag->GetInDim() : tag->GetOutDim();
    const int entries = input ? tag->GetInLutLen() : tag->GetOutLutLen();
    // A table of one entry would read as a gamma curve: refused (10), naming the tag.
    KvRefuseUnusableTag(*tag, nullptr);
    if (entries < 2) throw KvError(31, "LUT table of fewer than 2 entries", __FILE__, __LINE__);
    SetDim(channels);
    KvMatrix table(channels, entries);
    std::vector<unsigned short> words(static_cast<size_t>(channels) + 1);
    std::vector<unsigned char> bytes(static_cast<size_t>(channels) + 1);
    for (int k = 0; k < entries; ++k)
    {
        if (lut8)
            input ? tag->GetSetInBytes(k, bytes.data(), false)
                  : tag->GetSetOutBytes(k, bytes.data(), false);
        else
            input ? tag->GetSetInWords(k, words.data(), false)
                  : tag->GetSetOutWords(k, words.data(), false);
        for (int c = 0; c < channels; ++c)
            table.Value(c, k) = lut8 ? bytes[c] / 255.0 : words[c] / 65535.0;
    }
    for (int c = 0; c < channels; ++c)
        GetCurve(c).SetInterpolationCurve(table.GetRowVector(c));
}

void KvICCLut8InputTrafo::SetTag(KvICCLutTag* tag, unsigned long colourType)
{
    LoadTables(tag, true);
    if (colourType == 'GRAY' && GetDim() > 0)
        GetCurve(0).SetInterpolationCurve(
            ComposeInFront(GetCurve(0).GetInterpolationCurve(), Reverse));
    OptimizeLinearization();
}

void KvICCLut16InputTrafo::SetTag(KvICCLutTag* tag, unsigned long colourType)
{
    LoadTables(tag, true);
    if (GetDim() > 0)
    {
        KvCurveLinearization& c0 = GetCurve(0);
        if (colourType == 'Lab ')
            c0.SetInterpolationCurve(ComposeInFront(c0.GetInterpolationCurve(), ScaleLabIn));
        else if (colourType == 'GRAY')
            c0.SetInterpolationCurve(ComposeInFront(c0.GetInterpolationCurve(), Reverse));
    }
    OptimizeLinearization();
}

void KvICCLut8OutputTrafo::SetTag(KvICCLutTag* tag, unsigned long colourType)
{
    LoadTables(tag, false);
    if (colourType == 'Lab ')
    {
        for (int c = 1; c <= 2 && c < GetDim(); ++c)
            GetCurve(c).SetInterpolationCurve(
                ComposeBehind(GetCurve(c).GetInterpolationCurve(), ScaleLabIn8));
    }
    else if (colourType == 'GRAY' && GetDim() > 0)
        GetCurve(0).SetInterpolationCurve(
            ComposeBehind(GetCurve(0).GetInterpolationCurve(), Reverse));
    OptimizeLinearization();
}

void KvICCLut16OutputTrafo::SetTag(KvICCLutTag* tag, unsigned long colourType)
{
    LoadTables(tag, false);
    if (GetDim() > 0)
    {
        KvCurveLinearization& c0 = GetCurve(0);
        if (colourType == 'Lab ')
            c0.SetInterpolationCurve(ComposeBehind(c0.GetInterpolationCurve(), ScaleLabOut));
        else if (colourType == 'GRAY')
            c0.SetInterpolationCurve(ComposeBehind(c0.GetInterpolationCurve(), Reverse));
    }
    OptimizeLinearization();
}

// ---- matrix of 'mft1' / 'mft2' ----

KvICCLutMatrixTrafo::KvICCLutMatrixTrafo() : fMatrix(3, 3)
{
    fMatrix.Unit();
}

KvICCLutMatrixTrafo::~KvICCLutMatrixTrafo() = default;

KvVector KvICCLutMatrixTrafo::Transform(const KvVector& in)
{
    if (in.GetDim() != 3)
        throw KvError(23, "the LUT matrix takes three channels", __FILE__, __LINE__);
    KvVector r = fMatrix * in;
    r.SetType(in.GetType());
    return r;
}

int KvICCLutMatrixTrafo::GetProperty(int index)
{
    if (index != kPropChannelWise) return KvTrafo::GetProperty(index);
    int p = KvTrafo::GetProperty(index);
    if (p == -1)
    {
        p = fMatrix.IsDiagonal(1e-8) ? 1 : 0;
        SetProperty(index, p);
    }
    return p;
}

bool KvICCLutMatrixTrafo::isUnit() const
{
    return fMatrix.IsUnit(1e-8);
}

void KvICCLutMatrixTrafo::LoadMatrix(KvICCLutTag* tag)
{
    CheckTag(tag, __LINE__);
    unsigned long size = 0;
    tag->GetData(size, KvGetEndian());
    if (size == 0) throw KvError(20, "LUT tag without data", __FILE__, __LINE__);
    long m[9];
    tag->GetFixedMatrix(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            fMatrix(r, c) = m[3 * r + c] / 65536.0;
    SetProperty(kPropChannelWise, -1);
}

// ---- CLUT of 'mft1' / 'mft2' ----

namespace
{
// The evaluation both tag-bound CLUT transforms share: the grid interpolation of the
// base over in channels, typed as normalised values of out channels.
KvVector ClutTransform(KvLutTrafo& lut, bool tagged, int in, int out, const KvVector& x)
{
    if (!tagged) throw KvError(20, "CLUT transform without a tag", __FILE__, __LINE__);
    if (x.GetDim() != in)
        throw KvError(23, "input channels differ from the CLUT", __FILE__, __LINE__);
    KvVector r = lut.KvLutTrafo::Transform(x);
    r.SetType(KvColorType::Dim2NormSpace(out));
    return r;
}
} // namespace

namespace
{
const int kFastOutputs = 15;
const int kFastCorners = 256;
const int kInlineCorners = 256;
// Room for the corners of a simplex of up to 30 inputs, split along black.
const int kSimplexCorners = 64;

// The weighted corner sum of 16-bit CLUT values: corner 0 always, later corners only
// with a weight other than 0, each output accumulated in corner order. The sums live
// in locals (the tag's bytes may not alias them) and go to r once; Out > 0 fixes the
// output count at compile time so that the sums stay in registers.
template <int Out>
void CornerSum16(const unsigned char* values, long nodes, int out, long ref, int n,
                 const long* strides, const double* weights, int m, KvVector& r)
{
    const int outs = Out > 0 ? Out : out;
    long offsets[kFastCorners];
    offsets[0] = 0;
    for (int i = 1; i < m; ++i)
    {
        // Corner i is corner i without its lowest bit plus that bit's step.
        const int low = i & -i;
        const int bit = __builtin_ctz(static_cast<unsigned>(low));
        const int k = n - 1 - bit;
        offsets[i] = offsets[i ^ low] + (k >= 0 ? strides[k] : 0);
    }
    // Corner 0 always (m >= 1), setting the sums; the others add to them.
    double acc[Out > 0 ? Out : kFastOutputs] = {};
    for (int i = 0; i < m; ++i)
    {
        const double wi = weights[i];
        if (i > 0 && wi == 0.0) continue;
        const long node = static_cast<int>(ref + offsets[i]);
        if (node < 0 || node >= nodes)
            throw KvError(7, "CLUT node out of range", __FILE__, __LINE__);
        const unsigned char* q = values + static_cast<unsigned long>(node) * outs * 2;
        unsigned short words[Out > 0 ? Out : kFastOutputs];
        std::memcpy(words, q, 2 * static_cast<size_t>(outs)); // host order
        if (i == 0)
            for (int c = 0; c < outs; ++c)
                acc[c] = (words[c] / 65535.0) * wi;
        else
            for (int c = 0; c < outs; ++c)
                acc[c] += (words[c] / 65535.0) * wi;
    }
    for (int c = 0; c < outs; ++c)
        r.Value(c) = acc[c];
}

void CornerSum16(const unsigned char* values, long nodes, int out, long ref, int n,
                 const long* strides, const double* w, int m, KvVector& r)
{
    switch (out)
    {
    case 3:
        return CornerSum16<3>(values, nodes, out, ref, n, strides, w, m, r);
    case 4:
        return CornerSum16<4>(values, nodes, out, ref, n, strides, w, m, r);
    default:
        return CornerSum16<0>(values, nodes, out, ref, n, strides, w, m, r);
    }
}
} // namespace

KvICCLutLutTrafo::KvICCLutLutTrafo() : KvLutTrafo(KvHyperSquareWeights::kTriangleLinearForBlack) {}

KvICCLutLutTrafo::~KvICCLutLutTrafo() = default;

int KvICCLutLutTrafo::GetSrcDim() const
{
    return fTag.Get() != nullptr ? fIn : KvLutTrafo::GetSrcDim();
}

int KvICCLutLutTrafo::GetDstDim(int srcDim) const
{
    return fTag.Get() != nullptr ? fOut : KvLutTrafo::GetDstDim(srcDim);
}

unsigned long KvICCLutLutTrafo::GetSrcType() const
{
    return KvColorType::Dim2NormSpace(GetSrcDim());
}

unsigned long KvICCLutLutTrafo::GetDstType(unsigned long srcType) const
{
    return KvColorType::Dim2NormSpace(GetDstDim(KvColorType::GetDim(srcType)));
}

bool KvICCLutLutTrafo::IsThreadSafe() const
{
    return (IsExactly<KvICCLutLutTrafo>() || IsExactly<KvICCLut8LutTrafo>() ||
            IsExactly<KvICCLut16LutTrafo>()) &&
           fTag.Get() != nullptr && fTag->ReadsInPlace() && !fTag->IsFilling();
}

KvVector KvICCLutLutTrafo::Transform(const KvVector& in)
{
    if (fTag.Get() == nullptr || in.GetDim() != fIn)
        return ClutTransform(*this, fTag.Get() != nullptr, fIn, fOut, in);
    int out = 0, bytes = 0;
    long nodes = 0;
    const unsigned char* values = fTag->GetLutValues(out, nodes, bytes);
    if (values == nullptr) return ClutTransform(*this, true, fIn, fOut, in);

    if (GetGridPoints().GetCount() > 31) return ClutTransform(*this, true, fIn, fOut, in);

    // The weighted sum of the cell's corners read straight from the tag's data: the
    // same products and sums, in the same order, as the generic weight interpolation
    // over GetLutDstVector, without a vector per corner.
    // The weights in a buffer of the caller's up to kInlineCorners of them (grids of
    // up to 8 inputs), in a vector beyond.
    long ref = 0;
    double corners[kInlineCorners];
    KvVector wStore;
    const double* w = corners;
    // A wider cell than the buffer holds: a simplex method weighs only the corners of
    // the colour's simplex (corner 0 first, the others ascending, as the full list
    // reads them), so only those are listed instead of 2^n weights mostly 0.
    int simplexCorners[kSimplexCorners];
    const int* corner = nullptr;
    int m = CalcWeightsInto(in, ref, corners, kInlineCorners);
    if (m < 0)
    {
        m = CalcSimplexWeightsInto(in, ref, simplexCorners, corners, kSimplexCorners);
        if (m > 0) corner = simplexCorners;
    }
    if (m < 0)
    {
        wStore = CalcWeights(in, ref);
        m = wStore.GetDim();
        w = wStore.Buffer();
    }
    if (m == 0) throw KvError(7, "no weights", __FILE__, __LINE__);
    KvVector r(out, KvColorType::Dim2NormSpace(fOut), KvVector::Unfilled());
    // Node offsets of the corners as IndexToLutIndex forms them: corner bit n - 1 - k
    // steps along input k, the last input varying fastest.
    const KvArray<int>& points = GetGridPoints();
    const int n = points.GetCount();
    long strides[32];
    long step = 1;
    for (int k = n - 1; k >= 0; --k)
    {
        strides[k] = step;
        step *= points[k];
    }
    if (bytes == 2 && out <= kFastOutputs && m <= kFastCorners && corner == nullptr)
    {
        CornerSum16(values, nodes, out, ref, n, strides, w, m, r);
        return r;
    }
    for (int i = 0; i < m; ++i)
    {
        const double wi = w[i];
        if (i > 0 && wi == 0.0) continue;
        const int bitsOf = corner != nullptr ? corner[i] : i;
        long d = 0;
        for (int k = 0; k < n; ++k)
            if ((bitsOf >> (n - 1 - k)) & 1) d += strides[k];
        const long node = static_cast<int>(ref + d);
        if (node < 0 || node >= nodes)
            throw KvError(7, "CLUT node out of range", __FILE__, __LINE__);
        const unsigned char* q = values + static_cast<unsigned long>(node) * out * bytes;
        for (int c = 0; c < out; ++c)
        {
            double v;
            if (bytes == 1)
                v = q[c] / 255.0;
            else
            {
                unsigned short word; // host order, as KvICCGet16 reads it
                std::memcpy(&word, q + 2 * c, 2);
                v = word / 65535.0;
            }
            if (i == 0)
                r.Value(c) = v * w[0];
            else
                r.Value(c) += v * wi;
        }
    }
    return r;
}

KvVector KvICCLutLutTrafo::GetLutDstVector(long node)
{
    if (fTag.Get() == nullptr)
        throw KvError(20, "CLUT transform without a tag", __FILE__, __LINE__);
    return fTag->GetLutVector(node);
}

void KvICCLutLutTrafo::SetLutDstVector(long node, const KvVector& y)
{
    if (fTag.Get() != nullptr) fTag->SetLutVector(node, y);
}

int KvICCLutLutTrafo::GetProperty(int index)
{
    if (index != kPropChannelWise) return KvLutTrafo::GetProperty(index);
    int p = KvLutTrafo::GetProperty(index);
    if (p == -1)
    {
        if (fTag.Get() == nullptr) return -1;
        p = CalcChannelWiseProperty(fIn) ? 1 : 0;
        SetProperty(index, p);
    }
    return p;
}

void KvICCLutLutTrafo::SetTag(KvICCLutTag* tag)
{
    fTag.Set(tag, false);
    SetProperty(kPropChannelWise, -1);
    fIn = fOut = 0;
    if (tag == nullptr) return;
    unsigned long size = 0;
    tag->GetData(size, KvGetEndian());
    if (size == 0)
    {
        fTag.Set(nullptr, false);
        throw KvError(20, "LUT tag without data", __FILE__, __LINE__);
    }
    // Checks the whole layout against the data (error 31) before the grid is used, and
    // keeps it for the readers per colour.
    tag->KeepLayout();
    // A table of no grid (clutPoints 0 or 1) has no node to read: refused (10), naming
    // the tag, instead of failing on its first node.
    try
    {
        KvRefuseUnusableTag(*tag, nullptr);
    }
    catch (const KvError&)
    {
        fTag.Set(nullptr, false);
        throw;
    }
    tag->GetLutVector(0);
    fIn = tag->GetInDim();
    fOut = tag->GetOutDim();
    if (fIn < 1 || fIn > 15 || fOut < 1 || fOut > 15)
    {
        fTag.Set(nullptr, false);
        fIn = fOut = 0;
        throw KvError(31, "CLUT channel count outside 1..15", __FILE__, __LINE__);
    }
    SetGridPoints(KvArray<int>(fIn, tag->GetGridSize()));
}

bool KvICCLutLutTrafo::CalcChannelWiseProperty(int n)
{
    if (n < 1) return true;
    const KvArray<int>& points = GetGridPoints();
    if (points.GetCount() != n) return false;
    for (int j = 0; j < n; ++j)
        if (points[j] != 2) return false;
    for (long k = 0; k < (1l << n); ++k)
    {
        KvVector corner(n, KvColorType::Dim2NormSpace(n));
        for (int j = 0; j < n; ++j)
            corner[j] = (k >> (n - 1 - j)) & 1 ? 1.0 : 0.0;
        KvVector y = Transform(corner);
        if (y.GetDim() != n) return false;
        for (int j = 0; j < n; ++j)
            if (y[j] != corner[j]) return false;
    }
    return true;
}

// ---- curve sets of 'mAB ' / 'mBA ' ----

KvICCLinTrafo::~KvICCLinTrafo() = default;

void KvICCLinTrafo::SetTags(const KvArray<KvICCTag*>& curves)
{
    SetDim(curves.GetCount());
    for (int c = 0; c < curves.GetCount(); ++c)
    {
        KvICCTag* tag = curves[c];
        if (auto* curve = dynamic_cast<KvICCCurveTag*>(tag))
        {
            KvVector v;
            curve->GetCurve(v, 0.0, 1.0);
            GetCurve(c).SetInterpolationCurve(v);
        }
        else if (auto* para = dynamic_cast<KvICCParametricCurveTag*>(tag))
        {
            int type = 0;
            KvVector params;
            para->GetParams(type, params);
            GetCurve(c).SetInterpolationCurve(SampleParametricCurve(type, params, 32768));
        }
        else
            throw KvError(32, "curve set member is neither 'curv' nor 'para'", __FILE__, __LINE__);
    }
}

// ---- CLUT of 'mAB ' / 'mBA ' ----

KvICC4LutLutTrafo::KvICC4LutLutTrafo() : KvLutTrafo(KvHyperSquareWeights::kTriangleLinearForBlack)
{
}

KvICC4LutLutTrafo::~KvICC4LutLutTrafo() = default;

int KvICC4LutLutTrafo::GetSrcDim() const
{
    return fTag.Get() != nullptr ? fIn : KvLutTrafo::GetSrcDim();
}

int KvICC4LutLutTrafo::GetDstDim(int srcDim) const
{
    return fTag.Get() != nullptr ? fOut : KvLutTrafo::GetDstDim(srcDim);
}

unsigned long KvICC4LutLutTrafo::GetSrcType() const
{
    return KvColorType::Dim2NormSpace(GetSrcDim());
}

unsigned long KvICC4LutLutTrafo::GetDstType(unsigned long srcType) const
{
    return KvColorType::Dim2NormSpace(GetDstDim(KvColorType::GetDim(srcType)));
}

KvVector KvICC4LutLutTrafo::Transform(const KvVector& in)
{
    return ClutTransform(*this, fTag.Get() != nullptr, fIn, fOut, in);
}

KvVector KvICC4LutLutTrafo::GetLutDstVector(long node)
{
    if (fTag.Get() == nullptr)
        throw KvError(20, "CLUT transform without a tag", __FILE__, __LINE__);
    KvCLUT clut = fTag->GetCLUT();
    KvVector v(clut.GetOutDim(), KvColorType::Dim2NormSpace(clut.GetOutDim()));
    clut.GetVector(static_cast<int>(node), v);
    return v;
}

void KvICC4LutLutTrafo::SetLutDstVector(long node, const KvVector& y)
{
    if (fTag.Get() == nullptr) return;
    fTag->GetCLUT().SetVector(static_cast<int>(node), y);
}

void KvICC4LutLutTrafo::SetTag(KvICC4LutTag* tag)
{
    fTag.Set(tag, false);
    fIn = fOut = 0;
    if (tag == nullptr) return;
    KvCLUT clut = tag->GetCLUT();
    fIn = clut.GetInDim();
    fOut = clut.GetOutDim();
    SetGridPoints(clut.GetGridPoints());
}

// ---- matrix of 'mAB ' / 'mBA ' ----

KvICC4LutMatrixTrafo::KvICC4LutMatrixTrafo() : fMatrix(3, 3), fOffset(3, 0)
{
    fMatrix.Unit();
    fOffset.Fill(0.0);
}

KvICC4LutMatrixTrafo::~KvICC4LutMatrixTrafo() = default;

void KvICC4LutMatrixTrafo::SetTag(KvICC4LutTag& tag)
{
    KvArray<long> m = tag.GetMatrix();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            fMatrix(r, c) = m[3 * r + c] / 65536.0;
        fOffset[r] = m[9 + r] / 65536.0;
    }
}

KvVector KvICC4LutMatrixTrafo::Transform(const KvVector& in)
{
    if (in.GetDim() != 3) throw KvError(23, "the matrix takes three channels", __FILE__, __LINE__);
    KvVector r = fMatrix * in;
    for (int k = 0; k < 3; ++k)
    {
        const double v = r[k] + fOffset[k];
        r[k] = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    }
    r.SetType(in.GetType());
    return r;
}

// ---- gray TRC ----

KvGrayTRCTrafo::KvGrayTRCTrafo() : fLin(new KvColorLinearization('GRAY'), true) {}

KvGrayTRCTrafo::~KvGrayTRCTrafo() = default;

int KvGrayTRCTrafo::GetSrcDim() const
{
    return KvColorType::GetDim(fSrcType);
}

int KvGrayTRCTrafo::GetDstDim(int) const
{
    return KvColorType::GetDim(fDstType);
}

KvVector KvGrayTRCTrafo::Transform(const KvVector& in)
{
    KvVector v(in);
    if (KvColorType::IsColorSpace(v.GetType()) && !KvColorType::IsNormColorSpace(v.GetType()))
    {
        v = KvColorConversion(fSrcType, v);
        v = KvColorTrafo::Any2Norm(v);
    }
    if (v.GetDim() < 1) throw KvError(23, "no channel to convert", __FILE__, __LINE__);
    if (fSrcType == 'GRAY')
    {
        const double g = 1.0 - v[0];
        const double y = fLin->KvVectorLinearization::Linearize(KvVector(1, 'nm01', g))[0];
        if (fDstType == 'XYZ ') return KvVector(3, 'XYZ ', y * 96.42, y * 100.0, y * 82.49);
        return KvVector(3, 'Lab ', y * 100.0, 0.0, 0.0);
    }
    double x;
    if (fSrcType == 'XYZ ')
    {
        if (v.GetDim() < 2) throw KvError(23, "no Y channel", __FILE__, __LINE__);
        x = 2.0 * v[1];
    }
    else
        x = v[0];
    const double r = fLin->KvVectorLinearization::DeLinearize(KvVector(1, 'nm01', x))[0];
    return KvColorTrafo::Norm2Any(KvVector(1, 'nm01', 1.0 - r), 'GRAY');
}

// ---- Lab adapter ----

KvAdaptICC4LabNorm::KvAdaptICC4LabNorm(bool toICC4)
    : KvColorTrafo('nm03', 'nm03'), fFactor(toICC4 ? 256.0 / 255.0 : 256.0 / 257.0)
{
}

KvAdaptICC4LabNorm::~KvAdaptICC4LabNorm() = default;

KvVector KvAdaptICC4LabNorm::Transform(const KvVector& in)
{
    KvVector r(in);
    for (int c = 1; c <= 2 && c < r.GetDim(); ++c)
        r[c] *= fFactor;
    return r;
}
