/*
 * Exercises the colour objects, which join a stored value with a spectral base, an observer, an
 * illuminant and the white point that follows from them. The tests check which spaces each class
 * can deliver, how Lab and XYZ convert through the white point, and which setter recomputes which
 * spectrum. Changing the spectral base alone recomputes neither the observer nor the illuminant
 * spectra; they keep their grid until their own setter runs. Unavailable spaces give zero values
 * and a code.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Vtro_GenericColor.h"

namespace file_GenericColorTest
{

using namespace VtroGenColNS;

namespace {

TEST(GenericColor, NewColourHasD50WhiteWithY100)
{
    Vtro_LabColor c;
    const colorXYZ* w = c.getWhitePoint();
    // The white is scaled to Y = 100, so Y is compared exactly, while X and Z come from sums over
    // the tables and need a tolerance.
    EXPECT_EQ(w->Y, 100.0);
    EXPECT_NEAR(w->X, 96.42, 0.15); // the observer ends at 700 nm
    EXPECT_NEAR(w->Z, 82.51, 0.15);
    EXPECT_EQ(c.getSpectralStart(), 300u);
    EXPECT_EQ(c.getSpectralEnd(), 700u);
    EXPECT_EQ(c.getSpectralInc(), 1u);
    // Both ends count: 300 to 700 in steps of 1 is 401 samples.
    EXPECT_EQ(c.getObserverYSpectrum()->numEntries(), 401u);
    EXPECT_EQ(c.getIlluminantSpectrum()->numEntries(), 401u);
    EXPECT_EQ(c.getColorMode(), 0u);
}

TEST(GenericColor, UnavailableSpacesGiveZerosAndCode1)
{
    Vtro_LabColor lab;
    lab.setLab(colorLab(50, 10, -20), nullptr);
    getSetColorRetCode code = getSetColorOK;
    EXPECT_EQ(lab.getCMYK(&code), colorCMYK());
    EXPECT_EQ(code, getSetColorNotAvailable);
    // Reset first, so that the next check cannot pass on the code left by the call before.
    code = getSetColorOK;
    lab.setCMYK(colorCMYK(1, 2, 3, 4), &code);
    EXPECT_EQ(code, getSetColorNotAvailable);
    // The refused setCMYK left the stored Lab value alone.
    EXPECT_EQ(lab.getLab(&code), colorLab(50, 10, -20));
    EXPECT_EQ(code, getSetColorOK);

    Vtro_CMYKColor cmyk;
    cmyk.setCMYK(colorCMYK(10, 20, 30, 40), &code);
    EXPECT_EQ(code, getSetColorOK);
    EXPECT_EQ(cmyk.getCMYK(nullptr), colorCMYK(10, 20, 30, 40));
    EXPECT_EQ(cmyk.getLab(&code), colorLab());
    EXPECT_EQ(code, getSetColorNotAvailable);
    // An unavailable spectrum comes back as a pointer to an empty one, not as null, so it can be
    // dereferenced without a check.
    EXPECT_EQ(cmyk.getSpectrum(&code)->numEntries(), 0u);
    EXPECT_EQ(code, getSetColorNotAvailable);

    // Which spaces each class holds or derives.
    std::vector<std::unique_ptr<Vtro_GenericColor>> all;
    all.emplace_back(new Vtro_GenericColor);
    all.emplace_back(new Vtro_LabColor);
    all.emplace_back(new Vtro_XYZColor);
    all.emplace_back(new Vtro_SpectrumColor);
    all.emplace_back(new Vtro_CMYKColor);
    all.emplace_back(new Vtro_RGBColor);
    all.emplace_back(new Vtro_cmyColor);
    all.emplace_back(new Vtro_GrayColor);
    // One string per class, indexed by its colour space ID. The letters stand in the order in
    // which the checks below append them, so the two must be changed together.
    const char* expect[] = {"", "LXR", "LXR", "SLXR", "C", "R", "c", "G"};
    for (int id = 0; id < 8; ++id) {
        Vtro_GenericColor& c = *all[id];
        EXPECT_EQ(c.getColorSpaceID(), id);
        std::string has;
        if (c.hasSpectrum()) has += 'S';
        if (c.hasLab()) has += 'L';
        if (c.hasXYZ()) has += 'X';
        if (c.hasRGB()) has += 'R';
        if (c.hasCMYK()) has += 'C';
        if (c.hascmy()) has += 'c';
        if (c.hasGray()) has += 'G';
        EXPECT_EQ(has, expect[id]) << id;
    }
}

TEST(GenericColor, LabAndXYZConvertUnderTheWhitePoint)
{
    Vtro_LabColor lab;
    const colorXYZ xyz(30.0, 25.0, 10.0);
    // The Lab colour stores this as Lab and converts back on reading, so the round trip runs
    // through both formulas.
    lab.setXYZ(xyz, nullptr);
    const colorXYZ back = lab.getXYZ(nullptr);
    EXPECT_NEAR(back.X, 30.0, 1e-6);
    EXPECT_NEAR(back.Y, 25.0, 1e-6);
    EXPECT_NEAR(back.Z, 10.0, 1e-6);

    // The white itself is L 100, a = b = 0; under D50 it shows as the D65 display white.
    Vtro_XYZColor white;
    white.setXYZ(*white.getWhitePoint(), nullptr);
    const colorLab l = white.getLab(nullptr);
    EXPECT_NEAR(l.L, 100.0, 1e-9);
    EXPECT_NEAR(l.a, 0.0, 1e-9);
    EXPECT_NEAR(l.b, 0.0, 1e-9);
    const colorRGB rgb = white.getRGB(nullptr);
    EXPECT_NEAR(rgb.R, 1.0, 0.02);
    EXPECT_NEAR(rgb.G, 1.0, 0.02);
    EXPECT_NEAR(rgb.B, 1.0, 0.02);
}

TEST(GenericColor, SpectralBaseAndObserverChange)
{
    Vtro_SpectrumColor c;
    // Copied by value, because it is compared with the white point after the observer has changed.
    const colorXYZ d50White = *c.getWhitePoint();
    c.setObserver(Observer2Deg); // the current observer: nothing happens
    EXPECT_EQ(*c.getWhitePoint(), d50White);

    c.setSpectralBase(380, 730, 10);
    std::vector<float> flat(81, 0.5f);
    // The 81 samples reach from 380 to 780 in steps of 5. getSpectrum returns them resampled to
    // the base, 380 to 730 in steps of 10 and so 36 samples, while the stored value keeps all 81.
    c.setSpectrum(colorSpectrum(flat.data(), 81, 380, 5), nullptr);
    EXPECT_EQ(c.getSpectrum(nullptr)->numEntries(), 36u);
    EXPECT_EQ(c.getSpectrum(nullptr)->lMin(), 380u);
    EXPECT_EQ(c.m_InternalColor.numEntries(), 81u);
    // The observer and illuminant spectra stay on the grid of their last computation.
    EXPECT_EQ(c.getObserverXSpectrum()->numEntries(), 401u);
    EXPECT_EQ(c.getIlluminantSpectrum()->numEntries(), 401u);

    // A real change of observer recomputes the observer spectra on the new base, 36 samples. The
    // illuminant keeps its 401, so the two may lie on different grids when the white point is
    // formed.
    c.setObserver(Observer10Deg);
    EXPECT_EQ(c.getObserverXSpectrum()->numEntries(), 36u);
    EXPECT_EQ(c.getObserverZSpectrum()->lMin(), 380u);
    EXPECT_EQ(c.getIlluminantSpectrum()->numEntries(), 401u);
    EXPECT_EQ(c.getWhitePoint()->Y, 100.0);
    EXPECT_NE(c.getWhitePoint()->X, d50White.X);
    // A flat reflectance of one half is a grey of half the white's luminance.
    EXPECT_NEAR(c.getXYZ(nullptr).Y, 50.0, 0.5);
    EXPECT_NEAR(c.getLab(nullptr).a, 0.0, 0.5);
}

TEST(GenericColor, CustomIlluminantAndReflectiveRGBUnderD65)
{
    Vtro_SpectrumColor c;
    std::vector<float> grey(41, 0.2f);
    c.setSpectrum(colorSpectrum(grey.data(), 41, 300, 10), nullptr);
    const colorRGB underD50 = c.getRGB(nullptr);
    c.setIlluminant(IllumA);
    EXPECT_EQ(c.getIlluminant(), IllumA);
    const colorRGB underA = c.getRGB(nullptr);
    EXPECT_EQ(underA, underD50); // display RGB is always seen under D65
    // Illuminant A is reddish. If it took part in the display colour, this grey would show clearly
    // more red than blue.
    EXPECT_NEAR(underA.R, underA.B, 0.01);

    std::vector<float> flat(41, 1.0f);
    const colorSpectrum equal(flat.data(), 41, 300, 10);
    c.setIlluminantSpectrum(equal);
    EXPECT_EQ(c.getIlluminant(), IllumUnknown);
    // The 41 samples given are resampled to the colour's own base of 300 to 700 in steps of 1.
    EXPECT_EQ(c.getIlluminantSpectrum()->numEntries(), 401u);
    const colorXYZ w = *c.getWhitePoint();
    EXPECT_EQ(w.Y, 100.0);
    EXPECT_NEAR(w.X, 100.0, 0.5); // the equal-energy white
    EXPECT_NEAR(w.Z, 100.0, 0.5);
    // The same spectrum again: nothing is recomputed (a changed illuminant spectrum stays).
    c.getIlluminantSpectrum()->setEntry(0, 7.0f);
    c.setIlluminantSpectrum(equal);
    EXPECT_EQ(c.getIlluminantSpectrum()->entry(0), 7.0f);
    // Unknown always recomputes.
    c.setIlluminant(IllumUnknown);
    EXPECT_EQ(c.getIlluminantSpectrum()->entry(0), 1.0f);
}

} // namespace

namespace {

TEST(GenericColor, EachPartOfTheSpectralBaseCounts)
{
    // The points are (end - start) / inc + 1, for example (400 to 700, step 1) 301. The first
    // three cases each change one part of the default base, and the last is the default itself.
    const struct { unsigned start, end, inc, points; } cases[] = {
        {300, 700, 10, 41}, {400, 700, 1, 301}, {300, 500, 1, 201}, {300, 700, 1, 401}};
    std::vector<float> flat(41, 0.5f);
    for (const auto& c : cases) {
        // A new colour for each case, so that no base carries over from the case before.
        Vtro_SpectrumColor colour;
        colour.setSpectralBase(c.start, c.end, c.inc);
        colour.setSpectrum(colorSpectrum(flat.data(), 41, 300, 10), nullptr);
        EXPECT_EQ(colour.getSpectrum(nullptr)->numEntries(), c.points) << c.start << " " << c.end << " " << c.inc;
        EXPECT_EQ(colour.getSpectrum(nullptr)->lMin(), c.start);
    }
}

TEST(GenericColor, CustomIlluminantIsZeroOutsideItsRange)
{
    Vtro_LabColor c;
    std::vector<float> flat(31, 1.0f);
    // The 31 samples cover 400 to 700. The grid points from 300 to 399, entries 0 to 99, lie
    // outside and become 0 instead of repeating the edge value 1.
    c.setIlluminantSpectrum(colorSpectrum(flat.data(), 31, 400, 10));
    const colorSpectrum* ill = c.getIlluminantSpectrum();
    ASSERT_EQ(ill->numEntries(), 401u);
    EXPECT_EQ(ill->lMin(), 300u);
    EXPECT_EQ(ill->entry(0), 0.0f);   // 300 nm
    EXPECT_EQ(ill->entry(99), 0.0f);  // 399 nm
    EXPECT_EQ(ill->entry(150), 1.0f); // 450 nm
}

} // namespace

} // namespace file_GenericColorTest
