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
     {0.5178, 1.1086, 2.4045},
     {{0.5524, 1.1887, 2.1894}, {0.6225, 1.3979, 2.5575}, {0.5602, 1.2261, 2.1156}},
     {5.3301, 7.4888, 9.7269},
     {0.6802, 2.1360, 4.3318},
     {6.3449, 26.2899, 45.1429}},
    {"FOGRA30L.ti3",
     {0.5264, 1.2531, 2.3930},
     {{0.5526, 1.2924, 3.6469}, {0.6364, 1.4895, 3.5525}, {0.5605, 1.2911, 4.0329}},
     {6.1383, 9.6762, 11.1304},
     {0.4911, 1.7083, 4.7331},
     {5.7312, 23.6002, 81.6175}},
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
     {{5.7077, 10.4651, 14.5493}, {7.8669, 44.2243, 80.4089}, {23.9723, 80.4089, 80.4089}, 300.0012}},
    {"4",
     {{6.0419, 11.4022, 14.4358}, {7.9497, 34.3459, 100.0}, {24.5377, 100.0, 100.0}, 300.0012}},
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
