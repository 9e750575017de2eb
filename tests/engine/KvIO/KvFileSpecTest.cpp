/*
 * Checks how a file specification splits, edits and joins path names, and how it derives a file
 * kind and four-character type and creator codes from the extension. Most tests set a full name,
 * apply an edit and compare the resulting path or codes; the table-driven ones loop over rows of
 * inputs and mostly print the input that failed. The last test resolves special folders, which
 * depend on environment variables and on one static sub-folder name, so it overrides the variables
 * for a scope at a time and leaves the sub-folder name empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "KvCore/KvError.h"
#include "KvIO/KvFileInfo.h"
#include "KvIO/KvFileSpec.h"

namespace file_KvFileSpecTest
{

namespace
{
// Packs four characters into one number with the first in the highest byte, so "TEXT" gives
// 0x54455854. The array size of 5 counts the terminator, and a literal of another length does not
// compile. The step through unsigned char keeps a character above 127 from being sign-extended
// over the higher bytes.
constexpr unsigned long Code(const char (&c)[5])
{
    return (static_cast<unsigned long>(static_cast<unsigned char>(c[0])) << 24) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[1])) << 16) |
           (static_cast<unsigned long>(static_cast<unsigned char>(c[2])) << 8) |
           static_cast<unsigned long>(static_cast<unsigned char>(c[3]));
}

// Copies by length, not up to the first zero byte, so a stray zero inside the text would make a
// comparison fail.
std::string Str(const KvString& s) { return std::string(s.c_str(), s.length()); }

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : fName(name)
    {
        const char* old = std::getenv(name);
        // An unset variable differs from an empty one. This flag lets the destructor unset the
        // name instead of leaving an empty value.
        fHad = old != nullptr;
        // The old text is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (fHad)
            fOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals passed
    // here do.
    const char* fName;
    bool fHad;
    std::string fOld;
};
} // namespace

TEST(KvFileSpec, CodesFromExtensionIgnoreCase)
{
    const KvFileSpec fileSpec(KvString("a.ICC"), kFolderNone);
    EXPECT_EQ(fileSpec.GetTypeID(), Code("prof"));
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("sync"));
    EXPECT_EQ(fileSpec.GetType(), kFileTypeICC);
    // The lookup ignores case, but the name itself keeps the case it was given.
    EXPECT_EQ(Str(fileSpec.GetFullName()), "a.ICC");
    EXPECT_EQ(Code("TEXT"), 0x54455854UL);
}

TEST(KvFileSpec, SetTypeAddsExtensionAndCodes)
{
    KvFileSpec fileSpec;
    fileSpec.SetFullName(KvString("/tmp/photo"));
    fileSpec.SetType(kFileTypeJPEG);
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/tmp/photo.jpg");
    EXPECT_EQ(fileSpec.GetTypeID(), Code("JPEG"));
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("8BIM"));

    // A known extension is replaced, an unknown one is part of the base name.
    fileSpec.SetFullName(KvString("/p/scan.tif"));
    fileSpec.SetType(kFileTypeICC);
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/p/scan.icc");
    fileSpec.SetFullName(KvString("/p/chart 1.5"));
    fileSpec.SetType(kFileTypeText);
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/p/chart 1.5.txt");
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("ttxt"));
}

// Path parts: full name -> name, path, base name, extension.
TEST(KvFileSpec, PathParts)
{
    struct Case
    {
        const char* full;
        const char* name;
        const char* path;
        const char* base;
        const char* extension;
    };
    // Only the last dot counts: "a.b.ICM" splits into "a.b" and "ICM". A leading dot starts no
    // extension, so ".profile" is all base name. An unknown extension such as "5" is reported by
    // GetExtension and still remains in the base name, whereas "icc" is taken off.
    const Case cases[] = {
        {"/a/b/scan.icc", "scan.icc", "/a/b/", "scan", "icc"},
        {"/a/chart 1.5", "chart 1.5", "/a/", "chart 1.5", "5"},
        {"/home/u/.profile", ".profile", "/home/u/", ".profile", ""},
        {"plain", "plain", "", "plain", ""},
        {"/a/folder/", "", "/a/folder/", "", ""},
        {"/x/a.b.ICM", "a.b.ICM", "/x/", "a.b", "ICM"},
    };
    for (const Case& c : cases)
    {
        KvFileSpec fileSpec;
        fileSpec.SetFullName(KvString(c.full));
        EXPECT_EQ(Str(fileSpec.GetName()), c.name) << c.full;
        EXPECT_EQ(Str(fileSpec.GetPath()), c.path) << c.full;
        EXPECT_EQ(Str(fileSpec.GetBaseName()), c.base) << c.full;
        EXPECT_EQ(Str(fileSpec.GetExtension()), c.extension) << c.full;
        // A specification counts as a file when text follows the last slash, so "/a/folder/" does
        // not.
        EXPECT_EQ(fileSpec.IsFile(), c.name[0] != 0) << c.full;
    }
}

TEST(KvFileSpec, EditingNameParts)
{
    KvFileSpec fileSpec;
    fileSpec.SetFullName(KvString("/p/scan.icc"));
    fileSpec.SetExtension(KvString(""));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/p/scan");
    fileSpec.SetFullName(KvString("/p/scan.xyz"));
    fileSpec.SetExtension(KvString(""));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/p/scan.xyz"); // unknown extensions stay
    fileSpec.SetExtension(KvString("txt"));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/p/scan.xyz.txt");
    EXPECT_EQ(fileSpec.GetType(), kFileTypeText);

    fileSpec.SetFullName(KvString("/a/old.tif"));
    // A new base name keeps the extension if there is one: "old.tif" becomes "new.tif", and "old"
    // becomes "new" with no dot added.
    fileSpec.SetBaseName(KvString("new"));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/a/new.tif");
    fileSpec.SetFullName(KvString("/a/old"));
    fileSpec.SetBaseName(KvString("new"));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/a/new");

    fileSpec.SetName(KvString("b.pdf"));
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/a/b.pdf");
    EXPECT_EQ(fileSpec.GetType(), kFileTypePDF);
    fileSpec.SetName(KvString("sub/c.db")); // appended unchanged
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/a/sub/c.db");
    // The slash in the new name became part of the path, and the kind comes from the ".db" after
    // it.
    EXPECT_EQ(fileSpec.GetType(), kFileTypeDB);
}

TEST(KvFileSpec, FullNameFoldsDoubledSlashesOnly)
{
    KvFileSpec fileSpec;
    fileSpec.SetFullName(KvString("/tmp//x/./a.txt"));
    // The "." step stays in the path; only the second slash is dropped.
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/tmp/x/./a.txt");
    EXPECT_EQ(fileSpec.GetTypeID(), Code("TEXT"));
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("ttxt"));
}

// The extension comes from the file name, never from a dot in a folder name.
TEST(KvFileSpec, DotInFolderNameIsNoExtension)
{
    KvFileSpec fileSpec;
    fileSpec.SetFullName(KvString("/Volumes/Backup.2/notes"));
    // With no extension both codes keep their starting 0, which differs from the type code 63 that
    // an unknown extension gives further down.
    EXPECT_EQ(fileSpec.GetTypeID(), 0UL);
    EXPECT_EQ(fileSpec.GetCreatorID(), 0UL);
    EXPECT_EQ(fileSpec.GetType(), kFileTypeUnknown);

    // A name with a known extension inside such a folder, then renamed without one:
    // the codes of the last extension stay, as for any name without a dot.
    fileSpec.SetFullName(KvString("/Volumes/Backup.2/p.icc"));
    EXPECT_EQ(fileSpec.GetType(), kFileTypeICC);
    fileSpec.SetName(KvString("notes"));
    EXPECT_EQ(fileSpec.GetType(), kFileTypeICC);

    // An unknown extension of the name gives the end row's code 63 and creator 0.
    fileSpec.SetFullName(KvString("/a/b.xyz"));
    EXPECT_EQ(fileSpec.GetTypeID(), 63UL);
    EXPECT_EQ(fileSpec.GetCreatorID(), 0UL);
    // A name ending in a dot has the empty extension: raw data.
    fileSpec.SetFullName(KvString("/a/raw."));
    EXPECT_EQ(fileSpec.GetType(), kFileTypeBinary);
}

TEST(KvFileSpec, TableLookups)
{
    struct Case
    {
        const char* extension;
        int row;
    };
    // Row 52 is the end row, returned for extensions the table lacks. The empty extension is not
    // such a case: it has row 30. "jfif" ends at 52 although row 16 carries a JFIF type code. The
    // numbers are positions, so inserting a table row means adjusting the ones after it.
    const Case cases[] = {{"txt", 0}, {"ICC", 7}, {"icm", 8}, {"JPG", 14}, {"jpeg", 15},
                          {"", 30},   {"ttx", 51}, {"xyz", 52}, {"jfif", 52}};
    for (const Case& c : cases)
    {
        KvString extension(c.extension);
        EXPECT_EQ(KvFileSpec::Extension2Index(extension), c.row) << c.extension;
    }
    EXPECT_EQ(Str(KvFileSpec::Type2Extension(kFileTypeJPEG2000)), "jpf");
    EXPECT_EQ(Str(KvFileSpec::Type2Extension(kFileTypeBinary)), "");
    // An empty extension does not tell kinds apart: raw data and the unknown kind both give it.
    EXPECT_EQ(Str(KvFileSpec::Type2Extension(kFileTypeUnknown)), "");
    // The end row lies just behind the counted rows, so kKvFileTypeRows is itself a valid index.
    EXPECT_EQ(KvFileTypeInfoList[kKvFileTypeRows].typeID, 63UL);
    EXPECT_EQ(KvFileTypeInfoList[16].typeID, Code("JFIF"));

    // Every kind has a row; its first row's codes are what SetType gives.
    for (int kind = 1; kind <= kFileTypeTTX; ++kind)
    {
        // The loop counts on the kinds being numbered from 1 to kFileTypeTTX without gaps. Each
        // kind must survive the round trip from SetType to GetType.
        KvFileSpec fileSpec;
        fileSpec.SetFullName(KvString("/x/f"));
        fileSpec.SetType(static_cast<KvFileType>(kind));
        EXPECT_EQ(fileSpec.GetType(), kind);
    }
}

TEST(KvFileSpec, CreatorFollowsType)
{
    KvFileSpec fileSpec;
    fileSpec.SetFullName(KvString("/x/m.cie")); // the creator of the type's first row
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("ttxt"));
    fileSpec.SetCreatorID(Code("KvTl"));
    fileSpec.SetTypeID(Code("TEXT"));
    fileSpec.AdjustCreatorID(); // one of the TEXT rows has this creator: kept
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("KvTl"));
    // No TEXT row has the creator "abcd", so the creator of the first TEXT row, "ttxt", replaces
    // it.
    fileSpec.SetCreatorID(Code("abcd"));
    fileSpec.AdjustCreatorID();
    EXPECT_EQ(fileSpec.GetCreatorID(), Code("ttxt"));
    // A type code without any row leaves no creator to choose, and the result is 0.
    fileSpec.SetTypeID(Code("none"));
    fileSpec.AdjustCreatorID();
    EXPECT_EQ(fileSpec.GetCreatorID(), 0UL);
}

TEST(KvFileSpec, ComposeAndAbsolute)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* full;
    };
    // An absolute name replaces the path altogether: one starting with a slash, backslash or
    // colon, or a drive form such as "C:\b". "C:" alone does not qualify and is joined like a
    // plain name. The joining slash is added only when the path is not empty and does not already
    // end in one.
    const Case cases[] = {
        {"/a", "b.txt", "/a/b.txt"}, {"/a/", "b", "/a/b"},    {"", "b", "b"},
        {"/a", "/c/d", "/c/d"},      {"/a", "C:\\b", "C:\\b"}, {"/a", "\\srv", "\\srv"},
        {"/a", ":mac", ":mac"},      {"/a", "C:", "/a/C:"},
    };
    for (const Case& c : cases)
    {
        KvFileSpec fileSpec;
        fileSpec.Compose(KvString(c.path), KvString(c.name));
        EXPECT_EQ(Str(fileSpec.GetFullName()), c.full) << c.path << " + " << c.name;
    }
    EXPECT_FALSE(KvFileSpec::IsAbsolute(KvString("")));
    EXPECT_FALSE(KvFileSpec::IsAbsolute(KvString("a/b")));
}

TEST(KvFileSpec, EqualityComparesPathsOnly)
{
    KvFileSpec a(KvString("/x/a.icc"));
    KvFileSpec b(KvString("/x/a.icc"));
    b.SetCreatorID(Code("abcd"));
    EXPECT_TRUE(a == b);
    // Letter case matters in the comparison, while the changed creator code above did not.
    EXPECT_FALSE(a == KvFileSpec(KvString("/x/A.icc")));
    const KvFileInfo info(a);
    EXPECT_TRUE(info == a);
    EXPECT_EQ(info.GetTypeID(), Code("prof"));
    EXPECT_TRUE(info.IsFile());
    // The info takes path and codes from the specification; for this path the size stays 0 and the
    // date equals a default one.
    EXPECT_EQ(info.GetSize(), 0);
    EXPECT_EQ(info.GetModificationDate(), KvDate());
}

TEST(KvFileSpec, SpecialFolders)
{
    // This folder value adds no folder, so the name stays relative.
    EXPECT_EQ(Str(KvFileSpec(KvString("x.txt"), kFolderUnused).GetFullName()), "x.txt");
    try
    {
        // The constructor itself checks the folder value: 19 gives error 3, not a path without a
        // folder.
        KvFileSpec(KvString("x"), static_cast<KvFolderType>(19));
        FAIL() << "folder 19 must be refused";
    }
    catch (const KvError& e)
    {
        EXPECT_EQ(e.GetErr(), 3UL);
    }

    // The sub-folder name goes behind folders 4, 8 and 9 only. The user folders
    // lie in a private temporary folder.
    char root[] = "/tmp/orvik-filespec-XXXXXX";
    // mkdtemp replaces the X characters in place, so root has to be a writable array.
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string config = std::string(root) + "/config";
    const std::string data = std::string(root) + "/data";
    {
        // Both guards end with this block, so the variables have their old values again before the
        // folder is removed.
        ScopedEnv configHome("XDG_CONFIG_HOME", config);
        ScopedEnv dataHome("XDG_DATA_HOME", data);
        // The accessor returns a reference to one shared string, so this assignment affects every
        // specification built afterwards.
        KvFileSpec::SubFolderForSpecialFolders() = "Orvik";
        EXPECT_EQ(Str(KvFileSpec(KvString("p.db"), kFolderPreferences).GetFullName()),
                  config + "/Orvik/p.db");
        EXPECT_EQ(Str(KvFileSpec(KvString("p.db"), kFolderPreferencesRoot).GetFullName()),
                  config + "/p.db");
        EXPECT_EQ(Str(KvFileSpec(KvString("s.db"), kFolderApplicationSupport2).GetFullName()),
                  data + "/Orvik/s.db");
        EXPECT_EQ(Str(KvFileSpec(KvString("t.db"), kFolderTrash).GetFullName()),
                  data + "/Trash/files/t.db");
        // Clearing the shared name covers the form without a sub-folder and also keeps "Orvik" out
        // of tests that run later in this process.
        KvFileSpec::SubFolderForSpecialFolders() = "";
        EXPECT_EQ(Str(KvFileSpec(KvString("p.db"), kFolderPreferences).GetFullName()),
                  config + "/p.db");
    }
    std::filesystem::remove_all(root);

    // SetPath keeps the name.
    KvFileSpec fileSpec(KvString("/x/y/t.txt"));
    ScopedEnv tmp("TMPDIR", "/var/tmp/");
    // TMPDIR ends in a slash here, and the result must still have just one between folder and
    // name.
    fileSpec.SetPath(kFolderTemporary);
    EXPECT_EQ(Str(fileSpec.GetFullName()), "/var/tmp/t.txt");
}

} // namespace file_KvFileSpecTest
