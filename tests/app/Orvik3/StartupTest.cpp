/*
 * Tests the program's start from inside and from outside. The first tests call the language choice
 * and the translator setup directly, on temporary folders. The PresetOrder fixture works on the
 * application object of the test process, whose settings store it drops so that the next access
 * reads the file again. The last tests run the built executable as a child process with a settings
 * folder of its own and judge it by exit code, error output and the settings it wrote.
 */
#include "OrvikTestSupport.h"

#include "KvQtApp.h"
#include "OrvikStartup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include "support/TestPathsQt.h"

namespace file_StartupTest
{

namespace {


TEST(Startup, LanguageComesFromTheStoreOrTheSystemLocale)
{
    struct Case
    {
        const char* stored; // null: absent
        QLocale::Language system;
        const char* chosen;
    };
    // Dutch has no match and gives "en"; an empty stored code counts as absent, so Spanish gives
    // "es"; a stored "fr" wins over Dutch.
    const Case cases[] = {
        {nullptr, QLocale::Dutch, "en"},   {nullptr, QLocale::German, "de"},
        {nullptr, QLocale::Japanese, "ja"}, {nullptr, QLocale::Chinese, "zh"},
        {"", QLocale::Spanish, "es"},      {"fr", QLocale::Dutch, "fr"},
        {"pt", QLocale::German, "pt"}, // a stored code is taken as it is
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QSettings store(dir.filePath("language.ini"), QSettings::IniFormat);
        // All rounds share one file, so the code stored by the round before must go, or it would
        // win over the system language.
        store.clear();
        if (c.stored)
            store.setValue("Language", c.stored);
        EXPECT_EQ(chooseLanguage(&store, c.system), c.chosen) << c.chosen;
        EXPECT_EQ(store.value("Language").toString(), c.chosen) << "stored afterwards";
    }
}

TEST(Startup, EachTranslatorFallsBackToItsEnglishFile)
{
    // French Qt texts are there, the program's French file is not: Qt speaks French,
    // the program English.
    QTemporaryDir resources;
    ASSERT_TRUE(QFile::copy(QInFolder(TestQmDir(), "qt_fr.qm"), resources.filePath("qt_fr.qm")));
    ASSERT_TRUE(QFile::copy(QStageResource("Orvik_en.qm"), resources.filePath("Orvik_en.qm")));
    QTranslator* qt = nullptr;
    QTranslator* own = nullptr;
    QTranslator* framework = nullptr;
    installTranslators(qApp, "fr", resources.path(), &qt, &own, &framework);
    // Both texts are fetched before the deletes, because a QTranslator removes itself from the
    // application when destroyed. The program's source text is German, so "Cancel" shows that the
    // English file was loaded.
    const QString qtText = QCoreApplication::translate("QPlatformTheme", "Cancel");
    const QString ownText = QCoreApplication::translate("MessageDialog", "Abbrechen");
    delete qt;
    delete own;
    delete framework;
    EXPECT_EQ(qtText, "Annuler");
    EXPECT_EQ(ownText, "Cancel");
    EXPECT_EQ(QCoreApplication::translate("MessageDialog", "Abbrechen"), "Abbrechen")
        << "translators removed with their objects";
}

// The application object's settings store, made afresh over what the file holds now.
class PresetOrder : public testing::Test
{
protected:
    void SetUp() override
    {
        app = KvQtApp::mInstance;
        ASSERT_NE(app, nullptr);
        // This call comes before the lists are copied because building the store is what fills
        // them from the file.
        saved = app->GetPreferences()->fileName();
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = app->mPresetOrder[g];
        delete app->mPreferences;
        // With the pointer null, the next GetPreferences() builds a new store; with the lists
        // emptied as well, whatever a test finds in them was read from the file.
        app->mPreferences = nullptr;
        for (QStringList& order : app->mPresetOrder)
            order.clear();
    }
    // Puts the earlier lists back and writes them out, so a test's preset names do not stay in the
    // settings.
    void TearDown() override
    {
        for (int g = 0; g < 3; ++g)
            app->mPresetOrder[g] = savedOrder[g];
        app->StorePresetOrder();
    }
    // The group as another reader of the settings file sees it.
    static QStringList stored(int g)
    {
        QSettings other;
        QStringList names;
        other.beginGroup(QString("PresetOrder/%1").arg(g));
        for (const QString& key : other.childKeys())
            names.append(key + "=" + other.value(key).toString());
        // Sorting makes the result independent of the order in which the keys are listed.
        names.sort();
        return names;
    }

    KvQtApp* app = nullptr;
    QString saved;
    QStringList savedOrder[3];
};

TEST_F(PresetOrder, ReadsKeysUpToTheFirstGapAndKeepsTheFileCurrent)
{
    {
        QSettings file;
        file.remove("PresetOrder");
        file.setValue("PresetOrder/0/0", "ISO Coated");
        file.setValue("PresetOrder/0/1", "Uncoated");
        file.setValue("PresetOrder/0/2", "News");
        file.setValue("PresetOrder/1/0", "sRGB");
        // Key 1 is absent, so reading stops after key 0: this entry never reaches the list, and it
        // is gone from the file once the store has been built.
        file.setValue("PresetOrder/1/2", "lost");
        file.sync();
    }
    QSettings* store = app->GetPreferences();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store, app->GetPreferences()) << "one store for the whole run";
    EXPECT_EQ(app->mPresetOrder[0], QStringList({"ISO Coated", "Uncoated", "News"}));
    EXPECT_EQ(app->mPresetOrder[1], QStringList({"sRGB"}));
    EXPECT_TRUE(app->mPresetOrder[2].isEmpty());

    // The file holds exactly the current lists at once, not only after an orderly exit.
    EXPECT_EQ(stored(0), QStringList({"0=ISO Coated", "1=Uncoated", "2=News"}));
    EXPECT_EQ(stored(1), QStringList({"0=sRGB"}));

    // A change through the preset store is written at once.
    KvPresets& presets = app->mPresets;
    presets.SetCategory("PresetsCMYK");
    presets.SetSelection("Uncoated");
    // Removing the middle one of three names renumbers the rest: "News" moves from key 2 to key 1,
    // and the old key 2 must disappear from the file.
    presets.RmvSelection();
    EXPECT_EQ(stored(0), QStringList({"0=ISO Coated", "1=News"}));
    app->mPresetOrder[2] = QStringList({"Gray"});
    app->StorePresetOrder();
    EXPECT_EQ(stored(2), QStringList({"0=Gray"}));
    EXPECT_EQ(stored(1), QStringList({"0=sRGB"}));
}

// Runs the built program with the test harness's quit-after-start switch.
struct ProgramRun
{
    // Stays -1 when the program does not start or does not end within the time limit, and errors
    // is then empty; -2 means it crashed, when QProcess has no meaningful exit code.
    int exitCode = -1;
    QString errors;
};

ProgramRun runProgram(const QString& exe, const QString& config)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVIK_QUIT_AFTER_START", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The settings go to the caller's folder, so a run on an empty one starts with no stored
    // language and leaves the user's own settings alone.
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", config + "/data");
    env.insert("LANGUAGE", "");
    // LC_ALL overrides the other locale variables, and with LANGUAGE emptied above, the desktop's
    // language cannot influence the choice.
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("LSAN_OPTIONS", "suppressions=" + QTestData("../app/Orvik3/data/splash_leak.supp"));
    program.setProcessEnvironment(env);
    program.start(exe, {});
    ProgramRun run;
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.errors = QString::fromUtf8(program.readAllStandardError());
    return run;
}

TEST(Startup, ProgramStartsToItsMainWindowAndEnds)
{
    QTemporaryDir config;
    const ProgramRun run = runProgram(ProgramPath(), config.path());
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The C locale is English: the language was chosen and stored.
    QSettings written(config.filePath("Vantoro/Orvik.conf"), QSettings::IniFormat);
    EXPECT_EQ(written.value("Language").toString(), "en") << run.errors.toStdString();
}

TEST(Startup, EngineLackingOneFunctionEndsWithTheBoxAndCodeOne)
{
    // A run-time tree of its own whose engine file lacks "KvGetTrafoDstType".
    QTemporaryDir tree;
    QDir(tree.path()).mkpath("bin");
    QDir(tree.path()).mkpath("Frameworks");
    const QString stage = QFileInfo(ProgramPath()).absolutePath() + "/..";
    // A copy, not a link: on Linux a program started through a symbolic link sees the location of
    // the real file, which here would be the stage with its complete engine.
    ASSERT_TRUE(QFile::copy(ProgramPath(), tree.filePath("bin/Orvik")));
    ASSERT_TRUE(QFile::copy(stage + "/bin/style.xml", tree.filePath("bin/style.xml")));
    // The link needs the absolute path, since a relative target would be looked up from the
    // temporary folder.
    ASSERT_TRUE(QFile::link(QFileInfo(stage + "/Frameworks/libVtroFramework.so").canonicalFilePath(),
                            tree.filePath("Frameworks/libVtroFramework.so")));
    ASSERT_TRUE(QFile::copy(EngineLackingPath(), tree.filePath("Frameworks/vtProfiler")));

    QTemporaryDir config;
    const ProgramRun run = runProgram(tree.filePath("bin/Orvik"), config.path());
    // Code 1 shows that the program ended by itself; a crash would give -2 and a hang -1.
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(
        "message box: File not found | Required files are missing, please re-install."))
        << run.errors.toStdString();
}

} // namespace

} // namespace file_StartupTest
