#include "Orvik3EditPreset.h"

#include "KvGlobalData.h"
#include "KvPresets.h"
#include "KvQtApp.h"
#include "Orvik3Presets.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "PresetForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>

#include "FileDialogs.h"
#include "ProfileNames.h"
#include <QHeaderView>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <optional>

QString (*Orvik3EditPreset::openFileHook)(const QString&, const QString&, const QString&) = nullptr;
QString (*Orvik3EditPreset::saveFileHook)(const QString&, const QString&, const QString&) = nullptr;
int (*Orvik3EditPreset::execEditorHook)(Orvik3Presets*) = nullptr;

namespace {

QSettings* settings()
{
    return KvQtApp::mInstance ? KvQtApp::mInstance->GetPreferences() : nullptr;
}

KvPresets* store()
{
    return KvQtApp::mInstance ? &KvQtApp::mInstance->mPresets : nullptr;
}

} // namespace

Orvik3EditPreset::Orvik3EditPreset(QWidget* parent, int colorSpace_, Qt::WindowFlags flags)
    : QDialog(parent, flags), colorSpace(colorSpace_)
{
    setupUi(this);
    setWindowFlags(Qt::Sheet);

    if (QSettings* s = settings())
    {
        const QStringList parts =
            s->value(QStringLiteral("EditPresetsWindowGeometry"), QString()).toString().split(QLatin1Char(','));
        if (parts.size() >= 4)
            setGeometry(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    }

    connect(tableWidget_presets, &QTableWidget::itemDoubleClicked, this,
            qOverload<QTableWidgetItem*>(&Orvik3EditPreset::DoEditPreset));
    connect(tableWidget_presets, &QTableWidget::itemSelectionChanged, this, &Orvik3EditPreset::DoEnableButtons);
    connect(toolButton, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoAddPreset);
    connect(toolButton_2, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoDelPreset);
    connect(toolButton_7, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoExportPresets);
    connect(toolButton_4, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoLoadPreset);
    connect(toolButton_3, &QAbstractButton::clicked, this, qOverload<>(&Orvik3EditPreset::DoEditPreset));
    connect(toolButton_5, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoMoveUp);
    connect(toolButton_6, &QAbstractButton::clicked, this, &Orvik3EditPreset::DoMoveDown);

    tableWidget_presets->horizontalHeader()->hide();
    tableWidget_presets->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    for (QToolButton* button : {toolButton_2, toolButton_3, toolButton_7, toolButton_5, toolButton_6})
        button->setEnabled(false);

    updateTable();
}

Orvik3EditPreset::~Orvik3EditPreset()
{
    if (KvPresets* presets = store())
        presets->Save(false, QString());
    if (QSettings* s = settings())
    {
        const QRect g = geometry();
        s->setValue(QStringLiteral("EditPresetsWindowGeometry"),
                    QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    }
}

int Orvik3EditPreset::runEditor(Orvik3Presets* editor)
{
    return execEditorHook ? execEditorHook(editor) : editor->exec();
}

void Orvik3EditPreset::updateTable()
{
    KvPresets* presets = store();
    tableWidget_presets->clear();
    if (!presets)
        return;
    initPresets(colorSpace);
    tableWidget_presets->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
    const int count = presets->GetCount();
    tableWidget_presets->setRowCount(count);
    for (int r = 0; r < count; ++r)
    {
        tableWidget_presets->setVerticalHeaderItem(r, new QTableWidgetItem(QStringLiteral("%1").arg(r + 1)));
        tableWidget_presets->setItem(r, 0, new QTableWidgetItem(presets->GetName(r, -1)));
    }
    if (lastRow >= 0 && lastRow < count)
        tableWidget_presets->selectRow(lastRow);
    tableWidget_presets->resizeColumnToContents(0);
}

void Orvik3EditPreset::refreshTable()
{
    KvPresets* presets = store();
    QTableWidget* table = tableWidget_presets;
    if (!presets)
    {
        updateTable();
        return;
    }
    initPresets(colorSpace);
    const int count = presets->GetCount();
    QStringList names;
    names.reserve(count);
    for (int r = 0; r < count; ++r)
        names << presets->GetName(r, -1);
    // The rows alike at the start and at the end stay as they are; between them a row
    // whose name is still there stays too, a name gone and a name new at one place are a
    // row renamed in place, and other rows are removed or inserted.
    const int rows = table->rowCount();
    const auto shown = [table](int row) {
        const QTableWidgetItem* item = table->item(row, 0);
        return item ? item->text() : QString();
    };
    int head = 0;
    while (head < rows && head < count && table->item(head, 0) && shown(head) == names[head])
        ++head;
    int tail = 0;
    while (tail < rows - head && tail < count - head && table->item(rows - 1 - tail, 0) &&
           shown(rows - 1 - tail) == names[count - 1 - tail])
        ++tail;
    const int before = rows - head - tail, after = count - head - tail;
    const auto place = [&](int row, const QString& name) {
        if (QTableWidgetItem* item = table->item(row, 0))
            item->setText(name);
        else
            table->setItem(row, 0, new QTableWidgetItem(name));
    };
    int firstMoved = -1;
    if (before == 0 || after == 0)
    {
        // Rows only added (an import, a new preset) or only removed: at once.
        if (after > 0)
            table->model()->insertRows(head, after);
        else if (before > 0)
            table->model()->removeRows(head, before);
        for (int r = head; r < head + after; ++r)
            place(r, names[r]);
        if (before != after)
            firstMoved = head;
    }
    else
    {
        QStringList old;
        for (int r = head; r < head + before; ++r)
            old << shown(r);
        const QStringList wanted = names.mid(head, after);
        const QSet<QString> oldSet(old.cbegin(), old.cend()), wantedSet(wanted.cbegin(), wanted.cend());
        int i = 0, j = 0, row = head;
        const auto moved = [&] {
            if (firstMoved < 0)
                firstMoved = row;
        };
        while (i < before || j < after)
        {
            if (i < before && j < after && old[i] == wanted[j])
                ++i, ++j, ++row;
            else if (i < before && (j == after || !wantedSet.contains(old[i])) &&
                     (j == after || oldSet.contains(wanted[j])))
            {
                moved();
                table->removeRow(row);
                ++i;
            }
            else if (j < after && (i == before || !oldSet.contains(wanted[j])) &&
                     (i == before || wantedSet.contains(old[i])))
            {
                moved();
                table->insertRow(row);
                place(row, wanted[j]);
                ++j, ++row;
            }
            else
            {
                place(row, wanted[j]);
                ++i, ++j, ++row;
            }
        }
    }
    // The rows from the first inserted or removed one on take their numbers.
    if (firstMoved >= 0)
        for (int r = firstMoved; r < count; ++r)
        {
            const QString number = QStringLiteral("%1").arg(r + 1);
            if (QTableWidgetItem* item = table->verticalHeaderItem(r))
                item->setText(number);
            else
                table->setVerticalHeaderItem(r, new QTableWidgetItem(number));
        }
}

void Orvik3EditPreset::DoEnableButtons()
{
    lastRow = tableWidget_presets->currentRow();
    const QList<QTableWidgetSelectionRange> ranges = tableWidget_presets->selectedRanges();
    const bool several = ranges.size() > 1 || (ranges.size() == 1 && ranges.first().rowCount() > 1);
    const bool current = tableWidget_presets->currentItem() != nullptr;
    for (QToolButton* button : {toolButton_2, toolButton_3, toolButton_5, toolButton_6})
        button->setEnabled(!several && current);
    toolButton_7->setEnabled(current);
}

void Orvik3EditPreset::DoAddPreset()
{
    {
        Orvik3Presets editor(this, colorSpace);
        runEditor(&editor);
    }
    refreshTable();
}

void Orvik3EditPreset::DoEditPreset(QTableWidgetItem*)
{
    DoEditPreset();
}

void Orvik3EditPreset::DoEditPreset()
{
    QTableWidgetItem* item = tableWidget_presets->currentItem();
    if (!item)
        return;
    {
        Orvik3Presets editor(this, colorSpace);
        const QString name = item->text();
        editor.setPresetName(name);
        editor.Orvik3Profiling::DoLoadPreset(name, colorSpace);
        editor.Orvik3Presets::InitAfterLoad();
        runEditor(&editor);
    }
    refreshTable();
}

void Orvik3EditPreset::DoDelPreset()
{
    KvPresets* presets = store();
    if (!presets)
        return;
    const int row = tableWidget_presets->currentRow();
    if (row >= 0 && row < presets->GetCount())
    {
        const QString name = tableWidget_presets->item(row, 0) ? tableWidget_presets->item(row, 0)->text() : QString();
        presets->SetSelection(name);
        if (presets->GetOptionValue(QStringLiteral("ReadOnly"), QString()) == QLatin1String("1"))
            Orvik3Profiling::showMessage(tr("Delete entry"),
                                         tr("This entry is marked as 'read only' and could not be deleted."),
                                         Orvik3ProfilingErrorDlg::msgInfo, false, false);
        else
        {
            presets->RmvSelection(false);
            // Only the deleted row leaves the table; the rows after it take their numbers,
            // and the remembered row is selected again.
            const int remembered = lastRow;
            tableWidget_presets->removeRow(row);
            for (int r = row; r < tableWidget_presets->rowCount(); ++r)
                if (QTableWidgetItem* number = tableWidget_presets->verticalHeaderItem(r))
                    number->setText(QStringLiteral("%1").arg(r + 1));
            lastRow = remembered;
            if (lastRow >= 0 && lastRow < tableWidget_presets->rowCount())
                tableWidget_presets->selectRow(lastRow);
        }
    }
    // The user's file and the preset orders are written and both files read again off the
    // window's thread, which answers its timers and paints meanwhile.
    presets->SaveInBackground(false, QString());
    presets->LoadInBackground(KvGlobalData::mDataMap.value(QStringLiteral("KvPresetFileName")));
}

void Orvik3EditPreset::DoMoveUp()
{
    if (tableWidget_presets->currentRow() > 0)
        moveRow(true);
}

void Orvik3EditPreset::DoMoveDown()
{
    if (tableWidget_presets->currentRow() < tableWidget_presets->rowCount() - 1)
        moveRow(false);
}

QList<QTableWidgetItem*> Orvik3EditPreset::takeRow(int row)
{
    QList<QTableWidgetItem*> items;
    for (int c = 0; c < tableWidget_presets->columnCount(); ++c)
        items << tableWidget_presets->takeItem(row, c);
    return items;
}

void Orvik3EditPreset::setRow(int row, const QList<QTableWidgetItem*>& items)
{
    for (int c = 0; c < items.size(); ++c)
        tableWidget_presets->setItem(row, c, items[c]);
}

void Orvik3EditPreset::moveRow(bool up)
{
    const QList<QTableWidgetItem*> selected = tableWidget_presets->selectedItems();
    if (selected.isEmpty())
        return;
    const int rows = tableWidget_presets->rowCount();
    const int r = selected.first()->row();
    const int t = up ? r - 1 : r + 1;
    if (r < 0 || r >= rows || t < 0 || t >= rows)
        return;
    const QList<QTableWidgetItem*> from = takeRow(r);
    const QList<QTableWidgetItem*> to = takeRow(t);
    setRow(r, to);
    setRow(t, from);
    if (KvPresets* presets = store())
    {
        const int space = KvPresets::getColorSpaceByCategory(presets->mCategory);
        QStringList* order = space >= 0 && space <= 2 ? &KvQtApp::mInstance->mPresetOrder[space] : nullptr;
        if (order && r < order->size() && t < order->size())
            order->swapItemsAt(r, t);
    }
    tableWidget_presets->selectRow(t);
}

void Orvik3EditPreset::DoLoadPreset()
{
    KvPresets* presets = store();
    if (!presets)
        return;
    QSettings* s = settings();
    const QString title = tr("Load preset file");
    const QString folder = FileDialogs::startFolder(QStringLiteral("PresetsLastDir"));
    const QString filter = tr("All readable files (*.ppf *.icc *icm);;Orvik4 Preset file (*.ppf);;Orvik4 ICC profile "
                              "(*.icc *icm)");
    const QString path = openFileHook ? openFileHook(title, folder, filter)
                                      : QFileDialog::getOpenFileName(this, title, folder, filter);
    if (path.isEmpty())
        return;
    // Only a plain file is opened: a FIFO or a device would block the window or never end.
    if (!QFileInfo(path).isFile())
    {
        Orvik3Profiling::showMessage(tr("Load preset"), tr("'%1' is not a regular file and was not read.").arg(path),
                                     Orvik3ProfilingErrorDlg::msgStop, false, false);
        return;
    }

    QString name;
    int index = -1;
    // An import is whole or not at all: a failure on the way, or a user's file that cannot
    // be written at its end, leaves the store, the preset orders and the user's file as
    // they were before it, and the user is told.
    QMap<QString, QVariant> valuesBefore = presets->mValues;
    QMap<QString, QStringList> listsBefore = presets->mLists;
    const QString categoryBefore = presets->mCategory, selectionBefore = presets->mSelection;
    QStringList ordersBefore[3];
    if (KvQtApp::mInstance)
        for (int c = 0; c < 3; ++c)
            ordersBefore[c] = KvQtApp::mInstance->mPresetOrder[c];
    const auto undoImport = [&]
    {
        presets->mValues = valuesBefore;
        presets->mLists = listsBefore;
        presets->mCategory = categoryBefore;
        presets->mSelection = selectionBefore;
        if (KvQtApp::mInstance)
        {
            for (int c = 0; c < 3; ++c)
                KvQtApp::mInstance->mPresetOrder[c] = ordersBefore[c];
            KvQtApp::mInstance->StorePresetOrder();
        }
        updateTable();
    };
    std::optional<KvPresets::Batch> batch;
    try
    {
        if (path.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".icm"), Qt::CaseInsensitive))
        {
            Orvik3Presets editor(this, colorSpace);
            editor.loadProfileSettings(path);
            // The profile's settings may belong to another colour space; they are never
            // saved into this manager's category or another one from here.
            if (editor.colorSpace != colorSpace)
                Orvik3Profiling::showMessage(tr("Load preset"),
                                             tr("The profile '%1' holds settings of another colour space.").arg(path),
                                             Orvik3ProfilingErrorDlg::msgStop, false, false);
            else
                runEditor(&editor);
        }
        else
        {
            // A refused file (not a preset file, damaged, too large) has been reported and
            // has left the store as it was: nothing is saved again.
            QStringList before[3];
            for (int c = 0; c < 3; ++c)
                before[c] = presets->GetPresetList(KvPresets::getCategoryByColorSpace(c));
            batch.emplace(*presets);
            if (!presets->ReadInBackground(path))
                return;
            // The presets read are new names (taken ones were renamed). Those of this
            // colour space are filled in and written as the preset editor would load and
            // save them one after another (what an older file lacks comes from the
            // factory preset); those of another colour space join that space's order as
            // they are, but as the user's own (an imported preset marked read-only would
            // not be written to the user's file and be gone at the next start). The
            // user's file is written once, at the end.
            const QString category = presets->mCategory;
            const QString selection = presets->mSelection;
            for (int c = 0; c < 3; ++c)
            {
                if (c == colorSpace)
                    continue;
                const QString other = KvPresets::getCategoryByColorSpace(c);
                const QStringList now = presets->GetPresetList(other);
                QStringList* order = KvQtApp::mInstance ? &KvQtApp::mInstance->mPresetOrder[c] : nullptr;
                QSet<QString> inOrder;
                if (order)
                    inOrder = QSet<QString>(order->cbegin(), order->cend());
                presets->SetCategory(other);
                for (qsizetype i = before[c].size(); i < now.size(); ++i)
                {
                    if (order && !inOrder.contains(now[i]))
                    {
                        order->append(now[i]);
                        inOrder.insert(now[i]);
                    }
                    // A name of the list: selected without a search of it.
                    presets->mSelection = now[i];
                    presets->SetOption(QStringLiteral("ReadOnly"), QStringLiteral("0"));
                }
            }
            presets->SetCategory(category);
            presets->mSelection = selection;
            const QString ownCategory = KvPresets::getCategoryByColorSpace(colorSpace);
            const QStringList added = presets->GetPresetList(ownCategory).mid(before[colorSpace].size());
            const int count = int(added.size());
            QStringList* order = KvQtApp::mInstance && colorSpace >= 0 && colorSpace <= 2
                                     ? &KvQtApp::mInstance->mPresetOrder[colorSpace]
                                     : nullptr;
            // A name already in the order that is marked read-only keeps its values, as
            // the editor's saving refuses it.
            QSet<QString> inOrder;
            if (order)
            {
                const qsizetype shown = std::min<qsizetype>(order->size(), presets->GetPresetList(ownCategory).size());
                inOrder = QSet<QString>(order->cbegin(), order->cbegin() + shown);
            }
            QList<bool> keep(count, false);
            for (int i = 0; i < count; ++i)
                keep[i] = inOrder.contains(added[i]) &&
                          presets->GetPresetOption(added[i], QStringLiteral("ReadOnly"), QStringLiteral("0")) ==
                              QLatin1String("1");
            // The values are worked out on a worker, from a copy of the store, and written
            // there into a copy of the store's values, while the window answers its timers
            // and paints; the window then takes the new values whole and each name into its
            // order. Every name added is one of the category's list.
            KvPresets copy = *presets;
            copy.SetCategory(ownCategory);
            KvPresets target = *presets;
            target.SetCategory(ownCategory);
            PresetForm form(PresetForm::Illuminants::current());
            KvPresets::RunOnWorker([&copy, &target, &added, &keep, &form, count] {
                for (int i = 0; i < count; ++i)
                {
                    if (keep[i])
                    {
                        form.load(copy, added[i], true);
                        continue;
                    }
                    const QMap<QString, QString> own = form.loadAndSave(copy, added[i], true);
                    target.mSelection = added[i];
                    for (auto it = own.cbegin(); it != own.cend(); ++it)
                        target.SetOption(it.key(), it.value());
                    target.SetOption(QStringLiteral("ReadOnly"), QStringLiteral("0"));
                }
                // The copy read from goes here, not on the window's thread.
                copy = KvPresets();
            });
            if (count > 0)
                initPresets(colorSpace);
            // The store's values before (held for an undo) stay shared with valuesBefore.
            presets->mValues = std::move(target.mValues);
            if (order)
            {
                inOrder = QSet<QString>(order->cbegin(), order->cend());
                for (index = 0; index < count; ++index)
                {
                    name = added[index];
                    if (!keep[index] && !inOrder.contains(name))
                    {
                        order->append(name);
                        inOrder.insert(name);
                    }
                }
            }
            // The store is left as the editor left it: the last preset selected.
            if (count > 0)
                presets->mSelection = added.last();
            // One write of the user's file for the whole import, told whether it succeeded.
            batch->discard();
            batch.reset();
            if (!presets->Save(false, QString()))
            {
                undoImport();
                Orvik3Profiling::showMessage(tr("Load preset"),
                                             tr("The presets of '%1' were not imported: the user's preset file could "
                                                "not be written. The presets are as they were before.")
                                                 .arg(path),
                                             Orvik3ProfilingErrorDlg::msgStop, false, false);
                return;
            }
        }
    }
    catch (...)
    {
        if (batch)
        {
            batch->discard();
            batch.reset();
            undoImport();
        }
        Orvik3Profiling::showMessage(tr("Load preset"),
                                     tr("Could not load preset '%1' (index: %2)!").arg(name).arg(index),
                                     Orvik3ProfilingErrorDlg::msgStop, false, false);
        return;
    }
    // The store as it was before the import is no longer needed: with many presets its
    // release is long, so it goes on a worker.
    KvPresets::RunOnWorker([&valuesBefore, &listsBefore] {
        valuesBefore = QMap<QString, QVariant>();
        listsBefore = QMap<QString, QStringList>();
    });
    if (s)
        s->setValue(QStringLiteral("PresetsLastDir"), path.left(path.lastIndexOf(QLatin1Char('/'))));
    refreshTable();
}

void Orvik3EditPreset::DoExportPresets()
{
    KvPresets* presets = store();
    if (!presets)
        return;
    const QList<QTableWidgetSelectionRange> ranges = tableWidget_presets->selectedRanges();
    if (ranges.isEmpty())
    {
        Orvik3Profiling::showMessage(tr("Export presets"), tr("No presets selected!"),
                                     Orvik3ProfilingErrorDlg::msgStop, false, false);
        return;
    }
    QString path;
    try
    {
        KvPresets exported;
        exported.mLists.insert(presets->mCategory, QStringList());
        exported.SetCategory(presets->mCategory);
        QString last;
        for (const QTableWidgetSelectionRange& range : ranges)
            for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            {
                if (r < 0 || r >= tableWidget_presets->rowCount() || !tableWidget_presets->item(r, 0))
                    continue;
                last = tableWidget_presets->item(r, 0)->text();
                exported.mLists[presets->mCategory].append(last);
                presets->CopyPreset(exported, last);
            }
        const QString title = tr("Save presets to file");
        // The preset's name made a file name (a "/" in it would name a folder), in the
        // folder last used for presets.
        const QString proposed = FileDialogs::startFolder(QStringLiteral("PresetsLastDir")) + QLatin1Char('/')
                                 + ProfileNames::fileName(last + QStringLiteral(".ppf"));
        const QString filter = QStringLiteral("*.ppf");
        path = saveFileHook ? saveFileHook(title, proposed, filter)
                            : QFileDialog::getSaveFileName(this, title, proposed, filter);
        if (path.isEmpty())
            return;
        if (!path.endsWith(QLatin1String(".ppf")))
            path += QStringLiteral(".ppf");
        exported.SaveInBackground(true, path);
        FileDialogs::remember(QStringLiteral("PresetsLastDir"), path);
    }
    catch (...)
    {
        Orvik3Profiling::showMessage(tr("Save presets"), tr("Could not save presets to file '%1'!").arg(path),
                                     Orvik3ProfilingErrorDlg::msgStop, false, false);
    }
}
