// The profile tests on a profile file nobody checked: the point tests, the white-point
// repairs, the conformance test and the comparisons with the stored measurements. A test
// records what goes wrong in its entry; nothing but a KvError from reading the stored
// measurements may reach the caller, and a test it stops reads as failed.

#include <cstddef>
#include <cstdint>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvTools/KvTestResult.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
    KvICCProfileTest suite(*profile, false);
    suite.SetRepair(size % 2 == 1);
    for (int intent : {0, 1, 3})
    {
        suite.SetRendering(intent);
        for (int n : {10, 11, 12, 13})
        {
            try
            {
                Check(suite.DoTest(n), "a point test failed instead of noting it");
            }
            catch (const KvError&)
            {
                Fault("a point test raised an error");
            }
        }
    }
    KvTestResult result;
    suite.GetResult(result);
    Check(result.Exists("BlackPointPCS2DCSRelativeColorimetric"), "no entry of a point test");
    try
    {
        suite.DoTest(18);
        suite.DoTest(3);
    }
    catch (const KvError&)
    {
        Fault("the conformance test raised an error");
    }
    try
    {
        suite.DoTest(4);
    }
    catch (const KvError&)
    {
        // Stored measurements that cannot be read stop test 5 as well: its error reaches
        // the caller, and its entry reads as failed. (Test 5 runs only here: the model it
        // fits to readable measurements would slow the target down.)
        try
        {
            suite.DoTest(5);
        }
        catch (const KvError&)
        {
        }
        suite.GetResult(result);
        Check(result.Exists("PrecisionPCS2DCSAbsoluteColorimetric") &&
                  !result.GetSuccess("PrecisionPCS2DCSAbsoluteColorimetric"),
              "a precision test stopped by an error reads as passed");
        Check(!suite.GetResult(), "a test stopped by an error counts as passed");
    }
    return 0;
}
