// What kind of profile may stand where the colours of a device are meant.
#pragma once

class KvICCProfileBasic;
class KvICCLutTag;
class KvICC4LutTag;
class KvTrafo;

// A profile that stands for the colours of a device (a printer model, a side of a link
// between devices, a reference print, a device model of measurements) converts device
// values to the connection space. A device link converts device values to device values:
// its output would be read as colours. Refused with 36 (ICCProfileClassErr), the message
// naming the role the caller gave it ("SrcProfile", "the reference profile").
void KvRefuseDeviceLinkForColours(const KvICCProfileBasic& profile, const char* role);

// The same role by the profile's class: besides a device link, an abstract profile (it
// changes colours into colours, no device's values) and a named-colour profile (a list
// of named colours, no transform of device values) are refused with 36, the message
// naming the role and the class ("\"DstProfile\": an abstract profile ('abst', from 'Lab'
// to 'Lab'), where a profile of a device's colours is meant"). namedMeant lets a
// named-colour profile pass where the role takes its colours.
void KvRefuseNoDeviceColours(const KvICCProfileBasic& profile, const char* role,
                             bool namedMeant = false);

// A transform linked in between two devices (a device link's follow-up or merged link, the
// link an optimisation corrects) takes device values of the type from to device values of
// the type to (0: any type). One that takes or gives colours (a printer or display profile
// given there) is refused with 36 (ICCProfileClassErr), one of other device types with 10,
// before any table is built. The message names the role (the option), the transform's
// types and what is meant: "\"role\": a profile from 'CMYK' to 'Lab' is no device link
// <meant>".
void KvRefuseNoDeviceLink(const KvTrafo& trafo, const char* role, unsigned long from,
                          unsigned long to, const char* meant);

// An 'mft1' (lut8) or 'mft2' (lut16) table holds a grid of its clutPoints per input, at
// least 2: with 0 or 1 points there is no cell to read between (only the 'mAB '/'mBA '
// tables may leave their grid out, curves alone). Such a table is refused with 10
// (WrongDataType) before any of it is read, the message naming the role given ("\"Src2DstProfile\":
// g2g.icc", empty: none), the tag and its grid: "'A2B0': a lut16 with no grid points
// (clutPoints 0) ...".
void KvRefuseLutWithoutGrid(KvICCLutTag& tag, const char* role);
// The same for an 'mAB '/'mBA ' table whose CLUT (when it has one) holds fewer than 2
// points in an input: "'A2B0': an 'mAB ' table with a grid of 1 point in input 4 ...".
void KvRefuseLutWithoutGrid(KvICC4LutTag& tag, const char* role);

// The same for every lut8 and lut16 tag of a profile, in the order of its tag table.
void KvRefuseLutsWithoutGrid(const KvICCProfileBasic& profile, const char* role);
