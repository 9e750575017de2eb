// Links baked from profile transforms hold exactly the tables they held before the
// link build was made faster: a checksum of every table (input curves, 8-bit input
// tables, grid, output curves, 8-bit output curves) of links built from fixed profile
// chains is pinned. The chains cover an sRGB display (lcms2's, parametric curves)
// into a CMYK printer's "mft2" B2A0, the printer's "mft2" A2B0 to Lab, and an "mft1"
// A2B0 of 8-bit tables.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "engine/KvColor/ICC/KvLutProfileFixtures.h"

namespace
{
// FNV-1a over the words (bytes) of every table.
uint64_t TableChecksum(const KvLinkGenericTrafo& link)
{
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](unsigned value)
    {
        h ^= value;
        h *= 1099511628211ull;
    };
    const unsigned long in = static_cast<unsigned long>(link.GetInDim());
    const unsigned long out = static_cast<unsigned long>(link.GetOutDim());
    for (unsigned long i = 0; i < in * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetInCurves()[i]);
    for (unsigned long i = 0; i < in * KvLinkGeneric::kByteTableSize; ++i)
        add(link.GetInByteTables()[i]);
    for (unsigned long i = 0; i < link.GetNodeCount() * out; ++i)
        add(link.GetGrid()[i]);
    for (unsigned long i = 0; i < out * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetOutCurves()[i]);
    for (unsigned long i = 0; i < out * KvLinkGeneric::kCurveSize; ++i)
        add(link.GetOutByteCurves()[i]);
    return h;
}

KvSmartPtr<KvICCProfile> LcmsSRGB()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    KvSmartPtr<KvBuffer> in(new KvBuffer(bytes.data(), size), true);
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    profile->ReadStream(*in, KvICCProfileBasic::kReadAll);
    return profile;
}

// A CMYK printer whose A2B0 is an "mft1" tag (8-bit tables) of the fixture's content.
KvSmartPtr<KvICCProfile> Lut8Printer()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().version = KvICCProfileBasic::kVersion2;
    p->Header().deviceClass = KvSig("prtr");
    p->Header().colorSpace = KvSig("CMYK");
    p->Header().pcs = KvSig("Lab ");
    manipfixtures::DeviceToLab forward(4, true);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag(KvSig("mft1"), KvSig("A2B0")), true);
    tag->NewLut8Data(4, 3, 9);
    tag->InitLut(KvSig("CMYK"), KvSig("Lab "));
    tag->FillLutLut(&forward, nullptr);
    p->AddTag(tag.Get(), false);
    return p;
}

// The checksum of a profile transform that must be a baked link.
uint64_t LinkChecksum(KvTrafo* trafo)
{
    auto* link = static_cast<KvLinkGenericTrafo*>(trafo->Cast("KvLinkGenericTrafo"));
    EXPECT_NE(link, nullptr);
    return link != nullptr ? TableChecksum(*link) : 0;
}

uint64_t BuildChecksum(KvTrafo* chain, int grid)
{
    KvSmartPtr<KvLinkGenericTrafo> link(new KvLinkGenericTrafo(), true);
    link->Build(chain, grid, 0, nullptr);
    return TableChecksum(*link);
}
} // namespace

TEST(KvICCLinkBuild, TablesOfFixedChainsArePinned)
{
    KvSmartPtr<KvICCProfile> srgb = LcmsSRGB();
    KvSmartPtr<KvICCProfile> printer = manipfixtures::NewPrinter(KvSig("CMYK"), 9, true);
    KvSmartPtr<KvICCProfile> printer8 = Lut8Printer();

    // sRGB -> CMYK through the PCS, perceptual.
    KvSmartPtr<KvTrafoList> toPrinter(new KvTrafoList(), true);
    toPrinter->AddBack(srgb->NewDCS2PCSTrafo(0, kGridKeep, nullptr), true);
    toPrinter->AddBack(new KvDefaultColorTrafo(srgb->GetPCS(), printer->GetPCS()), true);
    toPrinter->AddBack(printer->NewPCS2DCSTrafo(0, kGridKeep, nullptr), true);
    EXPECT_EQ(BuildChecksum(toPrinter.Get(), 17), 0x745566419509C0C4ull);

    // The printer's own links, as the profile bakes them (CMYK -> Lab, Lab -> CMYK).
    KvSmartPtr<KvTrafo> a2b(printer->NewDCS2PCSTrafo(0, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(a2b.Get()), 0x8DF2C49F138176C7ull);
    KvSmartPtr<KvTrafo> b2a(printer->NewPCS2DCSTrafo(1, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(b2a.Get()), 0x265924685D0BF19Full);

    // 8-bit tables.
    KvSmartPtr<KvTrafo> a2b8(printer8->NewDCS2PCSTrafo(0, 9, nullptr), true);
    EXPECT_EQ(LinkChecksum(a2b8.Get()), 0x5BF65626F47A5ACFull);
}
