<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CgatsFile</name>
    <message>
        <source>one spectrum named in two scales: %1 as percentages and %2 as fractions of 1</source>
        <translation>ein Spektrum in zwei Skalen benannt: %1 als Prozent und %2 als Anteile von 1</translation>
    </message>
    <message>
        <source>spectral bands in %1 series of names that are no whole spectra each: %2; none is read as the whole spectrum</source>
        <translation>Spektralbänder in %1 Namensreihen, von denen keine ein ganzes Spektrum ist: %2; keine wird als ganzes Spektrum gelesen</translation>
    </message>
    <message>
        <source>spectral band %1 given twice</source>
        <translation>Spektralband %1 doppelt angegeben</translation>
    </message>
    <message>
        <source>spectral band %1 out of order</source>
        <translation>Spektralband %1 außer der Reihe</translation>
    </message>
    <message>
        <source>spectral band %1 missing (steps of %2 nm)</source>
        <translation>Spektralband %1 fehlt (Schritte von %2 nm)</translation>
    </message>
    <message>
        <source>spectral band %1 out of the even step of %2 nm</source>
        <translation>Spektralband %1 außerhalb des gleichmäßigen Schritts von %2 nm</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are emission spectra (the light of a display or lamp), not reflectances</source>
        <translation>Spektralbänder %1 bis %2 sind Emissionsspektren (das Licht eines Bildschirms oder einer Lampe), keine Remissionen</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are transmission spectra (light through the sample), not reflectances</source>
        <translation>Spektralbänder %1 bis %2 sind Transmissionsspektren (Licht durch die Probe), keine Remissionen</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are emission spectra (the light of a display or lamp, as %3 says), not reflectances</source>
        <translation>Spektralbänder %1 bis %2 sind Emissionsspektren (das Licht eines Bildschirms oder einer Lampe, wie %3 sagt), keine Remissionen</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are transmission spectra (light through the sample, as %3 says), not reflectances</source>
        <translation>Spektralbänder %1 bis %2 sind Transmissionsspektren (Licht durch die Probe, wie %3 sagt), keine Remissionen</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</source>
        <translation>Lab- oder XYZ-Werte mehrerer Messbedingungen (%1), keine davon M1 oder von einer Messbedingungszeile oder einem Schlüsselwort genannt</translation>
    </message>
    <message>
        <source>field %1 given twice</source>
        <translation>Spalte %1 doppelt angegeben</translation>
    </message>
    <message>
        <source>row %1: %2 values for %3 fields</source>
        <translation>Zeile %1: %2 Werte für %3 Spalten</translation>
    </message>
    <message>
        <source>; NUMBER_OF_SETS %1, %2 rows</source>
        <translation>; NUMBER_OF_SETS %1, %2 Zeilen</translation>
    </message>
    <message>
        <source>field %1 missing</source>
        <translation>Spalte %1 fehlt</translation>
    </message>
    <message>
        <source>%1 (the fields of %2 are %3)</source>
        <translation>%1 (die Spalten von %2 heißen %3)</translation>
    </message>
    <message>
        <source>%1, %2 degree</source>
        <translation>%1, %2 Grad</translation>
    </message>
    <message>
        <source>white point %1 %2 %3</source>
        <translation>Weißpunkt %1 %2 %3</translation>
    </message>
    <message>
        <source>white point not understood: &quot;%1&quot;</source>
        <translation>Weißpunkt nicht verstanden: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>light or observer stated in ways that disagree: &quot;%1&quot;</source>
        <translation>Licht oder Beobachter widersprüchlich angegeben: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ILLUMINANT_WHITE_POINT_XYZ of %1</source>
        <translation>ILLUMINANT_WHITE_POINT_XYZ von %1</translation>
    </message>
    <message>
        <source>light and observer not understood: &quot;%1&quot;</source>
        <translation>Licht und Beobachter nicht verstanden: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: patch %2, the fields %3 (%4) and %5 (%6) give different colours (CIEDE2000 %7); one measured set would be read, and the other lost</source>
        <translation>%1: Messfeld %2, die Spalten %3 (%4) und %5 (%6) ergeben verschiedene Farben (CIEDE2000 %7); ein Messwertsatz würde gelesen und der andere ginge verloren</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>%1 in row %2</source>
        <translation>%1 in Zeile %2</translation>
    </message>
    <message>
        <source>%1 in rows %2 to %3</source>
        <translation>%1 in den Zeilen %2 bis %3</translation>
    </message>
    <message>
        <source>column %1 differs from row to row: %2</source>
        <translation>Spalte %1 ist von Zeile zu Zeile verschieden: %2</translation>
    </message>
    <message>
        <source>column %1 says %2, the lines above the values %3</source>
        <translation>Spalte %1 sagt %2, die Zeilen über den Werten %3</translation>
    </message>
    <message>
        <source>a NUL byte</source>
        <translation>ein NUL-Byte</translation>
    </message>
    <message>
        <source>a control byte 0x%1</source>
        <translation>ein Steuerbyte 0x%1</translation>
    </message>
    <message>
        <source>%1 in line %2, data row %3</source>
        <translation>%1 in Zeile %2, Datenzeile %3</translation>
    </message>
    <message>
        <source>%1 in line %2</source>
        <translation>%1 in Zeile %2</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), and the measurement condition stated, &quot;%2&quot;, names none of them</source>
        <translation>Lab- oder XYZ-Werte mehrerer Messbedingungen (%1), und die angegebene Messbedingung &quot;%2&quot; nennt keine davon</translation>
    </message>
    <message>
        <source>Lab or XYZ values of the measurement condition %1 only, and the measurement condition stated, &quot;%2&quot;, is not %1</source>
        <translation>Lab- oder XYZ-Werte nur der Messbedingung %1, und die angegebene Messbedingung &quot;%2&quot; ist nicht %1</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 oder %2</translation>
    </message>
    <message>
        <source>spectra of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</source>
        <translation>Spektren mehrerer Messbedingungen (%1), keine davon M1; eine CxF-Datei nennt keine zum Lesen: behalten Sie nur den Farbeintrag der gemeinten</translation>
    </message>
    <message>
        <source>spectra of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</source>
        <translation>Spektren mehrerer Messbedingungen (%1), keine davon M1 oder von einer Messbedingungszeile oder einem Schlüsselwort genannt</translation>
    </message>
    <message>
        <source>field SPOT_%1 missing before %2: the spot inks of a group are numbered from SPOT_1 without a gap</source>
        <translation>Spalte SPOT_%1 fehlt vor %2: die Schmuckfarben einer Gruppe sind ab SPOT_1 ohne Lücke nummeriert</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</source>
        <translation>Lab- oder XYZ-Werte mehrerer Messbedingungen (%1), keine davon M1; eine CxF-Datei nennt keine zu lesende: nur den Farbeintrag der gemeinten behalten</translation>
    </message>
    <message>
        <source>fields %1 and %2 both give the grey value, and disagree (patch %3: %4 and %5): which is meant is not known</source>
        <translation>die Spalten %1 und %2 geben beide den Grauwert an und weichen voneinander ab (Messfeld %3: %4 und %5): welche gemeint ist, ist nicht bekannt</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3 read</source>
        <translation>%1 &quot;%2&quot;: %3 gelesen</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3 read; also %4</source>
        <translation>%1 &quot;%2&quot;: %3 gelesen; außerdem %4</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1) named by the statement %2 &quot;%3&quot;, none of them M1: which one is meant is not known</source>
        <translation>Lab- oder XYZ-Werte mehrerer Messbedingungen (%1), genannt von der Angabe %2 &quot;%3&quot;, keine davon M1: welche gemeint ist, ist nicht bekannt</translation>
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
    <message>
        <source>Inkjet</source>
        <translation>Inkjet</translation>
    </message>
    <message>
        <source>Offsetdruck</source>
        <translation>Offsetdruck</translation>
    </message>
    <message>
        <source>Laser</source>
        <translation>Laser</translation>
    </message>
    <message>
        <source>LFP Print</source>
        <translation>Großformatdruck</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>CGATS measurement files</source>
        <translation>CGATS-Messdateien</translation>
    </message>
    <message>
        <source>CxF and CGATS XML measurement files</source>
        <translation>CxF- und CGATS-XML-Messdateien</translation>
    </message>
    <message>
        <source>ICC profiles</source>
        <translation>ICC-Profile</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>All readable files</source>
        <translation>Alle lesbaren Dateien</translation>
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
        <source>at byte %1 (counted from 0, in line %2) no UTF-16 character is complete</source>
        <translation>bei Byte %1 (ab 0 gezählt, in Zeile %2) ist kein UTF-16-Zeichen vollständig</translation>
    </message>
    <message>
        <source>The preset file %1 is damaged and was not read: %2. It is kept unchanged.</source>
        <translation>Die Voreinstellungsdatei %1 ist beschädigt und wurde nicht gelesen: %2. Sie bleibt unverändert erhalten.</translation>
    </message>
    <message>
        <source>Presets not saved</source>
        <translation>Voreinstellungen nicht gesichert</translation>
    </message>
    <message>
        <source>Presets of another program kept</source>
        <translation>Vorgaben eines anderen Programms behalten</translation>
    </message>
    <message>
        <source>Another program saved presets in %1 since they were read. Presets changed here and there keep this program&apos;s values under their names; the other program&apos;s are kept under new names:
%2</source>
        <translation>Ein anderes Programm hat seit dem Lesen Vorgaben in %1 gesichert. Hier und dort geänderte Vorgaben behalten unter ihrem Namen die Werte dieses Programms; die des anderen Programms bleiben unter neuen Namen erhalten:
%2</translation>
    </message>
    <message>
        <source>The presets could not be written to %1: %2</source>
        <translation>Die Voreinstellungen konnten nicht nach %1 geschrieben werden: %2</translation>
    </message>
    <message>
        <source>Presets not read</source>
        <translation>Voreinstellungen nicht gelesen</translation>
    </message>
    <message>
        <source>%1 is not a regular file and was not read.</source>
        <translation>%1 ist keine gewöhnliche Datei und wurde nicht gelesen.</translation>
    </message>
    <message>
        <source>The preset file %1 is larger than %2 MB and was not read.</source>
        <translation>Die Datei mit Voreinstellungen %1 ist größer als %2 MB und wurde nicht gelesen.</translation>
    </message>
    <message>
        <source>%1 more presets were renamed the same way.</source>
        <translation>%1 weitere Voreinstellungen wurden ebenso umbenannt.</translation>
    </message>
    <message>
        <source>Unnamed preset</source>
        <translation>Unbenannte Voreinstellung</translation>
    </message>
    <message>
        <source>a preset name held a broken character (half of a UTF-16 character pair) at character %1; the preset was named </source>
        <translation>ein Name einer Voreinstellung enthielt ein defektes Zeichen (die Hälfte eines UTF-16-Zeichenpaars) an Zeichen %1; die Voreinstellung heißt jetzt </translation>
    </message>
    <message>
        <source>a preset without a name was named </source>
        <translation>eine Voreinstellung ohne Namen heißt jetzt </translation>
    </message>
    <message>
        <source>Values in preset file</source>
        <translation>Werte in der Voreinstellungsdatei</translation>
    </message>
    <message>
        <source>and %1 more.</source>
        <translation>und %1 weitere.</translation>
    </message>
    <message>
        <source>The preset file %1 is not UTF-8 throughout: %2 of its lines were read in the Western 8-bit code page (Windows-1252), the others as UTF-8. The next save writes the file in UTF-8.</source>
        <translation>Die Voreinstellungsdatei %1 ist nicht durchgehend UTF-8: %2 ihrer Zeilen wurden in der westeuropäischen 8-Bit-Codepage (Windows-1252) gelesen, die übrigen als UTF-8. Beim nächsten Sichern wird die Datei in UTF-8 geschrieben.</translation>
    </message>
    <message>
        <source>(none named)</source>
        <translation>(keine genannt)</translation>
    </message>
    <message>
        <source>Character codes in preset file</source>
        <translation>Zeichencodes in der Voreinstellungsdatei</translation>
    </message>
    <message>
        <source>In the preset file %1 these character codes in braces were read as the characters they name: %2</source>
        <translation>In der Voreinstellungsdatei %1 wurden diese Zeichencodes in geschweiften Klammern als die Zeichen gelesen, für die sie stehen: %2</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are no numbers or lie outside the range the program takes; the factory preset&apos;s values are taken instead:</source>
        <translation>In der Voreinstellungsdatei %1 sind diese Werte keine Zahlen oder liegen außerhalb des Bereichs, den das Programm annimmt; stattdessen gelten die Werte der Werksvoreinstellung:</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are longer than %2 characters, longer than any setting; they were not read, and are not kept (where the program uses the key, the factory preset&apos;s value is taken):</source>
        <translation>In der Voreinstellungsdatei %1 sind diese Werte länger als %2 Zeichen, länger als jede Einstellung; sie wurden nicht gelesen und werden nicht behalten (wo das Programm den Schlüssel verwendet, gilt der Wert der Werksvoreinstellung):</translation>
    </message>
    <message>
        <source>In the preset file %1 these values were rounded to whole numbers:</source>
        <translation>In der Voreinstellungsdatei %1 wurden diese Werte auf ganze Zahlen gerundet:</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets limit each ink on its own, with which the profiling dialog takes a total ink from the sum of the four limits to the black limit + 300; their total ink is taken as shown:</source>
        <translation>In der Voreinstellungsdatei %1 begrenzen diese Voreinstellungen jede Farbe einzeln, womit der Profilierungsdialog einen Gesamtfarbauftrag von der Summe der vier Grenzen bis zur Schwarzgrenze + 300 nimmt; ihr Gesamtfarbauftrag wird wie gezeigt genommen:</translation>
    </message>
    <message>
        <source>%1: InkTotal of the factory preset &quot;%2&quot; -&gt; &quot;%3&quot; (InkMax = &quot;%4&quot;)</source>
        <translation>%1: InkTotal der Werksvoreinstellung &quot;%2&quot; -&gt; &quot;%3&quot; (InkMax = &quot;%4&quot;)</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</source>
        <translation>In der Voreinstellungsdatei %1 sind diese Werte keine Auswahl, die der Profilierungsdialog anbietet; stattdessen gelten die Werte der Werksvoreinstellung:</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets name a source profile that does not exist; choose another one in the profiling dialog before a profile is made with them:</source>
        <translation>In der Voreinstellungsdatei %1 nennen diese Voreinstellungen ein Quellprofil, das es nicht gibt; wählen Sie im Profilierungsdialog ein anderes, bevor damit ein Profil erstellt wird:</translation>
    </message>
    <message>
        <source>In the preset file %1 these keys are unknown (a key is written exactly, in its capitals and without a colon); they are kept but not used:</source>
        <translation>In der Voreinstellungsdatei %1 sind diese Schlüssel unbekannt (ein Schlüssel wird genau geschrieben, mit seinen Großbuchstaben und ohne Doppelpunkt); sie bleiben erhalten, werden aber nicht verwendet:</translation>
    </message>
    <message>
        <source>In the preset file %1 these values stand outside every preset; they were not read, and a save of the file does not write them:</source>
        <translation>In der Voreinstellungsdatei %1 stehen diese Werte außerhalb jeder Voreinstellung; sie wurden nicht gelesen, und ein Speichern der Datei schreibt sie nicht:</translation>
    </message>
    <message>
        <source>Presets not shown</source>
        <translation>Voreinstellungen nicht angezeigt</translation>
    </message>
    <message>
        <source>The preset file %1 holds presets of a kind this program does not use: %2. They are kept in the file but not shown.</source>
        <translation>Die Voreinstellungsdatei %1 enthält Voreinstellungen einer Art, die dieses Programm nicht verwendet: %2. Sie bleiben in der Datei erhalten, werden aber nicht angezeigt.</translation>
    </message>
    <message>
        <source>these names were longer than %1 characters and were cut to that length: </source>
        <translation>diese Namen waren länger als %1 Zeichen und wurden auf diese Länge gekürzt: </translation>
    </message>
    <message>
        <source>another program kept the lock %1</source>
        <translation>ein anderes Programm hielt die Sperre %1</translation>
    </message>
    <message>
        <source>no permission to write in the folder %1</source>
        <translation>keine Berechtigung, in den Ordner %1 zu schreiben</translation>
    </message>
    <message>
        <source>the lock %1 could not be made in the folder %2 (full disk or an error of the file system)</source>
        <translation>die Sperre %1 konnte im Ordner %2 nicht angelegt werden (volle Festplatte oder ein Fehler des Dateisystems)</translation>
    </message>
    <message>
        <source>the damaged file there could not be kept aside</source>
        <translation>die dortige beschädigte Datei konnte nicht beiseitegelegt werden</translation>
    </message>
    <message>
        <source>The preset file %1 was damaged after it was read (by another program or an edit) and could not be read again. It is kept as %2; the presets of this program were saved in its place.</source>
        <translation>Die Voreinstellungsdatei %1 wurde nach dem Lesen beschädigt (durch ein anderes Programm oder eine Bearbeitung) und konnte nicht erneut gelesen werden. Sie bleibt als %2 erhalten; die Voreinstellungen dieses Programms wurden an ihrer Stelle gesichert.</translation>
    </message>
    <message>
        <source>Presets not exported</source>
        <translation>Voreinstellungen nicht exportiert</translation>
    </message>
    <message>
        <source>%1 is the preset file of this program: an export there would replace all its presets. Choose another file for the export.</source>
        <translation>%1 ist die Voreinstellungsdatei dieses Programms: ein Export dorthin würde alle ihre Voreinstellungen ersetzen. Wählen Sie eine andere Datei für den Export.</translation>
    </message>
    <message>
        <source>No presets</source>
        <translation>Keine Voreinstellungen</translation>
    </message>
    <message>
        <source>The preset file %1 holds no presets; nothing was imported.</source>
        <translation>Die Voreinstellungsdatei %1 enthält keine Voreinstellungen; nichts wurde importiert.</translation>
    </message>
    <message>
        <source>In the preset file %1 these illuminations are no light the profiler can compute with (a lamp&apos;s values must be 0 or more, not all 0, and not too large); the factory preset&apos;s values are taken instead:</source>
        <translation>In der Voreinstellungsdatei %1 sind diese Beleuchtungen kein Licht, mit dem der Profilierer rechnen kann (die Werte einer Lampe müssen 0 oder größer, nicht alle 0 und nicht zu groß sein); stattdessen werden die Werte der Werksvoreinstellung übernommen:</translation>
    </message>
    <message>
        <source>the file is UTF-32 text (by its byte order mark) with a code that is no character</source>
        <translation>die Datei ist UTF-32-Text (nach ihrer Bytereihenfolgemarke) mit einem Code, der kein Zeichen ist</translation>
    </message>
    <message>
        <source>the file is UTF-16 text (by its %1) with a broken character (half of a character pair)</source>
        <translation>die Datei ist UTF-16-Text (erkannt an %1) mit einem defekten Zeichen (die Hälfte eines Zeichenpaars)</translation>
    </message>
    <message>
        <source>byte order mark</source>
        <translation>ihrer Bytereihenfolgemarke</translation>
    </message>
    <message>
        <source>zero bytes</source>
        <translation>ihren Nullbytes</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>a brace inside a category name (a brace stands on a line of its own)</source>
        <translation>eine Klammer in einem Kategorienamen (eine Klammer steht auf einer eigenen Zeile)</translation>
    </message>
    <message>
        <source>a brace inside a preset name (a brace stands on a line of its own)</source>
        <translation>eine Klammer in einem Voreinstellungsnamen (eine Klammer steht auf einer eigenen Zeile)</translation>
    </message>
    <message>
        <source>a brace inside a value (a brace stands on a line of its own)</source>
        <translation>eine Klammer in einem Wert (eine Klammer steht auf einer eigenen Zeile)</translation>
    </message>
    <message>
        <source>an opening brace inside the preset %1</source>
        <translation>eine öffnende Klammer in der Voreinstellung %1</translation>
    </message>
    <message>
        <source>an opening brace without a name before it</source>
        <translation>eine öffnende Klammer ohne Namen davor</translation>
    </message>
    <message>
        <source>the name %1 is not followed by its opening brace</source>
        <translation>auf den Namen %1 folgt nicht seine öffnende Klammer</translation>
    </message>
    <message>
        <source>a closing brace without a block to close</source>
        <translation>eine schließende Klammer ohne Block, den sie schließt</translation>
    </message>
    <message>
        <source>a line without &quot;=&quot;, which is neither a name nor a key with its value</source>
        <translation>eine Zeile ohne &quot;=&quot;, die weder ein Name noch ein Schlüssel mit seinem Wert ist</translation>
    </message>
    <message>
        <source>the file ends after the name %1, before its block</source>
        <translation>die Datei endet nach dem Namen %1, vor seinem Block</translation>
    </message>
    <message>
        <source>the file ends inside the preset %1 (a closing brace is missing)</source>
        <translation>die Datei endet in der Voreinstellung %1 (eine schließende Klammer fehlt)</translation>
    </message>
    <message>
        <source>the file ends inside the category %1 (a closing brace is missing)</source>
        <translation>die Datei endet in der Kategorie %1 (eine schließende Klammer fehlt)</translation>
    </message>
    <message>
        <source>line %1: a NUL character, which no preset file holds</source>
        <translation>Zeile %1: ein NUL-Zeichen, das keine Voreinstellungsdatei enthält</translation>
    </message>
    <message>
        <source>the preset name %1 could not be read whole from its line (%2); the preset was named %3</source>
        <translation>der Name der Voreinstellung %1 konnte nicht vollständig aus seiner Zeile gelesen werden (%2); die Voreinstellung wurde %3 genannt</translation>
    </message>
    <message>
        <source>the factory preset&apos;s value</source>
        <translation>der Wert der Werksvoreinstellung</translation>
    </message>
    <message>
        <source>%1: %2 given %3 times (%4), %5 taken</source>
        <translation>%1: %2 %3-mal angegeben (%4), %5 übernommen</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets give a key more than once; the last value that could be read is taken:</source>
        <translation>In der Voreinstellungsdatei %1 geben diese Voreinstellungen einen Schlüssel mehr als einmal an; der letzte lesbare Wert wird übernommen:</translation>
    </message>
    <message>
        <source>The preset file %1 gives presets whose names look like names already taken; they are read as presets of their own:</source>
        <translation>Die Voreinstellungsdatei %1 enthält Voreinstellungen, deren Namen wie bereits vergebene Namen aussehen; sie werden als eigene Voreinstellungen gelesen:</translation>
    </message>
    <message>
        <source>%1 more names look alike.</source>
        <translation>%1 weitere Namen sehen ähnlich aus.</translation>
    </message>
    <message>
        <source>Look-alike preset names</source>
        <translation>Ähnlich aussehende Namen von Voreinstellungen</translation>
    </message>
    <message>
        <source>the name &quot;%1&quot; looks like the preset &quot;%2&quot; but is another name</source>
        <translation>der Name &quot;%1&quot; sieht aus wie die Voreinstellung &quot;%2&quot;, ist aber ein anderer Name</translation>
    </message>
    <message>
        <source>: its letters %1 are no Latin letters</source>
        <translation>: seine Zeichen %1 sind keine lateinischen Buchstaben</translation>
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
        <translation>Bitte ziehen Sie Ihre Messdatei per Drag&amp;Drop auf das Symbol mit der entsprechenden Voreinstellung, um ein ICC-Ausgabeprofil zu erstellen. Wenn Sie mehrere Messdateien zugleich daraufziehen, wird ein Profil aus allen Messdateien gemeinsam berechnet. </translation>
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
    <message>
        <source>font-size: 11px</source>
        <translation>font-size: 11px</translation>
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
    <name>Orvik3EditPreset</name>
    <message>
        <source>Delete entry</source>
        <translation>Eintrag löschen</translation>
    </message>
    <message>
        <source>This entry is marked as &apos;read only&apos; and could not be deleted.</source>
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
        <source>The profile &apos;%1&apos; holds settings of another colour space.</source>
        <translation>Das Profil &apos;%1&apos; enthält Einstellungen eines anderen Farbraums.</translation>
    </message>
    <message>
        <source>Could not load preset &apos;%1&apos; (index: %2)!</source>
        <translation>Die Voreinstellung &apos;%1&apos; (Index: %2) konnte nicht geladen werden!</translation>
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
        <source>Could not save presets to file &apos;%1&apos;!</source>
        <translation>Die Voreinstellungen konnten nicht in der Datei &apos;%1&apos; gespeichert werden!</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a regular file and was not read.</source>
        <translation>&apos;%1&apos; ist keine gewöhnliche Datei und wurde nicht gelesen.</translation>
    </message>
    <message>
        <source>The presets of &apos;%1&apos; were not imported: the user&apos;s preset file could not be written. The presets are as they were before.</source>
        <translation>Die Voreinstellungen aus &apos;%1&apos; wurden nicht übernommen: die Voreinstellungsdatei des Benutzers konnte nicht geschrieben werden. Die Voreinstellungen sind wie zuvor.</translation>
    </message>
</context>
<context>
    <name>Orvik3Main</name>
    <message>
        <source>    not at %1 (%2): it would stay in the job&apos;s own folder as %3
</source>
        <translation>    nicht unter %1 (%2): es bliebe im eigenen Ordner des Auftrags als %3
</translation>
    </message>
    <message>
        <source>    not at %1 (%2): it would be saved as %3
</source>
        <translation>    nicht unter %1 (%2): es würde als %3 gespeichert
</translation>
    </message>
    <message>
        <source>Written straight to its file although graded %1 ΔE: no folder could be made to hold it for your word</source>
        <translation>Direkt in seine Datei geschrieben, obwohl mit %1 ΔE bewertet: es konnte kein Ordner angelegt werden, der es bis zu Ihrer Entscheidung zurückhält</translation>
    </message>
    <message>
        <source>Written straight to its file although no grade could be computed: no folder could be made to hold it for your word</source>
        <translation>Direkt in seine Datei geschrieben, obwohl keine Bewertung berechnet werden konnte: es konnte kein Ordner angelegt werden, der es bis zu Ihrer Entscheidung zurückhält</translation>
    </message>
    <message>
        <source>Possible cause: %1
</source>
        <translation>Mögliche Ursache: %1
</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Load measurement file(s)</source>
        <translation>Messdatei(en) laden</translation>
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
        <source>These profiles were not made:
</source>
        <translation>Diese Profile wurden nicht erstellt:
</translation>
    </message>
    <message>
        <source>%1: %2
</source>
        <translation>%1: %2
</translation>
    </message>
    <message>
        <source>Not made</source>
        <translation>Nicht erstellt</translation>
    </message>
    <message>
        <source>Not made: the measurements are too uneven for a profile: it would lie %1 ΔE from them on average (%2 at most). Measure the chart again.</source>
        <translation>Nicht erstellt: Die Messwerte sind für ein Profil zu ungleichmäßig: Es läge im Mittel %1 ΔE von ihnen entfernt (höchstens %2). Bitte messen Sie das Testchart erneut.</translation>
    </message>
    <message>
        <source>Not made: the finished profile failed one of the checks of its result, so it was not saved. Please report this with the measurement files.</source>
        <translation>Nicht erstellt: Das fertige Profil hat eine der Prüfungen seines Ergebnisses nicht bestanden und wurde daher nicht gespeichert. Bitte melden Sie dies mit den Messdateien.</translation>
    </message>
    <message>
        <source> (Details: %1)</source>
        <translation> (Details: %1)</translation>
    </message>
    <message>
        <source>Not made: an unexpected error stopped the calculation.</source>
        <translation>Nicht erstellt: Ein unerwarteter Fehler hat die Berechnung beendet.</translation>
    </message>
    <message>
        <source>Not made: a setting of the preset cannot be used for these measurements. Check the preset&apos;s settings.%1</source>
        <translation>Nicht erstellt: Eine Einstellung der Voreinstellung kann für diese Messwerte nicht verwendet werden. Bitte prüfen Sie die Einstellungen der Voreinstellung.%1</translation>
    </message>
    <message>
        <source>Not made: there was not enough memory for the calculation. Close other programs or choose a smaller profile size, then run it again.</source>
        <translation>Nicht erstellt: Für die Berechnung war nicht genug Speicher frei. Schließen Sie andere Programme oder wählen Sie eine kleinere Profilgröße und starten Sie erneut.</translation>
    </message>
    <message>
        <source>Not made: the measurements cannot be used for a profile. Check the files in the profiling dialog.%1</source>
        <translation>Nicht erstellt: Die Messwerte können für kein Profil verwendet werden. Bitte prüfen Sie die Dateien im Profilierungsdialog.%1</translation>
    </message>
    <message>
        <source>Not made: the profile could not be written into %1. Check that the folder exists, that you may write there and that the disk has room, then run it again.%2</source>
        <translation>Nicht erstellt: Das Profil konnte nicht in %1 geschrieben werden. Prüfen Sie, ob der Ordner existiert, ob Sie dort schreiben dürfen und ob auf dem Datenträger Platz ist, und starten Sie erneut.%2</translation>
    </message>
    <message>
        <source>Not made: the calculation failed.%1</source>
        <translation>Nicht erstellt: Die Berechnung ist fehlgeschlagen.%1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>pkexec, which asks for the administrator&apos;s permission, is not installed</source>
        <translation>pkexec, das die Erlaubnis des Administrators einholt, ist nicht installiert</translation>
    </message>
    <message>
        <source>the copy did not end in time</source>
        <translation>das Kopieren wurde nicht rechtzeitig fertig</translation>
    </message>
    <message>
        <source>the copy helper copy.sh could not be started</source>
        <translation>das Kopierprogramm copy.sh konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>the copy helper ended with code %1</source>
        <translation>das Kopierprogramm endete mit dem Code %1</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile was saved in %4.
</source>
        <translation>%1 wurde nicht nach %2 kopiert: %3. Das Profil wurde in %4 gespeichert.
</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile stays in %4.
</source>
        <translation>%1 wurde nicht nach %2 kopiert: %3. Das Profil bleibt in %4.
</translation>
    </message>
    <message>
        <source>a file is in the folder&apos;s place</source>
        <translation>an der Stelle des Ordners liegt eine Datei</translation>
    </message>
    <message>
        <source>the folder could not be made</source>
        <translation>der Ordner konnte nicht angelegt werden</translation>
    </message>
    <message>
        <source>a folder is in the profile&apos;s place</source>
        <translation>an der Stelle des Profils liegt ein Ordner</translation>
    </message>
    <message>
        <source>the earlier profile of that name there is write-protected</source>
        <translation>das frühere Profil dieses Namens dort ist schreibgeschützt</translation>
    </message>
    <message>
        <source>the folder may not be written</source>
        <translation>in den Ordner darf nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the profile could not be written there (%1)</source>
        <translation>das Profil konnte dort nicht geschrieben werden (%1)</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile was saved in %4, since %5 is another profile, which is kept.
</source>
        <translation>%1 wurde nicht nach %2 kopiert: %3. Das Profil wurde in %4 gespeichert, da %5 ein anderes Profil ist, das erhalten bleibt.
</translation>
    </message>
    <message>
        <source>Saved in the user&apos;s profile folder, not the chosen one: %1</source>
        <translation>Im Profilordner des Benutzers gespeichert, nicht im gewählten: %1</translation>
    </message>
    <message>
        <source>Not installed: %1. Kept in the job&apos;s own folder.</source>
        <translation>Nicht installiert: %1. Im eigenen Ordner des Auftrags behalten.</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed; the earlier profiles of their names are kept:
</source>
        <translation>Diese Profile wurden rot bewertet (im Mittel %1 ΔE oder mehr) und nicht installiert; die früheren Profile dieser Namen bleiben erhalten:
</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed; nothing was installed under their names:
</source>
        <translation>Diese Profile wurden rot bewertet (im Mittel %1 ΔE oder mehr) und nicht installiert; unter ihren Namen wurde nichts installiert:
</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed:
</source>
        <translation>Diese Profile wurden rot bewertet (im Mittel %1 ΔE oder mehr) und nicht installiert:
</translation>
    </message>
    <message>
        <source>    the earlier profile of this name is kept
</source>
        <translation>    das frühere Profil dieses Namens bleibt erhalten
</translation>
    </message>
    <message>
        <source>    nothing was installed under this name
</source>
        <translation>    unter diesem Namen wurde nichts installiert
</translation>
    </message>
    <message>
        <source>%1: %2 ΔE
</source>
        <translation>%1: %2 ΔE
</translation>
    </message>
    <message>
        <source>
Install them anyway?</source>
        <translation>
Trotzdem installieren?</translation>
    </message>
    <message>
        <source>Not installed: graded %1 ΔE</source>
        <translation>Nicht installiert: bewertet mit %1 ΔE</translation>
    </message>
    <message>
        <source>Not installed: no grade could be computed</source>
        <translation>Nicht installiert: keine Bewertung berechenbar</translation>
    </message>
    <message>
        <source>%1: no grade could be computed
</source>
        <translation>%1: keine Bewertung berechenbar
</translation>
    </message>
    <message>
        <source>Installed: graded %1 ΔE</source>
        <translation>Installiert: bewertet mit %1 ΔE</translation>
    </message>
    <message>
        <source>Installed: no grade could be computed</source>
        <translation>Installiert: keine Bewertung berechenbar</translation>
    </message>
    <message>
        <source>graded %1 ΔE</source>
        <translation>bewertet mit %1 ΔE</translation>
    </message>
    <message>
        <source>no grade could be computed</source>
        <translation>keine Bewertung berechenbar</translation>
    </message>
    <message>
        <source>%1 of job %2 (%3) was not installed: job %4 of this batch installed a good profile of that name, which is kept.
</source>
        <translation>%1 aus Auftrag %2 (%3) wurde nicht installiert: Auftrag %4 dieses Stapels hat ein gutes Profil dieses Namens installiert, das erhalten bleibt.
</translation>
    </message>
    <message>
        <source>%1 of job %2 (%3) is left out: job %4 of this batch makes a profile of the same name (%5), and only one of them can be installed.
</source>
        <translation>%1 von Auftrag %2 (%3) bleibt außen vor: Auftrag %4 dieses Durchlaufs erstellt ein Profil desselben Namens (%5), und nur eines davon kann installiert werden.
</translation>
    </message>
    <message>
        <source>Not installed: job %1 of this batch has the same name</source>
        <translation>Nicht installiert: Auftrag %1 dieses Durchlaufs hat denselben Namen</translation>
    </message>
    <message>
        <source>Replaced by job %1 of this batch, whose profile of that name is installed (this one was %2)</source>
        <translation>Ersetzt durch Auftrag %1 dieses Durchlaufs, dessen Profil dieses Namens installiert ist (dieses war %2)</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Ersetzt</translation>
    </message>
    <message>
        <source>Stopped at %p%: the next start computes it again</source>
        <translation>Angehalten bei %p%: der nächste Start berechnet ihn erneut</translation>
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
<context>
    <name>Orvik3Profiling</name>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>%1 left out, %2 read: %3</source>
        <translation>%1 ausgelassen, %2 gelesen: %3</translation>
    </message>
    <message>
        <source>CxF objects left out, as a patch is read from an object with both a measurement and a device value: 
%1</source>
        <translation>Ausgelassene CxF-Objekte, da ein Feld aus einem Objekt mit Messwert und Gerätewert gelesen wird: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (device values and densities only, beside files that hold device values and measurements: densities cannot make a profile, Lab, XYZ or spectra are needed; density columns found): 
%1</source>
        <translation>Ignorierte Dateien (nur Gerätewerte und Dichten, neben Dateien mit Gerätewerten und Messwerten: aus Dichten entsteht kein Profil, Lab, XYZ oder Spektren werden gebraucht; gefundene Dichtespalten): 
%1</translation>
    </message>
    <message>
        <source>COLOR_REP of the header disagrees with the device value fields, the fields read: 
%1</source>
        <translation>COLOR_REP des Kopfes widerspricht den Feldern der Gerätewerte, die Felder wurden gelesen: 
%1</translation>
    </message>
    <message>
        <source>COLOR_REP of the header disagrees with the measurement fields, the fields read: 
%1</source>
        <translation>COLOR_REP des Kopfes widerspricht den Feldern der Messwerte, die Felder wurden gelesen: 
%1</translation>
    </message>
    <message>
        <source>DEVICE_CLASS of the header names no printer&apos;s chart (OUTPUT), the values read as a printer&apos;s: 
%1</source>
        <translation>DEVICE_CLASS des Kopfes nennt kein Testchart eines Druckers (OUTPUT), die Werte wurden wie die eines Druckers gelesen: 
%1</translation>
    </message>
    <message>
        <source>fields %1</source>
        <translation>Spalten %1</translation>
    </message>
    <message>
        <source>grey</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>noData</source>
        <translation>Keine Daten</translation>
    </message>
    <message>
        <source>Custom Illuminant</source>
        <translation>Eigene Lichtart</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop valid reference and measurement files onto the target.</source>
        <translation>Bitte ziehen Sie gültige Referenz- und Messdateien auf das Ziel.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop the regarding reference file onto the target.</source>
        <translation>Bitte ziehen Sie die zugehörige Referenzdatei auf das Ziel.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop the regarding measurement file onto the target.</source>
        <translation>Bitte ziehen Sie die zugehörige Messdatei auf das Ziel.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop additional measurement files onto the target.</source>
        <translation>Bitte ziehen Sie weitere Messdateien auf das Ziel.</translation>
    </message>
    <message>
        <source>Ignored files (wrong colorspace): 
%1</source>
        <translation>Nicht verwendete Dateien (falscher Farbraum): 
%1</translation>
    </message>
    <message>
        <source>a device link</source>
        <translation>eine Geräteverknüpfung</translation>
    </message>
    <message>
        <source>an abstract profile</source>
        <translation>ein abstraktes Profil</translation>
    </message>
    <message>
        <source>a named colour profile</source>
        <translation>ein Profil benannter Farben</translation>
    </message>
    <message>
        <source>Ignored files (profiles of no device&apos;s colours, which cannot serve as the reference profile): 
%1</source>
        <translation>Nicht verwendete Dateien (Profile keiner Gerätefarben, die nicht als Referenzprofil dienen können): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (not readable): 
%1</source>
        <translation>Nicht verwendete Dateien (nicht lesbar): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (need </source>
        <translation>Nicht verwendete Dateien (benötigt werden </translation>
    </message>
    <message>
        <source>separate</source>
        <translation>getrennte</translation>
    </message>
    <message>
        <source>combined</source>
        <translation>kombinierte</translation>
    </message>
    <message>
        <source> device/measure files): 
%1</source>
        <translation> Geräte- und Messdateien): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (wrong number of patches): 
%1</source>
        <translation>Nicht verwendete Dateien (falsche Anzahl Farbfelder): 
%1</translation>
    </message>
    <message>
        <source> (combined)</source>
        <translation> (kombiniert)</translation>
    </message>
    <message>
        <source>MultiTarget</source>
        <translation>MultiTarget</translation>
    </message>
    <message>
        <source>Profile already exists in job list as job number %1.
</source>
        <translation>Das Profil steht bereits als Auftrag Nummer %1 in der Auftragsliste.
</translation>
    </message>
    <message>
        <source>Profile already exists in destination directory:
&apos;%1&apos;
</source>
        <translation>Das Profil existiert bereits im Zielordner:
&apos;%1&apos;
</translation>
    </message>
    <message>
        <source>
Overwrite file?</source>
        <translation>
Datei überschreiben?</translation>
    </message>
    <message>
        <source>untitled.icc</source>
        <translation>unbenannt.icc</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>The profile save directory does not exist!
%1

Please check your settings.</source>
        <translation>Der Ordner zum Speichern der Profile existiert nicht!
%1

Bitte prüfen Sie Ihre Einstellungen.</translation>
    </message>
    <message>
        <source>The profile save directory is a file, not a folder:
%1

Please check your settings.</source>
        <translation>Der Pfad zum Speichern der Profile ist eine Datei, kein Ordner:
%1

Bitte prüfen Sie Ihre Einstellungen.</translation>
    </message>
    <message>
        <source>Overwrite warning</source>
        <translation>Überschreiben</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>An error occurred while creating this job.</source>
        <translation>Beim Anlegen dieses Auftrags ist ein Fehler aufgetreten.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Preset &apos;%1&apos; is set to read only and can not be changed.</source>
        <translation>Die Voreinstellung &apos;%1&apos; ist schreibgeschützt und kann nicht geändert werden.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Preset &apos;%1&apos; already exist. Overwrite preset?</source>
        <translation>Die Voreinstellung &apos;%1&apos; gibt es bereits. Soll sie überschrieben werden?</translation>
    </message>
    <message>
        <source>Values in profile settings</source>
        <translation>Werte in den Profileinstellungen</translation>
    </message>
    <message>
        <source>In the settings of the profile %1 these values are no numbers or lie outside the range the program takes, or are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</source>
        <translation>In den Einstellungen des Profils %1 sind diese Werte keine Zahlen, liegen außerhalb des Bereichs, den das Programm annimmt, oder sind keine Wahl, die der Profilierungsdialog bietet; stattdessen gelten die Werte der Werksvoreinstellung:</translation>
    </message>
    <message>
        <source>Problem while importing settings</source>
        <translation>Problem beim Übernehmen der Einstellungen</translation>
    </message>
    <message>
        <source>There was a problem importing the setings from your icc profile, please check the integrity of the source profile.</source>
        <translation>Beim Übernehmen der Einstellungen aus Ihrem ICC-Profil ist ein Problem aufgetreten. Bitte prüfen Sie, ob das Quellprofil unbeschädigt ist.</translation>
    </message>
    <message>
        <source>error loading illuminant</source>
        <translation>Fehler beim Laden der Lichtart</translation>
    </message>
    <message>
        <source>there was an error loading the illuminant from first patch of a CGATS File, please check input file.
Defaulting to D50 now.</source>
        <translation>Die Lichtart konnte nicht aus dem ersten Farbfeld der CGATS-Datei geladen werden. Bitte prüfen Sie die Datei.
Stattdessen wird D50 verwendet.</translation>
    </message>
    <message>
        <source>Select a CGATS file containing your illuminant</source>
        <translation>Wählen Sie eine CGATS-Datei mit Ihrer Lichtart</translation>
    </message>
    <message>
        <source>illuminant name</source>
        <translation>Name der Lichtart</translation>
    </message>
    <message>
        <source>Please name the imported illuminant</source>
        <translation>Bitte geben Sie einen Namen für die importierte Lichtart ein:</translation>
    </message>
    <message>
        <source>changed settings ...</source>
        <translation>Geänderte Einstellungen ...</translation>
    </message>
    <message>
        <source>Select a source ICC profile</source>
        <translation>Wählen Sie ein Quellprofil (ICC)</translation>
    </message>
    <message>
        <source>ICC profile (*.icc *.icm)</source>
        <translation>ICC-Profile (*.icc *.icm)</translation>
    </message>
    <message>
        <source>The sample ids of %1 are not unique.</source>
        <translation>Die Feldnummern (SAMPLE_ID) von %1 sind nicht eindeutig.</translation>
    </message>
    <message>
        <source>The sample ids of %1 and %2 differ: their patches cannot be paired.</source>
        <translation>Die Feldnummern (SAMPLE_ID) von %1 und %2 unterscheiden sich: ihre Felder können einander nicht zugeordnet werden.</translation>
    </message>
    <message>
        <source>%1 is a printed chart of %2 patches and %3 padding patches (SAMPLE_ID 0, which fill its last strip and are no patches of the chart); %4 holds %5 readings whose ids are not those of the chart, so which of them are the padding cannot be known and the patches cannot be paired. Leave the padding out of %4, or keep the chart&apos;s sample ids.</source>
        <translation>%1 ist eine gedruckte Testform mit %2 Feldern und %3 Füllfeldern (SAMPLE_ID 0, die ihren letzten Streifen füllen und keine Felder der Testform sind); %4 enthält %5 Messungen, deren Feldnummern nicht die der Testform sind, daher ist nicht zu erkennen, welche davon die Füllfelder sind, und die Felder können einander nicht zugeordnet werden. Lassen Sie die Füllfelder aus %4 weg oder behalten Sie die Feldnummern der Testform bei.</translation>
    </message>
    <message>
        <source>%1 names its patches by SAMPLE_ID and %2 by SAMPLE_NAME, and the two do not name the same patches: the order of the patches cannot be known, so they cannot be paired.</source>
        <translation>%1 kennzeichnet seine Felder mit SAMPLE_ID, %2 mit SAMPLE_NAME, und beide benennen nicht dieselben Felder: die Reihenfolge der Felder ist nicht bekannt, sie können einander nicht zugeordnet werden.</translation>
    </message>
    <message>
        <source>The patches of %1 and %2 cannot be paired.</source>
        <translation>Die Felder von %1 und %2 können einander nicht zugeordnet werden.</translation>
    </message>
    <message>
        <source>No folder is chosen for saving profiles.

Please check your settings.</source>
        <translation>Es ist kein Ordner zum Speichern der Profile gewählt.

Bitte prüfen Sie Ihre Einstellungen.</translation>
    </message>
    <message>
        <source>No temporary folder can be made for the profile:
%1</source>
        <translation>Für das Profil kann kein temporärer Ordner angelegt werden:
%1</translation>
    </message>
    <message>
        <source>The device values and the measurements of the patches cannot be read and paired.</source>
        <translation>Die Gerätewerte und die Messwerte der Felder können nicht gelesen und einander zugeordnet werden.</translation>
    </message>
    <message>
        <source>Too few patches: %1 usable, at least %2 are needed.</source>
        <translation>Zu wenige Felder: %1 verwendbar, mindestens %2 werden gebraucht.</translation>
    </message>
    <message>
        <source>No profile can be made from %1:
%2</source>
        <translation>Aus %1 kann kein Profil erstellt werden:
%2</translation>
    </message>
    <message>
        <source>Ignored files (larger than %1 MB): 
%2</source>
        <translation>Nicht verwendete Dateien (größer als %1 MB): 
%2</translation>
    </message>
    <message>
        <source>Profiles cannot be saved in the profile save directory:
%1

Please check your settings.</source>
        <translation>Im Ordner zum Speichern der Profile können keine Profile gespeichert werden:
%1

Bitte prüfen Sie Ihre Einstellungen.</translation>
    </message>
    <message>
        <source>The file holds no spectrum.</source>
        <translation>Die Datei enthält kein Spektrum.</translation>
    </message>
    <message>
        <source>The spectrum holds a value that is negative or no finite number.</source>
        <translation>Das Spektrum enthält einen Wert, der negativ oder keine endliche Zahl ist.</translation>
    </message>
    <message>
        <source>The spectrum is zero at every wavelength.</source>
        <translation>Das Spektrum ist bei allen Wellenlängen null.</translation>
    </message>
    <message>
        <source>The profiler does not take this spectrum as a light: %1</source>
        <translation>Der Profiler nimmt dieses Spektrum nicht als Licht: %1</translation>
    </message>
    <message>
        <source>Reading the measurement files ...</source>
        <translation>Die Messdateien werden gelesen ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ignored files (no readable values, e.g. all &quot;nan&quot;): 
%1</source>
        <translation>Nicht verwendete Dateien (keine lesbaren Werte, z. B. alle „nan“): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (rows that do not hold one patch each, such as several patches on one line or one patch over several lines): 
%1</source>
        <translation>Nicht verwendete Dateien (Zeilen, die nicht je ein Feld enthalten, etwa mehrere Felder in einer Zeile oder ein Feld über mehrere Zeilen): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (reading cancelled): 
%1</source>
        <translation>Nicht verwendete Dateien (Lesen abgebrochen): 
%1</translation>
    </message>
    <message>
        <source>RGB values all between 0 and 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</source>
        <translation>RGB-Werte alle zwischen 0 und 100, gelesen auf der Skala 0 bis 255 (Prozentwerte brauchen eine Datei, die das angibt, etwa eine, die mit CTI3 beginnt): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (columns separated by semicolons; tabs or blanks are needed): 
%1</source>
        <translation>Nicht verwendete Dateien (Spalten durch Semikolons getrennt; nötig sind Tabulatoren oder Leerzeichen): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (fewer than 2 patches): 
%1</source>
        <translation>Nicht verwendete Dateien (weniger als 2 Felder): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a chart without measurements, such as a .ti1 or .ti2): 
%1</source>
        <translation>Nicht verwendete Dateien (eine Chartbeschreibung ohne Messwerte, etwa .ti1 oder .ti2): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (cut off in the middle of a patch): 
%1</source>
        <translation>Nicht verwendete Dateien (mitten in einem Feld abgeschnitten): 
%1</translation>
    </message>
    <message>
        <source>Grey values above 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</source>
        <translation>Grauwerte über 100, auf der Skala 0 bis 255 gelesen (Prozentwerte brauchen eine Datei, die das angibt, etwa eine, die mit CTI3 beginnt): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (colour fields that cannot be read by their names): 
%1</source>
        <translation>Nicht verwendete Dateien (Farbfelder, die sich nicht nach ihren Namen lesen lassen): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (no patches in the data block): 
%1</source>
        <translation>Nicht verwendete Dateien (keine Felder im Datenblock): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a table whose row of column names stands below more than %1 lines, which are not searched for it): 
%2</source>
        <translation>Nicht verwendete Dateien (eine Tabelle, deren Zeile der Spaltennamen unter mehr als %1 Zeilen steht, die nicht nach ihr durchsucht werden): 
%2</translation>
    </message>
    <message>
        <source> (a folder)</source>
        <translation> (ein Ordner)</translation>
    </message>
    <message>
        <source> (a socket)</source>
        <translation> (ein Socket)</translation>
    </message>
    <message>
        <source> (empty)</source>
        <translation> (leer)</translation>
    </message>
    <message>
        <source> (not a regular file, such as a pipe or a device)</source>
        <translation> (keine gewöhnliche Datei, etwa eine Pipe oder ein Gerät)</translation>
    </message>
    <message>
        <source> (a link to a file that does not exist: %1)</source>
        <translation> (eine Verknüpfung auf eine Datei, die es nicht gibt: %1)</translation>
    </message>
    <message>
        <source> (a loop of links)</source>
        <translation> (eine Schleife von Verknüpfungen)</translation>
    </message>
    <message>
        <source>Ignored files (not a measurement file: no field of device values or measurements in it): 
%1</source>
        <translation>Nicht verwendete Dateien (keine Messdatei: keine Spalte mit Gerätewerten oder Messwerten darin): 
%1</translation>
    </message>
    <message>
        <source> (column names in line %1)</source>
        <translation> (Spaltennamen in Zeile %1)</translation>
    </message>
    <message>
        <source> (densities only, which cannot make a profile: %1)</source>
        <translation> (nur Dichten, aus denen sich kein Profil erstellen lässt: %1)</translation>
    </message>
    <message>
        <source>Ignored files (paper not lighter than the solid): 
%1</source>
        <translation>Nicht verwendete Dateien (Papier nicht heller als der Vollton): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra to compute D50/2 from): 
%1</source>
        <translation>Nicht verwendete Dateien (Lab oder XYZ für eine andere Lichtart oder einen anderen Beobachter als D50/2 Grad angegeben, ohne Spektren, aus denen D50/2 zu berechnen wäre): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ relative to the paper white, whose own values the file does not give, and no spectra to compute absolute values from): 
%1</source>
        <translation>Nicht verwendete Dateien (Lab oder XYZ relativ zum Papierweiß, dessen eigene Werte die Datei nicht angibt, ohne Spektren, aus denen absolute Werte zu berechnen wären): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ whose white base is stated both relative to the paper and absolute, and no spectra to compute absolute values from): 
%1</source>
        <translation>Nicht verwendete Dateien (Lab oder XYZ, deren Weißbasis zugleich als relativ zum Papier und als absolut angegeben ist, ohne Spektren, aus denen absolute Werte zu berechnen wären): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a patch measured twice, in groups that give different colours): 
%1</source>
        <translation>Nicht verwendete Dateien (ein Messfeld zweimal gemessen, in Gruppen, die verschiedene Farben ergeben): 
%1</translation>
    </message>
    <message>
        <source>Patches left out, as the file has no readable values for them (a failed reading, say): 
%1</source>
        <translation>Ausgelassene Felder, da die Datei für sie keine lesbaren Werte enthält (etwa eine fehlgeschlagene Messung): 
%1</translation>
    </message>
    <message>
        <source>, … (%1 in all)</source>
        <translation>, … (%1 insgesamt)</translation>
    </message>
    <message>
        <source>Ignored files (device values of inks this preset makes no profiles of): 
%1</source>
        <translation>Nicht verwendete Dateien (Gerätewerte von Farben, aus denen diese Voreinstellung keine Profile macht): 
%1</translation>
    </message>
    <message>
        <source> (%1: a chart of %2 inks; this preset makes %3 profiles)</source>
        <translation> (%1: eine Tafel aus %2 Farben; diese Voreinstellung macht %3-Profile)</translation>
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
        <source>Gray</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>NUMBER_OF_SETS differs from the patches present, all of them read: 
%1</source>
        <translation>NUMBER_OF_SETS weicht von der Zahl der vorhandenen Felder ab, alle wurden gelesen: 
%1</translation>
    </message>
    <message>
        <source>NUMBER_OF_FIELDS differs from the field names, which are followed: 
%1</source>
        <translation>NUMBER_OF_FIELDS weicht von der Zahl der Spaltennamen ab, gelesen wird nach den Spaltennamen: 
%1</translation>
    </message>
    <message>
        <source>%1 (NUMBER_OF_FIELDS %2, %3 field names)
</source>
        <translation>%1 (NUMBER_OF_FIELDS %2, %3 Spaltennamen)
</translation>
    </message>
    <message>
        <source>; %1 is taken</source>
        <translation>; %1 gilt</translation>
    </message>
    <message>
        <source>Files that state their measurement condition in ways that disagree (the first named is taken; which is right cannot be told): 
%1</source>
        <translation>Dateien, die ihre Messbedingung auf Arten angeben, die einander widersprechen (die zuerst genannte gilt; welche stimmt, lässt sich nicht sagen): 
%1</translation>
    </message>
    <message>
        <source>Measurement condition not understood (it names none of M0, M1, M2 and M3): 
%1</source>
        <translation>Messbedingung nicht verstanden (sie nennt keine von M0, M1, M2 und M3): 
%1</translation>
    </message>
    <message>
        <source>Lab or XYZ whose white base is not understood (neither absolute nor relative to the paper), read as absolute: 
%1</source>
        <translation>Lab oder XYZ mit einer Weißbasis, die nicht verstanden wird (weder absolut noch relativ zum Papierweiß), als absolut gelesen: 
%1</translation>
    </message>
    <message>
        <source>Lab or XYZ whose paper is L* 100, a* 0, b* 0, as Lab relative to the paper white gives it, though the file states no such white base: read as absolute, the profile is off by the paper&apos;s distance from the light&apos;s white if the values are relative: 
%1</source>
        <translation>Lab oder XYZ mit einem Papier von L* 100, a* 0, b* 0, wie es Lab relativ zum Papierweiß ergibt, obwohl die Datei keine solche Weißbasis angibt: als absolut gelesen; sind die Werte relativ, weicht das Profil um den Abstand des Papiers vom Weiß der Lichtart ab: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CxF files in which the engine finds no patches with device values or measurements): 
%1</source>
        <translation>Ignorierte Dateien (CxF-Dateien, in denen die Engine keine Felder mit Gerätewerten oder Messwerten findet): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CGATS XML files in which the engine finds no patches with device values or measurements): 
%1</source>
        <translation>Ignorierte Dateien (CGATS-XML-Dateien, in denen die Engine keine Felder mit Gerätewerten oder Messwerten findet): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): 
%1</source>
        <translation>Ignorierte Dateien (CxF- oder CGATS-XML-Dateien, die die Engine aus dem genannten Grund nicht lesen konnte): 
%1</translation>
    </message>
    <message>
        <source>%1: patch %2, field %3: %4 is not within 0 to 100, the scale of RGB values in a file that begins with CTI1, CTI2 or CTI3 (percentages)</source>
        <translation>%1: Feld %2, Spalte %3: %4 liegt nicht zwischen 0 und 100, der Skala der RGB-Werte einer Datei, die mit CTI1, CTI2 oder CTI3 beginnt (Prozent)</translation>
    </message>
    <message>
        <source>Patch %1 above is %2</source>
        <translation>Feld %1 oben ist %2</translation>
    </message>
    <message>
        <source>Patch %1 above is the mean of %2 patches of the same device values, as measured: %3</source>
        <translation>Feld %1 oben ist der Mittelwert von %2 Feldern mit denselben Gerätewerten, wie gemessen: %3</translation>
    </message>
    <message>
        <source>%1: every %2 value lies within 0 to 1 (the largest is %3), a scale of fractions, but the %2 values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)</source>
        <translation>%1: Alle %2-Werte liegen zwischen 0 und 1 (der größte ist %3), einer Skala von Bruchteilen, doch die %2-Werte einer Datei, die mit CTI1, CTI2 oder CTI3 beginnt, sind Prozent (0 bis 100)</translation>
    </message>
    <message>
        <source>Calibration table (CAL) after the patches: the patches were read, the calibration is not applied to them: 
%1</source>
        <translation>Kalibrierungstabelle (CAL) nach den Feldern: die Felder wurden gelesen, die Kalibrierung wird nicht auf sie angewendet: 
%1</translation>
    </message>
    <message>
        <source>More than one table of patches (BEGIN_DATA) in one file: only the first table is read, the others are ignored (drop each table as a file of its own to use it): 
%1</source>
        <translation>Mehr als eine Tabelle von Feldern (BEGIN_DATA) in einer Datei: nur die erste Tabelle wird gelesen, die anderen werden ignoriert (jede Tabelle als eigene Datei ablegen, um sie zu nutzen): 
%1</translation>
    </message>
    <message>
        <source>The gamut mapping onto a source profile names no profile: please choose one, or another gamut mapping.</source>
        <translation>Die Farbraumanpassung an ein Quellprofil nennt kein Profil: bitte eines wählen oder eine andere Farbraumanpassung.</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping does not exist: %1 (please choose another one, or another gamut mapping).</source>
        <translation>Das Quellprofil der Farbraumanpassung existiert nicht: %1 (bitte ein anderes wählen oder eine andere Farbraumanpassung).</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping is no readable ICC profile: %1 (please choose another one, or another gamut mapping).</source>
        <translation>Das Quellprofil der Farbraumanpassung ist kein lesbares ICC-Profil: %1 (bitte ein anderes wählen oder eine andere Farbraumanpassung).</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping describes no device&apos;s colours (%1): %2 (please choose another one, or another gamut mapping).</source>
        <translation>Das Quellprofil der Farbraumanpassung beschreibt keine Gerätefarben (%1): %2 (bitte ein anderes wählen oder eine andere Farbraumanpassung).</translation>
    </message>
    <message>
        <source>Ignored files (an ICC profile serves as reference only alone): 
%1</source>
        <translation>Nicht verwendete Dateien (ein ICC-Profil dient nur allein als Referenz): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (one device file and one measurement file are already there): 
%1</source>
        <translation>Nicht verwendete Dateien (eine Referenzdatei und eine Messdatei sind schon da): 
%1</translation>
    </message>
    <message>
        <source>Spectra without SPECTRAL_NORM and with values above 2, read as percentages: 
%1</source>
        <translation>Spektren ohne SPECTRAL_NORM mit Werten über 2, als Prozentwerte gelesen: 
%1</translation>
    </message>
    <message>
        <source>CxF files whose reflectance spectra have values above 2 (the format gives 1 for 100 %), read as percentages: 
%1</source>
        <translation>CxF-Dateien, deren Remissionsspektren Werte über 2 haben (das Format gibt 1 für 100 %), als Prozentwerte gelesen: 
%1</translation>
    </message>
    <message>
        <source>XYZ values all 2 or below, read on the scale 0 to 1 (Y 1 is white): 
%1</source>
        <translation>XYZ-Werte alle 2 oder kleiner, auf der Skala 0 bis 1 gelesen (Y 1 ist Weiß): 
%1</translation>
    </message>
    <message>
        <source>CMYK values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>CMYK-Werte alle zwischen 0 und 1, als Anteile gelesen (1 für 100 %): 
%1</translation>
    </message>
    <message>
        <source>CMY values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>CMY-Werte alle zwischen 0 und 1, als Anteile gelesen (1 für 100 %): 
%1</translation>
    </message>
    <message>
        <source>RGB values all between 0 and 1, read as fractions (1 for 255): 
%1</source>
        <translation>RGB-Werte alle zwischen 0 und 1, als Anteile gelesen (1 für 255): 
%1</translation>
    </message>
    <message>
        <source>No profile can be made from these files: %1</source>
        <translation>Aus diesen Dateien kann kein Profil erstellt werden: %1</translation>
    </message>
    <message>
        <source>The engine refuses the data of these files.</source>
        <translation>Die Daten dieser Dateien werden nicht angenommen.</translation>
    </message>
    <message>
        <source>measurement</source>
        <translation>Messwert</translation>
    </message>
    <message>
        <source>device value</source>
        <translation>Gerätewert</translation>
    </message>
    <message>
        <source>Patch %1 of %2 has no readable %3: every patch needs its device values and its measurement.</source>
        <translation>Feld %1 von %2 hat keinen lesbaren %3: Jedes Feld braucht seine Gerätewerte und seine Messung.</translation>
    </message>
    <message>
        <source>Patch %1 of %2 has no readable %3 (field %4): every patch needs its device values and its measurement.</source>
        <translation>Feld %1 von %2 hat keinen lesbaren %3 (Spalte %4): Jedes Feld braucht seine Gerätewerte und seine Messung.</translation>
    </message>
    <message>
        <source>Files that state no observer, whose Lab or XYZ are the colours of their spectra under the 10° observer only (not under 2°): their spectra are read, for the observer the profile is made for: 
%1</source>
        <translation>Dateien ohne Angabe des Beobachters, deren Lab- oder XYZ-Werte nur unter dem 10°-Beobachter (nicht unter 2°) die Farben ihrer Spektren sind: Ihre Spektren werden gelesen, für den Beobachter, für den das Profil erstellt wird: 
%1</translation>
    </message>
    <message>
        <source>Files whose Lab or XYZ are stated for another light or observer than D50/2 degree: those colours are set aside, and their spectra are read for the light and observer the profile is made for: 
%1</source>
        <translation>Dateien, deren Lab- oder XYZ-Werte für eine andere Lichtart oder einen anderen Beobachter als D50/2 Grad angegeben sind: Diese Farben werden beiseitegelassen, und ihre Spektren werden für die Lichtart und den Beobachter gelesen, für die das Profil erstellt wird: 
%1</translation>
    </message>
    <message>
        <source>Merged files whose papers differ by more than %1 ΔE00 (one profile for two papers fits neither); the two that differ most, by %2 ΔE00: 
</source>
        <translation>Zusammengeführte Dateien, deren Papiere um mehr als %1 ΔE00 voneinander abweichen (ein Profil für zwei Papiere passt zu keinem); die zwei, die am meisten abweichen, um %2 ΔE00: 
</translation>
    </message>
    <message>
        <source>Patches measured in more than one file differ by up to %1 ΔE00 (patches that differ by more than %3 ΔE00: %2); their mean is taken: 
</source>
        <translation>Felder, die in mehr als einer Datei gemessen wurden, weichen um bis zu %1 ΔE00 voneinander ab (Felder, die um mehr als %3 ΔE00 abweichen: %2); ihr Mittelwert wird genommen: 
</translation>
    </message>
    <message>
        <source>Merged files measured under different measurement conditions (%1): their mean is taken, which fits none of them: 
</source>
        <translation>Zusammengeführte Dateien, gemessen unter verschiedenen Messbedingungen (%1): ihr Mittelwert wird genommen, der zu keiner passt: 
</translation>
    </message>
    <message>
        <source>Checking the measurement files ...</source>
        <translation>Die Messdateien werden geprüft ...</translation>
    </message>
    <message>
        <source>Device values only, no measurements read (please drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Nur Gerätewerte, keine Messwerte gelesen (bitte die zugehörige Messdatei per Drag&amp;Drop auf das Ziel ziehen): 
%1</translation>
    </message>
    <message>
        <source>Densities only: densities cannot make a profile, Lab, XYZ or spectra are needed (please drag&apos;n&apos;drop a measurement file with them onto the target; density columns found): 
%1</source>
        <translation>Nur Dichtewerte: aus Dichten lässt sich kein Profil erstellen, dazu werden Lab, XYZ oder Spektren benötigt (bitte eine Messdatei mit diesen Werten per Drag&amp;Drop auf das Ziel ziehen; gefundene Dichtespalten): 
%1</translation>
    </message>
    <message>
        <source>Measurements only, no device values read (please drag&apos;n&apos;drop the regarding reference file onto the target): 
%1</source>
        <translation>Nur Messwerte, keine Gerätewerte gelesen (bitte die zugehörige Referenzdatei per Drag&amp;Drop auf das Ziel ziehen): 
%1</translation>
    </message>
    <message>
        <source>Preparing the job&apos;s data ...</source>
        <translation>Die Daten des Auftrags werden vorbereitet ...</translation>
    </message>
    <message>
        <source>Reading the profile ...</source>
        <translation>Das Profil wird gelesen ...</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions and no MEASUREMENT_CONDITION naming one, those of M1 read: 
%1</source>
        <translation>Lab- oder XYZ-Werte mehrerer Messbedingungen und keine MEASUREMENT_CONDITION, die eine nennt; die von M1 wurden gelesen: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (commas both separate the columns and mark the decimals, so the values cannot be told apart; values in quotation marks, or columns separated by semicolons or tabs, can be read): 
%1</source>
        <translation>Nicht verwendete Dateien (Kommas trennen die Spalten und zugleich die Dezimalstellen, so dass die Werte nicht zu unterscheiden sind; Werte in Anführungszeichen oder Spalten, die durch Semikolons oder Tabulatoren getrennt sind, können gelesen werden): 
%1</translation>
    </message>
    <message>
        <source>Grey values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>Grauwerte alle zwischen 0 und 1, als Anteile gelesen (1 für 100 %): 
%1</translation>
    </message>
    <message>
        <source>%1 read; also %2</source>
        <translation>%1 gelesen; außerdem %2</translation>
    </message>
    <message>
        <source>CxF files with several spectra for each patch, the spectra of one colour entry read: 
%1</source>
        <translation>CxF-Dateien mit mehreren Spektren je Feld, die Spektren eines Farbeintrags gelesen: 
%1</translation>
    </message>
    <message>
        <source>Spectra left out, the file&apos;s own Lab or XYZ values read instead: 
%1</source>
        <translation>Spektren weggelassen, stattdessen die Lab- oder XYZ-Werte der Datei gelesen: 
%1</translation>
    </message>
    <message>
        <source>Reflectances a little below 0 (down to -1 %, the noise of an instrument), read as 0: 
%1</source>
        <translation>Remissionen knapp unter 0 (bis -1 %, das Rauschen eines Messgeräts), als 0 gelesen: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ whose light, observer or measurement condition is stated in a column that does not say one thing for all rows, and no spectra to compute D50/2 from): 
%1</source>
        <translation>Nicht verwendete Dateien (Lab oder XYZ, deren Lichtart, Beobachter oder Messbedingung in einer Spalte steht, die nicht für alle Zeilen dasselbe sagt, ohne Spektren, aus denen D50/2 zu berechnen wäre): 
%1</translation>
    </message>
    <message>
        <source>Device values read, but fields that look like measurements were not, as their names are no fields of a data format (name them LAB_L, LAB_A, LAB_B, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Gerätewerte gelesen, aber Felder, die wie Messwerte aussehen, nicht, da ihre Namen keine Felder eines Datenformats sind (benennen Sie sie LAB_L, LAB_A, LAB_B, oder ziehen Sie die zugehörige Messdatei auf das Ziel): 
%1</translation>
    </message>
    <message>
        <source>Device values read, but columns that look like measurements were not, as their names are not understood (name them L*, a*, b*, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Gerätewerte gelesen, aber Spalten, die wie Messwerte aussehen, nicht, da ihre Namen nicht verstanden werden (benennen Sie sie L*, a*, b*, oder ziehen Sie die zugehörige Messdatei auf das Ziel): 
%1</translation>
    </message>
    <message>
        <source>%1: XYZ values up to Y %2 are read on the scale on which the perfect white has Y 100, and no print is lighter than that: absolute values (a luminance in cd/m²) must first be taken to the white (the white at Y 100); a CGATS file that says NORMALIZED_TO_Y_100 &quot;NO&quot; is so taken when it is read</source>
        <translation>%1: XYZ-Werte bis Y %2 werden auf der Skala gelesen, auf der das vollkommene Weiß Y 100 hat, und kein Druck ist heller als dieses: absolute Werte (eine Leuchtdichte in cd/m²) müssen zuerst auf das Weiß bezogen werden (das Weiß bei Y 100); eine CGATS-Datei, die NORMALIZED_TO_Y_100 &quot;NO&quot; angibt, wird beim Lesen so umgerechnet</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like percentages: they reach %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 100, or export the spectra again</source>
        <translation>%1: Laut SPECTRAL_NORM %2 der Datei sind ihre Spektren Anteile von %2 (dem vollkommenen Weiß), sie sehen aber wie Prozentwerte aus: Sie reichen bis %3 (Patch %4, Feld %5). Korrigieren Sie SPECTRAL_NORM der Datei auf 100 oder exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 1, or export the spectra again</source>
        <translation>%1: Laut SPECTRAL_NORM %2 der Datei sind ihre Spektren Anteile von %2 (dem vollkommenen Weiß), sie sehen aber wie Anteile von 1 aus: Sie reichen nur bis %3 (Patch %4, Feld %5). Korrigieren Sie SPECTRAL_NORM der Datei auf 1 oder exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they reach %3 (patch %4, field %5), far more than any print reflects. Correct the file&apos;s SPECTRAL_NORM, or export the spectra again</source>
        <translation>%1: Laut SPECTRAL_NORM %2 der Datei sind ihre Spektren Anteile von %2 (dem vollkommenen Weiß), sie reichen aber bis %3 (Patch %4, Feld %5), weit mehr als ein Druck zurückwirft. Korrigieren Sie SPECTRAL_NORM der Datei oder exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>%1: the file says its spectra are percentages (%2), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Export the spectra again</source>
        <translation>%1: Laut der Datei sind ihre Spektren Prozentwerte (%2), sie sehen aber wie Anteile von 1 aus: Sie reichen nur bis %3 (Patch %4, Feld %5). Exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>%1: the file says its spectra are fractions of 1 (%2), but they look like percentages: they reach %3 (patch %4, field %5). Export the spectra again</source>
        <translation>%1: Laut der Datei sind ihre Spektren Anteile von 1 (%2), sie sehen aber wie Prozentwerte aus: Sie reichen bis %3 (Patch %4, Feld %5). Exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>%1: the file states the scale of its spectra in two ways that disagree: SPECTRAL_NORM %2 (%3) and the field names (%4, %5). Correct the SPECTRAL_NORM or the field names, or export the spectra again</source>
        <translation>%1: Die Datei gibt die Skala ihrer Spektren auf zwei Weisen an, die sich widersprechen: SPECTRAL_NORM %2 (%3) und die Feldnamen (%4, %5). Korrigieren Sie SPECTRAL_NORM oder die Feldnamen, oder exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>percentages</source>
        <translation>Prozentwerte</translation>
    </message>
    <message>
        <source>fractions of 1</source>
        <translation>Anteile von 1</translation>
    </message>
    <message>
        <source>%1: every L* of the file is at most %2 (patch %3), but L* runs from 0 to 100 and no paper is that dark: the Lab values look written on a scale of 0 to 1. Export the measurements again with L* from 0 to 100</source>
        <translation>%1: Jedes L* der Datei beträgt höchstens %2 (Patch %3), L* reicht aber von 0 bis 100, und kein Papier ist so dunkel: Die Lab-Werte sehen aus, als seien sie auf einer Skala von 0 bis 1 geschrieben. Exportieren Sie die Messwerte erneut mit L* von 0 bis 100</translation>
    </message>
    <message>
        <source>patch %1 (Y %2)</source>
        <translation>Feld %1 (Y %2)</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>%1: %2 far lighter than the paper (Y %3), while the file&apos;s values are taken to its lightest patch (NORMALIZED_TO_Y_100 &quot;NO&quot;): misreadings, not the white; measure them again or leave them out</source>
        <translation>%1: %2 weit heller als das Papier (Y %3), während die Werte der Datei auf ihr hellstes Feld bezogen werden (NORMALIZED_TO_Y_100 &quot;NO&quot;): Fehlmessungen, nicht das Weiß; bitte neu messen oder weglassen</translation>
    </message>
    <message>
        <source>%1: %2 lighter than the perfect white (Y 100) in a file whose paper has Y %3: misreadings, not a file of another scale; measure them again or leave them out</source>
        <translation>%1: %2 heller als das vollkommene Weiß (Y 100) in einer Datei, deren Papier Y %3 hat: Fehlmessungen, keine Datei einer anderen Skala; bitte neu messen oder weglassen</translation>
    </message>
    <message>
        <source> (%1 of the %2 patches that NUMBER_OF_SETS states)</source>
        <translation> (%1 der %2 Felder, die NUMBER_OF_SETS angibt)</translation>
    </message>
    <message>
        <source>Ignored files (cut off: the data block ends without END_DATA, and patches are missing): 
%1</source>
        <translation>Nicht verwendete Dateien (abgeschnitten: der Datenblock endet ohne END_DATA, und Felder fehlen): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (cut off: the file ends before its data block): 
%1</source>
        <translation>Nicht verwendete Dateien (abgeschnitten: die Datei endet vor ihrem Datenblock): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after it would be lost): 
%1</source>
        <translation>Nicht verwendete Dateien (beschädigt: ein Byte, das kein Text ist, etwa ein NUL, in der Datei; die Felder danach gingen verloren): 
%1</translation>
    </message>
    <message>
        <source>spectra as percentages</source>
        <translation>Spektren als Prozent</translation>
    </message>
    <message>
        <source>spectra as fractions</source>
        <translation>Spektren als Anteile</translation>
    </message>
    <message>
        <source>spectra</source>
        <translation>Spektren</translation>
    </message>
    <message>
        <source>XYZ on the scale 0 to 1</source>
        <translation>XYZ auf der Skala 0 bis 1</translation>
    </message>
    <message>
        <source>XYZ on the scale 0 to 100</source>
        <translation>XYZ auf der Skala 0 bis 100</translation>
    </message>
    <message>
        <source>Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): 
%1</source>
        <translation>Spektren ohne SPECTRAL_NORM und alle Werte 2 oder kleiner, als Anteile gelesen (1 für 100 %): 
%1</translation>
    </message>
    <message>
        <source>Merged files that state no scale were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; SPECTRAL_NORM settles it): 
%1</source>
        <translation>Zusammengeführte Dateien ohne angegebene Skala wurden auf verschiedenen Skalen gelesen, jede nach ihren eigenen Werten (eine Datei nur dunkler Felder kann zur Skala ihrer Schwesterdatei gehören; SPECTRAL_NORM entscheidet es): 
%1</translation>
    </message>
    <message>
        <source>Merged XYZ files were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; no keyword states the scale of XYZ, so give all files on one scale, 0 to 100): 
%1</source>
        <translation>Zusammengeführte XYZ-Dateien wurden auf verschiedenen Skalen gelesen, jede nach ihren eigenen Werten (eine Datei nur dunkler Felder kann zur Skala ihrer Schwesterdatei gehören; kein Schlüsselwort gibt die Skala von XYZ an, daher alle Dateien auf einer Skala liefern, 0 bis 100): 
%1</translation>
    </message>
    <message>
        <source>Files whose groups of measurements disagree by more than %1 ΔE00 (which is right cannot be told; the group read is the one the profile follows): 
</source>
        <translation>Dateien, deren Messwertgruppen um mehr als %1 ΔE00 voneinander abweichen (welche stimmt, ist nicht zu sagen; das Profil folgt der gelesenen Gruppe): 
</translation>
    </message>
    <message>
        <source>Repeats of a patch within one file differ by more than %1 ΔE00 (a smudge or a misplaced reading?); their mean is taken: 
</source>
        <translation>Wiederholungen eines Feldes in einer Datei weichen um mehr als %1 ΔE00 voneinander ab (ein Fleck oder eine verrutschte Messung?); ihr Mittelwert wird genommen: 
</translation>
    </message>
    <message>
        <source>Lab</source>
        <translation>Lab</translation>
    </message>
    <message>
        <source>XYZ</source>
        <translation>XYZ</translation>
    </message>
    <message>
        <source>%1 left: up to %2 ΔE00 apart, at patch %3</source>
        <translation>%1 nicht gelesen: bis zu %2 ΔE00 auseinander, bei Feld %3</translation>
    </message>
    <message>
        <source> (%1 read; %2)</source>
        <translation> (%1 gelesen; %2)</translation>
    </message>
    <message>
        <source> (patch %1: %2 ΔE00 from the mean of the other readings of its device values, %3 readings in all; device values with such a repeat: %4)</source>
        <translation> (Feld %1: %2 ΔE00 vom Mittel der anderen Messungen seiner Gerätewerte, %3 Messungen insgesamt; Gerätewerte mit einer solchen Wiederholung: %4)</translation>
    </message>
    <message>
        <source> (more than one table of patches (BEGIN_DATA): only the first table is read, the others are ignored; drop each table as a file of its own to use it)</source>
        <translation> (mehr als eine Tabelle von Feldern (BEGIN_DATA): nur die erste Tabelle wird gelesen, die anderen werden ignoriert; jede Tabelle als eigene Datei ablegen, um sie zu nutzen)</translation>
    </message>
    <message>
        <source>. Save it as a preset of its own?</source>
        <translation>. Als eigene Voreinstellung speichern?</translation>
    </message>
    <message>
        <source>%1 gives %2 more than once</source>
        <translation>%1 gibt %2 mehr als einmal an</translation>
    </message>
    <message>
        <source>%1 gives %2 patches no place</source>
        <translation>%1 gibt %2 Feldern keinen Platz</translation>
    </message>
    <message>
        <source>%1 has no reading at %2</source>
        <translation>%1 hat keinen Messwert bei %2</translation>
    </message>
    <message>
        <source>%1 has no patch at %2</source>
        <translation>%1 hat kein Feld bei %2</translation>
    </message>
    <message>
        <source>%1 and %2 name their patches by their places on the printed sheet (%1 by %3, %2 by %4), but the places do not pair one to one: %5. The patches cannot be paired.</source>
        <translation>%1 und %2 benennen ihre Felder nach ihren Plätzen auf dem gedruckten Bogen (%1 nach %3, %2 nach %4), aber die Plätze passen nicht eins zu eins zueinander: %5. Die Felder können nicht zugeordnet werden.</translation>
    </message>
    <message>
        <source>only the black ink CMYK_K, the inks CMYK_C, CMYK_M and CMYK_Y missing: a file of one black ink makes a grey profile</source>
        <translation>nur die schwarze Farbe CMYK_K, die Farben CMYK_C, CMYK_M und CMYK_Y fehlen: aus einer Datei mit nur schwarzer Farbe wird ein Graustufenprofil</translation>
    </message>
    <message>
        <source>%1: its spectra reach %2 (patch %3, field %4), above 200, and the file states no SPECTRAL_NORM: spectra on such a scale (per mille, say) need a SPECTRAL_NORM naming the perfect white (1000 for per mille). Add it to the file, or export the spectra again</source>
        <translation>%1: Ihre Spektren reichen bis %2 (Patch %3, Feld %4), über 200, und die Datei gibt keine SPECTRAL_NORM an: Spektren auf einer solchen Skala (etwa in Promille) brauchen eine SPECTRAL_NORM, die das vollkommene Weiß nennt (1000 für Promille). Ergänzen Sie sie in der Datei oder exportieren Sie die Spektren erneut</translation>
    </message>
    <message>
        <source>Lab or XYZ values marked with a measurement condition beside values marked with none, and no statement of the condition naming one; the unmarked values read, as values of no stated condition are read: 
%1</source>
        <translation>Lab- oder XYZ-Werte mit einer Messbedingung im Namen neben Werten ohne eine, und keine Angabe der Messbedingung, die eine nennt; die Werte ohne Messbedingung wurden gelesen, wie Werte ohne angegebene Messbedingung gelesen werden: 
%1</translation>
    </message>
    <message>
        <source>compared under %1: </source>
        <translation>verglichen unter %1: </translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ values that are not the colour of the file&apos;s own spectra under the light and observer it states, or under D50 or D65 with the 2 or 10 degree observer where it states none: computed for another light or observer, such as a 2012 observer, that the file does not state): 
%1</source>
        <translation>Nicht verwendete Dateien (Lab- oder XYZ-Werte, die nicht die Farbe der eigenen Spektren der Datei unter der Lichtart und dem Beobachter sind, die sie angibt, oder unter D50 oder D65 mit dem Beobachter 2 oder 10 Grad, wo sie keine angibt: für eine andere Lichtart oder einen anderen Beobachter berechnet, etwa einen Beobachter von 2012, den die Datei nicht angibt): 
%1</translation>
    </message>
    <message>
        <source>Several sets of spectra and no MEASUREMENT_CONDITION naming one, the set of M1 read, else the first: 
%1</source>
        <translation>Mehrere Spektralsätze und keine MEASUREMENT_CONDITION, die einen nennt; der Satz von M1 wurde gelesen, sonst der erste: 
%1</translation>
    </message>
    <message>
        <source>; the condition of M1, else the first, is read; the file also holds: %1</source>
        <translation>; die Messbedingung M1, sonst die erste, wird gelesen; die Datei enthält auch: %1</translation>
    </message>
    <message>
        <source>Files whose statement of the measurement condition names several of the sets they hold: M1 is read of them, else the only one: 
%1</source>
        <translation>Dateien, deren Angabe der Messbedingung mehrere der enthaltenen Wertesätze nennt: von ihnen wird M1 gelesen, sonst der einzige: 
%1</translation>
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
        <source>ICC v2.4</source>
        <translation>ICC v2.4</translation>
    </message>
    <message>
        <source>ICC v4.2</source>
        <translation>ICC v4.2</translation>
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
    <name>ProfilingForm</name>
    <message>
        <source>Profil erstellen</source>
        <translation>Profil erstellen</translation>
    </message>
    <message>
        <source>Separationsparameter</source>
        <translation>Separationsparameter</translation>
    </message>
    <message>
        <source>Gesamtfarbauftrag</source>
        <translation>Gesamtfarbauftrag</translation>
    </message>
    <message>
        <source>Maximum limit</source>
        <translation>Fester Höchstwert des Gesamtfarbauftrags</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Maximum</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Automatic with top limit</source>
        <translation>Gesamtfarbauftrag automatisch, bis zur Obergrenze</translation>
    </message>
    <message>
        <source>Automatic mit Obergrenze:</source>
        <translation>Automatisch, mit Obergrenze:</translation>
    </message>
    <message>
        <source>Color Reduction ToolTip</source>
        <translation>Verkleinert zusätzlich den Farbraum um den angegebenen Betrag</translation>
    </message>
    <message>
        <source>und Farbraumreduzierung:</source>
        <translation>und Farbraumreduzierung:</translation>
    </message>
    <message>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <source>Schwarzdefinition und Schwarzaufbau</source>
        <translation>Schwarzdefinition und Schwarzaufbau</translation>
    </message>
    <message>
        <source>Black Defintion:</source>
        <translation>Schwarzdefinition:</translation>
    </message>
    <message>
        <source>Automatic black definition</source>
        <translation>Automatische Schwarzdefinition</translation>
    </message>
    <message>
        <source>Automatik</source>
        <translation>Automatik</translation>
    </message>
    <message>
        <source>Maximum black definition</source>
        <translation>Begrenzt Schwarz auf den angegebenen Höchstwert</translation>
    </message>
    <message>
        <source>Maximum Schwarz:</source>
        <translation>Maximum Schwarz:</translation>
    </message>
    <message>
        <source>Custom black definition</source>
        <translation>Ein eigener Höchstwert für jede Farbe</translation>
    </message>
    <message>
        <source>Benutzerdefiniert:</source>
        <translation>Benutzerdefiniert:</translation>
    </message>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:9pt; color:#000000;&quot;&gt;max&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:9pt; color:#000000;&quot;&gt;max&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:9pt; color:#000000;&quot;&gt;min&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;span style=&quot; font-size:9pt; color:#000000;&quot;&gt;min&lt;/span&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Black Start ToolTip</source>
        <translation>Schwarzstart: der Tonwert, ab dem Schwarz einsetzt</translation>
    </message>
    <message>
        <source>Schwarzstart:</source>
        <translation>Schwarzstart:</translation>
    </message>
    <message>
        <source>Black Width ToolTip</source>
        <translation>Schwarzbreite: wie weit Schwarz in die bunten Töne reicht</translation>
    </message>
    <message>
        <source>Schwarzbreite:</source>
        <translation>Schwarzbreite:</translation>
    </message>
    <message>
        <source>Grey Component Replacement</source>
        <translation>Unbuntaufbau: Schwarz ersetzt gleiche Anteile von Cyan, Magenta und Gelb und spart so Farbe</translation>
    </message>
    <message>
        <source>GCR (Farbe sparen):</source>
        <translation>GCR (Farbe sparen):</translation>
    </message>
    <message>
        <source>Under Color Removal</source>
        <translation>Unterfarbenreduzierung: Schwarz ersetzt Buntfarben nur in den dunklen neutralen Tönen</translation>
    </message>
    <message>
        <source>UCR</source>
        <translation>UCR</translation>
    </message>
    <message>
        <source>Spezialparameter</source>
        <translation>Spezialparameter</translation>
    </message>
    <message>
        <source>Gamut Mapping - perzeptiver rendering Intent(B2A0)</source>
        <translation>Gamut Mapping - perzeptiver rendering Intent(B2A0)</translation>
    </message>
    <message>
        <source>Source Profile</source>
        <translation>Farbraum nach einem Referenzprofil anpassen</translation>
    </message>
    <message>
        <source>Referenzprofil:</source>
        <translation>Referenzprofil:</translation>
    </message>
    <message>
        <source>Standard Compression</source>
        <translation>Farbraum auf die gewählte Art komprimieren</translation>
    </message>
    <message>
        <source>Komprimierung</source>
        <translation>Komprimierung</translation>
    </message>
    <message>
        <source>Standard Komprimierung</source>
        <translation>Standard Komprimierung</translation>
    </message>
    <message>
        <source>Schwarzkompensation</source>
        <translation>Schwarzkompensation</translation>
    </message>
    <message>
        <source>Absolute Komprimierung</source>
        <translation>Absolute Komprimierung</translation>
    </message>
    <message>
        <source>Minimale Komprimierung</source>
        <translation>Minimale Komprimierung</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Gewichtung</source>
        <translation>Gewichtung</translation>
    </message>
    <message>
        <source>perzeptiv</source>
        <translation>perzeptiv</translation>
    </message>
    <message>
        <source>Quantifier ToolTip</source>
        <translation>Gewichtung zwischen perzeptiver und farbmetrischer Anpassung</translation>
    </message>
    <message>
        <source>farbmetrisch</source>
        <translation>farbmetrisch</translation>
    </message>
    <message>
        <source>Buntheit</source>
        <translation>Buntheit</translation>
    </message>
    <message>
        <source>entsättigt</source>
        <translation>entsättigt</translation>
    </message>
    <message>
        <source>Chroma ToolTip</source>
        <translation>Verringert oder erhöht die Buntheit der perzeptiven Anpassung</translation>
    </message>
    <message>
        <source>hoch gesättigt</source>
        <translation>hoch gesättigt</translation>
    </message>
    <message>
        <source>Korrektur optischer Aufheller</source>
        <translation>Korrektur optischer Aufheller</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>Brightener Correction</source>
        <translation>Stärke der Korrektur optischer Aufheller</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>Measurement Correction</source>
        <translation>Messdatenkorrektur</translation>
    </message>
    <message>
        <source>Automatische Messdatenkorrektur</source>
        <translation>Automatische Messdatenkorrektur</translation>
    </message>
    <message>
        <source>Tonwertbegrenzungen</source>
        <translation>Tonwertbegrenzungen</translation>
    </message>
    <message>
        <source>Lichterbereich</source>
        <translation>Lichterbereich</translation>
    </message>
    <message>
        <source>Tiefenbereich</source>
        <translation>Tiefenbereich</translation>
    </message>
    <message>
        <source>color:#008b8b;</source>
        <translation>color:#008b8b;</translation>
    </message>
    <message>
        <source>color:#ff00ff;</source>
        <translation>color:#ff00ff;</translation>
    </message>
    <message>
        <source>color:#daa520;</source>
        <translation>color:#daa520;</translation>
    </message>
    <message>
        <source>Gelb</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>Schwarz</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Clip highlight</source>
        <translation>Lichter jenseits der Grenze abschneiden</translation>
    </message>
    <message>
        <source>Abschneiden</source>
        <translation>Abschneiden</translation>
    </message>
    <message>
        <source>Limit highlight</source>
        <translation>Lichter in die Grenze hinein skalieren</translation>
    </message>
    <message>
        <source>Begrenzen</source>
        <translation>Begrenzen</translation>
    </message>
    <message>
        <source>Clip shadow</source>
        <translation>Tiefen jenseits der Grenze abschneiden</translation>
    </message>
    <message>
        <source>Limit shadow</source>
        <translation>Tiefen in die Grenze hinein skalieren</translation>
    </message>
    <message>
        <source>Spektrale Profilierung</source>
        <translation>Spektrale Profilierung</translation>
    </message>
    <message>
        <source>Beleuchtung:</source>
        <translation>Beleuchtung:</translation>
    </message>
    <message>
        <source>Select Illumination type</source>
        <translation>Lichtart wählen</translation>
    </message>
    <message>
        <source>D50</source>
        <translation>D50</translation>
    </message>
    <message>
        <source>D55</source>
        <translation>D55</translation>
    </message>
    <message>
        <source>D65</source>
        <translation>D65</translation>
    </message>
    <message>
        <source>D75</source>
        <translation>D75</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>C (6774 K)</source>
        <translation>C (6774 K)</translation>
    </message>
    <message>
        <source>F2</source>
        <translation>F2</translation>
    </message>
    <message>
        <source>F7</source>
        <translation>F7</translation>
    </message>
    <message>
        <source>F11</source>
        <translation>F11</translation>
    </message>
    <message>
        <source>Halogen</source>
        <translation>Halogen</translation>
    </message>
    <message>
        <source>Xenon</source>
        <translation>Xenon</translation>
    </message>
    <message>
        <source>Tungsten 3200K</source>
        <translation>Glühlampe 3200K</translation>
    </message>
    <message>
        <source>Tungsten 3400K</source>
        <translation>Glühlampe 3400K</translation>
    </message>
    <message>
        <source>Beobachter:</source>
        <translation>Beobachter:</translation>
    </message>
    <message>
        <source>2°</source>
        <translation>2°</translation>
    </message>
    <message>
        <source>10°</source>
        <translation>10°</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Speichern unter ...</source>
        <translation>Speichern unter ...</translation>
    </message>
    <message>
        <source>Messdatei(en):</source>
        <translation>Messdatei(en):</translation>
    </message>
    <message>
        <source>ECI2002_001.txt, IT874_001.txt, Graubalance_001.txt</source>
        <translation>ECI2002_001.txt, IT874_001.txt, Graubalance_001.txt</translation>
    </message>
    <message>
        <source>Profilname:</source>
        <translation>Profilname:</translation>
    </message>
    <message>
        <source>Job zur Liste hinzufügen</source>
        <translation>Job zur Liste hinzufügen</translation>
    </message>
    <message>
        <source>Interner Profilname:</source>
        <translation>Interner Profilname:</translation>
    </message>
    <message>
        <source>Voreinstellung:</source>
        <translation>Voreinstellung:</translation>
    </message>
    <message>
        <source>Neues Element</source>
        <translation>Neues Element</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingabe</translation>
    </message>
</context>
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
    <name>SavePresetDialog</name>
    <message>
        <source>Speichern unter</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Bitte geben Sie den Namen für die Voreinstellung ein:</source>
        <translation>Bitte geben Sie den Namen für die Voreinstellung ein:</translation>
    </message>
    <message>
        <source>Eigene...</source>
        <translation>Eigene...</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
</context>
</TS>
