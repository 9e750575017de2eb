// The program's process-wide string map. Start-up records the factory preset file's path
// under "KvPresetFileName"; the main window and the preset manager read it there.
#pragma once

#include <QMap>
#include <QString>

class KvGlobalData
{
public:
    static QMap<QString, QString>& mDataMap;
};
