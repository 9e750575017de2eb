// The paths of support/TestPaths.h as the Qt tests use them.
#pragma once

#include <QString>

#include "support/TestPaths.h"

inline QString QInFolder(const char* folder, std::string_view relative)
{
    return QString::fromStdString(InFolder(folder, relative));
}

inline QString QTestData(std::string_view relative) { return QInFolder(TestDataDir(), relative); }
inline QString QTestShot(std::string_view name) { return QInFolder(TestShotsDir(), name); }
inline QString QStageResource(std::string_view name) { return QInFolder(StageResourcesDir(), name); }
