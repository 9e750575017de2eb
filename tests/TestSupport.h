// Small helpers shared by the engine tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "KvCore/KvError.h"
#include "KvMath/KvParallel.h"

// The code of the KvError that call throws, 0 when it returns normally; with message,
// the error's text is stored there too.
template <class Call>
unsigned long ErrorOf(Call&& call, std::string* message = nullptr)
{
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        if (message != nullptr && e.GetMessage() != nullptr)
            *message = e.GetMessage();
        return e.GetErr();
    }
    return 0;
}

// The same with the source line of the error (0 when call returns normally).
template <class Call, class Line>
    requires std::is_integral_v<Line>
unsigned long ErrorOf(Call&& call, Line* line)
{
    *line = 0;
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        *line = static_cast<Line>(e.GetLine());
        return e.GetErr();
    }
    return 0;
}

// The code of the KvError that call throws as an int (0 when it returns normally).
template <class Call>
int ErrorCode(Call&& call)
{
    return static_cast<int>(ErrorOf(call));
}

// Runs a shell command (for the outside referees), returns its exit code and its
// standard output.
inline int RunCommand(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a command of that name is installed.
inline bool HaveTool(const char* name)
{
    std::string out;
    return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1 && echo yes", out) ==
               0 &&
           out.find("yes") != std::string::npos;
}

// Pins the engine's thread count for a scope (Set changes it within the scope) and puts
// the setting back after it.
class PinnedThreads
{
public:
    explicit PinnedThreads(int n) : fSaved(KvGetParallelThreads()) { KvSetParallelThreads(n); }
    ~PinnedThreads() { KvSetParallelThreads(fSaved); }
    PinnedThreads(const PinnedThreads&) = delete;
    PinnedThreads& operator=(const PinnedThreads&) = delete;
    void Set(int n) { KvSetParallelThreads(n); }

private:
    int fSaved;
};
