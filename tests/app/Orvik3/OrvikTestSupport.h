// Helpers shared by the program's tests.
#pragma once

#include <QByteArray>
#include <QString>

namespace orviktest {

// The test run's own folder (settings below "config", data below "data").
QString& folder();
// Writes data to path, making its folder (aborts when it cannot); returns path.
QString writeFile(const QString& path, const QByteArray& data);

} // namespace orviktest
