// Transform options of the C interface: replacement colours around any transform, and
// the white base and observer of a colour-type conversion.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Gamut/KvReplaceColorTrafo.h"
#include "KvColor/KvCIETrafo.h"
#include "KvColor/KvColorValues.h"
#include "KvColor/KvColors.h"
#include "KvColor/KvDataGate.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvOptionTable.h"
#include "KvMath/KvMatrix.h"
#include "KvMath/KvVector.h"

namespace
{

// The answer for a transform option on an empty handle or a transform of another class.
constexpr long kTrafoErr = 45;

// The replacement wrapper of the handle, made around its transform when it has none:
// the wrapper holds its own reference to the transform and takes its place.
KvReplaceColorTrafo* ReplaceWrapper(void* handle, KvTrafo* inner)
{
    if (KvTrafo* t = KvKDNTrafo::GetTrafo(handle, "KvReplaceColorTrafo"))
        return static_cast<KvReplaceColorTrafo*>(t->Cast("KvReplaceColorTrafo"));
    KvReplaceColorTrafo* wrapper = new KvReplaceColorTrafo(inner, false);
    KvKDNTrafo::SetTrafo(handle, wrapper, true);
    return wrapper;
}

// "ReplaceSpot" (two colours) and "ReplaceGradient" (four): checked before the handle is
// wrapped, so that a refused rule leaves the handle's transform as it was.
long AddReplaceRule(void* handle, KvTrafo* inner, bool spot, const KvString& value)
{
    KvArray<KvVector> colours;
    int kind = 0;
    double tolerance = 1;
    KvReadReplaceRule(*inner, spot, value, "KvSetTrafoOption", colours, kind, tolerance);
    KvReplaceColorTrafo* wrapper = ReplaceWrapper(handle, inner);
    if (spot)
        wrapper->AddSpot(colours[0], colours[1], kind, tolerance);
    else
        wrapper->AddGradient(colours[0], colours[1], colours[2], colours[3], kind, tolerance);
    return 0;
}

// A reference white given as a colour is a white (KvIsWhite): a luminance of at least
// kLeastWhiteY (of the 100 of the D50 white; below it the D50 white would convert to L*
// beyond 500) and the chromaticity of a white. A chromatic or a near-black "white" is
// refused (3, naming the option) rather than made the reference of every conversion.
constexpr double kLeastWhiteY = 1.0;

void CheckWhiteBase(const KvVector& xyz, const KvString& value)
{
    KvVector typed = xyz;
    typed.SetType('XYZ ');
    if (KvIsWhite(typed, kLeastWhiteY)) return;
    throw KvError(3,
                  KvString::printf("KvSetTrafoOption: WhiteBase: \"%s\" is no white (XYZ "
                                   "%.4g %.4g %.4g: positive values, a Y of at least %g and %s)",
                                   KvEchoText(value).c_str(), xyz.GetDim() > 0 ? xyz[0] : 0.0,
                                   xyz.GetDim() > 1 ? xyz[1] : 0.0, xyz.GetDim() > 2 ? xyz[2] : 0.0,
                                   kLeastWhiteY, KvWhiteWindowText())
                      .c_str(),
                  "KvTrafoOption", __LINE__);
}

// The blank-separated words of an option's value.
std::vector<std::string> ValueWords(const KvString& value)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* s = value.c_str();; ++s)
    {
        if (*s != 0 && *s != ' ' && *s != '\t' && *s != '\n' && *s != '\r')
        {
            word += *s;
            continue;
        }
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (*s == 0) break;
    }
    return words;
}

bool IsDegreeWord(const std::string& word)
{
    return KvString(word.c_str()).cmpIgnoreCase("Degrees") == 0 ||
           KvString(word.c_str()).cmpIgnoreCase("Degree") == 0;
}

long SetWhiteBase(KvCIETrafo* cie, const KvString& value)
{
    if (value.isEmpty())
    {
        cie->SetWhiteBase(D50Emission(), 0);
        return 0;
    }
    // Every refusal names the option and the value, so that the last error tells why.
    const auto refuse = [&value](const char* why)
    {
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: WhiteBase: \"%s\" %s",
                                       KvEchoText(value).c_str(), why)
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    };
    // The white is a light or a colour; the observer it is seen with is the transform's,
    // set by its own key: an observer given here ("D65 10 Degrees") was read past and
    // dropped, the conversion keeping the observer it had.
    const std::vector<std::string> words = ValueWords(value);
    const size_t n = words.size();
    if (n >= 2 && IsDegreeWord(words[n - 1]) && (words[n - 2] == "2" || words[n - 2] == "10"))
        refuse("names an observer; a transform's observer is set by the key \"Observer\"");
    KvVector white;
    try
    {
        white = KvString2KvColor('emis', value, false);
    }
    catch (const KvError&)
    {
        refuse("is no colour or light");
    }
    const unsigned long type = white.GetType();
    if (white.GetDim() == 0 || type == 0) refuse("is no colour or light");
    // Every word read: "--95.047" or a word after the colour was taken for part of it.
    const KvString unread = KvColorTextFault(value, white.GetDim());
    if (!unread.isEmpty())
        refuse(KvString::printf("holds \"%s\", which is no number of the colour, its "
                                "type or observer",
                                KvEchoText(unread, 60).c_str())
                   .c_str());
    if (type != 'emis' && !KvColorType::IsColorSpace(type))
        refuse("is of a type that is no colour space or light");
    // A colour temperature is a white within the whites' window only (KvIsWhite): the
    // light of 1400 K lies by the locus, but no white the engine takes is that red.
    if (type == 'kelv' && white.GetDim() == 1 && !KvIsWhite(white))
        refuse(KvString::printf("is a colour temperature outside the whites' %g K to %g K",
                                kKvWhiteLeastKelvin, kKvWhiteMostKelvin)
                   .c_str());
    // A white given as a colour or a spectrum passes the data gate as data of its type: L*
    // 1000, a negative Y or a negative emission is refused (10, naming the field) rather
    // than made the reference white.
    KvMatrix m(white.GetDim(), 1, type);
    m.SetColVector(0, white);
    KvCheckDataSet(m, KvDataRole::ByType, "KvSetTrafoOption: WhiteBase");
    const KvCIETrafo conversion;
    KvVector xyz = conversion.Convert('XYZ ', white);
    if (type == 'emis')
    {
        // A light is scaled to Y 100: its chromaticity makes it a white or not.
        if (xyz.GetDim() >= 3 && xyz[1] > 0.0)
        {
            const double scale = 100.0 / xyz[1];
            for (int i = 0; i < xyz.GetDim(); ++i)
                xyz[i] *= scale;
        }
        CheckWhiteBase(xyz, value);
        cie->SetWhiteBase(white, 100);
        return 0;
    }
    CheckWhiteBase(xyz, value);
    cie->SetRefXYZ(xyz, false);
    return 0;
}

// The observer is its number of degrees, 2 or 10, the whole word, optionally followed by
// "Degrees" (or "Degree", in any case): "12", "20 Degrees", "100" or "2e10" name no
// observer, however many of the digits they share.
long SetObserver(KvCIETrafo* cie, const KvString& value)
{
    const std::vector<std::string> words = ValueWords(value);
    const bool degrees = words.size() == 1 || (words.size() == 2 && IsDegreeWord(words[1]));
    if (words.empty() || (degrees && words[0] == "2"))
        cie->SetObserver(Observer2Deg());
    else if (degrees && words[0] == "10")
        cie->SetObserver(Observer10Deg());
    else
        throw KvError(3,
                      KvString::printf("KvSetTrafoOption: Observer: \"%s\" names neither the "
                                       "2-degree nor the 10-degree observer (2 or 10, optionally "
                                       "followed by \"Degrees\")",
                                       KvEchoText(value).c_str())
                          .c_str(),
                      "KvTrafoOption", __LINE__);
    return 0;
}

} // namespace

extern "C" long KvSetTrafoOption(void* trafo, const char* key, const char* value)
{
    if (key == nullptr) return KvArgError("KvSetTrafoOption: no key");
    if (trafo == nullptr) return KvArgError("KvSetTrafoOption: no transform");
    return KvCallFrame(
        [&]() -> long
        {
            // A freed handle or one of another kind is no handle without a transform (45):
            // 3, named; as is one in use by a running call. An empty key then sets nothing.
            KvCheckHandle(trafo, KvHandleKind::kTrafo, "KvSetTrafoOption");
            if (key[0] == 0) return 0;
            KvChangeHandle(trafo, KvHandleKind::kTrafo, "KvSetTrafoOption");
            const KvString k(key);
            const KvString v(value != nullptr ? value : "");
            const bool mode = k.cmpIgnoreCase("ReplaceMode") == 0;
            const bool spot = k.cmpIgnoreCase("ReplaceSpot") == 0;
            const bool gradient = k.cmpIgnoreCase("ReplaceGradient") == 0;
            if (mode || spot || gradient)
            {
                KvTrafo* inner = KvKDNTrafo::GetTrafo(trafo, nullptr);
                if (inner == nullptr)
                    throw KvError(kTrafoErr,
                                  KvString::printf("KvSetTrafoOption: %s: the handle holds "
                                                   "no transform",
                                                   KvEchoText(key, 40).c_str())
                                      .c_str(),
                                  "KvTrafoOption", __LINE__);
                if (!mode) return AddReplaceRule(trafo, inner, spot, v);
                KvString message;
                if (KvCheckOption("ReplaceMode", v, &message, kOptTrafo) != 0)
                    throw KvError(3, message.c_str(), "KvTrafoOption", __LINE__);
                ReplaceWrapper(trafo, inner)->SetMode(
                    v.isEmpty() ? KvReplaceColorTrafo::kDefaultMode : static_cast<int>(v.atol()));
                return 0;
            }
            const bool white = k.cmpIgnoreCase("WhiteBase") == 0;
            if (!white && k.cmpIgnoreCase("Observer") != 0) return 0;
            KvTrafo* t = KvKDNTrafo::GetTrafo(trafo, "KvCIETrafo");
            if (t == nullptr)
                throw KvError(kTrafoErr,
                              KvString::printf("KvSetTrafoOption: %s applies to a CIE conversion "
                                               "transform; the handle holds %s",
                                               white ? "WhiteBase" : "Observer",
                                               KvKDNTrafo::Describe(
                                                   KvKDNTrafo::GetTrafo(trafo, nullptr))
                                                   .c_str())
                                  .c_str(),
                              "KvTrafoOption", __LINE__);
            KvCIETrafo* cie = static_cast<KvCIETrafo*>(t->Cast("KvCIETrafo"));
            return white ? SetWhiteBase(cie, v) : SetObserver(cie, v);
        });
}
