// Runs the program's tests inside the program's application object, headless, with a
// test style file and the settings in a folder of their own.
#include "OrvikTestSupport.h"

#include "Orvik3App.h"
#include "Orvik3Profiling.h"
#include "VtStyle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTemporaryDir>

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
    QResource::registerResource(QStringLiteral(ORVIK_STAGE_RESOURCES "/Images.rcc"));
    return RUN_ALL_TESTS();
}
