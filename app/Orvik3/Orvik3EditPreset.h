// The preset manager: the presets of one colour space in the user's order, with adding,
// deleting, editing, moving, importing (.ppf files and the settings of ICC profiles) and
// exporting selected presets to a .ppf file.
#pragma once

#include <QDialog>
#include <QList>

#include "ui_EditPresetDialog.h"

class Orvik3Presets;
class QTableWidgetItem;

class Orvik3EditPreset : public QDialog, Ui_EditPresetDialog
{
    Q_OBJECT
public:
    Orvik3EditPreset(QWidget* parent, int colorSpace, Qt::WindowFlags flags = {});
    ~Orvik3EditPreset() override;

    // Builds the table whole from the store.
    void updateTable();
    // Brings the table to what the store holds by changing only the rows that differ: the
    // other rows keep their items, and the selection and the scroll position stay.
    void refreshTable();
    void moveRow(bool up);
    QList<QTableWidgetItem*> takeRow(int row);
    void setRow(int row, const QList<QTableWidgetItem*>& items);

    // The form's widgets, for the program's tests.
    const Ui_EditPresetDialog& form() const { return *this; }

    // Where the file dialogs and the modal runs of the editor go; null uses the standard
    // dialogs and exec(). Tests answer through them.
    static QString (*openFileHook)(const QString& title, const QString& folder, const QString& filter);
    static QString (*saveFileHook)(const QString& title, const QString& proposed, const QString& filter);
    static int (*execEditorHook)(Orvik3Presets* editor);

    int colorSpace;
    int lastRow = -1;

public slots:
    void DoMoveUp();
    void DoMoveDown();
    void DoAddPreset();
    void DoDelPreset();
    void DoEditPreset(QTableWidgetItem* item);
    void DoEditPreset();
    void DoLoadPreset();
    void DoExportPresets();
    void DoEnableButtons();

private:
    static int runEditor(Orvik3Presets* editor);
};
