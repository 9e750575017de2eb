// The program's message box: a picture for the kind of message, a wrapped text and the
// buttons "Ok" (result 1), "Abbrechen" (0) and "Überspringen" (2); only "Ok" shows
// until a caller shows the others.
#pragma once

#include "ui_MessageDialog.h"

#include <QDialog>

class Orvik3ProfilingErrorDlg : public QDialog, public Ui_MessageDialog
{
    Q_OBJECT
public:
    enum msgTypes { msgInfo = 1, msgWarning = 2, msgStop = 3, msgCritical = 4 };

    Orvik3ProfilingErrorDlg(QWidget* parent, const QString& title, const QString& text, msgTypes type);

protected slots:
    void skip();
};
