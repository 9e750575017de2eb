// The display services of Linux for the display list and the video-card gamma
// tables: the X server's RandR outputs (each connected output that drives a CRTC is
// one display, its identifier the output's XID), the CRTC geometry, the CRTC gamma
// ramps, the monitor names from the EDID, and the display profiles through the
// _ICC_PROFILE root window properties. The X libraries are loaded when first needed
// (libX11, libXrandr), so the engine neither builds nor runs against them: without
// them or without an X display ($DISPLAY) the services list no display.
#pragma once

#include <cstddef>

#include "KvCore/KvString.h"
#include "KvSystem/KvMonitorMgr.h"

// The services of this machine; one per process, never destroyed. Called with
// KvMonitorMgr::ServicesLock() held.
KvMonitorMgr::Platform& KvPlatformDisplayServices();
// Closes the services' X connection; the next query connects to the $DISPLAY of then.
// A connection whose server went away is dropped by the query that meets the loss (it
// answers no display) with Xlib 1.7 or later; an older Xlib ends the process then.
void KvPlatformCloseDisplayConnection();

// The monitor name of an EDID block (the display descriptor 0xFC among the four at
// offsets 54, 72, 90 and 108 of the base block): its 13 text bytes up to the first
// line feed, trailing spaces removed. Empty when the block is shorter than 128 bytes,
// its header is not 00 FF FF FF FF FF FF 00 or it has no name descriptor.
KvString KvPlatformEDIDMonitorName(const unsigned char* edid, size_t length);
