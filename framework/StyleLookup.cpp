/*
 * Looks up texts by element name in the application's style XML, either in a loaded style.xml or
 * in another file given by name. The paths follow a macOS bundle: contentsPath() is the folder
 * above the program's own. A file that is missing or cannot be parsed leads to an empty result
 * rather than an error for the caller.
 */
#include "StyleLookup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QStandardPaths>

namespace VtroStyle {

QString contentsPath()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return dir.absolutePath();
}

QString prefsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void loadStyleFile(const QString& contents, QDomDocument& doc)
{
    doc = QDomDocument(QStringLiteral("applicationstyle"));
    QFile file(contents + "/Resources" + "/style.xml");
    if (!file.open(QIODevice::ReadOnly)) {
        file.setFileName(contents + "/MacOS/style.xml");
        if (!file.open(QIODevice::ReadOnly))
            qDebug("failed to open %s", file.fileName().toUtf8().constData());
    }
    if (!doc.setContent(&file, false))
        qDebug("failed to parse %s", file.fileName().toUtf8().constData());
    file.close();
}

QString findInDocument(const QDomDocument& doc, const QString& name)
{
    QString result;
    // Only direct children of the root count, and the first one with text wins: an empty "vendor"
    // followed by one holding "X" gives "X".
    for (QDomNode n = doc.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement() || n.toElement().tagName() != name)
            continue;
        result = n.toElement().text();
        if (!result.isEmpty())
            break;
    }
    return result;
}

QString findInFile(const QString& contents, const QString& name, const QString& file)
{
    QString path = QDir::fromNativeSeparators(file);
    // A bare name such as "extra.xml" is sought in Resources; one with a slash is used as given.
    if (!path.contains('/'))
        path = contents + "/Resources/" + path;
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug("failed to open %s", path.toUtf8().constData());
        return {};
    }
    QDomDocument doc(QStringLiteral("applicationstyle"));
    if (!doc.setContent(&f, false)) {
        qDebug("failed to parse %s", path.toUtf8().constData());
        f.close();
        return {};
    }
    f.close();
    return findInDocument(doc, name);
}

} // namespace VtroStyle
