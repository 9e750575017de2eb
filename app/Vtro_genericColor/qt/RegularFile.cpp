#include "RegularFile.h"

#include <QFile>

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
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularFileResult::Unreadable;
    }
    // The buffer is sized by the file, not by the limit; a file that grows while it is read
    // is read on in small steps and refused once it passes the limit.
    out = file.read(qint64(st.st_size) + 1);
    while (out.size() <= maxBytes && !file.atEnd()) {
        const QByteArray more = file.read(qMin<qint64>(64 * 1024, maxBytes + 1 - out.size()));
        if (more.isEmpty())
            break;
        out += more;
    }
    if (out.size() > maxBytes) {
        out.clear();
        return RegularFileResult::TooLarge;
    }
    return RegularFileResult::Ok;
}
