// The profiles and charts the calculator's options name: handles, profile files found
// as named or in the profile folders, refused files, transforms and the same-profile
// test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvColorCharts.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfileLinks.h"
#include "KvCore/KvError.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvMatrix.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCProfileFixtures.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"
#include "engine/Kaleidon/QuillProfilerFixtures.h"

namespace file_QuillOptionProfilesTest
{

namespace
{

// A private HOME and data home (so the user's profile folder lies in a temporary
// folder), restored afterwards.
class OptionProfiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fDir.Path().empty());
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
        {
            const char* value = std::getenv(name);
            fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", fDir.File("home").c_str(), 1);
        setenv("XDG_DATA_HOME", fDir.File("data").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : fSaved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    // Writes the fixture's RGB printer with a description and a model signature (which
    // makes the files of one test differ); version 4 files carry a profile ID.
    std::string WriteProfile(const std::string& path, const char* description,
                             unsigned int model = 'mdl0', int format = 2)
    {
        KvICCProfile p(quilltest::RGBPrinter());
        p.Header().model = model;
        p.AddDescriptionTag(description, 0);
        p.WriteFile(KvFileSpec(KvString(path.c_str())), format, true, true);
        return path;
    }

    icctest::TempDir fDir;
    std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

KvString K(const std::string& s)
{
    return KvString(s.c_str());
}

// CGATS text of an RGB chart (a 4-step grid) whose measurements are the engine's own
// conversion of the device values to Lab.
KvString RGBChartText(KvMatrix* dcsOut = nullptr, KvMatrix* labOut = nullptr)
{
    KvMatrix dcs = KvGetColorGrid('RGB ', 4);
    KvMatrix lab = KvColorConversionMatrix('Lab ', dcs);
    if (dcsOut) *dcsOut = dcs;
    if (labOut) *labOut = lab;
    return KvColorChart(dcs, lab, nullptr).WriteToString();
}

} // namespace

TEST_F(OptionProfiles, HandlesKeepOneReferenceEach)
{
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    KvSmartPtr<KvICCProfile> q(new KvICCProfile(), true);
    // Each holds a profile (a white point is enough): a handle holding none is refused.
    for (KvICCProfile* held : {p.Get(), q.Get()})
        held->AddColorantTag('wtpt', KvVector(3, 'XYZ ', 96.42, 100.0, 82.49));
    {
        QuillProfiler profiler;
        EXPECT_EQ(profiler.SetOptionProfile("SrcProfile", p.Get()), 0);
        EXPECT_EQ(profiler.SetOptionProfile("SrcProfile", p.Get()), 0);
        EXPECT_EQ(p->RefCount(), 2);
        EXPECT_EQ(quilltest::Str(profiler.GetOption("SrcProfile", "", false)), "KvICCProfileRef");

        KvSmartPtr<KvICCProfile> got(profiler.GetOptionProfile("SrcProfile"), true);
        EXPECT_EQ(got.Get(), p.Get());
        EXPECT_EQ(p->RefCount(), 3);

        EXPECT_EQ(profiler.SetOptionProfile("SrcProfile", q.Get()), 0);
        EXPECT_EQ(p->RefCount(), 2); // the test's two
        EXPECT_EQ(q->RefCount(), 2);

        // Not a profile key: 3, nothing stored, no reference taken.
        EXPECT_EQ(profiler.SetOptionProfile("MntrID", p.Get()), 3);
        EXPECT_FALSE(profiler.HasOption("MntrID"));
        EXPECT_EQ(p->RefCount(), 2);

        // A null handle sets the marker and yields nothing.
        EXPECT_EQ(profiler.SetOptionProfile("DstProfile", nullptr), 0);
        EXPECT_EQ(profiler.GetOptionProfile("DstProfile"), nullptr);
        EXPECT_EQ(profiler.GetOptionProfile("RefProfile"), nullptr); // unset

        // A path set afterwards is read; the handle stays held.
        const std::string path = WriteProfile(fDir.File("file.icc"), "file");
        profiler.SetOption("SrcProfile", K(path));
        KvSmartPtr<KvICCProfile> read(profiler.GetOptionProfile("SrcProfile"), true);
        ASSERT_NE(read.Get(), nullptr);
        EXPECT_NE(read.Get(), q.Get());
        EXPECT_EQ(read->GetDCS(), 'RGB ');
        EXPECT_EQ(q->RefCount(), 2);
    }
    EXPECT_EQ(q->RefCount(), 1);
}

TEST_F(OptionProfiles, ProfileFilesAreFoundOrRefused)
{
    QuillProfiler profiler;
    // Missing everywhere: error 12.
    profiler.SetOption("RefProfile", "no-such-profile-h37.icc");
    EXPECT_EQ(ErrorOf([&] { profiler.GetOptionProfile("RefProfile"); }), 12u);

    // A bare name found only in the user's profile folder.
    const std::string folder = fDir.File("data/icc");
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    WriteProfile(folder + "/user-only-h37.icc", "user");
    profiler.SetOption("RefProfile", "user-only-h37.icc");
    KvSmartPtr<KvICCProfile> found(profiler.GetOptionProfile("RefProfile"), true);
    ASSERT_NE(found.Get(), nullptr);
    EXPECT_EQ(quilltest::Str(found->GetDescription()), "user");

    // A text file is no profile: nothing, without an error.
    const std::string text = fDir.File("notes.txt");
    quilltest::WriteFile(text, "hello");
    profiler.SetOption("RefProfile", K(text));
    EXPECT_EQ(profiler.GetOptionProfile("RefProfile"), nullptr);

    // What claims to be a profile and is not: a clear error before anything blocks or
    // claims memory.
    const std::string fifo = fDir.File("pipe.icc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = fDir.File("folder.icc");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string big = fDir.File("big.icc");
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, QuillProfiler::kMaxOptionProfileBytes + 1), 0);
        close(fd);
    }
    const std::string fake = fDir.File("fake.icc");
    quilltest::WriteFile(fake, std::string(300, 'x'));
    const std::pair<std::string, unsigned long> refused[] = {
        {fifo, 12}, {dir, 12}, {"/dev/zero", 12}, {big, 19}, {fake, 19}};
    for (const auto& [path, code] : refused)
    {
        profiler.SetOption("RefProfile", K(path));
        EXPECT_EQ(ErrorOf([&] { profiler.GetOptionProfile("RefProfile"); }), code) << path;
        EXPECT_EQ(ErrorOf([&] { profiler.GetOptionProfileTrafo("RefProfile", 1, -3); }), code)
            << path;
    }
}

TEST_F(OptionProfiles, ImportedSettingsNameNoFile)
{
    const std::string target = WriteProfile(fDir.File("target.icc"), "target");
    KvICCProfile carrier(quilltest::RGBPrinter());
    KvDataBase info;
    info.SetString("ProfilerVersion", "1");
    info.SetString("SrcProfile", K(target));
    info.SetString("RefProfile", "ProfileData");
    info.SetString("RefProfileData", RGBChartText());
    KvSetProfileInfoDB(carrier, info, false);
    const std::string path = fDir.File("carrier.icc");
    carrier.WriteFile(KvFileSpec(K(path)), 2, true, true);

    QuillProfiler profiler;
    KvFileSpec fileSpec(K(path));
    profiler.ImportOptions(fileSpec);
    EXPECT_EQ(profiler.GetOptionProfile("SrcProfile"), nullptr);
    EXPECT_EQ(profiler.GetOptionProfileTrafo("RefProfile", 3, -3), nullptr);
}

TEST_F(OptionProfiles, TransformsOfProfilesAndCharts)
{
    QuillProfiler profiler;
    EXPECT_EQ(profiler.GetOptionProfileTrafo("SrcProfile", 1, -3), nullptr);

    // A profile: its own transform of the intent.
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(quilltest::RGBPrinter()), true);
    profiler.SetOptionProfile("SrcProfile", p.Get());
    KvSmartPtr<KvTrafo> fromOption(profiler.GetOptionProfileTrafo("SrcProfile", 1, -3), true);
    KvSmartPtr<KvTrafo> direct(p->NewDCS2PCSTrafo(1, -3, nullptr), true);
    ASSERT_NE(fromOption.Get(), nullptr);
    const KvVector rgb(3, 'RGB ', 200.0, 40.0, 90.0);
    EXPECT_LT(fromOption->Transform(rgb).Distance(direct->Transform(rgb)), 1e-9);
    EXPECT_EQ(p->RefCount(), 2);

    // Chart text, absolute intent: the forward model of the data as measured.
    KvMatrix dcs, lab;
    profiler.SetOption("RefProfile", "ProfileData");
    profiler.SetOption("RefProfileData", RGBChartText(&dcs, &lab));
    KvSmartPtr<KvTrafo> model(profiler.GetOptionProfileTrafo("RefProfile", 3, -3), true);
    ASSERT_NE(model.Get(), nullptr);
    KvColorChart chart(RGBChartText());
    KvSmartPtr<KvTrafo> reference(
        NewColorInterpolationTrafo(chart.GetMatrix('DCS '),
                                   KvColorConversionMatrix('Lab ', chart.GetMatrix('CIE ')), 0, 0,
                                   nullptr),
        true);
    for (const KvVector& x : {KvVector(3, 'RGB ', 200.0, 40.0, 90.0),
                              KvVector(3, 'RGB ', 255.0, 255.0, 255.0), KvVector(3, 'RGB ', 0.0)})
    {
        const KvVector y = model->Transform(x);
        EXPECT_EQ(y.GetType(), 'Lab ');
        EXPECT_LT(y.Distance(reference->Transform(x)), 1e-6);
    }
    // The same data from a chart file, relative intent (the data's white becomes the D50
    // white), baked into a link on a grid.
    const std::string chartFile = fDir.File("chart.txt");
    quilltest::WriteFile(chartFile, quilltest::Str(RGBChartText()));
    profiler.SetOption("RefProfile", K(chartFile));
    KvSmartPtr<KvTrafo> link(profiler.GetOptionProfileTrafo("RefProfile", 1, 5), true);
    ASSERT_NE(link.Get(), nullptr);
    EXPECT_NE(link->Cast("KvLinkGenericTrafo"), nullptr);
    const KvVector white = link->Transform(KvVector(3, 'RGB ', 255.0, 255.0, 255.0));
    EXPECT_NEAR(white[0], 100.0, 0.05);
    EXPECT_NEAR(white[1], 0.0, 0.05);

    // Chart text that holds no chart.
    profiler.SetOption("RefProfile", "ProfileData");
    profiler.SetOption("RefProfileData", "not a chart");
    EXPECT_EQ(ErrorOf([&] { profiler.GetOptionProfileTrafo("RefProfile", 3, -3); }), 19u);
}

TEST_F(OptionProfiles, SameProfile)
{
    QuillProfiler profiler;
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile")); // both unset

    // Two files with equal descriptions are different profiles; one file named two ways
    // is the same.
    const std::string a = WriteProfile(fDir.File("a.icc"), "Same name", 'mdlA', 4);
    const std::string b = WriteProfile(fDir.File("b.icc"), "Same name", 'mdlB', 4);
    profiler.SetOption("SrcProfile", K(a));
    profiler.SetOption("DstProfile", K(b));
    EXPECT_FALSE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOption("DstProfile", K(fDir.Path() + "/./a.icc"));
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOption("DstProfile", K(a));
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));
    // A copy of the file: the same profile ID.
    const std::string copy = fDir.File("copy.icc");
    quilltest::WriteFile(copy, quilltest::ReadFile(a));
    profiler.SetOption("DstProfile", K(copy));
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));

    // Handles: the same one, or two of the same name.
    KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
    KvSmartPtr<KvICCProfile> q(new KvICCProfile(), true);
    p->SetName("Same name");
    q->SetName("Same name");
    profiler.SetOptionProfile("SrcProfile", p.Get());
    profiler.SetOptionProfile("DstProfile", p.Get());
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOptionProfile("DstProfile", q.Get());
    EXPECT_FALSE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOptionProfile("DstProfile", nullptr);
    EXPECT_FALSE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOptionProfile("SrcProfile", nullptr);
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));

    // Chart data: the same only with the same text.
    profiler.SetOption("SrcProfile", "ProfileData");
    profiler.SetOption("DstProfile", "ProfileData");
    profiler.SetOption("SrcProfileData", "1");
    profiler.SetOption("DstProfileData", "2");
    EXPECT_FALSE(profiler.SameProfile("SrcProfile", "DstProfile"));
    profiler.SetOption("DstProfileData", "1");
    EXPECT_TRUE(profiler.SameProfile("SrcProfile", "DstProfile"));
}

// An abstract profile (colours to colours) or a named-colour profile (a list of colours)
// where a road reads a device's colours ("SrcProfile", "DstProfile", "RefProfile") is
// refused with 36 before any work, naming the option and the class, by handle and by
// file, on every road. Before, a device link took an abstract source's Lab as device
// values with 0, a monitor in "Auto" took an abstract's white, and a named-colour source
// failed deep in the link's build naming neither. The roles that mean such a profile
// keep taking it: "AbstProfile" an abstract one, the source of "OptimizeColors" a
// named-colour one, the source a preview shows or an edit changes any profile.
TEST_F(OptionProfiles, ProfilesOfAnotherClassAreRefusedWhereADevicesColoursAreMeant)
{
    KvSmartPtr<KvICCProfile> abstract(new KvICCProfile(quilltest::RGBPrinter()), true);
    abstract->Header().deviceClass = 'abst';
    abstract->Header().colorSpace = 'Lab ';
    abstract->AddTag(quilltest::NewTable('A2B0', 'Lab ', 'Lab ', 5,
                                         [](const KvVector& x)
                                         { return KvVector(3, 0, 0.9 * x[0], x[1], x[2]); }),
                     true);
    abstract->AddDescriptionTag("abstract", 0);
    KvMatrix dcs, lab;
    RGBChartText(&dcs, &lab);
    // Device values alone: the named-colour kinds read their measurements through the
    // reference profile.
    const KvColorChart chart(dcs, KvMatrix(), nullptr);
    KvSmartPtr<KvICCProfileAuto> named(new KvICCProfileAuto(), true);
    named->SetColors(KvColorChart(dcs, lab, nullptr));
    named->AddDescriptionTag("named", 0);
    const std::string abstractFile = fDir.File("abstract.icc");
    abstract->WriteFile(KvFileSpec(K(abstractFile)), 2, true, true);
    KvICCProfile printer(quilltest::RGBPrinter());
    printer.AddDescriptionTag("printer", 0);

    const struct
    {
        const char* type;
        const char* role;
        KvICCProfile* profile; // null: the abstract profile's file
        const char* named;     // empty: taken
    } cases[] = {
        {"DeviceLink", "SrcProfile", abstract.Get(), "an abstract profile ('abst'"},
        {"DeviceLink", "SrcProfile", nullptr, "an abstract profile ('abst'"},
        {"DeviceLink", "DstProfile", abstract.Get(), "an abstract profile ('abst'"},
        {"DeviceLink", "SrcProfile", named.Get(), "a named-colour profile ('nmcl'"},
        {"DeviceLink", "DstProfile", named.Get(), "a named-colour profile ('nmcl'"},
        {"MergeDeviceLink", "SrcProfile", abstract.Get(), "an abstract profile ('abst'"},
        {"OptimizeDeviceLink", "DstProfile", named.Get(), "a named-colour profile"},
        {"Monitor", "SrcProfile", abstract.Get(), "an abstract profile ('abst'"},
        {"Monitor", "SrcProfile", named.Get(), "a named-colour profile"},
        {"NamedColors", "RefProfile", abstract.Get(), "an abstract profile"},
        {"TestchartColors", "RefProfile", named.Get(), "a named-colour profile"},
        {"LinearizationDeviceLink", "RefProfile", abstract.Get(), "an abstract profile"},
        {"Printer", "RefProfile", nullptr, "an abstract profile"},
        {"Printer", "DstProfile", named.Get(), "a named-colour profile"},
        {"OptimizeColors", "DstProfile", abstract.Get(), "an abstract profile"},
        // Roles that mean such a profile.
        {"DeviceLink", "AbstProfile", abstract.Get(), ""},
        {"OptimizeColors", "SrcProfile", named.Get(), ""},
        {"PreviewProfile", "SrcProfile", abstract.Get(), ""},
        {"EditProfile", "SrcProfile", named.Get(), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.role + " " +
                     (c.profile == nullptr       ? "file"
                      : c.profile == named.Get() ? "named"
                                                 : "abstract"));
        QuillProfiler p;
        p.SetOption("ProfileType", c.type);
        p.SetOption("MntrMode", "Auto");
        if (std::string(c.type).find("Colors") != std::string::npos)
            p.SetOption("DCSData", chart.WriteToString());
        // The other profile row, where the kind reads it (a row it never reads is refused).
        static const std::set<std::pair<std::string, std::string>> unread{
            {"Monitor", "DstProfile"},         {"NamedColors", "SrcProfile"},
            {"NamedColors", "DstProfile"},     {"TestchartColors", "SrcProfile"},
            {"TestchartColors", "DstProfile"}, {"PreviewProfile", "DstProfile"},
            {"Printer", "SrcProfile"},         {"EditProfile", "DstProfile"}};
        for (const char* other : {"SrcProfile", "DstProfile"})
            if (std::string(other) != c.role && unread.count({c.type, other}) == 0)
                EXPECT_EQ(p.SetOptionProfile(other, &printer), 0);
        if (c.profile == nullptr)
            p.SetOption(c.role, K(abstractFile));
        else
            EXPECT_EQ(p.SetOptionProfile(c.role, c.profile), 0);
        if (*c.named == 0)
        {
            EXPECT_NO_THROW(p.CheckOptions());
            continue;
        }
        std::string message;
        unsigned long code = 0;
        try
        {
            p.CalcProfile(nullptr);
        }
        catch (const KvError& e)
        {
            code = e.GetErr();
            message = e.what();
        }
        EXPECT_EQ(code, 36u) << message;
        EXPECT_NE(message.find(std::string("\"") + c.role + "\": " + c.named), std::string::npos)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTagCount(), 0);
    }
}

// A profile whose curves or colorants give no transform (a parametric curve of gamma 0
// made every red full red; colorants of zeros gave no number at every colour) is refused
// with 10 when the option is read, before any work, naming the option, the file and the
// tag; the result stays empty.
TEST_F(OptionProfiles, ProfilesOfUnusableCurvesOrColorantsAreRefusedNamingOptionAndFile)
{
    KvSmartPtr<KvICCProfile> para = iccfixtures::NewMatrixTRCProfile();
    para->DeleteTag('rTRC');
    para->AddTag(iccfixtures::NewParametricTag('rTRC', 0, {0.0}), true);
    KvSmartPtr<KvICCProfile> zero = iccfixtures::NewMatrixTRCProfile();
    for (icTagSignature sig : {'rXYZ', 'gXYZ', 'bXYZ'})
    {
        zero->DeleteTag(sig);
        zero->AddColorantTag(sig, KvVector(3, 'XYZ ', 0.0, 0.0, 0.0));
    }
    const std::string paraFile = fDir.File("para0.icc"), zeroFile = fDir.File("zero.icc");
    para->WriteFile(KvFileSpec(K(paraFile)), 2, true, true);
    zero->WriteFile(KvFileSpec(K(zeroFile)), 2, true, true);
    KvICCProfile printer(quilltest::RGBPrinter());
    printer.AddDescriptionTag("printer", 0);

    const struct
    {
        const char* role;
        const std::string& file;
        const char* says;
    } cases[] = {
        {"SrcProfile", paraFile, "'rTRC': a 'para' of function type 0 with gamma 0"},
        {"DstProfile", paraFile, "'rTRC': a 'para' of function type 0 with gamma 0"},
        {"SrcProfile", zeroFile, "the colorants 'rXYZ', 'gXYZ', 'bXYZ' are all zero"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.role) + " " + c.file);
        QuillProfiler p;
        p.SetOption("ProfileType", "DeviceLink");
        const char* other = std::string(c.role) == "SrcProfile" ? "DstProfile" : "SrcProfile";
        EXPECT_EQ(p.SetOptionProfile(other, &printer), 0);
        p.SetOption(c.role, K(c.file));
        std::string message;
        EXPECT_EQ(ErrorOf([&] { p.CalcProfile(nullptr); }, &message), 10u) << message;
        EXPECT_EQ(message.find(std::string("\"") + c.role + "\": " + c.file + ": " + c.says), 0u)
            << message;
        EXPECT_EQ(p.GetProfile()->GetTagCount(), 0);
    }
}

} // namespace file_QuillOptionProfilesTest
