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
        return RegularFileResult::Unreadable;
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
    // A file that grows while it is read is cut at the limit and refused.
    out = file.read(maxBytes + 1);
    if (out.size() > maxBytes) {
        out.clear();
        return RegularFileResult::TooLarge;
    }
    return RegularFileResult::Ok;
}
