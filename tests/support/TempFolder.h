// A folder of the test's own below /tmp (mkdtemp: a new name no one else can have made or
// linked), removed with everything in it when the test ends. Files a test writes go
// inside it, never to names of its own making in /tmp, which another user or an earlier
// run may hold.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/orvik-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            fPath = pattern;
    }
    // Only the process that made it removes it: a forked child that ends through exit()
    // leaves its parent's folder alone.
    ~TempFolder()
    {
        std::error_code ignored;
        if (!fPath.empty() && getpid() == fOwner)
            std::filesystem::remove_all(fPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when no folder could be made (the test then asserts on it).
    bool Made() const { return !fPath.empty(); }
    // The path of a file in the folder.
    std::string Path(const std::string& name) const { return fPath + "/" + name; }

private:
    std::string fPath;
    pid_t fOwner = getpid();
};

// The folder of the test process's own for files that several tests (and the children
// they fork) write, made on first use and removed when the process ends. A name made
// unique with the process id stays unique inside it.
inline const TempFolder& ProcessTempFolder()
{
    static const TempFolder folder;
    return folder;
}

// The path of a file in the process's own folder.
inline std::string ProcessTempPath(const std::string& name)
{
    return ProcessTempFolder().Path(name);
}
