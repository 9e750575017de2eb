/* The framework's public header compiles as strict C99. */
#include "Vtro.h"

void (*const vtro_public_logs[])(const char*, const char*, ...) = {logFatal, logError, logWarn, logInfo, logDebug};

int vtro_public_header_check(void);
int vtro_public_header_check(void)
{
    bool (*init)(void) = Vtro_init;
    return (int)(sizeof vtro_public_logs / sizeof vtro_public_logs[0]) + (init() ? 1 : 0);
}
