#include "Orvik3Main.h"

#include "DropButton.h"
#include "FileDialogs.h"
#include "FrameworkClient.h"
#include "KvGlobalData.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3Preferences.h"
#include "ProfilingDialogLink.h"
#include "ResultData.h"
#include "VtStyle.h"
#include "hvNeverDestroyed.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

QSettings* preferences() { return KvQtApp::mInstance ? KvQtApp::mInstance->GetPreferences() : nullptr; }

KvPresets* presetStore() { return KvQtApp::mInstance ? &KvQtApp::mInstance->mPresets : nullptr; }

// Shows the file in the desktop's file manager: the freedesktop file-manager service
// when the session has one, else the folder opened with the desktop's handler. The path
// goes over as a URL, never through a shell.
void showInFileManager(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

// The delegate of the preset tabs' tables. Their cells show no item, only the widget that
// holds a preset's button, and the view places every such widget again whenever its layout
// changes (a share of new buttons, a row measured): the standard delegate asks the style
// for each widget's area afresh, which made each turn's placing cost a style reckoning per
// button there is. Here the style is asked once per cell size; every cell of a tab has the
// same size.
class PresetCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override
    {
        ++Orvik3Main::cellPlacements;
        if (!known_ || option.rect.size() != size_) {
            // As the standard delegate places a widget: on the item's text area, with the
            // decoration shown as selected.
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            opt.showDecorationSelected = true;
            QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
            const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
            margins_ = QMargins(area.left() - option.rect.left(), area.top() - option.rect.top(),
                                option.rect.right() - area.right(), option.rect.bottom() - area.bottom());
            size_ = option.rect.size();
            known_ = true;
        }
        editor->setGeometry(option.rect.marginsRemoved(margins_));
    }

private:
    mutable bool known_ = false;
    mutable QSize size_;
    mutable QMargins margins_;
};

} // namespace

std::atomic<quint64> Orvik3Main::cellPlacements{0};

Orvik3Main::Orvik3Main() : QMainWindow(nullptr), currentColorSpace(0), busy(false)
{
    startTimer(1000);
    setupUi(this);
    setWindowTitle(tr("%1 %2").arg(VtStyle::vendorName_, VtStyle::productName_));
    label->setPixmap(QPixmap(QString::asprintf("%s/banner.png", "../Resources")));

    if (QSettings* store = preferences()) {
        const QStringList parts =
            store->value(QStringLiteral("MainWindowGeometry"), QString()).toString().split(QLatin1Char(','));
        if (parts.size() >= 4)
            setGeometry(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }

    const QString groupStyle = QStringLiteral(
        "QGroupBox\t\t{ background-color:#eee; } \t\t\t\t\t\t\t\t QTableWidget\t{ background-color:#eee; }");
    for (QGroupBox* box : {groupBox_8, groupBox_9, groupBox_10})
        box->setStyleSheet(groupStyle);
    for (QTableWidget* table : {tableWidget, tableWidget_3, tableWidget_4}) {
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->setItemDelegate(new PresetCellDelegate(table));
    }

    tableWidget_2->clearContents();
    tableWidget_2->setRowCount(0);
    for (int section = 0; section < 4; ++section)
        tableWidget_2->horizontalHeader()->setSectionResizeMode(section, QHeaderView::Stretch);
    tableWidget_2->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(tableWidget_2, &QWidget::customContextMenuRequested, this, &Orvik3Main::slotDisplayMenu);
    for (QToolButton* button : {toolButton, toolButton_2, toolButton_3})
        connect(button, &QToolButton::clicked, this, &Orvik3Main::DoEditPresets);
    connect(pushButton_7, &QPushButton::clicked, this, &Orvik3Main::DoStopBatch);
    connect(pushButton, &QPushButton::clicked, this, &Orvik3Main::DoStartBatch);
    connect(prmain_clear_BTN, &QPushButton::clicked, this, &Orvik3Main::DoRemoveDone);
    connect(prmain_delete_BTN, &QPushButton::clicked, this, &Orvik3Main::DoRemoveSelected);
    connect(tabWidget_2, &QTabWidget::currentChanged, this, &Orvik3Main::DoSetColorspace);
    connect(this, &Orvik3Main::updatePresets, this, &Orvik3Main::DoUpdatePresets);
    connect(actionOptionen, &QAction::triggered, this, &Orvik3Main::DoPreferences);
    connect(actionBeenden, &QAction::triggered, this, &QWidget::close);
    connect(actionHelp, &QAction::triggered, this, &Orvik3Main::DoHelp);
    connect(actionAbout, &QAction::triggered, this, &Orvik3Main::DoAbout);
    connect(actionSupport, &QAction::triggered, this, &Orvik3Main::DoSupport);
    connect(actionUpdate, &QAction::triggered, this, &Orvik3Main::DoUpdate);

    if (KvPresets* store = presetStore())
        store->Load(KvGlobalData::mDataMap.value(QStringLiteral("KvPresetFileName")));
    DoCreateDropButtons();

    const QStringList arguments = KvQtApp::mInstance ? KvQtApp::mInstance->mArguments : QStringList();
    if (!arguments.isEmpty()) {
        const int kind = referenceDataKind(arguments.first());
        tabWidget_2->setCurrentIndex(kind == 1 || kind == 2 ? 1 : kind == 3 ? 2 : 0);
        QSettings* store = preferences();
        const bool show = store ? store->value(QStringLiteral("ShowProfilingOptions"), false).toBool() : false;
        if (store)
            store->setValue(QStringLiteral("ShowProfilingOptions"), false);
        DoShowProfiling(0, tabWidget_2->currentIndex(), arguments);
        if (store)
            store->setValue(QStringLiteral("ShowProfilingOptions"), show);
    }
}

Orvik3Main::~Orvik3Main()
{
    if (KvPresets* store = presetStore())
        store->SaveOnClose();
    // The records and the engine handles of unfinished jobs end with the window.
    for (ResultData* job : std::as_const(jobs)) {
        freeHandles(job);
        delete job;
    }
    jobs.clear();
}

void Orvik3Main::closeEvent(QCloseEvent* event)
{
    // A calculation still running is stopped at its next progress report: the batch ends
    // there, as with Stop.
    if (runningJob)
        DoStopBatch();
    if (QSettings* store = preferences()) {
        const QRect r = geometry();
        store->setValue(QStringLiteral("MainWindowGeometry"),
                        QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
    }
    event->accept();
}

void Orvik3Main::timerEvent(QTimerEvent*)
{
    const bool any = !jobs.isEmpty();
    pushButton->setEnabled(any && !busy);
    pushButton_7->setEnabled(any && busy);
    prmain_clear_BTN->setEnabled(any);
    prmain_delete_BTN->setEnabled(any);
}

void Orvik3Main::DoCreateDropButtons()
{
    for (int c = 0; c < 3; ++c)
        buildPresetButtons(c, true);
}

bool Orvik3Main::buildPresetButtons(int colorSpace, bool always)
{
    KvPresets* store = presetStore();
    QTableWidget* const tables[] = {tableWidget, tableWidget_3, tableWidget_4};
    QTableWidget* table = tables[colorSpace];
    if (!store || !table)
        return false;
    store->SetCategory(KvPresets::getCategoryByColorSpace(colorSpace));
    // One button for each preset of the colour space's order, the order the buttons are
    // shown in. Every name and icon is looked up once, in the store's maps: the work is
    // linear in the number of presets.
    const QStringList names = getPresetList(colorSpace);
    QStringList icons;
    icons.reserve(names.size());
    for (const QString& name : names) {
        QString icon = store->GetPresetOption(name, QStringLiteral("Icon"), QStringLiteral("default.png"));
        icons << (icon.isEmpty() ? QStringLiteral("default.png") : icon);
    }
    QList<DropButton*>& built = presetButtons[colorSpace];
    QStringList& oldNames = builtNames[colorSpace];
    QStringList& oldIcons = builtIcons[colorSpace];
    wantedNames[colorSpace] = names;
    wantedIcons[colorSpace] = icons;
    if (!always && names == oldNames && icons == oldIcons && built.size() == names.size()) {
        if (!names.isEmpty())
            store->mSelection = names.last();
        return false;
    }
    if (always || built.size() != oldNames.size() || oldNames.size() != oldIcons.size()) {
        for (DropButton* button : std::as_const(built))
            button->deleteLater();
        built.clear();
        oldNames.clear();
        oldIcons.clear();
        table->clear();
        table->setColumnCount(0);
    }
    // A name of the order that its category lacks joins the category, as selecting it
    // does; the last button's preset stays selected.
    const QStringList listed = store->GetPresetList(KvPresets::getCategoryByColorSpace(colorSpace));
    const QSet<QString> known(listed.cbegin(), listed.cend());
    for (const QString& name : names)
        if (!known.contains(name))
            store->SetSelection(name);
    if (!names.isEmpty())
        store->mSelection = names.last();
    // At start (always) every button is made at once; a change makes a turn's share now.
    return placePresetButtons(colorSpace, always ? int(names.size()) : buttonsPerTurn(colorSpace));
}

bool Orvik3Main::placePresetButtons(int colorSpace, int most)
{
    QTableWidget* const tables[] = {tableWidget, tableWidget_3, tableWidget_4};
    QTableWidget* table = tables[colorSpace];
    const QStringList& names = wantedNames[colorSpace];
    const QStringList& icons = wantedIcons[colorSpace];
    QList<DropButton*>& built = presetButtons[colorSpace];
    QStringList& oldNames = builtNames[colorSpace];
    QStringList& oldIcons = builtIcons[colorSpace];

    // Only what changed is rebuilt: the buttons before the first changed place and after
    // the last one stay as they are (a preset added at the end makes one button, a
    // deleted one drops one), so the window's work follows the change, not the list.
    const int oldCount = int(built.size());
    const int newCount = int(names.size());
    int head = 0;
    while (head < oldCount && head < newCount && oldNames[head] == names[head] && oldIcons[head] == icons[head])
        ++head;
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           oldNames[oldCount - 1 - tail] == names[newCount - 1 - tail] &&
           oldIcons[oldCount - 1 - tail] == icons[newCount - 1 - tail])
        ++tail;
    const int removed = oldCount - head - tail;
    const int wanted = newCount - head - tail;
    if (removed == 0 && wanted == 0)
        return false;
    // Each button costs the window's thread a style polish of its widgets: many new ones
    // are made a share at a time, the places of the rest stay open until their turn.
    const int added = std::min(wanted, most);

    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    if (removed > 0) {
        // The cells' widgets, and the buttons in them, go with their columns.
        table->model()->removeColumns(head, removed);
        built.remove(head, removed);
    }
    if (added > 0) {
        if (table->rowCount() == 0)
            table->insertRow(0);
        table->model()->insertColumns(head, added);
        QList<DropButton*> made;
        made.reserve(added);
        // Each icon is looked up in the file system once, and its buttons share it.
        QHash<QString, QIcon> shared;
        for (int i = head; i < head + added; ++i) {
            auto icon = shared.find(icons[i]);
            if (icon == shared.end())
                icon = shared.insert(icons[i], DropButton::buttonIcon(icons[i]));
            made << addPresetButton(names[i], i, *icon, table, i);
        }
        built.insert(head, added, nullptr);
        for (int i = 0; i < added; ++i)
            built[head + i] = made[i];
    }
    // The buttons after the change carry their places in the order.
    for (int i = 0; i < tail; ++i)
        built[head + added + i]->index = newCount - tail + i;
    if (added > 0)
        table->resizeRowsToContents();
    table->repaint();
    oldNames = names.mid(0, head + added) + names.mid(newCount - tail);
    oldIcons = icons.mid(0, head + added) + icons.mid(newCount - tail);

    // dropButtons holds the buttons of the three tabs in tab order.
    dropButtons = presetButtons[0] + presetButtons[1] + presetButtons[2];
    if (added < wanted && !placingLater[colorSpace]) {
        placingLater[colorSpace] = true;
        QMetaObject::invokeMethod(
            this,
            [this, colorSpace] {
                placingLater[colorSpace] = false;
                placePresetButtons(colorSpace, buttonsPerTurn(colorSpace));
            },
            Qt::QueuedConnection);
    }
    return true;
}

int Orvik3Main::buttonsPerTurn(int colorSpace) const
{
    return int(std::max<qsizetype>(presetButtonsPerTurn, presetButtons[colorSpace].size() / buttonsPerTurnDivisor));
}

DropButton* Orvik3Main::addPresetButton(const QString& name, int index, const QIcon& icon,
                                        QTableWidget* table, int col)
{
    // The button is made inside its cell, and the cell joins the table with it: a widget
    // moved out of the window (into a cell not yet placed) makes Qt walk the window's whole
    // focus chain, which with one button per preset made the buttons cost the square of
    // their number.
    auto* cell = new QWidget;
    auto* button = new DropButton(name, index, cell);
    button->setButtonIcon(icon);

    auto* layout = new QHBoxLayout(cell);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    layout->setAlignment(Qt::AlignCenter);
    table->setCellWidget(0, col, cell);

    connect(button, &DropButton::clickPresetButton, this, &Orvik3Main::DoLoadInputFiles);
    connect(button, &DropButton::dropPresetButton, this, &Orvik3Main::DoSetInputFiles);
    button->show();
    return button;
}

void Orvik3Main::createTableDropButtons(QString name, int index, QTableWidget* table)
{
    if (!table)
        return;
    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    const int col = table->columnCount();
    if (table->rowCount() == 0)
        table->insertRow(0);
    table->insertColumn(col);

    QString icon = QStringLiteral("default.png");
    if (KvPresets* store = presetStore()) {
        store->SetSelection(name);
        icon = store->GetOptionValue(QStringLiteral("Icon"), QStringLiteral("default.png"));
        if (icon.isEmpty())
            icon = QStringLiteral("default.png");
    }
    dropButtons.append(addPresetButton(name, index, DropButton::buttonIcon(icon), table, col));
    table->resizeRowsToContents();
}

void Orvik3Main::deleteAllTableDropButtons()
{
    for (DropButton* button : std::as_const(dropButtons))
        button->deleteLater();
    dropButtons.clear();
    for (int c = 0; c < 3; ++c) {
        presetButtons[c].clear();
        builtNames[c].clear();
        builtIcons[c].clear();
        wantedNames[c].clear();
        wantedIcons[c].clear();
    }
    for (QTableWidget* table : {tableWidget, tableWidget_3, tableWidget_4}) {
        table->clear();
        table->setColumnCount(0);
    }
}

void Orvik3Main::DoUpdatePresets()
{
    // Only the tabs whose presets, order or icons changed get new buttons; a created job
    // changes none.
    for (int c = 0; c < 3; ++c)
        buildPresetButtons(c, false);
}

void Orvik3Main::DoLoadInputFiles(int preset)
{
    const QStringList files = FileDialogs::openFiles(this, tr("Load measurement file(s)"),
                                                     QStringLiteral("ProfilesLastDir"), FileDialogs::measurementFilter());
    if (files.isEmpty())
        return;
    DoShowProfiling(preset, tabWidget_2->currentIndex(), files);
}

void Orvik3Main::DoSetInputFiles(int preset, QStringList data)
{
    DoShowProfiling(preset, tabWidget_2->currentIndex(), data);
}

void Orvik3Main::DoShowProfiling(int mode, int colorspace, QStringList data)
{
    auto* job = new ResultData(tableWidget_2);
    job->files = data;
    job->presetName = getPresetNameByIndex(mode, colorspace);
    job->quality = -1.0;
    profilingDialog = nullptr;
    QDialog* dialog = newProfilingDialog(this, job, colorspace,
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                             Qt::WindowMaximizeButtonHint);
    if (!dialog) {
        delete job->progressBar;
        delete job;
        return;
    }
    profilingDialog = dialog;
    setProfilingJobs(dialog, jobs);
    connect(dialog, SIGNAL(creationAccepted(ResultData*)), this, SLOT(DoCreationDone(ResultData*)));
    connect(dialog, SIGNAL(createNewJob()), this, SLOT(DoCreateNewJob()));
    connect(this, SIGNAL(createNewJob(ResultData*)), dialog, SLOT(DoCreateNewJob(ResultData*)));
    connect(dialog, SIGNAL(updatePresets()), this, SLOT(DoUpdatePresets()));
    connect(dialog, SIGNAL(startBatch()), this, SLOT(DoStartBatch()));
    // The record the dialog fills next is queued only when created; the one still waiting
    // when the dialog goes is freed with it (its bar may already be gone with the table).
    struct Pending
    {
        ResultData* record;
        QPointer<QProgressBar> bar;
    };
    auto pending = std::make_shared<Pending>(Pending{job, job->progressBar});
    connect(this, &Orvik3Main::createNewJob, dialog, [pending](ResultData* next) {
        pending->record = next;
        pending->bar = next ? next->progressBar : nullptr;
    });
    connect(dialog, &QObject::destroyed, [pending] {
        delete pending->bar.data();
        delete pending->record;
    });
    dialog->setModal(true);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void Orvik3Main::DoCreationDone(ResultData* result)
{
    insertTableEntry(result);
    jobs.append(result);
    if (profilingDialog)
        setProfilingJobs(profilingDialog, jobs);
    DoUpdatePresets();
}

void Orvik3Main::DoCreateNewJob() { emit createNewJob(new ResultData(tableWidget_2)); }

void Orvik3Main::insertTableEntry(ResultData* job)
{
    QStringList names;
    static const hvNeverDestroyed<QRegularExpression> folderStore(QStringLiteral(".*[//]"));
    const QRegularExpression& folder = *folderStore;
    for (QString path : std::as_const(job->files))
        names << path.remove(folder);
    const QString fileNames = names.join(QLatin1Char(','));

    auto* prototype = new QTableWidgetItem;
    prototype->setTextAlignment(Qt::AlignCenter);
    tableWidget_2->setItemPrototype(prototype);
    const int row = tableWidget_2->rowCount();
    tableWidget_2->insertRow(row);
    const QColor black(0, 0, 0, 255);
    tableWidget_2->setItem(row, 0, createTableItem(fileNames, QString(), black));
    tableWidget_2->setItem(row, 1, createTableItem(job->profileName, job->destination, black));
    tableWidget_2->setItem(row, 2, createTableItem(job->presetName, QString(), black));
    tableWidget_2->setCellWidget(row, 3, job->progressBar);
    job->qualityItem = createTableItem(QString(), QString(), black);
    tableWidget_2->setItem(row, 4, job->qualityItem);
    job->setQuality(QString());
}

QTableWidgetItem* Orvik3Main::createTableItem(const QString& text, const QString& toolTip, const QColor& colour)
{
    QTableWidgetItem* item = tableWidget_2->itemPrototype()->clone();
    item->setText(text);
    item->setForeground(QBrush(colour));
    item->setToolTip(toolTip.isEmpty() ? text : toolTip);
    return item;
}

void Orvik3Main::removeTableEntry(int row)
{
    tableWidget_2->removeRow(row);
    tableWidget_2->repaint();
}

void Orvik3Main::updateTableEntryText(int row, int column, const QString& text, const QString& toolTip)
{
    if (QTableWidgetItem* item = tableWidget_2->item(row, column)) {
        item->setText(text);
        item->setToolTip(toolTip);
    }
}

void Orvik3Main::createTestCases(QString profileName, int preset, int colorspace, QStringList files)
{
    auto* job = new ResultData(tableWidget_2);
    QString presetName = tr("unknown");
    if (KvPresets* store = presetStore()) {
        store->SetCategory(KvPresets::getCategoryByColorSpace(colorspace));
        presetName = store->GetName(preset, -1);
    }
    job->files = files;
    job->presetName = presetName;
    job->quality = -1.0;
    createProfileWithoutDialog(job, colorspace, profileName);
    insertTableEntry(job);
    jobs.append(job);
}

void Orvik3Main::DoRemoveDone()
{
    for (int row = 0; row < jobs.size() && row < tableWidget_2->rowCount(); ++row) {
        ResultData* job = jobs[row];
        // A failed job is not done: it runs again at the next Run.
        if (job->progressBar && job->progressBar->value() > 99 && job->failure.isEmpty())
            job->removeMark = true;
    }
    removeMarked();
}

void Orvik3Main::DoRemoveSelected()
{
    const QList<QTableWidgetSelectionRange> ranges = tableWidget_2->selectedRanges();
    for (qsizetype r = ranges.size() - 1; r >= 0; --r)
        for (int row = ranges[r].bottomRow(); row >= ranges[r].topRow(); --row)
            if (row < tableWidget_2->rowCount() && row < jobs.size())
                jobs[row]->removeMark = true;
    removeMarked();
}

void Orvik3Main::removeMarked()
{
    for (qsizetype i = 0; i < jobs.size();) {
        ResultData* job = jobs[i];
        // The job the engine computes keeps its row: the engine still reports progress
        // to its bar.
        if (job->removeMark && job == runningJob)
            job->removeMark = false;
        if (!job->removeMark) {
            ++i;
            continue;
        }
        tableWidget_2->removeRow(static_cast<int>(i));
        tableWidget_2->setRowCount(tableWidget_2->rowCount());
        tableWidget_2->repaint();
        jobs.removeAt(i);
        freeHandles(job);
        delete job;
    }
    if (profilingDialog)
        setProfilingJobs(profilingDialog, jobs);
}

void Orvik3Main::freeHandles(ResultData* job)
{
    if (job->fileSpec && KvFreeFileSpecRef_f)
        KvFreeFileSpecRef_f(job->fileSpec);
    if (job->profiler && KvFreeKvProfilerRef_f)
        KvFreeKvProfilerRef_f(job->profiler);
    job->fileSpec = nullptr;
    job->profiler = nullptr;
    // A profile that never left the job's private folder goes with the job.
    if (!job->privateFolder.isEmpty())
        QDir(job->privateFolder).removeRecursively();
    job->privateFolder.clear();
}

void Orvik3Main::slotDisplayMenu(QPoint pos)
{
    auto* table = qobject_cast<QTableWidget*>(sender());
    if (!table)
        table = tableWidget_2;
    const int row = table->indexAt(pos).row();
    if (row < 0 || row >= jobs.size())
        return;
    ResultData* job = jobs[row];
    QMenu menu;
    QAction* entry = nullptr;
    if (job->quality >= 0.0) {
        entry = menu.addAction(tr("Show in file manager"));
    } else {
        entry = menu.addAction(tr("Processing"));
        entry->setEnabled(false);
    }
    if (menu.exec(table->viewport()->mapToGlobal(pos)) == entry && entry->isEnabled())
        showInFileManager(job->destination);
}

void Orvik3Main::DoSetColorspace(int colorspace) { currentColorSpace = colorspace; }

void Orvik3Main::DoPreferences()
{
    Orvik3Preferences dialog(this);
    dialog.exec();
}

void Orvik3Main::DoEditPresets()
{
    if (runPresetManager(this, currentColorSpace))
        DoUpdatePresets();
}

void Orvik3Main::DoHelp() { fc_helpPanel(); }

void Orvik3Main::DoUpdate() { fc_updatePanel(); }

void Orvik3Main::DoAbout()
{
    char version[1000] = {};
    if (KvGetProfilerOption_f)
        KvGetProfilerOption_f(nullptr, "Version", version);
    fc_aboutPanel(version);
}

void Orvik3Main::DoSupport()
{
    char version[1000] = {};
    if (KvGetProfilerOption_f)
        KvGetProfilerOption_f(nullptr, "Version", version);
    fc_supportPanel(version);
}
