#include "SaveWhole.h"

#include <QSaveFile>

#include <cerrno>

bool saveWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(bytes) == bytes.size();
    // commit() alone does not see a write that the disk cut short: flush first.
    ok = ok && file.flush();
    // A new file that cannot take its name (one too long for its folder once the
    // temporary ending is added) leaves no text in QSaveFile but "Unknown error": the
    // system's own reason is the one to give.
    int cause = 0;
    if (ok)
    {
        errno = 0;
        ok = file.commit();
        cause = errno;
    }
    if (!ok) {
        if (error)
        {
            *error = file.errorString();
            if (cause != 0 && *error == QFile().errorString()) *error = qt_error_string(cause);
        }
        if (file.isOpen())
            file.cancelWriting();
    }
    return ok;
}
