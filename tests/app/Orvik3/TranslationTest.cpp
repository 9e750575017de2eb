// The program's translations: the English files translate every source text (placeholders
// and the blanks at the ends kept, since several texts are joined), and with English
// active the profiling dialog, the save-preset form and the preset editor speak English.
#include "DropLabel.h"
#include "KvPresets.h"
#include "KvProfilerBinding.h"
#include "Orvik3Presets.h"
#include "Orvik3Profiling.h"
#include "Orvik3SavePreset.h"
#include "OrvikStartup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include "support/TestPathsQt.h"

namespace file_TranslationTest
{

namespace
{

// Ends with a slash because the file names are appended to it directly.
const std::string kTranslations = TestData("../../app/Orvik3/translations/");

// One message of a .ts file. The type is the attribute of its translation element, such as
// "unfinished", and is empty for a finished entry.
struct Entry
{
    QString context, source, translation, type;
};

// The messages of a .ts file in file order.
QList<Entry> readTs(const QString& path, QString* error)
{
    QList<Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *error = QStringLiteral("cannot open ") + path;
        return entries;
    }
    // The file is read in one pass. A name element sets the context for the messages that follow
    // it, a message element appends an entry with that context, and source and translation fill
    // the entry appended last.
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            entries.append({context, {}, {}, {}});
        else if (xml.name() == QLatin1String("source") && !entries.isEmpty())
            entries.last().source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && !entries.isEmpty())
        {
            // The attributes have to be taken first: readElementText moves the reader on to the
            // end tag, where they are gone.
            entries.last().type = xml.attributes().value(QLatin1String("type")).toString();
            entries.last().translation = xml.readElementText();
        }
    }
    // The error text is written on failure only, so the caller can pass an empty string and test
    // whether it is still empty. The entries read before the error are returned as well.
    if (xml.hasError()) *error = xml.errorString();
    return entries;
}

// The placeholders of a text ("%1", "%2", ...), sorted.
std::string placeholders(const QString& text)
{
    // Takes all the digits after the sign, so "%12" is one placeholder and not "%1" followed by a
    // 2.
    static const QRegularExpression marker(QStringLiteral("%\\d+"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorting lets a translation change the word order: "%2 of %1" and "%1: %2" both give "%1 %2".
    // Repeated placeholders stay in the list, so using one twice where the source has it once is a
    // difference.
    found.sort();
    return found.join(QLatin1Char(' ')).toStdString();
}

// The white space at the start and at the end of a text.
QString leadingSpace(const QString& text)
{
    // The size check comes first, so an empty text is never indexed. A text of nothing but blanks
    // is returned whole.
    qsizetype n = 0;
    while (n < text.size() && text.at(n).isSpace())
        ++n;
    return text.left(n);
}
QString trailingSpace(const QString& text)
{
    // Counts backwards from the last character: "Name:  " gives n = 2 and returns the two blanks.
    qsizetype n = 0;
    while (n < text.size() && text.at(text.size() - 1 - n).isSpace())
        ++n;
    return text.right(n);
}

// More than one colour.
bool notBlank(const QImage& image)
{
    // Compares with the top left pixel. An image without pixels runs through no loop and counts as
    // blank.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    return false;
}

// Shows the widget and writes its picture to the screenshot folder, for a look at how the
// English texts fit.
void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(TestShotsDir());
    widget.show();
    // Lets the events caused by showing the widget be handled before its picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    // A blank picture is reported without ending the function, so the file is still written and
    // can be looked at.
    EXPECT_TRUE(notBlank(shot)) << name.toStdString();
    EXPECT_TRUE(shot.save(QString(TestShotsDir()) + "/" + name));
}

// Records each text of the program's own contexts that the program's translator leaves
// untranslated; installed last, so it is asked first.
class MissingTextProbe : public QTranslator
{
public:
    // Keeps the pointer without owning it, so the translator has to live as long as lookups can
    // reach the probe.
    explicit MissingTextProbe(const QTranslator* own) : own_(own) {}

    // Returns a null string for every text, which makes Qt go on to the translator installed
    // before this one. The probe thus listens to each lookup without changing what the program
    // shows. An empty source is passed over, as there is nothing to translate.
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override
    {
        // Qt's own contexts start with "Q" (the program's two QObject texts are shown
        // only when start-up fails).
        if (context && source && *source && context[0] != 'Q' &&
            own_->translate(context, source, disambiguation, n).isEmpty())
            missing.insert(QString::fromUtf8(context) + QStringLiteral(": ") +
                           QString::fromUtf8(source));
        return {};
    }
    // A QTranslator that has loaded no file reports itself empty. The probe loads none, so it has
    // to say otherwise for Qt to treat its installation as that of a working translator.
    bool isEmpty() const override { return false; }

    // Mutable because translate() is const. Being a set, it holds a text once however often the
    // text is looked up.
    mutable QSet<QString> missing;

private:
    const QTranslator* own_;
};

// The program's English translators as start-up installs them, and the probe above them.
class EnglishProgram : public testing::Test
{
protected:
    void SetUp() override { install(QStringLiteral("en")); }
    // The assertions leave only this function, but a fatal failure during SetUp keeps the test
    // body from running, so missing() is not reached with a null probe. TearDown still runs and
    // has to cope with pointers that were never set.
    void install(const QString& code)
    {
        ASSERT_TRUE(initProfiler(EnginePath()));
        // Fills the three translator pointers, which the fixture then owns and deletes in
        // TearDown.
        installTranslators(QCoreApplication::instance(), code, QString(StageResourcesDir()), &qt, &own,
                           &framework);
        // Has to stand before the next check, which uses the pointer.
        ASSERT_NE(own, nullptr);
        ASSERT_FALSE(own->isEmpty()) << "Orvik_" << code.toStdString() << ".qm missing in " << StageResourcesDir();
        probe = new MissingTextProbe(own);
        QCoreApplication::installTranslator(probe);
    }
    void TearDown() override
    {
        // The probe goes first because it points to own. The cast gives the braced list one
        // element type, QTranslator*, which the loop needs since the probe has a class of its own.
        for (QTranslator* t : {static_cast<QTranslator*>(probe), own, framework, qt})
        {
            // Pointers left null by a failed SetUp are skipped here, and deleting a null pointer
            // does nothing.
            if (t) QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    QStringList missing() const
    {
        // The order of a QSet can differ from run to run; sorting keeps the failure text the same
        // for the same missing texts.
        QStringList list(probe->missing.begin(), probe->missing.end());
        list.sort();
        return list;
    }

    QTranslator* qt = nullptr;
    QTranslator* own = nullptr;
    QTranslator* framework = nullptr;
    MissingTextProbe* probe = nullptr;
};

// The same with the program's German translators.
class GermanProgram : public EnglishProgram
{
protected:
    // Calls install() itself and not the base SetUp, which would install the English translators
    // as well and overwrite the pointers to them.
    void SetUp() override { install(QStringLiteral("de")); }
};

} // namespace

// Works on the .ts sources and not on compiled translations, so it needs neither the fixture nor
// an installed translator.
TEST(Translations, EveryEntryIsFinishedAndKeepsPlaceholdersAndEdgeBlanks)
{
    for (const char* language : {"en", "de"})
    {
        const QString path =
            QString::fromStdString(kTranslations) + QStringLiteral("Orvik_%1.ts").arg(language);
        QString error;
        const QList<Entry> entries = readTs(path, &error);
        ASSERT_TRUE(error.isEmpty()) << language << ": " << error.toStdString();
        // Guards against an empty pass: if the reader found no messages, the loop below would
        // check nothing and the test would succeed.
        ASSERT_GT(entries.size(), 250) << language;
        QSet<QString> contexts, seen;
        for (const Entry& e : entries)
        {
            const std::string where = std::string(language) + " " + e.context.toStdString() +
                                      ": \"" + e.source.toStdString() + "\"";
            contexts.insert(e.context);
            // The zero character keeps context and source apart: without it "ab" with "c" and "a"
            // with "bc" would make the same key. The same source under two contexts is no
            // duplicate.
            EXPECT_FALSE(seen.contains(e.context + QChar(0) + e.source)) << where << " twice";
            seen.insert(e.context + QChar(0) + e.source);
            // Qt marks entries still to be done, or no longer found in the source code, with a
            // type such as "unfinished" or "vanished". A finished entry has none.
            EXPECT_TRUE(e.type.isEmpty()) << where << " is " << e.type.toStdString();
            EXPECT_FALSE(e.translation.isEmpty()) << where << " untranslated";
            EXPECT_EQ(placeholders(e.translation), placeholders(e.source)) << where;
            EXPECT_EQ(leadingSpace(e.translation).toStdString(),
                      leadingSpace(e.source).toStdString())
                << where;
            EXPECT_EQ(trailingSpace(e.translation).toStdString(),
                      trailingSpace(e.source).toStdString())
                << where;
        }
        // Lookups go by context name, so a class whose context is absent here would show its
        // source texts, even if every entry in the file were in order.
        for (const char* context :
             {"ProfilingForm", "SavePresetDialog", "Orvik3Profiling", "Orvik3Presets",
              "EditPresetDialog", "Orvik3EditPreset", "MainWindow", "PreferencesDialog"})
            EXPECT_TRUE(contexts.contains(QLatin1String(context)))
                << language << " lacks " << context;
    }
}

TEST_F(EnglishProgram, ProfilingDialogAndSavePresetFormSpeakEnglish)
{
    {
        // Each form has a block of its own and is destroyed before the next one is built. The
        // check for missing texts at the end covers both.
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        // The form's texts.
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Create profile");
        EXPECT_EQ(dialog.pushButton_4->text().toStdString(), "Create profile");
        EXPECT_EQ(dialog.label->text().toStdString(), "Measurement file(s):");
        EXPECT_EQ(dialog.label_4->text().toStdString(), "Profile name:");
        EXPECT_EQ(dialog.label_27->text().toStdString(), "Internal profile name:");
        EXPECT_EQ(dialog.label_5->text().toStdString(), "Preset:");
        EXPECT_EQ(dialog.pushButton->text().toStdString(), "Add job to list");
        EXPECT_EQ(dialog.pushButton_3->text().toStdString(), "Close");
        EXPECT_EQ(dialog.pushButton_2->text().toStdString(), "Save as ...");
        EXPECT_EQ(dialog.radioButton_4->toolTip().toStdString(),
                  "Total ink coverage chosen automatically, up to an upper limit");
        // Texts the dialog builds: the drop target's hint, the custom illuminant entry and
        // the profile name of an empty file list.
        EXPECT_EQ(dialog.dropTarget->toolTip().toStdString(),
                  "Please drag and drop valid reference and measurement files onto the target.");
        // Addressed from the end of the list, so the check does not depend on how many illuminants
        // come before it.
        EXPECT_EQ(dialog.comboBox_4->itemText(dialog.comboBox_4->count() - 1).toStdString(),
                  "Custom illuminant");
        EXPECT_EQ(dialog.lineEdit_2->text().toStdString(), "No data.icc");
        shoot(dialog, QStringLiteral("ProfilingDialogEnglish.png"));
    }
    {
        Orvik3SavePreset save(0);
        EXPECT_EQ(save.windowTitle().toStdString(), "Save as");
        EXPECT_EQ(save.label->text().toStdString(), "Please enter a name for the preset:");
        EXPECT_EQ(save.lineEdit->text().toStdString(), "Custom...");
        EXPECT_EQ(save.pushButton->text().toStdString(), "Cancel");
        EXPECT_EQ(save.pushButton_2->text().toStdString(), "Save");
        shoot(save, QStringLiteral("SavePresetEnglish.png"));
    }
    // Catches what the comparisons above do not name: any text of the program looked up while the
    // two forms were built and shown.
    EXPECT_TRUE(missing().isEmpty()) << missing().join('\n').toStdString();
}

TEST_F(EnglishProgram, PresetEditorSettingsSpeakEnglish)
{
    Orvik3Presets editor(nullptr, 0);
    EXPECT_EQ(editor.windowTitle().toStdString(), "Presets");
    EXPECT_EQ(editor.pushButton_2->text().toStdString(), "Save");
    EXPECT_EQ(editor.pushButton_5->text().toStdString(), "Close");
    // The checks by index below and the pictures at the end count on exactly these two pages, so
    // another number ends the test here.
    ASSERT_EQ(editor.tabWidget->count(), 2);
    EXPECT_EQ(editor.tabWidget->tabText(0).toStdString(), "Separation settings");
    EXPECT_EQ(editor.tabWidget->tabText(1).toStdString(), "Advanced settings");
    // Pairs the text a widget shows with the one expected. The table below is filled from the live
    // editor before the first comparison.
    struct Text
    {
        QString shown;
        const char* english;
    };
    for (const Text& t : {
             Text{editor.groupBox_9->title(), "Total ink coverage"},
             Text{editor.radioButton_4->text(), "Automatic, with upper limit:"},
             Text{editor.checkBox->text(), "and gamut reduction:"},
             Text{editor.groupBox_10->title(), "Black definition and black generation"},
             Text{editor.label_15->text(), "Black definition:"},
             Text{editor.radioButton_9->text(), "Automatic"},
             Text{editor.radioButton_10->text(), "Maximum black:"},
             Text{editor.radioButton_11->text(), "Custom:"},
             Text{editor.label_12->text(), "Black start:"},
             Text{editor.label_13->text(), "Black width:"},
             Text{editor.radioButton_3->text(), "GCR (saves ink):"},
             Text{editor.groupBox_6->title(), "Gamut mapping - perceptual rendering intent (B2A0)"},
             Text{editor.radioButton_13->text(), "Compression"},
             Text{editor.comboBox_2->itemText(1), "Black point compensation"},
             Text{editor.radioButton_12->text(), "Reference:"},
             Text{editor.label_26->text(), "Weighting"},
             Text{editor.label_28->text(), "Chroma"},
             Text{editor.groupBox_5->title(), "Optical brightener correction"},
             Text{editor.prpr_msmtcor_CBX->text(), "Automatic correction of the measurement data"},
             Text{editor.groupBox_2->title(), "Tone value limits"},
             Text{editor.label_9->text(), "Highlights"},
             Text{editor.label_10->text(), "Shadows"},
             Text{editor.label_22->text(), "Yellow"},
             Text{editor.label_44->text(), "Black"},
             Text{editor.radioButton_5->text(), "Clip"},
             Text{editor.radioButton_8->text(), "Limit"},
             Text{editor.groupBox_7->title(), "Spectral profiling"},
             Text{editor.label_41->text(), "Illumination:"},
             Text{editor.label_42->text(), "Observer:"},
             Text{editor.radioButton_3->toolTip(), "Gray component replacement: black replaces "
                                                   "equal parts of cyan, magenta and yellow, which "
                                                   "saves ink"},
         })
        EXPECT_EQ(t.shown.toStdString(), t.english);
    EXPECT_TRUE(missing().isEmpty()) << missing().join('\n').toStdString();

    // A picture of the editor holds just the page in front, so each page is brought forward and
    // taken under its own number.
    for (int page = 0; page < editor.tabWidget->count(); ++page)
    {
        editor.tabWidget->setCurrentIndex(page);
        shoot(editor, QStringLiteral("PresetEditorEnglish%1.png").arg(page));
    }
}

// With German active, the reasons the dialog gives for the files it refuses or doubts are
// German throughout, the words of the file reader (a field missing, a stated observer)
// included.
TEST_F(GermanProgram, ReasonsForRefusedFilesAreGerman)
{
    QTemporaryDir dir;
    // Returns the path, so that the file lists below can be written in place. The file is closed
    // when the lambda ends, which puts the data on disk before a dialog reads it. EXPECT is needed
    // here: ASSERT would return without a value.
    const auto write = [&dir](const char* name, const QByteArray& text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    };
    // Two samples in the column order of cmykLab below: "2 100 0 0 0 50 -30 -40" is sample 2, full
    // cyan with no other ink, and Lab 50, -30, -40.
    const QByteArray data = "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0 95 0 0\n2 100 0 0 0 50 -30 -40\nEND_DATA\n";
    const QByteArray cmykLab = "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n";
    // One file for each reason: semicolons between the columns, no CMYK_K column, an illuminant
    // and observer of D65 and 10 degrees, a chart without measurements, and a folder. The file
    // names are German, so they cannot trip the search for English words below.
    const QStringList refused = {
        write(
            "semikolon.txt",
            "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID;CMYK_C;CMYK_M;CMYK_Y;CMYK_K;LAB_L;LAB_A;LAB_B\n"
            "END_DATA_FORMAT\nNUMBER_OF_SETS 2\nBEGIN_DATA\n1;0;0;0;0;95;0;0\nEND_DATA\n"),
        write("kanal.txt",
              "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y LAB_L LAB_A LAB_B\n"
              "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 0 0 0 95 0 0\nEND_DATA\n"),
        write("d65.txt", "CGATS.17\nMEASUREMENT_SOURCE \"Illumination=D65 ObserverAngle=10\"\n" +
                             cmykLab + data),
        // A chart description of other inks than the dialog's (one of its own waits for
        // its measurements).
        write("karte.ti1", "CTI1\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G "
                           "RGB_B\nEND_DATA_FORMAT\nNUMBER_OF_SETS 2\n"
                           "BEGIN_DATA\n1 0 0 0\n2 100 0 0\nEND_DATA\n"),
        // A folder, which is not read.
        QDir(dir.path()).mkdir("ordner") ? dir.filePath("ordner") : QString(),
    };
    // Its RGB values are 0 and 100, so nothing in the file exceeds 100 and the dialog remarks on
    // the scale.
    const QString rgbDoubt =
        write("rgb.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                         "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 100 100 100 95 0 0\n2 0 0 0 5 0 0\nEND_DATA\n");
    // Has the four ink columns but no measured ones, so there are colours to print and no results.
    const QString deviceOnly =
        write("geraet.txt", "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\n"
                            "NUMBER_OF_SETS 2\nBEGIN_DATA\n1 0 0 0 0\n2 100 0 0 0\nEND_DATA\n");

    // Collects label texts and tool tips in one list. The texts are copied out because the dialogs
    // are gone after the block.
    QStringList shown;
    {
        Orvik3Profiling cmyk(nullptr, nullptr, 0);
        cmyk.DoSetReferenceFile(refused);
        shown << cmyk.reasonLabel->text() << cmyk.label_2->toolTip() << cmyk.dropTarget->toolTip();
        // Built with 1 and given the RGB file, while the dialogs built with 0 get the CMYK files.
        Orvik3Profiling rgb(nullptr, nullptr, 1);
        rgb.DoSetReferenceFile({rgbDoubt});
        shown << rgb.reasonLabel->text();
        Orvik3Profiling device(nullptr, nullptr, 0);
        device.DoSetReferenceFile({deviceOnly});
        shown << device.reasonLabel->text() << device.dropTarget->toolTip();
    }
    // Joined into one text, so the checks do not depend on which label or tool tip carries which
    // reason.
    const QString all = shown.join(QLatin1Char('\n'));
    for (const char* german : {"Nicht verwendete Dateien (Spalten durch Semikolons getrennt",
                               "kanal.txt (Spalte CMYK_K fehlt)", "d65.txt (D65, 10 Grad)",
                               "Nicht verwendete Dateien (eine Chartbeschreibung ohne Messwerte",
                               "RGB-Werte alle zwischen 0 und 100",
                               "Nur Gerätewerte, keine Messwerte gelesen", "ordner (ein Ordner)"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(german))) << german << "\n" << all.toStdString();
    // The word boundaries keep a listed word from matching inside a longer one. This finds English
    // that never went through a translation lookup, which the probe cannot notice.
    static const QRegularExpression english(
        QStringLiteral("\\b(Ignored|field|missing|degree|only|read on|Please|values|files)\\b"));
    EXPECT_FALSE(english.match(all).hasMatch()) << english.match(all).captured().toStdString() << "\n"
                                                << all.toStdString();
    EXPECT_TRUE(missing().isEmpty()) << missing().join('\n').toStdString();
}

// With German active, the messages of reading a preset file and the dialog's word on a table
// it does not read are German as well.
TEST_F(GermanProgram, PresetFileMessagesAndUnreadTablesAreGerman)
{
    QTemporaryDir dir;
    // Static so that the handler below can use it without a capture. It outlives the test, hence
    // the clearing for the case that the test is repeated in one process.
    static QStringList shown;
    shown.clear();
    // The handler is shared by all preset stores. The present one is kept and put back once the
    // store has read its file, so later tests do not write into this list.
    const auto previous = KvPresets::messageHandler;
    KvPresets::messageHandler = [](const QString& title, const QString& text)
    { shown << title + ": " + text; };
    const QString presets = dir.filePath("doppelt.ppf");
    {
        QFile file(presets);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // InkTotal stands twice in the same preset, first 280 and then 300. The message expected
        // below names both and says that the later one was taken.
        file.write("PresetsCMYK =\n{\n\t\"Druck\" =\n\t{\n\t\tInkTotal = \"280\"\n\t\tInkTotal = "
                   "\"300\"\n\t}\n}\n");
    }
    {
        KvPresets store;
        // A repeated key draws a message but does not make the reading fail.
        EXPECT_TRUE(store.ReadFromFile(presets, false));
    }
    KvPresets::messageHandler = previous;

    const QByteArray table =
        "CGATS.17\nBEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
        "END_DATA_FORMAT\nNUMBER_OF_SETS 1\nBEGIN_DATA\n1 0 0 0 0 95 0 0\nEND_DATA\n";
    const QString tables = dir.filePath("tabellen.txt");
    {
        QFile file(tables);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The same complete table twice in a row gives the file two BEGIN_DATA sections, of which
        // the dialog reads the first.
        file.write(table + table);
    }
    {
        Orvik3Profiling dialog(nullptr, nullptr, 0);
        dialog.DoSetReferenceFile({tables});
        shown << dialog.reasonLabel->text();
    }
    // The list holds the preset message, put together as "title: text" by the handler, and the
    // dialog's reason. Each fragment has to occur somewhere in the joined text.
    const QString all = shown.join(QLatin1Char('\n'));
    for (const char* german :
         {"Druck (CMYK): InkTotal 2-mal angegeben (\"280\", \"300\"), \"300\" übernommen",
          "tabellen.txt (mehr als eine Tabelle von Feldern (BEGIN_DATA): nur die erste Tabelle"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(german))) << german << "\n" << all.toStdString();
    EXPECT_TRUE(missing().isEmpty()) << missing().join('\n').toStdString();
}

} // namespace file_TranslationTest
