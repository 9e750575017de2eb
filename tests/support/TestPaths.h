// Where the tests find their files and helper programs. The folders and programs are
// absolute paths of this checkout and its build tree, defined in one small generated
// source per test executable (orvik_test_paths in tests/CMakeLists.txt) and never on a
// test source's compile line, so that the test sources compile alike in every clone and
// a compiler cache shared between clones serves them. An executable defines only the
// functions it is given; calling another one does not link.
#pragma once

#include <string>
#include <string_view>

const char* TestDataDir();                 // tests/data of the checkout
const char* TestShotsDir();                // where a test writes its screenshots
const char* StageResourcesDir();           // the staged program's Resources folder
const char* EnginePath();                  // the engine library as the program binds it
const char* ProgramPath();                 // the staged desktop program
const char* EngineLackingPath();           // a stand-in engine lacking one function
const char* TestQmDir();                   // translations built for the language tests
const char* TestPluginPath();              // the plug-in the module manager loads
const char* EngineAtExitPath();            // helpers/EngineAtExit.cpp
const char* EngineSourceDir();             // engine/ of the checkout (source scans)
const char* FrameworkSourceDir();          // framework/ of the checkout (source scans)
const char* InfoOnlyEnginePath();          // a stand-in engine exporting only its info
const char* FrameworkQmDir();              // the framework's staged translations
const char* FrameworkAtExitPath();         // helpers/FrameworkAtExit.cpp
const char* FrameworkSettingsAtExitPath(); // helpers/FrameworkSettingsAtExit.cpp
const char* FrameworkThreadsPath();        // helpers/FrameworkThreads.cpp
const char* FrameworkLateForkPath();       // helpers/FrameworkLateFork.cpp

// A path inside one of the folders above: InFolder(TestDataDir(), "icc/Gray.icc").
inline std::string InFolder(const char* folder, std::string_view relative)
{
    std::string path(folder);
    if (!relative.empty())
        path.append("/").append(relative);
    return path;
}

// A fixture of tests/data: TestData("cgats/it8_7_3_cmyk_lab.txt").
inline std::string TestData(std::string_view relative)
{
    return InFolder(TestDataDir(), relative);
}
