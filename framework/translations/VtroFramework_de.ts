<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Profiler version: </source>
        <translation>Profiler-Version: </translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>rErrParse</source>
        <translation>Die Antwort des Update-Dienstes ist nicht lesbar.</translation>
    </message>
    <message>
        <source>rTimeout</source>
        <translation>Der Update-Dienst hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>rErrUnknown</source>
        <translation>Der Update-Dienst ist nicht erreichbar.</translation>
    </message>
    <message>
        <source>%1 %2 is up-to-date.</source>
        <translation>%1 %2 ist auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>The latest version of %1 %2 (&quot;%3&quot;) cannot be compared with the installed version %4.</source>
        <translation>Die neueste Version von %1 %2 (&quot;%3&quot;) lässt sich nicht mit der installierten Version %4 vergleichen.</translation>
    </message>
    <message>
        <source>rNoService</source>
        <translation>Für dieses Programm ist kein Update-Dienst eingerichtet; es kann daher nicht nach Updates suchen.</translation>
    </message>
    <message>
        <source>A newer version of %1 %2&lt;br&gt;is available:&lt;br&gt;Installed version: %3&lt;br&gt;&lt;b&gt;Latest version: %5&lt;br&gt;&lt;a href="%4"&gt;Download version %5 now&amp;hellip;&lt;/a&gt;</source>
        <translation>Eine neuere Version von %1 %2&lt;br&gt;ist verfügbar:&lt;br&gt;Installierte Version: %3&lt;br&gt;&lt;b&gt;Neueste Version: %5&lt;br&gt;&lt;a href="%4"&gt;Version %5 jetzt herunterladen&amp;hellip;&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>SupportDialog</name>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>For Support-Requests please contact %1&lt;br&gt;&lt;br&gt;by E-Mail: &lt;a href="%3"&gt;%2&lt;/a&gt;&lt;br&gt;or by Phone: %4&lt;br&gt;&lt;br&gt;providing the following information:&lt;br&gt;Product: %1 %5&lt;br&gt;Version: %6, build %7 %9&lt;br&gt;Profiler version: %8&lt;br&gt;OS Version: %10</source>
        <translation>Für Support-Anfragen wenden Sie sich bitte an %1&lt;br&gt;&lt;br&gt;per E-Mail: &lt;a href="%3"&gt;%2&lt;/a&gt;&lt;br&gt;oder telefonisch: %4&lt;br&gt;&lt;br&gt;mit den folgenden Angaben:&lt;br&gt;Produkt: %1 %5&lt;br&gt;Version: %6, Build %7 %9&lt;br&gt;Profiler-Version: %8&lt;br&gt;Betriebssystem: %10</translation>
    </message>
</context>
</TS>
