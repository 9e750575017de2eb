// The ink-limit, ink-split and linearization links read by lcms2 on every colour space's
// own orientation: a 'GRAY' or 'RGB ' table stores light (full at the paper), the others
// ink. Each link keeps the paper, its channel limits, and rises along each channel's ramp
// without a flat run.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvVector.h"
#include "QuillAnswer.h"
#include "QuillPrinterFixtures.h"

namespace file_QuillInkLinkPaperTest
{
namespace
{
bool StoresLight(unsigned long space)
{
    return space == 'GRAY' || space == 'RGB ';
}

// Every channel's ramp from the paper to full (others at the paper) in steps of 5 %,
// through the link's A2B0 as lcms2 reads it (floating-point formats of no stated colour
// space: fractions of 1), as ink in percent; ramps[c][k][i]. paper: the paper's inks.
struct Ramps
{
    std::vector<std::vector<std::vector<double>>> ramps;
    std::vector<double> paper;
    bool read = false;
};

Ramps ReadRamps(KvICCProfile& profile)
{
    Ramps r;
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    if (h == nullptr) return r;
    const unsigned long src = profile.GetDCS(), dst = profile.GetPCS();
    const int in = KvColorType::GetDim(src), out = KvColorType::GetDim(dst);
    cmsHTRANSFORM t = cmsCreateTransform(h, FLOAT_SH(1) | CHANNELS_SH(in) | BYTES_SH(0), nullptr,
                                         FLOAT_SH(1) | CHANNELS_SH(out) | BYTES_SH(0), 0,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (t != nullptr)
    {
        const double paperIn = StoresLight(src) ? 1.0 : 0.0;
        const auto inks = [&](std::vector<double> x)
        {
            std::vector<double> y(static_cast<size_t>(out));
            cmsDoTransform(t, x.data(), y.data(), 1);
            for (double& v : y)
                v = 100.0 * (StoresLight(dst) ? 1.0 - v : v);
            return y;
        };
        r.paper = inks(std::vector<double>(static_cast<size_t>(in), paperIn));
        for (int c = 0; c < in; ++c)
        {
            r.ramps.emplace_back();
            for (int k = 0; k <= 20; ++k)
            {
                std::vector<double> x(static_cast<size_t>(in), paperIn);
                const double ink = k / 20.0;
                x[static_cast<size_t>(c)] = StoresLight(src) ? 1.0 - ink : ink;
                r.ramps.back().push_back(inks(x));
            }
        }
        cmsDeleteTransform(t);
        r.read = true;
    }
    cmsCloseProfile(h);
    return r;
}

// The paper stays paper, no output passes its limit, and each channel's own output rises
// at every step of its ramp from riseFrom % on (no flat run: a limit cut the curve there;
// below riseFrom a least dot may hold it).
void ExpectKept(KvICCProfile& profile, const KvVector& limits, const std::string& said,
                double riseFrom = 0.0)
{
    const Ramps r = ReadRamps(profile);
    ASSERT_TRUE(r.read) << said;
    for (size_t i = 0; i < r.paper.size(); ++i)
        EXPECT_LE(std::fabs(r.paper[i]), 0.1) << said << ": the paper, channel " << i;
    for (size_t c = 0; c < r.ramps.size(); ++c)
        for (size_t k = 0; k < r.ramps[c].size(); ++k)
        {
            const std::vector<double>& o = r.ramps[c][k];
            for (size_t i = 0; i < o.size(); ++i)
            {
                const double limit = limits.GetDim() == 0 ? 100.0
                                     : static_cast<int>(i) < limits.GetDim()
                                         ? limits[static_cast<int>(i)]
                                         : limits.Max();
                EXPECT_LE(o[i], limit + 0.05) << said << ": ramp " << c << " at " << 5 * k;
            }
            if (k > 0 && c < o.size() && 5.0 * (k - 1) >= riseFrom)
                EXPECT_GT(o[c], r.ramps[c][k - 1][c] + 0.05)
                    << said << ": ramp " << c << " flat from " << 5 * (k - 1) << " to " << 5 * k;
        }
}

struct Row
{
    const char* data; // "gray", "rgb", "cmyk"
    std::vector<std::pair<const char*, const char*>> options;
    const char* limits; // as the link keeps them
};

void SetRowData(QuillProfiler& p, const char* data)
{
    const std::string d = data;
    if (d == "gray") printertest::SetData(p, printertest::GrayRamp(21));
    if (d == "rgb") printertest::SetData(p, printertest::RGBGrid(6));
    if (d == "cmyk") printertest::SetData(p, printertest::CMYKGrid(6));
}

std::string Said(const Row& row)
{
    std::string s = row.data;
    for (const auto& [k, v] : row.options)
        s += std::string(" ") + k + "=" + v;
    return s;
}

void BuildAndCheck(const char* type, const Row& row)
{
    QuillProfiler p;
    if (row.data != nullptr && std::string(type) != "InkLimitDeviceLink") SetRowData(p, row.data);
    p.SetOption("ProfileType", type);
    p.SetOption("ProfileSize", "-1");
    for (const auto& [k, v] : row.options)
        p.SetOption(k, v);
    const std::string said = Said(row);
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << said << ": " << a.why;
    KvVector limits;
    limits.SetString(row.limits);
    ExpectKept(*p.GetProfile(), limits, said);
}
} // namespace

// A channel limit on a one-channel link with an output clip (even one asking for nothing)
// printed 30 % black on the paper and one tone over the lighter 40 % of the ramp: the
// limit was held on the stored grey values as if they were ink.
TEST(QuillInkLinkPaper, InkLimitLinkKeepsPaperAndLimitsInEveryOrientation)
{
    const Row rows[] = {
        {"gray", {{"InkLimitChannel", "70"}, {"ClipMaxOutValues", "1"}}, "70"},
        {"gray", {{"InkLimitChannel", "90"}, {"ClipMaxOutValues", "0.95"}}, "90"},
        {"gray",
         {{"InkLimitChannel", "70"}, {"ClipMinOutValues", "0.05"}, {"ClipOutValuesMode", "16"}},
         "70"},
        {"gray",
         {{"InkLimitChannel", "70"}, {"ClipMaxOutValues", "0.8"}, {"ClipOutValuesMode", "32"}},
         "70"},
        {"rgb",
         {{"InkLimitRGB", "1"}, {"InkLimitChannel", "70 70 70"}, {"ClipMaxOutValues", "1"}},
         "70 70 70"},
        {"cmyk",
         {{"InkLimitChannel", "70 70 70 70"},
          {"ClipMaxOutValues", "0.95"},
          {"ClipOutValuesMode", "32"}},
         "70 70 70 70"},
    };
    for (const Row& row : rows)
        BuildAndCheck("InkLimitDeviceLink", row);
}

// The linearized split of one grey channel kept its limit as the last step of its table on
// the stored grey values: the paper printed 30 % black and the lighter half of the ramp one
// tone, and the split's own check passed it.
TEST(QuillInkLinkPaper, InkSplitKeepsPaperAndLimitsInEveryOrientation)
{
    const Row rows[] = {
        {"gray",
         {{"InkSplitChannels", "1 1 0 0"},
          {"InkSplitLinearization", "1"},
          {"InkLimitChannel", "70"}},
         "70"},
        {"gray",
         {{"InkSplitChannels", "1 1 0 0"},
          {"InkSplitLinearization", "1"},
          {"InkLimitChannel", "80"},
          {"ClipMaxOutValues", "1"}},
         "80"},
        {"cmyk",
         {{"InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"},
          {"InkSplitLinearization", "1"},
          {"InkLimitChannel", "70 70 70 70"}},
         "70 70 70 70"},
    };
    for (const Row& row : rows)
        BuildAndCheck("InkSplitDeviceLink", row);
}

// A grey linearization with a limit and an output clip asking for nothing answered
// "promise broken" after the work: the limit was held on the stored grey values as ink.
TEST(QuillInkLinkPaper, LinearizationKeepsPaperAndLimitsInEveryOrientation)
{
    const Row rows[] = {
        {"gray",
         {{"LinearizationType", "ISO20654"}, {"InkLimitChannel", "70"}, {"ClipMaxOutValues", "1"}},
         "70"},
        {"gray",
         {{"LinearizationType", "ISO20654"},
          {"InkLimitChannel", "80"},
          {"ClipMinOutValues", "0.03"},
          {"ClipOutValuesMode", "16"}},
         "80"},
        {"cmyk",
         {{"LinearizationType", "ISO20654"},
          {"InkLimitChannel", "70 70 70 70"},
          {"ClipMaxOutValues", "1"}},
         "70 70 70 70"},
    };
    for (const Row& row : rows)
        BuildAndCheck("LinearizationDeviceLink", row);
}

// A least input lifts the paper of every channel, which the linearization and the ink
// split keep: both refuse it before the work, naming it (the linearization answered
// "promise broken" after the work, the split built a link printing the lift on the paper).
TEST(QuillInkLinkPaper, LeastInputIsRefusedByTheLinksThatKeepThePaper)
{
    const struct
    {
        const char* type;
        const char* data;
        std::vector<std::pair<const char*, const char*>> options;
    } rows[] = {
        {"LinearizationDeviceLink",
         "cmyk",
         {{"LinearizationType", "ISO20654"}, {"ClipMinInValues", "0.03"}}},
        {"LinearizationDeviceLink",
         "gray",
         {{"LinearizationType", "ISO20654"},
          {"ClipMinInValues", "0.03"},
          {"ClipInValuesMode", "1"}}},
        {"InkSplitDeviceLink",
         "cmyk",
         {{"InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"}, {"ClipMinInValues", "0 0.02"}}},
    };
    for (const auto& row : rows)
    {
        QuillProfiler p;
        SetRowData(p, row.data);
        p.SetOption("ProfileType", row.type);
        p.SetOption("ProfileSize", "-1");
        for (const auto& [k, v] : row.options)
            p.SetOption(k, v);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << row.type << ": " << a.why;
        EXPECT_NE(a.why.find("\"ClipMinInValues\""), std::string::npos) << a.why;
        EXPECT_NE(a.why.find("keeps (no ink stays no ink)"), std::string::npos) << a.why;
    }
}

// An RGB printer profile on the analytic RGB press, made once per process.
KvICCProfile* RGBPrinterProfile()
{
    static std::unique_ptr<QuillProfiler> profiler;
    if (!profiler)
    {
        profiler = std::make_unique<QuillProfiler>();
        printertest::SetData(*profiler, printertest::RGBGrid(6));
        profiler->SetOption("ProfileSize", "-1");
        profiler->CalcProfile(nullptr);
    }
    return profiler->GetProfile();
}

// The paper's end of a clip is the top of an 'RGB ' channel (full light) and the bottom of
// an ink one, and so is the "ClipOutValuesMode" bit that pins it (0x20 against 0x10): every
// road that keeps the paper (the ink-limit and linearization links, a device link asked for
// the paper white) builds it kept, read by lcms2 with its limits, or refuses the clip by
// name before the work; an ink-limit link's output clip without a pinning mode prints its
// least dot on the paper, as asked. RGB sides were read as ink: an input clip of their top
// answered 0 with the paper at 90 %, 0x10 counted as keeping it and answered "promise
// broken" after the work, a device link asked for the paper white moved it, and every
// output clip of an RGB linearization answered "promise broken".
TEST(QuillInkLinkPaper, ClipsOfThePaperEndAreKeptOrRefusedOnEverySide)
{
    using Options = std::vector<std::pair<const char*, const char*>>;
    const Options rgbLimit = {{"InkLimitRGB", "1"}, {"InkLimitChannel", "70 70 70"}};
    const Options rgbLin = {{"LinearizationType", "ISO20654"}};
    const Options white = {{"DLExceptions", "128"}};
    const auto with = [](Options o, const Options& more)
    {
        o.insert(o.end(), more.begin(), more.end());
        return o;
    };
    const struct
    {
        const char* type;
        const char* data; // the link's data, or a device link's "source>destination"
        Options options;
        const char* refused; // the clip named, null: built and kept
        const char* limits;
        double riseFrom = 0.0; // the ramps rise from here (an RGB top clip is a least dot)
        double paper = 0.0;    // above 0: the ink each channel prints on the paper, as an output
                               // clip without a mode that pins the paper end asks
    } rows[] = {
        // The ink-limit link.
        {"InkLimitDeviceLink", "rgb", with(rgbLimit, {{"ClipMaxInValues", "0.9"}}),
         "\"ClipMaxInValues\"", ""},
        {"InkLimitDeviceLink", "rgb", with(rgbLimit, {{"ClipMaxOutValues", "0.9"}}), nullptr, "",
         0.0, 10.0},
        {"InkLimitDeviceLink", "rgb",
         with(rgbLimit, {{"ClipMaxOutValues", "0.9"},
                         {"ClipMinOutValues", "0.05"},
                         {"ClipOutValuesMode", "16"}}),
         nullptr, "", 0.0, 10.0},
        {"InkLimitDeviceLink", "rgb",
         with(rgbLimit, {{"ClipMaxOutValues", "0.9"}, {"ClipOutValuesMode", "32"}}), nullptr,
         "70 70 70", 10.0},
        {"InkLimitDeviceLink", "rgb",
         with(rgbLimit, {{"ClipMaxOutValues", "0.9"}, {"ClipOutValuesMode", "256"}}), nullptr,
         "70 70 70", 10.0},
        {"InkLimitDeviceLink",
         "cmyk",
         {{"InkLimitChannel", "70 70 70 70"}, {"ClipMinInValues", "0.05"}},
         "\"ClipMinInValues\"",
         ""},
        // The linearization link: RGB takes no output clip.
        {"LinearizationDeviceLink", "rgb", with(rgbLin, {{"ClipMaxOutValues", "0.9"}}),
         "\"ClipMaxOutValues\"", ""},
        {"LinearizationDeviceLink", "rgb",
         with(rgbLin, {{"ClipMaxOutValues", "0.9"}, {"ClipOutValuesMode", "32"}}),
         "\"ClipMaxOutValues\" 0.9: a linearization link of RGB data takes no output clip", ""},
        {"LinearizationDeviceLink", "rgb",
         with(rgbLin, {{"ClipMinOutValues", "0.05"}, {"ClipOutValuesMode", "16"}}),
         "\"ClipMinOutValues\" 0.05: a linearization link of RGB data takes no output clip", ""},
        // Data typed RGB without "DCSDataType": no advice of a mode that keeps the paper.
        {"LinearizationDeviceLink", "rgb", with(rgbLin, {{"ClipMinOutValues", "0.05"}}),
         "\"ClipMinOutValues\" 0.05: a linearization link of RGB data takes no output clip", ""},
        {"LinearizationDeviceLink", "rgb", rgbLin, nullptr, ""},
        // A device link asked for the paper white.
        {"DeviceLink", "rgb>cmyk", with(white, {{"ClipMaxInValues", "0.9"}}), "\"ClipMaxInValues\"",
         ""},
        {"DeviceLink", "cmyk>rgb", with(white, {{"ClipMaxOutValues", "0.9"}}),
         "\"ClipMaxOutValues\"", ""},
        {"DeviceLink", "cmyk>rgb",
         with(white, {{"ClipMaxOutValues", "0.9"}, {"ClipOutValuesMode", "16"}}),
         "\"ClipOutValuesMode\" 0x20 or 0x100", ""},
        {"DeviceLink", "cmyk>rgb", white, nullptr, ""},
        {"DeviceLink", "cmyk>rgb", with(white, {{"ClipMaxOutValues", "1"}}), nullptr, ""},
        {"DeviceLink", "rgb>cmyk", white, nullptr, ""},
    };
    for (const auto& row : rows)
    {
        const std::string data = row.data;
        std::string said = std::string(row.type) + " " + data;
        for (const auto& [k, v] : row.options)
            said += std::string(" ") + k + "=" + v;
        SCOPED_TRACE(said);
        QuillProfiler p;
        p.SetOption("ProfileType", row.type);
        p.SetOption("ProfileSize", "-1");
        const bool link = std::string(row.type) == "DeviceLink";
        if (link)
        {
            const auto side = [&](const std::string& name)
            { return name == "rgb" ? RGBPrinterProfile() : printertest::PressProfile(0); };
            p.SetOptionProfile("SrcProfile", side(data.substr(0, data.find('>'))));
            p.SetOptionProfile("DstProfile", side(data.substr(data.find('>') + 1)));
        }
        else if (std::string(row.type) != "InkLimitDeviceLink")
            SetRowData(p, row.data);
        for (const auto& [k, v] : row.options)
            p.SetOption(k, v);
        const Answer a = Calculate(p);
        if (row.refused != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        if (row.paper > 0.0)
        {
            const Ramps r = ReadRamps(*p.GetProfile());
            ASSERT_TRUE(r.read);
            for (size_t i = 0; i < r.paper.size(); ++i)
                EXPECT_NEAR(r.paper[i], row.paper, 0.2) << "the paper, channel " << i;
            continue;
        }
        if (!link)
        {
            KvVector limits;
            limits.SetString(row.limits);
            ExpectKept(*p.GetProfile(), limits, said, row.riseFrom);
            continue;
        }
        const Ramps r = ReadRamps(*p.GetProfile());
        ASSERT_TRUE(r.read);
        for (size_t i = 0; i < r.paper.size(); ++i)
            EXPECT_LE(std::fabs(r.paper[i]), 0.1) << "the paper, channel " << i;
    }
}

} // namespace file_QuillInkLinkPaperTest
