// Rules shared by the chart readers: the bytes of a chart text, for every text reader of
// the engine (CGATS text, CGATS XML, HVT, PSN, CxF) and the writers, and what bands a
// spectrum must have to be read as a measurement (CGATS and CxF).
#pragma once

#include "KvCore/KvString.h"

// Checks the bytes of a text before a reader takes it. Padding after the text (NUL bytes,
// as some devices fill a file up to a block, and the old end-of-file mark ^Z, with blanks
// and line ends among them) is no part of it. Before that padding, a NUL or a control byte
// other than tab, line feed, carriage return, vertical tab and form feed means a damaged
// file: refused with KvError 19, "<what>, line N: a NUL byte inside the text (a damaged
// file)" or "... a control byte 0x1B inside the text", lines counted from 1 (CR, LF and
// CR LF each end one). Returns the length of the text without the padding.
long KvCheckChartTextBytes(const char* text, long length, const char* what);
long KvCheckChartTextBytes(const KvString& text, const char* what);

// A value as the CGATS writer may put it in a text that reads back: every control byte
// (below 0x20) becomes a blank; keepLineEnds keeps line feeds and carriage
// returns (a quoted keyword value may run over lines), and tabs always stay.
KvString KvCleanChartTextValue(const KvString& value, bool keepLineEnds);

// The widest step between two bands of a spectrum read as one (nm): 20 nm steps are read,
// and so are 15 nm steps (whose bands on the 10 nm grid stand 30 nm apart); a few bands far
// apart (400 and 700 nm only) would be filled in by straight lines and measure nothing.
constexpr int kKvWidestBandStep = 30;

// Why bands from lowNm to highNm (nm) with widestStepNm between two neighbours measure no
// spectrum, or an empty text when they do: a spectrum reaches from 400 nm or below to
// 700 nm or above, with no step wider than kKvWidestBandStep. A set that fails the rule
// beside a colorimetric value is not read as the patch's measurement; alone it is refused.
KvString KvSpectrumBandsFault(double lowNm, double highNm, double widestStepNm);
