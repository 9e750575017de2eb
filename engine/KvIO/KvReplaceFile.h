// The one way the engine replaces a file: data base texts, ICC profiles, charts and
// presets are saved through it, so that a failed save never costs the old file.
#pragma once

class KvFileSpec;
class KvString;

// Replaces the file named by fileSpec with count bytes of data. The bytes go to a new
// file in the same folder, renamed over the old one only when every byte has reached
// the disk. Where the file system makes files without a name (O_TMPFILE), the new file
// gets a (hidden) name only then, so a process that ends in the middle of a save leaves
// nothing beside the old file; elsewhere it is made under a hidden name
// (".<name>.<numbers>.tmp"), which such an end leaves behind. When no new file may be made in the folder (its permissions forbid it)
// but the file itself may be written, the file is overwritten in place. Errors: 12
// when the file cannot be opened for writing, 17 when a write fails.
void KvReplaceFile(const KvFileSpec& fileSpec, const void* data, long count);
void KvReplaceFile(const KvFileSpec& fileSpec, const KvString& text);

// --- new files ---
// Makes the file named by fileSpec with count bytes of data, only when nothing of
// that name exists yet (a link included): false, and nothing written, when it does.
// A failed write removes the unfinished file. Errors: 12 when the file cannot be
// made for another reason, 17 when a write fails.
bool KvWriteNewFile(const KvFileSpec& fileSpec, const void* data, long count);
// --- end of new files ---
