#include "SaveWhole.h"

#include <QSaveFile>

bool saveWhole(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(bytes) == bytes.size();
    // commit() alone does not see a write that the disk cut short: flush first.
    ok = ok && file.flush();
    ok = ok && file.commit();
    if (!ok) {
        if (error)
            *error = file.errorString();
        if (file.isOpen())
            file.cancelWriting();
    }
    return ok;
}
