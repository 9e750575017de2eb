// The property suite of the calculator's promises: for every road (ink-limit link,
// ink-split link, printer profile, device link, linearization link, monitor profile) a
// fixed number of draws (fixed seed) of option sets the option table allows, on the
// FOGRA28L and FOGRA30L press characterisations (tests/data/press) and the tests' own
// fixtures. Every result that answers 0 is read back by lcms2, the referee, and held to
// the promises of its kind; a call that does not answer 0 must name the promise or the
// target it refuses.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "QuillPrinterFixtures.h"
#include "TestSupport.h"

namespace file_QuillPromisesTest
{

namespace
{
// A small generator of its own (the standard distributions differ between libraries):
// the same draws on every platform.
class Draws
{
public:
    explicit Draws(uint64_t seed) : fState(seed * 2654435761u + 1) {}
    uint32_t Next()
    {
        fState = fState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(fState >> 33);
    }
    // An integer in lo .. hi.
    int Int(int lo, int hi)
    {
        return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
    }
    bool Chance(int percent) { return Int(0, 99) < percent; }
    template <class T, size_t N> const T& Pick(const T (&items)[N]) { return items[Int(0, N - 1)]; }

private:
    uint64_t fState;
};

std::string Text(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

std::string Bytes(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    return std::string(static_cast<const char*>(bytes), size);
}

// A profile as lcms2 reads it; closed with the scope.
struct Lcms
{
    explicit Lcms(const std::string& bytes)
        : h(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())))
    {
    }
    ~Lcms()
    {
        if (h != nullptr) cmsCloseProfile(h);
    }
    cmsHPROFILE h;
};

// 16-bit channels of any colour space: the referee checks only the channel count.
cmsUInt32Number Words(int channels)
{
    return CHANNELS_SH(static_cast<cmsUInt32Number>(channels)) | BYTES_SH(2);
}

// The device link evaluated by lcms2 on colours of n channels in 0 .. 1 (one after the
// other); the outputs of m channels in 0 .. 1.
std::vector<double> ThroughLink(cmsHPROFILE link, int n, int m, const std::vector<double>& in)
{
    cmsHTRANSFORM t = cmsCreateTransform(link, Words(n), nullptr, Words(m), 0, cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) return {};
    const size_t count = in.size() / static_cast<size_t>(n);
    std::vector<cmsUInt16Number> a(in.size()), b(count * static_cast<size_t>(m));
    for (size_t i = 0; i < in.size(); ++i)
        a[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(in[i], 0.0, 1.0) * 65535));
    cmsDoTransform(t, a.data(), b.data(), static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(t);
    std::vector<double> out(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        out[i] = b[i] / 65535.0;
    return out;
}

// Every colour of a grid of g points per channel, then the colours the faults were seen
// at (every channel at 95 %, and each single ink full).
std::vector<double> Probes(int n, int g)
{
    std::vector<double> v;
    std::vector<int> index(static_cast<size_t>(n), 0);
    for (;;)
    {
        for (int i = 0; i < n; ++i)
            v.push_back(index[static_cast<size_t>(i)] / static_cast<double>(g - 1));
        int i = n - 1;
        while (i >= 0 && ++index[static_cast<size_t>(i)] == g)
            index[static_cast<size_t>(i--)] = 0;
        if (i < 0) break;
    }
    for (int i = 0; i < n; ++i)
        v.push_back(0.95);
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < n; ++i)
            v.push_back(i == c ? 1.0 : 0.0);
    return v;
}

// The calculation's answer: 0, or the code of its error; a refusal must say why.
unsigned long Calculate(QuillProfiler& p, std::string& why)
{
    why.clear();
    try
    {
        p.CalcProfile(nullptr);
        return 0;
    }
    catch (const KvError& e)
    {
        why = e.what();
        return e.GetErr();
    }
}

// A refusal is a named broken promise (2) or a target the call cannot meet (3).
void ExpectNamedRefusal(unsigned long code, const std::string& why, const std::string& draw)
{
    EXPECT_TRUE((code == 2 && why.find("promise broken: ") != std::string::npos) || code == 3)
        << draw << ": " << code << " " << why;
}

// The press characterisations, read once per process through the chart reader.
using printertest::Press;
using printertest::PressProfile;

// Lab of a D50 XYZ colour (Y of white 1).
void Lab(const double xyz[3], double lab[3])
{
    cmsCIEXYZ x{xyz[0], xyz[1], xyz[2]};
    cmsCIELab l;
    cmsXYZ2Lab(cmsD50_XYZ(), &l, &x);
    lab[0] = l.L;
    lab[1] = l.a;
    lab[2] = l.b;
}
} // namespace

// Ink-limit links keep every single-ink limit and the total at every colour, the black
// vector included (it used to be drawn to full ink at the corner).
TEST(QuillPromises, InkLimitLinkKeepsItsLimits)
{
    Draws draws(89);
    constexpr int kDraws = 12;
    for (int d = 0; d < kDraws; ++d)
    {
        const char* modes[] = {"clip", "0"};
        const std::string mode = draws.Pick(modes);
        const int kind = draws.Int(0, 9); // 0..6 CMYK, 7..8 CMY, 9 RGB
        const int n = kind <= 6 ? 4 : 3;
        std::vector<int> limits;
        for (int i = 0; i < n; ++i)
            limits.push_back(draws.Chance(25) ? 100 : draws.Int(40, 100));
        const int total = draws.Chance(20) ? draws.Int(40, 99) : draws.Int(100, 400);
        std::string limitText, blackText;
        for (int v : limits)
            limitText += (limitText.empty() ? "" : " ") + std::to_string(v);
        std::vector<int> black;
        if (!draws.Chance(50))
            black = {draws.Int(60, 100), draws.Int(60, 100), draws.Int(60, 100),
                     draws.Int(80, 100)};
        // A black of more values than the link's channels is refused, not dropped: the
        // three-channel kinds take none (their four-value black never acted).
        if (n < 4) black.clear();
        for (int v : black)
            blackText += (blackText.empty() ? "" : " ") + std::to_string(v);
        const std::string draw = "mode " + mode + " limits " + limitText + " total " +
                                 std::to_string(total) + " black '" + blackText + "'" +
                                 (kind == 9 ? " RGB" : "");

        QuillProfiler p;
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkLimitMode", mode.c_str());
        p.SetOption("InkLimitChannel", limitText.c_str());
        p.SetOption("InkTotal", std::to_string(total).c_str());
        if (!blackText.empty()) p.SetOption("InkMax", blackText.c_str());
        if (kind == 9) p.SetOption("InkLimitRGB", "1");
        std::string why;
        const unsigned long code = Calculate(p, why);
        ASSERT_EQ(code, 0u) << draw << ": " << why;

        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr) << draw;
        const std::vector<double> in = Probes(n, 6);
        const std::vector<double> out = ThroughLink(link.h, n, n, in);
        ASSERT_EQ(out.size(), in.size()) << draw;
        int broken = 0;
        for (size_t c = 0; c < out.size() / static_cast<size_t>(n) && broken < 3; ++c)
        {
            bool bad = false;
            double sum = 0;
            std::string where, got;
            for (int i = 0; i < n; ++i)
            {
                const size_t k = c * static_cast<size_t>(n) + static_cast<size_t>(i);
                // RGB is limited as its CMY.
                const double ink = 100.0 * (kind == 9 ? 1.0 - out[k] : out[k]);
                where += std::to_string(in[k]) + " ";
                got += std::to_string(ink) + " ";
                sum += ink;
                if (ink > limits[static_cast<size_t>(i)] + 0.05) bad = true;
            }
            if (sum > total + 0.2) bad = true;
            EXPECT_FALSE(bad) << draw << ": " << where << "-> " << got;
            broken += bad ? 1 : 0;
        }
    }
}

// Ink-split links give every destination ink within 0 .. 100; a total the caller gave
// holds, or the call names the promise it cannot keep.
TEST(QuillPromises, InkSplitLinkKeepsItsLimits)
{
    Draws draws(90);
    constexpr int kDraws = 8;
    for (int d = 0; d < kDraws; ++d)
    {
        const int dst = draws.Int(4, 6);
        std::string channels = "4 " + std::to_string(dst) + " 0 0 1 1 2 2 3 3";
        for (int extra = 4; extra < dst; ++extra)
            channels += " " + std::to_string(draws.Int(0, 3)) + " " + std::to_string(extra);
        std::string curves;
        if (draws.Chance(50))
        {
            const int a = draws.Int(0, 40), b = draws.Int(30, 100);
            curves = "0 " + std::to_string(draws.Int(0, dst - 1)) + " " +
                     Text({a, b, draws.Int(0, 100), draws.Int(0, 100)});
        }
        const int total = draws.Chance(40) ? draws.Int(200, 400) : -1;
        const std::string draw =
            "channels " + channels + " curves '" + curves + "' total " + std::to_string(total);

        QuillProfiler p;
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", channels.c_str());
        p.SetOption("InkSplitPreserveChannels", draws.Chance(50) ? "1" : "0");
        if (!curves.empty()) p.SetOption("InkSplitCurves", curves.c_str());
        if (total >= 0) p.SetOption("InkTotal", std::to_string(total).c_str());
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (code != 0)
        {
            ExpectNamedRefusal(code, why, draw);
            continue;
        }
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr) << draw;
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, dst, in);
        ASSERT_EQ(out.size() / static_cast<size_t>(dst), in.size() / 4) << draw;
        for (size_t c = 0; c < out.size() / static_cast<size_t>(dst); ++c)
        {
            double sum = 0;
            for (int i = 0; i < dst; ++i)
                sum += 100.0 * out[c * static_cast<size_t>(dst) + static_cast<size_t>(i)];
            if (total >= 0) ASSERT_LE(sum, total + 0.5) << draw << " colour " << c;
        }
    }
}

// Ink-split records on press data: a record of one channel with a value from the model
// builds its curve (it used to be 20 with no text), a record of a channel the split or the
// data do not have is refused naming it (a new channel 4 of a 4-channel press was 7
// "vector index out of range").
TEST(QuillPromises, InkSplitRecordsOnPressData)
{
    const struct
    {
        const char* channels;
        const char* curves;
        const char* refused; // the record the refusal names, or null for a result
    } cases[] = {
        {"4 4 0 0 1 1 2 2 3 3", "0 0 Auto 50 0 0", nullptr},
        {"4 4 0 0 1 1 2 2 3 3", "2 2 Auto Auto 0 0", nullptr},
        {"4 5 0 0 1 1 2 2 3 3 0 4", "0 4 Auto 50 0 0", "record 0 4 Auto 50 0 0"},
        {"4 5 0 0 1 1 2 2 3 3 0 4", "0 5 10 50 20 30", "record 0 5 10 50 20 30"},
        {"4 5 0 0 1 1 2 2 3 3 0 4", "1 1 10 50 0 0 7 0 10 50 20 30", "record 7 0 10 50 20 30"},
    };
    for (const auto& c : cases)
    {
        const std::string draw = std::string("channels ") + c.channels + " curves " + c.curves;
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", c.channels);
        p.SetOption("InkSplitCurves", c.curves);
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (c.refused != nullptr)
        {
            EXPECT_EQ(code, 3u) << draw << ": " << why;
            EXPECT_NE(why.find(std::string("\"InkSplitCurves\" ") + c.refused), std::string::npos)
                << draw << ": " << why;
            continue;
        }
        ASSERT_EQ(code, 0u) << draw << ": " << why;
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr) << draw;
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size()) << draw;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_GE(out[i], -0.005) << draw << " value " << i;
            ASSERT_LE(out[i], 1.005) << draw << " value " << i;
        }
    }
    // A light ink that rises and falls between the table's corners (its curve does, the
    // two-point table does not): a total the caller asked for is broken between the
    // corners, at about 446 % and 449 %, and the split says so.
    const struct
    {
        const char* channels;
        const char* curves;
        const char* total;
    } overTotal[] = {
        {"4 5 0 0 1 1 2 2 3 3 0 4", "0 4 0 100 100 0", "400"},
        {"4 6 0 0 1 1 2 2 3 3 0 4 1 5", "0 4 10 80 90 0 1 5 10 80 90 0", "380"},
    };
    for (const auto& c : overTotal)
    {
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", c.channels);
        p.SetOption("InkSplitCurves", c.curves);
        p.SetOption("InkTotal", c.total);
        std::string why;
        EXPECT_EQ(Calculate(p, why), 3u) << c.curves << ": " << why;
        EXPECT_NE(why.find(std::string("\"InkTotal\" ") + c.total + ": "), std::string::npos)
            << c.curves << ": " << why;
        EXPECT_NE(why.find("the total is"), std::string::npos) << c.curves << ": " << why;
    }
    // The one-channel record with a maximum of 50: cyan 100 gives cyan 50, the other
    // channels pass unchanged.
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileType", "InkSplitDeviceLink");
    p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3");
    p.SetOption("InkSplitCurves", "0 0 Auto 50 0 0");
    std::string why;
    ASSERT_EQ(Calculate(p, why), 0u) << why;
    Lcms link(Bytes(*p.GetProfile()));
    ASSERT_NE(link.h, nullptr);
    const std::vector<double> out = ThroughLink(link.h, 4, 4, {1.0, 0.6, 0.4, 0.2});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0], 0.5, 0.01);
    EXPECT_NEAR(out[1], 0.6, 0.01);
    EXPECT_NEAR(out[2], 0.4, 0.01);
    EXPECT_NEAR(out[3], 0.2, 0.01);
}

// A source linearization reads the split's destination values through the data model:
// a 4-to-6 split on four-colour press data has no model of its six channels and used to
// answer 7 without a message (an index of the model's cells); it is refused naming the
// option. A split onto the channels the data measure builds its link.
TEST(QuillPromises, InkSplitLinearizationNeedsDataOfTheDestination)
{
    const struct
    {
        const char* channels;
        const char* curves;
        unsigned long code;
    } cases[] = {
        {"4 6 0 0 1 1 2 2 3 3 0 4 1 5", "0 4 10 50 90 60 1 5 10 50 90 60", 3},
        {"4 4 0 0 1 1 2 2 3 3", "0 0 10 50 90 60", 0},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", c.channels);
        p.SetOption("InkSplitCurves", c.curves);
        p.SetOption("InkSplitLinearization", "1");
        std::string why;
        ASSERT_EQ(Calculate(p, why), c.code) << c.channels << ": " << why;
        if (c.code != 0)
        {
            EXPECT_NE(why.find("\"InkSplitLinearization\" needs measurement data of the "
                               "split's 6 destination channels, the data have 4"),
                      std::string::npos)
                << why;
            continue;
        }
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr);
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_GE(out[i], -0.005) << i;
            EXPECT_LE(out[i], 1.005) << i;
        }
    }
}

// The largest total ink of a link's colours (n channels in, m out) through lcms2, and the
// colour it is found at.
double MostInk(cmsHPROFILE link, int n, int m, const std::vector<double>& in,
               std::vector<double>& at)
{
    const std::vector<double> out = ThroughLink(link, n, m, in);
    double most = -1.0;
    for (size_t c = 0; c < out.size() / static_cast<size_t>(m); ++c)
    {
        double sum = 0.0;
        for (int i = 0; i < m; ++i)
            sum += 100.0 * out[c * static_cast<size_t>(m) + static_cast<size_t>(i)];
        if (sum > most)
        {
            most = sum;
            at.assign(in.begin() + static_cast<long>(c) * n,
                      in.begin() + static_cast<long>(c + 1) * n);
        }
    }
    return most;
}

// A total between the points of a coarse walk: a light ink whose curve peaks between
// the 17 points a channel of the old check had. With the total just above that walk's
// largest total, the link's colours at the curves' own entries go above it; the split
// now names the broken total, and a total above the entries' largest is kept. Both when
// every output follows one input and when outputs follow two (cyan copied into the black
// channel: 319.17 between the walk's points, which found 318.75, answered 0). Two outputs
// that each follow two inputs peak with both pairs mid-range (246.69 at 85.5 0 80.75 0,
// with three and five inputs too), and one output that follows two inputs with both at 91
// (307.11): a walk holding the other inputs at their grid points answered 0 for totals
// below.
TEST(QuillPromises, InkSplitTotalHoldsBetweenWalkPoints)
{
    const struct
    {
        const char* channels;
        const char* curves;
        int in, dst;
    } cases[] = {
        {"4 5 0 0 1 1 2 2 3 3 0 4", "0 4 55 100 80 10", 4, 5},
        {"4 4 0 0 1 1 2 2 3 3 0 3", "0 3 70 80 100 20", 4, 4},
        {"4 4 0 0 1 1 2 2 3 3 0 3 2 1", "0 3 70 80 100 20 2 1 60 90 100 10", 4, 4},
        {"3 4 0 0 1 1 2 2 0 3 2 1", "0 3 70 80 100 20 2 1 60 90 100 10", 3, 4},
        {"5 5 0 0 1 1 2 2 3 3 4 4 0 3 2 4", "0 3 70 80 100 20 2 4 60 90 100 10", 5, 5},
        {"3 4 0 0 1 1 2 2 0 3 2 3", "0 3 70 80 100 20", 3, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.channels);
        const int n = c.in, dst = c.dst;
        auto calculate = [&](const std::string& total, std::string& why,
                             std::unique_ptr<Lcms>& link)
        {
            QuillProfiler p;
            p.SetOption("ProfileType", "InkSplitDeviceLink");
            p.SetOption("InkSplitChannels", c.channels);
            p.SetOption("InkSplitCurves", c.curves);
            if (!total.empty()) p.SetOption("InkTotal", total.c_str());
            const unsigned long code = Calculate(p, why);
            if (code == 0) link = std::make_unique<Lcms>(Bytes(*p.GetProfile()));
            return code;
        };
        std::string why;
        std::unique_ptr<Lcms> free;
        ASSERT_EQ(calculate("", why, free), 0u) << why;
        ASSERT_NE(free->h, nullptr);
        // The 17-point walk's largest total, then every entry of each channel's curve, the
        // others where the largest total so far was found (of three inputs, on 65 points a
        // channel first: a peak off the axes' directions), channel by channel twice.
        std::vector<double> at;
        const double walk = MostInk(free->h, n, dst, Probes(n, 17), at);
        double fine = walk;
        if (n <= 3)
        {
            std::vector<double> denseAt;
            const double dense = MostInk(free->h, n, dst, Probes(n, 65), denseAt);
            if (dense > fine)
            {
                fine = dense;
                at = denseAt;
            }
        }
        std::vector<double> line;
        for (int round = 0; round < 2; ++round)
            for (int ch = 0; ch < n; ++ch)
            {
                line.clear();
                for (int k = 0; k <= 255; ++k)
                    for (int i = 0; i < n; ++i)
                        line.push_back(i == ch ? k / 255.0 : at[static_cast<size_t>(i)]);
                std::vector<double> lineAt;
                const double most = MostInk(free->h, n, dst, line, lineAt);
                if (most > fine)
                {
                    fine = most;
                    at = lineAt;
                }
            }
        ASSERT_GT(fine, walk + 0.1) << "the case no longer peaks between walk points";

        const std::string justAboveWalk = KvString::printf("%.3f", walk + 0.01).c_str();
        std::unique_ptr<Lcms> link;
        const unsigned long code = calculate(justAboveWalk, why, link);
        if (code == 0)
        {
            std::vector<double> worst;
            EXPECT_LE(MostInk(link->h, n, dst, Probes(n, 17), worst), walk + 0.01 + 0.05)
                << "answered 0 with the total " << justAboveWalk;
            std::vector<double> near;
            for (int i = 0; i < n; ++i)
                near.push_back(at[static_cast<size_t>(i)]);
            EXPECT_LE(MostInk(link->h, n, dst, near, worst), walk + 0.01 + 0.05)
                << "answered 0 with the total " << justAboveWalk;
        }
        else
        {
            EXPECT_EQ(code, 3u) << why;
            EXPECT_NE(why.find("the total is"), std::string::npos) << why;
        }
        const std::string aboveEntries = KvString::printf("%.3f", fine + 0.05).c_str();
        EXPECT_EQ(calculate(aboveEntries, why, link), 0u) << aboveEntries << ": " << why;
    }
}

// The same split with five and six source channels: the walk along the grid lines did not
// fit its budget and was skipped, and a total 1.18 below the link's largest (419.18 with
// five inputs, 519.18 with six) answered 0. The lines are now walked with fewer points
// between the curves' entries: the total is refused, and one above the largest is kept.
TEST(QuillPromises, InkSplitOfManyInputsWalksItsGridLines)
{
    const struct
    {
        const char* channels;
        const char* total;
        unsigned long code;
    } cases[] = {
        {"5 5 0 0 1 1 2 2 3 3 4 4 0 3", "418", 3u},
        {"5 5 0 0 1 1 2 2 3 3 4 4 0 3", "419.3", 0u},
        {"6 6 0 0 1 1 2 2 3 3 4 4 5 5 0 3", "518.7", 3u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << ", total " << c.total);
        QuillProfiler p;
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", c.channels);
        p.SetOption("InkSplitCurves", "0 3 70 80 100 20");
        p.SetOption("InkTotal", c.total);
        std::string why;
        EXPECT_EQ(Calculate(p, why), c.code) << why;
        if (c.code == 3u) EXPECT_NE(why.find("the total is"), std::string::npos) << why;
    }
}

// Printer profiles of real presses: the paper is the lightest colour of the colorimetric
// table, and the absolute table follows the measurements (mean Delta E 76 at most 3).
TEST(QuillPromises, PrinterProfileKeepsPaperAndData)
{
    Draws draws(91);
    constexpr int kDraws = 2;
    for (int d = 0; d < kDraws; ++d)
    {
        const int press = d % 2;
        const std::string size = "-1";
        const int total = draws.Int(260, 400);
        const std::string draw =
            "press " + std::to_string(press) + " size " + size + " total " + std::to_string(total);
        QuillProfiler p;
        printertest::SetData(p, Press(press));
        p.SetOption("ProfileSize", size.c_str());
        p.SetOption("InkTotal", std::to_string(total).c_str());
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (code != 0)
        {
            ExpectNamedRefusal(code, why, draw);
            continue;
        }
        Lcms profile(Bytes(*p.GetProfile()));
        ASSERT_NE(profile.h, nullptr) << draw;
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        for (int intent : {INTENT_RELATIVE_COLORIMETRIC, INTENT_ABSOLUTE_COLORIMETRIC})
        {
            cmsHTRANSFORM t =
                cmsCreateTransform(profile.h, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL,
                                   static_cast<cmsUInt32Number>(intent), cmsFLAGS_NOCACHE);
            ASSERT_NE(t, nullptr) << draw;
            if (intent == INTENT_RELATIVE_COLORIMETRIC)
            {
                const std::vector<double> probes = Probes(4, 5);
                std::vector<double> in(probes.size()), out(probes.size() / 4 * 3);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = 100.0 * probes[i];
                cmsDoTransform(t, in.data(), out.data(),
                               static_cast<cmsUInt32Number>(in.size() / 4));
                double lightest = 0;
                for (size_t c = 0; c < out.size() / 3; ++c)
                    lightest = std::max(lightest, out[c * 3]);
                // The first probe is the paper.
                EXPECT_GE(out[0], lightest - 0.5) << draw;
            }
            else
            {
                const printertest::Chart& chart = Press(press);
                const int count = chart.dcs.Width();
                std::vector<double> in(static_cast<size_t>(count) * 4),
                    out(static_cast<size_t>(count) * 3);
                for (int c = 0; c < count; ++c)
                    for (int i = 0; i < 4; ++i)
                        in[static_cast<size_t>(c) * 4 + static_cast<size_t>(i)] = chart.dcs(i, c);
                cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(count));
                double sum = 0;
                for (int c = 0; c < count; ++c)
                {
                    double xyz[3], measured[3];
                    for (int i = 0; i < 3; ++i)
                        xyz[i] = chart.pcs(i, c) / 100.0;
                    if (chart.pcs.GetType() == 'Lab ')
                        for (int i = 0; i < 3; ++i)
                            measured[i] = chart.pcs(i, c);
                    else
                        Lab(xyz, measured);
                    cmsCIELab a{measured[0], measured[1], measured[2]};
                    const double* o = &out[static_cast<size_t>(c) * 3];
                    cmsCIELab b{o[0], o[1], o[2]};
                    sum += cmsDeltaE(&a, &b);
                }
                EXPECT_LE(sum / count, 3.0) << draw;
            }
            cmsDeleteTransform(t);
        }
        cmsCloseProfile(lab);
    }
}

// A locked total ink on FOGRA28L: the relative colorimetric table is fitted toward the
// measured device values after the ink limit, and its nodes used to come out at up to
// 261 % for "260 Lock" (B2A1 of 17 points). Every PCS-to-device table, sampled by lcms2
// on and between its nodes, holds the total; the promise names a table that does not,
// and black above the "InkMax" asked for.
TEST(QuillPromises, PrinterTablesKeepALockedTotal)
{
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileSize", "-1");
    p.SetOption("GridB2A1", "17");
    p.SetOption("InkTotal", "260 Lock");
    std::string why;
    ASSERT_EQ(Calculate(p, why), 0u) << why;
    KvICCProfile& profile = *p.GetProfile();
    {
        Lcms referee(Bytes(profile));
        ASSERT_NE(referee.h, nullptr);
        const cmsTagSignature tables[] = {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};
        for (cmsTagSignature sig : tables)
        {
            auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(referee.h, sig));
            ASSERT_NE(pipeline, nullptr) << sig;
            ASSERT_EQ(cmsPipelineOutputChannels(pipeline), 4u);
            constexpr int kPoints = 33;
            double most = 0.0;
            for (int i = 0; i < kPoints * kPoints * kPoints; ++i)
            {
                const float in[3] = {static_cast<float>(i % kPoints) / (kPoints - 1),
                                     static_cast<float>(i / kPoints % kPoints) / (kPoints - 1),
                                     static_cast<float>(i / kPoints / kPoints) / (kPoints - 1)};
                float out[4];
                cmsPipelineEvalFloat(in, out, pipeline);
                most = std::max(most, 100.0 * (out[0] + out[1] + out[2] + out[3]));
            }
            EXPECT_LE(most, 260.04) << "table " << std::hex << sig;
        }
    }
    EXPECT_NO_THROW(QuillCheckPrinterPromise(profile, 260.0, 100.0));
    // Black reaches 100 % in every table: a black limit below it is broken.
    try
    {
        QuillCheckPrinterPromise(profile, 260.0, 90.0);
        ADD_FAILURE() << "black above 90 % passed";
    }
    catch (const KvError& e)
    {
        EXPECT_NE(std::string(e.what()).find("keeps its ink limits"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("black above its limit 90"), std::string::npos)
            << e.what();
    }
    // A node of the relative table raised above the total.
    auto* b2a1 = dynamic_cast<KvICCLutTag*>(profile.GetTag('B2A1', false));
    ASSERT_NE(b2a1, nullptr);
    unsigned short words[4] = {0, 0, 0, 0};
    const long node = 7;
    b2a1->GetSetLutWords(node, words, false);
    for (unsigned short& w : words)
        w = 60000;
    b2a1->GetSetLutWords(node, words, true);
    try
    {
        QuillCheckPrinterPromise(profile, 260.0, -1.0);
        ADD_FAILURE() << "a node above the total passed";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        EXPECT_NE(std::string(e.what()).find("promise broken: the printer profile keeps its ink "
                                             "limits: B2A1"),
                  std::string::npos)
            << e.what();
    }
}

// A printer re-toned to other data with a total asked for, and a black limit with it:
// the black clip used to come after the total and bent the folded curves again, so the
// total between the nodes could not be proven (230 with black 60 answered 2, "not proven
// to keep it between its nodes"). Every PCS-to-device table, sampled by lcms2 on and
// between its nodes, keeps the total and the black.
TEST(QuillPromises, RetonedPrinterKeepsTotalAndBlackLimit)
{
    const struct
    {
        double total;
        const char* inkMax; // nullptr: none asked
        double black;
    } cases[] = {{230.0, nullptr, 100.0}, {230.0, "100 100 100 60", 60.0},
                 {250.0, nullptr, 100.0}, {260.0, "100 100 100 60", 60.0}};
    // The first press's printer profile at its default table sizes.
    QuillProfiler reference;
    printertest::SetData(reference, Press(0));
    std::string made;
    ASSERT_EQ(Calculate(reference, made), 0u) << made;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "InkTotal " << c.total << " InkMax "
                                        << (c.inkMax != nullptr ? c.inkMax : "-"));
        QuillProfiler p;
        printertest::SetData(p, Press(1));
        p.SetOption("ProfileType", "LinearizePrinter");
        p.SetOptionProfile("RefProfile", reference.GetProfile());
        p.SetOption("InkTotal", KvString::printf("%g", c.total).c_str());
        if (c.inkMax != nullptr) p.SetOption("InkMax", c.inkMax);
        std::string why;
        ASSERT_EQ(Calculate(p, why), 0u) << why;
        Lcms referee(Bytes(*p.GetProfile()));
        ASSERT_NE(referee.h, nullptr);
        for (cmsTagSignature sig : {cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag})
        {
            auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(referee.h, sig));
            ASSERT_NE(pipeline, nullptr) << sig;
            ASSERT_EQ(cmsPipelineOutputChannels(pipeline), 4u);
            constexpr int kPoints = 33; // every node of a 9 or 17 point grid, and between
            double most = 0.0, black = 0.0;
            for (int i = 0; i < kPoints * kPoints * kPoints; ++i)
            {
                const float in[3] = {static_cast<float>(i % kPoints) / (kPoints - 1),
                                     static_cast<float>(i / kPoints % kPoints) / (kPoints - 1),
                                     static_cast<float>(i / kPoints / kPoints) / (kPoints - 1)};
                float out[4];
                cmsPipelineEvalFloat(in, out, pipeline);
                most = std::max(most, 100.0 * (out[0] + out[1] + out[2] + out[3]));
                black = std::max(black, 100.0 * out[3]);
            }
            EXPECT_LE(most, c.total + 0.04) << "table " << std::hex << sig;
            EXPECT_LE(black, c.black + 0.01) << "table " << std::hex << sig;
        }
        EXPECT_NO_THROW(QuillCheckPrinterPromise(*p.GetProfile(), c.total, c.black));
    }
}

// Device links between the two presses: with pure primaries asked for, a single
// chromatic ink stays alone; with grey handling asked for, black alone stays black alone;
// with a total ink asked for, no colour exceeds it.
TEST(QuillPromises, DeviceLinkKeepsPrimariesAndInkLimit)
{
    Draws draws(92);
    constexpr int kDraws = 3;
    for (int d = 0; d < kDraws; ++d)
    {
        const int types[] = {0, 1, 2, 3, 6};
        const int type = draws.Pick(types);
        // 4 LinearizeGray, 8 IgnoreGray: greys of black alone stay black alone.
        const int exceptionSets[] = {0, 32, 0x1020, 4, 0x24, 8};
        const int exceptions = draws.Pick(exceptionSets);
        const bool pure = (exceptions & 32) != 0, greys = (exceptions & 12) != 0;
        const int total = draws.Chance(50) ? draws.Int(260, 360) : -1;
        const std::string draw = "DLType " + std::to_string(type) + " exceptions " +
                                 std::to_string(exceptions) + " total " + std::to_string(total);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("Rendering", "1");
        p.SetOption("DLType", std::to_string(type).c_str());
        if (exceptions != 0) p.SetOption("DLExceptions", std::to_string(exceptions).c_str());
        if (total >= 0) p.SetOption("InkTotal", std::to_string(total).c_str());
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (code != 0)
        {
            ExpectNamedRefusal(code, why, draw);
            continue;
        }
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr) << draw;
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size()) << draw;
        for (size_t c = 0; c < in.size() / 4; ++c)
        {
            const double* i = &in[c * 4];
            const double* o = &out[c * 4];
            int inks = 0, ink = -1;
            for (int k = 0; k < 4; ++k)
                if (i[k] > 0)
                {
                    ++inks;
                    ink = k;
                }
            if (pure && inks == 1 && ink < 3)
                for (int k = 0; k < 4; ++k)
                    if (k != ink)
                        ASSERT_LE(100 * o[k], 0.6) << draw << " ink " << ink << " at " << i[ink];
            if (greys && inks == 1 && ink == 3)
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(100 * o[k], 0.6) << draw << " black " << i[3] << " ink " << k;
            if (total >= 0)
                ASSERT_LE(100 * (o[0] + o[1] + o[2] + o[3]), total + 0.6)
                    << draw << " colour " << c;
        }
    }
}

// A total below one full ink: the separation holds totals of 100 and more, and below
// them a link answered 2 after the whole build (99 gave 99.96 at 0 0 50 50, 90 gave 95.4;
// with pure primaries and K-only greys the black passed through at 100). The total is now
// held as the link's last step, the exceptions still kept.
TEST(QuillPromises, DeviceLinkHoldsATotalBelowOneInk)
{
    const struct
    {
        const char* total;
        double value;
        const char* exceptions;
    } cases[] = {{"99", 99.0, ""}, {"90", 90.0, "36"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " exceptions '" << c.exceptions
                                        << "'");
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", c.total);
        if (*c.exceptions != '\0') p.SetOption("DLExceptions", c.exceptions);
        std::string why;
        ASSERT_EQ(Calculate(p, why), 0u) << why;
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr);
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size());
        const double total = c.value;
        for (size_t k = 0; k < in.size() / 4; ++k)
        {
            const double* i = &in[k * 4];
            const double* o = &out[k * 4];
            ASSERT_LE(100 * (o[0] + o[1] + o[2] + o[3]), total + 0.6) << "colour " << k;
            if (*c.exceptions == '\0') continue;
            // Black alone stays black alone, a single chromatic ink alone.
            int inks = 0, ink = -1;
            for (int j = 0; j < 4; ++j)
                if (i[j] > 0)
                {
                    ++inks;
                    ink = j;
                }
            if (inks != 1) continue;
            for (int j = 0; j < 4; ++j)
                if (j != ink) ASSERT_LE(100 * o[j], 0.6) << "ink " << ink << " at " << i[ink];
        }
    }
}

// The 100 % black kept ("DLExceptions" 0x20000): every source colour of black 100 comes out
// with black 100 as lcms2 reads the link, or the total where that is lower; a black held
// below 100 cannot give it and is refused by name (it answered 0 with black 100 alone
// printed as black 90 alone). Greys below 100 are not asked to stay black alone. The check
// names the promise on a link that does not keep it (black 94.3 and cyan 35 for K 100).
TEST(QuillPromises, DeviceLinkKeepsTheFullBlack)
{
    const struct
    {
        const char* inkMax;
        const char* total;
        double black; // at source black 100; negative: refused (3)
    } cases[] = {{"", "", 100.0}, {"", "280", 100.0}, {"", "90", 90.0}, {"100 100 100 90", "", -1.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "InkMax '" << c.inkMax << "' total '" << c.total << "'");
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("DLExceptions", "131072");
        p.SetOption("InkMax", c.inkMax);
        p.SetOption("InkTotal", c.total);
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (c.black < 0)
        {
            EXPECT_EQ(code, 3u) << why;
            EXPECT_NE(why.find("\"InkMax\" 100 100 100 90 with \"DLExceptions\" 131072: a source "
                               "black of 100 is kept at black 100, which \"InkMax\" holds to 90.00"),
                      std::string::npos)
                << why;
            continue;
        }
        ASSERT_EQ(code, 0u) << why;
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr);
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t k = 0; k < in.size() / 4; ++k)
            if (in[k * 4 + 3] >= 1.0)
                EXPECT_NEAR(100 * out[k * 4 + 3], c.black, 0.6) << "colour " << k;
    }
    // The full black kept in every ink (0x400) with a total below 400 % cannot keep the
    // total at source 100 100 100 100: refused naming both options before any work (it was
    // answered as a broken promise after the build).
    {
        QuillProfiler f;
        f.SetOption("ProfileType", "DeviceLink");
        f.SetOptionProfile("SrcProfile", PressProfile(0));
        f.SetOptionProfile("DstProfile", PressProfile(1));
        f.SetOption("ProfileSize", "-1");
        f.SetOption("DLExceptions", "132097");
        f.SetOption("InkTotal", "320");
        std::string why;
        EXPECT_EQ(Calculate(f, why), 3u) << why;
        EXPECT_NE(why.find("\"DLExceptions\" 132097 with \"InkTotal\" 320: the full black is "
                           "kept as every ink at full, 400 in all"),
                  std::string::npos)
            << why;
    }
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOption("ProfileSize", "-1");
    std::string why;
    ASSERT_EQ(Calculate(p, why), 0u) << why;
    EXPECT_NO_THROW(QuillCheckLinkPromise(*p.GetProfile(), false, false, -1.0));
    try
    {
        QuillCheckLinkPromise(*p.GetProfile(), false, false, -1.0, true);
        ADD_FAILURE() << "a link that lowers black 100 keeps the 100 % black";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        EXPECT_NE(std::string(e.what()).find("promise broken: the device link keeps the 100 % black"),
                  std::string::npos)
            << e.what();
    }
}

// A colour of an exception record marked "IgnoreTAC" skips the ink limit, and the link's
// promise of the total covers every other colour: the link answers 0 (it answered 2, "the
// device link keeps the ink limit", for 0 100 100 100 giving 300), lcms2 reads the colours
// inside above the total and every other colour within it. The check given no exemption
// still names the broken total on that link.
TEST(QuillPromises, DeviceLinkTotalLeavesIgnoreTACColoursOut)
{
    const struct
    {
        const char* list;
        double low[4], high[4]; // the colours that skip the total
    } cases[] = {
        {"Range CMYK 0 100 100 100 CMYK 0 100 100 100 IgnoreTAC", {0, 100, 100, 100}, {0, 100, 100, 100}},
        {"Range CMYK 0 80 80 80 CMYK 0 100 100 100 IgnoreTAC", {0, 80, 80, 80}, {0, 100, 100, 100}},
        {"Spot CMYK 0 100 100 100 IgnoreTAC", {0, 100, 100, 100}, {0, 100, 100, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", "280");
        p.SetOption("DLExceptionList", c.list);
        std::string why;
        ASSERT_EQ(Calculate(p, why), 0u) << why;
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr);
        const std::vector<double> in = Probes(4, 5);
        const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
        ASSERT_EQ(out.size(), in.size());
        // A colour in a cell of the table beside the box blends with the nodes inside it.
        auto* table = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
        ASSERT_NE(table, nullptr);
        const double cell = 100.0 / (table->GetGridSize() - 1);
        int skipped = 0;
        for (size_t k = 0; k < in.size() / 4; ++k)
        {
            bool inside = true, beside = true;
            for (int j = 0; j < 4; ++j)
            {
                const double v = 100 * in[k * 4 + j];
                inside = inside && v >= c.low[j] - 1e-6 && v <= c.high[j] + 1e-6;
                beside = beside && v > c.low[j] - cell && v < c.high[j] + cell;
            }
            if (beside && !inside) continue;
            const double total = 100 * (out[k * 4] + out[k * 4 + 1] + out[k * 4 + 2] + out[k * 4 + 3]);
            if (inside)
                skipped += total > 285.0;
            else
                EXPECT_LE(total, 280.6) << "colour " << k;
        }
        EXPECT_GT(skipped, 0);
        try
        {
            QuillCheckLinkPromise(*p.GetProfile(), false, false, 280.0);
            ADD_FAILURE() << "a link above the total everywhere keeps it";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            EXPECT_NE(std::string(e.what()).find("promise broken: the device link keeps the ink limit"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Linearization links from press data: every channel's curve rises from the paper and
// stays within 0 .. 100, the other channels at the paper.
TEST(QuillPromises, LinearizationLinkRisesFromThePaper)
{
    Draws draws(93);
    constexpr int kDraws = 4;
    for (int d = 0; d < kDraws; ++d)
    {
        const char* types[] = {"0", "Density", "ISO20654", "G7-GrayBalance",
                               "TR015-GrayBalance+NPDC"};
        const std::string type = draws.Pick(types);
        const std::string tvi =
            Text({draws.Int(0, 20), draws.Int(0, 20), draws.Int(0, 20), draws.Int(0, 20)});
        const int smoothing = draws.Chance(50) ? draws.Int(0, 60) : 0;
        const std::string draw =
            "type " + type + " TVI " + tvi + " smoothing " + std::to_string(smoothing);
        QuillProfiler p;
        printertest::SetData(p, Press(d % 2));
        p.SetOption("ProfileType", "LinearizationDeviceLink");
        p.SetOption("LinearizationType", type.c_str());
        p.SetOption("LinearizationTVI", tvi.c_str());
        p.SetOption("LinearizationSmoothing", std::to_string(smoothing).c_str());
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (code != 0)
        {
            ExpectNamedRefusal(code, why, draw);
            continue;
        }
        Lcms link(Bytes(*p.GetProfile()));
        ASSERT_NE(link.h, nullptr) << draw;
        for (int c = 0; c < 4; ++c)
        {
            std::vector<double> in;
            for (int k = 0; k <= 20; ++k)
                for (int i = 0; i < 4; ++i)
                    in.push_back(i == c ? k / 20.0 : 0.0);
            const std::vector<double> out = ThroughLink(link.h, 4, 4, in);
            ASSERT_EQ(out.size(), in.size()) << draw;
            double last = 0;
            for (int k = 0; k <= 20; ++k)
                for (int i = 0; i < 4; ++i)
                {
                    const double v = 100 * out[static_cast<size_t>(k) * 4 + static_cast<size_t>(i)];
                    if (i != c || k == 0)
                        ASSERT_LE(v, 0.6) << draw << " channel " << c << " step " << k;
                    else
                    {
                        ASSERT_GE(v, last - 0.6) << draw << " channel " << c << " step " << k;
                        last = std::max(last, v);
                    }
                }
        }
    }
}

namespace
{
// A display: sRGB-like primaries (D50 white), gamma 2.2, 120 cd/m2, black 0.3 cd/m2.
std::vector<double> Display(const std::vector<double>& rgb)
{
    static const double m[3][3] = {
        {43.61, 38.51, 14.31}, {22.25, 71.69, 6.06}, {1.39, 9.71, 71.39}};
    double lin[3];
    for (int i = 0; i < 3; ++i)
        lin[i] = std::pow(std::max(0.0, rgb[static_cast<size_t>(i)]) / 255.0, 2.2);
    std::vector<double> xyz(3);
    for (int r = 0; r < 3; ++r)
        xyz[static_cast<size_t>(r)] =
            0.3 * (r == 1 ? 1.0 : 0.96) +
            1.2 * (m[r][0] * lin[0] + m[r][1] * lin[1] + m[r][2] * lin[2]);
    return xyz;
}

void DisplayData(QuillProfiler& profiler)
{
    static quilltest::VectorSource rgb, xyz;
    if (rgb.patches.empty())
    {
        Draws draws(7);
        for (int i = 0; i < 60; ++i)
        {
            std::vector<double> v(3);
            if (i < 8)
                for (int k = 0; k < 3; ++k)
                    v[static_cast<size_t>(k)] = (i >> k) & 1 ? 255 : 0;
            else if (i < 20)
                v[0] = v[1] = v[2] = (i - 7) * 255.0 / 13;
            else
                for (auto& c : v)
                    c = draws.Int(0, 255);
            rgb.patches.push_back(v);
            xyz.patches.push_back(Display(v));
        }
    }
    KvVectorDataSet d = quilltest::DataSet('RGB ', rgb), m = quilltest::DataSet('XYZ ', xyz);
    profiler.SetDCSData(static_cast<int>(rgb.patches.size()), &d);
    profiler.SetPCSData(static_cast<int>(xyz.patches.size()), &m);
}
} // namespace

// Monitor profiles state the luminance asked for (within 2 %, at least 1 cd/m2) with tone
// curves that rise, or refuse; a black target above the white is refused (it used to
// give a white of 103 cd/m2 for 50 and an almost flat table).
TEST(QuillPromises, MonitorProfileStatesItsTargets)
{
    Draws draws(94);
    constexpr int kDraws = 8;
    for (int d = 0; d < kDraws; ++d)
    {
        const int luminance = draws.Chance(30) ? 0 : draws.Int(5, 160);
        const char* whites[] = {"", "native", "6500", "5000", "96.42 100 82.49", "95 100 105"};
        const std::string white = draws.Pick(whites);
        const char* curves[] = {"1.8", "2.2", "2.4", "0"};
        const std::string curve = draws.Pick(curves);
        std::string black;
        if (draws.Chance(40))
        {
            const int y = draws.Int(0, 150);
            black = Text({y, y, y});
        }
        const std::string draw = "luminance " + std::to_string(luminance) + " white '" + white +
                                 "' curve " + curve + " black '" + black + "'";
        QuillProfiler p;
        DisplayData(p);
        p.SetOption("ProfileType", "Monitor");
        p.SetOption("MntrCurve", curve.c_str());
        if (luminance > 0) p.SetOption("MntrLuminance", std::to_string(luminance).c_str());
        if (!white.empty()) p.SetOption("MntrWhite", white.c_str());
        if (!black.empty()) p.SetOption("MntrBlackXYZ", black.c_str());
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (code != 0)
        {
            ExpectNamedRefusal(code, why, draw);
            continue;
        }
        Lcms profile(Bytes(*p.GetProfile()));
        ASSERT_NE(profile.h, nullptr) << draw;
        if (luminance > 0)
        {
            auto* lumi = static_cast<cmsCIEXYZ*>(cmsReadTag(profile.h, cmsSigLuminanceTag));
            ASSERT_NE(lumi, nullptr) << draw;
            EXPECT_NEAR(lumi->Y, luminance, std::max(1.0, 0.02 * luminance)) << draw;
        }
        for (cmsTagSignature sig : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        {
            auto* trc = static_cast<cmsToneCurve*>(cmsReadTag(profile.h, sig));
            ASSERT_NE(trc, nullptr) << draw;
            EXPECT_GT(cmsEvalToneCurveFloat(trc, 1.0f) - cmsEvalToneCurveFloat(trc, 0.0f), 0.5f)
                << draw;
            EXPECT_TRUE(cmsIsToneCurveMonotonic(trc)) << draw;
        }
    }
    // The case that was answered 0.
    QuillProfiler p;
    DisplayData(p);
    p.SetOption("ProfileType", "Monitor");
    p.SetOption("MntrLuminance", "50");
    p.SetOption("MntrBlackXYZ", "60 60 60");
    EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }), 3u);
}

// "MntrBrightness" is a percentage of the full white (the fixture's native white has Y
// 120.3): 50 and 10 used to give the full white with 0. Below 10 % the calibration cannot
// follow and the call refuses naming the option; 0 asks for no brightness (the full white,
// as its row says); a luminance wins over the brightness, also over its default written out.
TEST(QuillPromises, MonitorBrightnessIsAPercentageOfTheWhite)
{
    const struct
    {
        const char* brightness; // null: the option absent
        const char* luminance;
        double y;               // the stated white's Y, 0 for a refusal
    } cases[] = {
        {nullptr, nullptr, 120.3}, {"100", nullptr, 120.3}, {"50", nullptr, 60.15},
        {"10", nullptr, 12.03},    {"5", nullptr, 0},       {"100", "80", 80},
        {nullptr, "80", 80},       {"50", "80", 80},        {"0", nullptr, 120.3},
        {"0", "80", 80},
    };
    for (const auto& c : cases)
    {
        const std::string draw = std::string("brightness ") +
                                 (c.brightness ? c.brightness : "absent") + " luminance " +
                                 (c.luminance ? c.luminance : "absent");
        QuillProfiler p;
        DisplayData(p);
        p.SetOption("ProfileType", "Monitor");
        if (c.brightness) p.SetOption("MntrBrightness", c.brightness);
        if (c.luminance) p.SetOption("MntrLuminance", c.luminance);
        std::string why;
        const unsigned long code = Calculate(p, why);
        if (c.y == 0)
        {
            EXPECT_EQ(code, 3u) << draw;
            EXPECT_NE(why.find("MntrBrightness"), std::string::npos) << draw << ": " << why;
            continue;
        }
        ASSERT_EQ(code, 0u) << draw << ": " << why;
        Lcms profile(Bytes(*p.GetProfile()));
        ASSERT_NE(profile.h, nullptr) << draw;
        auto* lumi = static_cast<cmsCIEXYZ*>(cmsReadTag(profile.h, cmsSigLuminanceTag));
        ASSERT_NE(lumi, nullptr) << draw;
        EXPECT_NEAR(lumi->Y, c.y, std::max(1.0, 0.02 * c.y)) << draw;
    }
    // Another white at half brightness: half the luminance of that white at full.
    double full = 0;
    for (const char* brightness : {"100", "50"})
    {
        QuillProfiler p;
        DisplayData(p);
        p.SetOption("ProfileType", "Monitor");
        p.SetOption("MntrWhite", "6500");
        p.SetOption("MntrBrightness", brightness);
        std::string why;
        ASSERT_EQ(Calculate(p, why), 0u) << brightness << ": " << why;
        Lcms profile(Bytes(*p.GetProfile()));
        ASSERT_NE(profile.h, nullptr);
        auto* lumi = static_cast<cmsCIEXYZ*>(cmsReadTag(profile.h, cmsSigLuminanceTag));
        ASSERT_NE(lumi, nullptr);
        if (full == 0)
        {
            full = lumi->Y;
            EXPECT_GT(full, 60.0);
        }
        else
            EXPECT_NEAR(lumi->Y, full / 2, std::max(1.0, 0.01 * full));
    }
}

// "Auto" calibrates to the source profile's white: a source of 200 cd/m2 the display
// cannot reach (87.8 cd/m2 at that white) is refused naming the mode and the source
// profile, not the "MntrLuminance" the caller never gave (the refusal used to name it). A
// reachable source (50 cd/m2) is calibrated.
TEST(QuillPromises, AutoMonitorRefusalNamesTheSourceProfile)
{
    QuillProfiler maker;
    DisplayData(maker);
    maker.SetOption("ProfileType", "Monitor");
    maker.SetOption("MntrCurve", "2.2");
    maker.SetOption("MntrLuminance", "50");
    maker.SetOption("MntrWhite", "6500");
    std::string why;
    ASSERT_EQ(Calculate(maker, why), 0u) << why;
    for (double scale : {1.0, 4.0})
    {
        KvICCProfile* source = new KvICCProfile(*maker.GetProfile());
        auto* lumi = dynamic_cast<KvICCXYZTag*>(source->GetTag('lumi', false));
        ASSERT_NE(lumi, nullptr);
        KvVector y = lumi->GetColor();
        y *= scale;
        lumi->SetColor(y);
        QuillProfiler p;
        DisplayData(p);
        p.SetOption("ProfileType", "Monitor");
        p.SetOption("MntrMode", "Auto");
        p.SetOptionProfile("SrcProfile", source);
        source->Delete();
        const unsigned long code = Calculate(p, why);
        if (scale == 1.0)
        {
            EXPECT_EQ(code, 0u) << why;
            continue;
        }
        EXPECT_EQ(code, 3u) << why;
        EXPECT_EQ(why.find("MntrLuminance"), std::string::npos) << why;
        EXPECT_NE(why.find("\"MntrMode\" \"Auto\" (the luminance of the \"SrcProfile\" white)"),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find("for the 200.0 asked for"), std::string::npos) << why;
    }
}

// Without a calibration ("Profile" measures the display as it is, "Init" writes the model
// as constructed) no target is reached: a luminance, white or brightness asked for is
// refused naming the option and the mode (they were answered 0 with the display's own
// 120.3 cd/m2 for 50 and its native white for 5000 K). "Auto" takes its targets from the
// source profile: the same asks are refused there too (they were answered 0 with the
// source's white and luminance, the option dropped), and so are a tone curve and a black
// ("MntrCurve" 2.2, "MntrBlackXYZ": 0 and the source's own). "Test" tests the source
// profile and keeps no target either. The values that ask for nothing pass.
TEST(QuillPromises, UncalibratedMonitorModesRefuseTargets)
{
    QuillProfiler maker;
    DisplayData(maker);
    maker.SetOption("ProfileType", "Monitor");
    maker.SetOption("MntrCurve", "2.2");
    maker.SetOption("MntrLuminance", "50");
    maker.SetOption("MntrWhite", "6500");
    std::string made;
    ASSERT_EQ(Calculate(maker, made), 0u) << made;
    const struct
    {
        const char* key;
        const char* value;
        bool refused;
    } cases[] = {
        {"MntrLuminance", "50", true},
        {"MntrWhite", "5000", true},
        {"MntrWhite", "0.9505 1 1.089", true},
        {"MntrBrightness", "50", true},
        {"MntrLuminance", "0", false},
        {"MntrWhite", "native", false},
        {"MntrBrightness", "100", false},
        {nullptr, nullptr, false},
        // The tone curve and the black (read by a calibration only) were dropped with 0;
        // 1.8 is the curve a calibration stores as its default.
        {"MntrCurve", "2.2", true},
        {"MntrCurve", "0", true},
        {"MntrBlackXYZ", "0.5 0.5 0.6", true},
        {"MntrCurve", "1.8", false},
    };
    for (const char* mode : {"Profile", "Init", "Auto", "Test"})
        for (const auto& c : cases)
        {
            const std::string draw =
                std::string(mode) + " " + (c.key ? c.key : "none") + " " + (c.value ? c.value : "");
            QuillProfiler p;
            DisplayData(p);
            p.SetOption("ProfileType", "Monitor");
            p.SetOption("MntrMode", mode);
            if (std::string(mode) == "Auto" || std::string(mode) == "Test")
            {
                KvICCProfile* source = new KvICCProfile(*maker.GetProfile());
                p.SetOptionProfile("SrcProfile", source);
                source->Delete();
            }
            if (c.key) p.SetOption(c.key, c.value);
            std::string why;
            const unsigned long code = Calculate(p, why);
            if (!c.refused)
            {
                EXPECT_EQ(code, 0u) << draw << ": " << why;
                continue;
            }
            EXPECT_EQ(code, 3u) << draw << ": " << why;
            EXPECT_NE(why.find(std::string("\"") + c.key + "\" " + c.value), std::string::npos)
                << draw << ": " << why;
            EXPECT_NE(why.find(std::string("\"MntrMode\" \"") + mode + "\""), std::string::npos)
                << draw << ": " << why;
        }
}

} // namespace file_QuillPromisesTest
