// What the installed-profile list takes from a profile file it did not write: the
// description and characterization name of any profile that reads, the filtered form of
// any name, and the safe file name of an embedded profile's description. None may raise
// an error or produce broken text from valid text.

#include <cstddef>
#include <cstdint>

#include "KvColor/ICC/KvICCPreview.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const KvString name(reinterpret_cast<const char*>(data),
                        static_cast<long>(size < 4096 ? size : 4096));
    const KvString filtered = KvProfileListMgr::FilterName(name);
    Check(filtered.length() <= name.length(), "filtering made a name longer");
    if (name.CheckUTF8() == 0)
    {
        // Whole code points go: valid text stays valid and holds nothing to remove.
        Check(filtered.CheckUTF8() == 0, "filtering broke valid UTF-8");
        Check(KvProfileListMgr::FilterName(filtered) == filtered, "filtering twice changes a name");
    }

    // The file name an embedded profile of this description would be saved under.
    const KvString file = KvEmbeddedProfileFileName(name);
    Check(file.CheckUTF8() == 0, "a saved name is no UTF-8");
    Check(file.length() > 4 && file.length() <= 164, "a saved name of a wrong length");
    Check(file.find('/', 0) < 0 && file.find('\\', 0) < 0, "a saved name has a folder part");
    Check(file.find(KvString(".."), 0) < 0 && file[0L] != '.', "a saved name has dots in front");
    for (long i = 0; i < file.length(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(file[i]);
        Check(c >= 0x20 && c != 0x7F, "a saved name holds a control character");
    }

    KvSmartPtr<KvBuffer> in(new KvBuffer(data, static_cast<unsigned long>(size)), true);
    KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
    try
    {
        profile->ReadStream(*in, KvICCProfileBasic::kReadAll);
    }
    catch (const KvError&)
    {
        return 0;
    }
    KvString description, characterization;
    try
    {
        KvProfileListMgr::ReadProfileDetails(*profile, description, characterization);
    }
    catch (const KvError&)
    {
        Fault("reading a profile's details raised an error");
    }
    Check(characterization.find(' ', 0) < 0, "a characterization name holds a blank");
    return 0;
}
