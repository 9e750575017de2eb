<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QObject</name>
    <message>
        <source>File not found</source>
        <translation>Datei nicht gefunden</translation>
    </message>
    <message>
        <source>Required files are missing, please re-install.</source>
        <translation>Es fehlen benötigte Dateien, bitte installieren Sie das Programm neu.</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Speichern unter</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Überspringen</source>
        <translation>Überspringen</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
</context>
<context>
    <name>KvPresets</name>
    <message>
        <source>auto renaming</source>
        <translation>Automatisch umbenannt</translation>
    </message>
    <message>
        <source>the preset </source>
        <translation>Die Voreinstellung </translation>
    </message>
    <message>
        <source> was already defined, auto renamed the imported preset to </source>
        <translation> gab es schon; die gelesene Voreinstellung heißt jetzt </translation>
    </message>
    <message>
        <source>Damaged preset file</source>
        <translation>Beschädigte Voreinstellungsdatei</translation>
    </message>
    <message>
        <source>The preset file %1 is damaged and was not read. It is kept unchanged.</source>
        <translation>Die Voreinstellungsdatei %1 ist beschädigt und wurde nicht gelesen. Sie bleibt unverändert erhalten.</translation>
    </message>
    <message>
        <source>Presets not saved</source>
        <translation>Voreinstellungen nicht gesichert</translation>
    </message>
    <message>
        <source>The presets could not be written to %1: %2</source>
        <translation>Die Voreinstellungen konnten nicht nach %1 geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>MainWindow</translation>
    </message>
    <message>
        <source>options</source>
        <translation>Einstellungen...</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Support...</source>
        <translation>Support...</translation>
    </message>
    <message>
        <source>Help...</source>
        <translation>Hilfe...</translation>
    </message>
    <message>
        <source>Update...</source>
        <translation>Nach Updates suchen...</translation>
    </message>
    <message>
        <source>Bitten ziehen Sie Ihre Messdatei per Drag&amp;Drop auf das Ikon mit der entsprechende Voreinstellung, um ein ICC-Ausgabeprofil zu erstellen. Sofern Sie mehrere Messdateien zugleich draufziehen, erfolgt eine Multitargetprofilierung. </source>
        <translation>Bitten ziehen Sie Ihre Messdatei per Drag&amp;Drop auf das Ikon mit der entsprechende Voreinstellung, um ein ICC-Ausgabeprofil zu erstellen. Sofern Sie mehrere Messdateien zugleich draufziehen, erfolgt eine Multitargetprofilierung. </translation>
    </message>
    <message>
        <source>Voreinstellung</source>
        <translation>Voreinstellung</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>CMYK</source>
        <translation>CMYK</translation>
    </message>
    <message>
        <source>RGB</source>
        <translation>RGB</translation>
    </message>
    <message>
        <source>Grau</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>Ergebnis</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Messdatei</source>
        <translation>Messdatei</translation>
    </message>
    <message>
        <source>Profilname</source>
        <translation>Profilname</translation>
    </message>
    <message>
        <source>Einstellung</source>
        <translation>Einstellung</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Entferne fertige Aufträge</source>
        <translation>Entferne fertige Aufträge</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Stopp Batch</source>
        <translation>Stopp Batch</translation>
    </message>
    <message>
        <source>Starte Batch</source>
        <translation>Starte Batch</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
</context>
<context>
    <name>Orvik3Main</name>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Load measurement file(s)</source>
        <translation>Messdatei(en) laden</translation>
    </message>
    <message>
        <source>All readable files (*.txt *.icc *.icm *.cie *.ref *.it8);;Text files (*.txt);;ICC files (*.icc *.icm);;CIE files (*.cie);;REF files (*.ref);;IT8 files (*.it8)</source>
        <translation>Alle lesbaren Dateien (*.txt *.icc *.icm *.cie *.ref *.it8);;Textdateien (*.txt);;ICC-Dateien (*.icc *.icm);;CIE-Dateien (*.cie);;REF-Dateien (*.ref);;IT8-Dateien (*.it8)</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Im Dateimanager zeigen</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>In Bearbeitung</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Errors occured while creating these profiles:
</source>
        <translation>Beim Erstellen dieser Profile traten Fehler auf:
</translation>
    </message>
    <message>
        <source>%1 stops with error: %2
</source>
        <translation>%1 endet mit dem Fehler: %2
</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>An exception occured!</source>
        <translation>Eine Ausnahme ist aufgetreten!</translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Englisch</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Spanisch</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>Italienisch</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Französisch</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Japanisch</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>Chinesisch</source>
        <translation>Chinesisch</translation>
    </message>
    <message>
        <source>Speicherort</source>
        <translation>Speicherort</translation>
    </message>
    <message>
        <source>User-Profileordner</source>
        <translation>User-Profileordner</translation>
    </message>
    <message>
        <source>System-Profileordner</source>
        <translation>System-Profileordner</translation>
    </message>
    <message>
        <source>Benutzerdefiniert:</source>
        <translation>Benutzerdefiniert:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>ICC Spezifikation</source>
        <translation>ICC Spezifikation</translation>
    </message>
    <message>
        <source>ICC-Spezifikationsversion für ICC-Profile:</source>
        <translation>ICC-Spezifikationsversion für ICC-Profile:</translation>
    </message>
    <message>
        <source>ICC v2.1</source>
        <translation>ICC v2.1</translation>
    </message>
    <message>
        <source>ICC v4</source>
        <translation>ICC v4</translation>
    </message>
    <message>
        <source>Preferred Rendering Intent</source>
        <translation>Preferred Rendering Intent</translation>
    </message>
    <message>
        <source>Perceptual</source>
        <translation>Perceptual</translation>
    </message>
    <message>
        <source>Relative colorimetric</source>
        <translation>Relative colorimetric</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Absolute colorimetric</source>
        <translation>Absolute colorimetric</translation>
    </message>
    <message>
        <source>Größe der ICC-Profile:</source>
        <translation>Größe der ICC-Profile:</translation>
    </message>
    <message>
        <source>Klein</source>
        <translation>Klein</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>Groß</source>
        <translation>Groß</translation>
    </message>
    <message>
        <source>Sehr groß</source>
        <translation>Sehr groß</translation>
    </message>
</context>
<context>
    <name>Orvik3Preferences</name>
    <message>
        <source>Deutsch</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Englisch</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Spanisch</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>Italienisch</source>
        <translation>Italienisch</translation>
    </message>
    <message>
        <source>Französisch</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Japanisch</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>Chinesisch</source>
        <translation>Chinesisch</translation>
    </message>
    <message>
        <source>ChangeLanguageToDETitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToDEText</source>
        <translation>Das Programm spricht ab dem nächsten Start Deutsch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToENTitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToENText</source>
        <translation>Das Programm spricht ab dem nächsten Start Englisch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToESTitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToESText</source>
        <translation>Das Programm spricht ab dem nächsten Start Spanisch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToFRTitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToFRText</source>
        <translation>Das Programm spricht ab dem nächsten Start Französisch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToITTitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToITText</source>
        <translation>Das Programm spricht ab dem nächsten Start Italienisch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToJATitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToJAText</source>
        <translation>Das Programm spricht ab dem nächsten Start Japanisch.</translation>
    </message>
    <message>
        <source>ChangeLanguageToZHTitle</source>
        <translation>Sprache geändert</translation>
    </message>
    <message>
        <source>ChangeLanguageToZHText</source>
        <translation>Das Programm spricht ab dem nächsten Start Chinesisch.</translation>
    </message>
    <message>
        <source>Authorization</source>
        <translation>Berechtigung</translation>
    </message>
    <message>
        <source>You want to write the resulting Profile in the privileged system profile folder. The system will ask you for an administrator password every time you generate a profile. This cannot be avoided.</source>
        <translation>Sie möchten die Profile in den geschützten System-Profilordner schreiben. Das System fragt bei jedem erstellten Profil nach einem Administratorkennwort. Das lässt sich nicht vermeiden.</translation>
    </message>
    <message>
        <source>Select directory</source>
        <translation>Ordner wählen</translation>
    </message>
</context>
<context>
    <name>EditPresetDialog</name>
    <message>
        <source>Voreinstellungen bearbeiten</source>
        <translation>Voreinstellungen bearbeiten</translation>
    </message>
    <message>
        <source>Voreinstellungen</source>
        <translation>Voreinstellungen</translation>
    </message>
    <message>
        <source>Add preset</source>
        <translation>Voreinstellung hinzufügen</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Voreinstellung löschen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Load presets from file</source>
        <translation>Voreinstellungen aus Datei laden</translation>
    </message>
    <message>
        <source>Edit preset</source>
        <translation>Voreinstellung bearbeiten</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Orvik3EditPreset</name>
    <message>
        <source>Delete entry</source>
        <translation>Eintrag löschen</translation>
    </message>
    <message>
        <source>This entry is marked as 'read only' and could not be deleted.</source>
        <translation>Dieser Eintrag ist schreibgeschützt und kann nicht gelöscht werden.</translation>
    </message>
    <message>
        <source>Load preset file</source>
        <translation>Voreinstellungsdatei laden</translation>
    </message>
    <message>
        <source>All readable files (*.ppf *.icc *icm);;Orvik4 Preset file (*.ppf);;Orvik4 ICC profile (*.icc *icm)</source>
        <translation>Alle lesbaren Dateien (*.ppf *.icc *icm);;Orvik4 Voreinstellungsdatei (*.ppf);;Orvik4 ICC-Profil (*.icc *icm)</translation>
    </message>
    <message>
        <source>Load preset</source>
        <translation>Voreinstellung laden</translation>
    </message>
    <message>
        <source>The profile '%1' holds settings of another colour space.</source>
        <translation>Das Profil '%1' enthält Einstellungen eines anderen Farbraums.</translation>
    </message>
    <message>
        <source>Could not load preset '%1' (index: %2)!</source>
        <translation>Die Voreinstellung '%1' (Index: %2) konnte nicht geladen werden!</translation>
    </message>
    <message>
        <source>Export presets</source>
        <translation>Voreinstellungen exportieren</translation>
    </message>
    <message>
        <source>No presets selected!</source>
        <translation>Keine Voreinstellungen ausgewählt!</translation>
    </message>
    <message>
        <source>Save presets to file</source>
        <translation>Voreinstellungen in Datei speichern</translation>
    </message>
    <message>
        <source>Save presets</source>
        <translation>Voreinstellungen speichern</translation>
    </message>
    <message>
        <source>Could not save presets to file '%1'!</source>
        <translation>Die Voreinstellungen konnten nicht in der Datei '%1' gespeichert werden!</translation>
    </message>
</context>
<context>
    <name>Orvik3Presets</name>
    <message>
        <source>Presets</source>
        <translation>Voreinstellungen</translation>
    </message>
    <message>
        <source>Presetname:</source>
        <translation>Name der Voreinstellung:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
</TS>
