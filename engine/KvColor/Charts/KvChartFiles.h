// Chart files by kind: the registries through which KvColorChart reads and writes files
// and texts. A format adds itself by registering a procedure for its file kind (or, for
// text, a test-and-read procedure); the dispatch itself never changes.
//
// Which kinds are which (KvFileSpec::GetType from the extension):
// - text kinds: kind 1 (".txt", ".text", ".it8", ".cie", ".ref", ".iso", ".ti3"), kind 21
//   HVT, kind 23 CSV (".csv", commas read as blanks), and every kind nothing is
//   registered for, kind 0 included (".cgats", ".ti1" and unknown extensions). Every text
//   kind is read whole and must hold at least one byte and fewer than 1 % bytes that
//   break UTF-8, else error 19; a file of the kinds 1, 21 and 23 may hold up to 256 MB
//   (kKvMaxKnownChartTextBytes), one of any other kind up to 4,999,999 bytes.
// - kinds with a format of their own (ICC 2, ACO 4, PDF 12, XML 25, PSN 26, CxF 28) are
//   read by their registered reader; without one, error 1 (not available), except PDF,
//   which KvColorChart::ReadFromPDFFile reads.
// - writing: CGATS text for every kind without a writer; CSV and PSN are read-only
//   (error 1); ICC, ACO, HVT, XML and CxF without a writer are error 1; pixel-image kinds
//   without a writer are error 20.
// - registered from the start: Photoshop swatches (read, write), ICC profiles (read,
//   write), PSN (read), HVT (write; read as text), CGATS XML (read, write), and the text
//   readers of CGATS XML and HVT, in that order.
#pragma once

#include "KvIO/KvFileSpec.h"

class KvColorChart;
class KvString;

// Fills chart (a new, empty chart) from the file.
typedef void (*KvChartFileReader)(KvColorChart& chart, const KvFileSpec& fileSpec);
typedef void (*KvChartFileWriter)(const KvColorChart& chart, const KvFileSpec& fileSpec);
// Tried in registration order on every text before it is read as CGATS text: answers
// true when it recognised the text and filled chart (a new, empty chart) from it.
typedef bool (*KvChartTextReader)(KvColorChart& chart, const KvString& text, int fileKind);

// A later registration for a kind replaces an earlier one; null removes it.
void KvRegisterChartFileReader(KvFileType kind, KvChartFileReader reader);
void KvRegisterChartFileWriter(KvFileType kind, KvChartFileWriter writer);
// Appended once (a second registration of the same procedure is ignored).
void KvRegisterChartTextReader(KvChartTextReader reader);
void KvUnregisterChartTextReader(KvChartTextReader reader);

// Largest text file of a kind that is text only by guess (kind 0 and the kinds nothing
// is registered for).
constexpr long kKvMaxChartTextBytes = 4999999;
// Largest text file of a text kind (1, 21 HVT, 23 CSV): the measurement files of large
// charts and averaged sets; the same bound as the CGATS reader's.
constexpr long kKvMaxKnownChartTextBytes = 256L * 1024 * 1024;
