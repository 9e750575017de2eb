// The border of the fork registry: a child of fork() never waits for a lock that a
// thread of its parent held at the fork. Process-wide mutexes are registered (taken
// around the fork); spin locks, also those of single objects a child may share with its
// parent (a lazily filled link, a transform's table pool), are taken over by the child.
#include "KvSystem/KvForkLocks.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KvSystem/KvDate.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvSystem.h"
#include "helpers/ChildProcess.h"

namespace
{

// Runs inChild in a forked child while another thread holds *counter (taken with
// KvSpinLock); the child must be done within a few seconds. Returns the child's end
// (0 = done, 128 + SIGALRM = it waited).
template <class F> int ForkWhileHeld(int* counter, F inChild)
{
    std::atomic<bool> holding{false}, release{false};
    std::thread holder(
        [&]
        {
            KvSpinLock lock(counter);
            holding.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!holding.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(inChild() ? 0 : 1);
    }
    const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
    release.store(true);
    holder.join();
    return end;
}

// A table slow to build, made on its first use (a function-local static) and known to
// fork.
std::atomic<bool> gSlowTableBuilding{false};

struct SlowTable
{
    SlowTable()
    {
        gSlowTableBuilding.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        value = 7;
    }
    int value = 0;
};

const SlowTable& TheSlowTable()
{
    static const SlowTable table;
    return table;
}
const bool kSlowTableBeforeFork = KvRegisterForkStatic([] { (void)TheSlowTable(); });

} // namespace

// A spin lock of a single object, never registered, held by a thread of the parent at
// the fork: the child takes it (and leaves it free), and so does a grandchild forked
// while the child holds it.
TEST(KvForkLocks, ChildTakesOverASpinLockItsParentsThreadHeld)
{
    int* counter = new int(0);
    const int end = ForkWhileHeld(counter,
                                  [counter]
                                  {
                                      {
                                          KvSpinLock lock(counter, false);
                                      }
                                      if (__atomic_load_n(counter, __ATOMIC_SEQ_CST) != 0) return false;
                                      // Taken here at a fork again: the grandchild has it.
                                      KvSpinLock held(counter);
                                      const pid_t pid = fork();
                                      if (pid == 0)
                                      {
                                          KvSpinLock lock(counter);
                                          _exit(0);
                                      }
                                      return pid > 0 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                                  });
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the child waited for the parent's lock" : "");
    EXPECT_EQ(*counter, 0);
    delete counter;
}

// A table built once (the installed profile list, the spot-colour transform cache, the
// parallel loop's pool are made this way): a child forked while a thread of the parent
// is still building it builds its own instead of waiting for that thread.
TEST(KvForkLocks, ChildBuildsATableItsParentsThreadWasStillBuilding)
{
    static int* published = nullptr;
    static int lockCounter = 0;
    static std::atomic<bool> building{false}, finish{false};
    // A table not yet built (also when the test is repeated).
    published = nullptr;
    building.store(false);
    finish.store(false);
    std::thread builder(
        []
        {
            KvBuildOnce(published, lockCounter,
                        []
                        {
                            building.store(true);
                            while (!finish.load())
                                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                            return new int(1);
                        });
        });
    while (!building.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(KvBuildOnce(published, lockCounter, [] { return new int(2); }) == 2 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0);
    finish.store(true);
    builder.join();
    EXPECT_EQ(*published, 1);
    delete published;
}

// A function-local static another thread of the parent is still building at the fork:
// the fork waits for it, and the child finds it whole (without, the child would wait for
// ever on the compiler's guard of it).
TEST(KvForkLocks, ChildUsesAStaticItsParentsThreadWasStillBuilding)
{
    std::thread builder([] { (void)TheSlowTable(); });
    while (!gSlowTableBuilding.load())
        std::this_thread::yield();
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(TheSlowTable().value == 7 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    const int end = WaitForChild(pid, std::chrono::seconds(60));
    builder.join();
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the child waited for the parent's build" : "");
}

// libc's time-zone functions take a lock of libc's own that a forked child finds as the
// parent had it: a child forked while another thread of the parent reads the date must
// still read it (the engine holds its libc lock around them and takes it before a fork).
TEST(KvForkLocks, ChildReadsTheDateWhileAnotherThreadOfItsParentDoes)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader(
        [&]
        {
            while (!stop.load(std::memory_order_relaxed))
            {
                (void)KvSystem::GetDate();
                reads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    while (reads.load() == 0)
        std::this_thread::yield();
    int waited = 0, failed = 0;
    for (int i = 0; i < 200 && waited == 0; ++i)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(10);
            _exit(KvSystem::GetDate().Year() >= 1970 ? 0 : 1);
        }
        const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
        if (end == 128 + SIGALRM)
            ++waited;
        else if (end != 0)
            ++failed;
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(waited, 0) << "children that waited for libc's time-zone lock";
    EXPECT_EQ(failed, 0);
}

// Every lock of process-wide reach the engine declares (a mutex of any kind, a
// once_flag, a mutex made by KvNewMutex) is made known to fork in the file that declares
// it, or says on its line or the line above ("fork: ...") why a child never waits for
// it. A new lock that does neither fails here. Spin locks need neither (see above).
TEST(KvForkLocks, EveryLockTheEngineDeclaresIsKnownToFork)
{
    namespace fs = std::filesystem;
    const std::regex declared(
        R"((?:^|[^<\w:])(?:KvNeverDestroyed<\s*)?(?:std::(?:recursive_|shared_|timed_|recursive_timed_)?mutex|std::once_flag|pthread_mutex_t)\s*>?\s+(\w+)\s*[;{(=])");
    const std::regex made(R"((\w+)\s*[({=]\s*KvNewMutex\s*\()");
    // The registry and the mutex wrapper themselves.
    const std::set<std::string> own = {"KvSystem/KvForkLocks.cpp", "KvSystem/KvMutex.cpp"};
    std::vector<std::string> unknown;
    int seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(ORVIK_ENGINE_SOURCE))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(entry.path(), ORVIK_ENGINE_SOURCE).generic_string();
        if (own.count(rel) != 0) continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The registrations of the file: the text of each KvRegisterFork... call.
        std::vector<std::string> registrations;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find("KvRegisterFork") != std::string::npos)
                registrations.push_back(lines[i] + (i + 1 < lines.size() ? lines[i + 1] : ""));
        const auto isRegistered = [&](const std::string& name)
        {
            const std::regex word("\\b" + name + "\\b");
            for (const std::string& r : registrations)
                if (std::regex_search(r.substr(r.find("KvRegisterFork")), word)) return true;
            return false;
        };
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const std::string code = lines[i].substr(0, lines[i].find("//"));
            if (code.find("mutex") == std::string::npos && code.find("once_flag") == std::string::npos &&
                code.find("KvNewMutex") == std::string::npos)
                continue;
            std::smatch m;
            if (!std::regex_search(code, m, declared) && !std::regex_search(code, m, made)) continue;
            ++seen;
            const std::string name = m[1];
            const bool noted = lines[i].find("// fork:") != std::string::npos ||
                               (i > 0 && lines[i - 1].find("// fork:") != std::string::npos);
            if (!noted && !isRegistered(name))
                unknown.push_back(rel + ":" + std::to_string(i + 1) + ": " + name);
        }
    }
    std::ostringstream list;
    for (const std::string& u : unknown)
        list << "\n  " << u;
    EXPECT_TRUE(unknown.empty()) << "locks unknown to fork:" << list.str();
    // The scan finds the engine's locks at all (a pattern that matched nothing would pass).
    EXPECT_GT(seen, 10);
}

namespace
{

// The parts of a declaration of a static (compiled once).
const std::regex declaration(R"(^static\s+([\w:<>,\s*&]+?)\s*\b(\w+)\s*((?:\[[^\]]*\]\s*)*)$)");
const std::regex constantDeclarator(R"(\b(?:constexpr|constinit|thread_local)\b)");
const std::regex qualifiers(R"(\b(?:const|volatile|inline)\b\s*)");
const std::regex constantKinds(
    R"(^(?:(?:unsigned|signed|short|long|int|char|bool|float|double|size_t|u?int\d+_t|std::size_t|std::u?int\d+_t)\s*)+$|\*$|^std::atomic<[^<>]*>$)");

// The function-local statics of dynamic initialisation in one source text that the fork
// handler does not know: a static inside a function body whose initialiser runs code
// (a class type, a call, a lambda) is built under the compiler's guard, and a child
// forked while another thread of its parent was building it waits on that guard for
// ever. Each such static is in a getter registered with KvRegisterForkStatic in the same
// text, or says on its line or the line above ("fork: ...") why no build of it can be in
// progress at a fork. Constant-initialised statics need neither: constexpr, constinit,
// thread_local, and numbers, pointers and atomics (and arrays of them) whose initialiser
// calls nothing. A lexical scan: comments and the contents of literals are left out.
std::vector<std::string> StaticsUnknownToFork(const std::string& text)
{
    std::vector<std::string> raw;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            raw.push_back(line);
    }
    // The code of each line without comments and without the contents of literals.
    std::vector<std::string> code(raw.size());
    bool inComment = false;
    for (size_t n = 0; n < raw.size(); ++n)
    {
        const std::string& line = raw[n];
        std::string& out = code[n];
        for (size_t i = 0; i < line.size(); ++i)
        {
            if (inComment)
            {
                const size_t end = line.find("*/", i);
                if (end == std::string::npos) break;
                inComment = false;
                i = end + 1;
                continue;
            }
            if (line.compare(i, 2, "//") == 0) break;
            if (line.compare(i, 2, "/*") == 0)
            {
                inComment = true;
                ++i;
                continue;
            }
            const char c = line[i];
            // A quote between two digits separates digits (1'000), no literal begins.
            const bool separator =
                c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(line[i - 1])) &&
                i + 1 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1]));
            if ((c == '"' || c == '\'') && !separator)
            {
                out += c;
                for (++i; i < line.size() && line[i] != c; ++i)
                    if (line[i] == '\\') ++i;
                out += c;
                continue;
            }
            out += c;
        }
    }
    // The getters registered in the text: the words of each KvRegisterForkStatic call.
    std::string registered;
    for (size_t n = 0; n < code.size(); ++n)
    {
        const size_t at = code[n].find("KvRegisterForkStatic");
        if (at == std::string::npos) continue;
        registered += code[n].substr(at);
        if (code[n].find(';', at) == std::string::npos && n + 1 < code.size())
            registered += code[n + 1];
        registered += "\n";
    }
    // Whether the text before a '{' ends like the head of a function, a lambda or a
    // statement of a function body.
    const auto opensBody = [](std::string h)
    {
        const size_t arrow = h.rfind("->");
        if (arrow != std::string::npos && h.find(')', arrow) == std::string::npos) h.erase(arrow);
        for (;;)
        {
            h.erase(h.find_last_not_of(" \t") + 1);
            bool stripped = false;
            for (const char* word :
                 {"const", "noexcept", "override", "final", "mutable", "else", "do", "try"})
            {
                const size_t len = std::strlen(word);
                if (h.size() >= len && h.compare(h.size() - len, len, word) == 0 &&
                    (h.size() == len ||
                     !(std::isalnum(static_cast<unsigned char>(h[h.size() - len - 1])) ||
                       h[h.size() - len - 1] == '_')))
                {
                    if (std::strcmp(word, "else") == 0 || std::strcmp(word, "do") == 0 ||
                        std::strcmp(word, "try") == 0)
                        return true;
                    h.erase(h.size() - len);
                    stripped = true;
                    break;
                }
            }
            if (!stripped) break;
        }
        return !h.empty() && (h.back() == ')' || h.back() == ']');
    };
    const auto declaresType = [](const std::string& h)
    {
        for (const char* word : {"struct", "class", "union", "enum"})
            for (size_t at = h.find(word); at != std::string::npos; at = h.find(word, at + 1))
            {
                const size_t end = at + std::strlen(word);
                const auto wordChar = [&](size_t i)
                { return std::isalnum(static_cast<unsigned char>(h[i])) || h[i] == '_'; };
                if ((at == 0 || !wordChar(at - 1)) && (end >= h.size() || !wordChar(end)))
                    return true;
            }
        return false;
    };
    // Per open brace: whether it opens the body of a function (or a block inside one).
    std::vector<bool> braces;
    std::string function, pending;
    std::vector<std::string> unknown;
    for (size_t n = 0; n < code.size(); ++n)
    {
        const bool inFunction = std::find(braces.begin(), braces.end(), true) != braces.end();
        std::string line = code[n];
        line.erase(0, line.find_first_not_of(" \t"));
        if (inFunction && line.compare(0, 6, "static") == 0 &&
            (line.size() == 6 ||
             !(std::isalnum(static_cast<unsigned char>(line[6])) || line[6] == '_')))
        {
            // The whole declaration, up to its ';' outside brackets.
            std::string decl;
            int depth = 0;
            for (size_t k = n; k < code.size() && k < n + 200; ++k)
            {
                bool end = false;
                for (const char c : (k == n ? line : code[k]))
                {
                    decl += c;
                    if (c == '(' || c == '{' || c == '[') ++depth;
                    if (c == ')' || c == '}' || c == ']') --depth;
                    if (c == ';' && depth == 0)
                    {
                        end = true;
                        break;
                    }
                }
                if (end) break;
                decl += ' ';
            }
            // The declarator up to its initialiser; the initialiser.
            const size_t split = decl.find_first_of("=({;");
            const std::string init =
                split == std::string::npos ? std::string() : decl.substr(split);
            bool constant = std::regex_search(decl.substr(0, split), constantDeclarator);
            std::string name = "static";
            if (!constant)
            {
                const std::string declarator =
                    std::regex_replace(decl.substr(0, split), qualifiers, "");
                std::smatch m;
                if (std::regex_search(declarator, m, declaration))
                {
                    name = m[2];
                    std::string type = m[1];
                    type.erase(type.find_last_not_of(" \t") + 1);
                    constant = std::regex_search(type, constantKinds) &&
                               init.find('(') == std::string::npos;
                }
            }
            const bool noted = raw[n].find("// fork:") != std::string::npos ||
                               (n > 0 && raw[n - 1].find("// fork:") != std::string::npos);
            bool known = false;
            for (size_t at = function.empty() ? std::string::npos : registered.find(function);
                 at != std::string::npos && !known; at = registered.find(function, at + 1))
            {
                const size_t end = at + function.size();
                const auto wordChar = [&](size_t i) {
                    return std::isalnum(static_cast<unsigned char>(registered[i])) ||
                           registered[i] == '_';
                };
                known =
                    (at == 0 || !wordChar(at - 1)) && (end >= registered.size() || !wordChar(end));
            }
            if (!constant && !noted && !known)
                unknown.push_back(std::to_string(n + 1) + ": " + name + " in " +
                                  (function.empty() ? std::string("?") : function));
        }
        for (const char c : code[n])
        {
            if (c == '{')
            {
                const bool body = opensBody(pending) ||
                                  (!braces.empty() && braces.back() && !declaresType(pending));
                if (body && std::find(braces.begin(), braces.end(), true) == braces.end())
                {
                    // The function's name: the word before the first '(' of its head.
                    function.clear();
                    size_t end = pending.find('(');
                    if (end != std::string::npos)
                    {
                        while (end > 0 &&
                               std::isspace(static_cast<unsigned char>(pending[end - 1])))
                            --end;
                        size_t begin = end;
                        while (begin > 0 &&
                               (std::isalnum(static_cast<unsigned char>(pending[begin - 1])) ||
                                pending[begin - 1] == '_'))
                            --begin;
                        function = pending.substr(begin, end - begin);
                    }
                }
                braces.push_back(body);
                pending.clear();
            }
            else if (c == '}')
            {
                if (!braces.empty()) braces.pop_back();
                pending.clear();
            }
            else if (c == ';')
                pending.clear();
            else
                pending += c;
        }
        pending += ' ';
        // A head is never longer than a few lines; a long initialiser is cut.
        if (pending.size() > 2000) pending.erase(0, pending.size() - 1000);
    }
    return unknown;
}

} // namespace

// The scan finds a static of dynamic initialisation in a function that is neither
// registered nor noted, and passes what needs nothing.
TEST(KvForkLocks, TheStaticScanFindsAnUnknownStatic)
{
    const std::string planted = R"(
namespace
{
struct Table { Table(); };
const Table& Known()
{
    static const Table table;
    return table;
}
const bool kKnownBeforeFork = KvRegisterForkStatic([] { (void)Known(); });
const Table& Unknown()
{
    static const Table table; // built on first use
    return table;
}
double Angle()
{
    static const double c = std::cos(0.5);
    return c;
}
KvString Name(int i)
{
    static KvNeverDestroyed<KvString> name("x");
    if (i > 0)
    {
        // fork: only the main thread ever asks
        static KvString other = "y";
    }
    return *name;
}
int Numbers(int i)
{
    static const int kTable[2][2] = {{1, 2}, {3, 4}};
    static constexpr Table* kNone = nullptr;
    static const char* const kNames[] = {"a", "b"};
    static int calls = 0;
    static std::atomic<int> count{0};
    static constinit Slot slots[2] = {{"a", true}, {"b", false}};
    struct Local { static int Size(); };
    /* static Table old; */
    const char* text = "static Table quoted;";
    return kTable[i][i] + calls + Local::Size();
}
} // namespace
)";
    const std::vector<std::string> found = StaticsUnknownToFork(planted);
    EXPECT_EQ(found, (std::vector<std::string>{"13: table in Unknown", "18: c in Angle",
                                               "23: name in Name"}));
}

// Every function-local static of dynamic initialisation in engine/ is known to fork (its
// getter registered) or says why a child never waits for it.
TEST(KvForkLocks, EveryStaticTheEngineBuildsOnFirstUseIsKnownToFork)
{
    namespace fs = std::filesystem;
    std::vector<std::string> unknown;
    for (const auto& entry : fs::recursive_directory_iterator(ORVIK_ENGINE_SOURCE))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& u : StaticsUnknownToFork(text.str()))
            unknown.push_back(fs::relative(entry.path(), ORVIK_ENGINE_SOURCE).generic_string() +
                              ":" + u);
    }
    std::ostringstream list;
    for (const std::string& u : unknown)
        list << "\n  " << u;
    EXPECT_TRUE(unknown.empty()) << "statics unknown to fork:" << list.str();
}
