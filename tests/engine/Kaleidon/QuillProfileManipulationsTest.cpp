#include "Kaleidon/QuillProfileManipulations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvColor/KvColors.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace file_QuillProfileManipulationsTest
{

using manipfixtures::NewLink;
using manipfixtures::NewPrinter;
using manipfixtures::TagBytes;

namespace
{
const icTagSignature kAllTags[] = {'A2B0', 'A2B1', 'A2B2', 'B2A0', 'B2A1', 'B2A2'};
const double kCode = 1.0 / 65535; // one 16-bit step

std::map<icTagSignature, std::vector<unsigned char>> Snapshot(KvICCProfile& p)
{
    std::map<icTagSignature, std::vector<unsigned char>> m;
    for (icTagSignature sig : kAllTags)
        m[sig] = TagBytes(p, sig);
    return m;
}

// The tags whose bytes differ from the snapshot.
std::vector<icTagSignature> Changed(KvICCProfile& p,
                                    const std::map<icTagSignature, std::vector<unsigned char>>& s)
{
    std::vector<icTagSignature> changed;
    for (icTagSignature sig : kAllTags)
        if (TagBytes(p, sig) != s.at(sig)) changed.push_back(sig);
    return changed;
}

KvICCLutTag* Lut(KvICCProfile& p, icTagSignature sig)
{
    return dynamic_cast<KvICCLutTag*>(p.GetTag(sig, false));
}

// Curve value of one channel of a tag's input or output tables (identity without).
double TableValue(KvICCProfile& p, icTagSignature sig, bool input, int channel, double x)
{
    KvICCLutTag* tag = Lut(p, sig);
    const unsigned long type = input ? tag->GetSrcType(&p) : tag->GetDstType(&p);
    KvSmartPtr<KvICCLutLinTrafo> t(
        input ? tag->GetLutInputTrafo(type) : tag->GetLutOutputTrafo(type), true);
    if (t.Get() == nullptr) return x;
    return t->GetCurve(channel).Linearize(x);
}

// The PCS node of a B2A tag in Lab and the stored CLUT output (0..1).
struct Node
{
    KvVector lab;
    KvVector out;
};

std::vector<Node> Nodes(KvICCProfile& p, icTagSignature sig)
{
    KvICCLutTag* tag = Lut(p, sig);
    const int in = tag->GetInDim(), grid = tag->GetGridSize();
    long count = 1;
    for (int i = 0; i < in; ++i)
        count *= grid;
    std::vector<Node> nodes;
    for (long i = 0; i < count; ++i)
    {
        KvVector g = KvGetGridVector(i, in, grid);
        g.SetType(KvColorType::Dim2NormSpace(in));
        nodes.push_back({g, tag->GetLutVector(i)});
    }
    return nodes;
}

bool IsWhiteNode(const KvVector& norm)
{
    return norm[0] == 1.0 && norm[1] == 0.5 && norm[2] == 0.5;
}
} // namespace

TEST(QuillProfileManipulations, NoOptionsLeaveTheProfile)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    const auto before = Snapshot(*p);
    QuillProfiler profiler;
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_TRUE(Changed(*p, before).empty());
    // Output limits empty: "InkTotal" alone is not applied.
    profiler.SetOption("InkTotal", "150");
    profiler.SetOption("ClipOutValuesMode", "16");
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_TRUE(Changed(*p, before).empty());
    // A null profile is nothing to edit.
    KvApplyProfileManipulations(profiler, nullptr);
}

TEST(QuillProfileManipulations, SmoothsOnlyTheNamedTag)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    // A spike in one node of each table gives the smoothing something to do.
    for (icTagSignature sig : kAllTags)
    {
        KvICCLutTag* tag = Lut(*p, sig);
        KvVector v = tag->GetLutVector(62);
        v[0] = v[0] > 0.5 ? 0.0 : 1.0;
        tag->SetLutVector(62, v);
    }
    const auto before = Snapshot(*p);
    QuillProfiler profiler;
    profiler.SetOption("SmoothA2B2", "1");
    profiler.SetOption("SmoothB2A0", "0");
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_EQ(Changed(*p, before), std::vector<icTagSignature>{'A2B2'});

    profiler.SetOption("SmoothA2B2", "0");
    profiler.SetOption("SmoothB2A1", "1");
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_EQ(Changed(*p, before), (std::vector<icTagSignature>{'A2B2', 'B2A1'}));
    // A switch: an amount the smoothing has no use for is refused, not read as on or off.
    for (const char* value : {"-3", "2"})
    {
        QuillProfiler refused;
        refused.GetOptions()->SetString("SmoothB2A0", value);
        const auto kept = Snapshot(*p);
        EXPECT_EQ(ErrorOf([&] { KvApplyProfileManipulations(refused, p.Get()); }), 3u) << value;
        EXPECT_TRUE(Changed(*p, kept).empty()) << value;
    }
}

TEST(QuillProfileManipulations, InputClippingRewritesTheA2BInputCurves)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    const auto before = Snapshot(*p);
    QuillProfiler profiler;
    // One value serves every channel. The mode is the curve kind of the low four bits:
    // a pin of the first point (0x10) is no input curve kind and is refused.
    profiler.SetOption("ClipMinInValues", "0.02");
    profiler.GetOptions()->SetString("ClipInValuesMode", "16");
    EXPECT_EQ(ErrorOf([&] { KvApplyProfileManipulations(profiler, p.Get()); }), 3u);
    EXPECT_TRUE(Changed(*p, before).empty());
    profiler.SetOption("ClipInValuesMode", "0");
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_EQ(Changed(*p, before), (std::vector<icTagSignature>{'A2B0', 'A2B1', 'A2B2'}));
    for (icTagSignature sig : {'A2B0', 'A2B1', 'A2B2'})
        for (int c = 0; c < 4; ++c)
        {
            // Inputs below 2 % behave as 2 %; above, the curve is the identity.
            EXPECT_NEAR(TableValue(*p, sig, true, c, 0.0), 0.02, 2 * kCode);
            EXPECT_NEAR(TableValue(*p, sig, true, c, 0.01), 0.02, 2 * kCode);
            EXPECT_NEAR(TableValue(*p, sig, true, c, 0.5), 0.5, 2 * kCode);
            EXPECT_NEAR(TableValue(*p, sig, true, c, 1.0), 1.0, 2 * kCode);
        }
}

// A clipping list of more values than the channels it clips lost the values past them (a
// fifth output limit of 0.2 on a CMYK link answered an unchanged link): refused with 3
// naming the option, its count and the space, the profile untouched. Values past the
// channels that clip nothing, and one value for every channel, pass.
TEST(QuillProfileManipulations, ClippingListsLongerThanTheChannelsAreRefused)
{
    const struct
    {
        bool link;
        const char* key;
        const char* values;
        const char* named; // empty: passes
    } cases[] = {
        {true, "ClipMaxOutValues", "1 1 1 1 0.2",
         "ClipMaxOutValues: 5 values for the 4 channels of 'CMYK'"},
        {true, "ClipMinInValues", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.1",
         "ClipMinInValues: 15 values for the 4 channels"},
        {false, "ClipMaxInValues", "1 1 1 1 0.5", "ClipMaxInValues: 5 values"},
        {false, "ClipMinOutValues", "0 0 0 0 0.1", "ClipMinOutValues: 5 values"},
        {true, "ClipMaxOutValues", "1 1 1 1 1", ""},
        {false, "ClipMaxOutValues", "0.9", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + c.values);
        KvSmartPtr<KvICCProfile> p = c.link ? NewLink('CMYK') : NewPrinter('CMYK');
        const auto before = Snapshot(*p);
        QuillProfiler profiler;
        profiler.SetOption(c.key, c.values);
        std::string why;
        const unsigned long err = ErrorOf([&] { KvApplyProfileManipulations(profiler, p.Get()); },
                                          &why);
        if (*c.named == 0)
        {
            EXPECT_EQ(err, 0u) << why;
            continue;
        }
        EXPECT_EQ(err, 3u);
        EXPECT_EQ(why.find(c.named), 0u) << why;
        EXPECT_TRUE(Changed(*p, before).empty());
    }
}

TEST(QuillProfileManipulations, InputClippingOfALinkTouchesA2B0Only)
{
    KvSmartPtr<KvICCProfile> p = NewLink('CMYK');
    // A stray A2B1 in a link is not a link table.
    manipfixtures::DeviceToDevice core(4);
    p->AddTag(manipfixtures::NewLut('A2B1', 'CMYK', 'CMYK', 3, core), true);
    const auto a2b1 = TagBytes(*p, 'A2B1');
    QuillProfiler profiler;
    profiler.SetOption("ClipMaxInValues", "0.9");
    profiler.SetOption("ClipInValuesMode", "0");
    KvApplyProfileManipulations(profiler, p.Get());
    EXPECT_EQ(TagBytes(*p, 'A2B1'), a2b1);
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_NEAR(TableValue(*p, 'A2B0', true, c, 1.0), 0.9, 2 * kCode);
        EXPECT_NEAR(TableValue(*p, 'A2B0', true, c, 0.0), 0.0, 2 * kCode);
    }
}

TEST(QuillProfileManipulations, MinimumDotOnPrinterTables)
{
    struct Case
    {
        const char* min;
        const char* mode;
        double floor; // the smallest node value expected, 0..1
    };
    // Mode 16 applies 100 x 0.03 = 3 %; mode 17 (smooth curve) caps it at 0.5 %; any
    // positive minimum counts.
    for (const Case& c :
         {Case{"0.03", "16", 0.03}, Case{"0.03", "17", 0.005}, Case{"0.03", "18", 0.005},
          Case{"0.03", "256", 0.03}, Case{"0.0005", "16", 0.0005}})
    {
        SCOPED_TRACE(std::string(c.min) + " / " + c.mode);
        KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
        QuillProfiler profiler;
        profiler.SetOption("ClipMinOutValues", c.min);
        profiler.SetOption("ClipOutValuesMode", c.mode);
        KvApplyProfileManipulations(profiler, p.Get());
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            double smallest = 1.0;
            for (const Node& n : Nodes(*p, sig))
            {
                if (IsWhiteNode(n.lab))
                {
                    // PCS white stays without ink.
                    for (int ch = 0; ch < 4; ++ch)
                        EXPECT_EQ(n.out[ch], 0.0);
                    continue;
                }
                for (int ch = 0; ch < 4; ++ch)
                    smallest = std::min(smallest, n.out[ch]);
            }
            EXPECT_NEAR(smallest, c.floor, kCode);
            // The output curves clip to 3 % with their first point pinned to 0.
            for (int ch = 0; ch < 4; ++ch)
            {
                EXPECT_NEAR(TableValue(*p, sig, false, ch, 0.0), 0.0, kCode);
                EXPECT_NEAR(TableValue(*p, sig, false, ch, 0.5), 0.5, 2 * kCode);
            }
        }
    }
}

TEST(QuillProfileManipulations, NoFloorWithoutItsBitOrAPositiveMinimum)
{
    struct Case
    {
        const char* min;
        const char* mode;
    };
    // Bits 0x10/0x100 missing; a minimum of 0; no minimum at all (max only).
    for (const Case& c :
         {Case{"0.03", "0"}, Case{"0.03", "32"}, Case{"0 0 0 0", "16"}, Case{"", "16"}})
    {
        SCOPED_TRACE(std::string(c.min) + " / " + c.mode);
        KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
        const std::vector<Node> before = Nodes(*p, 'B2A0');
        QuillProfiler profiler;
        profiler.SetOption("ClipMinOutValues", c.min);
        profiler.SetOption("ClipMaxOutValues", "1");
        profiler.SetOption("ClipOutValuesMode", c.mode);
        KvApplyProfileManipulations(profiler, p.Get());
        const std::vector<Node> after = Nodes(*p, 'B2A0');
        for (size_t i = 0; i < before.size(); ++i)
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_EQ(after[i].out[ch], before[i].out[ch]) << "node " << i;
    }
}

TEST(QuillProfileManipulations, TotalInkLimitWithOutputClipping)
{
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    // Before: the darkest nodes carry more than 300 %.
    double most = 0.0;
    for (const Node& n : Nodes(*p, 'B2A0'))
        most = std::max(most, (n.out[0] + n.out[1] + n.out[2] + n.out[3]) * 100.0);
    ASSERT_GT(most, 320.0);

    QuillProfiler profiler;
    profiler.SetOption("ClipMaxOutValues", "1");
    profiler.SetOption("InkTotal", "300");
    KvApplyProfileManipulations(profiler, p.Get());
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
    {
        double total = 0.0;
        for (const Node& n : Nodes(*p, sig))
            total = std::max(total, (n.out[0] + n.out[1] + n.out[2] + n.out[3]) * 100.0);
        EXPECT_LE(total, 300.0 + 4 * 100 * kCode) << sig;
        EXPECT_GT(total, 290.0) << sig;
    }
}

TEST(QuillProfileManipulations, LinkFloorKeepsUnusedChannelsEmpty)
{
    KvSmartPtr<KvICCProfile> p = NewLink('CMYK');
    QuillProfiler profiler;
    profiler.SetOption("ClipMinOutValues", "0.02");
    profiler.SetOption("ClipOutValuesMode", "256");
    KvApplyProfileManipulations(profiler, p.Get());
    int kept = 0, raised = 0;
    for (const Node& n : Nodes(*p, 'A2B0'))
        for (int ch = 0; ch < 4; ++ch)
        {
            if (n.lab[ch] == 0.0)
            {
                // No ink in, no ink out.
                EXPECT_EQ(n.out[ch], 0.0);
                ++kept;
            }
            else
            {
                EXPECT_GE(n.out[ch], 0.02 - kCode);
                if (n.lab[ch] == 0.25) ++raised; // 1.3 % before the floor
            }
        }
    EXPECT_GT(kept, 0);
    EXPECT_GT(raised, 0);
    // Bit 0x100 adds 0x10 for an ink space: the curves keep 0 at 0.
    for (int ch = 0; ch < 4; ++ch)
    {
        EXPECT_NEAR(TableValue(*p, 'A2B0', false, ch, 0.0), 0.0, kCode);
        EXPECT_NEAR(TableValue(*p, 'A2B0', false, ch, 0.01), 0.02, 2 * kCode);
    }
}

TEST(QuillProfileManipulations, RGBPrinterPinsTheFullEnd)
{
    struct Case
    {
        const char* mode;
        double atZero, atOne;
    };
    // Without 0x100 both ends are clipped; with it the RGB white end (1) stays.
    for (const Case& c : {Case{"0", 0.1, 0.9}, Case{"256", 0.1, 1.0}})
    {
        SCOPED_TRACE(c.mode);
        KvSmartPtr<KvICCProfile> p = NewPrinter('RGB ');
        const std::vector<Node> before = Nodes(*p, 'B2A1');
        QuillProfiler profiler;
        profiler.SetOption("ClipMinOutValues", "0.1");
        profiler.SetOption("ClipMaxOutValues", "0.9");
        profiler.SetOption("ClipOutValuesMode", c.mode);
        KvApplyProfileManipulations(profiler, p.Get());
        for (int ch = 0; ch < 3; ++ch)
        {
            EXPECT_NEAR(TableValue(*p, 'B2A1', false, ch, 0.0), c.atZero, 2 * kCode);
            EXPECT_NEAR(TableValue(*p, 'B2A1', false, ch, 1.0), c.atOne, 2 * kCode);
        }
        // RGB is no ink space: no minimum dot on the nodes.
        const std::vector<Node> after = Nodes(*p, 'B2A1');
        for (size_t i = 0; i < before.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(after[i].out[ch], before[i].out[ch]);
    }
}

// A correction asked of a profile without the table it corrects (a device link has no
// 'B2A0') is refused by name, the profile untouched, not answered 0 having done nothing.
TEST(QuillProfileManipulations, BlackPointCorrectionByBits)
{
    struct Case
    {
        const char* value;
        std::vector<icTagSignature> changed;
        bool link = false;
        const char* refused = nullptr;
    };
    for (const Case& c :
         {Case{"5", {'B2A0', 'B2A2'}}, Case{"1", {'B2A0'}}, Case{"4", {'B2A2'}},
          // A bit of no correction is refused, not taken as a correction of nothing.
          Case{"2", {}, false, "BPCCorrection: \"2\" is not one of the black-point corrections"},
          Case{"0", {}},
          Case{"1",
               {},
               true,
               "\"BPCCorrection\" 1: the profile has no B2A0 table for the black-point "
               "correction"}})
    {
        SCOPED_TRACE(std::string(c.value) + (c.link ? " link" : ""));
        // Shadows that fill in put the black point above L* 0, where the tables give
        // less ink than at L* 0: the correction has something to correct.
        KvSmartPtr<KvICCProfile> p = c.link ? NewLink('CMYK') : NewPrinter('CMYK', 5, true);
        const auto before = Snapshot(*p);
        QuillProfiler profiler;
        profiler.SetOption("BPCCorrection", c.value);
        std::string why;
        const unsigned long err =
            ErrorOf([&] { KvApplyProfileManipulations(profiler, p.Get()); }, &why);
        EXPECT_EQ(err, c.refused != nullptr ? 3u : 0u) << why;
        if (c.refused != nullptr) EXPECT_EQ(why.find(c.refused), 0u) << why;
        EXPECT_EQ(Changed(*p, before), c.changed);
    }
}

TEST(QuillProfileManipulations, PureBlackForPrinterProfilesOnly)
{
    // A flag word that is no whole number ("0x1" used to read as 0) is refused, and the
    // profile is left as it was.
    {
        KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
        const auto before = Snapshot(*p);
        QuillProfiler profiler;
        profiler.SetOption("ProfileType", "Printer");
        EXPECT_EQ(profiler.SetOption("Exceptions", "0x1"), 3);
        EXPECT_EQ(ErrorOf([&] { KvApplyProfileManipulations(profiler, p.Get()); }), 3u);
        EXPECT_TRUE(Changed(*p, before).empty());
    }
    // The B2A node of PCS black: L* 0 (index 0), a* = b* = 0 (index 2 of 5).
    const long blackNode = 2 * 5 + 2;
    struct Case
    {
        const char* type; // null: not set
        const char* exceptions;
        bool filtered;
    };
    for (const Case& c :
         {Case{nullptr, "1", true}, Case{"Printer", "1", true}, Case{"printer", "1", false},
          Case{"Printer", "2", false}, Case{"Printer", "", false}, Case{"Monitor", "1", false}})
    {
        SCOPED_TRACE(std::string(c.type != nullptr ? c.type : "(unset)") + " / " + c.exceptions);
        KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
        const auto before = Snapshot(*p);
        QuillProfiler profiler;
        if (c.type != nullptr) profiler.SetOption("ProfileType", c.type);
        profiler.SetOption("Exceptions", c.exceptions);
        KvApplyProfileManipulations(profiler, p.Get());
        // The dispatch's default is stored when the type was not set.
        EXPECT_EQ(profiler.GetOption("ProfileType", "", false),
                  KvString(c.type != nullptr ? c.type : "Printer"));
        if (!c.filtered)
        {
            EXPECT_TRUE(Changed(*p, before).empty());
            continue;
        }
        EXPECT_EQ(Changed(*p, before), (std::vector<icTagSignature>{'B2A0', 'B2A1', 'B2A2'}));
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        {
            const KvVector out = Lut(*p, sig)->GetLutVector(blackNode);
            EXPECT_EQ(out[0], 0.0);
            EXPECT_EQ(out[1], 0.0);
            EXPECT_EQ(out[2], 0.0);
            EXPECT_EQ(out[3], 1.0);
        }
    }
}

TEST(QuillProfileManipulations, BlackOnlyGreyRunsAfterTheOutputClipping)
{
    // Black-only grey linearization of a CMYK profile goes through a device link of the
    // profile with itself, after the output clipping was done; the clipping stays.
    KvSmartPtr<KvICCProfile> p = NewPrinter('CMYK');
    QuillProfiler profiler;
    profiler.SetOption("ClipMaxOutValues", "0.9");
    profiler.SetOption("Exceptions", "4");
    EXPECT_EQ(ErrorOf([&] { KvApplyProfileManipulations(profiler, p.Get()); }), 0u);
    EXPECT_LE(TableValue(*p, 'B2A0', false, 0, 1.0), 0.9 + 2 * kCode);
}

} // namespace file_QuillProfileManipulationsTest
