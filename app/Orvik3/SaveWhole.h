#pragma once

#include <QByteArray>
#include <QString>

// The one way the program replaces a file (presets, delivered profiles): the bytes go to
// a new file in the same folder, which takes the name only once every byte is written
// and flushed. The earlier file stays whole when a write fails (a full disk) or the
// program ends in the middle. A failed write leaves nothing beside it. An end in the
// middle (a kill) leaves nothing only where the file system makes files without a name
// (ext4, xfs, btrfs, tmpfs on Linux): the new file has none until then. Elsewhere (NFS,
// older overlay file systems, FUSE) the new file is made under the file's name plus a dot
// and six characters from the start, and such an end leaves it behind.
// False, with the reason in error when given, on failure.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);
