/*
 * Saves colours into a flat map of text keys, loads them back, and works on the colour vector by
 * index. Keys grow from a prefix: base class entries go under base/, and the children of a vector
 * under subColor_ with their index. Loading a vector appends to what it holds, but a failed load
 * leaves it empty. The vector owns the colours it is given until one is erased without deletion,
 * and its calls report through an optional return code.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Vtro_GenericColor.h"

namespace file_ColorVecTest
{

using namespace VtroGenColNS;

namespace {

TEST(ColorVecSaveMap, LabColourGivesExactlyItsSixteenEntries)
{
    Vtro_LabColor lab;
    lab.setLab(colorLab(50, -3.25, 12), nullptr);
    VtroSaveMap map;
    EXPECT_TRUE(lab.save(&map, L""));
    // Comparing the whole map catches extra keys as well as missing ones. Components are written
    // with six decimals, the spectral base as plain integers and the illuminant by its name.
    const VtroSaveMap expected = {
        {L"Vtro_ObjectID", L"Vtro_LabColor"},
        {L"Vtro_LabColor_m_Color/Vtro_ObjectID", L"colorLab"},
        {L"Vtro_LabColor_m_Color/Lab_LVal", L"50.000000"},
        {L"Vtro_LabColor_m_Color/Lab_aVal", L"-3.250000"},
        {L"Vtro_LabColor_m_Color/Lab_bVal", L"12.000000"},
        {L"base/Vtro_ObjectID", L"Vtro_GenericColor"},
        {L"base/colorName", L""},
        {L"base/timeStamp", L""},
        {L"base/gpsLocation", L""},
        {L"base/custom", L""},
        {L"base/specStart", L"300"},
        {L"base/specEnd", L"700"},
        {L"base/specInc", L"1"},
        {L"base/observer", L"0"},
        {L"base/illuminant", L"D50"},
        {L"base/colormode", L"0"},
    };
    EXPECT_EQ(map, expected);

    Vtro_LabColor back;
    EXPECT_TRUE(back.load(map, L""));
    EXPECT_EQ(back.getLab(nullptr), colorLab(50, -3.25, 12));
    EXPECT_FALSE(Vtro_XYZColor().load(map, L"")); // another class name
}

TEST(ColorVecSaveMap, VectorRoundTripAppendsAndCustomIlluminantTravels)
{
    Vtro_ColorVec src;
    src.colorGroup = L"chart";
    src.colorUser = L"me";
    // Made with plain new because addColor hands the object to the vector; deleting it here as
    // well would free it twice.
    auto* lab = new Vtro_LabColor;
    lab->setLab(colorLab(20, 1, 2), nullptr);
    auto* fileSpec = new Vtro_SpectrumColor;
    // From 380 to 730 in steps of 10 there are (730 - 380) / 10 + 1 = 36 samples, the size of the
    // spectrum set below and the numVals expected in the map.
    fileSpec->setSpectralBase(380, 730, 10);
    std::vector<float> s(36, 0.25f);
    fileSpec->setSpectrum(colorSpectrum(s.data(), 36, 380, 10), nullptr);
    std::vector<float> flat(41, 1.0f);
    // A custom illuminant has no name that could bring it back, so its 41 samples are saved too.
    // The Lab colour keeps its named illuminant and gets no illuSpec entries.
    fileSpec->setIlluminantSpectrum(colorSpectrum(flat.data(), 41, 300, 10));
    src.addColor(lab, nullptr);
    src.addColor(fileSpec, nullptr);
    src.addColor(new Vtro_XYZColor, nullptr);
    VtroSaveMap map;
    src.save(&map, L"v/");
    EXPECT_EQ(map[L"v/subColorCount"], L"3");
    EXPECT_EQ(map[L"v/subColor_1/Vtro_ObjectID"], L"Vtro_SpectrumColor");
    EXPECT_EQ(map[L"v/subColor_1/Vtro_SpectrumColor_m_InternalColor/numVals"], L"36");
    EXPECT_EQ(map[L"v/subColor_1/base/illuSpec/numVals"], L"41");
    // Looked up with count, since operator[] would add the missing key to the map that is loaded
    // next.
    EXPECT_EQ(map.count(L"v/subColor_0/base/illuSpec/numVals"), 0u);

    Vtro_ColorVec dst;
    // Two colours are already present, so the three loaded ones take the indices 2 to 4 and the
    // total is 5.
    dst.addColor(new Vtro_GrayColor, nullptr);
    dst.addColor(new Vtro_GrayColor, nullptr);
    ASSERT_TRUE(dst.load(map, L"v/"));
    ASSERT_EQ(dst.getSubColorCount(), 5u);
    EXPECT_EQ(dst.colorGroup, L"chart");
    EXPECT_EQ(dst.colorUser, L"me");
    EXPECT_EQ(dst.getColorAtIndex(2, nullptr)->getLab(nullptr), colorLab(20, 1, 2));
    Vtro_GenericColor* back = dst.getColorAtIndex(3, nullptr);
    EXPECT_EQ(back->getColorSpaceID(), VtroColorSpaceSpectrum);
    EXPECT_EQ(back->getIlluminant(), IllumUnknown);
    EXPECT_EQ(back->getSpectrum(nullptr)->numEntries(), 36u);
    EXPECT_NEAR(back->getWhitePoint()->X, 100.0, 0.5); // recomputed from the loaded illuminant
}

TEST(ColorVecSaveMap, FailedLoadEmptiesTheWholeVector)
{
    Vtro_ColorVec src;
    src.addColor(new Vtro_LabColor, nullptr);
    src.addColor(new Vtro_CMYKColor, nullptr);
    VtroSaveMap map;
    src.save(&map, L"");
    EXPECT_EQ(map[L"subColor_1/Vtro_CMYKColor_m_Color/CMYK_KVal"], L"0.000000");

    Vtro_ColorVec dst;
    // This colour was there before the load. It goes as well, so a failed load does not return the
    // vector to its earlier state.
    dst.addColor(new Vtro_LabColor, nullptr);
    EXPECT_FALSE(dst.load(map, L""));
    EXPECT_EQ(dst.getSubColorCount(), 0u);

    // A damaged number or a spectral base that would need billions of samples fails too.
    VtroSaveMap one;
    Vtro_LabColor().save(&one, L"");
    // Each pair replaces a single entry of a saved Lab colour, so that one value alone has to make
    // the load fail. A start of 800 lies behind the saved end of 700, and a step of 0 would not
    // advance.
    for (const auto& [key, value] : std::vector<std::pair<std::wstring, std::wstring>>{
             {L"base/specInc", L"x"}, {L"base/specInc", L"0"}, {L"base/specStart", L"800"},
             {L"base/specEnd", L"4000000000"}, {L"Vtro_LabColor_m_Color/Lab_aVal", L""}}) {
        VtroSaveMap bad = one;
        bad[key] = value;
        Vtro_LabColor c;
        EXPECT_FALSE(c.load(bad, L"")) << std::string(key.begin(), key.end());
    }
    VtroSaveMap noColours = {{L"Vtro_ObjectID", L"Vtro_ColorVec"}, {L"subColorCount", L"4000000000"}};
    EXPECT_FALSE(dst.load(noColours, L""));
}

TEST(ColorVec, IndexAndOwnershipOperations)
{
    Vtro_ColorVec v;
    getSetColorRetCode code = getSetColorOK;
    // A null colour is refused with a code, and the count stays as it was.
    v.addColor(nullptr, &code);
    EXPECT_EQ(code, getSetColorNotAvailable);
    EXPECT_EQ(v.getSubColorCount(), 0u);
    auto* a = new Vtro_LabColor;
    auto* b = new Vtro_XYZColor;
    auto* c = new Vtro_GrayColor;
    v.addColor(a, &code);
    EXPECT_EQ(code, getSetColorOK);
    v.addColor(b, nullptr);
    v.addColor(c, nullptr);
    // With three colours the last valid index is 2. The successful call that follows sets the code
    // back to OK, so it reflects the latest call.
    EXPECT_EQ(v.getColorAtIndex(3, &code), nullptr);
    EXPECT_EQ(code, getSetColorIndexRange);
    EXPECT_EQ(v.getColorAtIndex(1, &code), b);
    EXPECT_EQ(code, getSetColorOK);

    // Erasing closes the gap: b moves from index 1 to 0 and c from 2 to 1.
    v.eraseColorAtIndex(0, false, &code); // a stays alive: the caller owns it now
    EXPECT_EQ(v.getSubColorCount(), 2u);
    EXPECT_EQ(v.getColorAtIndex(0, nullptr), b);
    v.setColorAtIndex(1, a, true, &code); // c is deleted, a takes its place
    EXPECT_EQ(v.getColorAtIndex(1, nullptr), a);
    // This object lives on the stack. If the vector took it in spite of the bad index, it would
    // later delete memory that did not come from new.
    Vtro_LabColor outside;
    v.setColorAtIndex(2, &outside, true, &code); // not taken
    EXPECT_EQ(code, getSetColorIndexRange);
    EXPECT_EQ(v.getSubColorCount(), 2u);
    v.eraseColorAtIndex(2, true, &code);
    EXPECT_EQ(code, getSetColorIndexRange);

    // The new slots hold null. Reading one gives null with getSetColorOK, while a bad index gives
    // null with getSetColorIndexRange, so callers have to check the pointer even when the code is
    // OK.
    v.setSubColorCountAndClear(3);
    EXPECT_EQ(v.getSubColorCount(), 3u);
    EXPECT_EQ(v.getColorAtIndex(2, &code), nullptr);
    EXPECT_EQ(code, getSetColorOK);
}

TEST(ColorVecSaveMap, EarlierKeysKeepTheirValues)
{
    // Saving adds only keys that are missing. To store a changed colour, start from a fresh map,
    // or the old L of 1.5 wins over the new 50.
    VtroSaveMap map = {{L"Vtro_LabColor_m_Color/Lab_LVal", L"1.5"}};
    Vtro_LabColor lab;
    lab.setLab(colorLab(50, 0, 0), nullptr);
    lab.save(&map, L"");
    EXPECT_EQ(map[L"Vtro_LabColor_m_Color/Lab_LVal"], L"1.5");
}

} // namespace

} // namespace file_ColorVecTest
