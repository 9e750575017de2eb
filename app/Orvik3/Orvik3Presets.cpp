/*
 * Turns the inherited profiling dialog into an editor for one preset by hiding, moving and
 * rewiring the base class's widgets. Changes to the settings or the name run through the
 * DoEnableOkButton overloads into DoEnableOkButton2, which enables Save once there is a name and
 * calls updateProfiler. The Save button and the DoSavePreset overloads end in the one with two
 * parameters, which lets the base class save and then closes the dialog with the outcome.
 */
#include "Orvik3Presets.h"

#include "KvProfilerBinding.h"

#include <QLabel>
#include <QLineEdit>

// The base constructor without a job only builds the widgets and runs Init, so this one calls
// InitAfterLoad itself. The name field has to exist by then, because the slots connected there
// read it.
Orvik3Presets::Orvik3Presets(QWidget* parent, int colorSpace_, Qt::WindowFlags flags)
    : Orvik3Profiling(parent, colorSpace_, flags)
{
    setWindowTitle(tr("Presets"));
    setWindowFlags(Qt::Window);
    widgetCont->hide();

    auto* label = new QLabel(tr("Presetname:"), this);
    label->setObjectName(QStringLiteral("label_11"));
    label->setGeometry(40, 30, 120, 18);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    mLineEdit_3 = new QLineEdit(this);
    mLineEdit_3->setObjectName(QStringLiteral("mLineEdit_3"));
    mLineEdit_3->setGeometry(170, 30, 595, 22);
    mLineEdit_3->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(mLineEdit_3, &QLineEdit::textChanged, this, &Orvik3Presets::DoEnableOkButton2);

    frame->move(frame->x(), 80);

    pushButton_2->setText(tr("Save"));
    // Drops the connection made in Init; otherwise a click would also run DoShowSavePresetDlg.
    pushButton_2->disconnect();
    connect(pushButton_2, &QAbstractButton::clicked, this, qOverload<>(&Orvik3Presets::DoSavePreset));

    pushButton_5->setText(tr("Close"));
    pushButton_5->disconnect();
    connect(pushButton_5, &QAbstractButton::clicked, this, &QDialog::reject);
    pushButton_5->setEnabled(true);
    // Init hides this button, so it has to be shown again here.
    pushButton_5->show();

    Orvik3Presets::InitAfterLoad();
    // Opens the settings without storing that state, so the user's ShowProfilingOptions choice
    // stays as it was.
    showPresetSettings(true, false);

    // Has to follow showPresetSettings, which sets the minimum and maximum height itself and would
    // undo the fixed 145 pixels.
    if (colorSpace >= 2)
    {
        tabWidget->hide();
        widgetButtonBox->setGeometry(325, 0, 445, 45);
        frame->resize(frame->width(), 50);
        setSizeGripEnabled(false);
        setMinimumHeight(145);
        setMaximumHeight(145);
    }
    // A real click rather than setChecked, as the slots from Init and InitAfterLoad listen to
    // clicked. It comes last so that they are all connected.
    radioButton_9->click();
}

void Orvik3Presets::InitAfterLoad()
{
    // The casts give the mixed radio, check and tool buttons one common type, which the braced
    // list needs.
    for (QAbstractButton* button :
         {(QAbstractButton*)radioButton, (QAbstractButton*)radioButton_4, (QAbstractButton*)checkBox,
          (QAbstractButton*)radioButton_9, (QAbstractButton*)radioButton_10, (QAbstractButton*)radioButton_11,
          (QAbstractButton*)radioButton_2, (QAbstractButton*)radioButton_3, (QAbstractButton*)radioButton_12,
          (QAbstractButton*)radioButton_13, (QAbstractButton*)toolButton_5, (QAbstractButton*)radioButton_5,
          (QAbstractButton*)radioButton_6, (QAbstractButton*)radioButton_7, (QAbstractButton*)radioButton_8})
        connect(button, &QAbstractButton::clicked, this, qOverload<>(&Orvik3Presets::DoEnableOkButton));
    // Unlike clicked above, valueChanged also fires when code sets a box, so filling in values
    // runs the slot too.
    for (QSpinBox* box : {spinBox, spinBox_21, spinBox_16, spinBox_2, spinBox_17, spinBox_18, spinBox_19, spinBox_20,
                          spinBox_3, spinBox_4, spinBox_5, spinBox_15, spinBox_22, spinBox_14, spinBox_6, spinBox_7,
                          spinBox_8, spinBox_9, spinBox_10, spinBox_11, spinBox_12, spinBox_13})
        connect(box, &QSpinBox::valueChanged, this, qOverload<int>(&Orvik3Presets::DoEnableOkButton));
    for (QRadioButton* button : {radioButton_9, radioButton_10, radioButton_11})
        connect(button, &QAbstractButton::clicked, this, &Orvik3Profiling::DoSyncSettings);
    for (QSpinBox* box : {spinBox_2, spinBox_17, spinBox_18, spinBox_19, spinBox_20})
        connect(box, &QSpinBox::valueChanged, this, &Orvik3Profiling::DoSyncSettingsInt);
    connect(lineEdit, &QLineEdit::textChanged, this, &Orvik3Presets::DoEnableOkButton2);
    connect(comboBox_2, &QComboBox::currentIndexChanged, this, qOverload<>(&Orvik3Presets::DoEnableOkButton));
    connect(prpr_msmtcor_CBX, &QCheckBox::stateChanged, this, qOverload<int>(&Orvik3Presets::DoEnableOkButton));
    connect(comboBox_4, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Presets::DoEnableOkButton));
    connect(comboBox_5, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Presets::DoEnableOkButton));

    // Each run takes a fresh handle; the one it replaces goes back to the engine here and
    // the last one with the dialog.
    if (profiler && KvFreeKvProfilerRef_f)
        KvFreeKvProfilerRef_f(profiler);
    profiler = KvNewKvProfilerRef_f ? KvNewKvProfilerRef_f() : nullptr;
    // Only after the exchange, since the earlier handle has been freed by now.
    updateProfiler();
}

void Orvik3Presets::setPresetName(const QString& name)
{
    // A text that differs from the present one emits textChanged, so a name set by code can enable
    // Save just as typing does.
    mLineEdit_3->setText(name);
}

QString Orvik3Presets::getPresetName()
{
    return mLineEdit_3->text();
}

// The argument is ignored and the name field read directly, because the slot also serves the
// lineEdit field and the overloads that pass an empty string.
void Orvik3Presets::DoEnableOkButton2(const QString&)
{
    // Save is only ever enabled here, never disabled again.
    if (!mLineEdit_3->text().isEmpty())
        pushButton_2->setEnabled(true);
    updateProfiler();
}

void Orvik3Presets::DoEnableOkButton(int)
{
    DoEnableOkButton2(QString());
}

void Orvik3Presets::DoEnableOkButton()
{
    DoEnableOkButton2(QString());
}

// Nonzero from the base class counts as saved and accepts the dialog; zero rejects it, so it
// closes either way. presetCount is set first, to be in place while the base class saves.
void Orvik3Presets::DoSavePreset(int count, bool silent)
{
    presetCount = count;
    if (Orvik3Profiling::DoSavePreset(mLineEdit_3->text(), silent) != 0)
        accept();
    else
        reject();
}

void Orvik3Presets::DoSavePreset(int count)
{
    DoSavePreset(count, false);
}

void Orvik3Presets::DoSavePreset()
{
    // The Save button's path: a count of 1, not silent.
    DoSavePreset(1, false);
}
