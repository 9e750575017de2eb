// Preview profiles, and the device profiles a device link was made from.
#pragma once

class KvICCProfile;
class KvICCProfilePrtr;
class KvProgress;
class KvString;

// A printer-class preview profile (the caller owns it) whose tables show how colours
// come out on a device: for a device link DLToPreviewProfile, for every other class
// DeviceToPreviewProfile with the preview in RGB. Both builders describe the preview
// ('desc') as "Preview of " and the previewed profile's description ("Preview" when it
// has none).
KvICCProfilePrtr* KvCalcPreviewProfile(const KvICCProfile& profile, KvProgress* progress);
// The link's input device described through the link and its destination profile:
// header colour space the link's input space, PCS 'Lab '; A2B tables of the link
// followed by the destination's device-to-PCS table of the intent, B2A tables of the
// destination profile. Error 9 (NotFound) when the link's source or destination
// profile is not installed.
KvICCProfilePrtr* DLToPreviewProfile(const KvICCProfile& link, KvProgress* progress);
// The device simulated in a standard RGB space (previewSpace 0 for 'RGB ', else the
// space the preview takes and gives): A2B tables read the preview space as that RGB
// with the device's black under the relative-colorimetric table; B2A tables send a
// colour through the device (PCS to device for the intent, back relatively) and show
// the result in it. With a 17-point gamut tag.
KvICCProfilePrtr* DeviceToPreviewProfile(const KvICCProfile& profile, unsigned long previewSpace,
                                         KvProgress* progress);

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
