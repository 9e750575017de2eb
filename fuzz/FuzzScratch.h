// The folder of a fuzz target's work files. Every name a target gives the code under
// test is fixed: a name that changed from run to run (a process id, a time, a random
// suffix) would change what the inputs reach, and with it the inputs a fixed run keeps.
// A fixed run of scripts/fuzz names the folder (ORVIK_FUZZ_SCRATCH, inside the folder
// its lock keeps for that run alone); a run by hand or a replay gets a private folder
// of its own, made once per process, whose name does not matter there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plain characters: still there when the objects of static storage are destroyed.
inline const char* FuzzScratchFolder(const char* target)
{
    static char folder[4096] = "";
    static bool madeHere = false;
    if (folder[0] != '\0') return folder;
    const char* fixed = std::getenv("ORVIK_FUZZ_SCRATCH");
    if (fixed != nullptr && *fixed != '\0' && std::strlen(fixed) < sizeof folder)
    {
        std::snprintf(folder, sizeof folder, "%s", fixed);
        mkdir(folder, 0700);
        return folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    if (tmp == nullptr || *tmp == '\0') tmp = "/tmp";
    std::snprintf(folder, sizeof folder, "%s/%s_XXXXXX", tmp, target);
    madeHere = mkdtemp(folder) != nullptr;
    if (!madeHere) std::snprintf(folder, sizeof folder, "%s", tmp);
    struct Remover
    {
        ~Remover()
        {
            if (madeHere) rmdir(folder);
        }
    };
    static Remover remover;
    return folder;
}
