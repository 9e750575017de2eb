// A private set of profile folders for the tests of the installed-profile list and
// of what uses it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileList.h"
#include "KvData/KvSmartPtr.h"
#include "engine/KvColor/ICC/KvICCTestSupport.h"

namespace icctest
{
// A private HOME, data home and system data folders; the installed-profile list is
// reset before and after, and the environment put back.
class ProfileFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fDir.Path().empty());
        for (const char* name : kVariables)
        {
            const char* value = std::getenv(name);
            fSaved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", fDir.File("home").c_str(), 1);
        setenv("XDG_DATA_HOME", fDir.File("data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (fDir.File("sys1") + ":" + fDir.File("sys2")).c_str(), 1);
        Mgr()->Reset();
    }
    void TearDown() override
    {
        for (const auto& [name, value] : fSaved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        Mgr()->Reset();
    }

    static KvProfileListMgr* Mgr() { return KvProfileListMgr::Instance(); }

    // Writes a printer profile: the folders on the way are made.
    std::string Profile(const std::string& relative, const char* description,
                        unsigned long space = 'CMYK', const char* targ = nullptr, int format = 4)
    {
        const std::string path = fDir.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        KvSmartPtr<KvICCProfile> p(new KvICCProfile(), true);
        p->Header().deviceClass = 'prtr';
        p->Header().colorSpace = space;
        p->Header().pcs = 'Lab ';
        if (description) p->AddDescriptionTag(KvString(description), 0);
        if (targ) p->AddTextTag('targ', KvString(targ));
        p->WriteFile(KvFileSpec(KvString(path.c_str())), format, true, true);
        return path;
    }

    // The full paths of the listed profiles, in list order.
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> out;
        const int n = Mgr()->GetCount();
        for (int i = 0; i < n; ++i)
            out.push_back(Str(Mgr()->GetProfileSpec(i).GetFullName()));
        return out;
    }

    // The full path FindProfile answers with, "" for none.
    static std::string Found(const KvString& name, const unsigned char* id = nullptr,
                             unsigned long space = 0)
    {
        const int i = Mgr()->FindProfile(name, id, space);
        return i < 0 ? std::string() : Str(Mgr()->GetProfileSpec(i).GetFullName());
    }

    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"};
    TempDir fDir;
    std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

inline std::string Canonical(const std::string& path)
{
    return std::filesystem::canonical(path).string();
}
} // namespace icctest
