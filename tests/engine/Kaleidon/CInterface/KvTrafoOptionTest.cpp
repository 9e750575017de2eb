// Transform options of the C interface: replacement rules around a transform handle's
// transform, and the white base and observer of a colour-type conversion.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvMath/KvMatrix.h"
#include "helpers/LiveHandle.h"

namespace file_KvTrafoOptionTest
{

namespace
{
// A Lab to Lab conversion (no change), held by a fresh handle.
struct LabHandle
{
    void* h = KvNewCustomTrafoRef(0, 0, 'Lab ', 'Lab ', nullptr, nullptr);
    ~LabHandle() { KvFreeKvTrafoRef(h); }
};

KvReplaceColorTrafo* Wrapper(void* h)
{
    KvTrafo* t = KvKDNTrafo::GetTrafo(h, "KvReplaceColorTrafo");
    return t != nullptr ? static_cast<KvReplaceColorTrafo*>(t->Cast("KvReplaceColorTrafo"))
                        : nullptr;
}

KvCIETrafo* CIE(void* h)
{
    KvTrafo* t = KvKDNTrafo::GetTrafo(h, "KvCIETrafo");
    return t != nullptr ? static_cast<KvCIETrafo*>(t->Cast("KvCIETrafo")) : nullptr;
}

double L(void* h, double l)
{
    const double in[3] = {l, 0, 0};
    double out[3] = {-1, -1, -1};
    EXPECT_EQ(KvDoTrafo(h, in, out), 0);
    return out[0];
}

// The replacement transform's own option reader, around the handle's transform, refuses
// what the handle's option refuses: 3 with the same message after its own name, no rule
// and no mode kept (it used to take a rule of any type, list or range).
void ExpectTheReplacementRefuses(void* h, const char* key, const char* value, const char* named)
{
    KvReplaceColorTrafo replace(KvKDNTrafo::GetTrafo(h, nullptr), false);
    KvSetLastError(KvError());
    EXPECT_EQ(replace.ApplyOption(key, value), 3) << key << " " << value;
    const KvError error = KvGetLastError();
    const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
    EXPECT_EQ(message.rfind("KvReplaceColorTrafo: ", 0), 0u) << message;
    EXPECT_NE(message.find(named), std::string::npos) << message;
    EXPECT_EQ(replace.GetRules(1).GetCount() + replace.GetRules(2).GetCount() +
                  replace.GetRules(4).GetCount(),
              0);
    EXPECT_EQ(replace.GetMode(), KvReplaceColorTrafo::kDefaultMode);
}

bool SameMatrix(const KvMatrix& a, const KvMatrix& b)
{
    if (a.Height() != b.Height() || a.Width() != b.Width()) return false;
    for (int r = 0; r < a.Height(); ++r)
        for (int c = 0; c < a.Width(); ++c)
            if (a(r, c) != b(r, c)) return false;
    return true;
}
} // namespace

TEST(KvSetTrafoOption, SpotRuleReplacesColoursWithinItsTolerance)
{
    LabHandle lab;
    ASSERT_NE(lab.h, nullptr);
    // Key case does not matter.
    ASSERT_EQ(KvSetTrafoOption(lab.h, "replacespot", "Lab 50 0 0 Lab 60 0 0 Mode 1 Tolerance 2.5"),
              0);
    KvReplaceColorTrafo* w = Wrapper(lab.h);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetRules(1).GetCount(), 1);
    EXPECT_EQ(w->GetRules(2).GetCount() + w->GetRules(4).GetCount(), 0);
    const KvReplaceColorTrafo::Rule& rule = w->GetRules(1)[0];
    EXPECT_EQ(rule.kind, 1);
    EXPECT_DOUBLE_EQ(rule.tolerance, 2.5);
    EXPECT_DOUBLE_EQ(rule.srcColor[0], 50);
    EXPECT_DOUBLE_EQ(rule.dstColor[0], 60);
    EXPECT_EQ(KvGetTrafoSrcType(lab.h), static_cast<long>('Lab '));
    EXPECT_NEAR(L(lab.h, 52.4), 60, 1e-9);
    EXPECT_NEAR(L(lab.h, 52.6), 52.6, 1e-9);
    // A second rule goes to the same wrapper.
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot", "Lab 20 0 0 Lab 30 0 0 Mode 1"), 0);
    EXPECT_EQ(Wrapper(lab.h), w);
    EXPECT_EQ(w->GetRules(1).GetCount(), 2);
    EXPECT_NEAR(L(lab.h, 20.5), 30, 1e-9);
}

// A rule without a list the store keeps (no "Mode", or an unknown one), or with a
// tolerance beyond its input type's range (every colour would match and be replaced), is
// refused with a message naming the option, before the handle is wrapped: the handle's
// transform stays as it was, and so do the rules of a wrapper already there.
TEST(KvSetTrafoOption, RefusedRulesLeaveTheHandleAsItWas)
{
    const struct
    {
        const char* key;
        const char* value;
        const char* named;
    } cases[] = {
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0", "ReplaceSpot: \"Lab 50 0 0 Lab 60 0 0\" has no \"Mode\""},
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 3", "has an unknown \"Mode\""},
        {"ReplaceGradient", "Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Tolerance 1",
         "ReplaceGradient: \"Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Tolerance 1\" has no"},
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 1 Tolerance 1e300",
         "ReplaceSpot: a \"Tolerance\" of 1e+300 is beyond the range of the input's type 'Lab'"},
        {"ReplaceGradient", "Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Mode 1 Tolerance 100000",
         "ReplaceGradient: a \"Tolerance\" of 100000 is beyond"},
        // Colours beyond their type's range are no colours of it (they used to be held at
        // the range's ends and taken with 0).
        {"ReplaceSpot", "Lab 130 0 0 Lab 50 0 0 Mode 1",
         "ReplaceSpot: colour 1 (Lab) has 130 in channel 0, outside 0 to 100 of 'Lab'"},
        {"ReplaceSpot", "Lab 50 0 0 Lab -20 0 0 Mode 1", "colour 2 (Lab) has -20 in channel 0"},
        {"ReplaceSpot", "Lab 50 0 0 Lab 50 300 0 Mode 1", "colour 2 (Lab) has 300 in channel 1"},
        {"ReplaceGradient", "Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 -129 Mode 1",
         "ReplaceGradient: colour 4 (Lab) has -129 in channel 2, outside -128 to 128"},
        // A word given twice: the second would silently replace the first.
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 2 Mode 4", "gives \"Mode\" twice"},
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Tolerance 5 tolerance 7", "gives \"tolerance\" twice"},
        {"ReplaceGradient", "Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Mode 1 MODE 1",
         "ReplaceGradient: \"Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Mode 1 MODE 1\" gives "
         "\"MODE\" twice"},
    };
    for (const bool wrapped : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.value);
            LabHandle lab;
            KvTrafo* before = KvKDNTrafo::GetTrafo(lab.h, nullptr);
            if (wrapped)
            {
                ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot", "Lab 20 0 0 Lab 30 0 0 Mode 1"), 0);
                before = KvKDNTrafo::GetTrafo(lab.h, nullptr);
            }
            EXPECT_EQ(KvSetTrafoOption(lab.h, c.key, c.value), 3);
            const KvError error = KvGetLastError();
            const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_EQ(KvKDNTrafo::GetTrafo(lab.h, nullptr), before);
            if (wrapped)
            {
                KvReplaceColorTrafo* w = Wrapper(lab.h);
                ASSERT_NE(w, nullptr);
                EXPECT_EQ(w->GetRules(1).GetCount() + w->GetRules(2).GetCount() +
                              w->GetRules(4).GetCount(),
                          1);
            }
            else
            {
                EXPECT_EQ(Wrapper(lab.h), nullptr);
                ExpectTheReplacementRefuses(lab.h, c.key, c.value, c.named);
            }
            // Colours far from the rule's source are not replaced.
            EXPECT_NEAR(L(lab.h, 90), 90, 1e-9);
        }
    // The largest tolerance the input's type takes is still a rule.
    LabHandle lab;
    const double range = KvColorType::GetRange('Lab ');
    EXPECT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot",
                               KvString::printf("Lab 50 0 0 Lab 60 0 0 Mode 1 Tolerance %.17g", range)
                                   .c_str()),
              0);
}

TEST(KvSetTrafoOption, UnreadableColoursChangeNothing)
{
    const char* const values[] = {
        "",
        "Lab 50 0 Lab 60 0 0",          // too few numbers in the first colour
        "Lab 50 0 0 Lab 60 0",          // and in the last
        "Lab 50 0 0",                   // one colour of two
        "Nocolour 1 2 3 Lab 60 0 0",    // no such type
        "Lab 50 x 0 Lab 60 0 0 Mode 1", // not a number
    };
    for (const char* v : values)
    {
        LabHandle lab;
        EXPECT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot", v), 3) << v;
        EXPECT_EQ(Wrapper(lab.h), nullptr) << v;
    }
    LabHandle lab;
    EXPECT_EQ(KvSetTrafoOption(lab.h, "ReplaceGradient", "Lab 0 0 0 Lab 100 0 0 Lab 0 0 0"), 3);
    EXPECT_EQ(Wrapper(lab.h), nullptr);
}

// A rule's colours are of the transform's input and output types, or it would be taken
// and never apply; a refusal, like one of an unreadable rule, says why.
TEST(KvSetTrafoOption, RulesOfOtherTypesAreRefusedWithAMessage)
{
    const struct
    {
        const char* key;
        const char* value;
        const char* named;
    } cases[] = {
        {"ReplaceSpot", "CMYK 0 0 0 0 CMYK 100 100 100 100 Mode 1 Tolerance 200",
         "ReplaceSpot: colour 1 is typed 'CMYK', the transform's input is 'Lab'"},
        {"ReplaceSpot", "RGB 255 255 255 RGB 0 0 0 Mode 1", "colour 1 is typed 'RGB'"},
        {"ReplaceSpot", "Lab 100 0 0 XYZ 96.42 100 82.49 Mode 1",
         "colour 2 is typed 'XYZ', the transform's output is 'Lab'"},
        {"ReplaceGradient", "Lab 0 0 0 Lab 100 0 0 Lab 0 0 0 XYZ 0 0 0 Mode 1",
         "ReplaceGradient: colour 4 is typed 'XYZ'"},
        {"ReplaceSpot", "kelv 5000 kelv 6500 Mode 1 Tolerance 300",
         "ReplaceSpot: \"kelv 5000 kelv 6500 Mode 1 Tolerance 300\" is no rule"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        LabHandle lab;
        EXPECT_EQ(KvSetTrafoOption(lab.h, c.key, c.value), 3);
        const KvError error = KvGetLastError();
        const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(Wrapper(lab.h), nullptr);
        EXPECT_NEAR(L(lab.h, 100), 100, 1e-9);
        ExpectTheReplacementRefuses(lab.h, c.key, c.value, c.named);
    }
}

// On a conversion from inks to Lab a rule's "Mode" says on which side its colours lie:
// instead of the conversion (inks compared, Lab put in place), before it (inks for inks)
// or after it (Lab for Lab), with a tolerance within the compared type's range. Such rules
// apply to colours and to a baked link; a rule whose colours lie on another side would
// never apply and is refused naming the colour and the type it needs.
TEST(KvSetTrafoOption, RuleColoursAreTypedByTheSideTheirModeActsOn)
{
    const auto newPrint = []
    { return KvNewCustomTrafoRef(0, 0, 'CMYK', 'Lab ', nullptr, nullptr); };
    const auto convert = [](void* h, const double(&ink)[4])
    {
        double lab[3] = {-1, -1, -1};
        EXPECT_EQ(KvDoTrafo(h, ink, lab), 0);
        return std::vector<double>(lab, lab + 3);
    };
    const auto baked = [](void* h, unsigned short c, unsigned short m)
    {
        void* link = KvNewKvLink16Ref();
        EXPECT_EQ(KvColorTrafo2Link16(link, h, 3), 0);
        unsigned short in[4] = {c, m, 0, 0}, out[3] = {0, 0, 0};
        EXPECT_EQ(KvLink16Match(link, 1, in, out, 0, 0, nullptr, nullptr), 0);
        KvFreeKvLink16Ref(link);
        return std::vector<int>(out, out + 3);
    };
    const double cyan[4] = {100, 0, 0, 0}, magenta[4] = {0, 100, 0, 0}, paper[4] = {0, 0, 0, 0};
    void* plain = newPrint();
    const std::vector<double> cyanLab = convert(plain, cyan), magentaLab = convert(plain, magenta);
    const std::vector<int> magentaCodes = baked(plain, 0, 65535);
    const std::vector<double> paperLab = convert(plain, paper);
    KvFreeKvTrafoRef(plain);
    ASSERT_GT(std::fabs(cyanLab[1] - magentaLab[1]), 50);
    const std::vector<double> mid = {50, 0, 0}, light = {60, 0, 0};
    const std::vector<int> midCodes = {32768, 32768, 32768}, lightCodes = {39321, 32768, 32768};
    const std::string cyanText =
        KvString::printf("Lab %.6f %.6f %.6f", cyanLab[0], cyanLab[1], cyanLab[2]).c_str();
    const struct
    {
        std::string rule;
        std::vector<double> lab;
        std::vector<int> codes;
    } sound[] = {
        {"CMYK 100 0 0 0 Lab 50 0 0 Mode 1", mid, midCodes},
        {"CMYK 100 0 0 0 CMYK 0 100 0 0 Mode 2", magentaLab, magentaCodes},
        {cyanText + " Lab 50 0 0 Mode 4 Tolerance 0.5", mid, midCodes},
        // The compared side is Lab: a tolerance past the inks' 100 is in its range.
        {"Lab 50 0 0 Lab 60 0 0 Mode 4 Tolerance 200", light, lightCodes},
    };
    for (const auto& c : sound)
    {
        SCOPED_TRACE(c.rule);
        void* h = newPrint();
        ASSERT_EQ(KvSetTrafoOption(h, "ReplaceSpot", c.rule.c_str()), 0);
        const std::vector<double> lab = convert(h, cyan);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(lab[i], c.lab[i], 1e-6) << i;
        const std::vector<int> codes = baked(h, 65535, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(codes[i], c.codes[i], 2) << i;
        if (c.lab != light)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(convert(h, paper)[i], paperLab[i], 1e-9) << i;
        KvFreeKvTrafoRef(h);
    }
    const struct
    {
        const char* rule;
        const char* named;
    } refused[] = {
        {"CMYK 100 0 0 0 Lab 50 0 0 Mode 2",
         "ReplaceSpot: colour 2 is typed 'Lab', the transform's input is 'CMYK'"},
        {"CMYK 100 0 0 0 Lab 50 0 0 Mode 4 Tolerance 100",
         "ReplaceSpot: colour 1 is typed 'CMYK', the transform's output is 'Lab'"},
        {"Lab 50 0 0 CMYK 0 100 0 0 Mode 4",
         "ReplaceSpot: colour 2 is typed 'CMYK', the transform's output is 'Lab'"},
        {"Lab 50 0 0 Lab 60 0 0 Mode 1",
         "colour 1 is typed 'Lab', the transform's input is 'CMYK'"},
        {"CMYK 100 0 0 0 CMYK 0 100 0 0 Mode 2 Tolerance 150",
         "a \"Tolerance\" of 150 is beyond the range of the input's type 'CMYK'"},
        {"Lab 50 0 0 Lab 60 0 0 Mode 4 Tolerance 300",
         "a \"Tolerance\" of 300 is beyond the range of the output's type 'Lab'"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.rule);
        void* h = newPrint();
        EXPECT_EQ(KvSetTrafoOption(h, "ReplaceSpot", c.rule), 3);
        const KvError error = KvGetLastError();
        const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(Wrapper(h), nullptr);
        ExpectTheReplacementRefuses(h, "ReplaceSpot", c.rule, c.named);
        KvFreeKvTrafoRef(h);
    }
}

// The ends of a type's range are colours of it; a text's rounding past an end by a hair
// is put back at the end.
TEST(KvSetTrafoOption, ColoursAtTheEndsOfTheirRangeAreTaken)
{
    LabHandle lab;
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot", "Lab 100.001 0 0 Lab 0 128 -128 Mode 1"), 0);
    const KvReplaceColorTrafo::Rule& rule = Wrapper(lab.h)->GetRules(1)[0];
    EXPECT_DOUBLE_EQ(rule.srcColor[0], 100);
    EXPECT_DOUBLE_EQ(rule.dstColor[0], 0);
    EXPECT_DOUBLE_EQ(rule.dstColor[1], 128);
}

TEST(KvSetTrafoOption, GradientRulesAndTheirSpotShortcut)
{
    LabHandle lab;
    // The source run 20..80 onto 30..50: L 50 (half way) becomes 40.
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceGradient",
                               "Lab 20 0 0 Lab 80 0 0 Lab 30 0 0 Lab 50 0 0 Mode 1 Tolerance 0.5"),
              0);
    KvReplaceColorTrafo* w = Wrapper(lab.h);
    ASSERT_EQ(w->GetRules(1).GetCount(), 1);
    EXPECT_EQ(w->GetRules(1)[0].kind, 2);
    EXPECT_NEAR(L(lab.h, 50), 40, 1e-6);
    // Source colours within the tolerance of each other: a spot rule.
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceGradient",
                               "Lab 90 0 0 Lab 91 0 0 Lab 10 0 0 Lab 20 0 0 Tolerance 2 Mode 4"),
              0);
    ASSERT_EQ(w->GetRules(4).GetCount(), 1);
    EXPECT_EQ(w->GetRules(4)[0].kind, 1);
}

TEST(KvSetTrafoOption, ReplaceModeWrapsOnceAndSetsTheKinds)
{
    LabHandle lab;
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceMode", ""), 0);
    KvReplaceColorTrafo* w = Wrapper(lab.h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetMode(), 255);
    ASSERT_EQ(KvSetTrafoOption(lab.h, "REPLACEMODE", "4"), 0);
    EXPECT_EQ(Wrapper(lab.h), w);
    EXPECT_EQ(w->GetMode(), 4);
    // Kind-1 rules no longer apply.
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 1"), 0);
    EXPECT_NEAR(L(lab.h, 50), 50, 1e-9);
    ASSERT_EQ(KvSetTrafoOption(lab.h, "ReplaceMode", nullptr), 0);
    EXPECT_NEAR(L(lab.h, 50), 60, 1e-9);
}

TEST(KvSetTrafoOption, HandleChecksAndUnknownKeys)
{
    // The handle is checked before the key: an empty key does not pass a null handle.
    EXPECT_EQ(KvSetTrafoOption(nullptr, "", "x"), 3);
    KvSetLastError(KvError());
    EXPECT_EQ(KvSetTrafoOption(nullptr, "Anything", "x"), 3);
    EXPECT_EQ(KvGetLastError().GetErr(), 3ul);
    EXPECT_EQ(KvSetTrafoOption(nullptr, nullptr, "x"), 3);

    // A plain transform: replacement keys wrap it; colour-type keys refuse it.
    void* plain = KvNewKvTrafoRef();
    ASSERT_NE(plain, nullptr);
    KvSetLastError(KvError());
    EXPECT_EQ(KvSetTrafoOption(plain, "WhiteBase", ""), 45);
    EXPECT_EQ(KvSetTrafoOption(plain, "observer", "10"), 45);
    // 45 says why (not an older error's text).
    EXPECT_EQ(KvGetLastError().GetErr(), 45ul);
    EXPECT_NE(std::string(KvGetLastError().GetMessage()).find("Observer applies to a CIE "
                                                             "conversion transform"),
              std::string::npos);
    EXPECT_EQ(KvSetTrafoOption(plain, "Nonsense", "Lab 1"), 0);
    EXPECT_EQ(KvSetTrafoOption(plain, "ReplaceMode", "1"), 0);
    EXPECT_NE(Wrapper(plain), nullptr);
    KvFreeKvTrafoRef(plain);

    // A handle without a transform.
    KvKDNTrafo empty;
    const LiveHandle live(&empty, KvHandleKind::kTrafo);
    for (const char* key : {"ReplaceMode", "ReplaceSpot", "ReplaceGradient", "WhiteBase", "Observer"})
        EXPECT_EQ(KvSetTrafoOption(&empty, key, "Lab 50 0 0 Lab 60 0 0 Mode 1"), 45) << key;
    EXPECT_EQ(KvSetTrafoOption(&empty, "Other", ""), 0);
}

TEST(KvSetTrafoOption, ObserverByDigits)
{
    struct Case
    {
        const char* value;
        long result;
        bool tenDegrees;
    };
    // The number of degrees is the whole word, optionally followed by "Degrees": "12",
    // "20 Degrees" and "-2" were the 2-degree observer and "100 Degrees" the 10-degree one,
    // for holding the digits.
    const Case cases[] = {
        {"10", 0, true},
        {"2", 0, false},
        {"", 0, false},
        {"10 Degrees", 0, true},
        {"2 degree", 0, false},
        {" 10  DEGREES ", 0, true},
        {"12", 3, false},
        {"12", 3, true},
        {"20 Degrees", 3, true},
        {"100 Degrees", 3, false},
        {"-2", 3, true},
        {"2e10", 3, true},
        {"CIE 1964 10", 3, false},
        {"10 Degrees 2", 3, false},
        {"5", 3, false},
    };
    for (const Case& c : cases)
    {
        void* h = KvNewCustomTrafoRef(0, 0, 'XYZ ', 'Lab ', nullptr, nullptr);
        ASSERT_NE(CIE(h), nullptr);
        // Start from the other observer, so that each answer shows.
        CIE(h)->SetObserver(c.tenDegrees ? Observer2Deg() : Observer10Deg());
        const KvMatrix start = CIE(h)->GetObserver();
        EXPECT_EQ(KvSetTrafoOption(h, "Observer", c.value), c.result) << c.value;
        if (c.result == 0)
            EXPECT_TRUE(SameMatrix(CIE(h)->GetObserver(),
                                   c.tenDegrees ? Observer10Deg() : Observer2Deg()))
                << c.value;
        else
            EXPECT_TRUE(SameMatrix(CIE(h)->GetObserver(), start)) << c.value;
        KvFreeKvTrafoRef(h);
    }
}

// Every refusal of 3 leaves its message as the last error, naming the option and the
// value: a caller reading the error after an answer of 3 never sees "No Error".
TEST(KvSetTrafoOption, EveryRefusalOfThreeNamesTheOptionAndTheValue)
{
    const struct
    {
        const char* key;
        const char* value;
        const char* named;
    } cases[] = {
        {"Observer", "nonsense", "Observer: \"nonsense\""},
        {"observer", "5", "Observer: \"5\""},
        {"WhiteBase", "no light at all", "WhiteBase: \"no light at all\""},
        {"WhiteBase", "Lab", "WhiteBase: \"Lab\""},
        {"WhiteBase", "XYZ 0.5 0.5 0.5", "WhiteBase: \"XYZ 0.5 0.5 0.5\" is no white"},
        // Every word read: a doubled sign, or a word after the colour dropped unread.
        {"WhiteBase", "XYZ --95.047 100 108.883", "WhiteBase: \"XYZ --95.047 100 108.883\""},
        {"WhiteBase", "XYZ 95.047 --100 108.883", "WhiteBase: \"XYZ 95.047 --100 108.883\""},
        {"WhiteBase", "XYZ 95.047 100 108.883 junk", "holds \"junk\", which is no number"},
        {"WhiteBase", "XYZ 95.047 100 108.883 7", "holds \"7\""},
        {"WhiteBase", "XYZ 95.047 100 108.883,5", "holds \"108.883,5\""},
        {"WhiteBase", "D65 junk", "WhiteBase: \"D65 junk\" holds \"junk\""},
        {"WhiteBase", "D65 3 Degrees", "holds \"3\""},
        // The observer is the transform's, set by its own key: one given with the white was
        // dropped, the conversion keeping the observer it had.
        {"WhiteBase", "D65 10 Degrees",
         "WhiteBase: \"D65 10 Degrees\" names an observer; a transform's observer is set by "
         "the key \"Observer\""},
        {"WhiteBase", "Kelvin 6504 10 Degrees",
         "WhiteBase: \"Kelvin 6504 10 Degrees\" names an observer"},
        {"WhiteBase", "D50 2 degrees", "WhiteBase: \"D50 2 degrees\" names an observer"},
        // A mode is a whole number as written.
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 1.9",
         "ReplaceSpot: \"Lab 50 0 0 Lab 60 0 0 Mode 1.9\""},
        {"ReplaceSpot", "Lab 50 0 0 Lab 60 0 0 Mode 4e0",
         "ReplaceSpot: \"Lab 50 0 0 Lab 60 0 0 Mode 4e0\""},
        {"ReplaceSpot", "Lab --50 0 0 Lab 60 0 0 Mode 1",
         "ReplaceSpot: \"Lab --50 0 0 Lab 60 0 0 Mode 1\""},
        {"ReplaceSpot", "Lab 50 0", "ReplaceSpot: \"Lab 50 0\""},
        {"ReplaceGradient", "Lab 50 0 0 Lab 60 0 0", "ReplaceGradient: \"Lab 50 0 0 Lab 60 0 0\""},
        {"ReplaceMode", "256", "ReplaceMode"},
        {"ReplaceMode", "-1", "ReplaceMode: \"-1\""},
        {"ReplaceMode", "abc", "ReplaceMode: \"abc\""},
    };
    for (const auto& c : cases)
    {
        void* h = KvNewCustomTrafoRef(0, 0, 'XYZ ', 'Lab ', nullptr, nullptr);
        KvSetLastError(KvError());
        EXPECT_EQ(KvSetTrafoOption(h, c.key, c.value), 3) << c.key << " " << c.value;
        const KvError error = KvGetLastError();
        EXPECT_EQ(error.GetErr(), 3ul) << c.key << " " << c.value;
        const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
        EXPECT_NE(message.find(c.named), std::string::npos) << c.key << ": " << message;
        if (KvString(c.key).find(KvString("Replace")) == 0)
            ExpectTheReplacementRefuses(h, c.key, c.value, c.named);
        KvFreeKvTrafoRef(h);
    }
}

TEST(KvSetTrafoOption, WhiteBaseFromLightsAndColours)
{
    void* h = KvNewCustomTrafoRef(0, 0, 'XYZ ', 'Lab ', nullptr, nullptr);
    KvCIETrafo* cie = CIE(h);
    ASSERT_NE(cie, nullptr);
    // A light: scaled to Y 100.
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", "D65"), 0);
    EXPECT_NEAR(cie->GetRefXYZ()[1], 100, 1e-6);
    EXPECT_NEAR(cie->GetRefXYZ()[0], 95.0, 0.2);
    EXPECT_NEAR(cie->GetRefXYZ()[2], 108.9, 0.3);
    // Empty: D50, unscaled.
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", ""), 0);
    const KvVector d50 = D50Emission();
    ASSERT_EQ(cie->GetWhiteBase().GetDim(), d50.GetDim());
    for (int i = 0; i < d50.GetDim(); ++i)
        EXPECT_DOUBLE_EQ(cie->GetWhiteBase()[i], d50[i]);
    // A colour of a colour space: its XYZ is the reference white.
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", "XYZ 90 100 80"), 0);
    EXPECT_NEAR(cie->GetRefXYZ()[0], 90, 1e-9);
    EXPECT_NEAR(cie->GetRefXYZ()[2], 80, 1e-9);
    EXPECT_EQ(KvSetTrafoOption(h, "WhiteBase", "no light at all"), 3);
    EXPECT_NEAR(cie->GetRefXYZ()[0], 90, 1e-9);
    // A colour within the data gate that is no white: near black (the D50 white would
    // convert to L* 538,400 or 11,200) or chromatic. Refused naming the option; the white
    // stays.
    // A light of 500 to 560 nm alone is as green as "XYZ 0 100 0", and one of no power
    // has no chromaticity.
    std::string green = "Emission", dark = "Emission";
    for (int i = 0; i < 36; ++i)
    {
        green += i >= 12 && i <= 18 ? " 100" : " 0";
        dark += " 0";
    }
    for (const char* white : {"XYZ 1e-9 1e-9 1e-9", "Lab 0.001 0 0", "Lab 50 100 -100",
                              "XYZ 0.5 0.5 0.5", "XYZ 0 100 0", "XYZ 100 100 1", green.c_str(),
                              dark.c_str()})
    {
        EXPECT_EQ(KvSetTrafoOption(h, "WhiteBase", white), 3) << white;
        const KvError error = KvGetLastError();
        const std::string message = error.GetMessage() != nullptr ? error.GetMessage() : "";
        EXPECT_NE(message.find("WhiteBase: \"" + std::string(white) + "\" is no white"),
                  std::string::npos)
            << message;
        EXPECT_NEAR(cie->GetRefXYZ()[0], 90, 1e-9);
    }
    // A dim but neutral white (an XYZ of a white measured at a tenth) and a warm one pass.
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", "XYZ 9.6 10 8.2"), 0);
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", "Lab 95 2 10"), 0);
    ASSERT_EQ(KvSetTrafoOption(h, "WhiteBase", "XYZ 90 100 80"), 0);
    // A colour no measurement gives is no white: the data gate refuses it (10, naming the
    // field) and the white stays.
    // Spectra too: an emission of a negative power, a remission in percent.
    std::string emission = "Emission -5", remission = "Remission";
    for (int i = 0; i < 36; ++i)
    {
        if (i > 0) emission += " 100";
        remission += " 90";
    }
    for (const auto& [white, named] : {std::pair<std::string, const char*>{"Lab 1000 0 0", "LAB_L: 1000"},
                                       {"XYZ 90000 100 80", "XYZ_X: 90000"},
                                       {"XYZ 90 -100 80", "XYZ_Y: -100"},
                                       {emission, "patch 1, field "},
                                       {remission, ": 90 is not within 0 to 2"}})
    {
        EXPECT_EQ(KvSetTrafoOption(h, "WhiteBase", white.c_str()), 10) << white;
        const KvError error = KvGetLastError();
        const char* message = error.what();
        EXPECT_NE(std::string(message != nullptr ? message : "").find(named), std::string::npos)
            << white;
        EXPECT_NEAR(cie->GetRefXYZ()[0], 90, 1e-9);
    }
    KvFreeKvTrafoRef(h);
}

} // namespace file_KvTrafoOptionTest
