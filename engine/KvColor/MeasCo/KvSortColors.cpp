#include "KvColor/MeasCo/KvSortColors.h"

#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvMath/KvMatrix.h"

KvSortColors::KvSortColors(KvMatrix& primary, KvMatrix& secondary, KvDataBase* info)
    : fPrimary(&primary), fSecondary(&secondary), fInfo(info)
{
}

KvSortColors::~KvSortColors() = default;

long KvSortColors::Size() const
{
    return fPrimary->Width();
}

void KvSortColors::Swap(long i, long j)
{
    const long t = fIndex[static_cast<int>(i)];
    fIndex[static_cast<int>(i)] = fIndex[static_cast<int>(j)];
    fIndex[static_cast<int>(j)] = t;
}

void KvSortColors::Sort(bool reverse)
{
    const int n = fPrimary->Width();
    fIndex.ReSize(n);
    for (int i = 0; i < n; ++i)
        fIndex[i] = i;
    KvShellSort(*this);
    if (reverse) ReverseIndex();
    ApplyIndex();
}

void KvSortColors::ReverseIndex()
{
    for (int i = 0, j = fIndex.GetCount() - 1; i < j; ++i, --j)
        Swap(i, j);
}

void KvSortColors::ApplyIndex()
{
    if (fInfo != nullptr)
        throw KvError(1, "sample information is not reordered", __FILE__, __LINE__);
    auto reorder = [this](KvMatrix& m)
    {
        const KvMatrix old = m;
        KvMatrix out(old.Height(), old.Width(), old.GetType());
        for (int r = 0; r < old.Height(); ++r)
            for (int c = 0; c < old.Width(); ++c)
                out.Value(r, c) = old.Value(r, static_cast<int>(fIndex[c]));
        m = out;
    };
    const bool second = fSecondary != fPrimary && fSecondary->Width() == fPrimary->Width();
    reorder(*fPrimary);
    if (second) reorder(*fSecondary);
}

KvSortColorsByPriority::KvSortColorsByPriority(KvMatrix& primary, KvMatrix& secondary,
                                               KvDataBase* info)
    : KvSortColors(primary, secondary, info)
{
    const unsigned long type = primary.GetType();
    fMin = KvColorType::GetMinValues(type, KvColorType::kEncodingFloat);
    fMax = KvColorType::GetMaxValues(type, KvColorType::kEncodingFloat);
    fCentre = 0.5 * (fMin + fMax);
}

KvSortColorsByPriority::~KvSortColorsByPriority() = default;

int KvSortColorsByPriority::Cmp(long i, long j) const
{
    const int a = static_cast<int>(fIndex[static_cast<int>(i)]);
    const int b = static_cast<int>(fIndex[static_cast<int>(j)]);
    const KvMatrix& m = *fPrimary;
    const int h = m.Height();
    double da = 0, db = 0, sa = 0, sb = 0;
    for (int r = 0; r < h; ++r)
    {
        const double c = r < fCentre.GetDim() ? fCentre[r] : 0.0;
        da += (m.Value(r, a) - c) * (m.Value(r, a) - c);
        db += (m.Value(r, b) - c) * (m.Value(r, b) - c);
        sa += m.Value(r, a);
        sb += m.Value(r, b);
    }
    if (da != db) return da > db ? -1 : 1;
    if (sa != sb) return sa < sb ? -1 : 1;
    for (int r = h - 1; r >= 0; --r)
        if (m.Value(r, a) != m.Value(r, b)) return m.Value(r, a) < m.Value(r, b) ? -1 : 1;
    return 0;
}

KvMatrix KvGetHistogram(const KvMatrix& data, int bins)
{
    if (bins < 1) throw KvError(3, "a histogram needs at least one bin", __FILE__, __LINE__);
    const int rows = data.Height();
    const int width = data.Width();
    KvMatrix counts(rows, bins);
    counts.Fill(0.0);
    const unsigned long type = data.GetType();
    const bool typed = KvColorType::IsColorSpace(type) && KvColorType::GetDim(type) >= rows;
    for (int r = 0; r < rows; ++r)
    {
        double lo = 0.0, hi = 0.0;
        if (typed)
        {
            lo = KvColorType::GetMinValue(type, r);
            hi = KvColorType::GetMaxValue(type, r);
        }
        else if (width > 0)
        {
            lo = hi = data.Value(r, 0);
            for (int c = 1; c < width; ++c)
            {
                const double v = data.Value(r, c);
                if (v < lo) lo = v;
                if (v > hi) hi = v;
            }
        }
        for (int c = 0; c < width; ++c)
        {
            const double v = data.Value(r, c);
            double b = hi > lo ? (v - lo) * bins / (hi - lo) : v;
            // Clamped before the conversion: a value outside the range (or not a number)
            // must not reach an integer cast it does not fit.
            if (!(b >= 0.0)) b = 0.0;
            if (b > bins - 1) b = bins - 1;
            counts.Value(r, static_cast<int>(b)) += 1.0;
        }
    }
    return counts;
}
