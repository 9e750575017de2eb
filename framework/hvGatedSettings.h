#pragma once

// A preferences store that is written back only behind the settings gate (hvSettingsLock,
// hvForkLocks.h). A store writes its changes back to its file later, from the event loop
// of the thread it belongs to (an update request it posts to itself), and when it is
// destroyed; both happen here with the gate held, so that no other thread and no fork
// finds the store, or Qt's locks of its file, halfway through that write.

#include <QSettings>

class hvGatedSettings : public QSettings {
public:
    using QSettings::QSettings;
    ~hvGatedSettings() override;

protected:
    bool event(QEvent* event) override;
};
