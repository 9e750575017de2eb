// Presets inside the profiling dialog: loading one into the option texts and widgets,
// saving the dialog's settings under a name, and keeping the preset list in step.
#include "Orvik3Profiling.h"

#include "KvPresets.h"
#include "KvQtApp.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "Orvik3SavePreset.h"

int (*Orvik3Profiling::messageHook)(const QString& title, const QString& text, int type, bool cancel,
                                    bool skip) = nullptr;

int Orvik3Profiling::showMessage(const QString& title, const QString& text, int type, bool cancel, bool skip)
{
    if (messageHook)
        return messageHook(title, text, type, cancel, skip);
    Orvik3ProfilingErrorDlg dialog(nullptr, title, text, Orvik3ProfilingErrorDlg::msgTypes(type));
    dialog.pushButton_cancel->setVisible(cancel);
    dialog.pushButton_skip->setVisible(skip);
    return dialog.exec();
}

void Orvik3Profiling::DoLoadPreset(const QString& name)
{
    DoLoadPreset(name, colorSpace);
}

void Orvik3Profiling::DoLoadPreset(const QString& name, int colorspace)
{
    if (!KvQtApp::mInstance)
        return;
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    initPresets(colorspace);
    spinBox->setRange(100, 400);
    presets.SetSelection(name);
    ReadOnly = presets.GetOptionValue(QStringLiteral("ReadOnly"), QStringLiteral("0"));
    // A key the preset lacks takes the value of its colour space's factory preset: a
    // missing "InkTotal" must not become an ink limit of 0 or 100.
    Icon = presets.GetOptionOrFactory(QStringLiteral("Icon"), QString());
    InkTotal = presets.GetOptionOrFactory(QStringLiteral("InkTotal"), QString());
    InkMax = presets.GetOptionOrFactory(QStringLiteral("InkMax"), QString());
    BlackStart = presets.GetOptionOrFactory(QStringLiteral("BlackStart"), QString());
    BlackWidth = presets.GetOptionOrFactory(QStringLiteral("BlackWidth"), QString());
    BlackGeneration = presets.GetOptionOrFactory(QStringLiteral("BlackGeneration"), QString());
    PerceptualCompression = presets.GetOptionOrFactory(QStringLiteral("PerceptualCompression"), QString());
    SrcProfile = presets.GetOptionOrFactory(QStringLiteral("SrcProfile"), QString());
    BrightenerCorrection = presets.GetOptionOrFactory(QStringLiteral("BrightenerCorrection"), QString());
    MeasurementCorrection = presets.GetOptionOrFactory(QStringLiteral("MeasurementCorrection"), QString());
    Illumination = presets.GetOptionOrFactory(QStringLiteral("Illumination"), QString());
    observer = presets.GetOptionOrFactory(QStringLiteral("Observer"), QString()).toInt();
    DotLimitsHighlight = presets.GetOptionOrFactory(QStringLiteral("DotLimitsHighlight"), QString());
    DotLimitsShadow = presets.GetOptionOrFactory(QStringLiteral("DotLimitsShadow"), QString());
    DoBackCompatInkTotal(InkTotal, InkMax);
    updateUI();
    updateProfiler();
    syncSettings();
    DoReactToToggle();
    setPresetName(name);
    pushButton_2->setEnabled(false);
}

int Orvik3Profiling::DoSavePreset(const QString& presetName_, bool silent)
{
    if (!KvQtApp::mInstance)
        return 2;
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    initPresets(colorSpace);
    // A name that shows nothing is no name; one that looks like a preset's name (another
    // composition of its letters, an invisible character more) is that preset, compared
    // as a preset file's names are: never a second button that looks the same.
    // Marks that set the direction of the text are left out: they could show it reversed.
    const QString typed = KvPresets::WithoutDirectionControls(presetName_);
    QString name = KvPresets::NamelessName(typed) ? tr("noData") : typed;
    QString taken;
    for (int i = 0; i < presets.GetCount() && taken != name; ++i)
        if (const QString shown = presets.GetName(i, -1); !shown.isEmpty() && KvPresets::SameName(shown, name) &&
                                                          (taken.isEmpty() || shown == name))
            taken = shown;
    const bool exists = !taken.isEmpty();
    if (exists)
        name = taken;
    // A new name that only looks like a preset's (a Cyrillic or Greek letter drawn as a Latin
    // one) would make a second button that reads the same: the user is told which letters
    // differ, and may keep it.
    for (int i = 0; !exists && !silent && i < presets.GetCount(); ++i)
        if (const QString shown = presets.GetName(i, -1);
            !shown.isEmpty() && KvPresets::LookAlikeForm(shown) == KvPresets::LookAlikeForm(name))
        {
            const int answer = showMessage(tr("Question"),
                                           KvPresets::LookAlikeNote(name, shown) + tr(". Save it as a preset of its own?"),
                                           Orvik3ProfilingErrorDlg::msgInfo, true, false);
            if (answer == 0)
                return 0;
            break;
        }
    savedPresetName = name;
    if (exists)
    {
        if (presets.GetPresetOption(name, QStringLiteral("ReadOnly"), QStringLiteral("0")) == QLatin1String("1"))
        {
            if (!silent)
                showMessage(tr("Information"), tr("Preset '%1' is set to read only and can not be changed.").arg(name),
                            Orvik3ProfilingErrorDlg::msgInfo, false, false);
            return 2;
        }
        if (!silent)
        {
            const int answer = showMessage(tr("Question"), tr("Preset '%1' already exist. Overwrite preset?").arg(name),
                                           Orvik3ProfilingErrorDlg::msgInfo, true, presetCount >= 2);
            if (answer == 0)
                return 0;
            if (answer == 2)
                return 2;
        }
    }
    const int space = KvPresets::getColorSpaceByCategory(presets.mCategory);
    if (space >= 0 && space <= 2 && !KvQtApp::mInstance->mPresetOrder[space].contains(name, Qt::CaseSensitive))
        KvQtApp::mInstance->mPresetOrder[space].append(name);
    presets.SetSelection(name);
    updateProfilerVars();
    presets.SetOption(QStringLiteral("InkTotal"), InkTotal);
    presets.SetOption(QStringLiteral("InkMax"), InkMax);
    presets.SetOption(QStringLiteral("BlackStart"), BlackStart);
    presets.SetOption(QStringLiteral("BlackWidth"), BlackWidth);
    presets.SetOption(QStringLiteral("BlackGeneration"), BlackGeneration);
    presets.SetOption(QStringLiteral("PerceptualCompression"), PerceptualCompression);
    presets.SetOption(QStringLiteral("SrcProfile"), SrcProfile);
    presets.SetOption(QStringLiteral("BrightenerCorrection"), BrightenerCorrection);
    presets.SetOption(QStringLiteral("MeasurementCorrection"), MeasurementCorrection);
    presets.SetOption(QStringLiteral("Illumination"), Illumination);
    presets.SetOption(QStringLiteral("Observer"), QString::number(observer));
    presets.SetOption(QStringLiteral("DotLimitsHighlight"), DotLimitsHighlight);
    presets.SetOption(QStringLiteral("DotLimitsShadow"), DotLimitsShadow);
    presets.SetOption(QStringLiteral("Icon"), Icon);
    presets.SetOption(QStringLiteral("ReadOnly"), QStringLiteral("0"));
    // A save that wrote nothing (a full disk, a lock kept, a folder without permission) has
    // told the user why; the caller is not told it was saved.
    return presets.Save(false, QString()) ? 1 : 0;
}

void Orvik3Profiling::DoShowSavePresetDlg()
{
    Orvik3SavePreset dialog(0, this);
    if (dialog.exec() == QDialog::Accepted && DoSavePreset(dialog.getName(), false) == 1)
    {
        setPresetName(savedPresetName);
        emit updatePresets();
    }
}

void Orvik3Profiling::setPresetName(const QString& name)
{
    initPresets(colorSpace);
    const QStringList order = getPresetList(colorSpace);
    const qsizetype at = order.indexOf(name);
    if (at >= 0)
        setPresetName(int(at), true);
}

void Orvik3Profiling::setPresetName(int index, bool quiet)
{
    if (!KvQtApp::mInstance)
        return;
    comboBox->blockSignals(true);
    comboBox->clear();
    KvPresets& presets = KvQtApp::mInstance->mPresets;
    for (int i = 0; i < presets.GetCount(); ++i)
    {
        const QString name = getPresetNameByIndex(i, colorSpace);
        if (!name.isEmpty())
            comboBox->addItem(name);
    }
    if (quiet)
    {
        comboBox->setCurrentIndex(index);
        comboBox->blockSignals(false);
    }
    else
    {
        comboBox->blockSignals(false);
        comboBox->setCurrentIndex(index);
    }
}

QString Orvik3Profiling::getPresetName()
{
    return comboBox->currentText();
}
