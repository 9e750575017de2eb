<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QObject</name>
    <message>
        <source>File not found</source>
        <translation>File not found</translation>
    </message>
    <message>
        <source>Required files are missing, please re-install.</source>
        <translation>Required files are missing, please re-install.</translation>
    </message>
</context>
<context>
    <name>MessageDialog</name>
    <message>
        <source>Speichern unter</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>Überspringen</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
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
        <translation>auto renaming</translation>
    </message>
    <message>
        <source>the preset </source>
        <translation>the preset </translation>
    </message>
    <message>
        <source> was already defined, auto renamed the imported preset to </source>
        <translation> was already defined, auto renamed the imported preset to </translation>
    </message>
    <message>
        <source>Damaged preset file</source>
        <translation>Damaged preset file</translation>
    </message>
    <message>
        <source>The preset file %1 is damaged and was not read. It is kept unchanged.</source>
        <translation>The preset file %1 is damaged and was not read. It is kept unchanged.</translation>
    </message>
    <message>
        <source>Presets not saved</source>
        <translation>Presets not saved</translation>
    </message>
    <message>
        <source>The presets could not be written to %1: %2</source>
        <translation>The presets could not be written to %1: %2</translation>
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
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Support...</source>
        <translation>Support...</translation>
    </message>
    <message>
        <source>Help...</source>
        <translation>Help...</translation>
    </message>
    <message>
        <source>Update...</source>
        <translation>Check for updates...</translation>
    </message>
    <message>
        <source>Bitten ziehen Sie Ihre Messdatei per Drag&amp;Drop auf das Ikon mit der entsprechende Voreinstellung, um ein ICC-Ausgabeprofil zu erstellen. Sofern Sie mehrere Messdateien zugleich draufziehen, erfolgt eine Multitargetprofilierung. </source>
        <translation>Please drag your measurement file onto the icon of the matching preset to create an ICC output profile. Dropping several measurement files at once makes a multi-target profile. </translation>
    </message>
    <message>
        <source>Voreinstellung</source>
        <translation>Preset</translation>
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
        <translation>Gray</translation>
    </message>
    <message>
        <source>Ergebnis</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>Messdatei</source>
        <translation>Measurement file</translation>
    </message>
    <message>
        <source>Profilname</source>
        <translation>Profile name</translation>
    </message>
    <message>
        <source>Einstellung</source>
        <translation>Preset</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Qualität</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Entferne fertige Aufträge</source>
        <translation>Remove finished jobs</translation>
    </message>
    <message>
        <source>Löschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Stopp Batch</source>
        <translation>Stop batch</translation>
    </message>
    <message>
        <source>Starte Batch</source>
        <translation>Start batch</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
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
        <translation>Load measurement file(s)</translation>
    </message>
    <message>
        <source>All readable files (*.txt *.icc *.icm *.cie *.ref *.it8);;Text files (*.txt);;ICC files (*.icc *.icm);;CIE files (*.cie);;REF files (*.ref);;IT8 files (*.it8)</source>
        <translation>All readable files (*.txt *.icc *.icm *.cie *.ref *.it8);;Text files (*.txt);;ICC files (*.icc *.icm);;CIE files (*.cie);;REF files (*.ref);;IT8 files (*.it8)</translation>
    </message>
    <message>
        <source>Show in file manager</source>
        <translation>Show in file manager</translation>
    </message>
    <message>
        <source>Processing</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>Errors occured while creating these profiles:
</source>
        <translation>Errors occured while creating these profiles:
</translation>
    </message>
    <message>
        <source>%1 stops with error: %2
</source>
        <translation>%1 stops with error: %2
</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>An exception occured!</source>
        <translation>An exception occured!</translation>
    </message>
</context>
<context>
    <name>PreferencesDialog</name>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Sprache</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Deutsch</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Englisch</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Spanisch</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>Italienisch</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>Französisch</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Japanisch</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>Chinesisch</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>Speicherort</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>User-Profileordner</source>
        <translation>User profile folder</translation>
    </message>
    <message>
        <source>System-Profileordner</source>
        <translation>System profile folder</translation>
    </message>
    <message>
        <source>Benutzerdefiniert:</source>
        <translation>Custom:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>ICC Spezifikation</source>
        <translation>ICC version</translation>
    </message>
    <message>
        <source>ICC-Spezifikationsversion für ICC-Profile:</source>
        <translation>ICC version of the profiles:</translation>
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
        <translation>Preferred rendering intent</translation>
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
        <translation>Size of the profiles:</translation>
    </message>
    <message>
        <source>Klein</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Mittel</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Groß</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>Sehr groß</source>
        <translation>Very large</translation>
    </message>
</context>
<context>
    <name>Orvik3Preferences</name>
    <message>
        <source>Deutsch</source>
        <translation>German</translation>
    </message>
    <message>
        <source>Englisch</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Spanisch</source>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>Italienisch</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>Französisch</source>
        <translation>French</translation>
    </message>
    <message>
        <source>Japanisch</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>Chinesisch</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>ChangeLanguageToDETitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToDEText</source>
        <translation>The program will speak German from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToENTitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToENText</source>
        <translation>The program will speak English from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToESTitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToESText</source>
        <translation>The program will speak Spanish from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToFRTitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToFRText</source>
        <translation>The program will speak French from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToITTitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToITText</source>
        <translation>The program will speak Italian from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToJATitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToJAText</source>
        <translation>The program will speak Japanese from its next start.</translation>
    </message>
    <message>
        <source>ChangeLanguageToZHTitle</source>
        <translation>Language changed</translation>
    </message>
    <message>
        <source>ChangeLanguageToZHText</source>
        <translation>The program will speak Chinese from its next start.</translation>
    </message>
    <message>
        <source>Authorization</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>You want to write the resulting Profile in the privileged system profile folder. The system will ask you for an administrator password every time you generate a profile. This cannot be avoided.</source>
        <translation>You want to write the resulting Profile in the privileged system profile folder. The system will ask you for an administrator password every time you generate a profile. This cannot be avoided.</translation>
    </message>
    <message>
        <source>Select directory</source>
        <translation>Select directory</translation>
    </message>
</context>
<context>
    <name>EditPresetDialog</name>
    <message>
        <source>Voreinstellungen bearbeiten</source>
        <translation>Edit presets</translation>
    </message>
    <message>
        <source>Voreinstellungen</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Add preset</source>
        <translation>Add preset</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Delete preset</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Load presets from file</source>
        <translation>Load presets from file</translation>
    </message>
    <message>
        <source>Edit preset</source>
        <translation>Edit preset</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Down</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Orvik3EditPreset</name>
    <message>
        <source>Delete entry</source>
        <translation>Delete entry</translation>
    </message>
    <message>
        <source>This entry is marked as 'read only' and could not be deleted.</source>
        <translation>This entry is marked as 'read only' and could not be deleted.</translation>
    </message>
    <message>
        <source>Load preset file</source>
        <translation>Load preset file</translation>
    </message>
    <message>
        <source>All readable files (*.ppf *.icc *icm);;Orvik4 Preset file (*.ppf);;Orvik4 ICC profile (*.icc *icm)</source>
        <translation>All readable files (*.ppf *.icc *icm);;Orvik4 Preset file (*.ppf);;Orvik4 ICC profile (*.icc *icm)</translation>
    </message>
    <message>
        <source>Load preset</source>
        <translation>Load preset</translation>
    </message>
    <message>
        <source>The profile '%1' holds settings of another colour space.</source>
        <translation>The profile '%1' holds settings of another colour space.</translation>
    </message>
    <message>
        <source>Could not load preset '%1' (index: %2)!</source>
        <translation>Could not load preset '%1' (index: %2)!</translation>
    </message>
    <message>
        <source>Export presets</source>
        <translation>Export presets</translation>
    </message>
    <message>
        <source>No presets selected!</source>
        <translation>No presets selected!</translation>
    </message>
    <message>
        <source>Save presets to file</source>
        <translation>Save presets to file</translation>
    </message>
    <message>
        <source>Save presets</source>
        <translation>Save presets</translation>
    </message>
    <message>
        <source>Could not save presets to file '%1'!</source>
        <translation>Could not save presets to file '%1'!</translation>
    </message>
</context>
<context>
    <name>Orvik3Presets</name>
    <message>
        <source>Presets</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Presetname:</source>
        <translation>Presetname:</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
