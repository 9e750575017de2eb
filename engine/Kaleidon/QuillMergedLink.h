// The exception words of a merged device link, kept apart from the link build so that
// each case can be checked on its own.
#pragma once

struct QuillMergedLinkExceptions
{
    long exceptions = 0;
    long optimizeExceptions = 0;

    // A link between two names of the same profile keeps what needs no change: with an
    // abstract profile only the linearization is skipped; an RGB source keeps its
    // primaries, secondaries, white and full CMY/RGB; link modes 1, 2 and 14 also keep
    // duplexes, limited primaries and triplexes below the ink limit. Different
    // profiles: both words 0.
    static QuillMergedLinkExceptions ForLink(bool sameProfile, bool abstractProfile,
                                             unsigned long sourceSpace, int linkMode);
};
