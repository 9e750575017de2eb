#include "VtroFramework.h"
#include "StyleLookup.h"
#include "Vtro.h"
#include "hvExitGate.h"
#include "hvForkLocks.h"
#include "hvGatedSettings.h"
#include "hvNeverDestroyed.h"

#include "QtDialogs/AboutDialog.h"
#include "QtDialogs/SplashScreen.h"
#include "QtDialogs/SupportDialog.h"
#include "QtDialogs/UpdateDialog.h"
#include "QtDialogs/VanSOAPRequest.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// The framework object, made once by the first Vtro_init of any thread.
std::atomic<VtroFramework*> refToSelf{nullptr};
int argc = 0;

// Held while the framework object is made: a second thread's first call waits for the
// first one's object instead of making one of its own. Taken before a fork, so that no
// object is halfway made then. Recursive: a message handler of the caller's may call the
// framework while the object is made.
std::recursive_mutex& initLock()
{
    static hvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known = (hvRegisterForkMutex(*lock, kHvForkRankInit), true);
    (void)known;
    return *lock;
}
// Made (and made known to fork) when the library is loaded, before any thread can take it.
const bool kInitLockKnown = (initLock(), true);

// Each thread's buffer of the texts it is returned: valid until the next Vtro_ call on the
// same thread, whatever other threads call meanwhile. Held in a thread-specific key, made
// on a thread's first text; the key's destructor frees the buffer when a thread ends, never
// at process exit (exit runs no destructors of keys), so nothing here is torn down under a
// call still running while the process exits.
pthread_key_t resultKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t made;
        if (pthread_key_create(&made, [](void* buffer) { delete static_cast<QByteArray*>(buffer); }) != 0)
            std::abort();
        return made;
    }();
    return key;
}
// Made when the library is loaded, before any thread can ask for it.
const bool kResultKeyMade = (resultKey(), true);
const char emptyText[] = "";

QString text(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

const char* result(const QString& s)
{
    auto* buffer = static_cast<QByteArray*>(pthread_getspecific(resultKey()));
    if (buffer == nullptr) {
        buffer = new QByteArray;
        if (pthread_setspecific(resultKey(), buffer) != 0) {
            delete buffer;
            std::abort();
        }
    }
    *buffer = s.toUtf8();
    return buffer->constData();
}

} // namespace

VtroFramework::VtroFramework()
{
    language_ = QLocale::system().name().left(2);
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_PluginApplication);
        new QApplication(argc, nullptr);
    }
    prefsPath_ = VtroStyle::prefsPath();
    contentsPath_ = VtroStyle::contentsPath();
    VtroStyle::loadStyleFile(contentsPath_, styleDoc_);
    product_ = VtroFindStyleElement("product");
    qDebug("%s uses Qt version %s", product_.toUtf8().constData(), qVersion());
    vendor_ = VtroFindStyleElement("vendor");
    if (vendor_.isEmpty())
        vendor_ = QStringLiteral("Vantoro");
    QCoreApplication::setApplicationName(product_);
    QCoreApplication::setOrganizationName(vendor_);
    QCoreApplication::setOrganizationDomain(organisation());
    chooseLanguage();
    installTranslators();
}

// The stores and translators live for the life of the process.
VtroFramework::~VtroFramework() = default;

VtroFramework* VtroFramework::instance() { return refToSelf.load(std::memory_order_acquire); }

QString VtroFramework::organisation()
{
    return vendor_ + "." + VtroFindStyleElement("prefdomain");
}

QString VtroFramework::VtroFindStyleElement(QString name)
{
    QString r = VtroStyle::findInDocument(styleDoc_, name);
    if (r.isEmpty())
        r = VtroFindCustomElement(name, product_ + "_" + language_ + ".xml");
    if (r.isEmpty())
        r = VtroFindCustomElement(name, product_ + "_en.xml");
    return r;
}

QString VtroFramework::VtroFindCustomElement(QString name, QString file)
{
    return VtroStyle::findInFile(contentsPath_, name, file);
}

QSettings* VtroFramework::store(bool frameworkWide)
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    QSettings*& member = frameworkWide ? frameworkSettings_ : appSettings_;
    if (!member)
        member = new hvGatedSettings(QSettings::UserScope, organisation(),
                                     frameworkWide ? QStringLiteral("VtroFramework") : product_);
    return member;
}

QString VtroFramework::VtroGetPrefsValue(QString key, bool frameworkWide)
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    QSettings* s = store(frameworkWide);
    return s ? s->value(key, QString()).toString() : QString();
}

void VtroFramework::VtroSetPrefsValue(QString key, QString value, bool frameworkWide)
{
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    if (QSettings* s = store(frameworkWide))
        s->setValue(key, value);
}

void VtroFramework::chooseLanguage()
{
    QString styleLanguage;
    bool stored = true;
    {
        const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
        QSettings prefs(QSettings::UserScope, organisation(), product_);
        if (prefs.contains("language"))
            language_ = prefs.value("language").toString();
        else if (prefs.contains("languageCode"))
            language_ = prefs.value("languageCode").toString();
        else
            stored = false;
    }
    if (stored)
        ;
    else if (!(styleLanguage = VtroFindStyleElement("language")).isEmpty())
        language_ = styleLanguage;
    else
        language_ = QLocale::system().name().left(2);
    qDebug("Setting language to %s", language_.toUtf8().constData());
    QLocale::setDefault(QLocale(language_));
}

void VtroFramework::installTranslators()
{
    const QString res = contentsPath_ + "/Resources";
    struct Row {
        QTranslator** member;
        QString stem;
    } rows[] = {
        {&frameworkTranslator_, res + "/libVtroFramework/VtroFramework_"},
        {&qtTranslator_, res + "/qt_"},
        {&productTranslator_, res + "/" + product_ + "_"},
        {&customTranslator_, res + "/custom_"},
    };
    translatorFiles_.clear();
    for (Row& row : rows) {
        // Owned by the application object, which lasts as long as the process.
        auto* t = new QTranslator(QCoreApplication::instance());
        *row.member = t;
        QString file = row.stem + language_ + ".qm";
        bool loaded = t->load(file, QString(), QString(), QString());
        if (!loaded) {
            file = row.stem + "en.qm";
            loaded = t->load(file, QString(), QString(), QString());
        }
        if (loaded)
            QCoreApplication::installTranslator(t);
        translatorFiles_.append(loaded ? file : QString());
    }
}

QString VtroFramework::findPicture(const QString& name) const
{
    for (const char* folder : {"/Resources/", "/Resources/pics_oem/"}) {
        QString path = contentsPath_ + folder + name;
        if (QFile::exists(path))
            return path;
    }
    return contentsPath_ + "/Resources/Images/" + name;
}

void VtroFramework::VtroSplashPanel()
{
    new SplashScreen(QPixmap(findPicture("splash.png")));
    VtroUpdatePanel(nullptr, false);
}

QString VtroFramework::installedVersion()
{
    QString version = VtroFindStyleElement("pkgversion");
    return version.isEmpty() ? VtroFindStyleElement("version") : version;
}

void VtroFramework::VtroUpdatePanel(QWidget* parent, bool force)
{
    auto* dialog = new UpdateDialog(parent, this);
    dialog->setParameters(vendor_, VtroFindStyleElement("product"), installedVersion(),
                          VtroFindStyleElement("vendorid"), VtroFindStyleElement("productid"), force);
    // A forced check has run its modal loop; an automatic one lives on while its
    // request runs and goes once it has answered without being shown.
    if (force || !dialog->request_) {
        dialog->deleteLater();
    } else {
        connect(dialog->request_, &VanSOAPRequest::finishedVersionRequest, dialog, [dialog] {
            if (!dialog->isVisible())
                dialog->deleteLater();
        }, Qt::QueuedConnection);
    }
}

void VtroFramework::VtroSupportPanel(QWidget* parent, QString engineVersion)
{
    SupportDialog dialog(parent);
    engineVersion_ = engineVersion;
    if (engineVersion_.isEmpty())
        engineVersion_ = VtroFindStyleElement("libversion");
    if (engineVersion_.isEmpty())
        engineVersion_ = QStringLiteral("N/A");
    dialog.setValues(this);
    dialog.exec();
}

QString VtroFramework::manualPath()
{
    QString path = contentsPath_ + "/Resources/" + QCoreApplication::translate("QObject", "manual") + " " +
                   vendor_ + " " + product_ + ".pdf";
    if (QFile::exists(path))
        return path;
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.cdUp();
    dir.cdUp();
    QString manual = VtroFindStyleElement("manual");
    if (!manual.isEmpty())
        path = dir.absolutePath() + "/" + manual;
    return QFile::exists(path) ? path : QString();
}

void VtroFramework::VtroHelpPanel()
{
    QString path = manualPath();
    if (!path.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void VtroFramework::VtroAboutPanel(QWidget* parent, QString engineVersion)
{
    AboutDialog dialog(parent, findPicture("about.png"));
    engineVersion_ = engineVersion;
    if (engineVersion_.isEmpty())
        engineVersion_ = VtroFindStyleElement("libversion");
    dialog.setParameters(vendor_, product_, VtroFindStyleElement("version"), VtroFindStyleElement("build"),
                         engineVersion_, VtroFindStyleElement("copyright"));
    dialog.exec();
}

namespace {
// The framework object, made by the first call.
VtroFramework* framework()
{
    if (VtroFramework* self = refToSelf.load(std::memory_order_acquire))
        return self;
    return Vtro_init() ? refToSelf.load(std::memory_order_acquire) : nullptr;
}
} // namespace

extern "C" {

bool Vtro_init(void)
{
    if (refToSelf.load(std::memory_order_acquire))
        return true;
    const std::lock_guard<std::recursive_mutex> once(initLock());
    // A second call keeps the object: a second one would leak and install its
    // translators a second time.
    if (!refToSelf.load(std::memory_order_relaxed)) {
        refToSelf.store(new VtroFramework, std::memory_order_release);
        // Exit closes the gate before it destroys the Qt objects made so far.
        hvArmExitGate();
    }
    return true;
}

// The calls that any thread may make hold a pass of the exit gate while they use Qt;
// the panels belong to the GUI thread.
#define VTRO_TEXT_ENTRY() \
    VtroFramework* const self = framework(); \
    if (!self) \
        return emptyText
#define VTRO_ENTRY() \
    VtroFramework* const self = framework(); \
    if (!self) \
        return
#define VTRO_PASS(call) const hvExitPass pass(call)

const char* Vtro_findStyleElement(const char* name)
{
    VTRO_TEXT_ENTRY();
    VTRO_PASS(kHvExitStyle);
    return result(self->VtroFindStyleElement(text(name)));
}

const char* Vtro_findCustomElement(const char* file, const char* name)
{
    VTRO_TEXT_ENTRY();
    VTRO_PASS(kHvExitStyle);
    return result(self->VtroFindCustomElement(text(name), text(file)));
}

const char* Vtro_getPrefsValue(const char* key, bool frameworkWide)
{
    VTRO_TEXT_ENTRY();
    VTRO_PASS(kHvExitPrefs);
    return result(self->VtroGetPrefsValue(text(key), frameworkWide));
}

void Vtro_setPrefsValue(const char* key, const char* value, bool frameworkWide)
{
    VTRO_ENTRY();
    VTRO_PASS(kHvExitPrefs);
    self->VtroSetPrefsValue(text(key), text(value), frameworkWide);
}

const char* Vtro_getPrefsPath(void)
{
    VTRO_TEXT_ENTRY();
    VTRO_PASS(kHvExitPaths);
    return result(QDir::toNativeSeparators(self->prefsPath_));
}

const char* Vtro_getAppContentPath(void)
{
    VTRO_TEXT_ENTRY();
    VTRO_PASS(kHvExitPaths);
    return result(QDir::toNativeSeparators(self->contentsPath_));
}

void Vtro_splashPanel(void)
{
    VTRO_ENTRY();
    self->VtroSplashPanel();
}

void Vtro_searchUpdate(void)
{
    VTRO_ENTRY();
    self->VtroUpdatePanel(nullptr, true);
}

void Vtro_showHelp(void)
{
    VTRO_ENTRY();
    self->VtroHelpPanel();
}

void Vtro_showSupport(const char* engineVersion)
{
    VTRO_ENTRY();
    self->VtroSupportPanel(nullptr, text(engineVersion));
}

void Vtro_aboutPanel(const char* engineVersion)
{
    VTRO_ENTRY();
    self->VtroAboutPanel(nullptr, text(engineVersion));
}

} // extern "C"
