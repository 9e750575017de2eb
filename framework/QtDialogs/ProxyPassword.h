// Where the proxy password lives: the desktop's key ring, never the settings file.
#pragma once

#include <QByteArray>
#include <QString>

class QSettings;

namespace VtroProxyPassword {
// True when this build can reach a key ring at all (it may still refuse at run time).
bool keyringBuilt();
// The password for the store's organisation: from the key ring, else from this
// session's memory. A value in the old scrambled "ppassword" form is read once, moved
// to the key ring when one answers, and removed from the settings file.
QString read(QSettings& store);
// Stores the password in the key ring; true when the key ring took it. Without a key
// ring it is kept for this session only and asked for again next time. Never writes
// the settings file.
bool write(QSettings& store, const QString& password);
// The scrambled Base64 form that earlier versions kept in "ppassword".
QString legacyDecode(const QByteArray& stored);
QByteArray legacyEncode(const QString& password);
} // namespace VtroProxyPassword
