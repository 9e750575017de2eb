// Charts from PDF files: what the reading of a chart charges to its document.
#pragma once

class KvFileSpec;
class KvString;

// Reads the chart of a PDF file (its CxF data, else its spot colours) as ReadFromPDFFile
// does and returns the bytes moved charged to the document's ledger.
long long KvChartPDFBytesCharged(const KvFileSpec& fileSpec);

// Text from a PDF document that becomes part of a file name: every path separator, drive
// mark and control character (a zero byte among them) becomes "_", in one pass.
KvString FileNamePart(const KvString& text);
