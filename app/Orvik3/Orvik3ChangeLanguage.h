// The message that a new user-interface language applies at the next start.
#pragma once

#include "ui_MessageDialog.h"

#include <QDialog>

class Orvik3ChangeLanguage : public QDialog, public Ui_MessageDialog
{
    Q_OBJECT
public:
    Orvik3ChangeLanguage(QWidget* parent, const QString& title, const QString& text);
};
