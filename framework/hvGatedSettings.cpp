#include "hvGatedSettings.h"
#include "hvForkLocks.h"

#include <QEvent>

#include <mutex>

hvGatedSettings::~hvGatedSettings()
{
    // Written back here, so that the destructor of QSettings finds nothing left to write.
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    sync();
}

bool hvGatedSettings::event(QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    const std::lock_guard<std::recursive_mutex> gate(hvSettingsLock());
    return QSettings::event(event);
}
