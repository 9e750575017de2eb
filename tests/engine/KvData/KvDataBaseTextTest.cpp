#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "support/TestPaths.h"

namespace file_KvDataBaseTextTest
{

namespace
{

std::string Str(const KvString& s)
{
    return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

KvString Kv(const std::string& s)
{
    return KvString(s.data(), static_cast<long>(s.size()));
}

std::string Fixture(const char* name)
{
    return TestData("database/") + name;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Names, values, order, children and info bases of two data bases agree.
void ExpectSameData(const KvDataBase* a, const KvDataBase* b, const std::string& where = "/")
{
    ASSERT_EQ(a == nullptr, b == nullptr) << where;
    if (a == nullptr)
        return;
    ASSERT_EQ(a->GetCount(), b->GetCount()) << where;
    for (int i = 0; i < a->GetCount(); ++i)
    {
        EXPECT_EQ(Str(a->GetIndexedName(i)), Str(b->GetIndexedName(i))) << where;
        EXPECT_EQ(Str(a->GetIndexedValue(i)), Str(b->GetIndexedValue(i))) << where;
        ExpectSameData(a->GetIndexedDB(i), b->GetIndexedDB(i), where + Str(a->GetIndexedName(i)) + "/");
    }
    ExpectSameData(a->GetInfoDB(), b->GetInfoDB(), where + "_DBInfo/");
}

// The example data base: an info base with Version 2, a value holding a blank and
// an entry without value whose child holds Count 24.
void MakeExample(KvDataBase& db)
{
    db.SetInfoDB(new KvDataBase, true);
    db.GetInfoDB()->SetString("Version", "2");
    db.SetString("Name", "Test Chart");
    db.SetString("Patches", "");
    db.GetDB("Patches", true)->SetInt("Count", 24);
}

} // namespace

TEST(KvDataBaseText, WritesTheExampleByteForByte)
{
    KvDataBase db;
    MakeExample(db);
    const std::string expected = "_DBInfo =\r{\r\tVersion = 2\r}\rName = \"Test Chart\"\r"
                                 "Patches = \r{\r\tCount = 24\r}\r";
    EXPECT_EQ(Str(db.WriteToString()), expected);
    EXPECT_EQ(ReadBytes(Fixture("example_cr.txt")), expected);

    // Deeper info blocks carry their tabs on both sides of "_DBInfo =".
    KvDataBase outer;
    outer.SetDB("Chart", new KvDataBase(db), true);
    outer.GetDB("Chart")->SetInfoDB(new KvDataBase, true);
    outer.GetDB("Chart")->GetInfoDB()->SetString("V", "1");
    const std::string head = "Chart = \r{\r\t_DBInfo =\t\r\t{\r\t\tV = 1\r\t}\r\tName = ";
    EXPECT_EQ(Str(outer.WriteToString()).substr(0, head.size()), head);

    KvDataBase back;
    back.ReadFromFile(KvFileSpec(KvString(Fixture("example_cr.txt").c_str())));
    ExpectSameData(&back, &db);
    EXPECT_EQ(Str(back.GetLineFeed()), "\r");
}

TEST(KvDataBaseText, EntryLinesQuoteOnlyWhatNeedsIt)
{
    struct Case
    {
        std::string name;
        std::string value;
        bool quoteAll;
        std::string line;
    };
    const Case cases[] = {
        {"Name", "plain", false, "Name = plain"},
        {"Name", "", false, "Name = "},
        {"", "v", false, "\"\" = v"},
        {"a b", "c\td", false, "\"a b\" = \"c\td\""},
        {"q\"", "back\\slash", false, "\"q\\\"\" = back\\slash"},
        {"n", "x \\ y", false, "n = \"x \\\\ y\""},
        // A name the reader would take for a brace, a comment or a '<' entry.
        {"{", "{", false, "\"{\" = {"},
        {"}", "#", false, "\"}\" = #"},
        {"#x", "<", false, "\"#x\" = <"},
        {"<a", "1", false, "\"<a\" = 1"},
        {"a{b}", "=", false, "a{b} = ="},
        {"Name", "plain", true, "\"Name\" = \"plain\""},
        {"Name", "", true, "\"Name\" = \"\""},
    };
    for (const Case& c : cases)
    {
        const KvDBData entry(Kv(c.name), Kv(c.value));
        EXPECT_EQ(Str(entry.GetString(c.quoteAll)), c.line);
    }
}

TEST(KvDataBaseText, MissingEqualsSignIsAFormatError)
{
    KvDataBase db;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { db.ReadFromString("first = 1\na=1\nlast = 2\n"); }, &message), 19u);
    EXPECT_EQ(message, "Missing \"=\" after \"a=1\"");
    // Not transactional: what was read before the fault stays.
    EXPECT_EQ(db.GetCount(), 1);
    EXPECT_EQ(Str(db.GetString("first", "")), "1");

    struct Case
    {
        const char* text;
        unsigned long error;
    };
    const Case cases[] = {
        {"{\n{\n}\n}\n", 7},           // a block before any entry
        {"<a = 1\nb = 2\n", 19},       // '<' without '>'
        {"\"a b\" c = 1\n", 19},       // one token too many before '='
        {"a = 1\nb =1\n", 19},         // '=' needs blanks around it
        {"a\n", 19},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { db.ReadFromString(c.text); }), c.error) << c.text;
}

TEST(KvDataBaseText, LineEndsAreRememberedAndWrittenBack)
{
    struct Case
    {
        const char* text;
        const char* lineEnd;
    };
    const Case cases[] = {{"a = 1\r\nb = \r\n", "\r\n"}, {"a = 1\nb = \n", "\n"}, {"a = 1\rb = \r", "\r"}};
    for (const Case& c : cases)
    {
        KvDataBase db;
        db.ReadFromString(c.text);
        EXPECT_EQ(Str(db.GetLineFeed()), c.lineEnd);
        EXPECT_EQ(Str(db.WriteToString()), c.text);
        // A copy was never read: it writes CR.
        const KvDataBase copy(db);
        EXPECT_EQ(Str(copy.WriteToString()), "a = 1\rb = \r");
    }

    // The same file with CR LF and with LF line ends, block comment included.
    KvDataBase crlf;
    KvDataBase lf;
    crlf.ReadFromFile(KvFileSpec(KvString(Fixture("comments_crlf.txt").c_str())));
    lf.ReadFromFile(KvFileSpec(KvString(Fixture("comments_lf.txt").c_str())));
    ExpectSameData(&crlf, &lf);
    EXPECT_EQ(Str(crlf.GetLineFeed()), "\r\n");
    EXPECT_EQ(Str(crlf.WriteToString()),
              "Mode = \"spectral  \"\r\nDevice = \"i1 Pro\"\r\nTargets = \r\n{\r\n\tFirst = 1\r\n"
              "\tSecond = \"two words\"\r\n}\r\n");
}

TEST(KvDataBaseText, CommentsAndReaderExtras)
{
    struct Case
    {
        const char* text;
        const char* written; // the data base written back with LF line ends
    };
    const Case cases[] = {
        // Block comments: the closing "#}" must start its line; reading goes on
        // directly behind it.
        {"#{ note\nx = 1\n\t#} indented\n\ny = 2\n#} z = 3\n", "z = 3\n"},
        {"#{\n#{ nested opener is plain text\n#}\nz = 3\n", "z = 3\n"},
        // Line comments; a '#' inside a value is part of it.
        {"# first\nz = 3 # not a comment\n#\n", "z = \"3 # not a comment\"\n"},
        // Unquoted values keep inner and trailing blanks; quoted values keep line
        // breaks; whatever follows a closing quote is the next entry.
        {"v =   a  b  \n", "v = \"a  b  \"\n"},
        {"v = \"two\nlines\" w = 2\n", "v = \"two\nlines\"\nw = 2\n"},
        // An outer '{' (after a byte-order mark), text after its '}' ignored.
        {"\xEF\xBB\xBF{ a = 1\n} b = 2\n", "a = 1\n"},
        {"a = 1\n}\nb = 2\n", "a = 1\n"},
        // '<' entries and a last line without line end.
        {"< \"a b\" = \"c d\" >\nlast =", "\"a b\" = \"c d\"\nlast = \n"},
        // A missing '}' is the same as one at the end.
        {"a = \n{\nb = 1\n", "a = \n{\n\tb = 1\n}\n"},
        // Only the first "_DBInfo" becomes the info base.
        {"_DBInfo =\n{\nV = 1\n}\n_DBInfo = x\n", "_DBInfo =\n{\n\tV = 1\n}\n_DBInfo = x\n"},
        {"\n\t\r\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        KvDataBase db;
        db.ReadFromString(c.text);
        db.SetLineFeed("\n");
        EXPECT_EQ(Str(db.WriteToString()), c.written) << c.text;
    }

    // A byte-order mark and an outer '{' read like the text without both.
    KvDataBase withBom;
    withBom.ReadFromFile(KvFileSpec(KvString(Fixture("bom_outer_brace.txt").c_str())));
    KvDataBase plain;
    plain.ReadFromString("_DBInfo =\n{\nCreator = test\n}\nPath = \"a b\"\nItem = 1\n{\nValue = x\n}\n"
                         "Item = 2\n{\nValue = y\n}\n");
    ExpectSameData(&withBom, &plain);
    EXPECT_EQ(Str(withBom.GetString("Item/Value", "")), "x");
    EXPECT_EQ(Str(withBom.GetIndexedDB(2)->GetString("Value", "")), "y");

    // The info base is replaced only when the text has one.
    KvDataBase info;
    info.ReadFromString("_DBInfo =\n{\nV = 1\n}\n");
    info.ReadFromString("a = 1\n");
    ASSERT_NE(info.GetInfoDB(), nullptr);
    info.ReadFromString("_DBInfo = none\n");
    EXPECT_EQ(info.GetInfoDB(), nullptr);
    EXPECT_EQ(info.GetCount(), 0);
}

// A quoted value whose quote is never closed used to take every following line as its
// text ("300\nBlackStart = 7\n"); the line is refused, what came before it stays.
TEST(KvDataBaseText, UnterminatedQuoteIsAFormatError)
{
    KvDataBase db;
    std::string message;
    EXPECT_EQ(ErrorOf([&] { db.ReadFromString("Name = 1\nInkTotal = \"300\nBlackStart = 7\n"); },
                      &message),
              19u);
    EXPECT_EQ(message, "Unterminated quote in the value of \"InkTotal\"");
    EXPECT_EQ(db.GetCount(), 1);
    EXPECT_FALSE(db.Exists("InkTotal"));
    EXPECT_FALSE(db.Exists("BlackStart"));
    for (const char* text : {"a = \"open", "a = \"escaped end\\\"\n", "a = \"\n", "a = \"x\\\\\\\"\n"})
        EXPECT_EQ(ErrorOf([&] { db.ReadFromString(text); }), 19u) << text;

    // Closed quotes still span lines, and an escaped backslash before the close is no
    // escape of the quote.
    db.ReadFromString("a = \"two\nlines\"\nb = \"back\\\\\"\nc = \"\"\nd = 4\n");
    EXPECT_EQ(Str(db.GetString("a", "")), "two\nlines");
    EXPECT_EQ(Str(db.GetString("b", "")), "back\\");
    EXPECT_EQ(Str(db.GetString("c", "x")), "");
    EXPECT_EQ(Str(db.GetString("d", "")), "4");
}

// A block written on its entry's line is no value: read as one, every entry of the block
// would be lost without a word. Values that merely begin with a brace still read, and
// whatever the writer makes reads back.
TEST(KvDataBaseText, BlockOnTheEntryLineIsAFormatError)
{
    KvDataBase db;
    std::string message;
    EXPECT_EQ(
        ErrorOf([&] { db.ReadFromString("0 = { Act = true TV = \"0 50 100\" TVI = \"0 26 0\" }"); },
                &message),
        19u);
    EXPECT_EQ(message, "A block on the line of \"0\": a block begins on a line of its own");
    for (const char* text : {"a = {\tb = 1 }\n", "a = { }\r", "a = {\"x\"}\n"})
        EXPECT_EQ(ErrorOf([&] { db.ReadFromString(text); }), 19u) << text;

    db.ReadFromString("id = {0A1B-22}\nempty = {}  \nb = {\n");
    EXPECT_EQ(Str(db.GetString("id", "")), "{0A1B-22}");
    EXPECT_EQ(Str(db.GetString("empty", "")), "{}  ");
    EXPECT_EQ(Str(db.GetString("b", "")), "{");

    KvDataBase written;
    written.SetString("0/Act", "true");
    written.SetString("0/TV", "0 50 100");
    written.SetString("v", "{ a = 1 }");
    KvDataBase back;
    back.ReadFromString(written.WriteToString());
    EXPECT_EQ(Str(back.GetString("0/TV", "")), "0 50 100");
    EXPECT_EQ(Str(back.GetString("v", "")), "{ a = 1 }");
}

TEST(KvDataBaseText, WriteThenReadKeepsEverything)
{
    KvDataBase db;
    db.SetInfoDB(new KvDataBase, true);
    db.GetInfoDB()->SetString("Version", "2");
    const char* awkward[] = {
        "",           " lead",      "trail ",       "in\tside",       "line\nbreak",   "cr\rlf\r\n",
        "\"quoted\"", "back\\",     "\\\"mixed\\\"", "= sign",         "a=b",           "#hash",
        "{brace",     "}",          "<angle>",      "caf\xC3\xA9 \xE2\x82\xAC", "x \\ y", "\"",
    };
    int n = 0;
    for (const char* text : awkward)
        db.SetString(KvString::printf("v%d", n++), text);
    // Awkward names go in through the text form of a hand-made entry list.
    KvDataBase names;
    for (const char* text : {"", "a b", "tab\there", "q\"uote", "back\\slash", "new\nline", "x/y",
                             "\\/", "=", "{", "}", "#", "#{", "<a>", ">", "a{b}"})
    {
        KvDataBase one;
        one.ReadFromString(KvDBData(KvString(text), "v").GetString(false));
        ASSERT_EQ(one.GetCount(), 1) << text;
        EXPECT_EQ(Str(one.GetIndexedName(0)), text);
        names.MergeDB(&one, true, false);
    }
    db.SetDB("names", new KvDataBase(names), true);

    // Repeated names with children, and nested blocks with an inner info base.
    KvDataBase item;
    item.GetDB("Item", true)->SetString("Value", "first");
    db.MergeDB(&item, true, false);
    item.GetDB("Item")->SetString("Value", "second");
    item.GetDB("Item")->GetDB("deeper/still", true)->SetString("leaf", "with blank");
    item.GetDB("Item")->SetInfoDB(new KvDataBase, true);
    item.GetDB("Item")->GetInfoDB()->SetString("Inner", "info");
    db.MergeDB(&item, true, true);

    for (const char* lineEnd : {"", "\n", "\r\n"})
    {
        db.SetLineFeed(lineEnd);
        const KvString text = db.WriteToString();
        KvDataBase back;
        back.ReadFromString(text);
        ExpectSameData(&back, &db);
        back.SetLineFeed(lineEnd);
        EXPECT_EQ(Str(back.WriteToString()), Str(text));
    }
    EXPECT_EQ(Str(db.GetIndexedDB(db.GetCount() - 1)->GetString("Value", "")), "second");
}

TEST(KvDataBaseText, NestingDepthIsBounded)
{
    auto nested = [](int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "a = \n{\n";
        text += "leaf = 1\n";
        for (int i = 0; i < levels; ++i)
            text += "}\n";
        return text;
    };
    KvDataBase db;
    db.ReadFromString(Kv(nested(KvDataBase::kMaxTextDepth)));
    std::string path;
    for (int i = 0; i < KvDataBase::kMaxTextDepth; ++i)
        path += "a/";
    EXPECT_EQ(Str(db.GetString(Kv(path + "leaf"), "")), "1");

    EXPECT_EQ(ErrorOf([&] { db.ReadFromString(Kv(nested(KvDataBase::kMaxTextDepth + 1))); }), 19u);
    // Hostile depth: an error, not a stack overflow.
    std::string deep = "a = \n";
    for (int i = 0; i < 200000; ++i)
        deep += "{ a = \n";
    EXPECT_EQ(ErrorOf([&] { db.ReadFromString(Kv(deep)); }), 19u);
}

TEST(KvDataBaseText, HostileTextFailsCleanly)
{
    const std::string inputs[] = {
        std::string("\"unterminated = 1"), "<", "{", "}", "#", "#{", "= =", "a = \"open",
        std::string("a = 1\0b = 2", 11), std::string("\0\0\0", 3), "\xEF\xBB", "\xEF\xBB\xBF",
        "a = \\", "<a = 1 <", "a =\t\t", "\"\\", "#{\r\n#}", "a = 1\n{\n}\n{\n}\n",
    };
    for (const std::string& input : inputs)
    {
        KvDataBase db;
        const unsigned long error = ErrorOf([&] { db.ReadFromString(Kv(input)); });
        EXPECT_TRUE(error == 0 || error == 7 || error == 19) << input;
        // Whatever was read writes and reads again.
        KvDataBase back;
        back.ReadFromString(db.WriteToString());
    }
}

TEST(KvDataBaseText, FilesWriteAndReadBack)
{
    char folder[] = "/tmp/kvdbtextXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/settings.txt";

    KvDataBase db;
    MakeExample(db);
    db.SetLineFeed("\n");
    db.WriteToFile(KvFileSpec(KvString(path.c_str())));
    EXPECT_EQ(ReadBytes(path), Str(db.WriteToString()));

    KvDataBase back;
    back.ReadFromFile(KvFileSpec(KvString(path.c_str())));
    ExpectSameData(&back, &db);
    EXPECT_EQ(Str(back.GetLineFeed()), "\n");

    // An empty data base truncates the file.
    KvDataBase().WriteToFile(KvFileSpec(KvString(path.c_str())));
    EXPECT_EQ(ReadBytes(path), "");

    std::remove(path.c_str());
    EXPECT_EQ(ErrorOf([&] { back.ReadFromFile(KvFileSpec(KvString(path.c_str()))); }), 12u);
    rmdir(folder);
}

TEST(KvDataBaseText, FailedWriteKeepsTheOldFile)
{
    char folder[] = "/tmp/kvdbatomicXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/settings.txt";
    const KvFileSpec fileSpec(KvString(path.c_str()));
    const auto entries = [&]
    {
        int n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    };
    const auto mode = [](const std::string& p)
    {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };

    // A new file gets 0666 less the umask.
    const mode_t oldMask = umask(022);
    KvDataBase old;
    old.SetString("Old", "1");
    old.WriteToFile(fileSpec);
    umask(oldMask);
    EXPECT_EQ(mode(path), 0644);
    const std::string oldText = ReadBytes(path);
    ASSERT_EQ(oldText, "Old = 1\r");

    // A replaced file keeps its permission bits.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    KvDataBase big;
    for (int i = 0; i < 200; ++i)
        big.SetInt(KvString::printf("Key%d", i), i);
    big.WriteToFile(fileSpec);
    EXPECT_EQ(ReadBytes(path), Str(big.WriteToString()));
    EXPECT_EQ(mode(path), 0640);
    EXPECT_EQ(entries(), 1);
    old.WriteToFile(fileSpec);

    // A write that fails midway (the file size limit stops it after 64 bytes) reports
    // error 17 with the file stream's text (bytes written, bytes asked, errno, path) and
    // leaves the old file as it was, without a stray temporary file.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    const unsigned long error = ErrorOf([&] { big.WriteToFile(fileSpec); }, &message);
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, 17u);
    EXPECT_EQ(message, "FileWriteFailed (64/" + std::to_string(big.WriteToString().length()) +
                           ", errno=" + std::to_string(EFBIG) + "): " + path);
    EXPECT_EQ(ReadBytes(path), oldText);
    EXPECT_EQ(entries(), 1);

    // A folder that takes no new file: error 12, the old file untouched.
    if (geteuid() != 0)
    {
        ASSERT_EQ(chmod(folder, 0555), 0);
        EXPECT_EQ(ErrorOf([&] { big.WriteToFile(fileSpec); }), 12u);
        ASSERT_EQ(chmod(folder, 0755), 0);
        EXPECT_EQ(ReadBytes(path), oldText);
        EXPECT_EQ(entries(), 1);
    }

    // Through a symbolic link the file it names is replaced; the link stays.
    const std::string link = std::string(folder) + "/link.txt";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    big.WriteToFile(KvFileSpec(KvString(link.c_str())));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(path), Str(big.WriteToString()));
    EXPECT_EQ(entries(), 2);

    // A device is written where it is, not replaced.
    EXPECT_EQ(ErrorOf([&] { big.WriteToFile(KvFileSpec(KvString("/dev/null"))); }), 0u);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    std::filesystem::remove_all(folder);
}

} // namespace file_KvDataBaseTextTest
