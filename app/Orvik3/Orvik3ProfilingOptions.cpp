// The profiling dialog's option texts: built from the widgets, rewritten from older
// preset forms, and sent to the engine profiler.
#include "Orvik3Profiling.h"

#include <QDebug>
#include <QSettings>

#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "VtStyle.h"
#include "Vtro_ColorMath.h"

namespace {

// Word n of a text split at every single blank (empty words kept); empty past the end.
QString word(const QString& text, int n)
{
    return ReadWord(text, n, QStringLiteral(" "));
}

// Splits at the same single blank as word, so indices and counts agree: "300" counts 1, the old
// "-30 Reduce" 2, "300 Reduce -30" 3. backCompatInkTotal tells the forms apart by this count
// alone.
int wordCount(const QString& text)
{
    return CountWords(text, QStringLiteral(" "));
}

// A word read as an integer; anything else counts as 0.
int wordValue(const QString& text, int n)
{
    return word(text, n).toInt();
}

// Puts a blank before each value, so the text begins with one; setIllumination trims it off after
// cutting at the "#".
QString spectrumText(const colorSpectrum& spectrum)
{
    QString text;
    for (unsigned i = 0; i < spectrum.numEntries(); ++i)
        text += QString::asprintf(" %f", double(spectrum.entry(i)));
    return text;
}

} // namespace

// Overwrites the option texts from the widgets. Both updateProfiler and DoSavePreset call it
// first, so texts loaded from a preset or a profile must reach the widgets through updateUI before
// that, or the old widget values replace them.
void Orvik3Profiling::updateProfilerVars()
{
    Description = lineEdit_3->text();

    if (radioButton_4->isChecked())
    {
        // The sign of the reduction is turned: 300 with a reduction of 30 gives "300 Reduce -30".
        // That is the word order backCompatInkTotal produces and updateProfiler takes apart.
        InkTotal = QString::number(spinBox_21->value());
        if (checkBox->isChecked())
            InkTotal += QStringLiteral(" Reduce %1").arg(-spinBox_16->value());
    }
    else
        InkTotal = QString::number(spinBox->value());

    // Four limits and a mode word, in every branch: backCompatInkTotal finds the mode as word 4
    // and adds up words 0 to 3.
    if (radioButton_9->isChecked())
        InkMax = QStringLiteral("100 100 100 100 Auto");
    else if (radioButton_10->isChecked())
        InkMax = QStringLiteral("100 100 100 %1 %2")
                     .arg(spinBox_2->value())
                     .arg(radioButton->isChecked() ? QLatin1String("BalanceCMY") : QLatin1String("AutoCMY"));
    else
        InkMax = QStringLiteral("%1 %2 %3 %4 Lock")
                     .arg(spinBox_17->value())
                     .arg(spinBox_18->value())
                     .arg(spinBox_19->value())
                     .arg(spinBox_20->value());

    BlackStart = QString::number(spinBox_3->value());
    BlackWidth = QString::number(spinBox_4->value());
    // Maps the widget's whole numbers to steps of 0.02 around 150: 100 gives "-1", 200 gives "1".
    // Six significant digits keep binary rounding noise out of the text.
    BlackGeneration = radioButton_3->isChecked() ? QString::number(spinBox_5->value() * 0.02 - 3.0, 'g', 6)
                                                 : QStringLiteral("UCRSmooth");

    // The position of the numbers depends on the branch: chroma is word 1 of the four texts built
    // here and the merge factor word 2 of "Standard" only, while "SourceProfile" has the merge
    // factor as word 1. updateProfiler reads them by these positions.
    if (radioButton_13->isChecked())
    {
        // Cleared so that no source profile of an earlier choice is saved with a preset that does
        // not use one.
        SrcProfile.clear();
        const QString chroma = QString::number(spinBox_22->value());
        switch (comboBox_2->currentIndex())
        {
        case 1: PerceptualCompression = QStringLiteral("Black ") + chroma; break;
        case 2: PerceptualCompression = QStringLiteral("Absolute ") + chroma; break;
        case 3: PerceptualCompression = QStringLiteral("MinimumBlack ") + chroma; break;
        default:
            PerceptualCompression = QStringLiteral("Standard %1 %2").arg(chroma).arg(spinBox_15->value());
            break;
        }
    }
    else
    {
        PerceptualCompression = QStringLiteral("SourceProfile %1").arg(spinBox_15->value());
        SrcProfile = lineEdit->text();
    }

    BrightenerCorrection = QString::number(spinBox_14->value());
    MeasurementCorrection = prpr_msmtcor_CBX->isChecked() ? QStringLiteral("7") : QStringLiteral("0");

    const int illuminant = comboBox_4->currentData(Qt::UserRole).toInt();
    // An entry whose data is 0, or that has none, stands for no calculated light: Illumination and
    // illuminationSpectrum then keep what they held, such as the light a preset brought.
    if (illuminant != 0)
    {
        illuminationSpectrum =
            colorSpectrum(Vtro_ColorMath::calcIlluminantSpectrum(VtroGenColNS::Illuminant(illuminant)));
        // The same sampling as the D50 light in setIllumination; change both together, so that
        // source and destination spectra keep matching value for value.
        illuminationSpectrum.resampleSelf(36, 380, 10);
        Illumination = comboBox_4->currentText() + QStringLiteral(" #") + spectrumText(illuminationSpectrum);
    }

    observer = comboBox_5->currentIndex();

    // The third and fourth values come from spinBox_9 and then spinBox_8, the order
    // setShadowHighlight uses as well. The fifth word keeps the radio button's state. These texts
    // serve presets and the settings text; the engine's limits are computed from the widgets
    // again.
    DotLimitsHighlight = QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(spinBox_6->value())
                             .arg(spinBox_7->value())
                             .arg(spinBox_9->value())
                             .arg(spinBox_8->value())
                             .arg(radioButton_6->isChecked() ? 1 : 0);
    DotLimitsShadow = QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(spinBox_12->value())
                          .arg(spinBox_11->value())
                          .arg(spinBox_13->value())
                          .arg(spinBox_10->value())
                          .arg(radioButton_8->isChecked() ? 1 : 0);
}

void Orvik3Profiling::DoBackCompatInkTotal(QString& inkTotal, QString& inkMax)
{
    backCompatInkTotal(inkTotal, inkMax);
}

// Rewrites the old two-word form in place. "-30 Reduce" with an "Auto" ink maximum becomes "400
// Reduce -30". With "100 100 100 90 BalanceCMY" it becomes "390 Reduce -30", and the mode turns
// into "AutoCMY". Other modes and other word counts leave both texts as they are. DoLoadPreset
// runs it before updateUI, so the widgets are filled from the new form.
void Orvik3Profiling::backCompatInkTotal(QString& inkTotal, QString& inkMax)
{
    if (wordCount(inkTotal) != 2)
        return;
    const QString mode = word(inkMax, 4);
    // The reduction of the old form stands in front: "-30 Reduce".
    const QString reduction = wordValue(inkTotal, 0) != 0 ? word(inkTotal, 1) + QLatin1Char(' ') + word(inkTotal, 0)
                                                          : QString();
    if (mode == QLatin1String("Auto"))
        inkTotal = QStringLiteral("400 ") + reduction;
    else if (mode == QLatin1String("BalanceCMY"))
    {
        const int sum = wordValue(inkMax, 0) + wordValue(inkMax, 1) + wordValue(inkMax, 2) + wordValue(inkMax, 3);
        inkTotal = QString::number(sum) + QLatin1Char(' ') + reduction;
        inkMax.replace(QLatin1String("BalanceCMY"), QLatin1String("AutoCMY"));
    }
}

namespace {

// Needs a bound KvSetProfilerOption_f: updateProfiler checks it before the first call, and
// setShadowHighlight and setIllumination depend on that check. The encoded bytes live only until
// the call returns. A refused option is logged and the following ones are still sent.
void sendOption(void* profiler, const char* key, const QString& value)
{
    const long result = KvSetProfilerOption_f(profiler, key, value.toLocal8Bit().constData());
    if (result != 0)
        qDebug("ProfilerError: %ld", result);
}

} // namespace

// Runs from widgets to texts to engine to previews. The texts are brought up to date even without
// a profiler; the rest is then skipped, previews included. ProfileInfo is sent as
// saveProfileSettings last built it, so that must run first if the profile is to carry the current
// settings.
void Orvik3Profiling::updateProfiler(bool redrawPreviews)
{
    updateProfilerVars();
    if (!profiler || !KvSetProfilerOption_f)
        return;
    const bool cmyk = colorSpace == 0;
    // Colour space 2, which the settings reader also accepts, is neither of these and gets only
    // the options common to all.
    const bool colour = colorSpace == 0 || colorSpace == 1;
    QSettings* settings = preferences();

    sendOption(profiler, "ProfileType", QStringLiteral("Printer"));
    if (cmyk)
    {
        sendOption(profiler, "InkTotal", word(InkTotal, 0));
        // Word 2 of "300 Reduce -30" is "-30"; a total without a reduction sends an empty text.
        sendOption(profiler, "AdjustInkTotal", InkTotal.contains(QLatin1String("Reduce")) ? word(InkTotal, 2) : QString());
        sendOption(profiler, "InkMax", InkMax);
        sendOption(profiler, "BlackStart", BlackStart);
        sendOption(profiler, "BlackWidth", BlackWidth);
        sendOption(profiler, "BlackGeneration", BlackGeneration);
        setShadowHighlight();
    }
    if (colour)
    {
        if (radioButton_13->isChecked())
        {
            const QString chroma = word(PerceptualCompression, 1);
            const int kind = comboBox_2->currentIndex();
            // Mirrors the default case of updateProfilerVars: an index outside 1 to 3, -1 for no
            // selection included, means "Standard". It also keeps the index into the table below
            // within bounds, whose entry 0 is never read.
            if (kind < 1 || kind > 3)
            {
                sendOption(profiler, "PerceptualCompression2", QStringLiteral("16"));
                sendOption(profiler, "PerceptualChromaCompression", chroma);
                sendOption(profiler, "PerceptualCompression", QStringLiteral("0"));
                sendOption(profiler, "PerceptualCompressionMergeFactor", word(PerceptualCompression, 2));
            }
            else
            {
                static const char* const compression[] = {"", "10", "16", "26"};
                sendOption(profiler, "PerceptualChromaCompression", chroma);
                sendOption(profiler, "PerceptualCompression", QLatin1String(compression[kind]));
                sendOption(profiler, "PerceptualCompressionMergeFactor", QStringLiteral("0"));
            }
        }
        else if (radioButton_12->isChecked())
        {
            sendOption(profiler, "PerceptualCompression", QStringLiteral("13"));
            sendOption(profiler, "RefGamutProfile", SrcProfile);
            sendOption(profiler, "PerceptualChromaCompression", QStringLiteral("0"));
            sendOption(profiler, "PerceptualCompression2", QStringLiteral("16"));
            // Word 1 here, not 2: "SourceProfile 50" carries no chroma value.
            sendOption(profiler, "PerceptualCompressionMergeFactor", word(PerceptualCompression, 1));
        }
        // Percent to fraction: 50 is sent as "0.5".
        sendOption(profiler, "BrightenerCorrection", QString::number(BrightenerCorrection.toDouble() * 0.01, 'g', 6));
        // The observer goes only where the engine reads it (observerNote tells the user
        // otherwise): asked for elsewhere, the engine refuses the light.
        setIllumination(observerMade() != 0 ? Illumination + QStringLiteral(" 10 Degrees")
                                            : Illumination);
    }

    const QString rendering =
        settings ? settings->value(QStringLiteral("PreferredRenderingIntent"), QStringLiteral("0")).toString()
                 : QStringLiteral("0");
    sendOption(profiler, "Rendering", rendering);
    const bool version4 = settings && settings->value(QStringLiteral("ICCVersion"), 0).toInt() != 0;
    sendOption(profiler, "ProfileFormat", version4 ? QStringLiteral("4") : QStringLiteral("2"));
    sendOption(profiler, "CalcProfileStatistic", QStringLiteral("1"));
    const QString size = settings ? settings->value(QStringLiteral("ICCProfileSize"), QStringLiteral("2")).toString()
                                  : QStringLiteral("2");
    sendOption(profiler, "ProfileSize", size);
    if (cmyk)
    {
        // One row for each profile size 0 to 3, with columns in the order of keys. Size "2" sends
        // 11 for GridA2B0 and 17 for GridB2A2; a size outside the rows sends no grid options.
        static const char* const grids[4][6] = {{"6", "6", "6", "9", "9", "9"},
                                                {"9", "9", "9", "17", "17", "17"},
                                                {"11", "11", "9", "33", "33", "17"},
                                                {"17", "17", "11", "33", "33", "17"}};
        static const char* const keys[6] = {"GridA2B0", "GridA2B1", "GridA2B2", "GridB2A0", "GridB2A1", "GridB2A2"};
        const int grid = settings ? size.toInt() : 0;
        if (grid >= 0 && grid <= 3)
            for (int k = 0; k < 6; ++k)
                sendOption(profiler, keys[k], QLatin1String(grids[grid][k]));
    }
    // The device data's type: without it four-channel data make a generic four-colour
    // profile that colour managers do not take for CMYK.
    if (colorSpace == 0)
        sendOption(profiler, "DCSDataType", QStringLiteral("CMYK"));
    else if (colorSpace == 1)
        sendOption(profiler, "DCSDataType", QStringLiteral("RGB"));
    sendOption(profiler, "MeasurementCorrection", MeasurementCorrection);
    sendOption(profiler, "SaveProfilerData", QStringLiteral("1"));
    sendOption(profiler, "Copyright", VtStyle::copyrightString_);
    sendOption(profiler, "Description", Description);
    const quint32 creator = VtStyle::creatorCode_;
    // Unpacks the code from its highest byte down, so 0x41424344 reads "ABCD". The closing 0 ends
    // the string for fromLocal8Bit.
    const char code[5] = {char(creator >> 24), char(creator >> 16), char(creator >> 8), char(creator), 0};
    sendOption(profiler, "Creator", QString::fromLocal8Bit(code));
    // The settings text travels in UTF-8, as its reader reads it.
    if (const long result = KvSetProfilerOption_f(profiler, "ProfileInfo", profileSettingsText.toUtf8().constData()))
        qDebug("ProfilerError: %ld", result);
    sendOption(profiler, "SaveProfiles", radioButton_12->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));

    // The previews ask the profiler for the separation of its current options, so they are drawn
    // only after all options are sent.
    if (!redrawPreviews)
        return;
    DoBarDiagram();
    DoCurvesGraphic();
    DoBlackWidthCurve();
}

// Packs value and mode into one number per ink. A highlight of 3 is sent as "0.03", or as "-0.03"
// with radioButton_5; a shadow limit of 95 as "0.95", or mirrored at 100 as "1.05" with
// radioButton_7. A shadow limit of 100 is the same in both modes.
void Orvik3Profiling::setShadowHighlight()
{
    double highlight[4] = {double(spinBox_6->value()), double(spinBox_7->value()), double(spinBox_9->value()),
                           double(spinBox_8->value())};
    double shadow[4] = {double(spinBox_12->value()), double(spinBox_11->value()), double(spinBox_13->value()),
                        double(spinBox_10->value())};
    for (int i = 0; i < 4; ++i)
    {
        if (radioButton_5->isChecked())
            highlight[i] = -highlight[i];
        if (radioButton_7->isChecked())
            shadow[i] = 200.0 - shadow[i];
    }
    sendOption(profiler, "ClipMinOutValues",
               QString::asprintf("%4.2f %4.2f %4.2f %4.2f", highlight[0] * 0.01, highlight[1] * 0.01,
                                 highlight[2] * 0.01, highlight[3] * 0.01));
    sendOption(profiler, "ClipMaxOutValues",
               QString::asprintf("%4.2f %4.2f %4.2f %4.2f", shadow[0] * 0.01, shadow[1] * 0.01, shadow[2] * 0.01,
                                 shadow[3] * 0.01));
}

// Sends D50 as the source light and the part of the text behind the first "#" as the destination.
// "Name # 0.1 0.2 10 Degrees" gives "0.1 0.2 10 Degrees", so the observer added by updateProfiler
// stays behind the values. A second "#" ends the part; a text without one sends an empty
// destination.
void Orvik3Profiling::setIllumination(QString text)
{
    colorSpectrum d50(Vtro_ColorMath::calcIlluminantSpectrum(VtroGenColNS::IllumD50));
    d50.resampleSelf(36, 380, 10);
    QString source;
    for (unsigned i = 0; i < d50.numEntries(); ++i)
        source += QString::asprintf("%f ", double(d50.entry(i)));
    sendOption(profiler, "AdaptionType", QStringLiteral("Auto"));
    sendOption(profiler, "SrcIllumination", source.trimmed());
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    QString destination;
    if (hash >= 0)
    {
        destination = text.mid(hash + 1);
        const qsizetype next = destination.indexOf(QLatin1Char('#'));
        if (next >= 0)
            destination.truncate(next);
    }
    sendOption(profiler, "DstIllumination", destination.trimmed());
}
