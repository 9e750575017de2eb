// The profile manipulations: the optional edits of a finished result profile
// (smoothing, input and output clipping with a minimum dot and total ink limit,
// black-point correction, the pure-black filter), steered by the profiler's options.
// QuillProfiler::ApplyProfileManipulations calls this with its result profile.
#pragma once

class QuillProfiler;
class KvICCProfile;

// Reads the options of profiler and edits profile in place; a null profile does
// nothing. Errors of the edits pass to the caller as KvError; edits done before stay.
void KvApplyProfileManipulations(QuillProfiler& profiler, KvICCProfile* profile);

// The pure black of a printer profile ("Exceptions" bit 1) is the black ink alone: with an
// "InkMax" black below 100 it would print lighter than the profile's dark greys, so the pair
// is error 3 naming both. inks: the device's channels (0 when not known yet); fewer than
// four have no black ink, and nothing is refused.
void KvRefusePureBlackBelowInkMax(QuillProfiler& profiler, int inks);

// The edits write 'mft1'/'mft2' tables only. An edit asked of a profile whose tables it
// would change are of another kind (the 'mAB '/'mBA ' tables of version 4 files), or a
// clipping asked of a profile without the tables it clips (a matrix display profile), would
// leave the profile as it was: error 3 naming the option, the table and its kind. With
// tableEdits the "A2B0EditMode" .. "B2A2EditMode" edits of "EditProfile" count too.
void KvRefuseEditsTheTablesCannotTake(QuillProfiler& profiler, const KvICCProfile& profile,
                                      bool tableEdits);
