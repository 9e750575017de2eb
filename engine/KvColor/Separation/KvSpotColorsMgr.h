// Spot colours: the record of one extra ink with its measured colours per tone value
// (KvSpotColor, KvSpotColorMeasurement), and the process-wide cache of the device-to-PCS
// transforms of ICC profiles that the spot-colour optimizer and the spot-colour workflow
// share (KvSimpleTrafoCache).
#pragma once

#include "KvCore/KvObject.h"
#include "KvData/KvArray.h"
#include "KvMath/KvVector.h"

class KvTrafo;
class KvICCProfile;

// The measured colours of one ink under one measurement condition: one colour per tone
// value (percent), tone values ascending and each at most once. A colour may be of any
// type (CIE, spectral or device values).
class KvSpotColorMeasurement
{
public:
    // Index of the tone value; a new tone value is inserted in order with a placeholder
    // colour: a copy of the colour of the next larger tone value, of the last colour
    // when appended, or an empty vector in an empty set.
    int FindCreateToneValue(double tone);
    // Stores the colour at the index. With adjust, a spectrum stored there and a colour
    // that is not spectral: the stored spectrum is reshaped to the colour instead.
    void SetIndexedColor(int index, const KvVector& colour, bool adjust);
    // The colour of exactly that tone value; none: error 9 (NotFound).
    KvVector GetColorForToneValue(double tone) const;

    KvArray<double> fToneValues;
    KvArray<KvVector> fColors;
};

// One spot ink: name, measured colours per measurement condition, opacity (0
// overprinting .. 1 opaque), conversion state (4: the destination colour holds the
// device values to use), option (the conversion method), destination channels it may
// use, printing order, clip limit and destination device values as text. Held by value.
class KvSpotColor : public KvObject
{
    KV_DECLARE_CAST(KvSpotColor, KvObject)

    KvSpotColor();
    KvSpotColor(const KvSpotColor& other);
    KvSpotColor& operator=(const KvSpotColor& other);
    ~KvSpotColor() override;

    void SetName(const KvString& name) override { fSpotName = name; }
    KvString GetName() const override { return fSpotName; }

    // Every operation with a measurement index takes -1 for the current measurement set;
    // an index outside the sets or a set is error 7 (IndexError).
    void SetColorForToneValue(double tone, const KvVector& colour, bool adjust, int measurement);
    // The full tone (tone value 100); none: error 9.
    KvVector GetColor(int measurement) const;
    KvVector GetIndexedColor(int i, int measurement) const;
    double GetIndexedToneValue(int i, int measurement) const;
    int GetColorCount(int measurement) const;

    double GetOpacity() const { return fOpacity; }
    void SetOpacity(double opacity) { fOpacity = opacity; }
    int GetConversion() const { return fConversion; }
    void SetConversion(int conversion) { fConversion = conversion; }
    int GetOption() const { return fOption; }
    void SetOption(int option) { fOption = option; }
    int GetPrintingOrder() const { return fPrintingOrder; }
    long GetActiveChannels() const { return fActiveChannels; }
    double GetClipLimit() const { return fClipLimit; }
    // Setters the engine's own callers do not use; tests and the C interface do.
    void SetPrintingOrder(int order) { fPrintingOrder = order; }
    void SetActiveChannels(long mask) { fActiveChannels = mask; }
    void SetClipLimit(double limit) { fClipLimit = limit; }

    // The destination device values as text: each value "%.1f " then the type's name.
    void SetDstColor(const KvVector& colour);
    // The values read back with the type named in the text; empty text: empty vector.
    KvVector GetDstColor() const;
    const KvString& GetDstColorText() const { return fDstColor; }

    int GetCurrentMeasurement() const { return fCurrentMeasurement; }
    void SetCurrentMeasurement(int index) { fCurrentMeasurement = index; }
    int GetMeasurementCount() const { return fMeasurements.GetCount(); }

private:
    const KvSpotColorMeasurement& Set(int measurement) const;
    KvSpotColorMeasurement& Set(int measurement);

    KvString fSpotName;
    KvArray<KvSpotColorMeasurement> fMeasurements;
    double fOpacity = 0.0;
    int fConversion = 1;
    int fOption = 0;
    long fActiveChannels = -1;
    int fPrintingOrder = -1;
    double fClipLimit = -1.0;
    KvString fDstColor;
    int fCurrentMeasurement = 0;
};

// Process-wide cache of device-to-PCS transforms of profiles. An entry is keyed by the
// profile's identity (its profile ID, or the MD5 of its bytes when it has none), never
// by its description, plus rendering intent, grid and destination type. It holds at
// most kMaxEntries transforms; beyond that the least recently used entry is dropped.
// GetDCS2PCSTrafo runs under the cache's recursive mutex; the singleton is made on
// first use (thread-safe) and lives to the end of the process.
class KvSimpleTrafoCache
{
public:
    enum
    {
        kMaxEntries = 32
    };

    static KvSimpleTrafoCache* Instance();

    // The profile's device-to-PCS transform for the intent, converted to dstType when
    // that is not 0, and baked into a 16-bit link with the grid (0: the table's grid)
    // unless grid is -3. The caller receives its own reference.
    KvTrafo* GetDCS2PCSTrafo(KvICCProfile* profile, int intent, int grid, unsigned long dstType);

    // The three-key store (callers hold the mutex). InternalGetTrafo returns a new
    // reference, error 9 when absent; InternalSetTrafo stores (the cache adds its
    // reference; adopt releases the caller's).
    bool InternalTrafoExists(const KvString& key1, const KvString& key2, const KvString& key3);
    KvTrafo* InternalGetTrafo(const KvString& key1, const KvString& key2, const KvString& key3);
    void InternalSetTrafo(const KvString& key1, const KvString& key2, const KvString& key3,
                          KvTrafo* trafo, bool adopt);

    int GetCount() const;
    // Drops every entry (tests).
    void Clear();
    // "id:" and the hex profile ID, or "md5:" and the hex MD5 of the profile's bytes.
    static KvString ProfileIdentity(const KvICCProfile& profile);

private:
    KvSimpleTrafoCache();
    ~KvSimpleTrafoCache() = default;
    KvSimpleTrafoCache(const KvSimpleTrafoCache&) = delete;
    KvSimpleTrafoCache& operator=(const KvSimpleTrafoCache&) = delete;

    struct Entry
    {
        KvString key;
        KvTrafo* trafo = nullptr;
        unsigned long long lastUse = 0;
    };
    int FindEntry(const KvString& key) const;

    void* fMutex = nullptr;
    KvArray<Entry> fEntries;
    unsigned long long fUseClock = 0;
};
