// The program's own application object: KvQtApp with the first start-up step.
#pragma once

#include "KvQtApp.h"

class Orvik3App : public KvQtApp
{
public:
    using KvQtApp::KvQtApp;

    // Makes the application paths, reads the style file beside the executable, makes
    // the executable's folder the current folder, records the factory preset file name
    // and sets the application name; returns 1.
    int Init();
};
