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
</TS>
