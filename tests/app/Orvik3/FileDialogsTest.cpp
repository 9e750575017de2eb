// The program's file dialogs: the formats the measurement dialogs list, and the folder
// every dialog starts in (the user's home or the last folder used, never the program's
// own folders).
#include "FileDialogs.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3Main.h"
#include "Orvik3Preferences.h"
#include "Orvik3Profiling.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include "support/TestPathsQt.h"

namespace file_FileDialogsTest
{

namespace
{

struct Shown
{
    FileDialogs::Kind kind;
    QString start, filter;
};

class FileDialogsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        ASSERT_TRUE(last.isValid());
        store = KvQtApp::mInstance->GetPreferences();
        current = QDir::currentPath();
        // As the program runs: the current folder is the executable's.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        shown.clear();
        FileDialogs::hook = [this](FileDialogs::Kind kind, const QString&, const QString& start,
                                   const QString& filter)
        {
            shown.append({kind, start, filter});
            return answer;
        };
    }
    void TearDown() override
    {
        FileDialogs::hook = nullptr;
        QDir::setCurrent(current);
        for (const char* key : {"ProfilesLastDir", "ICCSavePath"})
            store->remove(key);
    }

    QSettings* store = nullptr;
    QString current;
    QTemporaryDir last;
    QList<Shown> shown;
    QStringList answer;
};

} // namespace

TEST_F(FileDialogsTest, StartFolderIsTheLastOrTheHomeNeverTheProgramsOwn)
{
    const QString home = QDir::homePath();
    const QString exe = QCoreApplication::applicationDirPath();
    const struct
    {
        QString stored, preferred, start;
    } cases[] = {
        {QString(), QString(), home},
        {exe, QString(), home},
        {exe + "/../Resources", QString(), home},
        {last.path(), QString(), last.path()},
        {last.filePath("gone"), QString(), home},
        {last.path(), exe, last.path()},
        {QString(), "../Resources", home},
        {QString(), last.path(), last.path()},
    };
    for (const auto& c : cases)
    {
        store->setValue("ProfilesLastDir", c.stored);
        EXPECT_EQ(FileDialogs::startFolder("ProfilesLastDir", c.preferred), c.start)
            << c.stored.toStdString() << " / " << c.preferred.toStdString();
    }
    EXPECT_TRUE(FileDialogs::inInstallTree(exe + "/sub/x.icc"));
    EXPECT_FALSE(FileDialogs::inInstallTree(last.path()));
}

// The preset button's dialog lists every format the profiling dialog reads, and all files.
TEST_F(FileDialogsTest, EveryDialogStartsByTheRuleAndListsWhatItReads)
{
    const QString home = QDir::homePath();
    store->setValue("ProfilesLastDir", QCoreApplication::applicationDirPath());
    {
        Orvik3Main window;
        window.DoLoadInputFiles(0); // cancelled
    }
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, FileDialogs::Kind::OpenFiles);
    EXPECT_EQ(shown[0].start, home);
    EXPECT_EQ(shown[0].filter, FileDialogs::measurementFilter());
    // The first entry, the one the dialog starts on, holds every readable kind.
    const QString readable = shown[0].filter.section(QStringLiteral(";;"), 0, 0);
    for (const char* pattern : {"*.ti3", "*.txt", "*.it8", "*.cgats", "*.cxf", "*.xml", "*.icc", "*.icm"})
        EXPECT_TRUE(readable.contains(pattern)) << pattern;
    EXPECT_TRUE(shown[0].filter.contains("All files (*)"));

    // The custom save folder: not the current folder.
    Orvik3Preferences preferences(nullptr);
    preferences.lineEdit->clear();
    preferences.DoOpenDirDialog();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].kind, FileDialogs::Kind::Folder);
    EXPECT_EQ(shown[1].start, home);
    EXPECT_TRUE(preferences.lineEdit->text().isEmpty()) << "cancel keeps the field";

    // The reference profile: its field's relative folder lies in the program's tree; a
    // chosen profile's folder is where the next dialog starts.
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.lineEdit->setText("../Resources/ref.icc");
    answer = {last.filePath("ref.icc")};
    dialog.DoOpenSourceProfile();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].start, home);
    EXPECT_EQ(shown[2].filter, "ICC profile (*.icc *.icm)");
    EXPECT_EQ(store->value("ProfilesLastDir").toString(), last.path());
    dialog.lineEdit->clear();
    answer.clear();
    dialog.DoOpenSourceProfile();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[3].start, last.path());
}

} // namespace file_FileDialogsTest
