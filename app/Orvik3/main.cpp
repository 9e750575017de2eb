// The program's entry point: the application object, its identity, style, folders,
// resources and language, the engine binding, then the main window and the event loop.
#include "AppPath.h"
#include "FrameworkClient.h"
#include "KvGlobalData.h"
#include "Orvik3App.h"
#include "Orvik3Main.h"
#include "OrvikStartup.h"
#include "VtStyle.h"

#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QResource>
#include <QTimer>

#include <cstdio>

namespace {

// The test harness starts the program with ORVIK_QUIT_AFTER_START set: every modal box
// is closed as soon as it shows (a message box's title and text are printed to the error
// stream first) and the event loop ends once it runs.
bool quitAfterStart() { return !qEnvironmentVariableIsEmpty("ORVIK_QUIT_AFTER_START"); }

void armQuitAfterStart(QApplication& app)
{
    if (!quitAfterStart())
        return;
    auto* closer = new QTimer(&app);
    QObject::connect(closer, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            std::fprintf(stderr, "message box: %s | %s\n", box->windowTitle().toUtf8().constData(),
                         box->text().toUtf8().constData());
        modal->close();
    });
    closer->start(20);
}


} // namespace

int main(int argc, char** argv)
{
    const int givenArgc = argc;
    Orvik3App app(argc, argv);
    app.Init();
    armQuitAfterStart(app);

    if (givenArgc <= 1)
        fc_splashPanel();

    // Qt's plug-ins are the system's: the plug-in path stays as Qt found it.
    VtStyle style(exeFolderFile(QStringLiteral("style.xml")));
    style.setPalette(true);
    QCoreApplication::setApplicationName(VtStyle::productName_);
    QCoreApplication::setOrganizationName(VtStyle::vendorName_);
    QCoreApplication::setOrganizationDomain(organisationDomain());
    QMenuBar menuBar;

    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QResource::registerResource(QStringLiteral("%1/Images.rcc").arg(QStringLiteral("../Resources")));
    KvGlobalData::mDataMap.insert(QStringLiteral("KvPresetFileName"), factoryPresetFileName());

    const QString language = chooseLanguage(app.GetPreferences(), QLocale::system().language());
    installTranslators(&app, language, QStringLiteral("../Resources"));

    if (!bindEngine()) {
        showEngineMissing();
        return 1;
    }
    Orvik3Main window;
    window.show();
    if (quitAfterStart())
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
