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
