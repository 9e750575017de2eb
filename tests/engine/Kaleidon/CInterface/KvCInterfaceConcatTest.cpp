// Profile chains through the C interface: from profile files with optional start and
// end types, and from profile handles.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvColor/KvColors.h"
#include "support/TestPaths.h"

namespace file_KvCInterfaceConcatTest
{

namespace
{
// A file handle for the scope.
class File
{
public:
    explicit File(const std::string& path) : fSpec(KvNewFileSpecRef())
    {
        KvName2FileSpec(fSpec, path.c_str());
    }
    ~File() { KvFreeFileSpecRef(fSpec); }
    operator KvFileSpec*() const { return fSpec; }

private:
    KvFileSpec* fSpec;
};

const std::string kAdobe = TestData("icc/compatibleWithAdobeRGB1998.icc");
const std::string kLStar = TestData("icc/LStar-RGB.icc");
} // namespace

TEST(KvCInterfaceConcat, ProfileFiles)
{
    File adobe(kAdobe), lstar(kLStar);
    KvFileSpec* both[] = {adobe, lstar};
    int intents[] = {1, 1};
    void* chain = nullptr;
    ASSERT_EQ(KvConcatICCProfiles(&chain, 2, both, intents), 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(KvGetTrafoSrcType(chain), static_cast<long>('RGB '));
    EXPECT_EQ(KvGetTrafoDstType(chain), static_cast<long>('RGB '));
    // White stays white from one display to the other.
    const double white[3] = {255, 255, 255};
    double out[3] = {};
    EXPECT_EQ(KvDoTrafo(chain, white, out), 0);
    for (double v : out)
        EXPECT_NEAR(v, 255.0, 0.5);
    KvFreeKvTrafoRef(chain);

    // One display into the PCS: a start type puts an adapter first, an end type of
    // another CIE space a conversion last; a device end type does not fit.
    KvFileSpec* one[] = {adobe};
    // A type code that names no colour space is refused at the entry.
    EXPECT_EQ(KvConcatICCProfilesEx(&chain, 'abcd', 0, 1, one, nullptr), 3);
    EXPECT_EQ(KvConcatICCProfilesEx(&chain, 0, 'abcd', 1, one, nullptr), 3);
    EXPECT_EQ(chain, nullptr);
    ASSERT_EQ(KvConcatICCProfilesEx(&chain, 'RGB ', 'Lab ', 1, one, nullptr), 0);
    EXPECT_EQ(KvGetTrafoSrcType(chain), static_cast<long>('RGB '));
    EXPECT_EQ(KvGetTrafoDstType(chain), static_cast<long>('Lab '));
    EXPECT_EQ(KvDoTrafo(chain, white, out), 0);
    EXPECT_NEAR(out[0], 100.0, 0.1);
    KvFreeKvTrafoRef(chain);
    chain = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvConcatICCProfilesEx(&chain, 0, 'RGB ', 1, one, nullptr), 10);
    EXPECT_EQ(chain, nullptr);

    // Arguments: no out, no files, more than ten files, a file that is no profile.
    EXPECT_EQ(KvConcatICCProfiles(nullptr, 1, one, nullptr), 3);
    chain = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvConcatICCProfiles(&chain, 1, nullptr, nullptr), 3);
    EXPECT_EQ(chain, nullptr);
    std::vector<KvFileSpec*> eleven(11, adobe);
    EXPECT_EQ(KvConcatICCProfiles(&chain, 11, eleven.data(), nullptr), 6);
    File readme(TestData("icc/README.md"));
    KvFileSpec* bad[] = {adobe, readme};
    EXPECT_EQ(KvConcatICCProfiles(&chain, 2, bad, nullptr), 19);
    EXPECT_EQ(chain, nullptr);
}

TEST(KvCInterfaceConcat, ProfileHandles)
{
    void* adobe = KvNewICCProfileRef();
    void* gray = KvNewICCProfileRef();
    File adobeFile(kAdobe), grayFile(TestData("icc/Gray.icc"));
    ASSERT_EQ(KvReadProfile(adobe, adobeFile), 0);
    ASSERT_EQ(KvReadProfile(gray, grayFile), 0);

    void* pair[] = {adobe, gray};
    void* chain = nullptr;
    ASSERT_EQ(KvConcatICCProfileRefs(&chain, 2, pair, nullptr), 0);
    EXPECT_EQ(KvGetTrafoSrcType(chain), static_cast<long>('RGB '));
    EXPECT_EQ(KvGetTrafoDstType(chain), static_cast<long>('GRAY'));
    // A mid grey stays in the middle of the grey scale.
    const double grey[3] = {128, 128, 128};
    double out[1] = {-1};
    EXPECT_EQ(KvDoTrafo(chain, grey, out), 0);
    EXPECT_GT(out[0], 20.0);
    EXPECT_LT(out[0], 80.0);
    KvFreeKvTrafoRef(chain);
    // The handles stay the caller's and usable.
    ASSERT_EQ(KvConcatICCProfileRefs(&chain, 1, pair, nullptr), 0);
    KvFreeKvTrafoRef(chain);

    EXPECT_EQ(KvConcatICCProfileRefs(nullptr, 2, pair, nullptr), 3);
    chain = reinterpret_cast<void*>(1);
    EXPECT_EQ(KvConcatICCProfileRefs(&chain, 2, nullptr, nullptr), 3);
    EXPECT_EQ(chain, nullptr);
    KvFreeICCProfileRef(adobe);
    KvFreeICCProfileRef(gray);
}

// Intents outside the rendering codes (0 to 30, with or without the flag 0x40), chains
// without a profile and null profiles in a chain are refused with 3 and store null;
// they used to give absolute colorimetric or an empty transform.
TEST(KvCInterfaceConcat, IntentsCountsAndNullProfilesAreChecked)
{
    File adobe(kAdobe), lstar(kLStar);
    void* profile = KvNewICCProfileRef();
    ASSERT_EQ(KvReadProfile(profile, adobe), 0);
    KvFileSpec* both[] = {adobe, lstar};
    void* handles[] = {profile, profile};
    void* trafo = nullptr;

    for (int intent : {-7, -1, 31, 99, 1000})
    {
        trafo = reinterpret_cast<void*>(1);
        EXPECT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, intent), 3) << intent;
        EXPECT_EQ(trafo, nullptr);
        // Each refusal names the call, the argument and its value.
        const std::string value = std::to_string(intent) + " is no rendering intent";
        EXPECT_NE(
            std::string(KvGetLastError().what()).find("KvGetICCProfileTrafo: intent " + value),
            std::string::npos)
            << KvGetLastError().what();
        int intents[] = {1, intent};
        trafo = reinterpret_cast<void*>(1);
        EXPECT_EQ(KvConcatICCProfiles(&trafo, 2, both, intents), 3) << intent;
        EXPECT_EQ(trafo, nullptr);
        EXPECT_NE(std::string(KvGetLastError().what()).find("intents[1] " + value),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_EQ(KvConcatICCProfileRefs(&trafo, 2, handles, intents), 3) << intent;
    }
    // Every rendering code, also with the marking flag, is taken.
    for (int intent : {0, 3, 19, 20, 30, 0x40 | 1})
    {
        ASSERT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, intent), 0) << intent;
        KvFreeKvTrafoRef(trafo);
        int intents[] = {intent, intent};
        ASSERT_EQ(KvConcatICCProfiles(&trafo, 2, both, intents), 0) << intent;
        KvFreeKvTrafoRef(trafo);
    }

    KvFileSpec* withNull[] = {adobe, nullptr};
    void* handlesWithNull[] = {nullptr, profile};
    for (int count : {0, -3})
    {
        EXPECT_EQ(KvConcatICCProfiles(&trafo, count, both, nullptr), 3) << count;
        EXPECT_EQ(KvConcatICCProfileRefs(&trafo, count, handles, nullptr), 3) << count;
    }
    EXPECT_EQ(KvConcatICCProfiles(&trafo, 2, withNull, nullptr), 3);
    EXPECT_EQ(trafo, nullptr);
    EXPECT_EQ(KvConcatICCProfilesEx(&trafo, 'RGB ', 0, 2, withNull, nullptr), 3);
    EXPECT_EQ(KvConcatICCProfileRefs(&trafo, 2, handlesWithNull, nullptr), 3);
    EXPECT_EQ(trafo, nullptr);
    // A null or freed file is named by the function called and its place in the chain,
    // as the profile handles are (the plain call was reported as its Ex form, unplaced).
    KvFileSpec* freed = KvNewFileSpecRef();
    KvFreeFileSpecRef(freed);
    KvFileSpec* withFreed[] = {adobe, freed};
    for (KvFileSpec** files : {withNull, withFreed})
    {
        EXPECT_EQ(KvConcatICCProfiles(&trafo, 2, files, nullptr), 3);
        EXPECT_NE(std::string(KvGetLastError().what()).find("KvConcatICCProfiles: profile 1"),
                  std::string::npos)
            << KvGetLastError().what();
        EXPECT_EQ(KvConcatICCProfilesEx(&trafo, 'RGB ', 0, 2, files, nullptr), 3);
        EXPECT_NE(std::string(KvGetLastError().what()).find("KvConcatICCProfilesEx: profile 1"),
                  std::string::npos)
            << KvGetLastError().what();
    }
    KvFreeICCProfileRef(profile);
}

} // namespace file_KvCInterfaceConcatTest
