/*
 * Raises container errors out of line, sparing the templates KvError.h.
 */
#include "KvData/KvArray.h"

#include "KvCore/KvError.h"

void KvArrayError(unsigned long code, const char* file, int line)
{
    throw KvError(code, nullptr, file, line, 0);
}
