/*
 * Checks a process-wide registry that creates and destroys objects by name, and the shared
 * libraries that add factories to it at run time. The fixture gives a test its own temporary
 * library folder, notes how many factories were registered beforehand and expects that number
 * again at the end. Tests either register small integer factories by hand or copy a real test
 * plug-in into the folder, load it and look for the factories it brings. Failures are read as an
 * error code plus a message, so the tests also fix which names are reported and in what order.
 */
#include "KvTools/KvModuleMgr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KvCore/KvError.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvTools/KvLibrary.h"
#include "TestSupport.h"
#include "support/TestPaths.h"

namespace file_KvModuleMgrTest
{

namespace
{

// The two factories return different values, so reading the created integer shows which of them
// the manager called.
void* CreateOne(long)
{
    return new int(1);
}
void* CreateTwo(long)
{
    return new int(2);
}
// The manager handles objects as void pointers, so the cast back to int must match what the
// factories allocated; deleting through a void pointer would be undefined.
void DestroyInt(void* object)
{
    delete static_cast<int*>(object);
}

// Every test works on the process-wide manager inside a library folder of its own and
// leaves the manager as it found it.
class KvModuleMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/orvik-plugins-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The canonical path has no symbolic links in it, so strings built from fDir can be
        // compared with the full paths and messages the manager returns.
        fDir = std::filesystem::canonical(pattern).string();
        KvModuleMgr::SetLibraryFolder(fDir.c_str());
        fMgr = KvModuleMgr::Instance();
        fObjects = fMgr->GetObjCount();
    }
    // Libraries are unloaded first, then the names the tests may have left are unregistered, and
    // only then is the count compared with the one from SetUp. The folder goes last, once nothing
    // loaded from it is in use.
    void TearDown() override
    {
        fMgr->UnLoadLibraries();
        for (const char* name : {"TestAnswer", "TestNothing", "TestOne"})
            fMgr->UnregisterObj(name);
        EXPECT_EQ(fMgr->GetObjCount(), fObjects);
        KvModuleMgr::SetLibraryFolder("");
        // A test may have pointed this at one of its local variables, which no longer exists by
        // now.
        KvModuleMgr::mApplicationStruct = nullptr;
        std::filesystem::remove_all(fDir);
    }

    // A copy of the test plug-in under the given name.
    std::string PutPlugin(const std::string& name) const
    {
        const std::string path = fDir + "/" + name;
        // Creates the folders in between, so a name such as "sub/libOrvikTestPlugin.so" works
        // without preparation.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(TestPluginPath(), path);
        return path;
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk when this
    // returns. Unlike PutPlugin it creates no folders.
    void Put(const std::string& name, const std::string& text) const
    {
        std::ofstream(fDir + "/" + name, std::ios::binary) << text;
    }
    // Returns the error code of the load, 0 when it succeeds, and puts the error's text in
    // message. An empty folder argument stands for the test's own library folder.
    unsigned long LoadFolder(std::string* message, const std::string& folder = "", int depth = 1)
    {
        const std::string path = folder.empty() ? fDir : folder;
        return ErrorOf([&] { fMgr->LoadLibraries(KvFileSpec(KvString(path.c_str())), depth); },
                       message);
    }
    std::string Dump(const char* filter = "")
    {
        KvBuffer buffer;
        fMgr->Dump(buffer, filter);
        return buffer.GetKvString().c_str();
    }

    std::string fDir;
    KvModuleMgr* fMgr = nullptr;
    // The count before the test, since the shared manager may already hold other factories.
    int fObjects = 0;
};

} // namespace

TEST_F(KvModuleMgrTest, CreatingAnUnregisteredNameFails)
{
    std::string message;
    EXPECT_EQ(ErrorOf([&] { fMgr->CreateObj("PixMapTiff"); }, &message), 27u);
    EXPECT_EQ(message, "PixMapTiff");
    EXPECT_EQ(fMgr->FindEntry("PixMapTiff"), -1);
    fMgr->DeleteObj("PixMapTiff", nullptr); // nothing registered: nothing to do
}

TEST_F(KvModuleMgrTest, RegisteringTheSameNameTwiceKeepsTheSecondFactory)
{
    fMgr->Register(&CreateOne, &DestroyInt, "TestOne", "first");
    fMgr->Register(&CreateTwo, &DestroyInt, "TestOne", "second");
    // A null create function, an empty name and a null name are each ignored without an error: the
    // count below rises by one only, for TestOne.
    fMgr->Register(nullptr, &DestroyInt, "TestNull", "ignored");
    fMgr->Register(&CreateOne, nullptr, "", "ignored");
    fMgr->Register(&CreateOne, nullptr, nullptr, "ignored");
    EXPECT_EQ(fMgr->GetObjCount(), fObjects + 1);
    const int i = fMgr->FindEntry("TestOne");
    ASSERT_GE(i, 0);
    EXPECT_EQ(fMgr->FindEntry("testone"), -1); // case-sensitive
    KvString name;
    KvString info;
    fMgr->GetObjInfo(i, name, info);
    EXPECT_STREQ(info.c_str(), "second");
    // The count itself is one past the last valid index, so it must raise an error.
    EXPECT_EQ(ErrorOf([&] { fMgr->GetObjInfo(fMgr->GetObjCount(), name, info); }), 7u);
    // A factory registered by hand belongs to no library. An index of -1 also gives null, so the
    // result of a failed FindEntry can be passed on.
    EXPECT_EQ(fMgr->GetObjLib(i), nullptr);
    EXPECT_EQ(fMgr->GetObjLib(-1), nullptr);
    void* object = fMgr->CreateObj("TestOne");
    EXPECT_EQ(*static_cast<int*>(object), 2);
    fMgr->DeleteObj("TestOne", object);
    EXPECT_NE(Dump().find(": TestOne second internal\n"), std::string::npos);
    // The filter also looks at the description: "first" finds nothing because the second
    // registration replaced that text.
    EXPECT_EQ(Dump("first"), "");
    EXPECT_EQ(Dump("second"), "0: TestOne second internal\n");
}

TEST_F(KvModuleMgrTest, AFolderLoadsItsLibrariesAndNamesWhatFailed)
{
    const std::string lib = PutPlugin("libOrvikTestPlugin.so");
    Put("notes.txt", "not a library");
    int initialised = 0;
    // The load is expected to leave 1 here, which shows that the plug-in was initialised once
    // through this pointer.
    KvModuleMgr::mApplicationStruct = &initialised;
    std::string message;
    // One bad file does not undo the rest: the load ends with an error naming notes.txt, yet the
    // factories of the good library are registered.
    EXPECT_EQ(LoadFolder(&message), 26u);
    EXPECT_EQ(message, "Couldn't load librarie(s): notes.txt");
    EXPECT_EQ(initialised, 1);
    // The library's factories work and know their library.
    const int i = fMgr->FindEntry("TestAnswer");
    ASSERT_GE(i, 0);
    void* answer = fMgr->CreateObj("TestAnswer");
    EXPECT_EQ(*static_cast<int*>(answer), 42);
    fMgr->DeleteObj("TestAnswer", answer);
    std::string nothing;
    // This factory is registered but yields null, which is reported with the same code as an
    // unknown name.
    EXPECT_EQ(ErrorOf([&] { fMgr->CreateObj("TestNothing"); }, &nothing), 27u); // null object
    EXPECT_EQ(nothing, "TestNothing");
    KvLibrary* loaded = fMgr->GetObjLib(i);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::string(loaded->GetSpec().GetFullName().c_str()), lib);
    EXPECT_NE(Dump("test plug-in").find("TestAnswer test plug-in from " + lib + "\n"),
              std::string::npos);
    // Unloading takes both factories away: one through the library's own entry point,
    // the other because it belongs to the library. The slot is reused.
    fMgr->UnLoadLibrary(loaded);
    EXPECT_EQ(fMgr->FindEntry("TestAnswer"), -1);
    EXPECT_EQ(fMgr->FindEntry("TestNothing"), -1);
    // The unloaded library leaves a null entry in the list, so code that walks the list must
    // expect nulls. The next load fills that entry, and the count stays 1.
    ASSERT_EQ(fMgr->GetLibraries().GetCount(), 1);
    EXPECT_EQ(fMgr->GetLibraries()[0], nullptr);
    EXPECT_EQ(fMgr->LoadLibrary(KvFileSpec(KvString(lib.c_str()))), 7);
    EXPECT_EQ(fMgr->GetLibraries().GetCount(), 1);
    EXPECT_NE(fMgr->GetLibraries()[0], nullptr);
    // Takes the name of a registered object, not of a library, and reloads the library that object
    // came from.
    fMgr->ReLoadLibrary("TestAnswer");
    EXPECT_GE(fMgr->FindEntry("TestAnswer"), 0);
    EXPECT_EQ(fMgr->GetLibraries().GetCount(), 1);
}

TEST_F(KvModuleMgrTest, APluginsListLoadsTheLibrariesBesideIt)
{
    PutPlugin("sub/libOrvikTestPlugin.so");
    Put("sub/Plugins.txt", "a = libOrvikTestPlugin.so\n");
    std::string message;
    // Depth 2 lets the walk reach "sub". Plugins.txt is read as a list and, unlike notes.txt in
    // the test above, is not reported as a library that failed.
    EXPECT_EQ(LoadFolder(&message, "", 2), 0u); // walked and listed: loaded twice
    EXPECT_GE(fMgr->FindEntry("TestAnswer"), 0);
    fMgr->UnLoadLibraries();
    // Only the list: it loads the library.
    std::filesystem::rename(fDir + "/sub/libOrvikTestPlugin.so", fDir + "/lib.so.keep");
    std::filesystem::create_directory(fDir + "/list");
    std::filesystem::rename(fDir + "/lib.so.keep", fDir + "/list/libOrvikTestPlugin.so");
    KvDataBase db;
    db.SetString("a", "libOrvikTestPlugin.so");
    // The entry is a bare file name, looked up in the folder passed here; that folder holds no
    // Plugins.txt of its own.
    fMgr->LoadLibrariesFromDB(db, KvFileSpec(KvString((fDir + "/list/").c_str())));
    EXPECT_GE(fMgr->FindEntry("TestAnswer"), 0);
}

TEST_F(KvModuleMgrTest, FoldersAndListsOutsideTheLibraryFolderAreRefused)
{
    const std::string lib = PutPlugin("libOrvikTestPlugin.so");
    char pattern[] = "/tmp/orvik-elsewhere-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string elsewhere = std::filesystem::canonical(pattern).string();
    // A copy of the working plug-in, so a refusal can only come from where it lies.
    std::filesystem::copy_file(lib, elsewhere + "/libOrvikTestPlugin.so");
    std::string message;
    EXPECT_EQ(LoadFolder(&message, elsewhere), 26u);
    EXPECT_EQ(message, "Not the application's library folder: " + elsewhere);
    KvDataBase db;
    db.SetString("a", "libOrvikTestPlugin.so");
    EXPECT_EQ(
        ErrorOf([&] { fMgr->LoadLibrariesFromDB(db, KvFileSpec(KvString(elsewhere.c_str()))); }),
        26u);
    EXPECT_EQ(fMgr->FindEntry("TestAnswer"), -1);

    // Inside the folder: an absolute entry, an entry leading out, a symbolic link and
    // a file of another owner are each refused and named.
    std::filesystem::remove(lib);
    std::filesystem::create_directory(fDir + "/in");
    Put("in/Plugins.txt", "a = " + elsewhere + "/libOrvikTestPlugin.so\n" + "b = ../../" +
                              elsewhere.substr(1) + "/libOrvikTestPlugin.so\n");
    std::filesystem::create_symlink(elsewhere + "/libOrvikTestPlugin.so", fDir + "/in/link.so");
    // The target lies inside the folder and is created just below; the link is refused all the
    // same, because loading a folder does not accept links.
    std::filesystem::create_symlink(fDir + "/in/foreign.so", fDir + "/in/inner-link.so");
    PutPlugin("in/foreign.so");
    // Changing the owner normally needs root. Without that right foreign.so keeps the test's own
    // user and loads, so the expected message and the last check both depend on canChown.
    const bool canChown = chown((fDir + "/in/foreign.so").c_str(), 65534, 65534) == 0;
    EXPECT_EQ(LoadFolder(&message, fDir + "/in"), 26u);
    // The entries of the list come first, in their order, then the files found in the folder,
    // sorted by name.
    std::string expected = "Couldn't load librarie(s): " + elsewhere +
                           "/libOrvikTestPlugin.so, ../../" + elsewhere.substr(1) +
                           "/libOrvikTestPlugin.so, ";
    if (canChown) expected += "foreign.so, ";
    expected += "inner-link.so, link.so";
    EXPECT_EQ(message, expected);
    EXPECT_EQ(fMgr->FindEntry("TestAnswer") >= 0, !canChown);
    // This folder lies outside fDir, so TearDown would not remove it.
    std::filesystem::remove_all(elsewhere);
}

TEST_F(KvModuleMgrTest, LibrariesAreChosenByName)
{
    Put("notes.txt", "text");
    const std::string lib = PutPlugin("libOrvikTestPlugin.so");
    EXPECT_EQ(KvLibrary::New(KvFileSpec(KvString((fDir + "/notes.txt").c_str()))), nullptr);
    EXPECT_EQ(KvLibrary::New(KvFileSpec(KvString((fDir + "/missing.dylib").c_str()))), nullptr);
    EXPECT_EQ(KvLibrary::New(KvFileSpec(KvString((fDir + "/x.framework").c_str()))), nullptr);
    KvLibrary* opened = KvLibrary::New(KvFileSpec(KvString(lib.c_str())));
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->ResolveSymbol("RegisterModules"), nullptr);
    EXPECT_EQ(opened->ResolveSymbol("NoSuchSymbol"), nullptr);
    // Opened without the manager, so the test has to release it itself.
    opened->Delete();
    // A single library outside the folder may be loaded by name; a failure is noted.
    std::string message;
    EXPECT_EQ(ErrorOf([&]
                      { fMgr->LoadLibrary(KvFileSpec(KvString((fDir + "/notes.txt").c_str()))); },
                      &message),
              26u);
    const std::string failed = fMgr->GetFailedNames().c_str();
    // Compares only the last 9 characters, the length of "notes.txt", because the text may hold
    // more before the name.
    EXPECT_EQ(failed.substr(failed.size() - 9), "notes.txt");
    // Blacklisted paths are passed over.
    fMgr->Blacklist().AddBack("*OrvikTest*");
    // A blacklisted path gives 0 and no error, while the same file gives 7 once the pattern is
    // taken off again. Removing it also matters because the manager is shared with later tests.
    EXPECT_EQ(fMgr->LoadLibrary(KvFileSpec(KvString(lib.c_str()))), 0);
    fMgr->Blacklist().RmvBack();
    EXPECT_EQ(fMgr->FindEntry("TestAnswer"), -1);
    EXPECT_EQ(fMgr->LoadLibrary(KvFileSpec(KvString(lib.c_str()))), 7);
    EXPECT_NE(fMgr->GetLibrary(KvFileSpec(KvString(lib.c_str())).GetBaseName()), nullptr);
    EXPECT_EQ(fMgr->GetLibrary("libOther"), nullptr);
}

// A FIFO, a device or a folder named like a library would block or feed the loader:
// each is refused with error 26 before the loader sees it, also through a link.
TEST_F(KvModuleMgrTest, NonRegularFilesNamedLikeLibrariesAreRefused)
{
    ASSERT_EQ(mkfifo((fDir + "/pipe.so").c_str(), 0600), 0);
    std::filesystem::create_symlink(fDir + "/pipe.so", fDir + "/pipe-link.so");
    std::filesystem::create_symlink("/dev/zero", fDir + "/zero.so");
    std::filesystem::create_directory(fDir + "/folder.so");
    for (const char* name : {"pipe.so", "pipe-link.so", "zero.so", "folder.so"})
    {
        const std::string path = fDir + "/" + name;
        const KvFileSpec fileSpec(KvString(path.c_str()));
        // New answers null for such a file, whereas both forms of Open and the manager's
        // LoadLibrary raise error 26; the manager also adds the name to its failed names.
        EXPECT_EQ(KvLibrary::New(fileSpec), nullptr) << name;
        std::string message;
        KvMacDyLib lib;
        EXPECT_EQ(ErrorOf([&] { lib.Open(fileSpec); }, &message), 26u) << name;
        EXPECT_EQ(message, "Not a regular file: " + path);
        EXPECT_EQ(ErrorOf([&] { lib.Open(KvString(path.c_str()), 0); }), 26u) << name;
        EXPECT_EQ(ErrorOf([&] { fMgr->LoadLibrary(fileSpec); }), 26u) << name;
        const std::string failed = fMgr->GetFailedNames().c_str();
        EXPECT_EQ(failed.substr(failed.size() - std::string(name).size()), name);
    }
    // A regular library behind a link still loads.
    const std::string lib = PutPlugin("libOrvikTestPlugin.so");
    std::filesystem::create_symlink(lib, fDir + "/libLinked.so");
    // Opening a single file follows the link and judges its target, unlike the folder load above,
    // which refuses links.
    KvLibrary* linked = KvLibrary::New(KvFileSpec(KvString((fDir + "/libLinked.so").c_str())));
    ASSERT_NE(linked, nullptr);
    linked->Delete();
}

} // namespace file_KvModuleMgrTest
