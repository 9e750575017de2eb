#include "OrvikTestSupport.h"

#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "FileDialogs.h"
#include "KvQtApp.h"
#include "Orvik3Profiling.h"
#include "ResultData.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSemaphore>
#include <QSpinBox>
#include <QTimer>
#include <QSettings>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include "support/TestPathsQt.h"

namespace file_PresetsTest
{

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts the store's messages instead of showing boxes; puts the program's preset
// orders and the user's file back afterwards.
class Presets : public testing::Test
{
protected:
    void SetUp() override
    {
        messages.clear();
        KvQtApp::mInstance->GetPreferences();
        previousHandler = KvPresets::messageHandler;
        KvPresets::messageHandler = [](const QString& title, const QString& text) {
            messages.append(title + ": " + text);
        };
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = KvQtApp::mInstance->mPresetOrder[g];
        QFile::remove(KvPresets::userFilePath());
    }
    void TearDown() override
    {
        KvPresets::messageHandler = previousHandler;
        for (int g = 0; g < 3; ++g)
            KvQtApp::mInstance->mPresetOrder[g] = savedOrder[g];
        QFile::remove(KvPresets::userFilePath());
    }
    QString file(const char* name, const QByteArray& text)
    {
        return orviktest::writeFile(dir.filePath(name), text);
    }

    static QStringList messages;
    void (*previousHandler)(const QString&, const QString&) = nullptr;
    QStringList savedOrder[3];
    QTemporaryDir dir;
};
QStringList Presets::messages;

const QByteArray kFile = "PresetsCMYK =\n{\n"
                         "\t\"ISO Coated Web\" =\n\t{\n"
                         "\t\tBlackStart = \"20\"\n\t\tIcon = \"cmyk.png\"\n\t\tInkTotal = \"330\"\n"
                         "\t\tReadOnly = \"1\"\n\t}\n"
                         "\t\"Eigene\" =\n\t{\n\t\tInkTotal = \"300 Reduce -30\"\n\t\tReadOnly = \"0\"\n\t}\n"
                         "}\n"
                         "PresetsGRAY =\n{\n}\n"
                         "PresetsRGB =\n{\n\t\"sRGB\" =\n\t{\n\t\tSrcProfile = \"\"\n\t}\n}\n";

TEST_F(Presets, FileRoundTripsByteExact)
{
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("in.ppf", kFile), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"ISO Coated Web", "Eigene"}));
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Eigene", "InkTotal", "x"), "300 Reduce -30");
    EXPECT_EQ(store.GetPresetOption("Eigene", "Observer", "x"), "x");
    EXPECT_EQ(store.GetPresetOption("sRGB", "SrcProfile", "x"), "x") << "another category";
    store.SetCategory("PresetsRGB");
    EXPECT_EQ(store.GetPresetOption("sRGB", "SrcProfile", "x"), "") << "a present key, even empty";

    const QString out = dir.filePath("out.ppf");
    ASSERT_TRUE(store.Save(true, out));
    EXPECT_EQ(readAll(out), kFile);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Presets, DuplicateNamesAreRenamedWithOneMessageEach)
{
    KvPresets store;
    store.ReadFromFile(file("dup.ppf", "PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"
                                       "\t\"A\" =\n\t{\n\t\tInkTotal = \"280\"\n\t}\n}\n"),
                       false);
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"A", "A_new_01"}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "auto renaming: the preset A (CMYK) was already defined, auto renamed the "
                           "imported preset to A_new_01");
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("A_new_01", "InkTotal", ""), "280");
    EXPECT_EQ(store.GetPresetOption("A", "InkTotal", ""), "300");

    store.SetSelection("A_new_02");
    messages.clear();
    store.ReadFromFile(file("one.ppf", "PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t}\n}\n"), true);
    EXPECT_EQ(store.GetPresetList("PresetsCMYK").last(), "A_new_03");
    EXPECT_EQ(messages.size(), 1);
}

// A "/" in a preset name is part of the name: preset "A/B" neither leaks its options into
// preset "A" when saved nor goes when "A" is removed; "%" in a name stays apart from it.
TEST_F(Presets, SlashInANameKeepsThePresetsApart)
{
    KvPresets store;
    store.SetCategory("PresetsCMYK");
    for (const auto& [name, ink] : {std::pair{"A", "300"}, {"A/B", "280"}, {"A%2FB", "260"}}) {
        store.SetSelection(name);
        store.SetOption("InkTotal", ink);
        store.SetOption("ReadOnly", "0");
    }
    const QString out = dir.filePath("slash.ppf");
    ASSERT_TRUE(store.Save(true, out));
    EXPECT_FALSE(readAll(out).contains("B/InkTotal")) << readAll(out).toStdString();
    KvPresets back;
    ASSERT_TRUE(back.ReadFromFile(out, false));
    EXPECT_EQ(back.GetPresetList("PresetsCMYK"), QStringList({"A", "A/B", "A%2FB"}));
    back.SetCategory("PresetsCMYK");
    EXPECT_EQ(back.GetPresetOption("A", "InkTotal", ""), "300");
    EXPECT_EQ(back.GetPresetOption("A/B", "InkTotal", ""), "280");
    EXPECT_EQ(back.GetPresetOption("A%2FB", "InkTotal", ""), "260");

    back.SetSelection("A");
    back.RmvSelection();
    EXPECT_EQ(back.GetPresetOption("A/B", "InkTotal", ""), "280");
    EXPECT_EQ(back.GetPresetOption("A", "InkTotal", "gone"), "gone");
    KvPresets exported;
    back.CopyPreset(exported, "A/B");
    exported.mLists["PresetsCMYK"] = QStringList({"A/B"});
    EXPECT_TRUE(exported.toText(true).contains("\t\"A/B\" =\n\t{\n\t\tInkTotal = \"280\"\n"));
}

// Thousands of copies of one name are renamed in one pass, with one message for the file
// that names the first renames and counts the rest.
TEST_F(Presets, ManyDuplicatesGetNewNamesAndOneMessage)
{
    QByteArray text = "PresetsCMYK =\n{\n";
    for (int i = 0; i < 3000; ++i)
        text += "\t\"P\" =\n\t{\n\t\tInkTotal = \"" + QByteArray::number(100 + i % 300) + "\"\n\t}\n";
    text += "}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromText(text, false, "dup.ppf"));
    const QStringList names = store.GetPresetList("PresetsCMYK");
    ASSERT_EQ(names.size(), 3000);
    EXPECT_EQ(names[1], "P_new_01");
    EXPECT_EQ(names[2999], "P_new_2999");
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("P_new_2999", "InkTotal", ""), "399");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("auto renaming: the preset P (CMYK) was already defined, auto renamed the "
                                       "imported preset to P_new_01\n"));
    EXPECT_TRUE(messages[0].endsWith("2989 more presets were renamed the same way.")) << messages[0].toStdString();
}

// Text that is no preset file is refused whole and leaves the store as it was; a file in
// Latin-1 keeps its letters.
TEST_F(Presets, TextThatIsNoPresetFileIsRefused)
{
    const QByteArray notPresets[] = {
        "CGATS.17\nNUMBER_OF_SETS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
        "BEGIN_DATA\n1 50 0 0\n2 60 1 1\nEND_DATA\n",
        "PresetsCMYK =\nPresetsRGB =\n{\n}\n",               // a head without its block
        "PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tInkTotal\n\t}\n}\n", // a value line without "="
        "PresetsCMYK =\n{\n\t\"A\" =\n}\n",                  // a preset head without its block
        "PresetsCMYK =\n{\n\t{\n\t}\n}\n",                   // a block without its head
    };
    KvPresets store;
    ASSERT_TRUE(store.ReadFromText(kFile, false, "good.ppf"));
    const QByteArray before = store.toText(true);
    for (const QByteArray& text : notPresets) {
        messages.clear();
        EXPECT_FALSE(store.ReadFromText(text, true, "x.txt")) << text.toStdString();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(store.toText(true), before);
    }
    // An empty file holds no presets, which is no damage; CR LF line ends and lines of
    // white space only read like the file without them.
    EXPECT_TRUE(store.ReadFromText("", true, "empty.ppf"));
    QByteArray crlf = kFile;
    crlf.replace("\n", "\r\n");
    KvPresets other;
    ASSERT_TRUE(other.ReadFromText(" \t\r\n" + crlf + "  \n", false, "crlf.ppf"));
    EXPECT_EQ(other.toText(true), before);

    KvPresets latin1;
    ASSERT_TRUE(latin1.ReadFromText("PresetsCMYK =\n{\n\t\"Gl\xe4nzend \xb5\" =\n\t{\n\t\tSrcProfile = \"W\xfc\"\n\t}\n}\n",
                                    false, "latin1.ppf"));
    EXPECT_EQ(latin1.GetPresetList("PresetsCMYK"), QStringList({QString::fromUtf8("Glänzend µ")}));
    latin1.SetCategory("PresetsCMYK");
    EXPECT_EQ(latin1.GetPresetOption(QString::fromUtf8("Glänzend µ"), "SrcProfile", ""), QString::fromUtf8("Wü"));
}

// Only a regular file up to the size limit is read: a FIFO returns at once instead of
// blocking the window, a larger file is refused before it is read; both say why.
TEST_F(Presets, OnlyRegularFilesUpToTheLimitAreRead)
{
    const QString fifo = dir.filePath("fifo.ppf");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    KvPresets store;
    EXPECT_FALSE(store.ReadFromFile(fifo, false));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("not a regular file")) << messages[0].toStdString();

    const QString big = file("big.ppf", kFile);
    ASSERT_TRUE(QFile::resize(big, KvPresets::maxFileBytes + 1));
    messages.clear();
    EXPECT_FALSE(store.ReadFromFile(big, false));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("larger than 8 MB")) << messages[0].toStdString();
    ASSERT_TRUE(QFile::resize(big, KvPresets::maxFileBytes));
    messages.clear();
    EXPECT_FALSE(store.ReadFromFile(big, false)) << "read, then refused for its NUL bytes";
    EXPECT_FALSE(messages.isEmpty() || messages[0].contains("larger than"));
}

TEST_F(Presets, SavingTheUserFileSkipsReadOnlyPresets)
{
    KvPresets store;
    store.SetCategory("PresetsCMYK");
    const char* const readOnly[] = {"10", "0", nullptr, "1"};
    const char* const names[] = {"ten", "zero", "none", "one"};
    for (int i = 0; i < 4; ++i) {
        store.SetSelection(names[i]);
        store.SetOption("InkTotal", "300");
        if (readOnly[i])
            store.SetOption("ReadOnly", readOnly[i]);
    }
    ASSERT_TRUE(store.Save(false, ""));
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_EQ(user, "PresetsCMYK =\n{\n"
                    "\t\"zero\" =\n\t{\n\t\tInkTotal = \"300\"\n\t\tReadOnly = \"0\"\n\t}\n"
                    "\t\"none\" =\n\t{\n\t\tInkTotal = \"300\"\n\t\tReadOnly = \"\"\n\t}\n}\n");

    // An export with an empty path writes the user file, read-only presets included.
    ASSERT_TRUE(store.Save(true, ""));
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"ten\""));
}

TEST_F(Presets, AwkwardNamesAndValuesReadBackEqual)
{
    // Every character that has a role in the layout, at the ends and inside, next to
    // text that looks like an escape of this or an earlier scheme.
    const QString tricky[] = {
        "a{b}=\"c\"",
        "C:\\icc\\{x}=1 \"q\"\nline\ttab",
        "D:\\2020\\7bNew\\ref.icc",
        "\\5c\\7b\\3d\\22\\u00a0",
        "{7b}{3d}{}{x}{1234567}{d800}",
        " lead and trail\t",
        QString(QChar(0x2003)) + "em space" + QChar(0xa0),
        "M\u00fcller M\u00e4rz \u6e2c\u8272 \U0001F3A8",
        "}\r{",
        "=",
        "\"",
    };
    const QString out = dir.filePath("awkward.ppf");
    for (const QString& text : tricky) {
        KvPresets store;
        store.SetCategory("PresetsCMYK");
        store.SetSelection(text);
        store.SetOption("SrcProfile", text);
        store.SetOption("ReadOnly", "0");
        ASSERT_TRUE(store.Save(true, out));
        const QByteArray written = readAll(out);
        EXPECT_EQ(written.count('\n'), 8) << written.toStdString();
        if (!text.contains('{') && !text.contains('}') && !text.contains('=') && !text.contains('"') &&
            !text.contains('\n') && !text.contains('\r') && text.trimmed() == text)
            EXPECT_TRUE(written.contains(text.toUtf8())) << "written as it is: " << written.toStdString();

        KvPresets back;
        ASSERT_TRUE(back.ReadFromFile(out, false)) << written.toStdString();
        EXPECT_EQ(back.GetPresetList("PresetsCMYK"), QStringList({text}));
        back.SetCategory("PresetsCMYK");
        EXPECT_EQ(back.GetPresetOption(text, "SrcProfile", "-"), text) << written.toStdString();
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Files written before the escapes existed read as they always did: backslashes, hex
// digits and "u" sequences are plain text (in a profile path, and in a key the program
// does not read, which is kept as it is).
TEST_F(Presets, OlderFilesReadUnchanged)
{
    const QByteArray old = "PresetsRGB =\n{\n\t\"Ref \\7b\\3d\" =\n\t{\n"
                           "\t\tNote = \"C:\\x\\7z \\u00a0\\5c\"\n"
                           "\t\tSrcProfile = \"D:\\2020\\7bNew\\ref.icc\"\n\t}\n"
                           "\t\"Plain\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("old.ppf", old), false));
    EXPECT_EQ(store.GetPresetList("PresetsRGB"), QStringList({"Ref \\7b\\3d", "Plain"}));
    store.SetCategory("PresetsRGB");
    EXPECT_EQ(store.GetPresetOption("Ref \\7b\\3d", "SrcProfile", ""), "D:\\2020\\7bNew\\ref.icc");
    EXPECT_EQ(store.GetPresetOption("Ref \\7b\\3d", "Note", ""), "C:\\x\\7z \\u00a0\\5c");
    // Written back, such a file is the same file.
    const QString out = dir.filePath("again.ppf");
    ASSERT_TRUE(store.Save(true, out));
    EXPECT_EQ(readAll(out), old);
}

// An empty selection (a button of no preset) adds no preset: nothing nameless is ever
// written.
TEST_F(Presets, EmptySelectionAddsNoPreset)
{
    KvPresets store;
    store.SetCategory("PresetsRGB");
    store.SetSelection("");
    EXPECT_EQ(store.GetOptionValue("Icon", "default.png"), "default.png");
    EXPECT_TRUE(store.GetPresetList("PresetsRGB").isEmpty());
    const QString out = dir.filePath("empty.ppf");
    ASSERT_TRUE(store.Save(false, out));
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("\"\""));
}

TEST_F(Presets, DamagedFileIsRefusedAndNeverRewritten)
{
    const QByteArray damaged = "PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tInkTotal = \"300\"\n}\n";
    KvPresets store;
    store.ReadFromFile(file("good.ppf", kFile), false);
    EXPECT_FALSE(store.ReadFromFile(file("bad.ppf", damaged), true));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"ISO Coated Web", "Eigene"}))
        << "the store is untouched";
    EXPECT_FALSE(store.ReadFromFile(file("deep.ppf", "X =\n{\n{\n{\n\tdeep = \"1\"\n}\n}\n}\n"), true));

    // A damaged user file survives a later save of the user's presets.
    orviktest::writeFile(KvPresets::userFilePath(), damaged);
    KvQtApp::mInstance->mPresets.Load(dir.filePath("good.ppf"));
    KvQtApp::mInstance->mPresets.Save(false, "");
    EXPECT_EQ(readAll(KvPresets::userFilePath() + ".damaged"), damaged);
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).startsWith("PresetsCMYK =\n{\n\t\"Eigene\""));
    // A second damaged file is kept beside the first.
    orviktest::writeFile(KvPresets::userFilePath(), damaged + "{\n");
    KvQtApp::mInstance->mPresets.Load(dir.filePath("good.ppf"));
    KvQtApp::mInstance->mPresets.Save(false, "");
    EXPECT_EQ(readAll(KvPresets::userFilePath() + ".damaged.1"), damaged + "{\n");
    QFile::remove(KvPresets::userFilePath() + ".damaged");
    QFile::remove(KvPresets::userFilePath() + ".damaged.1");
}

TEST_F(Presets, FailedWriteLeavesThePreviousFileWhole)
{
    KvPresets store;
    store.ReadFromFile(file("good.ppf", kFile), false);
    const QString target = file("target.ppf", kFile);
    store.SetCategory("PresetsCMYK");
    store.SetSelection("Big");
    store.SetOption("SrcProfile", QString(4096, 'x'));

    // The disk is full after 256 bytes.
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit small = before;
    small.rlim_cur = 256;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = store.Save(true, target);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readAll(target), kFile);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Presets not saved: ")) << messages[0].toStdString();
}

TEST_F(Presets, LoadKeepsMatchingOrdersAndNeverDuplicatesUserPresets)
{
    const QString factory = file("factory.ppf", kFile);
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"Mine\" =\n\t{\n\t\tReadOnly = \"0\"\n\t}\n}\n");
    KvQtApp* app = KvQtApp::mInstance;
    app->mPresetOrder[0] = QStringList({"Mine", "Eigene", "ISO Coated Web"});
    app->mPresetOrder[1] = QStringList({"sRGB", "gone"});
    app->mPresetOrder[2] = QStringList({"stale"});
    KvPresets& store = app->mPresets;
    store.Load(factory);
    EXPECT_EQ(app->mPresetOrder[0], QStringList({"Mine", "Eigene", "ISO Coated Web"}));
    EXPECT_EQ(app->mPresetOrder[1], QStringList({"sRGB"}));
    EXPECT_TRUE(app->mPresetOrder[2].isEmpty());
    EXPECT_EQ(getPresetNameByIndex(0, 0), "Mine");
    EXPECT_EQ(getPresetNameByIndex(3, 0), "");
    EXPECT_EQ(getPresetList(1), QStringList({"sRGB"}));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"ISO Coated Web", "Eigene", "Mine"}));

    // Without a readable factory file the user's presets are not read a second time
    // under new names.
    QFile::remove(factory);
    store.Load(factory);
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"Mine"}));
    EXPECT_TRUE(messages.isEmpty());

    // The orders went to the settings at once.
    QSettings settings;
    EXPECT_EQ(settings.value("PresetOrder/0/0").toString(), "Mine");
    EXPECT_FALSE(settings.contains("PresetOrder/0/1"));
}

TEST_F(Presets, RemovingAPresetKeepsPresetsWithLongerNames)
{
    KvPresets store;
    store.ReadFromFile(file("p.ppf", "PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tk = \"1\"\n\t}\n"
                                     "\t\"AB\" =\n\t{\n\t\tk = \"2\"\n\t}\n"
                                     "\t\"A B\" =\n\t{\n\t\tk = \"3\"\n\t}\n}\n"),
                       false);
    KvQtApp::mInstance->mPresetOrder[0] = QStringList({"A B", "A", "AB"});
    store.SetCategory("PresetsCMYK");
    store.SetSelection("A");
    store.RmvSelection();
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList({"AB", "A B"}));
    EXPECT_EQ(KvQtApp::mInstance->mPresetOrder[0], QStringList({"A B", "AB"}));
    EXPECT_EQ(store.GetPresetOption("AB", "k", ""), "2");
    EXPECT_EQ(store.GetPresetOption("A B", "k", ""), "3");
    EXPECT_EQ(store.GetOptionValue("k", "gone"), "gone");
    EXPECT_EQ(store.GetName(-1, -1), "A") << "the selection keeps its text";
    EXPECT_EQ(store.GetName(1, 0), "AB");
    EXPECT_EQ(store.GetName(2, 0), "");
    EXPECT_EQ(store.GetName(0, 3), "");
}

TEST_F(Presets, CopyingForAnExportLeavesReadOnlyBehind)
{
    KvPresets store;
    store.ReadFromFile(file("in.ppf", kFile), false);
    KvPresets exported;
    store.CopyPreset(exported, "ISO Coated Web");
    EXPECT_EQ(exported.mValues.keys(),
              QStringList({"PresetsCMYK/ISO Coated Web/BlackStart", "PresetsCMYK/ISO Coated Web/Icon",
                           "PresetsCMYK/ISO Coated Web/InkTotal"}));
    EXPECT_TRUE(exported.mLists.isEmpty());
}

// One line in Latin-1 is read as Latin-1 alone: the UTF-8 names around it stay whole,
// and what is saved is UTF-8 throughout. The lines read as UTF-8 that hold more than ASCII
// are named in the file's message, as a Latin-1 line may be valid UTF-8 too ("Rolle \xD8\xBE"
// reads as one Arabic letter) and the save would keep it so.
TEST_F(Presets, ALatin1LineLeavesTheUtf8NamesWhole)
{
    const QByteArray text =
        "PresetsCMYK =\n{\n\t\"M\xC3\xBCller Druck\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"
        "\t\"B\xE4"
        "cker\" =\n\t{\n\t\tInkTotal = \"280\"\n\t}\n"
        "\t\"\xC3\x85se\" =\n\t{\n\t\tInkTotal = \"320\"\n\t}\n"
        "\t\"Rolle \xD8\xBE\" =\n\t{\n\t\tInkTotal = \"260\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("mixed.ppf", text), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"),
              QStringList({QString::fromUtf8("M\u00fcller Druck"), QString::fromUtf8("B\u00e4cker"),
                           QString::fromUtf8("\u00c5se"), QString::fromUtf8("Rolle \u063e")}));
    // Said once, in the file's one message.
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains(
        "mixed.ppf is not UTF-8 throughout: 1 of its lines were read in the Western "
        "8-bit code page (Windows-1252), the others as UTF-8. The next save writes "
        "the file in UTF-8. These lines read as UTF-8 hold letters beyond ASCII; if "
        "one was written in the 8-bit code page too, it now reads as other letters: "
        "check them before the next save: line 3: \"M\u00fcller Druck\" =; line 11: "
        "\"\u00c5se\" =; line 15: \"Rolle \u063e\" ="))
        << messages[0].toStdString();
    const QString out = dir.filePath("saved.ppf");
    ASSERT_TRUE(store.Save(true, out));
    const QByteArray saved = readAll(out);
    EXPECT_TRUE(saved.contains("\"M\xC3\xBCller Druck\""));
    EXPECT_TRUE(saved.contains("\"B\xC3\xA4" "cker\""));
    // Read again, the saved file is UTF-8 throughout: no message, the same names.
    messages.clear();
    KvPresets again;
    ASSERT_TRUE(again.ReadFromFile(out, false));
    EXPECT_EQ(again.GetPresetList("PresetsCMYK"), store.GetPresetList("PresetsCMYK"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A preset without a name, imported or in a user file damaged by an older build, gets a
// name and a message that names its colour space: no blank row, no nameless button, and
// the CMYK and the Gray one are told apart.
TEST_F(Presets, NamelessPresetsGetANameAndAMessage)
{
    const QByteArray text = "PresetsCMYK =\n{\n\t\"\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"
                            "\t\"   \" =\n\t{\n\t\tInkTotal = \"310\"\n\t}\n"
                            "\t\"{20}\" =\n\t{\n\t\tInkTotal = \"320\"\n\t}\n}\n"
                            "PresetsGRAY =\n{\n\t\"\" =\n\t{\n\t\tBlackStart = \"5\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("nameless.ppf", text), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"),
              QStringList({"Unnamed preset", "Unnamed preset 1", "Unnamed preset 2"}));
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Unnamed preset 1", "InkTotal", ""), "310");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("a preset without a name was named Unnamed preset 2 (CMYK)"))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("a preset without a name was named Unnamed preset (Gray)"))
        << messages[0].toStdString();
    EXPECT_EQ(store.GetPresetList("PresetsGRAY"), QStringList({"Unnamed preset"}));
    EXPECT_FALSE(store.toText(true).contains("\"\" ="));
}

// A line that is no UTF-8 is read in the Western Windows code page: its typographic
// quotes and dashes stay what they were typed as.
TEST_F(Presets, AnEightBitLineReadsAsWindows1252)
{
    const QByteArray text = "PresetsCMYK =\n{\n\t\"\x93Zeitung\x94 \x96 M\xfcller \x80\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"
                            "\t\"Gr\xc3\xbc\xc3\x9f" "e\" =\n\t{\n\t\tInkTotal = \"310\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("cp1252.ppf", text), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"),
              QStringList({QString::fromUtf8("\xe2\x80\x9cZeitung\xe2\x80\x9d \xe2\x80\x93 M\xc3\xbcller \xe2\x82\xac"),
                           QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e")}));
}

// Names of invisible characters only are nameless; names that differ only in how their
// letters are composed (NFC and NFD), or by characters that show nothing (a word joiner, a
// zero-width space, a soft hyphen), look alike and are one name: the later is renamed. A
// mark that shows keeps names apart.
TEST_F(Presets, InvisibleAndDecomposedNamesAreToldApartAsTheyLook)
{
    const QByteArray text = "PresetsCMYK =\n{\n"
                            "\t\"\xe2\x80\x8b\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"          // zero-width space
                            "\t\"\xe2\x81\xa0\xc2\xa0\" =\n\t{\n\t\tInkTotal = \"310\"\n\t}\n"  // word joiner, NBSP
                            "\t\"M\xc3\xbcller\" =\n\t{\n\t\tInkTotal = \"320\"\n\t}\n"        // composed
                            "\t\"Mu\xcc\x88ller\" =\n\t{\n\t\tInkTotal = \"330\"\n\t}\n"       // decomposed
                            "\t\"M\xc3\xbcller\xe2\x81\xa0\" =\n\t{\n\t\tInkTotal = \"340\"\n\t}\n" // word joiner after
                            "\t\"Mu\xe2\x80\x8b\xcc\x88l\xc2\xadler\" =\n\t{\n\t\tInkTotal = \"350\"\n\t}\n" // ZWSP in u+mark, SHY
                            "\t\"Cafe\" =\n\t{\n\t\tInkTotal = \"360\"\n\t}\n"
                            "\t\"Cafe\xcc\x81\xe2\x80\x8b\" =\n\t{\n\t\tInkTotal = \"370\"\n\t}\n" // e, U+0301, ZWSP
                            "\t\"Caf\xc3\xa9\" =\n\t{\n\t\tInkTotal = \"380\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("invisible.ppf", text), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"),
              QStringList({"Unnamed preset", "Unnamed preset 1", QString::fromUtf8("M\xc3\xbcller"),
                           QString::fromUtf8("Mu\xcc\x88ller_new_01"), QString::fromUtf8("M\xc3\xbcller\xe2\x81\xa0_new_02"),
                           QString::fromUtf8("Mu\xe2\x80\x8b\xcc\x88l\xc2\xadler_new_03"), "Cafe",
                           QString::fromUtf8("Cafe\xcc\x81\xe2\x80\x8b"), QString::fromUtf8("Caf\xc3\xa9_new_01")}));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("a preset without a name was named Unnamed preset 1 (CMYK)")) << messages[0].toStdString();
    EXPECT_EQ(messages[0].count(" was already defined, auto renamed the imported preset to "), 4)
        << messages[0].toStdString();
}

// Names that look blank are nameless too: control codes, the braille blank, the Hangul
// filler, marks with nothing to draw on (the grapheme joiner, variation selectors, an
// enclosing circle, those outside the basic plane) and tag characters. A name with a
// visible character among them keeps it.
TEST_F(Presets, BlankLookingNamesAreNamed)
{
    const QByteArray text = "PresetsCMYK =\n{\n"
                            "\t\"{00}\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n"
                            "\t\"{07}{07}\" =\n\t{\n\t\tInkTotal = \"301\"\n\t}\n"
                            "\t\"\xe3\x85\xa4\" =\n\t{\n\t\tInkTotal = \"302\"\n\t}\n"            // Hangul filler
                            "\t\"\xe2\xa0\x80\xe2\xa0\x80\" =\n\t{\n\t\tInkTotal = \"303\"\n\t}\n" // braille blank
                            "\t\"\xcd\x8f\xef\xb8\x8f\" =\n\t{\n\t\tInkTotal = \"305\"\n\t}\n"     // U+034F U+FE0F
                            "\t\"\xe2\x80\x8d\xe2\x83\x9d\" =\n\t{\n\t\tInkTotal = \"306\"\n\t}\n" // U+200D U+20DD
                            "\t\"\xf3\xa0\x84\x80\xf3\xa0\x80\x81\xcc\x81\" =\n\t{\n\t\tInkTotal = \"307\"\n\t}\n" // U+E0100 U+E0001 U+0301
                            "\t\"\xe2\xa0\x80x\" =\n\t{\n\t\tInkTotal = \"304\"\n\t}\n"
                            "\t\"e\xcc\x81\xef\xb8\x8f\" =\n\t{\n\t\tInkTotal = \"308\"\n\t}\n}\n"; // e, U+0301 U+FE0F
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("blank.ppf", text), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"),
              QStringList({"Unnamed preset", "Unnamed preset 1", "Unnamed preset 2", "Unnamed preset 3",
                           "Unnamed preset 4", "Unnamed preset 5", "Unnamed preset 6",
                           QString::fromUtf8("\xe2\xa0\x80x"), QString::fromUtf8("e\xcc\x81\xef\xb8\x8f")}));
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Unnamed preset 1", "InkTotal", ""), "301");
}

// Characters that set the direction of the text (embeddings, overrides, isolates, the
// left-to-right, right-to-left and Arabic letter marks) are left out of a name, read from a
// file or saved from the dialog: with them a name could show its letters reversed. Its other
// characters stay; a name of such characters alone is nameless.
TEST_F(Presets, DirectionControlsAreLeftOutOfNames)
{
    const struct
    {
        const char* written; // UTF-8, as the file holds it
        const char* named;
    } cases[] = {
        // U+202E .. U+202C
        {"\xe2\x80\xaeStrong\xe2\x80\xac", "Strong"},
        // U+202A, U+202B, U+202D about Hebrew letters
        {"\xe2\x80\xaa\xd7\xa9\xd7\x9c\xe2\x80\xab x\xe2\x80\xad", "\xd7\xa9\xd7\x9c x"},
        // U+2066 .. U+2069
        {"\xe2\x81\xa6L\xe2\x81\xa9 \xe2\x81\xa7R\xe2\x81\xa9 \xe2\x81\xa8\x46", "L R F"},
        // U+200E, U+200F
        {"Mark\xe2\x80\x8e\xe2\x80\x8f", "Mark"},
        // U+061C (the Arabic letter mark) about Arabic letters
        {"\xd8\x9c\xd8\xb3\xd8\xb1\xd9\x8a\xd8\xb9\xd8\x9c 2",
         "\xd8\xb3\xd8\xb1\xd9\x8a\xd8\xb9 2"},
        // nothing else
        {"\xe2\x80\x8e\xe2\x80\xae", "Unnamed preset"},
        // a zero-width space is no direction control
        {"Caf\xc3\xa9\xe2\x80\x8b", "Caf\xc3\xa9\xe2\x80\x8b"},
    };
    QByteArray text = "PresetsCMYK =\n{\n";
    QStringList expected;
    for (const auto& c : cases)
    {
        text += QByteArray("\t\"") + c.written + "\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n";
        expected << QString::fromUtf8(c.named);
    }
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("direction.ppf", text + "}\n"), false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), expected);

    // Saved from the dialog under such a name.
    KvPresets& app = KvQtApp::mInstance->mPresets;
    const KvPresets saved = app;
    app.Load(file("factory.ppf", kFile));
    messages.clear();
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        EXPECT_EQ(dialog.DoSavePreset(QString::fromUtf8("\xe2\x80\xaeQuick\xe2\x80\xac"), true), 1);
        EXPECT_EQ(dialog.savedPresetName, "Quick");
    }
    EXPECT_TRUE(app.GetPresetList("PresetsCMYK").contains("Quick"));
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("\xe2\x80\xae"));
    app = saved;
}

// A preset file in UTF-16 without a byte order mark is read as UTF-16, also with characters
// whose low byte is zero (U+4E00, U+3000, U+0100) and names longer than the file's ASCII, its
// lines ending in line feeds or in carriage returns alone; one in UTF-32 with its mark (in
// either byte order) as UTF-32; a file with NUL bytes that is neither is refused as damaged,
// and the store stays as it was.
TEST_F(Presets, Utf16WithoutByteOrderMarkAndUtf32AreReadAndNulBytesAreRefused)
{
    const QString latin = QString::fromUtf8("Zeitung \xc3\x9c \xce\xa9mega");
    // U+7B2C U+4E00 U+3000 U+0100, a space, U+7B2C U+4E00.
    const QString zeroLow = QString::fromUtf8("\xe7\xac\xac\xe4\xb8\x80\xe3\x80\x80\xc4\x80 \xe7\xac\xac\xe4\xb8\x80");
    // A long name of ideographs (U+7B2C U+5370 U+5237) parted by U+3000, and one of 150 U+4E00:
    // far more pairs without a zero, or with it on the other side, than the layout's ASCII.
    const char16_t ideographs[] = {0x7B2C, 0x5370, 0x5237};
    QString longName, manyZeroLow(150, QChar(0x4E00));
    for (int i = 0; i < 72; ++i)
        longName += QChar(i % 6 == 5 ? char16_t(0x3000) : ideographs[i % 3]);
    const struct
    {
        QStringConverter::Encoding encoding;
        bool mark;
        QString name;
        // Lines that end in a carriage return alone (an older editor's line ends).
        bool crOnly = false;
    } cases[] = {{QStringConverter::Utf16LE, false, latin},   {QStringConverter::Utf16BE, false, latin},
                 {QStringConverter::Utf16LE, false, zeroLow}, {QStringConverter::Utf16BE, false, zeroLow},
                 {QStringConverter::Utf16LE, false, longName}, {QStringConverter::Utf16BE, false, longName},
                 {QStringConverter::Utf16LE, false, longName, true}, {QStringConverter::Utf16BE, false, longName, true},
                 {QStringConverter::Utf16LE, false, manyZeroLow}, {QStringConverter::Utf16BE, false, manyZeroLow},
                 {QStringConverter::Utf32LE, true, latin},    {QStringConverter::Utf32BE, true, latin}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.encoding));
        SCOPED_TRACE(c.crOnly);
        SCOPED_TRACE(c.name.toStdString());
        QString text = "PresetsCMYK =\n{\n\t\"" + c.name + "\" =\n\t{\n\t\tInkTotal = \"280\"\n\t}\n}\n";
        if (c.crOnly)
            text.replace('\n', '\r');
        QStringEncoder encoder(c.encoding, c.mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        const QByteArray bytes = encoder.encode(text);
        messages.clear();
        KvPresets store;
        ASSERT_TRUE(store.ReadFromFile(file("utf16.ppf", bytes), false));
        EXPECT_EQ(store.mLists.keys(), QStringList{"PresetsCMYK"});
        EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList{c.name});
        store.SetCategory("PresetsCMYK");
        EXPECT_EQ(store.GetPresetOption(c.name, "InkTotal", ""), "280");
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }
    const QByteArray good = "PresetsCMYK =\n{\n\t\"Kept\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n}\n";
    // A whole file in UTF-16LE with its mark and CR LF (2 + 2 x 57 bytes, 7 lines), then one
    // byte more: the damage is named by its byte and line.
    QStringEncoder withMark(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray strayByte =
        QByteArray(withMark.encode(QString("PresetsCMYK =\r\n{\r\n\t\"Z\" =\r\n\t{\r\n\t\tInkTotal = \"280\"\r\n"
                                           "\t}\r\n}\r\n"))) + 'x';
    const struct
    {
        QByteArray damaged;
        const char* where;
    } damagedCases[] = {
        {QByteArray("PresetsCMYK =\n{\n\t\"A\0B\" =\n\t{\n\t}\n}\n", 33),
         ": line 3: a NUL character, which no preset file holds."},
        // UTF-16 by its zero bytes, with a half of a character pair: one line, no preset file.
        {QByteArray("P\0r\0e\0s\0\x01\xd8" "A\0", 12),
         ": line 1: a line without \"=\", which is neither a name nor a key with its value."},
        {strayByte, ": at byte 116 (counted from 0, in line 8) no UTF-16 character is complete."},
    };
    for (const auto& c : damagedCases)
    {
        SCOPED_TRACE(c.where);
        messages.clear();
        KvPresets store;
        ASSERT_TRUE(store.ReadFromFile(file("good.ppf", good), false));
        EXPECT_FALSE(store.ReadFromFile(file("nul.ppf", c.damaged), true));
        EXPECT_EQ(store.mLists.keys(), QStringList{"PresetsCMYK"});
        EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList{"Kept"});
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(
            messages[0].contains(QString("nul.ppf is damaged and was not read") + c.where + " It is kept unchanged."))
            << messages[0].toStdString();
    }
}

// Keys in other capitals or with a colon are no keys of the program: reported in the
// file's one message, and kept.
TEST_F(Presets, KeysInOtherSpellingsAreReported)
{
    const QByteArray text = "PresetsCMYK =\n{\n\t\"Lower\" =\n\t{\n\t\tinktotal = \"220\"\n\t\tBLACKSTART = \"60\"\n"
                            "\t\tInkTotal: = \"240\"\n\t\tBlackWidth = \"50\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("keys.ppf", text), false));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("they are kept but not used:\nLower (CMYK): inktotal\nLower (CMYK): BLACKSTART\nLower (CMYK): InkTotal:"))
        << messages[0].toStdString();
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Lower", "InkTotal", "none"), "none");
    EXPECT_EQ(store.GetPresetOption("Lower", "inktotal", "none"), "220");
}

// A value outside every preset (a version line written by hand at the top of the file, a
// note between the presets of a category) belongs to no preset: the file is read without
// it, and the message names its line. A key in other capitals is said to be unknown, not
// to be out of range.
TEST_F(Presets, ValuesOutsideEveryPresetAreLeftOutAndSaid)
{
    const QByteArray text =
        "Version = \"9\"\nPresetsCMYK =\n{\n\tNote = \"x\"\n\t\"Lower\" =\n\t{\n"
        "\t\tinktotal = \"270\"\n\t\tBlackStart = \"30\"\n\t}\n}\n";
    KvPresets store;
    const QString path = file("stray.ppf", text);
    ASSERT_TRUE(store.ReadFromFile(path, false));
    EXPECT_EQ(store.GetPresetList("PresetsCMYK"), QStringList{"Lower"});
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Lower", "BlackStart", ""), "30");
    EXPECT_FALSE(store.toText(true).contains("Version"));
    EXPECT_FALSE(store.toText(true).contains("Note"));
    ASSERT_EQ(messages.size(), 1) << messages.join("|").toStdString();
    EXPECT_EQ(messages[0].toStdString(),
              ("Values in preset file: In the preset file " + path +
               " these keys are unknown (a key is written exactly, in its capitals and without a "
               "colon); they "
               "are kept but not used:\nLower (CMYK): inktotal\nIn the preset file " +
               path +
               " these values stand outside every preset; they were not read, and a save of the "
               "file does not "
               "write them:\nline 1: Version = \"9\"\nline 4: Note = \"x\"")
                  .toStdString());
}

// One file may hold a preset of one name in each colour space: each line of the file's
// message names the preset with its colour space.
TEST_F(Presets, MessagesNameEachPresetWithItsColourSpace)
{
    const QByteArray text = "PresetsCMYK =\n{\n\t\"Shared\" =\n\t{\n\t\tInkTotal = \"280\"\n\t\tInkTotal = \"300\"\n"
                            "\t}\n}\nPresetsRGB =\n{\n\t\"Shared\" =\n\t{\n\t\tInkTotal = \"abc\"\n\t}\n}\n"
                            "PresetsGRAY =\n{\n\t\"Shared\" =\n\t{\n\t\tBlackStart = \"20.5\"\n\t\tinktotal = \"90\"\n"
                            "\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("shared.ppf", text), false));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    for (const char* line : {"\nShared (CMYK): InkTotal given 2 times (\"280\", \"300\"), \"300\" taken",
                             "\nShared (RGB): InkTotal = \"abc\"", "\nShared (Gray): BlackStart = \"20.5\" -> \"21\"",
                             "\nShared (Gray): inktotal"})
        EXPECT_TRUE(messages[0].contains(line)) << line << "\nin\n" << messages[0].toStdString();
}

// The total ink is read in three forms: the total, the total with its reduction, and the
// older reduction with its word ("-20 Reduce"), which loading rewrites (any two words would
// be taken for it, and the total become 400). A reduction lies in the dialog's -100 to 100;
// every other text is reported and the factory preset's value taken. The older form is
// rewritten only beside the black definitions "Auto" and "BalanceCMY": beside "Lock" or
// "AutoCMY" it is refused, named with the black definition.
TEST_F(Presets, TotalInkIsReadInItsThreeFormsOnly)
{
    const struct
    {
        const char* written;
        const char* taken;       // "x": refused, the factory preset's value answers
        const char* inkMax = ""; // written beside it, when not empty
    } cases[] = {
        {"-100 Reduce", "-100 Reduce"},
        {"320 Reduce -30", "320 Reduce -30"},
        {"320 Reduce -30.0", "320 Reduce -30"},
        {"-5000 Reduce", "x"},
        {"1e30 Reduce", "x"},
        {"300 320", "x"},
        {"\"300\" \"320\"", "x"},
        {"300 Reduce", "x"},
        {"320 reduce -30", "x"},
        {"320 Reduce -300", "x"},
        {"320 Reduce -30 5", "x"},
        {"320 Reduce x", "x"},
        {"-20 Mode", "x"},
        {"320 330 Reduce", "x"},
        {"-20 Reduce", "x", "80 80 80 80 Lock"},
        {"-20 Reduce", "x", "100 100 100 95 AutoCMY"},
        {"-20 Reduce", "-20 Reduce", "100 100 100 95 BalanceCMY"},
        {"-20 Reduce", "-20 Reduce", "100 100 100 100 Auto"},
        {"320 Reduce -30", "320 Reduce -30", "80 80 80 80 Lock"},
        {"320", "320", "100 100 100 95 AutoCMY"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        messages.clear();
        KvPresets store;
        ASSERT_TRUE(store.ReadFromFile(
            file("total.ppf", "PresetsCMYK =\n{\n\t\"P\" =\n\t{\n\t\tInkTotal = \"" +
                                  QByteArray(c.written) + "\"\n" +
                                  (*c.inkMax ? "\t\tInkMax = \"" + QByteArray(c.inkMax) + "\"\n"
                                             : QByteArray()) +
                                  "\t}\n}\n"),
            false));
        store.SetCategory("PresetsCMYK");
        EXPECT_EQ(store.GetPresetOption("P", "InkTotal", "x"), c.taken);
        const bool refused = QString(c.taken) == "x";
        // The key checked alone, beside the black definition it stands with, is judged as
        // the file read judges it.
        QString alone = c.written;
        EXPECT_EQ(KvPresets::TakesValue("InkTotal", alone,
                                        *c.inkMax ? QString(c.inkMax)
                                                  : store.FactoryValue(0, "InkMax", QString())),
                  !refused);
        ASSERT_EQ(messages.size(), refused ? 1 : 0) << messages.join('\n').toStdString();
        // The value is named as the file holds it, its quoted words joined.
        if (refused)
            EXPECT_TRUE(messages[0].endsWith(
                "\nP (CMYK): InkTotal = \"" + QString(c.written).remove('"') + "\"" +
                (*c.inkMax ? QStringLiteral(" (InkMax = \"%1\")").arg(c.inkMax) : QString())))
                << messages[0].toStdString();
    }
    // A reduction written as a fraction is rounded, and said so.
    messages.clear();
    KvPresets rounded;
    ASSERT_TRUE(rounded.ReadFromFile(
        file("round.ppf",
             "PresetsCMYK =\n{\n\t\"R\" =\n\t{\n\t\tInkTotal = \"-20.6 Reduce\"\n\t}\n}\n"),
        false));
    rounded.SetCategory("PresetsCMYK");
    EXPECT_EQ(rounded.GetPresetOption("R", "InkTotal", "x"), "-21 Reduce");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("R (CMYK): InkTotal = \"-20.6 Reduce\" -> \"-21 Reduce\""))
        << messages[0].toStdString();
}

// A refused value or key of any length is quoted by its start and its length: a preset
// with values of a megabyte gives a message of a few lines, and still names each one.
TEST_F(Presets, HugeValuesAreQuotedByTheirStartAndLength)
{
    const QByteArray inkMax = QByteArray("100").repeated(200000);
    const QByteArray shadow = QByteArray("100 ").repeated(50000);
    const QByteArray rounded = "329.6" + QByteArray("0").repeated(400);
    const QByteArray key = "Key" + QByteArray("x").repeated(100000);
    const QByteArray description = QByteArray("Lorem ipsum ").repeated(87400);
    const QByteArray text = "PresetsCMYK =\n{\n\t\"Huge\" =\n\t{\n\t\tInkMax = \"" + inkMax +
                            "\"\n\t\tDotLimitsShadow = \"" + shadow + "\"\n\t\tInkTotal = \"" + rounded +
                            "\"\n\t\t" + key + " = \"1\"\n\t\tBlackStart = \"1e308\"\n\t\tDescription = \"" +
                            description + "\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("huge.ppf", text), false));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').left(2000).toStdString();
    const QString& m = messages[0];
    EXPECT_LT(m.size(), 2000) << m.left(2000).toStdString();
    for (const QString& part :
         {QString("Huge (CMYK): InkMax = \"" + inkMax.left(40) + "... (600000)\""),
          QString("Huge (CMYK): DotLimitsShadow = \"" + shadow.left(40) + "... (200000)\""),
          QString("Huge (CMYK): InkTotal = \"" + rounded.left(40) + "... (405)\" -> \"330\""),
          QString("Huge (CMYK): " + key.left(40) + "... (100003)"), QString("Huge (CMYK): BlackStart = \"1e308\"")})
        EXPECT_TRUE(m.contains(part)) << part.left(200).toStdString() << "\nin\n" << m.toStdString();
    // A value longer than any setting is said once, as not read: not as a number out of
    // range, and a value of an unknown key not as "kept" (it is not).
    const qsizetype longPart = m.indexOf("these values are longer than 4096 characters, longer than any setting; they "
                                         "were not read, and are not kept");
    ASSERT_GE(longPart, 0) << m.toStdString();
    EXPECT_LT(m.indexOf("Huge (CMYK): BlackStart"), longPart) << "a number out of range is no value too long";
    EXPECT_GT(m.indexOf("Huge (CMYK): InkMax"), longPart);
    EXPECT_GT(m.indexOf("Huge (CMYK): DotLimitsShadow"), longPart);
    EXPECT_EQ(m.count("Description"), 1) << m.toStdString();
    EXPECT_TRUE(m.contains("Huge (CMYK): Description = \"" + description.left(40) + "... (1048800)\""))
        << m.toStdString();
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("Huge", "InkMax", "-"), "-");
    EXPECT_EQ(store.GetPresetOption("Huge", "InkTotal", "-"), "330");
    EXPECT_EQ(store.GetPresetOption("Huge", "Description", "-"), "-") << "not kept, as said";
}

// A character code in braces that the writer never writes (typed by hand) is read as its
// character, and the user is told; the writer's own escapes pass without a word.
TEST_F(Presets, HandWrittenCharacterCodesAreReported)
{
    const QByteArray text = "PresetsCMYK =\n{\n\t\"A{7b}B\" =\n\t{\n\t\tSrcProfile = \"x{41}y{e9}.icc\"\n"
                            "\t\tIcon = \"{20}a{3d}b{09}\"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("codes.ppf", text), false));
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("A{B", "SrcProfile", ""), QString("xAy\u00e9.icc"));
    EXPECT_EQ(store.GetPresetOption("A{B", "Icon", ""), " a=b\t");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("codes.ppf")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(": {41} {e9}")) << messages[0].toStdString();

    messages.clear();
    ASSERT_TRUE(store.ReadFromText(store.toText(true), false, "again.ppf"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A key that a preset lacks takes the value of its colour space's factory preset (the
// first of the factory file): a preset without "InkTotal" never gives the engine an
// ink limit of 100.
TEST_F(Presets, MissingKeysTakeTheFactoryPresetsValues)
{
    KvPresets& store = KvQtApp::mInstance->mPresets;
    store.Load(file("factory.ppf", kFile));
    orviktest::writeFile(KvPresets::userFilePath(), "PresetsCMYK =\n{\n\t\"Short\" =\n\t{\n\t\tBlackStart = \"40\"\n\t}\n}\n");
    store.Load(dir.filePath("factory.ppf"));
    store.SetCategory("PresetsCMYK");
    store.SetSelection("Short");
    EXPECT_EQ(store.GetOptionOrFactory("InkTotal", ""), "330");
    EXPECT_EQ(store.GetOptionOrFactory("BlackStart", ""), "40");
    EXPECT_EQ(store.GetOptionOrFactory("NoSuchKey", "x"), "x");

    ASSERT_TRUE(initProfiler(EnginePath()));
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoLoadPreset("Short", 0);
    EXPECT_EQ(dialog.BlackStart, "40");
    EXPECT_EQ(dialog.InkTotal.section(' ', 0, 0), "330") << dialog.InkTotal.toStdString();
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"Short\"")) << "loading writes nothing new";
}

// A key given without a value, where an empty value holds no number or choice, is read as a
// key left out: the factory preset of its colour space answers, and the file's message names
// it. An empty value of its own meaning (no source profile, not read-only, the default
// picture, the default illumination) and a key the program does not read stay as written.
TEST_F(Presets, EmptyValuesOfNumbersAndChoicesTakeTheFactoryValue)
{
    const struct
    {
        const char* key;
        bool kept;
    } cases[] = {
        {"InkTotal", false},           {"InkMax", false},        {"BlackStart", false},
        {"BlackWidth", false},         {"BlackGeneration", false}, {"PerceptualCompression", false},
        {"BrightenerCorrection", false}, {"MeasurementCorrection", false}, {"Observer", false},
        {"DotLimitsHighlight", false}, {"DotLimitsShadow", false}, {"SrcProfile", true},
        {"ReadOnly", true},            {"Icon", true},           {"Illumination", true},
        {"Remark", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Nothing between the quotation marks, or blanks only.
        const QByteArray written = i % 2 ? " \t" : "";
        SCOPED_TRACE(c.key);
        messages.clear();
        KvPresets store;
        ASSERT_TRUE(store.ReadFromText("PresetsCMYK =\n{\n\t\"Leer\" =\n\t{\n\t\t" + QByteArray(c.key) + " = \"" +
                                           written + "\"\n\t}\n}\n",
                                       false, "empty.ppf"));
        store.SetCategory("PresetsCMYK");
        EXPECT_EQ(store.GetPresetOption("Leer", c.key, "(factory)"), c.kept ? QString(written) : "(factory)");
        const bool listed =
            messages.join('\n').contains(QStringLiteral("\nLeer (CMYK): %1 = \"%2\"").arg(c.key, written));
        EXPECT_EQ(listed, !c.kept) << messages.join('\n').toStdString();
    }

    // In the dialog: an empty black generation is the factory's level, not the slider's end.
    const QByteArray factory = "PresetsCMYK =\n{\n\t\"Factory\" =\n\t{\n\t\tBlackGeneration = \"-2\"\n"
                               "\t\tInkTotal = \"330\"\n\t\tPerceptualCompression = \"Standard 0 50\"\n\t}\n}\n";
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"Leer\" =\n\t{\n\t\tBlackGeneration = \"\"\n\t\tInkTotal = \"280\"\n"
                         "\t\tPerceptualCompression = \"\"\n\t}\n}\n");
    messages.clear();
    KvQtApp::mInstance->mPresets.Load(file("factory.ppf", factory));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].endsWith("Leer (CMYK): BlackGeneration = \"\"\nLeer (CMYK): PerceptualCompression = \"\""))
        << messages[0].toStdString();
    ASSERT_TRUE(initProfiler(EnginePath()));
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoLoadPreset("Leer", 0);
    EXPECT_EQ(dialog.BlackGeneration, "-2");
    EXPECT_EQ(dialog.spinBox_5->value(), 50) << "the level of -2";
    EXPECT_EQ(dialog.PerceptualCompression, "Standard 0 50");
    EXPECT_EQ(dialog.InkTotal.section(' ', 0, 0), "280");
}

// A character code in braces in a form the writer never writes ("{B}", "{1}", "{0A}": one
// digit, capitals, more digits than needed) that names a control character is the user's
// own text, braces and all; in such a form another character is read and reported. The
// writer's own escapes still read back exactly, and so does all of it once written.
TEST_F(Presets, HandWrittenCodesOfControlCharactersStayText)
{
    const struct
    {
        const char* written;
        const char* read;
    } cases[] = {
        {"A = {B}", "A = {B}"},     {"Run {1}", "Run {1}"},     {"Paper {A}", "Paper {A}"},
        {"Tab {0A}", "Tab {0A}"},   {"Nul {000}", "Nul {000}"}, {"Del {7F}", "Del {7F}"},
        {"C1 {9F}", "C1 {9F}"},     {"Brace {7B}", "Brace {"},
        // Inside a name the writer leaves these as they are, so their codes there are typed
        // by hand: a control character stays text, a line separator is read and named.
        {"Nel {85} x", "Nel {85} x"}, {"Line {2028} sep", "Line \xe2\x80\xa8 sep"},
    };
    QByteArray text = "PresetsCMYK =\n{\n";
    QStringList expected;
    for (const auto& c : cases) {
        text += "\t\"" + QByteArray(c.written) + "\" =\n\t{\n\t\tSrcProfile = \"/p/" + c.written + "/x.icc\"\n\t}\n";
        expected << QString::fromUtf8(c.read);
    }
    text += "}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromText(text, false, "codes.ppf"));
    ASSERT_EQ(store.GetPresetList("PresetsCMYK"), expected);
    store.SetCategory("PresetsCMYK");
    for (const QString& name : expected) {
        for (const QChar ch : name)
            EXPECT_NE(ch.category(), QChar::Other_Control) << name.toStdString();
        EXPECT_EQ(store.GetPresetOption(name, "SrcProfile", ""), "/p/" + name + "/x.icc");
    }
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].endsWith("read as the characters they name: {7B} {2028}"))
        << messages[0].toStdString();

    messages.clear();
    KvPresets back;
    ASSERT_TRUE(back.ReadFromText(store.toText(true), false, "again.ppf"));
    EXPECT_EQ(back.GetPresetList("PresetsCMYK"), expected);
    EXPECT_EQ(back.toText(true), store.toText(true));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A file that is refused says where and why: the line, counted as an editor counts it, and
// what is wrong there. The store keeps what it held.
TEST_F(Presets, DamagedFilesAreRefusedWithTheirLineAndCause)
{
    const QByteArray cut = "PresetsCMYK =\n{\n\t\"Ganz\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n}\n"
                           "PresetsRGB =\n{\n\t\"Halb\" =\n\t{\n\t\tInkTotal = \"2";
    QByteArray cutCrLf = cut;
    cutCrLf.replace("\n", "\r\n");
    const struct
    {
        QByteArray text;
        const char* cause;
    } cases[] = {
        {cut, "line 12: the file ends inside the preset \"Halb\" (a closing brace is missing)"},
        {cutCrLf + "\r\n\r\n", "line 12: the file ends inside the preset \"Halb\" (a closing brace is missing)"},
        {"PresetsCMYK =\n{\n\t\"Halb\" =\n\t{\n\t}\n", "line 5: the file ends inside the category \"PresetsCMYK\""},
        {"PresetsCMYK =\n{\n\t\"Roll {wide}\" =\n\t{\n\t}\n\t\"Tail\" =\n\t{\n\t}\n}\n",
         "line 3: a brace inside a preset name (a brace stands on a line of its own)"},
        {"PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tSrcProfile = \"/x/{wide}/p.icc\"\n\t}\n}\n",
         "line 5: a brace inside a value"},
        {"PresetsCMYK =\nPresetsRGB =\n{\n}\n", "line 1: the name \"PresetsCMYK\" is not followed by its opening brace"},
        {"PresetsCMYK =\n{\n\t\"A\" =\n}\n", "line 3: the name \"A\" is not followed by its opening brace"},
        {"PresetsCMYK =\n{\n\t\"A\" =\n", "line 3: the file ends after the name \"A\", before its block"},
        {"PresetsCMYK =\n{\n\t\"A\" =\n\t{\n\t\tInkTotal\n\t}\n}\n", "line 5: a line without \"=\""},
        {"PresetsCMYK =\n{\n\t{\n\t}\n}\n", "line 3: an opening brace without a name before it"},
        {"PresetsCMYK =\n{\n}\n}\n", "line 4: a closing brace without a block to close"},
        {"X =\n{\n\t\"A\" =\n\t{\n\t\tk = \"1\"\n\t\t{\n\t\t}\n\t}\n}\n",
         "line 6: an opening brace inside the preset \"A\""},
    };
    KvPresets store;
    ASSERT_TRUE(store.ReadFromText(kFile, false, "good.ppf"));
    const QByteArray before = store.toText(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        messages.clear();
        EXPECT_FALSE(store.ReadFromFile(file("bad.ppf", c.text), true));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Damaged preset file: The preset file " + dir.filePath("bad.ppf") +
                                           " is damaged and was not read: " + c.cause))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith(". It is kept unchanged.")) << messages[0].toStdString();
        EXPECT_EQ(store.toText(true), before);
        EXPECT_EQ(readAll(dir.filePath("bad.ppf")), c.text) << "the file is left as it was";
    }
}

// The numbers of the black definition, the dot limits, the observer and the measurement
// correction read as the whole numbers their widgets show: a decimal whole number or a
// padded one reads as itself, a fraction is rounded and said so, a number outside its
// widget's range (or no finite number) takes the factory preset's value and is said so,
// all in one message for the file. Older and engine forms read unchanged.
TEST_F(Presets, WidgetNumbersReadWholeAndInTheirRanges)
{
    const struct
    {
        const char *key, *written, *read; // read: nullptr when the value is not taken
        bool rounded;
    } cases[] = {
        {"InkMax", "90 91 92 95 Lock", "90 91 92 95 Lock", false},
        {"InkMax", "100 100 100 100 Auto", "100 100 100 100 Auto", false},
        {"InkMax", "100 100 100 95 BalanceCMY", "100 100 100 95 BalanceCMY", false},
        {"InkMax", "100 100 100 100", "100 100 100 100", false},
        {"InkMax", "Auto", "Auto", false},
        {"InkMax", "0 0 0 0 Lock", "0 0 0 0 Lock", false},
        {"InkMax", "100 100 100 95.0 AutoCMY", "100 100 100 95 AutoCMY", false},
        {"InkMax", "92.4 81.0 79.5 96.1 Lock", "92 81 80 96 Lock", true},
        {"InkMax", "90 91 92 250 Lock", nullptr, false},
        {"InkMax", "-5 100 100 100 Lock", nullptr, false},
        {"InkMax", "100 100 100 inf AutoCMY", nullptr, false},
        {"InkMax", "100 100 1e999 95 AutoCMY", nullptr, false},
        {"InkMax", "90 90 90 80 70 Lock", nullptr, false},
        {"InkMax", "100 100 100 80 90 AutoCMY", nullptr, false},
        {"InkMax", "90 90 90 80 Lock Lock", nullptr, false},
        {"InkMax", "90 90 90 80 Locked", nullptr, false},
        // The dialog reads a mode only after four numbers, and keeps only the numbers its mode
        // uses: a mode alone but "Auto", limits without their mode or beside one that drops
        // them, and a second "=" in the value, would be lost unseen.
        {"InkMax", "90 90 90 80", nullptr, false},
        {"InkMax", "AutoCMY", nullptr, false},
        {"InkMax", "BalanceCMY", nullptr, false},
        {"InkMax", "Lock", nullptr, false},
        {"InkMax", "90 90 90 80 Auto", nullptr, false},
        {"InkMax", "90 100 100 80 AutoCMY", nullptr, false},
        {"InkMax", "90 90 90 80 = Lock", nullptr, false},
        {"InkMax", "100 100 99.6 80 BalanceCMY", "100 100 100 80 BalanceCMY", true},
        {"DotLimitsHighlight", "3 3 3 0 1", "3 3 3 0 1", false},
        {"DotLimitsHighlight", "30 0 0 0 0", "30 0 0 0 0", false},
        {"DotLimitsHighlight", "2.5 0 0 0 1.0", "3 0 0 0 1", true},
        {"DotLimitsHighlight", "31 0 0 0 0", nullptr, false},
        {"DotLimitsHighlight", "5 0 0 0 2", nullptr, false},
        {"DotLimitsShadow", "97 97 97 95 0", "97 97 97 95 0", false},
        {"DotLimitsShadow", "70 100 100 100 1", "70 100 100 100 1", false},
        {"DotLimitsShadow", "69 100 100 100 0", nullptr, false},
        {"DotLimitsShadow", "100 100 100 101 1", nullptr, false},
        {"Observer", "1.0", "1", false},
        {"Observer", " 1", "1", false},
        {"Observer", "0.6", "1", true},
        {"Observer", "1e12", nullptr, false},
        {"MeasurementCorrection", "7.0", "7", false},
        {"MeasurementCorrection", " 7", "7", false},
        {"MeasurementCorrection", "+7", "7", false},
        {"MeasurementCorrection", "7.4", "7", true},
        {"MeasurementCorrection", "abc", nullptr, false},
        {"BlackStart", "22 %", nullptr, false},
        {"BlackWidth", "60 (was 80)", nullptr, false},
        {"BrightenerCorrection", "22 percent", nullptr, false},
        {"Observer", "10 degree", nullptr, false},
    };
    // A message names ten values at most: the cases are read from files of ten presets.
    constexpr size_t kPerFile = 10;
    for (size_t first = 0; first < std::size(cases); first += kPerFile)
    {
        const size_t last = std::min(std::size(cases), first + kPerFile);
        messages.clear();
        QByteArray text = "PresetsCMYK =\n{\n";
        for (size_t i = first; i < last; ++i)
            text += "\t\"P" + QByteArray::number(qulonglong(i)) + "\" =\n\t{\n\t\t" + cases[i].key + " = \"" +
                    cases[i].written + "\"\n\t}\n";
        text += "}\n";
        KvPresets store;
        ASSERT_TRUE(store.ReadFromFile(file("numbers.ppf", text), false));
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        const QString message = messages[0];
        // The values not taken are named before the rounded ones (when there are any).
        qsizetype roundedAt = message.indexOf("rounded to whole numbers");
        if (roundedAt < 0)
            roundedAt = message.size();
        store.SetCategory("PresetsCMYK");
        for (size_t i = first; i < last; ++i)
        {
            const auto& c = cases[i];
            const QString line = QStringLiteral("P%1 (CMYK): %2 = \"%3\"").arg(i).arg(c.key, c.written);
            const QString preset = QStringLiteral("P%1").arg(i);
            EXPECT_EQ(store.GetPresetOption(preset, c.key, "(factory)"), c.read ? c.read : "(factory)")
                << c.key << " = " << c.written;
            const qsizetype at = message.indexOf(line + (c.rounded ? " ->" : "\n"));
            const qsizetype atEnd = message.endsWith(line) ? message.size() - line.size() : -1;
            if (!c.read)
                EXPECT_TRUE((at >= 0 ? at : atEnd) >= 0 && (at >= 0 ? at : atEnd) < roundedAt)
                    << line.toStdString() << " in\n" << message.toStdString();
            else if (c.rounded)
                EXPECT_GT(at, roundedAt) << line.toStdString() << " in\n" << message.toStdString();
            else
                EXPECT_TRUE(at < 0 && atEnd < 0) << line.toStdString() << " in\n" << message.toStdString();
        }
    }
}

// With each ink limited on its own the dialog takes a total ink from the sum of the limits to
// the black limit + 300: a preset's total outside that span is named with the total taken
// (more ink than written below the sum), and the dialog takes that total. A total left out or
// refused is the factory preset's (330), named the same way when it lies outside the span.
TEST_F(Presets, TotalInkOutsideTheSpanOfItsInkLimitsIsNamed)
{
    const struct
    {
        const char *total, *limits, *taken; // total: nullptr when left out; taken: nullptr when
                                            // the total is taken as it stands
        bool factory;                       // the factory preset's total stands for it
    } cases[] = {
        {"300", "90 90 90 80 Lock", "350", false},
        {"400", "90 90 90 80 Lock", "380", false},
        {"350", "90 90 90 80 Lock", nullptr, false},
        {"380", "90 90 90 80 Lock", nullptr, false},
        {"300", "100 100 100 80 AutoCMY", nullptr, false},
        {"300", "100 100 100 100 Auto", nullptr, false},
        {nullptr, "90 90 90 90 Lock", "360", true},
        {"80", "90 90 90 80 Lock", "350", true},
        {"abc", "100 100 100 100 Lock", "400", true},
        {nullptr, "80 80 80 80 Lock", nullptr, true},
    };
    QByteArray text = "PresetsCMYK =\n{\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += "\t\"P" + QByteArray::number(qulonglong(i)) + "\" =\n\t{\n" +
                (cases[i].total ? "\t\tInkTotal = \"" + QByteArray(cases[i].total) + "\"\n" : QByteArray()) +
                "\t\tInkMax = \"" + cases[i].limits + "\"\n\t}\n";
    text += "}\n";
    KvPresets& store = KvQtApp::mInstance->mPresets;
    store.Load(file("factory.ppf", kFile));
    messages.clear();
    ASSERT_TRUE(store.ReadFromFile(file("limits.ppf", text), true));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    ASSERT_TRUE(initProfiler(EnginePath()));
    store.SetCategory("PresetsCMYK");
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        const QString line = c.factory ? QStringLiteral("P%1 (CMYK): InkTotal of the factory preset \"330\" -> \"%2\" (InkMax = \"%3\")")
                                             .arg(i)
                                             .arg(c.taken ? c.taken : "", c.limits)
                                       : QStringLiteral("P%1 (CMYK): InkTotal = \"%2\" -> \"%3\" (InkMax = \"%4\")")
                                             .arg(i)
                                             .arg(c.total, c.taken ? c.taken : "", c.limits);
        EXPECT_EQ(messages[0].contains(line), c.taken != nullptr) << messages[0].toStdString();
        // A refused total is named among the values refused too.
        EXPECT_EQ(messages[0].contains(QStringLiteral("P%1 (CMYK):").arg(i)), c.taken != nullptr || (c.factory && c.total))
            << messages[0].toStdString();
        if (!QByteArray(c.limits).endsWith("Lock"))
            continue;
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoLoadPreset(QStringLiteral("P%1").arg(i), 0);
        EXPECT_EQ(dialog.spinBox->value(), QString(c.taken ? c.taken : c.factory ? "330" : c.total).toInt());
    }
}

// Every shipped preset file reads without a word and writes back as it was read.
TEST_F(Presets, FactoryPresetFilesReadWithoutAMessage)
{
    const QDir resources{QString(StageResourcesDir())};
    const QStringList files = resources.entryList({QStringLiteral("*.ppf")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << StageResourcesDir();
    for (const QString& name : files)
    {
        KvPresets store;
        messages.clear();
        ASSERT_TRUE(store.ReadFromFile(resources.filePath(name), false)) << name.toStdString();
        EXPECT_TRUE(messages.isEmpty()) << name.toStdString() << ": " << messages.join('\n').toStdString();
        const QString out = dir.filePath(QStringLiteral("again.ppf"));
        ASSERT_TRUE(store.Save(true, out));
        EXPECT_EQ(readAll(out), readAll(resources.filePath(name))) << name.toStdString();
    }
}

// In the dialog, a preset's numbers written as decimals or padded set their widgets, and a
// channel maximum or a dot limit beyond its box takes the factory preset's setting rather
// than the box's limit.
TEST_F(Presets, TheDialogShowsWholeNumbersAndNoClampedLimits)
{
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    store.Load(file("factory.ppf", "PresetsCMYK =\n{\n\t\"Factory\" =\n\t{\n"
                                   "\t\tDotLimitsShadow = \"100 100 100 100 0\"\n\t\tInkMax = \"100 100 100 100 Auto\"\n"
                                   "\t\tInkTotal = \"300\"\n\t\tMeasurementCorrection = \"0\"\n\t\tObserver = \"0\"\n"
                                   "\t\tReadOnly = \"1\"\n\t}\n}\nPresetsGRAY =\n{\n}\nPresetsRGB =\n{\n}\n"));
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"Hand\" =\n\t{\n\t\tDotLimitsShadow = \"100 100 100 60 1\"\n"
                         "\t\tInkMax = \"90 91 92 250 Lock\"\n\t\tMeasurementCorrection = \" 7\"\n"
                         "\t\tObserver = \"1.0\"\n\t}\n}\n");
    store.Load(dir.filePath("factory.ppf"));
    ASSERT_TRUE(initProfiler(EnginePath()));
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.DoLoadPreset("Hand", 0);
    EXPECT_EQ(dialog.comboBox_5->currentIndex(), 1);
    EXPECT_EQ(dialog.observer, 1);
    EXPECT_TRUE(dialog.prpr_msmtcor_CBX->isChecked());
    EXPECT_EQ(dialog.MeasurementCorrection, "7");
    EXPECT_TRUE(dialog.radioButton_9->isChecked()) << "the factory's automatic black definition";
    EXPECT_EQ(dialog.InkMax, "100 100 100 100 Auto");
    EXPECT_EQ(dialog.spinBox_10->value(), 100);
    EXPECT_TRUE(dialog.radioButton_7->isChecked()) << "the factory's clip";
    EXPECT_EQ(dialog.DotLimitsShadow, "100 100 100 100 0");
    store = saved;
}

// Every key the program reads takes only the values its widget or code can use. A value
// just outside that range and one of the wrong form are named in the file's message, the
// store keeps no value for the key, and the dialog shows exactly what it shows for the
// factory preset. A read-only flag that cannot be read leaves the preset writable (a
// read-only preset is not written to the user's file).
TEST_F(Presets, EveryKeyOutsideItsRangeIsNamedAndTheDialogShowsTheFactoryValue)
{
    QByteArray darkLamp = "Lamp #";
    for (int i = 0; i < 36; ++i)
        darkLamp += " 0";
    const struct
    {
        const char* key;
        QByteArray outside, wrongForm;
    } cases[] = {
        {"InkTotal", "99", "abc"},
        {"InkMax", "100 100 100 101 Lock", "x y z w Lock"},
        {"BlackStart", "91", "-"},
        {"BlackWidth", "101", "1,5"},
        {"BlackGeneration", "-3.02", "banana"},
        {"PerceptualCompression", "Standard 31 50", "Gamut 0"},
        {"BrightenerCorrection", "-1", "0x10"},
        {"MeasurementCorrection", "8", "on"},
        {"MeasurementCorrection", "1", "7 7"},
        {"Illumination", darkLamp, "Daylight"},
        {"Observer", "2", "ten"},
        {"Observer", "-1", "2°"},
        {"Observer", "10", "1 0"},
        {"DotLimitsHighlight", "31 0 0 0 0", "a b c d e"},
        {"DotLimitsShadow", "100 100 100 100 2", "69"},
        {"ReadOnly", "2", "yes"},
        {"Icon", "../cmyk.png", "a/b.png"},
    };
    const QByteArray factory =
        "PresetsCMYK =\n{\n\t\"Factory\" =\n\t{\n\t\tBlackGeneration = \"-2\"\n"
        "\t\tBlackStart = \"20\"\n\t\tBlackWidth = \"80\"\n\t\tBrightenerCorrection = \"10\"\n"
        "\t\tDotLimitsHighlight = \"2 2 2 0 1\"\n\t\tDotLimitsShadow = \"98 98 98 96 0\"\n"
        "\t\tIcon = \"cmyk.png\"\n\t\tIllumination = \"\"\n"
        "\t\tInkMax = \"100 100 100 95 AutoCMY\"\n\t\tInkTotal = \"330\"\n"
        "\t\tMeasurementCorrection = \"7\"\n\t\tObserver = \"1\"\n"
        "\t\tPerceptualCompression = \"Standard 5 40\"\n\t\tReadOnly = \"1\"\n"
        "\t\tSrcProfile = \"\"\n\t}\n}\nPresetsGRAY =\n{\n}\nPresetsRGB =\n{\n}\n";
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    const QString factoryPath = file("factory.ppf", factory);
    store.Load(factoryPath);
    ASSERT_TRUE(initProfiler(EnginePath()));
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    // What the dialog's widgets say, read back as it sends them.
    const auto shown = [&dialog]
    {
        dialog.updateProfilerVars();
        return QStringList{dialog.InkTotal,
                           dialog.InkMax,
                           dialog.BlackStart,
                           dialog.BlackWidth,
                           dialog.BlackGeneration,
                           dialog.PerceptualCompression,
                           dialog.SrcProfile,
                           dialog.BrightenerCorrection,
                           dialog.MeasurementCorrection,
                           dialog.Illumination,
                           QString::number(dialog.observer),
                           dialog.DotLimitsHighlight,
                           dialog.DotLimitsShadow,
                           dialog.Icon};
    };
    dialog.DoLoadPreset("Factory", 0);
    const QStringList factoryShown = shown();
    ASSERT_EQ(dialog.comboBox_5->currentIndex(), 1);
    for (const auto& c : cases)
        for (const QByteArray& written : {c.outside, c.wrongForm})
        {
            SCOPED_TRACE(std::string(c.key) + " = " + written.toStdString());
            orviktest::writeFile(KvPresets::userFilePath(),
                                 "PresetsCMYK =\n{\n\t\"Hand\" =\n\t{\n\t\t" + QByteArray(c.key) +
                                     " = \"" + written + "\"\n\t}\n}\n");
            messages.clear();
            store.Load(factoryPath);
            // A long value is quoted by its start.
            EXPECT_TRUE(
                messages.join('\n').contains(QStringLiteral("Hand (CMYK): %1 = \"%2")
                                                 .arg(c.key, QString::fromUtf8(written.left(30)))))
                << messages.join('\n').toStdString();
            store.SetCategory("PresetsCMYK");
            EXPECT_EQ(store.GetPresetOption("Hand", c.key, "(none)"), "(none)");
            dialog.DoLoadPreset("Hand", 0);
            EXPECT_EQ(shown(), factoryShown);
            EXPECT_EQ(dialog.ReadOnly, "0");
            EXPECT_GE(dialog.comboBox_5->currentIndex(), 0);
        }

    // The ends of each set of codes are values of their own, kept as written.
    for (const auto& [key, value] :
         {std::pair{"Observer", "0"}, std::pair{"Observer", "1"},
          std::pair{"MeasurementCorrection", "0"}, std::pair{"MeasurementCorrection", "7"},
          std::pair{"ReadOnly", "0"}, std::pair{"ReadOnly", "1"}})
    {
        messages.clear();
        KvPresets read;
        ASSERT_TRUE(read.ReadFromText("PresetsCMYK =\n{\n\t\"Hand\" =\n\t{\n\t\t" +
                                          QByteArray(key) + " = \"" + value + "\"\n\t}\n}\n",
                                      false, "codes.ppf"));
        read.SetCategory("PresetsCMYK");
        EXPECT_EQ(read.GetPresetOption("Hand", key, "(none)"), value) << key;
        EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    }

    // The dialog's own setter never leaves the observer box empty, whatever index it is given.
    for (int observer : {2, -1, 10})
    {
        dialog.observer = observer;
        dialog.updateUI();
        EXPECT_EQ(dialog.comboBox_5->currentIndex(), 0) << observer;
        EXPECT_EQ(dialog.observer, 0) << observer;
    }
    store = saved;
}

// Choices the dialog cannot show (a black generation, gamut mapping or illumination it has
// no entry for) and lamps the profiler takes no light from (too large, all zero, negative)
// take the factory preset's value and are named in the file's one message; a preset whose
// gamut mapping reads a source profile that is not there keeps its values and
// is named in that message too.
TEST_F(Presets, ChoicesTheDialogCannotShowAndMissingSourceProfilesAreReported)
{
    const QString there = orviktest::writeFile(dir.filePath("there.icc"), "profile");
    // The engine judges a lamp as the job will use it.
    ASSERT_TRUE(initProfiler(EnginePath()));
    QByteArray lamp = "Lamp #", huge = "Lamp #", zero = "Lamp #", negative = "Lamp #";
    for (int i = 0; i < 36; ++i) {
        lamp += " " + QByteArray::number(50 + i);
        huge += " 1e308";
        zero += " 0";
        negative += " -50";
    }
    const QByteArray text = "PresetsCMYK =\n{\n\t\"Odd\" =\n\t{\n"
                            "\t\tBlackGeneration = \"banana\"\n\t\tIllumination = \"D93\"\n"
                            "\t\tPerceptualCompression = \"SourceProfile 5000\"\n"
                            "\t\tSrcProfile = \"/nonexistent/press.icc\"\n\t}\n"
                            "\t\"Good\" =\n\t{\n\t\tBlackGeneration = \"UCRSmooth\"\n\t\tIllumination = \"D65\"\n"
                            "\t\tPerceptualCompression = \"SourceProfile 40\"\n\t\tSrcProfile = \"" +
                            there.toUtf8() + "\"\n\t}\n"
                            "\t\"Levels\" =\n\t{\n\t\tBlackGeneration = \"-2.5\"\n\t\tIllumination = \"" + lamp +
                            "\"\n\t\tPerceptualCompression = \"Standard -30 100\"\n\t\tSrcProfile = \"/not/used.icc\"\n\t}\n"
                            "\t\"Beyond\" =\n\t{\n\t\tBlackGeneration = \"0\"\n\t\tIllumination = \"Lamp # 1 2\"\n"
                            "\t\tPerceptualCompression = \"Standard 31 50\"\n\t}\n"
                            "\t\"Unnamed\" =\n\t{\n\t\tPerceptualCompression = \"SourceProfile\"\n\t}\n"
                            "\t\"Huge\" =\n\t{\n\t\tIllumination = \"" + huge + "\"\n\t}\n"
                            "\t\"Zero\" =\n\t{\n\t\tIllumination = \"" + zero + "\"\n\t}\n"
                            "\t\"Negative\" =\n\t{\n\t\tIllumination = \"" + negative + "\"\n\t}\n"
                            // The UCR choice is its one word, whole: a text that holds it is none.
                            "\t\"NoUcr\" =\n\t{\n\t\tBlackGeneration = \"NoUCR please\"\n\t}\n"
                            "\t\"UcrFive\" =\n\t{\n\t\tBlackGeneration = \"UCRSmooth 5\"\n\t}\n"
                            "\t\"Lower\" =\n\t{\n\t\tBlackGeneration = \"ucrsmooth\"\n\t}\n"
                            "\t\"Plain\" =\n\t{\n\t\tBlackGeneration = \"UCR\"\n\t}\n"
                            "\t\"Spaced\" =\n\t{\n\t\tBlackGeneration = \" UCRSmooth \"\n\t}\n}\n";
    KvPresets store;
    ASSERT_TRUE(store.ReadFromFile(file("odd.ppf", text), false));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    const QString& m = messages[0];
    for (const char* part : {"Odd (CMYK): BlackGeneration = \"banana\"", "Odd (CMYK): Illumination = \"D93\"",
                             "Odd (CMYK): PerceptualCompression = \"SourceProfile 5000\"", "Beyond (CMYK): BlackGeneration = \"0\"",
                             "Beyond (CMYK): Illumination = \"Lamp # 1 2\"", "Beyond (CMYK): PerceptualCompression = \"Standard 31 50\"",
                             "these presets name a source profile that does not exist", "Odd (CMYK): /nonexistent/press.icc",
                             "Unnamed (CMYK): (none named)", "these illuminations are no light the profiler can compute with",
                             "Huge (CMYK): Illumination = \"Lamp # 1e308", "Zero (CMYK): Illumination = \"Lamp # 0 0",
                             "Negative (CMYK): Illumination = \"Lamp # -50",
                             "NoUcr (CMYK): BlackGeneration = \"NoUCR please\"",
                             "UcrFive (CMYK): BlackGeneration = \"UCRSmooth 5\"",
                             "Lower (CMYK): BlackGeneration = \"ucrsmooth\"", "Plain (CMYK): BlackGeneration = \"UCR\""})
        EXPECT_TRUE(m.contains(part)) << part << "\n" << m.toStdString();
    EXPECT_FALSE(m.contains("Good")) << m.toStdString();
    EXPECT_FALSE(m.contains("Levels")) << m.toStdString();
    EXPECT_FALSE(m.contains("Spaced")) << m.toStdString();
    store.SetCategory("PresetsCMYK");
    for (const char* notUcr : {"NoUcr", "UcrFive", "Lower", "Plain"})
        EXPECT_EQ(store.GetPresetOption(notUcr, "BlackGeneration", "-"), "-") << notUcr;
    EXPECT_TRUE(KvPresets::BlackGenerationIsUcr(store.GetPresetOption("Spaced", "BlackGeneration", "-")));
    EXPECT_EQ(store.GetPresetOption("Odd", "BlackGeneration", "-"), "-") << "the factory's value answers";
    EXPECT_EQ(store.GetPresetOption("Odd", "SrcProfile", "-"), "/nonexistent/press.icc") << "kept";
    EXPECT_EQ(store.GetPresetOption("Good", "Illumination", "-"), "D65");
    EXPECT_EQ(store.GetPresetOption("Levels", "Illumination", "-"), QString::fromLatin1(lamp));
    for (const char* noLight : {"Huge", "Zero", "Negative"})
        EXPECT_EQ(store.GetPresetOption(noLight, "Illumination", "-"), "-") << noLight;
}

// The dialog shows a preset's missing source profile where the user looks, and Create
// waits until another profile or another gamut mapping is chosen.
TEST_F(Presets, TheDialogNamesAMissingSourceProfileBeforeCreate)
{
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    store.Load(file("factory.ppf", kFile));
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"Gone\" =\n\t{\n\t\tPerceptualCompression = \"SourceProfile 40\"\n"
                         "\t\tSrcProfile = \"/nonexistent/press.icc\"\n\t}\n}\n");
    messages.clear();
    store.Load(dir.filePath("factory.ppf"));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains("Gone (CMYK): /nonexistent/press.icc")) << messages[0].toStdString();

    ASSERT_TRUE(initProfiler(EnginePath()));
    // A chart a printer can be characterised from (20 patches).
    const QString chart = file("chart.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L "
                                            "LAB_A LAB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n"
                                            + orviktest::characterisingLines({"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                                                                              "CMYK_K", "LAB_L", "LAB_A", "LAB_B"})
                                            + "END_DATA\n");
    QTableWidget table;
    ResultData job(&table);
    job.files = {chart};
    job.presetName = "Gone";
    Orvik3Profiling dialog(nullptr, &job, 0);
    dialog.show();
    dialog.showPresetSettings(true, false);
    EXPECT_TRUE(dialog.radioButton_12->isChecked());
    EXPECT_TRUE(dialog.reasonLabel->isVisible());
    EXPECT_EQ(dialog.reasonLabel->text(), "The source profile of the gamut mapping does not exist: "
                                          "/nonexistent/press.icc (please choose another one, or another gamut "
                                          "mapping).");
    EXPECT_FALSE(dialog.pushButton->isEnabled());
    EXPECT_FALSE(dialog.pushButton_4->isEnabled());

    // Another source profile, chosen with the dialog's button: a file that is no profile and
    // a device link are refused with their reason, as a reference profile is; a profile of
    // a device serves.
    const QString text = orviktest::writeFile(dir.filePath("notaprofile.icc"), "p\n");
    const QString cut = orviktest::writeFile(dir.filePath("cut.icc"), readAll(QTestData("icc/Gray.icc")).left(200));
    const QString link = dir.filePath("link.icc");
    cmsHPROFILE limit = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
    ASSERT_NE(limit, nullptr);
    ASSERT_TRUE(cmsSaveProfileToFile(limit, QFile::encodeName(link).constData()));
    cmsCloseProfile(limit);
    const QString there = dir.filePath("there.icc");
    ASSERT_TRUE(QFile::copy(QTestData("icc/Gray.icc"), there));
    const char kChoose[] = " (please choose another one, or another gamut mapping).";
    const struct
    {
        QString file, reason;
    } sources[] = {
        {text, "The source profile of the gamut mapping is no readable ICC profile: " + text + kChoose},
        {cut, "The source profile of the gamut mapping is no readable ICC profile: " + cut + kChoose},
        {link, "The source profile of the gamut mapping describes no device's colours (a device link): " + link +
                   kChoose},
        {there, ""},
    };
    const auto previousHook = FileDialogs::hook;
    for (const auto& c : sources)
    {
        SCOPED_TRACE(c.file.toStdString());
        FileDialogs::hook = [&](FileDialogs::Kind, const QString&, const QString&, const QString&) {
            return QStringList{c.file};
        };
        dialog.toolButton_5->click();
        EXPECT_EQ(dialog.lineEdit->text(), c.file);
        EXPECT_EQ(dialog.reasonLabel->isVisible(), !c.reason.isEmpty());
        if (!c.reason.isEmpty())
            EXPECT_EQ(dialog.reasonLabel->text(), c.reason);
        EXPECT_EQ(dialog.pushButton->isEnabled(), c.reason.isEmpty());
        EXPECT_EQ(dialog.pushButton_4->isEnabled(), c.reason.isEmpty());
        EXPECT_EQ(dialog.missingSourceProfile(), c.reason);
    }
    FileDialogs::hook = previousHook;
    // The same file made another: the answer follows the file.
    ASSERT_TRUE(QFile::remove(there));
    orviktest::writeFile(there, "no profile any more");
    EXPECT_EQ(dialog.missingSourceProfile(),
              "The source profile of the gamut mapping is no readable ICC profile: " + there + kChoose);
    ASSERT_TRUE(QFile::remove(there));
    ASSERT_TRUE(QFile::copy(QTestData("icc/Gray.icc"), there));
    EXPECT_EQ(dialog.missingSourceProfile(), "");
    // The other gamut mapping needs no profile either.
    dialog.lineEdit->setText(dir.filePath("gone.icc"));
    dialog.radioButton_13->click();
    EXPECT_FALSE(dialog.reasonLabel->isVisible()) << dialog.reasonLabel->text().toStdString();
    EXPECT_TRUE(dialog.pushButton->isEnabled());
    store = saved;
}

// Two programs on one preset file: a save takes in what the other program saved since
// this one read the file, so no saved preset is lost. A preset changed on both sides keeps
// this program's values under its name and the other's under a new one, with a word.
TEST_F(Presets, TwoProgramsOnOneFileLoseNoPreset)
{
    const QString factory = file("factory.ppf", kFile);
    KvPresets first, second;
    first.Load(factory);
    second.Load(factory);
    const auto set = [](KvPresets& store, const char* name, const char* inkTotal) {
        store.SetCategory("PresetsCMYK");
        store.SetSelection(name);
        store.SetOption("InkTotal", inkTotal);
        ASSERT_TRUE(store.Save(false, ""));
    };
    set(first, "Mine", "300");
    set(second, "Theirs", "280");
    QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"Mine\"")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"Theirs\""));
    EXPECT_EQ(second.GetPresetOption("Mine", "InkTotal", ""), "300");

    // Changed there only: the other program's values are taken.
    set(second, "Theirs", "290");
    ASSERT_TRUE(first.Save(false, ""));
    first.SetCategory("PresetsCMYK");
    EXPECT_EQ(first.GetPresetOption("Theirs", "InkTotal", ""), "290");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // Changed on both sides.
    ASSERT_TRUE(second.Save(false, ""));
    set(first, "Mine", "310");
    set(second, "Mine", "320");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Mine -> Mine_new_01")) << messages[0].toStdString();
    EXPECT_EQ(second.GetPresetOption("Mine", "InkTotal", ""), "320");
    EXPECT_EQ(second.GetPresetOption("Mine_new_01", "InkTotal", ""), "310");
    user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"Mine_new_01\" =\n\t{\n\t\tInkTotal = \"310\"")) << user.toStdString();

    // Deleted here and unchanged there: it stays deleted.
    messages.clear();
    second.SetCategory("PresetsCMYK");
    second.SetSelection("Theirs");
    second.RmvSelection();
    ASSERT_TRUE(second.Save(false, ""));
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("\"Theirs\""));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A preset deleted or renamed by the other program stays gone here when it is unchanged
// here since the file was last read or written; one changed here is kept.
TEST_F(Presets, PresetDeletedOrRenamedByTheOtherProgramStaysGone)
{
    const QString factory = file("factory.ppf", kFile);
    KvPresets first, second;
    first.Load(factory);
    second.Load(factory);
    const auto set = [](KvPresets& store, const char* name, const char* inkTotal) {
        store.SetCategory("PresetsCMYK");
        store.SetSelection(name);
        store.SetOption("InkTotal", inkTotal);
        ASSERT_TRUE(store.Save(false, ""));
    };
    const auto remove = [](KvPresets& store, const char* name) {
        store.SetCategory("PresetsCMYK");
        store.SetSelection(name);
        store.RmvSelection(false);
    };
    set(first, "Gone", "300");
    set(first, "Old", "280");
    set(first, "Kept", "250");
    ASSERT_TRUE(second.Save(false, ""));
    ASSERT_TRUE(first.Save(false, ""));
    // The other program deletes two presets, one of them to make it anew under another name.
    remove(second, "Gone");
    remove(second, "Old");
    remove(second, "Kept");
    set(second, "New", "280");
    // Here "Kept" was changed in the meantime.
    set(first, "Kept", "260");
    const QStringList names = first.GetPresetList("PresetsCMYK");
    EXPECT_FALSE(names.contains("Gone")) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains("Old")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("New")) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains("Kept")) << names.join(',').toStdString();
    first.SetCategory("PresetsCMYK");
    EXPECT_EQ(first.GetPresetOption("Kept", "InkTotal", ""), "260");
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_FALSE(user.contains("\"Gone\"")) << user.toStdString();
    EXPECT_FALSE(user.contains("\"Old\"")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"Kept\" =\n\t{\n\t\tInkTotal = \"260\"")) << user.toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// "Save preset" twice in quick succession, the second begun from a timer of the window
// while the first waits for its worker: both land in the user's file and in the store, in
// order, and the store knows the file it last wrote. A save that cannot be written then
// leaves the earlier file as it was and says so.
TEST_F(Presets, SavesBegunWhileOneIsWritingLandInOrder)
{
    static QSemaphore* secondBegun = nullptr;
    static std::atomic<int> writes{0};
    QSemaphore begun;
    secondBegun = &begun;
    writes = 0;
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    store.Load(file("factory.ppf", kFile));
    messages.clear();
    KvPresets::fileHook = [](const QString& path) {
        // The first write of the user's file waits until the second save has begun.
        if (path == KvPresets::userFilePath() && writes++ == 0)
            secondBegun->tryAcquire(1, 60000);
    };
    int answers[2] = {-1, -1};
    {
        Orvik3Profiling first(nullptr, nullptr, 0);
        Orvik3Profiling second(nullptr, nullptr, 0);
        first.spinBox_3->setValue(11);
        second.spinBox_3->setValue(22);
        QTimer::singleShot(0, [&] {
            begun.release();
            answers[1] = second.DoSavePreset("Second", true);
        });
        answers[0] = first.DoSavePreset("First", true);
        QCoreApplication::processEvents();
    }
    KvPresets::fileHook = nullptr;
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_GE(writes, 2);
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"First\"")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"Second\"")) << user.toStdString();
    store.SetCategory("PresetsCMYK");
    EXPECT_EQ(store.GetPresetOption("First", "BlackStart", ""), "11");
    EXPECT_EQ(store.GetPresetOption("Second", "BlackStart", ""), "22");
    EXPECT_TRUE(store.GetPresetList("PresetsCMYK").contains("Second"));
    // The store knows the file as it is: saving again merges nothing and writes the same.
    ASSERT_TRUE(store.Save(false, QString()));
    EXPECT_EQ(readAll(KvPresets::userFilePath()), user);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // A third save whose folder takes no file: told "not saved", the file stays as it was.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    const QString userPath = KvPresets::userFilePath();
    qputenv("XDG_CONFIG_HOME", "/sys");
    int third = -1;
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        third = dialog.DoSavePreset("Third", true);
    }
    qputenv("XDG_CONFIG_HOME", config);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(readAll(userPath), user);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Presets not saved: ")) << messages[0].toStdString();
    store = saved;
}

// A folder no one may write in (sysfs refuses even root): the save says so, naming the
// folder, not that another program kept the lock; "Save preset" is not told it was saved.
TEST_F(Presets, SaveToAFolderWithoutPermissionSaysSo)
{
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    store.Load(file("factory.ppf", kFile));
    messages.clear();
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/sys");
    int answer = -1;
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        answer = dialog.DoSavePreset("Quick", true);
    }
    const QString path = KvPresets::userFilePath();
    qputenv("XDG_CONFIG_HOME", config);
    store = saved;
    EXPECT_TRUE(path.startsWith("/sys/")) << path.toStdString();
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], "Presets not saved: The presets could not be written to " + path +
                               ": no permission to write in the folder /sys");
}

// Two programs saving at one moment: the read, merge and write of the user's file happen
// while this program holds the lock beside the file, so the other waits for it.
TEST_F(Presets, SaveHoldsTheLockBesideTheUserFile)
{
    static QStringList* locked = nullptr;
    QStringList seen;
    locked = &seen;
    KvPresets::fileHook = [](const QString& path) {
        if (!path.endsWith(".ppf"))
            return;
        QLockFile other(path + ".lock");
        locked->append(other.tryLock(0) ? "free" : "held");
    };
    KvPresets store;
    store.Load(file("factory.ppf", kFile));
    store.SetCategory("PresetsCMYK");
    store.SetSelection("Mine");
    store.SetOption("InkTotal", "300");
    seen.clear();
    const bool saved = store.Save(false, "");
    const bool savedInBackground = store.SaveInBackground(false, "");
    KvPresets::fileHook = nullptr;
    EXPECT_TRUE(saved);
    EXPECT_TRUE(savedInBackground);
    EXPECT_EQ(seen, QStringList({"held", "held"}));
    EXPECT_FALSE(QFile::exists(KvPresets::userFilePath() + ".lock"));
}

// The user's file damaged on disk while the program runs (a brace left out by a hand
// edit): the next save keeps it aside, as a load does, tells the user, and then writes.
TEST_F(Presets, UserFileDamagedWhileRunningIsKeptAsideAtTheNextSave)
{
    const QString user = KvPresets::userFilePath();
    QFile::remove(user + ".damaged");
    KvPresets store;
    store.Load(file("factory.ppf", kFile));
    store.SetCategory("PresetsCMYK");
    store.SetSelection("Mine");
    store.SetOption("InkTotal", "300");
    ASSERT_TRUE(store.Save(false, ""));
    const QByteArray damaged = "PresetsCMYK =\n{\n\t\"Mine\" =\n\t{\n\t\tInkTotal = \"300\"\n}\n";
    orviktest::writeFile(user, damaged);
    messages.clear();
    store.SetOption("InkTotal", "310");
    ASSERT_TRUE(store.Save(false, ""));
    EXPECT_EQ(readAll(user + ".damaged"), damaged);
    EXPECT_TRUE(readAll(user).contains("\"Mine\" =\n\t{\n\t\tInkTotal = \"310\"")) << readAll(user).toStdString();
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Damaged preset file: ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(user + ".damaged")) << messages[0].toStdString();
    QFile::remove(user + ".damaged");
}

// No preset file is read or written on the window's thread: the profiling dialog's "Save
// preset" and the program store's load and save go to a worker.
TEST_F(Presets, SavesAndLoadsLeaveTheWindowsThread)
{
    static QStringList* seen = nullptr;
    QStringList calls;
    seen = &calls;
    KvPresets::fileHook = [](const QString& path) {
        const bool worker = QThread::currentThread() != QCoreApplication::instance()->thread();
        seen->append(QFileInfo(path).fileName() + (worker ? "" : " on the window's thread"));
    };
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const KvPresets saved = store;
    store.Load(file("factory.ppf", kFile));
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        EXPECT_EQ(dialog.DoSavePreset("Quick", true), 1);
    }
    store.Save(false, QString());
    KvPresets::fileHook = nullptr;
    const QString user = QFileInfo(KvPresets::userFilePath()).fileName();
    // The preset files, without the settings file that takes the preset orders.
    const QStringList presetFiles = calls.filter(".ppf");
    ASSERT_GE(presetFiles.size(), 3) << calls.join('\n').toStdString();
    EXPECT_EQ(presetFiles.mid(0, 3), QStringList({"factory.ppf", user, user})) << calls.join('\n').toStdString();
    EXPECT_TRUE(calls.filter("on the window's thread").isEmpty()) << calls.join('\n').toStdString();
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"Quick\""));
    store = saved;
}

TEST(PresetHelpers, CategoriesAndWords)
{
    EXPECT_EQ(KvPresets::getColorSpaceByCategory("PresetsGRAY"), 2);
    EXPECT_EQ(KvPresets::getColorSpaceByCategory("PresetsCMYK"), 0);
    EXPECT_EQ(KvPresets::getCategoryByColorSpace(2), "PresetsGRAY");
    EXPECT_EQ(KvPresets::getCategoryByColorSpace(3), "");
    EXPECT_EQ(KvPresets::getColorSpaceByCategory("PresetsRGB"), 1);
    EXPECT_EQ(KvPresets::getColorSpaceByCategory("presetscmyk"), -1);
    EXPECT_EQ(CountWords("", " "), 1);
    EXPECT_EQ(CountWords("400 ", " "), 2);
    EXPECT_EQ(ReadWord("a  c", 1, " "), "");
    EXPECT_EQ(ReadWord("a  c", 2, " "), "c");
    EXPECT_EQ(ReadWord("a  c", 3, " "), "");
    EXPECT_EQ(ReadWord("a  c", -1, " "), "");
}

} // namespace

} // namespace file_PresetsTest
