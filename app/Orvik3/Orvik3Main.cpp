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
#include <QScrollBar>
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

// Takes the emptied cell widget out of the column and deletes it now: the view only
// schedules its deletion, and cells left for the event loop to delete would pile up in the
// view (each paint walks them all) while the row is scrolled within one turn.
void dropCell(QTableWidget* table, int column)
{
    const QPointer<QWidget> cell = table->cellWidget(0, column);
    table->removeCellWidget(0, column);
    delete cell.data();
}

} // namespace

std::atomic<quint64> Orvik3Main::cellPlacements{0};
std::atomic<quint64> Orvik3Main::buttonsMade{0};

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
    for (int c = 0; c < 3; ++c) {
        QTableWidget* table = presetTable(c);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->setItemDelegate(new PresetCellDelegate(table));
        // The buttons follow the view: its scrolling and its size.
        table->viewport()->installEventFilter(this);
        connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this, c] { placeShownButtons(c); });
        spareHolder[c] = new QWidget(table);
        spareHolder[c]->hide();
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
    // The tables go after this part of the window: they report nothing more to it.
    for (int c = 0; c < 3; ++c) {
        QTableWidget* table = presetTable(c);
        table->viewport()->removeEventFilter(this);
        disconnect(table->horizontalScrollBar(), nullptr, this, nullptr);
    }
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
    iconCache.clear();
    for (int c = 0; c < 3; ++c)
        buildPresetButtons(c, true);
}

QTableWidget* Orvik3Main::presetTable(int colorSpace) const
{
    QTableWidget* const tables[] = {tableWidget, tableWidget_3, tableWidget_4};
    return colorSpace >= 0 && colorSpace < 3 ? tables[colorSpace] : nullptr;
}

bool Orvik3Main::buildPresetButtons(int colorSpace, bool always)
{
    KvPresets* store = presetStore();
    QTableWidget* table = presetTable(colorSpace);
    if (!store || !table)
        return false;
    store->SetCategory(KvPresets::getCategoryByColorSpace(colorSpace));
    // One column for each preset of the colour space's order, the order the buttons are
    // shown in. Every name and icon is looked up once, in the store's maps: the work is
    // linear in the number of presets.
    const QStringList names = getPresetList(colorSpace);
    QStringList icons;
    icons.reserve(names.size());
    for (const QString& name : names) {
        QString icon = store->GetPresetOption(name, QStringLiteral("Icon"), QStringLiteral("default.png"));
        icons << (icon.isEmpty() ? QStringLiteral("default.png") : icon);
    }
    if (!always && names == builtNames[colorSpace] && icons == builtIcons[colorSpace] &&
        table->columnCount() == names.size()) {
        if (!names.isEmpty())
            store->mSelection = names.last();
        return false;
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
    builtNames[colorSpace] = names;
    builtIcons[colorSpace] = icons;

    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    const int count = int(names.size());
    placing[colorSpace] = true;
    // The buttons of columns that go are kept for the columns that come into view; a
    // rebuild gives every button its preset and icon again.
    QList<ShownCell>& cells = shownCells[colorSpace];
    for (qsizetype i = cells.size() - 1; i >= 0; --i) {
        if (cells[i].column < count) {
            if (always)
                cells[i].name = cells[i].icon = QString();
            continue;
        }
        DropButton* button = cells[i].button;
        button->setParent(spareHolder[colorSpace]);
        spareButtons[colorSpace] << button;
        dropCell(table, cells[i].column);
        cells.removeAt(i);
    }
    if (count > 0 && table->rowCount() == 0)
        table->insertRow(0);
    table->setColumnCount(count);
    placing[colorSpace] = false;
    placeShownButtons(colorSpace);
    return true;
}

void Orvik3Main::placeShownButtons(int colorSpace)
{
    QTableWidget* table = presetTable(colorSpace);
    if (!table || placing[colorSpace])
        return;
    const QStringList& names = builtNames[colorSpace];
    const QStringList& icons = builtIcons[colorSpace];
    const int count = int(std::min<qsizetype>(names.size(), table->columnCount()));
    // The columns shown, and as many again on either side, so that a scroll by a view's
    // width finds its buttons there.
    int low = 0, high = -1;
    if (count > 0 && table->rowCount() > 0) {
        const QHeaderView* header = table->horizontalHeader();
        int first = header->logicalIndexAt(0);
        if (first < 0)
            first = 0;
        // A view not laid out yet (a window not shown, a tab not opened) is taken as wide
        // as its window: it can be no wider.
        const int width = std::max(table->viewport()->width(), table->window()->width());
        int last = header->logicalIndexAt(std::max(0, width - 1));
        if (last < 0)
            last = count - 1;
        last = std::max(first, std::min(last, count - 1));
        const int span = last - first + 1;
        low = std::max(0, first - span);
        high = std::min(count - 1, last + span);
    }
    placing[colorSpace] = true;
    QList<ShownCell>& cells = shownCells[colorSpace];
    QList<DropButton*>& spare = spareButtons[colorSpace];
    // The buttons of the columns out of reach are freed first: their cells go, they wait
    // hidden in the table for the columns that need one.
    for (qsizetype i = cells.size() - 1; i >= 0; --i) {
        if (cells[i].column >= low && cells[i].column <= high)
            continue;
        DropButton* button = cells[i].button;
        button->setParent(spareHolder[colorSpace]);
        spare << button;
        dropCell(table, cells[i].column);
        cells.removeAt(i);
    }
    QList<ShownCell> placed;
    placed.reserve(high - low + 1);
    bool made = false;
    qsizetype k = 0;
    for (int column = low; column <= high; ++column) {
        if (k < cells.size() && cells[k].column == column) {
            placed << cells[k++];
            continue;
        }
        // The cell is made in the view and the button is made, or moved, into it there:
        // no widget leaves the window, which would make Qt walk its whole focus chain.
        auto* cell = new QWidget(table->viewport());
        auto* layout = new QHBoxLayout(cell);
        layout->setSpacing(0);
        layout->setContentsMargins(0, 0, 0, 0);
        DropButton* button = nullptr;
        if (!spare.isEmpty()) {
            button = spare.takeLast();
            button->setParent(cell);
        } else {
            button = new DropButton(names[column], column, cell);
            connect(button, &DropButton::clickPresetButton, this, &Orvik3Main::DoLoadInputFiles);
            connect(button, &DropButton::dropPresetButton, this, &Orvik3Main::DoSetInputFiles);
            ++buttonsMade;
        }
        layout->addWidget(button);
        layout->setAlignment(Qt::AlignCenter);
        table->setCellWidget(0, column, cell);
        button->show();
        placed << ShownCell{column, button, QString(), QString()};
        made = true;
    }
    cells = placed;
    // Each button shows the preset of its column; each icon is looked up in the file
    // system once, and its buttons share it.
    QList<DropButton*>& buttons = presetButtons[colorSpace];
    buttons.clear();
    buttons.reserve(cells.size());
    for (ShownCell& cell : cells) {
        if (cell.icon != icons[cell.column]) {
            auto icon = iconCache.find(icons[cell.column]);
            if (icon == iconCache.end())
                icon = iconCache.insert(icons[cell.column], DropButton::buttonIcon(icons[cell.column]));
            cell.button->setButtonIcon(*icon);
            cell.icon = icons[cell.column];
        }
        if (cell.name != names[cell.column] || cell.button->index != cell.column) {
            cell.button->setPreset(names[cell.column], cell.column);
            cell.name = names[cell.column];
        }
        // The keyboard reaches the buttons in the order of their presets.
        if (!buttons.isEmpty())
            QWidget::setTabOrder(buttons.last()->toolButton, cell.button->toolButton);
        buttons << cell.button;
    }
    if (made)
        table->resizeRowsToContents();
    // dropButtons holds the buttons of the three tabs in tab order.
    dropButtons = presetButtons[0] + presetButtons[1] + presetButtons[2];
    placing[colorSpace] = false;
}

DropButton* Orvik3Main::presetButton(int colorSpace, int index) const
{
    if (colorSpace < 0 || colorSpace > 2)
        return nullptr;
    for (const ShownCell& cell : shownCells[colorSpace])
        if (cell.column == index)
            return cell.button;
    return nullptr;
}

DropButton* Orvik3Main::showPresetButton(int colorSpace, int index)
{
    QTableWidget* table = presetTable(colorSpace);
    if (!table || index < 0 || index >= table->columnCount() || table->rowCount() == 0)
        return nullptr;
    // The scroll range follows the columns only once the view has laid them out.
    table->doItemsLayout();
    table->scrollTo(table->model()->index(0, index));
    placeShownButtons(colorSpace);
    return presetButton(colorSpace, index);
}

bool Orvik3Main::eventFilter(QObject* watched, QEvent* event)
{
    // A view of another size shows other columns.
    if (event->type() == QEvent::Resize)
        for (int c = 0; c < 3; ++c)
            if (QTableWidget* table = presetTable(c); table && watched == table->viewport())
                placeShownButtons(c);
    return QMainWindow::eventFilter(watched, event);
}

DropButton* Orvik3Main::addPresetButton(const QString& name, int index, const QIcon& icon,
                                        QTableWidget* table, int col)
{
    // The button is made inside its cell, and the cell joins the table with it.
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
        for (DropButton* button : std::as_const(spareButtons[c]))
            button->deleteLater();
        spareButtons[c].clear();
        shownCells[c].clear();
        presetButtons[c].clear();
        builtNames[c].clear();
        builtIcons[c].clear();
    }
    for (QTableWidget* table : {tableWidget, tableWidget_3, tableWidget_4}) {
        table->clear();
        table->setColumnCount(0);
    }
}

void Orvik3Main::DoUpdatePresets()
{
    // Only the tabs whose presets, order or icons changed are built again; a created job
    // changes none.
    iconCache.clear();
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
    QTableWidgetItem* filesItem = createTableItem(fileNames, QString(), black);
    // What the dialog said of the files (papers that differ, a count that disagrees) stands
    // in the row under their names, with the dialog's warning sign, whatever the grade: a
    // job made without the dialog merges two papers no more silently than one made in it.
    if (!job->fileNotes.isEmpty())
    {
        filesItem->setText(fileNames + QLatin1Char('\n') + job->fileNotes);
        filesItem->setToolTip(filesItem->text());
        filesItem->setIcon(QIcon(QStringLiteral(":/main/Images/warning64.png")));
        filesItem->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    tableWidget_2->setItem(row, 0, filesItem);
    tableWidget_2->setItem(row, 1, createTableItem(job->profileName, job->destination, black));
    tableWidget_2->setItem(row, 2, createTableItem(job->presetName, QString(), black));
    tableWidget_2->setCellWidget(row, 3, job->progressBar);
    job->qualityItem = createTableItem(QString(), QString(), black);
    tableWidget_2->setItem(row, 4, job->qualityItem);
    job->setQuality(QString());
    if (!job->fileNotes.isEmpty()) tableWidget_2->resizeRowToContents(row);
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
    // Files that make no profile make no job, as in the dialog: its message has said why.
    if (!createProfileWithoutDialog(job, colorspace, profileName))
    {
        delete job->progressBar;
        delete job;
        return;
    }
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
