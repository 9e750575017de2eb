// The border of the fork registry: a child of fork() never waits for a lock that a
// thread of its parent held at the fork. Process-wide mutexes are registered (taken
// around the fork); spin locks, also those of single objects a child may share with its
// parent (a lazily filled link, a transform's table pool), are taken over by the child.
#include "KvSystem/KvForkLocks.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "KvColor/ICC/KvICCProfileList.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/Separation/KvSpotColorsMgr.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvSmartPtr.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvMonitorMgr.h"
#include "KvSystem/KvMutex.h"
#include "KvSystem/KvSpinLock.h"
#include "KvSystem/KvSystem.h"
#include "KvTools/KvDebug.h"
#include "KvTools/KvLibrary.h"
#include "Platform/KvAESBlock.h"
#include "helpers/ChildProcess.h"
#include "support/TestPaths.h"

namespace file_KvForkLocksTest
{

namespace
{
// The lines of a planted text.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}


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

// A lock declared (its name is the first group), made by KvNewMutex, made with the
// system's own functions.
// The kinds of lock, as a pattern.
std::string LockKinds()
{
    return R"(std::(?:recursive_|shared_|timed_|recursive_timed_|shared_timed_)?mutex|std::once_flag|std::condition_variable(?:_any)?|std::counting_semaphore\s*<[^<>]*>|std::binary_semaphore|std::latch|std::barrier\s*<[^<>]*>|std::atomic_flag|pthread_(?:mutex|cond|rwlock|spinlock|once|barrier)_t|sem_t|mtx_t|cnd_t)";
}

const std::regex& LockDeclaration()
{
    static const std::regex declared(
        "(?:^|[^<\\w:])(?:KvNeverDestroyed<\\s*)?(?:" + LockKinds() +
        R"()\s*>?\s*\*?\s+(\w+(?:\s*,\s*\*?\s*\w+)*)\s*[;{(=\[])");
    return declared;
}
const std::regex& LockMade()
{
    static const std::regex made("(\\w+)\\s*[({=]\\s*(?:KvNewMutex\\s*\\(|new\\s+(?:" + LockKinds() +
                                 "))");
    return made;
}
const std::regex& LockPrimitive()
{
    static const std::regex primitive(
        R"(\b(?:sem_init|sem_open|pthread_(?:mutex|cond|rwlock|spin|barrier)_init|flock|lockf)\s*\()");
    return primitive;
}

// The locks of one source text (its lines) that are neither registered with fork in it
// (named in a KvRegisterFork... call) nor noted ("fork: ..." on their line or the line
// above); seen counts every lock found.
std::vector<std::string> LocksUnknownToFork(const std::vector<std::string>& lines,
                                            const std::regex& declared, const std::regex& made,
                                            const std::regex& primitive, int& seen)
{
    // The registrations of the text: the text of each KvRegisterFork... call (the framework's
// registry: hvRegisterFork...).
    std::vector<std::string> registrations;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const size_t at = lines[i].find("RegisterFork");
        if (at == std::string::npos) continue;
        // A call that goes on to the next line takes that too.
        const bool ends = lines[i].find(';', at) != std::string::npos;
        registrations.push_back(lines[i] + (!ends && i + 1 < lines.size() ? lines[i + 1] : ""));
    }
    const auto isRegistered = [&](const std::string& name)
    {
        const std::regex word("\\b" + name + "\\b");
        for (const std::string& r : registrations)
            if (std::regex_search(r.substr(r.find("RegisterFork")), word)) return true;
        return false;
    };
    // A lock inside a template (std::array<std::mutex, 8>, std::unique_ptr<std::mutex>),
    // not a guard that takes one (std's, or the counting KvForkLockGuard); the other names
    // of a kind of lock (using Lock = ...).
    static const std::regex inTemplate(
        "(?:^|[^\\w:])(?!(?:std::)?(?:lock_guard|unique_lock|scoped_lock|shared_lock)\\b|KvForkLockGuard\\b)[\\w:]+\\s*<[^;]*?(?:" +
        LockKinds() + R"()[^;]*>\s*\*?\s*(\w+)\s*[;{(=\[])");
    static const std::regex alias("(?:\\busing\\s+(\\w+)\\s*=\\s*(?:" + LockKinds() +
                                  R"()\s*;|\btypedef\s+(?:)" + LockKinds() + R"()\s+(\w+)\s*;))");
    static const std::regex word(R"(\w+)");
    std::vector<std::string> aliases;
    for (const std::string& line : lines)
    {
        // The pattern is slow: only lines with either of its words.
        if (line.find("using") == std::string::npos && line.find("typedef") == std::string::npos) continue;
        std::smatch a;
        if (std::regex_search(line, a, alias)) aliases.push_back(a[1].matched ? a[1] : a[2]);
    }
    std::unique_ptr<std::regex> aliased;
    if (!aliases.empty())
    {
        std::string any;
        for (const std::string& a : aliases)
            any += (any.empty() ? "" : "|") + a;
        aliased = std::make_unique<std::regex>("(?:^|[^<\\w:])(?:" + any +
                                               R"()\s*\*?\s+(\w+(?:\s*,\s*\*?\s*\w+)*)\s*[;{(=\[])");
    }
    std::vector<std::string> unknown;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string code = lines[i].substr(0, lines[i].find("//"));
        // The patterns are slow: only lines that name a kind of lock at all.
        bool named = false;
        for (const char* word : {"mutex", "once_flag", "condition_variable", "semaphore", "latch",
                                 "barrier", "pthread_", "sem_", "flock", "lockf", "KvNewMutex",
                                 "atomic_flag", "mtx_t", "cnd_t"})
            named = named || code.find(word) != std::string::npos;
        for (const std::string& alias : aliases)
            named = named || code.find(alias) != std::string::npos;
        if (!named) continue;
        const bool noted = lines[i].find("// fork:") != std::string::npos ||
                           (i > 0 && lines[i - 1].find("// fork:") != std::string::npos);
        std::smatch m;
        if (std::regex_search(code, m, declared) || std::regex_search(code, m, made) ||
            std::regex_search(code, m, inTemplate) ||
            (aliased != nullptr && std::regex_search(code, m, *aliased)))
        {
            // Every name of the declaration (std::mutex a, b;).
            const std::string names = m[1];
            for (auto n = std::sregex_iterator(names.begin(), names.end(), word);
                 n != std::sregex_iterator(); ++n)
            {
                ++seen;
                if (!noted && !isRegistered(n->str()))
                    unknown.push_back(std::to_string(i + 1) + ": " + n->str());
            }
        }
        else if (std::regex_search(code, m, primitive))
        {
            ++seen;
            if (!noted) unknown.push_back(std::to_string(i + 1) + ": " + std::string(m[0]));
        }
    }
    return unknown;
}
// Calls fn with the path (relative to root) and the lines of every source file below root.
template <class F> void ForEachSource(const std::string& root, F fn)
{
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        fn(fs::relative(entry.path(), root).generic_string(), lines);
    }
}

// The code of a text, line by line, without comments and without the contents of string,
// character and raw string literals (their quotes are kept, so words stay apart).
std::vector<std::string> CodeWithoutCommentsAndLiterals(const std::vector<std::string>& lines)
{
    std::vector<std::string> code(lines.size());
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool inComment = false;
    std::string rawEnd; // the end of the raw string literal the text is in: )delimiter"
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const std::string& line = lines[n];
        std::string& out = code[n];
        for (size_t i = 0; i < line.size(); ++i)
        {
            if (!rawEnd.empty())
            {
                const size_t end = line.find(rawEnd, i);
                if (end == std::string::npos) break;
                out += '"';
                i = end + rawEnd.size() - 1;
                rawEnd.clear();
                continue;
            }
            if (inComment)
            {
                const size_t end = line.find("*/", i);
                if (end == std::string::npos) break;
                inComment = false;
                out += ' ';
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
            // A raw string literal: R"delimiter( ... )delimiter", with or without a prefix.
            if (c == 'R' && i + 1 < line.size() && line[i + 1] == '"')
            {
                size_t word = i;
                while (word > 0 && wordChar(line[word - 1]))
                    --word;
                const std::string prefix = line.substr(word, i - word);
                const size_t open = line.find('(', i + 2);
                if ((prefix.empty() || prefix == "u8" || prefix == "u" || prefix == "U" || prefix == "L") &&
                    open != std::string::npos)
                {
                    rawEnd = ")" + line.substr(i + 2, open - i - 2) + "\"";
                    out += "R\"";
                    const size_t end = line.find(rawEnd, open + 1);
                    if (end == std::string::npos) break;
                    out += '"';
                    i = end + rawEnd.size() - 1;
                    rawEnd.clear();
                    continue;
                }
            }
            // A quote between two digits separates digits (1'000), no literal begins.
            const bool separator = c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(line[i - 1])) &&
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
    return code;
}

// The calls of one source text into a library that keeps process-wide locks of its own
// that are not behind the library's gate, and the places that take such a function's
// address (a pointer to it may be called anywhere). A lexical scan of the text without
// comments and literals: a call is behind its gate only while a guard of the gate (a
// variable made from the gate: std::lock_guard, std::unique_lock, std::scoped_lock or a
// class of the caller's own) lives in a scope that encloses the call, after the guard is
// made and before any unlock() of it (a lock() takes it again); a lambda's body starts
// without the guards around it (it may run later). A call or an address may be noted
// instead ("fork: ..." on its line or the line above). seen counts every call and
// address found. A call is given as "line: name(", an address as "line: &name".
std::vector<std::string> LibraryCallsOutsideTheirGate(const std::vector<std::string>& lines, int& seen)
{
    // A library's functions: the names, each also with "_r", and the prefixes of names
    // (RAND_ ... : a prefix, '_' and more).
    struct Library
    {
        const char* gate;
        std::set<std::string> names;
        std::vector<std::string> prefixes;
    };
    static const Library libraries[] = {
        {"KvCryptoLock",
         {"HMAC", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512"},
         {"RAND", "EVP", "CRYPTO", "OPENSSL", "ERR", "BIO", "PEM", "HMAC", "PKCS", "PKCS5", "PKCS7",
          "PKCS8", "PKCS12", "X509", "SSL", "BN", "EC", "RSA", "AES", "SHA", "SHA1", "SHA224",
          "SHA256", "SHA384", "SHA512", "MD5"}},
        {"KvLoaderLock",
         {"dlopen", "dlmopen", "dlclose", "dlsym", "dlvsym", "dladdr", "dladdr1", "dlinfo",
          "dl_iterate_phdr"},
         {}},
        {"KvLibcLock",
         {"localtime", "gmtime", "mktime", "timegm", "timelocal", "tzset", "ctime", "asctime",
          "strftime", "wcsftime", "setenv", "unsetenv", "putenv", "clearenv", "getpwnam",
          "getpwuid", "getpwent", "getgrnam", "getgrgid", "getgrent", "getspnam", "getlogin",
          "setlocale", "newlocale", "duplocale", "freelocale", "iconv_open", "getaddrinfo",
          "gethostbyname", "getservbyname", "getgrouplist", "initgroups", "getnameinfo",
          "gethostbyaddr", "getservbyport", "getprotobyname", "srandom", "initstate",
          "setstate", "rand", "srand", "syslog", "vsyslog", "openlog", "closelog", "popen",
          "pclose", "catopen", "gettext", "dgettext", "dcgettext", "textdomain",
          "bindtextdomain", "strerror", "strsignal", "perror", "atexit", "at_quick_exit"},
         {}},
    };
    const auto isFunctionOf = [](const Library& library, const std::string& word)
    {
        if (library.names.count(word) != 0) return true;
        if (word.size() > 2 && word.compare(word.size() - 2, 2, "_r") == 0 &&
            library.names.count(word.substr(0, word.size() - 2)) != 0)
            return true;
        const size_t underscore = word.find('_');
        return underscore != std::string::npos && underscore + 1 < word.size() &&
               std::find(library.prefixes.begin(), library.prefixes.end(), word.substr(0, underscore)) !=
                   library.prefixes.end();
    };
    const size_t kLibraries = sizeof libraries / sizeof libraries[0];
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };

    // The tokens: words, "::", "->" and single characters, each with its line; the lines
    // of preprocessor directives other than #define are left out.
    struct Token
    {
        std::string text;
        size_t line;
    };
    std::vector<Token> tokens;
    {
        const std::vector<std::string> code = CodeWithoutCommentsAndLiterals(lines);
        bool directive = false;
        for (size_t n = 0; n < code.size(); ++n)
        {
            const std::string& line = code[n];
            const size_t first = line.find_first_not_of(" \t");
            const bool continued = directive;
            if (!continued)
                directive = first != std::string::npos && line[first] == '#' &&
                            line.compare(line.find_first_not_of(" \t#", first), 6, "define") != 0;
            const size_t last = line.find_last_not_of(" \t");
            const bool goesOn = last != std::string::npos && line[last] == '\\';
            if (directive)
            {
                directive = goesOn;
                continue;
            }
            for (size_t i = 0; i < line.size();)
            {
                const char c = line[i];
                if (std::isspace(static_cast<unsigned char>(c)) || c == '\\')
                {
                    ++i;
                    continue;
                }
                size_t end = i + 1;
                if (wordChar(c))
                    while (end < line.size() && wordChar(line[end]))
                        ++end;
                else if (line.compare(i, 2, "::") == 0 || line.compare(i, 2, "->") == 0)
                    end = i + 2;
                tokens.push_back({line.substr(i, end - i), n});
                i = end;
            }
        }
    }
    const auto text = [&](size_t t) -> const std::string& {
        static const std::string none;
        return t < tokens.size() ? tokens[t].text : none;
    };
    const auto isWord = [&](size_t t) { return !text(t).empty() && wordChar(text(t)[0]); };

    // The brackets open at a token: for a brace, whether it opens a lambda's body, and
    // the guards that live in it.
    struct Guard
    {
        std::string name;
        size_t library;
        bool held;
    };
    struct Open
    {
        char kind;
        size_t at;          // the token of the bracket
        bool afterBracket;  // a '(' right after ']': a lambda's parameters
        bool lambda;        // a '{' that begins a lambda's body
        std::vector<Guard> guards;
    };
    std::vector<Open> open;
    bool lambdaParameters = false; // the ')' just closed ended a lambda's parameters
    // The guard of that name in the scopes that enclose the token (not beyond a lambda's).
    const auto guardNamed = [&](const std::string& name) -> Guard*
    {
        for (size_t o = open.size(); o-- > 0;)
        {
            for (size_t g = open[o].guards.size(); g-- > 0;)
                if (open[o].guards[g].name == name) return &open[o].guards[g];
            if (open[o].lambda) break;
        }
        return nullptr;
    };
    const auto gated = [&](size_t library)
    {
        for (size_t o = open.size(); o-- > 0;)
        {
            for (const Guard& g : open[o].guards)
                if (g.library == library && g.held) return true;
            if (open[o].lambda) break;
        }
        return false;
    };
    // The variable a gate's bracket at token p makes: "Type name(" or "Type name{", or
    // "name = Type(" / "name = Type{"; empty when the bracket is no such thing.
    const auto guardVariable = [&](size_t p) -> std::string
    {
        static const std::set<std::string> notTypes = {"return", "else", "case", "throw", "new",
                                                       "delete", "sizeof", "co_return", "co_yield"};
        if (p < 2) return {};
        if (isWord(p - 1) && ((isWord(p - 2) && notTypes.count(text(p - 2)) == 0) || text(p - 2) == ">"))
            return text(p - 1);
        // name = Type(: back over the type's template arguments, its name and its scopes.
        size_t t = p - 1;
        if (text(t) == ">")
        {
            for (int depth = 0; t > 0; --t)
            {
                if (text(t) == ">") ++depth;
                if (text(t) == "<" && --depth == 0) break;
            }
            if (t == 0) return {};
            --t;
        }
        if (!isWord(t)) return {};
        while (t >= 2 && text(t - 1) == "::" && isWord(t - 2))
            t -= 2;
        if (t >= 1 && text(t - 1) == "::") --t;
        if (t >= 2 && text(t - 1) == "=" && isWord(t - 2)) return text(t - 2);
        return {};
    };

    std::vector<std::string> outside;
    for (size_t t = 0; t < tokens.size(); ++t)
    {
        const std::string& word = text(t);
        if (word == "(" || word == "[" || word == "{")
        {
            const bool lambda = word == "{" && (text(t - 1) == "]" || text(t - 1) == "mutable" ||
                                                (text(t - 1) == ")" && lambdaParameters));
            open.push_back({word[0], t, word == "(" && t > 0 && text(t - 1) == "]", lambda, {}});
            continue;
        }
        if (word == ")" || word == "]" || word == "}")
        {
            const char opener = word == ")" ? '(' : word == "]" ? '[' : '{';
            // Unbalanced text (a macro's half) closes what it can.
            while (!open.empty() && open.back().kind != opener)
                open.pop_back();
            if (!open.empty())
            {
                lambdaParameters = opener == '(' && open.back().afterBracket;
                open.pop_back();
            }
            continue;
        }
        if (!isWord(t)) continue;
        // A gate taken by a guard: a variable made from the gate's call, in a statement of
        // a scope (not inside another bracket).
        for (size_t l = 0; l < kLibraries; ++l)
        {
            if (word != libraries[l].gate || text(t + 1) != "(" || text(t + 2) != ")") continue;
            if (open.size() < 2 || open.back().kind == '[' || open[open.size() - 2].kind != '{') continue;
            const std::string name = guardVariable(open.back().at);
            if (name.empty()) continue;
            // The guard's other arguments, to its bracket's end: a deferred or tried lock
            // is not held.
            bool held = true;
            int depth = 0;
            for (size_t a = open.back().at; a < tokens.size(); ++a)
            {
                const std::string& x = text(a);
                if (x == "(" || x == "{" || x == "[") ++depth;
                if (x == ")" || x == "}" || x == "]")
                    if (--depth == 0) break;
                if (x == "defer_lock" || x == "try_to_lock") held = false;
            }
            open[open.size() - 2].guards.push_back({name, l, held});
        }
        // A guard unlocked or locked again.
        if (text(t + 1) == "." && (text(t + 2) == "unlock" || text(t + 2) == "lock") && text(t + 3) == "(")
        {
            if (Guard* g = guardNamed(word)) g->held = text(t + 2) == "lock";
            continue;
        }
        for (size_t l = 0; l < kLibraries; ++l)
        {
            if (!isFunctionOf(libraries[l], word)) continue;
            // A member of an object or of a scope of the caller's own is not the library's.
            const std::string& before = text(t - 1);
            if (t > 0 && (before == "." || before == "->" ||
                          (before == "::" && t > 1 && isWord(t - 2) && text(t - 2) != "std")))
                continue;
            const bool call = text(t + 1) == "(";
            // Without a call, a name without a small letter is the library's type or
            // constant (EVP_CIPHER_CTX, OPENSSL_INIT_NO_ATEXIT), not a function.
            if (!call && std::none_of(word.begin(), word.end(),
                                      [](char c) { return std::islower(static_cast<unsigned char>(c)); }))
                continue;
            ++seen;
            const size_t n = tokens[t].line;
            const bool noted = lines[n].find("// fork:") != std::string::npos ||
                               (n > 0 && lines[n - 1].find("// fork:") != std::string::npos);
            if (noted || (call && gated(l))) continue;
            outside.push_back(std::to_string(n + 1) + ": " + (call ? word + "(" : "&" + word));
        }
    }
    return outside;
}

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

// Semaphores (the host's debug semaphore among them) are known to fork: a fork does not
// wait for the units the other threads of the parent hold, and the child finds all units
// free, also that of the debug semaphore, which every trace takes.
TEST(KvForkLocks, ChildTakesEveryUnitOfASemaphoreOtherThreadsOfItsParentHeld)
{
    for (const unsigned int count : {1u, 3u})
    {
        void* semaphore = KvNewSharedSemaphore(count);
        const bool debug = count == 1;
        void* const previous = gDebugSemaphore.load();
        if (debug) gDebugSemaphore.store(semaphore);
        std::atomic<unsigned int> holding{0};
        std::atomic<bool> forked{false};
        std::vector<std::thread> holders;
        for (unsigned int k = 0; k < count; ++k)
            holders.emplace_back(
                [&]
                {
                    {
                        KvAutoSharedSemaphore hold(semaphore, -1, true);
                        holding.fetch_add(1);
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    }
                    // A thread that ends frees its own memory; ending while the fork
                    // runs could leave the child an allocator that a thread it does not
                    // have was using (the sanitizers' allocator is not fork-safe).
                    while (!forked.load())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                });
        while (holding.load() < count)
            std::this_thread::yield();
        const pid_t pid = fork();
        if (pid != 0) forked.store(true);
        if (pid == 0)
        {
            alarm(10);
            if (debug) KvDebugWriteImpl(kKvDebugGeneral, "a forked child traces");
            for (unsigned int k = 0; k < count; ++k)
                if (!KvWaitSharedSemaphore(semaphore, -1)) _exit(1);
            _exit(0);
        }
        const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
        for (std::thread& t : holders)
            t.join();
        EXPECT_EQ(end, 0) << "count " << count
                          << (end == 128 + SIGALRM ? ": the child waited for its parent's units"
                                                   : "");
        // The parent has every unit back.
        for (unsigned int k = 0; k < count; ++k)
            EXPECT_TRUE(KvWaitSharedSemaphore(semaphore, 0));
        gDebugSemaphore.store(previous);
        KvDeleteSharedSemaphore(semaphore);
    }
}

// A semaphore freed is withdrawn from fork (a fork after it touches no freed memory) and
// its place in the registry is taken again: making and freeing semaphores never fills it.
TEST(KvForkLocks, FreedSemaphoresLeaveTheRegistry)
{
    const int before = KvForkLockCount();
    for (int i = 0; i < 3000; ++i)
        KvDeleteSharedSemaphore(KvNewSharedSemaphore(1));
    void* kept = KvNewSharedSemaphore(1);
    EXPECT_EQ(KvForkLockCount(), before + 1);
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(KvWaitSharedSemaphore(kept, -1) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0);
    // (The fork may have made and registered locks of its own.)
    const int withKept = KvForkLockCount();
    KvDeleteSharedSemaphore(kept);
    EXPECT_EQ(KvForkLockCount(), withKept - 1);
}

// Runs scenario in a forked child of the test (its threads and registrations stay there);
// its end: 0 = true, 1 = false, -1 = it never ended (a deadlock).
template <class F> int InOwnProcess(F scenario)
{
    const pid_t pid = fork();
    if (pid == 0) _exit(scenario() ? 0 : 1);
    return pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
}

// Makes standard error a pipe nobody reads, full: the next write to it blocks.
bool BlockStandardError()
{
    int full[2];
    if (pipe(full) != 0 || dup2(full[1], 2) < 0) return false;
    const int flags = fcntl(2, F_GETFL);
    fcntl(2, F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (write(2, block.data(), block.size()) > 0)
    {
    }
    fcntl(2, F_SETFL, flags);
    return true;
}

// Waits until the thread (its id, once set) is in the system call given by the first
// fields of /proc/.../syscall (the call's number and its first argument).
void WaitUntilInCall(const std::atomic<long>& thread, const std::string& call)
{
    for (;;)
    {
        if (const long tid = thread.load())
        {
            std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
            std::string line;
            if (std::getline(in, line) && line.compare(0, call.size(), call) == 0) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A fork returns while another thread is blocked writing a trace to standard error, a
// pipe whose reader reads nothing (a supervisor that reads late, a stopped pager): no
// lock a fork takes is held across that write, also not the semaphore a host installs
// for the debug output. The child traces too, in its own pipe.
TEST(KvForkLocks, ForkReturnsWhileAThreadIsBlockedWritingATrace)
{
    for (const bool hostSemaphore : {false, true})
    {
        const int end = InOwnProcess(
            [hostSemaphore]
            {
                alarm(20);
                if (hostSemaphore) gDebugSemaphore.store(KvNewSharedSemaphore(1));
                if (!BlockStandardError()) return false;
                std::atomic<long> tracer{0};
                std::thread([&]
                            {
                                tracer.store(syscall(SYS_gettid));
                                KvDebugWriteImpl(kKvDebugAlwaysOn, "a trace nobody reads");
                            })
                    .detach();
                WaitUntilInCall(tracer, std::to_string(SYS_write) + " 0x2 ");
                const pid_t pid = fork();
                if (pid == 0)
                {
                    int own[2];
                    if (pipe(own) != 0 || dup2(own[1], 2) < 0) _exit(1);
                    KvDebugWriteImpl(kKvDebugAlwaysOn, "a forked child traces");
                    char text[64] = {};
                    _exit(read(own[0], text, sizeof text) > 0 && std::strstr(text, "forked child") ? 0 : 1);
                }
                // The tracing thread stays blocked; the process ends without it.
                _exit(pid > 0 && WaitForChild(pid, std::chrono::seconds(60)) == 0 ? 0 : 1);
                return true;
            });
        EXPECT_EQ(end, 0) << (hostSemaphore ? "with the host's debug semaphore: " : "")
                          << (end == 128 + SIGALRM ? "the fork waited for the blocked trace" : "");
    }
}

// A fork returns while another thread waits for an X server that accepted its
// connection and never answers (a stopped server, a dead forwarding): no lock a fork
// takes is held across the calls to the server. The child, forked while that thread was
// inside the display services, leaves them alone and finds no display; once the server
// goes away the waiting thread ends too. The server is an abstract unix socket of the
// name Xlib tries first for display :n.
TEST(KvForkLocks, ForkReturnsWhileAThreadWaitsForAnXServerThatNeverAnswers)
{
    // The X libraries loaded here, where no other thread may be inside the loader: a
    // display nobody serves (the attempt fails at once) is asked for.
    const char* const saved = std::getenv("DISPLAY");
    const std::string savedDisplay = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":65000", 1);
    KvMonitorMgr::Platform* const previous = KvMonitorMgr::SetPlatform(nullptr);
    {
        const std::lock_guard<std::recursive_mutex> calls(KvMonitorMgr::ServicesLock());
        unsigned long ids[KvMonitorMgr::kMaxMonitors];
        int count = 0;
        KvMonitorMgr::Services().GetActiveDisplays(ids, KvMonitorMgr::kMaxMonitors, count);
    }
    if (saved != nullptr)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    const bool loaded = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD) != nullptr &&
                        dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD) != nullptr;
    if (!loaded)
    {
        KvMonitorMgr::SetPlatform(previous);
        GTEST_SKIP() << "no X libraries";
    }
    const int end = InOwnProcess(
        []
        {
            alarm(20);
            const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int number = 6000 + static_cast<int>(getpid() % 2000);
            for (int tries = 0; tries < 2000; ++tries, number = 6000 + (number - 6000 + 1) % 2000)
            {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
                std::memcpy(address.sun_path + 1, name.data(), name.size());
                const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
                if (bind(server, reinterpret_cast<sockaddr*>(&address), length) == 0) break;
            }
            if (server < 0 || listen(server, 4) != 0) return false;
            setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            std::thread asking(
                []
                {
                    KvMonitorMgr::SetPlatform(nullptr); // the list built anew
                    (void)KvMonitorMgr::Instance()->GetCount();
                });
            // Connected, and its first request sent: it waits for the answer.
            const int connection = accept(server, nullptr, nullptr);
            pollfd request{connection, POLLIN, 0};
            if (connection < 0 || poll(&request, 1, 10000) != 1) return false;
            const pid_t pid = fork();
            if (pid == 0)
            {
                alarm(10);
                const bool none = KvMonitorMgr::Instance()->GetCount() == 0 && !KvMonitorMgr::ServicesUsable();
                _exit(none ? 0 : 1);
            }
            const bool forked = pid > 0 && WaitForChild(pid, std::chrono::seconds(60)) == 0;
            // The server goes away: the asking thread's call fails and it ends.
            close(connection);
            close(server);
            asking.join();
            return forked && KvMonitorMgr::Instance()->GetCount() == 0;
        });
    KvMonitorMgr::SetPlatform(previous);
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the fork waited for the X server" : "");
}

// A fork returns while another thread's scan of the profile folders is blocked (here in
// the trace of a broken profile it meets, written to a pipe nobody reads; a folder on a
// network that stops answering holds it alike): neither the list's lock nor any other a
// fork takes is held across the scan. The child, forked in the middle of the scan, scans
// anew and finds the folder's profiles.
TEST(KvForkLocks, ForkReturnsWhileAThreadsScanOfTheProfileFoldersIsBlocked)
{
    char made[] = "/tmp/orvik-fork-scan-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made;
    std::filesystem::create_directories(dir + "/data/icc");
    {
        std::ofstream broken(dir + "/data/icc/broken.icc", std::ios::binary);
        broken << "not a profile";
    }
    const int end = InOwnProcess(
        [dir]
        {
            alarm(20);
            setenv("HOME", (dir + "/home").c_str(), 1);
            setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
            setenv("XDG_DATA_DIRS", (dir + "/none").c_str(), 1);
            KvProfileListMgr* const list = KvProfileListMgr::Instance();
            list->Reset();
            KvSetDebugActiveImpl(kKvDebugError, true);
            if (!BlockStandardError()) return false;
            std::atomic<long> scanner{0};
            std::thread([&]
                        {
                            scanner.store(syscall(SYS_gettid));
                            (void)list->GetCount();
                        })
                .detach();
            WaitUntilInCall(scanner, std::to_string(SYS_write) + " 0x2 ");
            const pid_t pid = fork();
            if (pid == 0)
            {
                alarm(10);
                KvSetDebugActiveImpl(kKvDebugError, false);
                // The broken profile is no entry; the scan ends.
                _exit(list->GetCount() == 0 && KvProfileList::GetProfileFolderCount() == 1 ? 0 : 1);
            }
            // The scanning thread stays blocked; the process ends without it.
            _exit(pid > 0 && WaitForChild(pid, std::chrono::seconds(60)) == 0 ? 0 : 1);
            return true;
        });
    std::filesystem::remove_all(dir);
    EXPECT_EQ(end, 0) << (end == 128 + SIGALRM ? "the fork waited for the blocked scan" : "");
}

// A fork returns while another thread traces an error that the display list or the
// profile list raised (an index outside the list), its write blocked on a pipe nobody
// reads: the error is raised without their locks held.
TEST(KvForkLocks, ForkReturnsWhileAThreadTracesAnErrorOfAList)
{
    const struct
    {
        const char* list;
        void (*raise)();
    } cases[] = {
        {"displays", [] { (void)KvMonitorMgr::Instance()->GetMonitor(KvMonitorMgr::kMaxMonitors); }},
        {"profiles", [] { (void)KvProfileListMgr::Instance()->GetProfileSpec(1 << 20); }},
    };
    for (const auto& c : cases)
    {
        const int end = InOwnProcess(
            [&c]
            {
                alarm(20);
                unsetenv("DISPLAY");
                KvSetDebugActiveImpl(kKvDebugError, true);
                if (!BlockStandardError()) return false;
                std::atomic<long> raiser{0};
                std::thread([&]
                            {
                                raiser.store(syscall(SYS_gettid));
                                try
                                {
                                    c.raise();
                                }
                                catch (const KvError&)
                                {
                                }
                            })
                    .detach();
                WaitUntilInCall(raiser, std::to_string(SYS_write) + " 0x2 ");
                const pid_t pid = fork();
                if (pid == 0) _exit(0);
                _exit(pid > 0 && WaitForChild(pid, std::chrono::seconds(60)) == 0 ? 0 : 1);
                return true;
            });
        EXPECT_EQ(end, 0) << c.list << (end == 128 + SIGALRM ? ": the fork waited for the trace" : "");
    }
}

// A fork returns while another thread traces an error raised with a lock a fork takes held
// (a broken tag swapped under the byte-order lock, a transform the cache cannot build, a
// setting refused under the settings' lock), its write blocked on a pipe nobody reads: the
// trace is kept back until the thread has let the lock go.
TEST(KvForkLocks, ForkReturnsWhileAThreadTracesAnErrorRaisedUnderARegisteredLock)
{
    const struct
    {
        const char* lock;
        void (*raise)();
    } cases[] = {
        {"transform cache",
         []
         {
             KvSmartPtr<KvICCProfilePrtr> empty(new KvICCProfilePrtr(), true);
             (void)KvSimpleTrafoCache::Instance()->GetDCS2PCSTrafo(empty.Get(), 1, 0, 0);
         }},
        {"tag byte order",
         []
         {
             KvSmartPtr<KvICCTag> tag(KvICCTag::New('mft2', 'A2B0'), true);
             const unsigned char shortLut[20] = {};
             const eEndian host = KvGetEndian();
             tag->SetData(shortLut, sizeof(shortLut), host == kBigEndian ? kLittleEndian : kBigEndian);
             unsigned long size = 0;
             (void)tag->GetData(size, host);
         }},
        {"global data",
         []
         {
             std::string deep = "a";
             for (int i = 0; i < 4096; ++i)
                 deep += "/a";
             KvGlobalData::SetInt(KvString(deep.c_str()), 1);
         }},
    };
    for (const auto& c : cases)
    {
        const int end = InOwnProcess(
            [&c]
            {
                alarm(20);
                KvSetDebugActiveImpl(kKvDebugError, true);
                if (!BlockStandardError()) return false;
                std::atomic<long> raiser{0};
                std::atomic<bool> raised{false};
                std::thread([&]
                            {
                                raiser.store(syscall(SYS_gettid));
                                try
                                {
                                    c.raise();
                                }
                                catch (const KvError&)
                                {
                                    raised.store(true);
                                }
                            })
                    .detach();
                WaitUntilInCall(raiser, std::to_string(SYS_write) + " 0x2 ");
                const pid_t pid = fork();
                if (pid == 0) _exit(0);
                _exit(pid > 0 && WaitForChild(pid, std::chrono::seconds(60)) == 0 ? 0 : 1);
                return true;
            });
        EXPECT_EQ(end, 0) << c.lock << (end == 128 + SIGALRM ? ": the fork waited for the trace" : "");
    }
}

// Standard error sent to a file for a scope: what was written so far can be read at any
// time.
class StandardErrorFile
{
public:
    StandardErrorFile()
    {
        std::fflush(stderr);
        fSaved = dup(2);
        fFile = std::tmpfile();
        if (fFile != nullptr) dup2(fileno(fFile), 2);
    }
    ~StandardErrorFile()
    {
        std::fflush(stderr);
        if (fSaved >= 0)
        {
            dup2(fSaved, 2);
            close(fSaved);
        }
        if (fFile != nullptr) std::fclose(fFile);
    }
    bool Ready() const { return fSaved >= 0 && fFile != nullptr; }
    std::string Text() const
    {
        std::fflush(stderr);
        std::string text;
        char buffer[4096];
        for (off_t at = 0;;)
        {
            const ssize_t n = pread(fileno(fFile), buffer, sizeof(buffer), at);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        }
        return text;
    }

private:
    int fSaved = -1;
    FILE* fFile = nullptr;
};

// What a thread writes to the debug output while it holds registered locks comes out, in
// the order written, once it lets the last one go (none before); lines beyond the room kept
// are dropped and counted after the others.
TEST(KvForkLocks, TracesKeptUnderARegisteredLockComeOutInOrderOnceItIsLetGo)
{
    static std::mutex* const outer = new std::mutex;
    static std::recursive_mutex* const inner = new std::recursive_mutex;
    static const bool registered = (KvRegisterForkMutex(*outer, kKvForkRankLeaf),
                                    KvRegisterForkMutex(*inner, kKvForkRankLeaf + 1), true);
    ASSERT_TRUE(registered);
    const bool errorsWere = KvGetDebugActiveImpl(kKvDebugError);
    const bool generalWas = KvGetDebugActiveImpl(kKvDebugGeneral);
    KvSetDebugActiveImpl(kKvDebugError, true);
    KvSetDebugActiveImpl(kKvDebugGeneral, true);
    {
        StandardErrorFile out;
        ASSERT_TRUE(out.Ready());
        KvDebugWriteImpl(kKvDebugGeneral, "first, outside");
        EXPECT_EQ(KvForkLocksHeld(), 0);
        {
            const KvForkLockGuard<std::mutex> held(*outer);
            KvDebugWriteImpl(kKvDebugGeneral, "second, under one lock");
            {
                const KvForkLockGuard<std::recursive_mutex> nested(*inner);
                EXPECT_EQ(KvForkLocksHeld(), 2);
                (void)KvError(3, "third, an error under two locks", "KeptTrace.cpp", 7);
            }
            KvDebugWriteImpl(kKvDebugGeneral, "fourth, under one lock again");
            EXPECT_EQ(out.Text(), "first, outside\n") << "written while a lock was held";
        }
        EXPECT_EQ(KvForkLocksHeld(), 0);
        EXPECT_EQ(out.Text(), "first, outside\n"
                              "second, under one lock\n"
                              "Error: 3 \"third, an error under two locks\", file \"KeptTrace.cpp\", line 7\n"
                              "fourth, under one lock again\n");
    }
    {
        // 100 bytes a line: 327 fit in the 32 KiB kept, 73 are dropped.
        StandardErrorFile out;
        ASSERT_TRUE(out.Ready());
        {
            const KvForkLockGuard<std::mutex> held(*outer);
            for (int i = 0; i < 400; ++i)
                KvDebugPrintfImpl(kKvDebugGeneral, "%03d%096d", i, 0);
            EXPECT_EQ(out.Text(), "");
        }
        std::string expected;
        for (int i = 0; i < 327; ++i)
            expected += KvString::printf("%03d%096d\n", i, 0).c_str();
        expected += "(73 lines of debug output dropped while a lock was held)\n";
        EXPECT_EQ(out.Text(), expected);
        // Nothing is left kept: the next write outside comes out alone.
        KvDebugWriteImpl(kKvDebugGeneral, "after");
        EXPECT_EQ(out.Text(), expected + "after\n");
    }
    KvSetDebugActiveImpl(kKvDebugError, errorsWere);
    KvSetDebugActiveImpl(kKvDebugGeneral, generalWas);
}

// A lock whose taking before a fork runs a step of the test: it is taken after the fork
// has chosen what it takes, and before the semaphores (a higher rank).
std::atomic<void (*)()> gDuringPrepare{nullptr};

void RegisterPrepareStep()
{
    static int lock = 0;
    KvRegisterForkLock(
        kKvForkRankLeaf, &lock,
        [](void*)
        {
            if (void (*step)() = gDuringPrepare.exchange(nullptr)) step();
        },
        nullptr, nullptr);
}

// A lock made on first use on another thread while a fork waits for a lock it claimed,
// and held by that thread by then: the fork takes it too (it lets all go and claims
// again), so the child finds it free. The other thread lets the late lock go once the
// fork asks for it, or once the fork was made without asking (then the child finds it
// held: 3).
TEST(KvForkLocks, ALockRegisteredWhileAForkWaitsIsTakenByTheFork)
{
    static std::mutex* const first = new std::mutex;
    static std::mutex* const late = new std::mutex;
    static std::atomic<bool> firstAsked{false}, lateAsked{false}, forked{false};
    EXPECT_EQ(InOwnProcess(
                  []
                  {
                      const auto release = [](void* m) { static_cast<std::mutex*>(m)->unlock(); };
                      const auto fresh = [](void* m) { ::new (m) std::mutex(); };
                      KvRegisterForkLock(
                          kKvForkRankLeaf, first,
                          [](void* m)
                          {
                              firstAsked.store(true);
                              static_cast<std::mutex*>(m)->lock();
                          },
                          release, fresh);
                      std::atomic<bool> holding{false};
                      std::thread user(
                          [&]
                          {
                              first->lock();
                              holding.store(true);
                              while (!firstAsked.load())
                                  std::this_thread::yield();
                              KvRegisterForkLock(
                                  kKvForkRankLeaf, late,
                                  [](void* m)
                                  {
                                      lateAsked.store(true);
                                      static_cast<std::mutex*>(m)->lock();
                                  },
                                  release, fresh);
                              late->lock();
                              first->unlock();
                              while (!lateAsked.load() && !forked.load())
                                  std::this_thread::yield();
                              late->unlock();
                          });
                      while (!holding.load())
                          std::this_thread::yield();
                      const pid_t pid = fork();
                      if (pid == 0)
                      {
                          alarm(10);
                          if (!late->try_lock()) _exit(3);
                          _exit(0);
                      }
                      forked.store(true);
                      user.join();
                      return pid > 0 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                  }),
              0)
        << "the child found a lock held that the fork did not take";
}

// Another thread registers a new lock, and takes it, each time a fork claims its locks
// (the fork's first lock asks for it): the fork claims again and again, and the lock
// registered during its last claim, which it never took, is free in the child all the same.
// The other thread then lets its lock go.
TEST(KvForkLocks, ALockRegisteredDuringAForksLastClaimIsFreeInTheChild)
{
    static std::atomic<int> asked{0}, answered{0};
    static std::atomic<std::mutex*> newest{nullptr};
    EXPECT_EQ(InOwnProcess(
                  []
                  {
                      static std::mutex* const first = new std::mutex;
                      const auto release = [](void* m) { static_cast<std::mutex*>(m)->unlock(); };
                      const auto fresh = [](void* m) { ::new (m) std::mutex(); };
                      const auto take = [](void* m) { static_cast<std::mutex*>(m)->lock(); };
                      KvRegisterForkLock(
                          kKvForkRankLoader, first,
                          [](void* m)
                          {
                              static_cast<std::mutex*>(m)->lock();
                              const int n = asked.fetch_add(1) + 1;
                              while (answered.load() < n)
                                  std::this_thread::yield();
                          },
                          release, fresh);
                      std::atomic<bool> stop{false};
                      std::vector<std::unique_ptr<std::mutex>> made;
                      std::thread user(
                          [&]
                          {
                              for (int seen = 0; !stop.load();)
                              {
                                  if (asked.load() == seen)
                                  {
                                      std::this_thread::yield();
                                      continue;
                                  }
                                  ++seen;
                                  made.push_back(std::make_unique<std::mutex>());
                                  std::mutex* lock = made.back().get();
                                  KvRegisterForkLock(kKvForkRankLeaf, lock, take, release, fresh);
                                  lock->lock();
                                  if (std::mutex* before = newest.exchange(lock)) before->unlock();
                                  answered.store(seen);
                              }
                          });
                      const pid_t pid = fork();
                      if (pid == 0)
                      {
                          alarm(10);
                          std::mutex* lock = newest.load();
                          _exit(lock != nullptr && lock->try_lock() ? 0 : 3);
                      }
                      stop.store(true);
                      user.join();
                      newest.load()->unlock();
                      for (const auto& lock : made)
                          KvUnregisterForkLock(lock.get(), nullptr);
                      KvUnregisterForkLock(first, nullptr);
                      return pid > 0 && asked.load() > 1 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                  }),
              0)
        << "the child found a lock held that was registered during the fork";
}

// A semaphore made while another thread forks, while the fork takes what it claimed: the
// child has it with exactly its count of units.
TEST(KvForkLocks, ASemaphoreMadeDuringAForkKeepsItsCountInTheChild)
{
    static std::atomic<void*> late{nullptr};
    EXPECT_EQ(InOwnProcess(
                  []
                  {
                      RegisterPrepareStep();
                      gDuringPrepare.store([] { late.store(KvNewSharedSemaphore(1)); });
                      const pid_t pid = fork();
                      if (pid == 0)
                      {
                          alarm(10);
                          void* s = late.load();
                          const bool one = s != nullptr && KvWaitSharedSemaphore(s, 0) &&
                                           !KvWaitSharedSemaphore(s, 0);
                          _exit(one ? 0 : 1);
                      }
                      return pid > 0 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                  }),
              0)
        << "the child's semaphore has more units than its count";
}

// A thread holding a unit of one semaphore frees another while a third thread forks and
// waits for that unit: neither waits for the other, and the freed semaphore is gone
// from the registry once the fork is done.
TEST(KvForkLocks, FreeingASemaphoreDuringAForkNeverWaitsForTheFork)
{
    static std::atomic<bool> forking{false};
    EXPECT_EQ(InOwnProcess(
                  []
                  {
                      RegisterPrepareStep();
                      // (A first fork builds what forks build, so the count below is theirs.)
                      if (InOwnProcess([] { return true; }) != 0) return false;
                      void* held = KvNewSharedSemaphore(1);
                      const int before = KvForkLockCount();
                      void* other = KvNewSharedSemaphore(1);
                      std::atomic<bool> holding{false};
                      std::thread holder(
                          [&]
                          {
                              KvAutoSharedSemaphore hold(held, -1, true);
                              holding.store(true);
                              while (!forking.load())
                                  std::this_thread::yield();
                              KvDeleteSharedSemaphore(other);
                          });
                      while (!holding.load())
                          std::this_thread::yield();
                      gDuringPrepare.store([] { forking.store(true); });
                      const pid_t pid = fork();
                      if (pid == 0) _exit(0);
                      holder.join();
                      const bool ended = pid > 0 && WaitForChild(pid, std::chrono::seconds(30)) == 0;
                      return ended && KvForkLockCount() == before;
                  }),
              0)
        << "-1: the fork and the thread freeing a semaphore waited for each other";
}

// More locks than a first table holds are all known to fork.
TEST(KvForkLocks, EveryRegisteredLockIsKnownBeyondAThousand)
{
    // (A first fork builds what forks build, so the count below is theirs.)
    ASSERT_EQ(InOwnProcess([] { return true; }), 0);
    const int before = KvForkLockCount();
    std::vector<void*> semaphores;
    for (int i = 0; i < 1500; ++i)
        semaphores.push_back(KvNewSharedSemaphore(1));
    EXPECT_EQ(KvForkLockCount(), before + 1500);
    // A fork while another thread holds the last one: the child has its unit.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder(
        [&]
        {
            KvAutoSharedSemaphore hold(semaphores.back(), -1, true);
            holding.store(true);
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    while (!holding.load())
        std::this_thread::yield();
    std::thread releaser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            release.store(true);
        });
    const pid_t pid = fork();
    if (pid == 0)
    {
        alarm(10);
        _exit(KvWaitSharedSemaphore(semaphores.back(), 0) ? 0 : 1);
    }
    EXPECT_EQ(pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2, 0);
    holder.join();
    releaser.join();
    for (void* s : semaphores)
        KvDeleteSharedSemaphore(s);
    EXPECT_EQ(KvForkLockCount(), before);
}

namespace
{

// Random bytes, and AES keys of each length set up and used both ways: the engine's calls
// into the crypto library. 0 when all went well.
int UseTheCryptoLibrary()
{
    unsigned char key[32] = {}, block[16] = {1, 2, 3}, coded[16], back[16];
    KvRandomBytes(key, 32);
    for (int bits : {128, 192, 256})
    {
        KvAESContext encrypt, decrypt;
        if (aes_encrypt_key(key, bits, &encrypt) != 0 || aes_decrypt_key(key, bits, &decrypt) != 0)
            return 1;
        aes_encrypt(block, coded, &encrypt);
        aes_decrypt(coded, back, &decrypt);
        if (std::memcmp(back, block, sizeof block) != 0) return 2;
    }
    return 0;
}

// A library loaded, one of its symbols found, and unloaded: the engine's calls into the
// dynamic loader.
int UseTheLoader()
{
    KvLibrary* library = KvLibrary::New(KvFileSpec(KvString(TestPluginPath())));
    if (library == nullptr) return 1;
    const bool found = library->ResolveSymbol("RegisterModules") != nullptr;
    library->Delete();
    return found ? 0 : 2;
}

// A child forked from a process with other threads opens no library: it is refused at
// once, with the loader left alone.
int RefuseTheLoader()
{
    return KvLibrary::New(KvFileSpec(KvString(TestPluginPath()))) == nullptr &&
                   !KvLibrary::LoaderUsable()
               ? 0
               : 3;
}

// Forks children at moments spread over the work of two other threads of the process
// that call use over and over; each child calls inChild (twice) within a few seconds.
// Stops at the first child that waited. Counts the children that waited and those that
// failed otherwise.
void ForkWhileOtherThreadsUse(int (*use)(), int (*inChild)(), int forks, int& waited, int& failed)
{
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> users;
    for (int t = 0; t < 2; ++t)
        users.emplace_back(
            [&]
            {
                while (!stop.load(std::memory_order_relaxed))
                {
                    if (use() == 0) calls.fetch_add(1, std::memory_order_relaxed);
                    // A gap between calls, in which a fork can take the gate.
                    std::this_thread::yield();
                }
            });
    std::mt19937 moments(87);
    waited = failed = 0;
    for (int i = 0; i < forks && waited == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(moments() % 2000));
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(10);
            const int end = inChild();
            _exit(end != 0 ? end : inChild());
        }
        const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
        if (end == 128 + SIGALRM || end == -1)
            ++waited;
        else if (end != 0)
            ++failed;
    }
    stop.store(true);
    for (std::thread& t : users)
        t.join();
    EXPECT_GT(calls.load(), 0);
}

} // namespace

// The libraries the engine calls keep process-wide locks of their own, and the loader
// keeps lists of the loaded modules: a child forked while other threads of its parent
// are inside the crypto library or the loader must still use the crypto library and be
// refused the loader at once, waiting for neither (the engine calls them only behind
// their gates, which are taken before a fork).
TEST(KvForkLocks, ChildUsesTheLibrariesWhileOtherThreadsOfItsParentAreInThem)
{
#if KV_TEST_ADDRESS_SANITIZER
    // The address sanitizer's allocator has no fork handler (see KvProcessEdges): a child
    // may wait on its lock whatever the engine does. The ThreadSanitizer stage runs this.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    const struct
    {
        const char* name;
        int (*use)();
        int (*inChild)();
    } libraries[] = {{"crypto library", UseTheCryptoLibrary, UseTheCryptoLibrary},
                     {"loader", UseTheLoader, RefuseTheLoader}};
    for (const auto& library : libraries)
    {
        int waited = 0, failed = 0;
        ForkWhileOtherThreadsUse(library.use, library.inChild, 50, waited, failed);
        EXPECT_EQ(waited, 0) << library.name << ": children that waited for a lock of it";
        EXPECT_EQ(failed, 0) << library.name;
    }
}

// A thread of the program's own (not the engine's, so not behind the engine's gate) works
// in the crypto library while the process forks: it fetches ciphers and digests under
// property queries new to the library's cache and takes random bytes on fresh threads,
// so that at moments it holds the library's locks of its tables of algorithms and names
// and of its random generator. Each child sets up AES keys of every length, codes blocks
// both ways and takes random bytes through the engine within its time limit.
TEST(KvForkLocks, ChildUsesTheCryptoWhileACallerThreadIsInTheLibrary)
{
#if KV_TEST_ADDRESS_SANITIZER
    // As above: the address sanitizer's allocator has no fork handler, and the caller's
    // thread allocates in the library all the time. The ThreadSanitizer stage runs this.
    GTEST_SKIP() << "the address sanitizer's allocator is not fork-safe here";
#endif
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::thread caller(
        [&]
        {
            unsigned char bytes[16];
            for (long i = 0; !stop.load(std::memory_order_relaxed); ++i)
            {
                const std::string query = "?orvik.round=" + std::to_string(i % 5000);
                EVP_CIPHER_free(EVP_CIPHER_fetch(nullptr, i % 2 == 0 ? "AES-128-ECB" : "AES-256-CBC", query.c_str()));
                EVP_MD_free(EVP_MD_fetch(nullptr, "SHA256", query.c_str()));
                if (i % 64 == 0) std::thread([&] { RAND_bytes(bytes, sizeof bytes); }).join();
                calls.fetch_add(1, std::memory_order_relaxed);
            }
        });
    while (calls.load() == 0)
        std::this_thread::yield();
    std::mt19937 moments(87);
    int waited = 0, failed = 0;
    for (int i = 0; i < 100 && waited == 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + moments() % 3000));
        const pid_t pid = fork();
        if (pid == 0)
        {
            alarm(10);
            _exit(UseTheCryptoLibrary());
        }
        const int end = pid > 0 ? WaitForChild(pid, std::chrono::seconds(60)) : -2;
        if (end == 128 + SIGALRM || end == -1)
            ++waited;
        else if (end != 0)
            ++failed;
    }
    stop.store(true);
    caller.join();
    EXPECT_EQ(waited, 0) << "children that waited for a lock of the crypto library";
    EXPECT_EQ(failed, 0);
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
// once_flag, a semaphore, a condition variable, a read-write or spin lock of pthreads, a
// latch or barrier, a mutex made by KvNewMutex) is made known to fork in the file that
// declares it, or says on its line or the line above ("fork: ...") why a child never
// waits for it; so does every call that makes a lock with the system's own functions
// (sem_init, pthread_*_init, flock ...), which only the wrappers make known. A new lock
// that does neither fails here. Spin locks need neither (see above); semaphores of
// KvNewSharedSemaphore are known to fork by construction.
namespace
{
// The locks of every source under root, other than the files in own (the registries and
// the wrappers themselves), that the scan finds unknown to fork; seen counts the locks it
// found at all (a pattern that matched nothing would pass).
std::vector<std::string> SourceLocksUnknownToFork(const char* root, const std::set<std::string>& own,
                                                  int& seen)
{
    std::vector<std::string> unknown;
    ForEachSource(root,
                  [&](const std::string& rel, const std::vector<std::string>& lines)
                  {
                      if (own.count(rel) != 0) return;
                      for (const std::string& u : LocksUnknownToFork(lines, LockDeclaration(), LockMade(),
                                                                     LockPrimitive(), seen))
                          unknown.push_back(rel + ":" + u);
                  });
    return unknown;
}

std::string Listed(const std::vector<std::string>& items)
{
    std::ostringstream list;
    for (const std::string& u : items)
        list << "\n  " << u;
    return list.str();
}
} // namespace

TEST(KvForkLocks, EveryLockTheEngineDeclaresIsKnownToFork)
{
    int seen = 0;
    // The registry and the wrappers of mutexes and semaphores themselves.
    const std::vector<std::string> unknown = SourceLocksUnknownToFork(
        EngineSourceDir(), {"KvSystem/KvForkLocks.cpp", "KvSystem/KvMutex.cpp", "hvForkLocks.cpp"},
        seen);
    EXPECT_TRUE(unknown.empty()) << "locks unknown to fork:" << Listed(unknown);
    EXPECT_GT(seen, 10);
}

// The framework's process-wide locks are known to its own fork registry (it does not link
// the engine), by the same scan.
TEST(KvForkLocks, EveryLockTheFrameworkDeclaresIsKnownToFork)
{
    if (!std::filesystem::is_directory(FrameworkSourceDir())) GTEST_SKIP() << "no framework";
    int seen = 0;
    const std::vector<std::string> unknown =
        SourceLocksUnknownToFork(FrameworkSourceDir(), {"hvForkLocks.cpp"}, seen);
    EXPECT_TRUE(unknown.empty()) << "locks unknown to fork:" << Listed(unknown);
    // The result buffer's, the error log's and the proxy passwords' locks.
    EXPECT_GE(seen, 3);
}

namespace
{
// The takes of one source text ("line: what") that a thread's count of registered locks
// held misses: in a file that registers a lock a fork takes (or anywhere, a library gate),
// a std::lock_guard, unique_lock or scoped_lock, or a plain KvSpinLock, without a note
// ("fork: ..." on its line or the line above) saying why the lock it takes is none a fork
// takes. The counted guards (KvForkLockGuard, KvForkSpinLock, KvAutoMutex, KvForkLockHeld)
// are not std's and pass. seen counts every take found.
std::vector<std::string> TakesUncounted(const std::vector<std::string>& lines, int& seen)
{
    const std::vector<std::string> code = CodeWithoutCommentsAndLiterals(lines);
    bool registers = false;
    for (const std::string& line : code)
        for (const char* call : {"KvRegisterForkMutex(", "KvRegisterForkMutexHandle(", "KvRegisterForkSpinLock(",
                                 "KvRegisterForkLock("})
            if (line.find(call) != std::string::npos) registers = true;
    std::vector<std::string> uncounted;
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The first take on the line ("" for none): a std guard, or a plain KvSpinLock made.
    const auto takeOn = [&](const std::string& line) -> std::string
    {
        for (const std::string guard : {"std::lock_guard", "std::unique_lock", "std::scoped_lock"})
        {
            const size_t at = line.find(guard);
            if (at != std::string::npos && (at + guard.size() == line.size() || !wordChar(line[at + guard.size()])))
                return guard;
        }
        const std::string spin = "KvSpinLock";
        for (size_t at = line.find(spin); at != std::string::npos; at = line.find(spin, at + 1))
        {
            if (at > 0 && (wordChar(line[at - 1]) || line[at - 1] == ':')) continue;
            size_t p = at + spin.size();
            if (p >= line.size() || line[p] != ' ') continue;
            while (p < line.size() && line[p] == ' ')
                ++p;
            const size_t name = p;
            while (p < line.size() && wordChar(line[p]))
                ++p;
            if (p > name && p < line.size() && line[p] == '(') return spin + " " + line.substr(name, p - name);
        }
        return "";
    };
    for (size_t n = 0; n < code.size(); ++n)
    {
        const std::string& line = code[n];
        const std::string found = takeOn(line);
        if (found.empty()) continue;
        ++seen;
        const bool gate = found.compare(0, 5, "std::") == 0 &&
                          (line.find("KvLibcLock()") != std::string::npos ||
                           line.find("KvCryptoLock()") != std::string::npos ||
                           line.find("KvLoaderLock()") != std::string::npos);
        if (!registers && !gate) continue;
        const bool noted = lines[n].find("// fork:") != std::string::npos ||
                           (n > 0 && lines[n - 1].find("// fork:") != std::string::npos);
        if (!noted) uncounted.push_back(std::to_string(n + 1) + ": " + found);
    }
    return uncounted;
}
} // namespace

// Every take of a registered lock a fork takes is counted in the thread's count of
// registered locks held (KvForkLockHeld), which keeps the thread's traces back while it is
// above 0: a new lock site that takes such a lock with std's guard or a plain spin lock
// fails here, unless noted why its lock is none a fork takes. The scan finds planted takes.
TEST(KvForkLocks, EveryTakeOfARegisteredLockIsCounted)
{
    std::vector<std::string> uncounted;
    int seen = 0;
    ForEachSource(EngineSourceDir(),
                  [&](const std::string& rel, const std::vector<std::string>& lines)
                  {
                      if (rel == "KvSystem/KvForkLocks.cpp") return;
                      for (const std::string& u : TakesUncounted(lines, seen))
                          uncounted.push_back(rel + ":" + u);
                  });
    EXPECT_TRUE(uncounted.empty()) << "takes of registered locks not counted:" << Listed(uncounted);
    EXPECT_GT(seen, 5);
    const std::vector<std::string> planted = {
        "const bool known = (KvRegisterForkMutex(gLock, kKvForkRankLeaf), true);",
        "    std::lock_guard<std::mutex> guard(gLock);",
        "    const KvForkLockGuard<std::mutex> counted(gLock);",
        "    KvSpinLock lock(&gCounter);",
        "    // fork: the loop's own, never taken by a fork",
        "    std::unique_lock<std::mutex> own(gLoopMutex);",
        "    const char* text = \"std::lock_guard<std::mutex> g(m);\";"};
    int plantedSeen = 0;
    EXPECT_EQ(TakesUncounted(planted, plantedSeen),
              (std::vector<std::string>{"2: std::lock_guard", "4: KvSpinLock lock"}));
    const std::vector<std::string> gateElsewhere = {"    std::lock_guard<std::mutex> hold(KvLibcLock());"};
    EXPECT_EQ(TakesUncounted(gateElsewhere, plantedSeen).size(), 1u);
}

namespace
{
// The places of one source text that install fork handlers or exit steps tied to the
// library that makes the call ("line: name"): pthread_atfork's handlers are withdrawn when
// that library is finalised at exit, so a fork made later (by a thread still running, or
// an exit handler) takes none of its locks. Only the installers of handlers for the life of
// the process call it (KvInstallForkHandlers, hvInstallForkHandlers).
std::vector<std::string> ForkHandlersTiedToTheirLibrary(const std::vector<std::string>& lines)
{
    std::vector<std::string> tied;
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    const std::vector<std::string> code = CodeWithoutCommentsAndLiterals(lines);
    for (size_t n = 0; n < code.size(); ++n)
    {
        const std::string& line = code[n];
        for (const std::string name : {"pthread_atfork", "__register_atfork"})
            for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1))
                if ((at == 0 || !wordChar(line[at - 1])) &&
                    (at + name.size() == line.size() || !wordChar(line[at + name.size()])))
                    tied.push_back(std::to_string(n + 1) + ": " + name);
    }
    return tied;
}
} // namespace

// Every fork handler of the engine and of the framework is installed for the life of the
// process (their children find no lock held after the library's finalisation at exit:
// KvProcessEdges.ForkAfterTheEnginesFinalisationTakesItsLocks), and only the two installers
// call the C library's registration. The scan finds a planted pthread_atfork call (not one
// in a comment or a literal).
TEST(KvForkLocks, EveryForkHandlerOutlivesItsLibrary)
{
    std::vector<std::string> tied;
    for (const std::string& root : {std::string(EngineSourceDir()), std::string(FrameworkSourceDir())})
    {
        if (!std::filesystem::is_directory(root)) continue;
        ForEachSource(root,
                      [&](const std::string& rel, const std::vector<std::string>& lines)
                      {
                          if (rel == "KvSystem/KvForkLocks.cpp" || rel == "hvForkLocks.cpp") return;
                          for (const std::string& t : ForkHandlersTiedToTheirLibrary(lines))
                              tied.push_back(rel + ":" + t);
                      });
    }
    EXPECT_TRUE(tied.empty()) << "fork handlers withdrawn with their library:" << Listed(tied);
    const std::vector<std::string> planted = {
        "// pthread_atfork(a, b, c) in a comment",
        "const char* text = \"pthread_atfork\";",
        "static const bool known = pthread_atfork(nullptr, nullptr, &Child) == 0;",
        "    __register_atfork(&P, nullptr, nullptr, &__dso_handle);"};
    EXPECT_EQ(ForkHandlersTiedToTheirLibrary(planted),
              (std::vector<std::string>{"3: pthread_atfork", "4: __register_atfork"}));
}

// The engine's library is never unloaded: its fork handlers outlive its finalisation
// (KvInstallForkHandlers), so the code they point to must stay mapped after a dlclose.
TEST(KvForkLocks, TheEnginesLibraryIsNeverUnloaded)
{
    struct Found
    {
        const void* address;
        bool found = false;
        bool nodelete = false;
    } found{reinterpret_cast<const void*>(&KvForkLockCount)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            Found& f = *static_cast<Found*>(data);
            const auto at = reinterpret_cast<ElfW(Addr)>(f.address);
            bool inside = false;
            const ElfW(Dyn)* dynamic = nullptr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& p = info->dlpi_phdr[i];
                const ElfW(Addr) start = info->dlpi_addr + p.p_vaddr;
                if (p.p_type == PT_LOAD && at >= start && at < start + p.p_memsz) inside = true;
                if (p.p_type == PT_DYNAMIC)
                    dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + p.p_vaddr);
            }
            if (!inside) return 0;
            f.found = true;
            for (const ElfW(Dyn)* d = dynamic; d != nullptr && d->d_tag != DT_NULL; ++d)
                if (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NODELETE) != 0) f.nodelete = true;
            return 1;
        },
        &found);
    ASSERT_TRUE(found.found);
    EXPECT_TRUE(found.nodelete) << "the engine's library may be unloaded under its fork handlers";
}

// Every call of the engine into a library that keeps process-wide locks of its own (the
// crypto library, the dynamic loader, libc's time zone, environment, user database and
// locales) is made behind that library's gate (KvCryptoLock, KvLoaderLock, KvLibcLock,
// taken before a fork), or says on its line or the line above ("fork: ...") why no
// thread can be inside it at a fork. A new call outside the gate fails here, and so does
// a function's address taken (a pointer to it is called without the gate).
TEST(KvForkLocks, EveryCallIntoALibraryWithLocksIsBehindItsGate)
{
    std::vector<std::string> outside;
    int seen = 0;
    ForEachSource(EngineSourceDir(),
                  [&](const std::string& rel, const std::vector<std::string>& lines)
                  {
                      for (const std::string& c : LibraryCallsOutsideTheirGate(lines, seen))
                          outside.push_back(rel + ":" + c);
                  });
    std::ostringstream list;
    for (const std::string& c : outside)
        list << "\n  " << c;
    EXPECT_TRUE(outside.empty()) << "calls outside their library's gate:" << list.str();
    // The engine's calls into the crypto library, the loader and libc are seen at all.
    EXPECT_GT(seen, 10);
}

// The library scan finds a call outside its gate: before the gate is taken in the same
// function, in another function, with no gate at all, and the forms in which the gate's
// name is near a call that is not behind it; the calls the words of a line hide and the
// addresses through which a function is called anywhere. Not one behind a held guard of
// any form, one noted, or one in a comment.
TEST(KvForkLocks, TheLibraryScanFindsACallOutsideItsGate)
{
    const struct
    {
        const char* form;
        const char* text;
        std::vector<std::string> outside;
        int seen; // the calls and addresses of the library functions
    } cases[] = {
        {"before the gate, in another function, without a gate", R"(void Seed(unsigned char* out)
{
    RAND_bytes(out, 16);
}
void Key(EVP_CIPHER_CTX* c, const unsigned char* key)
{
    const std::lock_guard<std::mutex> gate(KvCryptoLock());
    EVP_CipherInit_ex(c, EVP_aes_128_ecb(), nullptr, key, nullptr, 1);
}
void Load()
{
    void* h = dlopen("libx.so", RTLD_LAZY);
    // fork: only in the child, after the fork
    void* g = dlopen("liby.so", RTLD_LAZY);
    const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
    dlclose(h);
}
void Home()
{
    getpwnam_r(name, &entry, buffer, size, &result);
    tm* parts = localtime(&now);
    setenv("TZ", "UTC", 1); // RAND_bytes(out, 16);
    // EVP_CIPHER_CTX_free(c);
}
)",
         {"3: RAND_bytes(", "12: dlopen(", "20: getpwnam_r(", "21: localtime(", "22: setenv("}, 9},
        {"a guard whose scope has closed", R"(void F(unsigned char* out)
{
    {
        const std::lock_guard<std::mutex> gate(KvCryptoLock());
    }
    RAND_bytes(out, 16);
})",
         {"6: RAND_bytes("}, 1},
        {"a guard unlocked", R"(void F(unsigned char* out)
{
    std::unique_lock<std::mutex> gate(KvCryptoLock());
    RAND_bytes(out, 16);
    gate.unlock();
    RAND_bytes(out, 16);
    gate.lock();
    RAND_bytes(out, 16);
})",
         {"6: RAND_bytes("}, 3},
        {"a guard made deferred", R"(void F(unsigned char* out)
{
    std::unique_lock<std::mutex> gate(KvCryptoLock(), std::defer_lock);
    RAND_bytes(out, 16);
    gate.lock();
    RAND_bytes(out, 16);
})",
         {"4: RAND_bytes("}, 2},
        {"the gate named in comments and texts", R"(void F(unsigned char* out)
{
    /* KvCryptoLock */ RAND_bytes(out, 16);
    // const std::lock_guard<std::mutex> gate(KvCryptoLock());
    const char* why = "const std::lock_guard<std::mutex> gate(KvCryptoLock());";
    RAND_bytes(out, 16);
    const char* raw = R"x(
        const std::lock_guard<std::mutex> gate(KvCryptoLock());
    )x";
    RAND_bytes(out, 16);
})",
         {"3: RAND_bytes(", "6: RAND_bytes(", "10: RAND_bytes("}, 3},
        {"the gate only read", R"(void F(unsigned char* out)
{
    std::mutex& gate = KvCryptoLock();
    RAND_bytes(out, 16);
    Log(KvCryptoLock());
    RAND_bytes(out, 16);
})",
         {"4: RAND_bytes(", "6: RAND_bytes("}, 2},
        {"another library's gate", R"(void F(unsigned char* out)
{
    const std::lock_guard<std::recursive_mutex> gate(KvLoaderLock());
    RAND_bytes(out, 16);
})",
         {"4: RAND_bytes("}, 1},
        {"a call over two lines, a member function's body", R"(void F(unsigned char* out)
{
    RAND_bytes
        (out, 16);
}
struct Indented
{
    void Member(unsigned char* out) {
        if (out != nullptr) { RAND_bytes(out, 16); }
    }
};)",
         {"3: RAND_bytes(", "9: RAND_bytes("}, 2},
        {"an address: kept, passed, taken behind the gate", R"(void F(unsigned char* out, void* h)
{
    int (*fill)(unsigned char*, int) = &RAND_bytes;
    void* (*resolve)(void*, const char*) = dlsym;
    std::thread(localtime_r, &now, &parts).join();
    const std::lock_guard<std::mutex> gate(KvCryptoLock());
    Later(RAND_bytes);
    fill(out, 16);
})",
         {"3: &RAND_bytes", "4: &dlsym", "5: &localtime_r", "7: &RAND_bytes"}, 4},
        {"a lambda made behind the gate", R"(void F(unsigned char* out)
{
    const std::lock_guard<std::mutex> gate(KvCryptoLock());
    auto later = [out] { RAND_bytes(out, 16); };
    auto also = [out](int n) mutable { RAND_bytes(out, n); };
    Keep(later, also);
})",
         {"4: RAND_bytes(", "5: RAND_bytes("}, 2},
        {"names with scopes", R"(void F(void* h)
{
    ::dlclose(h);
    std::tm* t = std::localtime(&now);
    strftime(buf, sizeof buf, "%Z", &parts);
    const KvDate d = fClock.localtime(now) + KvDate::localtime(now) + p->mktime();
})",
         {"3: dlclose(", "4: localtime(", "5: strftime("}, 3},
        {"held guards of every form", R"(void F(unsigned char* out, EVP_CIPHER_CTX* c, void* h)
{
    const std::lock_guard<std::mutex> gate(KvCryptoLock());
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    if (out != nullptr)
    {
        for (int i = 0; i < 2; ++i) { RAND_bytes(out, 16); }
    }
    EVP_CIPHER_CTX_free(
        c);
}
void G(void* h)
{
    std::scoped_lock gate{KvLoaderLock()};
    dlclose(h);
}
void H(const time_t* now, tm* parts)
{
    auto gate = std::unique_lock<std::mutex>(KvLibcLock());
    localtime_r(now, parts);
    // fork: the child's own, after the fork
    setenv("TZ", "UTC", 1);
    const auto made = [](const time_t* t, tm* p)
    {
        const Gate inner(KvLibcLock());
        gmtime_r(t, p);
    };
}
)",
         {}, 7},
    };
    for (const auto& c : cases)
    {
        int seen = 0;
        EXPECT_EQ(LibraryCallsOutsideTheirGate(LinesOf(c.text), seen), c.outside) << c.form;
        EXPECT_EQ(seen, c.seen) << c.form;
    }
}

// The lock scan finds each kind of lock the engine may use, unless registered or noted.
TEST(KvForkLocks, TheLockScanFindsAnUnknownLock)
{
    const std::string planted = R"(std::mutex gKnown;
const bool kKnown = (KvRegisterForkMutex(gKnown, kKvForkRankLeaf), true);
sem_t gSemaphore;
sem_t* gSemaphorePointer = nullptr;
std::condition_variable gWake;
// fork: the child never waits on it
std::condition_variable_any gNoted;
std::shared_timed_mutex gShared;
std::counting_semaphore<4> gSlots{4};
pthread_rwlock_t gTable = PTHREAD_RWLOCK_INITIALIZER;
pthread_cond_t gReady;
void* gHandle = KvNewMutex();
    sem_init(&gSemaphore, 0, 1);
    if (flock(fd, LOCK_EX) != 0) return;
    std::lock_guard<std::mutex> guard(gKnown);
    KvAutoMutex hold(gHandle);
std::array<std::mutex, 8> gStripes;
std::unique_ptr<std::mutex> gOwned;
std::mutex gFirst, gSecond;
using Lock = std::mutex;
Lock gAliased;
std::vector<std::recursive_mutex> gPerSlot(4);
std::map<int, std::mutex> gKeyed;
    auto* heap = new std::shared_mutex();
    std::atomic_flag gBusy = ATOMIC_FLAG_INIT;
    mtx_t gC11;
    const std::unique_lock<std::mutex> taken(gKnown);
)";
    const std::vector<std::string> lines = LinesOf(planted);
    int seen = 0;
    EXPECT_EQ(LocksUnknownToFork(lines, LockDeclaration(), LockMade(), LockPrimitive(), seen),
              (std::vector<std::string>{"3: gSemaphore", "4: gSemaphorePointer", "5: gWake",
                                        "8: gShared", "9: gSlots", "10: gTable", "11: gReady",
                                        "12: gHandle", "13: sem_init(", "14: flock(",
                                        "17: gStripes", "18: gOwned", "19: gFirst", "19: gSecond",
                                        "21: gAliased", "22: gPerSlot", "23: gKeyed", "24: heap",
                                        "25: gBusy", "26: gC11"}));
    EXPECT_EQ(seen, 22);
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
// handler does not know: a static inside a function body (a lambda's too, a block's, one
// on the line of the body's brace, one in a macro's body) whose initialiser runs code (a
// class type, a call, a lambda, a new) is built under the compiler's guard, and a child
// forked while another thread of its parent was building it waits on that guard for
// ever. Each such static is in a getter registered with KvRegisterForkStatic in the same
// text, or says on its line or the line above ("fork: ...") why no build of it can be in
// progress at a fork. Constant-initialised statics need neither: constexpr, constinit,
// thread_local, and numbers, pointers and atomics (and arrays of them) whose initialiser
// calls nothing and makes nothing. A lexical scan: comments and the contents of literals
// are left out.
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
    const auto wordChar = [](char c)
    { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The lines of preprocessor directives: 2 for a #define (its body is checked like a
    // function body of its own, named after the macro), 1 for the others; neither
    // counts for the braces of the code around.
    std::vector<int> directive(code.size(), 0);
    std::vector<std::string> macroName(code.size());
    for (size_t n = 0; n < code.size(); ++n)
    {
        std::string line = code[n];
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.empty() || line[0] != '#') continue;
        std::string word = line.substr(1);
        word.erase(0, word.find_first_not_of(" \t"));
        const int kind = word.compare(0, 6, "define") == 0 ? 2 : 1;
        std::string name;
        if (kind == 2)
        {
            size_t at = word.find_first_not_of(" \t", 6);
            while (at != std::string::npos && at < word.size() && wordChar(word[at]))
                name += word[at++];
        }
        for (size_t k = n; k < code.size(); ++k)
        {
            directive[k] = kind;
            macroName[k] = name;
            std::string tail = code[k];
            tail.erase(tail.find_last_not_of(" \t") + 1);
            if (tail.empty() || tail.back() != '\\') break;
            n = k + 1;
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
    // The start of a constructor's member initialisers: ") : name".
    static const std::regex memberInitialisers(R"(\)\s*(?:noexcept\s*)?:\s*[A-Za-z_])");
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
            // A reference-qualified member function (f() &, f() &&).
            if (!stripped && !h.empty() && h.back() == '&')
            {
                h.erase(h.find_last_not_of('&') + 1);
                stripped = true;
            }
            if (!stripped) break;
        }
        // A constructor whose member initialisers end with braces (: fA{1}, fB{2}).
        if (!h.empty() && h.back() == '}' && std::regex_search(h, memberInitialisers)) return true;
        return !h.empty() && (h.back() == ')' || h.back() == ']');
    };
    const auto declaresType = [&](const std::string& h)
    {
        for (const char* word : {"struct", "class", "union", "enum"})
            for (size_t at = h.find(word); at != std::string::npos; at = h.find(word, at + 1))
            {
                const size_t end = at + std::strlen(word);
                if ((at == 0 || !wordChar(h[at - 1])) && (end >= h.size() || !wordChar(h[end])))
                    return true;
            }
        return false;
    };
    // The name a body is known by: the word before the first '(' of its head, or for a
    // lambda kept in a variable, the variable's.
    const auto nameOf = [&](const std::string& head)
    {
        size_t end = head.find('(');
        const size_t bracket = head.find('[');
        if (bracket != std::string::npos && (end == std::string::npos || bracket < end))
        {
            end = head.rfind('=', bracket);
            if (end == std::string::npos) return std::string();
        }
        if (end == std::string::npos) return std::string();
        while (end > 0 && std::isspace(static_cast<unsigned char>(head[end - 1])))
            --end;
        // With its class (A::Instance): two functions of one name are told apart.
        size_t begin = end;
        while (begin > 0 && (wordChar(head[begin - 1]) || head[begin - 1] == ':'))
            --begin;
        while (begin < end && head[begin] == ':')
            ++begin;
        return head.substr(begin, end - begin);
    };
    // A getter named in a registration: by its whole name (A::Instance), or by its own
    // name called without a class (Instance(), from the class's own code); B::Instance is
    // not A::Instance.
    const auto namedIn = [&](const std::string& function, bool unqualified)
    {
        for (size_t at = function.empty() ? std::string::npos : registered.find(function);
             at != std::string::npos; at = registered.find(function, at + 1))
        {
            const size_t end = at + function.size();
            const bool qualifiedHere = at > 0 && registered[at - 1] == ':';
            if ((at == 0 || !wordChar(registered[at - 1])) &&
                (end >= registered.size() || !wordChar(registered[end])) &&
                !(unqualified && qualifiedHere))
                return true;
        }
        return false;
    };
    const auto isKnown = [&](const std::string& function)
    {
        const size_t colons = function.rfind("::");
        if (colons == std::string::npos) return namedIn(function, false);
        return namedIn(function, false) || namedIn(function.substr(colons + 2), true);
    };
    std::vector<std::string> unknown;
    // The static whose keyword begins at column col of line n: its declaration up to its
    // ';' outside brackets (in a macro, at most to the macro's end), with the words of the
    // statement before the keyword (const, constexpr, thread_local ...).
    const auto check =
        [&](size_t n, size_t col, const std::string& before, const std::string& function)
    {
        std::string decl;
        int depth = 0;
        for (size_t k = n; k < code.size() && k < n + 200; ++k)
        {
            if (k > n && directive[n] == 2 && directive[k - 1] == 2)
            {
                std::string tail = code[k - 1];
                tail.erase(tail.find_last_not_of(" \t") + 1);
                if (tail.empty() || tail.back() != '\\') break;
            }
            bool end = false;
            for (size_t i = k == n ? col : 0; i < code[k].size(); ++i)
            {
                const char c = code[k][i];
                if (c == '\\' && directive[n] == 2) continue;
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
        const std::string init = split == std::string::npos ? std::string() : decl.substr(split);
        bool constant = std::regex_search(before + " " + decl.substr(0, split), constantDeclarator);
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
                           init.find('(') == std::string::npos &&
                           !std::regex_search(init, std::regex(R"(\bnew\b)"));
            }
        }
        const bool noted = raw[n].find("// fork:") != std::string::npos ||
                           (n > 0 && raw[n - 1].find("// fork:") != std::string::npos);
        if (!constant && !noted && !isKnown(function))
            unknown.push_back(std::to_string(n + 1) + ": " + name + " in " +
                              (function.empty() ? std::string("?") : function));
    };
    // Whether the keyword static begins at column i of a line.
    const auto staticAt = [&](const std::string& line, size_t i)
    {
        return line.compare(i, 6, "static") == 0 && (i == 0 || !wordChar(line[i - 1])) &&
               (i + 6 >= line.size() || !wordChar(line[i + 6]));
    };
    // Per open brace: whether it opens the body of a function (or a block inside one);
    // the head before a brace of a constructor's member initialiser, which goes on after it.
    std::vector<bool> braces;
    std::vector<std::string> heads;
    std::string function, pending;
    for (size_t n = 0; n < code.size(); ++n)
    {
        if (directive[n] == 2)
        {
            // A macro's body: every static in it, wherever the macro is used.
            size_t statement = 0;
            for (size_t i = 0; i < code[n].size(); ++i)
            {
                const char c = code[n][i];
                if (c == ';' || c == '{' || c == '}') statement = i + 1;
                if (staticAt(code[n], i))
                    check(n, i, code[n].substr(statement, i - statement), macroName[n]);
            }
            continue;
        }
        if (directive[n] == 1) continue;
        for (size_t i = 0; i < code[n].size(); ++i)
        {
            const char c = code[n][i];
            // A static directly inside a body (not in a class defined there).
            if (!braces.empty() && braces.back() && staticAt(code[n], i))
                check(n, i, pending, function);
            if (c == '{')
            {
                const bool body = opensBody(pending) ||
                                  (!braces.empty() && braces.back() && !declaresType(pending));
                if (body && std::find(braces.begin(), braces.end(), true) == braces.end())
                    function = nameOf(pending);
                braces.push_back(body);
                heads.push_back(!body && std::regex_search(pending, memberInitialisers)
                                    ? pending
                                    : std::string());
                pending.clear();
            }
            else if (c == '}')
            {
                if (!braces.empty()) braces.pop_back();
                pending.clear();
                if (!heads.empty())
                {
                    if (!heads.back().empty()) pending = heads.back() + "{}";
                    heads.pop_back();
                }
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
const Table& OneLine() { static const Table table; return table; }
KvStream* Output()
{
    static KvStream* output = new KvStdErrStream;
    if (output != nullptr) { static Table inBlock; }
    const static Table constFirst;
    constexpr static int kConstant = 3;
    return output;
}
#define KV_TABLE() static Table macroTable; \
    static Table macroSecond;
struct S
{
    static Table& Get() { static Table member; return member; }
};
auto f = [] { static Table inLambda; return 0; };
const Table& Twin() { static const Table table; return table; }
const bool kTwinBeforeFork = KvRegisterForkStatic([] { (void)Twin(); });
struct Widget { Widget(); int fA; int fB; Table& Get() &; };
Widget::Widget() : fA{1}, fB{2}
{
    static Table inConstructor;
}
Table& Widget::Get() &
{
    static Table referenceQualified;
    return referenceQualified;
}
struct A { static const Table& Instance(); };
struct B { static const Table& Instance(); };
const Table& A::Instance() { static const Table a; return a; }
const Table& B::Instance() { static const Table b; return b; }
const bool kABeforeFork = KvRegisterForkStatic([] { (void)A::Instance(); });
} // namespace
)";
    const std::vector<std::string> found = StaticsUnknownToFork(planted);
    EXPECT_EQ(found, (std::vector<std::string>{
                         "13: table in Unknown", "18: c in Angle", "23: name in Name",
                         "44: table in OneLine", "47: output in Output", "48: inBlock in Output",
                         "49: constFirst in Output", "53: macroTable in KV_TABLE",
                         "54: macroSecond in KV_TABLE", "57: member in Get", "59: inLambda in f",
                         "65: inConstructor in Widget::Widget",
                         "69: referenceQualified in Widget::Get", "75: b in B::Instance"}));
}

namespace
{
// What scan finds in every source and header of engine/, one line each ("\n  file:find").
std::string ScanEngineSources(std::vector<std::string> (*scan)(const std::string&))
{
    namespace fs = std::filesystem;
    std::ostringstream list;
    for (const auto& entry : fs::recursive_directory_iterator(EngineSourceDir()))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& u : scan(text.str()))
            list << "\n  " << fs::relative(entry.path(), EngineSourceDir()).generic_string() << ":" << u;
    }
    return list.str();
}
} // namespace

// Every function-local static of dynamic initialisation in engine/ is known to fork (its
// getter registered) or says why a child never waits for it.
TEST(KvForkLocks, EveryStaticTheEngineBuildsOnFirstUseIsKnownToFork)
{
    const std::string unknown = ScanEngineSources(StaticsUnknownToFork);
    EXPECT_TRUE(unknown.empty()) << "statics unknown to fork:" << unknown;
}

namespace
{

// The getters built on first use (KvBuildOnce) in a source text that registers a lock with
// the fork handler, and that no KvRegisterForkStatic of the same text calls: a lock
// registered by such a build while a fork is prepared would be neither taken by the fork
// nor made free in the child. Each getter is named by the function around its KvBuildOnce
// (the nearest definition line above it that begins in the first column).
std::vector<std::string> BuildsOnFirstUseUnknownToFork(const std::string& text)
{
    std::vector<std::string> unknown;
    if (text.find("KvRegisterForkMutex") == std::string::npos &&
        text.find("KvRegisterForkSemaphore") == std::string::npos)
        return unknown;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string registered;
    for (const std::string& line : lines)
        if (line.find("KvRegisterForkStatic(") != std::string::npos) registered += line + "\n";
    const std::regex definition(R"(^[A-Za-z][\w:<>*&\s]*?\b((?:\w+::)*\w+)\s*\([^;]*$)");
    for (size_t n = 0; n < lines.size(); ++n)
    {
        if (lines[n].find("KvBuildOnce(") == std::string::npos) continue;
        std::string getter;
        for (size_t k = n + 1; k-- > 0 && getter.empty();)
        {
            std::smatch m;
            if (std::regex_search(lines[k], m, definition)) getter = m[1];
        }
        const std::string shortName = getter.substr(getter.rfind(':') == std::string::npos ? 0 : getter.rfind(':') + 1);
        if (getter.empty() || registered.find(shortName + "()") == std::string::npos)
            unknown.push_back(std::to_string(n + 1) + ": " + (getter.empty() ? "?" : getter));
    }
    return unknown;
}

} // namespace

// Objects built on first use that register a lock with the fork handler are built before
// every fork (KvRegisterForkStatic), so that their lock is registered before the fork
// claims the locks it takes.
TEST(KvForkLocks, EveryBuildThatRegistersALockIsBuiltBeforeAFork)
{
    const std::string planted = R"(Cache* Cache::Instance()
{
    static Cache* published = nullptr;
    static int lock = 0;
    return &KvBuildOnce(published, lock, [] { return new Cache(); });
}
Cache::Cache() : fMutex(KvNewMutex()) { KvRegisterForkMutexHandle(fMutex, 5); }
KvList& Lists()
{
    static KvList* published = nullptr;
    static int lock = 0;
    return KvBuildOnce(published, lock, [] { return new KvList(); });
}
const bool kListsBeforeFork = KvRegisterForkStatic([] { (void)Lists(); });
)";
    EXPECT_EQ(BuildsOnFirstUseUnknownToFork(planted), std::vector<std::string>{"5: Cache::Instance"});
    const std::string unknown = ScanEngineSources(BuildsOnFirstUseUnknownToFork);
    EXPECT_TRUE(unknown.empty()) << "builds that register a lock, unknown to fork:" << unknown;
}

} // namespace file_KvForkLocksTest
