// The program's file dialogs: one start folder rule and one list of the formats the
// profiling dialog reads. Every dialog starts in the last folder used for its kind of
// file (a settings key), or in a folder the caller prefers, and never in the program's
// own folders; without either it starts in the user's home.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace FileDialogs
{

// The filters of every format the profiling dialog reads (CGATS measurement files,
// ICC profiles), all of them together first, then "All files".
QString measurementFilter();
// The filters of the CGATS measurement files alone, then "All files".
QString cgatsFilter();

// True when the path lies in the program's run-time tree (the executable's folder and
// the Resources and Frameworks folders beside it).
bool inInstallTree(const QString& path);
// The start folder: preferred, else the folder stored under key, when it exists and lies
// outside the run-time tree; else the user's home.
QString startFolder(const QString& key, const QString& preferred = QString());
// Stores the folder of the chosen path (a file, or a folder itself) under key.
void remember(const QString& key, const QString& chosen, bool isFolder = false);

enum class Kind
{
    OpenFile,
    OpenFiles,
    Folder
};
// Answers in place of the system's dialogs when set (tests): kind, title, start path,
// filter; the chosen paths.
extern std::function<QStringList(Kind, const QString&, const QString&, const QString&)>& hook;

// The dialogs; each starts by the rule above and remembers the choice under key.
QString openFile(QWidget* parent, const QString& title, const QString& key, const QString& filter,
                 const QString& preferred = QString());
QStringList openFiles(QWidget* parent, const QString& title, const QString& key,
                      const QString& filter);
QString folder(QWidget* parent, const QString& title, const QString& key,
               const QString& preferred = QString());

} // namespace FileDialogs
