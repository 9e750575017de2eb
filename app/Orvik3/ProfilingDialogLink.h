// How the main window reaches the profiling dialog and the preset manager, which are
// built beside it: while either is missing from the build, opening it does nothing.
#pragma once

#include <QList>
#include <QString>
#include <Qt>

class QDialog;
class QWidget;
class ResultData;

// A new profiling dialog for the job and colour space, or null when the build has none.
QDialog* newProfilingDialog(QWidget* parent, ResultData* job, int colorSpace, Qt::WindowFlags flags);
// Hands the dialog the main window's job list.
void setProfilingJobs(QDialog* dialog, const QList<ResultData*>& jobs);
// Makes a job for the record without showing the dialog; false when the files make none
// (the dialog has said why).
bool createProfileWithoutDialog(ResultData* job, int colorSpace, const QString& profileName);
// The device-value kind of a measurement file: 0 CMYK, 1 RGB, 2 cmy, 3 gray, -1 none.
int referenceDataKind(const QString& file);
// Runs the preset manager for the colour space modally; false when the build has none.
bool runPresetManager(QWidget* parent, int colorSpace);
