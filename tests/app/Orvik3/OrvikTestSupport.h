// Helpers shared by the program's tests.
#pragma once

#include <QByteArray>
#include <QString>

namespace orviktest {

// The test run's own folder (settings below "config", data below "data").
QString& folder();
// Writes data to path, making its folder (aborts when it cannot); returns path.
QString writeFile(const QString& path, const QByteArray& data);
// The run's standing answers to the program's messages: each is logged, and a question
// is answered as its first button would be. A modal box would stop a headless run for
// good, so tests that count messages put these back when they end.
void logPresetMessage(const QString& title, const QString& text);
int logProfilingMessage(const QString& title, const QString& text, int type, bool cancel, bool skip);

} // namespace orviktest
