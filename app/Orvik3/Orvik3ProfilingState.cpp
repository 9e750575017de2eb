// The profiling dialog's widget states: factory values, the enabling that follows the
// chosen modes, and the slots that the presets, previews and job creation fill in.
#include "Orvik3Profiling.h"

#include <QFileDialog>

#include "Orvik3SavePreset.h"

void Orvik3Profiling::InitAfterLoad()
{
    {
        const QSignalBlocker blocker(lineEdit_3);
        lineEdit_3->setText(getProfileName());
    }
    updateProfiler();
}

void Orvik3Profiling::setDefaultValues()
{
    auto setSpin = [](QSpinBox* box, int value)
    {
        const QSignalBlocker blocker(box);
        box->setValue(value);
    };
    radioButton->setChecked(true);
    setSpin(spinBox, 400);
    radioButton_4->setChecked(false);
    setSpin(spinBox_21, 400);
    setSpin(spinBox_16, 20);
    radioButton_9->setChecked(true);
    radioButton_10->setChecked(false);
    setSpin(spinBox_2, 95);
    radioButton_11->setChecked(false);
    for (QSpinBox* box : {spinBox_17, spinBox_18, spinBox_19, spinBox_20})
        setSpin(box, 100);
    setSpin(spinBox_3, 0);
    setSpin(spinBox_4, 100);
    radioButton_3->setChecked(true);
    setSpin(spinBox_5, 50);
    radioButton_2->setChecked(false);
    radioButton_13->setChecked(true);
    setSpin(spinBox_22, 0);
    setSpin(spinBox_15, 0);
    {
        const QSignalBlocker blocker(comboBox_2);
        comboBox_2->setCurrentIndex(0);
    }
    setSpin(spinBox_14, 0);
    {
        const QSignalBlocker blocker(prpr_msmtcor_CBX);
        prpr_msmtcor_CBX->setChecked(false);
    }
    for (QSpinBox* box : {spinBox_6, spinBox_7, spinBox_9, spinBox_8})
        setSpin(box, 0);
    radioButton_5->setChecked(true);
    radioButton_6->setChecked(false);
    for (QSpinBox* box : {spinBox_12, spinBox_11, spinBox_13, spinBox_10})
        setSpin(box, 100);
    radioButton_7->setChecked(true);
    radioButton_8->setChecked(false);
    for (QComboBox* box : {comboBox_4, comboBox_5})
    {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(0);
    }
}

void Orvik3Profiling::DoReactToToggle()
{
    if (radioButton_9->isChecked())
    {
        radioButton_10->setChecked(false);
        radioButton_11->setChecked(false);
        spinBox_2->setEnabled(false);
        for (QSpinBox* box : {spinBox_17, spinBox_18, spinBox_19, spinBox_20})
            box->setEnabled(false);
        radioButton_4->setEnabled(true);
        radioButton_4->setChecked(true);
        spinBox_21->setEnabled(true);
        checkBox->setEnabled(true);
        spinBox_16->setEnabled(checkBox->isChecked());
        radioButton->setEnabled(false);
        radioButton->setChecked(false);
        spinBox->setEnabled(false);
    }
    else if (radioButton_10->isChecked())
    {
        radioButton_11->setChecked(false);
        for (QSpinBox* box : {spinBox_17, spinBox_18, spinBox_19, spinBox_20})
            box->setEnabled(false);
        spinBox_2->setEnabled(true);
        const bool automatic = radioButton_4->isChecked();
        radioButton->setEnabled(true);
        radioButton->setChecked(!automatic);
        spinBox->setEnabled(!automatic);
        radioButton_4->setEnabled(true);
        spinBox_21->setEnabled(automatic);
        checkBox->setEnabled(automatic);
        spinBox_16->setEnabled(automatic && checkBox->isChecked());
    }
    else if (radioButton_11->isChecked())
    {
        spinBox_2->setEnabled(false);
        for (QSpinBox* box : {spinBox_17, spinBox_18, spinBox_19, spinBox_20})
            box->setEnabled(true);
        radioButton->setEnabled(true);
        radioButton->setChecked(true);
        spinBox->setEnabled(true);
        radioButton_4->setEnabled(false);
        radioButton_4->setChecked(false);
        spinBox_21->setEnabled(false);
        checkBox->setEnabled(false);
        spinBox_16->setEnabled(false);
    }
    const bool gcr = radioButton_3->isChecked();
    spinBox_5->setEnabled(gcr);
    horizontalSlider->setEnabled(gcr);
    const bool compression = radioButton_13->isChecked();
    lineEdit->setEnabled(!compression);
    toolButton_5->setEnabled(!compression);
    comboBox_2->setEnabled(compression);
    const bool weighting = radioButton_12->isChecked() || comboBox_2->currentIndex() == 0;
    horizontalSlider_3->setEnabled(weighting);
    spinBox_15->setEnabled(weighting);
    horizontalSlider_4->setEnabled(compression);
    spinBox_22->setEnabled(compression);
    updateProfiler();
}

void Orvik3Profiling::DoReactToToggle(int index)
{
    if (sender() == comboBox_4 && comboBox_4->itemData(index).toInt() != 0)
    {
        const int custom = comboBox_4->findData(0);
        if (custom >= 0)
            comboBox_4->setItemText(custom, tr("Custom Illuminant"));
    }
    DoReactToToggle();
}

void Orvik3Profiling::DoOpenSourceProfile()
{
    QString folder = lineEdit->text();
    const qsizetype cut = std::max(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        folder.truncate(cut);
    const QString file =
        QFileDialog::getOpenFileName(this, tr("Select a source ICC profile"), folder, tr("ICC profile (*.icc *icm)"));
    if (!file.isEmpty())
    {
        const QSignalBlocker blocker(lineEdit);
        lineEdit->setText(file);
    }
    updateProfilerVars();
}

void Orvik3Profiling::DoCloseDialog()
{
    reject();
}

void Orvik3Profiling::DoShowSavePresetDlg()
{
    Orvik3SavePreset dialog(0, this);
    if (dialog.exec() == QDialog::Accepted && DoSavePreset(dialog.getName(), false) == 1)
    {
        setPresetName(dialog.getName());
        emit updatePresets();
    }
}

// The preset store, the previews and the job creation are reached from here once they
// are in place; until then these keep the dialog usable without them.
void Orvik3Profiling::setPresetName(const QString&) {}
void Orvik3Profiling::setPresetName(int, bool) {}
QString Orvik3Profiling::getPresetName()
{
    return comboBox->currentText();
}
int Orvik3Profiling::DoSavePreset(const QString&, bool)
{
    return 2;
}
void Orvik3Profiling::DoLoadPreset(const QString& name, int)
{
    setPresetName(name);
}
void Orvik3Profiling::DoLoadPreset(const QString& name)
{
    DoLoadPreset(name, colorSpace);
}
void Orvik3Profiling::DoBarDiagram() {}
void Orvik3Profiling::DoCurvesGraphic() {}
void Orvik3Profiling::DoBlackWidthCurve() {}
void Orvik3Profiling::DoCreateProfile() {}
void Orvik3Profiling::DoCreateProfileAndRun() {}
QString Orvik3Profiling::styleCopyright() const
{
    return QString();
}
quint32 Orvik3Profiling::styleCreator() const
{
    return 0;
}
void Orvik3Profiling::adoptJob() {}
void Orvik3Profiling::selectPresetCategory() {}
