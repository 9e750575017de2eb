// Taking the black generation of an existing printer profile over into the options.
#include <cmath>
#include <utility>
#include <vector>

#include "Kaleidon/QuillProfiler.h"
#include "KvColor/ICC/KvICCDataTools.h"
#include "KvColor/KvColorTrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/Separation/KvColorSeparation.h"
#include "KvCore/KvError.h"
#include "KvData/KvOptionTable.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

namespace
{

// The options of the flag bits 0..4, in the order they are written.
const char* const kSeparationKeys[] = {"BlackGeneration", "BlackStart", "BlackWidth", "InkMax",
                                       "InkTotal"};

// The black generations an estimate chooses among, in the order they are tried.
const char* const kCandidates[] = {"UCRSmooth", "GCRSmooth", "GCR2Smooth", "GCRMaxSmooth",
                                   "MinK",      "MaxK",      "LinK"};

// The integer text of x rounded half up.
KvString RoundedText(double x)
{
    return KvString::printf("%ld", static_cast<long>(std::floor(x + 0.5)));
}

// A Lab colour of the neutral axis: white x (1 - x) + black x.
KvVector Grey(double x)
{
    return WhiteLab() * (1.0 - x) + BlackLab() * x;
}

} // namespace

void QuillProfiler::ImportProfileSeparation(KvICCProfile& profile, long flags)
{
    if (profile.GetDeviceClass() != 'prtr' || KvColorType::GetDim(profile.GetDCS()) < 4) return;
    if (flags == 0) flags = 0xFFFF;

    // Every value is worked out first and written only when all are known.
    std::vector<std::pair<const char*, KvString>> values;
    const KvDataBase info = KvGetProfileInfoDB(profile, nullptr);
    if (info.Exists("ProfilerVersion"))
    {
        // A profile of this engine: its recorded settings, each through the import
        // allow-list. A value missing from the record is the empty text (each reader's
        // default). A value naming a file never comes in: the store keeps what it held. A
        // value no reader takes ("ZZZ", "nan") comes in as it is and is refused, naming
        // key and value, by the calculation that would read it, as a stored number out of
        // range is; dropping it would put the default in place of the caller's setting.
        for (int bit = 0; bit < 5; ++bit)
            if (flags & (1L << bit))
            {
                const char* key = kSeparationKeys[bit];
                const KvString value = info.GetString(key, "");
                if (value.isEmpty() || IsImportableOption(key, value) ||
                    KvCheckOption(KvString(key), value, nullptr, kOptAllProfiles) != 0)
                    values.emplace_back(key, value);
            }
    }
    else
    {
        double totalInk = 400.0;
        const KvVector black = profile.CalcDCSBlackPoint(0, &totalInk);
        KvSmartPtr<KvTrafo> sep(profile.NewPCS2DCSTrafo(0, -3, nullptr), true);
        const unsigned long pcs = profile.GetPCS();

        // Black start: the lightest grey of the ramp that takes more than 1 % black.
        KvVector separated;
        for (int step = 0;; ++step)
        {
            const double x = step * 0.01;
            separated = sep->Transform(KvColorConversion(pcs, Grey(x)));
            if (separated.GetDim() < 4)
                throw KvError(23, "the profile separates into fewer than four inks",
                              "KaleidonProfiler", __LINE__);
            if (separated[3] > 1.0 || !(x + 0.01 < 1.0)) break;
        }
        const double blackStart = std::fmin(separated[0], std::fmin(separated[1], separated[2]));

        // The two reference greys with their chromatic inks made equal.
        const auto reference = [&](double x)
        {
            KvVector c = sep->Transform(KvColorConversion(pcs, Grey(x)));
            c.SetDim(4);
            c.SetType('CMYK');
            const double m = std::fmin(c[0], std::fmin(c[1], c[2]));
            c[0] = c[1] = c[2] = m;
            return c;
        };
        const KvVector dark = reference(0.7);
        const KvVector light = reference(0.3);

        KvString best = "Auto";
        double bestError = 0.0;
        for (const char* name : kCandidates)
        {
            KvSmartPtr<KvColorSeparationBase> s(
                KvColorSeparationBase::New(name, black, blackStart, 100.0, totalInk), true);
            const double error = dark.Distance(s->CMY2CMYK(s->CMYK2CMY(dark))) +
                                 light.Distance(s->CMY2CMYK(s->CMYK2CMY(light)));
            // The first candidate, then only a strictly smaller error.
            if (best == "Auto" || error < bestError)
            {
                best = name;
                bestError = error;
            }
        }

        KvString inkMax;
        for (int i = 0; i < black.GetDim(); ++i)
            inkMax += KvString::printf("%5.1f ", black[i]);
        while (inkMax.length() > 0 && inkMax[inkMax.length() - 1] == ' ')
            inkMax = inkMax.substr(0, inkMax.length() - 1);
        inkMax += " Profile";

        // Written in the order the estimate finds them.
        const KvString estimates[] = {best, RoundedText(blackStart), "100", inkMax,
                                      RoundedText(totalInk)};
        for (const int bit : {2, 3, 4, 1, 0})
            if (flags & (1L << bit)) values.emplace_back(kSeparationKeys[bit], estimates[bit]);
    }
    for (const auto& [key, value] : values)
    {
        // The setter turns away a black generation its row refuses (a caller hears 3 at
        // once); one read from a profile is kept for the calculation to refuse.
        if (SetOption(key, value) != 0 && mOptions.GetString(key, "") != value)
        {
            mOptions.SetString(key, value);
            mCallerKeys.erase(key);
        }
    }
}
