<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Profiler version: </source>
        <translation>Profiler version: </translation>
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
        <translation>For support requests please contact %1&lt;br&gt;&lt;br&gt;by e-mail: &lt;a href="%3"&gt;%2&lt;/a&gt;&lt;br&gt;or by phone: %4&lt;br&gt;&lt;br&gt;giving the following information:&lt;br&gt;Product: %1 %5&lt;br&gt;Version: %6, build %7 %9&lt;br&gt;Profiler version: %8&lt;br&gt;Operating system: %10</translation>
    </message>
</context>
<context>
    <name>ProxyDialog</name>
    <message>
        <source>Proxy-Server Konfiguration</source>
        <translation>Proxy server settings</translation>
    </message>
    <message>
        <source>Kennwort für Proxy-Server erforderlich</source>
        <translation>Proxy server requires a password</translation>
    </message>
    <message>
        <source>Benutzername:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>Kennwort:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Typ:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Adresse:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
</context>
<context>
    <name>UpdateDialog</name>
    <message>
        <source>Nach Updates suchen...</source>
        <translation>Check for updates...</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Suche nach Updates...</source>
        <translation>Looking for updates...</translation>
    </message>
    <message>
        <source>Automatisch nach Updates suchen</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>Proxy Server Konfiguration</source>
        <translation>Proxy server settings</translation>
    </message>
    <message>
        <source>rErrParse</source>
        <translation>The update service sent an answer that could not be read.</translation>
    </message>
    <message>
        <source>rTimeout</source>
        <translation>The update service did not answer in time.</translation>
    </message>
    <message>
        <source>rErrUnknown</source>
        <translation>The update service could not be reached.</translation>
    </message>
    <message>
        <source>rNoService</source>
        <translation>No update service is set up for this program, so it cannot look for updates.</translation>
    </message>
    <message>
        <source>%1 %2 is up-to-date.</source>
        <translation>%1 %2 is up-to-date.</translation>
    </message>
    <message>
        <source>The latest version of %1 %2 (&quot;%3&quot;) cannot be compared with the installed version %4.</source>
        <translation>The latest version of %1 %2 (&quot;%3&quot;) cannot be compared with the installed version %4.</translation>
    </message>
    <message>
        <source>A newer version of %1 %2&lt;br&gt;is available:&lt;br&gt;Installed version: %3&lt;br&gt;&lt;b&gt;Latest version: %5&lt;br&gt;&lt;a href="%4"&gt;Download version %5 now&amp;hellip;&lt;/a&gt;</source>
        <translation>A newer version of %1 %2&lt;br&gt;is available:&lt;br&gt;Installed version: %3&lt;br&gt;&lt;b&gt;Latest version: %5&lt;br&gt;&lt;a href="%4"&gt;Download version %5 now&amp;hellip;&lt;/a&gt;</translation>
    </message>
</context>
</TS>
