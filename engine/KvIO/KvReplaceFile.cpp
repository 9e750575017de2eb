#include "KvIO/KvReplaceFile.h"

#include <fcntl.h>
#include <sys/resource.h>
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
    const KvString message = KvString::printf("FileNotOpen (for writing, errno=%d): %s", error,
                                              KvEchoText(path, 400).c_str());
    throw KvError(12, message.c_str(), nullptr, 0);
}

// The failed write of the file stream, with its text: bytes written, bytes asked.
[[noreturn]] void ThrowWriteFailed(long written, long count, int error, const KvString& path)
{
    const KvString message = KvString::printf("FileWriteFailed (%ld/%ld, errno=%d): %s", written,
                                              count, error, KvEchoText(path, 400).c_str());
    throw KvError(17, message.c_str(), nullptr, 0);
}

// Overwrites the regular file at target with the bytes and cuts it to their count. Every
// failure that can be known beforehand refuses the save with the file untouched: a
// file-size limit below the count (it stops a write at the limit whatever the file's
// length, so the write would leave the head new and the tail old), and a full disk or
// quota where the file would grow (the space for all bytes is reserved before the first
// one is written). What this way cannot keep: a process that ends in the middle of the
// write (a kill, a power cut), an error of the device, and a full disk on a file system
// that cannot reserve space or that writes changed blocks to new places (copy on write:
// btrfs, or shared blocks on xfs) leave the file partly new.
void WriteInPlace(const KvString& target, const KvString& path, const char* data, long count)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) ThrowNotOpen(errno, path);
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(count) > limit.rlim_cur)
    {
        ::close(fd);
        ThrowWriteFailed(0, count, EFBIG, path);
    }
    // The earlier length, for a refused reservation to restore.
    struct stat before;
    if (::fstat(fd, &before) != 0)
    {
        const int error = errno;
        ::close(fd);
        ThrowWriteFailed(0, count, error, path);
    }
    if (count > 0 && ::fallocate(fd, 0, 0, count) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
    {
        // A part reserved before the refusal leaves the earlier bytes as they were; the
        // file gets its earlier length back.
        const int error = errno;
        if (count > before.st_size) (void)::ftruncate(fd, before.st_size);
        ::close(fd);
        ThrowWriteFailed(0, count, error, path);
    }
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

// The hidden name of a new file beside base in folder: a name of our own, so that the
// rename stays on one file system. Its numbers have fixed widths: the name is as long in
// every process and at every moment, so the work done with it never depends on the
// process id or the clock.
KvString HiddenName(const KvString& folder, const KvString& base)
{
    static std::atomic<unsigned> sCounter{0};
    // Formatted by the C library: the same engine code runs whichever way the new file
    // is made (the fuzz build measures the engine's, and the way follows the file system).
    char name[200];
    std::snprintf(name, sizeof name, ".%s.%010ld.%010u.%016lx.tmp", base.c_str(),
                  static_cast<long>(::getpid()), sCounter.fetch_add(1),
                  static_cast<unsigned long>(::clock()));
    return folder + KvString(name);
}

// A new file without a name in folder ("" for the current one), opened for writing; -1
// with errno set when the file system or the folder refuses it.
int OpenUnnamed(const KvString& folder, mode_t mode)
{
#if defined(O_TMPFILE)
    return ::open(folder.isEmpty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// A new file under a hidden name in folder, opened for writing; O_EXCL makes sure no
// other file (or link) is reused. -1 with errno set on failure.
int OpenNamed(const KvString& folder, const KvString& base, mode_t mode, KvString& temp)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temp = HiddenName(folder, base);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// Gives the unnamed file open on fd a hidden name in folder, returned in temp: through
// its entry in /proc (any process may), else through the descriptor itself (where the
// process is allowed to). False with errno set on failure.
bool LinkUnnamed(int fd, const KvString& folder, const KvString& base, KvString& temp)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temp = HiddenName(folder, base);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno == EEXIST) continue;
#if defined(AT_EMPTY_PATH)
        if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) continue;
#endif
        break;
    }
    temp = KvString();
    return false;
}

// Fills the new file open on fd: the old file's owner, group and permission bits where
// there was one (keep), then every byte, synced. False with error set on failure.
bool Fill(int fd, const struct stat* keep, const char* data, long count, long& written, int& error)
{
    bool ok = true;
    if (keep != nullptr)
    {
        // Best effort for owner and group (only some are allowed to change them);
        // the permission bits are set after, as a change of owner may clear some.
        if (::fchown(fd, keep->st_uid, keep->st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), keep->st_gid) != 0)
        {
            // Neither could be changed: the new file stays ours.
        }
        ok = ::fchmod(fd, keep->st_mode & 07777) == 0;
    }
    ok = ok && WriteAll(fd, data, count, written);
    // The bytes must be on the disk before a name points at them.
    ok = ok && (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS);
    error = ok ? 0 : errno;
    return ok;
}

// Renames the complete file at temp over target; a failed save removes temp and throws.
void Finish(bool ok, const KvString& temp, const KvString& target, const KvString& path,
            long written, long count, int error)
{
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

// Whether a refused unnamed file (or its name) leaves the named way open: the file
// system knows no such files (EOPNOTSUPP, EISDIR and EINVAL from kernels and file systems
// without them), or no name can be given through /proc or the descriptor (ENOENT, EPERM,
// EXDEV). A folder that takes no new file at all (EACCES) is not among them.
bool CanFallBack(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT ||
           error == EPERM || error == EXDEV || error == ENOSYS;
}

} // namespace

// Replaces the file at path with text so that a failed write never costs the old
// content: the text goes to a new file in the same folder (one without a name until it
// is complete, where the file system allows), which is renamed over the old one only
// when every byte has reached it. In a folder where no new file may be made, a file that
// may be written is overwritten in place instead. The old file's permission bits (and,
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

    // The new bytes go to a file without a name (O_TMPFILE) where the file system makes
    // one: a process that ends before the save is done (exit, a kill) leaves nothing in
    // the folder. Only a complete, synced file gets a hidden name, and that name is then
    // renamed over the old file. Where unnamed files are refused (or cannot be given a
    // name), the file is made under its hidden name from the start, as before.
    const mode_t mode = existed ? 0600 : 0666;
    const struct stat* keep = existed ? &old : nullptr;
    const char* bytes = static_cast<const char*>(data);
    KvString temp;
    long written = 0;
    int error = 0;
    int fd = OpenUnnamed(folder, mode);
    if (fd >= 0)
    {
        bool ok = Fill(fd, keep, bytes, count, written, error);
        const bool named = ok && LinkUnnamed(fd, folder, base, temp);
        if (ok && !named) error = errno;
        if (::close(fd) != 0 && named)
        {
            ok = false;
            error = errno;
        }
        if (named)
        {
            Finish(ok, temp, target, path, written, count, error);
            return;
        }
        // Written but no name could be given: the named way below, unless the write failed.
        if (!ok || !CanFallBack(error)) ThrowWriteFailed(written, count, error, path);
        written = 0;
    }
    else if (!CanFallBack(errno))
    {
        error = errno;
        if (existed && (error == EACCES || error == EPERM))
        {
            // A folder where no new file may be made can still hold a file we may
            // write: write it in place, the one way left to save.
            WriteInPlace(target, path, bytes, count);
            return;
        }
        ThrowNotOpen(error, path);
    }

    fd = OpenNamed(folder, base, mode, temp);
    if (fd < 0)
    {
        error = errno;
        if (existed && (error == EACCES || error == EPERM))
        {
            WriteInPlace(target, path, bytes, count);
            return;
        }
        ThrowNotOpen(error, path);
    }
    bool ok = Fill(fd, keep, bytes, count, written, error);
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    Finish(ok, temp, target, path, written, count, error);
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
