/*
 * Reduces a chart to the patches and channels that fit another colour type, puts its patches into
 * the order of a reference chart, and derives single values from a chart or a transform. The
 * reducing functions collect the indices of the columns to keep, build a smaller device matrix and
 * hand both to one shared step that cuts the measurements to the same columns, so that column i
 * stays one patch in both matrices. Matching works by nearest device column. Errors raised by the
 * checks here come before the caller's matrices are changed.
 */
#include "KvColor/MeasCo/KvPatchData.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSignatureNames.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafo.h"
#include "KvMath/KvVector.h"

namespace
{
// A device value counts as "no ink" up to this magnitude, and neutral device values may
// differ by this much.
constexpr double kNoInk = 0.01;

// The measured matrix rebuilt from the given columns (those it has), in order.
KvMatrix PickColumns(const KvMatrix& m, const std::vector<int>& columns)
{
    // Indices past the last measured column are skipped, so a chart with fewer measurements than
    // patches gives a narrower result: columns 0, 2 and 5 of a matrix four wide give two. The copy
    // loop must use the same test as this count.
    int width = 0;
    for (int c : columns)
        if (c < m.Width()) ++width;
    KvMatrix out(m.Height(), width, m.GetType());
    int k = 0;
    for (int c : columns)
    {
        if (c >= m.Width()) continue;
        for (int r = 0; r < m.Height(); ++r)
            out.Value(r, k) = m.Value(r, c);
        ++k;
    }
    return out;
}

// Installs the reduced device matrix and, when it is another matrix, the measured columns
// of the kept patches.
void Install(KvMatrix& device, KvMatrix& measured, const KvMatrix& newDevice,
             const std::vector<int>& kept)
{
    // Both arguments may be the same object; the reduced device matrix is then the whole result,
    // since picking columns afterwards would overwrite it.
    if (&measured != &device)
    {
        KvMatrix m = PickColumns(measured, kept);
        device = newDevice;
        measured = m;
    }
    else
        device = newDevice;
}
} // namespace

void KvExtractData(KvMatrix& device, KvMatrix& measured, unsigned long target)
{
    const unsigned long type = device.GetType();
    // A compatible target only relabels the device matrix: no patch is dropped and the
    // measurements are not touched.
    if (KvColorType::CompatibleColorSpace(target, type))
    {
        device.SetType(target);
        return;
    }
    const int n = device.Height();
    const int m = KvColorType::IsColorSpace(target) ? KvColorType::GetDim(target) : 0;
    if (m <= 0 || m >= n)
        throw KvError(kArgErr, "the target type must have fewer channels than the device data",
                      __FILE__, __LINE__);
    const bool inks = KvColorType::IsInkSpace(target) && KvColorType::IsInkSpace(type);
    if (!inks && !(target == kGRAY && type == kRGB))
        throw KvError(kArgErr, "device data cannot be reduced to this colour type", __FILE__,
                      __LINE__);
    // Grey has two sources: CMY and RGB patches with equal channels, or the black channel of other
    // ink data.
    const bool neutralGray = target == kGRAY && (type == kCMY || type == kRGB);
    const bool blackGray = target == kGRAY && !neutralGray;
    // Grey from black needs the black channel; ink data of two or three channels have none.
    if (blackGray && n < 4)
        throw KvError(kArgErr, "device data without a black channel cannot be reduced to grey",
                      __FILE__, __LINE__);

    // gray grows only for a column that is also pushed to kept, so gray[k] belongs to kept[k].
    std::vector<int> kept;
    std::vector<double> gray;
    for (int c = 0; c < device.Width(); ++c)
    {
        if (neutralGray)
        {
            double lo = device.Value(0, c), hi = lo;
            for (int r = 1; r < n; ++r)
            {
                lo = std::min(lo, device.Value(r, c));
                hi = std::max(hi, device.Value(r, c));
            }
            // The spread of the channels decides: RGB 128, 128, 128.005 is kept, 128, 128, 129 is
            // dropped.
            if (hi - lo > kNoInk) continue;
            gray.push_back(KvColorConversion(kGRAY, device.GetColVector(c))[0]);
        }
        else
        {
            bool keep = true;
            // For grey from black, every channel but 3 must be empty: 0, 0, 0, 40 becomes grey 40,
            // while 5, 0, 0, 40 is dropped. Otherwise just the channels being cut off are tested,
            // so CMYK to CMY looks at channel 3 alone.
            for (int r = blackGray ? 0 : m; r < n && keep; ++r)
                if (!(blackGray && r == 3) && std::fabs(device.Value(r, c)) > kNoInk) keep = false;
            if (!keep) continue;
            if (blackGray) gray.push_back(device.Value(3, c));
        }
        kept.push_back(c);
    }

    const int count = static_cast<int>(kept.size());
    KvMatrix reduced(m, count, target);
    for (int k = 0; k < count; ++k)
    {
        if (target == kGRAY)
            reduced.Value(0, k) = gray[k];
        else
            for (int r = 0; r < m; ++r)
                reduced.Value(r, k) = device.Value(r, kept[k]);
    }
    Install(device, measured, reduced, kept);
}

void KvFilterData(KvMatrix& device, KvMatrix& measured, const KvVector& weights)
{
    // Weights beyond the device channels are ignored.
    const int n = device.Height();
    if (weights.GetDim() < n)
        throw KvError(kIndexError, "fewer weights than device channels", __FILE__, __LINE__);
    std::vector<int> kept;
    for (int c = 0; c < device.Width(); ++c)
    {
        double dot = 0.0;
        for (int r = 0; r < n; ++r)
            dot += weights[r] * device.Value(r, c);
        // The comparison is exact, without the kNoInk margin. With weights 0, 0, 0, 1 a patch
        // stays only if channel 3 is exactly 0, and the rows of zero weight, channels 0 to 2, form
        // the new device matrix.
        if (dot == 0.0) kept.push_back(c);
    }
    std::vector<int> rows;
    for (int r = 0; r < n; ++r)
        if (weights[r] == 0.0) rows.push_back(r);

    const int count = static_cast<int>(kept.size());
    const int height = static_cast<int>(rows.size());
    KvMatrix reduced(height, count, KvColorType::Dim2InkSpace(height));
    for (int k = 0; k < count; ++k)
        for (int r = 0; r < height; ++r)
            reduced.Value(r, k) = device.Value(rows[r], kept[k]);
    Install(device, measured, reduced, kept);
}

void KvReorderColors(KvMatrix& device, KvMatrix& measured, const KvMatrix& reference,
                     double tolerance)
{
    KvMatrix result(measured.Height(), reference.Width(), measured.GetType());
    result.Fill(0.0);
    // A patch once taken is moved out of reach in this copy, so that it matches no later
    // reference column; the caller's matrices stay as they are until everything matched.
    KvMatrix free = device;
    for (int i = 0; i < reference.Width(); ++i)
    {
        const KvVector wanted = reference.GetColVector(i);
        double distance = 0.0;
        const int d = FindNextColVector(free, wanted, &distance);
        if (d >= 0 && distance <= tolerance)
        {
            for (int r = 0; r < result.Height(); ++r)
                result(r, i) = measured(r, d);
            free(0, d) = DBL_MAX;
            continue;
        }
        // No free patch is left within tolerance, so the column may repeat an earlier reference
        // column, whose measurement is then shared. A match at i itself or later has no result yet
        // and counts as a failure.
        const int f = FindNextColVector(reference, wanted, &distance);
        if (f < 0 || f >= i || distance > tolerance)
            throw KvError(kArgErr, "a reference patch has no match in the device data", __FILE__,
                          __LINE__);
        for (int r = 0; r < result.Height(); ++r)
            result.Value(r, i) = result.Value(r, f);
    }
    // Reached only once every reference column has a measurement; a throw above leaves both
    // matrices as they were.
    device = reference;
    if (&measured != &device) measured = result;
}

int GetDataToContraryPrimary(const KvMatrix& device, const KvMatrix& measured,
                             const KvVector& colour)
{
    KvVector primary[3];
    for (int k = 0; k < 3; ++k)
    {
        // The nearest patch is taken however far it lies from the primary, as no distance is
        // checked.
        const int d = FindNextColVector(device, GetPrimaryColor(device.GetType(), k));
        if (d < 0)
            throw KvError(kArgErr, "no patch for a primary of the device data", __FILE__, __LINE__);
        if (d >= measured.Width())
            throw KvError(kIndexError, "fewer measurements than device patches", __FILE__,
                          __LINE__);
        primary[k] = measured.GetColVector(d);
    }
    return GetContraryPrimary(primary[0], primary[1], primary[2], colour);
}

KvVector TrafoToAvgGrayGamma(KvTrafo& rgbTransform)
{
    // 2.0 per channel is the answer whenever no gamma can be worked out.
    KvVector result(3, 0, 2.0, 2.0, 2.0);
    const KvVector black = BlackRGB();
    const KvVector white = WhiteRGB();
    const KvVector b = KvCIEConversion(kXYZ, rgbTransform.Transform(black));
    const KvVector w = KvCIEConversion(kXYZ, rgbTransform.Transform(white));
    // The negated test also catches NaN, and it guarantees a positive divisor for the ratio below.
    for (int c = 0; c < 3; ++c)
        if (!(b[c] < w[c])) return result;

    double sum[3] = {0.0, 0.0, 0.0};
    int used = 0;
    for (int t = 1; t <= 9; ++t)
    {
        KvVector s = black * (1.0 - t / 10.0) + white * (t / 10.0);
        s.SetType(kRGB);
        const double lo = std::min(s[0], std::min(s[1], s[2]));
        const double hi = std::max(s[0], std::max(s[1], s[2]));
        // Greys near either end are left out: close to 255 the logarithm used as divisor
        // approaches 0.
        if (lo < 10.0 || hi > 245.0 || hi - lo > 1.0) continue;
        const KvVector x = KvCIEConversion(kXYZ, rgbTransform.Transform(s));
        double step[3];
        bool valid = true;
        for (int c = 0; c < 3 && valid; ++c)
        {
            // A grey at or below the black has no logarithm: such a step is not used
            // rather than turning the average into NaN.
            const double ratio = (x[c] - b[c]) / (w[c] - b[c]);
            // The exponent solves ratio = (s / 255)^gamma: s = 127.5 with ratio 0.25 gives log
            // 0.25 / log 0.5 = 2. Component c of XYZ is paired with channel c of the RGB value.
            if (!(ratio > 0.0) || !std::isfinite(ratio))
                valid = false;
            else
                step[c] = std::log(ratio) / std::log(s[c] / 255.0);
        }
        // A step counts for all three channels or for none, so one divisor serves every sum.
        if (!valid) continue;
        for (int c = 0; c < 3; ++c)
            sum[c] += step[c];
        ++used;
    }
    if (used == 0) return result;
    for (int c = 0; c < 3; ++c)
        result[c] = sum[c] / used;
    return result;
}
