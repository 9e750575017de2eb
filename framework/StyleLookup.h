// The style-file lookup shared by the framework object and XMLController.
#pragma once

#include <QString>

class QDomDocument;

namespace VtroStyle {
// The folder one level above the executable's folder.
QString contentsPath();
// The user's settings folder (the XDG config folder).
QString prefsPath();
// Loads contents/Resources/style.xml, else contents/MacOS/style.xml, into doc.
void loadStyleFile(const QString& contents, QDomDocument& doc);
// First non-empty text of a direct child of the root with exactly this tag.
QString findInDocument(const QDomDocument& doc, const QString& name);
// The same lookup in an XML file: a name with "/" is a path, else a file in Resources.
QString findInFile(const QString& contents, const QString& name, const QString& file);
} // namespace VtroStyle
