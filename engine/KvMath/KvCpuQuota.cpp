#include "KvMath/KvCpuQuota.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// The text of a small kernel file (empty when it cannot be read).
std::string ReadSmallFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "re"))
    {
        char buffer[4096];
        size_t n = 0;
        while (text.size() < 65536 && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The decimal integers of text separated by blanks, each checked whole; false for
// anything else (a word, a number out of range, more than max numbers).
bool ReadNumbers(const std::string& text, long long* out, int max, int* count)
{
    *count = 0;
    const char* p = text.c_str();
    const char* const end = p + text.size();
    while (true)
    {
        while (p < end && IsBlank(*p))
            ++p;
        if (p == end) return true;
        if (*count == max || !(*p == '-' || (*p >= '0' && *p <= '9'))) return false;
        char* next = nullptr;
        errno = 0;
        const long long v = std::strtoll(p, &next, 10);
        if (next == p || errno == ERANGE || (next < end && !IsBlank(*next))) return false;
        out[(*count)++] = v;
        p = next;
    }
}

// ceil(quota / period) as cores, 0 when either is not above 0.
int Cores(long long quota, long long period)
{
    if (quota <= 0 || period <= 0) return 0;
    const long long cores = quota / period + (quota % period != 0 ? 1 : 0);
    return cores > INT_MAX ? INT_MAX : static_cast<int>(cores);
}

// The smaller limit of two, 0 meaning none.
int Tighter(int a, int b)
{
    if (a <= 0) return b;
    if (b <= 0) return a;
    return a < b ? a : b;
}

// The limit of the group path below a mount and of every group above it up to the
// mount itself. Inside a container the mount is often the container's own group while
// the path names it as the host sees it: the path is then missing below the mount, and
// the mount's own files hold the limit.
template <class Read>
int WalkUp(const std::string& mount, std::string path, Read read)
{
    if (path.find("/..") != std::string::npos || path.find("../") != std::string::npos) path = "/";
    int limit = 0;
    while (true)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        limit = Tighter(limit, read(path == "/" ? mount : mount + path));
        if (path.empty() || path == "/") return limit;
        const size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
    }
}

int ReadQuotaCores()
{
    const std::string self = ReadSmallFile("/proc/self/cgroup");
    int limit = 0;
    const std::string unified = KvCgroupPathOf(self, nullptr);
    if (!unified.empty())
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
            limit = Tighter(limit, WalkUp(mount, unified, [](const std::string& dir) {
                                return KvCpuQuotaOfCpuMax(ReadSmallFile(dir + "/cpu.max"));
                            }));
    const std::string cpu = KvCgroupPathOf(self, "cpu");
    if (!cpu.empty())
        for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpuacct,cpu"})
            limit = Tighter(limit, WalkUp(mount, cpu, [](const std::string& dir) {
                                return KvCpuQuotaOfCfs(ReadSmallFile(dir + "/cpu.cfs_quota_us"),
                                                       ReadSmallFile(dir + "/cpu.cfs_period_us"));
                            }));
    return limit;
}

} // namespace

int KvCpuQuotaOfCpuMax(const std::string& cpuMax)
{
    // "max" is the quota's only word.
    size_t start = 0;
    while (start < cpuMax.size() && IsBlank(cpuMax[start]))
        ++start;
    if (cpuMax.compare(start, 3, "max") == 0) return 0;
    long long v[2];
    int n = 0;
    if (!ReadNumbers(cpuMax, v, 2, &n) || n != 2) return 0;
    return Cores(v[0], v[1]);
}

int KvCpuQuotaOfCfs(const std::string& quotaUs, const std::string& periodUs)
{
    long long quota = 0, period = 0;
    int n = 0, m = 0;
    if (!ReadNumbers(quotaUs, &quota, 1, &n) || n != 1) return 0;
    if (!ReadNumbers(periodUs, &period, 1, &m) || m != 1) return 0;
    return Cores(quota, period);
}

bool KvCgroupPathHasParentStep(const std::string& path)
{
    return ("/" + path + "/").find("/../") != std::string::npos;
}

std::string KvCgroupPathOf(const std::string& procSelfCgroup, const char* controller)
{
    size_t pos = 0;
    while (pos < procSelfCgroup.size())
    {
        size_t end = procSelfCgroup.find('\n', pos);
        if (end == std::string::npos) end = procSelfCgroup.size();
        const std::string line = procSelfCgroup.substr(pos, end - pos);
        pos = end + 1;
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        if (controller == nullptr)
        {
            if (id == "0" && controllers.empty()) return path;
            continue;
        }
        size_t c = 0;
        while (c <= controllers.size())
        {
            size_t comma = controllers.find(',', c);
            if (comma == std::string::npos) comma = controllers.size();
            if (controllers.compare(c, comma - c, controller) == 0 && std::strlen(controller) == comma - c)
                return path;
            c = comma + 1;
        }
    }
    return std::string();
}

int KvCpuQuotaCores()
{
    // -1 until read. No lock: two threads that read at once find the same answer, and a
    // child forked meanwhile cannot find a lock held.
    static std::atomic<int> cores{-1};
    int known = cores.load(std::memory_order_relaxed);
    if (known < 0)
    {
        known = ReadQuotaCores();
        cores.store(known, std::memory_order_relaxed);
    }
    return known;
}
