// Shared helpers of the framework tests: the Contents folder the tests write their
// Resources into, and a capture of Qt's debug output.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fwtest {
// The folder above the test executable's folder.
QString contents();
// Writes a file below the Contents folder (folders made as needed).
void writeFile(const QString& relativePath, const QByteArray& data);
// A translation file that QTranslator accepts (the file magic and no messages).
QByteArray emptyQm();

// Collects Qt's debug messages while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    QStringList messages;
};
} // namespace fwtest
