/*
 * Works out the folders the program uses and keeps them as public strings. initPlatformPaths
 * derives the run-time tree from the executable's folder and the user's folders from the
 * platform's standard locations, and creates nothing on disk. initPaths runs it again, then passes
 * the product's folders through setters that normalise a path, create its missing folders and
 * store it. Relative report and data folders are resolved against the documents folder, so that
 * one must be set before them.
 */
#include "AppPath.h"

#include "VtStyle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

AppPath* AppPath::inst_ = nullptr;

namespace {

QString fixDirPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    QString fixed = path;
    fixed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (fixed.lastIndexOf(QLatin1Char('/')) != fixed.size() - 1)
        fixed += QLatin1Char('/');
    return fixed;
}

// The user's XDG folder of the given kind, without a trailing "/"; empty when unknown.
QString userFolder(QStandardPaths::StandardLocation kind)
{
    return QStandardPaths::writableLocation(kind);
}

} // namespace

AppPath::AppPath() { initPlatformPaths(); }

bool AppPath::initPlatformPaths()
{
    // The folders of the run-time tree and the documents are emptied first, so an early return
    // leaves none from a previous run. The user settings and profile folders are not reset here
    // and keep their values on such a return.
    rootPath_ = customRootPath_;
    appPath_.clear();
    exePath_.clear();
    supportPath_.clear();
    documentsPath_.clear();
    sharedPath_.clear();
    preferencesPath_.clear();
    reportsPath_.clear();
    dataPath_.clear();
    logPath_.clear();
    dcjPath_.clear();

    // The run-time tree plays the application bundle: the executable lies in its bin
    // folder, beside Frameworks and Resources. The executable's folder comes from the
    // application object, never from a guess: without it every tree folder stays empty.
    if (!QCoreApplication::instance()) {
        qDebug("-(apppath) fatal: main bundle cannot be found!");
        return false;
    }
    const QString exe = QCoreApplication::applicationDirPath();
    if (exe.isEmpty()) {
        qDebug("-(apppath) fatal: failed to get app URL!");
        return false;
    }
    const QString sep = QDir::separator();
    // With the executable in "/opt/app/bin" this gives "/opt/app"; cleanPath removes the ".." by
    // text alone, without following links. supportPath_ is then "/opt/app/Resources", and appPath_
    // becomes "/opt/", the folder that holds the tree, with its trailing separator.
    const QString bundle = QDir::cleanPath(exe + QStringLiteral("/.."));
    exePath_ = exe;
    supportPath_ = bundle + sep + QStringLiteral("Resources");
    appPath_ = bundle.left(bundle.lastIndexOf(sep) + 1);

    preferencesPath_ = userFolder(QStandardPaths::GenericConfigLocation);
    // Documents in the home folder is only the fallback; a location reported by the platform
    // replaces it. Both forms end in "/", which initPaths relies on when it appends the product
    // name.
    documentsPath_ = ::fixDirPath(::fixDirPath(QDir::homePath()) + QStringLiteral("Documents/"));
    const QString documents = userFolder(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        documentsPath_ = ::fixDirPath(documents);

    systemProfilesPath_ = QStringLiteral("/usr/share/color/icc");
    const QString data = userFolder(QStandardPaths::GenericDataLocation);
    userProfilesPath_ = (data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data) +
                        QStringLiteral("/icc");
    sharedPath_ = QStringLiteral("/var/tmp");
    return true;
}

bool AppPath::initPaths()
{
    initPlatformPaths();
    // Must run before the documents folder is narrowed to the product: logs go to the user's
    // documents folder itself, not to the product's folder inside it.
    setLogPath(documentsPath_);
    const QString product = QStringLiteral("%1 %2").arg(VtStyle::vendorName_, VtStyle::productName_);
    if (!customRootPath_.isEmpty())
        setDocumentsPath(customRootPath_);
    else
        setDocumentsPath(documentsPath_ + product);

    // The raw setting is stored first because setReportsPath ignores an empty path, so an empty
    // setting leaves reportsPath_ empty. The data folder below works the same way.
    reportsPath_ = VtStyle::reportsPath_;
    setReportsPath(reportsPath_);
    dataPath_ = VtStyle::dataPath_;
    setDataPath(dataPath_);

    const QString sep = QDir::separator();
    setDcjPath(supportPath_ + sep + QStringLiteral("dcj") + sep);
    setUserSettingsPath(documentsPath_ + sep + QStringLiteral("UserSettings") + sep);
    return true;
}

// Records and creates the folder only; rootPath_ and the documents folder follow at the next
// initPaths. An empty path keeps the earlier root.
void AppPath::setRootPath(const QString& path)
{
    if (!path.isEmpty())
        customRootPath_ = cleanDirectoryPath(path);
}

void AppPath::setLogPath(const QString& path)
{
    if (!path.isEmpty())
        logPath_ = cleanDirectoryPath(path);
}

void AppPath::setDocumentsPath(const QString& path)
{
    if (!path.isEmpty())
        documentsPath_ = cleanDirectoryPath(path);
}

void AppPath::setDcjPath(const QString& path)
{
    if (!path.isEmpty())
        dcjPath_ = cleanDirectoryPath(path);
}

void AppPath::setUserSettingsPath(const QString& path)
{
    if (!path.isEmpty())
        userSettingsPath_ = cleanDirectoryPath(path);
}

void AppPath::setReportsPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QDir::isRelativePath(path))
        reportsPath_ = cleanDirectoryPath(documentsPath_ + QStringLiteral("/") + QDir::cleanPath(path));
    else
        reportsPath_ = cleanDirectoryPath(path);
}

void AppPath::setDataPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (QDir::isRelativePath(path))
        dataPath_ = cleanDirectoryPath(documentsPath_ + QStringLiteral("/") + QDir::cleanPath(path));
    else
        dataPath_ = cleanDirectoryPath(path);
}

void AppPath::setUserProfilesPath(const QString& path)
{
    if (!path.isEmpty())
        userProfilesPath_ = fixDirPath(path);
}

void AppPath::setSystemProfilesPath(const QString& path)
{
    if (!path.isEmpty())
        systemProfilesPath_ = fixDirPath(path);
}

QString AppPath::fixDirPath(const QString& path) const { return ::fixDirPath(path); }

// The answer of checkDirectory is not used: the path is returned even when its folder could not be
// made, so a stored path does not prove that the folder exists.
QString AppPath::cleanDirectoryPath(const QString& path) const
{
    const QString fixed = fixDirPath(path);
    checkDirectory(fixed, true);
    return QDir::cleanPath(fixed);
}

bool AppPath::checkDirectory(const QString& path, bool create) const
{
    if (path.isEmpty())
        return false;
    const QString dir = fixDirPath(path);
    if (QFileInfo(dir).isDir())
        return true;
    if (!create)
        return false;
    // mkdir makes a single level, so the path is built up part by part: "/home/u/a" is tested as
    // "/home", "/home/u" and "/home/u/a", and each missing level is made. The empty part before
    // the first "/" is skipped, and the result is that of the last part, the whole path.
    const QStringList parts = QDir(dir).absolutePath().split(QLatin1Char('/'));
    QString walk;
    bool exists = false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        walk += QLatin1Char('/') + part;
        if (!QFileInfo(walk).isDir())
            QDir().mkdir(walk);
        exists = QFileInfo(walk).isDir();
    }
    return exists;
}

QString AppPath::supportPicturePath() const { return supportPath_ + QStringLiteral("/pics"); }

QString AppPath::supportPictureOEMPath() const { return supportPath_ + QStringLiteral("/pics_oem"); }

// The first folder with a regular file of that name wins, so a picture in "pics" hides its
// namesake in "pics_oem" or in Resources itself. Empty when none has it.
QString AppPath::imageFilePath(const QString& name) const
{
    for (const QString& folder : {supportPicturePath(), supportPictureOEMPath(), supportPath_}) {
        const QString path = folder + QStringLiteral("/") + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

QString AppPath::dump() const
{
    QString text;
    text += QStringLiteral("customRootPath_    : %1\n").arg(customRootPath_);
    text += QStringLiteral("rootPath_          : %1\n").arg(rootPath_);
    text += QStringLiteral("appPath_           : %1\n").arg(appPath_);
    text += QStringLiteral("exePath_           : %1\n").arg(exePath_);
    text += QStringLiteral("supportPath_       : %1\n").arg(supportPath_);
    text += QStringLiteral("supportPicturePath : %1\n").arg(supportPicturePath());
    text += QStringLiteral("preferencesPath_   : %1\n").arg(preferencesPath_);
    text += QStringLiteral("documentsPath_     : %1\n").arg(documentsPath_);
    text += QStringLiteral("reportsPath_       : %1\n").arg(reportsPath_);
    text += QStringLiteral("dataPath_          : %1\n").arg(dataPath_);
    text += QStringLiteral("dcjPath_           : %1\n").arg(dcjPath_);
    text += QStringLiteral("logPath_           : %1\n").arg(logPath_);
    text += QStringLiteral("userProfilesPath_  : %1\n").arg(userProfilesPath_);
    text += QStringLiteral("systemProfilesPath_: %1\n").arg(systemProfilesPath_);
    return text;
}
