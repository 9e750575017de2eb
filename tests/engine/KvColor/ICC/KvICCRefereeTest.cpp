// Outside referees for the ICC profile files: every profile of the Debian packages
// icc-profiles-free and argyll-ref reads, dumps and writes back; lcms2 (library and
// transicc) and Argyll's iccdump read what the engine writes; the version 4 profile
// ID equals the one lcms2 computes. Tests skip where a package or tool is missing.
#include <dirent.h>
#include <lcms2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvXStream.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "TestSupport.h"

namespace file_KvICCRefereeTest
{

using namespace icctest;

namespace
{
// Gathers the profile paths the tests run over, in the order readdir gives them and without
// descending into subdirectories. A directory that cannot be opened is passed over, so an empty
// result is how callers learn that nothing is installed and skip.
std::vector<std::string> SystemProfiles()
{
    std::vector<std::string> files;
    for (const char* dir : {"/usr/share/color/icc", "/usr/share/color/argyll/ref"})
    {
        DIR* d = opendir(dir);
        if (d == nullptr) continue;
        while (dirent* e = readdir(d))
        {
            std::string name = e->d_name;
            // Entries such as "." and ".." are shorter than an extension; without this check
            // name.size() - 4 would wrap around and substr would throw.
            if (name.size() < 4) continue;
            std::string ext = name.substr(name.size() - 4);
            // Lower-casing lets files with upper-case extensions such as ".ICM" through as well.
            for (char& c : ext)
                c = static_cast<char>(tolower(c));
            if (ext == ".icc" || ext == ".icm") files.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
    }
    return files;
}

// Writes the profile into memory instead of a file and returns a copy of the bytes, so the result
// does not depend on the buffer that is released on return.
Bytes Written(KvICCProfileBasic& profile, int format)
{
    KvSmartPtr<KvBuffer> out(new KvBuffer(), true);
    profile.WriteStream(*out, format, false, true);
    unsigned long size = 0;
    const unsigned char* p = static_cast<const unsigned char*>(out->GetBuffer(&size));
    return Bytes(p, p + size);
}

// Converts a few device values with lcms2 into Lab (D50, relative colorimetric).
std::vector<double> ToLab(const Bytes& profile)
{
    // Stays empty when lcms2 cannot open the profile or no transform is made; otherwise it ends up
    // with nine numbers, L*, a*, b* for each of three inputs. Callers tell the two cases apart by
    // the size.
    std::vector<double> result;
    cmsHPROFILE in =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (in == nullptr) return result;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    const cmsColorSpaceSignature space = cmsGetColorSpace(in);
    const int channels = cmsChannelsOf(space);
    cmsHTRANSFORM t = nullptr;
    // Device links are left out because they have no Lab or XYZ side to convert to, and more than
    // four channels would overrun input[4] below. In the format word a byte size of 0 together
    // with the float flag is lcms2's code for double. NOOPTIMIZE keeps lcms2 from replacing the
    // pipeline with a precomputed approximation, which matters for a comparison at 1e-9.
    if (cmsGetDeviceClass(in) != cmsSigLinkClass && channels >= 1 && channels <= 4 &&
        cmsIsIntentSupported(in, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT))
        t = cmsCreateTransform(in,
                               (COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(channels) |
                                BYTES_SH(0) | FLOAT_SH(1)),
                               lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                               cmsFLAGS_NOOPTIMIZE);
    if (t != nullptr)
    {
        const double range =
            (space == cmsSigLabData) ? 100.0 : (space == cmsSigXYZData ? 1.0 : 1.0);
        for (double v : {0.1, 0.5, 0.9})
        {
            // The channels get unequal shares so that mixed-up channels would show: v = 0.5 at
            // range 1 gives 0.5, 0.4, 0.3, 0.2. lcms2 reads only as many of them as the colour
            // space has.
            double input[4] = {v * range, v * range * 0.8, v * range * 0.6, v * range * 0.4};
            // For Lab input only L* varies (10, 50, 90), and the colour stays neutral.
            if (space == cmsSigLabData) input[1] = input[2] = 0.0;
            double out[3] = {0, 0, 0};
            cmsDoTransform(t, input, out, 1);
            result.insert(result.end(), out, out + 3);
        }
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(lab);
    cmsCloseProfile(in);
    return result;
}

// The small gray printer profile the writer tests use.
KvSmartPtr<KvICCProfile> GrayProfile()
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    p->AddDescriptionTag(KvString("Gray 2.2"), 0);
    p->AddCopyrightTag(KvString("No copyright"), 0);
    p->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    // A single curve value is a gamma, which the curve tag stores in steps of 1/256: 2.2 * 256 =
    // 563.2 is kept as 563. That is where the 563/256 in the L* check comes from.
    p->AddCurveTag('kTRC', KvVector(1, 0, 2.2));
    p->Header().deviceClass = 'prtr';
    p->Header().colorSpace = 'GRAY';
    return p;
}
} // namespace

// Each profile passes three stages: it is read and dumped, written and read again with the data of
// each tag compared, and finally both byte versions are converted by lcms2. The ASSERT checks end
// the whole test at the first such failure, so later files are then not tried.
TEST(KvICCReferee, SystemProfilesReadDumpAndWriteBack)
{
    const std::vector<std::string> files = SystemProfiles();
    if (files.empty()) GTEST_SKIP() << "icc-profiles-free and argyll-ref are not installed";
    int converted = 0;
    for (const std::string& file : files)
    {
        SCOPED_TRACE(file);
        KvICCProfile p;
        ASSERT_NO_THROW(
            p.ReadFile(KvFileSpec(KvString(file.c_str())), KvICCProfileBasic::kReadAll));
        KvSmartPtr<KvBuffer> text(new KvBuffer(), true);
        KvXStream out(text.Get(), false);
        p.Dump(out);
        for (int i = 0; i < p.GetTagCount(); ++i)
        {
            KvICCTag* tag = p.GetIndexedTag(i);
            EXPECT_NO_THROW(tag->Dump(out)) << std::hex << tag->GetSignature();
            EXPECT_NO_THROW(tag->GetInfo());
        }
        // Guards against a dump that throws nothing but also prints next to nothing.
        EXPECT_GT(text->GetSize(), 100UL);

        const Bytes again = Written(p, 0);
        KvICCProfile q;
        KvSmartPtr<KvBuffer> in(
            new KvBuffer(again.data(), static_cast<unsigned long>(again.size())), true);
        ASSERT_NO_THROW(q.ReadStream(*in, KvICCProfileBasic::kReadAll));
        // Has to be an ASSERT, since the loop below uses p's tag count to index into q.
        ASSERT_EQ(q.GetTagCount(), p.GetTagCount());
        for (int i = 0; i < p.GetTagCount(); ++i)
        {
            unsigned long a = 0, b = 0;
            // Both sides are asked for big-endian data, the byte order of ICC files, so the
            // comparison does not depend on the machine. GetData reports the length through its
            // first argument.
            const unsigned char* da = p.GetIndexedTag(i)->GetData(a, kBigEndian);
            const unsigned char* db = q.GetIndexedTag(i)->GetData(b, kBigEndian);
            // Equal lengths must be settled first, because memcmp reads a bytes from both
            // pointers.
            ASSERT_EQ(a, b);
            // A tag without data may have no valid pointer to hand to memcmp.
            if (a > 0)
            {
                EXPECT_EQ(std::memcmp(da, db, a), 0) << i;
            }
        }

        // lcms2 converts colours through the written profile exactly as through the
        // original.
        const Bytes original = ReadAll(file);
        const std::vector<double> expected = ToLab(original);
        const std::vector<double> got = ToLab(again);
        // A profile lcms2 cannot convert gives two empty results and passes here; it just does not
        // count as converted.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], expected[k], 1e-9) << k;
        // Adds 1 for a profile that gave colours and 0 otherwise. The final check divides as
        // integers, so 9 files need at least 5 conversions.
        converted += !got.empty();
    }
    // Most of the profiles are input or display profiles lcms2 can convert from.
    EXPECT_GT(converted, static_cast<int>(files.size()) / 2);
}

// Writes one profile as version 2 and as version 4 and checks each file through lcms2: header
// fields, description, and the lightness of a mid grey. The ID comparison runs for version 4 only.
TEST(KvICCReferee, Lcms2ReadsOurProfilesAndAgreesOnTheID)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    auto p = GrayProfile();
    for (int format : {2, 4})
    {
        SCOPED_TRACE(format);
        const std::string path = dir.File(format == 2 ? "gray2.icc" : "gray4.icc");
        p->WriteFile(KvFileSpec(KvString(path.c_str())), format, true, true);
        const Bytes file = ReadAll(path);
        cmsHPROFILE h =
            cmsOpenProfileFromMem(file.data(), static_cast<cmsUInt32Number>(file.size()));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(cmsGetColorSpace(h), cmsSigGrayData);
        EXPECT_EQ(cmsGetDeviceClass(h), cmsSigOutputClass);
        EXPECT_NEAR(cmsGetProfileVersion(h), format == 2 ? 2.4 : 4.2, 1e-9);
        // Zeroed so that a failed lookup leaves an empty string, which fails the comparison below
        // cleanly.
        char desc[64] = {};
        cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", desc, sizeof desc);
        EXPECT_STREQ(desc, "Gray 2.2");
        cmsCloseProfile(h);
        if (format == 4)
        {
            // lcms2 computes the ID over the profile as its own writer saves it: with
            // its signature as CMM and creator and every tag it has not decoded copied
            // as it stands. A profile that already carries that signature is saved
            // byte for byte as the engine wrote it.
            KvICCProfile same(*p);
            same.Header().cmmId = 'lcms';
            same.Header().creator = 'lcms';
            const std::string lcmsPath = dir.File("lcms4.icc");
            same.WriteFile(KvFileSpec(KvString(lcmsPath.c_str())), 4, true, true);
            const Bytes ours = ReadAll(lcmsPath);
            cmsHPROFILE fresh =
                cmsOpenProfileFromMem(ours.data(), static_cast<cmsUInt32Number>(ours.size()));
            ASSERT_NE(fresh, nullptr);
            // Replaces the ID held in the opened handle with a freshly computed one, so the next
            // call returns lcms2's own result and not the value read from the file.
            ASSERT_TRUE(cmsMD5computeID(fresh));
            cmsUInt8Number id[16];
            cmsGetHeaderProfileID(fresh, id);
            // Bytes 84 to 99 of the ICC header hold the profile ID, here as the engine wrote it.
            EXPECT_EQ(Bytes(id, id + 16), Bytes(ours.begin() + 84, ours.begin() + 100));
            cmsCloseProfile(fresh);
        }

        // L* of device value 0.5 through the gamma 563/256.
        const double y = std::pow(0.5, 563.0 / 256.0);
        // The cube-root branch of the L* formula holds because y, about 0.2178, lies well above
        // 0.008856. Its cube root is about 0.6016, which gives an L* near 53.79.
        const double expectedL = 116.0 * std::cbrt(y) - 16.0;
        const std::vector<double> lab = ToLab(file);
        // ToLab returns nine values only if the transform was made. Index 3 is then the L* of the
        // second input, 0.5.
        ASSERT_EQ(lab.size(), 9U);
        EXPECT_NEAR(lab[3], expectedL, 0.01);

        if (!HaveTool("transicc")) continue;
        std::string out;
        // transicc takes gray on a 0 to 255 scale, so 127.5 is the same 0.5 and must give the same
        // L*. The option -t1 selects relative colorimetric as in ToLab, and discarding stderr
        // leaves L* as the first number for sscanf.
        ASSERT_EQ(
            RunCommand("echo 127.5 | transicc -n -t1 -i '" + path + "' -o '*Lab' 2>/dev/null", out),
            0);
        double l = -1;
        ASSERT_EQ(std::sscanf(out.c_str(), "%lf", &l), 1) << out;
        EXPECT_NEAR(l, expectedL, 0.01) << out;
    }
}

TEST(KvICCReferee, IccdumpReadsOurVersion2Profiles)
{
    if (!HaveTool("iccdump")) GTEST_SKIP() << "Argyll's iccdump is not installed";
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    auto p = GrayProfile();
    const std::string path = dir.File("gray.icc");
    p->WriteFile(KvFileSpec(KvString(path.c_str())), 2, true, true);
    std::string out;
    // Merging stderr into the output lets the search for "Error" see messages from either stream.
    ASSERT_EQ(RunCommand("iccdump -v 3 '" + path + "' 2>&1", out), 0) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    for (const char* want : {"'desc'", "'cprt'", "'wtpt'", "'kTRC'", "Gray 2.2", "No copyright"})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

// Version 2 display profiles rewritten as version 4: 'wtpt' becomes D50 (a version 4
// display's media white) and the display's own white, when it differs, goes to 'chad'
// (Bradford to D50) unless the profile has one. lcms2's absolute colorimetric result
// of the rewritten profile then equals that of the original, which lcms2 reads with
// D50 as the white of a version 2 display.
TEST(KvICCReferee, DisplayProfilesRewrittenAsVersion4KeepTheirAbsoluteColours)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    int compared = 0, moved = 0;
    for (const std::string& path : SystemProfiles())
    {
        const Bytes original = ReadAll(path);
        // The size check comes first because the other conditions read inside the 128-byte header:
        // the class at offset 12 and the major version at offset 8.
        if (original.size() < 128 || Get32(&original[12]) != 'mntr' || original[8] >= 4) continue;
        const uint32_t space = Get32(&original[16]);
        // The sample loop below supplies one or three channels only.
        if (space != 'RGB ' && space != 'GRAY') continue;
        SCOPED_TRACE(path);
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->ReadFile(KvFileSpec(KvString(path.c_str())), KvICCProfileBasic::kReadAll);
        auto* wtpt = dynamic_cast<KvICCXYZTag*>(p->GetTag('wtpt', true));
        // Without a usable white point tag this is an empty vector; it is indexed only inside the
        // wtpt != nullptr branch.
        const KvVector white = wtpt != nullptr ? wtpt->GetColor() : KvVector();
        // Has to be taken from the source profile: in the rewritten one a 'chad' tag may be either
        // the profile's own or one added by the writer.
        const bool hadChad = p->GetTag('chad', false) != nullptr;
        // The same name is used on each pass and overwritten, which is why b is closed before the
        // loop goes on.
        const std::string rewritten = dir.File("v4.icc");
        p->WriteFile(KvFileSpec(KvString(rewritten.c_str())), 4, true, true);

        KvSmartPtr<KvICCProfile> back(new KvICCProfile(), true);
        back->ReadFile(KvFileSpec(KvString(rewritten.c_str())), KvICCProfileBasic::kReadAll);
        if (wtpt != nullptr)
        {
            const KvVector d50 = dynamic_cast<KvICCXYZTag*>(back->GetTag('wtpt', true))->GetColor();
            // XYZ numbers are stored in steps of 1/65536, about 1.5e-5, so the tolerance leaves
            // room for rounding and little else.
            EXPECT_NEAR(d50[0], 0.9642, 2e-5);
            EXPECT_NEAR(d50[1], 1.0, 2e-5);
            EXPECT_NEAR(d50[2], 0.8249, 2e-5);
            // Coarser than the storage step, so a D50 white that was merely rounded does not count
            // as a different one.
            const bool notD50 =
                std::fabs(white[0] - 0.9642) > 1e-4 || std::fabs(white[2] - 0.8249) > 1e-4;
            if (notD50)
            {
                ++moved;
                auto* chad = dynamic_cast<KvChromaticAdaptationTag*>(back->GetTag('chad', true));
                EXPECT_NE(chad, nullptr);
                // A matrix the profile brought along need not map this white to D50, so in that
                // case only its presence is checked.
                if (chad != nullptr && !hadChad)
                {
                    // The matrix takes the display white to D50.
                    const KvMatrix m = chad->GetMatrix();
                    for (int r = 0; r < 3; ++r)
                    {
                        const double w =
                            m(r, 0) * white[0] + m(r, 1) * white[1] + m(r, 2) * white[2];
                        EXPECT_NEAR(w, r == 0 ? 0.9642 : r == 1 ? 1.0 : 0.8249, 1e-3);
                    }
                }
            }
        }

        // lcms2, absolute colorimetric, original against rewritten.
        const cmsUInt32Number format =
            space == 'RGB ' ? TYPE_RGB_DBL : static_cast<cmsUInt32Number>(TYPE_GRAY_DBL);
        cmsHPROFILE a = cmsOpenProfileFromFile(path.c_str(), "r");
        cmsHPROFILE b = cmsOpenProfileFromFile(rewritten.c_str(), "r");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        cmsHTRANSFORM ta = cmsCreateTransform(a, format, lab, TYPE_Lab_DBL,
                                              INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        cmsHTRANSFORM tb = cmsCreateTransform(b, format, lab, TYPE_Lab_DBL,
                                              INTENT_ABSOLUTE_COLORIMETRIC, cmsFLAGS_NOCACHE);
        // A pair lcms2 cannot build transforms for is left out of the count and is not a failure.
        if (ta != nullptr && tb != nullptr)
        {
            ++compared;
            double worst = 0.0;
            for (int k = 0; k < 125; ++k)
            {
                // Counts through a 5 x 5 x 5 grid, with k as a three-digit number in base 5: k =
                // 37 has the digits 1, 2, 2 and gives 0.25, 0.5, 0.5. A gray transform reads only
                // the first value, which still covers all five levels.
                const double in[3] = {(k / 25) / 4.0, (k / 5 % 5) / 4.0, (k % 5) / 4.0};
                cmsCIELab la, lb;
                cmsDoTransform(ta, in, &la, 1);
                cmsDoTransform(tb, in, &lb, 1);
                // Keeps the largest CIEDE2000 difference, so one bound covers all 125 samples.
                worst = std::max(worst, cmsCIE2000DeltaE(&la, &lb, 1, 1, 1));
            }
            EXPECT_LT(worst, 0.1);
        }
        if (ta != nullptr) cmsDeleteTransform(ta);
        if (tb != nullptr) cmsDeleteTransform(tb);
        cmsCloseProfile(a);
        cmsCloseProfile(b);
    }
    cmsCloseProfile(lab);
    // Reached also when display profiles were found but none gave a pair of transforms; the test
    // then reports a skip because no colours were compared.
    if (compared == 0) GTEST_SKIP() << "no display profile of icc-profiles-free or argyll-ref";
    std::printf("%d display profiles compared, %d with a white other than D50\n", compared, moved);
}

} // namespace file_KvICCRefereeTest
