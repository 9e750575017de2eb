// The small modal dialog that asks for the name under which the profiling dialog's
// current settings are saved as a preset; the caller reads lineEdit after acceptance.
#pragma once

#include <QDialog>

#include "ui_SavePresetDialog.h"

class Orvik3SavePreset : public QDialog, public Ui_SavePresetDialog
{
    Q_OBJECT
public:
    explicit Orvik3SavePreset(long, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    QString getName() const;
};
