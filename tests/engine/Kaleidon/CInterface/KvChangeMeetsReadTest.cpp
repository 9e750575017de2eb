// One thread changes a handle's object over and over while another reads it: every call
// answers 0 or 3 (in use by a running call), and every read that answered 0 saw the
// object wholly before or wholly after a change, never half replaced. Under the address
// sanitizer a read of a replaced object fails at once.
#include "Kaleidon/CInterface/KvKaleidon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SmallPrint.h"

namespace file_KvChangeMeetsReadTest
{
namespace
{
using smallprint::Device;
using smallprint::Measured;

constexpr int kRounds = 400;

// A change and a read of one handle; each answers its code, the read "" when what it
// read was consistent, else what was wrong.
struct Meeting
{
    const char* name;
    std::function<long(int round)> change;
    std::function<long(std::string& fault)> read;
};

// Runs the change and the read kRounds times each on two threads; "" when every call
// answered 0 or 3 and every answered read was consistent.
std::string Meet(const Meeting& m)
{
    std::string changeFaults, readFaults;
    int readsAnswered = 0;
    std::thread changer(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                const long rc = m.change(i);
                if (rc != 0 && rc != 3 && changeFaults.empty())
                    changeFaults = "change answered " + std::to_string(rc);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        std::string fault;
        const long rc = m.read(fault);
        if (rc != 0 && rc != 3 && readFaults.empty())
            readFaults = "read answered " + std::to_string(rc);
        if (rc == 0)
        {
            ++readsAnswered;
            if (!fault.empty() && readFaults.empty()) readFaults = "read saw " + fault;
        }
    }
    changer.join();
    // Alone, the read answers.
    std::string fault;
    if (m.read(fault) != 0 || !fault.empty()) readFaults += " (and alone: " + fault + ")";
    return changeFaults + readFaults;
}

std::vector<unsigned char> SmallProfileBytes()
{
    void* p = smallprint::SmallPrinterProfiler();
    void* profile = KvNewICCProfileRef();
    EXPECT_EQ(KvCalcProfile(p, profile, nullptr, nullptr), 0);
    long length = 0;
    EXPECT_EQ(KvWriteProfileToMemory(profile, nullptr, 0, &length), 0);
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    EXPECT_EQ(KvWriteProfileToMemory(profile, bytes.data(), length, &length), 0);
    KvFreeICCProfileRef(profile);
    KvFreeKvProfilerRef(p);
    return bytes;
}
} // namespace

TEST(KvChangeMeetsRead, EveryHandleKindIsReadWhollyBeforeOrAfterAChange)
{
    // A profile read anew from memory while a transform made from it converts.
    {
        std::vector<unsigned char> bytes = SmallProfileBytes();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvReadProfileFromMemory(profile, bytes.data(), static_cast<long>(bytes.size())),
                  0);
        const double cmyk[4] = {50, 40, 40, 0};
        double expected[4] = {};
        {
            void* trafo = nullptr;
            ASSERT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, 1), 0);
            ASSERT_EQ(KvDoTrafo(trafo, cmyk, expected), 0);
            KvFreeKvTrafoRef(trafo);
        }
        void* trafo = nullptr;
        ASSERT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, 1), 0);
        const Meeting m{
            "KvReadProfileFromMemory vs KvDoTrafo and KvWriteProfileToMemory",
            [&](int) {
                return KvReadProfileFromMemory(profile, bytes.data(),
                                               static_cast<long>(bytes.size()));
            },
            [&](std::string& fault)
            {
                double lab[4] = {};
                const long rc = KvDoTrafo(trafo, cmyk, lab);
                if (rc != 0) return rc;
                if (std::memcmp(lab, expected, sizeof lab) != 0) fault = "another Lab";
                long length = 0;
                const long written = KvWriteProfileToMemory(profile, nullptr, 0, &length);
                if (written == 0 && length != static_cast<long>(bytes.size()))
                    fault = "a profile of " + std::to_string(length) + " bytes";
                return written;
            },
        };
        EXPECT_EQ(Meet(m), "") << m.name;
        KvFreeKvTrafoRef(trafo);
        KvFreeICCProfileRef(profile);
    }
    // A profile calculated into while a transform made from it converts.
    {
        void* p = smallprint::SmallPrinterProfiler();
        void* profile = KvNewICCProfileRef();
        ASSERT_EQ(KvCalcProfile(p, profile, nullptr, nullptr), 0);
        void* trafo = nullptr;
        ASSERT_EQ(KvGetICCProfileTrafo(&trafo, profile, 1, 1), 0);
        const double cmyk[4] = {50, 40, 40, 0};
        double expected[4] = {};
        ASSERT_EQ(KvDoTrafo(trafo, cmyk, expected), 0);
        int calcs = 0;
        const Meeting m{
            "KvCalcProfile vs KvDoTrafo",
            [&](int) { return ++calcs > 4 ? 0 : KvCalcProfile(p, profile, nullptr, nullptr); },
            [&](std::string& fault)
            {
                double lab[4] = {};
                const long rc = KvDoTrafo(trafo, cmyk, lab);
                if (rc == 0 && std::memcmp(lab, expected, sizeof lab) != 0) fault = "another Lab";
                return rc;
            },
        };
        EXPECT_EQ(Meet(m), "") << m.name;
        KvFreeKvTrafoRef(trafo);
        KvFreeICCProfileRef(profile);
        KvFreeKvProfilerRef(p);
    }
    // A file handle renamed between a short and a long path while its name is read.
    {
        const std::string shortName = "/tmp/b";
        const std::string longName = "/" + std::string(1400, 'x');
        KvFileSpec* file = KvName2FileSpec(KvNewFileSpecRef(), shortName.c_str());
        ASSERT_NE(file, nullptr);
        const Meeting m{
            "KvName2FileSpec vs KvFileSpec2FullName",
            [&](int round) {
                return KvName2FileSpec(file, (round & 1 ? longName : shortName).c_str()) == file
                           ? 0L
                           : 3L;
            },
            [&](std::string& fault)
            {
                std::vector<char> buf(2048, 'z');
                KvFileSpec2FullName(file, buf.data(), static_cast<long>(buf.size()));
                const std::string name(buf.data());
                if (name.empty()) return 3L; // refused: in use
                if (name != shortName && name != longName) fault = "the name " + name;
                return 0L;
            },
        };
        EXPECT_EQ(Meet(m), "") << m.name;
        KvFreeFileSpecRef(file);
    }
    // A correction given its chart again and reformatted while a patch and the chart are
    // read.
    {
        KvVectorDataSet dcs, pcs;
        KvInitVectorDataSet(&dcs, 'CMYK', Device, nullptr);
        KvInitVectorDataSet(&pcs, 'Lab ', Measured, nullptr);
        void* correction = KvNewKvCorrectionRef();
        ASSERT_EQ(KvCorrectionSetData(correction, 11, &dcs, &pcs), 0);
        double device[4] = {}, measured[3] = {};
        Device(9, device, nullptr);
        Measured(9, measured, nullptr);
        const Meeting m{
            "KvCorrectionSetData and KvDoCorrection vs KvCorrectionGetDataSample",
            [&](int round)
            {
                const long set = KvCorrectionSetData(correction, 11, &dcs, &pcs);
                const long format = KvDoCorrection(correction, "Format",
                                                   round & 1 ? "CxF" : "CGATS", nullptr, nullptr);
                return set != 0 ? set : format;
            },
            [&](std::string& fault)
            {
                double d[8] = {}, p[8] = {};
                const long rc = KvCorrectionGetDataSample(correction, 9, 8, 8, d, p);
                if (rc == 0 && (std::memcmp(d, device, sizeof device) != 0 ||
                                std::memcmp(p, measured, sizeof measured) != 0))
                    fault = "another patch";
                long length = 0;
                void* text = KvCorrectionWriteToMemory(correction, &length);
                KvFreeMemory(text);
                return rc;
            },
        };
        EXPECT_EQ(Meet(m), "") << m.name;
        KvFreeKvCorrectionRef(correction);
    }
    // A profiler option set between a short and a long text while it is read.
    {
        void* profiler = KvNewKvProfilerRef();
        const std::string shortText = "x";
        const std::string longText(900, 'y');
        ASSERT_EQ(KvSetProfilerOption(profiler, "Description", shortText.c_str()), 0);
        const Meeting m{
            "KvSetProfilerOption vs KvGetProfilerOption",
            [&](int round)
            {
                return KvSetProfilerOption(profiler, "Description",
                                           (round & 1 ? longText : shortText).c_str());
            },
            [&](std::string& fault)
            {
                std::vector<char> out(KV_PROFILER_OPTION_BUFFER, 0);
                const long rc = KvGetProfilerOption(profiler, "Description", out.data());
                if (rc == 0 && out.data() != shortText && out.data() != longText)
                    fault = "the text " + std::string(out.data());
                return rc;
            },
        };
        EXPECT_EQ(Meet(m), "") << m.name;
        KvFreeKvProfilerRef(profiler);
    }
}
} // namespace file_KvChangeMeetsReadTest
