/*
 * Keeps one curve per channel in fCurves and applies, inverts, chains, reads and writes them as a
 * set; the array's length is the dimension on both the input and the output side. Transform checks
 * its input and then calls the virtual Linearize, so an object bound to a colour type takes the
 * normalising route without a Transform of its own. That route maps channels into 0..1 by the
 * vector's own type, runs the same curves and maps back. SetDim, SetType or SetString fixes the
 * number of curves and so comes before curving.
 */
#include "KvMath/KvVectorLinearization.h"

#include <cmath>
#include <vector>

#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"
#include "KvMath/KvVector.h"

namespace
{
// SetString tells the two text forms apart by looking for this character at index 1; any other
// character there means the equal split.
constexpr char kSeparator = ';';
} // namespace

// --- KvVectorLinearization ---------------------------------------------------

KvVectorLinearization::KvVectorLinearization() = default;
KvVectorLinearization::~KvVectorLinearization() = default;

int KvVectorLinearization::GetSrcDim() const
{
    return GetDim();
}

int KvVectorLinearization::GetDstDim(int) const
{
    return GetDim();
}

KvVector KvVectorLinearization::Transform(const KvVector& v)
{
    // A curve would answer an infinite value with its end and a NaN with an index error;
    // neither is a value the curves can place.
    for (int i = 0; i < v.GetDim(); ++i)
        if (!std::isfinite(v.Value(i)))
            throw KvError(kArgErr, "curve input that is not a finite number", __FILE__, __LINE__);
    return Linearize(v);
}

int KvVectorLinearization::GetProperty(int index)
{
    // A stored value other than -1 is returned as it is; on -1 the query itself stores 1 first and
    // then reads again.
    if (index == kPropChannelWise && KvTrafo::GetProperty(index) == -1)
        SetProperty(kPropChannelWise, 1);
    return KvTrafo::GetProperty(index);
}

void KvVectorLinearization::Init()
{
    for (int i = 0; i < fCurves.GetCount(); ++i)
        fCurves[i].Init();
}

bool KvVectorLinearization::isUnit(double tol) const
{
    for (const KvCurveLinearization& c : fCurves)
        if (!c.isUnit(tol)) return false;
    return true;
}

KvVector KvVectorLinearization::Linearize(const KvVector& v) const
{
    // Starting from a copy carries the type and the components without a curve over: with three
    // curves and four components, component 3 leaves as it came.
    KvVector r(v);
    for (int i = 0; i < fCurves.GetCount(); ++i)
        r[i] = fCurves[i].Linearize(v[i]);
    return r;
}

KvVector KvVectorLinearization::DeLinearize(const KvVector& v) const
{
    KvVector r(v);
    for (int i = 0; i < fCurves.GetCount(); ++i)
        r[i] = fCurves[i].DeLinearize(v[i]);
    return r;
}

void KvVectorLinearization::Invert()
{
    // Channels of one curve (the three tone curves of many RGB profiles) share one
    // inversion: the inverse depends on the curve's samples only.
    const int n = fCurves.GetCount();
    // Samples as they were before this call. Earlier entries of fCurves are already inverted when
    // curve i is looked at, so comparing with those would miss equal originals.
    std::vector<KvVector> before;
    before.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        before.push_back(fCurves[i].GetInterpolationCurve());
        const KvVector& curve = before.back();
        int same = -1;
        for (int j = 0; j < i && same < 0; ++j)
        {
            // operator== compares the samples bit for bit.
            const KvVector& other = before[static_cast<size_t>(j)];
            if (other.GetType() == curve.GetType() && other == curve) same = j;
        }
        // The match lies before i, so its inversion is done and can be copied. For curves A, B, A
        // the third finds index 0 and takes over the inverted A.
        if (same >= 0)
            fCurves[i] = fCurves[same];
        else
            fCurves[i].Invert();
    }
}

void KvVectorLinearization::SetDim(int n)
{
    fCurves.ReSize(n < 0 ? 0 : n);
}

int KvVectorLinearization::GetDim() const
{
    return fCurves.GetCount();
}

void KvVectorLinearization::SetCurves(double g)
{
    for (int i = 0; i < fCurves.GetCount(); ++i)
        fCurves[i].SetCurve(g);
}

KvString KvVectorLinearization::GetString(const char* format) const
{
    int n = fCurves.GetCount();
    std::vector<KvString> texts;
    bool sameLength = true;
    for (int i = 0; i < n; ++i)
    {
        texts.push_back(fCurves[i].GetString(format));
        if (texts[i].length() != texts[0].length()) sameLength = false;
    }
    KvString text;
    // The count is one character, '3' for three curves and '<' for twelve. SetString reads it as a
    // signed char, so counts up to 79 come back.
    text += static_cast<char>('0' + n);
    // Texts of one length split apart by their count alone; others need separators.
    text += sameLength ? ' ' : kSeparator;
    for (int i = 0; i < n; ++i)
    {
        // The separator after the count already opens the first text: "ab" and "c" give "2;ab;c".
        if (!sameLength && i > 0) text += kSeparator;
        text += texts[i];
    }
    return text;
}

void KvVectorLinearization::SetString(const KvString& text)
{
    long length = text.length();
    if (length == 0)
    {
        SetDim(0);
        return;
    }
    const char* s = text.c_str();
    int n = static_cast<signed char>(s[0]) - '0';
    if (n <= 0) throw KvError(kArgErr, "linearization text without curves", __FILE__, __LINE__);
    // The curves are read into a new array, so that a refused text changes nothing.
    KvArray<KvCurveLinearization> curves(n);
    if (length >= 2 && s[1] == kSeparator)
    {
        long start = 2;
        int i = 0;
        // Runs to length itself, so that the end of the text closes the last curve text just as a
        // separator would.
        for (long pos = 2; pos <= length; ++pos)
        {
            if (pos < length && s[pos] != kSeparator) continue;
            if (i >= n) break;
            curves[i++].SetString(KvString(s + start, pos - start));
            start = pos + 1;
        }
        // After exactly n texts start is length + 1. "2;ab;c" (length 6) ends with start 7 and
        // passes; "2;a;b;c" stops at the third text with start 6 of 7 and is refused, and "2;ab"
        // fails on i.
        if (i != n || start <= length)
            throw KvError(kArgErr, "linearization text with another number of curves", __FILE__,
                          __LINE__);
    }
    else
    {
        // "2 abcd" gives parts of (6 - 2) / 2 = 2 characters, read at 2 and 4. With nothing after
        // the second character, each curve gets an empty text.
        long part = length > 2 ? (length - 2) / n : 0;
        for (int i = 0; i < n; ++i)
            curves[i].SetString(KvString(s + 2 + i * part, part));
    }
    fCurves = curves;
}

void KvVectorLinearization::ApplyLinearization(const KvVectorLinearization* other)
{
    if (other == nullptr) return;
    // More curves than needed are accepted; those beyond this set's count are not used.
    if (other->GetDim() < GetDim())
        throw KvError(kIndexError, "fewer curves to apply", __FILE__, __LINE__);
    for (int i = 0; i < fCurves.GetCount(); ++i)
        fCurves[i].ApplyLinearization(other->fCurves[i], 0);
}

KvCurveLinearization& KvVectorLinearization::GetCurve(int i)
{
    return fCurves[i];
}

const KvCurveLinearization& KvVectorLinearization::GetCurve(int i) const
{
    return fCurves[i];
}

// --- KvColorLinearization ----------------------------------------------------

KvColorLinearization::KvColorLinearization() = default;

KvColorLinearization::KvColorLinearization(unsigned long type)
{
    SetType(type);
}

KvColorLinearization::~KvColorLinearization() = default;

unsigned long KvColorLinearization::GetSrcType() const
{
    return fType;
}

unsigned long KvColorLinearization::GetDstType(unsigned long) const
{
    return fType;
}

void KvColorLinearization::SetType(unsigned long type)
{
    fType = type;
    SetDim(KvColorType::GetDim(type));
}

KvVector KvColorLinearization::Linearize(const KvVector& c) const
{
    // The type carried by the vector decides the route and the value ranges, not fType.
    unsigned long type = c.GetType();
    if (!KvColorType::IsColorSpace(type)) return KvVectorLinearization::Linearize(c);
    const int n = c.GetDim();
    if (KvColorType::IsNormColorSpace(type) || n != KvColorType::GetDim(type) ||
        n != fCurves.GetCount())
        return KvColorTrafo::Norm2Any(
            KvVectorLinearization::Linearize(KvColorTrafo::Any2Norm(c)), type);
    // One channel after another (curves run per colour in baked links): the
    // normalisation, the curve and the way back with the very operations of Any2Norm,
    // the curve set and Norm2Any.
    KvVector r(n, type);
    // The test above made n equal to the curve count, so this loop writes each component of r.
    for (int i = 0; i < n; ++i)
    {
        double lo = 0.0, hi = 0.0;
        KvColorType::GetValueRange(type, i, lo, hi);
        // With a range of 0..100 the value 25 becomes 0.25; if the curve answers 0.5, the result
        // is 50.
        const double u = (c.Value(i) - lo) / (hi - lo);
        r.Value(i) = (hi - lo) * fCurves[i].Linearize(u) + lo;
    }
    return r;
}

KvVector KvColorLinearization::DeLinearize(const KvVector& c) const
{
    unsigned long type = c.GetType();
    if (!KvColorType::IsColorSpace(type)) return KvVectorLinearization::DeLinearize(c);
    return KvColorTrafo::Norm2Any(KvVectorLinearization::DeLinearize(KvColorTrafo::Any2Norm(c)),
                                  type);
}
