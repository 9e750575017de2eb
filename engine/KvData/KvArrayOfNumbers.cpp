/*
 * Both readers take one word at a time from text, with pos carrying the place between calls.
 */
#include "KvData/KvArrayOfNumbers.h"

void KvArrayOfLong::SetString(const KvString& text)
{
    Clear();
    long pos = 0;
    for (;;)
    {
        KvString word = text.ReadString(pos, false, KvString());
        // Empty text ends here at once, leaving the array empty.
        if (word.isEmpty()) break;
        AddBack(word.atol());
    }
}

void KvArrayOfDouble::SetString(const KvString& text)
{
    Clear();
    long pos = 0;
    for (;;)
    {
        KvString word = text.ReadString(pos, false, KvString());
        if (word.isEmpty()) break;
        AddBack(word.atof());
    }
}
