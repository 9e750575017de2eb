// Reads arbitrary bytes as the record of a 'vcgt' tag (a video-card gamma table or
// formula in file order), then as the same record in host order. Only a KvError may
// stop the reading; a record that is read gives the 1575-byte table record, and
// reading that back gives the same table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "KvColor/ICC/KvICCColorTags.h"
#include "KvCore/KvError.h"
#include "KvSystem/KvGamma.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvGamma* gamma = KvGamma::New();
    KvGamma* again = KvGamma::New();
    try
    {
        KvICCGammaTag tag;
        tag.SetData(data, size, kBigEndian);
        tag.GetGammaTable(*gamma);
        long length = 0;
        const void* record = gamma->GetData(length);
        Check(length == 1575, "a read table does not give a 1575-byte record");
        std::vector<unsigned char> copy(static_cast<const unsigned char*>(record),
                                        static_cast<const unsigned char*>(record) + length);
        again->SetData(copy.data(), length);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < gamma->ValueCount(); ++i)
                Check(gamma->GetValue(j, i) == again->GetValue(j, i),
                      "a table record does not read back as the same table");
    }
    catch (const KvError&)
    {
    }
    // The same bytes as a record in host order.
    try
    {
        std::vector<unsigned char> copy(data, data + size);
        again->SetNativeData(copy.data(), static_cast<long>(copy.size()));
        Check(again->ValueCount() == 256, "a read host-order record does not give 256 entries");
    }
    catch (const KvError&)
    {
    }
    gamma->Delete();
    again->Delete();
    return 0;
}
