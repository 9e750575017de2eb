// The profiling dialog with the program's application object: presets loaded into the
// widgets and saved back, the profile settings text, and the jobs it creates.
#include "OrvikTestSupport.h"

#include "AppPath.h"
#include "CgatsFile.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "Orvik3Profiling.h"
#include "ResultData.h"

#include <gtest/gtest.h>
#include <tuple>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include "support/TestPathsQt.h"

namespace file_ProfilingJobTest
{

namespace {

struct Message
{
    QString title, text;
    bool cancel = false, skip = false;
};

// The program's store holds the presets of kPresets while a test runs; messages are
// answered with `answer` and recorded.
class ProfilingJob : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        settings = KvQtApp::mInstance->GetPreferences();
        ASSERT_NE(settings, nullptr);
        for (int g = 0; g < 3; ++g)
            savedOrder[g] = KvQtApp::mInstance->mPresetOrder[g];
        QFile::remove(KvPresets::userFilePath());
        KvPresets& store = KvQtApp::mInstance->mPresets;
        ASSERT_TRUE(store.ReadFromFile(orviktest::writeFile(dir.filePath("presets.ppf"), kPresets), false));
        KvQtApp::mInstance->mPresetOrder[0] = store.GetPresetList("PresetsCMYK");
        messages.clear();
        answer = 1;
        KvPresets::messageHandler = [](const QString&, const QString&) {};
        Orvik3Profiling::messageHook = [](const QString& title, const QString& text, int, bool cancel, bool skip)
        {
            messages.append({title, text, cancel, skip});
            return answer;
        };
    }
    void TearDown() override
    {
        Orvik3Profiling::messageHook = orviktest::logProfilingMessage;
        KvPresets::messageHandler = orviktest::logPresetMessage;
        for (int g = 0; g < 3; ++g)
            KvQtApp::mInstance->mPresetOrder[g] = savedOrder[g];
        KvQtApp::mInstance->mPresets.mValues.clear();
        KvQtApp::mInstance->mPresets.mLists.clear();
        QFile::remove(KvPresets::userFilePath());
        for (const char* key : {"ICCSaveMode", "ICCSavePath", "ICCProfileSize"})
            settings->remove(key);
        for (ResultData* j : made)
        {
            if (!j->privateFolder.isEmpty())
                QDir(j->privateFolder).removeRecursively();
            KvFreeFileSpecRef_f(j->fileSpec);
            delete j;
        }
    }

    // A chart of n CMYK patches with Lab values.
    QString chart(const QString& name, int n)
    {
        QByteArray text = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B\n"
                          "END_DATA_FORMAT\nNUMBER_OF_SETS "
                          + QByteArray::number(n) + "\nBEGIN_DATA\n";
        for (int i = 0; i < n; ++i)
            text += QByteArray::number(i + 1) + "\t" + QByteArray::number(i) + "\t0\t0\t0\t" +
                    QByteArray::number(90 - i) + "\t0\t0\n";
        return orviktest::writeFile(dir.filePath(name), text + "END_DATA\n");
    }

    // A chart a printer can be characterised from (20 patches), or of those patches the paper
    // and the solids only (5 patches: each ink printed alone, too few to profile from).
    QString printerChart(const QString& name, bool solidsOnly = false)
    {
        const QStringList fields{"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L", "LAB_A", "LAB_B"};
        QList<QStringList> rows;
        for (const QStringList& row : orviktest::characterisingRows(fields))
        {
            int solids = 0, inked = 0;
            for (int c = 1; c <= 4; ++c)
            {
                solids += row[c] == "100" ? 1 : 0;
                inked += row[c] != "0" ? 1 : 0;
            }
            if (!solidsOnly || inked == 0 || (inked == 1 && solids == 1))
                rows << row;
        }
        QByteArray text = "CGATS.17\nBEGIN_DATA_FORMAT\n" + fields.join('\t').toUtf8() + "\nEND_DATA_FORMAT\nNUMBER_OF_SETS "
                          + QByteArray::number(rows.size()) + "\nBEGIN_DATA\n";
        for (const QStringList& row : rows)
            text += row.join('\t').toUtf8() + "\n";
        return orviktest::writeFile(dir.filePath(name), text + "END_DATA\n");
    }

    // A profile file with the text in its "info" tag (and one more tag before it).
    static QByteArray profileWith(const QByteArray& text)
    {
        QByteArray file(128, '\0');
        file.replace(36, 4, "acsp");
        auto be32 = [](quint32 v)
        {
            QByteArray b(4, '\0');
            for (int i = 0; i < 4; ++i)
                b[i] = char(v >> (24 - 8 * i));
            return b;
        };
        const quint32 offset = 128 + 4 + 24;
        file += be32(2) + QByteArray("desc") + be32(offset) + be32(8) + QByteArray("info") + be32(offset + 8) +
                be32(8 + quint32(text.size()) + 1);
        return file + QByteArray("desc") + be32(0) + QByteArray("text") + be32(0) + text + QByteArray(1, '\0');
    }

    ResultData* newJob(const QStringList& files, const QString& preset)
    {
        auto* j = new ResultData(&table);
        j->files = files;
        j->presetName = preset;
        made.append(j);
        return j;
    }

    static const QByteArray kPresets;
    static QList<Message> messages;
    static int answer;
    QSettings* settings = nullptr;
    QStringList savedOrder[3];
    QTemporaryDir dir;
    QTableWidget table;
    QList<ResultData*> made;
};

const QByteArray ProfilingJob::kPresets =
    "PresetsCMYK =\n{\n"
    "\t\"Coated\" =\n\t{\n"
    "\t\tBlackGeneration = \"-2.5\"\n\t\tBlackStart = \"10\"\n\t\tBlackWidth = \"60\"\n"
    "\t\tDotLimitsHighlight = \"3 3 3 0 1\"\n\t\tDotLimitsShadow = \"97 97 97 95 0\"\n"
    "\t\tIcon = \"coated.png\"\n\t\tInkMax = \"100 100 100 95 BalanceCMY\"\n"
    "\t\tInkTotal = \"-20 Reduce\"\n\t\tMeasurementCorrection = \"7\"\n\t\tObserver = \"1\"\n"
    "\t\tPerceptualCompression = \"Absolute 5\"\n\t\tReadOnly = \"1\"\n\t}\n"
    "\t\"Own\" =\n\t{\n"
    "\t\tBlackGeneration = \"UCRSmooth\"\n\t\tInkMax = \"90 90 90 95 Lock\"\n\t\tInkTotal = \"320\"\n"
    "\t\tPerceptualCompression = \"SourceProfile 40\"\n\t\tSrcProfile = \"/p/ref.icc\"\n"
    "\t\tReadOnly = \"0\"\n\t}\n"
    "}\nPresetsGRAY =\n{\n}\nPresetsRGB =\n{\n}\n";
QList<Message> ProfilingJob::messages;
int ProfilingJob::answer = 1;

} // namespace

TEST_F(ProfilingJob, OpeningLoadsThePresetIntoTheWidgets)
{
    const QString file = chart("target.txt", 4);
    ResultData* job = newJob({file}, "Coated");
    Orvik3Profiling dialog(nullptr, job, 0);
    dialog.showPresetSettings(true, false);
    EXPECT_EQ(dialog.inputFiles, QStringList{file});
    EXPECT_EQ(job->files, QStringList{"target.txt"});
    EXPECT_EQ(dialog.presetName, "Coated");
    EXPECT_EQ(dialog.comboBox->count(), 2);
    EXPECT_EQ(dialog.getPresetName(), "Coated");
    EXPECT_FALSE(dialog.pushButton_2->isEnabled());
    EXPECT_EQ(dialog.lineEdit_2->text(), "target.icc");
    EXPECT_EQ(dialog.Icon, "coated.png");
    EXPECT_EQ(dialog.ReadOnly, "1");

    // The older ink pair is rewritten: maximum black 95 with the automatic limit 395 and
    // a reduction of 20.
    EXPECT_EQ(dialog.InkTotal, "395 Reduce -20");
    EXPECT_EQ(dialog.InkMax, "100 100 100 95 AutoCMY");
    EXPECT_TRUE(dialog.radioButton_10->isChecked());
    EXPECT_TRUE(dialog.radioButton_4->isChecked());
    EXPECT_FALSE(dialog.radioButton->isChecked());
    EXPECT_TRUE(dialog.checkBox->isChecked());
    EXPECT_TRUE(dialog.spinBox_16->isEnabled());
    EXPECT_EQ(dialog.spinBox_21->value(), 395);
    EXPECT_EQ(dialog.spinBox_16->value(), 20);
    EXPECT_EQ(dialog.spinBox_2->value(), 95);
    EXPECT_EQ(dialog.spinBox_21->maximum(), 395);
    EXPECT_EQ(dialog.spinBox_5->value(), 25);
    EXPECT_EQ(dialog.BlackGeneration, "-2.5");
    EXPECT_EQ(dialog.spinBox_3->value(), 10);
    EXPECT_EQ(dialog.spinBox_4->value(), 60);
    EXPECT_EQ(dialog.comboBox_2->currentIndex(), 2);
    EXPECT_FALSE(dialog.spinBox_15->isEnabled());
    EXPECT_EQ(dialog.comboBox_5->currentIndex(), 1);
    EXPECT_TRUE(dialog.prpr_msmtcor_CBX->isChecked());
    EXPECT_TRUE(dialog.radioButton_6->isChecked());
    EXPECT_EQ(dialog.spinBox_6->value(), 3);
    EXPECT_EQ(dialog.spinBox_10->value(), 95);
    EXPECT_TRUE(dialog.radioButton_7->isChecked());

    // Another preset through the list: custom maxima force the fixed total maximum.
    dialog.comboBox->setCurrentIndex(1);
    EXPECT_EQ(dialog.InkMax, "90 90 90 95 Lock");
    EXPECT_TRUE(dialog.radioButton_11->isChecked());
    EXPECT_TRUE(dialog.radioButton->isChecked());
    EXPECT_FALSE(dialog.radioButton_4->isEnabled());
    EXPECT_EQ(dialog.spinBox->minimum(), 365);
    EXPECT_EQ(dialog.spinBox->maximum(), 395);
    EXPECT_TRUE(dialog.radioButton_2->isChecked());
    EXPECT_FALSE(dialog.spinBox_5->isEnabled());
    EXPECT_TRUE(dialog.radioButton_12->isChecked());
    EXPECT_EQ(dialog.lineEdit->text(), "/p/ref.icc");
    EXPECT_EQ(dialog.spinBox_15->value(), 40);

    // A change of a setting marks the list.
    dialog.spinBox_3->setValue(20);
    EXPECT_EQ(dialog.getPresetName(), "changed settings ...");
    EXPECT_TRUE(dialog.pushButton_2->isEnabled());
}

TEST_F(ProfilingJob, TheWidgetsFollowLoadedTexts)
{
    Orvik3Profiling dialog(nullptr, nullptr, 0);
    dialog.InkMax = "100 100 100 95 AutoCMY";
    dialog.InkTotal = "320 Reduce -30";
    dialog.BlackGeneration = "-2";
    dialog.PerceptualCompression = "Wrong 5";
    const int custom = dialog.comboBox_4->count() - 1;
    dialog.Illumination = "Lamp # " + QStringList(36, "1.000000").join(' ');
    dialog.DotLimitsHighlight = "1 2 3";
    dialog.updateUI();
    EXPECT_TRUE(dialog.radioButton_10->isChecked());
    EXPECT_TRUE(dialog.radioButton_4->isChecked());
    EXPECT_TRUE(dialog.checkBox->isChecked());
    EXPECT_EQ(dialog.spinBox_21->value(), 320);
    EXPECT_EQ(dialog.spinBox_16->value(), 30);
    EXPECT_EQ(dialog.spinBox_2->value(), 95);
    EXPECT_EQ(dialog.spinBox_5->value(), 50);
    EXPECT_EQ(dialog.comboBox_2->currentIndex(), 3);
    EXPECT_EQ(dialog.comboBox_4->currentIndex(), custom);
    EXPECT_EQ(dialog.comboBox_4->itemText(custom), "Lamp");
    EXPECT_EQ(dialog.spinBox_6->value(), 0); // three numbers change nothing

    // Back to a listed illuminant: the custom entry gets its name back.
    dialog.comboBox_4->setCurrentIndex(1);
    EXPECT_EQ(dialog.comboBox_4->itemText(custom), "Custom Illuminant");

    // 35 values fall back to the first entry.
    dialog.Illumination = "Lamp # " + QStringList(35, "1.000000").join(' ');
    dialog.updateUI();
    EXPECT_EQ(dialog.comboBox_4->currentIndex(), 0);
}

TEST_F(ProfilingJob, SavingPresetsKeepsReadOnlyOnesAndTheOrder)
{
    Orvik3Profiling dialog(nullptr, newJob({}, "Own"), 0);
    EXPECT_EQ(dialog.DoSavePreset("Coated", true), 2);
    EXPECT_EQ(dialog.DoSavePreset("Coated", false), 2);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Preset 'Coated' is set to read only and can not be changed.");

    dialog.spinBox_3->setValue(33);
    EXPECT_EQ(dialog.DoSavePreset("Mine", false), 1);
    EXPECT_EQ(dialog.DoSavePreset("Mine", true), 1);
    EXPECT_EQ(KvQtApp::mInstance->mPresetOrder[0], (QStringList{"Coated", "Own", "Mine"}));
    KvPresets& store = KvQtApp::mInstance->mPresets;
    EXPECT_EQ(store.GetPresetOption("Mine", "BlackStart", ""), "33");
    EXPECT_EQ(store.GetPresetOption("Mine", "ReadOnly", ""), "0");

    // Overwriting asks; cancel keeps the preset, skip is offered only for several presets.
    messages.clear();
    answer = 0;
    EXPECT_EQ(dialog.DoSavePreset("Mine", false), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, "Preset 'Mine' already exist. Overwrite preset?");
    EXPECT_TRUE(messages[0].cancel);
    EXPECT_FALSE(messages[0].skip);
    dialog.presetCount = 2;
    answer = 2;
    EXPECT_EQ(dialog.DoSavePreset("Mine", false), 2);
    EXPECT_TRUE(messages[1].skip);
}

TEST_F(ProfilingJob, SettingsTextRoundTripsThroughAProfileFile)
{
    Orvik3Profiling dialog(nullptr, newJob({}, "Coated"), 0);
    dialog.updateProfilerVars();
    dialog.saveProfileSettings();
    const QStringList lines = dialog.profileSettingsText.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(lines[0], "ColorSpace = 0");
    EXPECT_EQ(lines[1], "InkTotal = 395 Reduce -20");
    EXPECT_EQ(lines[7], "CompressionSrcProfile = ");
    EXPECT_EQ(lines[11],
              "Observer = 0"); // the preset's 10 degrees, without spectra to read it with
    EXPECT_TRUE(dialog.profileSettingsText.endsWith("DotLimitsShadow = 97 97 97 95 0\n"));

    EXPECT_EQ(Orvik3Profiling::findInInfoTagList({"inktotal = 300 = x", "InkTotal = 320"}, "InkTotal", "d"), "300 = x");
    EXPECT_EQ(Orvik3Profiling::findInInfoTagList({"InkTotal =  "}, "InkTotal", "d"), "d");
    EXPECT_EQ(Orvik3Profiling::findInInfoTagList({}, "InkTotal", "d"), "d");

    QByteArray file = profileWith("ColorSpace = 1\r\nInkTotal = 280\nBlackStart = 15\nObserver = x\n");
    const QString path = orviktest::writeFile(dir.filePath("settings.icc"), file);
    dialog.loadProfileSettings(path);
    // An observer that is no index of its box is named; without a factory preset of the
    // colour space the dialog keeps its own.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.endsWith("\nObserver = \"x\"")) << messages[0].text.toStdString();
    messages.clear();
    EXPECT_EQ(dialog.colorSpace, 1);
    EXPECT_EQ(dialog.InkTotal, "280");
    EXPECT_EQ(dialog.BlackStart, "15");
    EXPECT_EQ(dialog.observer, 1);
    EXPECT_EQ(dialog.spinBox_3->value(), 15);
    EXPECT_EQ(dialog.InkMax, "100 100 100 95 AutoCMY"); // missing keys keep their values

    // Too short, and a profile without the tag: one message each, nothing changed.
    dialog.loadProfileSettings(orviktest::writeFile(dir.filePath("short.icc"), file.left(143)));
    file.replace(128 + 4 + 12, 4, "zzzz");
    dialog.loadProfileSettings(orviktest::writeFile(dir.filePath("none.icc"), file));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].title, "Problem while importing settings");
    EXPECT_EQ(dialog.InkTotal, "280");

    // A profile above the limit of dropped files is refused with their message, unread
    // (its settings would otherwise be taken).
    file.replace(128 + 4 + 12, 4, "info");
    const QString big = orviktest::writeFile(dir.filePath("big.icc"), file.replace("InkTotal = 280", "InkTotal = 999"));
    ASSERT_TRUE(QFile::resize(big, 16 * 1024 * 1024 + 1));
    dialog.loadProfileSettings(big);
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].title, "Problem while importing settings");
    EXPECT_EQ(messages[2].text, "Ignored files (larger than 16 MB): \n" + big);
    EXPECT_EQ(dialog.InkTotal, "280");
}

// A profile's settings text is read by the table a preset file is read with: a value just
// outside the range its widget takes, or of the wrong form, is named in one message and the
// factory preset's value of the colour space is taken. A colour space the program does not
// have is named and the dialog's stays.
TEST_F(ProfilingJob, SettingsTextValuesOutsideTheirRangeTakeTheFactoryValue)
{
    const struct
    {
        const char* key;
        QByteArray outside, wrongForm;
        const char* factory;
    } cases[] = {
        {"InkTotal", "401", "viel", "330"},
        {"InkMax", "100 100 100 95 Lock 5", "100 100 100 AutoCMY", "100 100 100 90 AutoCMY"},
        {"BlackStart", "-1", "10%", "20"},
        {"BlackWidth", "101", "wide", "80"},
        {"BlackGeneration", "-0.98", "GCR", "-2"},
        {"PerceptualCompression", "Black 31", "Relative 5", "Standard 5 40"},
        {"BrightenerCorrection", "101", "1e", "20"},
        {"MeasurementCorrection", "6", "yes", "0"},
        {"Illumination", "D50 #1 2 3", "Sunny", "D65"},
        {"Observer", "2", "2deg", "0"},
        {"DotLimitsHighlight", "0 0 0 31 0", "0 0 0 0", "2 2 2 0 1"},
        {"DotLimitsShadow", "97 97 97 95 -1", "97,97,97,95,0", "98 98 98 96 0"},
    };
    KvPresets& store = KvQtApp::mInstance->mPresets;
    const auto factoryBefore = store.mFactoryValues;
    for (const auto& c : cases)
        store.mFactoryValues.insert(QStringLiteral("PresetsCMYK/") + c.key, QString(c.factory));
    Orvik3Profiling dialog(nullptr, newJob({}, "Coated"), 0);
    const auto value = [&dialog](const QString& key)
    {
        const std::pair<const char*, const QString*> members[] = {
            {"InkTotal", &dialog.InkTotal},
            {"InkMax", &dialog.InkMax},
            {"BlackStart", &dialog.BlackStart},
            {"BlackWidth", &dialog.BlackWidth},
            {"BlackGeneration", &dialog.BlackGeneration},
            {"PerceptualCompression", &dialog.PerceptualCompression},
            {"BrightenerCorrection", &dialog.BrightenerCorrection},
            {"MeasurementCorrection", &dialog.MeasurementCorrection},
            {"DotLimitsHighlight", &dialog.DotLimitsHighlight},
            {"DotLimitsShadow", &dialog.DotLimitsShadow},
        };
        for (const auto& [name, member] : members)
            if (key == QLatin1String(name)) return *member;
        // The dialog writes an illuminant of its list with its spectrum after a "#".
        if (key == QLatin1String("Illumination"))
            return dialog.Illumination.section(QLatin1Char('#'), 0, 0).trimmed();
        return QString::number(dialog.observer);
    };
    for (const auto& c : cases)
        for (const QByteArray& written : {c.outside, c.wrongForm})
        {
            SCOPED_TRACE(std::string(c.key) + " = " + written.toStdString());
            messages.clear();
            dialog.loadProfileSettings(orviktest::writeFile(
                dir.filePath("values.icc"),
                profileWith("ColorSpace = 0\n" + QByteArray(c.key) + " = " + written + "\n")));
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].title, "Values in profile settings");
            EXPECT_TRUE(
                messages[0].text.endsWith(QStringLiteral("\n%1 = \"%2\"").arg(c.key, written)))
                << messages[0].text.toStdString();
            EXPECT_EQ(value(c.key), c.factory);
            EXPECT_EQ(dialog.comboBox_5->currentIndex(), dialog.observer);
        }

    messages.clear();
    dialog.loadProfileSettings(
        orviktest::writeFile(dir.filePath("space.icc"), profileWith("ColorSpace = 3\n")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.endsWith("\nColorSpace = \"3\""))
        << messages[0].text.toStdString();
    EXPECT_EQ(dialog.colorSpace, 0);
    store.mFactoryValues = factoryBefore;
}

// Every value reads back from the profile as it was written: text beyond ASCII (the text is
// UTF-8), an "=" of its own, line ends, blanks at either end and braces. A text that is no
// valid UTF-8, written in Latin-1, reads as Latin-1.
TEST_F(ProfilingJob, SettingsTextKeepsEveryCharacterOfItsValues)
{
    Orvik3Profiling dialog(nullptr, newJob({}, "Coated"), 0);
    const QString values[] = {
        "/tmp/Quellé/Zeitungspapier ü.icc", "/tmp/src=a/f28.icc", "a = b = c", " lead", "trail\t", "two\nlines",
        "cr\r\nlf", "{7b} {41} {", "Lampe 東京 #0.5 1", "\u00a0nbsp\u3000", "",
    };
    for (const QString& value : values)
    {
        SCOPED_TRACE(value.toStdString());
        dialog.profileSettingsText.clear();
        dialog.saveProfileOption("Illumination", value);
        dialog.saveProfileOption("Observer", "1");
        EXPECT_EQ(dialog.profileSettingsText.count('\n'), 2);
        const QStringList lines = Orvik3Profiling::infoTagLines(profileWith(dialog.profileSettingsText.toUtf8()));
        EXPECT_EQ(Orvik3Profiling::findInInfoTagList(lines, "Illumination", "none"), value.isEmpty() ? "none" : value);
        EXPECT_EQ(Orvik3Profiling::findInInfoTagList(lines, "Observer", "none"), "1");
    }
    EXPECT_EQ(Orvik3Profiling::findInInfoTagList(
                  Orvik3Profiling::infoTagLines(profileWith("Illumination = Lampe gr\xfcn\n")), "Illumination", "none"),
              "Lampe grün");

    // Through the widgets and the engine: a gamut mapping onto a source profile in a folder
    // of non-ASCII letters and "=" is read back from the profile made, and the dialog finds it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Quellé/src=a")));
    const QString source = dir.filePath(QStringLiteral("Quellé/src=a/Zeitungspapier ü.icc"));
    ASSERT_TRUE(QFile::copy(QTestData("icc/Gray.icc"), source));
    dialog.radioButton_12->setChecked(true);
    dialog.lineEdit->setText(source);
    dialog.updateProfilerVars();
    EXPECT_EQ(dialog.SrcProfile, source);
    dialog.saveProfileSettings();
    dialog.updateProfiler(false);
    char info[KV_PROFILER_OPTION_BUFFER] = {};
    ASSERT_EQ(KvGetProfilerOption_f(dialog.profiler, "ProfileInfo", info), 0);
    EXPECT_EQ(QByteArray(info), dialog.profileSettingsText.toUtf8());
    Orvik3Profiling reader(nullptr, newJob({}, "Coated"), 0);
    reader.loadProfileSettings(orviktest::writeFile(dir.filePath("made.icc"), profileWith(info)));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(reader.SrcProfile, source);
    EXPECT_EQ(reader.lineEdit->text(), source);
    EXPECT_TRUE(reader.radioButton_12->isChecked());
    EXPECT_EQ(reader.missingSourceProfile(), "");
}

TEST_F(ProfilingJob, CreatedJobsCarryTheirDestinationDataAndOptions)
{
    qRegisterMetaType<ResultData*>();
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    const QString file = printerChart("press.txt");
    // A file the dialog ignores is none of the job's files.
    const QString note = orviktest::writeFile(dir.filePath("note.txt"), "no chart\n");
    ResultData* first = newJob({file, note}, "Coated");
    Orvik3Profiling dialog(nullptr, first, 0);
    QSignalSpy accepted(&dialog, &Orvik3Profiling::creationAccepted);
    QSignalSpy rejected(&dialog, &Orvik3Profiling::creationRejected);
    QSignalSpy next(&dialog, &Orvik3Profiling::createNewJob);
    void* profiler = dialog.profiler;

    dialog.pushButton->click();
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(rejected.size(), 0);
    EXPECT_EQ(first->destination, out.path() + "/press.icc");
    // The engine writes into the job's own folder; the batch copies the profile on.
    EXPECT_EQ(QFileInfo(first->specPath).absolutePath(), first->privateFolder);
    EXPECT_FALSE(first->adminCopy);
    EXPECT_EQ(first->profiler, profiler);
    EXPECT_NE(first->fileSpec, nullptr);
    EXPECT_EQ(first->profileName, "press.icc");
    EXPECT_EQ(first->presetName, "Coated");
    EXPECT_EQ(first->files, QStringList{file});
    char info[KV_PROFILER_OPTION_BUFFER] = {};
    ASSERT_EQ(KvGetProfilerOption_f(profiler, "ProfileInfo", info), 0);
    EXPECT_EQ(QString::fromUtf8(info), dialog.profileSettingsText);
    EXPECT_TRUE(dialog.profileSettingsText.startsWith("ColorSpace = 0\nInkTotal = 395 Reduce -20\n"));

    // The next record; the same name now collides with the queued job.
    dialog.jobs = {first};
    ResultData* second = newJob({}, QString());
    dialog.DoCreateNewJob(second);
    EXPECT_EQ(second->files, QStringList{file});
    EXPECT_NE(dialog.profiler, profiler);
    answer = 0;
    EXPECT_FALSE(dialog.createProfile("press.icc"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].title, "Overwrite warning");
    EXPECT_EQ(messages[0].text, "Profile already exists in job list as job number 1.\n\nOverwrite file?");
    EXPECT_EQ(rejected.size(), 1);
    first->removeMark = true; // a job about to be removed is no conflict
    EXPECT_TRUE(dialog.createProfile(""));
    EXPECT_EQ(second->destination, out.path() + "/untitled.icc");
    EXPECT_EQ(messages.size(), 1);
    KvFreeKvProfilerRef_f(profiler);

    // A custom folder left empty: an error, nothing queued (it is no folder of its own).
    settings->setValue("ICCSavePath", QString());
    ResultData* unset = newJob({}, QString());
    dialog.DoCreateNewJob(unset);
    EXPECT_FALSE(dialog.createProfile("x.icc"));
    EXPECT_EQ(messages.last().text, "No folder is chosen for saving profiles.\n\nPlease check your settings.");
    EXPECT_EQ(unset->fileSpec, nullptr);

    // A folder that does not exist: a warning, nothing queued.
    settings->setValue("ICCSavePath", out.path() + "/missing");
    ResultData* third = unset;
    EXPECT_FALSE(dialog.createProfile("x.icc"));
    EXPECT_EQ(messages.last().text, "The profile save directory does not exist!\n" + out.path() +
                                        "/missing\n\nPlease check your settings.");
    EXPECT_EQ(third->fileSpec, nullptr);
    // A path that names a file: it is there, but is no folder, and the warning says so.
    {
        QFile plain(out.path() + "/plain");
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    settings->setValue("ICCSavePath", out.path() + "/plain");
    EXPECT_FALSE(dialog.createProfile("x.icc"));
    EXPECT_EQ(messages.last().text, "The profile save directory is a file, not a folder:\n" +
                                        out.path() + "/plain\n\nPlease check your settings.");
    EXPECT_EQ(third->fileSpec, nullptr);

    // A folder that takes no file (even for the administrator): refused with the reason
    // before anything is calculated.
    settings->setValue("ICCSavePath", "/proc");
    EXPECT_FALSE(dialog.createProfile("x.icc"));
    EXPECT_EQ(messages.last().text,
              "Profiles cannot be saved in the profile save directory:\n/proc\n\nPlease check your settings.");
    EXPECT_EQ(third->fileSpec, nullptr);

    // The system folder: written through the temporary folder.
    settings->setValue("ICCSaveMode", 1);
    EXPECT_TRUE(dialog.createProfile("sys.icc"));
    const QString system = AppPath::inst_ ? AppPath::inst_->systemProfilesPath_ : QString();
    EXPECT_EQ(third->destination, system.isEmpty() || system.endsWith('/') ? system + "sys.icc" : system + "/sys.icc");
    // The engine writes into the job's own folder that only the user may enter.
    EXPECT_EQ(QFileInfo(third->specPath).fileName(), "sys.icc");
    EXPECT_EQ(QFileInfo(third->specPath).absolutePath(), third->privateFolder);
    EXPECT_TRUE(third->privateFolder.startsWith(QDir::tempPath() + "/"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(third->privateFolder).permissions() & others, QFileDevice::Permissions());
    EXPECT_TRUE(third->adminCopy);
    KvFreeKvProfilerRef_f(second->profiler);
    KvFreeKvProfilerRef_f(third->profiler);
}

TEST_F(ProfilingJob, TheEngineStoresTheSettingsTextInTheProfile)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    settings->setValue("ICCProfileSize", "0"); // the smallest grids
    // The first 300 patches of an IT8.7/3 chart keep the calculation short.
    QFile full(QTestData("cgats/it8_7_3_cmyk_lab.txt"));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = full.readAll().split('\n');
    QByteArray small;
    int patches = -1;
    for (const QByteArray& line : lines)
    {
        if (line.startsWith("NUMBER_OF_SETS"))
            small += "NUMBER_OF_SETS\t300\n";
        else if (patches < 0 || patches < 300 || line.startsWith("END_DATA"))
            small += line + '\n';
        if (line.startsWith("BEGIN_DATA") && !line.startsWith("BEGIN_DATA_FORMAT"))
            patches = 0;
        else if (patches >= 0)
            ++patches;
    }
    ResultData* job = newJob({orviktest::writeFile(dir.filePath("it873_part.txt"), small)}, "Coated");
    Orvik3Profiling dialog(nullptr, job, 0);
    ASSERT_FALSE(dialog.filesIncomplete);
    dialog.spinBox_3->setValue(12);
    ASSERT_TRUE(dialog.createProfile("engine.icc"));
    ASSERT_EQ(job->profiler, dialog.profiler);
    const long result = KvSaveProfile_f(job->profiler, job->fileSpec, nullptr, nullptr);
    char error[1024] = {};
    KvGetProfilerOption_f(nullptr, "LastErrorString", error);
    ASSERT_EQ(result, 0) << error;
    KvFreeKvProfilerRef_f(job->profiler);

    Orvik3Profiling reader(nullptr, newJob({}, "Own"), 0);
    reader.loadProfileSettings(job->specPath); // the batch would copy it on from here
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(reader.InkTotal, dialog.InkTotal);
    EXPECT_EQ(reader.InkTotal, "395 Reduce -20");
    EXPECT_EQ(reader.InkMax, "100 100 100 95 AutoCMY");
    EXPECT_EQ(reader.BlackStart, "12");
    EXPECT_EQ(reader.BlackGeneration, "-2.5");
    EXPECT_EQ(reader.PerceptualCompression, "Absolute 5");
    EXPECT_TRUE(reader.SrcProfile.isEmpty()); // rebuilt from the widgets: no reference profile
    // The preset asks for the 10 degree observer, which Lab measurements cannot take: the
    // profile is made, and said to be made, for the 2 degree one.
    EXPECT_EQ(dialog.observer, 1);
    EXPECT_EQ(reader.observer, 0);
    EXPECT_EQ(reader.Illumination, dialog.Illumination);
    EXPECT_EQ(reader.DotLimitsShadow, dialog.DotLimitsShadow);
    EXPECT_EQ(reader.spinBox_3->value(), 12);
}

TEST_F(ProfilingJob, NamesFromFilesNeverLeaveTheSaveFolder)
{
    const struct
    {
        const char* name;
        const char* safe;
    } cases[] = {
        {"..\\..\\..\\evil.icc", "______evil.icc"},
        {"../../x.icc", "____x.icc"},
        {"/etc/passwd", "_etc_passwd"},
        {".hidden.icc", "_hidden.icc"},
        {"a\tb\nc.icc", "a_b_c.icc"},
        {"M\xc3\xbcller Druck M\xc3\xa4rz.icc", "M\xc3\xbcller Druck M\xc3\xa4rz.icc"},
        {"\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1 \xe6\x9d\xb1\xe4\xba\xac.icc", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1 \xe6\x9d\xb1\xe4\xba\xac.icc"},
        {"a:b*c?.icc", "a_b_c_.icc"},
        {"x\xe2\x80\xaeyz.icc", "x_yz.icc"}, // a right-to-left override
        {"....", "_"},
        {"Proof.v2 final (2).icc", "Proof.v2 final (2).icc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Orvik3Profiling::safeFileName(QString::fromUtf8(c.name)), c.safe) << c.name;
    // A name longer than a file system takes (less the seven bytes of the new file a save
    // makes beside it) keeps its ending and whole characters.
    const QString longName = Orvik3Profiling::safeFileName(QString(200, QChar(0x00FC)) + ".icc");
    EXPECT_LE(longName.toUtf8().size(), 248);
    EXPECT_EQ(longName, QString(122, QChar(0x00FC)) + ".icc");

    // A real chart whose file name climbs out of its folder, saved to out/a/b/c.
    QTemporaryDir out;
    ASSERT_TRUE(QDir(out.path()).mkpath("a/b/c"));
    const QString folder = out.filePath("a/b/c");
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", folder);
    QFile fixture(QTestData("cgats/it8_7_3_cmyk_lab.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString chartFile = orviktest::writeFile(dir.filePath("..\\..\\..\\evil.ti3"), fixture.readAll());
    ResultData* job = newJob({chartFile}, "Coated");
    Orvik3Profiling dialog(nullptr, job, 0);
    ASSERT_FALSE(dialog.filesIncomplete) << "the chart is read";
    EXPECT_EQ(dialog.getProfileName(), "______evil.icc");
    dialog.pushButton->click();
    ASSERT_NE(job->fileSpec, nullptr) << (messages.isEmpty() ? QString() : messages.last().text).toStdString();
    EXPECT_EQ(job->destination, folder + "/______evil.icc");
    char written[1024] = {};
    KvFileSpec2FullName_f(job->fileSpec, written, sizeof written - 1);
    EXPECT_EQ(QString::fromLocal8Bit(written), job->privateFolder + "/______evil.icc")
        << "the engine writes into the job's own folder, the batch copies on";
    KvFreeKvProfilerRef_f(job->profiler);
}

TEST_F(ProfilingJob, TypedNamesKeepTheirDots)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    ResultData* job = newJob({printerChart("press.txt")}, "Coated");
    Orvik3Profiling dialog(nullptr, job, 0);
    const struct
    {
        const char* typed;
        const char* kept;
    } cases[] = {{"Proof.v2 final", "Proof.v2 final.icc"}, {"Proof.v2.icc", "Proof.v2.icc"}, {"Old.ICC", "Old.ICC"}};
    for (const auto& c : cases)
    {
        dialog.lineEdit_2->setText(c.typed);
        dialog.completeProfileName();
        EXPECT_EQ(dialog.getProfileName(), c.kept);
    }
    // Create: the job and its file keep the typed name.
    dialog.lineEdit_2->setText("Proof.v2 final");
    dialog.pushButton->click();
    ASSERT_NE(job->profiler, nullptr);
    EXPECT_EQ(job->profileName, "Proof.v2 final.icc");
    EXPECT_EQ(job->destination, out.filePath("Proof.v2 final.icc"));
    KvFreeKvProfilerRef_f(job->profiler);
}

// A file named by blanks or dots alone names no profile: the preset's name stands in, on
// opening and after a drop, and blanks and dots at a name's end never reach the file.
TEST_F(ProfilingJob, FileNamesOfBlanksOrDotsNameNoProfile)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    const struct
    {
        const char* file;
        const char* profile;
    } cases[] = {
        {" .ti3", "Coated.icc"},        {"   .txt", "Coated.icc"},    {".ti3", "Coated.icc"},
        {"..ti3", "Coated.icc"},        {"....ti3", "Coated.icc"},    {". . .ti3", "Coated.icc"},
        {".hidden.ti3", "_hidden.icc"}, {" press .ti3", "press.icc"}, {"press..ti3", "press.icc"},
        {"press. .ti3", "press.icc"},   {"\u3164.ti3", "Coated.icc"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // Each file in a folder of its own: ".ti3" and "..ti3" are names of their own.
        const QString folder = QString("odd%1").arg(n++);
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const QString file = printerChart(folder + "/" + c.file);
        ResultData* opened = newJob({file}, "Coated");
        Orvik3Profiling dialog(nullptr, opened, 0);
        EXPECT_FALSE(dialog.filesIncomplete) << c.file;
        EXPECT_EQ(dialog.getProfileName(), c.profile) << c.file;
        // Dropped on an empty dialog.
        Orvik3Profiling dropped(nullptr, newJob({}, "Coated"), 0);
        dropped.DoSetReferenceFile({file});
        EXPECT_EQ(dropped.getProfileName(), c.profile) << c.file;
    }
    // The job and its file: a typed or given name of blanks (invisible characters among
    // them) is no name either; a name cut to the file system's length (less the seven bytes
    // of the new file a save makes beside it) leaves no blank or dot before its ending, and
    // one ending in dots gets its ending once.
    const QString a244(244, QLatin1Char('a'));
    const struct
    {
        QString name, file;
    } given[] = {
        {" . .icc", "untitled.icc"},
        {QString::fromUtf8("\u200B"), "untitled.icc"},
        // The Hangul filler, the grapheme joiner and the braille blank show nothing, as in a
        // preset's name; around a letter they go at the ends.
        {QString::fromUtf8("\u3164"), "untitled.icc"},
        {QString::fromUtf8("\u034F\u034F.icc"), "untitled.icc"},
        {QString::fromUtf8("\u2800"), "untitled.icc"},
        {QString::fromUtf8("\u2800x\u3164.icc"), "x.icc"},
        {QString::fromUtf8(" \u200B\u2060 . "), "untitled.icc"},
        {"x.icc.", "x.icc"},
        {"x.ICC. .", "x.ICC"},
        {a244 + " b", a244 + ".icc"},
        {a244 + ".b", a244 + ".icc"},
        {QString(251, QLatin1Char('a')), a244 + ".icc"},
    };
    for (const auto& g : given)
    {
        ResultData* job = newJob({printerChart("press.txt")}, "Coated");
        Orvik3Profiling dialog(nullptr, job, 0);
        ASSERT_TRUE(dialog.createProfile(g.name)) << g.name.toStdString();
        EXPECT_EQ(job->destination, out.filePath(g.file)) << g.name.toStdString();
        EXPECT_EQ(job->profileName, g.file) << "the row names the file written";
        KvFreeKvProfilerRef_f(job->profiler);
    }
}

TEST_F(ProfilingJob, RefusedDataAreShownAndTheDialogStaysOpen)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    const struct
    {
        QString file;
        const char* reason;
    } cases[] = {
        // The paper and each ink's solid: a chart the data check takes, of too few patches.
        {printerChart("five.txt", true), "Too few patches: 5 usable, at least 16 are needed."},
    };
    for (const auto& c : cases)
    {
        ResultData* job = newJob({c.file}, "Coated");
        auto* dialog = new Orvik3Profiling(nullptr, job, 0);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<Orvik3Profiling> alive(dialog);
        QSignalSpy accepted(dialog, &Orvik3Profiling::creationAccepted);
        QSignalSpy run(dialog, &Orvik3Profiling::startBatch);
        dialog->show();
        ASSERT_TRUE(dialog->pushButton_4->isEnabled()) << c.reason;
        messages.clear();
        dialog->pushButton_4->click(); // create and run
        ASSERT_EQ(messages.size(), 1) << c.reason;
        EXPECT_EQ(messages[0].title, "Error");
        EXPECT_EQ(messages[0].text, "No profile can be made from " + QFileInfo(c.file).fileName() + ":\n" + c.reason);
        EXPECT_EQ(accepted.size(), 0);
        EXPECT_EQ(run.size(), 0) << "nothing is queued, nothing runs";
        EXPECT_EQ(job->fileSpec, nullptr);
        ASSERT_FALSE(alive.isNull());
        EXPECT_TRUE(dialog->isVisible()) << "the user can mend the files";
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Files that are all ignored (the batch asks for the job without the dialog's button):
    // the refusal names them and says why, in the dialog's words.
    QByteArray chart;
    {
        QFile whole(printerChart("whole.txt"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        chart = whole.readAll();
    }
    const struct
    {
        QString file;
        const char* reason;
    } ignored[] = {
        {orviktest::writeFile(dir.filePath("notes.txt"), "no chart\n"),
         "Ignored files (not a measurement file: no field of device values or measurements in it): "
         "notes.txt"},
        {orviktest::writeFile(dir.filePath("cut.txt"),
                              chart.left(chart.lastIndexOf("\nEND_DATA") - 2)),
         "Ignored files (cut off in the middle of a patch): cut.txt"},
    };
    for (const auto& c : ignored)
    {
        ResultData* job = newJob({c.file}, "Coated");
        Orvik3Profiling dialog(nullptr, job, 0);
        QSignalSpy accepted(&dialog, &Orvik3Profiling::creationAccepted);
        messages.clear();
        EXPECT_FALSE(dialog.createProfile("x.icc"));
        ASSERT_EQ(messages.size(), 1) << c.reason;
        EXPECT_EQ(messages[0].text,
                  "No profile can be made from " + QFileInfo(c.file).fileName() + ":\n" + c.reason);
        EXPECT_EQ(accepted.size(), 0);
        EXPECT_EQ(job->fileSpec, nullptr);
    }
}

// Data the engine refuses are refused when the files are read, in the engine's own words
// (or naming the unmeasured patch): the reason stands in the dialog and Create stays
// disabled; Create called all the same shows the same words, never an error's number.
TEST_F(ProfilingJob, EngineRefusalsAreShownBeforeCreate)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    // 20 CMYK patches over the paper; one value changed by `change`.
    auto file = [&](const QString& name, const std::function<void(int, QList<QByteArray>&)>& change)
    {
        QByteArray text = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B\n"
                          "END_DATA_FORMAT\nNUMBER_OF_SETS 20\nBEGIN_DATA\n";
        for (int i = 0; i < 20; ++i)
        {
            QList<QByteArray> row{QByteArray::number(i + 1), QByteArray::number(5 * i), "0", "0", "0",
                                  QByteArray::number(90 - i), "0", "0"};
            change(i, row);
            text += row.join('\t') + "\n";
        }
        return orviktest::writeFile(dir.filePath(name), text + "END_DATA\n");
    };
    const struct
    {
        QString file;
        QString reason;
    } cases[] = {
        {file("range.txt", [](int i, QList<QByteArray>& row) { if (i == 1) row[1] = "125"; }),
         "profiler data: device set: patch 2, field CMYK_C: 125 is not within 0 to 100 of 'CMYK'"},
        {file("nopaper.txt", [](int i, QList<QByteArray>& row) { if (i == 0) row[2] = "1"; }),
         "profiler data: device set: none of its 20 patches is the paper (no ink in every channel), which the step "
         "relies on"},
        {file("nan.txt", [](int i, QList<QByteArray>& row) { if (i == 3 || i == 11) row[5] = "nan"; }),
         "Patch 4 of nan.txt has no readable measurement (field LAB_L): every patch needs its device values and its "
         "measurement."},
        {file("nandevice.txt", [](int i, QList<QByteArray>& row) { if (i == 6) row[4] = "-"; }),
         "Patch 7 of nandevice.txt has no readable device value (field CMYK_K): every patch needs its device values "
         "and its measurement."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        ResultData* job = newJob({c.file}, "Coated");
        Orvik3Profiling dialog(nullptr, job, 0);
        dialog.show();
        dialog.comboBox_5->setCurrentIndex(
            0); // the preset's 10 degree observer has a note of its own
        EXPECT_FALSE(dialog.filesIncomplete);
        EXPECT_TRUE(dialog.reasonLabel->isVisible());
        EXPECT_EQ(dialog.reasonLabel->text(), "No profile can be made from these files: " + c.reason);
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_FALSE(dialog.pushButton_4->isEnabled());
        dialog.lineEdit_2->setText("typed.icc"); // a name does not enable Create
        EXPECT_FALSE(dialog.pushButton->isEnabled());
        EXPECT_FALSE(dialog.pushButton_4->isEnabled());
        messages.clear();
        EXPECT_FALSE(dialog.createProfile("forced.icc"));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, "No profile can be made from " + QFileInfo(c.file).fileName() + ":\n" + c.reason);
        EXPECT_EQ(job->fileSpec, nullptr);
    }
    // A good chart is not held back by the check.
    Orvik3Profiling good(nullptr, newJob({printerChart("good.txt")}, "Coated"), 0);
    EXPECT_EQ(good.reasonLabel->text(),
              "The 10° observer needs spectral measurements; these files hold Lab only: "
              "the profile is made for the 2° observer."); // the preset's observer
    EXPECT_TRUE(good.pushButton->isEnabled());
}

// Files that do not state their scale: XYZ on the scale 0 to 1 is read on it, ink values
// that all lie between 0 and 1 as fractions, each said in the dialog; the doubt goes with
// the job to the grade gate.
TEST_F(ProfilingJob, ScaleDoubtsAreShownAndKeptWithTheJob)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    auto write = [&](const QString& name, const QByteArray& measureFields, bool fraction, bool xyz)
    {
        QByteArray text = "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t" + measureFields +
                          "\nEND_DATA_FORMAT\nNUMBER_OF_SETS 36\nBEGIN_DATA\n";
        for (int i = 0; i < 20; ++i)
        {
            const double ink = fraction ? i / 20.0 : 5.0 * i;
            // The D50 white scaled down: L* 99 - 3i (a paper of L* 100 would look relative).
            const double y = std::pow((99.0 - 3 * i + 16) / 116, 3);
            const QByteArray measured = xyz ? QByteArray::number(0.9642 * y, 'f', 6) + "\t" + QByteArray::number(y, 'f', 6)
                                                  + "\t" + QByteArray::number(0.8249 * y, 'f', 6)
                                            : QByteArray::number(99 - 3 * i) + "\t0\t0";
            text += QByteArray::number(i + 1) + "\t" + QByteArray::number(ink) + "\t0\t0\t0\t" + measured + "\n";
        }
        // Cyan has its ramp; magenta, yellow and black theirs from the characterising patches
        // (16), on the file's scales.
        for (const QStringList& row : orviktest::characterisingRows(
                 {"SAMPLE_ID", "CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "XYZ_X", "XYZ_Y", "XYZ_Z", "LAB_L", "LAB_A", "LAB_B"},
                 21, false, 95.0, 1.0, "MYK"))
        {
            QStringList cells{row[0]};
            for (int c = 1; c <= 4; ++c)
                cells << QString::number(fraction ? row[c].toDouble() / 100 : row[c].toDouble());
            if (xyz)
                for (int c = 5; c <= 7; ++c)
                    cells << QString::number(row[c].toDouble() / 100, 'f', 6);
            else
                cells << row.mid(8);
            text += cells.join('\t').toUtf8() + "\n";
        }
        return orviktest::writeFile(dir.filePath(name), text + "END_DATA\n");
    };
    const struct
    {
        QString file;
        QString doubt;
        double secondL;
    } cases[] = {
        {write("xyz.txt", "XYZ_X\tXYZ_Y\tXYZ_Z", false, true),
         "XYZ values all 2 or below, read on the scale 0 to 1 (Y 1 is white): xyz.txt", 96.0},
        {write("fraction.txt", "LAB_L\tLAB_A\tLAB_B", true, false),
         "CMYK values all between 0 and 1, read as fractions (1 for 100 %): fraction.txt", 96.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file.toStdString());
        ResultData* job = newJob({c.file}, "Coated");
        Orvik3Profiling dialog(nullptr, job, 0);
        dialog.show();
        dialog.comboBox_5->setCurrentIndex(
            0); // the preset's 10 degree observer has a note of its own
        EXPECT_EQ(dialog.reasonLabel->text(), c.doubt);
        EXPECT_TRUE(dialog.pushButton->isEnabled());
        KvVectorDataSet device{}, measured{};
        ASSERT_EQ(dialog.initDataSets(&device, &measured), 36);
        double lab[3] = {};
        ASSERT_EQ(measured.callback(1, lab, measured.user), 0u);
        EXPECT_NEAR(lab[0], c.secondL, 0.01);
        dialog.deleteDataSets();
        ASSERT_TRUE(dialog.createProfile("doubted.icc"));
        EXPECT_EQ(job->readingDoubts, c.doubt);
        KvFreeKvProfilerRef_f(job->profiler);
    }
}

// A custom illuminant is taken only from a spectrum a light can have: a negative, huge or
// all-zero first patch is refused at the import, with the reason, instead of reaching the
// engine as "-inf" later.
TEST(CustomIlluminant, OnlyASpectrumOfLightIsTaken)
{
    ASSERT_TRUE(initProfiler(EnginePath()));
    QFile source(QTestData("cgats/bom_spectral_nm380.txt"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = source.readAll().split('\n');
    const qsizetype firstRow = lines.indexOf(QByteArray("BEGIN_DATA")) + 1;
    ASSERT_GT(firstRow, 0);
    QTemporaryDir dir;
    // The file with the first patch's values replaced (none kept: as read).
    auto withFirst = [&](const char* name, std::function<QByteArray(int)> value) {
        QList<QByteArray> copy = lines;
        if (value)
        {
            QByteArray row = "1";
            for (int i = 0; i < 36; ++i)
                row += '\t' + value(i);
            copy[firstRow] = row;
        }
        return orviktest::writeFile(dir.filePath(name), copy.join('\n'));
    };
    QString problem;
    // A gently rising light (the file's own first spectrum is a reflectance, whose colour no
    // white has: the engine refuses it as a light).
    const QString good = Orvik3Profiling::illuminantValues(
        withFirst("good.txt", [](int i) { return QByteArray::number(50 + i); }), &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QStringList values = good.split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(values.size(), 36);
    EXPECT_EQ(values.first(), "50.000000");
    EXPECT_EQ(values.last(), "85.000000");

    const QString negative = QStringLiteral("The spectrum holds a value that is negative or no finite number.");
    const struct
    {
        const char* name;
        std::function<QByteArray(int)> value;
        QString reason;
    } refused[] = {
        {"tiny.txt", [](int i) { return QByteArray(i == 7 ? "-1e300" : "50"); }, negative},
        {"all-tiny.txt", [](int) { return QByteArray("-1e300"); }, negative},
        {"huge.txt", [](int i) { return QByteArray(i == 0 ? "1e300" : "50"); }, negative},
        {"minus.txt", [](int i) { return QByteArray(i == 35 ? "-0.5" : "50"); }, negative},
        {"dark.txt", [](int) { return QByteArray("0"); },
         QStringLiteral("The spectrum is zero at every wavelength.")},
        // A lamp the engine cannot compute with (a relative power of 3000 at every band) is
        // refused here, as at a preset's import, not only in the batch.
        {"bright.txt", [](int) { return QByteArray("3000"); },
         QStringLiteral("The profiler does not take this spectrum as a light: KvSetProfilerOption: "
                        "DstIllumination: E_380: 3000 is not within 0 to 2000 of 'Emission'")},
        // The file's reflectance, whose colour no white has: the engine's words name it
        // with its values (checked below by their beginning and end).
        {"reflectance.txt", nullptr, QString()},
    };
    for (const auto& c : refused)
    {
        problem.clear();
        EXPECT_TRUE(Orvik3Profiling::illuminantValues(withFirst(c.name, c.value), &problem).isEmpty()) << c.name;
        if (c.reason.isEmpty())
        {
            EXPECT_TRUE(problem.startsWith("The profiler does not take this spectrum as a light: DstIllumination: "
                                           "\"45.000000 52.946800"))
                << problem.toStdString();
            EXPECT_NE(problem.indexOf("is not a light"), -1) << problem.toStdString();
        }
        else
            EXPECT_EQ(problem, c.reason) << c.name;
    }
    const QString lab = orviktest::writeFile(dir.filePath("lab.txt"),
                                             "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\n"
                                             "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 50 0 0\nEND_DATA\n");
    EXPECT_TRUE(Orvik3Profiling::illuminantValues(lab, &problem).isEmpty());
    EXPECT_EQ(problem, "The file holds no spectrum.");
}

// The spectrum of a lamp is emission: a file that names its bands so (E_380 ...) or says
// so in its header gives the custom illuminant, as the file holds it.
TEST(CustomIlluminant, EmissionBandsAreTheLampsSpectrum)
{
    QTemporaryDir dir;
    for (const auto& [name, header, prefix] : {std::tuple{"e.txt", "", "E_"},
                                               std::tuple{"emissive.txt", "ILLUMINATION_NAME \"Emission\"\n", "SPEC_"}})
    {
        SCOPED_TRACE(name);
        QByteArray names = "SAMPLE_ID", row = "1";
        for (int nm = 380; nm <= 730; nm += 10)
        {
            names += ' ' + QByteArray(prefix) + QByteArray::number(nm);
            row += ' ' + QByteArray::number(20 + (nm - 380) / 5);
        }
        const QString file = orviktest::writeFile(dir.filePath(name), "CGATS.17\n" + QByteArray(header) +
                                                                          "NUMBER_OF_SETS 1\nBEGIN_DATA_FORMAT\n" + names +
                                                                          "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row +
                                                                          "\nEND_DATA\n");
        QString problem;
        const QStringList values = Orvik3Profiling::illuminantValues(file, &problem).split(' ', Qt::SkipEmptyParts);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        ASSERT_EQ(values.size(), 36);
        EXPECT_EQ(values.first(), "20.000000");
        EXPECT_EQ(values.last(), "90.000000");
    }
}

// Files that take more than a moment are read, checked (kinds, scales, papers, the
// engine's check of the data) and turned into the job's data sets on a worker: no patch
// of them is walked on the window's thread, neither at the drop nor at Create. A file
// dropped while the check runs is taken in after it, as during a reading.
TEST_F(ProfilingJob, LargeDropsAreCheckedAndPreparedOffTheWindowsThread)
{
    QTemporaryDir out;
    settings->setValue("ICCSaveMode", 2);
    settings->setValue("ICCSavePath", out.path());
    // Measurements of one chart on one press, with notes in their data blocks that make
    // them large together.
    QFile it8(QTestData("cgats/it8_7_3_cmyk_lab.txt"));
    ASSERT_TRUE(it8.open(QIODevice::ReadOnly));
    const QByteArray chart = it8.readAll();
    const QByteArray note = "# measured on press 1, sheet 12, zone 4\n";
    QStringList files;
    for (int sheet = 0; sheet < 4; ++sheet)
        files << orviktest::writeFile(
            dir.filePath(QStringLiteral("sheet%1.txt").arg(sheet)),
            QByteArray(chart).replace("BEGIN_DATA\n", "BEGIN_DATA\n" + note.repeated(sheet < 3 ? 10000 : 30000)));
    ASSERT_FALSE(Orvik3Profiling::heavyFiles({files[0]}));
    ASSERT_TRUE(Orvik3Profiling::heavyFiles(files.mid(0, 3)));

    const unsigned walks = CgatsFile::patchWalks, walksOnWindow = CgatsFile::patchWalksOnMainThread;
    ResultData* job = newJob(files.mid(0, 3), "Coated");
    auto* dialog = new Orvik3Profiling(nullptr, job, 0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<Orvik3Profiling> alive(dialog);
    ASSERT_FALSE(dialog->filesIncomplete);
    // Nothing to doubt in the files; the preset's 10 degree observer cannot apply to Lab.
    EXPECT_EQ(dialog->reasonLabel->text(),
              "The 10° observer needs spectral measurements; these files hold Lab only: "
              "the profile is made for the 2° observer.");
    EXPECT_GT(CgatsFile::patchWalks - walks, 0u);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);

    // A drop while the files are checked waits for the check's end.
    QMetaObject::invokeMethod(
        dialog, [&] { dialog->DoSetReferenceFile({files[3]}); }, Qt::QueuedConnection);
    dialog->DoSetReferenceFile({files[2]});
    EXPECT_FALSE(dialog->isReading());
    EXPECT_EQ(dialog->inputFiles, files);
    EXPECT_FALSE(dialog->filesIncomplete);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);

    ASSERT_TRUE(dialog->pushButton->isEnabled());
    QSignalSpy accepted(dialog, &Orvik3Profiling::creationAccepted);
    // A close asked for while the job's data are made waits for their end.
    QMetaObject::invokeMethod(
        dialog, [dialog] { dialog->close(); }, Qt::QueuedConnection);
    ASSERT_TRUE(dialog->createProfile("large.icc"));
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(job->profiler, dialog->profiler);
    EXPECT_EQ(CgatsFile::patchWalksOnMainThread - walksOnWindow, 0u);
    KvFreeKvProfilerRef_f(job->profiler);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

} // namespace file_ProfilingJobTest
