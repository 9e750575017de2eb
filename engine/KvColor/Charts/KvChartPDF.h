// Charts from PDF files: what the reading of a chart charges to its document.
#pragma once

class KvFileSpec;

// Reads the chart of a PDF file's CxF data as ReadFromPDFFile does and returns the bytes
// moved charged to the document's ledger (0 when the file holds no CxF data).
long long KvChartPDFBytesCharged(const KvFileSpec& fileSpec);
