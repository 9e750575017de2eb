// Tests of the flag words of colour exceptions and link options.
#pragma once

// True when word has any of the bits of flags.
inline bool HasAny(long word, long flags)
{
    return (word & flags) != 0;
}
