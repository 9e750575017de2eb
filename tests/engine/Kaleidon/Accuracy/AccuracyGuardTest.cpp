// The accuracy guard on real press data (tests/data/press): printer profiles of FOGRA28L
// and FOGRA30L at the small tables and the device link between them, each figure held
// to the value recorded here. A change of algorithm may change the bytes of a profile
// only where no figure gets worse beyond kTolerance; a figure that gets better is
// recorded anew with the change. AccuracyGuard.h says what each figure measures.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "AccuracyGuard.h"
#include "support/TestPaths.h"

namespace
{
using accuracyguard::Stats;

// A figure may grow by 5 % of its recorded value or by 0.02, whichever is larger.
double Allowed(double recorded)
{
    return std::max(recorded * 1.05, recorded + 0.02);
}

void ExpectWithin(const char* what, const Stats& got, const Stats& recorded)
{
    accuracyguard::Print(what, got);
    EXPECT_LE(got.mean, Allowed(recorded.mean)) << what << " mean, recorded " << recorded.mean;
    EXPECT_LE(got.p95, Allowed(recorded.p95)) << what << " p95, recorded " << recorded.p95;
    EXPECT_LE(got.max, Allowed(recorded.max)) << what << " max, recorded " << recorded.max;
}

std::string PressPath(const char* name)
{
    return TestData("press/") + name;
}

// The tables of the guard: "ProfileSize" -1 and a 5-point link.
const char* const kProfileSize = "-1";
const char* const kLinkGrid = "5";

// Each press's chart and its printer profile, made once for the tests that read them.
struct Press
{
    printertest::Chart chart;
    std::unique_ptr<QuillProfiler> profile;
};

Press& ThePress(const char* name)
{
    static std::map<std::string, Press> presses;
    Press& p = presses[name];
    if (!p.profile)
    {
        p.chart = accuracyguard::ReadPress(PressPath(name));
        p.profile = accuracyguard::NewPrinterProfile(p.chart, kProfileSize);
    }
    return p;
}

struct PrinterRecord
{
    const char* file;
    Stats fit;
    Stats held[3]; // in the order of accuracyguard::Splits()
    Stats roundTrip;
    Stats smoothA2B, smoothB2A;
};

const PrinterRecord kPrinterRecords[] = {
    {"FOGRA28L.ti3",
     {0.6553, 1.6379, 3.6207},
     {{0.6929, 1.6856, 3.4092}, {0.7637, 1.9140, 3.8054}, {0.7004, 1.7273, 3.1348}},
     {5.3484, 7.6455, 9.9886},
     {0.6802, 2.1360, 4.3318},
     {6.3449, 26.2920, 45.1429}},
    {"FOGRA30L.ti3",
     {0.6494, 1.7658, 3.4694},
     {{0.6719, 1.8011, 3.7604}, {0.7721, 2.0084, 4.0817}, {0.6859, 1.8128, 4.1710}},
     {6.1432, 9.7552, 11.3899},
     {0.5035, 1.7643, 5.3052},
     {5.7312, 23.6688, 82.1727}},
};

TEST(AccuracyGuard, PrinterProfilesOfPressData)
{
    for (const PrinterRecord& r : kPrinterRecords)
    {
        SCOPED_TRACE(r.file);
        std::printf("%s\n", r.file);
        Press& press = ThePress(r.file);
        KvICCProfile& profile = *press.profile->GetProfile();
        ExpectWithin("fit", accuracyguard::ForwardError(profile, press.chart), r.fit);
        for (size_t k = 0; k < accuracyguard::Splits().size(); ++k)
        {
            const accuracyguard::Split& s = accuracyguard::Splits()[k];
            printertest::Chart fit, held;
            accuracyguard::SplitChart(press.chart, s, fit, held);
            auto part = accuracyguard::NewPrinterProfile(fit, kProfileSize);
            accuracyguard::Worst worst;
            ExpectWithin((std::string("held back, ") + s.name).c_str(),
                         accuracyguard::ForwardError(*part->GetProfile(), held, &worst), r.held[k]);
            accuracyguard::PrintWorst(worst);
        }
        ExpectWithin("round trip", accuracyguard::RoundTrip(profile, 9), r.roundTrip);
        const accuracyguard::Smoothness smooth = accuracyguard::TableSmoothness(profile, 9, 9);
        ExpectWithin("smoothness A2B1", smooth.a2b, r.smoothA2B);
        ExpectWithin("smoothness B2A1", smooth.b2a, r.smoothB2A);
    }
}

// FOGRA28L to FOGRA30L: the link's figures (LinkFigures), total ink in % (it may grow
// by 0.5); at the default quality and at quality 0 ("DLQuality" 4, every node one search
// of the destination's inverse).
struct LinkRecord
{
    const char* quality;
    accuracyguard::LinkFigures figures;
};

const LinkRecord kLinkRecords[] = {
    {nullptr,
     {{5.8377, 10.7534, 14.5493}, {9.5996, 58.0868, 99.5010}, {31.1192, 99.5010, 99.5010}, 300.0012}},
    {"4",
     {{6.1232, 11.6481, 14.4358}, {7.9497, 34.3459, 100.0}, {24.5377, 100.0, 100.0}, 300.0012}},
};

TEST(AccuracyGuard, DeviceLinkBetweenPressProfiles)
{
    KvICCProfile* src = ThePress("FOGRA28L.ti3").profile->GetProfile();
    KvICCProfile* dst = ThePress("FOGRA30L.ti3").profile->GetProfile();
    for (const LinkRecord& r : kLinkRecords)
    {
        SCOPED_TRACE(r.quality != nullptr ? r.quality : "default quality");
        std::printf("link, DLQuality %s\n", r.quality != nullptr ? r.quality : "default");
        auto link = accuracyguard::NewDeviceLink(src, dst, kLinkGrid, r.quality);
        const accuracyguard::LinkFigures f =
            accuracyguard::LinkAccuracy(*link->GetProfile(), *src, *dst, 6);
        ExpectWithin("link against the exact path", f.exact, r.figures.exact);
        ExpectWithin("link, other inks of a primary", f.primaries, r.figures.primaries);
        ExpectWithin("link, C M Y of K alone", f.greys, r.figures.greys);
        std::printf("  total ink %.4f\n", f.totalInk);
        EXPECT_LE(f.totalInk, r.figures.totalInk + 0.5);
    }
}
} // namespace
