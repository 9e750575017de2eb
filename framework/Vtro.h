/* Public C interface of libVtroFramework: style file, preferences, panels and the
   message log. Text arguments are NUL-terminated UTF-8; a null pointer counts as an
   empty text. Returned text is owned by the framework and stays valid until the next
   Vtro_ call on the same thread; copy it when it is needed longer. Settings, style and
   path calls may come from any thread; panels and dialogs belong on the GUI thread. */
#ifndef VTRO_H
#define VTRO_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the framework object on the first call; later calls keep it. True when the
   object exists afterwards. Every other Vtro_ function calls it on its own. */
bool Vtro_init(void);

const char* Vtro_findStyleElement(const char* name);
const char* Vtro_findCustomElement(const char* file, const char* name);
const char* Vtro_getPrefsValue(const char* key, bool frameworkWide);
void Vtro_setPrefsValue(const char* key, const char* value, bool frameworkWide);
const char* Vtro_getPrefsPath(void);
const char* Vtro_getAppContentPath(void);

void Vtro_splashPanel(void);
void Vtro_searchUpdate(void);
void Vtro_showHelp(void);
void Vtro_showSupport(const char* engineVersion);
void Vtro_aboutPanel(const char* engineVersion);

/* The in-memory message log: a short text (title or place) and a printf-formatted
   message, at the levels fatal, error, warning, info and debug. */
void logFatal(const char* shortText, const char* format, ...);
void logError(const char* shortText, const char* format, ...);
void logWarn(const char* shortText, const char* format, ...);
void logInfo(const char* shortText, const char* format, ...);
void logDebug(const char* shortText, const char* format, ...);

#ifdef __cplusplus
}
#endif

#endif
