#include <gtest/gtest.h>

#include <array>

#include "KvColor/KvColors.h"
#include "KvColor/KvPrimaries.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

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
    };
    for (const auto& t : cases)
        EXPECT_EQ(GetContraryPrimary(cyan, magenta, yellow, t.colour), t.expected) << t.what;
    // Order of the primaries follows the arguments.
    EXPECT_EQ(GetContraryPrimary(yellow, magenta, cyan, KvVector(3, kLab, 50, 70, 50)), 2);
}
} // namespace
