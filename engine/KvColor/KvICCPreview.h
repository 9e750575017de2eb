// The device profiles a device link was made from.
#pragma once

class KvICCProfile;
class KvString;

// The full path of the device profile on the source side (destination false) or the
// destination side of a device link; found (may be null) tells whether it is an
// installed profile. Looked up through the link's profile sequence identifier, else
// through the paths its 'Info' data base recorded ("SrcProfile", "DstProfile"). When
// not found, the answer is the description or the recorded path, so that a message can
// name it (empty when the installed profile of that description has another colour
// space). With install, a profile the link carries whole ('PSRC', 'PDST') is saved
// into the user's profile folder under a safe form of its description, never over
// another file, and its path answered. No error of its own; errors of reading the
// embedded profile and of saving it reach the caller.
KvString KvGetDeviceProfileFromDL(const KvICCProfile& link, bool destination, bool install,
                                  bool* found);

// The file name an embedded profile of this description is saved under: blanks, tabs
// and line ends cut at both ends; control characters dropped; '/', '\' and bytes that
// are no UTF-8 replaced by '_'; runs of dots made one dot and leading dots dropped; at
// most 160 bytes (whole characters) before the extension ".icc", which is added unless
// the name ends in ".icc" or ".icm"; "Embedded Profile.icc" when nothing is left.
KvString KvEmbeddedProfileFileName(const KvString& description);
