#include "KvPDF/PDFBudget.h"

#include "KvCore/KvString.h"
#include "KvPDF/PDFError.h"

namespace
{
struct KindInfo
{
    const char* name;
    long long limit;
};

// Limits far above what real documents need (a chart form decodes a few megabytes,
// parses some ten thousand values and walks a few hundred resources), and low enough
// that a document reaching them all is still read in seconds and within memory.
constexpr KindInfo kKinds[PDFBudget::kKindCount] = {
    {"bytes decoded", 1LL << 30},
    {"values parsed", 4LL << 20},
    {"calculator steps", 50000000},
    {"calculator program bytes", 16LL << 20},
    {"functions", 65536},
    {"function samples", 32LL << 20},
    {"names merged", 4LL << 20},
    {"pages walked", 4LL << 20},
    {"resources walked", 4LL << 20},
    {"files probed", 4096},
    {"bytes moved", 128LL << 20}, // plus kBytesPerFileByte a byte of the file
    {"XML nodes", 4LL << 20},
};
} // namespace

PDFBudget::PDFBudget()
{
    for (int k = 0; k < kKindCount; ++k)
    {
        fCount[k] = 0;
        fLimit[k] = kKinds[k].limit;
    }
}

void PDFBudget::Reset()
{
    for (long long& count : fCount)
        count = 0;
    fFileBytes = 0;
}

const char* PDFBudget::GetName(eKind kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].name : "?";
}

long long PDFBudget::GetDefaultLimit(eKind kind)
{
    return kind >= 0 && kind < kKindCount ? kKinds[kind].limit : 0;
}

void PDFBudget::Exceeded(eKind kind) const
{
    ThrowPDF(pdfErrInvalidContent, KvString("PDF work limit reached: ") + GetName(kind));
}
