#include "KvGlobalData.h"

QMap<QString, QString> KvGlobalData::mDataMap;
