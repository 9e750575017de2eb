#pragma once

#include <QByteArray>
#include <QString>

// The one way the program replaces a file (presets, delivered profiles): the bytes go to
// a new file in the same folder, which takes the name only once every byte is written
// and flushed. The earlier file stays whole when a write fails (a full disk) or the
// program ends in the middle (on Linux the new file has no name until then, so nothing
// is left beside it). False, with the reason in error when given, on failure.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);
