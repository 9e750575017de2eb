// The printer profile: where the device model comes from (a model given beforehand, a
// reference profile corrected toward the data or rescaled to their paper, or the data
// themselves), the tables, the colorant table and the embedded reference gamut profile.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kaleidon/Model/KvColorInterpolation.h"
#include "Kaleidon/Model/KvTrafoAnalysis.h"
#include "Kaleidon/QuillPromises.h"
#include "Kaleidon/QuillProfiler.h"
#include "KvColor/Charts/KvPredefinedColorCharts.h"
#include "KvColor/ICC/KvICCColorTags.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/ICC/KvFilterICCProfile.h"
#include "KvColor/ICC/KvICCProfilePrtr.h"
#include "KvColor/ICC/KvICCSequenceTags.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorMeasures.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvXYZTrafo.h"
#include "KvColor/MeasCo/KvMeasurementTools.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvSmartPtr.h"
#include "KvIO/KvBuffer.h"
#include "KvIO/KvFile.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvStream.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvNumberText.h"
#include "KvMath/KvStatistic.h"
#include "KvMath/KvTrafoList.h"
#include "KvMath/KvTrafoTools.h"
#include "KvMath/KvVector.h"
#include "Kaleidon/QuillSource.h"
#include "KvColor/KvColorValues.h"

namespace
{
// The words of a colorant option, split at ',' and ';'; empty words are skipped.
KvArray<KvString> SplitChannelInfo(const KvString& text)
{
    KvArray<KvString> words;
    KvString word;
    for (long i = 0; i <= text.length(); ++i)
    {
        const char c = i < text.length() ? text[i] : ',';
        if (c == ',' || c == ';')
        {
            if (!word.isEmpty()) words.AddBack(word);
            word = KvString();
        }
        else
            word += KvString(&c, 1);
    }
    return words;
}

void SkipEmbedding(const KvString& path, const char* why)
{
    KvError::TraceText(
        KvString::printf("Reference gamut profile \"%s\" not embedded: %s", path.c_str(), why)
            .c_str());
}

unsigned long BigEndian32(const unsigned char* p)
{
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | static_cast<unsigned long>(p[3]);
}

// An "InkTotal" asked for, and the total of the black generation itself: the PCS-to-device
// tables keep them at their nodes and between them. Where no black generation holds the
// asked total (a device of fewer than four inks, or one whose channel order moves black,
// which builds none) the tables are held to it. A black generation keeps its total (and
// the one asked for) at the nodes, but output curves that bend can lift a mix of nodes
// above it: only a table that does so is held to it (the others stay as built). With no
// total asked, the black generation's own total is kept the same way (a table of three
// points a channel lifted a mix of FOGRA30L to 300.063 for its 300). An 'RGB ' device has
// no inks a profile could limit: a total it cannot reach by itself (below 300 % of its CMY)
// is refused by name.
void KeepAskedTotal(QuillProfiler& profiler, KvICCProfile& profile,
                    const KvColorSeparationBase* separation)
{
    const double total = profiler.AskedInkTotal();
    const unsigned long space = profile.GetDCS();
    const int inks = KvColorType::GetDim(space);
    if (!(total > 0.0))
    {
        double own = -1.0;
        if (separation != nullptr) separation->GetBlackPoint(own);
        if (!(own >= 0.0) || !KvColorType::IsInkSpace(space) || own >= 100.0 * inks) return;
        for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
            if (!QuillTableKeepsTotalBetweenNodes(profile, sig, own))
                QuillKeepTableTotal(profile, sig, own);
        return;
    }
    const KvString asked = profiler.GetOption("InkTotal", "", false);
    if (space == 'RGB ')
    {
        if (total < 300.0)
            throw KvError(3,
                          ("\"InkTotal\" " + asked +
                           ": an 'RGB ' printer profile sets no ink amounts, so it cannot keep "
                           "a total ink below 300")
                              .c_str(),
                          kSource, __LINE__);
        return;
    }
    if (!KvColorType::IsInkSpace(space) || total >= 100.0 * inks) return;
    const bool separated = inks >= 4 && separation != nullptr;
    double kept = total;
    if (separated)
    {
        double own = -1.0;
        separation->GetBlackPoint(own);
        if (own >= 0.0) kept = std::min(kept, own);
    }
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        if (!separated || !QuillTableKeepsTotalBetweenNodes(profile, sig, kept))
            QuillKeepTableTotal(profile, sig, kept);
}

// The black limit "InkMax" asks for (its fourth number, below 100), held in every
// PCS-to-device table on the channel that holds black: the black generation keeps black
// within its black point at its nodes, but the tables' fit and output curves may lift a
// dark node a hair above it (30.012 for a limit of 30 with an "InkTotal" of 100). Only
// values above the limit change.
void KeepAskedBlackLimit(QuillProfiler& profiler, KvICCProfile& profile, int blackChannel)
{
    KvVector inkMax;
    inkMax.SetString(profiler.GetOption("InkMax", "", false));
    if (inkMax.GetDim() < 4) return;
    const double limit = std::clamp(inkMax[3], 0.0, 100.0);
    const int inks = KvColorType::GetDim(profile.GetDCS());
    if (!(limit < 100.0) || blackChannel < 0 || blackChannel >= inks) return;
    KvVector limits(inks, profile.GetDCS());
    for (int i = 0; i < inks; ++i)
        limits[i] = i == blackChannel ? limit : 100.0;
    for (icTagSignature sig : {'B2A0', 'B2A1', 'B2A2'})
        QuillKeepTableChannelLimits(profile, sig, limits);
}

} // namespace

void QuillProfiler::CalcPrtrProfile(KvProgress* progress)
{
    // Every step below reports, the quick ones with the fraction reached: a caller that
    // serves its window from the reports is never kept waiting for a whole step list.
    KvSubProgress steps(progress, 0.0, 1.0);
    KvProgress* const tables = progress != nullptr ? &steps : nullptr;

    // 1. A fresh builder.
    KvSmartPtr<KvICCProfilePrtr> profile(new KvICCProfilePrtr(), true);

    // 2. The device model of a reference profile. Corrected toward the data, its tables are
    // held to the data as the tables fitted on them are (kFitBound); rescaled to the
    // measured paper ("MeasurementScaling") or refitted on a standard chart
    // ("MeasurementCorrection"), its colours are the reference's and are not.
    KvMatrix fitDevice, fitLab;
    if (mDCS2PCSTrafo == nullptr)
    {
        KvSmartPtr<KvTrafo> reference(GetOptionProfileTrafo("RefProfile", 3, -3), true);
        if (!reference.IsNull())
        {
            // The reference's stored settings fill what the job leaves open, through the
            // import allow-list: separation and profiler settings only, never a file
            // name, a test result, the time or the description.
            try
            {
                KvSmartPtr<KvICCProfile> refProfile(GetOptionProfile("RefProfile"), true);
                if (!refProfile.IsNull())
                {
                    KvDataBase stored = KvGetProfileInfoDB(*refProfile, nullptr);
                    FilterImportedOptions(stored);
                    for (int i = 0; i < stored.GetCount(); ++i)
                        if (!(stored.GetIndexedName(i) == "MntrID"))
                            mOptions.GetString(stored.GetIndexedName(i), stored.GetIndexedValue(i),
                                               true);
                }
            }
            catch (const KvError&)
            {
            }

            KvMatrix m = mDCSData;
            KvMatrix l = mPCSData;
            const long mc = GetOption("MeasurementCorrection", "0", false).atol();
            const KvString ms = GetOption("MeasurementScaling", "", false);
            ProcessBrightenerCorrection(m, l);
            // Spectra are held as the colours they give in the profile's connection space
            // (D50, 2-degree observer): the colours the reference is corrected toward.
            if (ms.isEmpty() && (l.GetType() == 'Lab ' || l.GetType() == 'XYZ ' ||
                                 KvColorType::IsSpectralSpace(l.GetType())))
            {
                fitDevice = m;
                fitLab = KvCIEConversionMatrix('Lab ', l);
                fitLab.SetType('Lab ');
            }

            KvSmartPtr<KvTrafo> model;
            if (ms.isEmpty())
            {
                model.Set(NewOptimizedColorTrafo(reference.Get(), m, l), true);
                if (model->GetSrcDim() >= 6)
                {
                    // Many inks: the fast ink model over the data and samples of the
                    // corrected reference.
                    const KvMatrix d = KvTrafoToRefData(model.Get(), 0);
                    const KvMatrix c = model->TransformMatrix(d, nullptr);
                    KvMergeChartColors(m, l, d, c);
                    model.Set(NewColorInterpolationTrafo(m, l, 0x807, 0, nullptr), true);
                }
            }
            else
            {
                if (ms.find("13655", 0, false) < 0 && ms.find("15339", 0, false) < 0)
                    throw KvError(3,
                                  KvString::printf("MeasurementScaling: \"%s\" contains "
                                                   "neither 13655 nor 15339",
                                                   KvEchoText(ms.c_str(), 100).c_str())
                                      .c_str(),
                                  kSource, 2947);
                const unsigned long type = reference->GetSrcType();
                const KvMatrix corners =
                    reference->TransformMatrix(KvGetColorGrid(type, 2), nullptr);
                KvVector refBlack, cornerWhite;
                FindBlackWhite(corners, refBlack, cornerWhite);
                const KvVector refWhite = reference->Transform(GetWhite(type));
                double distance = 0.0;
                const int paper = FindNextColVector(m, GetWhite(m.GetType()), &distance);
                const KvVector measuredWhite = l.GetColVector(paper);
                if (distance > 0.1)
                    throw KvError(3, "MeasurementScaling: the data have no paper patch", kSource,
                                  2937);
                KvSmartPtr<KvXYZTrafoBase> rescale(new KvXYZTrafoBase(0), true);
                rescale->Init(refBlack, refWhite, refBlack, measuredWhite);
                KvSmartPtr<KvTrafoList> chain(new KvTrafoList(), true);
                chain->AddBack(reference.Get(), false);
                chain->AddBack(rescale.Get(), false);
                model.Set(chain.Get(), false);
            }

            // Refitted on a standard chart.
            const int channels = mDCSData.Height();
            if (mc != 0 && (channels == 3 || channels == 4))
            {
                m = KvGetReference(channels == 4 ? 31 : 4, nullptr);
                m = KvColorConversionMatrix(mDCSData.GetType(), m);
                l = model->TransformMatrix(m, nullptr);
                model.Set(NewColorInterpolationTrafo(m, l, 0xA03, 0, nullptr), true);
                fitDevice = KvMatrix();
                fitLab = KvMatrix();
            }
            UseModelOf(model.Get(), "RefProfile");
        }
    }

    // 3.-5. Standard tags, tables and colorants.
    steps.DoProgressAgain();
    SetStandardTags(*profile);
    CalcPrtrTrafoTags(*profile, tables);
    if (fitDevice.Width() > 0)
    {
        try
        {
            QuillCheckFitPromise(*profile, fitDevice, fitLab);
        }
        catch (const KvError& broken)
        {
            RefuseGridBehindBrokenPromise(*profile, profile->GetDCS2PCSTag(3), fitDevice.GetType(),
                                          broken);
            throw;
        }
    }
    steps.DoProgressAgain();
    // The checks and keeps below walk every node of the tables: they report as they go.
    const QuillWalkProgress walk(progress != nullptr ? &steps : nullptr);
    KeepAskedTotal(*this, *profile, profile->GetSeparation());
    {
        KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
        if (profile->GetSeparation() != nullptr || !order.IsNull())
            KeepAskedBlackLimit(*this, *profile,
                                !order.IsNull() && order->GetCount() > 3 ? order->GetEntry(3)
                                                                          : 3);
    }
    AddColorantTableTag(*profile, nullptr, nullptr, false);
    steps.DoProgressAgain();

    // 6. The reference gamut profile, when the caller asked for it and named a profile.
    if ((GetIntegerOption("SaveProfiles", "", false) & 1) != 0)
    {
        const KvString path = GetOption("RefGamutProfile", "", false);
        if (!path.isEmpty()) EmbedProfile(*profile, path);
    }

    // 7. The result, once it keeps its promises: with a black generation, the tables
    // within its total ink (never above the "InkTotal" asked for) and black within the
    // "InkMax" asked for. An "InkTotal" asked for holds without a black generation too (a
    // channel order that moves black builds none), and so does the black limit asked for:
    // the black point is read in the order the tables are built in (black the fourth ink),
    // the limit held on the device channel the channel order puts black on. A printer of
    // fewer than four inks has no black point to limit: a limit asked of its inks was
    // refused before the tables (CalcPrtrTrafoTags), so its darkest colour is every ink at 100.
    double total = -1.0, blackLimit = -1.0;
    int blackChannel = 3;
    KvSmartPtr<KvChannelOrderTrafo> order(NewChannelOrderTrafo(), true);
    if (!order.IsNull() && order->GetCount() > 3) blackChannel = order->GetEntry(3);
    if (profile->GetSeparation() != nullptr) profile->GetSeparation()->GetBlackPoint(total);
    if (profile->GetSeparation() != nullptr || !order.IsNull())
    {
        KvVector inkMax;
        inkMax.SetString(GetOption("InkMax", "", false));
        if (inkMax.GetDim() >= 4) blackLimit = std::clamp(inkMax[3], 0.0, 100.0);
    }
    const bool paperInked = QuillClipsMovePaper(*this, profile->GetDCS(), profile->GetDCS());
    const double asked = AskedInkTotal();
    if (asked > 0.0) total = total >= 0.0 ? std::min(total, asked) : asked;
    {
        // The tables as built keep the separation's own total; the edits the caller asks
        // for afterwards (dot limits) may move ink within the total the caller asked for,
        // which is what they are held to again.
        const QuillPromiseRecord builtOnly;
        QuillCheckPrinterPromise(*profile, total, blackLimit, blackChannel, paperInked);
    }
    steps.DoProgressAgain();
    // The total asked for holds on the finished tables as a reader reads them, whatever
    // edits follow. The caller's own output limits (the dot limits "ClipMinOutValues" and
    // "ClipMaxOutValues") set the last curve of every ink, black included: where they are
    // asked, the black limit is not held against them (the program's shadow setting, a
    // maximum above 1, fills the darkest blacks to the solid on purpose).
    const bool ownInkCurves = !GetOption("ClipMinOutValues", "", false).isEmpty() ||
                              !GetOption("ClipMaxOutValues", "", false).isEmpty();
    QuillCheckPrinterPromise(*profile, asked, ownInkCurves ? -1.0 : blackLimit, blackChannel,
                             paperInked);
    steps.DoProgressAgain();
    mProfile = *profile;
}

void QuillProfiler::EmbedProfile(KvICCProfile& profile, const KvString& path)
{
    if (!mRefGamutSetByCaller) return SkipEmbedding(path, "not named by the caller");
    if (path == "KvICCProfileRef" || path == "MonitorProfile" || path == "ProfileData")
        return SkipEmbedding(path, "not a file name");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return SkipEmbedding(path, "no such file");
    if (!S_ISREG(st.st_mode)) return SkipEmbedding(path, "not a plain file");
    if (st.st_size < 128 || st.st_size > kMaxOptionProfileBytes)
        return SkipEmbedding(path, "not the size of a profile");
    try
    {
        const KvFileSpec fileSpec(path, kFolderNone);
        KvFile in(fileSpec, kKvAccessRead);
        in.Open(kKvAccessRead);
        KvSmartPtr<KvBuffer> bytes(new KvBuffer(), true);
        KvCopyStream(in, *bytes, 0, 1024);
        in.Close();
        unsigned long size = 0;
        const unsigned char* data = static_cast<const unsigned char*>(bytes->GetBuffer(&size));
        if (data == nullptr || size < 128 || std::memcmp(data + 36, "acsp", 4) != 0)
            return SkipEmbedding(path, "not an ICC profile");
        if (BigEndian32(data) != size)
            return SkipEmbedding(path, "its size differs from the size its header gives");
        KvSmartPtr<KvDataTag> tag(new KvDataTag('PSRC'), true);
        tag->SetDataBuffer(bytes.Get());
        profile.AddTag(tag.Get(), false);
    }
    catch (const KvError& error)
    {
        SkipEmbedding(path, error.what());
    }
}

void QuillProfiler::AddColorantTableTag(KvICCProfile& profile, KvICCProfile* source, KvTrafo* trafo,
                                        bool output)
{
    // 1.-4. The side, the space and its channels; only multi-colour spaces get a table.
    const icHeader& header = profile.Header();
    const icTagSignature sig = output ? 'clot' : 'clrt';
    const unsigned long space = output ? header.pcs : header.colorSpace;
    const int n = KvColorType::GetDim(space);
    // The values are stored in the profile's PCS ('Lab ' for a device link).
    const unsigned long pcsType =
        header.deviceClass != 'link' && KvColorType::IsCIESpace(header.pcs) ? header.pcs : 'Lab ';
    if (!KvColorType::IsMultiColorSpace(space) || n < 1) return;
    auto toPCS = [pcsType](const KvVector& colour) { return KvColorConversion(pcsType, colour); };

    // 5.-6. The source profile's table, or a new one.
    KvArray<bool> hasValue(n, false);
    KvSmartPtr<KvColorantTableTag> table;
    KvColorantTableTag* sourceTable =
        source != nullptr ? dynamic_cast<KvColorantTableTag*>(source->GetTag('clrt', false))
                          : nullptr;
    if (sourceTable != nullptr)
    {
        const unsigned long sourcePCS =
            source->Header().deviceClass == 'link' ? 'Lab ' : source->Header().pcs;
        table.Set(new KvColorantTableTag(sig), true);
        table->SetColorantCount(n);
        for (int i = 0; i < n && i < sourceTable->GetColorantCount(); ++i)
        {
            table->SetColorantName(i, sourceTable->GetColorantName(i));
            KvVector colour = sourceTable->GetColorantValue(i, sourcePCS);
            colour.SetType(sourcePCS);
            table->SetColorantValue(i, toPCS(colour));
            hasValue[i] = true;
        }
    }
    else
    {
        table.Set(new KvColorantTableTag(sig), true);
        table->SetColorantCount(n);
    }

    // 7. Each channel from its option or its solid.
    KvArray<KvString> names;
    KvSmartPtr<KvTrafo> colourTrafo;
    for (int i = 0; i < n; ++i)
    {
        const KvString key = KvString::printf("%s%d", output ? "DstChannelInfo" : "ChannelInfo", i);
        const KvString text = GetOption(key, "", false);
        if (text.isEmpty() && hasValue[i]) continue;
        const KvArray<KvString> words = SplitChannelInfo(text);
        KvString name = words.GetCount() > 0 ? words[0] : KvString();
        const KvString typeWord = words.GetCount() > 1 ? words[1] : KvString();
        const KvString colourText = words.GetCount() > 2 ? words[2] : KvString();

        KvVector colour;
        if (colourText.isEmpty())
        {
            if (colourTrafo.IsNull())
            {
                if (source != nullptr)
                    colourTrafo.Set(source->NewDCS2PCSTrafo(1, -3, nullptr), true);
                // A model of fewer inks than the space (a split into more inks) cannot
                // give the added inks' colours.
                if (colourTrafo.IsNull() && trafo != nullptr &&
                    trafo->GetSrcDim() == KvColorType::GetDim(space))
                    colourTrafo.Set(trafo, false);
                if (colourTrafo.IsNull() && KvColorType::IsCIESpace(header.pcs))
                    colourTrafo.Set(profile.NewDCS2PCSTrafo(1, -3, nullptr), true);
                if (colourTrafo.IsNull())
                    colourTrafo.Set(new KvDefaultColorTrafo(space, 'Lab '), true);
            }
            colour = colourTrafo->Transform(GetPrimaryColor(space, i));
            if (name.isEmpty())
            {
                const KvString hue = KvColor2Name(colour);
                if (!hue.isEmpty()) name = KvColorName2List(names, hue);
            }
        }
        if (name.isEmpty()) name = KvString::printf("Channel %d", i + 1);
        if (!colourText.isEmpty())
        {
            // Each word wholly one number: "--55" or "55junk" is no part of a colour.
            std::vector<double> numbers;
            const bool numeric =
                KvReadNumberWords(colourText, numbers, nullptr, KvNumberWord::Float);
            const unsigned long type = typeWord.ToSig();
            colour = KvVector(static_cast<int>(numbers.size()), type);
            for (size_t c = 0; c < numbers.size(); ++c)
                colour[static_cast<int>(c)] = numbers[c];
            // A colour that is no colour of its type would be written as some other one.
            bool valid = numeric && KvColorType::IsColorSpace(type) &&
                         colour.GetDim() == KvColorType::GetDim(type);
            for (int c = 0; valid && c < colour.GetDim(); ++c)
                valid = std::isfinite(colour[c]);
            if (!valid)
                throw KvError(3,
                              KvString::printf("%s: \"%s\" is not a %s colour of finite numbers",
                                               key.c_str(), colourText.c_str(), typeWord.c_str())
                                  .c_str(),
                              kSource, __LINE__);
        }
        table->SetColorantName(i, name);
        table->SetColorantValue(i, toPCS(colour));
        hasValue[i] = true;
    }

    // 8.
    profile.AddTag(table.Get(), false);
}
