/*
 * Checks folder lookup, name resolution and file information against a real file system. Each test
 * gets a new temporary directory as its HOME, with the other listed environment variables cleared
 * first and put back at the end. One test therefore sees the built-in defaults, the next sets
 * variables on top of that empty base, and the last works on files it creates in the same
 * directory. The environment belongs to the whole process, so the expected values hold while
 * nothing else changes it during a test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvFileInfo.h"
#include "Platform/KvPlatform.h"

namespace file_KvPlatformTest
{

namespace
{
std::string Path(KvFolderType folder) { return KvMacGetPath(folder).c_str(); }

// A private HOME with the XDG variables of a test; everything is put back afterwards.
class KvPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array,
        // and fHome is copied from it after the call.
        char pattern[] = "/tmp/orvik-home-XXXXXX";
        // A failure returns from SetUp before a variable has been saved or cleared, so TearDown
        // then finds fSaved empty and leaves the environment alone.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fHome = pattern;
        for (const char* name : kVariables)
        {
            const char* value = std::getenv(name);
            // The text "\x01" marks a variable that was not set, which keeps it distinct from one
            // set to an empty string. TearDown removes the first kind and sets the second back to
            // "".
            fSaved.emplace_back(name, value ? std::string(value) : std::string("\x01"));
            unsetenv(name);
        }
        // HOME is in kVariables too, so its previous value must be saved by the loop before it is
        // replaced here.
        setenv("HOME", fHome.c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : fSaved)
        {
            if (value == "\x01")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::filesystem::remove_all(fHome);
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                 "XDG_DOCUMENTS_DIR", "TMPDIR"};
    std::string fHome;
    std::vector<std::pair<std::string, std::string>> fSaved;
};

std::string ExecutableFolder()
{
    // /proc/self/exe is a link to the running binary, and canonical follows it to the real
    // location.
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}
} // namespace

TEST_F(KvPlatformTest, SpecialFoldersWithDefaults)
{
    const std::string data = fHome + "/.local/share";
    const std::string config = fHome + "/.config";
    EXPECT_EQ(Path(kFolderNone), "");
    EXPECT_EQ(Path(kFolderUnused), "");
    // Naming the system profile folder does not create it (even when run as root).
    const bool systemExisted = std::filesystem::exists("/usr/local/share/color/icc");
    EXPECT_EQ(Path(kFolderLocalProfiles), "/usr/local/share/color/icc");
    EXPECT_EQ(Path(kFolderUserProfiles), data + "/icc");
    EXPECT_TRUE(std::filesystem::is_directory(data + "/icc")); // made when missing
    // The expected answer depends on the machine: access also fails when the folder is missing,
    // and then the user's own folder is expected.
    const bool systemWritable = access("/usr/local/share/color/icc", W_OK) == 0;
    EXPECT_EQ(Path(kFolderProfiles), systemWritable ? "/usr/local/share/color/icc" : data + "/icc");
    // Compared after both lookups that can name the system folder, so a folder created by either
    // would show up here.
    EXPECT_EQ(std::filesystem::exists("/usr/local/share/color/icc"), systemExisted);
    for (KvFolderType f : {kFolderPreferences, kFolderPreferencesRoot, kFolderPreferences2})
        EXPECT_EQ(Path(f), config);
    EXPECT_EQ(Path(kFolderEnginePreferences), config + "/Kelvara");
    EXPECT_EQ(Path(kFolderDocuments), fHome + "/Documents");
    EXPECT_EQ(Path(kFolderTemporary), "/tmp");
    EXPECT_EQ(Path(kFolderApplicationSupport), data);
    EXPECT_EQ(Path(kFolderApplicationSupport2), data);
    EXPECT_EQ(Path(kFolderTrash), data + "/Trash/files");
    const std::string exe = ExecutableFolder();
    // With the binary in /b/out/bin, bundle is /b/out, the resources are /b/out/Resources and the
    // bundle's parent is /b/. The executable and parent folders end in a slash, the other results
    // do not.
    const std::string bundle = std::filesystem::path(exe).parent_path().string();
    EXPECT_EQ(Path(kFolderResources), bundle + "/Resources");
    EXPECT_EQ(Path(kFolderResources2), bundle + "/Resources");
    EXPECT_EQ(Path(kFolderExecutable), exe + "/");
    EXPECT_EQ(Path(kFolderBundleParent),
              std::filesystem::path(bundle).parent_path().string() + "/");
    EXPECT_EQ(Path(kFolderApplications), "/opt");
    // Numbers outside the accepted range throw, whereas kFolderNone and kFolderUnused give an
    // empty path.
    EXPECT_THROW(KvMacGetPath(static_cast<KvFolderType>(19)), KvError);
    EXPECT_THROW(KvMacGetPath(static_cast<KvFolderType>(-1)), KvError);

    // The user's profile folder is private to the user.
    struct stat st;
    ASSERT_EQ(stat((data + "/icc").c_str(), &st), 0);
    // The mask covers the group and other bits: mode 0700 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(KvPlatformTest, SpecialFoldersFromVariables)
{
    // The trailing slash must not survive: the result is /data/icc and not /data//icc.
    setenv("XDG_DATA_HOME", (fHome + "/data/").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (fHome + "/conf").c_str(), 1);
    setenv("TMPDIR", (fHome + "/tmp/").c_str(), 1);
    EXPECT_EQ(Path(kFolderUserProfiles), fHome + "/data/icc");
    EXPECT_EQ(Path(kFolderApplicationSupport), fHome + "/data");
    EXPECT_EQ(Path(kFolderTrash), fHome + "/data/Trash/files");
    // The stream below opens a file inside conf but cannot create folders, so conf has to come
    // into being during these lookups.
    EXPECT_EQ(Path(kFolderPreferences), fHome + "/conf");
    EXPECT_EQ(Path(kFolderEnginePreferences), fHome + "/conf/Kelvara");
    EXPECT_EQ(Path(kFolderTemporary), fHome + "/tmp");

    // Documents: user-dirs.dirs, overridden by the variable.
    std::ofstream(fHome + "/conf/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    // The temporary stream is closed at the end of its statement, so the file is complete here.
    // $HOME inside the quoted value is expanded.
    EXPECT_EQ(Path(kFolderDocuments), fHome + "/Dokumente");
    setenv("XDG_DOCUMENTS_DIR", (fHome + "/Docs").c_str(), 1);
    EXPECT_EQ(Path(kFolderDocuments), fHome + "/Docs");

    // A relative XDG value is ignored.
    setenv("XDG_CONFIG_HOME", "relative/conf", 1);
    EXPECT_EQ(Path(kFolderPreferences), fHome + "/.config");
}

TEST_F(KvPlatformTest, ResolveAndFileInfo)
{
    // Resolved names are compared below, so the base must itself be free of links, for instance
    // when /tmp is one.
    const std::string home = std::filesystem::canonical(fHome).string();
    std::ofstream(home + "/target.icc") << "0123456789";
    std::filesystem::create_symlink(home + "/target.icc", home + "/link.icc");
    std::filesystem::create_directory(home + "/x");
    EXPECT_STREQ(KvMacResolveFullName(KvString((home + "/link.icc").c_str())).c_str(),
                 (home + "/target.icc").c_str());
    // The folder x exists, so x/.. can be followed on disk as well as shortened in the text.
    EXPECT_STREQ(KvMacResolveFullName(KvString((home + "/./x/../target.icc").c_str())).c_str(),
                 (home + "/target.icc").c_str());
    // A name that cannot be resolved comes back unchanged, and an empty one stays empty.
    EXPECT_STREQ(KvMacResolveFullName(KvString("/no/such/file.icc")).c_str(), "/no/such/file.icc");
    EXPECT_STREQ(KvMacResolveFullName(KvString("")).c_str(), "");

    KvFileInfo info(KvString((home + "/link.icc").c_str()));
    EXPECT_EQ(KvMacUpdateFileInfo(info), 0);
    // Ten bytes is the size of the target; the link's own size would be the length of the longer
    // path stored in it.
    EXPECT_EQ(info.GetSize(), 10);
    EXPECT_TRUE(info.GetModificationDate().IsValid());
    EXPECT_TRUE(info.GetCreationDate().IsValid());
    EXPECT_EQ(info.GetModificationDate().zone, 0);

    KvFileInfo missing(KvString("/no/such/file.icc"));
    EXPECT_NE(KvMacUpdateFileInfo(missing), 0);
    // After a failed update the size is 0 and the date equals a default KvDate.
    EXPECT_EQ(missing.GetSize(), 0);
    EXPECT_EQ(missing.GetModificationDate(), KvDate());

    EXPECT_EQ(KvPlatformProfileReadFolderCount(), 2);
    EXPECT_STREQ(KvPlatformProfileReadFolder(1).c_str(), "/usr/share/color/icc");
}

} // namespace file_KvPlatformTest
