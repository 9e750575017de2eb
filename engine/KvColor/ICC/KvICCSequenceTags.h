#pragma once

#include <vector>

#include "KvColor/ICC/KvICCTag.h"

class KvColorChart;
#include "KvData/KvSmartPtr.h"

class KvVector;
class KvICCMLUCTag;
class KvICCProfile;

// Type 'pseq': the profile sequence description of a device link. Its writer sets
// the records; the class converts only the leading record count.
class KvICCSequenceDescTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCSequenceDescTag, KvICCTag)

    explicit KvICCSequenceDescTag(icTagSignature sig = 'pseq');
    void SwapData() override;
};

// Type 'psid': profile IDs and descriptions of the profiles a link was made from.
// The records and the data buffer describe the same content: Update rebuilds the
// records from the data, Commit the data from the records.
class KvICCSequenceIdentifierTag : public KvICCTag
{
    KV_DECLARE_CAST(KvICCSequenceIdentifierTag, KvICCTag)

    explicit KvICCSequenceIdentifierTag(icTagSignature sig = 'psid');
    ~KvICCSequenceIdentifierTag() override;

    int GetProfileCount() const { return static_cast<int>(fRecords.size()); }
    // Index 0 .. count - 1, else error 7 (IndexError).
    void GetProfileID(int i, unsigned char out[16]) const;
    // The record keeps its reference; none is added.
    KvICCMLUCTag* GetProfileDesc(int i) const;
    void AddProfile(KvICCProfile* profile);
    void AddProfileByDescription(const KvString& text);
    void Init();

    void SetData(const void* data, unsigned long size, eEndian order) override;
    void SwapData() override;
    void Read(KvStream& stream) override;
    void Dump(KvXStream& out) override;
    // Records from the data. A position table or record outside the data: error 31.
    virtual void Update();
    // Data from the records.
    virtual void Commit();

private:
    struct Record
    {
        unsigned char id[16];
        KvSmartPtr<KvICCMLUCTag> desc;
    };
    // Checks the record count and position table against the data size (in the
    // data's current order) and returns the count.
    unsigned long CheckedCount(bool hostOrder);

    std::vector<Record> fRecords;
};

// Type 'clrt' under 'clrt' and 'clot': names and PCS values of the colorants.
class KvColorantTableTag : public KvICCTag
{
    KV_DECLARE_CAST(KvColorantTableTag, KvICCTag)

    explicit KvColorantTableTag(icTagSignature sig = 'clrt');
    int GetColorantCount();
    void SetColorantCount(int n);
    // Index outside 0 .. count - 1: error 7; a count the data cannot hold: error 31.
    KvString GetColorantName(int i);
    void SetColorantName(int i, const KvString& name);
    void SetColorantValue(int i, const KvVector& value);
    KvVector GetColorantValue(int i, unsigned long type);

    void SwapData() override;
    void Dump(KvXStream& out) override;
    KvString GetInfo() override;

private:
    unsigned char* Colorant(int i);
};

// Type 'ncl2': the colours of a named-colour profile. The device and PCS colour
// types come from the profile header, not from the element.
class KvNamedColor2TypeTag : public KvICCTag
{
    KV_DECLARE_CAST(KvNamedColor2TypeTag, KvICCTag)

    explicit KvNamedColor2TypeTag(icTagSignature sig = 'ncl2');
    // Error 3 when the PCS type held now does not have 3 channels.
    void SetTypes(unsigned long device, unsigned long pcs);
    unsigned long GetDeviceType() const { return fDeviceType; }
    unsigned long GetPCSType() const { return fPCSType; }
    // Colours the data holds (at most the count it names).
    unsigned long GetColorCount();
    // The colours of the data into the chart: names as SAMPLE_NAME, PCS values and (when
    // there are device coordinates) device values as matrices. Data shorter than the head
    // leaves the chart unchanged. A count beyond the colours the data holds is error 19;
    // device coordinates of another number than the device type's channels are error 10.
    void GetColors(KvColorChart& chart);
    // Replaces the data with the chart's colours (device matrix of the device type, PCS
    // values from the chart's CIE matrix or converted from the device values).
    void SetColors(const KvColorChart& chart);

    void SwapData() override;
    // The colours as chart text; Parse reads such a text back through SetColors.
    void Dump(KvXStream& out) override;
    void Parse(const KvString& text) override;

private:
    unsigned long fDeviceType;
    unsigned long fPCSType;
};
