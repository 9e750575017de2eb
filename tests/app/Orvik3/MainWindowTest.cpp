#include "OrvikTestSupport.h"
#include "CgatsFile.h"

#include "AppPath.h"
#include "DropButton.h"
#include "KvGlobalData.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3Main.h"
#include "Orvik3Preferences.h"
#include "Orvik3Profiling.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "ProfileNames.h"
#include "ResultData.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <atomic>
#include "support/TestPathsQt.h"

namespace file_MainWindowTest
{

namespace {

// One tick of the window's button timer.
void tick(Orvik3Main& window)
{
    QTimerEvent event(987654); // an id of no timer of the main window's own layout
    QCoreApplication::sendEvent(&window, &event);
}

bool notBlank(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() > 1;
}

const QByteArray kFactory =
    "PresetsCMYK =\n{\n"
    "\t\"ISO Coated Web\" =\n\t{\n\t\tIcon = \"cmyk.png\"\n\t\tReadOnly = \"1\"\n\t}\n"
    "\t\"Uncoated Paper ISO\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n"
    "\t\"Newspaper\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n"
    "PresetsGRAY =\n{\n\t\"Gray\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n"
    "PresetsRGB =\n{\n\t\"sRGB\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n\t\"Photo\" =\n\t{\n\t\tReadOnly = \"1\"\n\t}\n}\n";

// A main window over a factory file of its own, with the settings it reads set first.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        store = KvQtApp::mInstance->GetPreferences();
        store->remove("MainWindowGeometry");
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = KvQtApp::mInstance->mPresetOrder[g];
        KvGlobalData::mDataMap["KvPresetFileName"] = orviktest::writeFile(dir.filePath("f.ppf"), kFactory);
        // A window saves the user's presets when it closes: the next test starts without them.
        QFile::remove(KvPresets::userFilePath());
    }
    void TearDown() override
    {
        QFile::remove(KvPresets::userFilePath());
        for (int g = 0; g < 3; ++g)
            KvQtApp::mInstance->mPresetOrder[g] = savedOrder[g];
        KvGlobalData::mDataMap.remove("KvPresetFileName");
        store->remove("MainWindowGeometry");
        // A window saves the user's presets when it closes: a preset one test adds (an
        // RGB "Photo", say) must not become another test's.
        QFile::remove(KvPresets::userFilePath());
    }
    // A queued job with the given bar value.
    static ResultData* addJob(Orvik3Main& window, const QString& name, int progress)
    {
        auto* job = new ResultData(window.tableWidget_2);
        job->files = {"/a/b/" + name + ".txt", "/d/e.it8"};
        job->profileName = name + ".icc";
        job->presetName = "ISO Coated Web";
        job->destination = "/tmp/" + name + ".icc";
        job->progressBar->setValue(progress);
        window.insertTableEntry(job);
        window.jobs.append(job);
        return job;
    }
    static QStringList names(const Orvik3Main& window)
    {
        QStringList list;
        for (int row = 0; row < window.tableWidget_2->rowCount(); ++row) {
            list << window.tableWidget_2->item(row, 1)->text();
            EXPECT_EQ(window.jobs[row]->profileName, list.last()) << "row and record stay together";
        }
        EXPECT_EQ(window.jobs.size(), list.size());
        return list;
    }

    QSettings* store = nullptr;
    QStringList savedOrder[3];
    QTemporaryDir dir;
};

TEST_F(MainWindow, ShowsPresetTabsAndJobRows)
{
    // The banner and the preset pictures come from "../Resources" of the run-time tree.
    const QString current = QDir::currentPath();
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath());
    Orvik3Main window;
    QDir::setCurrent(current);
    EXPECT_EQ(window.windowTitle(), "OrvikTest Orvik");
    EXPECT_EQ(window.tableWidget->columnCount(), 3);
    EXPECT_EQ(window.tableWidget_3->columnCount(), 2);
    EXPECT_EQ(window.tableWidget_4->columnCount(), 1);
    ASSERT_EQ(window.dropButtons.size(), 6);
    EXPECT_EQ(window.dropButtons[2]->index, 2);
    EXPECT_EQ(window.dropButtons[2]->name, "Newspaper");
    EXPECT_EQ(window.tabWidget_2->tabText(2), "Grau");

    addJob(window, "first", 100)->setQuality("1.2/2.5");
    addJob(window, "second", 40);
    addJob(window, "third", 0);
    EXPECT_EQ(window.tableWidget_2->item(0, 0)->text(), "first.txt,e.it8");
    EXPECT_EQ(window.tableWidget_2->item(0, 1)->toolTip(), "/tmp/first.icc");
    EXPECT_EQ(window.tableWidget_2->item(0, 4)->text(), QString("1.2 \u0394E"));
    EXPECT_EQ(window.tableWidget_2->item(1, 4)->text(), "");
    EXPECT_EQ(window.tableWidget_2->cellWidget(1, 3), window.jobs[1]->progressBar);
    EXPECT_EQ(window.tableWidget_2->editTriggers(), QAbstractItemView::NoEditTriggers);

    window.resize(760, 700);
    window.show();
    QCoreApplication::processEvents();
    QDir().mkpath(TestShotsDir());
    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(shot.save(QTestShot("MainWindow.png")));
    EXPECT_TRUE(notBlank(shot));
    window.close();
}

// A factory file of n CMYK presets "P0", "P1", ... with an RGB and a gray one.
QByteArray manyPresets(int n, bool icons = false)
{
    QByteArray factory = "PresetsCMYK =\n{\n";
    for (int i = 0; i < n; ++i)
        factory += "\t\"P" + QByteArray::number(i) + "\" =\n\t{\n" +
                   (icons ? "\t\tIcon = \"i" + QByteArray::number(i % 7) + ".png\"\n" : QByteArray()) +
                   "\t\tReadOnly = \"1\"\n\t}\n";
    return factory + "}\nPresetsRGB =\n{\n\t\"sRGB\" =\n\t{\n\t}\n}\nPresetsGRAY =\n{\n\t\"Gray\" =\n\t{\n\t}\n}\n";
}

// Whether the tab shows its order: a column for each preset, and the columns in view, and
// those next to them, each holding the button of its preset in its cell, in order; the
// window's list of buttons is the tabs' in tab order. Says what is wrong, else is empty.
std::string shownInOrder(const Orvik3Main& window, int space, const QStringList& order)
{
    QTableWidget* const tables[] = {window.tableWidget, window.tableWidget_3, window.tableWidget_4};
    QTableWidget* table = tables[space];
    const QList<DropButton*>& buttons = window.presetButtons[space];
    if (table->columnCount() != order.size())
        return "columns " + std::to_string(table->columnCount()) + " for " + std::to_string(order.size());
    if (window.dropButtons != window.presetButtons[0] + window.presetButtons[1] + window.presetButtons[2])
        return "the window's buttons are not the tabs'";
    if (order.isEmpty())
        return buttons.isEmpty() ? std::string() : "buttons without presets";
    if (buttons.isEmpty())
        return "no button";
    for (int i = 0; i < int(buttons.size()); ++i) {
        const int column = buttons.first()->index + i;
        if (buttons[i]->index != column || column >= order.size() || buttons[i]->name != order[column] ||
            !table->cellWidget(0, column) || table->cellWidget(0, column)->findChild<DropButton*>() != buttons[i] ||
            window.presetButton(space, column) != buttons[i])
            return "button " + std::to_string(i) + " is not that of column " + std::to_string(column);
    }
    const int first = std::max(0, table->horizontalHeader()->logicalIndexAt(0));
    int last = table->horizontalHeader()->logicalIndexAt(table->viewport()->width() - 1);
    if (last < 0)
        last = int(order.size()) - 1;
    if (buttons.first()->index > first || buttons.last()->index < last)
        return "columns " + std::to_string(first) + " to " + std::to_string(last) + " in view, buttons from " +
               std::to_string(buttons.first()->index) + " to " + std::to_string(buttons.last()->index);
    return std::string();
}

TEST_F(MainWindow, CreatedJobKeepsThePresetButtonsAndARebuildTouchesOnlyItsTab)
{
    // Four hundred CMYK presets: a created job used to rebuild every button of every tab
    // (and re-measure the row after each one), quadratic in the number of presets.
    const int n = 400;
    orviktest::writeFile(KvGlobalData::mDataMap["KvPresetFileName"], manyPresets(n, true));
    Orvik3Main window;
    QStringList& cmyk = KvQtApp::mInstance->mPresetOrder[0];
    ASSERT_EQ(cmyk.size(), n);
    EXPECT_EQ(shownInOrder(window, 0, cmyk), "");
    EXPECT_EQ(window.presetButtons[0].first()->name, "P0");
    EXPECT_LT(window.presetButtons[0].size(), 40) << "only the columns in reach of the view hold a button";
    EXPECT_EQ(window.presetButtons[1].size(), 1);
    EXPECT_EQ(window.presetButtons[1].first()->name, "sRGB");
    auto live = [&] { return window.findChildren<DropButton*>().size(); };
    const QList<DropButton*> before = window.dropButtons;
    EXPECT_EQ(live(), before.size());

    // A created job changes no preset: no button is made or dropped.
    const quint64 made = Orvik3Main::buttonsMade;
    auto* job = new ResultData(window.tableWidget_2);
    job->files = {"/a/x.txt"};
    job->profileName = "x.icc";
    job->presetName = "P0";
    window.DoCreationDone(job);
    EXPECT_EQ(window.dropButtons, before);
    EXPECT_EQ(live(), before.size()) << "no button was made and scheduled for deletion";
    EXPECT_EQ(window.tableWidget->columnCount(), n);

    // A new icon of the gray preset rebuilds the gray tab alone: only its icon is looked up.
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    presets.SetCategory("PresetsGRAY");
    presets.SetSelection("Gray");
    presets.SetOption("Icon", "gray.png");
    const unsigned lookups = DropButton::iconLookups;
    emit window.updatePresets();
    EXPECT_LE(DropButton::iconLookups - lookups, 2u);
    EXPECT_EQ(window.dropButtons, before);
    EXPECT_EQ(window.presetButtons[2].first()->name, "Gray");
    EXPECT_EQ(window.tableWidget_4->cellWidget(0, 0)->findChild<DropButton*>(), window.presetButtons[2].first());

    // A new order of the RGB presets rebuilds that tab, in the new order.
    KvQtApp::mInstance->mPresetOrder[1] = QStringList{"sRGB", "Photo"};
    presets.SetCategory("PresetsRGB");
    presets.SetSelection("Photo");
    emit window.updatePresets();
    EXPECT_EQ(shownInOrder(window, 1, {"sRGB", "Photo"}), "");
    EXPECT_EQ(window.presetButton(1, 1)->name, "Photo");
    EXPECT_EQ(window.presetButtons[0], before.mid(0, window.presetButtons[0].size()));
    EXPECT_EQ(Orvik3Main::buttonsMade - made, 1u) << "the one new column in view";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(live(), before.size() + 1);
}

// A change of the preset list gives the buttons in view the presets of their columns: an
// import, a deleted preset, a moved one make no button, the buttons stay in their cells
// and show their new presets, and the tab looks as one built anew.
TEST_F(MainWindow, PresetChangesMakeOnlyTheChangedButtons)
{
    const int n = 300;
    orviktest::writeFile(KvGlobalData::mDataMap["KvPresetFileName"], manyPresets(n));
    Orvik3Main window;
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    QStringList& order = KvQtApp::mInstance->mPresetOrder[0];
    ASSERT_EQ(order.size(), n);
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    const quint64 made = Orvik3Main::buttonsMade;
    const QList<DropButton*> was = window.presetButtons[0];

    // Two presets imported at the end.
    presets.SetCategory("PresetsCMYK");
    for (const char* name : {"New 1", "New 2"}) {
        presets.SetSelection(name);
        order << name;
    }
    emit window.updatePresets();
    EXPECT_EQ(shownInOrder(window, 0, order), "");

    // The first preset deleted: every button shows the preset after its old one.
    presets.SetCategory("PresetsCMYK");
    presets.SetSelection("P0");
    presets.RmvSelection();
    ASSERT_EQ(order.size(), n + 1);
    emit window.updatePresets();
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    EXPECT_EQ(window.presetButtons[0].first()->name, "P1");

    // Two presets of the view swapped.
    order.swapItemsAt(1, 2);
    emit window.updatePresets();
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    EXPECT_EQ(window.presetButton(0, 1)->name, "P3");
    EXPECT_EQ(Orvik3Main::buttonsMade, made);
    EXPECT_EQ(window.presetButtons[0], was);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChildren<DropButton*>().size(), window.dropButtons.size());

    // The tab looks as it does when all its buttons are built at once.
    window.resize(760, 700);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    const QImage changed = window.tableWidget->grab().toImage();
    EXPECT_TRUE(notBlank(changed));
    window.DoCreateDropButtons();
    QCoreApplication::processEvents();
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    EXPECT_EQ(changed, window.tableWidget->grab().toImage());
    window.close();
}

// An import of many presets makes no more buttons than the view shows, at once: no button
// brings a style sheet of its own, a change made at the same time is followed, and the tab
// is the one built at once.
TEST_F(MainWindow, ManyNewPresetsMakeOnlyTheButtonsInView)
{
    Orvik3Main window;
    window.resize(760, 700);
    window.show();
    QCoreApplication::processEvents();
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    QStringList& order = KvQtApp::mInstance->mPresetOrder[0];
    const QList<DropButton*>& buttons = window.presetButtons[0];
    const int added = 500;
    presets.SetCategory("PresetsCMYK");
    for (int i = 0; i < added; ++i) {
        const QString name = QString("Imported %1").arg(i);
        presets.SetSelection(name);
        order.insert(i, name);
    }
    presets.SetCategory("PresetsCMYK");
    presets.SetSelection("Imported 1");
    presets.RmvSelection();
    emit window.updatePresets();
    EXPECT_EQ(shownInOrder(window, 0, order), "");
    EXPECT_EQ(buttons[1]->name, "Imported 2");
    EXPECT_LT(buttons.size(), 40);
    int sheets = 0;
    for (const DropButton* button : buttons)
        for (const QWidget* part : button->findChildren<QWidget*>())
            sheets += part->styleSheet().isEmpty() ? 0 : 1;
    EXPECT_EQ(sheets, 0) << "widgets of the buttons with a style sheet of their own";
    EXPECT_EQ(buttons.first()->findChild<QLabel*>()->font().pixelSize(), 11);

    QCoreApplication::processEvents();
    const QImage shot = window.tableWidget->grab().toImage();
    EXPECT_TRUE(notBlank(shot));
    window.DoCreateDropButtons();
    QCoreApplication::processEvents();
    EXPECT_EQ(shot, window.tableWidget->grab().toImage());
    window.close();
}

// Qt's view places every widget of a tab again after each change of its layout: with only
// the buttons in reach of the view made, a change of many presets places as many widgets
// as one of a few. (Before, a button per preset made each turn's placing grow with them.)
TEST_F(MainWindow, PresetChangesPlaceTheButtonsOfTheViewOnly)
{
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    QStringList& order = KvQtApp::mInstance->mPresetOrder[0];
    const auto placings = [&](int n) {
        Orvik3Main window;
        window.resize(760, 700);
        window.show();
        QCoreApplication::processEvents();
        const QStringList listBefore = presets.GetPresetList("PresetsCMYK"), orderBefore = order;
        presets.SetCategory("PresetsCMYK");
        for (int i = 0; i < n; ++i) {
            const QString name = QString("New %1").arg(i);
            presets.SetSelection(name);
            order.insert(i, name);
        }
        const quint64 before = Orvik3Main::cellPlacements.load();
        emit window.updatePresets();
        QCoreApplication::processEvents();
        const quint64 placed = Orvik3Main::cellPlacements.load() - before;
        EXPECT_EQ(shownInOrder(window, 0, order), "") << n;
        EXPECT_EQ(window.showPresetButton(0, int(order.size()) - 1)->name, order.last()) << n;
        presets.SetPresetList("PresetsCMYK", listBefore);
        order = orderBefore;
        window.close();
        return placed;
    };
    const quint64 few = placings(150);
    const quint64 many = placings(1500);
    EXPECT_GT(few, 0u);
    EXPECT_EQ(many, few);
}

// A widget taken out of a window makes Qt walk that window's whole focus chain: the
// preset buttons are made in their cells, so that building the window takes no widget
// away from a widget of the window, however many presets there are (one move per button
// made the start-up cost the square of the number of presets). A scroll moves only the
// buttons of the view, whatever the presets behind it.
TEST_F(MainWindow, PresetButtonsMoveNoWidgetOutOfTheWindow)
{
    struct Moves : QObject
    {
        int count = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::ChildRemoved)
                if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->window()->inherits("Orvik3Main"))
                    ++count;
            return false;
        }
    };
    const auto moves = [](int presets) {
        orviktest::writeFile(KvGlobalData::mDataMap["KvPresetFileName"], manyPresets(presets));
        KvQtApp::mInstance->mPresetOrder[0].clear();
        Moves atStart, scrolling;
        qApp->installEventFilter(&atStart);
        Orvik3Main window;
        qApp->removeEventFilter(&atStart);
        EXPECT_EQ(window.tableWidget->columnCount(), presets);
        window.resize(760, 700);
        window.show();
        QCoreApplication::processEvents();
        qApp->installEventFilter(&scrolling);
        EXPECT_NE(window.showPresetButton(0, presets - 1), nullptr);
        EXPECT_NE(window.showPresetButton(0, 0), nullptr);
        qApp->removeEventFilter(&scrolling);
        window.close();
        return std::pair(atStart.count, scrolling.count);
    };
    const auto few = moves(100);
    EXPECT_EQ(moves(1000), few);
}

// At start each preset's button shows its icon, but each icon is looked up in the file
// system once: the window's thread does the same lookups for 20 presets as for 200.
TEST_F(MainWindow, PresetButtonsLookUpEachIconOnce)
{
    const auto lookupsAtStart = [](int presets) {
        QByteArray factory = "PresetsCMYK =\n{\n";
        for (int i = 0; i < presets; ++i)
            factory += "\t\"P" + QByteArray::number(i) + "\" =\n\t{\n\t\tIcon = \"" + (i % 2 ? "cmyk.png" : "gray.png") +
                       "\"\n\t\tReadOnly = \"1\"\n\t}\n";
        factory += "}\nPresetsRGB =\n{\n\t\"sRGB\" =\n\t{\n\t}\n}\nPresetsGRAY =\n{\n\t\"Gray\" =\n\t{\n\t}\n}\n";
        orviktest::writeFile(KvGlobalData::mDataMap["KvPresetFileName"], factory);
        KvQtApp::mInstance->mPresetOrder[0].clear();
        const unsigned before = DropButton::iconLookups;
        Orvik3Main window;
        EXPECT_EQ(window.tableWidget->columnCount(), presets);
        return DropButton::iconLookups - before;
    };
    const unsigned few = lookupsAtStart(20);
    EXPECT_EQ(lookupsAtStart(200), few);
}

// However many presets a tab has, the window makes the buttons of its view and those next
// to it, no more: 200 and 2,000 presets make the same buttons. Scrolling to the end shows
// the last preset's button, named, in its column, with the buttons made before; files
// dropped on it reach its preset.
TEST_F(MainWindow, PresetButtonsAreBoundedByTheView)
{
    QString device = orviktest::writeFile(
        dir.filePath("device.txt"), "NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K "
                                    "LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50 50 50 50 50 0 0\nEND_DATA\n");
    const auto run = [&](int n) {
        // The user's presets the window before saved are not this one's.
        QFile::remove(KvPresets::userFilePath());
        orviktest::writeFile(KvGlobalData::mDataMap["KvPresetFileName"], manyPresets(n));
        for (int g = 0; g < 3; ++g)
            KvQtApp::mInstance->mPresetOrder[g].clear();
        QStringList& order = KvQtApp::mInstance->mPresetOrder[0];
        const quint64 before = Orvik3Main::buttonsMade;
        Orvik3Main window;
        window.resize(760, 700);
        window.show();
        QCoreApplication::processEvents();
        const quint64 made = Orvik3Main::buttonsMade - before;
        EXPECT_EQ(shownInOrder(window, 0, order), "") << n;
        EXPECT_EQ(window.findChildren<DropButton*>().size(), made) << n;

        DropButton* last = window.showPresetButton(0, n - 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(shownInOrder(window, 0, order), "") << n;
        EXPECT_EQ(window.tableWidget->horizontalScrollBar()->value(), window.tableWidget->horizontalScrollBar()->maximum());
        if (last == nullptr) {
            ADD_FAILURE() << n << ": no button at the end";
            return std::pair(made, made);
        }
        EXPECT_EQ(last, window.presetButtons[0].last());
        EXPECT_EQ(last->name, QString("P%1").arg(n - 1));
        EXPECT_EQ(last->findChild<QLabel*>()->text(), DropButton::labelText(last->name));
        EXPECT_TRUE(last->isVisible());
        const quint64 all = Orvik3Main::buttonsMade - before;
        EXPECT_LE(all, made + 2) << n << ": the buttons made at the start serve the end";
        EXPECT_EQ(window.findChildren<DropButton*>().size(), all) << n;

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(device)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(last, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(last, &drop);
        auto* dialog = qobject_cast<Orvik3Profiling*>(window.profilingDialog.data());
        EXPECT_NE(dialog, nullptr) << n;
        if (dialog) {
            EXPECT_EQ(dialog->getPresetName(), QString("P%1").arg(n - 1));
            dialog->close();
        }
        QCoreApplication::processEvents();
        window.close();
        return std::pair(made, all);
    };
    const auto few = run(200);
    EXPECT_GT(few.first, 3u);
    EXPECT_LT(few.second, 40u);
    EXPECT_EQ(run(2000), few);
}

TEST_F(MainWindow, CommandLineFileSelectsItsColourSpaceTab)
{
    const struct
    {
        const char* fields;
        int tab;
    } cases[] = {{"GRAY", 2}, {"RGB_R RGB_G RGB_B", 1}, {"CMYK_C CMYK_M CMYK_Y CMYK_K", 0}};
    store->setValue("ShowProfilingOptions", true);
    for (const auto& c : cases) {
        const int n = QString(c.fields).count(' ') + 1;
        QByteArray values;
        for (int i = 0; i < n; ++i)
            values += " 50";
        const QString file = orviktest::writeFile(
            dir.filePath("device.txt"), QByteArray("NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\nSAMPLE_ID ") +
                                            c.fields + " LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1" +
                                            values + " 50 0 0\nEND_DATA\n");
        KvQtApp::mInstance->mArguments = {file};
        const unsigned read = CgatsFile::filesRead, readOnWindowThread = CgatsFile::filesReadOnMainThread;
        Orvik3Main window;
        KvQtApp::mInstance->mArguments.clear();
        // Read once, off the window's thread: the dialog takes over the reading that chose the tab.
        EXPECT_EQ(CgatsFile::filesRead - read, 1u) << c.fields;
        EXPECT_EQ(CgatsFile::filesReadOnMainThread - readOnWindowThread, 0u) << c.fields;
        EXPECT_EQ(window.tabWidget_2->currentIndex(), c.tab) << c.fields;
        EXPECT_EQ(window.currentColorSpace, c.tab);
        EXPECT_TRUE(store->value("ShowProfilingOptions").toBool()) << "the setting is put back";
        // The bar of the job the dialog prepares shows only in a row of its own.
        window.show();
        QCoreApplication::processEvents();
        for (const QProgressBar* bar : window.tableWidget_2->findChildren<QProgressBar*>())
            EXPECT_FALSE(bar->isVisible()) << "no bar over the table's header before a job is added";
        if (window.profilingDialog)
            window.profilingDialog->close();
        window.close();
    }
    store->remove("ShowProfilingOptions");
}

TEST_F(MainWindow, GeometryIsRestoredOnlyFromFourNumbers)
{
    store->setValue("MainWindowGeometry", "10,20,800,600");
    {
        Orvik3Main window;
        EXPECT_EQ(window.geometry(), QRect(10, 20, 800, 600));
        window.setGeometry(30, 40, 720, 650);
        window.close();
    }
    EXPECT_EQ(store->value("MainWindowGeometry").toString(), "30,40,720,650");

    store->setValue("MainWindowGeometry", "10,20,800");
    Orvik3Main window;
    EXPECT_EQ(window.size(), QSize(710, 660));
}

TEST_F(MainWindow, RemoveCommandsDropTheRightJobs)
{
    Orvik3Main window;
    for (int i = 0; i < 8; ++i)
        addJob(window, QString("job%1").arg(i), i == 0 || i == 5 ? 100 : 40);
    window.tableWidget_2->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row : {2, 3, 4, 7})
        window.tableWidget_2->selectRow(row);
    window.DoRemoveSelected();
    EXPECT_EQ(names(window), QStringList({"job0.icc", "job1.icc", "job5.icc", "job6.icc"}));

    window.DoRemoveDone();
    EXPECT_EQ(names(window), QStringList({"job1.icc", "job6.icc"}));

    tick(window);
    EXPECT_TRUE(window.pushButton->isEnabled());
    EXPECT_FALSE(window.pushButton_7->isEnabled());
    window.DoRemoveDone();
    window.tableWidget_2->selectAll();
    window.DoRemoveSelected();
    EXPECT_TRUE(window.jobs.isEmpty());
    tick(window);
    for (QPushButton* b : {window.pushButton, window.pushButton_7, window.prmain_clear_BTN, window.prmain_delete_BTN})
        EXPECT_FALSE(b->isEnabled());
}

TEST_F(MainWindow, QualityIsTakenBetweenTheMarks)
{
    const QByteArray head = "xx\"Integrity (PCS) relative colorimetric\" = \"";
    EXPECT_EQ(Orvik3Main::qualityText(head + "0.6/2.4 (Avg/Max Lab)\"yy"), QString("0.6/2.4 \u0394E"));
    EXPECT_EQ(Orvik3Main::qualityText(head + "100.0/200.0 (Avg/Max Lab)\""), "NA");
    EXPECT_EQ(Orvik3Main::qualityText(head + "0.6/2.4"), "NA");
    EXPECT_EQ(Orvik3Main::qualityText("0.6/2.4 (Avg/Max Lab)\""), "NA");
}

TEST_F(MainWindow, BatchSkipsFinishedJobsAndReportsFailedOnes)
{
    Orvik3Main window;
    ResultData* done = addJob(window, "done", 100);
    ResultData* failing = addJob(window, "failing", 0);
    failing->profiler = KvNewKvProfilerRef_f(); // no data: the engine refuses it
    failing->fileSpec = KvNewFileSpecRef_f();
    KvName2FileSpec_f(failing->fileSpec, QByteArray(dir.filePath("failing.icc").toLocal8Bit()).constData());
    done->cancelCode = 56;

    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->findChild<QLabel*>("label")->text();
            modal->close();
        }
    });
    closer.start(10);
    window.DoStartBatch();
    closer.stop();

    EXPECT_EQ(done->cancelCode, 0) << "every job is visited";
    EXPECT_FALSE(window.busy);
    EXPECT_TRUE(shown.startsWith("These profiles were not made:\nfailing.icc: Not made: ")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Kv"));
    EXPECT_NE(failing->profiler, nullptr) << "a failed job keeps its handles for the next run";
    // Its row has ended (no "99%" left standing) and says why.
    EXPECT_EQ(failing->progressBar->value(), 100);
    EXPECT_TRUE(failing->progressBar->text().startsWith("Not made: ")) << failing->progressBar->text().toStdString();
    EXPECT_EQ(failing->qualityItem->text(), "Not made");

    // The next run tries it again; the finished job stays done, and "Remove done" keeps the
    // failed one.
    shown.clear();
    closer.start(10);
    window.DoStartBatch();
    closer.stop();
    EXPECT_TRUE(shown.startsWith("These profiles were not made:\nfailing.icc: Not made: ")) << shown.toStdString();
    EXPECT_EQ(done->cancelCode, 0);
    window.DoRemoveDone();
    EXPECT_EQ(window.jobs, QList<ResultData*>{failing});
    done = nullptr;
    window.jobs.removeAll(done);
    window.tableWidget_2->selectAll();
    window.DoRemoveSelected(); // frees the failed job's handles
    delete done;
}

// Device values on a 3 x 3 x 3 x 3 grid and a smooth made-up printer's Lab.
unsigned long gridDevice(int index, double* out, void*)
{
    for (int c = 0; c < 4; ++c, index /= 3)
        out[c] = 50.0 * (index % 3);
    return 0;
}

unsigned long gridLab(int index, double* out, void*)
{
    double v[4];
    gridDevice(index, v, nullptr);
    // L* from 95 (paper) down to 0 (all four inks), never below: the engine refuses it.
    out[0] = 95.0 - 0.25 * (v[0] + v[1]) - 0.1 * v[2] - 0.45 * v[3] + 0.001 * v[0] * v[3];
    out[1] = 0.5 * v[1] - 0.4 * v[0] - 0.05 * v[2];
    out[2] = 0.6 * v[2] - 0.3 * v[0] - 0.1 * v[1];
    return 0;
}

TEST_F(MainWindow, StopEndsTheRunAndTheComputedJobCannotBeRemoved)
{
    Orvik3Main window;
    ResultData* stopped = addJob(window, "stopped", 0);
    ResultData* later = addJob(window, "later", 0);
    for (ResultData* job : {stopped, later}) {
        job->profiler = KvNewKvProfilerRef_f();
        job->fileSpec = KvNewFileSpecRef_f();
        KvName2FileSpec_f(job->fileSpec, QFile::encodeName(dir.filePath(job->profileName)).constData());
        KvVectorDataSet device, lab;
        KvInitVectorDataSet_f(&device, 'CMYK', gridDevice, nullptr);
        KvInitVectorDataSet_f(&lab, 'Lab ', gridLab, nullptr);
        ASSERT_EQ(KvSetProfilerData_f(job->profiler, 81, &device, &lab), 0);
        ASSERT_EQ(KvSetProfilerOption_f(job->profiler, "ProfileType", "Printer"), 0);
        // Graded: a profile without a grade would wait for the user's word.
        ASSERT_EQ(KvSetProfilerOption_f(job->profiler, "CalcProfileStatistic", "1"), 0);
    }

    // At the first progress report: try to remove the job being computed, then stop.
    int reports = 0;
    bool modalShown = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) {
            modalShown = true;
            QApplication::activeModalWidget()->close();
        }
        if (!window.busy || reports++ > 0)
            return;
        window.tableWidget_2->selectRow(0);
        window.DoRemoveSelected();
        window.DoStopBatch();
        window.DoStartBatch(); // a start while the engine has not returned does nothing
    });
    press.start(0);
    window.DoStartBatch();
    press.stop();

    EXPECT_EQ(reports, 1) << "the engine reported progress";
    EXPECT_FALSE(modalShown) << "a stop is no error";
    EXPECT_EQ(names(window), QStringList({"stopped.icc", "later.icc"}));
    EXPECT_LT(stopped->progressBar->value(), 100);
    EXPECT_NE(stopped->profiler, nullptr) << "a stopped job keeps its handles";
    EXPECT_EQ(later->progressBar->value(), 0) << "the job after the stopped one is not computed";
    EXPECT_FALSE(QFile::exists(dir.filePath("later.icc")));
    // The stopped row says so where the user looks; the job after it is a queued job's row.
    EXPECT_EQ(stopped->progressBar->text(),
              QString("Stopped at %1%: the next start computes it again").arg(stopped->progressBar->value()));
    ASSERT_NE(stopped->qualityItem, nullptr);
    EXPECT_EQ(stopped->qualityItem->toolTip(), stopped->progressBar->text()) << "no placeholder in the tip";
    EXPECT_EQ(later->progressBar->format(), "%p%");

    // The next run computes the stopped job again, its row a running job's.
    window.DoStartBatch();
    EXPECT_EQ(stopped->progressBar->value(), 100);
    EXPECT_EQ(stopped->progressBar->format(), "%p%");
    EXPECT_FALSE(stopped->stopped);
    EXPECT_EQ(later->progressBar->value(), 100);
    window.tableWidget_2->selectAll();
    window.DoRemoveSelected();
}

// Device values on the 16 corners of the CMYK space and the made-up printer's Lab.
unsigned long cornerDevice(int index, double* out, void*)
{
    for (int c = 0; c < 4; ++c, index /= 2)
        out[c] = 100.0 * (index % 2);
    return 0;
}

unsigned long cornerLab(int index, double* out, void*)
{
    double v[4];
    cornerDevice(index, v, nullptr);
    // L* from 95 (paper) down to 0 (all four inks), never below: the engine refuses it.
    out[0] = 95.0 - 0.25 * (v[0] + v[1]) - 0.1 * v[2] - 0.45 * v[3] + 0.001 * v[0] * v[3];
    out[1] = 0.5 * v[1] - 0.4 * v[0] - 0.05 * v[2];
    out[2] = 0.6 * v[2] - 0.3 * v[0] - 0.1 * v[1];
    return 0;
}

// A job as the profiling dialog makes it for the system's profile folder: the engine
// writes into a private folder of the job, the profile goes on to the destination.
ResultData* systemJob(Orvik3Main& window, const QString& name, const QString& folder, bool system = true,
                      bool red = false)
{
    auto* job = new ResultData(window.tableWidget_2);
    job->adminCopy = system;
    job->files = {"/a/" + name + ".txt"};
    job->profileName = name + ".icc";
    job->destination = folder + "/" + name + ".icc";
    QTemporaryDir own(QDir::tempPath() + "/orvik-XXXXXX");
    own.setAutoRemove(false);
    job->privateFolder = own.path();
    job->profiler = KvNewKvProfilerRef_f();
    job->fileSpec = KvNewFileSpecRef_f();
    KvName2FileSpec_f(job->fileSpec, QFile::encodeName(own.filePath(name + ".icc")).constData());
    KvVectorDataSet device, lab;
    KvInitVectorDataSet_f(&device, 'CMYK', cornerDevice, nullptr);
    KvInitVectorDataSet_f(&lab, 'Lab ', cornerLab, nullptr);
    EXPECT_EQ(KvSetProfilerData_f(job->profiler, 16, &device, &lab), 0);
    EXPECT_EQ(KvSetProfilerOption_f(job->profiler, "ProfileType", "Printer"), 0);
    EXPECT_EQ(KvSetProfilerOption_f(job->profiler, "CalcProfileStatistic", "1"), 0);
    // Small grids keep the calculation short; the smallest B2A grid gives tables whose
    // round trip is graded red.
    for (const char* grid : {"GridA2B0", "GridA2B1", "GridA2B2"})
        EXPECT_EQ(KvSetProfilerOption_f(job->profiler, grid, "6"), 0);
    for (const char* grid : {"GridB2A0", "GridB2A1", "GridB2A2"})
        EXPECT_EQ(KvSetProfilerOption_f(job->profiler, grid, red ? "9" : "13"), 0);
    window.insertTableEntry(job);
    window.jobs.append(job);
    return job;
}

// Runs the batch and gives the texts of the message boxes it showed.
QStringList runBatch(Orvik3Main& window)
{
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->findChild<QLabel*>("label")->text();
            modal->close();
        }
    });
    closer.start(10);
    window.DoStartBatch();
    return shown;
}

// The job whose calculation waits at its first progress report, and the window's timer
// ticks counted meanwhile.
std::atomic<const ResultData*> stretchJob{nullptr};
std::atomic<int> stretchTicks{0};

// At the first progress report of each job the engine's worker does not report for a
// while: it waits until the window's timer has ticked three times (at most a minute: a
// window that never ticks fails the test, it does not hang it).
void slowStretch(const ResultData* job)
{
    static QSet<const ResultData*> stretched; // the workers run one after the other
    if (stretched.contains(job))
        return;
    stretched.insert(job);
    stretchTicks = 0;
    stretchJob = job;
    const QDeadlineTimer deadline(60000);
    while (stretchTicks < 3 && !deadline.hasExpired())
        QThread::msleep(1);
    stretchJob = nullptr;
}

TEST_F(MainWindow, TheWindowRunsWhileTheEngineComputes)
{
    Orvik3Main window;
    QTemporaryDir folder;
    ResultData* first = systemJob(window, "first", folder.path(), false);
    ResultData* second = systemJob(window, "second", folder.path(), false);
    systemJob(window, "removed", folder.path(), false);
    ResultData::workerProgressHook = slowStretch;

    // A 5 ms timer of the window's thread. In the first job's quiet stretch it removes the
    // queued third job and tries to remove the job being computed; in the second's it
    // closes the window.
    int firstTicks = 0;
    int secondTicks = 0;
    QStringList shown;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->findChild<QLabel*>("label")->text();
            modal->close();
        }
        const ResultData* job = stretchJob;
        if (!job)
            return;
        const int tick = ++stretchTicks;
        if (job == first) {
            ++firstTicks;
            if (tick == 1) {
                window.tableWidget_2->selectRow(2);
                window.DoRemoveSelected();
                window.tableWidget_2->selectRow(0);
                window.DoRemoveSelected();
            }
        } else if (job == second) {
            ++secondTicks;
            if (tick == 1)
                window.close();
        }
    });
    ticker.start(5);
    window.DoStartBatch();
    ticker.stop();
    ResultData::workerProgressHook = nullptr;

    EXPECT_GE(firstTicks, 3) << "the window's timer ran while the engine computed without a report";
    EXPECT_GE(secondTicks, 1);
    EXPECT_EQ(shown, QStringList());
    EXPECT_EQ(names(window), QStringList({"first.icc", "second.icc"})) << "the queued job was removed, the computed one not";
    EXPECT_EQ(first->progressBar->value(), 100);
    EXPECT_TRUE(QFile::exists(folder.filePath("first.icc")));
    EXPECT_GE(first->quality, 0.0);
    // Closing the window stopped the calculation at its next report.
    EXPECT_TRUE(second->stopped);
    EXPECT_LT(second->progressBar->value(), 100);
    EXPECT_FALSE(QFile::exists(folder.filePath("second.icc")));
    EXPECT_EQ(second->progressBar->text(),
              QString("Stopped at %1%: the next start computes it again").arg(second->progressBar->value()));
    EXPECT_FALSE(window.busy);
    window.tableWidget_2->selectAll();
    window.DoRemoveSelected();
}

TEST_F(MainWindow, SystemFolderProfilesGoThroughTheFixedHelper)
{
    const QString current = QDir::currentPath();
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath()); // the helper lies beside the program
    Orvik3Main window;

    // A folder the user may make and write: the helper copies, the private folder goes.
    QTemporaryDir system;
    ResultData* copied = systemJob(window, "copied", system.filePath("color/icc"));
    const QString copiedOwn = copied->privateFolder;
    EXPECT_EQ(runBatch(window), QStringList());
    EXPECT_EQ(copied->progressBar->value(), 100);
    EXPECT_TRUE(QFile::exists(system.filePath("color/icc/copied.icc")));
    EXPECT_FALSE(QDir(copiedOwn).exists());
    EXPECT_GE(copied->quality, 0.0) << "the grade is read from the destination";

    // A folder nobody can make (below a plain file) and no pkexec: the user is told and
    // the profile is kept in the user's profile folder.
    const QString blocked = orviktest::writeFile(dir.filePath("plain"), "x") + "/icc";
    if (!AppPath::inst_)
        AppPath::inst_ = new AppPath; // as the program's start-up makes it
    ResultData* kept = systemJob(window, "kept", blocked);
    const QString keptOwn = kept->privateFolder;
    const QString userCopy = AppPath::inst_->userProfilesPath_ + "/kept.icc";
    QFile::remove(userCopy);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", dir.filePath("no-programs").toUtf8());
    const QStringList shown = runBatch(window);
    qputenv("PATH", path);
    QDir::setCurrent(current);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "kept.icc was not copied into " + blocked +
                            ": pkexec, which asks for the administrator's permission, is not installed. "
                            "The profile was saved in " + userCopy + ".\n");
    EXPECT_TRUE(QFile::exists(userCopy));
    EXPECT_EQ(kept->destination, userCopy);
    EXPECT_EQ(window.tableWidget_2->item(1, 1)->toolTip(), userCopy);
    EXPECT_EQ(kept->progressBar->value(), 100);
    EXPECT_GE(kept->quality, 0.0);
    EXPECT_FALSE(QDir(keptOwn).exists());
    QFile::remove(userCopy);

    // With pkexec the helper asks for the administrator through it, with its own fixed
    // arguments; a prompt nobody answers ends with the time-out, and the profile is kept.
    const QString programs = dir.filePath("programs");
    const QString asked = dir.filePath("pkexec-arguments");
    orviktest::writeFile(programs + "/pkexec", ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + asked + "'\nexec sleep 60\n").toUtf8());
    ASSERT_TRUE(QFile::setPermissions(programs + "/pkexec", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner));
    ResultData* waiting = systemJob(window, "waiting", blocked);
    const QString waitingOwn = waiting->privateFolder;
    const QString waitingCopy = AppPath::inst_->userProfilesPath_ + "/waiting.icc";
    const int timeout = Orvik3Main::copyTimeoutMs;
    Orvik3Main::copyTimeoutMs = 3000;
    qputenv("PATH", (programs + ":" + path).toUtf8());
    QDir::setCurrent(QFileInfo(ProgramPath()).absolutePath());
    const QStringList late = runBatch(window);
    QDir::setCurrent(current);
    qputenv("PATH", path);
    Orvik3Main::copyTimeoutMs = timeout;
    ASSERT_EQ(late.size(), 1);
    EXPECT_EQ(late[0], "waiting.icc was not copied into " + blocked + ": the copy did not end in time. "
                           "The profile was saved in " + waitingCopy + ".\n");
    QFile arguments(asked);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()).split('\n', Qt::SkipEmptyParts),
              QStringList({"/bin/sh", QFileInfo(ProgramPath()).absolutePath() + "/copy.sh", "--as-admin",
                           waitingOwn + "/waiting.icc", blocked + "/waiting.icc"}));
    EXPECT_TRUE(QFile::exists(waitingCopy));
    EXPECT_FALSE(QDir(waitingOwn).exists());
    QFile::remove(waitingCopy);
}

// A folder of the user's choice: the profile is copied there directly; a folder that
// takes no file by the time the profile is done sends it to the user's profile folder,
// and the user is told where.
TEST_F(MainWindow, CustomFolderThatTakesNoFileKeepsTheProfile)
{
    Orvik3Main window;
    QTemporaryDir custom;
    ResultData* copied = systemJob(window, "custom", custom.path(), false);
    const QString copiedOwn = copied->privateFolder;
    EXPECT_EQ(runBatch(window), QStringList());
    EXPECT_EQ(copied->progressBar->value(), 100);
    EXPECT_TRUE(QFile::exists(custom.filePath("custom.icc")));
    EXPECT_FALSE(QDir(copiedOwn).exists());
    EXPECT_GE(copied->quality, 0.0);
    {
        // Preferences name the version the header holds (version 2 is the default).
        QFile profile(custom.filePath("custom.icc"));
        ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
        const QByteArray header = profile.read(12);
        ASSERT_EQ(header.size(), 12);
        const QString written = QStringLiteral("ICC v%1.%2").arg(int(header[8])).arg(quint8(header[9]) >> 4);
        Orvik3Preferences preferences(nullptr);
        EXPECT_EQ(preferences.comboBox_2->itemText(0), written);
        EXPECT_EQ(preferences.comboBox_2->itemText(1), "ICC v4.2");
    }

    if (!AppPath::inst_)
        AppPath::inst_ = new AppPath;
    // The folder became a plain file after the job was made.
    const QString gone = custom.filePath("gone");
    ResultData* kept = systemJob(window, "keptCustom", gone, false);
    orviktest::writeFile(gone, "x");
    const QString keptOwn = kept->privateFolder;
    const QString userCopy = AppPath::inst_->userProfilesPath_ + "/keptCustom.icc";
    QFile::remove(userCopy);
    const QStringList shown = runBatch(window);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "keptCustom.icc was not copied into " + gone +
                            ": a file is in the folder's place. The profile was saved in " +
                            userCopy + ".\n");
    EXPECT_TRUE(QFile::exists(userCopy));
    EXPECT_EQ(kept->destination, userCopy);
    EXPECT_EQ(kept->progressBar->value(), 100);
    EXPECT_GE(kept->quality, 0.0);
    EXPECT_FALSE(QDir(keptOwn).exists());
    QFile::remove(userCopy);
}

// Runs the batch answering its red-grade question with Yes; gives the texts shown.
QStringList runBatchInstallingRed(Orvik3Main& window)
{
    QStringList shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout,
                     [&shown]
                     {
                         if (QWidget* modal = QApplication::activeModalWidget())
                         {
                             shown << modal->findChild<QLabel*>("label")->text();
                             if (auto* yes = modal->findChild<QPushButton*>("pushButton_ok");
                                 yes && yes->isVisible())
                                 yes->click();
                             else
                                 modal->close();
                         }
                     });
    answer.start(10);
    window.DoStartBatch();
    return shown;
}

// A folder of the user's choice that does not take the profile (a folder in its place, a
// write-protected earlier profile) sends it to the user's profile folder; a different
// profile of that name there is kept byte for byte, the new one takes a free name, and the
// note names the file written and the real cause. A red profile the user installs anyway
// goes the same way.
TEST_F(MainWindow, FallbackKeepsTheUsersProfileOfThatName)
{
    if (!AppPath::inst_) AppPath::inst_ = new AppPath;
    const QString users = AppPath::inst_->userProfilesPath_;
    ASSERT_TRUE(QDir().mkpath(users));
    const QString folderInPlace = "a folder is in the profile's place";
    const QString protectedProfile = "the earlier profile of that name there is write-protected";
    const struct
    {
        QString name, reason;
        bool red;
    } cases[] = {
        {"placeTaken", folderInPlace, false},
        {"protected", protectedProfile, false},
        {"protectedRed", protectedProfile, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        Orvik3Main window;
        QTemporaryDir chosen;
        const QString destination = chosen.filePath(c.name + ".icc");
        const QByteArray earlier = "earlier profile in the chosen folder",
                         own = "the user's own profile";
        // Undone at the end whatever fails: the temporary folder must go.
        const auto unprotect = [&]
        {
            QProcess::execute("chattr", {"-i", destination});
            QFile::setPermissions(chosen.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
            QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        const auto unprotectAtEnd = qScopeGuard(unprotect);
        if (c.reason == folderInPlace)
        {
            ASSERT_TRUE(QDir().mkpath(destination));
        }
        else
        {
            orviktest::writeFile(destination, earlier);
            // Read-only file and folder; the administrator writes those all the same, so
            // for it the file is made immutable.
            QFile::setPermissions(destination, QFileDevice::ReadOwner | QFileDevice::ReadUser);
            QFile::setPermissions(chosen.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (QFileInfo(destination).isWritable())
                QProcess::execute("chattr", {"+i", destination});
            if (QFileInfo(destination).isWritable())
            {
                ADD_FAILURE() << "the earlier profile cannot be write-protected here";
                continue;
            }
        }
        const QString userProfile =
            orviktest::writeFile(QDir(users).filePath(c.name + ".icc"), own);
        const QString written = QDir(users).filePath(c.name + "_1.icc");
        QFile::remove(written);
        ResultData* job = systemJob(window, c.name, chosen.path(), false, c.red);
        const QStringList shown = runBatchInstallingRed(window);
        const QString note = c.name + ".icc was not copied into " + chosen.path() + ": " +
                             c.reason + ". The profile was saved in " + written + ", since " +
                             userProfile + " is another profile, which is kept.\n";
        ASSERT_EQ(shown.size(), c.red ? 2 : 1);
        if (c.red)
            EXPECT_TRUE(shown[0].contains("the earlier profiles of their names are kept"))
                << shown[0].toStdString();
        EXPECT_EQ(shown.back().toStdString(), note.toStdString());
        EXPECT_EQ(c.red, job->quality >= Orvik3Main::redGrade);
        QFile kept(userProfile);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), own) << "the user's profile of that name is kept";
        QFile made(written);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_EQ(made.read(40).mid(36), "acsp");
        EXPECT_EQ(job->destination, written);
        EXPECT_EQ(window.tableWidget_2->item(0, 1)->toolTip(), written);
        EXPECT_EQ(window.tableWidget_2->item(0, 1)->text(), c.name + "_1.icc");
        EXPECT_TRUE(job->progressBar->text().startsWith(
            "Saved in the user's profile folder, not the chosen one: graded "))
            << job->progressBar->text().toStdString();
        if (c.reason == protectedProfile)
        {
            unprotect();
            QFile at(destination);
            ASSERT_TRUE(at.open(QIODevice::ReadOnly));
            EXPECT_EQ(at.readAll(), earlier);
        }
        QFile::remove(userProfile);
        QFile::remove(written);
    }
    {
        // The chosen folder is the user's own: only the name differs, and the row says so.
        Orvik3Main window;
        const QString mine = QDir(users).filePath("mine.icc"),
                      written = QDir(users).filePath("mine_1.icc");
        QFile::remove(written);
        orviktest::writeFile(mine, "the user's own profile");
        QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        if (QFileInfo(mine).isWritable()) QProcess::execute("chattr", {"+i", mine});
        const auto unprotectAtEnd = qScopeGuard(
            [&]
            {
                QProcess::execute("chattr", {"-i", mine});
                QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QFile::remove(mine);
                QFile::remove(written);
            });
        ASSERT_FALSE(QFileInfo(mine).isWritable()) << "the profile cannot be write-protected here";
        ResultData* job = systemJob(window, "mine", users, false);
        ASSERT_EQ(runBatch(window).size(), 1);
        EXPECT_EQ(job->destination, written);
        EXPECT_EQ(window.tableWidget_2->item(0, 1)->text(), "mine_1.icc");
        EXPECT_TRUE(job->progressBar->text().startsWith(
            "Saved under a free name mine_1.icc, the write-protected mine.icc kept: graded "))
            << job->progressBar->text().toStdString();
    }
}

// A good profile of a name that its folder keeps write-protected, then two red jobs of that
// name in a row, each installed anyway: the first is saved under a free name, and the second
// is offered again naming the file it will take, a free name of its own. The good profile
// and the first red one stay as they are. A name as long as a file name may be gives way to
// the number, so that the file named is the one written.
TEST_F(MainWindow, RedJobsAfterAFallbackNameTheFilesTheyWouldTake)
{
    if (!AppPath::inst_) AppPath::inst_ = new AppPath;
    const QString users = AppPath::inst_->userProfilesPath_;
    ASSERT_TRUE(QDir().mkpath(users));
    const QString longest =
        QFileInfo(ProfileNames::profileFileName(QString(251, 'a'), {})).completeBaseName();
    const QString cut(longest.size() - 2, 'a');
    const struct
    {
        QString name, first, second;
    } cases[] = {
        {"gated", "gated_1.icc", "gated_2.icc"},
        {longest, cut + "_1.icc", cut + "_2.icc"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name.toStdString());
        const QString good = QDir(users).filePath(c.name + ".icc");
        const QString first = QDir(users).filePath(c.first),
                      second = QDir(users).filePath(c.second);
        QFile::remove(first);
        QFile::remove(second);
        orviktest::writeFile(good, "the good profile");
        QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        if (QFileInfo(good).isWritable()) QProcess::execute("chattr", {"+i", good});
        const auto cleanUp = qScopeGuard(
            [&]
            {
                QProcess::execute("chattr", {"-i", good});
                QFile::setPermissions(good, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                for (const QString& file : {good, first, second})
                    QFile::remove(file);
            });
        ASSERT_FALSE(QFileInfo(good).isWritable()) << "the profile cannot be write-protected here";
        const QString reason = "the earlier profile of that name there is write-protected";
        QByteArray firstBytes;
        for (const QString& expected : {first, second})
        {
            SCOPED_TRACE(expected.toStdString());
            Orvik3Main window;
            ResultData* job = systemJob(window, c.name, users, false, true);
            const QStringList shown = runBatchInstallingRed(window);
            ASSERT_GE(job->quality, Orvik3Main::redGrade);
            ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();
            EXPECT_TRUE(shown[0].contains("the earlier profiles of their names are kept"))
                << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains("    not at " + good + " (" + reason +
                                          "): it would be saved as " + expected + "\n"))
                << shown[0].toStdString();
            EXPECT_EQ(job->destination, expected);
            EXPECT_TRUE(job->progressBar->text().startsWith(
                "Saved under a free name " + QFileInfo(expected).fileName() +
                ", the write-protected " + c.name + ".icc kept: graded "))
                << job->progressBar->text().toStdString();
            QFile made(expected);
            ASSERT_TRUE(made.open(QIODevice::ReadOnly));
            if (firstBytes.isEmpty()) firstBytes = made.readAll();
            if (expected == second && c.name == "gated")
            {
                // The question as it was shown, and the row, for a look at how they read, in
                // the words start-up's translators give them.
                const orviktest::ProgramTranslators english;
                ASSERT_TRUE(english.installed())
                    << "Orvik_en.qm missing in " << StageResourcesDir();
                QDir().mkpath(TestShotsDir());
                Orvik3ProfilingErrorDlg question(nullptr, "Warning", shown[0],
                                                 Orvik3ProfilingErrorDlg::msgWarning);
                question.pushButton_cancel->setVisible(true);
                question.show();
                QCoreApplication::processEvents();
                EXPECT_TRUE(
                    question.grab().toImage().save(QTestShot("RedQuestionAfterFallback.png")));
                window.resize(900, 300);
                window.show();
                QCoreApplication::processEvents();
                EXPECT_TRUE(window.grab().toImage().save(QTestShot("RedRowAfterFallback.png")));
            }
        }
        QFile kept(good);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "the good profile");
        QFile earlierRed(first);
        ASSERT_TRUE(earlierRed.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlierRed.readAll(), firstBytes) << "the first red profile is not overwritten";
    }
}

// A red job whose destination keeps a write-protected earlier profile, with no user's
// profile folder to take it instead: the question names the file it would stay as in the
// job's own folder, and installed anyway it stays there.
TEST_F(MainWindow, RedJobWithNowhereElseNamesTheFileItWouldStayAs)
{
    if (!AppPath::inst_) AppPath::inst_ = new AppPath;
    const QString users = std::exchange(AppPath::inst_->userProfilesPath_, QString());
    QTemporaryDir out;
    const QString earlier = out.filePath("stay.icc");
    orviktest::writeFile(earlier, "the earlier profile");
    QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    if (QFileInfo(earlier).isWritable()) QProcess::execute("chattr", {"+i", earlier});
    const auto cleanUp = qScopeGuard(
        [&]
        {
            AppPath::inst_->userProfilesPath_ = users;
            QProcess::execute("chattr", {"-i", earlier});
            QFile::setPermissions(earlier, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
    ASSERT_FALSE(QFileInfo(earlier).isWritable()) << "the profile cannot be write-protected here";
    Orvik3Main window;
    ResultData* job = systemJob(window, "stay", out.path(), false, true);
    const QString written = QDir(job->privateFolder).filePath("stay.icc");
    const QStringList shown = runBatchInstallingRed(window);
    ASSERT_GE(job->quality, Orvik3Main::redGrade);
    ASSERT_GE(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("    not at " + earlier +
                                  " (the earlier profile of that name there is write-protected): "
                                  "it would stay in the job's own folder as " +
                                  written + "\n"))
        << shown[0].toStdString();
    EXPECT_EQ(job->destination, written);
    EXPECT_TRUE(QFileInfo::exists(written));
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the earlier profile");
    QDir(QFileInfo(written).absolutePath()).removeRecursively();
}

TEST_F(MainWindow, CopyHelperTakesOnlyPrivateProfilesAndPlainDestinations)
{
    const QString helper = QFileInfo(ProgramPath()).absolutePath() + "/copy.sh";
    ASSERT_TRUE(QFile::exists(helper));
    QTemporaryDir area;
    const QString own = area.filePath("own"), open = area.filePath("open"), out = area.filePath("out");
    for (const QString& folder : {own, open, out})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray profile = "profile bytes";
    orviktest::writeFile(own + "/p.icc", profile);
    orviktest::writeFile(open + "/p.icc", profile);
    orviktest::writeFile(out + "/target", "kept");
    ASSERT_TRUE(QFile::link(out + "/target", out + "/link.icc"));
    ASSERT_TRUE(QFile::link(own + "/p.icc", own + "/alias.icc"));
    const struct
    {
        QString from, to;
        int code;
    } cases[] = {
        {own + "/p.icc", out + "/new.icc", 0},
        {open + "/p.icc", out + "/a.icc", 3},          // a folder others may enter
        {own + "/alias.icc", out + "/b.icc", 3},       // a link as the profile
        {"own/p.icc", out + "/c.icc", 3},              // no full path
        {own + "/p.icc", out + "/link.icc", 4},        // a link as the destination
        {own + "/p.icc", out, 4},                      // a folder as the destination
        {own + "/p.icc; touch " + out + "/x", out + "/d.icc", 3}, // text is no command
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QProcess::execute("sh", {helper, c.from, c.to}), c.code) << c.from.toStdString() << " -> "
                                                                          << c.to.toStdString();
    }
    QFile copied(out + "/new.icc");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), profile);
    QFile target(out + "/target");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "kept") << "nothing is written through a link";
    EXPECT_FALSE(QFile::exists(out + "/x"));
    EXPECT_FALSE(QFile::exists(out + "/a.icc"));
}

// The helper never cuts the earlier profile: a copy ended by the file-size limit (as a
// full disk or an end midway would end it) leaves it byte for byte and nothing beside it;
// a copy that completes replaces it with mode 644.
TEST_F(MainWindow, CopyHelperKeepsTheEarlierProfileWhenTheCopyFails)
{
    const QString helper = QFileInfo(ProgramPath()).absolutePath() + "/copy.sh";
    QTemporaryDir area;
    const QString own = area.filePath("own"), out = area.filePath("out");
    for (const QString& folder : {own, out})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QByteArray later(100000, 'n'), earlier(5000, 'e');
    orviktest::writeFile(own + "/p.icc", later);
    orviktest::writeFile(out + "/p.icc", earlier);
    // 20 blocks of 512 bytes: the copy ends after 10240 of its 100000 bytes.
    const QStringList limited = {"-c", "ulimit -f 20; exec sh \"$0\" \"$@\"", helper, own + "/p.icc", out + "/p.icc"};
    EXPECT_NE(QProcess::execute("sh", limited), 0);
    QFile kept(out + "/p.icc");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
    kept.close();
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"p.icc"}));

    EXPECT_EQ(QProcess::execute("sh", {helper, own + "/p.icc", out + "/p.icc"}), 0);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), later);
    EXPECT_EQ(kept.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                               QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"p.icc"}));
}

// A profile graded red is not installed silently: the earlier profile of its name stays
// until the user chooses, and the row says what happened.
TEST_F(MainWindow, RedProfileWaitsForTheUsersWord)
{
    Orvik3Main window;
    QTemporaryDir custom;
    const QString destination = orviktest::writeFile(custom.filePath("press.icc"), "earlier profile");
    ResultData* job = systemJob(window, "press", custom.path(), false, true);
    // What the dialog doubted in reading the files is named as the likely cause.
    job->readingDoubts = "CMYK values all between 0 and 1, read as percentages (0 to 100), so nearly without ink: "
                         "press.txt";
    const QString own = job->privateFolder;
    const QStringList shown = runBatch(window); // the question is closed: nothing installed
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("These profiles were graded red (an average of 3.0 ΔE or more) and were not "
                                    "installed; the earlier profiles of their names are kept:\npress.icc: "))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(" ΔE\nPossible cause: " + job->readingDoubts + "\n\nInstall them anyway?"))
        << shown[0].toStdString();
    EXPECT_GE(job->quality, Orvik3Main::redGrade);
    QFile earlier(destination);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier profile");
    earlier.close();
    EXPECT_TRUE(job->progressBar->text().startsWith("Not installed: graded ")) << job->progressBar->text().toStdString();
    EXPECT_EQ(job->qualityItem->toolTip(), job->progressBar->text());
    EXPECT_EQ(job->progressBar->value(), 100) << "the job is not run again";
    EXPECT_TRUE(QFile::exists(job->heldProfile));
    EXPECT_TRUE(job->heldProfile.startsWith(own + "/"));

    // The user's word installs it after all.
    window.installHeldProfile(job);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.read(4).size(), 4);
    earlier.seek(36);
    EXPECT_EQ(earlier.read(4), "acsp") << "the new profile replaced the earlier one";
    EXPECT_FALSE(QDir(own).exists());
    EXPECT_TRUE(job->heldProfile.isEmpty());
    EXPECT_TRUE(job->progressBar->text().startsWith("Installed: graded ")) << job->progressBar->text().toStdString();
    EXPECT_EQ(job->qualityItem->toolTip(), job->progressBar->text()) << "the whole row says it was installed";

    // A good profile goes in as before, without a question.
    ResultData* good = systemJob(window, "good", custom.path(), false);
    EXPECT_EQ(runBatch(window), QStringList());
    EXPECT_LT(good->quality, Orvik3Main::redGrade);
    EXPECT_TRUE(QFile::exists(custom.filePath("good.icc")));
}

// The question promises an earlier profile only where one is there: a name without one
// is said to have nothing installed under it, and a batch of both kinds says it profile by
// profile.
TEST_F(MainWindow, RedQuestionSaysWhetherAnEarlierProfileIsKept)
{
    const QString head = "These profiles were graded red (an average of 3.0 ΔE or more) and were not installed";
    {
        Orvik3Main window;
        QTemporaryDir custom;
        systemJob(window, "fresh", custom.path(), false, true);
        const QStringList shown = runBatch(window);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith(head + "; nothing was installed under their names:\nfresh.icc: "))
            << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains("earlier")) << shown[0].toStdString();
        EXPECT_FALSE(QFile::exists(custom.filePath("fresh.icc")));
    }
    {
        Orvik3Main window;
        QTemporaryDir custom;
        orviktest::writeFile(custom.filePath("press.icc"), "earlier profile");
        systemJob(window, "press", custom.path(), false, true);
        systemJob(window, "fresh", custom.path(), false, true);
        const QStringList shown = runBatch(window);
        ASSERT_EQ(shown.size(), 1);
        QString said = shown[0];
        said.replace(QRegularExpression("[0-9]+\\.[0-9]{2} ΔE"), "x ΔE");
        EXPECT_EQ(said, head + ":\npress.icc: x ΔE\n    the earlier profile of this name is kept\n"
                               "fresh.icc: x ΔE\n    nothing was installed under this name\n\nInstall them anyway?")
            << said.toStdString();
        EXPECT_FALSE(QFile::exists(custom.filePath("fresh.icc")));
    }
}

// Two jobs of one batch with the same profile name: the red one's held profile never
// replaces the good one the other job installed, whichever ran first, and the user is told
// which job made which.
// A name as long as a file system allows is cut so that its profile replaces an earlier
// one of that name (the new file is made beside it under a longer name first): one from
// before the batch, or one an earlier job of the same batch installed.
TEST_F(MainWindow, ProfilesOfTheLongestNamesReplaceEarlierOnes)
{
    const QString file = ProfileNames::profileFileName(QString(251, 'a'), {});
    const QString name = QFileInfo(file).completeBaseName();
    {
        Orvik3Main window;
        QTemporaryDir custom;
        orviktest::writeFile(custom.filePath(file), "earlier profile");
        ResultData* job = systemJob(window, name, custom.path(), false);
        EXPECT_EQ(runBatch(window), QStringList());
        EXPECT_EQ(job->destination, custom.filePath(file));
        QFile made(custom.filePath(file));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        EXPECT_EQ(made.read(40).mid(36), "acsp");
    }
    {
        Orvik3Main window;
        QTemporaryDir custom;
        ResultData* first = systemJob(window, name, custom.path(), false);
        ResultData* second = systemJob(window, name, custom.path(), false);
        EXPECT_EQ(runBatch(window), QStringList());
        EXPECT_TRUE(first->progressBar->text().startsWith("Replaced by job 2 of this batch"))
            << first->progressBar->text().toStdString();
        EXPECT_EQ(second->destination, custom.filePath(file));
        EXPECT_EQ(second->progressBar->text(), "100%");
    }
}

// A profile its folder does not take for a reason only the system gives (here a name too
// long for the new file made beside the earlier one), with no user's profile folder to take
// it instead: the note and the row give the system's reason, never "Unknown error" or the
// grade.
TEST_F(MainWindow, AFailedWriteIsNamedInTheNoteAndTheRow)
{
    if (!AppPath::inst_) AppPath::inst_ = new AppPath;
    const QString users = std::exchange(AppPath::inst_->userProfilesPath_, QString());
    const auto restore = qScopeGuard([&] { AppPath::inst_->userProfilesPath_ = users; });
    QTemporaryDir out;
    const QString name(251, 'a');
    orviktest::writeFile(out.filePath(name + ".icc"), "earlier profile");
    Orvik3Main window;
    ResultData* job = systemJob(window, name, out.path(), false);
    const QString written = QDir(job->privateFolder).filePath(name + ".icc");
    const QStringList shown = runBatch(window);
    const QString reason = "the profile could not be written there (File name too long)";
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(), (name + ".icc was not copied into " + out.path() + ": " +
                                       reason + ". The profile stays in " + written + ".\n")
                                          .toStdString());
    EXPECT_EQ(job->progressBar->text().toStdString(),
              ("Not installed: " + reason + ". Kept in the job's own folder.").toStdString());
    EXPECT_TRUE(QFileInfo::exists(written));
    QFile earlier(out.filePath(name + ".icc"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier profile");
    QDir(QFileInfo(written).absolutePath()).removeRecursively();
}

TEST_F(MainWindow, RedProfileNeverReplacesTheGoodOneOfTheSameBatch)
{
    Orvik3Main window;
    QTemporaryDir custom;
    orviktest::writeFile(custom.filePath("press.icc"), "earlier profile");
    ResultData* red = systemJob(window, "press", custom.path(), false, true);
    ResultData* good = systemJob(window, "press", custom.path(), false);
    QStringList shown;
    QTimer answer; // every box is answered with its first button ("Install anyway" for the question)
    QObject::connect(&answer, &QTimer::timeout, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->findChild<QLabel*>("label")->text();
            QMetaObject::invokeMethod(modal, "accept");
        }
    });
    answer.start(10);
    window.DoStartBatch();
    answer.stop();
    ASSERT_GE(red->quality, Orvik3Main::redGrade);
    ASSERT_LT(good->quality, Orvik3Main::redGrade);
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith("press.icc of job 1 (graded ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(") was not installed: job 2 of this batch installed a good profile of that name, "
                                  "which is kept."))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("Install them anyway?"));
    QFile installed(custom.filePath("press.icc"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    const QByteArray bytes = installed.readAll();
    EXPECT_EQ(bytes.mid(36, 4), "acsp");
    EXPECT_LT(Orvik3Main::qualityText(bytes).section('/', 0, 0).toDouble(), Orvik3Main::redGrade)
        << "the good profile is the one installed";
    EXPECT_TRUE(QFile::exists(red->heldProfile)) << "the red profile stays held, not installed";
}

// Jobs of one batch whose profiles reach the same file, copied there or written straight by
// the engine: the last one's profile is the one there, so the rows before it say that they
// were replaced and by which job, and the batch names that job as the installer.
TEST_F(MainWindow, TheLastProfileToReachAFileIsTheOneNamedAsInstalled)
{
    Orvik3Main window;
    QTemporaryDir custom;
    ResultData* copied = systemJob(window, "press", custom.path(), false);
    ResultData* straight = systemJob(window, "press", custom.path(), false);
    QDir(straight->privateFolder).removeRecursively();
    straight->privateFolder.clear();
    KvName2FileSpec_f(straight->fileSpec, QFile::encodeName(straight->destination).constData());
    ResultData* red = systemJob(window, "press", custom.path(), false, true);
    const QStringList shown = runBatch(window);
    ASSERT_LT(copied->quality, Orvik3Main::redGrade);
    ASSERT_LT(straight->quality, Orvik3Main::redGrade);
    ASSERT_GE(red->quality, Orvik3Main::redGrade);
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].endsWith(
        ") was not installed: job 2 of this batch installed a good profile of that name, "
        "which is kept."))
        << shown[0].toStdString();
    const auto replacedBy = [](const ResultData* job, int installer)
    {
        EXPECT_TRUE(job->progressBar->text().startsWith(
            QString("Replaced by job %1 of this batch, whose profile of that name is installed "
                    "(this one was graded ")
                .arg(installer)))
            << job->progressBar->text().toStdString();
        EXPECT_EQ(job->qualityItem->toolTip(), job->progressBar->text());
        EXPECT_EQ(job->qualityItem->text(), "Replaced");
    };
    replacedBy(copied, 2);
    EXPECT_TRUE(straight->qualityItem->text().endsWith("ΔE"))
        << "the installed profile keeps its grade";
    EXPECT_FALSE(straight->progressBar->text().startsWith("Replaced"));

    // The user installs the red profile after all: both earlier rows name it.
    window.installHeldProfile(red);
    replacedBy(copied, 3);
    replacedBy(straight, 3);
    EXPECT_TRUE(red->progressBar->text().startsWith("Installed: graded "))
        << red->progressBar->text().toStdString();
}

// A job whose engine would write straight to its file passes the grade gate as every other:
// a red profile waits for the user's word, the earlier file stays, and no row or message
// calls it good.
TEST_F(MainWindow, AProfileWrittenStraightToItsFileIsHeldWhenRed)
{
    Orvik3Main window;
    QTemporaryDir custom;
    orviktest::writeFile(custom.filePath("press.icc"), "earlier profile");
    const auto straightJob = [&](bool red)
    {
        ResultData* job = systemJob(window, "press", custom.path(), false, red);
        QDir(job->privateFolder).removeRecursively();
        job->privateFolder.clear();
        KvName2FileSpec_f(job->fileSpec, QFile::encodeName(job->destination).constData());
        return job;
    };
    ResultData* red = straightJob(true);
    ResultData* second = straightJob(true);
    const QStringList shown = runBatch(window); // the question is closed: nothing installed
    ASSERT_GE(red->quality, Orvik3Main::redGrade);
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].startsWith(
        "These profiles were graded red (an average of 3.0 ΔE or more) and were "
        "not installed; the earlier profiles of their names are kept:\n"))
        << shown[0].toStdString();
    EXPECT_FALSE(shown[0].contains("good profile")) << shown[0].toStdString();
    QFile earlier(custom.filePath("press.icc"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier profile");
    EXPECT_TRUE(red->progressBar->text().startsWith("Not installed: graded "))
        << red->progressBar->text().toStdString();
    EXPECT_EQ(second->progressBar->text(), "Not installed: job 1 of this batch has the same name");
    for (ResultData* job : {red, second})
        EXPECT_NE(job->qualityItem->text(), "Replaced");
    EXPECT_TRUE(QFile::exists(red->heldProfile)) << "the red profile waits in the job's own folder";
    EXPECT_TRUE(red->heldProfile.startsWith(red->privateFolder + "/"));
}

// Two red jobs of one name that the user installs anyway: only one profile can stand
// under that name, so the batch offers one (the better grade, of equal grades the first)
// and says that the other is left out, in the question and in its row.
TEST_F(MainWindow, TwoRedProfilesOfOneNameInstallOnlyOne)
{
    Orvik3Main window;
    QTemporaryDir custom;
    orviktest::writeFile(custom.filePath("press.icc"), "earlier profile");
    ResultData* first = systemJob(window, "press", custom.path(), false, true);
    ResultData* second = systemJob(window, "press", custom.path(), false, true);
    QStringList shown;
    QByteArray offered;
    QTimer answer; // the question is answered with "Install anyway"
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown << modal->findChild<QLabel*>("label")->text();
            QFile held(first->heldProfile);
            if (held.open(QIODevice::ReadOnly))
                offered = held.readAll();
            QMetaObject::invokeMethod(modal, "accept");
        }
    });
    answer.start(10);
    window.DoStartBatch();
    answer.stop();
    ASSERT_GE(first->quality, Orvik3Main::redGrade);
    ASSERT_GE(second->quality, Orvik3Main::redGrade);
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0].count("\npress.icc: "), 1) << "the question lists one profile per file: " << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("\npress.icc of job 2 (graded ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(
        ") is left out: job 1 of this batch makes a profile of the same name (graded "))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith("only one of them can be installed.\n\nInstall them anyway?")) << shown[0].toStdString();
    EXPECT_TRUE(first->heldProfile.isEmpty()) << "the offered profile is installed";
    EXPECT_TRUE(QFile::exists(second->heldProfile)) << "the other stays held, not installed over it";
    EXPECT_EQ(second->progressBar->text(), "Not installed: job 1 of this batch has the same name");
    // Each row says what became of its profile, in the bar and in the grade's tool tip.
    EXPECT_TRUE(first->progressBar->text().startsWith("Installed: graded ")) << first->progressBar->text().toStdString();
    EXPECT_EQ(first->qualityItem->toolTip(), first->progressBar->text());
    EXPECT_EQ(second->qualityItem->toolTip(), second->progressBar->text());
    QFile installed(custom.filePath("press.icc"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(installed.readAll(), offered);
    QDir(QFileInfo(second->heldProfile).absolutePath()).removeRecursively();
}

// A profile whose grade cannot be computed (no statistic in it: "NA") is held with the
// question as a red one is, never installed silently over the earlier profile.
TEST_F(MainWindow, UngradedProfileWaitsForTheUsersWord)
{
    Orvik3Main window;
    QTemporaryDir custom;
    const QString destination = orviktest::writeFile(custom.filePath("plain.icc"), "earlier profile");
    ResultData* job = systemJob(window, "plain", custom.path(), false);
    ASSERT_EQ(KvSetProfilerOption_f(job->profiler, "CalcProfileStatistic", "0"), 0);
    const QStringList shown = runBatch(window);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("\nplain.icc: no grade could be computed\n")) << shown[0].toStdString();
    EXPECT_LT(job->quality, 0.0);
    EXPECT_EQ(job->progressBar->text(), "Not installed: no grade could be computed");
    QFile earlier(destination);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier profile");
    EXPECT_TRUE(QFile::exists(job->heldProfile));
    window.installHeldProfile(job);
    EXPECT_TRUE(job->heldProfile.isEmpty());
}

// A job the engine refuses in the batch is reported in the user's words, with the
// engine's findings (the patch, the field, what the check found) as details, in the box
// and the row alike.
TEST_F(MainWindow, FailedJobIsReportedInTheEnginesWords)
{
    Orvik3Main window;
    QTemporaryDir custom;
    ResultData* job = systemJob(window, "nopaper", custom.path(), false);
    KvVectorDataSet device, lab;
    KvInitVectorDataSet_f(&device, 'CMYK',
                          [](int i, double* v, void*) -> unsigned long {
                              const unsigned long r = cornerDevice(i, v, nullptr);
                              if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)
                                  v[0] = 1; // no paper left
                              return r;
                          },
                          nullptr);
    KvInitVectorDataSet_f(&lab, 'Lab ', cornerLab, nullptr);
    ASSERT_EQ(KvSetProfilerData_f(job->profiler, 16, &device, &lab), 0) << "the paper is asked of a printer's data later";
    const QStringList shown = runBatch(window);
    const QString words = "profiler data: device set: none of its 16 patches is the paper (no ink in every channel), "
                          "which the step relies on";
    const QString told = "Not made: the measurements cannot be used for a profile. Check the files in the profiling "
                         "dialog. (Details: " + words + ")";
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "These profiles were not made:\nnopaper.icc: " + told + "\n");
    EXPECT_EQ(job->progressBar->toolTip(), told);
    EXPECT_EQ(job->progressBar->text(), told);
    EXPECT_FALSE(QFile::exists(custom.filePath("nopaper.icc")));
    QDir(job->privateFolder).removeRecursively();
}

// A batch's job is made as the dialog makes one: its row names the files the profile is
// made from, and files that make no profile make no row, the message saying why in the
// dialog's words.
TEST_F(MainWindow, BatchJobsNameTheFilesReadAndRefusalsTheirReason)
{
    store->setValue("ICCSaveMode", 2);
    store->setValue("ICCSavePath", dir.path());
    static QStringList told;
    told.clear();
    Orvik3Profiling::messageHook = [](const QString&, const QString& text, int, bool, bool)
    {
        told << text;
        return 1;
    };
    const auto restore = qScopeGuard(
        [this]
        {
            Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
            store->remove("ICCSaveMode");
            store->remove("ICCSavePath");
        });
    const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                             "CMYK_K",    "LAB_L",  "LAB_A",  "LAB_B"};
    QByteArray text = "CGATS.17\nBEGIN_DATA_FORMAT\n" + fields.join('\t').toUtf8() +
                      "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (const QStringList& row : orviktest::characterisingRows(fields))
        text += row.join('\t').toUtf8() + "\n";
    const QString chart = orviktest::writeFile(dir.filePath("press.txt"), text + "END_DATA\n");
    const QString note = orviktest::writeFile(dir.filePath("note.txt"), "no chart\n");

    Orvik3Main window;
    window.createTestCases("press.icc", 0, 0, {chart, note});
    ASSERT_EQ(window.jobs.size(), 1) << told.join('\n').toStdString();
    EXPECT_EQ(window.jobs[0]->files, QStringList{chart});
    // The file the dialog ignored is said under the name, as the dialog said it.
    EXPECT_EQ(window.tableWidget_2->item(0, 0)->text().toStdString(),
              "press.txt\nIgnored files (not a measurement file: no field of device values or "
              "measurements in "
              "it): note.txt");

    told.clear();
    window.createTestCases("note.icc", 0, 0, {note});
    EXPECT_EQ(window.jobs.size(), 1);
    EXPECT_EQ(window.tableWidget_2->rowCount(), 1);
    EXPECT_EQ(
        told,
        QStringList{
            "No profile can be made from note.txt:\nIgnored files (not a measurement file: no "
            "field of device values or measurements in it): note.txt"});

    // A chart that was never measured (a .ti1 or .ti2: device values and the XYZ expected
    // of them) waits for its measurements in the dialog; the batch makes no profile of it.
    const QStringList chartFields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                                  "CMYK_K",    "XYZ_X",  "XYZ_Y",  "XYZ_Z"};
    for (const char* first : {"CTI1", "CTI2"})
    {
        const QString file =
            dir.filePath(first == QByteArray("CTI1") ? "targen.ti1" : "printtarg.ti2");
        SCOPED_TRACE(file.toStdString());
        orviktest::writeFile(
            file, QByteArray(first) + "\n\nCOLOR_REP \"CMYK\"\nBEGIN_DATA_FORMAT\n" +
                      chartFields.join(' ').toUtf8() + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" +
                      orviktest::characterisingLines(chartFields) + "END_DATA\n");
        told.clear();
        window.createTestCases("chart.icc", 0, 0, {file});
        EXPECT_EQ(window.jobs.size(), 1);
        EXPECT_EQ(window.tableWidget_2->rowCount(), 1);
        EXPECT_EQ(told,
                  QStringList{"No profile can be made from " + QFileInfo(file).fileName() +
                              ":\nDevice values only, no measurements read (please drag'n'drop the "
                              "regarding measurement file onto the target): " +
                              QFileInfo(file).fileName()});
    }
}

// What the dialog says of the files of a job (two papers merged, a count that disagrees)
// stands in the job's row under the files' names, with its warning sign, on every road: a
// batch's job merges two papers no more silently than the dialog does.
TEST_F(MainWindow, JobRowsSayTheDialogsWordsOnTheirFiles)
{
    store->setValue("ICCSaveMode", 2);
    store->setValue("ICCSavePath", dir.path());
    const auto restore = qScopeGuard(
        [this]
        {
            store->remove("ICCSaveMode");
            store->remove("ICCSavePath");
        });
    const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y",
                             "CMYK_K",    "LAB_L",  "LAB_A",  "LAB_B"};
    // Papers L* 92, b* +2.8 and -2.8: 5.4 ΔE00 apart; every other patch alike.
    const auto chartOn = [&](const QString& name, const QString& paperB, const QByteArray& count)
    {
        QByteArray text = "CGATS.17\nNUMBER_OF_FIELDS " + count + "\nBEGIN_DATA_FORMAT\n" +
                          fields.join(' ').toUtf8() +
                          "\nEND_DATA_FORMAT\nBEGIN_DATA\n1 0 0 0 0 92 0 " + paperB.toUtf8() + "\n";
        text += orviktest::characterisingLines(fields, 2, false, 92);
        return orviktest::writeFile(dir.filePath(name), text + "END_DATA\n");
    };
    const QString yellowish = chartOn("yellowish.txt", "2.8", "8");
    const QString bluish = chartOn("bluish.txt", "-2.8", "8");
    const QString miscounted = chartOn("miscounted.txt", "0", "9");

    Orvik3Main window;
    window.createTestCases("merged.icc", 0, 0, {yellowish, bluish});
    window.createTestCases("counted.icc", 0, 0, {miscounted});
    window.createTestCases("plain.icc", 0, 0, {yellowish});
    ASSERT_EQ(window.jobs.size(), 3);
    const QString papers =
        "Merged files whose papers differ by more than 3.0 ΔE00 (one profile for two papers fits "
        "neither); the two that differ most, by 5.4 ΔE00: yellowish.txt, bluish.txt";
    const QString count =
        "NUMBER_OF_FIELDS differs from the field names, which are followed: miscounted.txt "
        "(NUMBER_OF_FIELDS 9, 8 field names)";
    const struct
    {
        QString files, notes;
    } rows[] = {
        {"yellowish.txt,bluish.txt", papers}, {"miscounted.txt", count}, {"yellowish.txt", ""}};
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(window.jobs[row]->fileNotes.toStdString(), rows[row].notes.toStdString());
        const QTableWidgetItem* files = window.tableWidget_2->item(row, 0);
        const bool noted = !rows[row].notes.isEmpty();
        EXPECT_EQ(
            files->text().toStdString(),
            (noted ? rows[row].files + "\n" + rows[row].notes : rows[row].files).toStdString());
        EXPECT_EQ(files->icon().isNull(), !noted);
        // The row is as tall as its words.
        const int plain = window.tableWidget_2->verticalHeader()->defaultSectionSize();
        EXPECT_EQ(window.tableWidget_2->rowHeight(row) > plain, noted);
    }
}

// Every way the engine can refuse a job reads as what happened and what to do; the engine's
// words follow as details only where the program has none of its own.
TEST_F(MainWindow, EngineRefusalsReadInTheUsersWords)
{
    const struct
    {
        long code;
        const char* engine;
        const char* told;
    } cases[] = {
        {2, "promise broken: the printer profile follows its data: its colours lie 4.89 apart from the data on "
            "average, more than 3.0",
         "Not made: the measurements are too uneven for a profile: it would lie 4.9 ΔE from them on average (3.0 at "
         "most). Measure the chart again."},
        {2, "promise broken: the profile is re-toned to its data: tone 50 lies 2.1 from its aim",
         "Not made: the finished profile failed one of the checks of its result, so it was not saved. Please report "
         "this with the measurement files."},
        {3, "option InkTotal: 20 is below the largest single ink",
         "Not made: a setting of the preset cannot be used for these measurements. Check the preset's settings. "
         "(Details: option InkTotal: 20 is below the largest single ink)"},
        {4, "", "Not made: there was not enough memory for the calculation. Close other programs or choose a smaller "
                "profile size, then run it again."},
        {23, "profiler data: measured set: patch 3 is no number",
         "Not made: the measurements cannot be used for a profile. Check the files in the profiling dialog. "
         "(Details: profiler data: measured set: patch 3 is no number)"},
        {17, "", "Not made: the profile could not be written into /p/q. Check that the folder exists, that you may "
                 "write there and that the disk has room, then run it again."},
        {0, "", "Not made: an unexpected error stopped the calculation."},
        {44, "", "Not made: the calculation failed."},
        {44, "matrix of no inverse", "Not made: the calculation failed. (Details: matrix of no inverse)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine);
        EXPECT_EQ(Orvik3Main::failureWords(c.code, c.engine, "/p/q"), QString::fromUtf8(c.told));
    }
}

// A French (Spanish, Japanese, ...) system without a translation of its own: start-up
// gives English words, so Preferences show English and OK keeps it English.
TEST_F(MainWindow, LanguageWithoutTranslationIsEnglish)
{
    const QString language = store->value("Language").toString();
    const QString current = QDir::currentPath();
    QDir(dir.path()).mkpath("bin");
    orviktest::writeFile(dir.filePath("Resources/Orvik_de.qm"), "x");
    orviktest::writeFile(dir.filePath("Resources/Orvik_en.qm"), "x");
    QDir::setCurrent(dir.filePath("bin"));
    for (const char* code : {"fr", "es", "it", "ja", "zh"}) {
        store->setValue("Language", code);
        Orvik3Preferences dialog(nullptr);
        EXPECT_EQ(dialog.prefs_language_CBB->count(), 2);
        EXPECT_EQ(dialog.prefs_language_CBB->currentData().toString(), "en") << code;
        EXPECT_EQ(dialog.prefs_language_CBB->currentText(), QCoreApplication::translate("Orvik3Preferences", "Englisch"));
        dialog.DoSaveSettings();
        EXPECT_EQ(store->value("Language").toString(), "en") << code;
    }
    QDir::setCurrent(current);
    store->setValue("Language", language);
    for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCVersion", "ICCProfileSize", "PreferredRenderingIntent"})
        store->remove(key);
}

TEST_F(MainWindow, PreferencesShowDefaultsAndStoreTheChoice)
{
    for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCVersion", "ICCProfileSize", "PreferredRenderingIntent"})
        store->remove(key);
    const QString language = store->value("Language").toString();
    store->setValue("Language", "en");
    // The language list comes from "../Resources": only a German file is there.
    const QString current = QDir::currentPath();
    QDir(dir.path()).mkpath("bin");
    orviktest::writeFile(dir.filePath("Resources/Orvik_de.qm"), "x");
    QDir::setCurrent(dir.filePath("bin"));
    {
        Orvik3Preferences dialog(nullptr);
        EXPECT_TRUE(dialog.radioButton_1->isChecked());
        EXPECT_EQ(dialog.comboBox_2->currentText(), "ICC v2.4");
        EXPECT_EQ(dialog.comboBox_3->currentIndex(), 2);
        EXPECT_EQ(dialog.comboBox_3->currentText(), "Groß");
        EXPECT_EQ(dialog.comboBox_5->currentText(), "Perceptual");
        EXPECT_EQ(dialog.prefs_language_CBB->count(), 1);
        EXPECT_EQ(dialog.prefs_language_CBB->currentData().toString(), "de")
            << "a stored language without its file selects German";
        EXPECT_FALSE(dialog.lineEdit->isEnabled());
        dialog.radioButton_3->click();
        EXPECT_TRUE(dialog.lineEdit->isEnabled());
        EXPECT_TRUE(dialog.pushButton->isEnabled());

        dialog.show();
        QCoreApplication::processEvents();
        const QImage shot = dialog.grab().toImage();
        QDir().mkpath(TestShotsDir());
        EXPECT_TRUE(shot.save(QTestShot("Preferences.png")));
        EXPECT_TRUE(notBlank(shot));

        dialog.radioButton_1->click();
        dialog.comboBox_5->setCurrentIndex(2);
        dialog.DoSaveSettings();
    }
    QDir::setCurrent(current);
    EXPECT_EQ(store->value("PreferredRenderingIntent").toString(), "2");
    EXPECT_EQ(store->value("ICCSaveMode").toInt(), 0);
    EXPECT_EQ(store->value("Language").toString(), "de");
    store->setValue("Language", language);
    for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCVersion", "ICCProfileSize", "PreferredRenderingIntent"})
        store->remove(key);
}

} // namespace

} // namespace file_MainWindowTest
