/*
 * Builds each colour value class and checks its space ID, its zero default and its equality, both
 * directly and through the base class. Two values are equal when they have the same class and the
 * same components; a spectrum also needs the same sampling grid. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Vtro_ColorValues.h"

namespace file_ColorValuesTest
{

namespace {

using namespace VtroGenColNS;

TEST(ColorValues, IdentifiersAndDefaults)
{
    // The position in this list is the expected ID, from 0 for colorParent to 7 for colorGray, so
    // the pushes must stay in ID order.
    std::vector<std::unique_ptr<colorParent>> all;
    all.push_back(std::make_unique<colorParent>());
    all.push_back(std::make_unique<colorLab>());
    all.push_back(std::make_unique<colorXYZ>());
    all.push_back(std::make_unique<colorSpectrum>());
    all.push_back(std::make_unique<colorCMYK>());
    all.push_back(std::make_unique<colorRGB>());
    all.push_back(std::make_unique<colorcmy>());
    all.push_back(std::make_unique<colorGray>());
    for (int i = 0; i < int(all.size()); ++i) {
        EXPECT_EQ(all[i]->getColorSpaceID(), i);
        // Each equals a default value of its own class only.
        for (int j = 0; j < int(all.size()); ++j)
            EXPECT_EQ(*all[i] == *all[j], i == j) << i << " " << j;
    }
    const colorCMYK cmyk;
    EXPECT_EQ(cmyk.C + cmyk.M + cmyk.Y + cmyk.K, 0.0);
    EXPECT_EQ(colorSpectrum().numEntries(), 0u);
}

TEST(ColorValues, ComponentEquality)
{
    EXPECT_TRUE(colorLab(50, 1, 2) == colorLab(50, 1, 2));
    // Between two different derived classes C++20 finds the comparison in both orders;
    // callers compare against the base.
    const colorXYZ xyz(50, 1, 2);
    const colorLab lab(50, 1, 2);
    EXPECT_FALSE(lab == static_cast<const colorParent&>(xyz));
    EXPECT_FALSE(xyz == static_cast<const colorParent&>(lab));
    // Every component counts, the last one too.
    EXPECT_FALSE(colorLab(50, 1, 2) == colorLab(50, 1, 3));
    EXPECT_FALSE(colorCMYK(1, 2, 3, 4) == colorCMYK(1, 2, 3, 5));
    EXPECT_FALSE(colorRGB(1, 2, 3) == colorRGB(1, 9, 3));
    EXPECT_FALSE(colorcmy(1, 2, 3) == colorcmy(0, 2, 3));
    EXPECT_FALSE(colorGray(1) == colorGray(2));
    // NaN is unequal to itself, so a colour holding one does not even equal itself. Code that uses
    // == to notice a change will see one every time.
    const colorLab withNaN(NAN, 0, 0);
    EXPECT_FALSE(withNaN == withNaN);
}

TEST(ColorValues, SpectrumEqualityNeedsTheSameGrid)
{
    const float s[] = {1, 2, 3};
    const colorSpectrum a(s, 3, 400, 10);
    EXPECT_TRUE(a == colorSpectrum(s, 3, 400, 10));
    EXPECT_FALSE(a == colorSpectrum(s, 3, 410, 10));
    EXPECT_FALSE(a == colorSpectrum(s, 2, 400, 10));
    // Five samples from 400 in steps of 5 end at 420, as do the three samples in steps of 10. The
    // range and the curve agree, yet count and step differ.
    EXPECT_FALSE(a == colorSpectrum(a.resampledCopy(5, 400, 5))); // same curve, other grid
    colorSpectrum b(a);
    b.setEntry(2, 4);
    EXPECT_FALSE(a == b);
    EXPECT_EQ(a.entry(2), 3.0f); // the copy is deep
    colorSpectrum c;
    c = b;
    EXPECT_TRUE(c == b);
    EXPECT_FALSE(a == colorParent());
}

} // namespace

} // namespace file_ColorValuesTest
