/* Public C interface of libVtroFramework: style file, preferences, panels and the
   message log. Text arguments are NUL-terminated UTF-8; a null pointer counts as an
   empty text. Returned text is owned by the framework and stays valid until the next
   Vtro_ call on the same thread; copy it when it is needed longer.

   Threads. Any thread may call Vtro_init, the style calls (Vtro_findStyleElement,
   Vtro_findCustomElement), the preference calls (Vtro_getPrefsValue,
   Vtro_setPrefsValue), the path calls (Vtro_getPrefsPath, Vtro_getAppContentPath) and
   the log calls (logFatal to logDebug), several threads at once: concurrent first calls
   make one framework object, and each thread has its own returned text. They may be
   called while the process exits: the exiting thread goes on as before; a style,
   preference or path call that another thread makes once exit has begun waits until
   the process has ended, and the log calls go on. The
   preference and log calls may also be made in a child of fork() while other threads of
   its parent were using them. The panels (Vtro_splashPanel, Vtro_searchUpdate,
   Vtro_showHelp, Vtro_showSupport, Vtro_aboutPanel) belong on the GUI thread, the
   thread of the program's QApplication, and not in a forked child. A program without a
   Qt application object gets one from the first Vtro_ call of the process, made on that
   call's thread, which is then the GUI thread: make the first call on the main thread. */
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
