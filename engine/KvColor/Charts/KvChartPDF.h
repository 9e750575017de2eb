// Charts from PDF files: what the reading of a chart charges to its document.
#pragma once

class KvFileSpec;

// Reads the chart of a PDF file (its CxF data, else its spot colours) as ReadFromPDFFile
// does and returns the bytes moved charged to the document's ledger.
long long KvChartPDFBytesCharged(const KvFileSpec& fileSpec);
