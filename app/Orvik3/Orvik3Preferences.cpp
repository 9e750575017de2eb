/*
 * Shows the stored preferences in a form and writes them back only when the button box reports
 * acceptance. Settings move in two stages: loadSettings fills the public fields from the store and
 * updateUI copies them to the widgets, then updateApp reads the widgets back into the fields and
 * DoSaveSettings stores those. The language box is filled separately, from the translation files
 * found on disk. The constructor relies on its order: the widgets get their values before the
 * signals are connected, so that filling them sets off no messages.
 */
#include "Orvik3Preferences.h"

#include "KvQtApp.h"
#include "FileDialogs.h"
#include "Orvik3ChangeLanguage.h"

#include <QDir>
#include <QMessageBox>
#include <QSettings>

namespace {

// Null while no application object exists, so callers test the result before using it.
QSettings* preferences() { return KvQtApp::mInstance ? KvQtApp::mInstance->GetPreferences() : nullptr; }

struct Language
{
    const char* file;
    const char* label;
    const char* code;
};
// The order here is the order in the language box. The labels are only marked for translation;
// tr() looks them up when the box is filled, in the context named here, which has to stay the
// class name.
const Language kLanguages[] = {
    {"Orvik_de.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Deutsch"), "de"},
    {"Orvik_en.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Englisch"), "en"},
    {"Orvik_es.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Spanisch"), "es"},
    {"Orvik_it.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Italienisch"), "it"},
    {"Orvik_fr.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Französisch"), "fr"},
    {"Orvik_ja.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Japanisch"), "ja"},
    {"Orvik_zh.qm", QT_TRANSLATE_NOOP("Orvik3Preferences", "Chinesisch"), "zh"},
};

} // namespace

Orvik3Preferences::Orvik3Preferences(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags)
{
    setupUi(this);
    setStyleSheet(QStringLiteral("* {font-size: 11px;}"));
    setWindowFlags(Qt::Window);
    loadSettings();
    updateUI();
    // Has to run before currentIndexChanged is connected: the first item added already changes the
    // index, which would open the language message during construction.
    addTranslationsToList();
    for (QRadioButton* button : {radioButton_1, radioButton_2, radioButton_3})
        connect(button, &QRadioButton::clicked, this, &Orvik3Preferences::DoReactToToggle);
    // The pressed signal comes before the button is checked, so ShowAdminWarning checks it itself
    // before its message box takes over the input.
    connect(radioButton_2, &QRadioButton::pressed, this, &Orvik3Preferences::ShowAdminWarning);
    connect(pushButton, &QPushButton::clicked, this, &Orvik3Preferences::DoOpenDirDialog);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &Orvik3Preferences::DoSaveSettings);
    connect(prefs_language_CBB, &QComboBox::currentIndexChanged, this, &Orvik3Preferences::DoChangeTranslation);
    // Setting a button by code emits no clicked signal, so the folder field's state is brought in
    // line once by hand.
    DoReactToToggle();
}

void Orvik3Preferences::loadSettings()
{
    QSettings* store = preferences();
    // Without a store the fields keep the defaults of their declarations, such as saveMode 0 and
    // profileSize 2.
    if (!store)
        return;
    language = store->value(QStringLiteral("Language"), QStringLiteral("en")).toString();
    saveMode = store->value(QStringLiteral("ICCSaveMode"), 0).toInt();
    savePath = store->value(QStringLiteral("ICCSavePath"), QString()).toString();
    iccVersion = store->value(QStringLiteral("ICCVersion"), 0).toInt();
    profileSize = store->value(QStringLiteral("ICCProfileSize"), 2).toInt();
    renderingIntent = store->value(QStringLiteral("PreferredRenderingIntent"), QStringLiteral("0")).toString();
}

void Orvik3Preferences::updateUI()
{
    for (QRadioButton* button : {radioButton_1, radioButton_2, radioButton_3}) {
        // An auto-exclusive group refuses to uncheck its checked button, so exclusivity is lifted
        // while each one is cleared. A saveMode outside 0 to 2 then leaves all three unchecked,
        // and updateApp keeps that number as it was.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    lineEdit->setText(savePath);
    lineEdit->setReadOnly(true);
    if (saveMode == 0)
        radioButton_1->setChecked(true);
    else if (saveMode == 1)
        radioButton_2->setChecked(true);
    else if (saveMode == 2)
        radioButton_3->setChecked(true);
    // These three settings are positions in their boxes, not values of their own: reordering a
    // box's entries changes what an already stored number means.
    comboBox_2->setCurrentIndex(iccVersion);
    comboBox_3->setCurrentIndex(profileSize);
    comboBox_5->setCurrentIndex(renderingIntent.toInt());
}

void Orvik3Preferences::addTranslationsToList()
{
    prefs_language_CBB->clear();
    // Relative to the working directory of the process. Without this folder the box stays empty.
    const QDir folder(QStringLiteral("../Resources"));
    if (!folder.exists())
        return;
    const QStringList files = folder.entryList({QStringLiteral("*.qm")}, QDir::Files);
    // Walks the table rather than the folder, so a .qm file that is not listed above is not
    // offered.
    for (const Language& l : kLanguages)
        if (files.contains(QString::fromLatin1(l.file)))
            prefs_language_CBB->addItem(tr(l.label), QString::fromLatin1(l.code));
    // A language without a translation of its own is shown in English, the words it is
    // given at start-up; German only where there is no English file either.
    if (prefs_language_CBB->findData(language) < 0)
        language = prefs_language_CBB->findData(QStringLiteral("en")) >= 0 ? QStringLiteral("en") : QStringLiteral("de");
    // With only the German and English files present and "fr" stored, the search gives -1,
    // language becomes "en" and index 1 is selected. With neither file the index is -1, which
    // selects nothing.
    prefs_language_CBB->setCurrentIndex(prefs_language_CBB->findData(language));
}

void Orvik3Preferences::updateApp()
{
    // The code kept as item data ("de"), not the translated label the user sees.
    language = prefs_language_CBB->currentData().toString();
    if (radioButton_1->isChecked())
        saveMode = 0;
    if (radioButton_2->isChecked())
        saveMode = 1;
    // The folder is taken from the field only in this mode; the other two leave savePath alone, so
    // a folder chosen earlier is stored again with them.
    if (radioButton_3->isChecked()) {
        saveMode = 2;
        savePath = lineEdit->text();
    }
    iccVersion = comboBox_2->currentIndex();
    profileSize = comboBox_3->currentIndex();
    renderingIntent = QString::number(comboBox_5->currentIndex());
}

void Orvik3Preferences::DoSaveSettings()
{
    // Comes before the store is tested, so the public fields follow the widgets even when nothing
    // can be written.
    updateApp();
    QSettings* store = preferences();
    if (!store)
        return;
    store->setValue(QStringLiteral("Language"), language);
    store->setValue(QStringLiteral("ICCSaveMode"), saveMode);
    store->setValue(QStringLiteral("ICCSavePath"), savePath);
    store->setValue(QStringLiteral("ICCVersion"), iccVersion);
    store->setValue(QStringLiteral("ICCProfileSize"), profileSize);
    store->setValue(QStringLiteral("PreferredRenderingIntent"), renderingIntent);
}

// Ignores the index and lets updateApp fetch the new code, which also refreshes the other fields;
// nothing is stored yet. It then shows the message belonging to that language.
void Orvik3Preferences::DoChangeTranslation(int)
{
    updateApp();
    struct Message
    {
        const char* code;
        const char* title;
        const char* text;
    };
    static const Message messages[] = {
        {"de", QT_TR_NOOP("ChangeLanguageToDETitle"), QT_TR_NOOP("ChangeLanguageToDEText")},
        {"en", QT_TR_NOOP("ChangeLanguageToENTitle"), QT_TR_NOOP("ChangeLanguageToENText")},
        {"es", QT_TR_NOOP("ChangeLanguageToESTitle"), QT_TR_NOOP("ChangeLanguageToESText")},
        {"fr", QT_TR_NOOP("ChangeLanguageToFRTitle"), QT_TR_NOOP("ChangeLanguageToFRText")},
        {"it", QT_TR_NOOP("ChangeLanguageToITTitle"), QT_TR_NOOP("ChangeLanguageToITText")},
        {"ja", QT_TR_NOOP("ChangeLanguageToJATitle"), QT_TR_NOOP("ChangeLanguageToJAText")},
        {"zh", QT_TR_NOOP("ChangeLanguageToZHTitle"), QT_TR_NOOP("ChangeLanguageToZHText")},
    };
    for (const Message& m : messages) {
        if (!language.contains(QLatin1String(m.code)))
            continue;
        // The table holds keys, and tr() replaces them with the real wording. A key without a
        // translation would appear as it stands.
        Orvik3ChangeLanguage dialog(nullptr, tr(m.title), tr(m.text));
        dialog.exec();
        break;
    }
}

void Orvik3Preferences::ShowAdminWarning()
{
    radioButton_2->setChecked(true);
    QMessageBox::information(
        this, tr("Authorization"),
        tr("You want to write the resulting Profile in the privileged system profile folder. The "
           "system will ask you for an administrator password every time you generate a profile. "
           "This cannot be avoided."),
        QMessageBox::Ok);
}

void Orvik3Preferences::DoOpenDirDialog()
{
    const QString chosen =
        FileDialogs::folder(this, tr("Select directory"), QStringLiteral("ICCSavePath"), lineEdit->text());
    // Cancel keeps the folder shown.
    if (chosen.isEmpty())
        return;
    savePath = chosen;
    lineEdit->setText(savePath);
}

void Orvik3Preferences::DoReactToToggle()
{
    // The folder can be chosen only while the third button, saveMode 2, is checked.
    const bool custom = radioButton_3->isChecked();
    lineEdit->setEnabled(custom);
    pushButton->setEnabled(custom);
}
