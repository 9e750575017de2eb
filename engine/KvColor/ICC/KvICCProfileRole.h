// What kind of profile may stand where the colours of a device are meant.
#pragma once

class KvICCProfileBasic;

// A profile that stands for the colours of a device (a printer model, a side of a link
// between devices, a reference print, a device model of measurements) converts device
// values to the connection space. A device link converts device values to device values:
// its output would be read as colours. Refused with 36 (ICCProfileClassErr), the message
// naming the role the caller gave it ("SrcProfile", "the reference profile").
void KvRefuseDeviceLinkForColours(const KvICCProfileBasic& profile, const char* role);
