/*
 * Stores colours by tone value in spot colour records and reads them back, then checks the shared
 * cache of profile transforms. A record holds measurement sets, and a set keeps tone values and
 * colours in matching ascending order, so inserting a tone shifts the indexes behind it. The cache
 * is a single instance for the whole process; it hands out counted references, tells profiles
 * apart by identity and not by description, and drops the entry unused for longest when it is
 * full.
 */
#include "KvColor/Separation/KvSpotColorsMgr.h"

#include <gtest/gtest.h>

#include <functional>

#include "KvColor/KvColors.h"
#include "KvColor/KvSpectral.h"
#include "KvColor/KvColorTrafo.h"
#include "KvCore/KvError.h"
#include "KvMath/KvTrafo.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"
#include "TestSupport.h"

namespace file_KvSpotColorsMgrTest
{

namespace
{
KvVector Lab(double L, double a, double b) { return KvVector(3, 'Lab ', L, a, b); }
} // namespace

TEST(KvSpotColor, NewRecordHasOneEmptySet)
{
    KvSpotColor spot;
    EXPECT_EQ(spot.GetMeasurementCount(), 1);
    // Index -1 addresses the record's default set and works on a new record, while 1 is out of
    // range with a single set and gives 7, the IndexError code. A colour that is not there gives
    // 9.
    EXPECT_EQ(spot.GetColorCount(-1), 0);
    EXPECT_EQ(ErrorCode([&] { spot.GetColor(-1); }), 9);
    EXPECT_EQ(ErrorCode([&] { spot.GetColorCount(1); }), 7);
    EXPECT_EQ(spot.GetConversion(), 1);
    EXPECT_EQ(spot.GetActiveChannels(), -1);
    EXPECT_EQ(spot.GetPrintingOrder(), -1);
    EXPECT_DOUBLE_EQ(spot.GetClipLimit(), -1.0);
    // No device colour is shown by an empty vector of dimension 0, not by an error, so callers
    // have to check the dimension before reading a channel.
    EXPECT_EQ(spot.GetDstColor().GetDim(), 0);
}

// The tones are entered as 100, 0, 50 and must be read back as 0, 50, 100.
TEST(KvSpotColor, ToneValuesAreKeptInOrderAndReplaced)
{
    KvSpotColor spot;
    spot.SetName("Orange");
    spot.SetColorForToneValue(100, Lab(60, 50, 70), false, -1);
    spot.SetColorForToneValue(0, Lab(95, 0, -2), false, -1);
    spot.SetColorForToneValue(50, Lab(78, 25, 35), false, -1);
    ASSERT_EQ(spot.GetColorCount(-1), 3);
    const double tones[] = {0, 50, 100};
    const double lightness[] = {95, 78, 60};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ(spot.GetIndexedToneValue(i, -1), tones[i]);
        EXPECT_DOUBLE_EQ(spot.GetIndexedColor(i, -1)[0], lightness[i]);
    }
    // Tone 50 exists already, so its colour is replaced and the count stays 3. The write goes to
    // set 0 and is read through -1: with one set both mean the same.
    spot.SetColorForToneValue(50, Lab(77, 20, 30), false, 0);
    EXPECT_EQ(spot.GetColorCount(-1), 3);
    EXPECT_DOUBLE_EQ(spot.GetIndexedColor(1, -1)[0], 77);
    // GetColor yields the colour of the full tone, Lab (60, 50, 70), whose second component is 50.
    EXPECT_DOUBLE_EQ(spot.GetColor(-1)[1], 50);
    EXPECT_EQ(spot.GetName(), KvString("Orange"));

    // A copy is a value of its own.
    KvSpotColor copy(spot);
    copy.SetColorForToneValue(25, Lab(88, 10, 15), false, -1);
    EXPECT_EQ(copy.GetColorCount(-1), 4);
    EXPECT_EQ(spot.GetColorCount(-1), 3);
}

TEST(KvSpotColorMeasurement, PlaceholderIsTheNextLargerColour)
{
    KvSpotColorMeasurement set;
    // The first tone goes into an empty set, so there is no neighbour to copy and the placeholder
    // has dimension 0.
    EXPECT_EQ(set.FindCreateToneValue(40), 0);
    EXPECT_EQ(set.fColors[0].GetDim(), 0);
    set.SetIndexedColor(0, Lab(80, 1, 2), false);
    set.FindCreateToneValue(100);
    set.SetIndexedColor(1, Lab(50, 3, 4), false);
    // 70 lands between 40 and 100 and takes index 1; the 100 entry moves to 2. Indexes obtained
    // before an insertion may therefore point to another tone afterwards.
    EXPECT_EQ(set.FindCreateToneValue(70), 1);
    EXPECT_DOUBLE_EQ(set.fColors[1][0], 50); // copy of the 100 % colour
    EXPECT_EQ(set.FindCreateToneValue(120), 3);
    EXPECT_DOUBLE_EQ(set.fColors[3][0], 50); // copy of the last colour
    // 40 is already present, so its index is returned and nothing is inserted.
    EXPECT_EQ(set.FindCreateToneValue(40), 0);
    // Reading neither interpolates nor creates: 41 lies between stored tones and still gives error
    // 9.
    EXPECT_EQ(ErrorCode([&] { set.GetColorForToneValue(41); }), 9);
}

TEST(KvSpotColorMeasurement, AdjustReshapesAStoredSpectrum)
{
    KvSpotColorMeasurement set;
    set.FindCreateToneValue(100);
    KvVector spectrum = EqualSpectrum('refl', 0.5);
    set.SetIndexedColor(0, spectrum, false);
    const KvVector target = Lab(60, 20, 10);
    // With true the Lab colour is a target and not a replacement: the stored spectrum is reshaped
    // until it converts to that colour, and it stays a spectrum. The match is numerical, hence the
    // tolerances below.
    set.SetIndexedColor(0, target, true);
    ASSERT_EQ(set.fColors[0].GetType(), spectrum.GetType());
    const KvVector got = KvColorConversion('Lab ', set.fColors[0]);
    EXPECT_NEAR(got[0], 60, 0.5);
    EXPECT_NEAR(got[1], 20, 1.0);
    EXPECT_NEAR(got[2], 10, 1.0);
    // A new tone value below: its placeholder (the 100 % spectrum) is what is adapted.
    const int at = set.FindCreateToneValue(50);
    set.SetIndexedColor(at, Lab(80, 5, 5), true);
    EXPECT_EQ(set.fColors[at].GetType(), spectrum.GetType());
    EXPECT_NEAR(KvColorConversion('Lab ', set.fColors[at])[0], 80, 0.5);
    // Without adjust the Lab colour replaces the spectrum.
    set.SetIndexedColor(at, Lab(80, 5, 5), false);
    EXPECT_EQ(set.fColors[at].GetType(), static_cast<unsigned long>('Lab '));
}

TEST(KvSpotColor, DstColorRoundTripsThroughText)
{
    KvSpotColor spot;
    spot.SetDstColor(KvVector(4, 'CMYK', 10.0, 20.0, 30.0, 40.0));
    // The device colour is held as readable text: the channel values with one decimal, then the
    // type signature, from which reading restores both dimension and type.
    EXPECT_EQ(spot.GetDstColorText(), KvString("10.0 20.0 30.0 40.0 CMYK"));
    const KvVector back = spot.GetDstColor();
    ASSERT_EQ(back.GetDim(), 4);
    EXPECT_EQ(back.GetType(), static_cast<unsigned long>('CMYK'));
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(back[i], 10.0 * (i + 1));
}

// The cache outlives a single test, so it is emptied on both sides; leftover entries would upset
// the counts and the order of dropping.
class KvSimpleTrafoCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { KvSimpleTrafoCache::Instance()->Clear(); }
    void TearDown() override { KvSimpleTrafoCache::Instance()->Clear(); }
};

TEST_F(KvSimpleTrafoCacheTest, SameProfileSharesAnEntry)
{
    auto profile = manipfixtures::NewPrinter('CMYK', 3);
    profile->AddDescriptionTag("Press", 0);
    KvSimpleTrafoCache* cache = KvSimpleTrafoCache::Instance();
    // Each call returns a reference that the caller has to release. Passing true lets the smart
    // pointer take it over without counting it again, which is why the count below is 3 and not 5.
    KvSmartPtr<KvTrafo> a(cache->GetDCS2PCSTrafo(profile.Get(), 1, 0, 0), true);
    KvSmartPtr<KvTrafo> b(cache->GetDCS2PCSTrafo(profile.Get(), 1, 0, 0), true);
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetProperty(KvTrafo::kPropBakedTable), 1);
    EXPECT_EQ(a->RefCount(), 3); // the cache's and the two callers'
    // The requested connection space and the third argument are part of the key, so each variation
    // gets an entry of its own. With -3 the transform is also left unbaked.
    KvSmartPtr<KvTrafo> c(cache->GetDCS2PCSTrafo(profile.Get(), 1, 0, 'XYZ '), true);
    KvSmartPtr<KvTrafo> d(cache->GetDCS2PCSTrafo(profile.Get(), 1, -3, 0), true);
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(c->GetDstType(0), static_cast<unsigned long>('XYZ '));
    EXPECT_NE(d.Get(), a.Get());
    EXPECT_NE(d->GetProperty(KvTrafo::kPropBakedTable), 1);
    // Four requests, but a and b share one entry.
    EXPECT_EQ(cache->GetCount(), 3);
    // The baked transform agrees with the profile's own.
    KvSmartPtr<KvTrafo> own(profile->NewDCS2PCSTrafo(1, -3, nullptr), true);
    const KvVector x(4, 'CMYK', 30.0, 40.0, 20.0, 10.0);
    const KvVector l1 = KvColorConversion('Lab ', a->Transform(x));
    const KvVector l2 = KvColorConversion('Lab ', own->Transform(x));
    // A baked table interpolates between its nodes, so it only has to come within a distance of 1
    // in Lab of the direct calculation.
    EXPECT_LT(l1.Distance(l2), 1.0);
}

TEST_F(KvSimpleTrafoCacheTest, EqualDescriptionsOfDifferentProfilesDoNotShare)
{
    auto first = manipfixtures::NewPrinter('CMYK', 3, false);
    auto second = manipfixtures::NewPrinter('CMYK', 3, true);
    first->AddDescriptionTag("Press", 0);
    second->AddDescriptionTag("Press", 0);
    KvSimpleTrafoCache* cache = KvSimpleTrafoCache::Instance();
    KvSmartPtr<KvTrafo> a(cache->GetDCS2PCSTrafo(first.Get(), 1, -3, 0), true);
    KvSmartPtr<KvTrafo> b(cache->GetDCS2PCSTrafo(second.Get(), 1, -3, 0), true);
    // Sharing by description alone would give the second printer the colours of the first.
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_NE(KvSimpleTrafoCache::ProfileIdentity(*first),
              KvSimpleTrafoCache::ProfileIdentity(*second));
    // A profile ID, when there is one, is the identity.
    unsigned char id[16] = {1, 2, 3};
    first->SetProfileID(id);
    // The 16 bytes are written as 32 hex digits behind "id:"; the three set bytes give 010203 and
    // the 13 zero bytes the 26 zeros.
    EXPECT_EQ(KvSimpleTrafoCache::ProfileIdentity(*first),
              KvString("id:01020300000000000000000000000000"));
}

TEST_F(KvSimpleTrafoCacheTest, KeepsAtMostTheLimitDroppingTheLeastRecent)
{
    KvSimpleTrafoCache* cache = KvSimpleTrafoCache::Instance();
    // Five entries more than the limit are stored. Entry 0 is looked up after each later one, so 1
    // to 5 are the ones dropped.
    for (int i = 0; i < KvSimpleTrafoCache::kMaxEntries + 5; ++i)
    {
        cache->InternalSetTrafo("T", KvString::printf("%d", i), "", new KvTrafo(), true);
        // The lookup hands out a reference too, and Delete gives it back at once; only the
        // refreshed position in the cache matters.
        if (i > 0) cache->InternalGetTrafo("T", "0", "")->Delete(); // keeps entry 0 fresh
    }
    EXPECT_EQ(cache->GetCount(), KvSimpleTrafoCache::kMaxEntries);
    EXPECT_TRUE(cache->InternalTrafoExists("T", "0", ""));
    EXPECT_FALSE(cache->InternalTrafoExists("T", "1", ""));
    EXPECT_TRUE(cache->InternalTrafoExists("T", "36", ""));
    // Asking for a dropped entry is an error with code 9, so InternalTrafoExists is the way to
    // test for it.
    EXPECT_EQ(ErrorCode([&] { cache->InternalGetTrafo("T", "1", ""); }), 9);
}

TEST_F(KvSimpleTrafoCacheTest, ProfileWithoutTransformStoresNothing)
{
    // The profile has a plausible header but no tables, so the failure comes from building the
    // transform and not from the argument check.
    KvSmartPtr<KvICCProfile> empty(new KvICCProfile(), true);
    empty->Header().deviceClass = 'prtr';
    empty->Header().colorSpace = 'CMYK';
    empty->Header().pcs = 'Lab ';
    KvSimpleTrafoCache* cache = KvSimpleTrafoCache::Instance();
    // The profile's own error (no table) reaches the caller.
    EXPECT_NE(ErrorCode([&] { cache->GetDCS2PCSTrafo(empty.Get(), 1, 0, 0); }), 0);
    // A failed build must leave no entry, or a later request would find one without a usable
    // transform.
    EXPECT_EQ(cache->GetCount(), 0);
    EXPECT_EQ(ErrorCode([&] { cache->GetDCS2PCSTrafo(nullptr, 1, 0, 0); }), 3);
}

} // namespace file_KvSpotColorsMgrTest
