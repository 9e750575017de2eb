// Named colours ('ncl2') to and from colour charts: codes over the type ranges, names,
// colours that do not fit into the data, the chart text form.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCNamedColorTest
{

using namespace icctest;

namespace
{
KvSmartPtr<KvNamedColor2TypeTag> CmykTag()
{
    KvSmartPtr<KvNamedColor2TypeTag> tag(new KvNamedColor2TypeTag('ncl2'), true);
    tag->SetTypes('CMYK', 'Lab ');
    return tag;
}
} // namespace

TEST(KvNamedColor2TypeTag, ColorsRoundTripThroughCharts)
{
    KvColorChart chart;
    KvMatrix cmyk(4, 2, 'CMYK');
    cmyk.SetValues(4, 2, 100.0, 0.0, 0.0, 50.0, 0.0, 25.0, 10.0, 100.0);
    KvMatrix lab(3, 2, 'Lab ');
    lab.SetValues(3, 2, 55.0, 100.0, -37.0, 0.0, -50.0, 0.0);
    chart.SetMatrix(cmyk, false);
    chart.SetMatrix(lab, false);
    chart.SetIndexedInfo(KvColorChart::kSampleName, 0, KvString("Cyan ink"));

    KvSmartPtr<KvNamedColor2TypeTag> tag = CmykTag();
    tag->SetColors(chart);
    EXPECT_EQ(tag->GetColorCount(), 2u);
    const Bytes file = [&]
    {
        unsigned long size = 0;
        const unsigned char* p = tag->GetData(size, kBigEndian);
        return Bytes(p, p + size);
    }();
    ASSERT_EQ(file.size(), 76u + 2 * (38 + 8));
    EXPECT_EQ(Get32(file.data() + 8), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 76)), "Cyan ink");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 76 + 46)), "Color1");
    // L* 55 with L* = 100 at 0xFF00: 55 x 65280/100 = 35,904; a* -37 on -128..127.
    EXPECT_EQ(Get16(file.data() + 76 + 32), 35904);
    EXPECT_EQ(Get16(file.data() + 76 + 34), 23296); // (-37 + 128)/256 x 65535

    KvColorChart back;
    tag->GetColors(back);
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 0, KvString())), "Cyan_ink");
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 1, KvString())), "Color1");
    KvMatrix labBack = back.GetMatrix('Lab ');
    KvMatrix cmykBack = back.GetMatrix('CMYK');
    ASSERT_EQ(labBack.Width(), 2);
    ASSERT_EQ(cmykBack.Height(), 4);
    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(labBack(c, i), lab(c, i), 0.002) << c;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(cmykBack(c, i), cmyk(c, i), 0.001) << c;
    }

    // The text form reads back into the same data.
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    KvXStream text(out.Get(), false);
    tag->Dump(text);
    KvSmartPtr<KvNamedColor2TypeTag> parsed = CmykTag();
    parsed->Parse(out->GetKvString());
    EXPECT_EQ(parsed->GetColorCount(), 2u);
    KvColorChart again;
    parsed->GetColors(again);
    EXPECT_NEAR(again.GetMatrix('Lab ')(2, 0), -50.0, 0.002);
}

TEST(KvNamedColor2TypeTag, ChartWithoutCIEAndShortData)
{
    // PCS values converted from the device values; names Color0, Color1.
    KvColorChart chart;
    KvMatrix cmyk(4, 2, 'CMYK');
    cmyk.SetValues(4, 2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 100.0);
    chart.SetMatrix(cmyk, false);
    KvSmartPtr<KvNamedColor2TypeTag> tag = CmykTag();
    tag->SetColors(chart);
    KvColorChart back;
    tag->GetColors(back);
    EXPECT_EQ(Str(back.GetIndexedInfo(KvColorChart::kSampleName, 0, KvString())), "Color0");
    KvMatrix lab = back.GetMatrix('Lab ');
    ASSERT_EQ(lab.Width(), 2);
    EXPECT_GT(lab(0, 0), lab(0, 1)); // paper lighter than black

    // Five colours named, three in the data: a truncated tag, refused with the chart as it
    // was (the count answers what fits). Named three, an empty root name gets no name.
    Bytes data(76 + 3 * 46, 0);
    Put32(data, 4, 5);
    Put32(data, 8, 4);
    data[76] = 'A';
    data[76 + 2 * 46] = 'C';
    KvSmartPtr<KvNamedColor2TypeTag> shortTag = CmykTag();
    shortTag->SetData(data.data(), data.size(), kBigEndian);
    EXPECT_EQ(shortTag->GetColorCount(), 3u);
    KvColorChart truncated;
    EXPECT_EQ(ErrorOf([&] { shortTag->GetColors(truncated); }), 19u);
    EXPECT_EQ(truncated.GetMatrixCount(), 0);
    Put32(data, 4, 3);
    shortTag->SetData(data.data(), data.size(), kBigEndian);
    KvColorChart three;
    shortTag->GetColors(three);
    EXPECT_EQ(three.GetMatrix('Lab ').Width(), 3);
    EXPECT_EQ(Str(three.GetIndexedInfo(KvColorChart::kSampleName, 1, KvString("none"))), "none");
    EXPECT_EQ(Str(three.GetIndexedInfo(KvColorChart::kSampleName, 2, KvString())), "C");

    // Data shorter than the head leaves the chart as it was.
    Bytes tiny(40, 0);
    shortTag->SetData(tiny.data(), tiny.size(), kBigEndian);
    KvColorChart untouched;
    shortTag->GetColors(untouched);
    EXPECT_EQ(untouched.GetMatrixCount(), 0);
}

// A name longer than its 32-byte field (31 bytes and the terminating zero) is cut at a
// character boundary: a UTF-8 character that does not fit whole is left out, never cut
// in two (a lone lead byte went on into every later save). The colorant names of 'clrt'
// are cut the same way, through the same field writer.
TEST(KvNamedColor2TypeTag, LongNamesAreCutBetweenCharacters)
{
    std::string e40, euro20, plain40;
    for (int i = 0; i < 40; ++i)
        e40 += "\xC3\xA9"; // é, two bytes
    for (int i = 0; i < 20; ++i)
        euro20 += "\xE2\x82\xAC"; // €, three bytes
    euro20 += "x";
    plain40.assign(40, 'a');
    std::string pile; // U+1D11E, four bytes
    for (int i = 0; i < 10; ++i)
        pile += "\xF0\x9D\x84\x9E";
    const struct
    {
        std::string name;
        size_t kept; // bytes of the stored root name
    } cases[] = {{e40, 30}, {euro20, 30}, {plain40, 31}, {pile, 28}, {"short", 5}};
    KvColorChart chart;
    KvMatrix lab(3, static_cast<int>(std::size(cases)), 'Lab ');
    chart.SetMatrix(lab, false);
    for (size_t i = 0; i < std::size(cases); ++i)
        chart.SetIndexedInfo(KvColorChart::kSampleName, static_cast<int>(i),
                             KvString(cases[i].name.c_str()));
    KvSmartPtr<KvNamedColor2TypeTag> tag(new KvNamedColor2TypeTag('ncl2'), true);
    tag->SetTypes(0, 'Lab ');
    tag->SetColors(chart);
    unsigned long size = 0;
    const unsigned char* p = tag->GetData(size, kBigEndian);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const char* root = reinterpret_cast<const char*>(p + 76 + 38 * i);
        const std::string stored(root, strnlen(root, 32));
        EXPECT_EQ(stored, cases[i].name.substr(0, cases[i].kept));
        EXPECT_EQ(KvString(stored.c_str()).CheckUTF8(), 0);
    }

    // The field writer itself: the same cut without a kept zero.
    unsigned char field[8];
    std::memset(field, 0x55, sizeof field);
    KvICCSetFixedText(field, sizeof field, e40.data(), e40.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 8), e40.substr(0, 8));
    KvICCSetFixedText(field, sizeof field, euro20.data(), euro20.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(field), 6), euro20.substr(0, 6));
    EXPECT_EQ(field[6], 0);
    EXPECT_EQ(field[7], 0);
}

} // namespace file_KvICCNamedColorTest
