#include "KvIO/KvReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "Platform/KvPlatform.h"

namespace
{

// Writes all bytes to the descriptor, counting them in written; false with errno set
// on failure.
bool WriteAll(int fd, const char* data, long count, long& written)
{
    while (written < count)
    {
        const ssize_t n = ::write(fd, data + written, static_cast<size_t>(count - written));
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0)
        {
            errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// The failed open of the file stream, with its text.
[[noreturn]] void ThrowNotOpen(int error, const KvString& path)
{
    const KvString message =
        KvString::printf("FileNotOpen (for writing, errno=%d): %s", error, path.c_str());
    throw KvError(12, message.c_str(), nullptr, 0);
}

// The failed write of the file stream, with its text: bytes written, bytes asked.
[[noreturn]] void ThrowWriteFailed(long written, long count, int error, const KvString& path)
{
    const KvString message = KvString::printf("FileWriteFailed (%ld/%ld, errno=%d): %s", written,
                                              count, error, path.c_str());
    throw KvError(17, message.c_str(), nullptr, 0);
}

// Overwrites the regular file at target with the bytes and cuts it to their count.
void WriteInPlace(const KvString& target, const KvString& path, const char* data, long count)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowNotOpen(errno, path);
    long written = 0;
    bool ok = WriteAll(fd, data, count, written) && ::ftruncate(fd, count) == 0 &&
              (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (!ok) ThrowWriteFailed(written, count, error, path);
}

} // namespace

// Replaces the file at path with text so that a failed write never costs the old
// content: the text goes to a new file in the same folder, which is renamed over the
// old one only when every byte has reached it. In a folder where no new file may be
// made, a file that may be written is overwritten in place instead. The old file's
// permission bits (and,
// where allowed, its owner and group) carry over; a new file gets 0666 less the
// umask, as the file streams make it. A symbolic link stays a link: the file it names
// is replaced.
void KvReplaceFile(const KvFileSpec& fileSpec, const void* data, long count)
{
    const KvString& path = fileSpec.GetFullName();
    KvString target = path;
    struct stat old;
    bool existed = ::stat(path.c_str(), &old) == 0;
    struct stat link;
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (existed && isLink) target = KvMacResolveFullName(path);
    if ((existed && !S_ISREG(old.st_mode)) || (!existed && isLink))
    {
        // Devices and links to nowhere cannot be replaced by a rename: they are
        // written where they are (the file stream refuses pipes and sockets).
        KvFile file(fileSpec, kKvAccessWrite);
        file.Write(data, static_cast<unsigned long>(count));
        file.Close();
        return;
    }
    // Renaming over a file would bypass its own write protection.
    if (existed && ::access(target.c_str(), W_OK) != 0) ThrowNotOpen(errno, path);

    const long slash = target.findreverse('/');
    const KvString folder = slash >= 0 ? target.substr(0, slash + 1) : KvString();
    // Cut, so that the temporary name stays within the file system's name limit.
    const KvString base = (slash >= 0 ? target.substr(slash + 1) : target).substr(0, 120);

    // A name of our own in the same folder, so that the rename stays on one file
    // system; O_EXCL makes sure no other file is reused. Its numbers have fixed widths:
    // the name is as long in every process and at every moment, so the work done with
    // it never depends on the process id or the clock.
    static std::atomic<unsigned> sCounter{0};
    KvString temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = folder + KvString::printf(".%s.%010ld.%010u.%016lx.tmp", base.c_str(),
                                         static_cast<long>(::getpid()), sCounter.fetch_add(1),
                                         static_cast<unsigned long>(::clock()));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0)
    {
        // A folder where no new file may be made can still hold a file we may
        // write: write it in place, the one way left to save.
        const int error = errno;
        if (existed && (error == EACCES || error == EPERM))
        {
            WriteInPlace(target, path, static_cast<const char*>(data), count);
            return;
        }
        ThrowNotOpen(error, path);
    }

    bool ok = true;
    if (existed)
    {
        // Best effort for owner and group (only some are allowed to change them);
        // the permission bits are set after, as a change of owner may clear some.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        {
            // Neither could be changed: the new file stays ours.
        }
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    long written = 0;
    ok = ok && WriteAll(fd, static_cast<const char*>(data), count, written);
    // The bytes must be on the disk before the name points at them.
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        ThrowWriteFailed(written, count, error, path);
    }
}

void KvReplaceFile(const KvFileSpec& fileSpec, const KvString& text)
{
    KvReplaceFile(fileSpec, text.c_str(), text.length());
}

bool KvWriteNewFile(const KvFileSpec& fileSpec, const void* data, long count)
{
    const KvString& path = fileSpec.GetFullName();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        if (errno == EEXIST) return false;
        ThrowNotOpen(errno, path);
    }
    long written = 0;
    bool ok = WriteAll(fd, static_cast<const char*>(data), count, written) &&
              (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(path.c_str());
        ThrowWriteFailed(written, count, error, path);
    }
    return true;
}
