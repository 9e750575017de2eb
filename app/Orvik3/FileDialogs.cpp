/*
 * Opens the file and folder dialogs and builds their filter strings. Each dialog function asks
 * startFolder where to begin, then gets its answer from hook when one is set and from QFileDialog
 * otherwise. Settings come from the application object; without it no folder is looked up or
 * stored, and dialogs start in a usable preferred folder or the user's home.
 */
#include "FileDialogs.h"

#include "KvQtApp.h"
#include "hvNeverDestroyed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace FileDialogs
{

namespace
{
hvNeverDestroyed<std::function<QStringList(Kind, const QString&, const QString&, const QString&)>> hookStore;
} // namespace
// Must stay below hookStore: globals of one source file are initialised in order, and this
// reference is bound through that store.
std::function<QStringList(Kind, const QString&, const QString&, const QString&)>& hook = *hookStore;

namespace
{

// The formats the profiling dialog reads: a name and the file patterns.
struct Format
{
    const char* name;
    const char* patterns;
};
// Names are only marked for translation here and looked up in entry when a filter is built, as
// these constants exist before a translator can be installed.
constexpr Format kCgats = {QT_TRANSLATE_NOOP("FileDialogs", "CGATS measurement files"),
                           "*.txt *.ti1 *.ti2 *.ti3 *.it8 *.cgats *.cie *.ref"};
constexpr Format kXml = {QT_TRANSLATE_NOOP("FileDialogs", "CxF and CGATS XML measurement files"),
                        "*.cxf *.xml"};
constexpr Format kProfiles = {QT_TRANSLATE_NOOP("FileDialogs", "ICC profiles"), "*.icc *.icm"};

QString entry(const Format& f)
{
    return QStringLiteral("%1 (%2)").arg(QCoreApplication::translate("FileDialogs", f.name),
                                         QString::fromLatin1(f.patterns));
}

QString allFiles()
{
    return QCoreApplication::translate("FileDialogs", "All files (*)");
}

QSettings* settings()
{
    return KvQtApp::mInstance ? KvQtApp::mInstance->GetPreferences() : nullptr;
}

bool isInside(const QString& path, const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    // The added "/" keeps "/opt/app/bin2" from counting as inside "/opt/app/bin". path must
    // already be absolute and clean, as only folder is cleaned here.
    return path == f || path.startsWith(f + QLatin1Char('/'));
}

} // namespace

QString measurementFilter()
{
    // ";;" separates the entries of the dialog's filter list; the first joins the patterns of the
    // three formats so that files of each show at once.
    return QStringLiteral("%1 (%2 %3 %4);;%5;;%6;;%7;;%8")
        .arg(QCoreApplication::translate("FileDialogs", "All readable files"),
             QString::fromLatin1(kCgats.patterns), QString::fromLatin1(kXml.patterns),
             QString::fromLatin1(kProfiles.patterns), entry(kCgats), entry(kXml), entry(kProfiles),
             allFiles());
}

QString cgatsFilter()
{
    return entry(kCgats) + QStringLiteral(";;") + allFiles();
}

bool inInstallTree(const QString& path)
{
    const QString exe = QCoreApplication::applicationDirPath();
    if (exe.isEmpty() || path.isEmpty()) return false;
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return isInside(clean, exe) || isInside(clean, exe + QStringLiteral("/../Resources")) ||
           isInside(clean, exe + QStringLiteral("/../Frameworks"));
}

QString startFolder(const QString& key, const QString& preferred)
{
    // Order matters: preferred wins when it is usable, and the stored folder is tried next. A
    // stored folder deleted since fails isDir, and the home folder is used.
    QStringList candidates{preferred};
    if (QSettings* s = settings(); s && !key.isEmpty()) candidates << s->value(key).toString();
    for (const QString& c : std::as_const(candidates))
    {
        // A relative folder would be read against the current folder, the program's own.
        if (c.isEmpty() || QDir::isRelativePath(c)) continue;
        const QFileInfo info(c);
        if (info.isDir() && !inInstallTree(c)) return QDir::cleanPath(info.absoluteFilePath());
    }
    return QDir::homePath();
}

void remember(const QString& key, const QString& chosen, bool isFolder)
{
    // A cancelled dialog gives an empty choice, which leaves the stored folder as it was.
    if (key.isEmpty() || chosen.isEmpty()) return;
    if (QSettings* s = settings())
        s->setValue(key, isFolder ? chosen : QFileInfo(chosen).absolutePath());
}

QString openFile(QWidget* parent, const QString& title, const QString& key, const QString& filter,
                 const QString& preferred)
{
    const QString start = startFolder(key, preferred);
    // An empty list from the hook gives an empty name, the same as a cancelled dialog.
    const QString file = hook ? hook(Kind::OpenFile, title, start, filter).value(0)
                              : QFileDialog::getOpenFileName(parent, title, start, filter);
    remember(key, file);
    return file;
}

QStringList openFiles(QWidget* parent, const QString& title, const QString& key,
                      const QString& filter)
{
    const QString start = startFolder(key);
    const QStringList files = hook ? hook(Kind::OpenFiles, title, start, filter)
                                   : QFileDialog::getOpenFileNames(parent, title, start, filter);
    // The first file's folder stands for the whole selection.
    remember(key, files.value(0));
    return files;
}

QString folder(QWidget* parent, const QString& title, const QString& key, const QString& preferred)
{
    const QString start = startFolder(key, preferred);
    const QString chosen =
        hook ? hook(Kind::Folder, title, start, QString()).value(0)
             : QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    return chosen;
}

} // namespace FileDialogs
