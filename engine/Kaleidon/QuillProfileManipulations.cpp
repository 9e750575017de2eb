#include "Kaleidon/QuillProfileManipulations.h"

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCProfile.h"

void KvApplyProfileManipulations(QuillProfiler&, KvICCProfile*) {}
