#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/MeasCo/KvPrimaries.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace file_KvPrimariesTest
{

namespace
{
const unsigned long kLab = KvSig("Lab ");

KvMatrix LabColumns(std::initializer_list<std::array<double, 3>> cols)
{
    KvMatrix m(3, static_cast<int>(cols.size()), kLab);
    int j = 0;
    for (const auto& c : cols)
    {
        for (int r = 0; r < 3; ++r)
            m(r, j) = c[r];
        ++j;
    }
    return m;
}

struct PrimariesCase
{
    const char* what;
    KvMatrix lab;
    int c, m, y, k;
};

TEST(GetPrimaries, PicksQualifyingColumnsOnce)
{
    const PrimariesCase cases[] = {
        {"process set, shuffled",
         LabColumns({{89, -5, 93}, {25, 1, 2}, {55, -37, -50}, {48, 74, -3}}), 2, 3, 0, 1},
        // Only greys: no chromatic primary, the darkest-looking one is black.
        {"greys", LabColumns({{90, 0, 0}, {50, 2, 1}, {20, 0, 1}}), -1, -1, -1, 2},
        // Black candidate of chroma 40: at least 15, but below 0.2 x the chroma sum 229.4
        // of the three primaries, so still black.
        {"chroma below a fifth of the sum",
         LabColumns({{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {30, 40, 0}}), 0, 1, 2, 3},
        // Chroma 50 is above both and L* 30 is not dark: rejected.
        {"colourful black rejected",
         LabColumns({{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {30, 50, 0}}), 0, 1, 2, -1},
        // The same candidate below L* 10 is accepted.
        {"dark colourful black kept",
         LabColumns({{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {9, 50, 0}}), 0, 1, 2, 3},
        // Chroma exactly 15 does not qualify as a primary.
        {"chroma 15 is too weak", LabColumns({{60, -9, -12}, {10, 0, 0}}), -1, -1, -1, 1},
        // One blue column is nearest to every aim: only cyan keeps it; as black it is
        // colourful and light, so rejected anyway.
        {"one column, one role", LabColumns({{50, 0, -60}}), 0, -1, -1, -1},
        // A weak column nearest to every aim: no chromatic role, so black takes it.
        {"black alone", LabColumns({{40, 10, 0}}), -1, -1, -1, 0},
        // Chroma 16 is enough for a primary (and is taken once).
        {"chroma 16 qualifies", LabColumns({{60, -9.6, -12.8}, {10, 0, 0}}), 0, -1, -1, 1},
        // A lone column of chroma exactly 15 at L* 30: no primary, and as black it is
        // colourful (15 >= 15 and >= 0.2 x 45) and light: rejected.
        {"black of chroma 15 rejected", LabColumns({{30, 9, 12}}), -1, -1, -1, -1},
        // Chromas 50 + 50 + 100: a black candidate of chroma 40 is exactly a fifth.
        {"black chroma a fifth of the sum",
         LabColumns({{55, -30, -40}, {48, 48, 14}, {89, 0, 100}, {30, 24, 32}}), 0, 1, 2, -1},
        // Colourful black candidates at L* 10 and 10.5 are not dark enough.
        {"colourful black at L* 10",
         LabColumns({{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {10, 50, 0}}), 0, 1, 2, -1},
        {"colourful black at L* 10.5",
         LabColumns({{55, -37, -50}, {48, 74, -3}, {89, -5, 93}, {10.5, 50, 0}}), 0, 1, 2, -1},
        {"empty", KvMatrix(3, 0, kLab), -1, -1, -1, -1},
    };
    for (const auto& t : cases)
    {
        int c = 7, m = 7, y = 7, k = 7;
        GetPrimaries(t.lab, c, m, y, k);
        EXPECT_EQ(c, t.c) << t.what;
        EXPECT_EQ(m, t.m) << t.what;
        EXPECT_EQ(y, t.y) << t.what;
        EXPECT_EQ(k, t.k) << t.what;
    }
}

// Moving any coordinate of an aim by one unit away from zero tips the choice between
// two columns 5 and 5.6 away from that aim on either side of it.
TEST(GetPrimaries, AimsOfTheFourRoles)
{
    const double aims[4][3] = {{60, -80, -80}, {60, 80, 20}, {80, -30, 80}, {10, 0, 0}};
    for (int role = 0; role < 4; ++role)
        for (int k = 0; k < 3; ++k)
        {
            // Black's zero coordinates are tested with finer offsets.
            const double away = aims[role][k] < 0 ? -1.0 : 1.0;
            const double nearer = aims[role][k] == 0 ? 1.0 : 5.0;
            const double farther = aims[role][k] == 0 ? 1.0005 : 5.6;
            KvMatrix lab(3, 5, kLab);
            for (int r = 0; r < 3; ++r)
            {
                lab(r, 0) = aims[role][r];
                lab(r, 1) = aims[role][r];
            }
            lab(k, 0) -= away * nearer;
            lab(k, 1) += away * farther;
            // The other three roles find their aims exactly.
            for (int other = 0, col = 2; other < 4; ++other)
                if (other != role)
                {
                    for (int r = 0; r < 3; ++r)
                        lab(r, col) = aims[other][r];
                    ++col;
                }
            int found[4];
            GetPrimaries(lab, found[0], found[1], found[2], found[3]);
            EXPECT_EQ(found[role], 0) << "role " << role << ", coordinate " << k;
        }
}

// The first four solids keep the inks in the type's order wherever they show cyan,
// magenta, yellow and black in it, though a spot lies nearer to an aim; otherwise the
// search by the aims decides.
TEST(GetInkPrimaries, TypeOrderWhereTheFirstFourShowTheInks)
{
    const std::array<double, 3> cyan{55, -37, -50}, magenta{48, 74, -3}, yellow{89, -5, 93},
        black{18, 1, 1};
    const PrimariesCase cases[] = {
        // An aqua (10.4 from the cyan aim, the cyan 52.7) and a rubine (16.4 from the
        // magenta aim, the magenta 26.6) after the four.
        {"aqua and rubine after the four",
         LabColumns({cyan, magenta, yellow, black, {62, -70, -78}, {50, 75, 8}}), 0, 1, 2, 3},
        // A spot (L* 12) darker than the black and nearer to its aim.
        {"a darker spot after the four",
         LabColumns({cyan, magenta, yellow, black, {12, 3, 3}}), 0, 1, 2, 3},
        // Black last, an orange fourth: the orange is no black, so the search decides.
        {"black beyond the fourth",
         LabColumns({cyan, magenta, yellow, {65, 50, 70}, black}), 0, 1, 2, 4},
        // The first four in other orders, a spot nearer to an aim after them: the four
        // stay the inks, each where its hue or darkness shows it.
        {"black first, an aqua after",
         LabColumns({black, cyan, magenta, yellow, {62, -70, -78}}), 1, 2, 3, 0},
        {"yellow first, a rubine after",
         LabColumns({yellow, magenta, cyan, black, {50, 75, 8}}), 2, 1, 0, 3},
        {"black third, aqua and rubine after",
         LabColumns({cyan, magenta, black, yellow, {62, -70, -78}, {50, 75, 8}}), 0, 1, 3, 2},
        {"cyan and magenta swapped", LabColumns({magenta, cyan, yellow, black}), 1, 0, 2, 3},
        // Two of the four in one hue sector (a light cyan for the yellow): the search
        // decides, and finds the yellow beyond the four.
        {"light cyan among the four",
         LabColumns({black, cyan, magenta, {75, -20, -25}, yellow}), 1, 2, 4, 0},
        // Two near-neutral columns among the four: no sure black, the search decides.
        {"grey among the four", LabColumns({black, cyan, {60, 2, 2}, magenta, yellow}), 1, 3,
         4, 0},
        // A fourth channel lighter than the yellow's L* 89 is no black.
        {"fourth lighter than a colour",
         LabColumns({cyan, magenta, {40, -5, 93}, {45, 0, 0}, {15, 0, 0}}), 0, 1, 2, 4},
        // Chroma 15 on channel 0 is too weak for a cyan.
        {"weak cyan", LabColumns({{60, -9, -12}, magenta, yellow, black, cyan}), 4, 1, 2, 3},
        // A fourth of chroma 26.9 (a dark blue): the search would take it for a black
        // (below a fifth of the chroma sum 229.4), the type's order does not.
        {"dark blue fourth", LabColumns({cyan, magenta, yellow, {20, 10, -25}, black}), 0, 1, 2,
         4},
        // Chroma 15 is still near-neutral.
        {"fourth of chroma 15", LabColumns({cyan, magenta, yellow, {20, 9, 12}, black}), 0, 1, 2,
         3},
        {"three columns", LabColumns({cyan, magenta, yellow}), 0, 1, 2, -1},
    };
    for (const auto& t : cases)
    {
        int c = 7, m = 7, y = 7, k = 7;
        GetInkPrimaries(t.lab, c, m, y, k);
        EXPECT_EQ(c, t.c) << t.what;
        EXPECT_EQ(m, t.m) << t.what;
        EXPECT_EQ(y, t.y) << t.what;
        EXPECT_EQ(k, t.k) << t.what;
    }
    // The search alone would take the aqua and the rubine.
    int c = 7, m = 7, y = 7, k = 7;
    GetPrimaries(LabColumns({cyan, magenta, yellow, black, {62, -70, -78}, {50, 75, 8}}), c, m,
                 y, k);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(m, 5);
}

// A chart's inks by its solids: where the cyan, magenta and yellow the first four show are
// never printed together, the solids of their hues that are take their place. A light
// cyan in the first channel, on the paper alone, with the cyan fifth was taken for the
// cyan, and the chart held no grey to balance. Printed with the others, it was taken too,
// and the grey was balanced with it.
TEST(GetDataToInks, ALightSpotOfAnInksHueIsNoProcessInk)
{
    const std::array<double, 3> cyan{55, -37, -50}, magenta{48, 74, -3}, yellow{89, -5, 93},
        black{18, 1, 1}, lightCyan{74, -24, -30}, paleYellow{90, -5, 40}, lightMagenta{70, 38, -8},
        aqua{62, -70, -78}, rubine{44, 78, 6}, deepBlue{20, 30, -70};
    const struct
    {
        const char* what;
        std::array<std::array<double, 3>, 5> solids;
        std::array<double, 5> mix; // one patch of these values
        int c, m, y, k;
    } cases[] = {
        {"Lc M Y K C", {lightCyan, magenta, yellow, black, cyan}, {0, 50, 50, 0, 50}, 4, 1, 2, 3},
        {"mixed at 2 %", {lightCyan, magenta, yellow, black, cyan}, {0, 2, 2, 0, 2}, 4, 1, 2, 3},
        {"mixed at 1 %", {lightCyan, magenta, yellow, black, cyan}, {0, 1, 1, 0, 1}, 0, 1, 2, 3},
        {"C M Ly K Y", {cyan, magenta, paleYellow, black, yellow}, {50, 50, 0, 0, 50}, 0, 1, 4, 3},
        // Nothing printed together: the first four stay the inks.
        {"no mix", {lightCyan, magenta, yellow, black, cyan}, {0, 0, 0, 50, 50}, 0, 1, 2, 3},
        // A light ink printed with the others gives way to the full ink of its hue printed
        // with them too (light cyan 42.4 from the paper, the cyan 72.6).
        {"Lc M Y K C, all mixed",
         {lightCyan, magenta, yellow, black, cyan},
         {50, 50, 50, 0, 50},
         4,
         1,
         2,
         3},
        {"C Lm Y K M, all mixed",
         {cyan, lightMagenta, yellow, black, magenta},
         {50, 50, 50, 0, 50},
         0,
         4,
         2,
         3},
        {"C M Ly K Y, all mixed",
         {cyan, magenta, paleYellow, black, yellow},
         {50, 50, 50, 0, 50},
         0,
         1,
         4,
         3},
        // The full ink only alone: the light ink is the one printed with the others.
        {"Lc mixed, the cyan alone",
         {lightCyan, magenta, yellow, black, cyan},
         {50, 50, 50, 0, 0},
         0,
         1,
         2,
         3},
        // Spots of an ink's hue printed with the inks are no full ink of it: an aqua is
        // lighter, a rubine as far from the paper (93.5 against 87.7), though darker and
        // more chromatic, a deep blue in cyan's sector 60 degrees off its hue.
        {"aqua after the four, mixed",
         {cyan, magenta, yellow, black, aqua},
         {50, 50, 50, 0, 50},
         0,
         1,
         2,
         3},
        {"rubine after the four, mixed",
         {cyan, magenta, yellow, black, rubine},
         {50, 50, 50, 0, 50},
         0,
         1,
         2,
         3},
        {"deep blue after the four, mixed",
         {cyan, magenta, yellow, black, deepBlue},
         {50, 50, 50, 0, 50},
         0,
         1,
         2,
         3},
    };
    for (const auto& t : cases)
    {
        // The paper, the five solids and the mix.
        KvMatrix device(5, 7, KvSig("5CLR")), lab(3, 7, kLab);
        lab.SetColVector(0, KvVector(3, kLab, 95.0, 0.0, -2.0));
        for (int i = 0; i < 5; ++i)
        {
            device(i, 1 + i) = 100.0;
            device(i, 6) = t.mix[static_cast<size_t>(i)];
            for (int r = 0; r < 3; ++r)
                lab(r, 1 + i) = t.solids[static_cast<size_t>(i)][static_cast<size_t>(r)];
        }
        lab.SetColVector(6, KvVector(3, kLab, 40.0, 0.0, 0.0));
        int c = 7, m = 7, y = 7, k = 7;
        GetDataToInks(device, lab, c, m, y, k);
        EXPECT_EQ(c, t.c) << t.what;
        EXPECT_EQ(m, t.m) << t.what;
        EXPECT_EQ(y, t.y) << t.what;
        EXPECT_EQ(k, t.k) << t.what;
    }
}

// The black by the same rule: a light black first, before a light cyan, a light magenta
// and the yellow (Lk Lc Lm Y C M K), is darker than the other three of the four and was
// taken for the black though the black, printed with the inks, lies beyond them: the
// profile's dark end and the black's curves went to the light black. A near-neutral
// channel no lighter than the black found, which lies at most 3/4 as far from the paper,
// printed together with the cyan, magenta and yellow, takes its place.
TEST(GetDataToInks, ALightBlackAmongTheFirstFourIsNoBlack)
{
    using Lab = std::array<double, 3>;
    const Lab cyan{55, -37, -50}, magenta{48, 74, -3}, yellow{89, -5, 93}, black{18, 1, 1},
        lightCyan{74, -24, -30}, lightMagenta{70, 38, -8}, lightBlack{66, 0, -1},
        darkSpot{12, 3, 3}, darkBlue{20, 10, -25}, darkRed{20, 30, 1}, grey{55, 0, 0};
    const struct
    {
        const char* what;
        std::vector<Lab> solids;
        std::vector<double> mix; // one patch of these values
        int c, m, y, k;
    } cases[] = {
        // The light black 29.0 from the paper, the black 77.1.
        {"Lk Lc Lm Y C M K, all mixed",
         {lightBlack, lightCyan, lightMagenta, yellow, cyan, magenta, black},
         {50, 50, 50, 50, 50, 50, 50},
         4,
         5,
         3,
         6},
        {"C M Y K Lc Lm Lk, all mixed",
         {cyan, magenta, yellow, black, lightCyan, lightMagenta, lightBlack},
         {50, 50, 50, 50, 50, 50, 50},
         0,
         1,
         2,
         3},
        // The black never printed with the inks: the light black is the one that is.
        {"Lk Lc Lm Y C M K, the black alone",
         {lightBlack, lightCyan, lightMagenta, yellow, cyan, magenta, black},
         {50, 50, 50, 50, 50, 50, 0},
         4,
         5,
         3,
         0},
        // A grey of L* 55 (40.0 from the paper) is the black of two near-neutrals.
        {"Lk Lc Lm Y C M grey",
         {lightBlack, lightCyan, lightMagenta, yellow, cyan, magenta, grey},
         {50, 50, 50, 50, 50, 50, 50},
         4,
         5,
         3,
         6},
        // Of two darker near-neutrals the farther from the paper.
        {"Lk Lc Lm Y grey K C",
         {lightBlack, lightCyan, lightMagenta, yellow, grey, black, cyan},
         {50, 50, 50, 50, 50, 50, 50},
         6,
         2,
         3,
         5},
        // A spot darker than the black lies about as far from the paper (83.2 against
        // 77.1): the black stays. A dark blue is no near-neutral.
        {"C M Y K, a darker spot after, mixed",
         {cyan, magenta, yellow, black, darkSpot},
         {50, 50, 50, 50, 50},
         0,
         1,
         2,
         3},
        // Five inks: one channel beside the four is enough to find the full black.
        {"Lk C M Y K, all mixed",
         {lightBlack, cyan, magenta, yellow, black},
         {50, 50, 50, 50, 50},
         1,
         2,
         3,
         4},
        {"Lk Lc Lm Y C M, a dark blue after, mixed",
         {lightBlack, lightCyan, lightMagenta, yellow, cyan, magenta, darkBlue},
         {50, 50, 50, 50, 50, 50, 50},
         4,
         5,
         3,
         0},
        // Nor is a dark red, whose chroma lies in a* alone.
        {"Lk Lc Lm Y C M, a dark red after, mixed",
         {lightBlack, lightCyan, lightMagenta, yellow, cyan, magenta, darkRed},
         {50, 50, 50, 50, 50, 50, 50},
         4,
         5,
         3,
         0},
    };
    for (const auto& t : cases)
    {
        // The paper, the solids and the mix.
        const int n = static_cast<int>(t.solids.size());
        KvMatrix device(n, n + 2, KvColorType::Dim2InkSpace(n)), lab(3, n + 2, kLab);
        lab.SetColVector(0, KvVector(3, kLab, 95.0, 0.0, -2.0));
        for (int i = 0; i < n; ++i)
        {
            device(i, 1 + i) = 100.0;
            device(i, n + 1) = t.mix[static_cast<size_t>(i)];
            for (int r = 0; r < 3; ++r)
                lab(r, 1 + i) = t.solids[static_cast<size_t>(i)][static_cast<size_t>(r)];
        }
        lab.SetColVector(n + 1, KvVector(3, kLab, 30.0, 0.0, 0.0));
        int c = 9, m = 9, y = 9, k = 9;
        GetDataToInks(device, lab, c, m, y, k);
        EXPECT_EQ(c, t.c) << t.what;
        EXPECT_EQ(m, t.m) << t.what;
        EXPECT_EQ(y, t.y) << t.what;
        EXPECT_EQ(k, t.k) << t.what;
    }
}

// The hue sectors' borders lie midway between the aims' hues: cyan 225.0, magenta 14.0 and
// yellow 110.6 degrees, so cyan and magenta meet at 299.5 degrees, magenta and yellow at
// 62.3, yellow and cyan at 167.8.
TEST(GetInkPrimaries, HueSectorBorders)
{
    const auto at = [](double hue)
    {
        const double r = hue * 3.14159265358979323846 / 180.0;
        return std::array<double, 3>{50, 60 * std::cos(r), 60 * std::sin(r)};
    };
    const std::array<double, 3> cyan{55, -37, -50}, magenta{48, 74, -3}, yellow{89, -5, 93},
        black{18, 1, 1};
    const struct
    {
        int channel;
        double hue;
        bool inOrder;
    } cases[] = {
        {0, 299.0, true}, {0, 300.0, false}, {0, 168.5, true}, {0, 167.0, false},
        {1, 300.0, true}, {1, 299.0, false}, {1, 62.0, true},  {1, 62.6, false},
        {2, 62.6, true},  {2, 62.0, false},  {2, 167.0, true}, {2, 168.5, false},
    };
    for (const auto& t : cases)
    {
        std::array<std::array<double, 3>, 4> cols{cyan, magenta, yellow, black};
        cols[t.channel] = at(t.hue);
        EXPECT_EQ(IsProcessOrder(LabColumns({cols[0], cols[1], cols[2], cols[3]})), t.inOrder)
            << "channel " << t.channel << " at " << t.hue << " degrees";
    }
}

TEST(GetContraryPrimary, PrimaryOppositeTheHueSector)
{
    const KvVector cyan(3, kLab, 55, -37, -50), magenta(3, kLab, 48, 74, -3),
        yellow(3, kLab, 89, -5, 93);
    struct
    {
        const char* what;
        KvVector colour;
        int expected;
    } cases[] = {
        {"red: between magenta and yellow", KvVector(3, kLab, 50, 70, 50), 0},
        {"green: between cyan and yellow", KvVector(3, kLab, 50, -60, 40), 1},
        {"blue: between cyan and magenta", KvVector(3, kLab, 30, 20, -60), 2},
        // Midway between primaries 1 and 2 (lightness plays no part).
        {"midpoint of magenta and yellow", KvVector(3, kLab, 10, 34.5, 45), 0},
        {"red given as RGB", KvVector(3, KvSig("RGB "), 255, 0, 0), 0},
        // Just off the line from the primaries' mean through magenta: only that centre,
        // (10.7, 13.3) in a*b*, puts the colour on the cyan-magenta side.
        {"close to the magenta border", KvVector(3, kLab, 50, 40, 5), 2},
    };
    for (const auto& t : cases)
        EXPECT_EQ(GetContraryPrimary(cyan, magenta, yellow, t.colour), t.expected) << t.what;
    // Order of the primaries follows the arguments.
    EXPECT_EQ(GetContraryPrimary(yellow, magenta, cyan, KvVector(3, kLab, 50, 70, 50)), 2);

    // A colour on a primary: two sectors hold it with a smaller coefficient 0; the first
    // of them in the order 0, 1, 2 wins.
    const KvVector p0(3, kLab, 50, 0, 60), p1(3, kLab, 50, -60, -30), p2(3, kLab, 50, 60, -30);
    EXPECT_EQ(GetContraryPrimary(p0, p1, p2, p0), 1);
    EXPECT_EQ(GetContraryPrimary(p0, p1, p2, p1), 0);
    EXPECT_EQ(GetContraryPrimary(p1, p2, p0, p0), 0);
}
} // namespace

} // namespace file_KvPrimariesTest
