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
</TS>
