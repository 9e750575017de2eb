// CGATS XML (ISO 28178): charts read from and written to XML documents. The chart's
// members ReadFromXML, ReadFromXMLFile, WriteToXML and WriteToXMLFile do the work
// (KvColorCharts.h); this header holds the keyword map and the chart-file entries.
#pragma once

class KvColorChart;
class KvFileSpec;
class KvString;

// Longest CGATS XML document read from a file or a chart text (32 MB); longer is error
// 19 before it is parsed. Files and chart texts are parsed without the rows of their
// data table, which are then parsed one at a time: the memory is about twice the text
// and the values, and a row without its cells ends the reading there.
constexpr long kKvMaxCGATSXMLBytes = 32L * 1024 * 1024;

// Element names of the preamble that are CGATS keywords come back upper-cased; any
// other name is returned unchanged.
KvString get_iso28178_txt_key(const KvString& key);

// The chart-file text reader: a text holding "<?xml" whose root element is not a CxF
// document.
bool KvReadCGATSXMLChartText(KvColorChart& chart, const KvString& text, int fileKind);
