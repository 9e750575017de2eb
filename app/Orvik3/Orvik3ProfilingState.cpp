// The profiling dialog's widget states: factory values, the enabling that follows the
// chosen modes, and the slots that the presets, previews and job creation fill in.
#include "Orvik3Profiling.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <cmath>
#include <cstdio>

#include "FileDialogs.h"
#include "CgatsFile.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "colorIO.h"

#include "Orvik3SavePreset.h"

// Connects the controls the user edits to DoEnableSaveBtn, so that an edit marks the preset as
// changed and updates the profiler. It must run once per dialog, as a second run would connect
// every slot twice. Buttons use clicked, which setChecked does not emit; valueChanged, textChanged
// and currentIndexChanged fire on changes by the program too, which is why the setters in this
// class block signals.
void Orvik3Profiling::InitAfterLoad()
{
    for (QAbstractButton* button :
         {(QAbstractButton*)radioButton, (QAbstractButton*)radioButton_4, (QAbstractButton*)checkBox,
          (QAbstractButton*)radioButton_9, (QAbstractButton*)radioButton_10, (QAbstractButton*)radioButton_11,
          (QAbstractButton*)radioButton_2, (QAbstractButton*)radioButton_3, (QAbstractButton*)radioButton_12,
          (QAbstractButton*)radioButton_13, (QAbstractButton*)toolButton_5, (QAbstractButton*)radioButton_5,
          (QAbstractButton*)radioButton_6, (QAbstractButton*)radioButton_7, (QAbstractButton*)radioButton_8})
        connect(button, &QAbstractButton::clicked, this, qOverload<>(&Orvik3Profiling::DoEnableSaveBtn));
    for (QSpinBox* box : {spinBox, spinBox_21, spinBox_16, spinBox_2, spinBox_17, spinBox_18, spinBox_19, spinBox_20,
                          spinBox_3, spinBox_4, spinBox_5, spinBox_15, spinBox_22, spinBox_14, spinBox_6, spinBox_7,
                          spinBox_8, spinBox_9, spinBox_10, spinBox_11, spinBox_12, spinBox_13})
        connect(box, &QSpinBox::valueChanged, this, qOverload<int>(&Orvik3Profiling::DoEnableSaveBtn));
    connect(lineEdit, &QLineEdit::textChanged, this, qOverload<const QString&>(&Orvik3Profiling::DoEnableSaveBtn));
    connect(comboBox_2, &QComboBox::currentIndexChanged, this, qOverload<>(&Orvik3Profiling::DoEnableSaveBtn));
    connect(prpr_msmtcor_CBX, &QCheckBox::stateChanged, this, qOverload<int>(&Orvik3Profiling::DoEnableSaveBtn));
    connect(comboBox_4, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Profiling::DoEnableSaveBtn));
    connect(comboBox_5, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Profiling::DoEnableSaveBtn));
    // These widgets are already connected to DoEnableSaveBtn, and Qt calls slots in the order of
    // connection, so the ranges are adjusted second. If a new range clamps a total ink value, that
    // box emits valueChanged and DoEnableSaveBtn runs again with the clamped number.
    for (QRadioButton* button : {radioButton_9, radioButton_10, radioButton_11})
        connect(button, &QAbstractButton::clicked, this, &Orvik3Profiling::DoSyncSettings);
    for (QSpinBox* box : {spinBox_2, spinBox_17, spinBox_18, spinBox_19, spinBox_20})
        connect(box, &QSpinBox::valueChanged, this, &Orvik3Profiling::DoSyncSettingsInt);
    {
        // Filling in the name is no edit by the user, so textChanged is held back.
        const QSignalBlocker blocker(lineEdit_3);
        lineEdit_3->setText(getProfileName());
    }
    updateProfiler();
}

// Sets a value without announcing it, so that showing a preset is not taken for an edit through
// DoEnableSaveBtn. QSpinBox still clamps the value to the range in force at the time of the call.
void Orvik3Profiling::setSpinBoxValue(QSpinBox* box, int value)
{
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

void Orvik3Profiling::setSliderValue(QSlider* slider, int value)
{
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void Orvik3Profiling::setDoubleSpinBoxValue(QDoubleSpinBox* box, double value)
{
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

void Orvik3Profiling::setLineEditText(QLineEdit* edit, const QString& text)
{
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

// Sets the automatic total ink group. The reduction box can be used only while the automatic mode
// is available and chosen, and its amount only while the reduction is ticked as well. The tick is
// stored even when the group is disabled, so it survives a change of mode.
void Orvik3Profiling::enableTotalInkAutomatic(bool enabled, bool reduce, bool checked)
{
    radioButton_4->setEnabled(enabled);
    radioButton_4->setChecked(checked);
    // The button is read back instead of using the parameter, because Qt ignores setChecked(false)
    // on the checked button of an auto-exclusive set. The box then follows what the button really
    // shows.
    spinBox_21->setEnabled(radioButton_4->isChecked());
    checkBox->setEnabled(enabled && radioButton_4->isChecked());
    checkBox->setChecked(reduce);
    spinBox_16->setEnabled(checkBox->isChecked() && radioButton_4->isChecked());
}

void Orvik3Profiling::enableTotalInkMaximum(bool enabled, bool checked)
{
    radioButton->setEnabled(enabled);
    radioButton->setChecked(checked);
    spinBox->setEnabled(radioButton->isChecked());
}

// The three enableBlackDef methods call each other: the one switched on clears the other two and
// passes them their new state. A call with false clears only its own controls and calls nobody,
// which is what ends the recursion.
void Orvik3Profiling::enableBlackDefAutomatic(bool on)
{
    radioButton_9->setChecked(on);
    if (on)
    {
        radioButton_10->setChecked(false);
        enableBlackDefMaximumBlack(radioButton_10->isChecked());
        radioButton_11->setChecked(false);
        enableBlackDefCustom(radioButton_11->isChecked());
    }
}

// Owns spinBox_2, the black limit. It is set after the calls to the other two modes and follows
// the parameter whichever way the mode is switched.
void Orvik3Profiling::enableBlackDefMaximumBlack(bool on)
{
    radioButton_10->setChecked(on);
    if (on)
    {
        radioButton_9->setChecked(false);
        enableBlackDefAutomatic(radioButton_9->isChecked());
        radioButton_11->setChecked(false);
        enableBlackDefCustom(radioButton_11->isChecked());
    }
    spinBox_2->setEnabled(on);
}

// Owns the four ink boxes, which can be edited only in this mode; the other two modes reach them
// by calling this method with false.
void Orvik3Profiling::enableBlackDefCustom(bool on)
{
    for (QSpinBox* box : {spinBox_17, spinBox_18, spinBox_19, spinBox_20})
        box->setEnabled(on);
    radioButton_11->setChecked(on);
    if (on)
    {
        radioButton_9->setChecked(false);
        enableBlackDefAutomatic(radioButton_9->isChecked());
        radioButton_10->setChecked(false);
        enableBlackDefMaximumBlack(radioButton_10->isChecked());
    }
}

// Radio buttons that share a parent exclude each other only while checked by a click;
// the program unchecks them one by one, so their exclusion is lifted for the call.
void Orvik3Profiling::setRadio(QRadioButton* button, bool checked)
{
    const bool exclusive = button->autoExclusive();
    // While auto-exclusive, a checked button would ignore setChecked(false) and stay on. The
    // former setting is put back afterwards, so later clicks exclude the siblings as before.
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
}

// Brings the enabled states in line with the chosen modes and then passes the result on. The black
// mode decides which total ink modes are open: radioButton_9 allows the automatic one only,
// radioButton_10 allows both, and radioButton_11 allows the fixed maximum only.
void Orvik3Profiling::DoReactToToggle()
{
    if (radioButton_9->isChecked())
    {
        radioButton_9->setChecked(true);
        radioButton_10->setChecked(false);
        enableBlackDefMaximumBlack(false);
        radioButton_11->setChecked(false);
        enableBlackDefCustom(false);
        enableTotalInkAutomatic(true, checkBox->isChecked(), true);
        radioButton->setEnabled(false);
        // A plain setChecked(false) could be ignored here, leaving a disabled button checked and
        // its box open for input.
        setRadio(radioButton, false);
        spinBox->setEnabled(radioButton->isChecked());
    }
    else if (radioButton_10->isChecked())
    {
        radioButton_10->setChecked(true);
        radioButton_9->setChecked(false);
        enableBlackDefAutomatic(false);
        radioButton_11->setChecked(false);
        enableBlackDefCustom(false);
        spinBox_2->setEnabled(true);
        // Taken before either total ink button is written, since both are set from it. The user's
        // choice is kept, and if neither button was checked, the fixed maximum is chosen, so one
        // of the two ends up on.
        const bool automatic = radioButton_4->isChecked();
        radioButton->setEnabled(true);
        setRadio(radioButton, !automatic);
        spinBox->setEnabled(radioButton->isChecked());
        enableTotalInkAutomatic(true, checkBox->isChecked(), automatic);
    }
    else if (radioButton_11->isChecked())
    {
        enableBlackDefCustom(true);
        radioButton->setEnabled(true);
        radioButton->setChecked(true);
        spinBox->setEnabled(radioButton->isChecked());
        // With four fixed inks there is no automatic total, so the group is switched off, but the
        // reduction tick is kept for a later return to another mode.
        enableTotalInkAutomatic(false, checkBox->isChecked(), false);
    }
    const bool gcr = radioButton_3->isChecked();
    spinBox_5->setEnabled(gcr);
    horizontalSlider->setEnabled(gcr);
    const bool compression = radioButton_13->isChecked();
    lineEdit->setEnabled(!compression);
    toolButton_5->setEnabled(!compression);
    comboBox_2->setEnabled(compression);
    // Index 0 of comboBox_2 is the entry that updateUI selects for "Standard", the one compression
    // kind that carries this second amount. With a source profile chosen, the amount applies
    // whatever the combo box shows.
    const bool weighting = radioButton_12->isChecked() || comboBox_2->currentIndex() == 0;
    horizontalSlider_3->setEnabled(weighting);
    spinBox_15->setEnabled(weighting);
    horizontalSlider_4->setEnabled(compression);
    spinBox_22->setEnabled(compression);
    updateProfiler();
    updateReasons();
}

// Serves several senders; only comboBox_4 needs extra work before the common update. Its entries
// with nonzero data are the built-in lights, and the entry with data 0 stands for the imported
// one.
void Orvik3Profiling::DoReactToToggle(int index)
{
    if (sender() == comboBox_4)
    {
        if (comboBox_4->itemData(index).toInt() != 0)
        {
            // An import or a loaded preset has put its own name on the custom entry. Once a
            // built-in light is chosen, the general label returns.
            const int custom = comboBox_4->findData(0);
            if (custom >= 0)
                comboBox_4->setItemText(custom, tr("Custom Illuminant"));
        }
        else if (!importIlluminant())
        {
            QString text = tr("there was an error loading the illuminant from first patch of a CGATS File, "
                              "please check input file.\nDefaulting to D50 now.");
            // illuminantProblem stays empty when a dialog was cancelled, so the general text then
            // stands alone. After a file was turned down, its reason is added.
            if (!illuminantProblem.isEmpty())
                text += QStringLiteral("\n\n") + illuminantProblem;
            QMessageBox::critical(this, tr("error loading illuminant"), text, QMessageBox::Ok);
            comboBox_4->setCurrentIndex(0);
        }
    }
    DoReactToToggle();
}

// Reads the light in the first patch of a file and returns its values as text, each with a space
// before it. An empty result means failure, and the reason goes to problem; on success problem is
// set to an empty string. The caller may pass null for it.
QString Orvik3Profiling::illuminantValues(const QString& file, QString* problem)
{
    QString reason;
    QString values;
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    std::vector<colorSpectrum*>* spectra = nullptr;
    // A light's spectrum is taken as the file holds it: no reflectance scale applies.
    const std::shared_ptr<const CgatsFile> data = CgatsFile::read(file, colorIO::maxFileBytes);
    // The tests run from left to right and stop at the first failure, so the spectrum is loaded
    // only from a file with patches and a spectral layout. Until then spectra stays null, which
    // the cleanup below relies on.
    if (!QFileInfo(file).isFile() || data->patchCount() == 0
        || !data->spectralLayout(first, last, step, pattern, CgatsFile::Bands::Light)
        || !(spectra = colorIO::loadRawLightSpectrumVecFromISO(*data, 1, 1, nullptr)) || spectra->empty())
        reason = tr("The file holds no spectrum.");
    else
    {
        // A copy, so resampling leaves the loaded vector as it was until it is deleted.
        colorSpectrum spectrum(*spectra->front());
        // Every value is checked as read and as resampled: a value far out of range may
        // turn into an infinity only on the way.
        auto fault = [&] {
            // Single zeros are allowed as long as one value is positive: 0, 0, 0.4 passes, while
            // 0, 0, 0 is refused. The lambda refers to the spectrum itself, so the second call
            // sees the resampled values.
            bool light = false;
            for (unsigned i = 0; i < spectrum.numEntries(); ++i)
            {
                const float v = spectrum.entry(i);
                if (!std::isfinite(v) || v < 0.0f)
                    return tr("The spectrum holds a value that is negative or no finite number.");
                light = light || v > 0.0f;
            }
            return light ? QString() : tr("The spectrum is zero at every wavelength.");
        };
        reason = fault();
        if (reason.isEmpty())
        {
            // Brings each light to 36 values, from 380 in steps of 10 up to 730. updateUI accepts
            // a custom light only with exactly 36 values, so the two counts must change together.
            spectrum.resampleSelf(36, 380, 10);
            reason = fault();
        }
        if (reason.isEmpty())
            for (unsigned i = 0; i < spectrum.numEntries(); ++i)
                values += QString::asprintf(" %f", double(spectrum.entry(i)));
        // The engine's own check of the light, as a preset's lamp is checked at import: a
        // spectrum it refuses (values too large to compute with, a colour no white has)
        // would fail the job only in the batch.
        QString refusal;
        if (reason.isEmpty() && !lampIsLight(QStringLiteral("lamp #") + values, &refusal))
        {
            reason = tr("The profiler does not take this spectrum as a light: %1").arg(refusal);
            // Callers take an empty string as the sign of failure, so values already written must
            // not remain.
            values.clear();
        }
    }
    // The loader hands over both the vector and the spectra in it, so the elements are deleted
    // before the vector, on the failure path too.
    if (spectra)
        for (colorSpectrum* s : *spectra)
            delete s;
    delete spectra;
    if (problem)
        *problem = reason;
    return values;
}

// Takes an illuminant from a file and a name from the user. Illumination and the combo box entry
// are written only after every step has succeeded, so a cancelled dialog or a refused file leaves
// both unchanged and returns false.
bool Orvik3Profiling::importIlluminant()
{
    illuminantProblem.clear();
    const QString file = FileDialogs::openFile(this, tr("Select a CGATS file containing your illuminant"),
                                               QStringLiteral("ProfilesLastDir"), FileDialogs::cgatsFilter());
    if (file.isEmpty())
        return false;
    const QString values = illuminantValues(file, &illuminantProblem);
    if (values.isEmpty())
        return false;

    QString name = QInputDialog::getText(this, tr("illuminant name"), tr("Please name the imported illuminant"));
    if (name.isEmpty())
        return false;
    // These characters would break the option text and the preset file.
    for (QChar c : {QLatin1Char('#'), QLatin1Char('/'), QLatin1Char('"'), QLatin1Char('='), QLatin1Char('{'),
                    QLatin1Char('}')})
        name.replace(c, QLatin1Char('_'));
    // The text reads like "Desk lamp # 0.412000 0.436000 ...". updateUI splits it at the '#', so a
    // second one in the name would cut the values off.
    Illumination = name + QStringLiteral(" #") + values;
    // The current entry is the custom one, because the caller comes here only for an entry with
    // data 0.
    comboBox_4->setItemText(comboBox_4->currentIndex(), name);
    return true;
}

// Runs after any edit. If lineEdit_2 holds a text, saving is allowed and the preset box shows that
// its preset no longer matches; the profiler is updated in either case.
void Orvik3Profiling::DoEnableSaveBtn()
{
    if (!lineEdit_2->text().isEmpty())
    {
        pushButton_2->setEnabled(true);
        // Selecting the entry below must not look like the choice of a preset, so the box stays
        // silent.
        const QSignalBlocker blocker(comboBox);
        const QString changed = tr("changed settings ...");
        int at = comboBox->findText(changed, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The entry is added on the first edit only and found again on later ones, so it does not
        // pile up.
        if (at < 0)
        {
            comboBox->addItem(changed);
            at = comboBox->count() - 1;
        }
        comboBox->setCurrentIndex(at);
    }
    updateProfiler();
}

void Orvik3Profiling::DoEnableSaveBtn(int)
{
    DoEnableSaveBtn();
}

void Orvik3Profiling::DoEnableSaveBtn(const QString&)
{
    DoEnableSaveBtn();
}

// Fits the total ink ranges to the black mode. Narrowing a range clamps the value in the box,
// which then emits valueChanged.
void Orvik3Profiling::syncSettings()
{
    // The total cannot lie below the sum of the fixed inks nor above their black plus 300 for the
    // other three. Inks of 60, 50, 50 and 95 give 255 to 395. The automatic total is off in this
    // mode, so its range is left alone.
    if (radioButton_11->isChecked())
        spinBox->setRange(spinBox_17->value() + spinBox_18->value() + spinBox_19->value() + spinBox_20->value(),
                          spinBox_20->value() + 300);
    else if (radioButton_10->isChecked())
    {
        // A black limit of 95 gives 100 to 395, so a total of 400 drops to 395.
        spinBox->setRange(100, spinBox_2->value() + 300);
        spinBox_21->setRange(100, spinBox_2->value() + 300);
    }
    else
    {
        spinBox_21->setRange(100, 400);
        spinBox->setRange(100, 400);
    }
}

void Orvik3Profiling::DoSyncSettings()
{
    syncSettings();
}

void Orvik3Profiling::DoSyncSettingsInt(int)
{
    syncSettings();
}

// Shows the stored setting strings in the widgets, the way a preset is displayed. Values are set
// with signals blocked and buttons with setChecked, which emits no clicked, so loading does not
// mark the settings as changed.
void Orvik3Profiling::updateUI()
{
    setLineEditText(lineEdit_3, Description);

    int c = 0, m = 0, y = 0, k = 0;
    // Ten characters and the terminator: "BalanceCMY", the longest mode word, just fits, and the
    // %10s below keeps longer words from overrunning. With fewer than five fields the mode becomes
    // empty and the last branch, automatic black, applies.
    char modeWord[11] = {};
    if (std::sscanf(InkMax.toLatin1().constData(), "%d %d %d %d %10s", &c, &m, &y, &k, modeWord) < 5)
        modeWord[0] = 0;
    const QString mode = QString::fromLatin1(modeWord);
    // For "320 Reduce -20" the total is 320 and the reduction -20, which the box shows as 20.
    // Missing words read as 0.
    const QStringList totalWords = InkTotal.split(QLatin1Char(' '));
    const int total = totalWords.value(0).toInt();
    const int reduction = totalWords.value(2).toInt();
    const bool reduce = InkTotal.contains(QLatin1String("Reduce"));
    if (mode == QLatin1String("AutoCMY"))
    {
        setSpinBoxValue(spinBox_2, k);
        setSpinBoxValue(spinBox_21, total);
        if (reduce)
            setSpinBoxValue(spinBox_16, -reduction);
        radioButton_10->setChecked(true);
        radioButton_9->setChecked(false);
        enableBlackDefAutomatic(false);
        radioButton_11->setChecked(false);
        enableBlackDefCustom(false);
        spinBox_2->setEnabled(true);
        radioButton->setEnabled(true);
        setRadio(radioButton, false);
        spinBox->setEnabled(radioButton->isChecked());
        enableTotalInkAutomatic(true, reduce, true);
    }
    else if (mode == QLatin1String("BalanceCMY"))
    {
        enableTotalInkAutomatic(true, checkBox->isChecked(), true);
        setSpinBoxValue(spinBox_2, k);
        setSpinBoxValue(spinBox, total);
        radioButton_10->setChecked(true);
        radioButton_9->setChecked(false);
        enableBlackDefAutomatic(false);
        radioButton_11->setChecked(false);
        enableBlackDefCustom(false);
        spinBox_2->setEnabled(true);
        radioButton->setEnabled(true);
        radioButton->setChecked(true);
        spinBox->setEnabled(radioButton->isChecked());
        // Comes after radioButton is checked: if the two exclude each other, radioButton_4 is
        // already off by then, whereas clearing it while checked would have been ignored.
        enableTotalInkAutomatic(true, checkBox->isChecked(), false);
    }
    else if (mode == QLatin1String("Lock"))
    {
        setSpinBoxValue(spinBox_17, c);
        setSpinBoxValue(spinBox_18, m);
        setSpinBoxValue(spinBox_19, y);
        setSpinBoxValue(spinBox_20, k);
        setSpinBoxValue(spinBox, total);
        enableBlackDefCustom(true);
        radioButton->setEnabled(true);
        radioButton->setChecked(true);
        spinBox->setEnabled(radioButton->isChecked());
        enableTotalInkAutomatic(false, checkBox->isChecked(), false);
    }
    else
    {
        // Also takes in an unknown or incomplete mode. The total goes to the automatic box, as the
        // fixed maximum is not open with automatic black.
        setSpinBoxValue(spinBox_21, total);
        if (reduce)
            setSpinBoxValue(spinBox_16, -reduction);
        radioButton_9->setChecked(true);
        radioButton_10->setChecked(false);
        enableBlackDefMaximumBlack(false);
        radioButton_11->setChecked(false);
        enableBlackDefCustom(false);
        enableTotalInkAutomatic(true, reduce, true);
        radioButton->setEnabled(false);
        setRadio(radioButton, false);
        spinBox->setEnabled(radioButton->isChecked());
    }

    setSpinBoxValue(spinBox_3, BlackStart.toInt());
    setSpinBoxValue(spinBox_4, BlackWidth.toInt());

    if (KvPresets::BlackGenerationIsUcr(BlackGeneration))
    {
        radioButton_2->setChecked(true);
        spinBox_5->setEnabled(false);
        horizontalSlider->setEnabled(false);
    }
    else
    {
        const double v = BlackGeneration.toDouble();
        // Maps the stored number to the slider's scale, ignoring its sign and rounding to the
        // nearest whole: 3 gives 0, 2.5 gives 25, 2 gives 50 and 1 gives 100.
        const int gcr = int(std::floor((3.0 - std::fabs(v)) * 50.0 + 0.5));
        setSpinBoxValue(spinBox_5, gcr);
        setSliderValue(horizontalSlider, gcr);
        radioButton_3->setChecked(true);
        spinBox_5->setEnabled(true);
        horizontalSlider->setEnabled(true);
    }

    // The position of the amounts depends on the kind. In "SourceProfile 40" the 40 goes to
    // spinBox_15; in "Standard 30 20" the 30 goes to spinBox_22 and the 20 to spinBox_15.
    const QStringList gamut = PerceptualCompression.split(QLatin1Char(' '));
    const QString kind = gamut.value(0);
    if (kind == QLatin1String("SourceProfile"))
    {
        radioButton_12->setChecked(true);
        setLineEditText(lineEdit, SrcProfile);
        setSpinBoxValue(spinBox_15, gamut.value(1).toInt());
        setSliderValue(horizontalSlider_3, gamut.value(1).toInt());
        for (QWidget* w : {(QWidget*)lineEdit, (QWidget*)toolButton_5, (QWidget*)horizontalSlider_3, (QWidget*)spinBox_15})
            w->setEnabled(true);
        for (QWidget* w : {(QWidget*)comboBox_2, (QWidget*)horizontalSlider_4, (QWidget*)spinBox_22})
            w->setEnabled(false);
    }
    else
    {
        radioButton_13->setChecked(true);
        for (QWidget* w : {(QWidget*)comboBox_2, (QWidget*)horizontalSlider_4, (QWidget*)spinBox_22})
            w->setEnabled(true);
        lineEdit->setEnabled(false);
        toolButton_5->setEnabled(false);
        const bool standard = kind == QLatin1String("Standard");
        horizontalSlider_3->setEnabled(standard);
        spinBox_15->setEnabled(standard);
        setSpinBoxValue(spinBox_22, gamut.value(1).toInt());
        setSliderValue(horizontalSlider_4, gamut.value(1).toInt());
        // Kinds not named below fall to entry 3. The numbers are positions in comboBox_2, so its
        // entries must keep their order.
        int index = 3;
        if (standard)
        {
            setSpinBoxValue(spinBox_15, gamut.value(2).toInt());
            setSliderValue(horizontalSlider_3, gamut.value(2).toInt());
            index = 0;
        }
        else if (kind == QLatin1String("Black"))
            index = 1;
        else if (kind == QLatin1String("Absolute"))
            index = 2;
        const QSignalBlocker blocker(comboBox_2);
        comboBox_2->setCurrentIndex(index);
    }

    setSpinBoxValue(spinBox_14, BrightenerCorrection.toInt());
    setSliderValue(horizontalSlider_2, BrightenerCorrection.toInt());
    {
        const QSignalBlocker blocker(prpr_msmtcor_CBX);
        prpr_msmtcor_CBX->setChecked(MeasurementCorrection == QLatin1String("7"));
    }

    {
        const QSignalBlocker blocker(comboBox_4);
        // A name that matches an entry selects it, and the values after the '#' are not looked at.
        // Otherwise the custom entry takes the name, provided that exactly 36 values follow. They
        // are split at single spaces, so a doubled space would spoil the count.
        const QString name = Illumination.section(QLatin1Char('#'), 0, 0).trimmed();
        int at = comboBox_4->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (name.isEmpty() || at < 0)
        {
            at = comboBox_4->findData(0);
            const QStringList values = Illumination.section(QLatin1Char('#'), 1, 1).trimmed().split(QLatin1Char(' '));
            if (Illumination.contains(QLatin1Char('#')) && values.size() == 36 && at >= 0)
                comboBox_4->setItemText(at, name);
            else
            {
                // An empty Illumination (the factory presets' own) is D50 as stated.
                if (!Illumination.trimmed().isEmpty())
                    qDebug("could not parse preset dst illuminant, fallback to D50");
                at = 0;
            }
        }
        comboBox_4->setCurrentIndex(at);
    }
    {
        // An index the box does not hold would leave it empty and be read back as -1: its
        // first entry, 2 degrees, is shown and taken.
        const QSignalBlocker blocker(comboBox_5);
        if (observer < 0 || observer >= comboBox_5->count()) observer = 0;
        comboBox_5->setCurrentIndex(observer);
    }

    // Reads four dot values and a mode, 0 for clip and 1 for limit. Text with fewer than five
    // numbers changes nothing, and another mode leaves the buttons as they are.
    auto limits = [this](const QString& text, QSpinBox* const boxes[4], QRadioButton* clip, QRadioButton* limit)
    {
        int v[5];
        if (std::sscanf(text.toLatin1().constData(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
            return;
        for (int i = 0; i < 4; ++i)
            setSpinBoxValue(boxes[i], v[i]);
        if (v[4] == 0)
            clip->setChecked(true);
        else if (v[4] == 1)
            limit->setChecked(true);
    };
    // The order is that of the numbers in the text, not of the widget names: "3 3 2 4 1" puts 2
    // into spinBox_9 and 4 into spinBox_8. setDefaultValues lists the boxes in the same order.
    QSpinBox* const highlight[4] = {spinBox_6, spinBox_7, spinBox_9, spinBox_8};
    QSpinBox* const shadow[4] = {spinBox_12, spinBox_11, spinBox_13, spinBox_10};
    limits(DotLimitsHighlight, highlight, radioButton_5, radioButton_6);
    limits(DotLimitsShadow, shadow, radioButton_7, radioButton_8);

    // Drawn last, once all the widgets hold their new values.
    DoBarDiagram();
    DoCurvesGraphic();
    DoBlackWidthCurve();
}

// Puts the factory values into the widgets without announcing them. Enabled states, sliders and
// the setting strings are not touched here.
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

void Orvik3Profiling::DoOpenSourceProfile()
{
    // The file dialog starts in the folder of the current profile. Either kind of slash counts, so
    // "C:\icc\a.icm" gives "C:\icc"; text without a slash is passed on whole.
    QString folder = lineEdit->text();
    const qsizetype cut = std::max(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        folder.truncate(cut);
    const QString file = FileDialogs::openFile(this, tr("Select a source ICC profile"), QStringLiteral("ProfilesLastDir"),
                                               tr("ICC profile (*.icc *.icm)"), folder);
    if (!file.isEmpty())
    {
        // The new path is not announced by textChanged; the variables are refreshed explicitly
        // below, which also happens after a cancelled choice.
        const QSignalBlocker blocker(lineEdit);
        lineEdit->setText(file);
    }
    updateProfilerVars();
    updateReasons();
}

void Orvik3Profiling::DoCloseDialog()
{
    // Closes the dialog with the result Rejected, as Escape does.
    reject();
}

