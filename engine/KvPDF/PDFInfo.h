// The colour analysis of a PDF document: every colour space its pages, forms, images,
// soft masks, shadings, patterns and graphics states use, the spot colours, the colorant
// spaces of DeviceN attributes, the printing order, the output intents' spectral data and
// profile, and the colour of any colorant through a tint transform.
#pragma once

#include "KvCore/KvObject.h"
#include "KvColor/MeasCo/InkColorSpace.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvVector.h"
#include "KvPDF/PDFObj.h"

class KvICCProfile;
class PDFDoc;
class PDFFunctionCache;

class PDFInfo : public KvObject
{
public:
    // Bits of the source flags of a colour space.
    enum
    {
        kSourceImage = 1,
        kSourceResource = 2,
        kSourceShading = 4,
        kSourceIndexedBase = 8,
    };
    // Bits of the sources CalcColorant looks in.
    enum
    {
        kColorantSpaces = 1,
        kSeparationSpaces = 2,
        kDeviceNSpaces = 4,
    };

    PDFInfo();
    ~PDFInfo() override;
    PDFInfo(const PDFInfo&) = delete;
    PDFInfo& operator=(const PDFInfo&) = delete;

    // Analyses the document once (null: error 3). With own the analysis takes over the
    // caller's reference, else it takes one of its own. Errors of the PDF layer end the
    // analysis and reach the caller.
    void Analyze(PDFDoc* document, bool own);

    const InkColorSpace& GetSpotColors() const { return fSpotColors; }
    // The colour of the colorant at full strength in the engine colour type of the
    // alternate space of the first candidate space (the first whose alternate has
    // colorType, when it is not 0). No candidate: error 9 (NotFound) with mustExist, else
    // an empty vector.
    KvVector CalcColorant(const KvString& name, unsigned long colorType, int sources, bool mustExist) const;
    // Alternates of ICCBased spaces that the colorant lookups followed so far: each
    // space's chain once, however many inks share it (the ledger is charged every time).
    long long GetAlternatesWalked() const;

    // What the analysis found, for inspection.
    const InkColorSpace& GetPrintingOrder() const { return fPrintingOrder; }
    const KvArray<PDFObj>& GetColorSpaces() const { return fColorSpaces; }
    const KvArray<int>& GetSourceFlags() const { return fSourceFlags; }
    const KvArray<PDFObj>& GetImages() const { return fImages; }
    const KvArray<PDFObj>& GetForms() const { return fForms; }
    const InkColorSpace& GetSpectralColorants() const { return fSpectralColorants; }
    const KvArray<KvString>& GetSpectralData() const { return fSpectralData; }
    KvICCProfile* GetOutputIntentProfile() const { return fProfile.Get(); }
    const InkColorSpace& GetOutputIntentInks() const { return fOutputIntentInks; }

    // Deepest nesting of forms (forms drawn by forms, soft masks) that is walked.
    static constexpr int kMaxFormDepth = 256;

private:
    void AddGroup(const PDFObj& group);
    void AddTransparencyColorSpace(const PDFObj& space);
    void CollectXObjects(const PDFObj& node);
    void AddForm(const PDFObj& form);
    void AddImage(const PDFObj& image);
    void AddGS(const PDFObj& state);
    void AddResources(const PDFObj& resources);
    void ChargeDirectCopy(const PDFObj& value) const;
    void CollectColorSpaces();
    void RecordColorSpace(const PDFObj& space, int flags);
    void CollectSpotColors();
    void CollectColorants();
    void CalcPrintingOrder();
    void CollectSpectralData();
    PDFObj InheritedResources(const PDFObj& page);
    void Charge(int kind, long long amount) const;
    char* Name(const char* text) const;

    KvSmartPtr<PDFDoc> fDoc;
    KvArray<PDFObj> fPages;
    KvArray<PDFObj> fForms;
    KvArray<PDFObj> fImages;
    KvArray<PDFObj> fShadings;
    KvArray<PDFObj> fResources;
    KvArray<PDFObj> fColorSpaces;
    KvArray<PDFObj> fColorantSpaces;
    KvArray<PDFObj> fGStates;
    KvArray<PDFObj> fGroups;
    KvArray<PDFObj> fGroupColorSpaces;
    InkColorSpace fSpotColors;
    InkColorSpace fPrintingOrder;
    InkColorSpace fSpectralColorants;
    InkColorSpace fOutputIntentInks;
    KvArray<KvString> fSpectralData;
    KvArray<int> fSourceFlags;
    KvSmartPtr<KvICCProfile> fProfile;
    int fFormDepth = 0;

    // Hash indexes beside the lists (value identity, colorant names), so that the walk
    // and the colorant lookup stay linear in the size of the document.
    struct Index;
    int Find(const KvArray<PDFObj>& list, const PDFObj& value) const;
    void Append(KvArray<PDFObj>& list, const PDFObj& value);
    bool AddOnce(KvArray<PDFObj>& list, const PDFObj& value);
    Index* fIndex;
    // Tint transforms of every colorant share the functions built for the document.
    PDFFunctionCache* fFunctions;
};
