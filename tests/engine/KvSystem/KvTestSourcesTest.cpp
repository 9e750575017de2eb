// House rules of the test sources themselves, checked on every source and header of tests/.
// A test writes its files inside a folder of its own (support/TempFolder.h), never under a
// name of its own making in the shared temporary folder: two runs of one executable (ctest
// shards, a shuffled rerun, two checkouts) meet there, and a process id is no help, since
// the same id comes round again and another user's file may already hold the name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestPaths.h"

namespace file_KvTestSourcesTest
{
namespace
{

// The text without its comments (string literals kept, a "//" inside one is no comment).
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    enum { kCode, kString, kChar, kLine, kBlock } state = kCode;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state)
        {
        case kCode:
            if (c == '/' && next == '/') { state = kLine; ++i; continue; }
            if (c == '/' && next == '*') { state = kBlock; ++i; continue; }
            if (c == '"') state = kString;
            else if (c == '\'') state = kChar;
            out += c;
            break;
        case kString:
        case kChar:
            out += c;
            if (c == '\\' && next != '\0') { out += next; ++i; }
            else if ((state == kString && c == '"') || (state == kChar && c == '\'')) state = kCode;
            break;
        case kLine:
            if (c == '\n') { state = kCode; out += c; }
            break;
        case kBlock:
            if (c == '\n') out += c;
            if (c == '*' && next == '/') { state = kCode; ++i; }
            break;
        }
    }
    return out;
}

// The statements of the text that make a file name in the shared temporary folder from the
// process id, or any name in gtest's shared folder, as "line: statement" (the line of its
// end).
std::vector<std::string> SharedTemporaryNames(const std::string& text)
{
    static const std::regex shared(R"re("/tmp/?"|"/tmp/[^"]*"|temp_directory_path\s*\(|QDir::tempPath\s*\(|getenv\s*\(\s*"TMPDIR")re");
    static const std::regex pid(R"(\bgetpid\s*\(|applicationPid\s*\()");
    static const std::regex gtestShared(R"(\btesting::TempDir\s*\()");
    std::vector<std::string> found;
    const std::string code = WithoutComments(text);
    size_t begin = 0;
    int line = 1;
    for (size_t end = 0; end <= code.size(); ++end)
    {
        if (end < code.size() && code[end] != ';' && code[end] != '{' && code[end] != '}')
        {
            if (code[end] == '\n') ++line;
            continue;
        }
        const std::string statement = code.substr(begin, end - begin);
        if ((std::regex_search(statement, shared) && std::regex_search(statement, pid)) ||
            std::regex_search(statement, gtestShared))
        {
            std::string shown = std::regex_replace(statement, std::regex(R"(\s+)"), " ");
            found.push_back(std::to_string(line) + ":" + shown);
        }
        begin = end + 1;
    }
    return found;
}

} // namespace

// The scan finds each way a name of the shared folder is made from the process id, over
// several lines too, and gtest's shared folder; not a folder of the test's own, nor words
// in a comment.
TEST(KvTestSources, TheTemporaryNameScanFindsAProcessIdInTheSharedFolder)
{
    const std::string planted = "const std::string a = \"/tmp/x_\" + std::to_string(getpid());\n"
                                "// \"/tmp/y_\" + getpid() in a comment\n"
                                "std::string b =\n    \"/tmp/orvik_\" +\n    std::to_string(getpid()) + name;\n"
                                "auto c = std::filesystem::temp_directory_path() / std::to_string(::getpid());\n"
                                "const std::string d = ProcessTempPath(\"d_\" + std::to_string(getpid()));\n"
                                "const std::string e = testing::TempDir() + \"fixed.txt\";\n"
                                "char f[] = \"/tmp/orvik-XXXXXX\"; mkdtemp(f);\n";
    std::vector<std::string> lines;
    for (const std::string& f : SharedTemporaryNames(planted))
        lines.push_back(f.substr(0, f.find(':')));
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "5", "6", "8"}));
}

TEST(KvTestSources, NoTestMakesANameInTheSharedTemporaryFolderFromItsProcessId)
{
    namespace fs = std::filesystem;
    const fs::path tests = fs::path(TestDataDir()).parent_path();
    ASSERT_TRUE(fs::is_directory(tests / "engine")) << tests;
    std::ostringstream list;
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tests))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
        const std::string rel = fs::relative(entry.path(), tests).generic_string();
        if (rel.rfind("data/", 0) == 0 || rel == "engine/KvSystem/KvTestSourcesTest.cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        ++seen;
        for (const std::string& f : SharedTemporaryNames(text.str()))
            list << "\n  " << rel << ":" << f;
    }
    EXPECT_GT(seen, 100);
    EXPECT_TRUE(list.str().empty())
        << "names in the shared temporary folder (use TempFolder or ProcessTempPath):" << list.str();
}

} // namespace file_KvTestSourcesTest
