#include "Platform/KvPlatformOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "KvIO/KvFileSpec.h"
#include "Platform/KvPlatform.h"

namespace
{
// Opens a path for reading; a folder is refused (EISDIR): a stream reads files only.
FILE* OpenForReading(const char* path)
{
    FILE* f = std::fopen(path, "rbe");
    if (!f)
        return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode))
    {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}
} // namespace

FILE* KvMacOpenFile(KvFileSpec& fileSpec, eKvFileAccess access)
{
    switch (access)
    {
    case kKvAccessRead:
    {
        // Links are followed to the file they name; when that path cannot be opened
        // the file spec's own path is tried.
        const KvString resolved = KvMacResolveFullName(fileSpec.GetFullName());
        FILE* f = OpenForReading(resolved.c_str());
        if (!f) f = OpenForReading(fileSpec.GetFullName().c_str());
        return f;
    }
    case kKvAccessWrite:
    case kKvAccessReadWrite:
    {
        fileSpec.SetType(kFileTypeUnknown);
        const char* path = fileSpec.GetFullName().c_str();
        // New files are made by fopen with the mode 0666 less the process's umask.
        // They do not take over their folder's permission bits: a profile written
        // into a world-writable folder such as /tmp must not become world-writable
        // or executable. Type and creator codes have no place in this file system,
        // so nothing is written for them.
        if (access == kKvAccessWrite)
            return std::fopen(path, "wbe");
        FILE* f = std::fopen(path, "r+be");
        if (f)
            return f;
        // Only a missing file is created. A file that exists but cannot be opened for
        // reading and writing (write-only permissions, for example) must not be
        // truncated by the attempt: its contents stay and the open fails.
        const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return nullptr;
        close(fd);
        return std::fopen(path, "r+be");
    }
    default:
        errno = EINVAL;
        return nullptr;
    }
}
