// Helpers shared by the program's tests.
#pragma once

#include "OrvikStartup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include "support/TestPathsQt.h"

#include <algorithm>

namespace orviktest {

// The test run's own folder (settings below "config", data below "data").
QString& folder();
// Writes data to path, making its folder (aborts when it cannot); returns path.
QString writeFile(const QString& path, const QByteArray& data);
// The run's standing answers to the program's messages: each is logged, and a question
// is answered as its first button would be. A modal box would stop a headless run for
// good, so tests that count messages put these back when they end.
void logPresetMessage(const QString& title, const QString& text);
int logProfilingMessage(const QString& title, const QString& text, int type, bool cancel, bool skip);

// The patches a printer is characterised from: the paper, each ink alone at 35, 65 and
// 100 %, and mixes of two, three and four inks, with Lab under D50 that darkens as the ink
// grows (the lightness scaled to a paper of paperL). One row per patch, its values in the
// order of fields: SAMPLE_ID and SAMPLE_NAME numbered from firstId, CMYK_*, LAB_*, XYZ_*
// (0 to 100) and any other field (a spectral band) as the flat reflectance of the patch's
// lightness, times spectralScale; beside such bands the Lab and XYZ are the bands' own
// (the inks' lightness, neutral). A fixture that holds its own paper leaves it out; one that
// prints an ink alone already (its own ramp or solid) may leave that ink's tints out of inks.
inline QList<QStringList> characterisingRows(const QStringList& fields, int firstId = 1, bool withPaper = true,
                                             double paperL = 95.0, double spectralScale = 1.0,
                                             const char* inks = "CMYK")
{
    struct Patch
    {
        double cmyk[4];
        double lab[3];
    };
    static const Patch patches[] = {
        {{0, 0, 0, 0}, {95, 0, -2}},         {{35, 0, 0, 0}, {78, -18, -20}},   {{65, 0, 0, 0}, {66, -31, -36}},
        {{100, 0, 0, 0}, {55, -37, -50}},    {{0, 35, 0, 0}, {80, 22, -4}},     {{0, 65, 0, 0}, {64, 48, -5}},
        {{0, 100, 0, 0}, {48, 74, -3}},      {{0, 0, 35, 0}, {93, -3, 35}},     {{0, 0, 65, 0}, {91, -4, 65}},
        {{0, 0, 100, 0}, {89, -5, 93}},      {{0, 0, 0, 35}, {72, 0, 0}},       {{0, 0, 0, 65}, {50, 0, 0}},
        {{0, 0, 0, 100}, {16, 0, 0}},        {{100, 100, 0, 0}, {24, 17, -46}}, {{100, 0, 100, 0}, {50, -65, 27}},
        {{0, 100, 100, 0}, {47, 68, 48}},    {{100, 100, 100, 0}, {23, 0, 0}},  {{50, 40, 40, 0}, {58, 2, 2}},
        {{50, 40, 40, 50}, {38, 1, 1}},      {{100, 100, 100, 100}, {12, 0, 0}},
    };
    QList<QStringList> rows;
    int id = firstId;
    for (const Patch& p : patches)
    {
        int inked = 0, lone = -1;
        for (int c = 0; c < 4; ++c)
            if (p.cmyk[c] != 0)
            {
                ++inked;
                lone = c;
            }
        if (inked == 0 && !withPaper)
            continue;
        if (inked == 1 && !QByteArray(inks).contains("CMYK"[lone]))
            continue;
        // Beside spectral bands, which are flat, the Lab and XYZ are those of the flat
        // reflectance (neutral): the file's groups of one patch give one colour.
        const bool bands = std::any_of(fields.begin(), fields.end(),
                                       [](const QString& field)
                                       {
                                           const QString f = field.toUpper();
                                           return f != QLatin1String("SAMPLE_ID") &&
                                                  f != QLatin1String("SAMPLE_NAME") &&
                                                  !f.startsWith(QLatin1String("CMYK_")) &&
                                                  !f.startsWith(QLatin1String("LAB_")) &&
                                                  !f.startsWith(QLatin1String("XYZ_"));
                                       });
        const double lab[3] = {p.lab[0] * paperL / 95.0, bands ? 0.0 : p.lab[1],
                               bands ? 0.0 : p.lab[2]};
        // Lab to XYZ under D50 (white 96.422, 100, 82.521).
        const auto finv = [](double t) { return t > 6.0 / 29.0 ? t * t * t : 3.0 * 36.0 / 841.0 * (t - 4.0 / 29.0); };
        const double fy = (lab[0] + 16.0) / 116.0;
        const double xyz[3] = {96.422 * finv(fy + lab[1] / 500.0), 100.0 * finv(fy), 82.521 * finv(fy - lab[2] / 200.0)};
        QStringList row;
        for (const QString& field : fields)
        {
            const QString f = field.toUpper();
            const auto last = [&](const char* letters) { return int(QByteArray(letters).indexOf(f.back().toLatin1())); };
            if (f == QLatin1String("SAMPLE_ID"))
                row << QString::number(id);
            else if (f == QLatin1String("SAMPLE_NAME"))
                row << QStringLiteral("P%1").arg(id);
            else if (f.startsWith(QLatin1String("CMYK_")) && last("CMYK") >= 0)
                row << QString::number(p.cmyk[last("CMYK")]);
            else if (f.startsWith(QLatin1String("LAB_")) && last("LAB") >= 0)
                row << QString::number(lab[last("LAB")]);
            else if (f.startsWith(QLatin1String("XYZ_")) && last("XYZ") >= 0)
                row << QString::number(xyz[last("XYZ")], 'f', 4);
            else
                row << QString::number(xyz[1] / 100.0 * spectralScale, 'f', 4);
        }
        rows << row;
        ++id;
    }
    return rows;
}

// The same rows as text: fields joined by separator, one line each.
inline QByteArray characterisingLines(const QStringList& fields, int firstId = 1, bool withPaper = true,
                                      double paperL = 95.0, const QString& separator = QStringLiteral(" "),
                                      double spectralScale = 1.0, const char* inks = "CMYK")
{
    QByteArray text;
    for (const QStringList& row : characterisingRows(fields, firstId, withPaper, paperL, spectralScale, inks))
        text += row.join(separator).toUtf8() + '\n';
    return text;
}

// Puts back, when it ends, the translators and the default locale it found: those a test
// installs as start-up does, and those the framework installs (with its locale) when a test
// starts it, which the framework keeps for the life of the process. The next test reads
// every text as it did before, whatever order the tests run in.
class LanguageKept
{
public:
    LanguageKept() : locale_(QLocale()), before_(installed()) {}
    ~LanguageKept()
    {
        // The framework's translators stay its own (it holds them): taken out, not deleted.
        for (QTranslator* t : installed())
            if (!before_.contains(t)) QCoreApplication::removeTranslator(t);
        QLocale::setDefault(locale_);
    }
    LanguageKept(const LanguageKept&) = delete;
    LanguageKept& operator=(const LanguageKept&) = delete;

private:
    // Every translator installed here is a child of the application object.
    static QList<QTranslator*> installed()
    {
        return QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
    }
    QLocale locale_;
    QList<QTranslator*> before_;
};

// The program's translators of a language for as long as it lives, as start-up installs
// them: the windows as a user sees them (their forms are written in German and translated
// like every other text). English unless told.
class ProgramTranslators
{
public:
    explicit ProgramTranslators(const QString& code = QStringLiteral("en"))
    {
        installTranslators(QCoreApplication::instance(), code, QString(StageResourcesDir()), &qt,
                           &own, &framework);
    }
    ~ProgramTranslators()
    {
        for (QTranslator* t : {own, framework, qt})
        {
            if (t) QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    ProgramTranslators(const ProgramTranslators&) = delete;
    ProgramTranslators& operator=(const ProgramTranslators&) = delete;
    bool installed() const { return own != nullptr && !own->isEmpty(); }
    const QTranslator* program() const { return own; }
    const QTranslator* frameworkTexts() const { return framework; }

private:
    QTranslator *qt = nullptr, *own = nullptr, *framework = nullptr;
};

} // namespace orviktest
