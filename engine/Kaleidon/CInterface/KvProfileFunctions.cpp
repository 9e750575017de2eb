// ICC profile handles of the C interface: read, write, test, and the colorants by key.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCProfileTest.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvData/KvDataBase.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvVector.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvMonitorMgr.h"
#include "KvTools/KvTestResult.h"

namespace
{

// The "MntrID" values callers set, by the profile handle they reached.
std::mutex gMntrIDLock;
const bool gMntrIDLockKnown = (KvRegisterForkMutex(gMntrIDLock, kKvForkRankCState), true);
std::map<const KvICCProfile*, KvString>& CallerMntrIDs()
{
    static KvNeverDestroyed<std::map<const KvICCProfile*, KvString>> ids;
    return *ids;
}
const bool kCallerMntrIDsBeforeFork = KvRegisterForkStatic([] { (void)CallerMntrIDs(); });

KvICCProfile& Profile(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kProfile, who);
    return *static_cast<KvICCProfile*>(handle);
}

// The profile of a call that writes, checks or reads colorants from it: a handle that holds
// no profile (never read, or its read failed before any tag: a bare header) is error 3
// naming it, so that nothing is answered from a default header.
KvICCProfile& HeldProfile(KvICCProfile& profile, const char* who)
{
    if (profile.GetTagCount() <= 0)
        throw KvError(3,
                      KvString::printf("%s: the profile handle holds no profile (read or "
                                       "calculate one first)",
                                       who)
                          .c_str(),
                      "KvProfileFunctions", __LINE__);
    return profile;
}

// A profile of a header and a table of no tags holds no transform, white point or
// colorant: read, every later call said the handle held no profile. Error 19 naming it,
// the profile read before kept.
void RefuseNoTags(const KvICCProfile& table, const KvString& who)
{
    if (table.GetTagCount() == 0)
        throw KvError(19,
                      (who + ": a tag table of no tags: a header alone, no profile to use")
                          .c_str(),
                      "KvProfileFunctions", __LINE__);
}

// The profile of a call that changes it (reads into it, sets its colorants, repairs it):
// claimed for the call.
KvICCProfile& ChangedProfile(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kProfile, who);
    KvChangeHandle(handle, KvHandleKind::kProfile, who);
    return *static_cast<KvICCProfile*>(handle);
}

// The largest colorant number a key may name: a colour type holds at most 1295 channels.
constexpr long kMaxColorantIndex = 1294;
// The bytes of a colorant name in a colorant table, its terminating zero not counted.
constexpr long kColorantNameBytes = 31;

// The colorant a channel key names: "ChannelInfo<n>" the data side, "DstChannelInfo<n>"
// the output side. False for a key with neither prefix or with anything but digits after
// it.
bool ChannelKey(const char* key, int& index, bool& output)
{
    const char* rest = nullptr;
    if (std::strncmp(key, "DstChannelInfo", 14) == 0)
    {
        rest = key + 14;
        output = true;
    }
    else if (std::strncmp(key, "ChannelInfo", 11) == 0)
    {
        rest = key + 11;
        output = false;
    }
    else
        return false;
    // The key is read whole: digits only ("ChannelInfo1junk", "ChannelInfo+2" and
    // "ChannelInfo 3" name no colorant). A number beyond any colorant table names no
    // colorant: it is not wrapped around into the range of an int.
    const size_t digits = std::strlen(rest);
    if (digits == 0) return false;
    for (size_t i = 0; i < digits; ++i)
        if (rest[i] < '0' || rest[i] > '9') return false;
    const long n = digits <= 9 ? std::atol(rest) : kMaxColorantIndex + 1;
    index = n <= kMaxColorantIndex ? static_cast<int>(n) : -1;
    return true;
}

// A refusal of a profile option's key, with its message naming the function and the key.
long RefuseChannelKey(const char* who, const char* key)
{
    return KvArgError(KvString::printf("%s: \"%s\" is no colorant key (\"ChannelInfo\" or "
                                       "\"DstChannelInfo\" followed by a colorant number)",
                                       who, KvEchoText(key).c_str())
                          .c_str());
}

// A colorant key past the profile's colorants on that side, named by the function.
[[noreturn]] void RefuseNoSuchColorant(const char* who, const char* key, bool output)
{
    throw KvError(3,
                  KvString::printf("%s: %s: the profile has no such colorant on its %s side", who,
                                   KvEchoText(key).c_str(), output ? "output" : "data")
                      .c_str(),
                  "KvProfileFunctions", __LINE__);
}

} // namespace

KvICCProfile& KvHeldProfile(void* handle, const char* who)
{
    KvCheckHandle(handle, KvHandleKind::kProfile, who);
    return HeldProfile(*static_cast<KvICCProfile*>(handle), who);
}

void KvRecordCallerMntrID(const KvICCProfile* handle, const KvString& value)
{
    const KvForkLockGuard<std::mutex> lock(gMntrIDLock);
    if (value.isEmpty())
        CallerMntrIDs().erase(handle);
    else
        CallerMntrIDs()[handle] = value;
}

void KvForgetCallerMntrID(const KvICCProfile* handle)
{
    const KvForkLockGuard<std::mutex> lock(gMntrIDLock);
    CallerMntrIDs().erase(handle);
}

bool KvCallerMntrID(const KvICCProfile* handle, KvString& value)
{
    const KvForkLockGuard<std::mutex> lock(gMntrIDLock);
    const auto it = CallerMntrIDs().find(handle);
    if (it == CallerMntrIDs().end()) return false;
    value = it->second;
    return true;
}

extern "C" void* KvNewICCProfileRef(void)
{
    return KvQuietFrame<void*>(nullptr,
                               []
                               {
                                   KvSmartPtr<KvICCProfile> profile(new KvICCProfile(), true);
                                   KvForgetCallerMntrID(profile.Get());
                                   KvAddHandle(profile.Get(), KvHandleKind::kProfile,
                                               sizeof(KvICCProfile));
                                   profile->NewRef(); // the caller's reference
                                   return static_cast<void*>(profile.Get());
                               });
}

extern "C" void KvFreeICCProfileRef(void* profile)
{
    if (profile == nullptr) return;
    KvQuietFrame(0,
                 [&]
                 {
                     // A handle of another kind, one freed before or an address the
                     // interface never handed out is left alone.
                     KvReleaseHandle(profile, KvHandleKind::kProfile,
                                     [](void* h)
                                     {
                                         KvICCProfile* p = static_cast<KvICCProfile*>(h);
                                         KvForgetCallerMntrID(p);
                                         p->Delete();
                                     });
                     return 0;
                 });
}

extern "C" long KvReadProfile(void* profile, KvFileSpec* file)
{
    if (profile == nullptr) return KvArgError("KvReadProfile: no profile");
    if (file == nullptr) return KvArgError("KvReadProfile: no file");
    return KvCallFrame(
        [&]() -> long
        {
            KvICCProfile& target = ChangedProfile(profile, "KvReadProfile");
            const KvFileSpec& source = KvFileOf(file, "KvReadProfile");
            KvICCProfile table;
            table.ReadFile(source, KvICCProfileBasic::kReadTable);
            RefuseNoTags(table, KvString("KvReadProfile: ") + source.GetName());
            KvForgetCallerMntrID(&target);
            target.ReadFile(source, KvICCProfileBasic::kReadAll);
            return 0;
        });
}

void KvWriteCharacterizationText(KvICCProfile& profile, const KvFileSpec& file)
{
    // The characterization data as stored: the tag's data behind its 8-byte type header
    // (a text tag's text with its terminating zero).
    unsigned long size = 0;
    const unsigned char* data = nullptr;
    if (KvICCTag* targ = profile.GetTag('targ', false)) data = targ->GetData(size, kBigEndian);
    if (data == nullptr) size = 0;
    KvReplaceFile(file, data != nullptr ? static_cast<const void*>(data) : "",
                  static_cast<long>(size));
}

extern "C" long KvWriteProfile(void* handle, KvFileSpec* file, int flags)
{
    if (handle == nullptr) return KvArgError("KvWriteProfile: no profile");
    if (file == nullptr) return KvArgError("KvWriteProfile: no file");
    return KvCallFrame(
        [&]() -> long
        {
            KvICCProfile& profile = HeldProfile(Profile(handle, "KvWriteProfile"), "KvWriteProfile");
            const KvFileSpec& target = KvFileOf(file, "KvWriteProfile");
            // The flags: 2 writes version 2.4, 4 version 4.2, 0 keeps the version; both
            // together, or bits that name nothing, are refused.
            if (flags != 0 && flags != 2 && flags != 4)
                throw KvError(3,
                              KvString::printf("KvWriteProfile: flags %ld: 2 (version 2), 4 "
                                               "(version 4) or 0 (the profile's own)",
                                               static_cast<long>(flags))
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);
            if (target.GetType() == kFileTypeText)
            {
                KvWriteCharacterizationText(profile, target);
                return 0;
            }
            // The profile's description names the file it is written to.
            profile.AddDescriptionTag(target.GetName(), 0);
            profile.WriteFile(target, flags, true, true);

            // A display's profile is the caller's own decision: the stored "MntrID" acts
            // only when this caller set that value on the profiler that made the profile
            // (a profile read from anywhere else never installs itself).
            KvString callerId;
            if (profile.GetDeviceClass() == 'mntr' && KvCallerMntrID(&profile, callerId))
            {
                const KvString id = KvGetProfileInfoDB(profile, nullptr).GetString("MntrID", "");
                if (!id.isEmpty() && id == callerId)
                    KvMonitorMgr::SetIndexedMonitorProfile(*file, id.atol());
            }
            return 0;
        });
}

extern "C" long KvWriteProfileToMemory(void* profile, void* buf, long bufLen, long* outLen)
{
    if (profile == nullptr) return KvArgError("KvWriteProfileToMemory: no profile");
    return KvCallFrame(
        [&]() -> long
        {
            KvICCProfile& live = Profile(profile, "KvWriteProfileToMemory");
            if (const long r = KvRefuseHandleOutput(buf, "KvWriteProfileToMemory", "buf",
                                                    bufLen > 0 ? static_cast<size_t>(bufLen) : 1))
                return r;
            if (const long r =
                    KvRefuseHandleOutput(outLen, "KvWriteProfileToMemory", "outLen", sizeof(long)))
                return r;
            if (buf == nullptr && outLen == nullptr) return 0;
            KvICCProfile& held = HeldProfile(live, "KvWriteProfileToMemory");
            KvSmartPtr<KvBuffer> stream(new KvBuffer(), true);
            stream->Open(kKvAccessReadWrite);
            held.WriteStream(*stream, 0, true, true);
            unsigned long size = 0;
            const void* bytes = stream->GetBuffer(&size);
            if (outLen != nullptr) *outLen = static_cast<long>(size);
            if (buf != nullptr)
            {
                // Too small: 6, the size needed already given back, nothing copied.
                if (bufLen < 0 || static_cast<unsigned long>(bufLen) < size)
                    throw KvError(6,
                                  KvString::printf("KvWriteProfileToMemory: a buffer of %ld bytes is shorter "
                                                   "than the %lu bytes of the profile",
                                                   bufLen, size)
                                      .c_str(),
                                  "KvKaleidon", __LINE__);
                if (size > 0) std::memcpy(buf, bytes, size);
            }
            return 0;
        });
}

extern "C" long KvReadProfileFromMemory(void* profile, void* data, long len)
{
    if (profile == nullptr) return KvArgError("KvReadProfileFromMemory: no profile");
    if (data == nullptr) return KvArgError("KvReadProfileFromMemory: no data");
    if (len < 0) return KvArgError("KvReadProfileFromMemory: negative length");
    return KvCallFrame(
        [&]() -> long
        {
            if (const long r = KvRefuseHandleInput(data, "KvReadProfileFromMemory", "data",
                                                   len > 0 ? static_cast<size_t>(len) : 1))
                return r;
            KvICCProfile& target = ChangedProfile(profile, "KvReadProfileFromMemory");
            KvSmartPtr<KvBuffer> stream(new KvBuffer(data, static_cast<unsigned long>(len)), true);
            stream->Open(kKvAccessRead);
            KvICCProfile table;
            table.ReadStream(*stream, KvICCProfileBasic::kReadTable);
            RefuseNoTags(table, "KvReadProfileFromMemory");
            stream->SetPosition(0, kKvSeekFromStart);
            KvForgetCallerMntrID(&target);
            target.ReadStream(*stream, KvICCProfileBasic::kReadAll);
            return 0;
        });
}

namespace
{
// The option text of KvCheckProfile: data-base text, one "key = value" a line with a
// blank on each side of "=". A line the reader cannot take is 3 naming the call and the
// key; so is a key given twice, whose second row would go unread.
void ReadCheckOptions(KvDataBase& settings, const char* options)
{
    try
    {
        settings.ReadFromString(options);
    }
    catch (const KvError& e)
    {
        if (e.GetErr() != 19) throw;
        // The reader names the token it took as the key: 'Missing "=" after "<token>"'.
        const std::string what = e.GetMessage() != nullptr ? e.GetMessage() : "";
        const std::string lead = "Missing \"=\" after \"";
        if (what.rfind(lead, 0) != 0 || what.size() <= lead.size())
            throw KvError(3, ("KvCheckProfile: options: " + what).c_str(), "KvProfileFunctions",
                          __LINE__);
        const std::string token = what.substr(lead.size(), what.size() - lead.size() - 1);
        const std::string::size_type glued = token.find('=');
        if (glued != std::string::npos && glued > 0)
            throw KvError(3,
                          KvString::printf("KvCheckProfile: options: \"%s\": the key "
                                           "\"%s\" wants a blank on each side of \"=\" "
                                           "(\"%s = %s\")",
                                           KvEchoText(token.c_str()).c_str(),
                                           KvEchoText(token.substr(0, glued).c_str()).c_str(),
                                           KvEchoText(token.substr(0, glued).c_str()).c_str(),
                                           KvEchoText(token.substr(glued + 1).c_str()).c_str())
                              .c_str(),
                          "KvProfileFunctions", __LINE__);
        throw KvError(3,
                      KvString::printf("KvCheckProfile: options: the key \"%s\" is not "
                                       "followed by \" = \" and a value",
                                       KvEchoText(token.c_str()).c_str())
                          .c_str(),
                      "KvProfileFunctions", __LINE__);
    }
    for (int i = 1; i < settings.GetCount(); ++i)
        for (int j = 0; j < i; ++j)
            if (settings.GetIndexedName(i) == settings.GetIndexedName(j))
                throw KvError(3,
                              KvString::printf("KvCheckProfile: options: the key \"%s\" "
                                               "is given twice (one row per key)",
                                               KvEchoText(settings.GetIndexedName(i)).c_str())
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);
    // A key it does not take (a misspelt "Tets", a block) would be passed over, and the
    // default test run in its place.
    for (int i = 0; i < settings.GetCount(); ++i)
    {
        const KvString key = settings.GetIndexedName(i);
        if (settings.GetIndexedDB(i) == nullptr &&
            (key == "Test" || key == "Fix" || key == "Rendering"))
            continue;
        throw KvError(3,
                      KvString::printf("KvCheckProfile: options: the key \"%s\" is none it "
                                       "takes (\"Test\", \"Fix\", \"Rendering\")",
                                       KvEchoText(key).c_str())
                          .c_str(),
                      "KvProfileFunctions", __LINE__);
    }
}
} // namespace

extern "C" long KvCheckProfile(void* profile, const char* options, unsigned long* repaired,
                               KvFileSpec* report)
{
    if (profile == nullptr) return KvArgError("KvCheckProfile: no profile");
    return KvCallFrame(
        [&]() -> long
        {
            if (report != nullptr)
                KvCheckHandle(report, KvHandleKind::kFileSpec, "KvCheckProfile: the report");
            if (const long r = KvRefuseHandleOutput(repaired, "KvCheckProfile", "repaired",
                                                    sizeof(unsigned long)))
                return r;
            // A live profile handle before anything is read; a repair changes it.
            KvICCProfile& checked =
                HeldProfile(ChangedProfile(profile, "KvCheckProfile"), "KvCheckProfile");
            KvDataBase settings;
            if (options != nullptr) ReadCheckOptions(settings, options);
            const KvString name = settings.GetString("Test", "Standard");
            // "Fix" is a switch: "1" or "true" (any case) repairs, "0" or "false" does not;
            // any other text is refused, not read as "off".
            bool fix = true;
            if (settings.Exists("Fix"))
            {
                const KvString f = settings.GetString("Fix", "");
                if (f == "1" || f.cmpIgnoreCase("true") == 0)
                    fix = true;
                else if (f == "0" || f.cmpIgnoreCase("false") == 0)
                    fix = false;
                else
                    throw KvError(3,
                                  KvString::printf("KvCheckProfile: Fix: \"%s\" is neither "
                                                   "true (1) nor false (0)",
                                                   KvEchoText(f).c_str())
                                      .c_str(),
                                  "KvProfileFunctions", __LINE__);
            }
            // An intent the transforms know (0..3, or an engine rendering code up to 30,
            // with or without the flag 64): the tests of another would check a transform
            // that cannot be made and report no problem.
            const KvString intent = settings.GetString("Rendering", "");
            KvString why;
            if (!intent.isEmpty() && KvCheckOption("Rendering", intent, &why) != 0)
                throw KvError(3, ("KvCheckProfile: " + why).c_str(), "KvProfileFunctions",
                              __LINE__);
            const int rendering = settings.GetInt("Rendering", 0);

            int index = -1;
            for (int i = 0; i < KvICCProfileTest::GetTestCount(); ++i)
                if (KvICCProfileTest::GetTestName(i) == name) index = i;
            // A name of no test (names are compared exactly) would check nothing and
            // report success.
            if (index < 0)
                throw KvError(3,
                              KvString::printf("KvCheckProfile: Test: \"%s\" names no test "
                                               "of the suite",
                                               KvEchoText(name).c_str())
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);

            KvSmartPtr<KvICCProfileTest> test(new KvICCProfileTest(checked, false), true);
            test->SetRepair(fix);
            test->SetRendering(rendering);
            unsigned long code = 0;
            KvString stopped;
            try
            {
                test->TestProfile(index);
            }
            catch (const KvError& e)
            {
                code = e.GetErr();
                if (e.GetMessage() != nullptr) stopped = e.GetMessage();
            }

            KvTestResult results;
            test->GetResult(results);
            KvString text;
            for (int i = 0; i < results.GetCount(); ++i)
            {
                const KvString resultName = results.GetName(i);
                const KvString resultText = results.GetResultText(resultName);
                // A test that could not run on the profile says why.
                const KvString errorText = results.GetErrorText(resultName);
                const KvString shown = errorText.isEmpty()    ? resultText
                                       : resultText.isEmpty() ? errorText
                                                              : resultText + " (" + errorText + ")";
                if (resultText.find("REPAIRED", 0, false) >= 0 ||
                    (results.HasSuccess(resultName) && !results.GetSuccess(resultName)))
                    text += resultName + ": " + shown + "\n";
            }
            // A test that neither passed nor listed a failure judged nothing: it does not
            // apply to this profile (a link test on no device link, a transform test on
            // named colours, a comparison with a stored chart the profile does not hold).
            // "No problems found" would read as a passed test.
            KvString notApplied;
            // A profile without the tag the test reads (32) stops it the same way; a
            // named-colour profile holds no transform for any test but the standard run
            // and the conformance (each test records the missing table as its finding).
            const bool named = checked.GetDeviceClass() == 'nmcl' && index != 0 && index != 18;
            // The precision against the stored chart passes without a chart, judging nothing.
            const bool noChart = index == 4 && code == 0 && results.GetCount() == 0;
            if ((code == 0 && text.isEmpty() && !test->GetResult()) || code == 32 || named ||
                noChart)
            {
                KvString why = code == 32 ? stopped : KvString();
                if (named) why = "a named-colour profile holds colours, no transform to test";
                for (int i = 0; i < results.GetCount() && why.isEmpty(); ++i)
                    why = results.GetResultText(results.GetName(i));
                if (why.isEmpty())
                    why = index == 4 || index == 5
                              ? "it compares the profile with the chart stored in it, and it "
                                "holds none"
                          : index == 6 || index == 7 || index == 14 || index == 15 || index == 22
                              ? "it checks a device link against the profiles of its ends, "
                                "and this is no such link"
                              : "it has nothing to check on it";
                notApplied = KvString::printf(
                    "KvCheckProfile: Test \"%s\" does not apply "
                    "to this profile (device class '%s', colour "
                    "space '%s'): %s",
                    KvEchoText(name).c_str(), KvString().FromSig(checked.GetDeviceClass()).c_str(),
                    KvString().FromSig(checked.GetDCS()).c_str(), why.c_str());
                text = notApplied + "\n";
                code = 0;
            }
            if (code == 0 && text.isEmpty()) text = "No problems found.\n";
            if (report != nullptr) KvReplaceFile(*report, text);
            if (repaired != nullptr) *repaired = text.find("REPAIRED", 0, false) >= 0 ? 1 : 0;
            if (!notApplied.isEmpty())
                throw KvError(3, notApplied.c_str(), "KvProfileFunctions", __LINE__);
            return static_cast<long>(code);
        });
}

extern "C" long KvGetProfileOption(void* profile, const char* key, char* buf, long len)
{
    if (profile == nullptr) return KvArgError("KvGetProfileOption: no profile");
    return KvCallFrame(
        [&]() -> long
        {
            // The handle first; an empty key then names nothing and does nothing.
            KvICCProfile& live = Profile(profile, "KvGetProfileOption");
            if (const long r = KvRefuseHandleOutput(buf, "KvGetProfileOption", "buf",
                                                    len > 0 ? static_cast<size_t>(len) : 1))
                return r;
            KvICCProfile& held = HeldProfile(live, "KvGetProfileOption");
            if (key == nullptr || *key == 0) return 0;
            int index = 0;
            bool output = false;
            if (!ChannelKey(key, index, output)) return RefuseChannelKey("KvGetProfileOption", key);
            const KvVector value = KvGetColorant(held, index, output);
            const KvString name = KvGetColorantName(held, index, output, 0);
            if (name.isEmpty()) RefuseNoSuchColorant("KvGetProfileOption", key, output);
            KvString text;
            if (KvColorType::IsColorSpace(value.GetType()))
                text = name + "," + KvColorType::GetName(value.GetType()) + "," +
                       KvColor2KvString(value);
            if (buf == nullptr) return 0;
            if (text.length() >= len)
                throw KvError(6,
                              KvString::printf("KvGetProfileOption: %s: the text of %ld "
                                               "bytes and its end does not fit into %ld bytes",
                                               KvEchoText(key).c_str(),
                                               static_cast<long>(text.length()), len)
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);
            std::memset(buf, 0, static_cast<size_t>(len));
            std::memcpy(buf, text.c_str(), static_cast<size_t>(text.length()));
            return 0;
        });
}

extern "C" long KvSetProfileOption(void* profile, const char* key, const char* value)
{
    if (profile == nullptr) return KvArgError("KvSetProfileOption: no profile");
    return KvCallFrame(
        [&]() -> long
        {
            // The handle first; an empty key then names nothing and does nothing.
            KvICCProfile& target = ChangedProfile(profile, "KvSetProfileOption");
            if (key == nullptr || *key == 0) return 0;
            int index = 0;
            bool output = false;
            if (!ChannelKey(key, index, output)) return RefuseChannelKey("KvSetProfileOption", key);
            const KvString text(value != nullptr ? value : "");
            // Name, type and colour, each ended by ',' or ';': a type or colour needs a name
            // to belong to, and a field past the colour would be dropped unread.
            {
                std::vector<std::string> fields(1);
                for (const char* c = text.c_str(); *c != 0; ++c)
                    if (*c == ',' || *c == ';')
                        fields.emplace_back();
                    else if (*c != ' ' && *c != '\t')
                        fields.back() += *c;
                const bool named = !fields[0].empty();
                for (size_t i = 1; i < fields.size(); ++i)
                {
                    if (fields[i].empty()) continue;
                    if (named && i < 3) continue;
                    throw KvError(3,
                                  KvString::printf("KvSetProfileOption: %s: \"%s\" %s", key,
                                                   KvEchoText(text).c_str(),
                                                   named ? "has a field past the name, type and "
                                                           "colour of the colorant"
                                                         : "gives a type or colour but no "
                                                           "colorant name")
                                      .c_str(),
                                  "KvProfileFunctions", __LINE__);
                }
            }
            const KvString name = text.ReadWord(0, false, ",;");
            const KvString type = name.isEmpty() ? KvString() : text.ReadWord(1, false, ",;");
            const KvString values = type.isEmpty() ? KvString() : text.ReadWord(2, false, ",;");
            // An entry of the profile's colorant table: an index beyond the table names no
            // colorant and is refused. Without a table (on that side) an index beyond the
            // profile's channels is refused as KvGetProfileOption refuses it, and a name has
            // no entry to be stored in: refused rather than answered 0 with nothing changed.
            const int count = KvGetColorantCount(target, output);
            if (!name.isEmpty() && count >= 0 && (index < 0 || index >= count))
                throw KvError(3,
                              KvString::printf("KvSetProfileOption: %s: the profile has %d "
                                               "colorants",
                                               key, count)
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);
            if (count < 0 && KvGetColorantName(target, index, output, 0).isEmpty())
                RefuseNoSuchColorant("KvSetProfileOption", key, output);
            // The colorant's colour is a measurement of its solid: it passes the data gate
            // (a measured type, finite values within its range, L* within 0 to 100 and the
            // brighteners' margin) before anything of the entry changes.
            KvVector colour;
            if (!type.isEmpty() && !values.isEmpty())
            {
                // Exactly one number text per channel: a word ("junk"), a doubled sign
                // ("--5") or a value beyond the channels is no part of a colour.
                const unsigned long sig = type.ToSig();
                std::vector<double> numbers;
                const bool numeric = KvReadNumberWords(values, numbers);
                const bool fits = KvColorType::IsColorSpace(sig) &&
                                  static_cast<int>(numbers.size()) == KvColorType::GetDim(sig);
                if (numeric && fits)
                {
                    colour = KvVector(static_cast<int>(numbers.size()), sig);
                    for (size_t i = 0; i < numbers.size(); ++i)
                        colour[static_cast<int>(i)] = numbers[i];
                }
                if (!numeric || !fits)
                    throw KvError(3,
                                  KvString::printf("KvSetProfileOption: %s: \"%s\" is no "
                                                   "colour of the type \"%s\"",
                                                   key, KvEchoText(values).c_str(),
                                                   KvEchoText(type, 40).c_str())
                                      .c_str(),
                                  "KvProfileFunctions", __LINE__);
                KvMatrix m(colour.GetDim(), 1, sig);
                m.SetColVector(0, colour);
                const KvString set = KvString::printf("KvSetProfileOption: %s", key);
                KvCheckDataSet(m, KvDataRole::Measured, set.c_str());
                KvCheckInkColour(m, set.c_str());
            }
            if (count < 0 && !name.isEmpty())
                throw KvError(3,
                              KvString::printf("KvSetProfileOption: %s: the profile has no "
                                               "colorant table on its %s side to store "
                                               "\"%s\" in",
                                               key, output ? "output" : "data",
                                               KvEchoText(text).c_str())
                                  .c_str(),
                              "KvProfileFunctions", __LINE__);
            if (count < 0) return 0;
            if (!name.isEmpty()) KvSetColorantName(target, index, name, output);
            if (colour.GetDim() > 0) KvSetColorant(target, index, colour, output);
            // The table holds 31 bytes of a name and its zero: a longer name is cut (at a
            // character), and the caller learns of it by a warning.
            const long bytes = name.UTF8ToISO8859_1().ISO8859_1To7bit().length();
            if (bytes > kColorantNameBytes)
                KvError(76,
                        KvString::printf("KvSetProfileOption: %s: the colorant name of %ld "
                                         "bytes is cut to %ld (\"%s\")",
                                         key, bytes, kColorantNameBytes,
                                         KvGetColorantName(target, index, output, 0).c_str())
                            .c_str(),
                        "KvProfileFunctions", __LINE__, KvError::kNoBackTrace);
            return 0;
        });
}
