<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CgatsFile</name>
    <message>
        <source>one spectrum named in two scales: %1 as percentages and %2 as fractions of 1</source>
        <translation>one spectrum named in two scales: %1 as percentages and %2 as fractions of 1</translation>
    </message>
    <message>
        <source>spectral bands in %1 series of names that are no whole spectra each: %2; none is read as the whole spectrum</source>
        <translation>spectral bands in %1 series of names that are no whole spectra each: %2; none is read as the whole spectrum</translation>
    </message>
    <message>
        <source>spectral band %1 given twice</source>
        <translation>spectral band %1 given twice</translation>
    </message>
    <message>
        <source>spectral band %1 out of order</source>
        <translation>spectral band %1 out of order</translation>
    </message>
    <message>
        <source>spectral band %1 missing (steps of %2 nm)</source>
        <translation>spectral band %1 missing (steps of %2 nm)</translation>
    </message>
    <message>
        <source>spectral band %1 out of the even step of %2 nm</source>
        <translation>spectral band %1 out of the even step of %2 nm</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are emission spectra (the light of a display or lamp), not reflectances</source>
        <translation>spectral bands %1 to %2 are emission spectra (the light of a display or lamp), not reflectances</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are transmission spectra (light through the sample), not reflectances</source>
        <translation>spectral bands %1 to %2 are transmission spectra (light through the sample), not reflectances</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are emission spectra (the light of a display or lamp, as %3 says), not reflectances</source>
        <translation>spectral bands %1 to %2 are emission spectra (the light of a display or lamp, as %3 says), not reflectances</translation>
    </message>
    <message>
        <source>spectral bands %1 to %2 are transmission spectra (light through the sample, as %3 says), not reflectances</source>
        <translation>spectral bands %1 to %2 are transmission spectra (light through the sample, as %3 says), not reflectances</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</source>
        <translation>Lab or XYZ values of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</translation>
    </message>
    <message>
        <source>field %1 given twice</source>
        <translation>field %1 given twice</translation>
    </message>
    <message>
        <source>row %1: %2 values for %3 fields</source>
        <translation>row %1: %2 values for %3 fields</translation>
    </message>
    <message>
        <source>; NUMBER_OF_SETS %1, %2 rows</source>
        <translation>; NUMBER_OF_SETS %1, %2 rows</translation>
    </message>
    <message>
        <source>field %1 missing</source>
        <translation>field %1 missing</translation>
    </message>
    <message>
        <source>%1 (the fields of %2 are %3)</source>
        <translation>%1 (the fields of %2 are %3)</translation>
    </message>
    <message>
        <source>%1, %2 degree</source>
        <translation>%1, %2 degree</translation>
    </message>
    <message>
        <source>white point %1 %2 %3</source>
        <translation>white point %1 %2 %3</translation>
    </message>
    <message>
        <source>white point not understood: &quot;%1&quot;</source>
        <translation>white point not understood: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>light or observer stated in ways that disagree: &quot;%1&quot;</source>
        <translation>light or observer stated in ways that disagree: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>ILLUMINANT_WHITE_POINT_XYZ of %1</source>
        <translation>ILLUMINANT_WHITE_POINT_XYZ of %1</translation>
    </message>
    <message>
        <source>light and observer not understood: &quot;%1&quot;</source>
        <translation>light and observer not understood: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1: patch %2, the fields %3 (%4) and %5 (%6) give different colours (CIEDE2000 %7); one measured set would be read, and the other lost</source>
        <translation>%1: patch %2, the fields %3 (%4) and %5 (%6) give different colours (CIEDE2000 %7); one measured set would be read, and the other lost</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 to %2</translation>
    </message>
    <message>
        <source>%1 in row %2</source>
        <translation>%1 in row %2</translation>
    </message>
    <message>
        <source>%1 in rows %2 to %3</source>
        <translation>%1 in rows %2 to %3</translation>
    </message>
    <message>
        <source>column %1 differs from row to row: %2</source>
        <translation>column %1 differs from row to row: %2</translation>
    </message>
    <message>
        <source>column %1 says %2, the lines above the values %3</source>
        <translation>column %1 says %2, the lines above the values %3</translation>
    </message>
    <message>
        <source>a NUL byte</source>
        <translation>a NUL byte</translation>
    </message>
    <message>
        <source>a control byte 0x%1</source>
        <translation>a control byte 0x%1</translation>
    </message>
    <message>
        <source>%1 in line %2, data row %3</source>
        <translation>%1 in line %2, data row %3</translation>
    </message>
    <message>
        <source>%1 in line %2</source>
        <translation>%1 in line %2</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), and the measurement condition stated, &quot;%2&quot;, names none of them</source>
        <translation>Lab or XYZ values of several measurement conditions (%1), and the measurement condition stated, &quot;%2&quot;, names none of them</translation>
    </message>
    <message>
        <source>Lab or XYZ values of the measurement condition %1 only, and the measurement condition stated, &quot;%2&quot;, is not %1</source>
        <translation>Lab or XYZ values of the measurement condition %1 only, and the measurement condition stated, &quot;%2&quot;, is not %1</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>spectra of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</source>
        <translation>spectra of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</translation>
    </message>
    <message>
        <source>spectra of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</source>
        <translation>spectra of several measurement conditions (%1), none of them M1 or named by a measurement condition line or keyword</translation>
    </message>
    <message>
        <source>field SPOT_%1 missing before %2: the spot inks of a group are numbered from SPOT_1 without a gap</source>
        <translation>field SPOT_%1 missing before %2: the spot inks of a group are numbered from SPOT_1 without a gap</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</source>
        <translation>Lab or XYZ values of several measurement conditions (%1), none of them M1; a CxF file names none to read: keep only the colour entry of the one meant</translation>
    </message>
    <message>
        <source>fields %1 and %2 both give the grey value, and disagree (patch %3: %4 and %5): which is meant is not known</source>
        <translation>fields %1 and %2 both give the grey value, and disagree (patch %3: %4 and %5): which is meant is not known</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3 read</source>
        <translation>%1 &quot;%2&quot;: %3 read</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot;: %3 read; also %4</source>
        <translation>%1 &quot;%2&quot;: %3 read; also %4</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions (%1) named by the statement %2 &quot;%3&quot;, none of them M1: which one is meant is not known</source>
        <translation>Lab or XYZ values of several measurement conditions (%1) named by the statement %2 &quot;%3&quot;, none of them M1: which one is meant is not known</translation>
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
    <message>
        <source>Inkjet</source>
        <translation>Inkjet</translation>
    </message>
    <message>
        <source>Offsetdruck</source>
        <translation>Offset printing</translation>
    </message>
    <message>
        <source>Laser</source>
        <translation>Laser</translation>
    </message>
    <message>
        <source>LFP Print</source>
        <translation>Large-format print</translation>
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
        <translation>CGATS measurement files</translation>
    </message>
    <message>
        <source>CxF and CGATS XML measurement files</source>
        <translation>CxF and CGATS XML measurement files</translation>
    </message>
    <message>
        <source>ICC profiles</source>
        <translation>ICC profiles</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>All readable files</source>
        <translation>All readable files</translation>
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
        <source>at byte %1 (counted from 0, in line %2) no UTF-16 character is complete</source>
        <translation>at byte %1 (counted from 0, in line %2) no UTF-16 character is complete</translation>
    </message>
    <message>
        <source>The preset file %1 is damaged and was not read: %2. It is kept unchanged.</source>
        <translation>The preset file %1 is damaged and was not read: %2. It is kept unchanged.</translation>
    </message>
    <message>
        <source>Presets not saved</source>
        <translation>Presets not saved</translation>
    </message>
    <message>
        <source>Presets of another program kept</source>
        <translation>Presets of another program kept</translation>
    </message>
    <message>
        <source>Another program saved presets in %1 since they were read. Presets changed here and there keep this program&apos;s values under their names; the other program&apos;s are kept under new names:
%2</source>
        <translation>Another program saved presets in %1 since they were read. Presets changed here and there keep this program&apos;s values under their names; the other program&apos;s are kept under new names:
%2</translation>
    </message>
    <message>
        <source>The presets could not be written to %1: %2</source>
        <translation>The presets could not be written to %1: %2</translation>
    </message>
    <message>
        <source>Presets not read</source>
        <translation>Presets not read</translation>
    </message>
    <message>
        <source>%1 is not a regular file and was not read.</source>
        <translation>%1 is not a regular file and was not read.</translation>
    </message>
    <message>
        <source>The preset file %1 is larger than %2 MB and was not read.</source>
        <translation>The preset file %1 is larger than %2 MB and was not read.</translation>
    </message>
    <message>
        <source>%1 more presets were renamed the same way.</source>
        <translation>%1 more presets were renamed the same way.</translation>
    </message>
    <message>
        <source>Unnamed preset</source>
        <translation>Unnamed preset</translation>
    </message>
    <message>
        <source>a preset name held a broken character (half of a UTF-16 character pair) at character %1; the preset was named </source>
        <translation>a preset name held a broken character (half of a UTF-16 character pair) at character %1; the preset was named </translation>
    </message>
    <message>
        <source>a preset without a name was named </source>
        <translation>a preset without a name was named </translation>
    </message>
    <message>
        <source>Values in preset file</source>
        <translation>Values in preset file</translation>
    </message>
    <message>
        <source>and %1 more.</source>
        <translation>and %1 more.</translation>
    </message>
    <message>
        <source>The preset file %1 is not UTF-8 throughout: %2 of its lines were read in the Western 8-bit code page (Windows-1252), the others as UTF-8. The next save writes the file in UTF-8.</source>
        <translation>The preset file %1 is not UTF-8 throughout: %2 of its lines were read in the Western 8-bit code page (Windows-1252), the others as UTF-8. The next save writes the file in UTF-8.</translation>
    </message>
    <message>
        <source>(none named)</source>
        <translation>(none named)</translation>
    </message>
    <message>
        <source>Character codes in preset file</source>
        <translation>Character codes in preset file</translation>
    </message>
    <message>
        <source>In the preset file %1 these character codes in braces were read as the characters they name: %2</source>
        <translation>In the preset file %1 these character codes in braces were read as the characters they name: %2</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are no numbers or lie outside the range the program takes; the factory preset&apos;s values are taken instead:</source>
        <translation>In the preset file %1 these values are no numbers or lie outside the range the program takes; the factory preset&apos;s values are taken instead:</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are longer than %2 characters, longer than any setting; they were not read, and are not kept (where the program uses the key, the factory preset&apos;s value is taken):</source>
        <translation>In the preset file %1 these values are longer than %2 characters, longer than any setting; they were not read, and are not kept (where the program uses the key, the factory preset&apos;s value is taken):</translation>
    </message>
    <message>
        <source>In the preset file %1 these values were rounded to whole numbers:</source>
        <translation>In the preset file %1 these values were rounded to whole numbers:</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets limit each ink on its own, with which the profiling dialog takes a total ink from the sum of the four limits to the black limit + 300; their total ink is taken as shown:</source>
        <translation>In the preset file %1 these presets limit each ink on its own, with which the profiling dialog takes a total ink from the sum of the four limits to the black limit + 300; their total ink is taken as shown:</translation>
    </message>
    <message>
        <source>%1: InkTotal of the factory preset &quot;%2&quot; -&gt; &quot;%3&quot; (InkMax = &quot;%4&quot;)</source>
        <translation>%1: InkTotal of the factory preset &quot;%2&quot; -&gt; &quot;%3&quot; (InkMax = &quot;%4&quot;)</translation>
    </message>
    <message>
        <source>In the preset file %1 these values are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</source>
        <translation>In the preset file %1 these values are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets name a source profile that does not exist; choose another one in the profiling dialog before a profile is made with them:</source>
        <translation>In the preset file %1 these presets name a source profile that does not exist; choose another one in the profiling dialog before a profile is made with them:</translation>
    </message>
    <message>
        <source>In the preset file %1 these keys are unknown (a key is written exactly, in its capitals and without a colon); they are kept but not used:</source>
        <translation>In the preset file %1 these keys are unknown (a key is written exactly, in its capitals and without a colon); they are kept but not used:</translation>
    </message>
    <message>
        <source>In the preset file %1 these values stand outside every preset; they were not read, and a save of the file does not write them:</source>
        <translation>In the preset file %1 these values stand outside every preset; they were not read, and a save of the file does not write them:</translation>
    </message>
    <message>
        <source>Presets not shown</source>
        <translation>Presets not shown</translation>
    </message>
    <message>
        <source>The preset file %1 holds presets of a kind this program does not use: %2. They are kept in the file but not shown.</source>
        <translation>The preset file %1 holds presets of a kind this program does not use: %2. They are kept in the file but not shown.</translation>
    </message>
    <message>
        <source>these names were longer than %1 characters and were cut to that length: </source>
        <translation>these names were longer than %1 characters and were cut to that length: </translation>
    </message>
    <message>
        <source>another program kept the lock %1</source>
        <translation>another program kept the lock %1</translation>
    </message>
    <message>
        <source>no permission to write in the folder %1</source>
        <translation>no permission to write in the folder %1</translation>
    </message>
    <message>
        <source>the lock %1 could not be made in the folder %2 (full disk or an error of the file system)</source>
        <translation>the lock %1 could not be made in the folder %2 (full disk or an error of the file system)</translation>
    </message>
    <message>
        <source>the damaged file there could not be kept aside</source>
        <translation>the damaged file there could not be kept aside</translation>
    </message>
    <message>
        <source>The preset file %1 was damaged after it was read (by another program or an edit) and could not be read again. It is kept as %2; the presets of this program were saved in its place.</source>
        <translation>The preset file %1 was damaged after it was read (by another program or an edit) and could not be read again. It is kept as %2; the presets of this program were saved in its place.</translation>
    </message>
    <message>
        <source>Presets not exported</source>
        <translation>Presets not exported</translation>
    </message>
    <message>
        <source>%1 is the preset file of this program: an export there would replace all its presets. Choose another file for the export.</source>
        <translation>%1 is the preset file of this program: an export there would replace all its presets. Choose another file for the export.</translation>
    </message>
    <message>
        <source>No presets</source>
        <translation>No presets</translation>
    </message>
    <message>
        <source>The preset file %1 holds no presets; nothing was imported.</source>
        <translation>The preset file %1 holds no presets; nothing was imported.</translation>
    </message>
    <message>
        <source>In the preset file %1 these illuminations are no light the profiler can compute with (a lamp&apos;s values must be 0 or more, not all 0, and not too large); the factory preset&apos;s values are taken instead:</source>
        <translation>In the preset file %1 these illuminations are no light the profiler can compute with (a lamp&apos;s values must be 0 or more, not all 0, and not too large); the factory preset&apos;s values are taken instead:</translation>
    </message>
    <message>
        <source>the file is UTF-32 text (by its byte order mark) with a code that is no character</source>
        <translation>the file is UTF-32 text (by its byte order mark) with a code that is no character</translation>
    </message>
    <message>
        <source>the file is UTF-16 text (by its %1) with a broken character (half of a character pair)</source>
        <translation>the file is UTF-16 text (by its %1) with a broken character (half of a character pair)</translation>
    </message>
    <message>
        <source>byte order mark</source>
        <translation>byte order mark</translation>
    </message>
    <message>
        <source>zero bytes</source>
        <translation>zero bytes</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>a brace inside a category name (a brace stands on a line of its own)</source>
        <translation>a brace inside a category name (a brace stands on a line of its own)</translation>
    </message>
    <message>
        <source>a brace inside a preset name (a brace stands on a line of its own)</source>
        <translation>a brace inside a preset name (a brace stands on a line of its own)</translation>
    </message>
    <message>
        <source>a brace inside a value (a brace stands on a line of its own)</source>
        <translation>a brace inside a value (a brace stands on a line of its own)</translation>
    </message>
    <message>
        <source>an opening brace inside the preset %1</source>
        <translation>an opening brace inside the preset %1</translation>
    </message>
    <message>
        <source>an opening brace without a name before it</source>
        <translation>an opening brace without a name before it</translation>
    </message>
    <message>
        <source>the name %1 is not followed by its opening brace</source>
        <translation>the name %1 is not followed by its opening brace</translation>
    </message>
    <message>
        <source>a closing brace without a block to close</source>
        <translation>a closing brace without a block to close</translation>
    </message>
    <message>
        <source>a line without &quot;=&quot;, which is neither a name nor a key with its value</source>
        <translation>a line without &quot;=&quot;, which is neither a name nor a key with its value</translation>
    </message>
    <message>
        <source>the file ends after the name %1, before its block</source>
        <translation>the file ends after the name %1, before its block</translation>
    </message>
    <message>
        <source>the file ends inside the preset %1 (a closing brace is missing)</source>
        <translation>the file ends inside the preset %1 (a closing brace is missing)</translation>
    </message>
    <message>
        <source>the file ends inside the category %1 (a closing brace is missing)</source>
        <translation>the file ends inside the category %1 (a closing brace is missing)</translation>
    </message>
    <message>
        <source>line %1: a NUL character, which no preset file holds</source>
        <translation>line %1: a NUL character, which no preset file holds</translation>
    </message>
    <message>
        <source>the preset name %1 could not be read whole from its line (%2); the preset was named %3</source>
        <translation>the preset name %1 could not be read whole from its line (%2); the preset was named %3</translation>
    </message>
    <message>
        <source>the factory preset&apos;s value</source>
        <translation>the factory preset&apos;s value</translation>
    </message>
    <message>
        <source>%1: %2 given %3 times (%4), %5 taken</source>
        <translation>%1: %2 given %3 times (%4), %5 taken</translation>
    </message>
    <message>
        <source>In the preset file %1 these presets give a key more than once; the last value that could be read is taken:</source>
        <translation>In the preset file %1 these presets give a key more than once; the last value that could be read is taken:</translation>
    </message>
    <message>
        <source>The preset file %1 gives presets whose names look like names already taken; they are read as presets of their own:</source>
        <translation>The preset file %1 gives presets whose names look like names already taken; they are read as presets of their own:</translation>
    </message>
    <message>
        <source>%1 more names look alike.</source>
        <translation>%1 more names look alike.</translation>
    </message>
    <message>
        <source>Look-alike preset names</source>
        <translation>Look-alike preset names</translation>
    </message>
    <message>
        <source>the name &quot;%1&quot; looks like the preset &quot;%2&quot; but is another name</source>
        <translation>the name &quot;%1&quot; looks like the preset &quot;%2&quot; but is another name</translation>
    </message>
    <message>
        <source>: its letters %1 are no Latin letters</source>
        <translation>: its letters %1 are no Latin letters</translation>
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
    <message>
        <source>font-size: 11px</source>
        <translation>font-size: 11px</translation>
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
    <name>Orvik3EditPreset</name>
    <message>
        <source>Delete entry</source>
        <translation>Delete entry</translation>
    </message>
    <message>
        <source>This entry is marked as &apos;read only&apos; and could not be deleted.</source>
        <translation>This entry is marked as &apos;read only&apos; and could not be deleted.</translation>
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
        <source>The profile &apos;%1&apos; holds settings of another colour space.</source>
        <translation>The profile &apos;%1&apos; holds settings of another colour space.</translation>
    </message>
    <message>
        <source>Could not load preset &apos;%1&apos; (index: %2)!</source>
        <translation>Could not load preset &apos;%1&apos; (index: %2)!</translation>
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
        <source>Could not save presets to file &apos;%1&apos;!</source>
        <translation>Could not save presets to file &apos;%1&apos;!</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a regular file and was not read.</source>
        <translation>&apos;%1&apos; is not a regular file and was not read.</translation>
    </message>
    <message>
        <source>The presets of &apos;%1&apos; were not imported: the user&apos;s preset file could not be written. The presets are as they were before.</source>
        <translation>The presets of &apos;%1&apos; were not imported: the user&apos;s preset file could not be written. The presets are as they were before.</translation>
    </message>
</context>
<context>
    <name>Orvik3Main</name>
    <message>
        <source>    not at %1 (%2): it would stay in the job&apos;s own folder as %3
</source>
        <translation>    not at %1 (%2): it would stay in the job&apos;s own folder as %3
</translation>
    </message>
    <message>
        <source>    not at %1 (%2): it would be saved as %3
</source>
        <translation>    not at %1 (%2): it would be saved as %3
</translation>
    </message>
    <message>
        <source>Written straight to its file although graded %1 ΔE: no folder could be made to hold it for your word</source>
        <translation>Written straight to its file although graded %1 ΔE: no folder could be made to hold it for your word</translation>
    </message>
    <message>
        <source>Written straight to its file although no grade could be computed: no folder could be made to hold it for your word</source>
        <translation>Written straight to its file although no grade could be computed: no folder could be made to hold it for your word</translation>
    </message>
    <message>
        <source>Possible cause: %1
</source>
        <translation>Possible cause: %1
</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Load measurement file(s)</source>
        <translation>Load measurement file(s)</translation>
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
        <source>These profiles were not made:
</source>
        <translation>These profiles were not made:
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
        <translation>Not made</translation>
    </message>
    <message>
        <source>Not made: the measurements are too uneven for a profile: it would lie %1 ΔE from them on average (%2 at most). Measure the chart again.</source>
        <translation>Not made: the measurements are too uneven for a profile: it would lie %1 ΔE from them on average (%2 at most). Measure the chart again.</translation>
    </message>
    <message>
        <source>Not made: the finished profile failed one of the checks of its result, so it was not saved. Please report this with the measurement files.</source>
        <translation>Not made: the finished profile failed one of the checks of its result, so it was not saved. Please report this with the measurement files.</translation>
    </message>
    <message>
        <source> (Details: %1)</source>
        <translation> (Details: %1)</translation>
    </message>
    <message>
        <source>Not made: an unexpected error stopped the calculation.</source>
        <translation>Not made: an unexpected error stopped the calculation.</translation>
    </message>
    <message>
        <source>Not made: a setting of the preset cannot be used for these measurements. Check the preset&apos;s settings.%1</source>
        <translation>Not made: a setting of the preset cannot be used for these measurements. Check the preset&apos;s settings.%1</translation>
    </message>
    <message>
        <source>Not made: there was not enough memory for the calculation. Close other programs or choose a smaller profile size, then run it again.</source>
        <translation>Not made: there was not enough memory for the calculation. Close other programs or choose a smaller profile size, then run it again.</translation>
    </message>
    <message>
        <source>Not made: the measurements cannot be used for a profile. Check the files in the profiling dialog.%1</source>
        <translation>Not made: the measurements cannot be used for a profile. Check the files in the profiling dialog.%1</translation>
    </message>
    <message>
        <source>Not made: the profile could not be written into %1. Check that the folder exists, that you may write there and that the disk has room, then run it again.%2</source>
        <translation>Not made: the profile could not be written into %1. Check that the folder exists, that you may write there and that the disk has room, then run it again.%2</translation>
    </message>
    <message>
        <source>Not made: the calculation failed.%1</source>
        <translation>Not made: the calculation failed.%1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>pkexec, which asks for the administrator&apos;s permission, is not installed</source>
        <translation>pkexec, which asks for the administrator&apos;s permission, is not installed</translation>
    </message>
    <message>
        <source>the copy did not end in time</source>
        <translation>the copy did not end in time</translation>
    </message>
    <message>
        <source>the copy helper copy.sh could not be started</source>
        <translation>the copy helper copy.sh could not be started</translation>
    </message>
    <message>
        <source>the copy helper ended with code %1</source>
        <translation>the copy helper ended with code %1</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile was saved in %4.
</source>
        <translation>%1 was not copied into %2: %3. The profile was saved in %4.
</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile stays in %4.
</source>
        <translation>%1 was not copied into %2: %3. The profile stays in %4.
</translation>
    </message>
    <message>
        <source>a file is in the folder&apos;s place</source>
        <translation>a file is in the folder&apos;s place</translation>
    </message>
    <message>
        <source>the folder could not be made</source>
        <translation>the folder could not be made</translation>
    </message>
    <message>
        <source>a folder is in the profile&apos;s place</source>
        <translation>a folder is in the profile&apos;s place</translation>
    </message>
    <message>
        <source>the earlier profile of that name there is write-protected</source>
        <translation>the earlier profile of that name there is write-protected</translation>
    </message>
    <message>
        <source>the folder may not be written</source>
        <translation>the folder may not be written</translation>
    </message>
    <message>
        <source>the profile could not be written there (%1)</source>
        <translation>the profile could not be written there (%1)</translation>
    </message>
    <message>
        <source>%1 was not copied into %2: %3. The profile was saved in %4, since %5 is another profile, which is kept.
</source>
        <translation>%1 was not copied into %2: %3. The profile was saved in %4, since %5 is another profile, which is kept.
</translation>
    </message>
    <message>
        <source>Saved in the user&apos;s profile folder, not the chosen one: %1</source>
        <translation>Saved in the user&apos;s profile folder, not the chosen one: %1</translation>
    </message>
    <message>
        <source>Not installed: %1. Kept in the job&apos;s own folder.</source>
        <translation>Not installed: %1. Kept in the job&apos;s own folder.</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed; the earlier profiles of their names are kept:
</source>
        <translation>These profiles were graded red (an average of %1 ΔE or more) and were not installed; the earlier profiles of their names are kept:
</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed; nothing was installed under their names:
</source>
        <translation>These profiles were graded red (an average of %1 ΔE or more) and were not installed; nothing was installed under their names:
</translation>
    </message>
    <message>
        <source>These profiles were graded red (an average of %1 ΔE or more) and were not installed:
</source>
        <translation>These profiles were graded red (an average of %1 ΔE or more) and were not installed:
</translation>
    </message>
    <message>
        <source>    the earlier profile of this name is kept
</source>
        <translation>    the earlier profile of this name is kept
</translation>
    </message>
    <message>
        <source>    nothing was installed under this name
</source>
        <translation>    nothing was installed under this name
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
Install them anyway?</translation>
    </message>
    <message>
        <source>Not installed: graded %1 ΔE</source>
        <translation>Not installed: graded %1 ΔE</translation>
    </message>
    <message>
        <source>Not installed: no grade could be computed</source>
        <translation>Not installed: no grade could be computed</translation>
    </message>
    <message>
        <source>%1: no grade could be computed
</source>
        <translation>%1: no grade could be computed
</translation>
    </message>
    <message>
        <source>Installed: graded %1 ΔE</source>
        <translation>Installed: graded %1 ΔE</translation>
    </message>
    <message>
        <source>Installed: no grade could be computed</source>
        <translation>Installed: no grade could be computed</translation>
    </message>
    <message>
        <source>graded %1 ΔE</source>
        <translation>graded %1 ΔE</translation>
    </message>
    <message>
        <source>no grade could be computed</source>
        <translation>no grade could be computed</translation>
    </message>
    <message>
        <source>%1 of job %2 (%3) was not installed: job %4 of this batch installed a good profile of that name, which is kept.
</source>
        <translation>%1 of job %2 (%3) was not installed: job %4 of this batch installed a good profile of that name, which is kept.
</translation>
    </message>
    <message>
        <source>%1 of job %2 (%3) is left out: job %4 of this batch makes a profile of the same name (%5), and only one of them can be installed.
</source>
        <translation>%1 of job %2 (%3) is left out: job %4 of this batch makes a profile of the same name (%5), and only one of them can be installed.
</translation>
    </message>
    <message>
        <source>Not installed: job %1 of this batch has the same name</source>
        <translation>Not installed: job %1 of this batch has the same name</translation>
    </message>
    <message>
        <source>Replaced by job %1 of this batch, whose profile of that name is installed (this one was %2)</source>
        <translation>Replaced by job %1 of this batch, whose profile of that name is installed (this one was %2)</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Replaced</translation>
    </message>
    <message>
        <source>Stopped at %p%: the next start computes it again</source>
        <translation>Stopped at %p%: the next start computes it again</translation>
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
<context>
    <name>Orvik3Profiling</name>
    <message>
        <source>Profile</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>%1 left out, %2 read: %3</source>
        <translation>%1 left out, %2 read: %3</translation>
    </message>
    <message>
        <source>CxF objects left out, as a patch is read from an object with both a measurement and a device value: 
%1</source>
        <translation>CxF objects left out, as a patch is read from an object with both a measurement and a device value: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (device values and densities only, beside files that hold device values and measurements: densities cannot make a profile, Lab, XYZ or spectra are needed; density columns found): 
%1</source>
        <translation>Ignored files (device values and densities only, beside files that hold device values and measurements: densities cannot make a profile, Lab, XYZ or spectra are needed; density columns found): 
%1</translation>
    </message>
    <message>
        <source>COLOR_REP of the header disagrees with the device value fields, the fields read: 
%1</source>
        <translation>COLOR_REP of the header disagrees with the device value fields, the fields read: 
%1</translation>
    </message>
    <message>
        <source>COLOR_REP of the header disagrees with the measurement fields, the fields read: 
%1</source>
        <translation>COLOR_REP of the header disagrees with the measurement fields, the fields read: 
%1</translation>
    </message>
    <message>
        <source>DEVICE_CLASS of the header names no printer&apos;s chart (OUTPUT), the values read as a printer&apos;s: 
%1</source>
        <translation>DEVICE_CLASS of the header names no printer&apos;s chart (OUTPUT), the values read as a printer&apos;s: 
%1</translation>
    </message>
    <message>
        <source>fields %1</source>
        <translation>fields %1</translation>
    </message>
    <message>
        <source>grey</source>
        <translation>grey</translation>
    </message>
    <message>
        <source>noData</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Custom Illuminant</source>
        <translation>Custom illuminant</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop valid reference and measurement files onto the target.</source>
        <translation>Please drag and drop valid reference and measurement files onto the target.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop the regarding reference file onto the target.</source>
        <translation>Please drag and drop the matching reference file onto the target.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop the regarding measurement file onto the target.</source>
        <translation>Please drag and drop the matching measurement file onto the target.</translation>
    </message>
    <message>
        <source>Please drag&apos;n&apos;drop additional measurement files onto the target.</source>
        <translation>Please drag and drop further measurement files onto the target.</translation>
    </message>
    <message>
        <source>Ignored files (wrong colorspace): 
%1</source>
        <translation>Ignored files (wrong color space): 
%1</translation>
    </message>
    <message>
        <source>a device link</source>
        <translation>a device link</translation>
    </message>
    <message>
        <source>an abstract profile</source>
        <translation>an abstract profile</translation>
    </message>
    <message>
        <source>a named colour profile</source>
        <translation>a named colour profile</translation>
    </message>
    <message>
        <source>Ignored files (profiles of no device&apos;s colours, which cannot serve as the reference profile): 
%1</source>
        <translation>Ignored files (profiles of no device&apos;s colours, which cannot serve as the reference profile): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (not readable): 
%1</source>
        <translation>Ignored files (not readable): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (need </source>
        <translation>Ignored files (need </translation>
    </message>
    <message>
        <source>separate</source>
        <translation>separate</translation>
    </message>
    <message>
        <source>combined</source>
        <translation>combined</translation>
    </message>
    <message>
        <source> device/measure files): 
%1</source>
        <translation> device and measurement files): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (wrong number of patches): 
%1</source>
        <translation>Ignored files (wrong number of patches): 
%1</translation>
    </message>
    <message>
        <source> (combined)</source>
        <translation> (combined)</translation>
    </message>
    <message>
        <source>MultiTarget</source>
        <translation>MultiTarget</translation>
    </message>
    <message>
        <source>Profile already exists in job list as job number %1.
</source>
        <translation>The profile is already in the job list as job number %1.
</translation>
    </message>
    <message>
        <source>Profile already exists in destination directory:
&apos;%1&apos;
</source>
        <translation>The profile already exists in the destination folder:
&apos;%1&apos;
</translation>
    </message>
    <message>
        <source>
Overwrite file?</source>
        <translation>
Overwrite the file?</translation>
    </message>
    <message>
        <source>untitled.icc</source>
        <translation>untitled.icc</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>The profile save directory does not exist!
%1

Please check your settings.</source>
        <translation>The folder for saving profiles does not exist!
%1

Please check your preferences.</translation>
    </message>
    <message>
        <source>The profile save directory is a file, not a folder:
%1

Please check your settings.</source>
        <translation>The path for saving profiles is a file, not a folder:
%1

Please check your preferences.</translation>
    </message>
    <message>
        <source>Overwrite warning</source>
        <translation>Overwrite warning</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>An error occurred while creating this job.</source>
        <translation>An error occurred while creating this job.</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Preset &apos;%1&apos; is set to read only and can not be changed.</source>
        <translation>The preset &apos;%1&apos; is read-only and cannot be changed.</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>Preset &apos;%1&apos; already exist. Overwrite preset?</source>
        <translation>The preset &apos;%1&apos; already exists. Overwrite it?</translation>
    </message>
    <message>
        <source>Values in profile settings</source>
        <translation>Values in profile settings</translation>
    </message>
    <message>
        <source>In the settings of the profile %1 these values are no numbers or lie outside the range the program takes, or are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</source>
        <translation>In the settings of the profile %1 these values are no numbers or lie outside the range the program takes, or are no choice the profiling dialog offers; the factory preset&apos;s values are taken instead:</translation>
    </message>
    <message>
        <source>Problem while importing settings</source>
        <translation>Problem importing the settings</translation>
    </message>
    <message>
        <source>There was a problem importing the setings from your icc profile, please check the integrity of the source profile.</source>
        <translation>There was a problem importing the settings from your ICC profile. Please check that the source profile is intact.</translation>
    </message>
    <message>
        <source>error loading illuminant</source>
        <translation>Error loading the illuminant</translation>
    </message>
    <message>
        <source>there was an error loading the illuminant from first patch of a CGATS File, please check input file.
Defaulting to D50 now.</source>
        <translation>The illuminant could not be loaded from the first patch of the CGATS file. Please check the file.
D50 is used instead.</translation>
    </message>
    <message>
        <source>Select a CGATS file containing your illuminant</source>
        <translation>Select a CGATS file that contains your illuminant</translation>
    </message>
    <message>
        <source>illuminant name</source>
        <translation>Illuminant name</translation>
    </message>
    <message>
        <source>Please name the imported illuminant</source>
        <translation>Please enter a name for the imported illuminant:</translation>
    </message>
    <message>
        <source>changed settings ...</source>
        <translation>Changed settings ...</translation>
    </message>
    <message>
        <source>Select a source ICC profile</source>
        <translation>Select a source ICC profile</translation>
    </message>
    <message>
        <source>ICC profile (*.icc *.icm)</source>
        <translation>ICC profiles (*.icc *.icm)</translation>
    </message>
    <message>
        <source>The sample ids of %1 are not unique.</source>
        <translation>The sample ids of %1 are not unique.</translation>
    </message>
    <message>
        <source>The sample ids of %1 and %2 differ: their patches cannot be paired.</source>
        <translation>The sample ids of %1 and %2 differ: their patches cannot be paired.</translation>
    </message>
    <message>
        <source>%1 is a printed chart of %2 patches and %3 padding patches (SAMPLE_ID 0, which fill its last strip and are no patches of the chart); %4 holds %5 readings whose ids are not those of the chart, so which of them are the padding cannot be known and the patches cannot be paired. Leave the padding out of %4, or keep the chart&apos;s sample ids.</source>
        <translation>%1 is a printed chart of %2 patches and %3 padding patches (SAMPLE_ID 0, which fill its last strip and are no patches of the chart); %4 holds %5 readings whose ids are not those of the chart, so which of them are the padding cannot be known and the patches cannot be paired. Leave the padding out of %4, or keep the chart&apos;s sample ids.</translation>
    </message>
    <message>
        <source>%1 names its patches by SAMPLE_ID and %2 by SAMPLE_NAME, and the two do not name the same patches: the order of the patches cannot be known, so they cannot be paired.</source>
        <translation>%1 names its patches by SAMPLE_ID and %2 by SAMPLE_NAME, and the two do not name the same patches: the order of the patches cannot be known, so they cannot be paired.</translation>
    </message>
    <message>
        <source>The patches of %1 and %2 cannot be paired.</source>
        <translation>The patches of %1 and %2 cannot be paired.</translation>
    </message>
    <message>
        <source>No folder is chosen for saving profiles.

Please check your settings.</source>
        <translation>No folder is chosen for saving profiles.

Please check your settings.</translation>
    </message>
    <message>
        <source>No temporary folder can be made for the profile:
%1</source>
        <translation>No temporary folder can be made for the profile:
%1</translation>
    </message>
    <message>
        <source>The device values and the measurements of the patches cannot be read and paired.</source>
        <translation>The device values and the measurements of the patches cannot be read and paired.</translation>
    </message>
    <message>
        <source>Too few patches: %1 usable, at least %2 are needed.</source>
        <translation>Too few patches: %1 usable, at least %2 are needed.</translation>
    </message>
    <message>
        <source>No profile can be made from %1:
%2</source>
        <translation>No profile can be made from %1:
%2</translation>
    </message>
    <message>
        <source>Ignored files (larger than %1 MB): 
%2</source>
        <translation>Ignored files (larger than %1 MB): 
%2</translation>
    </message>
    <message>
        <source>Profiles cannot be saved in the profile save directory:
%1

Please check your settings.</source>
        <translation>Profiles cannot be saved in the folder for saving profiles:
%1

Please check your preferences.</translation>
    </message>
    <message>
        <source>The file holds no spectrum.</source>
        <translation>The file holds no spectrum.</translation>
    </message>
    <message>
        <source>The spectrum holds a value that is negative or no finite number.</source>
        <translation>The spectrum holds a value that is negative or no finite number.</translation>
    </message>
    <message>
        <source>The spectrum is zero at every wavelength.</source>
        <translation>The spectrum is zero at every wavelength.</translation>
    </message>
    <message>
        <source>The profiler does not take this spectrum as a light: %1</source>
        <translation>The profiler does not take this spectrum as a light: %1</translation>
    </message>
    <message>
        <source>Reading the measurement files ...</source>
        <translation>Reading the measurement files ...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ignored files (no readable values, e.g. all &quot;nan&quot;): 
%1</source>
        <translation>Ignored files (no readable values, e.g. all &quot;nan&quot;): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (rows that do not hold one patch each, such as several patches on one line or one patch over several lines): 
%1</source>
        <translation>Ignored files (rows that do not hold one patch each, such as several patches on one line or one patch over several lines): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (reading cancelled): 
%1</source>
        <translation>Ignored files (reading cancelled): 
%1</translation>
    </message>
    <message>
        <source>RGB values all between 0 and 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</source>
        <translation>RGB values all between 0 and 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (columns separated by semicolons; tabs or blanks are needed): 
%1</source>
        <translation>Ignored files (columns separated by semicolons; tabs or blanks are needed): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (fewer than 2 patches): 
%1</source>
        <translation>Ignored files (fewer than 2 patches): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a chart without measurements, such as a .ti1 or .ti2): 
%1</source>
        <translation>Ignored files (a chart without measurements, such as a .ti1 or .ti2): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (cut off in the middle of a patch): 
%1</source>
        <translation>Ignored files (cut off in the middle of a patch): 
%1</translation>
    </message>
    <message>
        <source>Grey values above 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</source>
        <translation>Grey values above 100, read on the scale 0 to 255 (percentages need a file that says so, such as one beginning with CTI3): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (colour fields that cannot be read by their names): 
%1</source>
        <translation>Ignored files (colour fields that cannot be read by their names): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (no patches in the data block): 
%1</source>
        <translation>Ignored files (no patches in the data block): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a table whose row of column names stands below more than %1 lines, which are not searched for it): 
%2</source>
        <translation>Ignored files (a table whose row of column names stands below more than %1 lines, which are not searched for it): 
%2</translation>
    </message>
    <message>
        <source> (a folder)</source>
        <translation> (a folder)</translation>
    </message>
    <message>
        <source> (a socket)</source>
        <translation> (a socket)</translation>
    </message>
    <message>
        <source> (empty)</source>
        <translation> (empty)</translation>
    </message>
    <message>
        <source> (not a regular file, such as a pipe or a device)</source>
        <translation> (not a regular file, such as a pipe or a device)</translation>
    </message>
    <message>
        <source> (a link to a file that does not exist: %1)</source>
        <translation> (a link to a file that does not exist: %1)</translation>
    </message>
    <message>
        <source> (a loop of links)</source>
        <translation> (a loop of links)</translation>
    </message>
    <message>
        <source>Ignored files (not a measurement file: no field of device values or measurements in it): 
%1</source>
        <translation>Ignored files (not a measurement file: no field of device values or measurements in it): 
%1</translation>
    </message>
    <message>
        <source> (column names in line %1)</source>
        <translation> (column names in line %1)</translation>
    </message>
    <message>
        <source> (densities only, which cannot make a profile: %1)</source>
        <translation> (densities only, which cannot make a profile: %1)</translation>
    </message>
    <message>
        <source>Ignored files (paper not lighter than the solid): 
%1</source>
        <translation>Ignored files (paper not lighter than the solid): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra to compute D50/2 from): 
%1</source>
        <translation>Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra to compute D50/2 from): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ relative to the paper white, whose own values the file does not give, and no spectra to compute absolute values from): 
%1</source>
        <translation>Ignored files (Lab or XYZ relative to the paper white, whose own values the file does not give, and no spectra to compute absolute values from): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ whose white base is stated both relative to the paper and absolute, and no spectra to compute absolute values from): 
%1</source>
        <translation>Ignored files (Lab or XYZ whose white base is stated both relative to the paper and absolute, and no spectra to compute absolute values from): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (a patch measured twice, in groups that give different colours): 
%1</source>
        <translation>Ignored files (a patch measured twice, in groups that give different colours): 
%1</translation>
    </message>
    <message>
        <source>Patches left out, as the file has no readable values for them (a failed reading, say): 
%1</source>
        <translation>Patches left out, as the file has no readable values for them (a failed reading, say): 
%1</translation>
    </message>
    <message>
        <source>, … (%1 in all)</source>
        <translation>, … (%1 in all)</translation>
    </message>
    <message>
        <source>Ignored files (device values of inks this preset makes no profiles of): 
%1</source>
        <translation>Ignored files (device values of inks this preset makes no profiles of): 
%1</translation>
    </message>
    <message>
        <source> (%1: a chart of %2 inks; this preset makes %3 profiles)</source>
        <translation> (%1: a chart of %2 inks; this preset makes %3 profiles)</translation>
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
        <translation>Gray</translation>
    </message>
    <message>
        <source>NUMBER_OF_SETS differs from the patches present, all of them read: 
%1</source>
        <translation>NUMBER_OF_SETS differs from the patches present, all of them read: 
%1</translation>
    </message>
    <message>
        <source>NUMBER_OF_FIELDS differs from the field names, which are followed: 
%1</source>
        <translation>NUMBER_OF_FIELDS differs from the field names, which are followed: 
%1</translation>
    </message>
    <message>
        <source>%1 (NUMBER_OF_FIELDS %2, %3 field names)
</source>
        <translation>%1 (NUMBER_OF_FIELDS %2, %3 field names)
</translation>
    </message>
    <message>
        <source>; %1 is taken</source>
        <translation>; %1 is taken</translation>
    </message>
    <message>
        <source>Files that state their measurement condition in ways that disagree (the first named is taken; which is right cannot be told): 
%1</source>
        <translation>Files that state their measurement condition in ways that disagree (the first named is taken; which is right cannot be told): 
%1</translation>
    </message>
    <message>
        <source>Measurement condition not understood (it names none of M0, M1, M2 and M3): 
%1</source>
        <translation>Measurement condition not understood (it names none of M0, M1, M2 and M3): 
%1</translation>
    </message>
    <message>
        <source>Lab or XYZ whose white base is not understood (neither absolute nor relative to the paper), read as absolute: 
%1</source>
        <translation>Lab or XYZ whose white base is not understood (neither absolute nor relative to the paper), read as absolute: 
%1</translation>
    </message>
    <message>
        <source>Lab or XYZ whose paper is L* 100, a* 0, b* 0, as Lab relative to the paper white gives it, though the file states no such white base: read as absolute, the profile is off by the paper&apos;s distance from the light&apos;s white if the values are relative: 
%1</source>
        <translation>Lab or XYZ whose paper is L* 100, a* 0, b* 0, as Lab relative to the paper white gives it, though the file states no such white base: read as absolute, the profile is off by the paper&apos;s distance from the light&apos;s white if the values are relative: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CxF files in which the engine finds no patches with device values or measurements): 
%1</source>
        <translation>Ignored files (CxF files in which the engine finds no patches with device values or measurements): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CGATS XML files in which the engine finds no patches with device values or measurements): 
%1</source>
        <translation>Ignored files (CGATS XML files in which the engine finds no patches with device values or measurements): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): 
%1</source>
        <translation>Ignored files (CxF or CGATS XML files the engine could not read, for the reason given): 
%1</translation>
    </message>
    <message>
        <source>%1: patch %2, field %3: %4 is not within 0 to 100, the scale of RGB values in a file that begins with CTI1, CTI2 or CTI3 (percentages)</source>
        <translation>%1: patch %2, field %3: %4 is not within 0 to 100, the scale of RGB values in a file that begins with CTI1, CTI2 or CTI3 (percentages)</translation>
    </message>
    <message>
        <source>Patch %1 above is %2</source>
        <translation>Patch %1 above is %2</translation>
    </message>
    <message>
        <source>Patch %1 above is the mean of %2 patches of the same device values, as measured: %3</source>
        <translation>Patch %1 above is the mean of %2 patches of the same device values, as measured: %3</translation>
    </message>
    <message>
        <source>%1: every %2 value lies within 0 to 1 (the largest is %3), a scale of fractions, but the %2 values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)</source>
        <translation>%1: every %2 value lies within 0 to 1 (the largest is %3), a scale of fractions, but the %2 values of a file that begins with CTI1, CTI2 or CTI3 are percentages (0 to 100)</translation>
    </message>
    <message>
        <source>Calibration table (CAL) after the patches: the patches were read, the calibration is not applied to them: 
%1</source>
        <translation>Calibration table (CAL) after the patches: the patches were read, the calibration is not applied to them: 
%1</translation>
    </message>
    <message>
        <source>More than one table of patches (BEGIN_DATA) in one file: only the first table is read, the others are ignored (drop each table as a file of its own to use it): 
%1</source>
        <translation>More than one table of patches (BEGIN_DATA) in one file: only the first table is read, the others are ignored (drop each table as a file of its own to use it): 
%1</translation>
    </message>
    <message>
        <source>The gamut mapping onto a source profile names no profile: please choose one, or another gamut mapping.</source>
        <translation>The gamut mapping onto a source profile names no profile: please choose one, or another gamut mapping.</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping does not exist: %1 (please choose another one, or another gamut mapping).</source>
        <translation>The source profile of the gamut mapping does not exist: %1 (please choose another one, or another gamut mapping).</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping is no readable ICC profile: %1 (please choose another one, or another gamut mapping).</source>
        <translation>The source profile of the gamut mapping is no readable ICC profile: %1 (please choose another one, or another gamut mapping).</translation>
    </message>
    <message>
        <source>The source profile of the gamut mapping describes no device&apos;s colours (%1): %2 (please choose another one, or another gamut mapping).</source>
        <translation>The source profile of the gamut mapping describes no device&apos;s colours (%1): %2 (please choose another one, or another gamut mapping).</translation>
    </message>
    <message>
        <source>Ignored files (an ICC profile serves as reference only alone): 
%1</source>
        <translation>Ignored files (an ICC profile serves as reference only alone): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (one device file and one measurement file are already there): 
%1</source>
        <translation>Ignored files (one device file and one measurement file are already there): 
%1</translation>
    </message>
    <message>
        <source>Spectra without SPECTRAL_NORM and with values above 2, read as percentages: 
%1</source>
        <translation>Spectra without SPECTRAL_NORM and with values above 2, read as percentages: 
%1</translation>
    </message>
    <message>
        <source>CxF files whose reflectance spectra have values above 2 (the format gives 1 for 100 %), read as percentages: 
%1</source>
        <translation>CxF files whose reflectance spectra have values above 2 (the format gives 1 for 100 %), read as percentages: 
%1</translation>
    </message>
    <message>
        <source>XYZ values all 2 or below, read on the scale 0 to 1 (Y 1 is white): 
%1</source>
        <translation>XYZ values all 2 or below, read on the scale 0 to 1 (Y 1 is white): 
%1</translation>
    </message>
    <message>
        <source>CMYK values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>CMYK values all between 0 and 1, read as fractions (1 for 100 %): 
%1</translation>
    </message>
    <message>
        <source>CMY values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>CMY values all between 0 and 1, read as fractions (1 for 100 %): 
%1</translation>
    </message>
    <message>
        <source>RGB values all between 0 and 1, read as fractions (1 for 255): 
%1</source>
        <translation>RGB values all between 0 and 1, read as fractions (1 for 255): 
%1</translation>
    </message>
    <message>
        <source>No profile can be made from these files: %1</source>
        <translation>No profile can be made from these files: %1</translation>
    </message>
    <message>
        <source>The engine refuses the data of these files.</source>
        <translation>The engine refuses the data of these files.</translation>
    </message>
    <message>
        <source>measurement</source>
        <translation>measurement</translation>
    </message>
    <message>
        <source>device value</source>
        <translation>device value</translation>
    </message>
    <message>
        <source>Patch %1 of %2 has no readable %3: every patch needs its device values and its measurement.</source>
        <translation>Patch %1 of %2 has no readable %3: every patch needs its device values and its measurement.</translation>
    </message>
    <message>
        <source>Patch %1 of %2 has no readable %3 (field %4): every patch needs its device values and its measurement.</source>
        <translation>Patch %1 of %2 has no readable %3 (field %4): every patch needs its device values and its measurement.</translation>
    </message>
    <message>
        <source>Files that state no observer, whose Lab or XYZ are the colours of their spectra under the 10° observer only (not under 2°): their spectra are read, for the observer the profile is made for: 
%1</source>
        <translation>Files that state no observer, whose Lab or XYZ are the colours of their spectra under the 10° observer only (not under 2°): their spectra are read, for the observer the profile is made for: 
%1</translation>
    </message>
    <message>
        <source>Files whose Lab or XYZ are stated for another light or observer than D50/2 degree: those colours are set aside, and their spectra are read for the light and observer the profile is made for: 
%1</source>
        <translation>Files whose Lab or XYZ are stated for another light or observer than D50/2 degree: those colours are set aside, and their spectra are read for the light and observer the profile is made for: 
%1</translation>
    </message>
    <message>
        <source>Merged files whose papers differ by more than %1 ΔE00 (one profile for two papers fits neither); the two that differ most, by %2 ΔE00: 
</source>
        <translation>Merged files whose papers differ by more than %1 ΔE00 (one profile for two papers fits neither); the two that differ most, by %2 ΔE00: 
</translation>
    </message>
    <message>
        <source>Patches measured in more than one file differ by up to %1 ΔE00 (patches that differ by more than %3 ΔE00: %2); their mean is taken: 
</source>
        <translation>Patches measured in more than one file differ by up to %1 ΔE00 (patches that differ by more than %3 ΔE00: %2); their mean is taken: 
</translation>
    </message>
    <message>
        <source>Merged files measured under different measurement conditions (%1): their mean is taken, which fits none of them: 
</source>
        <translation>Merged files measured under different measurement conditions (%1): their mean is taken, which fits none of them: 
</translation>
    </message>
    <message>
        <source>Checking the measurement files ...</source>
        <translation>Checking the measurement files ...</translation>
    </message>
    <message>
        <source>Device values only, no measurements read (please drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Device values only, no measurements read (please drag and drop the matching measurement file onto the target): 
%1</translation>
    </message>
    <message>
        <source>Densities only: densities cannot make a profile, Lab, XYZ or spectra are needed (please drag&apos;n&apos;drop a measurement file with them onto the target; density columns found): 
%1</source>
        <translation>Densities only: densities cannot make a profile, Lab, XYZ or spectra are needed (please drag and drop a measurement file with them onto the target; density columns found): 
%1</translation>
    </message>
    <message>
        <source>Measurements only, no device values read (please drag&apos;n&apos;drop the regarding reference file onto the target): 
%1</source>
        <translation>Measurements only, no device values read (please drag and drop the matching reference file onto the target): 
%1</translation>
    </message>
    <message>
        <source>Preparing the job&apos;s data ...</source>
        <translation>Preparing the job&apos;s data ...</translation>
    </message>
    <message>
        <source>Reading the profile ...</source>
        <translation>Reading the profile ...</translation>
    </message>
    <message>
        <source>Lab or XYZ values of several measurement conditions and no MEASUREMENT_CONDITION naming one, those of M1 read: 
%1</source>
        <translation>Lab or XYZ values of several measurement conditions and no MEASUREMENT_CONDITION naming one, those of M1 read: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (commas both separate the columns and mark the decimals, so the values cannot be told apart; values in quotation marks, or columns separated by semicolons or tabs, can be read): 
%1</source>
        <translation>Ignored files (commas both separate the columns and mark the decimals, so the values cannot be told apart; values in quotation marks, or columns separated by semicolons or tabs, can be read): 
%1</translation>
    </message>
    <message>
        <source>Grey values all between 0 and 1, read as fractions (1 for 100 %): 
%1</source>
        <translation>Grey values all between 0 and 1, read as fractions (1 for 100 %): 
%1</translation>
    </message>
    <message>
        <source>%1 read; also %2</source>
        <translation>%1 read; also %2</translation>
    </message>
    <message>
        <source>CxF files with several spectra for each patch, the spectra of one colour entry read: 
%1</source>
        <translation>CxF files with several spectra for each patch, the spectra of one colour entry read: 
%1</translation>
    </message>
    <message>
        <source>Spectra left out, the file&apos;s own Lab or XYZ values read instead: 
%1</source>
        <translation>Spectra left out, the file&apos;s own Lab or XYZ values read instead: 
%1</translation>
    </message>
    <message>
        <source>Reflectances a little below 0 (down to -1 %, the noise of an instrument), read as 0: 
%1</source>
        <translation>Reflectances a little below 0 (down to -1 %, the noise of an instrument), read as 0: 
%1</translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ whose light, observer or measurement condition is stated in a column that does not say one thing for all rows, and no spectra to compute D50/2 from): 
%1</source>
        <translation>Ignored files (Lab or XYZ whose light, observer or measurement condition is stated in a column that does not say one thing for all rows, and no spectra to compute D50/2 from): 
%1</translation>
    </message>
    <message>
        <source>Device values read, but fields that look like measurements were not, as their names are no fields of a data format (name them LAB_L, LAB_A, LAB_B, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Device values read, but fields that look like measurements were not, as their names are no fields of a data format (name them LAB_L, LAB_A, LAB_B, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</translation>
    </message>
    <message>
        <source>Device values read, but columns that look like measurements were not, as their names are not understood (name them L*, a*, b*, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</source>
        <translation>Device values read, but columns that look like measurements were not, as their names are not understood (name them L*, a*, b*, or drag&apos;n&apos;drop the regarding measurement file onto the target): 
%1</translation>
    </message>
    <message>
        <source>%1: XYZ values up to Y %2 are read on the scale on which the perfect white has Y 100, and no print is lighter than that: absolute values (a luminance in cd/m²) must first be taken to the white (the white at Y 100); a CGATS file that says NORMALIZED_TO_Y_100 &quot;NO&quot; is so taken when it is read</source>
        <translation>%1: XYZ values up to Y %2 are read on the scale on which the perfect white has Y 100, and no print is lighter than that: absolute values (a luminance in cd/m²) must first be taken to the white (the white at Y 100); a CGATS file that says NORMALIZED_TO_Y_100 &quot;NO&quot; is so taken when it is read</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like percentages: they reach %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 100, or export the spectra again</source>
        <translation>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like percentages: they reach %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 100, or export the spectra again</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 1, or export the spectra again</source>
        <translation>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Correct the file&apos;s SPECTRAL_NORM to 1, or export the spectra again</translation>
    </message>
    <message>
        <source>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they reach %3 (patch %4, field %5), far more than any print reflects. Correct the file&apos;s SPECTRAL_NORM, or export the spectra again</source>
        <translation>%1: the file&apos;s SPECTRAL_NORM %2 says its spectra are fractions of %2 (the perfect white), but they reach %3 (patch %4, field %5), far more than any print reflects. Correct the file&apos;s SPECTRAL_NORM, or export the spectra again</translation>
    </message>
    <message>
        <source>%1: the file says its spectra are percentages (%2), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Export the spectra again</source>
        <translation>%1: the file says its spectra are percentages (%2), but they look like fractions of 1: they reach only %3 (patch %4, field %5). Export the spectra again</translation>
    </message>
    <message>
        <source>%1: the file says its spectra are fractions of 1 (%2), but they look like percentages: they reach %3 (patch %4, field %5). Export the spectra again</source>
        <translation>%1: the file says its spectra are fractions of 1 (%2), but they look like percentages: they reach %3 (patch %4, field %5). Export the spectra again</translation>
    </message>
    <message>
        <source>%1: the file states the scale of its spectra in two ways that disagree: SPECTRAL_NORM %2 (%3) and the field names (%4, %5). Correct the SPECTRAL_NORM or the field names, or export the spectra again</source>
        <translation>%1: the file states the scale of its spectra in two ways that disagree: SPECTRAL_NORM %2 (%3) and the field names (%4, %5). Correct the SPECTRAL_NORM or the field names, or export the spectra again</translation>
    </message>
    <message>
        <source>percentages</source>
        <translation>percentages</translation>
    </message>
    <message>
        <source>fractions of 1</source>
        <translation>fractions of 1</translation>
    </message>
    <message>
        <source>%1: every L* of the file is at most %2 (patch %3), but L* runs from 0 to 100 and no paper is that dark: the Lab values look written on a scale of 0 to 1. Export the measurements again with L* from 0 to 100</source>
        <translation>%1: every L* of the file is at most %2 (patch %3), but L* runs from 0 to 100 and no paper is that dark: the Lab values look written on a scale of 0 to 1. Export the measurements again with L* from 0 to 100</translation>
    </message>
    <message>
        <source>patch %1 (Y %2)</source>
        <translation>patch %1 (Y %2)</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>%1 more</translation>
    </message>
    <message>
        <source>%1: %2 far lighter than the paper (Y %3), while the file&apos;s values are taken to its lightest patch (NORMALIZED_TO_Y_100 &quot;NO&quot;): misreadings, not the white; measure them again or leave them out</source>
        <translation>%1: %2 far lighter than the paper (Y %3), while the file&apos;s values are taken to its lightest patch (NORMALIZED_TO_Y_100 &quot;NO&quot;): misreadings, not the white; measure them again or leave them out</translation>
    </message>
    <message>
        <source>%1: %2 lighter than the perfect white (Y 100) in a file whose paper has Y %3: misreadings, not a file of another scale; measure them again or leave them out</source>
        <translation>%1: %2 lighter than the perfect white (Y 100) in a file whose paper has Y %3: misreadings, not a file of another scale; measure them again or leave them out</translation>
    </message>
    <message>
        <source> (%1 of the %2 patches that NUMBER_OF_SETS states)</source>
        <translation> (%1 of the %2 patches that NUMBER_OF_SETS states)</translation>
    </message>
    <message>
        <source>Ignored files (cut off: the data block ends without END_DATA, and patches are missing): 
%1</source>
        <translation>Ignored files (cut off: the data block ends without END_DATA, and patches are missing): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (cut off: the file ends before its data block): 
%1</source>
        <translation>Ignored files (cut off: the file ends before its data block): 
%1</translation>
    </message>
    <message>
        <source>Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after it would be lost): 
%1</source>
        <translation>Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after it would be lost): 
%1</translation>
    </message>
    <message>
        <source>spectra as percentages</source>
        <translation>spectra as percentages</translation>
    </message>
    <message>
        <source>spectra as fractions</source>
        <translation>spectra as fractions</translation>
    </message>
    <message>
        <source>spectra</source>
        <translation>spectra</translation>
    </message>
    <message>
        <source>XYZ on the scale 0 to 1</source>
        <translation>XYZ on the scale 0 to 1</translation>
    </message>
    <message>
        <source>XYZ on the scale 0 to 100</source>
        <translation>XYZ on the scale 0 to 100</translation>
    </message>
    <message>
        <source>Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): 
%1</source>
        <translation>Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): 
%1</translation>
    </message>
    <message>
        <source>Merged files that state no scale were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; SPECTRAL_NORM settles it): 
%1</source>
        <translation>Merged files that state no scale were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; SPECTRAL_NORM settles it): 
%1</translation>
    </message>
    <message>
        <source>Merged XYZ files were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; no keyword states the scale of XYZ, so give all files on one scale, 0 to 100): 
%1</source>
        <translation>Merged XYZ files were read on different scales, each decided by its own values (a file of only dark patches may belong to its sister&apos;s scale; no keyword states the scale of XYZ, so give all files on one scale, 0 to 100): 
%1</translation>
    </message>
    <message>
        <source>Files whose groups of measurements disagree by more than %1 ΔE00 (which is right cannot be told; the group read is the one the profile follows): 
</source>
        <translation>Files whose groups of measurements disagree by more than %1 ΔE00 (which is right cannot be told; the group read is the one the profile follows): 
</translation>
    </message>
    <message>
        <source>Repeats of a patch within one file differ by more than %1 ΔE00 (a smudge or a misplaced reading?); their mean is taken: 
</source>
        <translation>Repeats of a patch within one file differ by more than %1 ΔE00 (a smudge or a misplaced reading?); their mean is taken: 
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
        <translation>%1 left: up to %2 ΔE00 apart, at patch %3</translation>
    </message>
    <message>
        <source> (%1 read; %2)</source>
        <translation> (%1 read; %2)</translation>
    </message>
    <message>
        <source> (patch %1: %2 ΔE00 from the mean of the other readings of its device values, %3 readings in all; device values with such a repeat: %4)</source>
        <translation> (patch %1: %2 ΔE00 from the mean of the other readings of its device values, %3 readings in all; device values with such a repeat: %4)</translation>
    </message>
    <message>
        <source> (more than one table of patches (BEGIN_DATA): only the first table is read, the others are ignored; drop each table as a file of its own to use it)</source>
        <translation> (more than one table of patches (BEGIN_DATA): only the first table is read, the others are ignored; drop each table as a file of its own to use it)</translation>
    </message>
    <message>
        <source>. Save it as a preset of its own?</source>
        <translation>. Save it as a preset of its own?</translation>
    </message>
    <message>
        <source>%1 gives %2 more than once</source>
        <translation>%1 gives %2 more than once</translation>
    </message>
    <message>
        <source>%1 gives %2 patches no place</source>
        <translation>%1 gives %2 patches no place</translation>
    </message>
    <message>
        <source>%1 has no reading at %2</source>
        <translation>%1 has no reading at %2</translation>
    </message>
    <message>
        <source>%1 has no patch at %2</source>
        <translation>%1 has no patch at %2</translation>
    </message>
    <message>
        <source>%1 and %2 name their patches by their places on the printed sheet (%1 by %3, %2 by %4), but the places do not pair one to one: %5. The patches cannot be paired.</source>
        <translation>%1 and %2 name their patches by their places on the printed sheet (%1 by %3, %2 by %4), but the places do not pair one to one: %5. The patches cannot be paired.</translation>
    </message>
    <message>
        <source>only the black ink CMYK_K, the inks CMYK_C, CMYK_M and CMYK_Y missing: a file of one black ink makes a grey profile</source>
        <translation>only the black ink CMYK_K, the inks CMYK_C, CMYK_M and CMYK_Y missing: a file of one black ink makes a grey profile</translation>
    </message>
    <message>
        <source>%1: its spectra reach %2 (patch %3, field %4), above 200, and the file states no SPECTRAL_NORM: spectra on such a scale (per mille, say) need a SPECTRAL_NORM naming the perfect white (1000 for per mille). Add it to the file, or export the spectra again</source>
        <translation>%1: its spectra reach %2 (patch %3, field %4), above 200, and the file states no SPECTRAL_NORM: spectra on such a scale (per mille, say) need a SPECTRAL_NORM naming the perfect white (1000 for per mille). Add it to the file, or export the spectra again</translation>
    </message>
    <message>
        <source>Lab or XYZ values marked with a measurement condition beside values marked with none, and no statement of the condition naming one; the unmarked values read, as values of no stated condition are read: 
%1</source>
        <translation>Lab or XYZ values marked with a measurement condition beside values marked with none, and no statement of the condition naming one; the unmarked values read, as values of no stated condition are read: 
%1</translation>
    </message>
    <message>
        <source>compared under %1: </source>
        <translation>compared under %1: </translation>
    </message>
    <message>
        <source>Ignored files (Lab or XYZ values that are not the colour of the file&apos;s own spectra under the light and observer it states, or under D50 or D65 with the 2 or 10 degree observer where it states none: computed for another light or observer, such as a 2012 observer, that the file does not state): 
%1</source>
        <translation>Ignored files (Lab or XYZ values that are not the colour of the file&apos;s own spectra under the light and observer it states, or under D50 or D65 with the 2 or 10 degree observer where it states none: computed for another light or observer, such as a 2012 observer, that the file does not state): 
%1</translation>
    </message>
    <message>
        <source>Several sets of spectra and no MEASUREMENT_CONDITION naming one, the set of M1 read, else the first: 
%1</source>
        <translation>Several sets of spectra and no MEASUREMENT_CONDITION naming one, the set of M1 read, else the first: 
%1</translation>
    </message>
    <message>
        <source>; the condition of M1, else the first, is read; the file also holds: %1</source>
        <translation>; the condition of M1, else the first, is read; the file also holds: %1</translation>
    </message>
    <message>
        <source>Files whose statement of the measurement condition names several of the sets they hold: M1 is read of them, else the only one: 
%1</source>
        <translation>Files whose statement of the measurement condition names several of the sets they hold: M1 is read of them, else the only one: 
%1</translation>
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
        <source>ICC v2.4</source>
        <translation>ICC v2.4</translation>
    </message>
    <message>
        <source>ICC v4.2</source>
        <translation>ICC v4.2</translation>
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
    <name>ProfilingForm</name>
    <message>
        <source>Profil erstellen</source>
        <translation>Create profile</translation>
    </message>
    <message>
        <source>Separationsparameter</source>
        <translation>Separation settings</translation>
    </message>
    <message>
        <source>Gesamtfarbauftrag</source>
        <translation>Total ink coverage</translation>
    </message>
    <message>
        <source>Maximum limit</source>
        <translation>Fixed maximum of the total ink coverage</translation>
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
        <translation>Total ink coverage chosen automatically, up to an upper limit</translation>
    </message>
    <message>
        <source>Automatic mit Obergrenze:</source>
        <translation>Automatic, with upper limit:</translation>
    </message>
    <message>
        <source>Color Reduction ToolTip</source>
        <translation>Also reduces the color gamut by the given amount</translation>
    </message>
    <message>
        <source>und Farbraumreduzierung:</source>
        <translation>and gamut reduction:</translation>
    </message>
    <message>
        <source> %</source>
        <translation> %</translation>
    </message>
    <message>
        <source>Schwarzdefinition und Schwarzaufbau</source>
        <translation>Black definition and black generation</translation>
    </message>
    <message>
        <source>Black Defintion:</source>
        <translation>Black definition:</translation>
    </message>
    <message>
        <source>Automatic black definition</source>
        <translation>Automatic black definition</translation>
    </message>
    <message>
        <source>Automatik</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Maximum black definition</source>
        <translation>Limits black to the given maximum</translation>
    </message>
    <message>
        <source>Maximum Schwarz:</source>
        <translation>Maximum black:</translation>
    </message>
    <message>
        <source>Custom black definition</source>
        <translation>A maximum of your own for each ink</translation>
    </message>
    <message>
        <source>Benutzerdefiniert:</source>
        <translation>Custom:</translation>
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
        <translation>Yellow</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Black</translation>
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
        <translation>Black start: the tone value at which black ink sets in</translation>
    </message>
    <message>
        <source>Schwarzstart:</source>
        <translation>Black start:</translation>
    </message>
    <message>
        <source>Black Width ToolTip</source>
        <translation>Black width: how far black reaches into the colored tones</translation>
    </message>
    <message>
        <source>Schwarzbreite:</source>
        <translation>Black width:</translation>
    </message>
    <message>
        <source>Grey Component Replacement</source>
        <translation>Gray component replacement: black replaces equal parts of cyan, magenta and yellow, which saves ink</translation>
    </message>
    <message>
        <source>GCR (Farbe sparen):</source>
        <translation>GCR (saves ink):</translation>
    </message>
    <message>
        <source>Under Color Removal</source>
        <translation>Under color removal: black replaces colored ink in the dark neutral tones only</translation>
    </message>
    <message>
        <source>UCR</source>
        <translation>UCR</translation>
    </message>
    <message>
        <source>Spezialparameter</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Gamut Mapping - perzeptiver rendering Intent(B2A0)</source>
        <translation>Gamut mapping - perceptual rendering intent (B2A0)</translation>
    </message>
    <message>
        <source>Source Profile</source>
        <translation>Map the gamut after a reference profile</translation>
    </message>
    <message>
        <source>Referenzprofil:</source>
        <translation>Reference:</translation>
    </message>
    <message>
        <source>Standard Compression</source>
        <translation>Compress the gamut in the chosen way</translation>
    </message>
    <message>
        <source>Komprimierung</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Standard Komprimierung</source>
        <translation>Standard compression</translation>
    </message>
    <message>
        <source>Schwarzkompensation</source>
        <translation>Black point compensation</translation>
    </message>
    <message>
        <source>Absolute Komprimierung</source>
        <translation>Absolute compression</translation>
    </message>
    <message>
        <source>Minimale Komprimierung</source>
        <translation>Minimal compression</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Gewichtung</source>
        <translation>Weighting</translation>
    </message>
    <message>
        <source>perzeptiv</source>
        <translation>perceptual</translation>
    </message>
    <message>
        <source>Quantifier ToolTip</source>
        <translation>Weighting between perceptual and colorimetric mapping</translation>
    </message>
    <message>
        <source>farbmetrisch</source>
        <translation>colorimetric</translation>
    </message>
    <message>
        <source>Buntheit</source>
        <translation>Chroma</translation>
    </message>
    <message>
        <source>entsättigt</source>
        <translation>desaturated</translation>
    </message>
    <message>
        <source>Chroma ToolTip</source>
        <translation>Lowers or raises the chroma of the perceptual mapping</translation>
    </message>
    <message>
        <source>hoch gesättigt</source>
        <translation>saturated</translation>
    </message>
    <message>
        <source>Korrektur optischer Aufheller</source>
        <translation>Optical brightener correction</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>Brightener Correction</source>
        <translation>Strength of the optical brightener correction</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>Measurement Correction</source>
        <translation>Measurement correction</translation>
    </message>
    <message>
        <source>Automatische Messdatenkorrektur</source>
        <translation>Automatic correction of the measurement data</translation>
    </message>
    <message>
        <source>Tonwertbegrenzungen</source>
        <translation>Tone value limits</translation>
    </message>
    <message>
        <source>Lichterbereich</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Tiefenbereich</source>
        <translation>Shadows</translation>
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
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Schwarz</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Clip highlight</source>
        <translation>Clip the highlight tones beyond the limit</translation>
    </message>
    <message>
        <source>Abschneiden</source>
        <translation>Clip</translation>
    </message>
    <message>
        <source>Limit highlight</source>
        <translation>Scale the highlight tones into the limit</translation>
    </message>
    <message>
        <source>Begrenzen</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>Clip shadow</source>
        <translation>Clip the shadow tones beyond the limit</translation>
    </message>
    <message>
        <source>Limit shadow</source>
        <translation>Scale the shadow tones into the limit</translation>
    </message>
    <message>
        <source>Spektrale Profilierung</source>
        <translation>Spectral profiling</translation>
    </message>
    <message>
        <source>Beleuchtung:</source>
        <translation>Illumination:</translation>
    </message>
    <message>
        <source>Select Illumination type</source>
        <translation>Select the illuminant</translation>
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
        <translation>Tungsten 3200K</translation>
    </message>
    <message>
        <source>Tungsten 3400K</source>
        <translation>Tungsten 3400K</translation>
    </message>
    <message>
        <source>Beobachter:</source>
        <translation>Observer:</translation>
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
        <translation>Close</translation>
    </message>
    <message>
        <source>Speichern unter ...</source>
        <translation>Save as ...</translation>
    </message>
    <message>
        <source>Messdatei(en):</source>
        <translation>Measurement file(s):</translation>
    </message>
    <message>
        <source>ECI2002_001.txt, IT874_001.txt, Graubalance_001.txt</source>
        <translation>ECI2002_001.txt, IT874_001.txt, Graubalance_001.txt</translation>
    </message>
    <message>
        <source>Profilname:</source>
        <translation>Profile name:</translation>
    </message>
    <message>
        <source>Job zur Liste hinzufügen</source>
        <translation>Add job to list</translation>
    </message>
    <message>
        <source>Interner Profilname:</source>
        <translation>Internal profile name:</translation>
    </message>
    <message>
        <source>Voreinstellung:</source>
        <translation>Preset:</translation>
    </message>
    <message>
        <source>Neues Element</source>
        <translation>New item</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Input</translation>
    </message>
</context>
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
    <name>SavePresetDialog</name>
    <message>
        <source>Speichern unter</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>Bitte geben Sie den Namen für die Voreinstellung ein:</source>
        <translation>Please enter a name for the preset:</translation>
    </message>
    <message>
        <source>Eigene...</source>
        <translation>Custom...</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
</context>
</TS>
