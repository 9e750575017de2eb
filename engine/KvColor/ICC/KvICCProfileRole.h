// What kind of profile may stand where the colours of a device are meant.
#pragma once

class KvICCProfileBasic;
class KvICCTag;
class KvVector;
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

// The tables, curves and colorants a profile's transforms read are checked before any of
// them is used: what gives no transform (an error at the first colour, or colours that
// are all one) is refused with 10 (WrongDataType), the message naming the role given
// ("\"SrcProfile\": a.icc", null or empty: none), the tag and its fault.
//
// A tag: an 'mft1' (lut8) or 'mft2' (lut16) table needs a grid of at least 2 clutPoints
// per input (only the 'mAB '/'mBA ' tables may leave their grid out, curves alone) and a
// lut16 tables of at least 2 entries: "'A2B0': a lut16 with no grid points (clutPoints 0)
// ...". An 'mAB '/'mBA ' table is checked as its transform reads it (KvICC4LutTag::
// CheckUsable): its elements' offsets, the elements it needs, its CLUT's grid and its
// curves. A 'curv' or 'para' tag gives a tone curve (KvICCCurveFault): "'rTRC': a 'para'
// of function type 0 with gamma 0: ...". Other tags pass.
void KvRefuseUnusableTag(KvICCTag& tag, const char* role);

// The colorants of a matrix profile (on any scale; 'rXYZ', 'gXYZ', 'bXYZ') give the
// matrix from device RGB to XYZ and back: refused with 10 when they are all zero, when
// one of them holds no colour (X + Y + Z not above 0), when their white (the sum) has Y
// not above 0, or when the matrix they make is singular. Colorants with small negative
// components, as wide-gamut primaries have after adaptation, pass.
void KvRefuseUnusableColorants(const KvVector& red, const KvVector& green, const KvVector& blue,
                               const char* role);

// Every tag of a profile as above, in the order of its tag table, and its colorants when
// it has all three.
void KvRefuseUnusableTags(const KvICCProfileBasic& profile, const char* role);
