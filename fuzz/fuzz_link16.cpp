// Reads arbitrary bytes as a Link16 record. A read either fails with a format (19),
// argument (3), index (7), line length (6) or memory (4) error, or gives a complete link whose
// dimensions match its colour types; such a link converts colours and pixels in
// every precision, writes a record, and that record reads back to the same bytes.
// The same bytes are also read into a lazy RGB link that holds its transform: the
// read fails or succeeds as into an empty link; a failed read leaves that link
// converting as before, a successful one makes it the link read.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvBuffer.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvVector.h"

#include "FuzzSupport.h"

namespace
{
bool ReaderError(unsigned long code)
{
    // 6: a text line of a range block longer than the line reader takes.
    return code == 3 || code == 4 || code == 6 || code == 7 || code == 19;
}

std::vector<unsigned char> RecordOf(const KvLinkGenericTrafo& link)
{
    KvBuffer buffer;
    link.Write(buffer);
    unsigned long size = 0;
    auto* bytes = static_cast<unsigned char*>(buffer.GetBuffer(&size));
    return std::vector<unsigned char>(bytes, bytes + size);
}

const unsigned long kRGB = 0x52474220; // 'RGB '

// A cheap RGB transform that mixes the channels, so that a link of it has a core.
class MixTrafo : public KvTrafo
{
public:
    int GetSrcDim() const override { return 3; }
    unsigned long GetSrcType() const override { return kRGB; }
    int GetDstDim(int) const override { return 3; }
    unsigned long GetDstType(unsigned long) const override { return kRGB; }
    KvVector Transform(const KvVector& x) override
    {
        KvVector y(3, kRGB);
        y[0] = 0.5 * x[1] + 0.5 * x[2];
        y[1] = 255 - x[0];
        y[2] = 0.25 * x[0] + 0.75 * x[1];
        return y;
    }
};

// The error code of reading the bytes into the link, 0 when the read succeeds.
unsigned long ReadInto(KvLinkGenericTrafo& link, const uint8_t* data, size_t size)
{
    try
    {
        KvBuffer buffer(data, static_cast<unsigned long>(size));
        link.Read(buffer);
    }
    catch (const KvError& e)
    {
        return e.GetErr();
    }
    return 0;
}

// Reading into a lazy link that holds its transform: the outcome is that of reading
// into an empty link (error, or the same record).
void ReadIntoHeldLink(const uint8_t* data, size_t size, unsigned long error,
                      const std::vector<unsigned char>* record)
{
    KvTrafo* mix = new MixTrafo();
    KvLinkGenericTrafo* held = new KvLinkGenericTrafo();
    held->Build(mix, 3, 1, nullptr);
    mix->Delete();
    KvVector x(3, kRGB);
    x[0] = 40;
    x[1] = 130;
    x[2] = 250;
    const KvVector before = held->Transform(x);
    Check(ReadInto(*held, data, size) == error, "a read into a built link ends otherwise");
    if (error != 0)
    {
        Check(held->GetSrcType() == kRGB && held->GetInDim() == 3 && held->GetOutDim() == 3,
              "a failed read changed the link");
        Check(held->GetLutTrafo() != nullptr, "a failed read dropped the link's transform");
        const KvVector after = held->Transform(x);
        for (int k = 0; k < 3; ++k)
            Check(after[k] == before[k], "a failed read changed what the link converts");
    }
    else
        Check(RecordOf(*held) == *record, "a read into a built link gives another link");
    held->Delete();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
    const unsigned long error = ReadInto(*link, data, size);
    if (error != 0)
    {
        Check(ReaderError(error), "an unexpected error from the record reader");
        link->Delete();
        ReadIntoHeldLink(data, size, error, nullptr);
        return 0;
    }
    Check(link->IsCalculated(), "a link read from a record is not complete");
    Check(link->GetSrcDim() == link->GetInDim(), "source range and tables differ");
    Check(link->GetDstDim(0) == link->GetOutDim(), "destination range and tables differ");

    const int n = link->GetInDim(), m = link->GetOutDim();
    std::vector<unsigned short> in16(4 * (n + 1)), out16(4 * (m + 1));
    std::vector<unsigned char> in8(4 * (n + 1)), out8(4 * (m + 1));
    for (size_t i = 0; i < in16.size(); ++i)
    {
        in16[i] = static_cast<unsigned short>(i * 40503u);
        in8[i] = static_cast<unsigned char>(i * 97u);
    }
    try
    {
        link->Match16(4, 1, in16.data(), out16.data(), 1, 1, nullptr);
        link->Match8(4, 1, in8.data(), out8.data(), 1, 1, nullptr);
        link->Match8To16(4, in8.data(), out16.data(), 1, 1, nullptr);
        for (int mode : {16, 8, 816})
        {
            link->SetMatchMode(mode);
            link->Transform(link->GetInUpperBounds());
        }
    }
    catch (const KvError& e)
    {
        // Links without channels have nothing to convert; value ranges the colour
        // types give may make a vector code conversion refuse.
        Check(e.GetErr() == 3 || e.GetErr() == 6 || e.GetErr() == 20 || e.GetErr() == 22,
              "converting through a link read from a record failed");
    }

    std::vector<unsigned char> record = RecordOf(*link);
    ReadIntoHeldLink(data, size, 0, &record);
    KvLinkGenericTrafo* again = new KvLinkGenericTrafo();
    try
    {
        KvBuffer buffer(record.data(), static_cast<unsigned long>(record.size()));
        again->Read(buffer);
    }
    catch (const KvError&)
    {
        Fault("a record written from a link does not read back");
    }
    Check(RecordOf(*again) == record, "a record does not read back to the same bytes");
    again->Delete();
    link->Delete();
    return 0;
}
