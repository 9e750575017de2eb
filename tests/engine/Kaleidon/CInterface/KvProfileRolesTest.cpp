// What kind of profile may stand in a role: where a profile stands for the colours of a
// device (a side of a link, a printer's reference, a model of a chart), a device link,
// whose output is device values, is refused by name on every road; where a link is
// meant (a preview of it) it passes.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/Kaleidon/QuillPrinterFixtures.h"
#include "support/TestPaths.h"

namespace file_KvProfileRolesTest
{

namespace
{

const std::string kDisplay = TestData("icc/compatibleWithAdobeRGB1998.icc");

// A CMYK to CMYK device link (an ink limit of 300 %) made by lcms2, and a Lab to Lab
// abstract profile (lighter by 5).
struct Profiles
{
    icctest::TempDir dir;
    std::string link = dir.File("ink limit.icc");
    std::string abstract = dir.File("lighter.icc");
    KvSmartPtr<KvICCProfile> linkHandle{new KvICCProfile(), true};
    KvSmartPtr<KvICCProfile> abstractHandle{new KvICCProfile(), true};
    Profiles()
    {
        cmsHPROFILE l = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300.0);
        cmsSaveProfileToFile(l, link.c_str());
        cmsCloseProfile(l);
        cmsHPROFILE a = cmsCreateBCHSWabstractProfile(9, 5.0, 0.0, 0.0, 0.0, 5000, 5000);
        cmsSaveProfileToFile(a, abstract.c_str());
        cmsCloseProfile(a);
        linkHandle->ReadFile(KvFileSpec(link.c_str(), kFolderNone), KvICCProfile::kReadAll);
        abstractHandle->ReadFile(KvFileSpec(abstract.c_str(), kFolderNone), KvICCProfile::kReadAll);
    }
};

// The code and message of a calculation's refusal (0 and "" when it answers).
std::pair<unsigned long, std::string> Refusal(QuillProfiler& p)
{
    try
    {
        p.CalcProfile(nullptr);
    }
    catch (const KvError& e)
    {
        return {e.GetErr(), e.GetMessage() != nullptr ? e.GetMessage() : ""};
    }
    return {0, ""};
}

} // namespace

// The profiler's "DeviceLink" kind took a link as its source and linked its CMYK output as
// the connection space (cyan 100 came out as 46.91 0 11.71 0 with 0); a link as a
// printer's reference was refused as a transform the caller never gave. Each role, by
// handle and by file, is refused with 36 naming the option before any table is built.
TEST(KvProfileRoles, NoOptionTakesADeviceLinkWhereADevicesColoursAreMeant)
{
    Profiles profiles;
    const struct
    {
        const char* kind;
        const char* key;   // given the link
        const char* other; // given the display profile
        bool byFile;
    } cases[] = {
        {"DeviceLink", "SrcProfile", "DstProfile", false},
        {"DeviceLink", "SrcProfile", "DstProfile", true},
        {"DeviceLink", "DstProfile", "SrcProfile", false},
        {"MergeDeviceLink", "SrcProfile", "DstProfile", true},
        {"Printer", "RefProfile", nullptr, false},
        {"MergePrinter", "RefProfile", nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.key + (c.byFile ? " by file" : " by handle"));
        QuillProfiler p;
        p.SetOption("ProfileType", c.kind);
        p.SetOption("ProfileSize", "1");
        if (c.byFile)
            p.SetOption(c.key, profiles.link.c_str());
        else
            ASSERT_EQ(p.SetOptionProfile(c.key, profiles.linkHandle.Get()), 0);
        if (c.other != nullptr) p.SetOption(c.other, kDisplay.c_str());
        const auto [code, message] = Refusal(p);
        EXPECT_EQ(code, 36u) << message;
        EXPECT_EQ(message.find(std::string(c.key) + ": a device link (from 'CMYK' to 'CMYK'"), 0u)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }

    // Where a link is meant, the role lets it through (a preview of the link fails, if
    // at all, for its own reasons).
    QuillProfiler preview;
    preview.SetOption("ProfileType", "PreviewProfile");
    ASSERT_EQ(preview.SetOptionProfile("SrcProfile", profiles.linkHandle.Get()), 0);
    EXPECT_EQ(Refusal(preview).second.find("a device link (from"), std::string::npos);

    // The device-link transform itself refuses one on either side, however it is given,
    // and so an abstract profile (before: "no PCS-to-device tag" as a destination, a grey
    // balance failing as a source).
    for (KvICCProfile* profile : {profiles.linkHandle.Get(), profiles.abstractHandle.Get()})
        for (bool source : {true, false})
        {
            SCOPED_TRACE(std::string(source ? "source " : "destination ") +
                         (profile == profiles.linkHandle.Get() ? "link" : "abstract"));
            KvSmartPtr<KvDeviceLinkTrafo> link(new KvDeviceLinkTrafo(), true);
            unsigned long code = 0;
            try
            {
                if (source)
                    link->SetSrcProfile(profile, nullptr, false);
                else
                    link->SetDstProfile(profile, nullptr, false);
            }
            catch (const KvError& e)
            {
                code = e.GetErr();
            }
            EXPECT_EQ(code, 36u);
        }
}

// A model the calculation makes of a reference profile is named after that option when it
// is refused: an abstract profile as a printer's reference gives a model from Lab to Lab,
// which was refused as "the profiler's transform (KvSetProfilerTrafo)", a call the caller
// never made.
TEST(KvProfileRoles, AModelMadeOfAReferenceIsNamedAfterIt)
{
    Profiles profiles;
    QuillProfiler p;
    p.SetOption("ProfileType", "Printer");
    p.SetOption("ProfileSize", "1");
    ASSERT_EQ(p.SetOptionProfile("RefProfile", profiles.abstractHandle.Get()), 0);
    const auto [code, message] = Refusal(p);
    EXPECT_NE(code, 0u);
    EXPECT_NE(message.find("RefProfile"), std::string::npos) << message;
    EXPECT_EQ(message.find("KvSetProfilerTrafo"), std::string::npos) << message;
}

// A reference reads the chart's device values: an RGB display profile as the reference of
// a CMYK chart's linearization read C, M, Y as R, G, B and answered 0 with curves of
// nothing printed (C 50 came out as 99.76). It is refused naming the option and both types.
TEST(KvProfileRoles, ALinearizationsReferenceTakesTheChartsDeviceType)
{
    QuillProfiler p;
    p.SetOption("ProfileType", "LinearizationDeviceLink");
    p.SetOption("ProfileSize", "-1");
    printertest::SetData(p, printertest::CMYKGrid(4));
    p.SetOption("RefProfile", kDisplay.c_str());
    const auto [code, message] = Refusal(p);
    EXPECT_EQ(code, 10u) << message;
    EXPECT_EQ(message.find("RefProfile: a profile of 'RGB' device values"), 0u) << message;
    EXPECT_NE(message.find("the chart's are 'CMYK'"), std::string::npos) << message;
    EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
}

// The follow-up and the merged link of a device link take a device link (of the
// destination's device values, resp. from the source's to them): a printer profile there made a
// CMYK to Lab "device link" (the follow-up) or was silently left out (the merge), a display profile
// read C, M, Y as R, G, B. Each is refused naming the option before a table is built.
TEST(KvProfileRoles, ALinksFollowUpAndMergeTakeADeviceLink)
{
    const struct
    {
        const char* key;
        bool press; // else the display profile, by file
        const char* types;
    } cases[] = {
        {"Dst2DstProfile", true, "from 'CMYK' to 'Lab'"},
        {"Dst2DstProfile", false, "from 'RGB' to 'XYZ'"},
        {"DLMergeProfile", true, "from 'CMYK' to 'Lab'"},
        {"DLMergeProfile", false, "from 'RGB' to 'XYZ'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + (c.press ? " press" : " display"));
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        p.SetOption("ProfileSize", "1");
        ASSERT_EQ(p.SetOptionProfile("SrcProfile", printertest::PressProfile(0)), 0);
        ASSERT_EQ(p.SetOptionProfile("DstProfile", printertest::PressProfile(0)), 0);
        if (c.press)
            ASSERT_EQ(p.SetOptionProfile(c.key, printertest::PressProfile(0)), 0);
        else
            p.SetOption(c.key, kDisplay.c_str());
        const auto [code, message] = Refusal(p);
        EXPECT_EQ(code, 36u) << message;
        EXPECT_EQ(message.find(std::string("\"") + c.key + "\": a profile " + c.types), 0u)
            << message;
        EXPECT_NE(message.find(std::string("no device link ") +
                               (c.key[1] == 'L' ? "from the source's 'CMYK' values to" : "of") +
                               " the destination's 'CMYK' values"),
                  std::string::npos)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTag('A2B0', false), nullptr);
    }
}

} // namespace file_KvProfileRolesTest
