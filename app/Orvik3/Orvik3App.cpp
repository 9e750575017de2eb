/*
 * Gathers the start-up steps: paths, style, current folder, language, translators and the
 * profiling engine. Init sets up the path object that exeFolderFile asks first, and the style
 * whose static names build the application name and the factory preset file name. The code from
 * chooseLanguage is what installTranslators puts into its file names.
 */
#include "Orvik3App.h"

#include "AppPath.h"
#include "FrameworkClient.h"
#include "KvGlobalData.h"
#include "KvProfilerBinding.h"
#include "OrvikStartup.h"
#include "VtStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

namespace {
// Relative, so it resolves from the executable's folder only once Init has made that the current
// folder.
const char kResources[] = "../Resources";
}

int Orvik3App::Init()
{
    if (!AppPath::inst_)
        AppPath::inst_ = new AppPath;
    // Comes before the two uses of the static vendor and product names below, which outlast this
    // local object.
    VtStyle style(exeFolderFile(QStringLiteral("style.xml")));
    style.setPalette(true);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    KvGlobalData::mDataMap.insert(QStringLiteral("KvPresetFileName"), factoryPresetFileName());
    setApplicationName(QStringLiteral("%1 %2").arg(VtStyle::vendorName_, VtStyle::productName_));
    return 1;
}

QString exeFolderFile(const QString& name)
{
    // The executable's folder from the application object; never "/" for an unknown
    // folder: without one the name stays relative to the current folder.
    QString folder = AppPath::inst_ ? AppPath::inst_->exePath_ : QString();
    // applicationDirPath needs an application object, hence the check for an instance.
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    // Joining an empty folder would give "/style.xml", a file at the root.
    if (folder.isEmpty())
        return name;
    return folder + QDir::separator() + name;
}

QString factoryPresetFileName()
{
    // Vendor "A" and product "B" give "../Resources/A B.ppf".
    return QStringLiteral("%1/%2 %3.ppf")
        .arg(QLatin1String(kResources), VtStyle::vendorName_, VtStyle::productName_);
}

QString chooseLanguage(QSettings* preferences, QLocale::Language systemLanguage)
{
    QString code = QStringLiteral("en");
    const QString stored = preferences->value(QStringLiteral("Language"), QString()).toString();
    // A stored code wins over the system language and is returned unchecked, even if it is none of
    // those below.
    if (!stored.isEmpty())
        return stored;
    switch (systemLanguage) {
    case QLocale::Chinese:
        code = QStringLiteral("zh");
        break;
    case QLocale::French:
        code = QStringLiteral("fr");
        break;
    case QLocale::German:
        code = QStringLiteral("de");
        break;
    case QLocale::Italian:
        code = QStringLiteral("it");
        break;
    case QLocale::Japanese:
        code = QStringLiteral("ja");
        break;
    case QLocale::Spanish:
        code = QStringLiteral("es");
        break;
    default:
        code = QStringLiteral("en");
        break;
    }
    // Storing the pick fixes it: a first start on a German system keeps "de" even if the system
    // later turns French.
    preferences->setValue(QStringLiteral("Language"), code);
    return code;
}

void installTranslators(QCoreApplication* app, const QString& code, const QString& folder,
                        QTranslator** qtTranslator, QTranslator** appTranslator,
                        QTranslator** frameworkTranslator)
{
    // Each file falls back on its own: with "it" and no Orvik_it.qm, Orvik_en.qm is loaded while
    // the Qt texts can stay Italian.
    auto fileFor = [&](const char* pattern) {
        const QString name = QString::fromLatin1(pattern).arg(code);
        if (QFileInfo::exists(folder + QDir::separator() + name))
            return name;
        return QString::fromLatin1(pattern).arg(QStringLiteral("en"));
    };
    auto* qt = new QTranslator(app);
    (void)qt->load(fileFor("qt_%1.qm"), folder);
    QCoreApplication::installTranslator(qt);
    // The framework's panels (support, about, update) speak the program's language too:
    // the framework chose its own from the system when it started.
    auto* framework = new QTranslator(app);
    (void)framework->load(fileFor("libVtroFramework/VtroFramework_%1.qm"), folder);
    QCoreApplication::installTranslator(framework);
    auto* own = new QTranslator(app);
    (void)own->load(fileFor("Orvik_%1.qm"), folder);
    // Qt searches the translator installed last first, so the program's own texts win over the
    // other two.
    QCoreApplication::installTranslator(own);
    // The out pointers may be null; the application owns the translators as their parent.
    if (qtTranslator)
        *qtTranslator = qt;
    if (appTranslator)
        *appTranslator = own;
    if (frameworkTranslator)
        *frameworkTranslator = framework;
}

QString organisationDomain()
{
    const QString vendor = QString::fromUtf8(fc_findStyleElement("vendor"));
    const QString domain = QString::fromUtf8(fc_findStyleElement("prefdomain"));
    return vendor + QLatin1Char('.') + domain;
}

bool bindEngine()
{
    const QString path = exeFolderFile(QStringLiteral("../Frameworks/vtProfiler"));
    // The converted path is a temporary that lives only until this call returns.
    return initProfiler(path.toLocal8Bit().constData());
}

void showEngineMissing()
{
    QMessageBox::critical(nullptr, QObject::tr("File not found"),
                          QObject::tr("Required files are missing, please re-install."),
                          QMessageBox::Ok);
}
