#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvColor/KvColors.h"
#include "KvCore/KvString.h"
#include "TestSupport.h"

namespace file_InkColorSpaceTest
{

namespace
{
std::string Names(const InkColorSpace& s)
{
    std::string r;
    for (int i = 0; i < s.GetDim(); ++i)
        r += (i ? "," : "") + std::string(s.GetInkName(i).c_str());
    return r;
}

InkColorSpace Inks(std::initializer_list<const char*> names)
{
    InkColorSpace s;
    for (const char* n : names)
        s.AddInk(KvString(n));
    return s;
}
} // namespace

TEST(InkColorSpace, NamesMatchByTheOneRule)
{
    const struct
    {
        const char* a;
        const char* b;
        bool wildcard;
        bool match;
    } cases[] = {
        {"Cyan", "cyan", false, true},
        {"PANTONE 123 C", "pantone_123_c", false, true},
        {"Black \t\r\n", "Black", false, true},
        {"", " ", false, true},
        {"Cyan", "Cyan1", false, false},
        {"Cyan", " Cyan", false, false}, // only trailing blanks are dropped
        {"Cy_n", "Cy-n", false, false},
        {"\xC4pfel", "\xE4pfel", false, false}, // only ASCII letters fold
        // Patterns: b against a, lowered, underscores read as blanks.
        {"PANTONE 123 C", "pantone*", true, true},
        {"PANTONE_123_C", "pantone 1?3 c", true, true},
        {"PANTONE 123 C", "pantone 1?3", true, false},
        {"Cyan", "pantone*", true, false},
        {"Cyan", "cy*", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvSpotColorNamesMatch(KvString(c.a), KvString(c.b), c.wildcard), c.match)
            << "'" << c.a << "' '" << c.b << "' " << c.wildcard;
}

TEST(InkColorSpace, PresetsAndTypes)
{
    EXPECT_EQ(Names(InkColorSpace::CMYK()), "Cyan,Magenta,Yellow,Black");
    EXPECT_EQ(Names(InkColorSpace::RGB()), "RGB_R,RGB_G,RGB_B");
    EXPECT_EQ(InkColorSpace::CMYK().GetType(), static_cast<unsigned long>('CMYK'));

    // Without a stored type the names decide: the presets, else the ink count.
    InkColorSpace cmyk(KvString("cyan"), KvString("MAGENTA"), KvString("Yellow"),
                       KvString("Black "));
    EXPECT_EQ(cmyk.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(InkColorSpace(KvString("rgb r"), KvString("RGB_G"), KvString("RGB_B")).GetType(),
              static_cast<unsigned long>('RGB '));
    EXPECT_EQ(InkColorSpace(KvString("Orange")).GetType(), static_cast<unsigned long>('1CLR'));
    EXPECT_EQ(InkColorSpace().GetType(), 0ul);
    InkColorSpace reordered(KvString("Magenta"), KvString("Cyan"), KvString("Yellow"),
                            KvString("Black"));
    EXPECT_EQ(reordered.GetType(), static_cast<unsigned long>('4CLR'));

    // A change of the names drops the stored type; Clear keeps it.
    InkColorSpace s = InkColorSpace::CMYK();
    s.Clear();
    EXPECT_EQ(s.GetDim(), 0);
    EXPECT_EQ(s.GetType(), static_cast<unsigned long>('CMYK'));
    s = InkColorSpace::CMYK();
    s.AddInk(KvString("Orange"));
    EXPECT_EQ(s.GetType(), KvColorType::Dim2MultiColorSpaceNOCMYK(5));
    EXPECT_NE(s.GetType(), static_cast<unsigned long>('CMYK'));
    s.RemoveInk(4);
    EXPECT_EQ(s.GetType(), static_cast<unsigned long>('CMYK')); // by its names again

    // Equal: order matters, stored types must not disagree.
    EXPECT_TRUE(cmyk.Equal(InkColorSpace::CMYK()));
    EXPECT_FALSE(reordered.Equal(InkColorSpace::CMYK()));
    EXPECT_TRUE(InkColorSpace().Equal(InkColorSpace()));
    InkColorSpace emptyCmyk = InkColorSpace::CMYK();
    emptyCmyk.Clear();
    InkColorSpace emptyRgb = InkColorSpace::RGB();
    emptyRgb.Clear();
    EXPECT_FALSE(emptyCmyk.Equal(emptyRgb));
    EXPECT_TRUE(emptyCmyk.Equal(InkColorSpace()));
}

TEST(InkColorSpace, ListOperationsCompareNamesAsFindInkDoes)
{
    // Merge, Intersect and Contains look names up through hash sets; they must match
    // exactly the names FindInk matches: case, "_" against " ", and trailing blanks, tabs,
    // line ends and zero bytes ignored.
    KvString padded;
    padded.Set("PANTONE_100 C\t\0", 15);
    InkColorSpace m = Inks({"pantone 100 c", "Black"});
    m.Merge(InkColorSpace(padded, KvString("Pantone 100 C "), KvString("Gold")));
    EXPECT_EQ(Names(m), "pantone 100 c,Black,Gold");
    EXPECT_TRUE(m.Contains(InkColorSpace(padded, KvString("GOLD"), KvString("black\n"))));
    EXPECT_FALSE(m.Contains(InkColorSpace(KvString("Gold "), KvString(" Black"), KvString("Gold"))));
    m.Intersect(InkColorSpace(padded, KvString("gold\r"), KvString("Silver")));
    EXPECT_EQ(Names(m), "pantone 100 c,Gold");

    // Long lists: each name once, in the order first met.
    KvArray<KvString> many, again;
    for (int i = 0; i < 20000; ++i)
    {
        many.AddBack(KvString(("Ink " + std::to_string(i)).c_str()));
        again.AddBack(KvString(("INK_" + std::to_string(19999 - i)).c_str()));
    }
    InkColorSpace big(many);
    big.Merge(InkColorSpace(again));
    EXPECT_EQ(big.GetDim(), 20000);
    EXPECT_TRUE(big.Contains(InkColorSpace(again)));
    big.Intersect(InkColorSpace(again));
    EXPECT_EQ(big.GetInkName(19999), KvString("Ink 19999"));
}

TEST(InkColorSpace, FindMergeRemoveIntersect)
{
    InkColorSpace s(KvString("Cyan"), KvString("Orange"), KvString("cyan"));
    EXPECT_EQ(s.FindInk(KvString("CYAN"), false), 0);
    EXPECT_EQ(s.FindInk(KvString("CYAN"), true), 2);
    EXPECT_EQ(s.FindInk(KvString("Green"), false), -1);
    EXPECT_TRUE(s.HasInk(KvString("orange ")));

    InkColorSpace m = Inks({"Cyan", "Green"});
    m.Merge(InkColorSpace(KvString("green"), KvString("Violet"), KvString("Violet")));
    EXPECT_EQ(Names(m), "Cyan,Green,Violet"); // a merged ink is found the second time
    m.Merge(InkColorSpace(KvString("Cyan")), true);
    EXPECT_EQ(Names(m), "Cyan,Green,Violet,Cyan");
    m.Merge(m); // with itself: every ink is present already
    EXPECT_EQ(m.GetDim(), 4);

    m.Remove(Inks({"cyan", "Black"}));
    EXPECT_EQ(Names(m), "Green,Violet,Cyan"); // one occurrence per ink of other
    m.Intersect(Inks({"CYAN", "green"}));
    EXPECT_EQ(Names(m), "Green,Cyan");

    EXPECT_TRUE(m.Contains(InkColorSpace()));
    EXPECT_TRUE(m.Contains(InkColorSpace(KvString("cyan"))));
    EXPECT_FALSE(m.Contains(Inks({"cyan", "Black"})));
    EXPECT_FALSE(
        InkColorSpace(KvString("Cyan"))
            .Contains(InkColorSpace(KvString("Cyan"), KvString("Cyan"), KvString("Cyan"))));
    InkColorSpace all(m);
    all.Intersect(InkColorSpace());
    EXPECT_EQ(all.GetDim(), 0);

    // Index errors are error 7; -1 is no ink to remove.
    EXPECT_EQ(ErrorOf([&] { m.GetInkName(2); }), 7u);
    EXPECT_EQ(ErrorOf([&] { m.GetInkName(-1); }), 7u);
    EXPECT_EQ(ErrorOf([&] { m.RemoveInk(2); }), 7u);
    m.RemoveInk(-1);
    EXPECT_EQ(m.GetDim(), 2);

    KvArray<KvString> names;
    names.AddBack(KvString("A"));
    names.AddBack(KvString("B"));
    InkColorSpace fromArray(names);
    EXPECT_EQ(Names(fromArray), "A,B");
    InkColorSpace preset = InkColorSpace::RGB();
    preset.SetInkNames(names);
    EXPECT_EQ(preset.GetType(), static_cast<unsigned long>('2CLR'));
    EXPECT_EQ(preset.GetInkNames().GetCount(), 2);
}

} // namespace file_InkColorSpaceTest
