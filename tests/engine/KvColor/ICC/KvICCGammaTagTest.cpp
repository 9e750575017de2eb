// The 'vcgt' tag: a video-card table written into the tag, its element layout, read
// back, and malformed records.
#include <gtest/gtest.h>

#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvGamma.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCGammaTagTest
{

using namespace icctest;

namespace
{
// Owns one KvGamma for a scope: New makes it and the destructor gives it back through Delete, even
// when a fatal assertion leaves the test early. Don't copy it, as both copies would delete the
// same object.
struct GammaPtr
{
    KvGamma* p = KvGamma::New();
    ~GammaPtr() { p->Delete(); }
    KvGamma* operator->() { return p; }
    KvGamma& operator*() { return *p; }
};

Bytes Written(KvICCTag& tag)
{
    KvSmartPtr<KvBuffer> buffer(new KvBuffer(), true);
    tag.Write(*buffer);
    unsigned long size = 0;
    const unsigned char* p = static_cast<const unsigned char*>(buffer->GetBuffer(&size));
    // Copied out while the buffer is still held, so the result doesn't depend on the buffer's
    // lifetime.
    return Bytes(p, p + size);
}

// A 'vcgt' tag read from an element image through the tag factory.
KvICCGammaTag* ReadElement(const Bytes& element, unsigned long tagSize)
{
    KvSmartPtr<KvBuffer> in(new KvBuffer(element.data(), element.size()), true);
    KvICCTag* tag = KvICCTag::New('vcgt', 'vcgt');
    // The size is set before Read and is passed apart from the element, because the element may
    // carry padding that the tag size leaves out.
    tag->SetTagSize(tagSize);
    tag->Read(*in);
    return static_cast<KvICCGammaTag*>(tag->Cast("KvICCGammaTag"));
}
} // namespace

TEST(KvICCGammaTag, TableWrittenAndReadBack)
{
    GammaPtr gamma;
    // Each channel gets its own end value and exponent, so exchanged channels would show in the
    // comparisons.
    gamma->Fill(KvVector(3, 'RGB ', 0, 12, 0), KvVector(3, 'RGB ', 255, 250, 240),
                KvVector(3, 0, 2.2, 1.8, 1.0));
    KvICCGammaTag tag;
    tag.SetGammaTable(*gamma);

    Bytes element = Written(tag);
    // Type, 4 reserved bytes, the 1575-byte record, padding to a multiple of 4.
    ASSERT_EQ(element.size(), 1584u);
    EXPECT_EQ(Get32(&element[0]), static_cast<uint32_t>('vcgt'));
    EXPECT_EQ(Get32(&element[4]), 0u);
    EXPECT_EQ(Get32(&element[8]), 0u); // table record
    // The record starts at element offset 8, so its channel count is at 12, entries per channel at
    // 14 and bytes per entry at 16.
    EXPECT_EQ(Get16(&element[12]), 3);
    EXPECT_EQ(Get16(&element[14]), 256);
    EXPECT_EQ(Get16(&element[16]), 2);
    // Values start at 18, channel after channel: channel 1, entry 17 is at 18 + 2 * 273 = 564.
    // Steps of 17 reach both 0 and 255.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 256; i += 17)
            EXPECT_EQ(Get16(&element[18 + 2 * (256 * j + i)]), gamma->GetValue(j, i));

    // 8 + 1575 = 1583 bytes, one less than the padded element.
    KvSmartPtr<KvICCTag> read(ReadElement(element, 8 + 1575), true);
    ASSERT_NE(read.Get(), nullptr);
    auto* gammaTag = static_cast<KvICCGammaTag*>(read->Cast("KvICCGammaTag"));
    ASSERT_NE(gammaTag, nullptr);
    GammaPtr back;
    gammaTag->GetGammaTable(*back);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(back->GetValue(j, i), gamma->GetValue(j, i)) << j << " " << i;

    // Asking for the data in the other order leaves the record's bytes alone.
    unsigned long size = 0;
    tag.GetData(size, kLittleEndian);
    EXPECT_EQ(Written(tag), element);
    GammaPtr again;
    tag.GetGammaTable(*again);
    EXPECT_EQ(again->GetValue(1, 200), gamma->GetValue(1, 200));
}

TEST(KvICCGammaTag, MalformedRecordIsFormatError)
{
    GammaPtr gamma;
    // A marker value: a rejected record must leave the caller's table untouched.
    gamma->SetValue(0, 3, 999);
    struct Case
    {
        const char* name;
        Bytes record;
    };
    Bytes oneChannel(39 + 256 * 2, 0);
    // Big-endian fields: one channel, 0x0100 = 256 entries, 2 bytes each. The length matches that
    // single channel, leaving the channel count as the defect.
    oneChannel[5] = 1, oneChannel[6] = 1, oneChannel[9] = 2;
    Bytes truncated(16, 0);
    truncated[5] = 3, truncated[6] = 1, truncated[9] = 2; // 256 entries claimed
    Bytes formula(20, 0);
    formula[3] = 1;
    std::vector<Case> cases = {{"12 bytes", Bytes(12, 0)},
                               {"one channel", oneChannel},
                               {"entries beyond the tag", truncated},
                               {"short formula", formula}};
    for (const auto& c : cases)
    {
        KvICCGammaTag tag;
        tag.SetData(c.record.data(), c.record.size(), kBigEndian);
        EXPECT_EQ(ErrorOf([&] { tag.GetGammaTable(*gamma); }), 19u) << c.name;
        EXPECT_EQ(gamma->GetValue(0, 3), 999) << c.name;
    }
    KvICCGammaTag empty;
    // A tag that was never given data reports 3, not the format error 19.
    EXPECT_EQ(ErrorOf([&] { empty.GetGammaTable(*gamma); }), 3u);
}

} // namespace file_KvICCGammaTagTest
