/*
 * Keeps the measured colours of a spot ink per tone value and shares device-to-PCS transforms
 * between users in one process. Colours are written in two steps: the tone value is found or
 * inserted, then the colour at that index is replaced or its spectrum reshaped, so tone values and
 * colours stay parallel arrays. The transform cache identifies a profile by its content, builds a
 * missing transform, optionally bakes it, stores it and hands out a counted reference. One mutex
 * covers lookup, building and storing, and a use counter decides which entry leaves when the cache
 * is full.
 */
#include "KvColor/Separation/KvSpotColorsMgr.h"

#include <md5.h>

#include <cstring>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTag.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvCore/KvError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvLinkGenericTrafo.h"
#include "KvMath/KvTrafoList.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvMutex.h"
#include "KvSystem/KvSpinLock.h"

// --- KvSpotColorMeasurement ----------------------------------------------------------------

int KvSpotColorMeasurement::FindCreateToneValue(double tone)
{
    // With tones 0, 50 and 100, asking for 75 stops at index 2, copies the colour of 100 there and
    // returns 2, giving 0, 50, 75, 100. Equality is exact, so 50.0001 becomes a tone value of its
    // own.
    const int n = fToneValues.GetCount();
    int at = n;
    for (int i = 0; i < n; ++i)
    {
        if (fToneValues[i] == tone) return i;
        if (fToneValues[i] > tone)
        {
            at = i;
            break;
        }
    }
    // The placeholder matters to SetIndexedColor: with adjust it reshapes whatever is stored, so a
    // new tone value starts from its neighbour's spectrum rather than from nothing.
    KvVector placeholder;
    if (at < fColors.GetCount())
        placeholder = fColors[at];
    else if (fColors.GetCount() > 0)
        placeholder = fColors.Back();
    // Both arrays take the insertion at the same index; a tone value without its colour would
    // shift every later pair.
    fToneValues.Insert(at, tone);
    fColors.Insert(at, placeholder);
    return at;
}

void KvSpotColorMeasurement::SetIndexedColor(int index, const KvVector& colour, bool adjust)
{
    KvVector& stored = fColors[index];
    if (adjust && KvColorType::IsSpectralSpace(stored.GetType()) &&
        !KvColorType::IsSpectralSpace(colour.GetType()))
    {
        // The stored type is remembered because the reshaping works on the emission form, and the
        // result has to go back to the type the set held before.
        const unsigned long storedType = stored.GetType();
        const KvVector emission = KvColorConversion('emis', stored);
        const KvVector adapted =
            KvAdjustSpectrum(emission, KvColorConversion('Lab ', colour));
        stored = KvColorConversion(storedType, adapted);
        return;
    }
    stored = colour;
}

KvVector KvSpotColorMeasurement::GetColorForToneValue(double tone) const
{
    // No interpolation between tone values: a tone that was not stored is an error, not an
    // estimate.
    for (int i = 0; i < fToneValues.GetCount(); ++i)
        if (fToneValues[i] == tone) return fColors[i];
    throw KvError(9, nullptr, __FILE__, __LINE__);
}

// --- KvSpotColor ---------------------------------------------------------------------------

KvSpotColor::KvSpotColor() { fMeasurements.AddBack(KvSpotColorMeasurement()); }

KvSpotColor::KvSpotColor(const KvSpotColor& other) = default;

KvSpotColor& KvSpotColor::operator=(const KvSpotColor& other) = default;

KvSpotColor::~KvSpotColor() = default;

const KvSpotColorMeasurement& KvSpotColor::Set(int measurement) const
{
    // Any negative index selects the current set, not just -1.
    return fMeasurements[measurement < 0 ? fCurrentMeasurement : measurement];
}

KvSpotColorMeasurement& KvSpotColor::Set(int measurement)
{
    return fMeasurements[measurement < 0 ? fCurrentMeasurement : measurement];
}

void KvSpotColor::SetColorForToneValue(double tone, const KvVector& colour, bool adjust,
                                       int measurement)
{
    KvSpotColorMeasurement& set = Set(measurement);
    // The index is valid only until the next insertion, so it is used at once.
    const int index = set.FindCreateToneValue(tone);
    set.SetIndexedColor(index, colour, adjust);
}

KvVector KvSpotColor::GetColor(int measurement) const
{
    return Set(measurement).GetColorForToneValue(100.0);
}

KvVector KvSpotColor::GetIndexedColor(int i, int measurement) const
{
    return Set(measurement).fColors[i];
}

double KvSpotColor::GetIndexedToneValue(int i, int measurement) const
{
    return Set(measurement).fToneValues[i];
}

int KvSpotColor::GetColorCount(int measurement) const
{
    return Set(measurement).fToneValues.GetCount();
}

void KvSpotColor::SetDstColor(const KvVector& colour)
{
    // The text keeps one decimal, so a value of 33.333 is read back by GetDstColor as 33.3.
    fDstColor = KvColor2KvString(colour, "%.1f ", 1);
}

KvVector KvSpotColor::GetDstColor() const
{
    if (fDstColor.isEmpty()) return KvVector();
    return KvString2KvColor('DCS ', fDstColor, true);
}

// --- KvSimpleTrafoCache --------------------------------------------------------------------

KvSimpleTrafoCache::KvSimpleTrafoCache() : fMutex(KvNewMutex())
{
    // One cache per process (Instance), its mutex known to fork().
    KvRegisterForkMutexHandle(fMutex, kKvForkRankTrafoCache);
}

KvSimpleTrafoCache* KvSimpleTrafoCache::Instance()
{
    // Made once, also when the first calls race; under a build lock, which a child forked
    // while another thread was making it does not wait for.
    static KvSimpleTrafoCache* published = nullptr;
    static int lockCounter = 0;
    // The lambda can reach the private constructor because it stands inside a member function. The
    // object is not deleted here, so the pointer stays valid for later callers.
    return &KvBuildOnce(published, lockCounter, [] { return new KvSimpleTrafoCache(); });
}

namespace
{
// Built before every fork: its mutex is then registered before the fork claims the locks
// it takes (one registered while a fork is prepared would stay held in the child).
const bool kTrafoCacheBeforeFork = KvRegisterForkStatic([] { (void)KvSimpleTrafoCache::Instance(); });
} // namespace

namespace
{
KvString Hex(const unsigned char* bytes, int n)
{
    static const char digits[] = "0123456789abcdef";
    // Room for 16 bytes as two digits each plus the final zero, so n must not exceed 16.
    char text[2 * 16 + 1];
    for (int i = 0; i < n; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[2 * n] = 0;
    return KvString(text);
}

KvString CacheKey(const KvString& key1, const KvString& key2, const KvString& key3)
{
    // The unit separator cannot occur in the keys the cache is given.
    KvString key = key1;
    // Without a separator the keys "1", "23" and "12", "3" would run together into the same text.
    key += "\x1f";
    key += key2;
    key += "\x1f";
    key += key3;
    return key;
}
} // namespace

KvString KvSimpleTrafoCache::ProfileIdentity(const KvICCProfile& profile)
{
    unsigned char id[16];
    profile.GetProfileID(id);
    bool hasID = false;
    // An ID of nothing but zero bytes counts as absent, otherwise all profiles without an ID would
    // share one cache entry.
    for (unsigned char byte : id)
        hasID = hasID || byte != 0;
    if (hasID) return KvString("id:") + Hex(id, 16);

    // No profile ID: the MD5 of the header and of every tag's signature and data.
    MD5_CTX context;
    MD5Init(&context);
    const icHeader& header = profile.Header();
    // These four fields are hashed in the machine's own byte order, while tag data is requested as
    // big-endian.
    const unsigned int fields[] = {header.version, header.deviceClass, header.colorSpace,
                                   header.pcs};
    MD5Update(&context, reinterpret_cast<const unsigned char*>(fields), sizeof(fields));
    const int count = profile.GetTagCount();
    for (int i = 0; i < count; ++i)
    {
        KvICCTag* tag = profile.GetIndexedTag(i);
        const unsigned int sig = static_cast<unsigned int>(tag->GetSignature());
        MD5Update(&context, reinterpret_cast<const unsigned char*>(&sig), sizeof(sig));
        unsigned long size = 0;
        const unsigned char* data = tag->GetData(size, kBigEndian);
        // A tag without data still contributes its signature, hashed just before.
        if (data != nullptr && size > 0) MD5Update(&context, data, size);
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    return KvString("md5:") + Hex(digest, 16);
}

int KvSimpleTrafoCache::FindEntry(const KvString& key) const
{
    for (int i = 0; i < fEntries.GetCount(); ++i)
        if (fEntries[i].key == key) return i;
    return -1;
}

bool KvSimpleTrafoCache::InternalTrafoExists(const KvString& key1, const KvString& key2,
                                             const KvString& key3)
{
    return FindEntry(CacheKey(key1, key2, key3)) >= 0;
}

KvTrafo* KvSimpleTrafoCache::InternalGetTrafo(const KvString& key1, const KvString& key2,
                                              const KvString& key3)
{
    const int i = FindEntry(CacheKey(key1, key2, key3));
    if (i < 0) throw KvError(9, nullptr, __FILE__, __LINE__);
    Entry& entry = fEntries[i];
    entry.lastUse = ++fUseClock;
    // The caller's own reference keeps the transform alive even if its entry is later replaced or
    // dropped.
    entry.trafo->NewRef();
    return entry.trafo;
}

void KvSimpleTrafoCache::InternalSetTrafo(const KvString& key1, const KvString& key2,
                                          const KvString& key3, KvTrafo* trafo, bool adopt)
{
    const KvString key = CacheKey(key1, key2, key3);
    if (trafo == nullptr) return;
    // The cache's reference is taken before any is released: with adopt the caller's may be the
    // last one, and on replacement the old entry may hold this same object.
    trafo->NewRef();
    if (adopt) trafo->Delete();
    const int i = FindEntry(key);
    if (i >= 0)
    {
        fEntries[i].trafo->Delete();
        fEntries[i].trafo = trafo;
        fEntries[i].lastUse = ++fUseClock;
        return;
    }
    // With use counts 5, 3 and 9 the entry at index 1 goes. Replacing an existing key returned
    // earlier and so evicts nothing.
    if (fEntries.GetCount() >= kMaxEntries)
    {
        int oldest = 0;
        for (int k = 1; k < fEntries.GetCount(); ++k)
            if (fEntries[k].lastUse < fEntries[oldest].lastUse) oldest = k;
        // Entries hold plain pointers, so the reference is released by hand before the entry is
        // removed.
        fEntries[oldest].trafo->Delete();
        fEntries.Remove(oldest);
    }
    Entry entry;
    entry.key = key;
    entry.trafo = trafo;
    entry.lastUse = ++fUseClock;
    fEntries.AddBack(entry);
}

int KvSimpleTrafoCache::GetCount() const { return fEntries.GetCount(); }

void KvSimpleTrafoCache::Clear()
{
    KvAutoMutex lock(fMutex);
    for (int i = 0; i < fEntries.GetCount(); ++i)
        fEntries[i].trafo->Delete();
    fEntries.Clear();
}

KvTrafo* KvSimpleTrafoCache::GetDCS2PCSTrafo(KvICCProfile* profile, int intent, int grid,
                                             unsigned long dstType)
{
    if (profile == nullptr) throw KvError(3, nullptr, __FILE__, __LINE__);
    // Held while building too, so two threads wanting the same transform build it once; requests
    // for other transforms wait meanwhile.
    KvAutoMutex lock(fMutex);
    const KvString key1("DCS2PCS");
    const KvString key2 = ProfileIdentity(*profile);
    // The requested grid goes into the key as given, so 0 and an explicit grid equal to the
    // table's size make separate entries.
    const KvString key3 = KvString::printf("%d,%d,%d", intent, grid, static_cast<int>(dstType));
    if (!InternalTrafoExists(key1, key2, key3))
    {
        // The unbaked transform, and the grid of the profile's table for a link of the
        // table's own size.
        KvSmartPtr<KvTrafo> trafo(profile->NewDCS2PCSTrafo(intent, -3, nullptr), true);
        int tableGrid = 0;
        if (grid == 0)
        {
            tableGrid = profile->GetTagGridSize(profile->GetDCS2PCSTag(intent));
            // A grid needs at least two points per axis; a smaller answer falls back to 0 as the
            // size passed to Build.
            if (tableGrid < 2) tableGrid = 0;
        }
        if (trafo.Get() == nullptr) throw KvError(35, nullptr, __FILE__, __LINE__);
        const unsigned long trafoDst = trafo->GetDstType(trafo->GetSrcType());
        if (dstType != 0 && dstType != trafoDst)
        {
            KvTrafoList* list = new KvTrafoList();
            // Not adopted: the list must hold its own reference, because trafo gives up its one
            // when it is set to the list below.
            list->AddBack(trafo.Get(), false);
            list->AddBack(new KvDefaultColorTrafo(trafoDst, dstType), true);
            trafo.Set(list, true);
        }
        // Transforms with more than 16 source channels stay unbaked whatever grid was asked for,
        // as a table grows exponentially with the channel count.
        if (grid != -3 && trafo->GetSrcDim() <= 16)
        {
            KvLinkGenericTrafo* link = new KvLinkGenericTrafo();
            KvSmartPtr<KvTrafo> holder(link, true);
            link->Build(trafo.Get(), grid == 0 ? tableGrid : grid, 1, nullptr);
            trafo = holder;
        }
        InternalSetTrafo(key1, key2, key3, trafo.Get(), false);
    }
    // Fetching through the store, also right after building, gives the caller a separate reference
    // and renews the entry's use count.
    return InternalGetTrafo(key1, key2, key3);
}
