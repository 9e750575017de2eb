// The preset editor: the profiling dialog without its file and job panel, with a preset
// name field and Save and Close buttons. Saving goes through the dialog's preset saving.
#pragma once

#include "Orvik3Profiling.h"

class QLineEdit;

class Orvik3Presets : public Orvik3Profiling
{
    Q_OBJECT
public:
    Orvik3Presets(QWidget* parent, int colorSpace, Qt::WindowFlags flags = {});

    void InitAfterLoad() override;
    void setPresetName(const QString& name) override;
    QString getPresetName() override;
    using Orvik3Profiling::setPresetName;
    using Orvik3Profiling::DoSavePreset;

    QLineEdit* mLineEdit_3 = nullptr;

public slots:
    void DoEnableOkButton2(const QString& text);
    void DoEnableOkButton(int val);
    void DoEnableOkButton();
    void DoSavePreset(int presetCount, bool silent);
    void DoSavePreset(int presetCount);
    void DoSavePreset();
};
