#pragma once

#include <cstdio>

#include "KvIO/KvStream.h"

class KvFileSpec;

// The platform open behind the file stream (KvIO/KvFile.h).
// Opens the file handle's file: access 1 reads (the resolved path first, then the file handle's own
// path), 2 creates or truncates, 3 reads and writes (a missing file is created; an
// existing one that cannot be opened so is left untouched, never truncated). For
// 2 and 3 the file handle's type code is first taken from its extension. New files get the
// mode 0666 less the process's umask. Named pipes and sockets are no files: they are
// refused (ENXIO) without waiting for a peer, as are folders. Returns null on failure
// (errno tells why) and for any other access value; never throws.
FILE* KvMacOpenFile(KvFileSpec& fileSpec, eKvFileAccess access);
