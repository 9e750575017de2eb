/*
 * Binds the public map reference to a store constructed just before it.
 */
#include "KvGlobalData.h"

#include "hvNeverDestroyed.h"

namespace
{
hvNeverDestroyed<QMap<QString, QString>> dataMapStore;
} // namespace
QMap<QString, QString>& KvGlobalData::mDataMap = *dataMapStore;
