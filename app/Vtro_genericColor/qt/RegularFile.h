// Reading a whole file that must be a plain file on disk: devices, FIFOs and sockets are
// refused before a byte is read (opening never waits for a writer), and so is a file
// larger than the caller's limit, so that no reader allocates without bound.
#pragma once

#include <QByteArray>
#include <QString>

enum class RegularFileResult { Ok, Unreadable, NotRegular, TooLarge };

RegularFileResult readRegularFile(const QString& path, qint64 maxBytes, QByteArray& out);
