// Runs the framework tests inside one QApplication, headless, with the settings in a
// folder of their own and a style file in the Contents folder above the executable.
#include "FrameworkTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fwtest {

QString contents()
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return dir.absolutePath();
}

void writeFile(const QString& relativePath, const QByteArray& data)
{
    QString path = contents() + "/" + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    f.write(data);
}

QByteArray emptyQm()
{
    static const unsigned char magic[] = {0x3C, 0xB8, 0x64, 0x18, 0xCA, 0xEF, 0x9C, 0x95,
                                          0xCD, 0x21, 0x1C, 0xBF, 0x60, 0xA1, 0xBD, 0xDD};
    return QByteArray(reinterpret_cast<const char*>(magic), sizeof magic);
}

namespace {
MessageCapture* activeCapture = nullptr;
QtMessageHandler previousHandler = nullptr;
void captureHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (activeCapture)
        activeCapture->messages.append(msg);
    else if (previousHandler)
        previousHandler(type, ctx, msg);
}
} // namespace

MessageCapture::MessageCapture()
{
    activeCapture = this;
    previousHandler = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    activeCapture = nullptr;
    qInstallMessageHandler(previousHandler);
}

} // namespace fwtest

namespace {
// The style file of the tests: no "vendor", so the stores fall back to "Vantoro".
const char styleXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<applicationstyle>
  <product>TestApp</product>
  <prefdomain>test</prefdomain>
  <version></version>
  <version>2.0</version>
  <Build>7</Build>
  <outer><inner>deep</inner></outer>
  <copyright>(c) Test<br/>All rights</copyright>
  <suppemail>help@example.org</suppemail>
  <suppphone>+49 30 123</suppphone>
  <productid>ORV-3</productid>
</applicationstyle>
)";
} // namespace

namespace {
// The framework finds its Contents folder beside the executable (one up from it), and the
// tests write their style, translations and pictures there. Copies of this executable
// running at once (ctest shards, a stress run of several) would share that folder and
// change it under each other, so each run starts over from a link to the executable in a
// folder of its own below the temporary folder, which it removes when its tests end.
const char kOwnFolder[] = "ORVIK_FRAMEWORK_TEST_FOLDER";

// Starts this executable again from a folder of its own; returns only when it cannot.
void runFromOwnFolder(char** argv)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "orvik-framework-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr)
        return;
    const fs::path folder(pattern);
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path own = folder / "bin" / self.filename();
    fs::create_directory(folder / "bin", error);
    if (!error) {
        // A link where the file system allows one, else a copy.
        fs::create_hard_link(self, own, error);
        if (error) {
            error.clear();
            fs::copy_file(self, own, error);
        }
    }
    if (!error && setenv(kOwnFolder, folder.c_str(), 1) == 0)
        execv(own.c_str(), argv);
    std::fprintf(stderr, "running from %s: no folder of its own (%s)\n", self.c_str(), error.message().c_str());
    unsetenv(kOwnFolder);
    fs::remove_all(folder, error);
}

// Removes the run's own folder when main ends (only in the process that began the run).
struct OwnFolder {
    std::string path = qEnvironmentVariable(kOwnFolder).toStdString();
    pid_t owner = getpid();
    ~OwnFolder()
    {
        std::error_code ignored;
        if (!path.empty() && getpid() == owner)
            std::filesystem::remove_all(path, ignored);
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet(kOwnFolder))
        runFromOwnFolder(argv);
    const OwnFolder own;
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir(fwtest::contents() + "/Resources").removeRecursively();
    QDir(fwtest::contents() + "/MacOS").removeRecursively();
    fwtest::writeFile("Resources/style.xml", styleXml);
    fwtest::writeFile("MacOS/style.xml", "<applicationstyle><product>Wrong</product></applicationstyle>");
    fwtest::writeFile("Resources/custom.xml", "<r><a>in resources</a></r>");
    for (const char* f : {"Resources/libVtroFramework/VtroFramework_en.qm", "Resources/qt_en.qm",
                          "Resources/TestApp_en.qm", "Resources/custom_en.qm"})
        fwtest::writeFile(f, fwtest::emptyQm());
    return RUN_ALL_TESTS();
}
