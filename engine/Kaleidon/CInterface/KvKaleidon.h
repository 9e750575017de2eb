// The engine's exported C functions: plain functions with C linkage over opaque
// handles, answering long result codes of the engine's error table (0 = success).
#pragma once

class KvFileSpec;

extern "C"
{

    // Engine information by key, copied with its terminating zero into buf: "Version"
    // the engine's version text; "Error" and "LastErrorString" the text of the engine's
    // last error. Another key: 9 (NotFound), nothing written. A text of len bytes or more:
    // 6 (BufferTooSmall), buf untouched. A null key or buffer: 3 (ArgErr).
    long KvKaleidonGetInfo(const char* key, char* buf, int len);

    // Writes an ICC profile handle to a file. A file spec of kind text receives the
    // profile's characterization data (the 'targ' tag's data, nothing without one)
    // instead. Format flags: 2 version 2.4, 4 version 4.2 (2 wins), neither keeps the
    // version. Files are replaced whole, so a failed write keeps the earlier file.
    // 3 for a null profile, then a null file; otherwise the writer's code or 0.
    long KvWriteProfile(void* profile, KvFileSpec* file, int flags);
}

// The engine's version text.
const char* KvKaleidonVersion();
