// The application object: the settings store, the preset store, the three preset
// orders (CMYK, RGB, GRAY) and the program's arguments. Reached through mInstance.
#pragma once

#include "KvPresets.h"

#include <QApplication>
#include <QStringList>

class QSettings;

class KvQtApp : public QApplication
{
public:
    KvQtApp(int& argc, char** argv);
    ~KvQtApp() override;

    // The program's settings store, made on the first call, which also reads the preset
    // orders from the group "PresetOrder".
    QSettings* GetPreferences();
    // Writes the three preset orders to the group "PresetOrder" as they are now, so that
    // the settings file holds the current orders at any time, not only after an orderly
    // exit. The preset store calls it after every change it makes or saves.
    void StorePresetOrder();

    virtual int OnInit();
    virtual int OnExit();

    static KvQtApp* mInstance;

    QSettings* mPreferences;
    KvPresets mPresets;
    QStringList mPresetOrder[3];
    QStringList mArguments;
};
