// The program's only way into the framework library: one C function per framework call,
// same arguments, same result. Text results belong to the framework and stay valid only
// until the next framework call: copy them at once.
#pragma once

extern "C" {
void fc_splashPanel(void);
const char* fc_findStyleElement(const char* name);
void fc_helpPanel(void);
void fc_aboutPanel(const char* engineVersion);
void fc_supportPanel(const char* engineVersion);
void fc_updatePanel(void);
const char* fc_findCustomElement(const char* name, const char* fileName);
void fc_setPrefsValue(const char* key, const char* value, bool frameworkWide);
const char* fc_getPrefsValue(const char* key, bool frameworkWide);
const char* fc_getPrefsPath(void);
const char* fc_getAppContentPath(void);
}
