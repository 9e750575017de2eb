// Random options of the declared option table, with random values around and outside
// their rows, through the calculator's roads on small synthetic data: printer, device
// link, monitor, ink limit, linearization link and correction profile.
//
// Input: byte 0 chooses the road; then groups of three bytes: a row of the table (among
// the rows a road may read), the form of the value (inside the range, below, above, nan,
// inf, blank, a word, several numbers) and a position inside the range.
//
// Property: the calculation either fails with an engine error, or lcms2 opens the
// profile it wrote, and the profile's transforms give finite values within the range of
// their colour space for a grid of inputs. Options that would name files, install a
// display profile or only make a calculation costlier (grid sizes) are left out; the
// grids stay small so that a run is short.

#include <lcms2.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvDataSets.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/Separation/KvColorLinearization.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvMatrix.h"

#include "FuzzSupport.h"

namespace
{

enum Road
{
    kPrinter,
    kDeviceLink,
    kMonitor,
    kInkLimit,
    kLinearization,
    kCorrection,
    kRoads
};

const char* const kProfileTypes[kRoads] = {
    "Printer",   "DeviceLink", "Monitor", "InkLimitDeviceLink", "LinearizationDeviceLink",
    "Correction"};
const unsigned kReaders[kRoads] = {kOptPrinter, kOptLink,          kOptMonitor,
                                   kOptInkLink, kOptLinearization, kOptCorrection};

// Rows the harness never sets: files and markers, what installs or saves something,
// the road itself, and what only makes a calculation costlier.
bool Skipped(const KvOptionSpec& row)
{
    static const char* const kKeys[] = {"ProfileType",   "ProfileSize",     "GridA2B0",
                                        "GridA2B1",      "GridA2B2",        "GridB2A0",
                                        "GridB2A1",      "GridB2A2",        "GridGamut",
                                        "MntrID",        "SaveProfiles",    "DCSData",
                                        "PCSData",       "BlackGeneration", "MultiColorGeneration",
                                        "MntrMode",      "SrcSpace",        "CalcProfileStatistic",
                                        "ProfileFormat", "DLQuality"};
    if (row.type == KvOptionType::kFile || row.prefix) return true;
    for (const char* key : kKeys)
        if (std::strcmp(row.key, key) == 0) return true;
    return false;
}

std::string Number(double v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6g", v);
    return text;
}

// One value for a row from a form byte and a position byte.
std::string Value(const KvOptionSpec& row, uint8_t form, uint8_t at)
{
    const double t = at / 255.0;
    const bool finiteRange =
        std::isfinite(row.low) && std::isfinite(row.high) && row.low <= row.high;
    double inside = finiteRange ? row.low + t * (row.high - row.low) : t * 100.0;
    if (row.type == KvOptionType::kInteger) inside = std::floor(inside);
    std::string one;
    switch (form % 8)
    {
    case 0:
    case 1:
        one = Number(inside);
        break;
    case 2:
        one = Number(finiteRange ? row.low - 1.0 - t * 100.0 : -t);
        break;
    case 3:
        one = Number(finiteRange ? row.high + 1.0 + t * 100.0 : 1e300);
        break;
    case 4:
        one = "nan";
        break;
    case 5:
        one = at % 2 ? "inf" : "-1e999";
        break;
    case 6:
        one = at % 2 ? " " : "abc";
        break;
    default:
        one = Number(inside) + " " + Number(inside * 0.5) + " " + Number(-inside);
        break;
    }
    if (row.type == KvOptionType::kCode && row.codes != nullptr && form % 8 < 2)
    {
        // The n-th code of the set.
        std::vector<std::string> codes;
        std::string all = row.codes;
        for (size_t p = 0; p != std::string::npos;)
        {
            const size_t q = all.find('|', p);
            codes.push_back(all.substr(p, q == std::string::npos ? q : q - p));
            p = q == std::string::npos ? q : q + 1;
        }
        return codes[at % codes.size()];
    }
    if (row.type == KvOptionType::kNumbers && form % 8 != 7)
    {
        const int count = row.minCount > 0 ? row.minCount : 1;
        std::string list = one;
        for (int i = 1; i < count; ++i)
            list += " " + (i == 1 && form % 8 >= 2 ? Number(inside) : one);
        return list;
    }
    return one;
}

// A matrix handed to the calculator as a data set.
struct Source
{
    KvMatrix m;
    KvVectorDataSet set{};
    explicit Source(const KvMatrix& matrix) : m(matrix)
    {
        KvInitVectorDataSet(&set, static_cast<long>(m.GetType()), &Source::Patch, this);
    }
    static unsigned long Patch(int index, double* values, void* user)
    {
        const Source* s = static_cast<const Source*>(user);
        for (int r = 0; r < s->m.Height(); ++r)
            values[r] = s->m(r, index);
        return 0;
    }
};

// A four-ink press: each ink darkens and tints the paper.
KvMatrix PressLab(const KvMatrix& cmyk)
{
    KvMatrix lab(3, cmyk.Width(), 'Lab ');
    for (int j = 0; j < cmyk.Width(); ++j)
    {
        const double c = cmyk(0, j) / 100, m = cmyk(1, j) / 100, y = cmyk(2, j) / 100,
                     k = cmyk(3, j) / 100;
        lab(0, j) = 95 - 40 * std::sqrt(c) - 45 * std::sqrt(m) - 10 * std::sqrt(y) -
                    35 * std::sqrt(k) * (1 - 0.3 * (c + m + y) / 3);
        if (lab(0, j) < 5) lab(0, j) = 5 + 0.01 * lab(0, j);
        lab(1, j) = (-35 * c + 60 * m - 5 * y) * (1 - k);
        lab(2, j) = (-45 * c - 5 * m + 80 * y) * (1 - k);
    }
    return lab;
}

KvMatrix CMYKGrid(int n)
{
    KvMatrix m(4, n * n * n * n, 'CMYK');
    int j = 0;
    for (int c = 0; c < n; ++c)
        for (int mm = 0; mm < n; ++mm)
            for (int y = 0; y < n; ++y)
                for (int k = 0; k < n; ++k, ++j)
                {
                    m(0, j) = 100.0 * c / (n - 1);
                    m(1, j) = 100.0 * mm / (n - 1);
                    m(2, j) = 100.0 * y / (n - 1);
                    m(3, j) = 100.0 * k / (n - 1);
                }
    return m;
}

// A display of sRGB-like primaries and gamma 2.2, XYZ at 100 cd/m2.
void DisplayData(KvMatrix& rgb, KvMatrix& xyz)
{
    const int n = 4;
    rgb = KvMatrix(3, n * n * n, 'RGB ');
    xyz = KvMatrix(3, n * n * n, 'XYZ ');
    static const double m[3][3] = {
        {43.61, 38.51, 14.31}, {22.25, 71.69, 6.06}, {1.39, 9.71, 71.39}};
    int j = 0;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b, ++j)
            {
                const double v[3] = {255.0 * r / (n - 1), 255.0 * g / (n - 1), 255.0 * b / (n - 1)};
                double lin[3];
                for (int i = 0; i < 3; ++i)
                {
                    rgb(i, j) = v[i];
                    lin[i] = std::pow(v[i] / 255.0, 2.2);
                }
                for (int i = 0; i < 3; ++i)
                    xyz(i, j) = m[i][0] * lin[0] + m[i][1] * lin[1] + m[i][2] * lin[2];
            }
}

// The printer profile the device-link road links with itself, made once.
KvICCProfile* Printer()
{
    static KvICCProfile* profile = []
    {
        QuillProfiler p;
        const KvMatrix device = CMYKGrid(3);
        Source dcs(device), pcs(PressLab(device));
        p.SetDCSData(device.Width(), &dcs.set);
        p.SetPCSData(device.Width(), &pcs.set);
        p.SetOption("ProfileType", "Printer");
        p.SetOption("ProfileSize", "-1");
        for (const char* key :
             {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2", "GridGamut"})
            p.SetOption(key, "3");
        p.CalcProfile(nullptr);
        return new KvICCProfile(*p.GetProfile());
    }();
    return profile;
}

cmsUInt32Number Format(cmsColorSpaceSignature space)
{
    switch (space)
    {
    case cmsSigCmykData:
        return TYPE_CMYK_DBL;
    case cmsSigRgbData:
        return TYPE_RGB_DBL;
    case cmsSigLabData:
        return TYPE_Lab_DBL;
    case cmsSigXYZData:
        return TYPE_XYZ_DBL;
    case cmsSigGrayData:
        return TYPE_GRAY_DBL;
    case cmsSigCmyData:
        return COLORSPACE_SH(PT_CMY) | CHANNELS_SH(3) | BYTES_SH(0) | FLOAT_SH(1);
    default:
        return 0;
    }
}

// The range of a colour space in lcms2's double formats.
void Range(cmsColorSpaceSignature space, int channel, double& lo, double& hi)
{
    switch (space)
    {
    case cmsSigCmykData:
    case cmsSigCmyData:
        lo = 0, hi = 100;
        return;
    case cmsSigLabData:
        lo = channel == 0 ? 0 : -128, hi = channel == 0 ? 100 : 128;
        return;
    case cmsSigXYZData:
        lo = 0, hi = 2;
        return;
    default:
        lo = 0, hi = 1;
        return;
    }
}

void Sample(cmsColorSpaceSignature space, int channels, int index, double* in)
{
    for (int c = 0; c < channels; ++c)
    {
        const int step = (index / (c == 0 ? 1 : c == 1 ? 3 : c == 2 ? 9 : 27)) % 3;
        double lo = 0, hi = 0;
        Range(space, c, lo, hi);
        in[c] = lo + (hi - lo) * step / 2.0;
    }
}

// Converts a grid of inputs and checks every output value.
void CheckTransform(cmsHPROFILE in, cmsHPROFILE out, cmsColorSpaceSignature inSpace,
                    cmsColorSpaceSignature outSpace, cmsUInt32Number intent)
{
    const cmsUInt32Number inFormat = Format(inSpace), outFormat = Format(outSpace);
    if (inFormat == 0 || outFormat == 0) return;
    cmsHTRANSFORM t = out != nullptr ? cmsCreateTransform(in, inFormat, out, outFormat, intent,
                                                          cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE)
                                     : cmsCreateTransform(in, inFormat, nullptr, outFormat, intent,
                                                          cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE);
    Check(t != nullptr, "lcms2 makes no transform of the written profile");
    const int inChannels = static_cast<int>(cmsChannelsOf(inSpace));
    const int outChannels = static_cast<int>(cmsChannelsOf(outSpace));
    const int samples = inChannels >= 4 ? 81 : 27;
    for (int i = 0; i < samples; ++i)
    {
        double src[16] = {}, dst[16] = {};
        Sample(inSpace, inChannels, i, src);
        cmsDoTransform(t, src, dst, 1);
        for (int c = 0; c < outChannels; ++c)
        {
            double lo = 0, hi = 0;
            Range(outSpace, c, lo, hi);
            const double slack = (hi - lo) * 0.01;
            Check(std::isfinite(dst[c]), "a transform of the written profile gives no number");
            Check(dst[c] >= lo - slack && dst[c] <= hi + slack,
                  "a transform of the written profile leaves its colour space");
        }
    }
    cmsDeleteTransform(t);
}

void CheckProfile(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 0, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    Check(h != nullptr, "lcms2 cannot open the written profile");
    const cmsColorSpaceSignature space = cmsGetColorSpace(h);
    const cmsColorSpaceSignature pcs = cmsGetPCS(h);
    const cmsProfileClassSignature kind = cmsGetDeviceClass(h);
    if (kind == cmsSigLinkClass || kind == cmsSigAbstractClass)
        CheckTransform(h, nullptr, space, pcs, INTENT_PERCEPTUAL);
    else
    {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC})
        {
            CheckTransform(h, lab, space, cmsSigLabData, intent);
            if (kind == cmsSigOutputClass) CheckTransform(lab, h, cmsSigLabData, space, intent);
        }
        cmsCloseProfile(lab);
    }
    cmsCloseProfile(h);
}

void Silent(cmsContext, cmsUInt32Number, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const bool quiet = (cmsSetLogErrorHandler(Silent), true);
    static_cast<void>(quiet);
    const Road road = static_cast<Road>(data[0] % kRoads);

    int count = 0;
    const KvOptionSpec* table = KvGetOptionTable(&count);
    std::vector<const KvOptionSpec*> rows;
    for (int i = 0; i < count; ++i)
        if ((table[i].readers & kReaders[road]) != 0 && !Skipped(table[i]))
            rows.push_back(&table[i]);
    if (rows.empty()) return 0;

    QuillProfiler profiler;
    profiler.SetOption("ProfileType", kProfileTypes[road]);
    // Small tables: a run stays short.
    profiler.SetOption("ProfileSize", "-1");
    for (const char* key :
         {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2", "GridGamut"})
        profiler.SetOption(key, "3");
    for (size_t pos = 1; pos + 3 <= size && pos < 1 + 3 * 12; pos += 3)
    {
        const KvOptionSpec& row = *rows[data[pos] % rows.size()];
        const long result =
            profiler.SetOption(row.key, Value(row, data[pos + 1], data[pos + 2]).c_str());
        Check(result == 0 || result == 3, "SetOption answered other than 0 or 3");
    }

    try
    {
        switch (road)
        {
        case kPrinter:
        {
            const KvMatrix device = CMYKGrid(3);
            Source dcs(device), pcs(PressLab(device));
            profiler.SetDCSData(device.Width(), &dcs.set);
            profiler.SetPCSData(device.Width(), &pcs.set);
            break;
        }
        case kDeviceLink:
            // Quality -1: the link's tables come from the transform itself, no baked
            // intermediate tables; a run stays short.
            profiler.SetOption("DLQuality", "5");
            profiler.SetOptionProfile("SrcProfile", Printer());
            profiler.SetOptionProfile("DstProfile", Printer());
            break;
        case kMonitor:
        {
            KvMatrix rgb, xyz;
            DisplayData(rgb, xyz);
            Source dcs(rgb), pcs(xyz);
            profiler.SetDCSData(rgb.Width(), &dcs.set);
            profiler.SetPCSData(xyz.Width(), &pcs.set);
            break;
        }
        case kLinearization:
        {
            const KvMatrix device = KvCalcLinearizationPatches('CMYK', 0);
            Source dcs(device), pcs(PressLab(device));
            profiler.SetDCSData(device.Width(), &dcs.set);
            profiler.SetPCSData(device.Width(), &pcs.set);
            break;
        }
        default:
            break;
        }
        profiler.CalcProfile(nullptr);
    }
    catch (const KvError&)
    {
        return 0;
    }
    CheckProfile(*profiler.GetProfile());
    return 0;
}
