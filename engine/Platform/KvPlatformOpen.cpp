#include "Platform/KvPlatformOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "KvIO/KvFileSpec.h"
#include "Platform/KvPlatform.h"

namespace
{
// Opens path with flags for a stream of the given mode. The open never waits: a
// named pipe or socket is no file and is refused (ENXIO) rather than left to block
// until a peer turns up; so is a folder (EISDIR).
FILE* OpenFile(const char* path, int flags, const char* mode)
{
    const int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        error = ENXIO;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    FILE* f = error == 0 ? fdopen(fd, mode) : nullptr;
    if (f == nullptr)
    {
        if (error == 0) error = errno;
        close(fd);
        errno = error;
    }
    return f;
}

FILE* OpenForReading(const char* path)
{
    return OpenFile(path, O_RDONLY, "rb");
}
} // namespace

FILE* KvMacOpenFile(KvFileSpec& fileSpec, eKvFileAccess access)
{
    switch (access)
    {
    case kKvAccessRead:
    {
        // Links are followed to the file they name; when that path cannot be opened
        // the file handle's own path is tried.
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
        if (access == kKvAccessWrite) return OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
        FILE* f = OpenFile(path, O_RDWR, "r+b");
        if (f || errno != ENOENT) return f;
        // Only a missing file is created. A file that exists but cannot be opened for
        // reading and writing (write-only permissions, for example) must not be
        // truncated by the attempt: its contents stay and the open fails.
        return OpenFile(path, O_RDWR | O_CREAT, "r+b");
    }
    default:
        errno = EINVAL;
        return nullptr;
    }
}
