// Profile linking functions of the C interface that are not exported by name: the plug-in
// dispatch table reaches them.
#pragma once

class KvFileSpec;

// The device link from the profile (or chart) file src to dst for the rendering intent
// and link mode, as a new transform handle in *out (the caller's, freed with
// KvFreeKvTrafoRef). *out is null on every failure. 3 for a null src, dst or out (in
// this order); otherwise 0 or the code of the failure.
__attribute__((visibility("hidden"))) long KvLinkProfiles2Trafo(void** out, KvFileSpec* src,
                                                                KvFileSpec* dst, int intent,
                                                                int type);
// The same, reachable by the engine's own tests.
long KvLinkProfilesToTrafoHandle(void** out, KvFileSpec* src, KvFileSpec* dst, int intent,
                                 int type);
