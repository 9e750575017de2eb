// Runs the program's tests inside the program's application object, headless, with a
// test style file and the settings in a folder of their own.
#include "OrvikTestSupport.h"

#include "Orvik3App.h"
#include "Orvik3Profiling.h"
#include "VtStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include "support/TestPathsQt.h"

namespace orviktest {

QString& folder()
{
    static QString path;
    return path;
}

QString writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(data);
    return path;
}

void logPresetMessage(const QString& title, const QString& text)
{
    qWarning("preset message: %s: %s", qPrintable(title), qPrintable(text));
}

int logProfilingMessage(const QString& title, const QString& text, int, bool, bool)
{
    qWarning("program message: %s: %s", qPrintable(title), qPrintable(text));
    return 1;
}

} // namespace orviktest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    orviktest::folder() = settings.path();
    qputenv("XDG_CONFIG_HOME", (settings.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (settings.path() + "/data").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Orvik3App app(argc, argv);

    const QString style = orviktest::writeFile(
        settings.path() + "/style.xml",
        "<applicationstyle><vendor>OrvikTest</vendor><product>Orvik</product>"
        "<prefdomain>test</prefdomain></applicationstyle>");
    VtStyle testStyle(style);
    QCoreApplication::setApplicationName(VtStyle::productName_);
    QCoreApplication::setOrganizationName(VtStyle::vendorName_);
    // The preset store's messages go to the log instead of blocking boxes; tests that
    // count them install their own handler.
    KvPresets::messageHandler = orviktest::logPresetMessage;
    Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
    QResource::registerResource(QStageResource("Images.rcc"));

    // A modal window that no test closes would stop the headless run until the time limit
    // of the whole executable. One left open for 30 s fails the running test with its
    // title and text, and is closed, so the run goes on and names the culprit. (A nested
    // event loop runs this timer too.) A busy box (QProgressDialog) is no question: it
    // closes when its work ends, however long a loaded machine takes for it.
    QPointer<QWidget> modal;
    QElapsedTimer openFor;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QWidget* now = QApplication::activeModalWidget();
        if (now != modal) {
            modal = now;
            openFor.start();
            return;
        }
        if (!modal || openFor.elapsed() < 30000 || qobject_cast<QProgressDialog*>(modal.data()))
            return;
        QString text = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal.data()))
            text += QStringLiteral(": ") + box->text();
        ADD_FAILURE() << "a modal window stayed open for 30 s: " << text.toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(modal.data()))
            dialog->reject();
        else
            modal->close();
        modal = nullptr;
    });
    watchdog.start(1000);
    return RUN_ALL_TESTS();
}
