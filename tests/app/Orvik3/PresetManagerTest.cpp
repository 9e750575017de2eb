// The preset editor and the preset manager on the program's store: adding, saving,
// deleting, importing and exporting presets, with the real engine bound.
#include "OrvikTestSupport.h"

#include "KvGlobalData.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3EditPreset.h"
#include "Orvik3Main.h"
#include "OrvikStartup.h"
#include "Orvik3Presets.h"
#include "Orvik3Profiling.h"
#include "ResultData.h"
#include "QtDialogs/SupportDialog.h"
#include "Vtro.h"
#include "VtroFramework.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include "support/TestPathsQt.h"

namespace file_PresetManagerTest
{

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kFactory = "PresetsCMYK =\n{\n"
                            "\t\"Fixed\" =\n\t{\n\t\tInkTotal = \"330\"\n\t\tReadOnly = \"1\"\n\t}\n"
                            "}\n"
                            "PresetsGRAY =\n{\n\t\"Ramp\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n"
                            "PresetsRGB =\n{\n}\n";
const QByteArray kUser = "PresetsCMYK =\n{\n"
                         "\t\"Alpha\" =\n\t{\n\t\tInkTotal = \"300 Reduce -30\"\n\t\tReadOnly = \"0\"\n\t}\n"
                         "\t\"Beta\" =\n\t{\n\t\tInkTotal = \"280\"\n\t\tReadOnly = \"0\"\n\t}\n"
                         "}\n";

// A program store read from a small factory file and a user file, with the messages and
// the dialogs answered by the test; the program's store, orders and user file are put
// back afterwards.
class PresetManager : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        ASSERT_TRUE(dir.isValid());
        app = KvQtApp::mInstance;
        savedStore = app->mPresets;
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = app->mPresetOrder[g];
        savedFactory = KvGlobalData::mDataMap.value("KvPresetFileName");
        savedUser = readAll(KvPresets::userFilePath());
        hadUser = QFile::exists(KvPresets::userFilePath());
        QFile::remove(KvPresets::userFilePath());

        messages.clear();
        KvPresets::messageHandler = [](const QString& title, const QString& text) { messages << title + ": " + text; };
        Orvik3Profiling::messageHook = [](const QString& title, const QString& text, int, bool, bool) {
            messages << title + ": " + text;
            return 1;
        };
        editorRun = nullptr;
        Orvik3EditPreset::execEditorHook = [](Orvik3Presets* editor) {
            return editorRun ? editorRun(editor) : 0;
        };
        Orvik3EditPreset::openFileHook = [](const QString&, const QString&, const QString&) { return chosen; };
        Orvik3EditPreset::saveFileHook = [](const QString&, const QString& proposed, const QString&) {
            proposedPath = proposed;
            return chosen;
        };

        const QString factory = orviktest::writeFile(dir.filePath("factory.ppf"), kFactory);
        KvGlobalData::mDataMap["KvPresetFileName"] = factory;
        orviktest::writeFile(KvPresets::userFilePath(), kUser);
        for (int g = 0; g < 3; ++g)
            app->mPresetOrder[g].clear();
        app->mPresets.Load(factory);
    }
    void TearDown() override
    {
        Orvik3EditPreset::execEditorHook = nullptr;
        Orvik3EditPreset::openFileHook = nullptr;
        Orvik3EditPreset::saveFileHook = nullptr;
        Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
        KvPresets::messageHandler = orviktest::logPresetMessage;
        app->mPresets = savedStore;
        for (int g = 0; g < 3; ++g)
            app->mPresetOrder[g] = savedOrder[g];
        KvGlobalData::mDataMap["KvPresetFileName"] = savedFactory;
        QFile::remove(KvPresets::userFilePath());
        if (hadUser)
            orviktest::writeFile(KvPresets::userFilePath(), savedUser);
    }

    static QStringList tableNames(Orvik3EditPreset& manager)
    {
        QStringList names;
        const auto* table = manager.form().tableWidget_presets;
        for (int r = 0; r < table->rowCount(); ++r)
            names << (table->item(r, 0) ? table->item(r, 0)->text() : QString());
        return names;
    }

    static void saveShot(QWidget& widget, const char* name)
    {
        QDir().mkpath(TestShotsDir());
        widget.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().toImage().save(QString(TestShotsDir()) + "/" + name));
    }

    KvQtApp* app = nullptr;
    KvPresets savedStore;
    QStringList savedOrder[3];
    QString savedFactory;
    QByteArray savedUser;
    bool hadUser = false;
    QTemporaryDir dir;

    static QStringList messages;
    static QString chosen;
    static QString proposedPath;
    static std::function<int(Orvik3Presets*)> editorRun;
};
QStringList PresetManager::messages;
QString PresetManager::chosen;
QString PresetManager::proposedPath;
std::function<int(Orvik3Presets*)> PresetManager::editorRun;

TEST_F(PresetManager, EditorSavesANamedPresetAndGrayEditorIsOnlyANameRow)
{
    Orvik3Presets gray(nullptr, 2);
    EXPECT_EQ(gray.minimumHeight(), 145);
    EXPECT_EQ(gray.maximumHeight(), 145);
    EXPECT_TRUE(gray.tabWidget->isHidden());
    EXPECT_TRUE(gray.widgetCont->isHidden());

    Orvik3Presets editor(nullptr, 0);
    EXPECT_EQ(editor.windowTitle(), "Presets");
    EXPECT_EQ(editor.pushButton_2->text(), "Save");
    EXPECT_TRUE(editor.radioButton_9->isChecked());
    EXPECT_FALSE(editor.pushButton_2->isEnabled()) << "no name yet";
    editor.spinBox_3->setValue(editor.spinBox_3->value() + 1);
    EXPECT_FALSE(editor.pushButton_2->isEnabled()) << "a change without a name";
    QTest::keyClicks(editor.mLineEdit_3, "Gamma");
    EXPECT_TRUE(editor.pushButton_2->isEnabled());
    editor.mLineEdit_3->clear();
    EXPECT_TRUE(editor.pushButton_2->isEnabled()) << "erasing the name leaves Save enabled";
    saveShot(editor, "PresetEditor.png");

    editor.setPresetName(QStringLiteral("Gamma"));
    EXPECT_EQ(editor.getPresetName(), "Gamma");
    editor.pushButton_2->click();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(app->mPresetOrder[0].last(), "Gamma");
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"Gamma\""));

    // Close rejects without saving; a read-only name is refused and the editor accepted
    // (the preset is left as it was).
    Orvik3Presets second(nullptr, 0);
    second.setPresetName(QStringLiteral("Fixed"));
    second.pushButton_5->click();
    EXPECT_EQ(second.result(), QDialog::Rejected);
    second.DoSavePreset(1, true);
    EXPECT_EQ(second.result(), QDialog::Accepted);
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("Fixed", "InkTotal", ""), "330");
}

// A name typed into the preset editor that looks like a taken one (an invisible character
// more, a no-break space at its end, its letters decomposed) is that preset, as a preset
// file's names are: the user is asked to overwrite it, or told it is read-only, and no
// second button of the same look is made. A visible mark keeps names apart.
TEST_F(PresetManager, EditorTakesALookAlikeNameForThePresetItLooksLike)
{
    const auto save = [&](const QString& typed, int ink) {
        Orvik3Presets editor(nullptr, 0);
        // As pasted: the test's key clicks take only ASCII.
        editor.mLineEdit_3->insert(typed);
        editor.spinBox->setValue(ink);
        editor.spinBox_21->setValue(ink);
        messages.clear();
        editor.pushButton_2->click();
        return messages.join('\n');
    };
    ASSERT_TRUE(save(QString::fromUtf8("M\xc3\xbcller"), 310).isEmpty());
    const struct
    {
        const char* typed;
        const char* shown;  // the taken name the message names
        int ink;
        bool readOnly;
    } cases[] = {
        {"Beta\xe2\x80\x8b", "Beta", 301, false},             // zero-width space after
        {"Be\xe2\x81\xa0ta\xc2\xa0", "Beta", 302, false},     // word joiner inside, NBSP after
        {"Mu\xcc\x88ller", "M\xc3\xbcller", 303, false},      // decomposed
        {"Fixed\xef\xbb\xbf", "Fixed", 304, true},            // byte-order mark after
    };
    for (const auto& c : cases) {
        const QString said = save(QString::fromUtf8(c.typed), c.ink);
        const QString expected = (c.readOnly ? QStringLiteral("Preset '%1' is set to read only")
                                             : QStringLiteral("Preset '%1' already exist. Overwrite preset?"))
                                     .arg(QString::fromUtf8(c.shown));
        EXPECT_TRUE(said.contains(expected)) << c.typed << ": " << said.toStdString();
    }
    ASSERT_TRUE(save(QString::fromUtf8("B\xc3\xa9ta"), 305).isEmpty());

    app->mPresets.SetCategory("PresetsCMYK");
    const QStringList names = app->mPresets.GetPresetList("PresetsCMYK");
    EXPECT_EQ(names, QStringList({"Fixed", "Alpha", "Beta", QString::fromUtf8("M\xc3\xbcller"),
                                  QString::fromUtf8("B\xc3\xa9ta")}));
    EXPECT_EQ(app->mPresetOrder[0].count("Beta"), app->mPresetOrder[0].contains("Beta") ? 1 : 0);
    for (const QString& name : app->mPresetOrder[0])
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    EXPECT_EQ(app->mPresets.GetPresetOption("Beta", "InkTotal", "").section(' ', 0, 0), "302");
    EXPECT_EQ(app->mPresets.GetPresetOption(QString::fromUtf8("M\xc3\xbcller"), "InkTotal", "").section(' ', 0, 0),
              "303");
    EXPECT_EQ(app->mPresets.GetPresetOption("Fixed", "InkTotal", ""), "330");
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("\xe2\x80\x8b"));
}

TEST_F(PresetManager, ButtonsFollowTheSelectionAndRowsMoveInTheOrder)
{
    Orvik3EditPreset manager(nullptr, 0);
    const auto& f = manager.form();
    EXPECT_EQ(tableNames(manager), QStringList({"Fixed", "Alpha", "Beta"}));
    for (QToolButton* b : {f.toolButton_2, f.toolButton_3, f.toolButton_7, f.toolButton_5, f.toolButton_6})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(f.toolButton->isEnabled());
    EXPECT_TRUE(f.toolButton_4->isEnabled());

    f.tableWidget_presets->setCurrentCell(0, 0);
    EXPECT_TRUE(f.toolButton_2->isEnabled());
    f.tableWidget_presets->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 0), true);
    EXPECT_FALSE(f.toolButton_2->isEnabled());
    EXPECT_FALSE(f.toolButton_5->isEnabled());
    EXPECT_TRUE(f.toolButton_7->isEnabled());

    f.tableWidget_presets->clearSelection();
    f.tableWidget_presets->setCurrentCell(0, 0);
    manager.DoMoveUp(); // first row up: nothing
    EXPECT_EQ(tableNames(manager), QStringList({"Fixed", "Alpha", "Beta"}));
    manager.DoMoveDown();
    EXPECT_EQ(tableNames(manager), QStringList({"Alpha", "Fixed", "Beta"}));
    EXPECT_EQ(app->mPresetOrder[0], QStringList({"Alpha", "Fixed", "Beta"}));
    f.tableWidget_presets->setCurrentCell(2, 0);
    manager.DoMoveDown(); // last row down: nothing
    manager.updateTable();
    EXPECT_EQ(tableNames(manager), QStringList({"Alpha", "Fixed", "Beta"}));
    saveShot(manager, "PresetManager.png");
}

// After adding or editing a preset only the rows that changed change: the others keep their
// items, the selection and the scroll position stay, and the table reads as one built
// whole from the store.
TEST_F(PresetManager, AddAndEditChangeOnlyTheirRows)
{
    QByteArray many = "PresetsCMYK =\n{\n";
    for (int i = 0; i < 60; ++i)
        many += "\t\"P" + QByteArray::number(i) + "\" =\n\t{\n\t\tInkTotal = \"300\"\n\t\tReadOnly = \"0\"\n\t}\n";
    orviktest::writeFile(KvPresets::userFilePath(), many + "}\n");
    app->mPresetOrder[0].clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));

    Orvik3EditPreset manager(nullptr, 0);
    manager.resize(300, 200);
    manager.show();
    QCoreApplication::processEvents();
    auto* table = manager.form().tableWidget_presets;
    const auto items = [table] {
        QList<const QTableWidgetItem*> list;
        for (int r = 0; r < table->rowCount(); ++r)
            list << table->item(r, 0);
        return list;
    };
    const auto headers = [](QTableWidget* t) {
        QStringList list;
        for (int r = 0; r < t->rowCount(); ++r)
            list << (t->verticalHeaderItem(r) ? t->verticalHeaderItem(r)->text() : QString());
        return list;
    };
    const auto asBuiltWhole = [&] {
        Orvik3EditPreset fresh(nullptr, 0);
        EXPECT_EQ(tableNames(manager), tableNames(fresh));
        EXPECT_EQ(headers(table), headers(fresh.form().tableWidget_presets));
    };
    table->setCurrentCell(30, 0);
    table->scrollToItem(table->item(30, 0), QAbstractItemView::PositionAtCenter);
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The rows of `before` whose item is not the one there now.
    const auto replaced = [&](const QList<const QTableWidgetItem*>& before) {
        const QList<const QTableWidgetItem*> after = items();
        QList<int> rows;
        for (int r = 0; r < int(before.size()); ++r)
            if (after.value(r) != before[r])
                rows << r;
        return rows;
    };
    const auto kept = [&](const QList<const QTableWidgetItem*>& before) {
        EXPECT_EQ(replaced(before), QList<int>());
        EXPECT_EQ(table->currentRow(), 30);
        EXPECT_EQ(table->selectedItems(), QList<QTableWidgetItem*>{table->item(30, 0)});
        EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
        asBuiltWhole();
    };

    // Added: one row more at the end.
    QList<const QTableWidgetItem*> before = items();
    editorRun = [](Orvik3Presets* editor) {
        editor->setPresetName("Added");
        editor->pushButton_2->click();
        return editor->result();
    };
    manager.DoAddPreset();
    EXPECT_EQ(tableNames(manager).last(), "Added");
    EXPECT_EQ(table->rowCount(), before.size() + 1);
    kept(before);

    // The selected preset (row 30, P29) edited and saved under its name: no row changes;
    // saved under another name: one row more at the end.
    before = items();
    editorRun = [](Orvik3Presets* editor) {
        editor->spinBox_3->setValue(editor->spinBox_3->value() + 2);
        editor->pushButton_2->click();
        return editor->result();
    };
    manager.DoEditPreset();
    EXPECT_EQ(table->rowCount(), before.size());
    kept(before);
    editorRun = [](Orvik3Presets* editor) {
        editor->setPresetName("P29 copy");
        editor->pushButton_2->click();
        return editor->result();
    };
    manager.DoEditPreset();
    EXPECT_EQ(tableNames(manager).last(), "P29 copy");
    kept(before);

    // A store changed in the middle (a name gone, one renamed): that row goes, the renamed
    // one keeps its item with the new name.
    before = items();
    QStringList& order = app->mPresetOrder[0];
    QStringList list = app->mPresets.GetPresetList("PresetsCMYK");
    order.removeOne("P5");
    list.removeOne("P5");
    order[order.indexOf("P9")] = "P9 renamed";
    list[list.indexOf("P9")] = "P9 renamed";
    app->mPresets.SetPresetList("PresetsCMYK", list);
    manager.refreshTable();
    before.removeAt(6); // Fixed, P0 ... P4, then P5; P9 is then row 9
    EXPECT_EQ(table->rowCount(), before.size());
    EXPECT_EQ(replaced(before), QList<int>());
    EXPECT_EQ(table->item(9, 0)->text(), "P9 renamed");
    EXPECT_EQ(table->currentRow(), 29) << "the selected row moved up with the one removed";
    asBuiltWhole();
}

TEST_F(PresetManager, GeometryIsRestoredOnlyFromFourNumbers)
{
    QSettings* s = app->GetPreferences();
    s->setValue("EditPresetsWindowGeometry", "10,20,300");
    {
        Orvik3EditPreset manager(nullptr, 1);
        EXPECT_EQ(manager.size(), QSize(334, 326));
    }
    EXPECT_EQ(s->value("EditPresetsWindowGeometry").toString().split(',').size(), 4);
    s->setValue("EditPresetsWindowGeometry", "10,20,300,290");
    {
        Orvik3EditPreset manager(nullptr, 1);
        EXPECT_EQ(manager.geometry(), QRect(10, 20, 300, 290));
    }
    s->remove("EditPresetsWindowGeometry");
}

TEST_F(PresetManager, ExportWritesOneCategoryWithoutReadOnlyLines)
{
    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;

    chosen.clear();
    manager.DoExportPresets();
    EXPECT_EQ(messages, QStringList({"Export presets: No presets selected!"}));

    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 0), true);
    table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 0), true);
    chosen = dir.filePath("out.PPF");
    manager.DoExportPresets();
    EXPECT_EQ(proposedPath, QDir::homePath() + "/Beta.ppf");
    const QByteArray text = readAll(dir.filePath("out.PPF.ppf"));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("ReadOnly"));
    EXPECT_TRUE(text.startsWith("PresetsCMYK =\n{\n\t\"Fixed\""));
    EXPECT_TRUE(text.contains("\"Beta\""));
    EXPECT_FALSE(text.contains("Alpha"));
    EXPECT_FALSE(text.contains("PresetsGRAY")) << text.toStdString();

    chosen = dir.filePath("plain");
    manager.DoExportPresets();
    EXPECT_TRUE(QFile::exists(dir.filePath("plain.ppf")));
}

// An export chosen onto the program's own preset file, by its name or through a link, is
// refused with a message: the store's file keeps every preset.
TEST_F(PresetManager, ExportOntoTheProgramsOwnPresetFileIsRefused)
{
    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;
    table->setRangeSelected(QTableWidgetSelectionRange(2, 0, 2, 0), true);
    const QString link = dir.filePath("link.ppf");
    ASSERT_TRUE(QFile::link(KvPresets::userFilePath(), link));
    for (const QString& target : {KvPresets::userFilePath(), link}) {
        SCOPED_TRACE(target.toStdString());
        messages.clear();
        chosen = target;
        manager.DoExportPresets();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Presets not exported: " + QDir::toNativeSeparators(target) +
                                           " is the preset file of this program"))
            << messages[0].toStdString();
        EXPECT_EQ(readAll(KvPresets::userFilePath()), kUser);
    }
    EXPECT_TRUE(app->mPresets.Save(false, QString()));
    const QByteArray after = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(after.contains("\"Alpha\"") && after.contains("\"Beta\"")) << after.toStdString();
}

// A preset named with a slash is proposed as one file in the user's folder, never in a
// folder of its name or in the program's own folder.
TEST_F(PresetManager, ExportOfANameWithASlashProposesAFileInTheUsersFolder)
{
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"Coated/Web\" =\n\t{\n\t\tInkTotal = \"300\"\n\t\tReadOnly = \"0\"\n\t}\n}\n");
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    QSettings* s = app->GetPreferences();
    s->setValue("PresetsLastDir", QCoreApplication::applicationDirPath());
    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;
    int row = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0) && table->item(r, 0)->text() == "Coated/Web")
            row = r;
    ASSERT_GE(row, 0);
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 0), true);
    chosen.clear();
    manager.DoExportPresets();
    EXPECT_EQ(proposedPath, QDir::homePath() + "/Coated_Web.ppf");
    s->remove("PresetsLastDir");
}

TEST_F(PresetManager, DeleteRefusesReadOnlyAndRemovesOthersEverywhere)
{
    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;
    table->setCurrentCell(0, 0);
    manager.DoDelPreset();
    EXPECT_EQ(messages, QStringList({"Delete entry: This entry is marked as 'read only' and could not be deleted."}));
    EXPECT_EQ(tableNames(manager), QStringList({"Fixed", "Alpha", "Beta"}));

    table->setCurrentCell(1, 0);
    manager.DoDelPreset();
    manager.updateTable();
    EXPECT_EQ(tableNames(manager), QStringList({"Fixed", "Beta"}));
    EXPECT_EQ(app->mPresetOrder[0], QStringList({"Fixed", "Beta"}));
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"Beta\""));
    EXPECT_FALSE(user.contains("Alpha"));
}

TEST_F(PresetManager, ImportRenamesClashesAndRestoresProfileSettings)
{
    Orvik3EditPreset manager(nullptr, 0);
    chosen = orviktest::writeFile(dir.filePath("in/more.ppf"),
                                  "PresetsCMYK =\n{\n\t\"Alpha\" =\n\t{\n\t\tInkTotal = \"260\"\n\t}\n}\n");
    manager.DoLoadPreset();
    ASSERT_EQ(tableNames(manager), QStringList({"Fixed", "Alpha", "Beta", "Alpha_new_01"}));
    EXPECT_EQ(messages.size(), 1) << "the rename message";
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_TRUE(app->mPresets.GetPresetOption("Alpha_new_01", "InkTotal", "").startsWith("260"));
    EXPECT_EQ(app->mPresets.GetPresetOption("Fixed", "ReadOnly", ""), "1");
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("Alpha_new_01"));
    EXPECT_EQ(KvQtApp::mInstance->GetPreferences()->value("PresetsLastDir").toString(), dir.filePath("in"));

    // A profile whose settings text the program wrote: the editor opens with them.
    auto profile = [&](const QByteArray& text, const char* name) {
        QByteArray file(128, '\0');
        file.replace(36, 4, "acsp");
        auto be32 = [](quint32 v) {
            QByteArray b(4, '\0');
            for (int i = 0; i < 4; ++i)
                b[i] = char(v >> (24 - 8 * i));
            return b;
        };
        file += be32(1) + QByteArray("info") + be32(128 + 16) + be32(8 + quint32(text.size()) + 1);
        file += QByteArray("text") + be32(0) + text + QByteArray(1, '\0');
        return orviktest::writeFile(dir.filePath(name), file);
    };
    messages.clear();
    chosen = profile("ColorSpace = 0\nInkTotal = 280\nBlackStart = 15\n", "settings.ICC");
    int runs = 0;
    editorRun = [&](Orvik3Presets* editor) {
        ++runs;
        EXPECT_EQ(editor->BlackStart, "15");
        EXPECT_EQ(editor->spinBox_3->value(), 15);
        editor->setPresetName("FromProfile");
        editor->pushButton_2->click();
        return editor->result();
    };
    manager.DoLoadPreset();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(tableNames(manager).last(), "FromProfile");
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("FromProfile", "BlackStart", ""), "15");

    // Settings of another colour space are not saved from a CMYK manager.
    chosen = profile("ColorSpace = 1\nInkTotal = 280\n", "rgb.icm");
    manager.DoLoadPreset();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(app->mPresets.GetPresetList("PresetsRGB").isEmpty());
}

// A key given twice in one preset of an imported file: the import's message names the
// preset, the key, every value written and the one taken (the last that reads; the factory
// preset's when none does). A key given once in each of two presets is no repetition.
TEST_F(PresetManager, ImportNamesAKeyGivenTwiceAndTheValueTaken)
{
    Orvik3EditPreset manager(nullptr, 0);
    chosen = orviktest::writeFile(dir.filePath("twice.ppf"),
                                  "PresetsCMYK =\n{\n"
                                  "\t\"Press\" =\n\t{\n\t\tInkTotal = \"280\"\n\t\tBlackStart = \"20\"\n"
                                  "\t\tInkTotal = \"320\"\n\t}\n"
                                  "\t\"Paper\" =\n\t{\n\t\tInkTotal = \"300\"\n\t\tBlackStart = \"25\"\n"
                                  "\t\tBlackStart = \"abc\"\n\t\tBlackStart = \"\"\n\t}\n"
                                  "\t\"Plain\" =\n\t{\n\t\tBlackWidth = \"abc\"\n\t\tBlackWidth = \"1e999\"\n\t}\n}\n");
    messages.clear();
    manager.DoLoadPreset();
    ASSERT_EQ(tableNames(manager), QStringList({"Fixed", "Alpha", "Beta", "Press", "Paper", "Plain"}));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Values in preset file: ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(
        "In the preset file " + chosen + " these presets give a key more than once; the last value that could be "
        "read is taken:\n"
        "Press (CMYK): InkTotal given 2 times (\"280\", \"320\"), \"320\" taken\n"
        "Paper (CMYK): BlackStart given 3 times (\"25\", \"abc\", \"\"), \"25\" taken\n"
        "Plain (CMYK): BlackWidth given 2 times (\"abc\", \"1e999\"), the factory preset's value taken"))
        << messages[0].toStdString();
    // A repeat that cannot be read beside one that can is named in that line alone, not as a
    // value the factory preset's replaces; with none that reads, the factory value is named.
    EXPECT_FALSE(messages[0].contains("Paper (CMYK): BlackStart = ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("Plain (CMYK): BlackWidth = \"abc\""))
        << messages[0].toStdString();
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("Press", "InkTotal", ""), "320");
    EXPECT_EQ(app->mPresets.GetPresetOption("Paper", "BlackStart", ""), "25");

    // A file without repetitions says nothing of them.
    messages.clear();
    chosen = orviktest::writeFile(dir.filePath("once.ppf"),
                                  "PresetsCMYK =\n{\n\t\"One\" =\n\t{\n\t\tInkTotal = \"280\"\n\t}\n"
                                  "\t\"Two\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n}\n");
    manager.DoLoadPreset();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Names written by hand in quotation marks are read whole, with an "=" or a quotation mark
// of their own, and kept whole through the user's file; a name that cannot be read whole
// (no quotation marks around it) is said, with what was read.
TEST_F(PresetManager, ImportReadsQuotedNamesWholeAndSaysWhenANameIsCut)
{
    Orvik3EditPreset manager(nullptr, 0);
    const struct
    {
        const char* head;  // the line as written
        const char* name;  // the name read
    } cases[] = {
        {"\t\"Press A=B\" =", "Press A=B"},
        {"\t\"12\" Roll\" =", "12\" Roll"},
        {"\t\"Web/Heatset\" =", "Web/Heatset"},
        {"\t\"a = b\"=", "a = b"},
        {"\t\"Gloss=1\"", "Gloss=1"},
        {"\t\"{22}Esc{3d}\" =", "\"Esc="},
        {"\tPlain C=D =", "Plain C"},
    };
    QByteArray file = "PresetsCMYK =\n{\n";
    QStringList expected = {"Fixed", "Alpha", "Beta"};
    int ink = 250;
    for (const auto& c : cases) {
        file += QByteArray(c.head) + "\n\t{\n\t\tInkTotal = \"" + QByteArray::number(++ink) + "\"\n\t}\n";
        expected << QString::fromUtf8(c.name);
    }
    file += "}\n";
    chosen = orviktest::writeFile(dir.filePath("names.ppf"), file);
    messages.clear();
    manager.DoLoadPreset();
    EXPECT_EQ(tableNames(manager), expected);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], "auto renaming: the preset name Plain C=D could not be read whole from its line "
                           "(Plain C=D =); the preset was named Plain C (CMYK)");
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("Press A=B", "InkTotal", ""), "251");
    EXPECT_EQ(app->mPresets.GetPresetOption("12\" Roll", "InkTotal", ""), "252");

    // The user's file keeps them whole: read again, the same names and values.
    messages.clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    EXPECT_EQ(app->mPresets.GetPresetList("PresetsCMYK"), expected);
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("\"Esc=", "InkTotal", ""), "256");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A name that differs from a taken one only by characters that show as blanks or as nothing
// (a braille blank, a Hangul filler, a control code) is that name, as the blank-name test
// sees them: renamed and said. A name whose letters are Cyrillic or Greek ones drawn as
// Latin ones, or full-width ones, is a preset of its own, and the user is told which letters
// differ, at import and when saving in the editor.
TEST_F(PresetManager, BlankAndForeignLookAlikesAreRenamedOrSaid)
{
    Orvik3EditPreset manager(nullptr, 0);
    const struct
    {
        const char* written;
        const char* shownLike;  // the taken name it looks like
        bool renamed;           // else kept as a preset of its own, with a note
        const char* letters;    // the letters the note names (renamed: the new name's number)
    } cases[] = {
        {"Alpha\xe2\xa0\x80", "Alpha", true, nullptr},                  // braille blank after
        {"\xe2\xa0\x80" "Beta", "Beta", true, nullptr},                 // braille blank before
        {"Fixed\xe3\x85\xa4", "Fixed", true, nullptr},                  // Hangul filler after
        {"Be\x07ta", "Beta", true, "02"},                               // a control code inside
        {"\xd0\x90lpha", "Alpha", false, "\xd0\x90 (U+0410)"},          // Cyrillic A
        {"\xce\x92\xd0\xb5ta", "Beta", false, "\xce\x92 (U+0392), \xd0\xb5 (U+0435)"}, // Greek B, Cyrillic e
        {"\xef\xbc\xa6ixed", "Fixed", false, ""},                       // full-width F
    };
    QByteArray file = "PresetsCMYK =\n{\n";
    for (const auto& c : cases)
        file += "\t\"" + QByteArray(c.written) + "\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n";
    file += "}\n";
    chosen = orviktest::writeFile(dir.filePath("alike.ppf"), file);
    messages.clear();
    manager.DoLoadPreset();
    const QString said = messages.join('\n');
    EXPECT_EQ(said.count("Look-alike preset names: The preset file " + chosen), 1) << said.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const QString written = QString::fromUtf8(c.written), like = QString::fromUtf8(c.shownLike);
        if (c.renamed) {
            EXPECT_TRUE(said.contains("the preset " + written + " (CMYK) was already defined, auto renamed the imported "
                                      "preset to " + written + "_new_" + (c.letters ? c.letters : "01")))
                << said.toStdString();
        } else {
            QString note = "the name \"" + written + "\" looks like the preset \"" + like + "\" but is another name";
            if (*c.letters)
                note += ": its letters " + QString::fromUtf8(c.letters) + " are no Latin letters";
            EXPECT_TRUE(said.contains(note)) << said.toStdString();
            EXPECT_TRUE(tableNames(manager).contains(written));
        }
    }

    // Saving from the editor under a look-alike name asks first; a cancel saves nothing.
    const auto save = [&](const QString& typed, int answer) {
        Orvik3Presets editor(nullptr, 0);
        editor.mLineEdit_3->insert(typed);
        messages.clear();
        Orvik3Profiling::messageHook = answer == 0 ? [](const QString& title, const QString& text, int, bool, bool) {
            messages << title + ": " + text;
            return 0;
        } : [](const QString& title, const QString& text, int, bool, bool) {
            messages << title + ": " + text;
            return 1;
        };
        editor.pushButton_2->click();
        return messages.join('\n');
    };
    const QString greekAlpha = QString::fromUtf8("\xce\x91lpha");
    const QString question = "Question: the name \"" + greekAlpha + "\" looks like the preset \"Alpha\" but is another "
                             "name: its letters " + QString::fromUtf8("\xce\x91") + " (U+0391) are no Latin letters. "
                             "Save it as a preset of its own?";
    EXPECT_EQ(save(greekAlpha, 0), question);
    EXPECT_FALSE(app->mPresets.GetPresetList("PresetsCMYK").contains(greekAlpha));
    EXPECT_EQ(save(greekAlpha, 1), question);
    EXPECT_TRUE(app->mPresets.GetPresetList("PresetsCMYK").contains(greekAlpha));
    EXPECT_TRUE(save("Gamma", 1).isEmpty());
}

// An import writes the user's file once, however many presets it brings, and goes only
// through the presets it brings. Presets of another colour space keep their names and
// join that space's order: no nameless preset appears anywhere.
TEST_F(PresetManager, ImportWritesTheUserFileOnceAndKeepsOtherSpacesNamed)
{
    Orvik3EditPreset manager(nullptr, 0);
    QByteArray many = "PresetsCMYK =\n{\n";
    for (int i = 0; i < 200; ++i)
        many += "\t\"P" + QByteArray::number(i) + "\" =\n\t{\n\t\tInkTotal = \"" + QByteArray::number(250 + i % 100) +
                "\"\n\t}\n";
    many += "}\n";
    chosen = orviktest::writeFile(dir.filePath("many.ppf"), many);
    const int before = app->mPresets.mFileWrites;
    manager.DoLoadPreset();
    EXPECT_EQ(app->mPresets.mFileWrites - before, 1);
    EXPECT_EQ(tableNames(manager).size(), 3 + 200);
    EXPECT_EQ(app->mPresetOrder[0].size(), 3 + 200);
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"P199\""));

    // Three more: still one write.
    chosen = orviktest::writeFile(dir.filePath("three.ppf"),
                                  "PresetsCMYK =\n{\n\t\"Q1\" =\n\t{\n\t}\n\t\"Q2\" =\n\t{\n\t}\n\t\"Q3\" =\n\t{\n\t}\n}\n");
    const int second = app->mPresets.mFileWrites;
    manager.DoLoadPreset();
    EXPECT_EQ(app->mPresets.mFileWrites - second, 1);
    EXPECT_EQ(tableNames(manager).mid(203), QStringList({"Q1", "Q2", "Q3"}));
    {
        // The manager shows the imported rows.
        manager.show();
        QCoreApplication::processEvents();
        const QImage shot = manager.grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 3)
            for (int x = 0; x < shot.width(); x += 3)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 2);
        saveShot(manager, "PresetManagerImported.png");
        manager.hide();
    }

    // An RGB preset loaded in the CMYK manager.
    chosen = orviktest::writeFile(dir.filePath("rgb.ppf"),
                                  "PresetsRGB =\n{\n\t\"Screen\" =\n\t{\n\t\tSrcProfile = \"s.icc\"\n\t}\n}\n");
    manager.DoLoadPreset();
    EXPECT_EQ(tableNames(manager).size(), 206) << "nothing added to CMYK";
    EXPECT_EQ(app->mPresets.GetPresetList("PresetsRGB"), QStringList({"Screen"}));
    EXPECT_EQ(app->mPresetOrder[1], QStringList({"Screen"}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_FALSE(app->mPresets.GetPresetList(KvPresets::getCategoryByColorSpace(c)).contains(QString())) << c;
        EXPECT_FALSE(app->mPresetOrder[c].contains(QString())) << c;
    }
    {
        // The main window's buttons: one per preset of the order, each named.
        Orvik3Main window;
        EXPECT_EQ(window.tableWidget_3->columnCount(), 1);
        EXPECT_EQ(window.tableWidget->columnCount(), 206);
    }
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"Screen\"")) << user.toStdString();
    EXPECT_FALSE(user.contains("\"\" =")) << user.toStdString();
    messages.clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    EXPECT_EQ(app->mPresets.GetPresetList("PresetsRGB"), QStringList({"Screen"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// An import compares each of its names with the names taken a few times, never with every
// other one: the names compared grow with the number of presets, not with its square.
// The presets lack most keys (each takes the factory preset's value), a name clashes and
// some are of another colour space, so every step of the import has its part.
TEST_F(PresetManager, ImportComparesNamesInProportionToItsPresets)
{
    Orvik3EditPreset manager(nullptr, 0);
    const auto file = [](int n) {
        QByteArray text = "PresetsCMYK =\n{\n\t\"Alpha\" =\n\t{\n\t}\n";
        for (int i = 0; i < n; ++i)
            text += "\t\"C" + QByteArray::number(n) + "_" + QByteArray::number(i) + "\" =\n\t{\n\t\tBlackStart = \"" +
                    QByteArray::number(i % 90) + "\"\n\t}\n";
        text += "}\nPresetsRGB =\n{\n";
        for (int i = 0; i < n / 4; ++i)
            text += "\t\"R" + QByteArray::number(n) + "_" + QByteArray::number(i) + "\" =\n\t{\n\t}\n";
        return text + "}\n";
    };
    int shown = 3;
    for (const int n : {100, 400}) {
        chosen = orviktest::writeFile(dir.filePath(QString("many%1.ppf").arg(n)), file(n));
        const quint64 before = KvPresets::namesCompared.load();
        const int writesBefore = app->mPresets.mFileWrites;
        manager.DoLoadPreset();
        const quint64 compared = KvPresets::namesCompared.load() - before;
        EXPECT_EQ(app->mPresets.mFileWrites - writesBefore, 1) << n << " presets: the user's file written once";
        shown += 1 + n;
        ASSERT_EQ(tableNames(manager).size(), shown) << n;
        // A few comparisons per name read (its compared form, its look-alike form); a search
        // of the category's list per preset would make n * n / 2 of them.
        EXPECT_LE(compared, quint64(8 * (n + n / 4 + shown))) << n << " presets: " << compared;
    }
    EXPECT_EQ(tableNames(manager).last(), "C400_399");
    EXPECT_TRUE(tableNames(manager).contains("Alpha_new_02")) << "the clash of each file renamed";
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("C400_7", "BlackStart", ""), "7");
    EXPECT_EQ(app->mPresets.GetPresetOption("C400_7", "InkTotal", ""), "330") << "the factory preset's value";
    EXPECT_EQ(app->mPresetOrder[1].size(), 25 + 100);
}

// A big import leaves the window's event loop turning: its timers run while the file is
// read, the presets are filled in and the user's file is written, and every preset arrives.
TEST_F(PresetManager, WindowKeepsTurningDuringABigImport)
{
    Orvik3EditPreset manager(nullptr, 0);
    const int n = 1500;
    QByteArray text = "PresetsCMYK =\n{\n";
    for (int i = 0; i < n; ++i)
        text += "\t\"Big " + QByteArray::number(i) + "\" =\n\t{\n\t\tBlackStart = \"" + QByteArray::number(i % 90) +
                "\"\n\t}\n";
    chosen = orviktest::writeFile(dir.filePath("big.ppf"), text + "}\n");
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&ticks] { ++ticks; });
    beat.start(1);
    manager.DoLoadPreset();
    beat.stop();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_EQ(tableNames(manager).size(), 3 + n);
    EXPECT_EQ(tableNames(manager).last(), "Big 1499");
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("Big 1000", "BlackStart", ""), "10");
    EXPECT_EQ(app->mPresets.GetPresetOption("Big 1000", "ReadOnly", ""), "0");
    EXPECT_EQ(app->mPresetOrder[0].size(), 3 + n);
    // Each of the steps on a worker (reading, filling in, writing) lets the timer run.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"Big 1499\""));
}

// An import is whole or not at all: when the user's file cannot be written at its end,
// the store, the preset orders, the table and the file are as before it, and the user is
// told; a later save brings none of the imported presets.
TEST_F(PresetManager, ImportThatCannotBeSavedIsUndoneWithAMessage)
{
    app->mPresets.Save(false, QString());
    const QByteArray userBefore = readAll(KvPresets::userFilePath());
    const QByteArray storeBefore = app->mPresets.toText(true);
    QStringList ordersBefore[3];
    for (int g = 0; g < 3; ++g)
        ordersBefore[g] = app->mPresetOrder[g];
    Orvik3EditPreset manager(nullptr, 0);
    const QStringList namesBefore = tableNames(manager);
    QByteArray text = "PresetsCMYK =\n{\n";
    for (int i = 1; i <= 5; ++i)
        text += "\t\"Imported" + QByteArray::number(i) + "\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n";
    text += "}\nPresetsRGB =\n{\n\t\"ImportedRGB\" =\n\t{\n\t}\n}\n";
    chosen = orviktest::writeFile(dir.filePath("five.ppf"), text);

    // The user's file lies in a folder no one may write in (sysfs refuses even root).
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/sys");
    const QString unwritable = KvPresets::userFilePath();
    manager.DoLoadPreset();
    qputenv("XDG_CONFIG_HOME", config);

    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], "Presets not saved: The presets could not be written to " + unwritable +
                               ": no permission to write in the folder /sys");
    EXPECT_EQ(messages[1], "Load preset: The presets of '" + chosen +
                               "' were not imported: the user's preset file could not be written. The presets "
                               "are as they were before.");
    EXPECT_EQ(tableNames(manager), namesBefore);
    EXPECT_EQ(app->mPresets.toText(true), storeBefore);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(app->mPresetOrder[g], ordersBefore[g]) << g;
    EXPECT_EQ(readAll(KvPresets::userFilePath()), userBefore);

    messages.clear();
    ASSERT_TRUE(app->mPresets.Save(false, QString()));
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("Imported"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// An import fills in and rewrites the presets of its colour space as the preset editor
// did when it loaded and saved them one after another (its widgets' state carried from
// one preset to the next), but without an editor: the values are worked out and written
// into the store's values off the window's thread, and the window takes them in whole. The
// user's file, the store and the order come out byte for byte as through the editor.
TEST_F(PresetManager, ImportRewritesPresetsAsTheEditorDidWithoutBuildingOne)
{
    // Presets that take each road of the editor's form, in an order that carries its
    // state from one to the next (a reduction box left checked, a range narrowed by a
    // black limit, a custom light's name, a source profile's weight).
    const char* const rows[] = {
        "",
        "InkTotal=300 Reduce -30",
        "InkTotal=320 Reduce -20|InkMax=100 100 100 90 AutoCMY",
        "InkTotal=-30 Reduce|InkMax=100 100 100 95 BalanceCMY",
        "InkTotal=395|InkMax=100 100 100 60 AutoCMY",
        "InkTotal=300|InkMax=90 85 80 95 Lock",
        "InkTotal=390|InkMax=100 100 100 80 AutoCMY",
        "InkTotal=250|InkMax=100 100 100 60 BalanceCMY",
        "InkTotal=400|InkMax=10 10 10 20 Lock",
        "BlackGeneration=UCRSmooth|BlackStart=20|BlackWidth=60",
        "BlackGeneration=0.5",
        "BlackGeneration=-1.5",
        "PerceptualCompression=SourceProfile 40|SrcProfile=/nowhere/source.icc",
        "PerceptualCompression=Black 10",
        "PerceptualCompression=Absolute -5",
        "PerceptualCompression=MinimumBlack 3",
        "PerceptualCompression=Standard 5 60",
        "Illumination=D65|Observer=1",
        ("Illumination=My light #"
         " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36"),
        "Illumination=Unknown light",
        "DotLimitsHighlight=5 6 7 8 1|DotLimitsShadow=90 91 92 93 1",
        "DotLimitsHighlight=1 2 3 4 0|DotLimitsShadow=80 80 80 80 0",
        "BrightenerCorrection=40|MeasurementCorrection=7|Icon=press.png",
        "ReadOnly=1|InkTotal=280",
    };
    QByteArray text = "PresetsCMYK =\n{\n";
    int n = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (const char* row : rows) {
            text += "\t\"Road" + QByteArray::number(n++) + "\" =\n\t{\n";
            for (const QByteArray& pair : QByteArray(row).split('|'))
                if (const qsizetype at = pair.indexOf('='); at > 0)
                    text += "\t\t" + pair.left(at) + " = \"" + pair.mid(at + 1) + "\"\n";
            text += "\t}\n";
        }
    text += "\t\"Alpha\" =\n\t{\n\t\tInkTotal = \"310\"\n\t}\n}\n";
    chosen = orviktest::writeFile(dir.filePath("roads.ppf"), text);
    const int total = n + 1;

    const KvPresets storeBefore = app->mPresets;
    const QStringList orderBefore = app->mPresetOrder[0];
    const QByteArray userBefore = readAll(KvPresets::userFilePath());

    // Through the editor, as the import did before.
    {
        Orvik3Presets editor(nullptr, 0);
        KvPresets::Batch batch(app->mPresets);
        ASSERT_TRUE(app->mPresets.ReadInBackground(chosen));
        const QStringList added = app->mPresets.GetPresetList("PresetsCMYK").mid(orderBefore.size());
        ASSERT_EQ(added.size(), total);
        for (const QString& name : added) {
            editor.Orvik3Profiling::DoLoadPreset(name, 0);
            editor.DoSavePreset(int(added.size()), true);
        }
    }
    const QByteArray userByEditor = readAll(KvPresets::userFilePath());
    const QByteArray storeByEditor = app->mPresets.toText(true);
    const QStringList orderByEditor = app->mPresetOrder[0];
    const QString selectionByEditor = app->mPresets.mSelection;
    ASSERT_TRUE(userByEditor.contains("\"Road70\""));

    app->mPresets = storeBefore;
    app->mPresetOrder[0] = orderBefore;
    orviktest::writeFile(KvPresets::userFilePath(), userBefore);
    messages.clear();

    // The import: at each turn of the window's event loop, no editor exists, and the
    // loop turns while the values are worked out on the worker; the window then takes
    // them in whole.
    Orvik3EditPreset manager(nullptr, 0);
    int editorsSeen = 0, turns = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<Orvik3Presets*>(widget))
                ++editorsSeen;
        ++turns;
    });
    timer.start();
    manager.DoLoadPreset();
    timer.stop();

    EXPECT_EQ(editorsSeen, 0);
    EXPECT_GT(turns, 0) << "the window's event loop turned during the import";
    EXPECT_EQ(readAll(KvPresets::userFilePath()), userByEditor);
    EXPECT_EQ(app->mPresets.toText(true), storeByEditor);
    EXPECT_EQ(app->mPresetOrder[0], orderByEditor);
    EXPECT_EQ(app->mPresets.mSelection, selectionByEditor);
    EXPECT_EQ(app->mPresets.mCategory, "PresetsCMYK");
    EXPECT_EQ(tableNames(manager), orderByEditor);
}

TEST_F(PresetManager, ImportKeepsTheWindowAnsweringAndFreesPreviewsAsItGoes)
{
    Orvik3EditPreset manager(nullptr, 0);
    QByteArray many = "PresetsCMYK =\n{\n";
    const int n = 100;
    for (int i = 0; i < n; ++i)
        many += "\t\"I" + QByteArray::number(i) + "\" =\n\t{\n\t\tInkTotal = \"" + QByteArray::number(250 + i % 100) +
                "\"\n\t\tBlackGeneration = \"" + QByteArray::number(-1 - i % 3) + "\"\n\t}\n";
    many += "\t\"Alpha\" =\n\t{\n\t}\n}\n";
    chosen = orviktest::writeFile(dir.filePath("many.ppf"), many);

    // A timer of the window's thread, due at every turn of its event loop, notes how many
    // preview scenes are alive.
    const int scenesBefore = Orvik3Profiling::livePreviewScenes;
    int ticks = 0;
    int mostScenes = scenesBefore;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        mostScenes = std::max(mostScenes, Orvik3Profiling::livePreviewScenes);
    });
    timer.start();
    manager.DoLoadPreset();
    timer.stop();

    EXPECT_GE(ticks, n) << "the window's timers run between the presets";
    // The editor's three previews, and the three it replaces while drawing the next ones.
    EXPECT_LE(mostScenes - scenesBefore, 6);
    EXPECT_EQ(Orvik3Profiling::livePreviewScenes, scenesBefore) << "the editor's scenes went with it";
    const QStringList names = tableNames(manager);
    ASSERT_EQ(names.size(), 3 + n + 1);
    EXPECT_EQ(names[3], "I0");
    EXPECT_EQ(names.last(), "Alpha_new_01");
    EXPECT_EQ(messages.size(), 1) << "the rename message, shown on the window's thread";
    EXPECT_TRUE(messages.value(0).contains("Alpha_new_01")) << messages.join('\n').toStdString();
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("I7", "InkTotal", ""), "257");
    EXPECT_TRUE(readAll(KvPresets::userFilePath()).contains("\"I99\""));
}

// "Load presets from file" with a FIFO returns at once with a message, a file that is no
// preset file (a measurement file) is refused, and one that holds no preset is named: the
// store and the user's file stay as they were, also after the manager closes.
TEST_F(PresetManager, RefusedImportsLeaveStoreAndUserFileAlone)
{
    app->mPresets.Save(false, QString());
    const QByteArray userBefore = readAll(KvPresets::userFilePath());
    const QByteArray storeBefore = app->mPresets.toText(true);
    {
        Orvik3EditPreset manager(nullptr, 0);
        const QStringList namesBefore = tableNames(manager);

        const QString fifo = dir.filePath("presets.ppf");
        ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        chosen = fifo;
        manager.DoLoadPreset();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains("not a regular file")) << messages[0].toStdString();

        messages.clear();
        chosen = orviktest::writeFile(dir.filePath("chart.ppf"),
                                      "CGATS.17\nNUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                      "END_DATA_FORMAT\nBEGIN_DATA\n1 50 0 0\nEND_DATA\n");
        manager.DoLoadPreset();
        EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_EQ(tableNames(manager), namesBefore);
        EXPECT_EQ(app->mPresets.toText(true), storeBefore);
        EXPECT_EQ(readAll(KvPresets::userFilePath()), userBefore);

        // A file that holds no preset (empty, a byte order mark alone, an empty block) says so.
        for (const QByteArray& empty : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("PresetsCMYK =\n{\n}\n")}) {
            SCOPED_TRACE(empty.toStdString());
            messages.clear();
            chosen = orviktest::writeFile(dir.filePath("empty.ppf"), empty);
            manager.DoLoadPreset();
            ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
            EXPECT_EQ(messages[0], "No presets: The preset file " + chosen + " holds no presets; nothing was imported.");
            EXPECT_EQ(tableNames(manager), namesBefore);
            EXPECT_EQ(app->mPresets.toText(true), storeBefore);
            EXPECT_EQ(readAll(KvPresets::userFilePath()), userBefore);
        }
    }
    EXPECT_EQ(readAll(KvPresets::userFilePath()), userBefore);
}

// The program's translations as start-up installs them: German texts in the main window
// and the manager with the German files, English ones with the English files.
TEST_F(PresetManager, TranslationsReachTheMainWindowAndTheManager)
{
    // The framework started here installs translators (and a locale) of its own.
    const orviktest::LanguageKept kept;
    struct Case
    {
        const char* code;
        const char* removeFinished;
        const char* managerTitle;
        const char* addTip;
    };
    for (const Case& c : {Case{"de", "Entferne fertige Aufträge", "Voreinstellungen bearbeiten",
                               "Voreinstellung hinzufügen"},
                          Case{"en", "Remove finished jobs", "Edit presets", "Add preset"}})
    {
        const bool german = c.code == QLatin1String("de");
        const orviktest::ProgramTranslators translators{QString::fromLatin1(c.code)};
        ASSERT_TRUE(translators.installed()) << c.code;
        ASSERT_FALSE(translators.frameworkTexts()->isEmpty()) << c.code;
        {
            Orvik3Main window;
            EXPECT_EQ(window.prmain_clear_BTN->text(), QString::fromUtf8(c.removeFinished)) << c.code;
            EXPECT_EQ(window.menuDatei->title(), QString(german ? "&Datei" : "&File"));
            EXPECT_EQ(window.label_37->text(),
                      german ? "Bitte ziehen Sie Ihre Messdatei per Drag&Drop auf das Symbol mit der "
                               "entsprechenden Voreinstellung, um ein ICC-Ausgabeprofil zu erstellen. Wenn Sie "
                               "mehrere Messdateien zugleich daraufziehen, wird ein Profil aus allen Messdateien "
                               "gemeinsam berechnet. "
                             : window.label_37->text());
            Orvik3EditPreset manager(nullptr, 0);
            EXPECT_EQ(manager.windowTitle(), QString::fromUtf8(c.managerTitle));
            EXPECT_EQ(manager.form().toolButton->toolTip(), QString::fromUtf8(c.addTip));

            Orvik3Profiling dialog(nullptr, nullptr, 0);
            EXPECT_EQ(dialog.radioButton_4->text(), german ? "Automatisch, mit Obergrenze:" : "Automatic, with upper limit:");

            // The framework's support panel, in the program's language. The framework
            // names the application when it starts; the names the other tests' settings
            // stores use are put back.
            const QString organisation = QCoreApplication::organizationName();
            const QString domain = QCoreApplication::organizationDomain();
            const QString application = QCoreApplication::applicationName();
            const bool started = Vtro_init();
            QCoreApplication::setOrganizationName(organisation);
            QCoreApplication::setOrganizationDomain(domain);
            QCoreApplication::setApplicationName(application);
            ASSERT_TRUE(started);
            SupportDialog support(nullptr);
            support.setValues(VtroFramework::instance());
            const QString text = support.findChild<QLabel*>("label")->text();
            EXPECT_TRUE(text.startsWith(german ? "Für Support-Anfragen" : "For support requests")) << text.toStdString();
            EXPECT_EQ(support.windowTitle(), "Support");
            support.show();
            QCoreApplication::processEvents();
            const QImage shot = support.grab().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < shot.height(); y += 3)
                for (int x = 0; x < shot.width(); x += 3)
                    colours.insert(shot.pixel(x, y));
            EXPECT_GT(colours.size(), 1) << c.code;
            saveShot(support, german ? "Support_de.png" : "Support_en.png");
        }
    }
}

// Lab of a linear RGB triple (D50-adapted sRGB primaries, white Y = 1).
QString labOfLinear(double r, double g, double b)
{
    const double x = 0.4360747 * r + 0.3850649 * g + 0.1430804 * b;
    const double y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b;
    const double z = 0.0139322 * r + 0.0971045 * g + 0.7141733 * b;
    auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    const double fx = f(x / 0.9642), fy = f(y), fz = f(z / 0.8249);
    return QStringLiteral("%1\t%2\t%3").arg(116 * fy - 16, 0, 'f', 3).arg(500 * (fx - fy), 0, 'f', 3).arg(200 * (fy - fz), 0, 'f', 3);
}

// Charts of three analytic printers: CMYK and gray by ink densities, RGB by a power law.
QString analyticChart(const QString& path, int colorSpace)
{
    QString fields, rows;
    int n = 0;
    auto row = [&](const QString& device, double r, double g, double b) {
        rows += QStringLiteral("%1\t%2\t%3\n").arg(++n).arg(device, labOfLinear(r, g, b));
    };
    if (colorSpace == 0)
    {
        fields = "CMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K";
        const int steps[] = {0, 40, 70, 100};
        for (int c : steps)
            for (int m : steps)
                for (int y : steps)
                    for (int k : {0, 50, 100})
                    {
                        const double C = c / 100.0, M = m / 100.0, Y = y / 100.0, K = k / 100.0;
                        row(QStringLiteral("%1\t%2\t%3\t%4").arg(c).arg(m).arg(y).arg(k),
                            0.88 * std::pow(10, -(1.3 * C + 0.12 * M + 0.05 * Y + 1.5 * K)),
                            0.88 * std::pow(10, -(0.25 * C + 1.2 * M + 0.1 * Y + 1.5 * K)),
                            0.88 * std::pow(10, -(0.1 * C + 0.4 * M + 1.0 * Y + 1.5 * K)));
                    }
    }
    else if (colorSpace == 1)
    {
        fields = "RGB_R\tRGB_G\tRGB_B";
        for (int r = 0; r <= 255; r += 51)
            for (int g = 0; g <= 255; g += 51)
                for (int b = 0; b <= 255; b += 51)
                    row(QStringLiteral("%1\t%2\t%3").arg(r).arg(g).arg(b), 0.02 + 0.86 * std::pow(r / 255.0, 2.2),
                        0.02 + 0.86 * std::pow(g / 255.0, 2.2), 0.02 + 0.86 * std::pow(b / 255.0, 2.2));
    }
    else
    {
        fields = "GRAY";
        for (int k = 0; k <= 100; k += 5)
        {
            const double v = 0.88 * std::pow(10, -1.6 * k / 100.0);
            row(QString::number(k), v, v, v);
        }
    }
    const QString text = QStringLiteral("CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\t%1\tLAB_L\tLAB_A\tLAB_B\nEND_DATA_FORMAT\n"
                                        "NUMBER_OF_SETS %2\nBEGIN_DATA\n%3END_DATA\n")
                             .arg(fields)
                             .arg(n)
                             .arg(rows);
    return orviktest::writeFile(path, text.toUtf8());
}

// Every shipped preset, loaded into the dialog with an analytic printer's chart and
// computed as the batch computes a job, gives a profile that the batch can grade.
TEST_F(PresetManager, EveryFactoryPresetGivesAGradedProfile)
{
    QSettings* s = app->GetPreferences();
    s->setValue("ICCSaveMode", 2);
    s->setValue("ICCSavePath", dir.path());
    s->setValue("ICCProfileSize", "0");
    QFile::remove(KvPresets::userFilePath());
    const QString factory = QStageResource("Vantoro Orvik.ppf");
    KvGlobalData::mDataMap["KvPresetFileName"] = factory;
    app->mPresets.Load(factory);

    QTableWidget table;
    int profiles = 0;
    for (int space = 0; space < 3; ++space)
    {
        const QString chart = analyticChart(dir.filePath(QStringLiteral("printer%1.txt").arg(space)), space);
        const QStringList names = app->mPresets.GetPresetList(KvPresets::getCategoryByColorSpace(space));
        EXPECT_FALSE(names.isEmpty()) << space;
        for (const QString& name : names)
        {
            ResultData job(&table);
            job.files = {chart};
            job.presetName = name;
            Orvik3Profiling dialog(nullptr, &job, space);
            ASSERT_FALSE(dialog.filesIncomplete) << name.toStdString();
            const QString profileName = QStringLiteral("factory%1.icc").arg(++profiles);
            ASSERT_TRUE(dialog.createProfile(profileName)) << name.toStdString();
            const long result = KvSaveProfile_f(job.profiler, job.fileSpec, nullptr, nullptr);
            char error[1024] = {};
            KvGetProfilerOption_f(nullptr, "LastErrorString", error);
            EXPECT_EQ(result, 0) << name.toStdString() << ": " << error;
            KvFreeKvProfilerRef_f(job.profiler);
            KvFreeFileSpecRef_f(job.fileSpec);
            // The engine wrote into the job's own folder (the batch would copy on).
            const QString quality = Orvik3Main::qualityText(readAll(job.specPath));
            QDir(job.privateFolder).removeRecursively();
            EXPECT_NE(quality, "NA") << name.toStdString();
            EXPECT_FALSE(quality.isEmpty()) << name.toStdString();
        }
    }
    EXPECT_GE(profiles, 6);
    for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCProfileSize"})
        s->remove(key);
}

} // namespace

// Values of numeric keys that are no number ("abc", an infinite "1e999", nothing) take the
// factory preset's value, not a widget's limit, with one message for the file.
TEST_F(PresetManager, ValuesThatAreNoNumbersTakeTheFactoryValue)
{
    const struct
    {
        const char* name;
        const char* value;
    } odd[] = {{"Letters", "abc"}, {"Infinite", "1e999"}, {"Nothing", ""}};
    QByteArray user = "PresetsCMYK =\n{\n";
    for (const auto& o : odd)
        user += "\t\"" + QByteArray(o.name) + "\" =\n\t{\n\t\tInkTotal = \"" + o.value +
                "\"\n\t\tBlackStart = \"30\"\n\t\tReadOnly = \"0\"\n\t}\n";
    user += "}\n";
    orviktest::writeFile(KvPresets::userFilePath(), user);
    messages.clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Values in preset file: In the preset file " + KvPresets::userFilePath()));
    EXPECT_TRUE(messages[0].endsWith("Letters (CMYK): InkTotal = \"abc\"\nInfinite (CMYK): InkTotal = \"1e999\"\n"
                                     "Nothing (CMYK): InkTotal = \"\""))
        << messages[0].toStdString();
    for (const auto& o : odd)
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoLoadPreset(o.name);
        EXPECT_EQ(dialog.InkTotal, "330") << o.name;
        EXPECT_EQ(dialog.BlackStart, "30") << o.name;
    }
}

// Read-only presets of another colour space imported in a manager are the user's from
// then on: written to the user's file, they are there at the next start.
TEST_F(PresetManager, ImportedReadOnlyPresetsOfAnotherSpaceStay)
{
    Orvik3EditPreset manager(nullptr, 0);
    chosen = orviktest::writeFile(dir.filePath("locked.ppf"),
                                  "PresetsRGB =\n{\n\t\"Locked\" =\n\t{\n\t\tReadOnly = \"1\"\n\t\tSrcProfile = \"s.icc\"\n\t}\n}\n");
    manager.DoLoadPreset();
    EXPECT_EQ(app->mPresetOrder[1], QStringList({"Locked"}));
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    EXPECT_EQ(app->mPresets.GetPresetList("PresetsRGB"), QStringList({"Locked"}));
    app->mPresets.SetCategory("PresetsRGB");
    EXPECT_EQ(app->mPresets.GetPresetOption("Locked", "SrcProfile", ""), "s.icc");
}

// Numbers of the whole-number boxes written as decimals: a whole number reads as itself, a
// fraction is rounded and said so, a number beyond the box's range takes the factory value
// and is said so; the user's file never gets a box's limit instead of the number written.
TEST_F(PresetManager, DecimalAndHugeNumbersReadAsWrittenOrTakeTheFactoryValue)
{
    Orvik3EditPreset manager(nullptr, 0);
    chosen = orviktest::writeFile(dir.filePath("decimal.ppf"),
                                  "PresetsCMYK =\n{\n"
                                  "\t\"Decimal\" =\n\t{\n\t\tInkTotal = \"300.0\"\n\t\tBlackStart = \"20.5\"\n"
                                  "\t\tBlackWidth = \"80\"\n\t}\n"
                                  "\t\"Huge\" =\n\t{\n\t\tInkTotal = \"1e300\"\n\t\tBlackStart = \"99999999999\"\n"
                                  "\t\tBlackWidth = \"-1e9\"\n\t\tBrightenerCorrection = \"2147483648\"\n\t}\n"
                                  "\t\"Older\" =\n\t{\n\t\tInkMax = \"100 100 100 95 BalanceCMY\"\n"
                                  "\t\tInkTotal = \"-20 Reduce\"\n\t}\n"
                                  "\t\"Bare\" =\n\t{\n\t}\n}\n");
    messages.clear();
    manager.DoLoadPreset();
    // The older form of the total ink (its reduction and mode) is no number out of range.
    EXPECT_FALSE(messages.join('\n').contains("Older")) << messages.join('\n').toStdString();
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages[0].contains("Huge (CMYK): InkTotal = \"1e300\"\nHuge (CMYK): BlackStart = \"99999999999\"\n"
                                     "Huge (CMYK): BlackWidth = \"-1e9\"\nHuge (CMYK): BrightenerCorrection = \"2147483648\""))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("rounded to whole numbers:\nDecimal (CMYK): BlackStart = \"20.5\" -> \"21\""))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("300.0")) << "a whole number is no news";

    Orvik3Profiling bare(nullptr, nullptr, 0);
    bare.DoLoadPreset("Bare");
    Orvik3Profiling decimal(nullptr, nullptr, 0);
    decimal.DoLoadPreset("Decimal");
    EXPECT_EQ(decimal.InkTotal.section(' ', 0, 0), "300");
    EXPECT_EQ(decimal.spinBox_21->value(), 300);
    EXPECT_EQ(decimal.spinBox_3->value(), 21);
    EXPECT_EQ(decimal.spinBox_4->value(), 80);
    Orvik3Profiling huge(nullptr, nullptr, 0);
    huge.DoLoadPreset("Huge");
    for (auto [h, b] : {std::pair{huge.spinBox_21, bare.spinBox_21}, {huge.spinBox_3, bare.spinBox_3},
                        {huge.spinBox_4, bare.spinBox_4}, {huge.spinBox_14, bare.spinBox_14}})
        EXPECT_EQ(h->value(), b->value()) << h->objectName().toStdString();

    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("InkTotal = \"300")) << user.toStdString();
    EXPECT_FALSE(user.contains("InkTotal = \"100")) << user.toStdString();
    EXPECT_FALSE(user.contains("1e300")) << user.toStdString();
}

// A preset file saved as UTF-16 reads like its UTF-8 twin; presets of a kind the program
// has no dialog for are kept in the user's file and said so, once for the file.
TEST_F(PresetManager, Utf16FilesReadAndOtherKindsAreKeptAndReported)
{
    Orvik3EditPreset manager(nullptr, 0);
    const QString text = QStringLiteral("PresetsCMYK =\r\n{\r\n\t\"Wide\" =\r\n\t{\r\n\t\tInkTotal = \"290\"\r\n\t}\r\n}\r\n"
                                        "PresetsCMYKOG =\r\n{\r\n\t\"Seven\" =\r\n\t{\r\n\t\tInkTotal = \"380\"\r\n\t}\r\n"
                                        "\t\"Eight\" =\r\n\t{\r\n\t}\r\n}\r\n");
    for (const bool little : {true, false})
    {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text)
        {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        chosen = orviktest::writeFile(dir.filePath(little ? "le.ppf" : "be.ppf"), bytes);
        messages.clear();
        manager.DoLoadPreset();
        // The second import also renames the clashing names.
        const QStringList shown = messages.filter(QStringLiteral("Presets not shown: "));
        ASSERT_EQ(shown.size(), 1) << little << messages.join('\n').toStdString();
        EXPECT_EQ(messages.size(), little ? 1 : 2) << messages.join('\n').toStdString();
        EXPECT_TRUE(shown[0].startsWith("Presets not shown: The preset file " + chosen)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains("PresetsCMYKOG")) << shown[0].toStdString();
    }
    EXPECT_TRUE(tableNames(manager).contains("Wide"));
    EXPECT_TRUE(tableNames(manager).contains("Wide_new_01"));
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_TRUE(app->mPresets.GetPresetOption("Wide", "InkTotal", "").startsWith("290"));
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("PresetsCMYKOG")) << user.toStdString();
    EXPECT_TRUE(user.contains("\"Seven\"")) << user.toStdString();
}

// A name in a UTF-16 file may hold half of a character pair alone, which no UTF-8 file can
// hold: it is imported with U+FFFD there (as the user's file writes it), and the message
// names the character and the name given; a whole pair is kept.
TEST_F(PresetManager, Utf16NamesWithHalfACharacterPairAreRenamedAndSaid)
{
    Orvik3EditPreset manager(nullptr, 0);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString name = QStringLiteral("A") + smile + QStringLiteral("b") + QChar(0xD83D) + QStringLiteral("c") + QChar(0xDE00);
    const QString text = QStringLiteral("PresetsCMYK =\r\n{\r\n\t\"") + name +
                         QStringLiteral("\" =\r\n\t{\r\n\t\tInkTotal = \"290\"\r\n\t}\r\n}\r\n");
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
        bytes += QByteArray(1, char(c.unicode() & 0xFF)) + char(c.unicode() >> 8);
    chosen = orviktest::writeFile(dir.filePath("half.ppf"), bytes);
    manager.DoLoadPreset();
    const QString given = QStringLiteral("A") + smile + QStringLiteral("b\uFFFDc\uFFFD");
    EXPECT_EQ(messages, QStringList("auto renaming: a preset name held a broken character (half of a UTF-16 character "
                                    "pair) at character 4; the preset was named " + given + " (CMYK)"));
    EXPECT_EQ(tableNames(manager).last(), given);
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_TRUE(app->mPresets.GetPresetOption(given, "InkTotal", "").startsWith("290"));
    // The user's file holds the name the user was told, and reads back as it.
    const QByteArray user = readAll(KvPresets::userFilePath());
    EXPECT_TRUE(user.contains("\"" + given.toUtf8() + "\"")) << user.toStdString();
    messages.clear();
    KvPresets again;
    again.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    EXPECT_TRUE(again.GetPresetList("PresetsCMYK").contains(given));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Hand-written values the dialog cannot read as written (three channel maxima or tone
// values where it reads four and a choice, an icon that is a path, a value longer than any
// setting) take the factory preset's value and are named in the file's one message, at
// every start; a file whose lines end in CR alone reads like one with CR LF.
TEST_F(PresetManager, HandWrittenValuesTheDialogCannotReadAreReportedOnce)
{
    const QByteArray huge = "Standard " + QByteArray(5000, '9') + " 50";
    const struct
    {
        const char *name, *key;
        QByteArray value;
    } odd[] = {
        {"ThreeMaxima", "InkMax", "80 80 80 Lock"},
        {"ThreeTones", "DotLimitsShadow", "95 95 95"},
        {"FourHighlights", "DotLimitsHighlight", "0 0 0 0"},
        {"FifoIcon", "Icon", "../../../../tmp/x/fifo"},
        {"PasswdIcon", "Icon", "/etc/passwd"},
        {"Huge", "PerceptualCompression", huge},
    };
    QByteArray user = "PresetsCMYK =\n{\n";
    for (const auto& o : odd)
        user += "\t\"" + QByteArray(o.name) + "\" =\n\t{\n\t\t" + o.key + " = \"" + o.value +
                "\"\n\t\tBlackStart = \"30\"\n\t\tReadOnly = \"0\"\n\t}\n";
    user += "}\n";
    orviktest::writeFile(KvPresets::userFilePath(), user);
    messages.clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').left(2000).toStdString();
    EXPECT_TRUE(messages[0].startsWith("Values in preset file: In the preset file " + KvPresets::userFilePath()));
    app->mPresets.SetCategory("PresetsCMYK");
    for (const auto& o : odd) {
        EXPECT_TRUE(messages[0].contains(QString(o.name) + " (CMYK): " + o.key)) << o.name;
        EXPECT_EQ(app->mPresets.GetPresetOption(o.name, o.key, "not taken"), "not taken") << o.name;
        EXPECT_EQ(app->mPresets.GetPresetOption(o.name, "BlackStart", ""), "30") << o.name;
    }
    EXPECT_EQ(app->mPresets.GetPresetList("PresetsCMYK").size(), 1 + int(std::size(odd)));

    // The same presets with CR line ends, and with CR LF ones, read as the file with LF.
    const KvPresets lf = app->mPresets;
    for (const char* end : {"\r", "\r\n"}) {
        QByteArray other = user;
        other.replace("\n", end);
        orviktest::writeFile(KvPresets::userFilePath(), other);
        messages.clear();
        app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').left(2000).toStdString();
        EXPECT_TRUE(messages[0].startsWith("Values in preset file: ")) << messages[0].left(300).toStdString();
        EXPECT_EQ(app->mPresets.mValues, lf.mValues) << (end[1] ? "CR LF" : "CR");
        EXPECT_EQ(app->mPresets.mLists, lf.mLists) << (end[1] ? "CR LF" : "CR");
    }
}

// A preset whose name holds the word "ReadOnly" is exported with its values: only the key
// of that name stays behind.
TEST_F(PresetManager, ExportOfAPresetNamedReadOnlyKeepsItsValues)
{
    orviktest::writeFile(KvPresets::userFilePath(),
                         "PresetsCMYK =\n{\n\t\"ReadOnly Press\" =\n\t{\n\t\tBlackStart = \"25\"\n"
                         "\t\tInkTotal = \"310\"\n\t\tReadOnly = \"0\"\n\t}\n}\n");
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;
    const int row = int(tableNames(manager).indexOf("ReadOnly Press"));
    ASSERT_GE(row, 0);
    table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 0), true);
    chosen = dir.filePath("press.ppf");
    manager.DoExportPresets();
    EXPECT_EQ(readAll(chosen), "PresetsCMYK =\n{\n\t\"ReadOnly Press\" =\n\t{\n\t\tBlackStart = \"25\"\n"
                               "\t\tInkTotal = \"310\"\n\t}\n}\n");
}

// A name longer than any name field takes is cut once, when the file is read, and said so
// in the file's one message: the import saves each preset once, under the name shown, and
// the next start finds the same presets.
TEST_F(PresetManager, ImportCutsOverlongNamesOnceAndSavesEachPresetOnce)
{
    const QByteArray longest(200000, 'N');
    const QByteArray longer = QByteArray(KvPresets::maxNameLength, 'N') + "tail";
    QByteArray text = "PresetsCMYK =\n{\n";
    for (const QByteArray& name : {longest, QByteArray("Plain"), longer})
        text += "\t\"" + name + "\" =\n\t{\n\t\tInkTotal = \"300\"\n\t}\n";
    text += "}\n";
    chosen = orviktest::writeFile(dir.filePath("long.ppf"), text);
    Orvik3EditPreset manager(nullptr, 0);
    manager.DoLoadPreset();

    const QString cut(KvPresets::maxNameLength, 'N');
    const QStringList expected{"Fixed", "Alpha", "Beta", cut, "Plain", cut.left(cut.size() - 7) + "_new_01"};
    EXPECT_EQ(tableNames(manager), expected);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').left(2000).toStdString();
    EXPECT_TRUE(messages[0].contains("longer than 255 characters")) << messages[0].left(600).toStdString();
    EXPECT_TRUE(messages[0].contains("(200000)")) << messages[0].left(600).toStdString();
    EXPECT_LT(messages[0].size(), 2000);
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains(QByteArray(KvPresets::maxNameLength + 1, 'N')));

    messages.clear();
    app->mPresets.Load(KvGlobalData::mDataMap.value("KvPresetFileName"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').left(600).toStdString();
    EXPECT_EQ(app->mPresetOrder[0], expected);
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption(cut, "InkTotal", ""), "300");
}

// An export, and the save and the new reading after a delete, read and write their files
// (the preset orders in the settings file among them) on a worker thread while the
// window's thread answers its timers: each file waits until a timer of the window's
// thread has run, which it could not while the window's thread did the work itself. The
// delete takes its row out of the table and leaves the other rows' items as they were.
TEST_F(PresetManager, ExportAndDeleteWorkOffTheWindowsThread)
{
    static QSemaphore* ticked = nullptr;
    static QStringList* files = nullptr;
    QSemaphore gate;
    QStringList seen;
    ticked = &gate;
    files = &seen;
    KvPresets::fileHook = [](const QString& path) {
        const bool answered = ticked->tryAcquire(1, 60000);
        const bool worker = QThread::currentThread() != QCoreApplication::instance()->thread();
        files->append(QFileInfo(path).fileName() + (answered && worker ? "" : " on the window's thread"));
    };
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&gate] { gate.release(); });

    Orvik3EditPreset manager(nullptr, 0);
    auto* table = manager.form().tableWidget_presets;
    table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 0), true);
    chosen = dir.filePath("all.ppf");
    timer.start();
    manager.DoExportPresets();
    table->clearSelection();
    table->setCurrentCell(1, 0);
    QTableWidgetItem* const kept[] = {table->item(0, 0), table->item(2, 0)};
    manager.DoDelPreset();
    timer.stop();
    KvPresets::fileHook = nullptr;

    const QString user = QFileInfo(KvPresets::userFilePath()).fileName();
    const QString orders = QFileInfo(app->GetPreferences()->fileName()).fileName();
    // Every file the export and the delete touch, each on a worker (in whatever order the
    // save takes them).
    QStringList touched = seen;
    QStringList expected({"all.ppf", orders, user, "factory.ppf", user, orders});
    touched.sort();
    expected.sort();
    EXPECT_EQ(touched, expected) << seen.join('\n').toStdString();
    EXPECT_EQ(table->item(0, 0), kept[0]);
    EXPECT_EQ(table->item(1, 0), kept[1]);
    EXPECT_EQ(table->verticalHeaderItem(1)->text(), "2");
    QSettings written(app->GetPreferences()->fileName(), app->GetPreferences()->format());
    EXPECT_EQ(written.value("PresetOrder/0/1").toString(), "Beta");
    EXPECT_FALSE(written.contains("PresetOrder/0/2"));
    const QByteArray exported = readAll(chosen);
    for (const char* name : {"\"Fixed\"", "\"Alpha\"", "\"Beta\"", "InkTotal = \"280\""})
        EXPECT_TRUE(exported.contains(name)) << name << "\n" << exported.toStdString();
    EXPECT_EQ(tableNames(manager), QStringList({"Fixed", "Beta"}));
    EXPECT_EQ(app->mPresetOrder[0], QStringList({"Fixed", "Beta"}));
    EXPECT_FALSE(readAll(KvPresets::userFilePath()).contains("Alpha"));
    app->mPresets.SetCategory("PresetsCMYK");
    EXPECT_EQ(app->mPresets.GetPresetOption("Beta", "InkTotal", ""), "280");
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace file_PresetManagerTest
