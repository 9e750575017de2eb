// Promises that an option once let pass unchecked: the printer profile's fit with an
// illumination adaptation, a device link's total ink behind a follow-up link, a total
// ink asked for on the roads that once answered 0 above it; and refusals that name the
// option and the reason.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Kaleidon/KvICCDeviceProfileLink.h"
#include "Kaleidon/QuillProfiler.h"
#include "Kaleidon/QuillPromises.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVectorLinearization.h"
#include "KvMath/KvVector.h"
#include "KvTools/KvProgress.h"
#include "QuillAnswer.h"
#include "QuillPrinterFixtures.h"
#include "QuillProfilerFixtures.h"
#include "QuillThinnedChart.h"
#include "support/AnalyticMultiInkModel.h"
#include "TestSupport.h"

namespace file_QuillPromiseGapsTest
{

namespace
{

using printertest::Press;
using printertest::PressProfile;

// The profile as a version 4.3 file writes it: lcms2 re-serialises its tables as 'mAB '
// and 'mBA ' (the white point comes along; nothing else is needed here).
KvSmartPtr<KvICCProfile> AsVersion4(KvICCProfile& profile, const std::string& name)
{
    const printertest::TempFile v2(name + "_v2.icc"), v4(name + "_v4.icc");
    profile.WriteFile(KvFileSpec(v2.path.c_str(), kFolderNone), 0, true, true);
    cmsHPROFILE in = cmsOpenProfileFromFile(v2.path.c_str(), "r");
    EXPECT_NE(in, nullptr);
    cmsHPROFILE out = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(out, 4.3);
    cmsSetDeviceClass(out, cmsGetDeviceClass(in));
    cmsSetColorSpace(out, cmsGetColorSpace(in));
    cmsSetPCS(out, cmsGetPCS(in));
    for (cmsTagSignature sig :
         {cmsSigMediaWhitePointTag, cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag,
          cmsSigBToA1Tag, cmsSigBToA2Tag})
        if (void* tag = cmsReadTag(in, sig)) EXPECT_TRUE(cmsWriteTag(out, sig, tag));
    EXPECT_TRUE(cmsSaveProfileToFile(out, v4.path.c_str()));
    cmsCloseProfile(out);
    cmsCloseProfile(in);
    KvSmartPtr<KvICCProfile> read(new KvICCProfile(), true);
    read->ReadFile(KvFileSpec(v4.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    return read;
}
} // namespace

// The ink checks read the tables of version 4 files as they read 'mft2' tables: a total or
// a black limit below the inks of the tables breaks the promise on both, one above them
// holds on both. The version 4 tables were let through unread.
TEST(QuillPromiseGaps, VersionFourTablesAreChecked)
{
    KvICCProfile& v2 = *PressProfile(0);
    const KvSmartPtr<KvICCProfile> v4 = AsVersion4(v2, "gaps_v4");
    ASSERT_NE(dynamic_cast<KvICC4LutTag*>(v4->GetTag('B2A0', false)), nullptr);
    const struct
    {
        double total, black;
        const char* broken; // null: kept
    } cases[] = {{250.0, -1.0, "a total of"}, {-1.0, 50.0, "black above its limit 50"},
                 {400.0, 100.0, nullptr}};
    for (const auto& c : cases)
        for (const KvICCProfile* profile : {&v2, v4.Get()})
        {
            SCOPED_TRACE(testing::Message() << c.total << " " << c.black << " version "
                                            << (profile == &v2 ? 2 : 4));
            std::string why;
            try
            {
                QuillCheckPrinterPromise(*profile, c.total, c.black);
            }
            catch (const KvError& e)
            {
                EXPECT_EQ(e.GetErr(), 2u);
                why = e.what();
            }
            if (c.broken == nullptr)
            {
                EXPECT_EQ(why, "");
                continue;
            }
            EXPECT_NE(why.find("promise broken: the printer profile keeps its ink limits: B2A"),
                      std::string::npos)
                << why;
            EXPECT_NE(why.find(c.broken), std::string::npos) << why;
        }

    // The re-toning bends the curves of 'mft1'/'mft2' tables only: a version 4 reference
    // is refused by name (it kept its old tone and was refused as not re-toned).
    QuillProfiler p;
    printertest::SetData(p, Press(1));
    p.SetOption("ProfileType", "LinearizePrinter");
    p.SetOptionProfile("RefProfile", v4.Get());
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 3u) << a.why;
    EXPECT_NE(a.why.find("LinearizePrinter: the reference's table B2A0 is of the kind 'mBA '"),
              std::string::npos)
        << a.why;
}

// The edits write 'mft1'/'mft2' tables. Asked of a version 4 profile's 'mAB '/'mBA '
// tables they changed nothing ("ClipMaxOutValues" 0.95 answered 0 with every channel still
// reaching 100, with "InkTotal" 250 it ended in 2 at a node): refused by name before the
// model is fitted, naming the option, the table and its kind.
TEST(QuillPromiseGaps, EditsOfVersionFourTablesAreRefusedByName)
{
    const KvSmartPtr<KvICCProfile> v4 = AsVersion4(*PressProfile(0), "gaps_edit_v4");
    const struct
    {
        std::vector<std::pair<const char*, const char*>> options;
        const char* named;
    } cases[] = {
        {{{"ClipMaxOutValues", "0.95 0.95 0.95 0.95"}},
         "\"ClipMaxOutValues\" 0.95 0.95 0.95 0.95: the table B2A0 is of the kind 'mBA '"},
        {{{"ClipMaxOutValues", "0.95 0.95 0.95 0.95"}, {"InkTotal", "250"}},
         "\"ClipMaxOutValues\" 0.95 0.95 0.95 0.95: the table B2A0 is of the kind 'mBA '"},
        {{{"ClipMinOutValues", "0.05 0.05 0.05 0.05"}},
         "\"ClipMinOutValues\" 0.05 0.05 0.05 0.05: the table B2A0 is of the kind 'mBA '"},
        {{{"ClipMaxInValues", "0.5 0.5 0.5 0.5"}},
         "\"ClipMaxInValues\" 0.5 0.5 0.5 0.5: the table A2B0 is of the kind 'mAB '"},
        {{{"BPCCorrection", "4"}}, "\"BPCCorrection\" 4: the table B2A2 is of the kind 'mBA '"},
        {{{"A2B1EditMode", "4"}}, "\"A2B1EditMode\" 4: the table A2B1 is of the kind 'mAB '"},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileType", "EditProfile");
        p.SetOptionProfile("SrcProfile", v4.Get());
        for (const auto& [key, value] : c.options)
            p.SetOption(key, value);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << c.named << ": " << a.why;
        EXPECT_NE(a.why.find(c.named), std::string::npos) << a.why;
    }
}

// A colorimetric table of two points per channel lies more than the bound from the
// press data; an illumination adaptation (D50 to D50 leaves the data as measured, D55
// moves them) does not excuse it: the table is held to the adapted data it was fitted on.
// The grid asked for is the cause, coarser than the preset's (3 points on four channels
// for "ProfileSize" -1): refused naming it (it was the engine's error 2, naming no option).
// The table is held as a 16-bit ICC reader reads it too (linear along cyan, tetrahedra over
// the other three inks), not only as the engine does (linear along black): with every
// A2B grid at 2 points the engine read 2.93 from FOGRA28L and answered 0, where such a
// reader reads 4.86.
TEST(QuillPromiseGaps, PrinterFitHeldWithAnAdaptation)
{
    const struct
    {
        int press;
        const char* src;
        const char* dst;
        bool allGrids; // GridA2B0, GridA2B1 and GridA2B2 at 2, else GridA2B1 alone
        const char* total = nullptr;
    } rows[] = {
        {1, "D50", "D50", false},
        {1, "D50", "D55", false},
        {0, nullptr, nullptr, true, "300"},
        {1, nullptr, nullptr, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "press " << row.press << " " << (row.src ? row.src : "-")
                                        << " " << (row.dst ? row.dst : "-") << " " << row.allGrids);
        QuillProfiler p;
        printertest::SetData(p, Press(row.press));
        p.SetOption("ProfileSize", "-1");
        for (const char* key : {"GridA2B0", "GridA2B1", "GridA2B2"})
            if (row.allGrids || std::strcmp(key, "GridA2B1") == 0) p.SetOption(key, "2");
        if (row.src != nullptr) p.SetOption("SrcIllumination", row.src);
        if (row.dst != nullptr) p.SetOption("DstIllumination", row.dst);
        if (row.total != nullptr) p.SetOption("InkTotal", row.total);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find("\"GridA2B1\" 2: a table of 2 points per channel on 4 channels "
                             "breaks the promise that the printer profile follows its data "
                             "(its colours lie "),
                  std::string::npos)
            << a.why;
        EXPECT_NE(a.why.find("the preset's grid for this table (\"ProfileSize\" -1) has 3 points"),
                  std::string::npos)
            << a.why;
    }
    // The tables of the preset follow the adapted data: another light is no refusal.
    QuillProfiler p;
    printertest::SetData(p, Press(1));
    p.SetOption("ProfileSize", "-1");
    p.SetOption("SrcIllumination", "D50");
    p.SetOption("DstIllumination", "D65");
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 0u) << a.why;
}

namespace
{
// A four-ink print measured as spectra (36 bands of reflectance, 380 to 730 nm) on a grid of
// five tones per ink: each ink a density band over the paper (the given peak over a floor of
// 0.08), black a flat density; the density of an ink rises with its tone to the given power.
printertest::Chart SpectralPrint(double black, double peak, double power)
{
    const double tones[] = {0.0, 25.0, 50.0, 75.0, 100.0};
    const double centre[] = {640.0, 540.0, 440.0};
    printertest::Chart print;
    print.dcs = KvMatrix(4, 625, 'CMYK');
    print.pcs = KvMatrix(36, 625, 'refl');
    for (int j = 0; j < 625; ++j)
    {
        int code = j;
        for (int c = 0; c < 4; ++c, code /= 5)
            print.dcs(c, j) = tones[code % 5];
        for (int band = 0; band < 36; ++band)
        {
            const double nm = 380.0 + 10.0 * band;
            double density = black * std::pow(print.dcs(3, j) / 100.0, power);
            for (int c = 0; c < 3; ++c)
                density += std::pow(print.dcs(c, j) / 100.0, power) *
                           (0.08 + peak * std::exp(-std::pow((nm - centre[c]) / 55.0, 2.0)));
            print.pcs(band, j) = 0.88 * std::pow(10.0, -density);
        }
    }
    return print;
}
} // namespace

// A printer built on a reference corrected toward its data follows the data as one fitted
// on them does: FOGRA28L over a profile of FOGRA30L lies within the bound, and a table too
// coarse to follow them is refused naming its grid (it answered 0, never checked). Spectra
// are held to the colours they give under D50 and the 2-degree observer, the colours the
// reference is corrected toward, as those colours given as XYZ are: a coarse table over
// spectra and a print the corrected reference does not follow (its colours given as XYZ are
// refused alike) answered 0, never checked.
TEST(QuillPromiseGaps, PrinterCorrectedFromAReferenceFollowsItsData)
{
    const printertest::Chart sound = SpectralPrint(1.2, 1.0, 1.0);
    const printertest::Chart unfollowed = SpectralPrint(1.6, 1.3, 0.8);
    const char* const coarseWhy = "\"GridA2B1\" 2: a table of 2 points per channel on 4 "
                                  "channels breaks the promise that the printer profile "
                                  "follows its data";
    const struct
    {
        const char* name;
        const printertest::Chart& data;
        bool coarse;
        unsigned code;
        const char* why;
    } rows[] = {
        {"FOGRA28L", Press(0), false, 0u, ""},
        {"FOGRA28L, A2B grids of 2 points", Press(0), true, 3u, coarseWhy},
        {"spectra", sound, false, 0u, ""},
        {"spectra, A2B grids of 2 points", sound, true, 3u, coarseWhy},
        {"spectra of a print the reference does not follow", unfollowed, false, 2u,
         "promise broken: the printer profile follows its data: its colours lie "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        KvMatrix lab = KvCIEConversionMatrix('Lab ', row.data.pcs);
        lab.SetType('Lab ');
        const auto answer = [&](const printertest::Chart& data)
        {
            QuillProfiler p;
            printertest::SetData(p, data);
            p.SetOptionProfile("RefProfile", PressProfile(1));
            p.SetOption("ProfileSize", "-1");
            if (row.coarse)
                for (const char* key : {"GridA2B0", "GridA2B1", "GridA2B2"})
                    p.SetOption(key, "2");
            const Answer a = Calculate(p);
            return std::make_pair(a, a.code == 0u ? QuillFitFigure(*p.GetProfile(), data.dcs, lab)
                                                  : -1.0);
        };
        const auto [a, fit] = answer(row.data);
        EXPECT_EQ(a.code, row.code) << a.why;
        if (row.code != 0u)
            EXPECT_NE(a.why.find(row.why), std::string::npos) << a.why;
        else
        {
            EXPECT_GE(fit, 0.0);
            EXPECT_LE(fit, kFitBound);
        }
        if (row.code == 2u)
        {
            printertest::Chart xyz{row.data.dcs, KvCIEConversionMatrix('XYZ ', row.data.pcs)};
            xyz.pcs.SetType('XYZ ');
            EXPECT_EQ(answer(xyz).first.why, a.why);
        }
    }
}

// A follow-up link ("Dst2DstProfile") or a merged link ("DLMergeProfile") gives the colours
// the image gets: the total and the black of "InkMax" asked for hold on what it gives. A
// follow-up that copies cyan into black gave black 100 against "InkMax" K 80 (answered 0);
// one that copies black into cyan broke the total, refused with 2 after the whole link.
// With a "ChannelOrder" that moves black to channel 2 the black is held there: it was held
// on channel 3, leaving the order's black at 100 behind a follow-up copying cyan into it.
TEST(QuillPromiseGaps, DeviceLinkKeepsTotalAndBlackBehindAFollowUp)
{
    QuillProfiler blackIntoCyan, cyanIntoBlack, cyanIntoThird;
    for (auto [p, channels] : {std::pair{&blackIntoCyan, "4 4 0 0 1 1 2 2 3 3 3 0"},
                               std::pair{&cyanIntoBlack, "4 4 0 0 1 1 2 2 3 3 0 3"},
                               std::pair{&cyanIntoThird, "4 4 0 0 1 1 2 2 3 3 0 2"}})
    {
        p->SetOption("ProfileType", "InkSplitDeviceLink");
        p->SetOption("ProfileSize", "-1");
        p->SetOption("InkSplitChannels", channels);
        ASSERT_EQ(Calculate(*p).code, 0u);
    }
    const struct
    {
        const char* key;
        QuillProfiler* link;
        const char* option;
        const char* value;
        double total, black;
        const char* order = ""; // "ChannelOrder"
        int blackChannel = 3;
    } cases[] = {
        {"Dst2DstProfile", &blackIntoCyan, "InkTotal", "240", 240.0, 100.0},
        {"Dst2DstProfile", &cyanIntoBlack, "InkTotal", "260", 260.0, 100.0},
        {"DLMergeProfile", &cyanIntoBlack, "InkTotal", "260", 260.0, 100.0},
        {"Dst2DstProfile", &cyanIntoBlack, "InkMax", "100 100 100 80", 400.0, 80.0},
        {"Dst2DstProfile", &cyanIntoThird, "InkMax", "100 100 100 80", 400.0, 80.0, "0 1 3 2", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.key << ", " << c.option << " " << c.value);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        // With an order, the second press laid out as it names (black on channel 2).
        KvSmartPtr<KvICCProfile> destination(new KvICCProfile(), true);
        *destination = *PressProfile(1);
        if (*c.order != '\0')
        {
            p.SetOption("ChannelOrder", c.order);
            KvSmartPtr<KvChannelOrderTrafo> order(p.NewChannelOrderTrafo(), true);
            ASSERT_FALSE(order.IsNull());
            order->ToggleMode();
            KvApplyChannelOrderToProfile(destination.Get(), order.Get());
        }
        p.SetOptionProfile("DstProfile", destination.Get());
        p.SetOption("ProfileSize", "-1");
        p.SetOption(c.option, c.value);
        p.SetOptionProfile(c.key, c.link->GetProfile());
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(chain.IsNull());
        double most = 0.0, black = 0.0, fourth = 0.0;
        constexpr int kPoints = 9;
        for (int k = 0; k < kPoints * kPoints * kPoints * kPoints; ++k)
        {
            KvVector in(4, 'CMYK');
            for (int i = 0, r = k; i < 4; ++i, r /= kPoints)
                in[i] = 100.0 * (r % kPoints) / (kPoints - 1);
            const KvVector out = chain->Transform(in);
            most = std::max(most, out.Sum());
            black = std::max(black, out[c.blackChannel]);
            fourth = std::max(fourth, out[3]);
        }
        EXPECT_LE(most, c.total + 0.6);
        EXPECT_LE(black, c.black + 0.01);
        // The channel black was moved from is not cut to its limit.
        if (c.blackChannel != 3) EXPECT_GT(fourth, c.black + 10.0);
    }
}

// "Curves" fits one measured tone value per channel: press colours (Lab) have none, and
// the call refuses with a message naming the option, before any row is read that the
// data do not hold.
TEST(QuillPromiseGaps, CurvesOnColoursAreRefusedByName)
{
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileType", "LinearizationDeviceLink");
    p.SetOption("LinearizationType", "Curves");
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 3u) << a.why;
    EXPECT_NE(a.why.find("LinearizationType \"Curves\""), std::string::npos) << a.why;
    EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
}

// A device link whose destination channels are reordered: the destination model seen
// through the order declares its source type, so the black point is searched and the
// link is built; its output stands in the asked order (cyan comes out in channel 3).
namespace
{
// Every tag of a profile as signature and bytes, in list order.
std::vector<std::pair<unsigned long, std::string>> TagContents(KvICCProfile& profile)
{
    std::vector<std::pair<unsigned long, std::string>> all;
    for (int i = 0; i < profile.GetTagCount(); ++i)
    {
        KvICCTag* tag = profile.GetIndexedTag(i);
        unsigned long size = 0;
        const auto* data = reinterpret_cast<const char*>(tag->GetData(size, KvGetEndian()));
        all.emplace_back(tag->GetSignature(), std::string(data, size));
    }
    return all;
}
} // namespace

namespace
{
// The A2B0 table of a device link from the first press to the destination, with the
// channel order given (none when empty).
KvSmartPtr<KvTrafoList> LinkTable(KvICCProfile* destination, const char* channelOrder)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", destination);
    p.SetOption("ProfileSize", "-1");
    p.SetOption("DLExceptions", "44");
    if (*channelOrder != 0) p.SetOption("ChannelOrder", channelOrder);
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 0u) << channelOrder << ": " << a.why;
    if (a.code != 0) return KvSmartPtr<KvTrafoList>();
    return KvSmartPtr<KvTrafoList>(p.GetProfile()->NewLutTrafo('A2B0'), true);
}
} // namespace

// A channel order names where the destination's inks lie: the link builds on a copy of
// the destination reordered to the ink order and moves its outputs back. On a destination
// laid out as the order says, every output is that of the link on the same press in ink
// order, moved to the channels the order names: cyan alone, K-only greys and mixtures.
// The destination is reordered on a copy: the caller's profile keeps every table.
TEST(QuillPromiseGaps, DeviceLinkWithAChannelOrder)
{
    const auto press = TagContents(*PressProfile(1));
    const KvSmartPtr<KvTrafoList> plain = LinkTable(PressProfile(1), "");
    ASSERT_FALSE(plain.IsNull());
    const double inputs[][4] = {
        {50, 0, 0, 0}, {0, 0, 0, 50}, {0, 0, 0, 100}, {20, 40, 60, 10}, {70, 0, 30, 0}, {0, 90, 80, 40}};
    for (const char* text : {"3 1 2 0", "1 2 3 0"})
    {
        QuillProfiler orderOf;
        orderOf.SetOption("ChannelOrder", text);
        KvSmartPtr<KvChannelOrderTrafo> order(orderOf.NewChannelOrderTrafo(), true);
        ASSERT_FALSE(order.IsNull()) << text;
        // The press as a device whose channel order[i] holds ink i.
        KvSmartPtr<KvICCProfile> laidOut(new KvICCProfile(), true);
        *laidOut = *PressProfile(1);
        order->ToggleMode();
        KvApplyChannelOrderToProfile(laidOut.Get(), order.Get());
        order->ToggleMode();
        const auto given = TagContents(*laidOut);

        // The first order also on the version 4 twin of the laid-out press: its 'mAB ' and
        // 'mBA ' tables are reordered as the 'mft2' tables are (they were left as they
        // were, so cyan 50 came out as 54.4 in channel 3 where the twin gives 45.5). The
        // twin's tables are lcms2's re-encoding of the press's, and a black generation
        // searched on them lands up to 1.7 apart from the press's own.
        std::vector<std::tuple<std::string, KvSmartPtr<KvTrafoList>, double>> links;
        links.emplace_back(std::string(text) + " version 2", LinkTable(laidOut.Get(), text), 0.5);
        if (std::string(text) == "3 1 2 0")
        {
            // Written from a copy: writing sorts the tag list of the profile written.
            KvICCProfile copy;
            copy = *laidOut;
            const KvSmartPtr<KvICCProfile> twin = AsVersion4(copy, "gaps_order_v4");
            ASSERT_NE(dynamic_cast<KvICC4LutTag*>(twin->GetTag('B2A1', false)), nullptr);
            links.emplace_back(std::string(text) + " version 4", LinkTable(twin.Get(), text), 2.0);
        }
        for (const auto& [name, ordered, within] : links)
        {
            ASSERT_FALSE(ordered.IsNull()) << name;
            for (const auto& values : inputs)
            {
                KvVector in(4, plain->GetSrcType());
                for (int i = 0; i < 4; ++i)
                    in[i] = values[i];
                const KvVector expected = order->Transform(plain->Transform(in));
                const KvVector out = ordered->Transform(in);
                ASSERT_EQ(out.GetDim(), 4) << name;
                for (int i = 0; i < 4; ++i)
                    EXPECT_NEAR(out[i], expected[i], within)
                        << name << " from " << in.GetString().c_str() << ": "
                        << out.GetString().c_str() << " against " << expected.GetString().c_str();
            }
        }
        EXPECT_TRUE(TagContents(*laidOut) == given) << text;
    }
    EXPECT_TRUE(TagContents(*PressProfile(1)) == press);
    // Cyan 50 of the first press is cyan 45.5 on the second.
    KvVector cyan(4, plain->GetSrcType());
    cyan[0] = 50.0;
    EXPECT_NEAR(plain->Transform(cyan)[0], 45.5, 0.5);
}

// The black point searched on a reordered destination: the search reorders a copy.
TEST(QuillPromiseGaps, BlackPointOfAReorderedDestination)
{
    const auto given = TagContents(*PressProfile(1));
    QuillProfiler p;
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOption("InkMax", "Profile");
    p.SetOption("ChannelOrder", "3 1 2 0");
    KvSmartPtr<KvChannelOrderTrafo> order(p.NewChannelOrderTrafo(), true);
    ASSERT_FALSE(order.IsNull());
    KvVector black;
    double totalInk = 400.0;
    p.GetBlackpoint(black, totalInk, 0, order.Get());
    EXPECT_EQ(black.GetDim(), 4);
    EXPECT_TRUE(TagContents(*PressProfile(1)) == given);
}

namespace
{
// Every node of the PCS-to-device tables (and of a device link's table) within the total
// asked for, or a refusal that names the ink limit.
void ExpectTotalHeldOrNamed(const Answer& a, KvICCProfile& profile, double total, bool link,
                            const std::string& draw)
{
    // A printer without a black generation (black moved off the fourth channel the tables
    // are built in) refuses the total up front, naming it.
    if (a.code == 3 && !link)
    {
        EXPECT_NE(a.why.find("\"InkTotal\""), std::string::npos) << draw << ": " << a.why;
        EXPECT_NE(a.why.find("black generation"), std::string::npos) << draw << ": " << a.why;
        return;
    }
    if (a.code != 0)
    {
        EXPECT_EQ(a.code, 2u) << draw << ": " << a.why;
        EXPECT_NE(a.why.find(link ? "promise broken: the device link keeps the ink limit"
                                  : "promise broken: the printer profile keeps its ink limits"),
                  std::string::npos)
            << draw << ": " << a.why;
        return;
    }
    const icTagSignature tables[] = {'B2A0', 'B2A1', 'B2A2'};
    for (icTagSignature sig : link ? std::vector<icTagSignature>{'A2B0'}
                                   : std::vector<icTagSignature>(tables, tables + 3))
    {
        KvSmartPtr<KvTrafoList> chain(profile.NewLutTrafo(sig), true);
        ASSERT_FALSE(chain.IsNull()) << draw;
        const unsigned long src = chain->GetSrcType();
        const int n = KvColorType::GetDim(src);
        constexpr int kPoints = 9;
        double most = 0.0;
        std::vector<int> index(static_cast<size_t>(n), 0);
        for (;;)
        {
            KvVector in(n, src);
            for (int i = 0; i < n; ++i)
                in[i] = KvColorType::GetMinValue(src, i) +
                        (KvColorType::GetMaxValue(src, i) - KvColorType::GetMinValue(src, i)) *
                            index[static_cast<size_t>(i)] / (kPoints - 1);
            most = std::max(most, chain->Transform(in).Sum());
            int i = n - 1;
            while (i >= 0 && ++index[static_cast<size_t>(i)] == kPoints)
                index[static_cast<size_t>(i--)] = 0;
            if (i < 0) break;
        }
        EXPECT_LE(most, total + 0.6) << draw << " " << KvString().FromSig(sig).c_str();
    }
}
} // namespace

// "InkLimitChannel" acts on an ink split and a separation only through their
// linearization: without it the calls answered 0 with every channel up to 100 %. A limit
// below 100 is refused by name, before the table is filled; limits of 100 (the default a
// linearized calculation stores) limit nothing and pass.
TEST(QuillPromiseGaps, ChannelLimitsWithoutTheirLinearizationAreRefusedByName)
{
    const struct
    {
        const char* type;
        std::function<void(QuillProfiler&)> set;
        const char* linearization;
    } roads[] = {
        {"InkSplitDeviceLink",
         [](QuillProfiler& p) { p.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3"); },
         "InkSplitLinearization"},
        {"ColorSeparation", [](QuillProfiler& p) { printertest::SetData(p, Press(0)); },
         "ColorSeparationLinearization"},
    };
    for (const auto& r : roads)
        for (const char* limits : {"60 60 60 60", "100 100 100 100"})
        {
            // A separation is long to calculate: limits of 100 are tried on the split alone.
            if (std::string(limits) != "60 60 60 60" && std::string(r.type) == "ColorSeparation")
                continue;
            QuillProfiler p;
            p.SetOption("ProfileType", r.type);
            p.SetOption("ProfileSize", "-1");
            r.set(p);
            p.SetOption("InkLimitChannel", limits);
            const Answer a = Calculate(p);
            if (std::string(limits) != "60 60 60 60")
            {
                EXPECT_EQ(a.code, 0u) << r.type << ": " << a.why;
                continue;
            }
            EXPECT_EQ(a.code, 3u) << r.type << ": " << a.why;
            // Refused by the option table's relation or, where data decides, by the builder.
            for (const char* word :
                 {"InkLimitChannel", "\"60 60 60 60\"", "channel limits only through"})
                if (std::string(word) == "\"60 60 60 60\"")
                    EXPECT_TRUE(a.why.find(word) != std::string::npos ||
                                a.why.find("\" 60 60 60 60:") != std::string::npos)
                        << a.why;
                else
                    EXPECT_NE(a.why.find(word), std::string::npos) << a.why;
            EXPECT_NE(a.why.find(std::string("\"") + r.linearization + "\""), std::string::npos) << a.why;
        }
}

// A total ink asked for holds on every road that takes one, or the call names the
// broken limit. A printer profile whose channel order moves black off the fourth
// channel (no black generation is built for it) used to answer 0 with 300 % tables, and
// then to refuse the total after the whole build: its tables are limited to it now.
TEST(QuillPromiseGaps, AskedInkTotalHoldsWithBlackMoved)
{
    const struct
    {
        const char* order;
        int channels[4];
    } orders[] = {{"3 0 1 2", {3, 0, 1, 2}}, {"0 1 3 2", {0, 1, 3, 2}}};
    for (const auto& [order, channels] : orders)
    {
        QuillProfiler p;
        // The press laid out as the order names it (an order against the chart's solids is
        // refused before any work).
        printertest::SetData(p, printertest::LaidOut(printertest::Thinned(Press(0), 4), channels));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", "280");
        p.SetOption("ChannelOrder", order);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << order << ": " << a.why;
        ExpectTotalHeldOrNamed(a, *p.GetProfile(), 280.0, false, std::string("ChannelOrder ") + order);
    }
}

// A reference locked to 260 % and re-toned to other data: the tone curves on the tables'
// device side raised them to 281 %.
TEST(QuillPromiseGaps, AskedInkTotalHoldsWhenRetoned)
{
    QuillProfiler reference;
    printertest::SetData(reference, Press(1));
    reference.SetOption("ProfileSize", "-1");
    reference.SetOption("InkTotal", "260 Lock");
    ASSERT_EQ(Calculate(reference).code, 0u);
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileType", "LinearizePrinter");
    p.SetOptionProfile("RefProfile", reference.GetProfile());
    p.SetOption("InkTotal", "260 Lock");
    ExpectTotalHeldOrNamed(Calculate(p), *p.GetProfile(), 260.0, false, "LinearizePrinter");
}

namespace
{
// A link of one four-input cell whose output curves are square roots: the inks of the mixes
// rise above the corners', so its total between the nodes is searched for.
void MakeSqrtCurveLink(KvICCProfile& link)
{
    link.Header().version = KvICCProfileBasic::kVersion2;
    link.Header().deviceClass = 'link';
    link.Header().colorSpace = 'CMYK';
    link.Header().pcs = 'CMYK';
    auto* tag = new KvICCLutTag('mft2', 'A2B0');
    tag->NewLut16Data(4, 4, 256, 256, 2);
    tag->InitLut('CMYK', 'CMYK');
    for (int e = 0; e < 256; ++e)
    {
        KvVector v(4, 'nm\0\0');
        for (int c = 0; c < 4; ++c)
            v[c] = std::sqrt(e / 255.0);
        tag->SetOutVector(e, v, 'CMYK', 'CMYK');
    }
    const unsigned short word[] = {0, 0xff00, 0x3f00, 0x1c00, 0x0f00};
    for (long node = 0; node < 16; ++node)
    {
        int inks = 0;
        for (int c = 0; c < 4; ++c)
            inks += (node >> (3 - c)) & 1;
        KvVector v(4, 'nm\0\0');
        for (int c = 0; c < 4; ++c)
            v[c] = ((node >> (3 - c)) & 1) ? (word[inks] + 0.25) / 65535.0 : 0.0;
        tag->SetLutVector(node, v);
    }
    link.AddTag(tag, true);
}
} // namespace

// The total between the nodes of a link whose output curves bend is read from the grid as
// the tag holds it. Every node of this CMYK link keeps 100 % through its square-root
// curves (a single ink at 0xff00, two at 0x3f00, three at 0x1c00, four at 0x0f00), but the
// mix of two single inks half way gives 2 x sqrt(0.498) = 141 % (the cell's worst is named:
// its inner points give more). Read with its bytes swapped the grid held only values below
// 0x0100, and the link passed.
TEST(QuillPromiseGaps, TotalBetweenNodesReadsTheStoredGrid)
{
    KvICCProfile link;
    MakeSqrtCurveLink(link);
    std::string why;
    try
    {
        QuillCheckLinkPromise(link, false, false, 100.0);
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        why = e.what();
    }
    const std::string said =
        "promise broken: the device link keeps the ink limit: A2B0 gives a total of ";
    ASSERT_NE(why.find(said), std::string::npos) << why;
    EXPECT_GE(std::atof(why.c_str() + why.find(said) + said.size()), 141.1) << why;

    // The edits ask the same of a table only to learn whether to keep its total: the answer
    // is no error, traced or left as the last error (a call answered 0 wrote "Error: 2
    // promise broken" lines).
    static int traced = 0;
    traced = 0;
    const KvError::TraceHook before = KvError::GetTraceHook();
    KvError::SetTraceHook([](const KvError&) { ++traced; });
    KvSetLastError(KvError());
    EXPECT_FALSE(QuillTableKeepsTotalBetweenNodes(link, 'A2B0', 100.0));
    EXPECT_TRUE(QuillTableKeepsTotalBetweenNodes(link, 'A2B0', 400.0));
    KvError::SetTraceHook(before);
    EXPECT_EQ(traced, 0);
    EXPECT_EQ(KvGetLastError().GetErr(), 0u);
}

// While a walk progress lives, the search between the nodes reports through it; a report
// that fails (the caller's stop) ends the question with that error: it is no answer that
// the table breaks its total, which would have the table kept and the calculation go on.
TEST(QuillPromiseGaps, AStopWhileAskingWhetherATableKeepsItsTotalIsNoAnswer)
{
    KvICCProfile link;
    MakeSqrtCurveLink(link);
    struct Counted : KvProgressEx
    {
        long reports = 0;
        long stopAt = -1;
        void DoProgress(double fraction) override
        {
            progress = fraction;
            if (reports++ == stopAt) throw KvError(56, "stopped", "test", 1);
        }
    } counted;
    {
        const QuillWalkProgress walk(&counted);
        EXPECT_FALSE(QuillTableKeepsTotalBetweenNodes(link, 'A2B0', 100.0));
    }
    ASSERT_GT(counted.reports, 0);
    // Without a walk progress nothing reports.
    const long before = counted.reports;
    EXPECT_FALSE(QuillTableKeepsTotalBetweenNodes(link, 'A2B0', 100.0));
    EXPECT_EQ(counted.reports, before);

    counted.reports = 0;
    counted.stopAt = 0;
    const QuillWalkProgress walk(&counted);
    try
    {
        QuillTableKeepsTotalBetweenNodes(link, 'A2B0', 100.0);
        ADD_FAILURE() << "the stop was taken for an answer";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 56u);
    }
    EXPECT_EQ(counted.reports, 1);
}

// One cell of three inputs (and one of four) whose corners keep a total of 150 but whose
// output curves let a mix near one corner rise above it: along every edge from corner 0 cyan falls by 50 while
// magenta's curve jumps to 5 within the first 3 % of the edge, so the most ink, 153.4,
// lies at 3 % of the edge: between the eighths of an edge and off every inner sample. The
// table as a separation (an RGB-to-CMYK link), as a CMYK-to-CMYK link and as a printer's
// PCS-to-device table: the check finds the total wherever the table's readers take it (cell
// by cell, simplices, multilinear and the four-input rules), names it and the limit; a
// limit above it passes.
TEST(QuillPromiseGaps, TotalNearANodeIsFound)
{
    const auto table = [](icTagSignature sig, unsigned long in)
    {
        const int inputs = KvColorType::GetDim(in);
        auto* tag = new KvICCLutTag('mft2', sig);
        tag->NewLut16Data(inputs, 4, 256, 256, 2);
        tag->InitLut(in, 'CMYK');
        for (int e = 0; e < 256; ++e)
        {
            const double x = e / 255.0;
            KvVector v(4, 'nm\0\0');
            v[0] = x, v[2] = x, v[3] = x;
            v[1] = 0.05 * std::min(1.0, x / 0.015) + 0.95 * std::max(0.0, x - 0.5) / 0.5;
            tag->SetOutVector(e, v, in, 'CMYK');
        }
        for (long node = 0; node < 1L << inputs; ++node)
        {
            KvVector v(4, 'nm\0\0');
            v[0] = node == 0 ? 0.5 : 0.0;
            v[1] = node == 0 ? 0.0 : 0.5;
            v[2] = 0.6, v[3] = 0.4;
            tag->SetLutVector(node, v);
        }
        return tag;
    };
    KvICCProfile link;
    link.Header().deviceClass = 'link';
    link.Header().colorSpace = 'RGB ';
    link.Header().pcs = 'CMYK';
    link.AddTag(table('A2B0', 'RGB '), true);
    // Four inputs: the peak lies at 3 % of an edge, between the eighths of an edge.
    KvICCProfile link4;
    link4.Header().deviceClass = 'link';
    link4.Header().colorSpace = 'CMYK';
    link4.Header().pcs = 'CMYK';
    link4.AddTag(table('A2B0', 'CMYK'), true);
    KvICCProfile printer;
    printer.Header().deviceClass = 'prtr';
    printer.Header().colorSpace = 'CMYK';
    printer.Header().pcs = 'Lab ';
    printer.AddTag(table('B2A0', 'Lab '), true);
    const struct
    {
        const char* road;
        std::function<void(double)> check;
        const char* promise;
    } roads[] = {
        {"separation", [&](double total) { QuillCheckLinkPromise(link, false, false, total); },
         "promise broken: the device link keeps the ink limit: A2B0 gives a total of "},
        {"separation of four inputs",
         [&](double total) { QuillCheckLinkPromise(link4, false, false, total); },
         "promise broken: the device link keeps the ink limit: A2B0 gives a total of "},
        // The made-up table prints ink everywhere, on its paper too (as if a clip asked for it):
        // its totals are what is checked.
        {"printer", [&](double total) { QuillCheckPrinterPromise(printer, total, -1.0, 3, true); },
         "promise broken: the printer profile keeps its ink limits: B2A0 gives a total of "},
    };
    for (const auto& r : roads)
    {
        std::string why;
        try
        {
            r.check(150.0);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        ASSERT_NE(why.find(r.promise), std::string::npos) << r.road << ": " << why;
        const double said = std::atof(why.c_str() + why.find(r.promise) + std::strlen(r.promise));
        EXPECT_NEAR(said, 153.4, 0.2) << r.road << ": " << why;
        EXPECT_NE(why.find("between its nodes"), std::string::npos) << r.road << ": " << why;
        EXPECT_NE(why.find("its limit 150.000"), std::string::npos) << r.road << ": " << why;
        EXPECT_NO_THROW(r.check(153.6)) << r.road;
    }
}

// Cells of four inputs that only one of the four-input readers reads above the limit.
// Every corner keeps 100 %: corner c prints 100 % cyan, corner m magenta through the
// curve min(1, 1.8 sqrt(x)), the others nothing. A mix of c and m gains where a reader
// takes both into one region as (1 - e)(1 - d) of c and e d of m: the black rule
// (simplices over the first three inputs, linear along the fourth) for c at the first two
// inputs and m at the fourth, lcms2's rule (linear along the first, simplices over the
// others) for c at the first and m at the second and third. Its largest, at e = d = 0.555,
// is 119.7 %; the multilinear reader takes m in as e^2 d (at most 103.4 %), the simplex
// reader never with c. With a limit of 110 each cell breaks the promise by its one reader.
TEST(QuillPromiseGaps, EachFourInputReaderIsSearched)
{
    const auto link = [](long c, long m)
    {
        auto* tag = new KvICCLutTag('mft2', 'A2B0');
        tag->NewLut16Data(4, 4, 256, 256, 2);
        tag->InitLut('CMYK', 'CMYK');
        for (int e = 0; e < 256; ++e)
        {
            const double x = e / 255.0;
            KvVector v(4, 'nm\0\0');
            v[0] = x, v[2] = x, v[3] = x;
            v[1] = std::min(1.0, 1.8 * std::sqrt(x));
            tag->SetOutVector(e, v, 'CMYK', 'CMYK');
        }
        for (long node = 0; node < 16; ++node)
        {
            KvVector v(4, 'nm\0\0');
            v[0] = node == c ? 1.0 : 0.0;
            v[1] = node == m ? 1.0 : 0.0;
            tag->SetLutVector(node, v);
        }
        auto profile = std::make_unique<KvICCProfile>();
        profile->Header().deviceClass = 'link';
        profile->Header().colorSpace = 'CMYK';
        profile->Header().pcs = 'CMYK';
        profile->AddTag(tag, true);
        return profile;
    };
    // Nodes numbered with the first input slowest: the first input is 8, the fourth 1.
    const struct
    {
        const char* reader;
        long c, m;
    } cells[] = {{"black rule", 8 + 4, 1}, {"lcms2 rule", 8, 4 + 2}};
    const std::string promise =
        "promise broken: the device link keeps the ink limit: A2B0 gives a total of ";
    for (const auto& cell : cells)
    {
        SCOPED_TRACE(cell.reader);
        const auto profile = link(cell.c, cell.m);
        std::string why;
        try
        {
            QuillCheckLinkPromise(*profile, false, false, 110.0);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        ASSERT_NE(why.find(promise), std::string::npos) << why;
        EXPECT_NEAR(std::atof(why.c_str() + why.find(promise) + promise.size()), 119.7, 0.3)
            << why;
        EXPECT_NE(why.find("between its nodes"), std::string::npos) << why;
        EXPECT_NE(why.find("its limit 110.000"), std::string::npos) << why;
        EXPECT_NO_THROW(QuillCheckLinkPromise(*profile, false, false, 120.0));
    }
}

// A cell whose search runs out of splits is not kept. The cell of the black rule above
// (100 % cyan at one corner, magenta at another) with a magenta curve that jumps from 0 to
// 100 % within a few curve entries: a mix of a quarter magenta or more prints it whole,
// up to 125 % at the black rule's mix of half cyan and a quarter magenta (the limit is
// 110). Near the jump every region's bound stays far above what its corners give (169.8
// and 178.4 after 8192 splits, 100 found): the search ended on its budget and passed the
// link. It now breaks the promise as not proven (or names a total it found above it).
TEST(QuillPromiseGaps, ACellSearchThatEndsOnItsBudgetKeepsNothing)
{
    for (const double width : {0.05, 0.002})
    {
        SCOPED_TRACE(width);
        auto* tag = new KvICCLutTag('mft2', 'A2B0');
        tag->NewLut16Data(4, 4, 256, 256, 2);
        tag->InitLut('CMYK', 'CMYK');
        for (int e = 0; e < 256; ++e)
        {
            const double x = e / 255.0;
            KvVector v(4, 'nm\0\0');
            v[0] = x, v[2] = x, v[3] = x;
            v[1] = std::clamp((x - 0.25) / width, 0.0, 1.0);
            tag->SetOutVector(e, v, 'CMYK', 'CMYK');
        }
        for (long node = 0; node < 16; ++node)
        {
            KvVector v(4, 'nm\0\0');
            v[0] = node == 8 + 4 ? 1.0 : 0.0;
            v[1] = node == 1 ? 1.0 : 0.0;
            tag->SetLutVector(node, v);
        }
        KvICCProfile profile;
        profile.Header().deviceClass = 'link';
        profile.Header().colorSpace = 'CMYK';
        profile.Header().pcs = 'CMYK';
        profile.AddTag(tag, true);
        std::string why;
        try
        {
            QuillCheckLinkPromise(profile, false, false, 110.0);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        EXPECT_NE(why.find("promise broken: the device link keeps the ink limit: A2B0 "),
                  std::string::npos)
            << why;
    }
}

// A black limit asked for on a re-toned reference: the reference's black reached 100 %
// and the call answered 0; then it was checked but not kept (refused with 2 after the
// work, black 81.79 at a node). The re-toned tables hold it as their last step.
TEST(QuillPromiseGaps, AskedBlackLimitHoldsWhenRetoned)
{
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileType", "LinearizePrinter");
    p.SetOptionProfile("RefProfile", PressProfile(0));
    p.SetOption("InkMax", "100 100 100 80");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        double most = 0.0;
        QuillVisitTableNodes(*p.GetProfile(), sig, [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out[3]); });
        EXPECT_LE(most, 80.0 + 0.01) << KvString().FromSig(sig).c_str();
    }
}

// A link that keeps 240 %, corrected from a print: the correction took it to 303 %.
TEST(QuillPromiseGaps, AskedInkTotalHoldsWhenOptimised)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "DeviceLink");
    d.SetOptionProfile("SrcProfile", PressProfile(0));
    d.SetOptionProfile("DstProfile", PressProfile(1));
    d.SetOption("ProfileSize", "-1");
    d.SetOption("InkTotal", "240");
    d.SetOption("DLExceptions", "44");
    ASSERT_EQ(Calculate(d).code, 0u);
    QuillProfiler p;
    printertest::SetData(p, Press(1));
    p.SetOption("ProfileType", "OptimizeDeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOptionProfile("Src2DstProfile", d.GetProfile());
    p.SetOption("ProfileSize", "-1");
    p.SetOption("InkTotal", "240");
    p.SetOption("DLExceptions", "44");
    ExpectTotalHeldOrNamed(Calculate(p), *p.GetProfile(), 240.0, true, "OptimizeDeviceLink");
}

// Without an "InkTotal" the correction keeps the most ink the link it corrects gives: from
// a link of 240 % it rose to over 300 % and answered 0.
TEST(QuillPromiseGaps, OptimisedLinkKeepsTheTotalOfTheLinkItCorrects)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "DeviceLink");
    d.SetOptionProfile("SrcProfile", PressProfile(0));
    d.SetOptionProfile("DstProfile", PressProfile(1));
    d.SetOption("ProfileSize", "-1");
    d.SetOption("InkTotal", "240");
    d.SetOption("DLExceptions", "44");
    ASSERT_EQ(Calculate(d).code, 0u);
    double held = 0.0;
    QuillVisitTableNodes(*d.GetProfile(), 'A2B0',
                         [&](const KvVector&, const KvVector& out)
                         { held = std::max(held, out.Sum()); });
    QuillProfiler p;
    printertest::SetData(p, Press(1));
    p.SetOption("ProfileType", "OptimizeDeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOptionProfile("Src2DstProfile", d.GetProfile());
    p.SetOption("ProfileSize", "-1");
    p.SetOption("DLExceptions", "44");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    double most = 0.0;
    QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                         [&](const KvVector&, const KvVector& out)
                         { most = std::max(most, out.Sum()); });
    EXPECT_LE(most, held + 0.02);

    // The kind declares that total, and its check names a link past it: the link corrected,
    // read for 20 % less than it gives.
    int count = 0;
    const QuillProfiler::TypePromise* kinds = QuillProfiler::GetTypePromises(count);
    const auto* row = std::find_if(kinds, kinds + count,
                                   [](const QuillProfiler::TypePromise& k)
                                   { return std::string(k.type) == "OptimizeDeviceLink"; });
    ASSERT_NE(row, kinds + count);
    EXPECT_NE(row->promises & kPromiseCorrectedTotal, 0u);
    const double kept = QuillCorrectedLinkTotal(d.GetProfile(), 'CMYK');
    EXPECT_NEAR(kept, held, 0.011);
    EXPECT_NO_THROW(QuillCheckCorrectedLinkTotal(*p.GetProfile(), kept, "OptimizeDeviceLink"));
    std::string why;
    try
    {
        QuillCheckCorrectedLinkTotal(*d.GetProfile(), kept - 20.0, "OptimizeDeviceLink");
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        why = e.what();
    }
    EXPECT_NE(why.find("the OptimizeDeviceLink result keeps the total of the link it corrects"),
              std::string::npos)
        << why;
    // A link into RGB gives no inks: no total is kept.
    EXPECT_LT(QuillCorrectedLinkTotal(d.GetProfile(), 'RGB '), 0.0);
}

// A plain printer profile with a total of 240 at the default tables: the black generation
// keeps it at the nodes, but the output curves lifted a mix of nodes of B2A1 to 242.1 %,
// and the sound call was refused by its own check (2). The smaller tables do not show it.
TEST(QuillPromiseGaps, PrinterKeepsAskedTotalBetweenNodesWithABlackGeneration)
{
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("InkTotal", "240");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    ExpectTotalHeldOrNamed(a, *p.GetProfile(), 240.0, false, "Printer 240");
}

// A total below the one the reference keeps is kept by the tables the call makes: the
// corrected link applied no total (a link of 240 optimised to 200 gave 0/18.7/100/85.5,
// 204.2 %, at a node) and the re-toned reference none either (a printer of its default
// total re-toned to 240 gave 286.4 % at a node); both were refused as broken promises (2)
// after the work.
TEST(QuillPromiseGaps, AskedInkTotalBelowTheReferenceIsKept)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "DeviceLink");
    d.SetOptionProfile("SrcProfile", PressProfile(0));
    d.SetOptionProfile("DstProfile", PressProfile(1));
    d.SetOption("ProfileSize", "-1");
    d.SetOption("InkTotal", "240");
    ASSERT_EQ(Calculate(d).code, 0u);
    for (bool link : {false, true})
    {
        const char* draw = link ? "OptimizeDeviceLink" : "LinearizePrinter";
        const double total = link ? 200.0 : 240.0;
        QuillProfiler p;
        p.SetOption("ProfileType", draw);
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", link ? "200" : "240");
        if (link)
        {
            printertest::SetData(p, Press(1));
            p.SetOptionProfile("SrcProfile", PressProfile(0));
            p.SetOptionProfile("DstProfile", PressProfile(1));
            p.SetOptionProfile("Src2DstProfile", d.GetProfile());
        }
        else
        {
            printertest::SetData(p, Press(1));
            p.SetOptionProfile("RefProfile", PressProfile(0));
        }
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << draw << ": " << a.why;
        if (a.code == 0u) ExpectTotalHeldOrNamed(a, *p.GetProfile(), total, link, draw);
    }
}

// The optimised link keeps the pure primaries and K-only greys its exceptions ask for, as
// the device link it corrects does: an input clip that breaks them (K 100 came out as
// CMY 51/13/50) is refused naming the promise and the edit.
TEST(QuillPromiseGaps, OptimisedLinkKeepsItsExceptions)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "DeviceLink");
    d.SetOptionProfile("SrcProfile", PressProfile(0));
    d.SetOptionProfile("DstProfile", PressProfile(1));
    d.SetOption("ProfileSize", "-1");
    d.SetOption("DLExceptions", "44");
    ASSERT_EQ(Calculate(d).code, 0u);
    for (bool clip : {false, true})
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::Thinned(Press(1), 4));
        p.SetOption("ProfileType", "OptimizeDeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOptionProfile("Src2DstProfile", d.GetProfile());
        p.SetOption("ProfileSize", "-1");
        p.SetOption("DLExceptions", "44");
        if (clip) p.SetOption("ClipMinInValues", "0.1 0.1 0.1 0.1");
        const Answer a = Calculate(p);
        if (!clip)
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 2u) << a.why;
        EXPECT_NE(a.why.find("promise broken: the device link keeps"), std::string::npos) << a.why;
        EXPECT_NE(a.why.find("; broken by \"ClipMinInValues\""), std::string::npos) << a.why;
    }
}

// A black limit asked for holds on the device channel the channel order puts black on (the
// black point is read with black the fourth ink), or the call names the broken limit. With
// an order it went unchecked and the tables answered 0 with black above it.
TEST(QuillPromiseGaps, AskedBlackLimitHoldsWithBlackMoved)
{
    const struct
    {
        const char* order;
        int black; // the device channel that holds black
        int channels[4];
    } cases[] = {{"3 0 1 2", 2, {3, 0, 1, 2}}, {"3 2 1 0", 0, {3, 2, 1, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        QuillProfiler p;
        printertest::SetData(p, printertest::LaidOut(Press(0), c.channels));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkMax", "100 100 100 70");
        p.SetOption("ChannelOrder", c.order);
        const Answer a = Calculate(p);
        // Without a black generation in the build order the limit is refused up front.
        if (a.code == 3)
        {
            EXPECT_NE(a.why.find("the black of \"InkMax\" 100 100 100 70"), std::string::npos)
                << a.why;
            EXPECT_NE(a.why.find("\"ChannelOrder\""), std::string::npos) << a.why;
            continue;
        }
        if (a.code != 0)
        {
            EXPECT_EQ(a.code, 2u) << a.why;
            EXPECT_NE(a.why.find("promise broken: the printer profile keeps its ink limits"),
                      std::string::npos)
                << a.why;
            EXPECT_NE(a.why.find("black above its limit 70"), std::string::npos) << a.why;
            continue;
        }
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            double most = 0.0;
            QuillVisitTableNodes(*p.GetProfile(), sig, [&](const KvVector&, const KvVector& out)
                                 { most = std::max(most, out[c.black]); });
            EXPECT_LE(most, 70.0 + 0.6) << KvString().FromSig(sig).c_str();
        }
    }
}

// The profile manipulations edit the tables after the builder has checked its promises:
// a clipping curve that raises ink (a soft clip above 100 %) or a minimum dot lifts paper,
// pure primaries and limits past what the result promised. Each road either keeps the
// promise or the call names it and the edit that broke it; the channel limits promised are
// held last (a soft clip lifting the inks of an ink-limit link, an ink-split link or a
// separation past them was named as broken). A total asked for with the clip
// is held on the clipped table, between its nodes too (a soft clip lifted a separation's
// mixes to 251.1 and 250.64 of 250, and a device link's above 300, refused as broken).
TEST(QuillPromiseGaps, ManipulationsAreHeldToThePromises)
{
    const auto softClip = [](QuillProfiler& p, const char* max)
    {
        p.SetOption("ClipMaxOutValues", max);
        p.SetOption("ClipOutValuesMode", "1");
    };
    const struct
    {
        const char* road;
        std::function<void(QuillProfiler&)> set;
        const char* promise;
        const char* edit;
        double kept = -1.0;  // a total the edited table keeps (the call answers 0)
        double limit = -1.0; // a channel limit every node keeps (the call answers 0)
    } cases[] = {
        {"ink-limit link",
         [&](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "InkLimitDeviceLink");
             p.SetOption("InkLimitChannel", "90 90 90 90");
             p.SetOption("InkTotal", "300");
             softClip(p, "1.2 1.2 1.2 1.2");
         },
         "", "", 300.0, 90.0},
        {"ink-split link",
         [&](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "InkSplitDeviceLink");
             p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5");
             p.SetOption("InkSplitCurves", "0 4 10 50 90 60 1 5 10 50 90 60");
             p.SetOption("InkTotal", "440");
             softClip(p, "1.2 1.2 1.2 1.2 1.2 1.2");
         },
         // The split carries its inks in the table's curves over a grid of two points, so
         // the lifted total (477.4 of 440 at 84.3 84.3 100 100) cannot be held on the
         // table: the pair of options is refused by name (it answered 2).
         "\"InkTotal\" 440 with \"ClipMaxOutValues\" 1.2 1.2 1.2 1.2 1.2 1.2, "
         "\"ClipOutValuesMode\" 1: an ink split keeps no total of its own",
         ""},
        // A device link's pure primaries or K-only greys with a minimum dot are refused
        // before the work now: QuillPromiseGaps.DeviceLinkMinimumDotKeepsItsPromises.
        // A soft clip bends the link's output curves: the total is held on the table
        // with the curves folded into its grid, so colours between the nodes keep it too.
        {"device link, total between the nodes",
         [&](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", PressProfile(0));
             p.SetOptionProfile("DstProfile", PressProfile(1));
             p.SetOption("InkTotal", "300");
             softClip(p, "1.2 1.2 1.2 1.2");
         },
         "", "", 300.0},
        // A linearization link with a minimum dot is refused before the work now (its paper
        // stays 0): QuillAskedLimits.LinearizationRefusesAMinimumDotOnThePaper.
        {"separation, channel limits of its linearization",
         [&](QuillProfiler& p)
         {
             printertest::SetData(p, printertest::Thinned(Press(0), 4));
             p.SetOption("ProfileType", "ColorSeparation");
             p.SetOption("SrcSpace", "RGB");
             p.SetOption("ColorSeparationLinearization", "1");
             p.SetOption("InkLimitChannel", "80 80 80 80");
             softClip(p, "1.2 1.2 1.2 1.2");
         },
         "", "", -1.0, 80.0},
        // Held at the nodes and, the clip folded into the grid, between them.
        {"separation, total between the nodes",
         [&](QuillProfiler& p)
         {
             printertest::SetData(p, printertest::Thinned(Press(0), 4));
             p.SetOption("ProfileSize", "0");
             p.SetOption("ProfileType", "ColorSeparation");
             p.SetOption("SrcSpace", "RGB");
             p.SetOption("InkTotal", "250");
             softClip(p, "1.2 1.2 1.2 1.2");
         },
         "", "", 250.0},
        {"separation on the smallest grid, total near a node",
         [&](QuillProfiler& p)
         {
             printertest::SetData(p, printertest::Thinned(Press(0), 4));
             p.SetOption("ProfileType", "ColorSeparation");
             p.SetOption("SrcSpace", "RGB");
             p.SetOption("InkTotal", "250");
             softClip(p, "1.2 1.2 1.2 1.2");
         },
         "", "", 250.0},
    };
    for (const auto& c : cases)
    {
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        c.set(p);
        const Answer a = Calculate(p);
        if (c.kept >= 0.0 || c.limit >= 0.0)
        {
            ASSERT_EQ(a.code, 0u) << c.road << ": " << a.why;
            if (c.kept >= 0.0) ExpectTotalHeldOrNamed(a, *p.GetProfile(), c.kept, true, c.road);
            // The clip that lifts every channel is held at its limit, at every node of
            // every table that gives inks (four here).
            if (c.limit >= 0.0)
                for (icTagSignature sig : {'A2B0', 'B2A0', 'B2A1', 'B2A2'})
                    if (p.GetProfile()->GetTag(sig, false) != nullptr)
                        QuillVisitTableNodes(*p.GetProfile(), sig,
                                             [&](const KvVector& in, const KvVector& out)
                                             {
                                                 if (out.GetDim() == 4)
                                                     EXPECT_LE(out.Max(), c.limit + 0.01)
                                                         << c.road << " " << in.GetString().c_str();
                                             });
            continue;
        }
        // A promise an edit broke is named with the edit (2); a pair of options the road
        // cannot keep is refused (3).
        EXPECT_EQ(a.code, *c.edit != '\0' ? 2u : 3u) << c.road << ": " << a.why;
        EXPECT_NE(a.why.find(c.promise), std::string::npos) << c.road << ": " << a.why;
        if (*c.edit != '\0')
            EXPECT_NE(a.why.find(std::string("; broken by \"") + c.edit + "\""), std::string::npos)
                << c.road << ": " << a.why;
        else
            EXPECT_NE(a.why.find("the total is 477."), std::string::npos)
                << c.road << ": " << a.why;
    }
    // The same split keeps a total its clipped inks stay within, and one without the clip.
    for (const char* total : {"500", "440"})
    {
        SCOPED_TRACE(total);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "InkSplitDeviceLink");
        p.SetOption("InkSplitChannels", "4 6 0 0 1 1 2 2 3 3 0 4 1 5");
        p.SetOption("InkSplitCurves", "0 4 10 50 90 60 1 5 10 50 90 60");
        p.SetOption("InkTotal", total);
        if (std::string(total) == "500") softClip(p, "1.2 1.2 1.2 1.2 1.2 1.2");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        ExpectTotalHeldOrNamed(a, *p.GetProfile(), std::stod(total), true, "ink split");
    }

    // An edit of a printer's input range that would move its tables off the data is
    // refused before any work, in the device's order too (it failed the fit after the
    // whole calculation).
    {
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        printertest::SetData(
            p, printertest::LaidOut(printertest::Thinned(Press(0), 4), {3, 2, 1, 0}));
        p.SetOption("ChannelOrder", "3 2 1 0");
        p.SetOption("ClipMaxInValues", "0.5 0.5 0.5 0.5");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find("a printer profile's input curves may cut at most 0.03"),
                  std::string::npos)
            << a.why;
    }

    // An edit that keeps the promise is no refusal: a hard clip at the black point's
    // largest ink (a clip below it would leave the black point out of reach).
    QuillProfiler p;
    p.SetOption("ProfileSize", "-1");
    printertest::SetData(p, printertest::Thinned(Press(0), 4));
    p.SetOption("InkTotal", "280");
    p.SetOption("InkMax", "95 85 85 85");
    p.SetOption("ClipMaxOutValues", "0.95 0.95 0.95 0.95");
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 0u) << a.why;
}

namespace
{
// The most ink the device link's A2B0 gives, read as lcms2 reads it (16-bit tables), at
// every point of a lattice of points a channel over the four inputs, in percent (values of
// a transform without a colour space are fractions of the range).
double MostLinkTotal(KvICCProfile& profile, int points)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return 1e9;
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(4) | BYTES_SH(0);
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    double most = 0.0;
    if (t != nullptr)
    {
        std::vector<double> in(4), out(4);
        for (long k = 0; k < static_cast<long>(points) * points * points * points; ++k)
        {
            long rest = k;
            for (int c = 0; c < 4; ++c, rest /= points)
                in[static_cast<size_t>(c)] = static_cast<double>(rest % points) / (points - 1);
            cmsDoTransform(t, in.data(), out.data(), 1);
            most = std::max(most, 100.0 * (out[0] + out[1] + out[2] + out[3]));
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(h);
    return most;
}
} // namespace

// A minimum dot lifts every ink of a device link's colours. Under pure primaries (0x20) or
// K-only greys (0x4), which keep the other inks at 0, it answered 2 "promise broken" after
// the work, naming an "InkTotal" 400 never asked for: the pair is refused before it, naming
// both, unless the clip keeps the paper end. With a total asked for, the link answered 0
// while a 16-bit reader saw 260.14 of 260 between the nodes: it is held as the ink-limit
// link is, within a rounding an ink.
TEST(QuillPromiseGaps, DeviceLinkMinimumDotKeepsItsPromises)
{
    const struct
    {
        const char* exceptions;
        const char* clipMin;
        const char* mode;  // null: none
        const char* total; // null: none
        const char* named; // null: builds
    } rows[] = {
        {"32", "0.02", nullptr, nullptr, "\"DLExceptions\" 0x20 (pure primaries)"},
        {"4", "0.02", nullptr, nullptr, "\"DLExceptions\" 0x4 (K-only greys)"},
        {"32", "0.03", nullptr, "280", "\"DLExceptions\" 0x20 (pure primaries)"},
        {"32", "0.02", "16", nullptr, nullptr},
        {"16", "0.02 0.02 0.02 0.02", nullptr, "260", nullptr},
        {"0", "0.03", nullptr, "280", nullptr},
    };
    for (const auto& row : rows)
    {
        const std::string said = std::string(row.exceptions) + " / " + row.clipMin + " / " +
                                 (row.mode ? row.mode : "-") + " / " +
                                 (row.total ? row.total : "-");
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("DLExceptions", row.exceptions);
        p.SetOption("ClipMinOutValues", row.clipMin);
        if (row.mode != nullptr) p.SetOption("ClipOutValuesMode", row.mode);
        if (row.total != nullptr) p.SetOption("InkTotal", row.total);
        const Answer a = Calculate(p);
        if (row.named != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << said << ": " << a.why;
            EXPECT_NE(a.why.find("ClipMinOutValues and DLExceptions"), std::string::npos)
                << said << ": " << a.why;
            EXPECT_NE(a.why.find(row.named), std::string::npos) << said << ": " << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << said << ": " << a.why;
        if (row.total != nullptr)
            EXPECT_LE(MostLinkTotal(*p.GetProfile(), 21), std::atof(row.total) + 0.04) << said;
    }
}

// The pure primaries and K-only greys a minimum dot would lift are only refused where the
// link keeps them: between CMYK presses (pure primaries, K-only greys of either bit) and from
// RGB (its primaries, read as light, and its greys are kept too) the pair is refused before
// the work; behind a follow-up in the destination's space the bits asked are kept through it
// (the split keeps the primaries, so the dot is refused with them; it puts black on cyan too,
// so the greys are refused with it), and with none asked it builds, the dot held. It was
// refused for every link, and greys asked by bit 0x8 answered 2 after the work; from RGB the
// pure primaries were let through unchecked, the other inks lifted to the dot.
TEST(QuillPromiseGaps, DeviceLinkMinimumDotIsRefusedOnlyWhereInksAreKept)
{
    QuillProfiler split;
    split.SetOption("ProfileType", "InkSplitDeviceLink");
    split.SetOption("ProfileSize", "-1");
    split.SetOption("InkSplitChannels", "4 4 0 0 1 1 2 2 3 3 3 0");
    ASSERT_EQ(Calculate(split).code, 0u);
    KvSmartPtr<KvICCProfile> rgb(new KvICCProfile(), true);
    rgb->ReadFile(KvFileSpec(TestData("icc/compatibleWithAdobeRGB1998.icc").c_str(), kFolderNone),
                  KvICCProfile::kReadAll);
    ASSERT_EQ(rgb->GetDCS(), static_cast<unsigned long>('RGB '));
    const struct
    {
        const char* road;
        bool fromRgb, followed;
        const char* exceptions;
        const char* named; // null: builds
    } rows[] = {
        {"CMYK to CMYK", false, false, "32", "\"DLExceptions\" 0x20 (pure primaries)"},
        {"CMYK to CMYK", false, false, "8", "\"DLExceptions\" 0x8 (K-only greys)"},
        {"RGB to CMYK", true, false, "32", "\"DLExceptions\" 0x20 (pure primaries)"},
        {"RGB to CMYK", true, false, "4", "\"DLExceptions\" 0x4 (K-only greys)"},
        {"behind a follow-up", false, true, "32",
         "ClipMinOutValues and DLExceptions: the least output 0.03 of every channel lifts the "
         "other inks of a pure primary"},
        {"behind a follow-up", false, true, "4",
         "\"DLExceptions\" 0x4 with \"Dst2DstProfile\": the follow-up"},
        {"behind a follow-up", false, true, "0", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.road << ", " << row.exceptions);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        if (row.fromRgb)
            p.SetOptionProfile("SrcProfile", rgb.Get());
        else
            p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        if (row.followed) p.SetOptionProfile("Dst2DstProfile", split.GetProfile());
        p.SetOption("DLExceptions", row.exceptions);
        p.SetOption("ClipMinOutValues", "0.03");
        const Answer a = Calculate(p);
        if (row.named != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            if (!row.followed)
                EXPECT_NE(a.why.find("ClipMinOutValues and DLExceptions"), std::string::npos)
                    << a.why;
            EXPECT_NE(a.why.find(row.named), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        // The dot is on every ink of a light colour (the clip's mode 0 lifts the paper too).
        KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo('A2B0'), true);
        ASSERT_FALSE(chain.IsNull());
        const KvVector light =
            row.fromRgb ? KvVector(3, 'RGB ', 255.0, 255.0, 255.0) : KvVector(4, 'CMYK');
        const KvVector out = chain->Transform(light);
        for (int i = 0; i < out.GetDim(); ++i)
            EXPECT_GE(out[i], 3.0 - 0.05) << i;
    }
}

// A link from a profile to itself adds exception bits of its own: a least output refused for
// them named "DLExceptions" 0x20, which the caller never set. The refusal says where the bit
// comes from and the option that leaves it out, and that option builds the link.
TEST(QuillPromiseGaps, SameProfileExceptionsAreNamedAsTheLinksOwn)
{
    for (const char* clipping : {"1", "0"})
    {
        SCOPED_TRACE(clipping);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(1));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ClipMinOutValues", "0.03");
        p.SetOption("DLOptimizeInkRangeClipping", clipping);
        const Answer a = Calculate(p);
        if (std::string(clipping) == "0")
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        for (const char* named :
             {"ClipMinOutValues and the link's own exceptions: the least output 0.03",
              "0x20 (pure primaries), which the link adds because source and destination are the "
              "same profile (\"DLOptimizeInkRangeClipping\" 0 leaves it out)"})
            EXPECT_NE(a.why.find(named), std::string::npos) << a.why;
        EXPECT_EQ(a.why.find("DLExceptions"), std::string::npos) << a.why;
    }
}

namespace
{
// The outputs (in %) of a CMYK link's first table, read by lcms2 at inputs (fractions of 1).
std::vector<std::vector<double>> LinkOutputs(KvICCProfile& profile,
                                             const std::vector<std::vector<double>>& inputs)
{
    KvSmartPtr<KvBuffer> buf(new KvBuffer(), true);
    profile.WriteStream(*buf, 2, true, true);
    unsigned long size = 0;
    const void* bytes = buf->GetBuffer(&size);
    std::vector<std::vector<double>> outs;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return outs;
    const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(4) | BYTES_SH(0);
    cmsHTRANSFORM t =
        cmsCreateTransform(h, format, nullptr, format, 0, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    EXPECT_NE(t, nullptr);
    for (const std::vector<double>& in : inputs)
    {
        std::vector<double> out(4, -1.0);
        if (t != nullptr) cmsDoTransform(t, in.data(), out.data(), 1);
        for (double& v : out)
            v *= 100.0;
        outs.push_back(out);
    }
    if (t != nullptr) cmsDeleteTransform(t);
    cmsCloseProfile(h);
    return outs;
}
} // namespace

// What each exception bit of a CMYK-to-CMYK link keeps, under every clip: the pure black
// (black at 100 alone) and K-only greys give black alone, a pure primary its own ink alone,
// the paper no ink. A least value on an ink they keep at 0, of the input as of the output,
// is refused before the work naming both; the other clips build and keep them, as lcms2
// reads the link. The pure black under an input minimum answered 0 with 9.3 1.7 10.2 99.1,
// and the primaries and greys answered 2 after the work. The bits hold however they are set:
// "DLOptimizeExceptions" is OR-ed into the same flags (through it the pure black under an
// input minimum answered 0 with 9.3 1.7 10.2 99.1, the paper under an output minimum 2 2 2 2).
TEST(QuillPromiseGaps, DeviceLinkExceptionsHoldUnderEveryClip)
{
    const struct
    {
        const char* option;
        const char* bits;
        const char* named; // the bit in a refusal
    } kept[] = {
        {"DLExceptions", "1", "\"DLExceptions\" 0x1 (pure black)"},
        {"DLExceptions", "32", "\"DLExceptions\" 0x20 (pure primaries)"},
        {"DLExceptions", "4", "\"DLExceptions\" 0x4 (K-only greys)"},
        {"DLExceptions", "8", "\"DLExceptions\" 0x8 (K-only greys)"},
        {"DLExceptions", "128", "\"DLExceptions\" 0x80 (paper white)"},
        {"DLOptimizeExceptions", "1", "\"DLOptimizeExceptions\" 0x1 (pure black)"},
        {"DLOptimizeExceptions", "32", "\"DLOptimizeExceptions\" 0x20 (pure primaries)"},
        {"DLOptimizeExceptions", "4", "\"DLOptimizeExceptions\" 0x4 (K-only greys)"},
        {"DLOptimizeExceptions", "128", "\"DLOptimizeExceptions\" 0x80 (paper white)"},
    };
    const struct
    {
        const char* key; // null: no clip
        const char* value;
        const char* mode; // "ClipOutValuesMode", null: none
        bool refused;
    } clips[] = {
        {nullptr, nullptr, nullptr, false},
        {"ClipMinInValues", "0.02", nullptr, true},
        {"ClipMaxInValues", "0.9 0.9 0.9 1", nullptr, false},
        {"ClipMinOutValues", "0.02", nullptr, true},
        {"ClipMaxOutValues", "0.9 0.9 0.9 1", nullptr, false},
    };
    std::vector<std::vector<double>> inputs;
    for (int step = 0; step <= 16; ++step)
        for (int c = 0; c < 4; ++c)
        {
            std::vector<double> in(4, 0.0);
            in[static_cast<size_t>(c)] = step / 16.0;
            inputs.push_back(in);
        }
    for (const auto& k : kept)
        for (const auto& clip : clips)
        {
            SCOPED_TRACE(testing::Message()
                         << k.option << " " << k.bits << ", " << (clip.key ? clip.key : "no clip")
                         << " " << (clip.value ? clip.value : ""));
            QuillProfiler p;
            p.SetOption("ProfileSize", "-1");
            p.SetOption("ProfileType", "DeviceLink");
            p.SetOptionProfile("SrcProfile", PressProfile(0));
            p.SetOptionProfile("DstProfile", PressProfile(1));
            p.SetOption(k.option, k.bits);
            if (clip.key != nullptr) p.SetOption(clip.key, clip.value);
            if (clip.mode != nullptr) p.SetOption("ClipOutValuesMode", clip.mode);
            const Answer a = Calculate(p);
            if (clip.refused)
            {
                EXPECT_EQ(a.code, 3u) << a.why;
                EXPECT_NE(a.why.find(std::string(clip.key) + " and " + k.option), std::string::npos)
                    << a.why;
                EXPECT_NE(a.why.find(k.named), std::string::npos) << a.why;
                continue;
            }
            ASSERT_EQ(a.code, 0u) << a.why;
            const auto outs = LinkOutputs(*p.GetProfile(), inputs);
            ASSERT_EQ(outs.size(), inputs.size());
            const int bits = std::atoi(k.bits);
            for (size_t n = 0; n < inputs.size(); ++n)
            {
                int channel = -1;
                for (int c = 0; c < 4; ++c)
                    if (inputs[n][static_cast<size_t>(c)] > 0.0) channel = c;
                // The one ink the input keeps (-2: not a colour this bit keeps).
                int alone = -2;
                if (channel < 0 && (bits & 0x80) != 0) alone = -1;
                if (channel == 3 && (bits & 0xc) != 0) alone = 3;
                if (channel == 3 && (bits & 0x1) != 0 && inputs[n][3] == 1.0) alone = 3;
                if (channel >= 0 && channel < 3 && (bits & 0x20) != 0) alone = channel;
                if (alone == -2) continue;
                for (int c = 0; c < 4; ++c)
                    if (c != alone)
                        EXPECT_LE(outs[n][static_cast<size_t>(c)], 0.5)
                            << "input " << inputs[n][0] << " " << inputs[n][1] << " "
                            << inputs[n][2] << " " << inputs[n][3] << ", ink " << c;
            }
        }
    // A most input below full on the black hands the link a lighter black alone, which it
    // separates as a dark grey (1.03 0.14 0 88.85): refused before the work.
    {
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("DLExceptions", "1");
        p.SetOption("ClipMaxInValues", "0.9");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find("ClipMaxInValues and DLExceptions"), std::string::npos) << a.why;
        EXPECT_NE(a.why.find("\"DLExceptions\" 0x1 (pure black)"), std::string::npos) << a.why;
    }
    // A least value on the black alone, or an output floor that keeps the paper end, leaves
    // the pure black pure.
    for (const auto& clip : {std::make_pair("ClipMinInValues", "0 0 0 0.02"),
                             std::make_pair("ClipMinOutValues", "0.02")})
    {
        SCOPED_TRACE(clip.first);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("DLExceptions", "1");
        p.SetOption(clip.first, clip.second);
        p.SetOption("ClipOutValuesMode", "16");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        const auto outs = LinkOutputs(*p.GetProfile(), {{0.0, 0.0, 0.0, 1.0}});
        ASSERT_EQ(outs.size(), 1u);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(outs[0][static_cast<size_t>(c)], 0.5) << c;
        EXPECT_GE(outs[0][3], 90.0);
    }
    // K-only greys take a least value on the black alone: one on the first ink is refused
    // naming the greys, one on the fourth builds.
    for (const auto& floor : {std::make_pair("0.02 0 0 0", true), std::make_pair("0 0 0 0.02", false)})
    {
        SCOPED_TRACE(floor.first);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("DLExceptions", "4");
        p.SetOption("ClipMinOutValues", floor.first);
        const Answer a = Calculate(p);
        if (floor.second)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find("\"DLExceptions\" 0x4 (K-only greys)"), std::string::npos)
                << a.why;
        }
        else
            EXPECT_EQ(a.code, 0u) << a.why;
    }
}

// The channel limits a linearization link (grey balance or TVI) and an ink split with a
// linearization apply are part of what the link promises: built, every channel stays at
// its limit. A soft clip asked for afterwards, which lifts them toward 100 %, is held at
// them as well (it answered "promise broken" naming the clip).
TEST(QuillPromiseGaps, AppliedChannelLimitsAreHeld)
{
    const struct
    {
        const char* road;
        std::function<void(QuillProfiler&)> set;
    } cases[] = {
        {"linearization link",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "LinearizationDeviceLink");
             p.SetOption("LinearizationType", "ISO20654");
         }},
        {"ink-split link",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "InkSplitDeviceLink");
             p.SetOption("InkSplitChannels", "Auto");
             p.SetOption("InkSplitLinearization", "1");
         }},
    };
    for (const auto& c : cases)
        for (const bool clip : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.road << (clip ? ", soft clip" : ""));
            QuillProfiler p;
            p.SetOption("ProfileSize", "-1");
            printertest::SetData(p, Press(0));
            c.set(p);
            p.SetOption("InkLimitChannel", "80 80 80 80");
            if (clip)
            {
                p.SetOption("ClipMaxOutValues", "1.2 1.2 1.2 1.2");
                p.SetOption("ClipOutValuesMode", "1");
            }
            const Answer a = Calculate(p);
            ASSERT_EQ(a.code, 0u) << a.why;
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo('A2B0'), true);
            double most = 0.0;
            for (int c0 = 0; c0 < 4; ++c0)
                for (int k = 0; k <= 32; ++k)
                {
                    KvVector in(4, 'CMYK');
                    in[c0] = 100.0 * k / 32;
                    const KvVector out = chain->Transform(in);
                    for (int i = 0; i < out.GetDim(); ++i)
                        most = std::max(most, out[i]);
                }
            EXPECT_LE(most, 80.01);
            EXPECT_GE(most, 79.0);
        }
}

// A linearization link meets its aim (the G7 grey, the tone values) on the final link: an
// edit that moves its curves where no clip asked for cuts them is named with the aim (a total
// with the output clipping folded the curves into the link's two-point grid: now refused
// before the work).
// A clip asked for is a cut the link follows: above "ClipMaxInValues" 0.8 every channel
// gives what it gives at 80 %, and the aim holds below it.
TEST(QuillPromiseGaps, LinearizationAimHeldAfterTheEdits)
{
    const struct
    {
        const char* type;
        const char* aim;
    } aims[] = {{"G7", "promise broken: the linearization link meets the G7 aim"},
                {"ISO20654", "promise broken: the linearization link meets the tone value aim"}};
    for (const auto& c : aims)
        for (const bool cut : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.type << (cut ? ", input clip" : ", total"));
            QuillProfiler p;
            printertest::SetData(p, Press(0));
            p.SetOption("ProfileType", "LinearizationDeviceLink");
            p.SetOption("LinearizationType", c.type);
            if (cut)
                p.SetOption("ClipMaxInValues", "0.8 0.8 0.8 0.8");
            else
            {
                p.SetOption("ClipMaxOutValues", "1 1 1 1");
                p.SetOption("InkTotal", "250");
            }
            const Answer a = Calculate(p);
            if (!cut)
            {
                // Such a total is refused before the work, naming the sum the curves print.
                EXPECT_EQ(a.code, 3u) << a.why;
                EXPECT_NE(a.why.find("ClipMaxOutValues and InkTotal: a linearization link's "
                                     "output clip holds it to the total of 250, below the 400"),
                          std::string::npos)
                    << a.why;
                continue;
            }
            ASSERT_EQ(a.code, 0u) << a.why;
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo('A2B0'), true);
            for (int i = 0; i < 4; ++i)
            {
                KvVector at80(4, 'CMYK'), at95(4, 'CMYK');
                at80[i] = 80.0;
                at95[i] = 95.0;
                EXPECT_NEAR(chain->Transform(at95)[i], chain->Transform(at80)[i], 0.05) << i;
            }
        }
}

// Pure black is the black ink alone: with "InkMax" holding black below 100 it printed
// lighter than the profile's dark greys (black 80: L* 38.6 where Lab 5 printed 20.8,
// answered 0), so the pair is refused naming both; a clip of the black channel holds black
// the same way (0.9: L* 29.6 where Lab 6 printed 18.0), and so is the clip, on the channel a
// "ChannelOrder" moves black to. A floor under the other inks leaves no colour black alone
// (greys as black alone came out as C M Y 3 and a raised black, up to 3.6 L* darker): both
// exceptions are refused with it. The greys as black alone ("Exceptions" 4) keep the black
// limit at every grey and every colour: their interpolated black passed it (80.09 at 80)
// and the call answered 2 after the whole build.
TEST(QuillPromiseGaps, PureBlackAndInkMax)
{
    const struct
    {
        const char* exceptions;
        const char* key;
        const char* value;
        const char* order;
        const char* names;
    } refused[] = {
        {"1", "InkMax", "95 85 85 85", nullptr, "\"Exceptions\" 1 with \"InkMax\" 95 85 85 85"},
        {"5", "InkMax", "95 85 85 85", nullptr, "\"Exceptions\" 5 with \"InkMax\" 95 85 85 85"},
        {"1", "ClipMaxOutValues", "0.9", nullptr,
         "\"Exceptions\" 1 with \"ClipMaxOutValues\" 0.9: the pure black is the black ink alone, "
         "which \"ClipMaxOutValues\" holds to 90.00"},
        {"1", "ClipMaxOutValues", "1 1 1 0.9", nullptr,
         "\"Exceptions\" 1 with \"ClipMaxOutValues\" 1 1 1 0.9"},
        {"1", "ClipMaxOutValues", "0.9 1 1 1", "3 2 1 0",
         "\"Exceptions\" 1 with \"ClipMaxOutValues\" 0.9 1 1 1"},
        {"4", "ClipMinOutValues", "0.03", nullptr,
         "\"Exceptions\" 4 with \"ClipMinOutValues\" 0.03"},
        {"1", "ClipMinOutValues", "0.03", nullptr,
         "\"Exceptions\" 1 with \"ClipMinOutValues\" 0.03"},
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE(testing::Message() << r.exceptions << " " << r.key << " " << r.value);
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileSize", "-1");
        p.SetOption(r.key, r.value);
        if (r.order != nullptr) p.SetOption("ChannelOrder", r.order);
        p.SetOption("Exceptions", r.exceptions);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(r.names), std::string::npos) << a.why;
    }
    QuillProfiler p;
    printertest::SetData(p, Press(0));
    p.SetOption("ProfileSize", "-1");
    p.SetOption("InkTotal", "280");
    p.SetOption("InkMax", "100 100 100 80");
    p.SetOption("Exceptions", "4");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
        ASSERT_FALSE(chain.IsNull());
        double most = 0.0;
        for (int l = 0; l <= 100; ++l)
            for (int a = -128; a <= 128; a += 16)
                for (int b = -128; b <= 128; b += 16)
                {
                    const KvVector ink = chain->Transform(
                        KvVector(3, 'Lab ', l, std::min(a, 127), std::min(b, 127)));
                    ASSERT_EQ(ink.GetDim(), 4);
                    most = std::max(most, ink[3]);
                }
        EXPECT_LE(most, 80.01) << KvString().FromSig(sig).c_str();
        const KvVector black = chain->Transform(KvVector(3, 'Lab ', 0.0, 0.0, 0.0));
        EXPECT_GT(black[3], 79.0) << black.GetString().c_str();
    }
}

// Greys kept as black alone write their black after every other edit, a little past the
// black held between its levels: the black is held again last, on the channel the order
// names as black, whether "InkMax" or the output clip holds it (a printer records no
// other channel limit, so the black held is the whole of the limits).
TEST(QuillPromiseGaps, GreysAsBlackAloneHoldTheBlackLast)
{
    const struct
    {
        const char* inkMax;  // null: none
        const char* clipMax; // "ClipMaxOutValues" (null: none)
        const char* total;   // "InkTotal" (null: none; with a clip its curves may be folded)
        const char* order;   // "ChannelOrder" (null: none)
        int channels[4];     // the device channel of each ink of the chart
        double limits[4];    // per device channel
    } cases[] = {
        {nullptr, "1 1 1 0.8", nullptr, nullptr, {0, 1, 2, 3}, {100, 100, 100, 80}},
        {nullptr, "1 1 1 0.8", "280", nullptr, {0, 1, 2, 3}, {100, 100, 100, 80}},
        {"97 97 97 80", "0.97 0.97 0.97 1", "280", nullptr, {0, 1, 2, 3}, {97, 97, 97, 80}},
        {nullptr, "0.8 1 1 1", nullptr, "3 2 1 0", {3, 2, 1, 0}, {80, 100, 100, 100}},
        {nullptr, "0.9 1 1 0.8", "300", "3 2 1 0", {3, 2, 1, 0}, {90, 100, 100, 80}},
        {"100 100 100 80", nullptr, nullptr, "3 2 1 0", {3, 2, 1, 0}, {80, 100, 100, 100}},
        {"100 100 100 80", "1", "260", "3 2 1 0", {3, 2, 1, 0}, {80, 100, 100, 100}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.inkMax ? c.inkMax : "-") << " / " << (c.clipMax ? c.clipMax : "-")
                     << " / " << (c.total ? c.total : "-") << " / " << (c.order ? c.order : "-"));
        QuillProfiler p;
        printertest::SetData(p, printertest::LaidOut(Press(0), c.channels));
        p.SetOption("ProfileSize", "-1");
        if (c.inkMax != nullptr) p.SetOption("InkMax", c.inkMax);
        if (c.clipMax != nullptr) p.SetOption("ClipMaxOutValues", c.clipMax);
        if (c.total != nullptr) p.SetOption("InkTotal", c.total);
        if (c.order != nullptr) p.SetOption("ChannelOrder", c.order);
        p.SetOption("Exceptions", "4");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 0u) << a.why;
        if (a.code != 0) continue;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            // Every node, and the greys between them.
            double most[4] = {0, 0, 0, 0};
            QuillVisitTableNodes(*p.GetProfile(), sig,
                                 [&](const KvVector&, const KvVector& out)
                                 {
                                     for (int k = 0; k < 4; ++k)
                                         most[k] = std::max(most[k], out[k]);
                                 });
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            for (int l = 0; l <= 400; ++l)
                for (double ab : {-1.0, 0.0, 1.0})
                {
                    const KvVector ink = chain->Transform(KvVector(3, 'Lab ', l / 4.0, ab, ab));
                    for (int k = 0; k < 4; ++k)
                        most[k] = std::max(most[k], ink[k]);
                }
            for (int k = 0; k < 4; ++k)
                EXPECT_LE(most[k], c.limits[k] + 0.01)
                    << KvString().FromSig(sig).c_str() << " channel " << k;
        }
    }
}

// A CMYK printer profile is no abstract step between two devices: the refusal names the
// option and why.
TEST(QuillPromiseGaps, DeviceProfileAsAbstractStepIsRefusedByName)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOptionProfile("AbstProfile", PressProfile(1));
    p.SetOption("ProfileSize", "-1");
    const Answer a = Calculate(p);
    EXPECT_EQ(a.code, 3u) << a.why;
    EXPECT_NE(a.why.find("\"AbstProfile\""), std::string::npos) << a.why;
    EXPECT_NE(a.why.find("'CMYK'"), std::string::npos) << a.why;
}

// A link from a three-ink profile to itself adds exceptions nobody asked for (full CMY,
// pure secondaries), which passed colours above the total asked for unchanged: 56.25/100/100
// at 250 and the call answered 2 after the work. The total asked for wins over them.
TEST(QuillPromiseGaps, SameThreeInkProfileLinkKeepsTheAskedTotal)
{
    printertest::Chart cmy;
    cmy.dcs = KvGetColorGrid('CMY ', 6);
    cmy.pcs = printertest::CMYPrinter().TransformMatrix(cmy.dcs, nullptr);
    cmy.pcs.SetType('Lab ');
    QuillProfiler printer;
    printertest::SetData(printer, cmy);
    printer.SetOption("ProfileSize", "-1");
    ASSERT_EQ(Calculate(printer).code, 0u);
    const struct
    {
        const char* total;
        const char* exceptions; // null: the default
    } rows[] = {{"250", nullptr}, {"180", nullptr}, {"250", "536870912"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.total) + " " + (row.exceptions ? row.exceptions : ""));
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", printer.GetProfile());
        p.SetOptionProfile("DstProfile", printer.GetProfile());
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", row.total);
        if (row.exceptions != nullptr) p.SetOption("DLExceptions", row.exceptions);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        double most = 0.0;
        QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                             [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out.Sum()); });
        EXPECT_LE(most, std::atof(row.total) + 0.01);
    }
}

// A three-ink printer has no black generation to hold an "InkTotal": its tables gave
// 300 % at 200 asked for and the call answered 0. The total now holds at every node and
// between them (its output curves bent a mix of nodes to 202.6); an 'RGB ' printer, whose
// profile sets no ink, refuses a total below 300 by name.
TEST(QuillPromiseGaps, AskedInkTotalOfThreeInks)
{
    printertest::Chart cmy;
    cmy.dcs = KvGetColorGrid('CMY ', 6);
    cmy.pcs = printertest::CMYPrinter().TransformMatrix(cmy.dcs, nullptr);
    cmy.pcs.SetType('Lab ');
    {
        QuillProfiler p;
        printertest::SetData(p, cmy);
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", "200");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        ASSERT_EQ(p.GetProfile()->GetDCS(), static_cast<unsigned long>('CMY '));
        // At every node of the tables (the engine's own check holds it between them).
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            const int g = p.GetProfile()->GetTagGridSize(sig);
            ASSERT_GE(g, 2);
            double most = 0.0;
            for (int i = 0; i < g * g * g; ++i)
            {
                KvVector norm(3, chain->GetSrcType());
                norm[0] = static_cast<double>(i / (g * g)) / (g - 1);
                norm[1] = static_cast<double>(i / g % g) / (g - 1);
                norm[2] = static_cast<double>(i % g) / (g - 1);
                most = std::max(most, chain->Transform(KvColorTrafo::Norm2Any(norm, chain->GetSrcType())).Sum());
            }
            EXPECT_LE(most, 200.05) << KvString().FromSig(sig).c_str();
            EXPECT_GT(most, 190.0) << KvString().FromSig(sig).c_str();
        }
    }
    for (const char* total : {"200", "300"})
    {
        QuillProfiler p;
        printertest::SetData(p, printertest::RGBGrid(6));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("InkTotal", total);
        const Answer a = Calculate(p);
        if (std::string(total) == "300")
        {
            EXPECT_EQ(a.code, 0u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find("\"InkTotal\" 200"), std::string::npos) << a.why;
        EXPECT_NE(a.why.find("'RGB '"), std::string::npos) << a.why;
    }
}

using printertest::SixInkChart;

// Black is the fourth ink of every ink space of four inks or more: a six-ink printer
// with "InkMax" holding black at 70 % prints its darkest neutral (the greys as black alone
// asked for, and the tables without them) with black at most 70, in every table.
TEST(QuillPromiseGaps, SixInkBlackKeepsInkMax)
{
    const printertest::Chart chart = SixInkChart();
    for (const char* exceptions : {"4"})
    {
        QuillProfiler p;
        printertest::SetData(p, chart);
        p.SetOption("ProfileSize", "-1");
        for (const char* key : {"GridB2A0", "GridB2A1", "GridB2A2"})
            p.SetOption(key, "9");
        p.SetOption("InkTotal", "280");
        p.SetOption("InkMax", "100 100 100 70 100 100");
        p.SetOption("Exceptions", exceptions);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << exceptions << ": " << a.why;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            const KvVector black = chain->Transform(KvVector(3, 'Lab ', 0.0, 0.0, 0.0));
            ASSERT_EQ(black.GetDim(), 6);
            EXPECT_LE(black[3], 70.05) << exceptions << " " << black.GetString().c_str();
        }
    }
}

// A merged device link between two presses with a tight "InkTotal" asked for keeps it at
// every node of its table and between them (walked here on the 17-point grid, between the
// nodes of its 5-point grid), with either method: the total is the link's last step (a
// tight one was refused, the fill's output curves having bent the table above it).
TEST(QuillPromiseGaps, MergedLinkKeepsTheAskedTotal)
{
    for (const char* method : {"0", "1"})
        for (double total : {180.0})
        {
            SCOPED_TRACE(testing::Message() << "method " << method << ", total " << total);
            QuillProfiler p;
            p.SetOption("ProfileType", "MergeDeviceLink");
            p.SetOption("MergeMethod", method);
            printertest::SetData(p, Press(0));
            p.SetOptionProfile("SrcProfile", PressProfile(0));
            p.SetOptionProfile("DstProfile", PressProfile(1));
            p.SetOption("ProfileSize", "-1");
            p.SetOption("InkTotal", KvString::printf("%g", total));
            const Answer a = Calculate(p);
            ASSERT_EQ(a.code, 0u) << a.why;
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo('A2B0'), true);
            ASSERT_FALSE(chain.IsNull());
            double most = 0.0;
            KvVector worst;
            KvVector in(4, 'CMYK');
            for (int i = 0; i < 17 * 17 * 17 * 17; ++i)
            {
                for (int c = 0, k = i; c < 4; ++c, k /= 17)
                    in[c] = 6.25 * (k % 17);
                const double sum = chain->Transform(in).Sum();
                if (sum > most)
                {
                    most = sum;
                    worst = in;
                }
            }
            EXPECT_LE(most, total + 0.5) << "at " << worst.GetString().c_str();
            // Full colours are brought down to the total, not below it.
            EXPECT_GE(most, total - 1.0);
        }
}

namespace
{
// The mean colour difference (Euclidean in Lab) of a profile's absolute colorimetric
// table from the chart it was fitted on.
double FitOf(KvICCProfile& profile, const printertest::Chart& chart)
{
    KvSmartPtr<KvTrafo> absolute(profile.NewDCS2PCSTrafo(3, -3, nullptr), true);
    const KvMatrix computed =
        KvColorConversionMatrix('Lab ', absolute->TransformMatrix(chart.dcs, nullptr));
    return KvVectorStatistic(
               KvMatrixDifference(KvColorConversionMatrix('Lab ', chart.pcs), computed))
        .GetAvg();
}
} // namespace

// A press whose device holds its inks in another order, profiled with the channel order
// that puts them back: its tables are the press's own with their channels moved, curves
// and grid alike. The input curves of the colorimetric tables and the output curves of
// the separations stayed on their old channels, so an ink was shaped by another ink's
// curve. An order that moves black changes how the tables interpolate between their
// nodes (black has a rule of its own): the final tables are held to their build's figure
// with a margin, and a sound fit is no refusal.
TEST(QuillPromiseGaps, ChannelOrderMovesTheTablesWhole)
{
    const printertest::Chart& press = Press(0);
    const auto moved = [&](const int(&from)[4])
    {
        printertest::Chart c = press;
        for (int j = 0; j < press.dcs.Width(); ++j)
            for (int i = 0; i < 4; ++i)
                c.dcs(i, j) = press.dcs(from[i], j);
        return c;
    };
    const printertest::Chart swapped = moved({2, 1, 0, 3}), reversed = moved({3, 2, 1, 0});

    QuillProfiler plain, yellowFirst, blackFirst;
    printertest::SetData(plain, press);
    printertest::SetData(yellowFirst, swapped);
    yellowFirst.SetOption("ChannelOrder", "2 1 0 3");
    printertest::SetData(blackFirst, reversed);
    blackFirst.SetOption("ChannelOrder", "3 2 1 0");
    for (QuillProfiler* p : {&plain, &yellowFirst, &blackFirst})
    {
        p->SetOption("ProfileSize", "-1");
        const Answer a = Calculate(*p);
        ASSERT_EQ(a.code, 0u) << a.why;
    }
    const double fit = FitOf(*plain.GetProfile(), press);
    EXPECT_LT(fit, 1.5);
    EXPECT_NEAR(FitOf(*yellowFirst.GetProfile(), swapped), fit, 0.01);
    EXPECT_LT(FitOf(*blackFirst.GetProfile(), reversed), fit + kReorderedFitMargin);

    // The separations: the same inks, in the device's order.
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        KvSmartPtr<KvTrafoList> a(plain.GetProfile()->NewLutTrafo(sig), true);
        KvSmartPtr<KvTrafoList> b(yellowFirst.GetProfile()->NewLutTrafo(sig), true);
        ASSERT_FALSE(a.IsNull() || b.IsNull());
        double worst = 0.0;
        for (int j = 0; j < press.pcs.Width(); j += 7)
        {
            const KvVector lab = KvColorConversion('Lab ', press.pcs.GetColVector(j));
            const KvVector x = a->Transform(lab), y = b->Transform(lab);
            for (int i = 0; i < 4; ++i)
                worst = std::max(worst, std::fabs(x[i] - y[i == 3 ? 3 : 2 - i]));
        }
        EXPECT_LT(worst, 0.05) << KvString().FromSig(sig).c_str();
    }
}


namespace
{
// The press as a device whose channel order[i] holds ink i ("1 2 3 0": black first).
KvSmartPtr<KvICCProfile> LaidOutPress(int which, const char* text)
{
    KvSmartPtr<KvChannelOrderTrafo> order(new KvChannelOrderTrafo(), true);
    order->InitByString(text);
    KvSmartPtr<KvICCProfile> laidOut(new KvICCProfile(), true);
    *laidOut = *PressProfile(which);
    order->ToggleMode();
    KvApplyChannelOrderToProfile(laidOut.Get(), order.Get());
    return laidOut;
}
} // namespace

// The exceptions keep each ink on the channel that holds it. A printer profile built in the
// channel order of a chart with black first, on either side of a link: the source's black
// solid once came out as the destination's yellow solid and its cyan as black, while the
// promise checks, reading black as channel 4, passed. lcms2 converts each solid of the
// source through the link: it lands on the destination's channel of the same ink, alone
// where the flags keep it pure.
TEST(QuillPromiseGaps, LinkExceptionsFollowTheInkOfEachChannel)
{
    const KvSmartPtr<KvICCProfile> kcmySrc = LaidOutPress(0, "1 2 3 0");
    const KvSmartPtr<KvICCProfile> kcmyDst = LaidOutPress(1, "1 2 3 0");
    // Which channel holds which ink, from the solids.
    EXPECT_TRUE(QuillInkChannelsOf(*PressProfile(0)).TypeOrder());
    for (const KvICCProfile* laid : {kcmySrc.Get(), kcmyDst.Get()})
    {
        const QuillInkChannels inks = QuillInkChannelsOf(*laid);
        EXPECT_EQ(std::vector<int>(inks.channel, inks.channel + 4), (std::vector<int>{1, 2, 3, 0}));
        EXPECT_EQ(inks.InkOf(0), 3);
    }

    constexpr long kGreys = 0x4, kPure = 0x20, kHeldBlack = 0x20000;
    struct Row
    {
        long flags;
        bool kcmySource, kcmyDestination;
    };
    const Row rows[] = {
        {kGreys, false, true},         {kGreys, true, false},
        {kPure, false, true},          {kPure, true, false},
        {kHeldBlack, false, true},     {kHeldBlack, true, false},
        {kGreys | kPure, true, false}, {kGreys | kPure | kHeldBlack, true, true},
    };
    for (const Row& row : rows)
    {
        const std::string name = KvString::printf("flags 0x%lx, %s source, %s destination",
                                                  row.flags, row.kcmySource ? "KCMY" : "CMYK",
                                                  row.kcmyDestination ? "KCMY" : "CMYK")
                                     .c_str();
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", row.kcmySource ? kcmySrc.Get() : PressProfile(0));
        p.SetOptionProfile("DstProfile", row.kcmyDestination ? kcmyDst.Get() : PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("DLExceptions", KvString().ltoa(row.flags));
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << name << ": " << a.why;
        const printertest::TempFile file("gaps_ink_channels.icc");
        p.GetProfile()->WriteFile(KvFileSpec(file.path.c_str(), kFolderNone), 0, true, true);
        cmsHPROFILE h = cmsOpenProfileFromFile(file.path.c_str(), "r");
        ASSERT_NE(h, nullptr) << name;
        cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_CMYK_DBL, nullptr, TYPE_CMYK_DBL,
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        cmsCloseProfile(h);
        ASSERT_NE(t, nullptr) << name;
        // The channel of ink i (0 cyan .. 3 black) on each side.
        const auto srcChannel = [&](int ink) { return row.kcmySource ? (ink + 1) % 4 : ink; };
        const auto dstChannel = [&](int ink) { return row.kcmyDestination ? (ink + 1) % 4 : ink; };
        for (int ink : {3, 0, 2})
        {
            double in[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
            in[srcChannel(ink)] = 100.0;
            cmsDoTransform(t, in, out, 1);
            const std::string said = name + KvString::printf(": the solid of ink %d gives "
                                                             "%.2f %.2f %.2f %.2f",
                                                             ink, out[0], out[1], out[2], out[3])
                                                .c_str();
            const int want = dstChannel(ink);
            EXPECT_EQ(std::max_element(out, out + 4) - out, want) << said;
            const bool pure = ink == 3 ? (row.flags & kGreys) != 0 : (row.flags & kPure) != 0;
            if (pure)
                for (int c = 0; c < 4; ++c)
                    if (c != want) EXPECT_LE(out[c], kPureTolerance) << said;
            if (ink == 3 && (row.flags & (kGreys | kHeldBlack)) != 0)
                EXPECT_GE(out[want], 100.0 - kPureTolerance) << said;
        }
        cmsDeleteTransform(t);
    }

    // Colours listed for the exceptions are the source's device values in its own order,
    // which a source of another order cannot have read as inks: refused by name.
    QuillProfiler listed;
    listed.SetOption("ProfileType", "DeviceLink");
    listed.SetOptionProfile("SrcProfile", kcmySrc.Get());
    listed.SetOptionProfile("DstProfile", PressProfile(1));
    listed.SetOption("ProfileSize", "-1");
    listed.SetOption("DLExceptions", "32");
    listed.SetOption("DLExceptionList", "Spot CMYK 100 0 0 0");
    const Answer refused = Calculate(listed);
    EXPECT_EQ(refused.code, 3u) << refused.why;
    EXPECT_NE(refused.why.find("DLExceptionList"), std::string::npos) << refused.why;
    EXPECT_NE(refused.why.find("channels 2 3 4 1"), std::string::npos) << refused.why;
}

// The link's check reads each ink where the link was built for it: a link of plain
// presses that keeps pure primaries in place breaks that promise for a destination
// whose channel 1 holds black.
TEST(QuillPromiseGaps, LinkCheckReadsTheInksOfEachSide)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOption("ProfileSize", "-1");
    p.SetOption("DLExceptions", "36");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    EXPECT_NO_THROW(QuillCheckLinkPromise(*p.GetProfile(), true, true, -1.0));
    QuillInkChannels kcmy;
    kcmy.channel[0] = 1;
    kcmy.channel[1] = 2;
    kcmy.channel[2] = 3;
    kcmy.channel[3] = 0;
    for (const auto& [src, dst] : {std::pair{QuillInkChannels(), kcmy}, std::pair{kcmy, QuillInkChannels()}})
    {
        try
        {
            QuillCheckLinkPromise(*p.GetProfile(), true, true, -1.0, false, QuillLinkCoverage(), src, dst);
            ADD_FAILURE() << "a link that keeps inks in place passed for another order";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
        }
    }
}

// The pure-black and paper checks read the link itself: a link built without those
// exceptions, its paper lifted by a least output, gives a rich black for black alone and
// ink for no ink, and each check names what it finds; the link built with both bits passes
// both (the paper check leaves a colour of one ink alone, the black check a black below 100).
TEST(QuillPromiseGaps, LinkCheckFindsAnImpureBlackAndALiftedPaper)
{
    const auto link = [](const char* exceptions, const char* clipMin)
    {
        auto p = std::make_unique<QuillProfiler>();
        p->SetOption("ProfileType", "DeviceLink");
        p->SetOptionProfile("SrcProfile", PressProfile(0));
        p->SetOptionProfile("DstProfile", PressProfile(1));
        p->SetOption("ProfileSize", "-1");
        p->SetOption("DLExceptions", exceptions);
        if (clipMin != nullptr) p->SetOption("ClipMinOutValues", clipMin);
        const Answer a = Calculate(*p);
        EXPECT_EQ(a.code, 0u) << exceptions << ": " << a.why;
        return p;
    };
    const auto plain = link("0", "0.02");
    const auto kept = link("129", nullptr);
    ASSERT_NE(plain->GetProfile(), nullptr);
    ASSERT_NE(kept->GetProfile(), nullptr);
    const struct
    {
        bool pureBlack, paper;
        const char* named;
    } rows[] = {
        {true, false, "the device link keeps the pure black"},
        {false, true, "the device link keeps the paper"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.named);
        const auto check = [&](const KvICCProfile& profile)
        {
            QuillCheckLinkPromise(profile, false, false, -1.0, false, QuillLinkCoverage(),
                                  QuillInkChannels(), QuillInkChannels(), row.pureBlack, row.paper);
        };
        try
        {
            check(*plain->GetProfile());
            ADD_FAILURE() << "the link without the exception passed";
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            EXPECT_NE(std::string(e.what()).find(row.named), std::string::npos) << e.what();
        }
        EXPECT_NO_THROW(check(*kept->GetProfile()));
    }
}

namespace
{
// The printer of CMYK and an orange with its black on the last channel and the orange on
// the fourth (C M Y O K), on a 3^5 grid.
printertest::Chart BlackLastChart()
{
    AnalyticMultiInkModel printer({AnalyticMultiInkModel::Orange()});
    printertest::Chart c;
    const KvMatrix inks = KvGetColorGrid('5CLR', 3);
    c.dcs = KvMatrix(5, inks.Width(), '5CLR');
    static constexpr int kChannelOf[5] = {0, 1, 2, 4, 3};
    for (int j = 0; j < inks.Width(); ++j)
        for (int i = 0; i < 5; ++i)
            c.dcs.Value(kChannelOf[i], j) = inks(i, j);
    c.pcs = printer.TransformMatrix(inks, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// Its printer profile in the solids' order, black limited to 80 ("InkMax" lists the inks in
// ink order: cyan, magenta, yellow, black, orange), made once per process.
KvICCProfile* BlackLastProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    if (!p)
    {
        p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, BlackLastChart());
        p->SetOption("ProfileSize", "-1");
        p->SetOption("ChannelOrder", "Auto");
        p->SetOption("InkMax", "100 100 100 80 100");
        p->CalcProfile(nullptr);
    }
    return p->GetProfile();
}

// Converts v (0..100 a channel) through an lcms2 transform of 16-bit channels.
std::vector<double> Through(cmsHTRANSFORM t, const std::vector<double>& v, int outChannels)
{
    std::vector<cmsUInt16Number> in(v.size()), out(outChannels);
    for (size_t i = 0; i < v.size(); ++i)
        in[i] = static_cast<cmsUInt16Number>(std::lround(v[i] * 655.35));
    cmsDoTransform(t, in.data(), out.data(), 1);
    std::vector<double> r(outChannels);
    for (int i = 0; i < outChannels; ++i)
        r[i] = out[i] / 655.35;
    return r;
}

std::string Text(const std::vector<double>& v)
{
    std::string s;
    for (double x : v)
        s += KvString::printf("%s%.2f", s.empty() ? "" : " ", x).c_str();
    return s;
}

// The profile written and opened by lcms2.
cmsHPROFILE Opened(KvICCProfile& profile, const printertest::TempFile& file)
{
    profile.WriteFile(KvFileSpec(file.path.c_str(), kFolderNone), 0, true, true);
    return cmsOpenProfileFromFile(file.path.c_str(), "r");
}
} // namespace

// A five-ink printer whose black is its fifth channel and an orange its fourth. Without a
// channel order the black generation put its black on the orange or, finding no black
// there, built none: the dark colours came from CMY and orange, the black ink unused,
// answered 0. That is refused by name; in the solids' order ("Auto") the dark neutrals of
// every PCS-to-device table use channel 5, within the black limit, and the orange stays
// (all but) out of them.
TEST(QuillPromiseGaps, PrinterGeneratesItsBlackOnTheBlackInk)
{
    QuillProfiler plain;
    printertest::SetData(plain, BlackLastChart());
    plain.SetOption("ProfileSize", "-1");
    const Answer refused = Calculate(plain);
    EXPECT_EQ(refused.code, 3u) << refused.why;
    for (const char* named : {"\"ChannelOrder\"", "black ink on channel 5", "channels 1 2 3 5"})
        EXPECT_NE(refused.why.find(named), std::string::npos) << refused.why;

    KvICCProfile& profile = *BlackLastProfile();
    ASSERT_EQ(profile.GetDCS(), '5CLR');
    const printertest::TempFile file("gaps_black_last.icc");
    cmsHPROFILE h = Opened(profile, file);
    ASSERT_NE(h, nullptr);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    for (int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION})
    {
        cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, h, CHANNELS_SH(5) | BYTES_SH(2),
                                             intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr) << intent;
        double darkestBlack = 0.0;
        for (double l : {20.0, 30.0, 40.0, 60.0})
        {
            cmsCIELab in{l, 0.0, 0.0};
            cmsUInt16Number raw[5];
            cmsDoTransform(t, &in, raw, 1);
            std::vector<double> out(5);
            for (int i = 0; i < 5; ++i)
                out[i] = raw[i] / 655.35;
            const std::string said =
                KvString::printf("intent %d, L* %.0f gives ", intent, l).c_str() + Text(out);
            // The orange at most a trace of grey balance, black within its limit.
            EXPECT_LE(out[3], 3.0) << said;
            EXPECT_LE(out[4], 80.0 + kPureTolerance) << said;
            darkestBlack = std::max(darkestBlack, out[4]);
        }
        EXPECT_GT(darkestBlack, 40.0) << "intent " << intent;
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
}

namespace
{
// The first press as a seven-ink chart: each patch of cyan, magenta or black 10 to 40 once
// more with that ink 0 and its light ink at 2.5 times it (the light ink's x % the colour
// of the full ink's 0.4 x), so the light inks print together with the others. channelOf
// names the channel of cyan, magenta, yellow, black, light cyan, light magenta and light
// black.
printertest::Chart SevenInkPress(const int (&channelOf)[7])
{
    const printertest::Chart& press = printertest::Press(0);
    const KvMatrix& d = press.dcs;
    std::vector<std::pair<int, int>> from; // the patch, and the ink its light ink takes
    for (int j = 0; j < d.Width(); ++j)
        from.emplace_back(j, -1);
    for (const int ink : {0, 1, 3})
        for (int j = 0; j < d.Width(); ++j)
            if (d(ink, j) > 0.0 && d(ink, j) <= 40.0) from.emplace_back(j, ink);
    printertest::Chart c;
    const int n = static_cast<int>(from.size());
    c.dcs = KvMatrix(7, n, '7CLR');
    c.pcs = KvMatrix(3, n, press.pcs.GetType());
    for (int j = 0; j < n; ++j)
    {
        const auto [patch, light] = from[static_cast<size_t>(j)];
        for (int i = 0; i < 4; ++i)
            c.dcs.Value(channelOf[i], j) = d(i, patch);
        if (light >= 0)
        {
            c.dcs.Value(channelOf[light], j) = 0.0;
            c.dcs.Value(channelOf[light == 3 ? 6 : 4 + light], j) = 2.5 * d(light, patch);
        }
        c.pcs.SetColVector(j, press.pcs.GetColVector(patch));
    }
    return c;
}
} // namespace

// A seven-ink printer whose light black is its first channel, before a light cyan, a light
// magenta and the yellow (Lk Lc Lm Y C M K), all printed together with the others: the
// light black, darker than the other three of the first four, was taken for the black.
// The profile's PCS-to-device table never used the black (channel 7 at 0 for every dark
// neutral, the light black at 100), its darkest neutral printed L* 30 where the press
// prints 12, answered 0. In the solids' order ("Auto") the dark neutrals print on the
// black, with the inks the same chart in ink order gives them (lcms2 converts them).
TEST(QuillPromiseGaps, PrinterTakesTheBlackBeyondALightBlackFirst)
{
    const int inkOrder[7] = {0, 1, 2, 3, 4, 5, 6};
    const int lightFirst[7] = {4, 5, 3, 6, 1, 2, 0};
    const double lightness[] = {15.0, 20.0, 30.0};
    double inks[2][3][7] = {}; // per layout and L*, in ink order
    for (int layout = 0; layout < 2; ++layout)
    {
        const int(&channelOf)[7] = layout == 0 ? inkOrder : lightFirst;
        const std::string name = layout == 0 ? "C M Y K Lc Lm Lk" : "Lk Lc Lm Y C M K";
        QuillProfiler p;
        printertest::SetData(p, printertest::Thinned(SevenInkPress(channelOf), 3));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ChannelOrder", "Auto");
        p.SetOption("InkTotal", "300");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << name << ": " << a.why;
        const printertest::TempFile file("gaps_light_black.icc");
        cmsHPROFILE h = Opened(*p.GetProfile(), file);
        ASSERT_NE(h, nullptr) << name;
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM toInks = cmsCreateTransform(
            lab, TYPE_Lab_DBL, h, CHANNELS_SH(7) | BYTES_SH(2), INTENT_RELATIVE_COLORIMETRIC,
            cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsCloseProfile(lab);
        cmsCloseProfile(h);
        ASSERT_NE(toInks, nullptr) << name;
        for (int i = 0; i < 3; ++i)
        {
            cmsCIELab in{lightness[i], 0.0, 0.0};
            cmsUInt16Number raw[7];
            cmsDoTransform(toInks, &in, raw, 1);
            std::vector<double> out(7);
            for (int c = 0; c < 7; ++c)
                out[c] = raw[c] / 655.35;
            for (int ink = 0; ink < 7; ++ink)
                inks[layout][i][ink] = out[channelOf[ink]];
            const std::string said =
                name + KvString::printf(": L* %.0f gives ", lightness[i]).c_str() + Text(out);
            EXPECT_GT(inks[layout][i][3], 40.0) << said;
            EXPECT_LT(inks[layout][i][6], inks[layout][i][3]) << said;
        }
        cmsDeleteTransform(toInks);
    }
    // Per ink, the light-black-first profile prints as the one in ink order.
    for (int i = 0; i < 3; ++i)
        for (int ink = 0; ink < 7; ++ink)
            EXPECT_NEAR(inks[1][i][ink], inks[0][i][ink], 2.0)
                << "L* " << lightness[i] << ", ink " << ink << " (C M Y K Lc Lm Lk)";
}

// The exceptions of a link to or from that printer find its black on channel 5 and its
// orange on channel 4. They took channel 4 for black: the source's orange came out as the
// press's black and its black as CMY, the press's black went to the orange, and the
// checks, reading the same channel, passed. lcms2 converts the solids and a half tone of
// black on each side, with greys kept as black alone and the 100 % black kept. Without
// exceptions the link's black generation puts the press's black on the black ink too (it
// went to cyan and orange).
TEST(QuillPromiseGaps, LinkExceptionsFindTheBlackBeyondTheFourthChannel)
{
    constexpr long kGreysAndHeldBlack = 0x4 | 0x20000;
    const struct
    {
        bool fiveInkSource;
        long flags;
    } rows[] = {{true, kGreysAndHeldBlack}, {false, kGreysAndHeldBlack}, {false, 0}};
    for (const auto& [fiveInkSource, flags] : rows)
    {
        const std::string name =
            std::string(fiveInkSource ? "five inks to the press" : "the press to five inks") +
            KvString::printf(", flags 0x%lx", flags).c_str();
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", fiveInkSource ? BlackLastProfile() : PressProfile(1));
        p.SetOptionProfile("DstProfile", fiveInkSource ? PressProfile(1) : BlackLastProfile());
        p.SetOption("ProfileSize", "-1");
        if (flags != 0) p.SetOption("DLExceptions", KvString().ltoa(flags));
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << name << ": " << a.why;
        const printertest::TempFile file("gaps_black_last_link.icc");
        cmsHPROFILE h = Opened(*p.GetProfile(), file);
        ASSERT_NE(h, nullptr) << name;
        const int inChannels = fiveInkSource ? 5 : 4, outChannels = fiveInkSource ? 4 : 5;
        cmsHTRANSFORM t = cmsCreateTransform(h, CHANNELS_SH(inChannels) | BYTES_SH(2), nullptr,
                                             CHANNELS_SH(outChannels) | BYTES_SH(2),
                                             INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
        cmsCloseProfile(h);
        ASSERT_NE(t, nullptr) << name;
        const int srcBlack = fiveInkSource ? 4 : 3, dstBlack = fiveInkSource ? 3 : 4;
        // Black alone, at 100 and at 50: the destination's black alone, all of it at 100;
        // without exceptions mostly black, and no orange.
        for (double k : {100.0, 50.0})
        {
            std::vector<double> in(inChannels, 0.0);
            in[srcBlack] = k;
            const std::vector<double> out = Through(t, in, outChannels);
            const std::string said = name + ": black " + Text(in) + " gives " + Text(out);
            if (flags == 0)
            {
                EXPECT_EQ(std::max_element(out.begin(), out.end()) - out.begin(), dstBlack)
                    << said;
                EXPECT_LE(out[3], kPureTolerance) << said;
                continue;
            }
            for (int c = 0; c < outChannels; ++c)
                if (c != dstBlack) EXPECT_LE(out[c], kPureTolerance) << said;
            EXPECT_GT(out[dstBlack], k == 100.0 ? 100.0 - kPureTolerance : 20.0) << said;
        }
        // The five-ink source's orange is no grey: it comes out coloured, not as black.
        if (fiveInkSource)
        {
            const std::vector<double> out = Through(t, {0, 0, 0, 100, 0}, outChannels);
            const std::string said = name + ": the orange solid gives " + Text(out);
            EXPECT_LT(out[3], 10.0) << said;
            EXPECT_GT(out[1] + out[2], 100.0) << said;
        }
        cmsDeleteTransform(t);
    }
}

// An ink profile whose solids do not show cyan, magenta, yellow and black is refused by
// name when a link's exceptions need its inks, on either side, rather than worked on as
// if its channels held them in the colour type's order.
TEST(QuillPromiseGaps, LinkExceptionsRefuseInksTheSolidsDoNotShow)
{
    KvSmartPtr<KvICCProfile> grey(new KvICCProfile(), true);
    grey->Header().version = KvICCProfileBasic::kVersion2;
    grey->Header().deviceClass = 'prtr';
    grey->Header().colorSpace = 'CMYK';
    grey->Header().pcs = 'Lab ';
    // Four inks that each darken the paper alike, without colour.
    const quilltest::Map toLab = [](const KvVector& x)
    { return KvVector(3, 0, 1.0 - 0.2 * (x[0] + x[1] + x[2] + x[3]), 0.5, 0.5); };
    const quilltest::Map toCMYK = [](const KvVector& x)
    {
        const double v = quilltest::Clamp01(1.0 - x[0]);
        return KvVector(4, 0, v, v, v, v);
    };
    for (int k = 0; k < 3; ++k)
    {
        grey->AddTag(quilltest::NewTable('A2B0' + k, 'CMYK', 'Lab ', 5, toLab), true);
        grey->AddTag(quilltest::NewTable('B2A0' + k, 'Lab ', 'CMYK', 5, toCMYK), true);
    }
    EXPECT_FALSE(QuillInkChannelsOf(*grey).established);
    EXPECT_TRUE(QuillInkChannelsOf(*PressProfile(1)).established);
    for (const char* side : {"SrcProfile", "DstProfile"})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", *side == 'S' ? grey.Get() : PressProfile(1));
        p.SetOptionProfile("DstProfile", *side == 'S' ? PressProfile(1) : grey.Get());
        p.SetOption("ProfileSize", "-1");
        p.SetOption("DLExceptions", "4");
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << side << ": " << a.why;
        for (const std::string& named : {std::string("\"DLExceptions\" 4"),
                                        "\"" + std::string(side) + "\"",
                                        std::string("do not show cyan, magenta, yellow and black")})
            EXPECT_NE(a.why.find(named), std::string::npos) << side << ": " << a.why;
    }
}

namespace
{
// A printer of CMYK in the type's order and two spot inks after them, each nearer to the
// aim of a process ink than that ink: an aqua (Lab 54.3 -79.7 -69.7, 11.7 from the cyan
// aim, the cyan 33.4) and a rubine (51.4 91.4 -11.7, 34.8 from the magenta aim, the
// magenta 68.0), on a 3^6 grid.
printertest::Chart SpotsChart()
{
    AnalyticMultiInkModel printer({{{0.10, 0.25, 1.00}}, {{0.50, 0.22, 0.30}}});
    printertest::Chart c;
    c.dcs = KvGetColorGrid('6CLR', 3);
    c.pcs = printer.TransformMatrix(c.dcs, nullptr);
    c.pcs.SetType('Lab ');
    return c;
}

// Its printer profile, its order found by "ChannelOrder" "Auto", made once per process.
KvICCProfile* SpotsProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    if (!p)
    {
        p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, SpotsChart());
        p->SetOption("ProfileSize", "-1");
        p->SetOption("ChannelOrder", "Auto");
        p->CalcProfile(nullptr);
    }
    return p->GetProfile();
}
} // namespace

// The inks of a profile whose first four channels show cyan, magenta, yellow and black, in
// whatever order, stay there though a spot lies nearer to an ink's aim. The spots were
// taken for the inks: a pure cyan of that source came out with yellow (the aqua was kept
// pure instead), and every magenta of the press printed with the rubine, none with the
// magenta ink; the checks read the same channels and passed. With black first (or yellow
// first) the same happened until the inks were looked for on the first four in any order.
// The printer's "Auto" order keeps the type's order too. lcms2 converts the cyan, magenta
// and yellow solids with pure primaries asked for.
TEST(QuillPromiseGaps, LinkExceptionsKeepProcessInksBeforeNearerSpots)
{
    ASSERT_EQ(SpotsProfile()->GetDCS(), '6CLR');
    EXPECT_TRUE(QuillInkChannelsOf(*SpotsProfile()).established);
    // The channel of each ink (cyan, magenta, yellow, black, aqua, rubine).
    for (const char* layout : {"0 1 2 3 4 5", "1 2 3 0 4 5", "2 1 0 3 4 5"})
    {
        KvSmartPtr<KvICCProfile> laidOut(new KvICCProfile(), true);
        *laidOut = *SpotsProfile();
        int channelOf[6] = {0, 1, 2, 3, 4, 5};
        if (std::string(layout) != "0 1 2 3 4 5")
        {
            KvSmartPtr<KvChannelOrderTrafo> order(new KvChannelOrderTrafo(), true);
            order->InitByString(layout);
            order->ToggleMode();
            KvApplyChannelOrderToProfile(laidOut.Get(), order.Get());
            std::istringstream(layout) >> channelOf[0] >> channelOf[1] >> channelOf[2] >>
                channelOf[3] >> channelOf[4] >> channelOf[5];
        }
        KvICCProfile& spots = *laidOut;
        const QuillInkChannels inks = QuillInkChannelsOf(spots);
        EXPECT_TRUE(inks.established) << layout;
        EXPECT_EQ(std::vector<int>(inks.channel, inks.channel + 4),
                  std::vector<int>(channelOf, channelOf + 4))
            << layout << ": " << QuillInkChannelsText(inks).c_str();
        constexpr long kPurePrimaries = 0x20;
        for (bool spotSource : {true, false})
        {
            const std::string name = std::string(layout) +
                                     (spotSource ? ", six inks to the press" : ", the press to six inks");
            QuillProfiler p;
            p.SetOption("ProfileType", "DeviceLink");
            p.SetOptionProfile("SrcProfile", spotSource ? &spots : PressProfile(1));
            p.SetOptionProfile("DstProfile", spotSource ? PressProfile(1) : &spots);
            p.SetOption("ProfileSize", "-1");
            p.SetOption("DLExceptions", KvString().ltoa(kPurePrimaries));
            const Answer a = Calculate(p);
            ASSERT_EQ(a.code, 0u) << name << ": " << a.why;
            const printertest::TempFile file("gaps_spots_link.icc");
            cmsHPROFILE h = Opened(*p.GetProfile(), file);
            ASSERT_NE(h, nullptr) << name;
            const int inChannels = spotSource ? 6 : 4, outChannels = spotSource ? 4 : 6;
            cmsHTRANSFORM t = cmsCreateTransform(h, CHANNELS_SH(inChannels) | BYTES_SH(2), nullptr,
                                                 CHANNELS_SH(outChannels) | BYTES_SH(2),
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOOPTIMIZE);
            cmsCloseProfile(h);
            ASSERT_NE(t, nullptr) << name;
            for (int ink = 0; ink < 3; ++ink)
            {
                const int from = spotSource ? channelOf[ink] : ink;
                const int to = spotSource ? ink : channelOf[ink];
                std::vector<double> in(inChannels, 0.0);
                in[from] = 100.0;
                const std::vector<double> out = Through(t, in, outChannels);
                const std::string said = name + ": " + Text(in) + " gives " + Text(out);
                for (int c = 0; c < outChannels; ++c)
                    if (c != to) EXPECT_LE(out[c], kPureTolerance) << said;
                EXPECT_GT(out[to], 100.0 - kPureTolerance) << said;
            }
            cmsDeleteTransform(t);
        }
    }
}

} // namespace file_QuillPromiseGapsTest
namespace file_QuillPromiseGapsTest
{
namespace
{
// The most total ink and the most black (the fourth ink) lcms2 reads from the
// PCS-to-device tables of a CMYK printer profile: in floating point, unoptimised (the
// tables as stored, their output curves included), on a Lab grid.
struct ReadInks
{
    double total = 0.0, black = 0.0;
};
ReadInks LcmsReadInks(KvICCProfile& profile)
{
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    profile.WriteStream(*buffer, 0, true, true);
    unsigned long size = 0;
    const void* bytes = buffer->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    EXPECT_NE(h, nullptr);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    ReadInks most;
    for (int intent : {0, 1, 2})
    {
        cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, h, TYPE_CMYK_DBL, intent,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        EXPECT_NE(t, nullptr) << intent;
        if (t == nullptr) continue;
        for (double l = 0.0; l <= 100.0; l += 2.5)
            for (double a = -128.0; a <= 128.0; a += 8.0)
                for (double b = -128.0; b <= 128.0; b += 8.0)
                {
                    const cmsCIELab in{l, a, b};
                    double ink[4];
                    cmsDoTransform(t, &in, ink, 1);
                    most.total = std::max(most.total, ink[0] + ink[1] + ink[2] + ink[3]);
                    most.black = std::max(most.black, ink[3]);
                }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
    return most;
}
} // namespace

// The total asked of a printer holds on its finished tables as a reader reads them,
// whatever dot limits reshape the output curves afterwards: lcms2 read totals of 300.26
// where a clipped curve jumps to full black within one entry, and the call answered 0.
// A dot limit on black is the caller's own last curve of black (the program's shadow
// setting fills the darkest blacks to the solid): the black limit holds where black has
// none.
TEST(QuillPromiseGaps, PrinterInkLimitsHoldThroughTheDotLimits)
{
    const struct
    {
        const char* inkMax;
        const char* key;
        const char* value;
        double total;
        bool blackHeld; // no dot limit on black
    } cases[] = {
        {"100 100 100 70", "ClipMaxOutValues", "1 1 1 1.5", 300.0, false},
        {"100 100 100 70", "ClipMaxOutValues", "1 1 1 1.3", 300.0, false},
        {"100 100 100 70", "ClipMaxOutValues", "1 1 1 1.2", 300.0, false},
        {"100 100 100 80", "ClipMaxOutValues", "1.3 1.3 1.3 1.7", 240.0, false},
        {"100 100 100 60", "ClipMaxOutValues", "1.5 1.5 1.5 1.5", 260.0, false},
        {nullptr, "ClipMaxOutValues", "1 1 1 1.5", 300.0, false},
        {"100 100 100 70", "ClipMinOutValues", "0 0 0 0.05", 300.0, false},
        {"100 100 100 70", "ClipMaxOutValues", "1.2 1.2 1.2 1", 300.0, true},
    };
    for (const auto& c : cases)
    {
        const std::string said = std::string(c.inkMax != nullptr ? c.inkMax : "-") + " " + c.key +
                                 " " + c.value + " total " + std::to_string(c.total);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        printertest::SetData(p, printertest::Thinned(Press(0), 4));
        p.SetOption("InkTotal", std::to_string(c.total).c_str());
        if (c.inkMax != nullptr) p.SetOption("InkMax", c.inkMax);
        p.SetOption(c.key, c.value);
        const Answer a = Calculate(p);
        if (a.code == 0)
        {
            // The promise's own margins: a hundredth per ink.
            const ReadInks read = LcmsReadInks(*p.GetProfile());
            EXPECT_LE(read.total, c.total + 0.04) << said;
            if (c.inkMax != nullptr && c.blackHeld)
            {
                KvVector inkMax;
                inkMax.SetString(c.inkMax);
                EXPECT_LE(read.black, inkMax[3] + 0.01) << said;
            }
            continue;
        }
        // Refused before the work naming the options, or after it naming the promise.
        if (a.code == 3u)
        {
            EXPECT_NE(a.why.find(c.key), std::string::npos) << said << ": " << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 2u) << said << ": " << a.why;
        EXPECT_NE(a.why.find("promise broken: the printer profile keeps its ink limits"),
                  std::string::npos)
            << said << ": " << a.why;
        EXPECT_NE(a.why.find(std::string("broken by \"") + c.key + "\""), std::string::npos)
            << said << ": " << a.why;
    }
}

// A reader of a 16-bit table mixes its grid in whole codes. A black curve that jumps to
// full ink within one entry (identity up to entry 127, full from 128: the shape a black
// dot limit leaves) turns one code of black into 0.195 % of ink. Along the one edge of
// this table black rises by a code while cyan falls by 128: every exact mix keeps the
// total of its corners, but lcms2 rounds black up half way and reads 0.1 above it. The
// check reads the curves a code above the mix, so it names the break.
TEST(QuillPromiseGaps, TotalHeldAsAReaderRoundsTheGrid)
{
    KvICCProfile profile;
    profile.Header().version = KvICCProfileBasic::kVersion2;
    profile.Header().deviceClass = 'prtr';
    profile.Header().colorSpace = 'CMYK';
    profile.Header().pcs = 'Lab ';
    auto* tag = new KvICCLutTag('mft2', 'B2A0');
    tag->NewLut16Data(3, 4, 256, 256, 2);
    tag->InitLut('Lab ', 'CMYK');
    for (int e = 0; e < 256; ++e)
    {
        KvVector v(4, 'nm\0\0');
        for (int c = 0; c < 3; ++c)
            v[c] = e / 255.0;
        v[3] = e <= 127 ? e / 255.0 : 1.0;
        tag->SetOutVector(e, v, 'CMYK', 'CMYK');
    }
    for (long node = 0; node < 8; ++node)
    {
        const bool far = (node >> 2) != 0; // the first input (L*) at its end
        KvVector v(4, 'nm\0\0');
        v[0] = (far ? 60000 - 128 : 60000) / 65535.0;
        v[1] = 30000 / 65535.0;
        v[2] = 20000 / 65535.0;
        v[3] = (far ? 32768 : 32767) / 65535.0;
        tag->SetLutVector(node, v);
    }
    profile.AddTag(tag, true);
    // The total of the first corner, as the tables give it.
    double corner = 0.0;
    QuillVisitTableNodes(profile, 'B2A0',
                         [&](const KvVector&, const KvVector& out)
                         { corner = std::max(corner, out.Sum()); });
    const double total = corner + 0.02;
    std::string why;
    try
    {
        QuillCheckPrinterPromise(profile, total);
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        why = e.what();
    }
    EXPECT_NE(why.find("promise broken: the printer profile keeps its ink limits: B2A0 gives a "
                       "total of "),
              std::string::npos)
        << why;

    // lcms2 reads it above the total and its margin.
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    profile.WriteStream(*buffer, 0, true, true);
    unsigned long size = 0;
    const void* bytes = buffer->GetBuffer(&size);
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
    ASSERT_NE(h, nullptr);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, h, TYPE_CMYK_DBL, 0,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    double most = 0.0;
    for (double l = 0.0; l <= 100.0; l += 0.25)
    {
        const cmsCIELab in{l, 0.0, 0.0};
        double ink[4];
        cmsDoTransform(t, &in, ink, 1);
        most = std::max(most, ink[0] + ink[1] + ink[2] + ink[3]);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(h);
    EXPECT_GT(most, total + 0.04) << corner;
}

// Refusals count channels from 1 and name the ink of a 'CMYK' channel: black is "channel 4
// (black)" wherever it breaks a promise (the ink and printer checks named it channel 3,
// counted from 0, while the tone value aims counted from 1).
TEST(QuillPromiseGaps, RefusalsNameBlackAsChannelFour)
{
    KvICCProfile link;
    MakeSqrtCurveLink(link);
    KvVector limits(4, 'CMYK');
    for (int c = 0; c < 4; ++c)
        limits[c] = c == 3 ? 50.0 : 100.0;
    const struct
    {
        const char* check;
        std::function<void()> run;
        const char* named;
    } cases[] = {
        {"ink promise", [&] { QuillCheckInkPromise(link, limits, -1.0, "the link keeps black"); },
         "promise broken: the link keeps black: channel 4 (black) is 99."},
        {"printer promise",
         [&]
         {
             KvICCProfile printer;
             printer.Header().version = KvICCProfileBasic::kVersion2;
             printer.Header().deviceClass = 'prtr';
             printer.Header().colorSpace = 'CMYK';
             printer.Header().pcs = 'Lab ';
             auto* tag = new KvICCLutTag('mft2', 'B2A0');
             tag->NewLut16Data(3, 4, 256, 256, 2);
             tag->InitLut('Lab ', 'CMYK');
             KvVector v(4, 'nm\0\0');
             v[3] = 0.8;
             for (long node = 0; node < 8; ++node)
                 tag->SetLutVector(node, v);
             printer.AddTag(tag, true);
             QuillCheckPrinterPromise(printer, -1.0, 50.0);
         },
         "black above its limit 50.000 on channel 4 (black)"},
    };
    for (const auto& c : cases)
    {
        std::string why;
        try
        {
            c.run();
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u) << c.check;
            why = e.what();
        }
        EXPECT_NE(why.find(c.named), std::string::npos) << c.check << ": " << why;
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
// An RGB ink-limit link (its values stand for cyan, magenta and yellow: 100 % less red,
// green and blue) keeps its channel limits and its total under the output clips, as the
// ink links do: lcms2 reads the link in floating point (fractions of 1) on a grid finer
// than the table's, between the nodes too. The clipped rows answered 2 (cyan 50.144 of 50;
// the total 180.5 of 180 through the scaled limiter): an RGB table was never held.
TEST(QuillPromiseGaps, RgbInkLimitLinkKeepsLimitsAndTotalUnderOutputClips)
{
    const struct
    {
        const char* limits;
        double total;
        const char* max;
        const char* mode; // ClipOutValuesMode, "" for none
        bool clip;        // InkLimitMode clip (else the scaled limiter)
    } cases[] = {
        {"50 100 100", 180, "0.9", "", true},   {"50 100 100", 180, "0.9", "32", true},
        {"50 100 100", 180, "0.9", "", false},  {"70 60 100", 200, "0.95", "", true},
        {"60 100 100", 150, "1.2", "1", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.limits) + " total " + std::to_string(c.total) + " max " + c.max +
                     " mode " + c.mode + (c.clip ? " clip" : " scaled"));
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "InkLimitDeviceLink");
        p.SetOption("DCSDataType", "RGB");
        p.SetOption("InkLimitRGB", "1");
        p.SetOption("InkLimitChannel", c.limits);
        p.SetOption("InkTotal", KvString::printf("%g", c.total));
        if (c.clip) p.SetOption("InkLimitMode", "clip");
        p.SetOption("ClipMaxOutValues", c.max);
        if (*c.mode != '\0') p.SetOption("ClipOutValuesMode", c.mode);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvVector limit;
        limit.SetString(c.limits);
        KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
        p.GetProfile()->WriteStream(*buffer, 0, true, true);
        unsigned long size = 0;
        const void* bytes = buffer->GetBuffer(&size);
        cmsHPROFILE h = cmsOpenProfileFromMem(bytes, static_cast<cmsUInt32Number>(size));
        ASSERT_NE(h, nullptr);
        cmsHTRANSFORM t = cmsCreateTransform(h, TYPE_RGB_DBL, nullptr, TYPE_RGB_DBL, 0,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        ASSERT_NE(t, nullptr);
        double most = 0.0, mostInk[3] = {0.0, 0.0, 0.0};
        constexpr int kSteps = 24; // the table's 17 or 33 nodes and between them
        for (int r = 0; r <= kSteps; ++r)
            for (int g = 0; g <= kSteps; ++g)
                for (int b = 0; b <= kSteps; ++b)
                {
                    const double in[3] = {1.0 * r / kSteps, 1.0 * g / kSteps, 1.0 * b / kSteps};
                    double out[3];
                    cmsDoTransform(t, in, out, 1);
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k)
                    {
                        const double ink = 100.0 * (1.0 - out[k]);
                        mostInk[k] = std::max(mostInk[k], ink);
                        sum += ink;
                    }
                    most = std::max(most, sum);
                }
        cmsDeleteTransform(t);
        cmsCloseProfile(h);
        EXPECT_LE(most, c.total + 0.03);
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(mostInk[k], limit[k] + 0.01) << k;
        // The limits still reach (a hold does not take the whole channel away).
        EXPECT_GT(mostInk[0], limit[0] - 1.0);
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
// A hard maximum output clip promises its cut: the linearization is flat exactly at the
// clip from where its ramp reaches it and rises below it; without a clip it rises to its
// end after the edits too. The after-edit check holds a link clipped at 90 % (flat from
// about 92 % on the first press) to the top each set of options promises: the clip it has
// passes, a lower clip (it rises past 80), a higher one (flat at 90, below 95) and no clip
// (flat at its end) are named.
TEST(QuillPromiseGaps, LinearizationClipPromisesItsCut)
{
    const auto build = [](const char* max)
    {
        auto p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, printertest::Press(0));
        p->SetOption("ProfileType", "LinearizationDeviceLink");
        p->SetOption("LinearizationType", "ISO20654");
        if (max != nullptr) p->SetOption("ClipMaxOutValues", max);
        const Answer a = Calculate(*p);
        EXPECT_EQ(a.code, 0u) << a.why;
        return p;
    };
    const auto open = build(nullptr);
    const auto clipped = build("0.9");
    const struct
    {
        const char* max; // the clip the check is told of (null: none)
        const char* broken;
    } rows[] = {{"0.9", nullptr},
                {"0.8", "the linearization is cut flat at its clip"},
                {"0.95", "the linearization rises below its clip"},
                {nullptr, "the linearization rises to its end"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.max != nullptr ? row.max : "no clip");
        KvVector max;
        if (row.max != nullptr) max.SetString(row.max);
        QuillPromiseRecord record;
        QuillCheckLinearizationPromise(*open->GetProfile(), KvVector(),
                                       QuillClippedTopOf(max, 0, KvVector(), KvVector(), 4));
        try
        {
            QuillCheckPromisesAgain(*clipped->GetProfile(), "the clip");
            EXPECT_EQ(row.broken, nullptr);
        }
        catch (const KvError& e)
        {
            ASSERT_NE(row.broken, nullptr) << e.GetMessage();
            EXPECT_EQ(e.GetErr(), 2u);
            EXPECT_NE(std::string(e.GetMessage()).find(row.broken), std::string::npos)
                << e.GetMessage();
        }
    }
}
// A PCS-to-device table sends the paper to no ink on every grid: an even grid has no node
// on the neutral axis, and a reader mixed the paper from the out-of-gamut nodes beside it
// (a grid of 2 printed some 30 % of each ink on the paper, of 16 some 5 %).
TEST(QuillPromiseGaps, PrinterTablesSendThePaperToNoInk)
{
    // A least dot asked for with no mode that keeps the paper prints it on the paper, as
    // asked (the program's presets do this); the paper-keeping mode 0x10 keeps it clean.
    const struct
    {
        int press;
        const char* grid;
        const char* leastDot;
        const char* mode;
        double paperCmy;
    } rows[] = {{0, "2", "", "0", 0.0},
                {1, "2", "", "0", 0.0},
                {0, "4", "", "0", 0.0},
                {1, "6", "", "0", 0.0},
                {0, "16", "", "0", 0.0},
                {1, "5", "", "0", 0.0},
                {0, "4", "0.03 0.03 0.03 0", "0", 3.0},
                {1, "5", "0.03 0.03 0.03 0", "16", 0.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message()
                     << "press " << row.press << ", grid " << row.grid << ", least dot '"
                     << row.leastDot << "' mode " << row.mode);
        QuillProfiler p;
        printertest::SetData(p, Press(row.press));
        p.SetOption("ProfileSize", "-1");
        for (const char* key : {"GridB2A0", "GridB2A1", "GridB2A2"})
            p.SetOption(key, row.grid);
        if (*row.leastDot != 0)
        {
            p.SetOption("ClipMinOutValues", row.leastDot);
            p.SetOption("ClipOutValuesMode", row.mode);
        }
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            auto* tag = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag(sig, false));
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(tag->GetGridSize(), std::atoi(row.grid)); // the override holds from 2 up
            KvSmartPtr<KvTrafoList> chain(p.GetProfile()->NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            const KvVector ink = chain->Transform(KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
            for (int c = 0; c < ink.GetDim(); ++c)
                EXPECT_NEAR(ink[c], c < 3 ? row.paperCmy : 0.0, 0.01)
                    << KvString().FromSig(sig).c_str() << " gives " << ink.GetString().c_str();
        }
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
namespace
{
// Every node of the link's grid as lcms2 reads the saved link
// (16-bit, its output curves included), handed to seen(input, output), percent.
void ReadSavedLinkNodes(
    KvICCProfile& link, const char* name,
    const std::function<void(const std::vector<double>&, const std::vector<double>&)>& seen)
{
    const printertest::TempFile file(name);
    cmsHPROFILE h = Opened(link, file);
    ASSERT_NE(h, nullptr);
    const int in = KvColorType::GetDim(link.GetDCS()), out = KvColorType::GetDim(link.GetPCS());
    cmsHTRANSFORM t = cmsCreateTransform(h, CHANNELS_SH(in) | BYTES_SH(2), nullptr,
                                         CHANNELS_SH(out) | BYTES_SH(2), INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsCloseProfile(h);
    ASSERT_NE(t, nullptr);
    const int g = link.GetTagGridSize('A2B0');
    ASSERT_GE(g, 2);
    long count = 1;
    for (int i = 0; i < in; ++i)
        count *= g;
    std::vector<double> v(static_cast<size_t>(in));
    for (long n = 0; n < count; ++n)
    {
        long rest = n;
        for (int i = in - 1; i >= 0; --i, rest /= g)
            v[static_cast<size_t>(i)] = 100.0 * static_cast<double>(rest % g) / (g - 1);
        seen(v, Through(t, v, out));
    }
    cmsDeleteTransform(t);
}
} // namespace

// A device link's least output, read as a reader of the saved link reads it: every inked
// channel at the floor or above, or none. A node the link's separation left one count of
// ink on (DLType 2) was lifted only a little by the output curve's step to the floor:
// lcms2 read 0.02-0.07 % of ink under a floor of 4 at hundreds of nodes, answered 0.
TEST(QuillPromiseGaps, LinkLeastOutputHoldsAsTheSavedLinkReads)
{
    const struct
    {
        const char* what;
        KvICCProfile* (*dst)();
        const char* type; // "DLType", null: none
        const char* exceptions;
        const char* least;
        const char* mode;
        const char* total; // null: none
    } rows[] = {
        {"DLType 2, 0x10", [] { return PressProfile(1); }, "2", "133", "0.04", "16", nullptr},
        {"DLType 2, 0x10, total 220", [] { return PressProfile(1); }, "2", "133", "0.04", "16",
         "220"},
        {"DLType 2, 0x100", [] { return PressProfile(1); }, "2", "133", "0.04", "256", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(0));
        p.SetOptionProfile("DstProfile", row.dst());
        p.SetOption("ProfileSize", "-1");
        if (row.type != nullptr) p.SetOption("DLType", row.type);
        p.SetOption("DLExceptions", row.exceptions);
        p.SetOption("ClipMinOutValues", row.least);
        p.SetOption("ClipOutValuesMode", row.mode);
        if (row.total != nullptr) p.SetOption("InkTotal", row.total);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        const double floor = 100.0 * std::atof(row.least);
        int under = 0, inked = 0;
        std::string first;
        ReadSavedLinkNodes(*p.GetProfile(), "gaps_least_link.icc",
                           [&](const std::vector<double>& in, const std::vector<double>& out)
                           {
                               for (double o : out)
                               {
                                   if (o > 0.0) ++inked;
                                   if (o > 0.0 && o < floor - 0.02 && under++ == 0)
                                       first = Text(in) + " gives " + Text(out);
                               }
                           });
        EXPECT_EQ(under, 0) << first;
        EXPECT_GT(inked, 0);
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
namespace
{
KvICCProfile* RampProfile(bool rgb);

// The grey display profile of the test data, read once.
KvICCProfile* GreyFileProfile()
{
    static const std::unique_ptr<KvICCProfile> profile = []
    {
        auto grey = std::make_unique<KvICCProfile>();
        grey->ReadFile(KvFileSpec(TestData("icc/Gray.icc").c_str(), kFolderNone),
                       KvICCProfile::kReadAll);
        return grey;
    }();
    return profile.get();
}

// A printer profile of the analytic three-ink (CMY) printer at the smallest tables, made once.
KvICCProfile* ThreeInkProfile()
{
    static std::unique_ptr<QuillProfiler> p;
    if (!p)
    {
        printertest::Chart cmy;
        cmy.dcs = KvGetColorGrid('CMY ', 5);
        cmy.pcs = printertest::CMYPrinter().TransformMatrix(cmy.dcs, nullptr);
        cmy.pcs.SetType('Lab ');
        p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, cmy);
        p->SetOption("ProfileSize", "-1");
        p->CalcProfile(nullptr);
    }
    return p->GetProfile();
}
} // namespace

// Pure primaries are the same inks found by name on both sides, whatever the spaces: a link
// between the press and five inks (black on the fifth channel), between three inks and four
// or from and to RGB (read as the light the other two channels leave at full) keeps cyan,
// magenta and yellow alone when asked ("DLExceptions" 0x20), and the check names a link that
// does not. Between spaces of different channel counts the check let every such link through.
// Where they mean nothing (a grey side: into grey every pure ink went to the paper and the
// link answered 0) they are refused before any progress, for the optimised link too; a link
// of a profile onto itself, which sets the bit unasked, builds as before.
TEST(QuillPromiseGaps, PurePrimariesAreCheckedBetweenInkSpacesOfAnyCount)
{
    const struct
    {
        const char* what;
        KvICCProfile* (*src)();
        KvICCProfile* (*dst)();
        const char* key;     // null: no exceptions asked
        const char* refused; // the words of the refusal, null: built and checked
        bool optimised = false;
    } rows[] = {
        {"the press to five inks", [] { return PressProfile(1); }, BlackLastProfile, "DLExceptions",
         nullptr},
        {"five inks to the press", BlackLastProfile, [] { return PressProfile(1); }, "DLExceptions",
         nullptr},
        {"three inks to the press", ThreeInkProfile, [] { return PressProfile(1); }, "DLExceptions",
         nullptr},
        {"the press to three inks", [] { return PressProfile(1); }, ThreeInkProfile,
         "DLOptimizeExceptions", nullptr},
        {"the press to RGB", [] { return PressProfile(1); }, [] { return RampProfile(true); },
         "DLExceptions", nullptr},
        {"RGB to the press", [] { return RampProfile(true); }, [] { return PressProfile(1); },
         "DLExceptions", nullptr},
        {"the press to grey", [] { return PressProfile(1); }, [] { return RampProfile(false); },
         "DLExceptions", "\"DLExceptions\" 0x20 (pure primaries) from the 'CMYK' source"},
        {"the press to grey, optimise word", [] { return PressProfile(1); },
         [] { return RampProfile(false); }, "DLOptimizeExceptions",
         "\"DLOptimizeExceptions\" 0x20 (pure primaries) from the 'CMYK' source "
         "(\"SrcProfile\") to the 'GRAY' destination"},
        {"grey to the press", [] { return RampProfile(false); }, [] { return PressProfile(1); },
         "DLExceptions", "to the 'CMYK' destination (\"DstProfile\"): the source has no cyan"},
        {"grey onto itself", [] { return RampProfile(false); }, [] { return RampProfile(false); },
         "DLExceptions", "from the 'GRAY' source"},
        {"grey onto itself, unasked", [] { return RampProfile(false); },
         [] { return RampProfile(false); }, nullptr, nullptr},
        {"RGB onto itself, unasked", [] { return RampProfile(true); },
         [] { return RampProfile(true); }, nullptr, nullptr},
        {"optimised, the press to grey", [] { return PressProfile(1); },
         [] { return RampProfile(false); }, "DLOptimizeExceptions",
         "\"DLOptimizeExceptions\" 0x20 (pure primaries) from the 'CMYK' source", true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        KvICCProfile* src = row.src();
        KvICCProfile* dst = row.dst();
        // The optimised link corrects a plain link between the two.
        QuillProfiler plain;
        if (row.optimised)
        {
            plain.SetOption("ProfileType", "DeviceLink");
            plain.SetOptionProfile("SrcProfile", src);
            plain.SetOptionProfile("DstProfile", dst);
            plain.SetOption("ProfileSize", "-1");
            ASSERT_EQ(Calculate(plain).code, 0u);
        }
        for (const char* exceptions : {"32", "0"})
        {
            if (std::string(exceptions) == "0" && (row.refused != nullptr || row.key == nullptr))
                continue;
            QuillProfiler p;
            p.SetOption("ProfileType", row.optimised ? "OptimizeDeviceLink" : "DeviceLink");
            p.SetOptionProfile("SrcProfile", src);
            p.SetOptionProfile("DstProfile", dst);
            p.SetOption("ProfileSize", "-1");
            if (row.optimised)
            {
                p.SetOptionProfile("Src2DstProfile", plain.GetProfile());
                printertest::SetData(p, printertest::Thinned(Press(1), 4));
            }
            if (row.key != nullptr) p.SetOption(row.key, exceptions);
            CancelAtOnce cancel;
            Answer a = Calculate(p, row.refused != nullptr ? &cancel : nullptr);
            if (row.refused != nullptr)
            {
                EXPECT_EQ(a.code, 3u) << a.why;
                EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
                continue;
            }
            ASSERT_EQ(a.code, 0u) << exceptions << ": " << a.why;
            if (row.key == nullptr) continue;
            std::string why;
            try
            {
                QuillCheckLinkPromise(*p.GetProfile(), true, false, -1.0, false,
                                      QuillLinkCoverage(), QuillInkChannelsOf(*src),
                                      QuillInkChannelsOf(*dst));
            }
            catch (const KvError& e)
            {
                EXPECT_EQ(e.GetErr(), 2u);
                why = e.what();
            }
            if (std::string(exceptions) == "32")
                EXPECT_EQ(why, "");
            else
                EXPECT_NE(why.find("keeps pure primaries"), std::string::npos) << why;
        }
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
namespace
{
// Printer profiles of the grey ramp and the RGB grid at the smallest tables, made once.
KvICCProfile* RampProfile(bool rgb)
{
    static std::unique_ptr<QuillProfiler> profiles[2];
    auto& p = profiles[rgb ? 1 : 0];
    if (!p)
    {
        p = std::make_unique<QuillProfiler>();
        printertest::SetData(*p, rgb ? printertest::RGBGrid(5) : printertest::GrayRamp(21));
        p->SetOption("ProfileSize", "-1");
        p->CalcProfile(nullptr);
    }
    return p->GetProfile();
}
} // namespace

// A least output on a link into grey (a table of light: the paper at the top code). The
// edit that keeps traces under the floor at no ink wrote code 0 into the grey's output
// curve after the paper: black, so a 0.1 % tint or 1 % cyan printed 86 to 98 % grey, and
// the link answered 0. Read as lcms2 reads the saved link (16 bit), every tint near the
// paper now prints at most the floor (the paper, the floor or between), never darker;
// and the curves run one way.
TEST(QuillPromiseGaps, GreyLinkLeastOutputKeepsTintsNearThePaper)
{
    const struct
    {
        const char* what;
        std::function<void(QuillProfiler&)> set;
        const char* least;
        const char* mode;
        std::vector<std::vector<double>> tints; // in the link's input values
    } rows[] = {
        {"grey to grey, 0x10",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", RampProfile(false));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.05",
         "16",
         {{99.9}, {99.8}, {99.5}, {99.0}}},
        {"grey to grey, 0x100",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", RampProfile(false));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.05",
         "256",
         {{99.9}, {99.8}, {99.5}, {99.0}}},
        {"press to grey, 0x10",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", PressProfile(1));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.04",
         "16",
         {{0.5, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, 0}}},
        {"press to grey, 0x100",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", PressProfile(1));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.04",
         "256",
         {{0.5, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 1, 0}}},
        {"RGB to grey, 0x10",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", RampProfile(true));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.04",
         "16",
         {{99.5, 99.5, 99.5}, {99.8, 99.8, 99.8}, {100, 100, 99}}},
        {"RGB to grey, 0x100",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "DeviceLink");
             p.SetOptionProfile("SrcProfile", RampProfile(true));
             p.SetOptionProfile("DstProfile", RampProfile(false));
         },
         "0.04",
         "256",
         {{99.5, 99.5, 99.5}, {99.8, 99.8, 99.8}, {100, 100, 99}}},
        {"one-channel ink limit 90",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "InkLimitDeviceLink");
             p.SetOption("InkLimitChannel", "90");
         },
         "0.05",
         "16",
         {{99.9}, {99.8}, {99.5}}},
        {"grey linearization",
         [](QuillProfiler& p)
         {
             p.SetOption("ProfileType", "LinearizationDeviceLink");
             p.SetOption("LinearizationType", "Density");
             printertest::SetData(p, printertest::GrayRamp(21));
         },
         "0.05",
         "16",
         {{99.9}, {99.8}, {99.5}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        row.set(p);
        p.SetOption("ClipMinOutValues", row.least);
        p.SetOption("ClipOutValuesMode", row.mode);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvICCProfile& link = *p.GetProfile();
        ASSERT_EQ(link.GetPCS(), 'GRAY');
        const double floor = 100.0 * std::atof(row.least);
        const printertest::TempFile file("gaps_grey_least.icc");
        cmsHPROFILE h = Opened(link, file);
        ASSERT_NE(h, nullptr);
        const int in = KvColorType::GetDim(link.GetDCS());
        cmsHTRANSFORM t = cmsCreateTransform(h, CHANNELS_SH(in) | BYTES_SH(2), nullptr,
                                             CHANNELS_SH(1) | BYTES_SH(2), INTENT_PERCEPTUAL,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsCloseProfile(h);
        ASSERT_NE(t, nullptr);
        for (const auto& tint : row.tints)
        {
            // Grey is stored as light: its ink is 100 less the value read. A tint the
            // curve's step from the paper to the floor reads may print between the two.
            const double ink = 100.0 - Through(t, tint, 1)[0];
            EXPECT_TRUE(ink >= -0.02 && ink <= floor + 1.0)
                << Text(tint) << " prints " << ink << " % ink, floor " << floor;
        }
        cmsDeleteTransform(t);
        EXPECT_NO_THROW(QuillCheckOutputCurvesTurnNotBack(link, "the link"));
    }
}

// An output curve that turns back (the paper, then solid ink, then the floor: what the
// grey links above stored) is named by the check of the declared promises, which had let
// it through since every node is at the paper or the floor; so is the same curve as the
// B curve of a version 4 table.
TEST(QuillPromiseGaps, OutputCurveThatTurnsBackIsNamed)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOption("ProfileSize", "-1");
    p.SetOptionProfile("SrcProfile", RampProfile(false));
    p.SetOptionProfile("DstProfile", RampProfile(false));
    p.SetOption("ClipMinOutValues", "0.05");
    p.SetOption("ClipOutValuesMode", "16");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    auto* tag = dynamic_cast<KvICCLutTag*>(p.GetProfile()->GetTag('A2B0', false));
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->GetType(), static_cast<unsigned long>('mft2'));
    ASSERT_GE(tag->GetOutLutLen(), 3);
    unsigned short first = 0, second = 0;
    tag->GetSetOutWords(0, &first, false);
    tag->GetSetOutWords(2, &second, false);
    EXPECT_GT(first, second); // light: the paper first
    unsigned short black = 0;
    tag->GetSetOutWords(1, &black, true);
    // The same table as a version 4 file holds it: its output curves are the B curves of
    // an 'mAB ', which the check had not read.
    const KvSmartPtr<KvICCProfile> v4 = AsVersion4(*p.GetProfile(), "gaps_turn_v4");
    ASSERT_NE(dynamic_cast<KvICC4LutTag*>(v4->GetTag('A2B0', false)), nullptr);
    const struct
    {
        const KvICCProfile* link;
        const char* named;
    } rows[] = {{p.GetProfile(), "the output curve of channel 1 turns back at entry 2"},
                {v4.Get(), "the B curve of channel 1 turns back at entry 2"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.named);
        std::string why;
        try
        {
            QuillCheckDeclaredPromises(*row.link, 0, QuillAskedPromises(), "device link");
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        for (const char* named : {row.named, "device link"})
            EXPECT_NE(why.find(named), std::string::npos) << why;
    }
}

namespace
{
// A version 4 link of three inks whose grid sends the first input to its first two
// channels, M curves (the first squared when bent), then a matrix: out 1 = M1 - M2 + 0.3,
// out 2 = M2 / 2 + 0.3, out 3 = 0.3. Every node is at 30 % or more; between the nodes a bent
// first channel reads t * t - t + 0.3, down to 5 % at t = 0.5.
KvSmartPtr<KvICCProfile> MatrixLink(const std::string& name, bool bent)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigLinkClass);
    cmsSetColorSpace(h, cmsSigCmyData);
    cmsSetPCS(h, cmsSigCmyData);
    cmsToneCurve* line = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* square = cmsBuildGamma(nullptr, 2.0);
    cmsToneCurve* lines[3] = {line, line, line};
    cmsToneCurve* m[3] = {bent ? square : line, line, line};
    cmsUInt16Number nodes[8 * 3];
    for (int k = 0; k < 8; ++k)
    {
        const cmsUInt16Number first = (k >> 2) & 1 ? 65535 : 0;
        nodes[k * 3] = nodes[k * 3 + 1] = first;
        nodes[k * 3 + 2] = 0;
    }
    const double matrix[9] = {1, -1, 0, 0, 0.5, 0, 0, 0, 0};
    const double offset[3] = {0.3, 0.3, 0.3};
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
    EXPECT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, lines)));
    EXPECT_TRUE(
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 3, 3, nodes)));
    EXPECT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, m)));
    EXPECT_TRUE(
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocMatrix(nullptr, 3, 3, matrix, offset)));
    EXPECT_TRUE(cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, lines)));
    EXPECT_TRUE(cmsWriteTag(h, cmsSigAToB0Tag, lut));
    const printertest::TempFile file(name + ".icc");
    EXPECT_TRUE(cmsSaveProfileToFile(h, file.path.c_str()));
    cmsPipelineFree(lut);
    cmsFreeToneCurve(line);
    cmsFreeToneCurve(square);
    cmsCloseProfile(h);
    KvSmartPtr<KvICCProfile> read(new KvICCProfile(), true);
    read->ReadFile(KvFileSpec(file.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    return read;
}
} // namespace

// The least output of "ClipMinOutValues" is read between the nodes as a reader reads the
// table: a bent M curve before a matrix dips below it between two nodes that keep it,
// which the check of the nodes alone let through. A mode that keeps no ink at 0 exempts
// the cells next to a node of no ink, and its promise says so.
TEST(QuillPromiseGaps, LeastOutputIsReadBetweenTheNodes)
{
    const struct
    {
        bool bent, keepsZero;
        const char* broken; // null: kept
    } rows[] = {
        {false, false, nullptr},
        {true, false, "between the nodes, channel 1 below 20.000"},
        {true, true, "outside the table cells next to a node of no ink"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.bent << " " << row.keepsZero);
        const KvSmartPtr<KvICCProfile> link = MatrixLink("gaps_least_between", row.bent);
        ASSERT_NE(dynamic_cast<KvICC4LutTag*>(link->GetTag('A2B0', false)), nullptr);
        ASSERT_EQ(link->GetPCS(), static_cast<unsigned long>('CMY '));
        QuillAskedPromises asked;
        asked.leastOutput = KvVector(1);
        asked.leastOutput[0] = 20.0;
        asked.leastOutputKeepsZero = row.keepsZero;
        std::string why;
        try
        {
            QuillCheckDeclaredPromises(*link, kPromiseLeastOutput, asked, "device link");
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        if (row.broken == nullptr)
        {
            EXPECT_EQ(why, "");
            continue;
        }
        for (const char* named : {row.broken, "keeps the least output of \"ClipMinOutValues\""})
            EXPECT_NE(why.find(named), std::string::npos) << why;
    }
}

// A printer declares the least output of "ClipMinOutValues" on its three PCS-to-device
// tables, as the output clipping keeps it: every ink at the least dot or above at every
// node and between them; with 0x10 or 0x100 the paper's node keeps no ink (its cells
// exempt), with neither the paper takes the least dot too; at version 2 and 4. A printer
// answered 0 with no check of it, and a table left a trace under the dot, or a paper without
// the dot the mode asks for, passed.
TEST(QuillPromiseGaps, PrinterDeclaresAndKeepsItsLeastOutput)
{
    int count = 0;
    const QuillProfiler::TypePromise* kinds = QuillProfiler::GetTypePromises(count);
    for (const char* type : {"Printer", "MergePrinter"})
    {
        const auto* row = std::find_if(kinds, kinds + count,
                                       [&](const QuillProfiler::TypePromise& k)
                                       { return std::string(k.type) == type; });
        ASSERT_NE(row, kinds + count);
        EXPECT_NE(row->promises & kPromiseLeastOutput, 0u) << type;
    }
    const struct
    {
        const char* least;
        const char* mode;
        const char* total; // null: none
        double paper;      // every inked channel at the paper
        // How the printer is broken, and what the refusal names (null: left as it is).
        const char* broken;
        const char* format = nullptr; // "ProfileFormat", null: none
    } rows[] = {
        {"0.03", "0", nullptr, 3.0, nullptr},
        {"0.03", "16", nullptr, 0.0, nullptr},
        // Version 4: the L* curve of its perceptual tables read the paper a trace below the top
        // node, where the step to the dot lifted it (answered 2, "B2A0: 100 0 0 gives 0.12").
        {"0.03", "16", nullptr, 0.0, nullptr, "4"},
        {"0.03 0.03 0.03 0", "256", "260", 0.0, nullptr},
        // Version 4 with 0x100 and a dot of 2 %: answered 2 before the perceptual tables
        // took their L* scaling where a reader reads it ("B2A0: 100 0 0 gives 0.012").
        {"0.02", "256", nullptr, 0.0, nullptr, "4"},
        {"0.03", "16", "260", 0.0, nullptr},
        // A node of B2A1 whose cyan the output curve's step from no ink to the dot lifts
        // only half way.
        {"0.03", "16", nullptr, 0.0, "B2A1: "},
        // The paper's cyan without the dot the clip gives it: the output curve's first
        // entry at 0.
        {"0.03", "0", nullptr, 3.0, "channel 1 below 3.000"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.least << ", mode " << row.mode << ", total "
                                        << (row.total ? row.total : "none") << ", broken "
                                        << (row.broken ? row.broken : "no") << ", format "
                                        << (row.format ? row.format : "none"));
        QuillProfiler p;
        printertest::SetData(p, Press(0));
        p.SetOption("ProfileSize", "-1");
        if (row.format != nullptr) p.SetOption("ProfileFormat", row.format);
        p.SetOption("ClipMinOutValues", row.least);
        p.SetOption("ClipOutValuesMode", row.mode);
        if (row.total != nullptr) p.SetOption("InkTotal", row.total);
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvICCProfile& printer = *p.GetProfile();
        QuillAskedPromises asked;
        asked.leastOutput.SetString(row.least);
        asked.leastOutput = asked.leastOutput * 100.0;
        asked.leastOutputKeepsZero = std::atoi(row.mode) != 0;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            KvSmartPtr<KvTrafoList> chain(printer.NewLutTrafo(sig), true);
            ASSERT_FALSE(chain.IsNull());
            const KvVector paper = chain->Transform(KvVector(3, 'Lab ', 100.0, 0.0, 0.0));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(paper[c], row.paper, 0.02) << paper.GetString().c_str();
        }
        if (row.broken == nullptr)
        {
            EXPECT_NO_THROW(
                QuillCheckDeclaredPromises(printer, kPromiseLeastOutput, asked, "Printer"));
            continue;
        }
        auto* tag = dynamic_cast<KvICCLutTag*>(printer.GetTag('B2A1', false));
        ASSERT_NE(tag, nullptr);
        ASSERT_EQ(tag->GetType(), static_cast<unsigned long>('mft2'));
        unsigned short codes[4] = {};
        if (asked.leastOutputKeepsZero)
        {
            // Half way up the cyan curve's step from no ink to the dot.
            const int entries = tag->GetOutLutLen();
            int step = 1;
            for (; step < entries; ++step)
            {
                tag->GetSetOutWords(step, codes, false);
                if (codes[0] > 0) break;
            }
            ASSERT_LT(step, entries);
            tag->GetSetLutWords(0, codes, false);
            codes[0] =
                static_cast<unsigned short>(std::lround(65535.0 * (step - 0.5) / (entries - 1)));
            tag->GetSetLutWords(0, codes, true);
        }
        else
        {
            tag->GetSetOutWords(0, codes, false);
            codes[0] = 0;
            tag->GetSetOutWords(0, codes, true);
        }
        std::string why;
        try
        {
            QuillCheckDeclaredPromises(printer, kPromiseLeastOutput, asked, "Printer");
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        for (const char* named :
             {row.broken, "the Printer result keeps the least output of \"ClipMinOutValues\""})
            EXPECT_NE(why.find(named), std::string::npos) << why;
    }
}

namespace
{
// A version 2 printer profile of CMYK and an XYZ PCS, a grid of two points an ink in A2B0
// and A2B1: Y = 0.85 (1 - 0.7 c) (1 - 0.7 m) (1 - 0.7 y) (1 - 0.7 k), X and Z of D50 in
// that share; the paper at Y paperY (0.85: the lightest colour), the paper's B2A1 at no ink
// or at inkedPaper on every channel. With bump the A2B tables' output curve of Y reads Y
// 1.8 for the stored values 0.18 .. 0.22, between the paper's (0.425) and cyan's (0.1275).
KvSmartPtr<KvICCProfile> XYZPrinter(const std::string& name, double paperY, double inkedPaper,
                                    bool bump)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigXYZData);
    EXPECT_TRUE(cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ()));
    // XYZ of a 16-bit table: 1.0 at 0x8000.
    const auto code = [](double v)
    { return static_cast<cmsUInt16Number>(std::lround(v * 32768.0)); };
    cmsUInt16Number nodes[16 * 3];
    for (int k = 0; k < 16; ++k)
    {
        double y = k == 0 ? paperY : 0.85;
        for (int i = 0; i < 4 && k != 0; ++i)
            if ((k >> i) & 1) y *= 0.3;
        nodes[k * 3] = code(0.9642 * y);
        nodes[k * 3 + 1] = code(y);
        nodes[k * 3 + 2] = code(0.8249 * y);
    }
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    EXPECT_TRUE(
        cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nodes)));
    // A table of 16 bits keeps one length for all its output curves.
    cmsUInt16Number straight[256], entries[256];
    for (int e = 0; e < 256; ++e)
    {
        straight[e] = static_cast<cmsUInt16Number>(e * 257);
        entries[e] = bump && e >= 46 && e <= 56 ? 58982 : straight[e];
    }
    cmsToneCurve* line = cmsBuildTabulatedToneCurve16(nullptr, 256, straight);
    cmsToneCurve* bent = cmsBuildTabulatedToneCurve16(nullptr, 256, entries);
    cmsToneCurve* after[3] = {line, bent, line};
    EXPECT_TRUE(cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, after)));
    cmsFreeToneCurve(line);
    cmsFreeToneCurve(bent);
    EXPECT_TRUE(cmsWriteTag(h, cmsSigAToB0Tag, a2b));
    EXPECT_TRUE(cmsWriteTag(h, cmsSigAToB1Tag, a2b));
    // B2A1: a grid of three points; along Y full ink, inkedPaper at Y 1 (the paper), none
    // at the top.
    cmsUInt16Number inks[27 * 4];
    for (int k = 0; k < 27; ++k)
    {
        const int along = (k / 3) % 3;
        const double ink = along == 0 ? 100.0 : along == 1 ? inkedPaper : 0.0;
        for (int i = 0; i < 4; ++i)
            inks[k * 4 + i] = static_cast<cmsUInt16Number>(std::lround(ink * 655.35));
    }
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    EXPECT_TRUE(
        cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 3, 3, 4, inks)));
    EXPECT_TRUE(cmsWriteTag(h, cmsSigBToA1Tag, b2a));
    const printertest::TempFile file(name + ".icc");
    EXPECT_TRUE(cmsSaveProfileToFile(h, file.path.c_str()));
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsCloseProfile(h);
    KvSmartPtr<KvICCProfile> read(new KvICCProfile(), true);
    read->ReadFile(KvFileSpec(file.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    return read;
}
} // namespace

// A printer profile of an XYZ PCS keeps the paper as one of Lab does: the paper is its
// lightest colour (Y read as L*), between the nodes too, and its tables send the paper to
// no ink. The paper's ink was checked only for a Lab PCS, the lightest colour only on the
// nodes: an output curve that lifts Y between two nodes went through.
TEST(QuillPromiseGaps, PaperOfAnXYZPrinterIsChecked)
{
    const struct
    {
        double paperY, inkedPaper;
        bool bump;
        const char* broken; // null: kept
    } rows[] = {
        {0.85, 0.0, false, nullptr},
        {0.2, 0.0, false, "the paper is the printer profile's lightest colour"},
        {0.85, 40.0, false, "the printer profile's tables send the paper to no ink"},
        // Y 1.8 is L* 125.
        {0.85, 0.0, true, "a colour of the table (on or between its nodes) 12"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.paperY << " " << row.inkedPaper << " " << row.bump);
        const KvSmartPtr<KvICCProfile> printer =
            XYZPrinter("gaps_xyz_paper", row.paperY, row.inkedPaper, row.bump);
        ASSERT_EQ(printer->GetPCS(), static_cast<unsigned long>('XYZ '));
        std::string why;
        try
        {
            QuillCheckPrinterPromise(*printer);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        if (row.broken == nullptr)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(row.broken), std::string::npos) << why;
    }
}

// A colour just outside an "IgnoreTAC" record blends towards the record's nodes and may
// carry more than the total (280 % at 100 100 95 0 under 260 with the record at
// 100 100 100 0): the promise a link checks says so, naming the record's table cells
// with it; without a record it names the total alone.
TEST(QuillPromiseGaps, TotalPromiseNamesTheCellsAnIgnoreTACRecordTakes)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DirectLink");
    p.SetOption("ProfileSize", "-1");
    p.SetOption("GridA2B0", "5");
    printertest::Chart inks;
    inks.dcs = KvGetColorGrid('CMYK', 3);
    inks.pcs = inks.dcs;
    printertest::SetData(p, inks);
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    for (const bool record : {true, false})
    {
        QuillAskedPromises asked;
        asked.total = 260.0;
        if (record)
            asked.coverage =
                QuillLinkCoverage("GridSize 5\nSpot CMYK 100 100 100 0 IgnoreTAC", 'CMYK', 'CMYK');
        std::string why;
        try
        {
            QuillCheckDeclaredPromises(*p.GetProfile(), kPromiseInkTotal, asked, "DeviceLink");
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        EXPECT_NE(why.find("keeps the total ink asked for"), std::string::npos) << why;
        EXPECT_EQ(why.find("outside its IgnoreTAC records and their table cells") !=
                      std::string::npos,
                  record)
            << why;
    }
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
namespace
{
// The identity colour-space profiles of Lab (version 2 or 4) and XYZ, as lcms2 writes them,
// read once.
enum class Space
{
    kLab2,
    kLab4,
    kXYZ
};
KvICCProfile* SpaceProfile(Space space)
{
    static KvSmartPtr<KvICCProfile> read[3];
    KvSmartPtr<KvICCProfile>& p = read[static_cast<int>(space)];
    if (p.IsNull())
    {
        cmsHPROFILE h = space == Space::kLab2   ? cmsCreateLab2Profile(nullptr)
                        : space == Space::kLab4 ? cmsCreateLab4Profile(nullptr)
                                                : cmsCreateXYZProfile();
        cmsSetDeviceClass(h, cmsSigColorSpaceClass);
        const printertest::TempFile file("gaps_space.icc");
        EXPECT_TRUE(cmsSaveProfileToFile(h, file.path.c_str()));
        cmsCloseProfile(h);
        p.Set(new KvICCProfile(), true);
        p->ReadFile(KvFileSpec(file.path.c_str(), kFolderNone), KvICCProfile::kReadAll);
    }
    return p.Get();
}
} // namespace

// K-only greys (0x4, 0x8) and the pure black (0x1) are kept from a source with a black of its
// own: four inks or more, grey (100 its black) and RGB (no light its black, three equal
// channels its greys). From a colour space or three inks they were dropped unsaid, the link
// answered 0 and a neutral XYZ came out of all four inks; they are refused before any work,
// naming the bits, the word and both spaces, and the check of a link names them as broken.
// The pure black of a grey or RGB source, dropped unchecked, is checked as black alone.
TEST(QuillPromiseGaps, GreysAndPureBlackAreKeptOnlyFromASourceWithItsOwnBlack)
{
    const struct
    {
        const char* what;
        KvICCProfile* (*src)();
        const char* key;
        const char* bits;
        const char* refused; // the words of the refusal, null: built, the pure black checked
    } rows[] = {
        {"XYZ, K-only greys", [] { return SpaceProfile(Space::kXYZ); }, "DLExceptions", "12",
         "\"DLExceptions\" 0xc (K-only greys) from the 'XYZ' source (\"SrcProfile\") to the "
         "'CMYK' destination"},
        {"XYZ, pure black", [] { return SpaceProfile(Space::kXYZ); }, "DLExceptions", "1",
         "\"DLExceptions\" 0x1 (pure black) from the 'XYZ' source"},
        {"XYZ, optimise word", [] { return SpaceProfile(Space::kXYZ); }, "DLOptimizeExceptions",
         "8", "\"DLOptimizeExceptions\" 0x8 (K-only greys) from the 'XYZ' source"},
        {"Lab, K-only greys", [] { return SpaceProfile(Space::kLab4); }, "DLExceptions", "4",
         "\"DLExceptions\" 0x4 (K-only greys) from the 'Lab' source"},
        {"three inks, pure black", ThreeInkProfile, "DLExceptions", "1",
         "0x1 (pure black) from the 'CMY' source"},
        {"grey, pure black", [] { return RampProfile(false); }, "DLExceptions", "1", nullptr},
        {"RGB, pure black", [] { return RampProfile(true); }, "DLExceptions", "1", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        KvICCProfile* src = row.src();
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", src);
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption(row.key, row.bits);
        CancelAtOnce cancel;
        Answer a = Calculate(p, row.refused != nullptr ? &cancel : nullptr);
        if (row.refused != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        // Read as lcms2 reads the saved link (grey and RGB as light): the source's black
        // gives black alone.
        int blacks = 0;
        ReadSavedLinkNodes(
            *p.GetProfile(), "gaps_black_alone.icc",
            [&](const std::vector<double>& in, const std::vector<double>& out)
            {
                if (std::any_of(in.begin(), in.end(), [](double v) { return v != 0.0; })) return;
                ++blacks;
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(out[c], kPureTolerance) << Text(out);
                EXPECT_GT(out[3], 50.0) << Text(out);
            });
        EXPECT_EQ(blacks, 1);
    }
    // A link from XYZ read for them: the promise is broken, named.
    QuillProfiler plain;
    plain.SetOption("ProfileType", "DeviceLink");
    plain.SetOptionProfile("SrcProfile", SpaceProfile(Space::kXYZ));
    plain.SetOptionProfile("DstProfile", PressProfile(1));
    plain.SetOption("ProfileSize", "-1");
    ASSERT_EQ(Calculate(plain).code, 0u);
    for (const bool greys : {true, false})
    {
        std::string why;
        try
        {
            QuillCheckLinkPromise(*plain.GetProfile(), false, greys, -1.0, false,
                                  QuillLinkCoverage(), QuillInkChannels(), QuillInkChannels(),
                                  !greys);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        EXPECT_NE(why.find(greys ? "keeps K-only greys" : "keeps the pure black"),
                  std::string::npos)
            << why;
        EXPECT_NE(why.find("'XYZ'"), std::string::npos) << why;
    }
}

// A link from Lab (a version 2 or 4 colour-space profile) was refused 59 for every option:
// its side was grey-balanced as three inks, and Lab's a and b patches are all neutral. A
// colour-space side keeps its values as they are; the link builds, and read by lcms2 after
// the Lab profile, a link that takes the destination's own tables ("DLType" 0, relative
// rendering, a grid of 17) gives the separation lcms2 reads from the press profile itself,
// within a percent of ink.
TEST(QuillPromiseGaps, LinksFromLabBuildAndSeparateAsTheDestination)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const printertest::TempFile pressFile("gaps_lab_press.icc");
    cmsHPROFILE press = Opened(*PressProfile(1), pressFile);
    ASSERT_NE(press, nullptr);
    cmsHTRANSFORM separated = cmsCreateTransform(lab, TYPE_Lab_DBL, press, TYPE_CMYK_16,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    ASSERT_NE(separated, nullptr);
    for (const Space space : {Space::kLab2, Space::kLab4})
    {
        SCOPED_TRACE(space == Space::kLab2 ? "version 2" : "version 4");
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", SpaceProfile(space));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOption("ProfileSize", "-1");
        p.SetOption("Rendering", "1");
        p.SetOption("DLType", "0");
        p.SetOption("GridA2B0", "17");
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        ASSERT_EQ(p.GetProfile()->GetDCS(), KvSig("Lab "));
        const printertest::TempFile linkFile("gaps_lab_link.icc");
        cmsHPROFILE link = Opened(*p.GetProfile(), linkFile);
        ASSERT_NE(link, nullptr);
        cmsHPROFILE chain[2] = {lab, link};
        cmsHTRANSFORM t = cmsCreateMultiprofileTransform(
            chain, 2, TYPE_Lab_DBL, TYPE_CMYK_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsCloseProfile(link);
        ASSERT_NE(t, nullptr);
        double worst = 0.0, sum = 0.0;
        int count = 0;
        std::string at;
        for (double L : {35.0, 50.0, 65.0, 80.0})
            for (double A : {-15.0, 0.0, 15.0})
                for (double B : {-15.0, 0.0, 15.0})
                {
                    const cmsCIELab in{L, A, B};
                    cmsUInt16Number ours[4], theirs[4];
                    cmsDoTransform(t, &in, ours, 1);
                    cmsDoTransform(separated, &in, theirs, 1);
                    for (int c = 0; c < 4; ++c)
                    {
                        const double d = std::abs(ours[c] - theirs[c]) / 655.35;
                        sum += d;
                        ++count;
                        if (d > worst)
                        {
                            worst = d;
                            at = Text({L, A, B});
                        }
                    }
                }
        cmsDeleteTransform(t);
        EXPECT_LT(worst, 1.0) << "at Lab " << at;
        EXPECT_LT(sum / count, 0.2);
    }
    cmsDeleteTransform(separated);
    cmsCloseProfile(press);
    cmsCloseProfile(lab);
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
namespace
{
std::atomic<int> wayBackErrors{0};
void CountWayBackErrors(const KvError& e)
{
    if (e.GetErr() == 32) ++wayBackErrors;
}
} // namespace

// An XYZ colour-space profile has no way from PCS to its values; the link from it asked its
// device black of that way, which failed (32 "no PCS-to-device tag") and was caught: every
// successful link traced an error that was none. Its black is the type's without the try.
TEST(QuillPromiseGaps, LinksFromXYZTraceNoErrorOfAWayBack)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOptionProfile("SrcProfile", SpaceProfile(Space::kXYZ));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOption("ProfileSize", "-1");
    wayBackErrors = 0;
    const KvError::TraceHook previous = KvError::GetTraceHook();
    KvError::SetTraceHook(&CountWayBackErrors);
    const Answer a = Calculate(p);
    KvError::SetTraceHook(previous);
    ASSERT_EQ(a.code, 0u) << a.why;
    EXPECT_EQ(wayBackErrors.load(), 0);
    EXPECT_EQ(SpaceProfile(Space::kXYZ)->CalcDCSBlackPoint(0, nullptr), GetBlack(KvSig("XYZ "), 1));
}
} // namespace file_QuillPromiseGapsTest

namespace file_QuillPromiseGapsTest
{
// A destination with no black ink of its own keeps the pure black (0x1) as its darkest: three
// inks at full, RGB with no light, grey 100; a grey destination keeps the greys (0x4, 0x8) on
// its one channel, a darker source grey printing no lighter. Both were kept by the builder
// but checked nowhere: a link that printed black as 95 % of each ink passed. Read as lcms2
// reads the saved link (RGB and grey as light), and each check names a link that breaks
// them. Into three inks or grey under a total below every ink at full, the pure black cannot
// be kept and is refused before any work.
TEST(QuillPromiseGaps, PureBlackAndGreysIntoADestinationWithoutABlackInk)
{
    const auto cmyk = [] { return PressProfile(1); };
    const auto rgb = [] { return RampProfile(true); };
    const auto grey = [] { return RampProfile(false); };
    const struct
    {
        const char* what;
        KvICCProfile* (*src)();
        KvICCProfile* (*dst)();
        const char* bits;
        const char* total;
        const char* refused;    // null: built, then read
        bool optimised = false; // an optimised link of a plain one, the bits its own
    } rows[] = {
        {"press to three inks", cmyk, ThreeInkProfile, "1", "", nullptr},
        {"press to RGB", cmyk, rgb, "1", "", nullptr},
        {"press to grey", cmyk, grey, "13", "", nullptr},
        {"RGB to three inks", rgb, ThreeInkProfile, "1", "", nullptr},
        {"RGB to grey", rgb, grey, "12", "", nullptr},
        {"grey to RGB", grey, rgb, "1", "", nullptr},
        {"three inks under 250", cmyk, ThreeInkProfile, "1", "250",
         "\"DLExceptions\" 0x1 (pure black) with \"InkTotal\" 250: the 'CMY' destination "
         "(\"DstProfile\") has no black ink, its pure black is every ink at full (300 %)"},
        {"grey under 90", rgb, grey, "1", "90", "its pure black is every ink at full (100 %)"},
        // RGB is light, no ink: a total is refused whatever the bits (it was read as inks
        // after the work, 282.6 % at K 100).
        {"RGB under 260", cmyk, rgb, "1", "260",
         "\"InkTotal\" 260: a \"DeviceLink\" profile of 'CMYK' to 'RGB' writes no ink to "
         "limit"},
        // The optimised link refused the pure black from a source without a black but left
        // it unchecked where it keeps it.
        {"optimised, press to three inks", cmyk, ThreeInkProfile, "1", "", nullptr, true},
        {"optimised, press to RGB", cmyk, rgb, "1", "", nullptr, true},
        {"optimised, RGB under 260", cmyk, rgb, "1", "260",
         "\"InkTotal\" 260: a \"OptimizeDeviceLink\" profile of 'CMYK' to 'RGB' writes no "
         "ink to limit",
         true},
        // Into one channel the optimised link's search answered 7 (a vector index out of
        // range), the file's grey as the made one.
        {"optimised, press to grey", cmyk, grey, "13", "", nullptr, true},
        {"optimised, press to the grey file", cmyk, GreyFileProfile, "1", "", nullptr, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler plain, p;
        for (QuillProfiler* q : {&plain, &p})
        {
            q->SetOption("ProfileType", "DeviceLink");
            q->SetOptionProfile("SrcProfile", row.src());
            q->SetOptionProfile("DstProfile", row.dst());
            q->SetOption("ProfileSize", "-1");
        }
        p.SetOption("DLExceptions", row.bits);
        if (row.optimised)
        {
            ASSERT_EQ(Calculate(plain).code, 0u);
            p.SetOption("ProfileType", "OptimizeDeviceLink");
            p.SetOptionProfile("Src2DstProfile", plain.GetProfile());
            printertest::SetData(p, printertest::Thinned(Press(1), 4));
            p.SetOption("DLExceptions", "0");
            p.SetOption("DLOptimizeExceptions", row.bits);
        }
        if (*row.total != '\0') p.SetOption("InkTotal", row.total);
        CancelAtOnce cancel;
        Answer a = Calculate(p, row.refused != nullptr ? &cancel : nullptr);
        if (row.refused != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        const unsigned long dst = p.GetProfile()->GetPCS(), src = p.GetProfile()->GetDCS();
        // The darkness of a source grey (0 the paper, 100 the black; grey read as light),
        // -1: no grey.
        const auto darkness = [src](const std::vector<double>& in)
        {
            if (src == 'GRAY') return 100.0 - in[0];
            if (src == 'RGB ') return in[0] == in[1] && in[1] == in[2] ? 100.0 - in[0] : -1.0;
            return in[0] == 0.0 && in[1] == 0.0 && in[2] == 0.0 ? in[3] : -1.0;
        };
        int blacks = 0;
        std::vector<std::pair<double, double>> tones;
        ReadSavedLinkNodes(*p.GetProfile(), "gaps_darkest.icc",
                           [&](const std::vector<double>& in, const std::vector<double>& out)
                           {
                               const double d = darkness(in);
                               if (d >= 0.0 && dst == 'GRAY') tones.emplace_back(d, out[0]);
                               if (d < 100.0) return;
                               ++blacks;
                               for (const double v : out)
                                   if (dst == 'CMY ')
                                       EXPECT_GE(v, 100.0 - kPureTolerance) << Text(out);
                                   else
                                       EXPECT_LE(v, kPureTolerance) << Text(out);
                           });
        EXPECT_EQ(blacks, 1);
        // Grey is read as light: a darker grey has no more of it.
        std::sort(tones.begin(), tones.end());
        for (size_t i = 1; i < tones.size(); ++i)
            EXPECT_LE(tones[i].second, tones[i - 1].second + kPureTolerance)
                << tones[i].first << " after " << tones[i - 1].first;
    }

    // Links built without the bits, read for them: the promise is broken, named.
    const auto broken = [](const KvICCProfile& link, bool greys, bool black)
    {
        std::string why;
        try
        {
            QuillCheckLinkPromise(link, false, greys, -1.0, false, QuillLinkCoverage(),
                                  QuillInkChannels(), QuillInkChannels(), black);
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 2u);
            why = e.what();
        }
        return why;
    };
    for (KvICCProfile* (*dst)() : {ThreeInkProfile, +rgb, +grey})
    {
        QuillProfiler plain;
        plain.SetOption("ProfileType", "DeviceLink");
        plain.SetOptionProfile("SrcProfile", PressProfile(1));
        plain.SetOptionProfile("DstProfile", dst());
        plain.SetOption("ProfileSize", "-1");
        ASSERT_EQ(Calculate(plain).code, 0u);
        const std::string why = broken(*plain.GetProfile(), false, true);
        EXPECT_NE(why.find("the device link keeps the pure black"), std::string::npos) << why;
        EXPECT_NE(why.find("destination's darkest"), std::string::npos) << why;
    }
    // Into grey, black alone whose tone turns back (K 50 prints 70, K 100 only 60).
    QuillProfiler turned;
    turned.SetOption("ProfileType", "DirectLink");
    turned.SetOption("ProfileSize", "-1");
    turned.SetOption("GridA2B0", "3");
    printertest::Chart c;
    c.dcs = KvGetColorGrid('CMYK', 3);
    c.pcs = KvMatrix(1, c.dcs.Width(), 'GRAY');
    for (int i = 0; i < c.dcs.Width(); ++i)
    {
        const KvVector v = c.dcs.GetColVector(i);
        const double k = v[3] >= 100.0 ? 60.0 : v[3] >= 50.0 ? 70.0 : 0.0;
        c.pcs.SetColVector(i, KvVector(1, 'GRAY', std::min(100.0, k + (v[0] + v[1] + v[2]) / 6.0)));
    }
    printertest::SetData(turned, c);
    const Answer a = Calculate(turned);
    ASSERT_EQ(a.code, 0u) << a.why;
    ASSERT_EQ(turned.GetProfile()->GetPCS(), static_cast<unsigned long>('GRAY'));
    const std::string why = broken(*turned.GetProfile(), true, false);
    EXPECT_NE(why.find("the device link keeps K-only greys"), std::string::npos) << why;
    EXPECT_NE(why.find("turns back"), std::string::npos) << why;
}
// A total is judged on the values the link writes, before any work: a display emits light
// whatever its space (the grey display took a total as on grey ink), and a follow-up link's
// output is what the image gets. Into RGB followed by a link to the press the total was
// refused although the link keeps it; into the press followed by a link to RGB it was taken
// and read on light. With a follow-up the destination's pure black is not the link's, so
// no total is refused for it.
TEST(QuillPromiseGaps, ATotalIsJudgedOnWhatTheLinkWrites)
{
    const auto link = [](KvICCProfile* src, KvICCProfile* dst)
    {
        auto q = std::make_unique<QuillProfiler>();
        q->SetOption("ProfileType", "DeviceLink");
        q->SetOptionProfile("SrcProfile", src);
        q->SetOptionProfile("DstProfile", dst);
        q->SetOption("ProfileSize", "-1");
        EXPECT_EQ(Calculate(*q).code, 0u);
        return q;
    };
    const auto toRgb = link(PressProfile(1), RampProfile(true));
    const auto toPress = link(RampProfile(true), PressProfile(1));
    const auto cmyToPress = link(ThreeInkProfile(), PressProfile(1));
    const struct
    {
        const char* what;
        KvICCProfile* dst;
        KvICCProfile* follow;
        const char* bits;
        const char* total;
        const char* refused; // null: built, the total kept
    } rows[] = {
        {"into the grey display", GreyFileProfile(), nullptr, "0", "90",
         "\"InkTotal\" 90: a \"DeviceLink\" profile of 'CMYK' to 'GRAY' (a display, "
         "\"DstProfile\") writes no ink to limit"},
        {"the press followed into RGB", PressProfile(1), toRgb->GetProfile(), "0", "260",
         "\"InkTotal\" 260: a \"DeviceLink\" profile of 'CMYK' to 'RGB' (the output of "
         "\"Dst2DstProfile\") writes no ink to limit"},
        {"RGB followed into the press", RampProfile(true), toPress->GetProfile(), "0", "260",
         nullptr},
        {"three inks followed into the press, pure black", ThreeInkProfile(),
         cmyToPress->GetProfile(), "1", "250", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(1));
        p.SetOptionProfile("DstProfile", row.dst);
        if (row.follow != nullptr) p.SetOptionProfile("Dst2DstProfile", row.follow);
        p.SetOption("ProfileSize", "-1");
        p.SetOption("DLExceptions", row.bits);
        p.SetOption("InkTotal", row.total);
        CancelAtOnce cancel;
        Answer a = Calculate(p, row.refused != nullptr ? &cancel : nullptr);
        if (row.refused != nullptr)
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
            continue;
        }
        ASSERT_EQ(a.code, 0u) << a.why;
        ASSERT_EQ(p.GetProfile()->GetPCS(), static_cast<unsigned long>('CMYK'));
        double most = 0.0;
        QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                             [&](const KvVector&, const KvVector& out)
                             { most = std::max(most, out.Sum()); });
        EXPECT_LE(most, std::atof(row.total) + 0.6);
    }
}

// Behind a follow-up the link writes the follow-up's values: the least outputs are counted on
// its channels, not the destination's. A total that three floors of 0.5 keep was refused for
// the press's four, and one that four floors break was let through for three inks.
TEST(QuillPromiseGaps, OutputListsCountTheChannelsTheLinkWrites)
{
    const auto link = [](KvICCProfile* src, KvICCProfile* dst)
    {
        auto q = std::make_unique<QuillProfiler>();
        q->SetOption("ProfileType", "DeviceLink");
        q->SetOptionProfile("SrcProfile", src);
        q->SetOptionProfile("DstProfile", dst);
        q->SetOption("ProfileSize", "-1");
        EXPECT_EQ(Calculate(*q).code, 0u);
        return q;
    };
    const auto pressToThree = link(PressProfile(1), ThreeInkProfile());
    const auto threeToPress = link(ThreeInkProfile(), PressProfile(1));
    const struct
    {
        const char* what;
        KvICCProfile* dst;
        KvICCProfile* follow;
        const char* least;
        const char* total;
        const char* refused; // null: passes the checks before the work
    } rows[] = {
        {"press into three inks, a floor each", PressProfile(1), pressToThree->GetProfile(),
         "0.5 0.5 0.5", "160", nullptr},
        {"press into three inks, one floor", PressProfile(1), pressToThree->GetProfile(), "0.5",
         "160", nullptr},
        {"press into three inks, above the total", PressProfile(1), pressToThree->GetProfile(),
         "0.5", "140", "the least outputs of 3 channels add up to 150 %"},
        {"three inks into the press, a floor each", ThreeInkProfile(), threeToPress->GetProfile(),
         "0.5 0.5 0.5 0.5", "180", "the least outputs of 4 channels add up to 200 %"},
        {"three inks into the press, one floor", ThreeInkProfile(), threeToPress->GetProfile(),
         "0.5", "180", "the least outputs of 4 channels add up to 200 %"},
        {"three inks into the press, within", ThreeInkProfile(), threeToPress->GetProfile(), "0.4",
         "180", nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(1));
        p.SetOptionProfile("DstProfile", row.dst);
        p.SetOptionProfile("Dst2DstProfile", row.follow);
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ClipMinOutValues", row.least);
        p.SetOption("InkTotal", row.total);
        CancelAtOnce cancel;
        Answer a = Calculate(p, &cancel);
        if (row.refused == nullptr)
        {
            EXPECT_EQ(a.code, 56u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
    }
}

// The pure black (0x1) into three inks, a grey or RGB is the destination's darkest: a clip that
// keeps a channel from it, or one that moves the source's black, was found only after the work
// (2, "broken by ClipMaxOutValues"). Refused before any work, naming the black and the clip.
TEST(QuillPromiseGaps, PureBlackIntoADestinationWithoutBlackRefusesClipsOfItsDarkest)
{
    printertest::Chart chart;
    chart.dcs = KvGetColorGrid('CMY ', 6);
    chart.pcs = printertest::CMYPrinter().TransformMatrix(chart.dcs, nullptr);
    chart.pcs.SetType('Lab ');
    QuillProfiler cmy;
    printertest::SetData(cmy, chart);
    cmy.SetOption("ProfileSize", "-1");
    ASSERT_EQ(Calculate(cmy).code, 0u);
    const auto read = [](const char* name)
    {
        KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
        profile->ReadFile(KvFileSpec(TestData(name).c_str(), kFolderNone), KvICCProfile::kReadAll);
        return profile;
    };
    const KvSmartPtr<KvICCProfile> gray = read("icc/Gray.icc");
    const KvSmartPtr<KvICCProfile> rgb = read("icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_EQ(gray->GetDCS(), static_cast<unsigned long>('GRAY'));
    KvICCProfile* press = PressProfile(0);
    const struct
    {
        const char* road;
        KvICCProfile *src, *dst;
        const char *key, *value;
    } rows[] = {
        {"CMYK to CMY", press, cmy.GetProfile(), "ClipMaxOutValues", "1 1 0.9"},
        {"CMYK to grey", press, gray.Get(), "ClipMaxOutValues", "0.9"},
        {"CMYK to RGB", press, rgb.Get(), "ClipMinOutValues", "0.05 0.05 0.05"},
        {"CMYK to CMY", press, cmy.GetProfile(), "ClipMaxInValues", "1 1 1 0.9"},
        {"RGB to grey", rgb.Get(), gray.Get(), "ClipMinInValues", "0.1 0.1 0.1"},
        {"grey to CMY", gray.Get(), cmy.GetProfile(), "ClipMaxInValues", "0.9"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.road << ", " << row.key << " " << row.value);
        QuillProfiler p;
        p.SetOption("ProfileSize", "-1");
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOptionProfile("SrcProfile", row.src);
        p.SetOptionProfile("DstProfile", row.dst);
        p.SetOption("DLExceptions", "1");
        p.SetOption(row.key, row.value);
        const Answer a = Calculate(p);
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(std::string(row.key) + " and \"DLExceptions\" 0x1 (pure black)"),
                  std::string::npos)
            << a.why;
        const std::string value =
            std::string(row.value).substr(std::string(row.value).rfind(' ') + 1);
        EXPECT_NE(a.why.find(" " + value + " of "), std::string::npos) << a.why;
    }
}

// An optimised link kept the total of the ink-limit link it corrects but not its channel
// limits and least output (cyan 96.85 where 95 was the limit, magenta and yellow 100, a least
// of 0.43 where 3 % was asked), and answered 0. They are held and checked.
TEST(QuillPromiseGaps, OptimisedLinkKeepsTheChannelRangeOfTheLinkItCorrects)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "InkLimitDeviceLink");
    d.SetOption("ProfileSize", "-1");
    d.SetOption("InkTotal", "260");
    d.SetOption("InkLimitChannel", "95 90 90 100");
    d.SetOption("ClipMinOutValues", "0.03 0.03 0.03 0.03");
    ASSERT_EQ(Calculate(d).code, 0u);
    KvVector most, least;
    QuillCorrectedLinkRange(d.GetProfile(), 'CMYK', most, least);
    ASSERT_EQ(most.GetDim(), 4);
    ASSERT_EQ(least.GetDim(), 4);
    EXPECT_LE(most[0], 95.01);
    EXPECT_LE(most[1], 90.01);
    EXPECT_GE(least[0], 2.99);
    QuillProfiler p;
    printertest::SetData(p, Press(1));
    p.SetOption("ProfileType", "OptimizeDeviceLink");
    p.SetOptionProfile("SrcProfile", PressProfile(0));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOptionProfile("Src2DstProfile", d.GetProfile());
    p.SetOption("ProfileSize", "-1");
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    QuillVisitTableNodes(*p.GetProfile(), 'A2B0',
                         [&](const KvVector& in, const KvVector& out)
                         {
                             for (int i = 0; i < 4; ++i)
                             {
                                 EXPECT_LE(out[i], most[i] + 0.02)
                                     << in.GetString().c_str() << " " << i;
                                 EXPECT_GE(out[i], least[i] - 0.02)
                                     << in.GetString().c_str() << " " << i;
                             }
                         });
    // The check names a link outside that range: this link against a tighter one.
    QuillProfiler tight;
    tight.SetOption("ProfileType", "InkLimitDeviceLink");
    tight.SetOption("ProfileSize", "-1");
    tight.SetOption("InkTotal", "260");
    tight.SetOption("InkLimitChannel", "80 80 80 80");
    ASSERT_EQ(Calculate(tight).code, 0u);
    std::string why;
    try
    {
        QuillCheckCorrectedLinkRange(*d.GetProfile(), tight.GetProfile(), "OptimizeDeviceLink");
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        why = e.what();
    }
    EXPECT_NE(why.find("the OptimizeDeviceLink result keeps the channel range of the link it "
                       "corrects"),
              std::string::npos)
        << why;
    // And between the nodes, as a reader reads the table: a link whose nodes keep every
    // channel at 30 % or more, of a range of 30 .. 30, 30 .. 80 and 30 .. 30, but whose bent
    // first channel dips to 5 % between them passed.
    const KvSmartPtr<KvICCProfile> straight = MatrixLink("gaps_range_straight", false);
    const KvSmartPtr<KvICCProfile> bent = MatrixLink("gaps_range_bent", true);
    EXPECT_NO_THROW(QuillCheckCorrectedLinkRange(*straight, straight.Get(), "OptimizeDeviceLink"));
    why.clear();
    try
    {
        QuillCheckCorrectedLinkRange(*bent, straight.Get(), "OptimizeDeviceLink");
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 2u);
        why = e.what();
    }
    for (const char* named : {"keeps the channel range of the link it corrects",
                              "between the nodes, channel 1 below 30.000"})
        EXPECT_NE(why.find(named), std::string::npos) << why;
}

// The optimised link keeps the least output of the link it corrects last; an "InkTotal" below
// its sum, an "InkMax" black below its black, pure primaries, K-only greys or the pure black
// asked were found only after the whole correction ("promise broken", 2); the paper asked was
// not found at all (answered 0, the paper inked at the least output). They are refused
// before any progress, naming the option and that least output; asks it leaves room for go
// on to the work.
TEST(QuillPromiseGaps, OptimisedLinkRefusesAsksItsLeastOutputCannotKeep)
{
    QuillProfiler d;
    d.SetOption("ProfileType", "InkLimitDeviceLink");
    d.SetOption("ProfileSize", "-1");
    d.SetOption("InkTotal", "280");
    d.SetOption("InkLimitChannel", "95 95 95 90");
    d.SetOption("ClipMinOutValues", "0.03");
    ASSERT_EQ(Calculate(d).code, 0u);
    const struct
    {
        const char *key, *value;
        const char* refused; // the words of the refusal, null: passes to the work
    } rows[] = {
        {"InkTotal", "10",
         "\"InkTotal\" 10: the link corrected (\"Src2DstProfile\") gives at least"},
        {"InkTotal", "20", nullptr},
        {"InkMax", "100 100 100 2", "\"InkMax\" black 2: the link corrected"},
        {"InkMax", "100 100 100 5", nullptr},
        {"DLExceptions", "32", "\"DLExceptions\" 0x20 (pure primaries): the link corrected"},
        {"DLOptimizeExceptions", "32", "\"DLOptimizeExceptions\" 0x20 (pure primaries)"},
        {"DLExceptions", "12", "\"DLExceptions\" 0xc (K-only greys): the link corrected"},
        {"DLOptimizeExceptions", "1", "\"DLOptimizeExceptions\" 0x1 (pure black): the link"},
        // The paper came out at the least output on every ink, answered 0.
        {"DLExceptions", "128", "\"DLExceptions\" 0x80 (paper white): the link corrected"},
        {"DLOptimizeExceptions", "128", "\"DLOptimizeExceptions\" 0x80 (paper white)"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.key << " " << row.value);
        QuillProfiler p;
        printertest::SetData(p, printertest::Thinned(Press(1), 4));
        p.SetOption("ProfileType", "OptimizeDeviceLink");
        p.SetOptionProfile("SrcProfile", PressProfile(1));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOptionProfile("Src2DstProfile", d.GetProfile());
        p.SetOption("ProfileSize", "-1");
        p.SetOption(row.key, row.value);
        CancelAtOnce cancel;
        Answer a = Calculate(p, &cancel);
        if (row.refused == nullptr)
        {
            EXPECT_EQ(a.code, 56u) << a.why;
            continue;
        }
        EXPECT_EQ(a.code, 3u) << a.why;
        EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
        EXPECT_NE(a.why.find("('CMYK'), which the optimised link keeps"), std::string::npos)
            << a.why;
    }
}

// The merged link ("DLMergeProfile") takes the source's values and gives the link's output.
// It was checked as a link of the destination's values: an 'RGB ' to 'CMYK' merge, the form
// the link applies, was refused 10, and a 'CMYK' to 'GRAY' one under an 'RGB ' source was
// never applied, the link answering 0 as if none were asked. The form that can never apply
// is refused before any progress; the source-to-destination form is built and applied.
TEST(QuillPromiseGaps, MergedLinkTakesTheSourcesValuesToTheDestinations)
{
    const auto plainLink = [](QuillProfiler& l, KvICCProfile* src, KvICCProfile* dst)
    {
        l.SetOption("ProfileType", "DeviceLink");
        l.SetOption("ProfileSize", "-1");
        l.SetOptionProfile("SrcProfile", src);
        l.SetOptionProfile("DstProfile", dst);
        ASSERT_EQ(Calculate(l).code, 0u);
    };
    QuillProfiler intoGrey, fromRgb;
    plainLink(intoGrey, PressProfile(1), RampProfile(false));
    plainLink(fromRgb, RampProfile(true), PressProfile(0));
    for (KvICCProfile* merge : {intoGrey.GetProfile(), PressProfile(1)})
    {
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOptionProfile("SrcProfile", RampProfile(true));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOptionProfile("DLMergeProfile", merge);
        CancelAtOnce cancel;
        Answer a = Calculate(p, &cancel);
        if (merge == intoGrey.GetProfile())
        {
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find("\"DLMergeProfile\": a link from 'CMYK' (4 channels) to 'GRAY' "
                                 "(1 channel) is never applied: it takes the source's 'RGB' "),
                      std::string::npos)
                << a.why;
        }
        else // a printer profile is still no link
            EXPECT_EQ(a.code, 36u) << a.why;
    }
    QuillProfiler p;
    p.SetOption("ProfileType", "DeviceLink");
    p.SetOption("ProfileSize", "-1");
    p.SetOptionProfile("SrcProfile", RampProfile(true));
    p.SetOptionProfile("DstProfile", PressProfile(1));
    p.SetOptionProfile("DLMergeProfile", fromRgb.GetProfile());
    const Answer a = Calculate(p);
    ASSERT_EQ(a.code, 0u) << a.why;
    // Every RGB value has no channel past the merged link's three: the merged link is the link.
    KvSmartPtr<KvTrafoList> built(p.GetProfile()->NewLutTrafo('A2B0'), true);
    KvSmartPtr<KvTrafoList> merged(fromRgb.GetProfile()->NewLutTrafo('A2B0'), true);
    ASSERT_FALSE(built.IsNull());
    ASSERT_FALSE(merged.IsNull());
    for (const double v : {0.0, 30.0, 70.0, 100.0})
    {
        KvVector in(3, 'RGB ');
        in[0] = v;
        in[1] = 100.0 - v;
        in[2] = 50.0;
        const KvVector got = built->Transform(in), meant = merged->Transform(in);
        ASSERT_EQ(got.GetDim(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], meant[i], 0.5) << v << " " << i;
    }
}

// A follow-up ("Dst2DstProfile") takes the link's output and a merged link ("DLMergeProfile")
// gives it in the link's place, both after the exceptions. Pure primaries asked with one that
// mixes the inks were neither kept nor refused: answered 0, a cyan primary printed with yellow.
// One that does not keep them is refused before any progress, naming both options; one that
// keeps them is built, and the written table keeps them. A follow-up into another space kept
// none of the bits asked and nothing checked them: those that mean the same there are held
// as in the destination's space, those it leads where they mean nothing (black alone in three
// inks or RGB) are refused before any progress.
TEST(QuillPromiseGaps, FollowUpOrMergedLinkKeepsAskedExceptionsOrIsRefused)
{
    const auto plainLink =
        [](QuillProfiler& l, KvICCProfile* src, KvICCProfile* dst, const char* exceptions)
    {
        l.SetOption("ProfileType", "DeviceLink");
        l.SetOption("ProfileSize", "-1");
        l.SetOptionProfile("SrcProfile", src);
        l.SetOptionProfile("DstProfile", dst);
        l.SetOption("DLExceptions", exceptions);
        ASSERT_EQ(Calculate(l).code, 0u);
    };
    // RGB into the press, as merged links; the first press into the second, into three inks
    // and into RGB, as follow-ups.
    QuillProfiler mixingMerge, keepingMerge, mixingFollowUp, keepingFollowUp, mixingIntoThree,
        keepingIntoThree, intoRgb, paperIntoRgb;
    plainLink(mixingMerge, RampProfile(true), PressProfile(1), "0");
    plainLink(keepingMerge, RampProfile(true), PressProfile(1), "32");
    plainLink(mixingFollowUp, PressProfile(1), PressProfile(0), "0");
    plainLink(keepingFollowUp, PressProfile(1), PressProfile(0), "32");
    plainLink(mixingIntoThree, PressProfile(1), ThreeInkProfile(), "0");
    plainLink(keepingIntoThree, PressProfile(1), ThreeInkProfile(), "32");
    plainLink(intoRgb, PressProfile(1), RampProfile(true), "0");
    plainLink(paperIntoRgb, PressProfile(1), RampProfile(true), "128");
    const struct
    {
        const char* what;
        const char* key;
        KvICCProfile* follower;
        const char* exceptions;
        const char* refused; // null: built
        const char* clipKey = nullptr;
        const char* clipValue = nullptr;
        // Refused before any progress; the clip rows are refused before the link's work,
        // after what the chain's profiles may report while they are read.
        bool atOnce = true;
    } rows[] = {
        {"mixing merged link", "DLMergeProfile", mixingMerge.GetProfile(), "32",
         "\"DLExceptions\" 0x20 with \"DLMergeProfile\": the merged link"},
        {"mixing follow-up", "Dst2DstProfile", mixingFollowUp.GetProfile(), "32",
         "\"DLExceptions\" 0x20 with \"Dst2DstProfile\": the follow-up"},
        {"mixing follow-up, nothing asked", "Dst2DstProfile", mixingFollowUp.GetProfile(), "0",
         nullptr},
        {"keeping merged link", "DLMergeProfile", keepingMerge.GetProfile(), "32", nullptr},
        {"keeping follow-up", "Dst2DstProfile", keepingFollowUp.GetProfile(), "32", nullptr},
        // Into another space: the bits that mean the same there are held, the others refused.
        {"mixing follow-up into three inks", "Dst2DstProfile", mixingIntoThree.GetProfile(), "32",
         "\"DLExceptions\" 0x20 with \"Dst2DstProfile\": the follow-up"},
        {"keeping follow-up into three inks", "Dst2DstProfile", keepingIntoThree.GetProfile(), "32",
         nullptr},
        {"K-only greys followed into three inks", "Dst2DstProfile", keepingIntoThree.GetProfile(),
         "8",
         "\"DLExceptions\" 0x8 (K-only greys) with \"Dst2DstProfile\": the follow-up takes "
         "the link's 'CMYK' values into 'CMY'"},
        {"pure black followed into RGB", "Dst2DstProfile", intoRgb.GetProfile(), "1",
         "\"DLExceptions\" 0x1 (the pure black) with \"Dst2DstProfile\""},
        // The bits a follow-up into another space carries against the output clips on its
        // channels (answered 2 after the whole link, as if nothing had been asked).
        {"pure primaries into three inks, least output", "Dst2DstProfile",
         keepingIntoThree.GetProfile(), "32",
         "ClipMinOutValues and DLExceptions: the least output 0.03 of every channel lifts the "
         "other inks of a pure primary",
         "ClipMinOutValues", "0.03", false},
        {"paper into RGB, most output", "Dst2DstProfile", paperIntoRgb.GetProfile(), "128",
         "\"ClipMaxOutValues\" 0.97: the most output moves the paper", "ClipMaxOutValues", "0.97",
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const bool merged = std::string(row.key) == "DLMergeProfile";
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOption("ProfileSize", "-1");
        p.SetOptionProfile("SrcProfile", merged ? RampProfile(true) : PressProfile(1));
        p.SetOptionProfile("DstProfile", PressProfile(1));
        p.SetOptionProfile(row.key, row.follower);
        p.SetOption("DLExceptions", row.exceptions);
        if (row.clipKey != nullptr) p.SetOption(row.clipKey, row.clipValue);
        if (row.refused != nullptr)
        {
            CancelAtOnce cancel;
            Answer a = Calculate(p, row.atOnce ? &cancel : nullptr);
            EXPECT_EQ(a.code, 3u) << a.why;
            EXPECT_NE(a.why.find(row.refused), std::string::npos) << a.why;
            continue;
        }
        const Answer a = Calculate(p);
        ASSERT_EQ(a.code, 0u) << a.why;
        if (std::string(row.exceptions) != "32") continue;
        EXPECT_NO_THROW(QuillCheckLinkPromise(*p.GetProfile(), true, false, -1.0));
    }
}

// A 'GRAY' table stores light (white at full) and its values are ink, in an 'mft2' table
// and in an 'mAB ' one alike. A version 4 follow-up into 'GRAY' was read as ink stored
// straight: the written link gave the paper black and full black white (answered 0), a
// follow-up that keeps the paper was refused with "DLExceptions" 0x80 and one that makes
// the paper black was let through.
TEST(QuillPromiseGaps, GrayFollowUpIsReadAsInkInEveryTableKind)
{
    // CMYK into the gray of its inks; turned, the paper becomes black.
    const auto grayLink = [](bool turned, bool version4)
    {
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        chain->AddBack(new KvDefaultColorTrafo('CMYK', 'GRAY'), true);
        if (turned)
        {
            KvSmartPtr<KvVectorLinearization> turn(new KvVectorLinearization(), true);
            turn->SetDim(1);
            KvVector curve(2);
            curve[0] = 1.0;
            curve[1] = 0.0;
            turn->GetCurve(0).SetInterpolationCurve(curve);
            chain->AddBack(new KvColor2NormTrafo('GRAY'), true);
            chain->AddBack(turn.Get(), false);
            chain->AddBack(new KvNorm2ColorTrafo('GRAY'), true);
        }
        KvSmartPtr<KvICCDeviceProfileLink> link(new KvICCDeviceProfileLink(), true);
        link->Fill(chain.Get(), 256, 256, 9, false, nullptr);
        return version4 ? AsVersion4(*link, turned ? "gray_turned" : "gray")
                        : KvSmartPtr<KvICCProfile>(link.Get(), false);
    };
    const auto gray = [](KvICCProfile& profile, const KvVector& in)
    {
        KvSmartPtr<KvTrafoList> t(profile.NewLutTrafo('A2B0'), true);
        return t->Transform(in)[0];
    };
    const KvVector paper(4, 'CMYK', 0.0, 0.0, 0.0, 0.0), black(4, 'CMYK', 0.0, 0.0, 0.0, 100.0),
        mid(4, 'CMYK', 50.0, 50.0, 50.0, 0.0);
    const KvSmartPtr<KvICCProfile> v2 = grayLink(false, false), v4 = grayLink(false, true),
                                   turned = grayLink(true, true);
    ASSERT_NE(dynamic_cast<KvICC4LutTag*>(v4->GetTag('A2B0', false)), nullptr);
    for (const KvVector& in : {paper, black, mid})
        EXPECT_NEAR(gray(*v4, in), gray(*v2, in), 0.5) << in.GetString().c_str();
    EXPECT_NEAR(gray(*v4, paper), 0.0, 0.5);
    EXPECT_GT(gray(*v4, black), 85.0);
    EXPECT_NEAR(gray(*turned, paper), 100.0, 0.5);

    const auto linkInto = [](KvICCProfile* follower, const char* exceptions)
    {
        auto p = std::make_unique<QuillProfiler>();
        p->SetOption("ProfileType", "DeviceLink");
        p->SetOption("ProfileSize", "-1");
        p->SetOptionProfile("SrcProfile", PressProfile(1));
        p->SetOptionProfile("DstProfile", PressProfile(1));
        if (follower != nullptr) p->SetOptionProfile("Dst2DstProfile", follower);
        p->SetOption("DLExceptions", exceptions);
        return p;
    };
    // The written link is the follow-up applied to the link's output: the paper stays
    // white (no ink), full black is black.
    const auto plain = linkInto(nullptr, "0");
    ASSERT_EQ(Calculate(*plain).code, 0u);
    for (const char* exceptions : {"0", "128"})
    {
        SCOPED_TRACE(exceptions);
        const auto followed = linkInto(v4.Get(), exceptions);
        const Answer a = Calculate(*followed);
        ASSERT_EQ(a.code, 0u) << a.why;
        KvICCProfile& built = *followed->GetProfile();
        ASSERT_EQ(built.GetPCS(), static_cast<unsigned long>('GRAY'));
        KvSmartPtr<KvTrafoList> before(plain->GetProfile()->NewLutTrafo('A2B0'), true);
        for (const KvVector& in : {paper, black, mid})
            EXPECT_NEAR(gray(built, in), gray(*v4, before->Transform(in)), 1.0)
                << in.GetString().c_str();
        EXPECT_NEAR(gray(built, paper), 0.0, 0.5);
        EXPECT_GT(gray(built, black), 85.0);
    }
    // The paper kept: a follow-up that makes it black is refused before any work.
    const auto refused = linkInto(turned.Get(), "128");
    CancelAtOnce cancel;
    const Answer a = Calculate(*refused, &cancel);
    EXPECT_EQ(a.code, 3u) << a.why;
    EXPECT_NE(a.why.find("\"DLExceptions\" 0x80 with \"Dst2DstProfile\""), std::string::npos)
        << a.why;
}
} // namespace file_QuillPromiseGapsTest
