/*
 * Passes each call straight on to the framework's own function, through C linkage, adding no
 * checks and keeping no state. fc_findCustomElement is the one that reorders its arguments: name
 * and file are both plain C strings, so the compiler would accept them in the wrong order without
 * a word.
 */
#include "FrameworkClient.h"

#include "Vtro.h"

extern "C" {

void fc_splashPanel(void) { Vtro_splashPanel(); }

const char* fc_findStyleElement(const char* name) { return Vtro_findStyleElement(name); }

void fc_helpPanel(void) { Vtro_showHelp(); }

void fc_aboutPanel(const char* engineVersion) { Vtro_aboutPanel(engineVersion); }

void fc_supportPanel(const char* engineVersion) { Vtro_showSupport(engineVersion); }

void fc_updatePanel(void) { Vtro_searchUpdate(); }

// The framework takes the file first.
const char* fc_findCustomElement(const char* name, const char* fileName)
{
    return Vtro_findCustomElement(fileName, name);
}

void fc_setPrefsValue(const char* key, const char* value, bool frameworkWide)
{
    Vtro_setPrefsValue(key, value, frameworkWide);
}

const char* fc_getPrefsValue(const char* key, bool frameworkWide)
{
    return Vtro_getPrefsValue(key, frameworkWide);
}

const char* fc_getPrefsPath(void) { return Vtro_getPrefsPath(); }

const char* fc_getAppContentPath(void) { return Vtro_getAppContentPath(); }
}
