// Profiling data, settings, colorants, the grey tone curve and the save location of a
// profile.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/Charts/KvCxFReader.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvSystem.h"
#include "Platform/KvPlatform.h"
#include "TestSupport.h"
#include "engine/KvColor/Charts/KvCxFSamples.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "support/TestPaths.h"

namespace file_KvICCDataToolsTest
{

using namespace icctest;

namespace
{

KvSmartPtr<KvICCProfile> NewProfile(unsigned long cls, unsigned long dcs, unsigned long pcs)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->Header().deviceClass = static_cast<unsigned int>(cls);
    p->Header().colorSpace = static_cast<unsigned int>(dcs);
    p->Header().pcs = static_cast<unsigned int>(pcs);
    return p;
}

// CGATS text with the given fields and rows of values.
std::string Cgats(const std::vector<std::string>& fields,
                  const std::vector<std::vector<double>>& rows)
{
    std::string t = "CGATS.17\nORIGINATOR \"test\"\nNUMBER_OF_FIELDS " +
                    std::to_string(fields.size() + 1) + "\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
    for (const std::string& f : fields)
        t += " " + f;
    t += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(rows.size()) + "\nBEGIN_DATA\n";
    for (size_t r = 0; r < rows.size(); ++r)
    {
        t += std::to_string(r + 1);
        for (double v : rows[r])
            t += " " + std::string(KvString::printf("%g", v).c_str());
        t += "\n";
    }
    return t + "END_DATA\n";
}

// CMYK device values with Lab measurements; c0 marks which text the rows come from.
std::string CmykLab(double c0)
{
    return Cgats({"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"},
                 {{c0, 0, 0, 0, 90, 1, 2}, {0, 100, 0, 0, 48, 74, -3}});
}

std::vector<std::string> SpectralFields()
{
    std::vector<std::string> f = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"};
    for (int nm = 380; nm <= 730; nm += 10)
        f.push_back("SPECTRAL_NM_" + std::to_string(nm));
    return f;
}

// Every wavelength at 1 but the middle one (560 nm, channel 18) at middle.
std::vector<double> SpectralRow(double cyan, double middle)
{
    std::vector<double> row = {cyan, 0, 0, 0};
    row.resize(4 + 36, 1.0);
    row[4 + 18] = middle;
    return row;
}

void AddText(KvICCProfile& p, icTagSignature sig, const std::string& text)
{
    p.AddTextTag(sig, KvString(text.c_str(), static_cast<long>(text.size())));
}

// A tag of the given type holding the bytes as they are.
void AddRaw(KvICCProfile& p, icTagSignature sig, icTagTypeSignature type, const Bytes& data)
{
    KvICCTag* tag = new KvICCTag(sig, type);
    tag->SetData(data.data(), static_cast<unsigned long>(data.size()), KvGetEndian());
    p.AddTag(tag, true);
}

Bytes Compress(const std::string& text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(KvICCDataTools, SignatureToRendering)
{
    const struct
    {
        icTagSignature sig;
        int intent;
    } cases[] = {{'A2B0', 0}, {'B2A0', 0}, {'A2B1', 1}, {'B2A1', 1}, {'A2B2', 2},
                 {'B2A2', 2}, {'gamt', 1}, {'D2B0', 1}, {0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(KvICCSignatureToRendering(c.sig), c.intent) << std::hex << c.sig;
}

// Which tag a side reads: 'trg2' only when asked and present, then 'targ', then the
// one-sided tags; both sides of one tag pair up by patch.
TEST(KvICCDataTools, ProfilingDataTagChoice)
{
    KvSmartPtr<KvICCProfile> both = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*both, 'targ', CmykLab(11));
    AddText(*both, 'trg2', CmykLab(22));
    KvSmartPtr<KvICCProfile> targOnly = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*targOnly, 'targ', CmykLab(33));
    // One patch: the first type found stays, later passes do not read over it.
    KvSmartPtr<KvICCProfile> onePatch = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*onePatch, 'targ',
            Cgats({"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"},
                  {{66, 0, 0, 0, 77, 0, 0}}));
    KvSmartPtr<KvICCProfile> devOnly = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*devOnly, 'DevD', Cgats({"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}, {{44, 0, 0, 0}}));
    KvSmartPtr<KvICCProfile> cieOnly = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*cieOnly, 'CIED', Cgats({"LAB_L", "LAB_A", "LAB_B"}, {{55, 0, 0}}));

    const struct
    {
        const KvICCProfile* profile;
        long side;
        unsigned long type; // 0: empty result
        double first;       // value of row 0, column 0
    } cases[] = {
        {both.Get(), 1, 'CMYK', 22},     {both.Get(), 0, 'CMYK', 11},
        {both.Get(), 3, 'Lab ', 90},     {both.Get(), 2, 'Lab ', 90},
        {targOnly.Get(), 1, 'CMYK', 33}, {devOnly.Get(), 0, 'CMYK', 44},
        {devOnly.Get(), 2, 0, 0},        {cieOnly.Get(), 6, 'Lab ', 55},
        {cieOnly.Get(), 4, 0, 0},        {onePatch.Get(), 0, 'CMYK', 66},
        {onePatch.Get(), 2, 'Lab ', 77},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " first " << c.first);
        const KvMatrix m = GetProfilingData(*c.profile, c.side, nullptr);
        if (c.type == 0)
        {
            EXPECT_EQ(m.Width(), 0);
            continue;
        }
        EXPECT_EQ(m.GetType(), c.type);
        EXPECT_EQ(m.Height(), KvColorType::GetDim(c.type));
        EXPECT_DOUBLE_EQ(m(0, 0), c.first);
    }
    // Column k of the device side belongs to column k of the measured side.
    const KvMatrix dev = GetProfilingData(*both, 0, nullptr);
    const KvMatrix lab = GetProfilingData(*both, 2, nullptr);
    ASSERT_EQ(dev.Width(), 2);
    ASSERT_EQ(lab.Width(), 2);
    EXPECT_DOUBLE_EQ(dev(1, 1), 100);
    EXPECT_DOUBLE_EQ(lab(1, 1), 74);
    // The keywords go to the info data base.
    KvDataBase info;
    GetProfilingData(*both, 0, &info);
    EXPECT_EQ(Str(info.GetString(KvString("ORIGINATOR"), KvString())), "test");
}

// The measured side of an XYZ-PCS profile whose text holds Lab reads the Lab columns
// (a CIE type wins); a device side that only finds a compatible type reads that type.
TEST(KvICCDataTools, ProfilingDataCompatibleTypes)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'XYZ ');
    AddText(*p, 'targ', CmykLab(7));
    EXPECT_EQ(GetProfilingData(*p, 2, nullptr).GetType(), static_cast<unsigned long>('Lab '));

    KvSmartPtr<KvICCProfile> rgb = NewProfile('prtr', 'RGB ', 'Lab ');
    AddText(
        *rgb, 'targ',
        Cgats({"RGB_R", "RGB_G", "RGB_B", "LAB_L", "LAB_A", "LAB_B"}, {{10, 20, 30, 50, 0, 0}}));
    const KvMatrix dev = GetProfilingData(*rgb, 0, nullptr);
    EXPECT_EQ(dev.GetType(), static_cast<unsigned long>('RGB '));
    EXPECT_DOUBLE_EQ(dev(2, 0), 30);
}

// Spectra in percent come back on 0..1, decided by the largest value of the middle
// channel alone; spectra already on 0..1 stay as they are.
TEST(KvICCDataTools, ProfilingDataSpectraInPercent)
{
    const struct
    {
        double middle, scale;
    } cases[] = {{80, 0.01}, {5.5, 0.01}, {5, 1}, {0.8, 1}};
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
        AddText(*p, 'targ',
                Cgats(SpectralFields(), {SpectralRow(0, c.middle), SpectralRow(50, c.middle / 2)}));
        const KvMatrix m = GetProfilingData(*p, 2, nullptr);
        ASSERT_EQ(m.GetType(), static_cast<unsigned long>('refl')) << c.middle;
        EXPECT_NEAR(m(18, 0), c.middle * c.scale, 1e-12) << c.middle;
        EXPECT_NEAR(m(18, 1), c.middle / 2 * c.scale, 1e-12) << c.middle;
        EXPECT_NEAR(m(0, 1), c.scale, 1e-12) << c.middle;
        // The device side is never scaled.
        EXPECT_DOUBLE_EQ(GetProfilingData(*p, 0, nullptr)(0, 1), 50);
    }
}

// A broken CGATS tag is an error, not an empty or partial result.
TEST(KvICCDataTools, ProfilingDataMalformedText)
{
    std::string text = CmykLab(1);
    const std::vector<std::string> broken = {text.substr(0, text.size() / 2),
                                             "CGATS.17\nBEGIN_DATA\n1 2 3\nEND_DATA\n",
                                             std::string("CGATS\0\x01\x02", 8)};
    for (const std::string& b : broken)
    {
        KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
        AddRaw(*p, 'targ', 'text', Bytes(b.begin(), b.end()));
        EXPECT_EQ(ErrorOf([&] { GetProfilingData(*p, 0, nullptr); }), 19u);
    }
    // A value that is no finite number in a block neither side keeps (XYZ beside the
    // Lab measurements, Lab beside the CMYK device values) is refused as the chart file's
    // reader refuses it, on both sides; it used to be read past.
    const std::string xyz = Cgats({"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A",
                                   "LAB_B", "XYZ_X", "XYZ_Y", "XYZ_Z"},
                                  {{0, 0, 0, 0, 90, 1, 2, 70, 76, 60},
                                   {0, 100, 0, 0, 48, 74, -3, 30, 17, 14}});
    for (const char* word : {"nan", "inf", "1e999"})
    {
        std::string t = xyz;
        t.replace(t.find(" 70 "), 4, std::string(" ") + word + " ");
        for (const long side : {0L, static_cast<long>(kKvProfilingMeasured)})
        {
            KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
            AddText(*p, 'targ', t);
            std::string message;
            EXPECT_EQ(ErrorOf([&] { GetProfilingData(*p, side, nullptr); }, &message), 19u)
                << word << " side " << side;
            EXPECT_NE(message.find(word), std::string::npos) << message;
        }
    }
    KvSmartPtr<KvICCProfile> sound = NewProfile('prtr', 'CMYK', 'Lab ');
    AddText(*sound, 'targ', xyz);
    EXPECT_EQ(GetProfilingData(*sound, kKvProfilingMeasured, nullptr).GetType(), KvSig("Lab "));
}

TEST(KvICCDataTools, CxFText)
{
    const std::string xml = "<?xml version=\"1.0\"?><cc:CxF>x</cc:CxF>";
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    EXPECT_TRUE(GetProfilingCxFDataStr(*p).isEmpty());

    // Any type but 'ZXML' is the text itself.
    AddRaw(*p, 'CxF ', 'text', Bytes(xml.begin(), xml.end()));
    EXPECT_EQ(Str(GetProfilingCxFDataStr(*p)), xml);

    // 'ZXML': the stream starts at the first 'x' byte; bytes before it are skipped.
    Bytes z = {0x00, 0x01, 0x02};
    const Bytes packed = Compress(xml);
    z.insert(z.end(), packed.begin(), packed.end());
    AddRaw(*p, 'CxF ', 'ZXML', z);
    EXPECT_EQ(Str(GetProfilingCxFDataStr(*p)), xml);

    // Without any 'x' byte there is no stream: empty text.
    AddRaw(*p, 'CxF ', 'ZXML', Bytes{0x01, 0x02, 0x03});
    EXPECT_TRUE(GetProfilingCxFDataStr(*p).isEmpty());
}

// A damaged or truncated stream, and one that would inflate beyond the limit, are
// errors; nothing is handed out half read.
// Without CGATS tags, flag 4 reads the profile's CxF data (first condition): device
// and measured side pair up by patch; any fault on that path gives no data.
TEST(KvICCDataTools, ProfilingDataFromCxF)
{
    const std::string xml = cxfsamples::FourPatches();
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    AddRaw(*p, 'CxF ', 'ZXML', Compress(xml));
    KvDataBase info;
    const KvMatrix device = GetProfilingData(*p, kKvProfilingCxFFallback, &info);
    const KvMatrix measured =
        GetProfilingData(*p, kKvProfilingCxFFallback | kKvProfilingMeasured, nullptr);
    EXPECT_EQ(device.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_EQ(measured.GetType(), static_cast<unsigned long>('Lab '));
    ASSERT_EQ(device.Width(), 4);
    ASSERT_EQ(measured.Width(), 4);
    EXPECT_DOUBLE_EQ(device(0, 1), 100.0); // cyan
    EXPECT_DOUBLE_EQ(measured(1, 1), -37.0);
    EXPECT_EQ(Str(info.GetString(KvString("SAMPLE_NAME/1"), KvString())), "cyan");
    EXPECT_EQ(Str(info.GetString(KvString("INSTRUMENTATION"), KvString())), "Maker, Spectro 1");
    // Not asked for: nothing.
    EXPECT_EQ(GetProfilingData(*p, 0, nullptr).Width(), 0);

    // A CGATS tag, when there is one, is the data; the CxF text is not looked at.
    KvSmartPtr<KvICCProfile> both = NewProfile('prtr', 'CMYK', 'Lab ');
    AddRaw(*both, 'CxF ', 'text', Bytes(xml.begin(), xml.end()));
    AddText(*both, 'targ',
            Cgats({"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K"}, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_EQ(GetProfilingData(*both, kKvProfilingCxFFallback, nullptr).Width(), 2);

    // Unreadable CxF data (no XML, an old version, a damaged stream): empty, no error.
    const std::string old = "<cc:CxF Version=\"2.0\"/>";
    const std::vector<std::pair<icTagTypeSignature, Bytes>> broken = {
        {'text', Bytes{'n', 'o'}},
        {'text', Bytes(old.begin(), old.end())},
        {'ZXML', Bytes{0x78, 0x9C, 0x01, 0x02}},
    };
    for (const auto& b : broken)
    {
        KvSmartPtr<KvICCProfile> q = NewProfile('prtr', 'CMYK', 'Lab ');
        AddRaw(*q, 'CxF ', b.first, b.second);
        KvDataBase untouched;
        EXPECT_EQ(GetProfilingData(*q, 6, &untouched).Width(), 0);
        EXPECT_EQ(untouched.GetCount(), 0);
    }
}

// A profile whose CxF data characterises a spot ink: the measured side is the spectra,
// the device side the tints of the ink and of black.
TEST(KvICCDataTools, ProfilingDataFromSpotInkCxF)
{
    const std::string xml =
        cxfsamples::SpotInkDocument(cxfsamples::ReflexBlueObjects(), cxfsamples::ReflexBlue());
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', '2CLR', 'Lab ');
    AddRaw(*p, 'CxF ', 'text', Bytes(xml.begin(), xml.end()));
    KvDataBase info;
    const KvMatrix device = GetProfilingData(*p, kKvProfilingCxFFallback, &info);
    const KvMatrix measured =
        GetProfilingData(*p, kKvProfilingCxFFallback | kKvProfilingMeasured, nullptr);
    EXPECT_EQ(device.GetType(), static_cast<unsigned long>('2CLR'));
    EXPECT_EQ(measured.GetType(), static_cast<unsigned long>('refl'));
    ASSERT_EQ(device.Width(), 4);
    ASSERT_EQ(measured.Width(), 4);
    EXPECT_DOUBLE_EQ(device(0, 1), 50.0);  // Reflex Blue at 50 % over the substrate
    EXPECT_DOUBLE_EQ(device(1, 3), 100.0); // over black
    EXPECT_EQ(Str(info.GetString(KvString("SPOT_ID/1"), KvString())), "Reflex Blue");
}

// The CxF reader takes a profile file for its CxF data; one without is error id 2.
TEST(KvICCDataTools, CxFReaderReadsProfiles)
{
    char dir[] = "/tmp/orvik-cxficc-XXXXXX";
    const std::string folder = mkdtemp(dir);
    const std::string withPath = folder + "/with.icc", withoutPath = folder + "/without.icc";
    KvSmartPtr<KvICCProfile> with = NewProfile('prtr', 'CMYK', 'Lab ');
    AddRaw(*with, 'CxF ', 'ZXML', Compress(cxfsamples::FourPatches()));
    with->WriteFile(KvFileSpec(KvString(withPath.c_str())), 2, true, true);
    NewProfile('prtr', 'CMYK', 'Lab ')
        ->WriteFile(KvFileSpec(KvString(withoutPath.c_str())), 2, true, true);

    KvFileSpec fileSpec(KvString(withPath.c_str()));
    fileSpec.SetType(kFileTypeICC);
    KvCxFReader reader;
    reader.LoadFile(fileSpec, true);
    EXPECT_EQ(reader.GetErrorID(), 0);
    EXPECT_TRUE(reader.IsValid());
    KvDataBase listed;
    listed.ReadFromString(reader.GetMeasConditions());
    EXPECT_EQ(Str(listed.GetIndexedName(0)), "0"); // read from the profile's text

    KvFileSpec none(KvString(withoutPath.c_str()));
    none.SetType(kFileTypeICC);
    reader.LoadFile(none, true);
    EXPECT_EQ(reader.GetErrorID(), 2);
    EXPECT_FALSE(reader.IsValid());
    std::filesystem::remove_all(folder);
}

TEST(KvICCDataTools, CxFTextBadStreams)
{
    const std::string xml(4000, 'a');
    const Bytes packed = Compress(xml);
    Bytes truncated(packed.begin(), packed.begin() + packed.size() / 2);
    Bytes damaged = packed;
    damaged[1] ^= 0x5A; // header check fails
    const Bytes bomb = Compress(std::string(kKvMaxCxFTextBytes + 1, ' '));
    ASSERT_LT(bomb.size(), 100000u);
    const Bytes atLimit = Compress(std::string(kKvMaxCxFTextBytes, ' '));

    for (const Bytes* b : std::vector<const Bytes*>{&truncated, &damaged, &bomb})
    {
        KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
        AddRaw(*p, 'CxF ', 'ZXML', *b);
        EXPECT_EQ(ErrorOf([&] { GetProfilingCxFDataStr(*p); }), 19u);
    }
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    AddRaw(*p, 'CxF ', 'ZXML', atLimit);
    EXPECT_EQ(GetProfilingCxFDataStr(*p).length(), kKvMaxCxFTextBytes);
}

TEST(KvICCDataTools, InfoDataBaseRoundTrip)
{
    KvDataBase db;
    db.SetString(KvString("Profiler/Name"), KvString("Press A"));
    db.SetDouble(KvString("Profiler/TAC"), 320.5);
    for (bool scramble : {false, true})
    {
        KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
        bool was = !scramble;
        const KvDataBase none = KvGetProfileInfoDB(*p, &was);
        EXPECT_EQ(none.GetCount(), 0);
        EXPECT_FALSE(was);

        KvSetProfileInfoDB(*p, db, scramble);
        const KvString stored = p->GetText('Info');
        // The saved text is the plain data base text only when not scrambled.
        EXPECT_EQ(stored.find(KvString("Press A")) >= 0, !scramble);
        was = !scramble;
        const KvDataBase back = KvGetProfileInfoDB(*p, &was);
        EXPECT_EQ(was, scramble);
        EXPECT_EQ(Str(back.WriteToString()), Str(db.WriteToString()));
        EXPECT_EQ(
            Str(KvGetProfileInfoDB(*p, nullptr).GetString(KvString("Profiler/Name"), KvString())),
            "Press A");
    }
}

// Colorants: table entries in range, fall-backs without a table, silence out of range.
TEST(KvICCDataTools, Colorants)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'CMYK', 'Lab ');
    // Without a table: the device space's primaries and channel names.
    const KvVector cyan = KvGetColorant(*p, 0, false);
    EXPECT_EQ(cyan.GetType(), static_cast<unsigned long>('CMYK'));
    EXPECT_DOUBLE_EQ(cyan[0], 100);
    EXPECT_DOUBLE_EQ(cyan[3], 0);
    EXPECT_EQ(Str(KvGetColorantName(*p, 3, false, 1)), "Black");
    EXPECT_EQ(KvGetColorant(*p, 4, false).GetDim(), 0);
    EXPECT_EQ(KvGetColorant(*p, 0, true).GetDim(), 0); // output side of a non-link
    EXPECT_TRUE(KvGetColorantName(*p, 0, true, 1).isEmpty());

    KvColorantTableTag* table = new KvColorantTableTag('clrt');
    table->SetColorantCount(2);
    table->SetColorantName(0, KvString("Orange"));
    table->SetColorantName(1, KvString("Green"));
    p->AddTag(table, true);
    KvSetColorant(*p, 0, KvVector(3, 'Lab ', 60.0, 50.0, 70.0), false);
    // An XYZ value is stored converted to the Lab PCS.
    KvSetColorant(*p, 1, KvVector(3, 'XYZ ', 96.42, 100.0, 82.49), false);
    KvSetColorantName(*p, 1, KvString("Violet"), false);
    // Out of range and negative: nothing happens, nothing is raised.
    KvSetColorant(*p, 2, KvVector(3, 'Lab ', 1.0, 2.0, 3.0), false);
    KvSetColorant(*p, -1, KvVector(3, 'Lab ', 1.0, 2.0, 3.0), false);
    KvSetColorantName(*p, 2, KvString("None"), false);

    const KvVector orange = KvGetColorant(*p, 0, false);
    EXPECT_EQ(orange.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(orange[0], 60, 0.01);
    EXPECT_NEAR(orange[2], 70, 0.01);
    const KvVector white = KvGetColorant(*p, 1, false);
    EXPECT_NEAR(white[0], 100, 0.01);
    EXPECT_NEAR(white[1], 0, 0.01);
    EXPECT_EQ(Str(KvGetColorantName(*p, 0, false, 1)), "Orange");
    EXPECT_EQ(Str(KvGetColorantName(*p, 1, false, 1)), "Violet");
    EXPECT_TRUE(KvGetColorantName(*p, 2, false, 1).isEmpty()); // index == count
    EXPECT_TRUE(KvGetColorantName(*p, -1, false, 1).isEmpty());
    EXPECT_EQ(KvGetColorant(*p, 2, false).GetDim(), 0);

    // A device link keeps its output colorants in 'clot', in Lab whatever its PCS field.
    KvSmartPtr<KvICCProfile> link = NewProfile('link', 'RGB ', 'CMYK');
    EXPECT_DOUBLE_EQ(KvGetColorant(*link, 1, true)[1], 100); // magenta of the output space
    EXPECT_EQ(Str(KvGetColorantName(*link, 0, true, 1)), "Cyan");
    KvColorantTableTag* clot = new KvColorantTableTag('clot');
    clot->SetColorantCount(1);
    link->AddTag(clot, true);
    KvSetColorant(*link, 0, KvVector(3, 'Lab ', 30.0, 10.0, -20.0), true);
    const KvVector out = KvGetColorant(*link, 0, true);
    EXPECT_EQ(out.GetType(), static_cast<unsigned long>('Lab '));
    EXPECT_NEAR(out[2], -20, 0.01);
    EXPECT_EQ(KvGetColorant(*link, 1, true).GetDim(), 0);
}

// The ink list of a profile's device space (or of a link's output space).
TEST(KvICCDataTools, InkColorSpaceOfAProfile)
{
    const auto names = [](const InkColorSpace& s)
    {
        std::string r;
        for (int i = 0; i < s.GetDim(); ++i)
            r += (i ? "," : "") + Str(s.GetInkName(i));
        return r;
    };
    const struct
    {
        unsigned long cls, dcs, pcs;
        bool outputSide;
        const char* inks;
    } cases[] = {
        {'prtr', 'CMYK', 'Lab ', false, "Cyan,Magenta,Yellow,Black"},
        {'prtr', 'CMYK', 'Lab ', true, "Cyan,Magenta,Yellow,Black"}, // not a link
        {'mntr', 'RGB ', 'XYZ ', false, "RGB_R,RGB_G,RGB_B"},
        {'prtr', 'GRAY', 'Lab ', false, "Black"},
        {'link', 'RGB ', 'GRAY', true, "Black"},
        {'link', 'RGB ', 'GRAY', false, "RGB_R,RGB_G,RGB_B"},
        {'prtr', '6CLR', 'Lab ', false, ""}, // multi-colour without a table
        {'abst', 'Lab ', 'Lab ', false, ""},
    };
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfile> p = NewProfile(c.cls, c.dcs, c.pcs);
        EXPECT_EQ(names(KvGetInkColorSpace(*p, c.outputSide, false)), c.inks)
            << c.cls << " " << c.dcs << " " << c.outputSide;
    }
    EXPECT_EQ(KvGetInkColorSpace(*NewProfile('prtr', 'CMYK', 'Lab '), false, true).GetType(),
              static_cast<unsigned long>('CMYK'));
    // Other spaces are error 10 when strict.
    EXPECT_EQ(ErrorOf([] { KvGetInkColorSpace(*NewProfile('abst', 'Lab ', 'Lab '), false, true); }),
              10u);
    EXPECT_EQ(ErrorOf([] { KvGetInkColorSpace(*NewProfile('prtr', 'CMY ', 'Lab '), false, true); }),
              10u);

    // A multi-colour space takes the colorant table's names in table order; a link's
    // output side its 'clot'.
    KvSmartPtr<KvICCProfile> hexa = NewProfile('prtr', '3CLR', 'Lab ');
    KvColorantTableTag* table = new KvColorantTableTag('clrt');
    table->SetColorantCount(3);
    table->SetColorantName(0, KvString("Orange"));
    table->SetColorantName(1, KvString("Cyan"));
    table->SetColorantName(2, KvString("Green"));
    hexa->AddTag(table, true);
    EXPECT_EQ(names(KvGetInkColorSpace(*hexa, false, true)), "Orange,Cyan,Green");
    KvSmartPtr<KvICCProfile> link = NewProfile('link', 'RGB ', '2CLR');
    KvColorantTableTag* clot = new KvColorantTableTag('clot');
    clot->SetColorantCount(2);
    clot->SetColorantName(0, KvString("Red"));
    clot->SetColorantName(1, KvString("Blue"));
    link->AddTag(clot, true);
    EXPECT_EQ(names(KvGetInkColorSpace(*link, true, true)), "Red,Blue");
}

// The grey tone curve: 256 relative positions from the device black to white.
TEST(KvICCDataTools, GreyToneCurve)
{
    KvSmartPtr<KvICCProfile> p = NewProfile('prtr', 'GRAY', 'Lab ');
    KvCalcProfilekTRC(*p, nullptr); // no transform: nothing happens
    EXPECT_EQ(p->GetTag('kTRC', false), nullptr);

    KvSmartPtr<KvTrafo> gray(new KvDefaultColorTrafo('GRAY', 'Lab '), true);
    KvCalcProfilekTRC(*p, gray.Get());
    KvICCTag* tag = p->GetTag('kTRC', true);
    ASSERT_NE(tag, nullptr);
    unsigned long size = 0;
    const unsigned char* d = tag->GetData(size, kBigEndian);
    ASSERT_EQ(size, 4u + 2u * 256u);
    EXPECT_EQ(Get32(d), 256u);
    // Grey 0 is white and 100 black, so position 0 maps to L* 0 (0) and the last to
    // white (1); values rise steadily in between.
    EXPECT_EQ(Get16(d + 4), 0u);
    EXPECT_EQ(Get16(d + 4 + 2 * 255), 65535u);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(Get16(d + 4 + 2 * i), Get16(d + 4 + 2 * (i - 1))) << i;
}

// Without a transform given, the profile's own device-to-PCS transform; a profile
// without one is left as it is.
TEST(KvICCDataTools, GreyToneCurveOfTheProfile)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->ReadFile(KvFileSpec(KvString(TestData("icc/Gray.icc").c_str())), KvICCProfileBasic::kReadAll);
    KvCalcProfilekTRC(*p, nullptr);
    KvICCTag* tag = p->GetTag('kTRC', true);
    ASSERT_NE(tag, nullptr);
    unsigned long size = 0;
    const unsigned char* d = tag->GetData(size, kBigEndian);
    ASSERT_EQ(size, 4u + 2u * 256u);
    EXPECT_EQ(Get16(d + 4), 0u);
    EXPECT_EQ(Get16(d + 4 + 2 * 255), 65535u);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(Get16(d + 4 + 2 * i), Get16(d + 4 + 2 * (i - 1))) << i;

    KvSmartPtr<KvICCProfile> bare = NewProfile('prtr', 'CMYK', 'Lab ');
    KvCalcProfilekTRC(*bare, nullptr);
    EXPECT_EQ(bare->GetTag('kTRC', false), nullptr);
}

// The white scaling of an absolute join (rendering code 19).
TEST(KvICCDataTools, SourceToDestinationWhite)
{
    KvSmartPtr<KvICCProfile> src = NewProfile('prtr', 'CMYK', 'Lab ');
    src->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 80.0, 90.0, 70.0));
    KvSmartPtr<KvICCProfile> larger = NewProfile('scnr', 'RGB ', 'XYZ ');
    larger->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.0, 99.0, 84.0));
    KvSmartPtr<KvICCProfile> mixed = NewProfile('abst', 'Lab ', 'Lab ');
    mixed->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 88.0, 72.0, 77.0));

    const struct
    {
        KvICCProfile* dst;
        double factor;
    } cases[] = {{larger.Get(), 99.0 / 90.0}, {mixed.Get(), 72.0 / 90.0}};
    for (const auto& c : cases)
    {
        KvSmartPtr<KvTrafo> t(CalcSrcToDstPCS(*src, *c.dst, 19), true);
        ASSERT_FALSE(t.IsNull());
        const KvVector out = t->Transform(KvVector(3, 'XYZ ', 80.0, 90.0, 70.0));
        EXPECT_NEAR(out[0], 80.0 * c.factor, 0.01);
        EXPECT_NEAR(out[1], 90.0 * c.factor, 0.01);
        EXPECT_NEAR(out[2], 70.0 * c.factor, 0.01);
        // Any colour is scaled by the same factor.
        EXPECT_NEAR(t->Transform(KvVector(3, 'XYZ ', 10.0, 20.0, 30.0))[2], 30.0 * c.factor, 0.01);
    }
    // Other intents and non-CIE connection spaces give none.
    KvSmartPtr<KvICCProfile> link = NewProfile('link', 'RGB ', 'CMYK');
    for (int intent : {0, 1, 3, 20})
        EXPECT_EQ(CalcSrcToDstPCS(*src, *larger, intent), nullptr) << intent;
    EXPECT_EQ(CalcSrcToDstPCS(*src, *link, 19), nullptr);
    EXPECT_EQ(CalcSrcToDstPCS(*link, *larger, 19), nullptr);
    // A source white without positive XYZ cannot be scaled.
    src->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 0.0, 90.0, 70.0));
    EXPECT_EQ(ErrorOf([&] { KvSmartPtr<KvTrafo> t(CalcSrcToDstPCS(*src, *larger, 19), true); }),
              31u);
}

namespace
{
// A matrix/TRC RGB profile with the D50 colorants of sRGB (red X rounded down so that
// the colorants add up to D50 exactly), the given media white and the same pure gamma
// on every channel.
KvSmartPtr<KvICCProfile> NewRGBDevice(unsigned long cls, const KvVector& white, double gamma)
{
    KvSmartPtr<KvICCProfile> p = NewProfile(cls, 'RGB ', 'XYZ ');
    p->AddColorantTag('wtpt', white);
    p->AddColorantTag('rXYZ', KvVector(3, 'XYZ ', 43.60, 22.25, 1.39));
    p->AddColorantTag('gXYZ', KvVector(3, 'XYZ ', 38.51, 71.69, 9.71));
    p->AddColorantTag('bXYZ', KvVector(3, 'XYZ ', 14.31, 6.06, 71.39));
    for (icTagSignature sig : {'rTRC', 'gTRC', 'bTRC'})
        p->AddCurveTag(sig, KvVector(1, 0, gamma));
    return p;
}
} // namespace

// For printer and monitor destinations the source white is scaled along its ray until
// the destination's absolute device values reach the border of the band: 2 % of the
// range for a monitor, 1/255 for a printer.
TEST(KvICCDataTools, SourceWhiteScaledToTheDeviceBorder)
{
    const KvVector d50(3, 'XYZ ', 96.42, 100.0, 82.49);
    KvSmartPtr<KvICCProfile> src = NewProfile('prtr', 'CMYK', 'Lab ');
    src->AddColorantTag('wtpt', d50 * 0.5);
    const struct
    {
        unsigned long cls;
        double whiteScale; // destination media white in units of D50
        double gamma;
        double factor; // b = a * factor
    } cases[] = {
        // A linear monitor reaches 0.98 on every channel at 0.98 D50.
        {'mntr', 1.0, 1.0, 0.98 / 0.5},
        // A monitor's white is D50 whatever its media white says.
        {'mntr', 0.8, 1.0, 0.98 / 0.5},
        // With gamma 2.2 the device value 0.98 is Y = 0.98^2.2.
        {'mntr', 1.0, 2.2, std::pow(0.98, 2.2) / 0.5},
        // A printer goes up to 254/255 of its absolute white.
        {'prtr', 1.0, 1.0, 254.0 / 255.0 / 0.5},
        {'prtr', 0.8, 1.0, 0.8 * 254.0 / 255.0 / 0.5},
    };
    for (const auto& c : cases)
    {
        KvSmartPtr<KvICCProfile> dst = NewRGBDevice(c.cls, d50 * c.whiteScale, c.gamma);
        KvSmartPtr<KvTrafo> t(CalcSrcToDstPCS(*src, *dst, 19), true);
        ASSERT_FALSE(t.IsNull());
        const KvVector b = t->Transform(d50 * 0.5);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(b[i], 0.5 * d50[i] * c.factor, 1e-3)
                << c.cls << " " << c.whiteScale << " " << c.gamma << " " << i;
    }

    // A white off the grey axis stops where its first channel reaches the border; the
    // others stay inside.
    src->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 40.0, 50.0, 30.0));
    KvSmartPtr<KvICCProfile> monitor = NewRGBDevice('mntr', d50, 1.0);
    KvSmartPtr<KvTrafo> t(CalcSrcToDstPCS(*src, *monitor, 19), true);
    const KvVector b = t->Transform(KvVector(3, 'XYZ ', 40.0, 50.0, 30.0));
    EXPECT_NEAR(b[0] / 40.0, b[1] / 50.0, 1e-9);
    EXPECT_NEAR(b[2] / 30.0, b[1] / 50.0, 1e-9);
    KvSmartPtr<KvTrafo> toDevice(monitor->NewPCS2DCSTrafo(3, -3, nullptr), true);
    const KvVector rgb = toDevice->Transform(b);
    // Device RGB runs over 0..255.
    const double top = std::max(rgb[0], std::max(rgb[1], rgb[2]));
    EXPECT_NEAR(top, 0.98 * 255.0, 0.01);
    EXPECT_GT(std::min(rgb[0], std::min(rgb[1], rgb[2])), 0.02 * 255.0);
}

namespace
{
// A private HOME (so the user profile folder is a temporary one); put back afterwards.
class KvSaveProfileSpecTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvik-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fHome = pattern;
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
        {
            const char* value = std::getenv(name);
            fSaved.emplace_back(name, value != nullptr, value ? value : "");
            unsetenv(name);
        }
        setenv("HOME", fHome.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, had, value] : fSaved)
            if (had)
                setenv(name.c_str(), value.c_str(), 1);
            else
                unsetenv(name.c_str());
        std::filesystem::remove_all(fHome);
    }

    std::string fHome;
    std::vector<std::tuple<std::string, bool, std::string>> fSaved;
};
} // namespace

TEST_F(KvSaveProfileSpecTest, BareNameLandsInAProfileFolder)
{
    KvFileSpec local(KvString("Press A.icc"), kFolderLocalProfiles);
    const std::string expected = KvSystem::FileIsWritable(local)
                                     ? Str(local.GetFullName())
                                     : Str(KvMacGetPath(kFolderUserProfiles)) + "/Press A.icc";
    for (KvFolderType folder : {kFolderNone, kFolderProfiles})
    {
        bool exists = true;
        const KvFileSpec fileSpec = GetSaveICCProfileSpec(KvString("Press A.icc"), folder, &exists);
        EXPECT_EQ(Str(fileSpec.GetFullName()), expected);
        EXPECT_EQ(fileSpec.GetType(), kFileTypeICC);
        EXPECT_FALSE(exists);
    }
    // An explicit folder is taken as it is; the file kind stays ICC and an existing
    // file is reported.
    const std::string user = Str(KvMacGetPath(kFolderUserProfiles));
    WriteAll(user + "/Press B.icc", Bytes(4, 0));
    bool exists = false;
    const KvFileSpec b =
        GetSaveICCProfileSpec(KvString("Press B.icc"), kFolderUserProfiles, &exists);
    EXPECT_EQ(Str(b.GetFullName()), user + "/Press B.icc");
    EXPECT_TRUE(exists);
    EXPECT_EQ(GetSaveICCProfileSpec(KvString("Press C"), kFolderUserProfiles, nullptr).GetType(),
              kFileTypeICC);
}

// Names from presets, files or callers stay inside the profile folder.
TEST_F(KvSaveProfileSpecTest, OnlyPlainFileNames)
{
    const std::string tooLong(kKvMaxProfileFileName + 1, 'a');
    const std::vector<std::string> bad = {"",
                                          ".",
                                          "..",
                                          "../escape.icc",
                                          "/etc/cron.d/x.icc",
                                          "sub/name.icc",
                                          "back\\slash.icc",
                                          "tab\tname.icc",
                                          "line\nname.icc",
                                          std::string("nul\0name.icc", 12),
                                          "del\x7fname.icc",
                                          tooLong};
    for (const std::string& name : bad)
        for (KvFolderType folder : {kFolderNone, kFolderUserProfiles})
            EXPECT_EQ(ErrorOf(
                          [&]
                          {
                              GetSaveICCProfileSpec(
                                  KvString(name.c_str(), static_cast<long>(name.size())), folder,
                                  nullptr);
                          }),
                      3u)
                << name;
    // Dots inside a name and names of the largest length are fine.
    const std::string longest(kKvMaxProfileFileName - 4, 'b');
    EXPECT_EQ(ErrorOf(
                  [&]
                  {
                      GetSaveICCProfileSpec(KvString("v1..2 Press.icc"), kFolderUserProfiles,
                                            nullptr);
                      GetSaveICCProfileSpec(KvString((longest + ".icc").c_str()),
                                            kFolderUserProfiles, nullptr);
                  }),
              0u);
}

// A folder where the file cannot be written is error 18.
TEST_F(KvSaveProfileSpecTest, UnwritableTarget)
{
    const std::string user = Str(KvMacGetPath(kFolderUserProfiles));
    std::filesystem::create_directory(user + "/Locked.icc");
    EXPECT_EQ(
        ErrorOf([]
                { GetSaveICCProfileSpec(KvString("Locked.icc"), kFolderUserProfiles, nullptr); }),
        18u);
}

} // namespace file_KvICCDataToolsTest
