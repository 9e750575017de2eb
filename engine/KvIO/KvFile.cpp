/*
 * Reads and writes one file through a C FILE handle opened on first use, and answers file
 * questions for KvSystem, such as whether a file exists or could be written. Operations on the
 * stream first try to open the file, which does nothing when a handle is there, and then call
 * RequireHandle, which throws if there still is none. fAccess decides whether that lazy open may
 * happen. fLastDirection remembers the last kind of transfer, because a C update stream needs a
 * reposition between reading and writing.
 */
#include "KvIO/KvFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "KvCore/KvError.h"
#include "KvSystem/KvSystem.h"
#include "Platform/KvPlatform.h"
#include "Platform/KvPlatformOpen.h"

namespace
{
// The most bytes of a path a message echoes (cut at a whole character, with an ellipsis).
constexpr long kPathEcho = 400;

// The caller passes its own __LINE__; taken in here, it would name this helper for every failure.
[[noreturn]] void Throw(unsigned long code, const KvString& message, int line)
{
    throw KvError(code, message.c_str(), __FILE__, line);
}
} // namespace

KvFile::KvFile() : fHandle(nullptr), fAccess(kKvAccessNone), fLastDirection(0) {}

KvFile::KvFile(const KvFileSpec& fileSpec, eKvFileAccess access)
    : fHandle(nullptr), fSpec(fileSpec), fAccess(access), fLastDirection(0)
{
}

KvFile::~KvFile()
{
    if (fHandle)
        std::fclose(fHandle);
}

KvString KvFile::GetName() const { return KvString("KvFile\t") + fSpec.GetFullName(); }

void KvFile::SetSpec(const KvFileSpec& fileSpec)
{
    fSpec = fileSpec;
}

KvFileSpec KvFile::GetSpec() const { return fSpec; }

void KvFile::Open(eKvFileAccess access, bool, bool throwOnFailure)
{
    // An open file keeps its handle and mode even when another access is asked for, so changing
    // the mode takes a Close first.
    if (fHandle)
        return;
    errno = 0;
    fHandle = KvMacOpenFile(fSpec, access);
    // Saved at once, because building the message below may change errno.
    const int error = errno;
    fLastDirection = 0;
    if (!fHandle && throwOnFailure)
    {
        KvString message;
        if (access == kKvAccessWrite || access == kKvAccessReadWrite)
            message = KvString::printf("FileNotOpen (for writing, errno=%d): %s", error,
                                       KvEchoText(fSpec.GetFullName(), kPathEcho).c_str());
        else if (access == kKvAccessRead)
            message = KvString::printf("FileNotOpen (for reading, errno=%d): %s", error,
                                       KvEchoText(fSpec.GetFullName(), kPathEcho).c_str());
        else
            message = KvString("FileNotOpen: ") + KvEchoText(fSpec.GetFullName(), kPathEcho);
        // The error names the file; it carries no source position.
        throw KvError(12, message.c_str(), nullptr, 0);
    }
    fAccess = access;
}

void KvFile::Close()
{
    if (!fHandle)
    {
        fAccess = kKvAccessNone;
        return;
    }
    // The members are reset before fclose, since the handle is gone even when fclose fails. The
    // error below thus leaves the stream closed, and the destructor does not close the handle a
    // second time.
    FILE* handle = fHandle;
    fHandle = nullptr;
    fAccess = kKvAccessNone;
    fLastDirection = 0;
    errno = 0;
    if (std::fclose(handle) != 0)
    {
        // Buffered data that never reached the file: report it rather than let the
        // caller take a cut file for a written one.
        Throw(17,
              KvString::printf("FileWriteFailed (close, errno=%d): %s", errno,
                               KvEchoText(fSpec.GetFullName(), kPathEcho).c_str()),
              __LINE__);
    }
}

void KvFile::LazyOpen(bool forRead, bool forWrite)
{
    // A mode that does not fit the request opens nothing, so on a closed file RequireHandle
    // reports error 12. A file opened only for writing is thus never opened by a read.
    const bool wanted = (forRead && (fAccess == kKvAccessRead || fAccess == kKvAccessReadWrite)) ||
                        (forWrite && (fAccess == kKvAccessWrite || fAccess == kKvAccessReadWrite));
    if (wanted)
        Open(fAccess, false, true);
}

void KvFile::RequireHandle() const
{
    if (!fHandle)
        throw KvError(12, nullptr, __FILE__, __LINE__);
}

void KvFile::SwitchDirection(int direction)
{
    // 0 means that nothing was transferred since the file was opened or last positioned, so no
    // seek is needed. Otherwise a seek by 0 bytes satisfies the C library without moving: a write
    // after a read continues where the read ended.
    if (fLastDirection != 0 && fLastDirection != direction)
        fseeko(fHandle, 0, SEEK_CUR);
    fLastDirection = direction;
}

void KvFile::Read(void* dst, unsigned long count, unsigned long* got)
{
    if (!dst)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    LazyOpen(true, false);
    RequireHandle();
    SwitchDirection(1);
    errno = 0;
    const size_t n = std::fread(dst, 1, count, fHandle);
    if (got)
        *got = n;
    // A short count alone may just be the end of the file; only ferror tells a real failure. By
    // then the count is already stored in *got.
    if (n < count && std::ferror(fHandle))
    {
        const int error = errno;
        // Without this the error flag would stick, and a later short read at the end of the file
        // would be taken for a failure.
        std::clearerr(fHandle);
        Throw(16,
              KvString::printf("FileReadFailed (errno=%d): %s", error,
                               fSpec.GetFullName().c_str()),
              __LINE__);
    }
}

void KvFile::Write(const void* src, unsigned long count, unsigned long* written)
{
    if (!src)
        throw KvError(3, nullptr, __FILE__, __LINE__);
    LazyOpen(false, true);
    RequireHandle();
    SwitchDirection(2);
    errno = 0;
    const size_t n = std::fwrite(src, 1, count, fHandle);
    if (written)
        *written = n;
    if (n < count)
    {
        const int error = errno;
        std::clearerr(fHandle);
        Throw(17,
              KvString::printf("FileWriteFailed (%ld/%ld, errno=%d): %s", static_cast<long>(n),
                               static_cast<long>(count), error,
                               KvEchoText(fSpec.GetFullName(), kPathEcho).c_str()),
              __LINE__);
    }
}

long long KvFile::Length()
{
    if (fAccess != kKvAccessNone)
        Open(fAccess, false, true);
    RequireHandle();
    // The length is found by seeking to the end, so the old position is kept and restored: at 70
    // in a file of 100 bytes, the result is 100 and the position is 70 again.
    const off_t position = ftello(fHandle);
    if (position < 0 || fseeko(fHandle, 0, SEEK_END) != 0)
        throw KvError(13, nullptr, __FILE__, __LINE__);
    const off_t length = ftello(fHandle);
    if (length < 0 || fseeko(fHandle, position, SEEK_SET) != 0)
        throw KvError(13, nullptr, __FILE__, __LINE__);
    // The last call was a seek, so the next transfer may go either way.
    fLastDirection = 0;
    return static_cast<long long>(length);
}

void KvFile::SetPosition(long long offset, eKvFileSeekMode mode)
{
    if (fAccess != kKvAccessNone)
        Open(fAccess, false, true);
    RequireHandle();
    int result;
    switch (mode)
    {
    case kKvSeekFromStart:
        result = fseeko(fHandle, static_cast<off_t>(offset), SEEK_SET);
        break;
    case kKvSeekFromEnd:
        // Length() leaves the position as it was; with 100 bytes, offset 10 seeks to 90.
        result = fseeko(fHandle, static_cast<off_t>(Length() - offset), SEEK_SET);
        break;
    case kKvSeekRelative:
        result = fseeko(fHandle, static_cast<off_t>(offset), SEEK_CUR);
        break;
    default:
        throw KvError(3, nullptr, __FILE__, __LINE__);
    }
    if (result != 0)
        throw KvError(14, nullptr, __FILE__, __LINE__);
    fLastDirection = 0;
}

long long KvFile::GetPosition()
{
    if (fAccess != kKvAccessNone)
        Open(fAccess, false, true);
    RequireHandle();
    // Telling moves nothing, so unlike SetPosition this leaves fLastDirection alone.
    const off_t position = ftello(fHandle);
    if (position < 0)
        throw KvError(15, nullptr, __FILE__, __LINE__);
    return static_cast<long long>(position);
}

unsigned long KvFile::RemainingCount(unsigned long count)
{
    // With 100 bytes and the position at 70, 30 are left: count 0 or 50 becomes 30, count 20
    // stays. A position beyond the end leaves 0.
    const long long remaining = Length() - GetPosition();
    const unsigned long left = remaining > 0 ? static_cast<unsigned long>(remaining) : 0;
    if (count == 0 || count > left)
        count = left;
    // A string or array counts its bytes in an int.
    if (count > static_cast<unsigned long>(INT_MAX))
        Throw(4, KvString::printf("file too large to be read whole: %s", fSpec.GetFullName().c_str()),
              __LINE__);
    return count;
}

KvString KvFile::ReadKvString(unsigned long count)
{
    count = RemainingCount(count);
    if (count == 0)
        return KvString("");
    KvString text(static_cast<long>(count));
    unsigned long got = 0;
    Read(text.Get(), count, &got);
    // Read may deliver fewer bytes than Length promised, for instance when the file shrank
    // meanwhile, so the string is cut to what arrived.
    text.SetLength(static_cast<int>(got));
    return text;
}

KvArray<char> KvFile::ReadData(unsigned long count)
{
    count = RemainingCount(count);
    KvArray<char> data;
    // Returning here keeps &data[0] below from being taken on an empty array.
    if (count == 0)
        return data;
    data.ReSize(static_cast<int>(count));
    unsigned long got = 0;
    Read(&data[0], count, &got);
    data.ReSize(static_cast<int>(got));
    return data;
}

void KvFile::WriteString(const KvString& text)
{
    Write(text.c_str(), static_cast<unsigned long>(text.length()));
}

KvFileType KvFileSpecToFileType(const KvFileSpec& fileSpec)
{
    const KvFileType kind = fileSpec.GetType();
    if (kind != kFileTypeUnknown)
        return kind;
    // Checked first because the lazy open of KvFile throws error 12 for a file it cannot open.
    if (!KvSystem::FileExists(fileSpec)) return kFileTypeUnknown;
    KvFile file(fileSpec, kKvAccessRead);
    return KvStreamToFileType(&file);
}

// File functions of KvSystem.

bool KvSystem::FileExists(const KvFileSpec& file)
{
    if (!file.IsFile())
        return false;
    KvFileSpec fileSpec(file);
    // Existing means that it can be opened for reading; a file that refuses this counts as
    // missing.
    FILE* f = KvMacOpenFile(fileSpec, kKvAccessRead);
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

bool KvSystem::FileIsWritable(const KvFileSpec& file)
{
    // Asking creates nothing: an existing file is opened for reading and writing
    // without creating or truncating; for a missing one (also the missing target of
    // a link) the folder it would be made in must let us add files.
    KvString path = file.GetFullName();
    if (path.isEmpty()) return false;
    struct stat st;
    // stat follows links, so it fails with ENOENT for a missing file and for a link to one. Each
    // round replaces such a link by its target; the limit on rounds ends the search.
    for (int links = 0; stat(path.c_str(), &st) != 0; ++links)
    {
        if (errno != ENOENT || links > 40) return false;
        struct stat link;
        if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        {
            // A link to nowhere: the file would be made where it points.
            char buffer[PATH_MAX];
            const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
            if (n <= 0) return false;
            // readlink adds no terminator, so the length has to be passed.
            const KvString target(buffer, static_cast<long>(n));
            const long slash = path.findreverse('/');
            // A relative target counts from the folder of the link: /a/b pointing to c becomes
            // /a/c.
            path = (target[0L] == '/' || slash < 0) ? target : path.substr(0, slash + 1) + target;
            continue;
        }
        const long slash = path.findreverse('/');
        // The folder for x.txt is ".", for /x.txt "/", and for /a/x.txt "/a".
        const KvString folder = slash < 0    ? KvString(".")
                                : slash == 0 ? KvString("/")
                                             : path.substr(0, slash);
        struct stat dir;
        // Adding a file takes both write and search permission on the folder. AT_EACCESS tests the
        // effective user, as a real open would.
        return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
               faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode)) return false;
    // O_NONBLOCK keeps the open from waiting on a device.
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void KvSystem::RemoveFile(const KvFileSpec& file)
{
    const char* path = file.GetFullName().c_str();
    if (unlink(path) == 0)
        return;
    // Saved before lstat, which may overwrite errno.
    const int error = errno;
    struct stat st;
    // A file that was already missing is no error. lstat looks at the link itself, so a link
    // without a target still counts as present.
    if (lstat(path, &st) == 0)
        throw KvError(18, KvString::printf("System-Error=%d", error).c_str(), __FILE__, __LINE__);
}

KvFileSpec KvSystem::GetProcessFile()
{
    char buffer[1024];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // On Linux this link names the running program; when it cannot be read, the result is a
    // default file handle.
    if (n <= 0)
        return KvFileSpec();
    return KvFileSpec(KvString(buffer, static_cast<long>(n)));
}

void KvSystem::InstallICCProfile(const KvFileSpec&) {}
