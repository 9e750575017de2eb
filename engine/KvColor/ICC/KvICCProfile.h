#pragma once

#include "KvColor/ICC/KvICCTag.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvTrafo.h"

class KvStream;
class KvXStream;
class KvVector;
class KvTrafoList;
class KvProgress;
class KvCurveLinearization;
class KvColorLinearization;
class KvRGBXYZMatrixTrafo;
class KvGrayTRCTrafo;

// The ICC date field: year, month, day, hours, minutes, seconds.
struct icDateTimeNumber
{
    unsigned short year, month, day, hours, minutes, seconds;
};

// The 128-byte profile header, field for field as in the file. In memory the numbers
// are held in host order; the profile ID and the reserved bytes are byte arrays that
// are never reordered.
struct icHeader
{
    unsigned int size;
    unsigned int cmmId;
    unsigned int version;
    unsigned int deviceClass;
    unsigned int colorSpace;
    unsigned int pcs;
    icDateTimeNumber date;
    unsigned int magic;
    unsigned int platform;
    unsigned int flags;
    unsigned int manufacturer;
    unsigned int model;
    unsigned int attributes[2];
    unsigned int renderingIntent;
    int illuminant[3];
    unsigned int creator;
    unsigned char profileID[16];
    unsigned char reserved[28];
};
static_assert(sizeof(icHeader) == 128, "the ICC header is 128 bytes");

// One ICC profile in memory: the header, the tags in list order (the profile holds one
// reference on each) and a free text naming where the profile came from.
class KvICCProfileBasic : public KvObject
{
    KV_DECLARE_CAST(KvICCProfileBasic, KvObject)

    // How much ReadStream reads: the header only; also the tag table and each
    // element's type (tags without data); everything.
    enum ICCReadOptions
    {
        kReadHeader = 0,
        kReadTable = 1,
        kReadAll = 2,
    };

    // Version field values the engine writes.
    enum
    {
        kVersion2 = 0x02400000,
        kVersion4 = 0x04200000,
        kMaxTags = 1000,
    };

    KvICCProfileBasic();
    // Copies header and data source; shares the other profile's tags.
    KvICCProfileBasic(const KvICCProfileBasic& other);
    KvICCProfileBasic& operator=(const KvICCProfileBasic& other);
    ~KvICCProfileBasic() override;

    KvString GetName() const override;

    virtual icHeader& Header() { return fHeader; }
    const icHeader& Header() const { return fHeader; }
    // A null tag is ignored. Any tag of the same signature is removed first; the tag
    // goes to the end of the list. adopt: the profile takes over the caller's
    // reference, else it takes one of its own.
    virtual void AddTag(KvICCTag* tag, bool adopt);
    // The first tag with the signature, or null; with check, a first tag whose type
    // is not accepted for its signature yields null.
    virtual KvICCTag* GetTag(icTagSignature sig, bool check) const;
    virtual int GetTagCount() const;
    // Error 7 outside the list.
    virtual KvICCTag* GetIndexedTag(int i) const;
    virtual KvString GetText(unsigned long sig) const;
    virtual void SetText(unsigned long sig, const KvString& text);
    virtual void DeleteAllTags();
    virtual void DeleteTag(icTagSignature sig);
    // remove true takes the listed signatures out; false keeps only them.
    virtual void FilterTags(const KvArray<icTagSignature>& sigs, bool remove);
    // Reads one profile starting at the stream's position. A stream too short for
    // the header, a signature other than 'acsp', more than 1000 tags, or a table
    // entry that reaches outside the profile or the stream: error 19 (FormatErr).
    virtual void ReadStream(KvStream& stream, ICCReadOptions options);
    // Format flags: 2 version 2, 4 version 4 (2 wins), neither keeps the version.
    // sort without updateOffsets: error 1.
    virtual void WriteStream(KvStream& stream, int format, bool sort, bool updateOffsets);
    virtual void ReadFile(const KvFileSpec& fileSpec, ICCReadOptions options);
    // Writes the profile, with its ID computed for version 4, into a new file that
    // replaces the old one only when complete. Every error reaches the caller.
    virtual void WriteFile(const KvFileSpec& fileSpec, int format, bool sort, bool updateOffsets);
    virtual void SetFormat(int format);
    virtual KvString GetDataSource() const { return fDataSource; }
    virtual void SetDataSource(const KvString& text) { fDataSource = text; }
    virtual void GetProfileID(unsigned char out[16]) const;
    virtual void SetProfileID(const unsigned char id[16]);
    // The header as text, one labelled line per field.
    virtual void Dump(KvXStream& out);
    // Sets the header fields whose lines the text holds.
    virtual void Parse(const KvString& text);
    virtual KvString GetInfo();
    // Packs the elements one after the other behind the tag table.
    virtual void UpdateTagOffsets();
    // Puts the tags into the engine's write order.
    virtual void SortTags();
    virtual void ReadTagData(KvICCTag* tag, KvStream& stream);
    virtual void WriteTagData(KvICCTag* tag, KvStream& stream);

    unsigned long GetDeviceClass() const { return fHeader.deviceClass; }
    unsigned long GetDCS() const { return fHeader.colorSpace; }
    unsigned long GetPCS() const { return fHeader.pcs; }
    void SetRendering(int code);

    static icHeader* Swap_icHeader(icHeader* header);
    // MD5 of the stream from position 0 to its end: id with the flags, the rendering
    // intent and the ID zeroed (the ICC profile ID), md5 the plain digest. Either may
    // be null.
    static void CalcProfileIDFromStream(KvStream* stream, unsigned char* id, unsigned char* md5);
    static void CalcProfileIDFromFileSpec(const KvFileSpec& fileSpec, unsigned char* id,
                                          unsigned char* md5);
    static void UpdateProfileID(const KvFileSpec& fileSpec);
    // The rank of a signature in the write order (unlisted signatures last).
    static int TagRank(icTagSignature sig);

private:
    // Part of the switch to version 4: a display profile's 'wtpt' becomes D50 and its
    // own white goes to 'chad' (added when missing).
    void DisplayWhiteToVersion4();

    icHeader fHeader;
    KvArray<KvICCTag*> fTags;
    KvString fDataSource;
    // Set by a read that stopped before the tag data (read options 0 and 1): such a
    // profile serves to inspect header and table and is refused by the writer.
    bool fTagDataMissing = false;
};

// The profile with the builders of its simple tags.
class KvICCProfile : public KvICCProfileBasic
{
    KV_DECLARE_CAST(KvICCProfile, KvICCProfileBasic)

    KvICCProfile() = default;
    KvICCProfile(const KvICCProfile& other) = default;
    KvICCProfile& operator=(const KvICCProfile& other) = default;

    // A tag of the signature of an unaccepted type is replaced by a text tag.
    void SetText(unsigned long sig, const KvString& text) override;
    virtual void AddTextTag(icTagSignature sig, const KvString& text);
    // 'mluc' tags; language 0 is 'enUS'. Written as version 2 they become 'desc' and
    // 'text' tags.
    virtual void AddDescriptionTag(const KvString& text, unsigned long language);
    virtual void AddCopyrightTag(const KvString& text, unsigned long language);
    // The colour in XYZ on the 0..100 scale, stored on the ICC unit scale.
    virtual void AddColorantTag(icTagSignature sig, const KvVector& colour);
    // One value is a gamma, several are samples of 0..1.
    virtual void AddCurveTag(icTagSignature sig, const KvVector& curve);
    // The whole file in a 'data' tag.
    virtual void AddDataTag(icTagSignature sig, const KvFileSpec& fileSpec);
    virtual KvString GetDescription() const;

    // --- White, black, colorants and TRCs (KvICCProfilePoints.cpp) ---------------------
    // XYZ on the 0..100 scale. Nothing here changes the profile; every transform is new
    // and the caller's.
    virtual void GetColorants(KvVector& red, KvVector& green, KvVector& blue) const;
    // 'bkpt' x 100; without it the black of the profile's own transforms (compute) or 0.
    virtual KvVector GetBlackPoint(bool compute) const;
    // 'wtpt' x 100 (D50 without one); displayD50: a 'mntr' profile answers D50.
    virtual KvVector GetWhitePoint(bool displayD50) const;
    // 'lumi' (cd/m2) as it is, or the media white scaled to the luminance.
    virtual KvVector GetAbsWhitePoint() const;
    // Black points through the profile's own transforms (black-point detection).
    virtual KvVector CalcPCSBlackPoint(int intentToDevice, int intentToPCS) const;
    virtual KvVector CalcSrcBlackPointBPC(int intent, KvVector* deviceBlack, bool zeroAB) const;
    virtual KvVector CalcDstBlackPointBPC(int intent, KvVector* deviceBlack, bool zeroAB) const;
    // The device black of the intent; totalInk, when given, its total ink in percent.
    virtual KvVector CalcDCSBlackPoint(int intent, double* totalInk) const;
    // The earlier detections, chosen by the setting "UseOldBPC" (KvICCBlackPoint.cpp).
    virtual KvVector CalcSrcBlackPointBPCOld(int intent, KvVector* deviceBlack) const;
    virtual KvVector CalcDstBlackPointBPCOld(int intent, KvVector* deviceBlack) const;
    virtual KvColorLinearization* NewGrayTRCTrafo() const;
    virtual KvGrayTRCTrafo* NewGrayPCSTrafo(bool toPCS) const;
    virtual KvTrafoList* NewColorantsRGBToXYZ(int intent) const;
    virtual KvTrafoList* NewColorantsXYZToRGB(int intent) const;

    // --- Transforms per rendering intent (KvICCProfileTrafos.cpp) ----------------------
    // Intent codes: 0 perceptual, 1 relative, 2 saturation, 3 and 19 absolute, 20 the
    // header's intent, others rendering variants; bit 0x40 adds out-of-gamut marking to
    // PCS-to-DCS. grid -3 with usedGrid null: the tag chain itself; otherwise the chain
    // baked into a 16-bit link (Lab on its CIE side), its grid capped at the tag's grid.
    virtual KvTrafoList* NewLutTrafo(icTagSignature sig) const;
    virtual int GetTagGridSize(icTagSignature sig) const;
    virtual icTagSignature GetDCS2PCSTag(int intent) const;
    virtual icTagSignature GetPCS2DCSTag(int intent) const;
    virtual KvTrafo* NewDCS2PCSTrafo(int intent, int grid, int* usedGrid) const;
    virtual KvTrafo* NewPCS2DCSTrafo(int intent, int grid, int* usedGrid) const;
    // A device model fitted to the measurements stored in the profile (kind 1 the fast
    // ink model, else the forward model), or the tag chain when it has none or the fit
    // fails. A cancel from progress passes through. (KvICCProfileDataTrafo.cpp)
    virtual KvTrafo* NewDCS2PCSDataTrafo(int intent, int kind, KvProgress* progress) const;
    virtual void InitColorantsTrafo(KvRGBXYZMatrixTrafo& model, int intent) const;
    virtual void InitRGBTRCTrafo(KvColorLinearization& lin) const;
    virtual void InitGrayTRCTrafo(KvColorLinearization& lin) const;
    // A 'curv' or 'para' tag as a curve on 0..1; no such tag: error 32.
    virtual void InitCurveLinearizationFromTag(KvCurveLinearization& curve,
                                               unsigned long sig) const;
    // The routes: tag chains (or matrix/TRC and gray models), never links.
    virtual KvTrafo* NewDCS2PCSPercTrafo(int code) const;
    virtual KvTrafo* NewPCS2DCSPercTrafo(int code) const;
    virtual KvTrafo* NewDCS2PCSRelTrafo(int code) const;
    virtual KvTrafo* NewPCS2DCSRelTrafo(int code) const;
    virtual KvTrafo* NewDCS2PCSSatTrafo(int code) const;
    virtual KvTrafo* NewPCS2DCSSatTrafo(int code) const;
    virtual KvTrafo* NewDCS2PCSAbsTrafo(int code) const;
    virtual KvTrafo* NewPCS2DCSAbsTrafo(int code) const;
    virtual KvTrafo* NewDCS2PCSOtherTrafo(int code) const;
    virtual KvTrafo* NewPCS2DCSOtherTrafo(int code) const;
};

// A profile file and the profile read from it, read when first needed.
class KvICCProfileRec
{
public:
    KvICCProfileRec() = default;
    bool Valid() const;
    void SetSpec(const KvFileSpec& fileSpec);
    KvFileSpec GetSpec() const { return fSpec; }
    void SetProfile(KvICCProfile* profile, bool adopt) { fProfile.Set(profile, adopt); }
    KvICCProfile* GetProfile() const { return fProfile.Get(); }
    // Reads the file on the first call; returns the profile with a new reference for
    // the caller.
    KvICCProfile* NewProfile();

private:
    KvFileSpec fSpec;
    KvSmartPtr<KvICCProfile> fProfile;
};

// The trivial transform LUT tags are filled with: the input resized to the
// destination dimension (leading values kept, added values 0).
class KvDefaultLutTrafo : public KvTrafo
{
public:
    KvDefaultLutTrafo(int srcDim, int dstDim) : fSrcDim(srcDim), fDstDim(dstDim) {}
    int GetSrcDim() const override { return fSrcDim; }
    int GetDstDim(int) const override { return fDstDim; }
    KvVector Transform(const KvVector& in) override;

private:
    int fSrcDim;
    int fDstDim;
};
