// The LUT tags ('mft1', 'mft2', 'mAB ', 'mBA ') and the transforms over their parts:
// layouts, table encodings, byte order, text form, and malformed elements.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "KvMath/KvVectorLinearization.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCLutTag.h"
#include "KvColor/ICC/KvICCProfileRole.h"
#include "KvColor/ICC/KvICCTrafo.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvLink.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvParallel.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvVector.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvICCLutTagTest
{

using namespace icctest;

namespace
{
unsigned long DataSizeOf(KvICCTag& tag)
{
    unsigned long size = 0;
    tag.GetData(size, kBigEndian);
    return size;
}

Bytes DataOf(KvICCTag& tag, eEndian order)
{
    unsigned long size = 0;
    const unsigned char* p = tag.GetData(size, order);
    return p != nullptr ? Bytes(p, p + size) : Bytes();
}

std::string DumpOf(KvICCTag& tag)
{
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    KvXStream text(out.Get(), false);
    tag.Dump(text);
    return Str(out->GetKvString());
}

void Put16(Bytes& b, size_t at, unsigned v)
{
    if (b.size() < at + 2) b.resize(at + 2, 0);
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

// Element pieces in file order (with their own 8-byte head).
Bytes CurvElement(const std::vector<unsigned>& entries)
{
    Bytes b;
    Put32(b, 0, 'curv');
    Put32(b, 8, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        Put16(b, 12 + 2 * i, entries[i]);
    b.resize((b.size() + 3) & ~size_t(3), 0);
    return b;
}

Bytes ParaElement(int type, const std::vector<double>& params)
{
    Bytes b;
    Put32(b, 0, 'para');
    Put16(b, 8, static_cast<unsigned>(type));
    Put16(b, 10, 0);
    for (size_t i = 0; i < params.size(); ++i)
        Put32(b, 12 + 4 * i,
              static_cast<uint32_t>(static_cast<int32_t>(std::lround(params[i] * 65536))));
    return b;
}

Bytes Fixed12(const std::vector<double>& v)
{
    Bytes b;
    for (size_t i = 0; i < v.size(); ++i)
        Put32(b, 4 * i, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v[i] * 65536))));
    return b;
}

// A CLUT element: grid points per input, precision, node values (bytes or words).
Bytes ClutElement(const std::vector<int>& grid, int precision, const std::vector<unsigned>& values)
{
    Bytes b(20, 0);
    for (size_t i = 0; i < grid.size(); ++i)
        b[i] = static_cast<unsigned char>(grid[i]);
    b[16] = static_cast<unsigned char>(precision);
    for (unsigned v : values)
    {
        if (precision == 1)
            b.push_back(static_cast<unsigned char>(v));
        else
        {
            b.push_back(static_cast<unsigned char>(v >> 8));
            b.push_back(static_cast<unsigned char>(v));
        }
    }
    b.resize((b.size() + 3) & ~size_t(3), 0);
    return b;
}

// The data (without the 8-byte head) of an 'mAB '/'mBA ' element with the given pieces
// (kind 0 A, 1 B, 2 M, 3 matrix, 4 CLUT; empty = absent), placed in the order given.
Bytes V4Data(int in, int out, const std::vector<std::pair<int, Bytes>>& pieces)
{
    static const size_t field[5] = {20, 4, 12, 8, 16};
    Bytes b(24, 0);
    b[0] = static_cast<unsigned char>(in);
    b[1] = static_cast<unsigned char>(out);
    for (const auto& piece : pieces)
    {
        Put32(b, field[piece.first], static_cast<uint32_t>(b.size() + 8));
        b.insert(b.end(), piece.second.begin(), piece.second.end());
    }
    return b;
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

KvSmartPtr<KvICC4LutTag> V4Tag(unsigned long type, const Bytes& data)
{
    KvSmartPtr<KvICC4LutTag> tag(new KvICC4LutTag(type, 'A2B0'), true);
    tag->SetData(data.data(), data.size(), kBigEndian);
    return tag;
}

std::vector<std::string> MemberTypes(KvTrafoList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Size(); ++i)
        names.push_back(list.GetTrafo(i)->GetTypeName());
    return names;
}

// An identity 2 x 2 x 2 CLUT of three outputs in words.
std::vector<unsigned> IdentityCube()
{
    std::vector<unsigned> v;
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c)
            v.push_back((k >> (2 - c)) & 1 ? 65535u : 0u);
    return v;
}
} // namespace

TEST(KvICCLutTag, NewDataSizesAndInfo)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    EXPECT_EQ(tag->GetInDim(), 0);
    EXPECT_EQ(tag->GetInLutLen(), 0);
    tag->NewLut16Data(3, 3, 256, 256, 17);
    EXPECT_EQ(DataSizeOf(*tag), 32594u); // 44 + 1,536 + 29,478 + 1,536
    EXPECT_EQ(tag->GetInDim(), 3);
    EXPECT_EQ(tag->GetOutDim(), 3);
    EXPECT_EQ(tag->GetGridSize(), 17);
    EXPECT_EQ(tag->GetInLutLen(), 256);
    EXPECT_EQ(tag->GetOutLutLen(), 256);
    EXPECT_EQ(Str(tag->GetInfo()), "Input: 256, Output: 256, LUT: 17 points");

    tag->NewLut8Data(4, 3, 9);
    EXPECT_EQ(tag->GetType(), 'mft1');
    EXPECT_EQ(DataSizeOf(*tag), 21515u); // 40 + 1,024 + 19,683 + 768
    EXPECT_EQ(tag->GetInLutLen(), 256);

    // Grids a table cannot hold (readers refuse one point per channel as corrupt) are
    // refused and leave the data as it was; 2 and 255 are the ends of the field.
    for (int grid : {-1, 0, 1, 256})
    {
        EXPECT_EQ(ErrorOf([&] { tag->NewLut16Data(3, 3, 256, 256, grid); }), 3u) << grid;
        EXPECT_EQ(ErrorOf([&] { tag->NewLut8Data(3, 3, grid); }), 3u) << grid;
        EXPECT_EQ(ErrorOf([&] { KvICCLutTag::CheckLutShape(3, 3, grid); }), 3u) << grid;
        EXPECT_EQ(DataSizeOf(*tag), 21515u) << grid;
    }
    EXPECT_EQ(ErrorOf([&] { KvICCLutTag::CheckLutShape(4, 3, 255); }), 4u); // 12.7e9 values
    tag->NewLut16Data(1, 1, 2, 2, 255);
    EXPECT_EQ(tag->GetGridSize(), 255);
    tag->NewLut8Data(3, 3, 2);
    EXPECT_EQ(tag->GetGridSize(), 2);

    // Another type answers 0 and refuses typed access.
    KvSmartPtr<KvICCLutTag> other(new KvICCLutTag('mAB ', 'A2B0'), true);
    Bytes data(64, 3);
    other->SetData(data.data(), data.size(), kBigEndian);
    EXPECT_EQ(other->GetInDim(), 0);
    EXPECT_EQ(other->GetOutLutLen(), 0);
    unsigned short words[16];
    EXPECT_EQ(ErrorOf([&] { other->GetSetLutWords(0, words, false); }), 31u);
    EXPECT_EQ(ErrorOf([&] { other->GetLutInputTrafo('CMYK'); }), 31u);
}

TEST(KvICCLutTag, InitLutEncodesLabTables)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(4, 3, 256, 256, 3);
    tag->InitLut('CMYK', 'Lab ');
    unsigned short w[4];
    tag->GetSetOutWords(255, w, false);
    EXPECT_EQ(w[0], 65280); // L* = 100 at 0xFF00
    EXPECT_EQ(w[1], 65535);
    EXPECT_EQ(w[2], 65535);
    tag->GetSetInWords(255, w, false);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(w[c], 65535);
    // Identity CLUT: each node's grid vector cut to three outputs.
    KvVector node = tag->GetLutVector(2 * 27 + 1 * 9 + 0 * 3 + 2); // (1, 0.5, 0, 1)
    EXPECT_EQ(node.GetType(), static_cast<unsigned long>('nm\0\0'));
    EXPECT_DOUBLE_EQ(node[0], 1.0);
    EXPECT_NEAR(node[1], 0.5, 1e-5);
    EXPECT_DOUBLE_EQ(node[2], 0.0);

    tag->NewLut16Data(3, 4, 256, 256, 2);
    tag->InitLut('Lab ', 'CMYK');
    tag->GetSetInWords(100, w, false);
    EXPECT_EQ(w[0], 25800); // 100/255 x 65535 x 257/256 = 25,800.39
    EXPECT_EQ(w[1], 25700); // the plain ramp
    EXPECT_EQ(w[2], 25700);
    tag->GetSetInWords(254, w, false);
    EXPECT_EQ(w[0], 65533);
    tag->GetSetInWords(255, w, false);
    EXPECT_EQ(w[0], 65535);
    // Corner (1, 1, 1) padded with a zero output.
    tag->GetSetLutWords(7, w, false);
    EXPECT_EQ(w[0], 65535);
    EXPECT_EQ(w[3], 0);

    // 8-bit tables carry the factor on a* and b*, not on L*.
    tag->NewLut8Data(3, 3, 2);
    tag->InitLut('CMY ', 'Lab ');
    unsigned char b[3];
    tag->GetSetOutBytes(255, b, false);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[1], 254); // 255 x 256/257 = 254.01
    tag->InitLut('Lab ', 'CMY ');
    tag->GetSetInBytes(128, b, false);
    EXPECT_EQ(b[0], 128);
    EXPECT_EQ(b[1], 129); // 128 x 257/256 = 128.5
}

TEST(KvICCLutTag, GrayTablesFall)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(1, 3, 4, 2, 2);
    tag->FillInLut(nullptr, 'GRAY', 'Lab ');
    std::vector<unsigned> got;
    for (int k = 0; k < 4; ++k)
    {
        unsigned short w;
        tag->GetSetInWords(k, &w, false);
        got.push_back(w);
    }
    EXPECT_EQ(got, (std::vector<unsigned>{65535, 43690, 21845, 0}));
}

TEST(KvICCLutTag, AccessErrors)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    KvMatrix unit(3, 3);
    unit.Unit();
    EXPECT_EQ(ErrorOf([&] { tag->FillMatrix(unit); }), 20u);
    tag->NewLut16Data(3, 3, 16, 16, 5);
    unsigned short w[3];
    unsigned char b[3];
    struct Case
    {
        const char* what;
        std::function<void()> call;
        unsigned long error;
    } cases[] = {
        {"node -1", [&] { tag->GetSetLutWords(-1, w, false); }, 7},
        {"node g^i", [&] { tag->GetSetLutWords(125, w, false); }, 7},
        {"input entry n", [&] { tag->GetSetInWords(16, w, true); }, 7},
        {"bytes on mft2", [&] { tag->GetSetInBytes(0, b, false); }, 31},
        {"in vector size", [&] { tag->SetInVector(0, KvVector(2, 0), 'RGB ', 'Lab '); }, 23},
        {"lut vector size", [&] { tag->SetLutVector(0, KvVector(4, 0)); }, 23},
        {"matrix 2x3", [&] { tag->FillMatrix(KvMatrix(2, 3)); }, 23},
        {"no core", [&] { tag->FillLutLut(nullptr, nullptr); }, 34},
        {"too large", [&] { tag->NewLut16Data(15, 15, 2, 2, 255); }, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.call), c.error) << c.what;
    EXPECT_NO_THROW(tag->GetSetLutWords(124, w, false));
}

TEST(KvICCLutTag, MalformedHeadersAreRefusedBeforeUse)
{
    // Headers read from a file that promise more than the data holds.
    struct Case
    {
        unsigned long type;
        int in, out, grid, inLen, outLen;
        size_t size;
    } cases[] = {
        {'mft2', 3, 3, 17, 256, 256, 32593}, // one byte short
        {'mft2', 15, 15, 255, 2, 2, 4096},   // 255^15 nodes: no wrap-around
        {'mft2', 3, 3, 2, 65535, 65535, 200}, {'mft1', 8, 8, 255, 0, 0, 2048},
        {'mft2', 3, 3, 2, 0, 0, 20}, // shorter than the head
    };
    for (const Case& c : cases)
    {
        Bytes data(c.size, 0);
        if (c.size > 2)
        {
            data[0] = static_cast<unsigned char>(c.in);
            data[1] = static_cast<unsigned char>(c.out);
            data[2] = static_cast<unsigned char>(c.grid);
        }
        if (c.size >= 44)
        {
            Put16(data, 40, static_cast<unsigned>(c.inLen));
            Put16(data, 42, static_cast<unsigned>(c.outLen));
        }
        KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag(c.type, 'A2B0'), true);
        tag->SetData(data.data(), data.size(), kBigEndian);
        const std::string what = std::to_string(c.size);
        EXPECT_EQ(ErrorOf([&] { tag->GetLutVector(0); }), 31u) << what;
        EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvICCLutLutTrafo> t(tag->GetLutLutTrafo(2), true); }),
                  31u)
            << what;
        KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
        KvXStream text(out.Get(), false);
        EXPECT_EQ(ErrorOf([&] { tag->Dump(text); }), 31u) << what;
    }
}

// A lut16 or lut8 table of curves alone (clutPoints 0, as some writers store a link
// without a grid) or of one grid point has no cell to read: its transform is refused
// with 10, naming the tag and the grid, instead of failing on its first node (7).
TEST(KvICCLutTag, TablesWithoutAGridAreRefusedNamingTheTag)
{
    struct Case
    {
        unsigned long type;
        int grid;
        const char* says;
    } cases[] = {
        {'mft2', 0, "'A2B0': a lut16 with no grid points (clutPoints 0)"},
        {'mft2', 1, "'A2B0': a lut16 with a grid of 1 point (clutPoints 1)"},
        {'mft1', 0, "'A2B0': a lut8 with no grid points (clutPoints 0)"},
    };
    for (const Case& c : cases)
    {
        // One input and one output, identity curves, the grid's nodes (none or one).
        const bool lut8 = c.type == 'mft1';
        const int len = lut8 ? 256 : 2, bytes = lut8 ? 1 : 2, nodes = c.grid;
        Bytes data((lut8 ? 40 : 44) + static_cast<size_t>(bytes) * (2 * len + nodes), 0);
        data[0] = data[1] = 1;
        data[2] = static_cast<unsigned char>(c.grid);
        for (const int at : {4, 20, 36})
            data[at + 1] = 1; // the identity matrix, 1.0 in s15.16
        if (!lut8)
        {
            Put16(data, 40, 2);
            Put16(data, 42, 2);
        }
        KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag(c.type, 'A2B0'), true);
        tag->SetData(data.data(), data.size(), kBigEndian);
        std::string message;
        EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvICCLutLutTrafo> t(tag->GetLutLutTrafo(2), true); },
                          &message),
                  10u)
            << c.says;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }

    // The same for an 'mAB '/'mBA ' CLUT with fewer than 2 points in any input; a table
    // that leaves its CLUT out (offset 0) stays legal.
    struct V4Case
    {
        unsigned long type;
        std::vector<int> grid; // empty: no CLUT
        const char* says;      // null: accepted
    } v4[] = {
        {'mAB ',
         {2, 1},
         "'A2B0': an 'mAB ' table with a grid of 1 point in input 2 (CLUT grid 2 1)"},
        {'mAB ', {0, 2}, "'A2B0': an 'mAB ' table with no grid points in input 1 (CLUT grid 0 2)"},
        {'mBA ',
         {1, 1},
         "'A2B0': an 'mBA ' table with a grid of 1 point in input 1 (CLUT grid 1 1)"},
        {'mAB ', {2, 2}, nullptr},
        {'mBA ', {}, nullptr},
    };
    for (const V4Case& c : v4)
    {
        size_t nodes = c.grid.empty() ? 0 : 2;
        for (int g : c.grid)
            nodes *= static_cast<size_t>(g);
        std::vector<std::pair<int, Bytes>> pieces = {
            {1, Concat({CurvElement({}), CurvElement({})})}};
        if (!c.grid.empty())
        {
            pieces.push_back({0, Concat({CurvElement({}), CurvElement({})})});
            pieces.push_back({4, ClutElement(c.grid, 2, std::vector<unsigned>(nodes, 32768))});
        }
        KvSmartPtr<KvICC4LutTag> tag = V4Tag(c.type, V4Data(2, 2, pieces));
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        std::string message;
        const unsigned long error = ErrorOf([&] { tag->AddTrafos(list.Get(), 2); }, &message);
        if (c.says == nullptr)
        {
            EXPECT_EQ(error, 0u) << message;
            continue;
        }
        EXPECT_EQ(error, 10u) << c.says;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // At the calculation the option and the file come first.
        EXPECT_EQ(ErrorOf([&] { KvRefuseUnusableTag(*tag, "\"SrcProfile\": a.icc"); }, &message),
                  10u);
        EXPECT_EQ(message.rfind(std::string("\"SrcProfile\": a.icc: ") + c.says, 0), 0u) << message;
    }
}

// Curves, colorants and tables that give no transform. A parametric curve of gamma 0 or
// below made every value 1 (full red); one of an unknown function type failed with 3 and
// no message; a one-entry 'curv' of gamma 0 failed only at the first colour; colorants of
// zeros gave no number at every colour, a singular set 24; a lut16 table of one entry and
// an 'mAB ' element offset into the head or past the tag were 31. Each is refused with 10
// when the transform is built, naming the tag and the fault, and read as an option's
// profile, before any work, naming the option and the file first. Wide-gamut colorants
// (small negative components, a blue of negative Y) and usable curves pass.
TEST(KvICCLutTag, DegenerateCurvesColorantsAndTablesAreRefusedNamingTheTag)
{
    using iccfixtures::NewMatrixTRCProfile;
    using iccfixtures::NewParametricTag;
    const auto withTag = [](KvICCTag* tag)
    {
        KvSmartPtr<KvICCProfile> p = NewMatrixTRCProfile();
        p->DeleteTag(tag->GetSignature());
        p->AddTag(tag, true);
        return p;
    };
    const auto oneEntryCurve = [](icTagSignature sig, unsigned gamma)
    {
        Bytes b;
        Put32(b, 0, 1);
        Put16(b, 4, gamma);
        KvICCTag* tag = new KvICCCurveTag(sig);
        tag->SetData(b.data(), static_cast<unsigned long>(b.size()), kBigEndian);
        return tag;
    };
    const auto withColorants = [](const std::vector<double>& xyz)
    {
        KvSmartPtr<KvICCProfile> p = NewMatrixTRCProfile();
        const icTagSignature sigs[3] = {'rXYZ', 'gXYZ', 'bXYZ'};
        for (int k = 0; k < 3; ++k)
        {
            p->DeleteTag(sigs[k]);
            p->AddColorantTag(sigs[k],
                              KvVector(3, 'XYZ ', xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]));
        }
        return p;
    };
    // An RGB to Lab input profile (version 4) whose A2B0 is the table given.
    const auto withTable = [](KvICCTag* table)
    {
        KvSmartPtr<KvICCProfile> p = iccfixtures::NewProfile('scnr', 'RGB ', 'Lab ');
        p->Header().version = KvICCProfileBasic::kVersion4;
        p->AddColorantTag('wtpt', D50XYZ());
        p->AddTag(table, true);
        return p;
    };
    const auto lut16 = [](int inLen, int outLen)
    {
        KvICCLutTag* tag = new KvICCLutTag('mft2', 'A2B0');
        tag->NewLut16Data(3, 3, inLen, outLen, 2);
        return tag;
    };
    const auto mab = [](const Bytes& data)
    {
        KvICC4LutTag* tag = new KvICC4LutTag('mAB ', 'A2B0');
        tag->SetData(data.data(), data.size(), kBigEndian);
        return tag;
    };
    const Bytes curves3 = Concat({CurvElement({}), CurvElement({}), CurvElement({})});
    const Bytes cube = ClutElement({2, 2, 2}, 2, IdentityCube());
    const Bytes identity = Fixed12({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    Bytes offsetInHead = V4Data(3, 3, {{1, curves3}, {0, curves3}, {4, cube}});
    Put32(offsetInHead, 16, 8); // the CLUT at element offset 8
    Bytes offsetPast = V4Data(3, 3, {{1, curves3}, {0, curves3}, {4, cube}});
    Put32(offsetPast, 20, 100000); // the A curves
    const Bytes paraGamma0 = Concat({CurvElement({}), ParaElement(0, {0.0}), CurvElement({})});
    const Bytes para9 = Concat({ParaElement(9, {1.0}), CurvElement({}), CurvElement({})});

    struct Case
    {
        const char* what;
        KvSmartPtr<KvICCProfile> profile;
        const char* says; // null: accepted
    } cases[] = {
        {"para gamma 0", withTag(NewParametricTag('rTRC', 0, {0.0})),
         "'rTRC': a 'para' of function type 0 with gamma 0: a gamma must be above 0"},
        {"para gamma -2.2", withTag(NewParametricTag('gTRC', 0, {-2.2})),
         "'gTRC': a 'para' of function type 0 with gamma -2.2"},
        {"para type 3 gamma 0", withTag(NewParametricTag('bTRC', 3, {0.0, 1, 0, 0.5, 0.1})),
         "'bTRC': a 'para' of function type 3 with gamma 0"},
        {"para type 1 a 0", withTag(NewParametricTag('rTRC', 1, {2.2, 0.0, 0.5})),
         "'rTRC': a 'para' of function type 1 with a = 0: the curve starts at -b/a"},
        {"para type 7", withTag(NewParametricTag('bTRC', 7, {2.2, 1, 0, 0, 0, 0, 0})),
         "'bTRC': a 'para' of function type 7: only types 0 to 4 are defined"},
        {"curv gamma 0", withTag(oneEntryCurve('gTRC', 0)),
         "'gTRC': a 'curv' of one entry, gamma 0: a gamma must be above 0"},
        {"zero colorants", withColorants({0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "the colorants 'rXYZ', 'gXYZ', 'bXYZ' are all zero"},
        {"singular colorants", withColorants({40, 20, 1, 40, 20, 1, 14.31, 6.06, 71.39}),
         "'gXYZ' (40, 20, 0.9995), 'bXYZ' (14.31, 6.059, 71.39) make a matrix that is not "
         "invertible"},
        {"negative red",
         withColorants({-43.61, -22.25, -1.39, 38.51, 71.69, 9.71, 14.31, 6.06, 71.39}),
         "the colorant 'rXYZ' (-43.61, -22.25, -1.389) holds no colour"},
        {"white of negative Y", withColorants({43.61, -50, 10, 38.51, -40, 40, 14.31, 6.06, 71.39}),
         "give a white (their sum) of Y -83.94"},
        {"lut16 input table of 1 entry", withTable(lut16(1, 2)),
         "'A2B0': a lut16 with input tables of 1 entry: a table needs at least 2 entries"},
        {"lut16 output tables of 0 entries", withTable(lut16(2, 0)),
         "'A2B0': a lut16 with output tables of 0 entries"},
        {"mAB offset in the head", withTable(mab(offsetInHead)),
         "'A2B0': an 'mAB ' table whose CLUT offset 8 points into its 32-byte head"},
        {"mAB offset past the tag", withTable(mab(offsetPast)),
         "'A2B0': an 'mAB ' table whose A curves offset 100000 points past its end"},
        {"mAB B curve of gamma 0", withTable(mab(V4Data(3, 3, {{1, paraGamma0}}))),
         "'A2B0': an 'mAB ' table whose B curve 2 is a 'para' of function type 0 with gamma 0"},
        {"mAB A curve of type 9",
         withTable(mab(V4Data(3, 3, {{1, curves3}, {0, para9}, {4, cube}}))),
         "'A2B0': an 'mAB ' table whose A curve 1 is a 'para' of function type 9"},
        // The elements a table holds together: B curves always, M curves with a matrix, A
        // curves with a CLUT (missing B curves read as the identity).
        {"mAB without B curves", withTable(mab(V4Data(3, 3, {{0, curves3}, {4, cube}}))),
         "'A2B0': an 'mAB ' table without B curves: every table holds its B curves"},
        {"mAB of M curves without a matrix",
         withTable(mab(V4Data(3, 3, {{1, curves3}, {2, curves3}}))),
         "'A2B0': an 'mAB ' table with M curves but no matrix"},
        {"mAB of a matrix without M curves",
         withTable(mab(V4Data(3, 3, {{1, curves3}, {3, identity}}))),
         "'A2B0': an 'mAB ' table with a matrix but no M curves"},
        {"mAB of A curves without a CLUT",
         withTable(mab(V4Data(3, 3, {{1, curves3}, {0, curves3}}))),
         "'A2B0': an 'mAB ' table with A curves but no CLUT"},
        {"mAB of a CLUT without A curves", withTable(mab(V4Data(3, 3, {{1, curves3}, {4, cube}}))),
         "'A2B0': an 'mAB ' table with a CLUT but no A curves"},
        {"mAB of B curves alone", withTable(mab(V4Data(3, 3, {{1, curves3}}))), nullptr},
        {"mAB of M curves, a matrix and B curves",
         withTable(mab(V4Data(3, 3, {{1, curves3}, {3, identity}, {2, curves3}}))), nullptr},
        // Usable: wide-gamut primaries (a blue of negative Y, as ACES primaries have after
        // adaptation), a curve of a large gamma, a whole table.
        {"wide gamut", withColorants({99.1, 36.7, -0.9, 2.5, 70.5, 0.4, -5.9, -7.2, 83.0}),
         nullptr},
        {"curv gamma 255", withTag(oneEntryCurve('rTRC', 0xFFFF)), nullptr},
        {"para type 4", withTag(NewParametricTag('rTRC', 4, {2.4, 0.95, 0.05, 0.08, 0.04, 0, 0})),
         nullptr},
        {"mAB whole", withTable(mab(V4Data(3, 3, {{1, curves3}, {0, curves3}, {4, cube}}))),
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string message;
        const unsigned long error = ErrorOf(
            [&] { KvSmartPtr<KvTrafo> t(c.profile->NewDCS2PCSTrafo(1, kGridKeep, nullptr), true); },
            &message);
        const std::string role = "\"SrcProfile\": a.icc";
        std::string optionMessage;
        const unsigned long optionError =
            ErrorOf([&] { KvRefuseUnusableTags(*c.profile, role.c_str()); }, &optionMessage);
        if (c.says == nullptr)
        {
            EXPECT_EQ(error, 0u) << message;
            EXPECT_EQ(optionError, 0u) << optionMessage;
            continue;
        }
        EXPECT_EQ(error, 10u) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // As an option's profile: the option and the file come first.
        EXPECT_EQ(optionError, 10u) << optionMessage;
        EXPECT_EQ(optionMessage.find(role + ": "), 0u) << optionMessage;
        EXPECT_NE(optionMessage.find(c.says), std::string::npos) << optionMessage;
    }
}

TEST(KvICCLutTag, SwapTouchesOnlyNumbers)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft1', 'A2B0'), true);
    tag->NewLut8Data(3, 3, 2);
    tag->InitLut('RGB ', 'Lab ');
    const Bytes host = DataOf(*tag, KvGetEndian());
    const Bytes file = DataOf(*tag, kBigEndian);
    ASSERT_EQ(host.size(), file.size());
    for (size_t i = 0; i < host.size(); ++i)
    {
        // Only the matrix moves.
        if (i < 4 || i >= 40)
        {
            EXPECT_EQ(host[i], file[i]) << i;
        }
    }
    EXPECT_EQ(file[4], 0);
    EXPECT_EQ(file[5], 1); // 1.0 = 0x00010000 big-endian
    EXPECT_EQ(DataOf(*tag, KvGetEndian()), host);

    KvSmartPtr<KvICCLutTag> lut16(new KvICCLutTag('mft2', 'A2B0'), true);
    lut16->NewLut16Data(3, 3, 2, 2, 2);
    lut16->InitLut('RGB ', 'XYZ ');
    const Bytes be = DataOf(*lut16, kBigEndian);
    EXPECT_EQ(Get16(be.data() + 40), 2); // entry counts are swapped too
    EXPECT_EQ(Get16(be.data() + 46), 65535);

    KvSmartPtr<KvICCLutTag> shortTag(new KvICCLutTag('mft1', 'A2B0'), true);
    Bytes tiny(43, 0);
    shortTag->SetData(tiny.data(), tiny.size(), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { shortTag->SwapData(); }), 31u);
}

TEST(KvICCLutTag, DumpParseRoundTrip)
{
    for (unsigned long type : {'mft2', 'mft1'})
    {
        KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag(type, 'B2A0'), true);
        if (type == 'mft2')
            tag->NewLut16Data(3, 2, 5, 7, 3);
        else
            tag->NewLut8Data(3, 2, 3);
        const int vmax = type == 'mft2' ? 65535 : 255;
        unsigned seed = 17;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int k = 0; k < tag->GetInLutLen(); ++k)
        {
            unsigned short w[3];
            unsigned char b[3];
            for (int c = 0; c < 3; ++c)
                b[c] = static_cast<unsigned char>(
                    w[c] = static_cast<unsigned short>(next() % (vmax + 1)));
            type == 'mft2' ? tag->GetSetInWords(k, w, true) : tag->GetSetInBytes(k, b, true);
        }
        for (int a = 0; a < 27; ++a)
            tag->SetLutVector(a, KvVector(2, 0, (next() % 1000) / 999.0, (next() % 1000) / 999.0));
        for (int k = 0; k < tag->GetOutLutLen(); ++k)
            tag->SetOutVector(k, KvVector(2, 0, (next() % 100) / 99.0, 0.25), 'Lab ', 'RGB ');
        KvMatrix m(3, 3);
        m.SetValues(3, 3, 1.5, -0.25, 0.0, 0.125, 1.0, 2.0, -1.0, 0.0, 0.75);
        tag->FillMatrix(m);
        const std::string text = DumpOf(*tag);
        EXPECT_NE(text.find("Matrix:             \t1.5000 -0.2500 0.0000\n"), std::string::npos);
        EXPECT_NE(text.find("\n26\t2\t2\t2\t"), std::string::npos);

        KvSmartPtr<KvICCLutTag> copy(new KvICCLutTag(type, 'B2A0'), true);
        copy->Parse(KvString(text.c_str()));
        EXPECT_EQ(DataOf(*copy, kBigEndian), DataOf(*tag, kBigEndian)) << std::hex << type;
    }
}

TEST(KvICC4LutTag, ElementListsInProcessingOrder)
{
    // 'mAB ' with A curves, CLUT and B curves.
    const Bytes curves3 =
        Concat({CurvElement({0, 32768, 65535}), CurvElement({}),
                ParaElement(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})});
    const Bytes b3 = Concat({CurvElement({}), CurvElement({563}), CurvElement({})});
    KvSmartPtr<KvICC4LutTag> ab = V4Tag(
        'mAB ',
        V4Data(3, 3, {{0, curves3}, {4, ClutElement({2, 2, 2}, 2, IdentityCube())}, {1, b3}}));
    EXPECT_TRUE(ab->HasACurves());
    EXPECT_TRUE(ab->HasCLUT());
    EXPECT_FALSE(ab->HasMCurves());
    EXPECT_FALSE(ab->HasMatrix());
    EXPECT_EQ(ab->GetElementOffset(0), 32);
    EXPECT_EQ(ab->GetElementOffset(7), 0);
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    ab->AddTrafos(list.Get(), 1);
    EXPECT_EQ(MemberTypes(*list),
              (std::vector<std::string>{"KvICCLinTrafo", "KvICC4LutLutTrafo", "KvICCLinTrafo"}));

    // Curve elements occupy their padded sizes: 'curv' of 3 entries 20 bytes, of 0
    // entries 12, 'para' of type 3 32.
    KvArray<KvICCTag*> tags;
    ab->ReadCurveTags(ab->GetDataPtr(0), 3, tags);
    ASSERT_EQ(tags.GetCount(), 3);
    EXPECT_EQ(tags[0]->GetSize(), 20u);
    EXPECT_EQ(tags[1]->GetSize(), 12u);
    EXPECT_EQ(tags[2]->GetSize(), 32u);
    EXPECT_EQ(tags[2]->GetType(), 'para');
    for (int i = 0; i < tags.GetCount(); ++i)
        tags[i]->Delete();

    // A single 'curv' entry is a gamma: 563/256 = 2.19921875.
    KvSmartPtr<KvICCLinTrafo> b(ab->NewCurveTrafo(1), true);
    EXPECT_NEAR(b->Transform(KvVector(3, 'nm03', 0.3, 0.5, 0.7))[1], std::pow(0.5, 2.19921875),
                1e-12);
    // The 'para' sRGB curve is sampled: its value at 0.5 within a sample step.
    KvSmartPtr<KvICCLinTrafo> a(ab->NewCurveTrafo(0), true);
    EXPECT_NEAR(a->Transform(KvVector(3, 'nm03', 0.5, 0.5, 0.5))[2], 0.21404, 1e-4);

    // The whole chain: identity CLUT between the curves.
    KvVector y = list->Transform(KvVector(3, 'nm03', 0.25, 0.5, 1.0));
    EXPECT_NEAR(y[0], 0.25, 1e-4);
    EXPECT_NEAR(y[1], std::pow(0.5, 2.19921875), 1e-4);
    EXPECT_NEAR(y[2], 1.0, 1e-9);

    // 'mBA ' with every element.
    const Bytes id3 = Concat({CurvElement({}), CurvElement({}), CurvElement({})});
    const Bytes matrix = Fixed12({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.1, 0, 0});
    KvSmartPtr<KvICC4LutTag> ba =
        V4Tag('mBA ', V4Data(3, 3,
                             {{1, id3},
                              {3, matrix},
                              {2, id3},
                              {4, ClutElement({2, 2, 2}, 2, IdentityCube())},
                              {0, id3}}));
    KvSmartPtr<KvTrafoList> all(new KvTrafoList(), true);
    ba->AddTrafos(all.Get(), 2);
    EXPECT_EQ(MemberTypes(*all),
              (std::vector<std::string>{"KvICCLinTrafo", "KvICC4LutMatrixTrafo", "KvICCLinTrafo",
                                        "KvICC4LutLutTrafo", "KvICCLinTrafo"}));
    KvSmartPtr<KvICC4LutMatrixTrafo> mt(ba->NewMatrixTrafo(), true);
    KvVector m = mt->Transform(KvVector(3, 'nm03', 0.95, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(m[0], 1.0); // 1.05 clamped
    EXPECT_DOUBLE_EQ(m[1], 0.5);
    EXPECT_DOUBLE_EQ(m[2], 0.5);
    KvVector low = mt->Transform(KvVector(3, 'nm03', 0.2, 0.5, 0.5));
    EXPECT_NEAR(low[0], 0.2 + 6554 / 65536.0, 1e-12); // 0.1 as s15Fixed16

    // Without a matrix element: the identity with zero offsets.
    KvArray<long> id = ab->GetMatrix();
    const long expect[12] = {65536, 0, 0, 0, 65536, 0, 0, 0, 65536, 0, 0, 0};
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(id[k], expect[k]);
}

TEST(KvICC4LutTag, ClutViewAndSwap)
{
    std::vector<unsigned> values(4913 * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<unsigned>(i * 13 % 65536);
    // The CLUT is followed by B curves: the view's data run to the end of the tag data
    // (the head of 24 bytes and the CLUT head of 20 before them).
    const Bytes clutData =
        V4Data(3, 4, {{4, ClutElement({17, 17, 17}, 2, values)}, {1, Bytes(4 * 12, 0)}});
    KvSmartPtr<KvICC4LutTag> tag = V4Tag('mBA ', clutData);
    KvCLUT clut = tag->GetCLUT();
    EXPECT_EQ(clut.GetDataLength(), static_cast<int>(clutData.size() - 24 - 20));
    EXPECT_EQ(clut.CalcTableSize(), 4913);
    EXPECT_EQ(clut.GetPrecision(), 2);
    KvArray<unsigned short> node(4);
    clut.GetWords(4912, node);
    EXPECT_EQ(node[3], values[4912 * 4 + 3]);
    EXPECT_EQ(ErrorOf([&] { clut.GetWords(4913, node); }), 7u);
    const std::string dump = DumpOf(*tag);
    EXPECT_NE(dump.find("\n4912\t16\t16\t16\t"), std::string::npos);
    EXPECT_NE(dump.find("Grid size: 17 17 17\nPrecision: 2\n"), std::string::npos);

    // 8-bit CLUT with a matrix: only the offsets and the matrix change order.
    const Bytes matrix = Fixed12({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    const Bytes data =
        V4Data(3, 3, {{3, matrix}, {4, ClutElement({2, 2, 2}, 1, std::vector<unsigned>(24, 7))}});
    KvSmartPtr<KvICC4LutTag> t8 = V4Tag('mBA ', data);
    const Bytes host = DataOf(*t8, KvGetEndian());
    size_t changed = 0;
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (host[i] != data[i])
        {
            ++changed;
            EXPECT_TRUE((i >= 4 && i < 24) || (i >= 24 && i < 72)) << i;
        }
    }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(DataOf(*t8, kBigEndian), data);
}

// A version 4 table reports its grid as a version 2 table does, so a link baked from a
// chain holding it takes the table's grid (its largest per channel) instead of the
// default policy's: 13 points for four inputs, where the policy gives 11.
TEST(KvICC4LutTag, TableReportsItsGridToTheLinkBuilder)
{
    const std::vector<std::vector<int>> grids = {{13, 13, 13, 13}, {5, 13, 9, 5}};
    for (const std::vector<int>& grid : grids)
    {
        SCOPED_TRACE(grid[0]);
        long nodes = 1;
        for (int g : grid)
            nodes *= g;
        KvSmartPtr<KvICC4LutTag> tag =
            V4Tag('mAB ', V4Data(4, 3,
                                 {{0, Concat(std::vector<Bytes>(4, CurvElement({})))},
                                  {4, ClutElement(grid, 2, std::vector<unsigned>(nodes * 3, 4096))},
                                  {1, Concat(std::vector<Bytes>(3, CurvElement({})))}}));
        KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
        tag->AddTrafos(chain.Get(), 0);
        EXPECT_EQ(KvLink::TrafoBestGridSize(chain.Get(), kGridDefault), 13);
    }
}

TEST(KvICC4LutTag, MalformedElementsAreError31)
{
    const Bytes cube = ClutElement({2, 2, 2}, 2, IdentityCube());
    Bytes clutBeyond = V4Data(3, 3, {{4, cube}});
    clutBeyond.resize(clutBeyond.size() - 2); // the last node is cut
    Bytes matrixBeyond = V4Data(3, 3, {{3, Bytes(40, 0)}});
    Bytes hugeGrid = V4Data(15, 15, {{4, ClutElement(std::vector<int>(15, 255), 2, {})}});
    Bytes badPrecision = V4Data(3, 3, {{4, ClutElement({2, 2, 2}, 3, IdentityCube())}});
    Bytes curveBeyond = V4Data(3, 3, {{1, CurvElement({1, 2, 3})}}); // one curve of three
    Bytes para4 = ParaElement(4, {1, 1, 0, 0, 0, 0, 0});
    para4.resize(20); // 40 bytes promised
    Bytes paraBeyond = V4Data(1, 1, {{1, para4}});
    Bytes overlap = V4Data(3, 3, {{4, cube}});
    Put32(overlap, 8, 32 + 8); // the matrix inside the CLUT
    Bytes tooShort(20, 0);
    struct Case
    {
        const char* what;
        Bytes data;
    } cases[] = {{"CLUT beyond", clutBeyond},   {"matrix beyond", matrixBeyond},
                 {"huge grid", hugeGrid},       {"precision 3", badPrecision},
                 {"curve beyond", curveBeyond}, {"para beyond", paraBeyond},
                 {"too short", tooShort},       {"matrix in CLUT", overlap}};
    for (const Case& c : cases)
    {
        KvSmartPtr<KvICC4LutTag> tag = V4Tag('mAB ', c.data);
        KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
        EXPECT_EQ(ErrorOf([&] { tag->AddTrafos(list.Get(), 2); }), 31u) << c.what;
        // Nothing moved: the tag still writes what it read.
        EXPECT_EQ(DataOf(*tag, kBigEndian), c.data) << c.what;
    }
    // A matrix on a side without three channels.
    KvSmartPtr<KvICC4LutTag> cmyk = V4Tag('mBA ', V4Data(4, 4, {{3, Bytes(48, 0)}}));
    KvSmartPtr<KvTrafoList> list(new KvTrafoList(), true);
    EXPECT_EQ(ErrorOf([&] { cmyk->AddTrafos(list.Get(), 2); }), 31u);
    // A 'para' function type above 4 gives no curve: 10, naming the tag (element offsets
    // into the head or past the tag likewise; see the table of degenerate structures).
    KvSmartPtr<KvICC4LutTag> para =
        V4Tag('mAB ', V4Data(1, 1, {{0, ParaElement(5, {1, 1, 1, 1, 1, 1, 1, 1})}}));
    EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvICCLinTrafo> t(para->NewCurveTrafo(0), true); }), 10u);
}

TEST(KvICCTrafo, ParametricCurveIsZeroWhereItsBaseTurnsNegative)
{
    // Type 3 with g 2, a 1, b -0.5, c 0, d 0: (x - 0.5)^2 from x = 0 on, whose base is
    // negative below 0.5. The curve is 0 there instead of the whole curve failing.
    KvSmartPtr<KvICC4LutTag> tag =
        V4Tag('mAB ', V4Data(1, 1, {{0, ParaElement(3, {2, 1, -0.5, 0, 0})}}));
    KvSmartPtr<KvICCLinTrafo> t(tag->NewCurveTrafo(0), true);
    EXPECT_EQ(t->Transform(KvVector(1, 'nm01', 0.25))[0], 0.0);
    EXPECT_NEAR(t->Transform(KvVector(1, 'nm01', 0.75))[0], 0.0625, 1e-9);
    EXPECT_NEAR(t->Transform(KvVector(1, 'nm01', 1.0))[0], 0.25, 1e-12);
}

TEST(KvICCTrafo, TableTransformsUndoTheEncodings)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(3, 3, 256, 256, 2);
    tag->InitLut('RGB ', 'RGB '); // identity ramps everywhere
    KvSmartPtr<KvICCLutLinTrafo> in(tag->GetLutInputTrafo('RGB '), true);
    EXPECT_EQ(in.Get(), nullptr);
    KvSmartPtr<KvICCLutLinTrafo> lab(tag->GetLutInputTrafo('Lab '), true);
    ASSERT_NE(lab.Get(), nullptr);
    EXPECT_EQ(lab->GetProperty(KvTrafo::kPropLutGridPoints), 2);
    EXPECT_NEAR(lab->Transform(KvVector(3, 'nm03', 1.0, 0.5, 0.5))[0], 256.0 / 257.0, 1e-9);
    EXPECT_NEAR(lab->Transform(KvVector(3, 'nm03', 1.0, 0.5, 0.5))[1], 0.5, 1e-9);
    KvSmartPtr<KvICCLutLinTrafo> out(tag->GetLutOutputTrafo('Lab '), true);
    ASSERT_NE(out.Get(), nullptr);
    EXPECT_NEAR(out->Transform(KvVector(3, 'nm03', 65280 / 65535.0, 0.5, 0.5))[0], 1.0, 1e-9);
    KvSmartPtr<KvICCLutLinTrafo> gray(tag->GetLutOutputTrafo('GRAY'), true);
    ASSERT_NE(gray.Get(), nullptr);
    EXPECT_NEAR(gray->Transform(KvVector(3, 'nm03', 0.25, 0.5, 0.5))[0], 0.75, 1e-9);

    // Matrix: the unit matrix gives no transform, a diagonal one is channel-wise.
    EXPECT_EQ(KvSmartPtr<KvICCLutMatrixTrafo>(tag->GetLutMatrixTrafo(), true).Get(), nullptr);
    KvMatrix m(3, 3);
    m.SetValues(3, 3, 0.5, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 1.0);
    tag->FillMatrix(m);
    KvSmartPtr<KvICCLutMatrixTrafo> mt(tag->GetLutMatrixTrafo(), true);
    ASSERT_NE(mt.Get(), nullptr);
    EXPECT_EQ(mt->GetProperty(KvTrafo::kPropChannelWise), 1);
    EXPECT_NEAR(mt->Transform(KvVector(3, 0, 0.5, 0.25, 1.0))[1], 0.5, 1e-12);

    EXPECT_EQ(ErrorOf(
                  []
                  {
                      KvICCLut16InputTrafo t;
                      t.SetTag(nullptr, 'RGB ');
                  }),
              3u);
    KvSmartPtr<KvICCLutTag> empty(new KvICCLutTag('mft2', 'A2B0'), true);
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      KvICCLut16MatrixTrafo t;
                      t.SetTag(empty.Get());
                  }),
              20u);
}

TEST(KvICCTrafo, TableRulesOfTheOtherEncodings)
{
    // A rounded identity ramp of 1024 entries lies within half a step of the diagonal:
    // unit. One entry a step off is not.
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(4, 3, 1024, 2, 2);
    tag->InitLut('CMYK', 'CMY ');
    EXPECT_EQ(KvSmartPtr<KvICCLutLinTrafo>(tag->GetLutInputTrafo('CMYK'), true).Get(), nullptr);
    unsigned short w[4];
    tag->GetSetInWords(1, w, false);
    EXPECT_EQ(w[0], 64); // 65535/1023 = 64.06
    w[2] += 1;
    tag->GetSetInWords(1, w, true);
    KvSmartPtr<KvICCLutLinTrafo> off(tag->GetLutInputTrafo('CMYK'), true);
    ASSERT_NE(off.Get(), nullptr);
    EXPECT_DOUBLE_EQ(off->Transform(KvVector(4, 'nm04', 0.25, 0.25, 0.25, 0.25))[0], 0.25);

    // 16-bit gray input: the table read backwards.
    KvSmartPtr<KvICCLutTag> gray(new KvICCLutTag('mft2', 'A2B0'), true);
    gray->NewLut16Data(1, 3, 256, 256, 2);
    gray->InitLut('CMY ', 'CMY ');
    KvSmartPtr<KvICCLutLinTrafo> g16(gray->GetLutInputTrafo('GRAY'), true);
    ASSERT_NE(g16.Get(), nullptr);
    EXPECT_NEAR(g16->Transform(KvVector(1, 'nm01', 0.2))[0], 0.8, 1e-12);

    // 8-bit tables: gray input backwards, Lab output scales a* and b* by 256/257.
    KvSmartPtr<KvICCLutTag> lut8(new KvICCLutTag('mft1', 'A2B0'), true);
    lut8->NewLut8Data(3, 3, 2);
    lut8->InitLut('RGB ', 'RGB ');
    KvSmartPtr<KvICCLutLinTrafo> in8(lut8->GetLutInputTrafo('GRAY'), true);
    ASSERT_NE(in8.Get(), nullptr);
    KvVector x = in8->Transform(KvVector(3, 'nm03', 0.2, 0.2, 0.2));
    EXPECT_NEAR(x[0], 0.8, 1e-12);
    EXPECT_NEAR(x[1], 0.2, 1e-12);
    EXPECT_EQ(KvSmartPtr<KvICCLutLinTrafo>(lut8->GetLutInputTrafo('Lab '), true).Get(), nullptr);
    KvSmartPtr<KvICCLutLinTrafo> out8(lut8->GetLutOutputTrafo('Lab '), true);
    ASSERT_NE(out8.Get(), nullptr);
    KvVector y = out8->Transform(KvVector(3, 'nm03', 1.0, 1.0, 0.5));
    EXPECT_NEAR(y[0], 1.0, 1e-12);
    EXPECT_NEAR(y[1], 256.0 / 257.0, 1e-12);
    EXPECT_NEAR(y[2], 0.5 * 256.0 / 257.0, 1e-12);
}

TEST(KvICCTrafo, ClutChannelWiseProperty)
{
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(3, 3, 2, 2, 2);
    tag->InitLut('RGB ', 'RGB ');
    KvSmartPtr<KvICCLutLutTrafo> t(tag->GetLutLutTrafo(1), true);
    EXPECT_EQ(t->GetProperty(KvTrafo::kPropChannelWise), 1);
    EXPECT_EQ(t->GetWeightTrafo()->GetMethod(), 1);
    KvVector y = t->Transform(KvVector(3, 'nm03', 0.2, 0.4, 0.6));
    EXPECT_EQ(y.GetType(), static_cast<unsigned long>('nm03'));
    EXPECT_NEAR(y[1], 0.4, 1e-12);
    EXPECT_EQ(ErrorOf([&] { t->Transform(KvVector(4, 0)); }), 23u);
    // One corner changed.
    unsigned short w[3] = {65535, 0, 65534};
    tag->GetSetLutWords(5, w, true);
    KvSmartPtr<KvICCLutLutTrafo> changed(tag->GetLutLutTrafo(2), true);
    EXPECT_EQ(changed->GetProperty(KvTrafo::kPropChannelWise), 0);
    tag->NewLut16Data(3, 3, 2, 2, 3);
    tag->InitLut('RGB ', 'RGB ');
    KvSmartPtr<KvICCLutLutTrafo> three(tag->GetLutLutTrafo(2), true);
    EXPECT_EQ(three->GetProperty(KvTrafo::kPropChannelWise), 0);
}

TEST(KvICCTrafo, ClutKeptLayoutDoesNotOutliveItsData)
{
    // The CLUT transform keeps the layout it checked; data replaced behind it (shorter,
    // or a header promising a larger grid in the same bytes) are checked again.
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(3, 3, 2, 2, 3);
    tag->InitLut('RGB ', 'RGB ');
    KvSmartPtr<KvICCLutLutTrafo> t(tag->GetLutLutTrafo(2), true);
    const KvVector grey(3, 'nm03', 0.5, 0.5, 0.5);
    EXPECT_NEAR(t->Transform(grey)[0], 0.5, 1e-4);
    unsigned long size = 0;
    const unsigned char* p = tag->GetData(size, kBigEndian);
    const Bytes whole(p, p + size);
    Bytes shorter(whole.begin(), whole.end() - 1);
    tag->SetData(shorter.data(), shorter.size(), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { t->Transform(grey); }), 31u);
    Bytes larger = whole;
    larger[2] = 4; // 64 nodes where 27 are
    tag->SetData(larger.data(), larger.size(), kBigEndian);
    EXPECT_EQ(ErrorOf([&] { t->Transform(grey); }), 31u);
    tag->SetData(whole.data(), whole.size(), kBigEndian);
    EXPECT_NEAR(t->Transform(grey)[0], 0.5, 1e-4);
}

TEST(KvICCTrafo, LabAdapterKeepsItsFactors)
{
    // The factors are those the engine has always put around version 4 chains: 256/255
    // in front, 256/257 behind. They are not each other's inverse on purpose of
    // history; do not "fix" one of them without changing every stored result.
    KvAdaptICC4LabNorm front(true), back(false);
    EXPECT_DOUBLE_EQ(front.GetFactor(), 256.0 / 255.0);
    EXPECT_DOUBLE_EQ(back.GetFactor(), 256.0 / 257.0);
    KvVector f = front.Transform(KvVector(3, 'nm03', 0.5, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(f[0], 0.5);
    EXPECT_NEAR(f[1], 0.50196078, 1e-8);
    EXPECT_NEAR(f[2], 0.50196078, 1e-8);
    KvVector b = back.Transform(KvVector(3, 'nm03', 0.5, 0.5, 0.5));
    EXPECT_NEAR(b[1], 0.49805447, 1e-8);
    EXPECT_EQ(front.GetSrcType(), static_cast<unsigned long>('nm03'));
}

TEST(KvICCTrafo, GrayTRC)
{
    KvGrayTRCTrafo toLab;
    toLab.SetSrcType('GRAY');
    toLab.SetDstType('Lab ');
    KvVector lab = toLab.Transform(KvVector(1, 'GRAY', 25.0));
    EXPECT_EQ(lab.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(lab[0], 75.0, 1e-12);
    EXPECT_DOUBLE_EQ(lab[1], 0.0);
    EXPECT_DOUBLE_EQ(lab[2], 0.0);

    KvGrayTRCTrafo toGray;
    toGray.SetSrcType('XYZ ');
    toGray.SetDstType('GRAY');
    KvVector g = toGray.Transform(KvVector(3, 'XYZ ', 48.21, 50.0, 41.245));
    EXPECT_EQ(g.GetType(), static_cast<unsigned long>('GRAY'));
    EXPECT_NEAR(g[0], 50.0, 1e-9);

    // A gamma 2 TRC: gray 50 -> y = 0.25 -> L* 25 and XYZ; and back.
    toLab.GetLin()->GetCurve(0).SetCurve(2.0);
    EXPECT_NEAR(toLab.Transform(KvVector(1, 'GRAY', 50.0))[0], 25.0, 1e-12);
    toLab.SetDstType('XYZ ');
    EXPECT_NEAR(toLab.Transform(KvVector(1, 'GRAY', 50.0))[2], 0.25 * 82.49, 1e-9);
    KvGrayTRCTrafo fromLab;
    fromLab.SetSrcType('Lab ');
    fromLab.SetDstType('GRAY');
    fromLab.GetLin()->GetCurve(0).SetCurve(2.0);
    EXPECT_NEAR(fromLab.Transform(KvVector(3, 'Lab ', 25.0, 0.0, 0.0))[0], 50.0, 1e-9);
}

namespace
{
// Moves every colour a little towards the middle: a node then reads the nodes around
// a point inside the grid.
class TowardsMiddle : public KvTrafo
{
public:
    KvVector Transform(const KvVector& in) override
    {
        KvVector r(in);
        for (int c = 0; c < r.GetDim(); ++c)
            r[c] = 0.8 * in[c] + 0.1;
        return r;
    }
    bool IsThreadSafe() const override { return true; }
};

std::vector<double> RefilledThroughItself(int threads)
{
    const int saved = KvGetParallelThreads();
    KvSetParallelThreads(threads);
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(3, 3, 2, 2, 9);
    tag->InitLut('RGB ', 'RGB ');
    // A table of its own first, then filled again through itself: each node reads the
    // table while it changes, so the nodes must be filled in order.
    KvSmartPtr<KvTrafoList> first(new KvTrafoList(), true);
    first->AddBack(new TowardsMiddle(), true);
    tag->FillLutLut(first.Get(), nullptr);
    KvSmartPtr<KvICCLut16LutTrafo> self(new KvICCLut16LutTrafo(), true);
    self->SetTag(tag.Get());
    KvSmartPtr<KvTrafoList> again(new KvTrafoList(), true);
    again->AddBack(new TowardsMiddle(), true);
    again->AddBack(self.Get(), false);
    tag->FillLutLut(again.Get(), nullptr);
    std::vector<double> values;
    for (long n = 0; n < 9 * 9 * 9; ++n)
        for (int c = 0; c < 3; ++c)
            values.push_back(tag->GetLutVector(n)[c]);
    KvSetParallelThreads(saved);
    return values;
}
} // namespace

// A table of more inputs than the corner buffer holds (10 here, 1,024 corners a cell)
// reads only the corners of the colour's simplex: the same value, bit for bit, as the
// generic interpolation over every corner's weight, inside cells, on grid planes and
// nodes, at ties and outside the grid, for each weight method.
TEST(KvICCTrafo, WideTableReadsTheSameAsTheFullCornerSum)
{
    constexpr int kIn = 10, kOut = 3, kGrid = 3;
    KvSmartPtr<KvICCLutTag> tag(new KvICCLutTag('mft2', 'A2B0'), true);
    tag->NewLut16Data(kIn, kOut, 2, 2, kGrid);
    long nodes = 1;
    for (int i = 0; i < kIn; ++i)
        nodes *= kGrid;
    unsigned seed = 88;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (long node = 0; node < nodes; ++node)
    {
        KvVector v(kOut, 0);
        for (int c = 0; c < kOut; ++c)
            v[c] = static_cast<double>(next() % 65536) / 65535.0;
        tag->SetLutVector(node, v);
    }
    const double pick[] = {0.0, 0.5, 1.0, 0.25, 1.3, -0.1};
    for (int method : {0, 1, 2})
    {
        KvSmartPtr<KvICCLutLutTrafo> t(tag->GetLutLutTrafo(method), true);
        for (int trial = 0; trial < 200; ++trial)
        {
            KvVector x(kIn, 0);
            for (int i = 0; i < kIn; ++i)
                x[i] = trial % 4 == 0 ? static_cast<double>(next() % 1000) / 999.0
                                      : pick[next() % 6];
            const KvVector fast = t->Transform(x);
            const KvVector full = t->KvLutTrafo::Transform(x);
            ASSERT_EQ(fast.GetDim(), kOut);
            for (int c = 0; c < kOut; ++c)
                EXPECT_EQ(fast[c], full[c]) << "method " << method << " trial " << trial
                                            << " at " << x.GetString().c_str();
        }
    }
}

TEST(KvICCLutTag, ATableFilledThroughItselfIsFilledInNodeOrderOnAnyThreadCount)
{
    EXPECT_TRUE(RefilledThroughItself(1) == RefilledThroughItself(4));
}

} // namespace file_KvICCLutTagTest
