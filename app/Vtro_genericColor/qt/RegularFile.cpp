#include "RegularFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileResult readRegularFile(const QString& path, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return RegularFileResult::Unreadable;
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting; the
    // type is then checked on the open file itself, so it cannot change in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        // A socket cannot be opened at all: it is no regular file, not an unreadable one.
        struct stat at;
        return ::stat(native.constData(), &at) == 0 && !S_ISREG(at.st_mode)
                   ? RegularFileResult::NotRegular
                   : RegularFileResult::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return RegularFileResult::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return RegularFileResult::NotRegular;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return RegularFileResult::TooLarge;
    }
    // Read to the end, not to the size the file states: a pseudo-file (/proc/self/status)
    // states 0 and still holds text, and a file that grows while it is read is read on.
    // The buffer starts at the stated size, not at the limit, and reading stops once the
    // text passes the limit.
    out.reserve(int(qMin<qint64>(st.st_size + 1, maxBytes + 1)));
    char chunk[64 * 1024];
    while (out.size() <= maxBytes)
    {
        const ssize_t got =
            ::read(fd, chunk, size_t(qMin<qint64>(sizeof chunk, maxBytes + 1 - out.size())));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
        {
            ::close(fd);
            out.clear();
            return RegularFileResult::Unreadable;
        }
        if (got == 0) break;
        out.append(chunk, int(got));
    }
    ::close(fd);
    if (out.size() > maxBytes) {
        out.clear();
        return RegularFileResult::TooLarge;
    }
    return RegularFileResult::Ok;
}
