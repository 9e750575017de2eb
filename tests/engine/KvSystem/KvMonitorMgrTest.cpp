// The display list: its records from the platform's display services, the profile
// calls by index, rebuilding on changes, and the built-in services of this platform,
// which find no display.
#include "KvSystem/KvMonitorMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "KvCore/KvError.h"
#include "KvData/KvGlobalData.h"
#include "KvIO/KvFileSpec.h"
#include "TestSupport.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace file_KvMonitorMgrTest
{

namespace
{

// Drives the one shared KvMonitorMgr against display services whose list the tests edit in place.
// Each test with a fake declares it first and then a ScopedDisplays, so the fake is still alive
// when the scope's destructor swaps the services back and calls Instance(). Instance(), Init() and
// the profile calls make the manager query the fake, and the tests read the outcome through its
// records, the query count and the log of installations. Failures are checked by error code and,
// through LineOf, by the line number the error carries.
struct Display
{
    unsigned long id;
    double x, y, width, height;
    std::string name;
    std::string profile; // empty: none
};

// Display services answering from a list; counts the list queries and records
// installations.
class FakeDisplays : public KvMonitorMgr::Platform
{
public:
    // The order of the list becomes the manager's index order. A failing call still counts as a
    // query and leaves count as it was.
    bool GetActiveDisplays(unsigned long* ids, int max, int& count) override
    {
        ++queries;
        if (fail) return false;
        // Displays beyond max are dropped without an error, so ids is not written past its end.
        count = 0;
        for (const Display& d : displays)
            if (count < max) ids[count++] = d.id;
        return true;
    }
    void GetBounds(unsigned long id, double& x, double& y, double& w, double& h) override
    {
        const Display& d = Find(id);
        x = d.x;
        y = d.y;
        w = d.width;
        h = d.height;
    }
    KvString GetName(unsigned long id) override { return Find(id).name.c_str(); }
    bool GetProfilePath(unsigned long id, KvString& path) override
    {
        const Display& d = Find(id);
        if (d.profile.empty()) return false;
        path = d.profile.c_str();
        return true;
    }
    // Logged before the answer, so a refused installation is recorded too.
    bool SetProfilePath(unsigned long id, const KvString& path) override
    {
        installed.push_back(std::to_string(id) + " " + path.c_str());
        return accept;
    }

    std::vector<Display> displays;
    std::vector<std::string> installed;
    int queries = 0;
    bool fail = false;
    bool accept = true;

private:
    const Display& Find(unsigned long id)
    {
        for (const Display& d : displays)
            if (d.id == id) return d;
        // An id that is not in the list gets the first record, so the list must not be empty here:
        // front() of an empty vector is undefined.
        return displays.front();
    }
};

// Installs display services for the scope; afterwards the built-in ones and no
// simulation.
class ScopedDisplays
{
public:
    // SetPlatform hands back the services that were in place, which the destructor needs to
    // restore them.
    explicit ScopedDisplays(KvMonitorMgr::Platform* p) : fOld(KvMonitorMgr::SetPlatform(p)) {}
    ~ScopedDisplays()
    {
        // The setting is global and would carry over into the next test. It is reset before the
        // last Instance() call, so that this call already sees both the old services and the
        // simulation switched off.
        KvGlobalData::SetString("MonitorSimulation", "0");
        KvMonitorMgr::SetPlatform(fOld);
        KvMonitorMgr::Instance();
    }

private:
    KvMonitorMgr::Platform* fOld;
};

int LineOf(const std::function<void()>& call, unsigned long* code)
{
    try
    {
        call();
    }
    catch (const KvError& e)
    {
        *code = e.GetErr();
        return e.GetLine();
    }
    *code = 0;
    return 0;
}

} // namespace

TEST(KvMonitorMgr, BuiltInServicesFindNoDisplay)
{
    // Without an X display the built-in services list no display.
    const char* display = std::getenv("DISPLAY");
    // A copy, because the pointer from getenv need not stay valid once the environment is changed.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    KvMonitorMgr::SetPlatform(nullptr);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr, KvMonitorMgr::Instance());
    EXPECT_EQ(mgr->GetCount(), 0);
    // With an empty list even index 0 is out of range.
    EXPECT_EQ(ErrorOf([&] { mgr->GetMonitorID(0); }), 7u);
    KvFileSpec fileSpec;
    EXPECT_EQ(ErrorOf([&] { KvMonitorMgr::GetIndexedMonitorProfile(0, true); }), 7u);
    EXPECT_EQ(ErrorOf([&] { KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec("x.icc"), 0); }), 7u);
    // Put back only if it was set, so an unset variable does not turn into an empty one.
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    KvMonitorMgr::SetPlatform(nullptr);
}

TEST(KvMonitorMgr, RecordsFromTheDisplays)
{
    FakeDisplays fake;
    fake.displays = {{5, 0, 0, 2560, 1440, "Studio", ""}, {9, -1280.5, 0, 1280, 1024, "", ""}};
    ScopedDisplays scoped(&fake);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();
    ASSERT_EQ(mgr->GetCount(), 2);
    const KvMonitorMgr::Monitor first = mgr->GetMonitor(0);
    const KvMonitorMgr::Monitor second = mgr->GetMonitor(1);
    EXPECT_STREQ(first.name.c_str(), "Studio");
    // An empty name is replaced by one made from the index, here 1.
    EXPECT_STREQ(second.name.c_str(), "Monitor-1");
    EXPECT_TRUE(first.main);
    EXPECT_FALSE(second.main);
    // Truncated toward zero: (-1280.5, 0) + 1280 x 1024.
    EXPECT_EQ(second.bounds.left, -1280);
    EXPECT_EQ(second.bounds.top, 0);
    // -1280.5 + 1280 is -0.5, which becomes 0; rounding down would give -1 here and -1281 for the
    // left edge.
    EXPECT_EQ(second.bounds.right, 0);
    EXPECT_EQ(second.bounds.bottom, 1024);
    EXPECT_EQ(first.bounds.right, 2560);
    EXPECT_FALSE(second.edidValid);
    EXPECT_EQ(mgr->GetMonitorID(1), 9u);

    unsigned long code = 0;
    // The nearest indices on either side of the valid range 0 to 1.
    for (int index : {-1, 2})
    {
        EXPECT_EQ(LineOf([&] { mgr->GetMonitorID(index); }, &code), 1039) << index;
        EXPECT_EQ(code, 7u);
    }

    // At most ten displays are listed.
    for (unsigned long id = 100; id < 112; ++id)
        fake.displays.push_back({id, 0, 0, 1, 1, "", ""});
    // The list now holds 2 + 12 = 14 displays, so four of them are left out.
    mgr->Init();
    EXPECT_EQ(mgr->GetCount(), 10);
    // A failed query empties the list instead of keeping the ten records from before.
    fake.fail = true;
    mgr->Init();
    EXPECT_EQ(mgr->GetCount(), 0);
}

// A record is the caller's own: another thread may rebuild the list (Init) the moment
// the manager's lock is released, so a record must outlive the rebuild.
TEST(KvMonitorMgr, ARecordOutlivesARebuildOfTheList)
{
    static_assert(!std::is_reference_v<decltype(KvMonitorMgr::Instance()->GetMonitor(0))>);
    FakeDisplays fake;
    fake.displays = {{5, 0, 0, 100, 100, "Display A with a name too long to be kept inline", ""}};
    ScopedDisplays scoped(&fake);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();
    ASSERT_EQ(mgr->GetCount(), 1);
    // Binding the returned value to a const reference keeps it alive to the end of the scope. Were
    // GetMonitor to return a reference, this would point into the list that Init rebuilds below,
    // hence the static_assert.
    const auto& record = mgr->GetMonitor(0);
    fake.displays = {{6, 0, 0, 50, 50, "Display B", ""}};
    mgr->Init();
    EXPECT_STREQ(record.name.c_str(), "Display A with a name too long to be kept inline");
    EXPECT_EQ(record.id, 5u);
}

TEST(KvMonitorMgr, SystemProfiles)
{
    icctest::TempDir dir;
    const std::string file = dir.File("display.icc");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is used. Its text is no real profile; only paths are compared here.
    std::ofstream(file) << "profile";
    FakeDisplays fake;
    fake.displays = {{5, 0, 0, 100, 100, "A", file}, {6, 100, 0, 100, 100, "B", ""}};
    ScopedDisplays scoped(&fake);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();

    KvFileSpec fileSpec;
    mgr->GetSystemProfile(0, fileSpec, true);
    EXPECT_EQ(std::string(fileSpec.GetFullName().c_str()), file);
    EXPECT_EQ(std::string(KvMonitorMgr::GetIndexedMonitorProfile(0, false).GetFullName().c_str()),
              file);
    // No profile: 68 when asked, else the fileSpec stays.
    unsigned long code = 0;
    EXPECT_EQ(LineOf([&] { mgr->GetSystemProfile(1, fileSpec, true); }, &code), 329);
    EXPECT_EQ(code, 68u);
    // fileSpec still holds the path found for display 0, which is how the next check shows that it
    // was left alone.
    mgr->GetSystemProfile(1, fileSpec, false);
    EXPECT_EQ(std::string(fileSpec.GetFullName().c_str()), file);

    // A changed display list is read again before the profile is asked.
    fake.displays.erase(fake.displays.begin());
    // Index 0 now means display 6, which has no profile; false keeps that from raising an error,
    // so only the rebuild is tested.
    mgr->GetSystemProfile(0, fileSpec, false);
    EXPECT_EQ(mgr->GetCount(), 1);
    EXPECT_EQ(mgr->GetMonitorID(0), 6u);
    // Back at the front, so display 6 is at index 1 again for the installation below.
    fake.displays.insert(fake.displays.begin(), {5, 0, 0, 100, 100, "A", file});
    mgr->GetSystemProfile(0, fileSpec, false);
    EXPECT_EQ(mgr->GetCount(), 2);

    // Installing: the file by its full path; missing: 12; refused: 68.
    KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(KvString(file.c_str())), 1);
    ASSERT_EQ(fake.installed.size(), 1u);
    // The index 1 has been turned into the display's id, 6.
    EXPECT_EQ(fake.installed[0], "6 " + file);
    EXPECT_EQ(
        LineOf([&]
               { mgr->SetSystemProfile(0, KvFileSpec(KvString(dir.File("none.icc").c_str()))); },
               &code),
        347);
    EXPECT_EQ(code, 12u);
    EXPECT_EQ(LineOf([&] { mgr->SetSystemProfile(0, KvFileSpec("no-such-profile-anywhere.icc")); },
                     &code),
              347);
    EXPECT_EQ(code, 12u);
    fake.accept = false;
    EXPECT_EQ(LineOf([&] { mgr->SetSystemProfile(0, KvFileSpec(KvString(file.c_str()))); }, &code),
              421);
    EXPECT_EQ(code, 68u);
    // Where long has 64 bits, 1L << 40 cut down to an int would be 0, a valid index. The call
    // would then reach the refusing services and give 68, so 7 shows that the whole value is
    // checked.
    EXPECT_EQ(ErrorOf(
                  [&] {
                      KvMonitorMgr::SetIndexedMonitorProfile(KvFileSpec(KvString(file.c_str())),
                                                             1L << 40);
                  }),
              7u);
}

TEST(KvMonitorMgr, SimulationSwitchRebuildsTheList)
{
    FakeDisplays fake;
    fake.displays = {{5, 0, 0, 100, 100, "A", ""}};
    ScopedDisplays scoped(&fake);
    KvMonitorMgr* mgr = KvMonitorMgr::Instance();
    // The baseline after the first build. Each switch of the setting may add one query, made by
    // the next Instance(), and calls without a change add none.
    const int built = fake.queries;
    KvMonitorMgr::Instance();
    EXPECT_EQ(fake.queries, built);
    KvGlobalData::SetString("MonitorSimulation", "1");
    KvMonitorMgr::Instance();
    EXPECT_TRUE(mgr->SimulationEnabled());
    EXPECT_EQ(fake.queries, built + 1);
    KvMonitorMgr::Instance();
    EXPECT_EQ(fake.queries, built + 1);
    KvGlobalData::SetString("MonitorSimulation", "0");
    KvMonitorMgr::Instance();
    EXPECT_FALSE(mgr->SimulationEnabled());
    EXPECT_EQ(fake.queries, built + 2);
}

// Threads switch the simulation on and off while others ask for the manager, the list and
// a display's profile: each call sees a whole list (one that another thread rebuilds at
// the same time would lose its strings under the reader).
TEST(KvMonitorMgr, ThreadsSwitchingSimulationShareTheManager)
{
    FakeDisplays fake;
    fake.displays = {{5, 0, 0, 100, 100, "A", "/profiles/a.icc"}, {6, 100, 0, 100, 100, "B", ""}};
    ScopedDisplays scoped(&fake);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back(
            [k, &wrong]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    try
                    {
                        KvMonitorMgr* mgr = KvMonitorMgr::Instance();
                        // Thread 0 switches on and thread 1 off, while threads 2 and 3 only read.
                        // The checks below hold in either state, so a miscount means a list seen
                        // half built.
                        if (k < 2) mgr->EnableSimulation(k == 0);
                        if (mgr->GetCount() != 2 || mgr->GetMonitorID(1) != 6) ++wrong;
                        if (KvMonitorMgr::GetIndexedMonitorProfile(0, false).GetFullName() !=
                            "/profiles/a.icc")
                            ++wrong;
                    }
                    catch (const KvError&)
                    {
                        // An exception leaving a thread's function would end the whole process, so
                        // it is counted instead.
                        ++wrong;
                    }
                }
            });
    // The threads use wrong and the fake, so they must end before the count is read and the scope
    // closes.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace file_KvMonitorMgrTest
