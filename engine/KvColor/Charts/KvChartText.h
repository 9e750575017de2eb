// The one rule for the bytes of a chart text, shared by every text reader of the engine
// (CGATS text, CGATS XML, HVT, PSN, CxF) and by the writer that makes CGATS text.
#pragma once

class KvString;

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
