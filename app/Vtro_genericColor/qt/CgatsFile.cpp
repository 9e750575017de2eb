#include "CgatsFile.h"

#include "RegularFile.h"
#include "colorIO.h"
#include "Vtro_ColorMath.h"
#include "hvNeverDestroyed.h"

#include <QByteArrayView>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <numeric>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// The range of wavelengths a reflectance spectrum covers in part at least (nm).
constexpr double kVisibleFirstNm = 380.0;
constexpr double kVisibleLastNm = 730.0;

// Fields of values the reading takes by their names (and the sample's id and name).
const char* const kReadFamilies[] = {"CMYK_", "CMY_", "RGB_", "LAB_", "XYZ_", "LCH_", "SPECTRAL_", "GRAY", "SAMPLE_"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Where the byte at `at` stands, for the user: "a NUL byte in line 162, data row 150" (the
// row of the data block, blank and comment lines not counted, when it lies in one). Lines
// end at a CR, an LF or a CRLF.
QString damagePlace(const QByteArray& bytes, qsizetype at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    qsizetype line = 1, row = 0, start = 0;
    bool inData = false;
    const auto lineRead = [&](qsizetype from, qsizetype to)
    {
        while (from < to && (b[from] == ' ' || b[from] == '\t'))
            ++from;
        const QByteArrayView text(bytes.constData() + from, to - from);
        if (text.startsWith("BEGIN_DATA") && !text.startsWith("BEGIN_DATA_FORMAT"))
        {
            inData = true;
            row = 0;
        }
        else if (text.startsWith("END_DATA") && !text.startsWith("END_DATA_FORMAT"))
            inData = false;
        else if (inData && !text.isEmpty() && text.front() != '#')
            ++row;
    };
    for (qsizetype i = 0; i < at; ++i)
        if (b[i] == '\n' || b[i] == '\r')
        {
            lineRead(start, i);
            if (b[i] == '\r' && i + 1 < at && b[i + 1] == '\n') ++i;
            start = i + 1;
            ++line;
        }
    const QString what = b[at] == 0 ? QCoreApplication::translate("CgatsFile", "a NUL byte")
                                    : QCoreApplication::translate("CgatsFile", "a control byte 0x%1")
                                          .arg(QString::number(uint(b[at]), 16).toUpper().rightJustified(2, QLatin1Char('0')));
    if (inData)
        return QCoreApplication::translate("CgatsFile", "%1 in line %2, data row %3").arg(what).arg(line).arg(row + 1);
    return QCoreApplication::translate("CgatsFile", "%1 in line %2").arg(what).arg(line);
}

// A line break inside the bytes of a row: only a patch written over several lines (see
// CgatsFile::wrapped_) holds one. It separates tokens, and ends a quoted one.
bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool isSeparator(char c)
{
    return isBlank(c) || isBreak(c);
}

// The tokens of the bytes [begin, end), at most `limit` of them (-1: all), as views.
void tokens(const char* begin, const char* end, qsizetype limit, std::vector<QByteArrayView>& out)
{
    out.clear();
    const char* p = begin;
    while (p < end && (limit < 0 || qsizetype(out.size()) < limit))
    {
        while (p < end && isSeparator(*p))
            ++p;
        const char* start = p;
        // A value in quotation marks ("Patch A 1") is one token, blanks and all, with its
        // marks; an unclosed one runs to the end of the line.
        bool quoted = false;
        while (p < end && !isBreak(*p) && (quoted || !isBlank(*p)))
        {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
        if (p > start) out.emplace_back(start, p - start);
    }
    CgatsFile::tokensMade.fetch_add(out.size(), std::memory_order_relaxed);
}

// The number of tokens of a line, as tokens() splits it, without keeping them.
qsizetype countTokens(const char* p, const char* end)
{
    qsizetype n = 0;
    bool quoted = false, inToken = false;
    for (; p < end; ++p)
    {
        if (isBreak(*p) || (!quoted && isBlank(*p)))
        {
            inToken = false;
            quoted = false;
            continue;
        }
        if (!inToken) ++n;
        inToken = true;
        if (*p == '"') quoted = !quoted;
    }
    return n;
}

// Where the comment of a line begins: at a word that begins with '#' outside quotation
// marks, as the engine's reader skips the rest of such a line; `end` when it has none.
const char* commentStart(const char* begin, const char* end)
{
    bool quoted = false, inToken = false;
    for (const char* p = begin; p < end; ++p)
    {
        if (isBreak(*p) || (!quoted && isBlank(*p)))
        {
            inToken = false;
            quoted = false;
            continue;
        }
        if (!inToken && *p == '#') return p;
        inToken = true;
        if (*p == '"') quoted = !quoted;
    }
    return end;
}

bool startsWith(const char* begin, const char* end, QByteArrayView word);

// A field-name line ends the names: END_DATA_FORMAT, or a BEGIN_DATA of a file that
// left END_DATA_FORMAT out.
bool endsNames(const char* begin, const char* end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    return startsWith(begin, end, "END_DATA_FORMAT") || startsWith(begin, end, "BEGIN_DATA");
}

// The field names of one line join those read before, up to END_DATA_FORMAT wherever it
// stands on the line (names may share their line with BEGIN_DATA_FORMAT and
// END_DATA_FORMAT), and up to a bound far above any chart's fields, so that a file
// without the end of its format does not fill memory. Whether the line ends the format.
bool addNames(QStringList& list, const char* begin, const char* end)
{
    constexpr qsizetype kMostNames = 10000;
    std::vector<QByteArrayView> views;
    tokens(begin, end, -1, views);
    const auto close = std::find(views.begin(), views.end(), QByteArrayView("END_DATA_FORMAT"));
    if (list.size() < kMostNames)
        for (auto v = views.begin(); v != close; ++v)
            list.append(QString::fromLatin1(v->data(), v->size()));
    return close != views.end();
}

// What follows the first word of a line on it, when it is no comment: the field names of
// a BEGIN_DATA_FORMAT line that carries them.
const char* afterFirstWord(const char* begin, const char* end, QByteArrayView word)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    begin += word.size();
    while (begin < end && isBlank(*begin))
        ++begin;
    return begin < end && *begin == '#' ? end : begin;
}

// A decimal integer of the whole token (digits only).
bool readUnsigned(QByteArrayView token, unsigned& value)
{
    if (token.isEmpty()) return false;
    for (char c : token)
        if (c < '0' || c > '9') return false;
    bool ok = false;
    value = QByteArray::fromRawData(token.data(), token.size()).toUInt(&ok, 10);
    return ok;
}

// A data value: a number in quotation marks ("92.35") is the number, as the engine's chart
// reader takes it; a decimal comma reads as a point; infinite and undefined numbers (1e999,
// nan) are no measurement. `scratch` holds the copy, so that no value allocates.
bool readValue(QByteArrayView token, std::string& scratch, double& value)
{
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
        token = token.sliced(1, token.size() - 2).trimmed();
    scratch.assign(token.data(), size_t(token.size()));
    for (char& c : scratch)
        if (c == ',') c = '.';
    bool ok = false;
    value = QByteArray::fromRawData(scratch.data(), qsizetype(scratch.size())).toDouble(&ok);
    return ok && std::isfinite(value);
}

bool startsWith(const char* begin, const char* end, QByteArrayView word)
{
    return end - begin >= word.size() && QByteArrayView(begin, word.size()) == word;
}

// A header keyword is read in any case ("Spectral_Norm", "number_of_sets"): whether a line
// begins with one, and whether a token is one.
bool startsWithKeyword(const char* begin, const char* end, QByteArrayView word)
{
    return end - begin >= word.size() &&
           qstrnicmp(begin, word.size(), word.data(), word.size()) == 0;
}

bool isKeyword(QByteArrayView token, QByteArrayView word)
{
    return qstrnicmp(token.data(), token.size(), word.data(), word.size()) == 0;
}

// The text of a header line `word` "value" as every keyword is read: any blanks after the
// keyword, the value in quotation marks or else up to a trailing comment (# a printer), at
// most 40 characters. `text` is left alone on a line of another keyword.
void keywordText(const char* begin, const char* end, QByteArrayView word,
                 std::vector<QByteArrayView>& tok, QString& text)
{
    if (!startsWithKeyword(begin, end, word)) return;
    tokens(begin, end, 2, tok);
    if (tok.size() != 2 || !isKeyword(tok[0], word)) return;
    QByteArrayView v(tok[1].data(), end - tok[1].data());
    if (v.front() == '"')
    {
        v = v.sliced(1);
        if (const qsizetype close = v.indexOf('"'); close >= 0) v = v.first(close);
    }
    else if (const qsizetype hash = v.indexOf('#'); hash >= 0)
        v = v.first(hash);
    text = QString::fromLatin1(QByteArray(v.data(), v.size()).simplified().left(40));
}

// The light and observer of a condition as it is written: "D65", "D50/10°", "D65-10", "A",
// "2 Degree", "10_Deg", "CIE 1964" (the year of the 10 degree observer), the degree sign in
// UTF-8 or Latin-1. Each word that names one sets it (the first stays); words that only say
// what the value is ("CIE", "Illuminant", "Standard") mean nothing. A kind of light
// ("Daylight", "Tungsten", "Fluorescent") names none of the lights: it is not understood. With
// `unknown` given, a text with any other word is kept there as written (the first such stays): a
// condition that is stated but not understood is no D50/2 degrees. `twice` is set when the text
// names two different lights or two different observers ("D50 D65"), which no one value is.
void readCondition(QByteArray text, QByteArray& illuminant, QByteArray& observer,
                   QByteArray* unknown = nullptr, bool* twice = nullptr)
{
    QByteArray light, angle;
    const QByteArray stated = text.simplified();
    text = text.toUpper();
    text.replace("\xc2\xb0", " ").replace('\xb0', ' ');
    for (const char* word : {"DEGREES", "DEGREE", "DEG"})
        text.replace(word, " ");
    for (char& c : text)
        if (c == '/' || c == ',' || c == ';' || c == '_' || c == '\t' || c == '(' || c == ')' || c == '[' ||
            c == ']' || c == '-' || c == '=' || c == ':' || c == '"' || c == '\'')
            c = ' ';
    // D50, D65, A, C, E, F2, F11, and the shop lights of the instruments' lists.
    const auto isIlluminant = [](const QByteArray& w)
    {
        const auto digits = [&](qsizetype from, qsizetype least, qsizetype most)
        {
            const qsizetype n = w.size() - from;
            if (n < least || n > most) return false;
            for (char c : w.mid(from))
                if (c < '0' || c > '9') return false;
            return true;
        };
        return w == "A" || w == "C" || w == "E" || w == "TL84" || w == "CWF" || w == "U30" || w == "U35" ||
               (w.startsWith('D') && digits(1, 2, 2)) || (w.startsWith('F') && digits(1, 1, 2));
    };
    bool understood = true;
    for (const QByteArray& word : text.simplified().split(' '))
    {
        if (word.isEmpty()) continue;
        if (word == "2" || word == "10" || word == "1931" || word == "1964")
        {
            const QByteArray said = (word == "2" || word == "1931") ? "2" : "10";
            if (twice && !angle.isEmpty() && angle != said) *twice = true;
            if (angle.isEmpty()) angle = said;
            if (observer.isEmpty()) observer = said;
        }
        else if (isIlluminant(word))
        {
            if (twice && !light.isEmpty() && light != word) *twice = true;
            if (light.isEmpty()) light = word;
            if (illuminant.isEmpty()) illuminant = word;
        }
        else if (word != "CIE" && word != "ILLUMINANT" && word != "ILLUMINATION" &&
                 word != "OBSERVER" && word != "ANGLE" && word != "STANDARD" && word != "STD")
            understood = false;
    }
    if (!understood && unknown && unknown->isEmpty()) *unknown = stated;
}

// A name that says its value is a light or an observer, by its words: "Illuminant 1",
// "Light source", "Observer angle", "Std. Illuminant", "CIE Observer", "Illum./Obs.",
// "Illuminant/Observer", and as German and French exports write them ("Lichtart",
// "Normbeobachter", "Observateur", and Spanish, Portuguese and Italian: "Iluminante",
// "Observador", "Osservatore"). Upper case. A second illuminant ("Illuminant 2") is not
// the one of the values.
bool namesLightOrObserver(const QByteArray& name)
{
    QByteArray spaced = name;
    for (char& c : spaced)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
    const QList<QByteArray> words = spaced.simplified().split(' ');
    bool names = false;
    for (qsizetype i = 0; i < words.size(); ++i)
    {
        const QByteArray& word = words[i];
        const QByteArray next = words.value(i + 1);
        if (word.startsWith("ILLUM") || word.startsWith("ILUMIN") || word.endsWith("LICHTART"))
        {
            if (next == "2" || next == "II") return false;
            names = true;
        }
        else if (word.startsWith("OBSERVER") || word == "OBS" || word == "LIGHTSOURCE" ||
                 (word == "LIGHT" && next == "SOURCE") || word.endsWith("BEOBACHTER") || word == "LICHTQUELLE" ||
                 word == "OBSERVATEUR" || word == "OBSERVADOR" || word == "OSSERVATORE")
            names = true;
    }
    return names;
}

// Whether a name is that of a second light ("Illuminant 2", "Illum. II"): not the one of
// the values. Upper case.
bool namesSecondLight(const QByteArray& name)
{
    QByteArray spaced = name;
    for (char& c : spaced)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
    const QList<QByteArray> words = spaced.simplified().split(' ');
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
    {
        const bool light =
            words[i].startsWith("ILLUM") || words[i].startsWith("ILUMIN") || words[i].endsWith("LICHTART");
        if (light && (words[i + 1] == "2" || words[i + 1] == "II")) return true;
    }
    return false;
}

// Whether a text, whatever it is named, states a light or an observer beyond doubt: a light
// by a name of two characters or more ("D65", "F11"), an observer with its degree ("10°",
// "10 deg") or beside a light ("D65/10", "A 2"), and no other word. A bare number ("2", "10")
// is a count as much, a letter alone a grade or a row as much.
bool statesLightOrObserver(QByteArray text)
{
    text = text.replace('"', ' ').simplified();
    if (text.isEmpty()) return false;
    QByteArray light, angle, unknown;
    readCondition(text, light, angle, &unknown);
    const QByteArray upper = text.toUpper();
    const bool degree = upper.contains("\xc2\xb0") || upper.contains('\xb0') || upper.contains("DEG");
    const bool observer = !angle.isEmpty() && (degree || !light.isEmpty());
    return unknown.isEmpty() && (observer || light.size() >= 2);
}

// The light and observer a text states among other words ("M1 D65/10°", "ISO 13655 M2,
// D50"): a light by a name of two characters or more, an observer with its degree or beside a
// light; the other words are passed over. The first of each stays.
void conditionAmong(const QByteArray& text, QByteArray& illuminant, QByteArray& observer)
{
    QByteArray light, angle;
    readCondition(text, light, angle);
    const QByteArray upper = text.toUpper();
    const bool degree = upper.contains("\xc2\xb0") || upper.contains('\xb0') || upper.contains("DEG");
    if (light.size() >= 2 && illuminant.isEmpty()) illuminant = light;
    if (!angle.isEmpty() && (degree || light.size() >= 2) && observer.isEmpty()) observer = angle;
}

// Whether a name is one of the lines that count or label things ("Serial", "Sheet", "Patch
// ID", "Row"): its value ("F12", "D50") is a number or a place, never the light. Upper case.
bool namesNoCondition(const QByteArray& name)
{
    QByteArray spaced = name;
    for (char& c : spaced)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
    for (QByteArray word : spaced.simplified().split(' '))
    {
        if (word.size() > 2 && word.endsWith('S')) word.chop(1);
        for (const char* label : {"SERIAL", "SN", "ID", "NAME", "SHEET", "PAGE", "ROW", "COLUMN", "POSITION", "POS",
                                  "PATCH", "SAMPLE", "NO", "NR", "NUMBER", "LOT", "BATCH", "JOB", "FILE", "CHART",
                                  "TARGET", "SLOT", "FIELD", "CELL", "VERSION", "GRADE", "OPERATOR", "USER", "DATE",
                                  "TIME", "ORDER", "CUSTOMER", "PRODUCT", "ARTICLE", "CODE"})
            if (word == label) return true;
    }
    return false;
}

// What a column of that field name states row by row: 1 a light or observer
// ("Illuminant 1", "Observer", "Light_source", "Illum./Obs."), 2 the measurement
// condition ("Measurement Condition", M0 to M3), 0 nothing of the sort.
int conditionColumn(const QString& field)
{
    QByteArray name = field.toLatin1().toUpper().replace('_', ' ').simplified();
    const QByteArray squeezed = QByteArray(name).replace(' ', "").replace('.', "");
    if (squeezed.contains("MEASUREMENTCONDITION") || squeezed.contains("MEASURINGCONDITION")) return 2;
    return namesLightOrObserver(name) ? 1 : 0;
}

// The set of values a measurement condition names ("M2", "ISO 13655 M2", "M2 (UV cut)"):
// the one word M0 to M3 in it, upper case; empty when it names none, or two.
QString namedConditionSet(const QString& stated)
{
    const QRegularExpression wordBreak(QStringLiteral("[^A-Z0-9]+"));
    QString named;
    for (const QString& word : stated.toUpper().split(wordBreak, Qt::SkipEmptyParts))
        if (word.size() == 2 && word[0] == QLatin1Char('M') && word[1] >= QLatin1Char('0') && word[1] <= QLatin1Char('3'))
        {
            if (!named.isEmpty() && named != word) return QString();
            named = word;
        }
    return named;
}

// Every set M0 to M3 that words name themselves ("M1/M2" names M1 and M2), each once.
QStringList conditionSetsNamed(const QString& stated)
{
    const QRegularExpression wordBreak(QStringLiteral("[^A-Z0-9]+"));
    QStringList named;
    for (const QString& word : stated.toUpper().split(wordBreak, Qt::SkipEmptyParts))
        if (word.size() == 2 && word[0] == QLatin1Char('M') && word[1] >= QLatin1Char('0') &&
            word[1] <= QLatin1Char('3') && !named.contains(word))
            named.append(word);
    return named;
}

// The measurement condition that words name, however a file states it (MEASUREMENT_CONDITION,
// FILTER, MEASUREMENT_SOURCE, a column): the set they name themselves ("M2", "ISO 13655 M2",
// "Filter=None (M0)"), else by one table of words in which case, blanks, hyphens and a word
// "filter" mean nothing: none, no filter, incandescent M0; D65, a D65 filter, daylight M1;
// UV cut, UV excluded, a UV-cut filter M2; polarized, polarization M3. Empty for other words.
QString conditionSetOf(const QString& words)
{
    if (QString named = namedConditionSet(words); !named.isEmpty()) return named;
    const QRegularExpression wordBreak(QStringLiteral("[^A-Z0-9]+"));
    QString squeezed;
    for (const QString& word : words.toUpper().split(wordBreak, Qt::SkipEmptyParts))
        if (word != QLatin1String("FILTER") && word != QLatin1String("FILTERS")) squeezed += word;
    static const std::pair<const char*, const char*> table[] = {
        {"NO", "M0"},           {"NONE", "M0"},         {"NOFILTER", "M0"},  {"UNFILTERED", "M0"},
        {"INCANDESCENT", "M0"}, {"D65", "M1"},          {"DAYLIGHT", "M1"},  {"UV", "M2"},
        {"UVCUT", "M2"},        {"UVEXCLUDED", "M2"},   {"UVCUTOFF", "M2"},  {"POL", "M3"},
        {"POLARIZATION", "M3"}, {"POLARISATION", "M3"}, {"POLARIZED", "M3"}, {"POLARISED", "M3"},
        {"POLARIZING", "M3"},   {"POLARISING", "M3"}};
    for (const auto& [said, set] : table)
        if (squeezed == QLatin1String(said)) return QLatin1String(set);
    return QString();
}

// The measurement condition of an instrument's filter, as some exports state it
// (MEASUREMENT_SOURCE "... Filter=UVcut", FILTER "UV-cut filter"): the set of
// conditionSetOf. A list of filters each of which names a set ("M0, M2", "No / UV-cut") is
// the list of those sets ("M0, M2"), read as a statement naming several sets is. Another
// filter is "FILTER=" and its words in upper case: a condition that differs from every
// other. Empty for an empty filter.
QString filterCondition(const QByteArray& filter)
{
    if (filter.simplified().isEmpty()) return QString();
    const QString words = QString::fromLatin1(filter);
    if (QString set = conditionSetOf(words); !set.isEmpty()) return set;
    if (const QStringList sets = conditionSetsNamed(words); sets.size() > 1)
        return sets.join(QStringLiteral(", "));
    const QStringList parts =
        words.split(QRegularExpression(QStringLiteral("[,;/+]")), Qt::SkipEmptyParts);
    QStringList sets;
    for (const QString& part : parts)
    {
        const QString set = conditionSetOf(part);
        if (set.isEmpty())
        {
            sets.clear();
            break;
        }
        if (!sets.contains(set)) sets.append(set);
    }
    if (parts.size() > 1 && !sets.isEmpty()) return sets.join(QStringLiteral(", "));
    return QStringLiteral("FILTER=") + QString::fromLatin1(filter.simplified().toUpper());
}

// The measurement condition a light source word names, as MEASUREMENT_SOURCE states it
// without "name=" ("incandescent" M0, "daylight" M1, "uvexcluded" M2, "polarized" M3), or
// the set such a word names itself ("M2"); empty for another word.
QString sourceCondition(const QByteArray& words)
{
    return conditionSetOf(QString::fromLatin1(words));
}

// What a header statement's name says its value is: the light or the observer of the values
// ("Illuminant", "ILLUMINATION_NAME", "Light source", "Standard observer", "ObserverAngle", in
// any case and with blanks, "_" or "." between the words); another thing about the light or the
// observer, which cannot be told (a name with any other word: "ILLUMINATION_SOURCE",
// "OBSERVER_TYPE"); the white base; the instrument's filter ("Filter", "UV Setting", "UV
// filter"); polarization; or nothing of the sort. Every header road reads its names by this
// one table of words.
enum class StatementName
{
    None,
    Light,
    UnreadLight,
    WhiteBase,
    Filter,
    Polarization
};

StatementName statementName(const QByteArray& name)
{
    QByteArray spaced = name.toUpper();
    for (char& c : spaced)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
    const QList<QByteArray> words = spaced.simplified().split(' ');
    const QByteArray squeezed = words.join();
    if (squeezed.isEmpty() || squeezed.startsWith("ILLUMINANTWHITEPOINT")) return StatementName::None;
    if (squeezed == "WHITEBASE" || squeezed == "WHITEBASIS") return StatementName::WhiteBase;
    if (squeezed == "FILTER" || squeezed == "UVFILTER" || squeezed == "UVSETTING" || squeezed == "UVSETTINGS" ||
        squeezed == "UV")
        return StatementName::Filter;
    if (squeezed.startsWith("POLARI")) return StatementName::Polarization;
    if (!namesLightOrObserver(spaced.simplified())) return StatementName::None;
    for (qsizetype i = 0; i < words.size(); ++i)
    {
        const QByteArray& word = words[i];
        static const char* const plain[] = {"ILLUMINANT", "ILLUMINATION", "ILLUM", "OBSERVER",    "OBS",
                                            "OBSERVERANGLE", "ANGLE", "LIGHT",    "LIGHTSOURCE", "STANDARD",
                                            "STD",        "CIE",        "NAME",  "1"};
        if (std::any_of(std::begin(plain), std::end(plain), [&](const char* p) { return word == p; })) continue;
        if (word == "SOURCE" && i > 0 && words[i - 1] == "LIGHT") continue;
        return StatementName::UnreadLight;
    }
    return StatementName::Light;
}

// What a white-base statement says of the values, by its words in any case, with blanks,
// hyphens and a leading name ("White Base,Absolute") meaning nothing: relative to the paper
// white ("Rel", "Relative", "paper-relative", "Media relative", "Relative (Paper)", and the
// white the values are based on named alone: "Paper", "Media", "Substrate"), absolute ("Abs",
// "ABS", "absolute"), or neither ("Custom"). Every road that reads a white base reads it by
// this one table.
enum class WhiteBaseSaid
{
    Relative,
    Absolute,
    Other
};

WhiteBaseSaid whiteBaseSaid(const QByteArray& said)
{
    QByteArray squeezed;
    for (char c : said.toUpper())
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) squeezed += c;
    for (const char* name : {"WHITEBASE", "WHITEBASIS"})
        if (squeezed.startsWith(name)) squeezed = squeezed.mid(qstrlen(name));
    if (squeezed.contains("REL")) return WhiteBaseSaid::Relative;
    if (squeezed.startsWith("ABS")) return WhiteBaseSaid::Absolute;
    for (const char* white : {"PAPER", "MEDIA", "MEDIUM", "SUBSTRATE"})
        if (squeezed.startsWith(white)) return WhiteBaseSaid::Relative;
    return WhiteBaseSaid::Other;
}

// The statements of a header value that holds several ("Illumination=D65 ObserverAngle=10°
// WhiteBase=Abs", "Illumination: D65  ObserverAngle: 10°", "ILLUMINANT, D65; OBSERVER, 10
// degree"), each as its name and what it says; words before the first name ("D65/10°",
// "D65, 10 degree", "uvexcluded") stand as a statement without a name. A name ends in "=" or
// ":" after a letter, or is the first word of a part (up to ";" or a tab) when that word is a
// name of statementName.
QList<std::pair<QByteArray, QByteArray>> headerStatements(const QByteArray& value)
{
    QList<std::pair<QByteArray, QByteArray>> statements;
    QByteArray parts = QString::fromLatin1(value)
                           .replace(QRegularExpression(QStringLiteral("[ ]*([=:])[ ]*")), QStringLiteral("\\1"))
                           .toLatin1();
    parts.replace('\t', ';');
    for (const QByteArray& part : parts.split(';'))
    {
        QByteArray first;
        const QByteArray simple = part.simplified();
        for (char c : simple)
        {
            if (c == ',' || c == ' ' || c == '=' || c == ':') break;
            first += c;
        }
        bool started = false;
        if (!first.isEmpty() && first.size() < simple.size() && (simple[first.size()] == ',' || simple[first.size()] == ' ') &&
            statementName(first) != StatementName::None)
        {
            statements.append({first, simple.mid(first.size() + 1).trimmed()});
            started = true;
        }
        else
            statements.append({QByteArray(), QByteArray()});
        if (started)
        {
            // "ILLUMINANT, D65": the rest of the part is its statement.
            continue;
        }
        for (const QByteArray& word : simple.split(' '))
        {
            qsizetype is = -1;
            for (qsizetype i = 1; i < word.size(); ++i)
                if ((word[i] == '=' || word[i] == ':') && std::isalpha(static_cast<unsigned char>(word[i - 1])))
                {
                    is = i;
                    break;
                }
            if (is > 0)
            {
                // "Light source: D65", "Standard observer: 10°": a name of two words.
                QByteArray name = word.left(is);
                QByteArray& before = statements.back().second;
                const qsizetype blank = before.lastIndexOf(' ');
                const QByteArray last = before.mid(blank + 1);
                if (statementName(name) == StatementName::None && !last.isEmpty() &&
                    statementName(last + ' ' + name) != StatementName::None)
                {
                    name = last + ' ' + name;
                    before.truncate(std::max<qsizetype>(blank, 0));
                }
                statements.append({name, word.mid(is + 1)});
            }
            else if (!word.isEmpty())
                statements.back().second += (statements.back().second.isEmpty() ? "" : " ") + word;
        }
    }
    statements.removeIf([](const auto& s) { return s.first.isEmpty() && s.second.trimmed().isEmpty(); });
    return statements;
}

// A later statement of a condition: kept when it says something else than the first and
// every one kept before (each repeat is weighed against the others); a few at most, so that
// a file of many statements is read in time proportional to its size.
void keepRepeat(QStringList& more, const QString& first, const QString& said)
{
    constexpr qsizetype kMostKept = 8;
    if (said.isEmpty() || said == first || more.contains(said) || more.size() >= kMostKept) return;
    more.append(said);
}

// The light and observer a header line states, read by its statements (headerStatements,
// statementName): MEASUREMENT_SOURCE "Illumination=D65 ObserverAngle=10 ..." (or with colons,
// or "D65/10°" alone), WEIGHTING_FUNCTION "ILLUMINANT, D65" / "OBSERVER, 10 degree" /
// "D65, 10 degree", and a keyword that names the light or the observer itself (ILLUMINANT,
// Illumination, LIGHT_SOURCE, STANDARD_OBSERVER, "Light source: D65"), in any case.
// Quotation marks, "=" or ":" with blanks mean nothing; the first statement of each stays. A
// condition stated in words that say no light or observer, a keyword about the light or the
// observer whose statement cannot be told ("ILLUMINATION_SOURCE", "OBSERVER_TYPE"), and words
// without a name that speak of a light or a degree but name none go to `unknown`. A statement
// that the values are relative to the paper white ("WhiteBase=Rel", the keyword WHITE_BASE
// "Relative") goes to `relative` as written; "Abs" is what is read anyway, and a white base
// that is neither goes to `whiteBase` as written. The filter a statement names ("Filter",
// "UV Setting") goes to `stated.filter` as the condition it measures under, the light source
// words of MEASUREMENT_SOURCE to `stated.source`, POLARIZATION "yes" to `stated.polarized`.
void readColorimetry(QString& illuminant, QString& observer, QString& unknown, QString& relative,
                     QString& whiteBase, CgatsFile::StatedConditions& stated, const char* begin,
                     const char* end)
{
    QString& filter = stated.filter;
    const QByteArray line = QByteArray(begin, end - begin).trimmed();
    qsizetype cut = 0;
    while (cut < line.size() && !isBlank(line[cut]))
        ++cut;
    // A keyword whose value is words for people (a note, a description, who made the file)
    // states nothing of the measurement, whatever light or observer its words mention
    // (NOTE "converted from Illumination=D65 data").
    {
        qsizetype wordEnd = 0;
        while (wordEnd < line.size() && !isBlank(line[wordEnd]) && line[wordEnd] != ':' &&
               line[wordEnd] != '=')
            ++wordEnd;
        const QByteArray first = line.left(wordEnd).toUpper();
        static const char* const freeText[] = {"NOTE",       "DESCRIPTOR", "FILE_DESCRIPTOR",
                                               "ORIGINATOR", "CREATED",    "KEYWORD",
                                               "COMMENT",    "COMMENTS"};
        if (std::any_of(std::begin(freeText), std::end(freeText),
                        [&](const char* k) { return first == k; }))
            return;
    }
    // "Light source: D65", "Standard observer = 10°": a name of several words before a colon.
    for (qsizetype i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == ':' || c == '=')
        {
            if (i > cut) cut = i;
            break;
        }
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '_' || c == '.' || c == '-')) break;
    }
    QByteArray keyword = line.left(cut).simplified().toUpper();
    // "ILLUMINATION: D65", as some exports write their keywords.
    while (keyword.endsWith(':') || keyword.endsWith('='))
        keyword.chop(1);
    QByteArray value = line.mid(cut).trimmed();
    while (value.startsWith(':') || value.startsWith('='))
        value = value.mid(1).trimmed();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.mid(1, value.size() - 2);
    QByteArray light = illuminant.toLatin1(), angle = observer.toLatin1(), notUnderstood;
    // Each statement's light and observer join those of the statements before; one that
    // names another light or observer than an earlier one is a disagreement, whichever
    // comes first.
    QByteArray clash;
    const auto take = [&](const QByteArray& l, const QByteArray& a, const QByteArray& from)
    {
        for (const auto& [part, source, said] :
             {std::tuple{&light, &stated.lightFrom, &l}, std::tuple{&angle, &stated.angleFrom, &a}})
        {
            if (said->isEmpty()) continue;
            if (part->isEmpty())
            {
                *part = *said;
                *source = from;
            }
            else if (*part != *said && clash.isEmpty())
                clash = *source + " / " + from;
        }
    };
    // One statement that names two different lights or observers ("D50 D65") disagrees with
    // itself.
    const auto read = [&](const QByteArray& text, const QByteArray& from)
    {
        QByteArray l, a;
        bool twice = false;
        readCondition(text, l, a, &notUnderstood, &twice);
        if (twice && notUnderstood.isEmpty() && clash.isEmpty()) clash = from;
        take(l, a, from);
    };
    // What one statement says, by what its name says it is.
    const auto statement = [&](const QByteArray& name, const QByteArray& said, bool inLine)
    {
        const QByteArray upper = said.toUpper();
        const QByteArray from =
            QByteArray(line.left(cut) + ' ' + (inLine ? name + '=' + said : said))
                .replace('"', ' ')
                .simplified();
        switch (statementName(name))
        {
        case StatementName::Light:
            // ILLUMINATION_NAME may name the way of measuring instead ("Emission").
            if (!upper.contains("EMISSI") && !upper.contains("TRANSMI") &&
                !upper.contains("REFLECT"))
            {
                QByteArray l, a;
                bool twice = false;
                readCondition(said, l, a, &notUnderstood, &twice);
                if (twice && notUnderstood.isEmpty() && clash.isEmpty()) clash = from;
                // A statement of the light in words that name none ("Standard Illuminant") is
                // no D50: it is not understood. An observer named by such words only ("CIE
                // Standard Observer") is the 2 degree one.
                const QByteArray upperName = name.toUpper();
                const bool aboutLight = upperName.contains("ILLUM") || upperName.contains("LIGHT");
                if (l.isEmpty() && a.isEmpty() && aboutLight && !said.trimmed().isEmpty() &&
                    notUnderstood.isEmpty())
                    notUnderstood = from;
                take(l, a, from);
            }
            break;
        case StatementName::UnreadLight:
            if (notUnderstood.isEmpty())
                notUnderstood = (inLine ? name : name.toUpper()) + ' ' + QByteArray(said).replace('"', ' ').simplified();
            break;
        case StatementName::WhiteBase:
        {
            const WhiteBaseSaid base = whiteBaseSaid(said);
            // As written: the statement in-line, or the line (a line above a table that says
            // "White Base" itself, else the keyword and its value).
            const QByteArray written = inLine || upper.contains("BASE")
                                           ? (inLine ? name + '=' + said : said)
                                           : line.left(cut) + ' ' + said;
            if (base == WhiteBaseSaid::Relative && relative.isEmpty())
                relative = QString::fromUtf8(written);
            else if (base == WhiteBaseSaid::Other && whiteBase.isEmpty() &&
                     !said.trimmed().isEmpty())
                whiteBase = QString::fromUtf8(inLine ? name + '=' + said : line.left(cut) + ' ' + said);
            if (base == WhiteBaseSaid::Absolute) stated.absolute = true;
            // A relative and an absolute statement: no one white base, whichever comes first.
            if (base != WhiteBaseSaid::Other)
            {
                const QByteArray shown =
                    inLine ? from : QByteArray(written).replace('"', ' ').simplified();
                if (stated.whiteBaseFrom.isEmpty())
                {
                    stated.whiteBaseFrom = shown;
                    stated.whiteBaseRelative = base == WhiteBaseSaid::Relative;
                }
                else if (stated.whiteBaseRelative != (base == WhiteBaseSaid::Relative) &&
                         stated.whiteBaseClash.isEmpty())
                    stated.whiteBaseClash = QString::fromUtf8(stated.whiteBaseFrom + " / " + shown);
            }
            break;
        }
        case StatementName::Filter:
        {
            const QString condition = filterCondition(said);
            if (filter.isEmpty())
                filter = condition;
            else
                keepRepeat(stated.moreFilters, filter, condition);
            if (condition.startsWith(QLatin1String("FILTER=")) && stated.unreadFilter.isEmpty())
                stated.unreadFilter = QString::fromLatin1(
                    QByteArray(inLine ? name + '=' + said : line.left(cut) + ' ' + said)
                        .replace('"', ' ')
                        .simplified());
            break;
        }
        case StatementName::Polarization:
            if (upper.trimmed() == "YES" || upper.trimmed() == "TRUE" || upper.trimmed() == "ON")
                stated.polarized = true;
            break;
        case StatementName::None:
            break;
        }
    };
    if (keyword == "MEASUREMENT_SOURCE" || keyword == "WEIGHTING_FUNCTION")
    {
        for (const auto& [name, said] : headerStatements(value))
        {
            if (!name.isEmpty())
            {
                statement(name, said, true);
                continue;
            }
            // Words without a name: the light source itself ("uvexcluded", "M1"), or the light
            // and observer ("D65/10°", "D65, 10 degree", "M1 D65/10°").
            if (keyword == "MEASUREMENT_SOURCE")
            {
                const QString source = sourceCondition(said);
                if (stated.source.isEmpty())
                    stated.source = source;
                else
                    keepRepeat(stated.moreSources, stated.source, source);
            }
            QByteArray l, a, unread;
            readCondition(said, l, a, &unread);
            const QByteArray from = keyword + ' ' + QByteArray(said).replace('"', ' ').simplified();
            if (unread.isEmpty() && (!l.isEmpty() || !a.isEmpty()))
            {
                read(said, from);
                continue;
            }
            l.clear();
            a.clear();
            conditionAmong(said, l, a);
            take(l, a, from);
            if (!l.isEmpty() || !a.isEmpty()) continue;
            QByteArray spaced = said.toUpper();
            const bool degree = spaced.contains("\xc2\xb0") || spaced.contains('\xb0') || spaced.contains("DEGREE");
            for (char& c : spaced)
                if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = ' ';
            if (degree || namesLightOrObserver(spaced.simplified()))
            {
                if (notUnderstood.isEmpty())
                    notUnderstood = keyword + ' ' + QByteArray(said).replace('"', ' ').simplified();
            }
            // A source word that names neither a light nor a condition ("Custom") is a
            // condition not understood, as the same word as MEASUREMENT_CONDITION is.
            else if (keyword == "MEASUREMENT_SOURCE" && sourceCondition(said).isEmpty() &&
                     !spaced.simplified().isEmpty() && stated.unreadSource.isEmpty())
                stated.unreadSource = QString::fromLatin1(
                    keyword + ' ' + QByteArray(said).replace('"', ' ').simplified());
        }
    }
    else
        statement(keyword, value, false);
    illuminant = QString::fromLatin1(light);
    observer = QString::fromLatin1(angle);
    if (stated.clash.isEmpty() && !clash.isEmpty())
    {
        stated.clash = QString::fromUtf8(clash);
        if (stated.clash.contains(QChar::ReplacementCharacter))
            stated.clash = QString::fromLatin1(clash);
    }
    if (unknown.isEmpty() && !notUnderstood.isEmpty())
    {
        // As written: in UTF-8, or else in Latin-1.
        unknown = QString::fromUtf8(notUnderstood);
        if (unknown.contains(QChar::ReplacementCharacter)) unknown = QString::fromLatin1(notUnderstood);
    }
}

// The light and observer of the white a header line states (ILLUMINANT_WHITE_POINT_XYZ
// "0.950471 1.000000 1.088828", the white the file's XYZ and Lab are relative to): empty
// for the white of D50 and the 2 degree observer (within 0.002 of X/Y and Z/Y); the light and
// observer of a white that a common light gives
// ("D65, 2 degree"); else the white itself ("white point 1.1 1 0.4"). The three numbers may be
// separated by blanks, commas or semicolons ("0.950471, 1.000000, 1.088828"); a white stated
// in a way that gives no three numbers is quoted as not understood, never taken for D50's.
QString whiteCondition(const char* begin, const char* end)
{
    QByteArray line(begin, end - begin);
    line.replace('"', ' ');
    QList<QByteArray> parts = line.simplified().split(' ');
    const QByteArray stated = parts.mid(1).join(' ');
    const QString notUnderstood =
        QCoreApplication::translate("CgatsFile", "white point not understood: \"%1\"").arg(QString::fromLatin1(stated));
    // Three numbers with blanks between them may carry decimal commas ("0,9642 1 0,8249");
    // otherwise commas and semicolons separate them.
    if (parts.size() != 4)
    {
        QByteArray joined = stated;
        joined.replace(';', ' ').replace(',', ' ');
        parts = ("WHITE " + joined.simplified()).split(' ');
    }
    else
        for (QByteArray& part : parts)
            if (part.endsWith(',') || part.endsWith(';')) part.chop(1);
    double xyz[3] = {};
    std::string scratch;
    if (parts.size() != 4) return notUnderstood;
    for (int k = 0; k < 3; ++k)
        if (!readValue(QByteArrayView(parts[k + 1]), scratch, xyz[k])) return notUnderstood;
    if (!(xyz[1] > 0.0) || xyz[0] < 0.0 || xyz[2] < 0.0) return notUnderstood;
    const double x = xyz[0] / xyz[1], z = xyz[2] / xyz[1];
    constexpr double kTolerance = 0.002;
    static const struct
    {
        const char* light;
        const char* observer;
        double x, z;
    } kWhites[] = {
        {"D50", "2", 0.96422, 0.82521},  {"D50", "2", 0.9642, 0.8249},    {"D50", "10", 0.96720, 0.81427},
        {"D65", "2", 0.95047, 1.08883},  {"D65", "10", 0.94811, 1.07304}, {"A", "2", 1.09850, 0.35585},
        {"A", "10", 1.11144, 0.35200},   {"C", "2", 0.98074, 1.18232},    {"D55", "2", 0.95682, 0.92149},
        {"D75", "2", 0.94972, 1.22638},  {"F2", "2", 0.99187, 0.67395},   {"F11", "2", 1.00966, 0.64370},
    };
    // The fluorescent lights Argyll's spec2cie computes under (-i F5, F8, F10), with the whites
    // it writes: F8's and F10's lie within the tolerance of D50's.
    using White = std::remove_cv_t<std::remove_reference_t<decltype(kWhites[0])>>;
    static const White kFluorescent[] = {
        {"F5", "2", 0.908731, 0.987233},  {"F5", "10", 0.933682, 0.986376},
        {"F8", "2", 0.964137, 0.823318},  {"F8", "10", 0.971129, 0.811354},
        {"F10", "2", 0.963286, 0.822526}, {"F10", "10", 0.989176, 0.832163},
    };
    // D50 without its ultraviolet (the M2 condition), with the whites Argyll's spec2cie -i
    // D50M2 writes: D50's light for colorimetry, whatever the filter cut.
    static const White kD50WithoutUltraviolet[] = {
        {"D50", "2", 0.961810, 0.813266},
        {"D50", "10", 0.963838, 0.797160},
    };
    // The nearest white within the tolerance names the light.
    const White* nearest = nullptr;
    double nearestDistance = 0.0;
    const auto weigh = [&](const auto& table)
    {
        for (const White& w : table)
            if (const double distance = std::max(std::fabs(x - w.x), std::fabs(z - w.z));
                distance <= kTolerance && (!nearest || distance < nearestDistance))
            {
                nearest = &w;
                nearestDistance = distance;
            }
    };
    weigh(kWhites);
    weigh(kFluorescent);
    weigh(kD50WithoutUltraviolet);
    if (nearest)
    {
        const auto& w = *nearest;
        if (QByteArrayView(w.light) == "D50" && QByteArrayView(w.observer) == "2") return QString();
        return QCoreApplication::translate("CgatsFile", "%1, %2 degree")
            .arg(QLatin1String(w.light), QLatin1String(w.observer));
    }
    return QCoreApplication::translate("CgatsFile", "white point %1 %2 %3")
        .arg(QString::number(xyz[0], 'g', 6), QString::number(xyz[1], 'g', 6), QString::number(xyz[2], 'g', 6));
}

bool contains(const char* begin, const char* end, QByteArrayView word)
{
    return QByteArrayView(begin, end - begin).indexOf(word) >= 0;
}

// Whether the first word of a line, after any blanks, is `word`: a keyword's value that
// mentions it (NOTE "rows after BEGIN_DATA") is no such line, nor is a longer word
// (BEGIN_DATA_FORMAT is not BEGIN_DATA).
bool firstWordIs(const char* begin, const char* end, QByteArrayView word)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    if (!startsWith(begin, end, word)) return false;
    begin += word.size();
    return begin == end || isBlank(*begin) || *begin == '#';
}

// Whether a line of the bytes from `from` on begins, after any blanks, with `word`.
bool aLineBegins(QByteArrayView bytes, qsizetype from, QByteArrayView word)
{
    for (qsizetype at = bytes.indexOf(word, from); at >= 0; at = bytes.indexOf(word, at + 1))
    {
        qsizetype i = at;
        while (i > from && isBlank(bytes[i - 1]))
            --i;
        if (i == from || isBreak(bytes[i - 1])) return true;
    }
    return false;
}

// A spreadsheet's or an instrument program's export without a CGATS header: one row of
// column names, then one row per patch, the columns separated by tabs, semicolons or
// commas (or blanks), decimals with a point or a comma. The names may carry a unit or
// condition in brackets or parentheses ("C [%]", "L* (D50/2°)"), which is no part of the
// field. Such a text is given the CGATS form it stands for, so that every question reads
// it like any other file; a text whose names make no device values and no measurements is
// left as it is. The row of names may stand below a few lines of the instrument's program,
// and a light and observer that the Lab or XYZ names ("L*(D65)") or those lines
// ("Illuminant 1,D65") state become the MEASUREMENT_SOURCE they mean.
namespace headerrow
{

// The text in brackets or parentheses of a column's name, simplified ("M0" of "360nm(M0)",
// "D50/10\xb0" of "L* [D50/10\xb0]"; several such texts joined by a blank).
QByteArray bracketed(const QByteArray& head)
{
    QByteArray inside;
    int depth = 0;
    for (char c : head)
    {
        if (c == '[' || c == '(')
        {
            if (depth++ > 0) inside += c;
        }
        else if ((c == ']' || c == ')') && depth > 0)
        {
            if (--depth > 0) inside += c;
            else inside += ' ';
        }
        else if (depth > 0)
            inside += c;
    }
    return inside.simplified();
}

QByteArray plainName(QByteArray cell)
{
    cell = cell.trimmed();
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = cell.mid(1, cell.size() - 2);
    // The unit or condition in brackets or parentheses goes.
    QByteArray out;
    int depth = 0;
    for (char c : cell)
    {
        if (c == '[' || c == '(')
            ++depth;
        else if ((c == ']' || c == ')') && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    out = out.trimmed();
    if (out.endsWith('%')) out.chop(1);
    out = out.trimmed();
    // "CIE L*", "CIE a*", "CIE X": the name of the values without the word that says whose.
    if (out.size() > 4 && out.left(4).toUpper() == "CIE ") out = out.mid(4).trimmed();
    return out;
}

// The cells of one line, split at the separator (0: runs of blanks); quotation marks
// around a cell hold a separator inside it.
QList<QByteArray> cells(QByteArrayView line, char separator)
{
    QList<QByteArray> out;
    QByteArray cell;
    bool quoted = false;
    bool any = false;
    for (char c : line)
    {
        if (c == '"') quoted = !quoted;
        const bool splits = !quoted && (separator ? c == separator : isBlank(c));
        if (splits)
        {
            if (separator || any) out.append(cell.trimmed());
            cell.clear();
            any = false;
            continue;
        }
        cell += c;
        any = any || !isBlank(c);
    }
    if (separator || any) out.append(cell.trimmed());
    return out;
}

// French exports name the inks cyan, magenta, jaune and noir: C, M, J, N.
QByteArray fieldOf(const QByteArray& name, bool cmyk, bool cmykFrench, bool xyz, bool first)
{
    const QByteArray upper = name.toUpper();
    static const struct
    {
        const char* name;
        const char* field;
    } kFixed[] = {
        {"L*", "LAB_L"},   {"A*", "LAB_A"},       {"B*", "LAB_B"},          {"CYAN", "CMYK_C"},
        {"MAGENTA", "CMYK_M"}, {"YELLOW", "CMYK_Y"}, {"BLACK", "CMYK_K"},   {"RED", "RGB_R"},
        {"GREEN", "RGB_G"},  {"BLUE", "RGB_B"},    {"SAMPLE_NAME", "SAMPLE_NAME"}, {"NAME", "SAMPLE_NAME"},
        {"SAMPLE_ID", "SAMPLE_ID"}, {"JAUNE", "CMYK_Y"}, {"NOIR", "CMYK_K"},
    };
    for (const auto& row : kFixed)
        if (upper == row.name) return row.field;
    // L, a and b without their stars (lower-case a and b: "B" is blue).
    if (name == "L") return "LAB_L";
    if (name == "a") return "LAB_A";
    if (name == "b") return "LAB_B";
    if (name.size() == 1)
    {
        const char c = upper[0];
        if (cmyk && (c == 'C' || c == 'M' || c == 'Y' || c == 'K')) return QByteArray("CMYK_") + c;
        if (cmykFrench && (c == 'C' || c == 'M')) return QByteArray("CMYK_") + c;
        if (cmykFrench && c == 'J') return "CMYK_Y";
        if (cmykFrench && c == 'N') return "CMYK_K";
        if (xyz && (c == 'X' || c == 'Y' || c == 'Z')) return QByteArray("XYZ_") + c;
        // R G B in capitals: a lower-case "b" may be a b* written without its star.
        if (name == "R" || name == "G" || name == "B") return QByteArray("RGB_") + c;
    }
    // A wavelength: "380", "380 nm", "380nm", "nm380", "R380".
    QByteArray digits = upper;
    digits.replace("NM", "");
    if (digits.startsWith('R')) digits.remove(0, 1);
    digits = digits.trimmed();
    unsigned nm = 0;
    if (digits.size() == 3 && readUnsigned(QByteArrayView(digits), nm) && nm >= 300 && nm <= 830)
        return "SPECTRAL_NM_" + digits;
    // "N\xb0" and "N\xc2\xb0": the number sign of French exports, in Latin-1 and in UTF-8.
    static const char* const kIds[] = {"ID", "NR", "NR.", "NO", "NO.", "#", "PATCH", "SAMPLE", "INDEX", "FELD",
                                       "PATCH ID", "SAMPLEID", "N\xb0", "N\xc2\xb0", "NUM", "NUMERO"};
    if (first)
        for (const char* id : kIds)
            if (upper == id) return "SAMPLE_ID";
    // Any other name stays a name, as one token: no blank, quotation mark or separator in it.
    QByteArray kept = name;
    for (char& c : kept)
        if (isBlank(c) || c == '"' || c == ';' || c == ',') c = '_';
    return kept.isEmpty() ? QByteArray("FIELD") : kept;
}

bool isNumber(const QByteArray& cell)
{
    std::string scratch;
    double v = 0.0;
    return readValue(QByteArrayView(cell), scratch, v);
}

bool allDigits(const QByteArray& cell)
{
    return !cell.isEmpty() && std::all_of(cell.cbegin(), cell.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

// A row of a text whose commas both separate the columns and mark the decimals has more
// cells than the header has names: a value with decimals fell apart into its whole part
// and its decimals. The row is put together again when its cell count allows one reading
// only: every value with decimals; every value but the first (a patch number); or the
// measurements with decimals and the rest (numbers, device values) whole. False when no
// such reading (or more than one) fits.
bool rejoinDecimalCommas(QList<QByteArray>& row, const QList<QByteArray>& fields)
{
    const qsizetype n = fields.size();
    while (row.size() > n && row.back().isEmpty())
        row.removeLast();
    if (row.size() <= n) return true;
    auto measurement = [](const QByteArray& f)
    { return f.startsWith("LAB_") || f.startsWith("XYZ_") || f.startsWith("SPECTRAL_NM_"); };
    // The columns that carry decimals, for each reading.
    QList<QList<bool>> readings;
    QList<bool> all(n, true), butFirst(n, true), measurements(n, false);
    butFirst[0] = false;
    for (qsizetype k = 0; k < n; ++k)
        measurements[k] = measurement(fields[k]);
    for (const QList<bool>& r : {all, butFirst, measurements})
        if (!readings.contains(r) && n + r.count(true) == row.size()) readings.append(r);
    if (readings.size() != 1) return false;
    QList<QByteArray> joined;
    qsizetype at = 0;
    for (qsizetype k = 0; k < n; ++k)
    {
        if (!readings.front()[k])
        {
            joined.append(row[at++]);
            continue;
        }
        QByteArray whole = row[at], decimals = row[at + 1];
        at += 2;
        const QByteArray digits = whole.startsWith('-') || whole.startsWith('+') ? whole.mid(1) : whole;
        if (!allDigits(digits) || !allDigits(decimals)) return false;
        joined.append(whole + '.' + decimals);
    }
    row = joined;
    return true;
}

// One row read as the names of the columns.
struct HeaderRow
{
    char separator = 0;
    QList<QByteArray> heads;  // the cells as written
    QList<QByteArray> fields; // the CGATS field of each
};

// The cells of a line split at the separator, without the empty cells after the last column
// that a separator ending every line leaves.
QList<QByteArray> columnCells(QByteArrayView line, char separator)
{
    QList<QByteArray> out = cells(line, separator);
    while (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

// The separator of a row of column names, `next` the row below it: of a tab, a semicolon and a
// comma outside quotation marks, the first that splits both rows into as many cells (a
// semicolon inside a heading, "L* (D50; 2\xb0)" or "Name; ID", separates nothing in a table of
// commas); when none does (decimal commas in a table of commas), the first the row holds.
// 0 (runs of blanks) when it holds none.
char headerSeparator(QByteArrayView line, QByteArrayView next)
{
    char first = 0;
    for (const char separator : {'\t', ';', ','})
    {
        const QList<QByteArray> heads = columnCells(line, separator);
        if (heads.size() < 2) continue;
        if (!first) first = separator;
        if (!next.isEmpty() && columnCells(next, separator).size() == heads.size()) return separator;
    }
    return first;
}

// The row as column names: false unless it names at least three columns of device values
// or measurements. `named`: a row of numbers alone is no header (a data row whose values
// look like wavelengths). `next`: the row below it.
bool readHeaderRow(QByteArrayView line, QByteArrayView next, bool named, HeaderRow& header)
{
    header = HeaderRow();
    header.separator = headerSeparator(line, next);
    header.heads = columnCells(line, header.separator);
    if (header.heads.size() < 3) return false;
    if (named && std::all_of(header.heads.cbegin(), header.heads.cend(),
                             [](const QByteArray& c) { return c.isEmpty() || isNumber(c); }))
        return false;
    QList<QByteArray> plain;
    for (const QByteArray& h : std::as_const(header.heads))
        plain.append(plainName(h));
    auto has = [&](std::initializer_list<const char*> names)
    {
        for (const char* n : names)
        {
            bool found = false;
            for (const QByteArray& p : plain)
                found = found || p.compare(n, Qt::CaseInsensitive) == 0;
            if (!found) return false;
        }
        return true;
    };
    const bool cmyk = has({"C", "M", "Y", "K"});
    const bool cmykFrench = !cmyk && has({"C", "M", "J", "N"});
    const bool xyz = !cmyk && has({"X", "Y", "Z"});
    int known = 0;
    for (qsizetype i = 0; i < plain.size(); ++i)
    {
        header.fields.append(fieldOf(plain[i], cmyk, cmykFrench, xyz, i == 0));
        const QByteArray& f = header.fields.back();
        if (f.startsWith("CMYK_") || f.startsWith("RGB_") || f.startsWith("LAB_") || f.startsWith("XYZ_") ||
            f.startsWith("SPECTRAL_NM_"))
            ++known;
    }
    // Bands of several series, each marked by its condition in brackets ("360nm(M0)" ...
    // "360nm(M2)" ...), are named as the CGATS form names them: M0_SPECTRAL_NM_360, ...
    // Where every band says the same (a unit: "360 nm [%]"), the text means nothing.
    QList<QByteArray> conditions;
    for (qsizetype i = 0; i < header.fields.size(); ++i)
        if (header.fields[i].startsWith("SPECTRAL_NM_") && !conditions.contains(bracketed(header.heads[i])))
            conditions.append(bracketed(header.heads[i]));
    if (conditions.size() > 1)
        for (qsizetype i = 0; i < header.fields.size(); ++i)
        {
            if (!header.fields[i].startsWith("SPECTRAL_NM_")) continue;
            QByteArray set = bracketed(header.heads[i]).toUpper();
            for (char& c : set)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            if (!set.isEmpty()) header.fields[i] = set + '_' + header.fields[i];
        }
    // Lab and XYZ columns marked by their measurement condition ("L*(M0)", "L*(M2)") are
    // named as the CGATS form names such sets (M0_LAB_L, M2_LAB_L); the reading takes one.
    for (qsizetype i = 0; i < header.fields.size(); ++i)
    {
        if (!header.fields[i].startsWith("LAB_") && !header.fields[i].startsWith("XYZ_")) continue;
        const QByteArray set = bracketed(header.heads[i]).toUpper();
        if (set.size() == 2 && set[0] == 'M' && set[1] >= '0' && set[1] <= '3')
            header.fields[i] = set + '_' + header.fields[i];
    }
    return known >= 3;
}

// The line of column names: the first line, or one below a few lines that an instrument's
// program writes above its table (its name, the light and observer it measured with, an
// empty line). -1 when there is none.
qsizetype findHeaderRow(const QList<QByteArrayView>& lines, HeaderRow& header)
{
    for (qsizetype l = 0; l + 1 < lines.size() && l <= CgatsFile::mostLinesAboveHeaderRow; ++l)
        if (readHeaderRow(lines[l], lines[l + 1], l > 0, header)) return l;
    return -1;
}

// The line (counted from 1 in the whole text) of a row of column names further down than
// findHeaderRow looks, among the next lines (a bounded number); 0 when there is none.
qsizetype headerRowFurtherDown(const QByteArray& text, const QList<QByteArrayView>& lines)
{
    constexpr qsizetype kLooked = 1000;
    HeaderRow header;
    for (qsizetype l = CgatsFile::mostLinesAboveHeaderRow + 1; l + 1 < lines.size() && l <= kLooked; ++l)
    {
        if (!readHeaderRow(lines[l], lines[l + 1], true, header)) continue;
        // CR LF, LF and a lone CR each end one line.
        const char* at = lines[l].data();
        qsizetype line = 1;
        for (const char* p = text.constData(); p < at; ++p)
            if (*p == '\n' || (*p == '\r' && (p + 1 == at || p[1] != '\n'))) ++line;
        return line;
    }
    return 0;
}

// What a column states in brackets or parentheses ("L*(D65)", "L* [D50/10°]").
void columnCondition(const QByteArray& head, QByteArray& illuminant, QByteArray& observer)
{
    readCondition(bracketed(head), illuminant, observer);
}

// The filter a cell or a line without separators names ("Filter UV-cut", "Filter=No"), as
// written; empty when it names none.
QByteArray filterNamed(const QByteArray& cell)
{
    const QByteArray text = QByteArray(cell).replace('"', ' ').simplified();
    if (text.size() < 8 || !text.toUpper().startsWith("FILTER") ||
        (text[6] != ' ' && text[6] != '=' && text[6] != ':'))
        return QByteArray();
    QByteArray named = text.mid(7).trimmed();
    while (named.startsWith('=') || named.startsWith(':'))
        named = named.mid(1).trimmed();
    return named;
}

// The light and observer the lines above the table state ("Illuminant 1,D50",
// "Observer,2 Degree", "Illuminant/Observer,D65/10"); a second illuminant ("Illuminant 2") is
// not the one of the values. A statement not understood goes to `unknown`. Lines that name
// the condition ("Illuminant", "Measurement Condition", a cell "Observer 10°" of a
// "Settings" line) outrank lines read only by their value ("Viewing Light,D50"), which say a
// light or observer only where no named line does; two lines of one rank that disagree leave
// no condition: both go to `unknown`. The first filter a line or cell names ("Filter,UV-cut",
// "Settings,...,Filter UV-cut") goes to `filter` as written.
void preambleCondition(const QList<QByteArrayView>& above, QByteArray& illuminant,
                       QByteArray& observer, QByteArray& unknown, QByteArrayList& whiteBases,
                       QByteArray& measurementCondition, QByteArray& filter)
{
    // What the lines of one rank say: each part with the line that said it first, and the
    // first disagreement.
    struct Said
    {
        QByteArray light, angle, lightLine, angleLine, lightClash, angleClash;
        void add(const QByteArray& l, const QByteArray& a, const QByteArray& line)
        {
            for (const auto& [part, from, clash, said] : {std::tuple{&light, &lightLine, &lightClash, &l},
                                                          std::tuple{&angle, &angleLine, &angleClash, &a}})
            {
                if (said->isEmpty()) continue;
                if (part->isEmpty())
                {
                    *part = *said;
                    *from = line;
                }
                else if (*part != *said && clash->isEmpty())
                    *clash = *from + " / " + line;
            }
        }
    };
    Said named, byValue;
    // A line that names two different lights or observers ("Illuminant,D50 D65") disagrees
    // with itself.
    const auto read = [&unknown](Said& into, const QByteArray& text, const QByteArray& line)
    {
        QByteArray l, a;
        bool twice = false;
        readCondition(text, l, a, &unknown, &twice);
        if (twice && into.lightClash.isEmpty()) into.lightClash = line;
        into.add(l, a, line);
    };
    bool relative = false, absolute = false;
    for (QByteArrayView view : above)
    {
        QByteArray text = view.toByteArray().trimmed();
        const QByteArray line = QByteArray(text).replace('"', "").simplified();
        // The name ends at the first separator ("Illuminant: D65, 10°" names the illuminant;
        // the rest of the line is its statement, read whole).
        qsizetype at = -1;
        for (char c : {'\t', ';', ',', ':', '='})
            if (const qsizetype i = text.indexOf(c); i >= 0 && (at < 0 || i < at)) at = i;
        // A line that states a light or an observer by its values is a condition, whatever
        // its name or language ("Lichtart,D65", "Angle,10°", "Conditions,D65/10°", "D65 10°").
        // "Filter,UV-cut", "Filter UV-cut", a cell "Filter=No" of a settings line: the filter
        // of the instrument, which names the measurement condition.
        {
            QByteArray cells = text;
            for (char& c : cells)
                if (c == '\t' || c == ';') c = ',';
            const QList<QByteArray> parts = cells.split(',');
            for (qsizetype i = 0; i < parts.size() && filter.isEmpty(); ++i)
            {
                const QByteArray head =
                    QByteArray(parts[i]).replace('"', ' ').simplified().toUpper();
                if (head == "FILTER" || head == "FILTER:")
                    filter = i + 1 < parts.size()
                                 ? QByteArray(parts[i + 1]).replace('"', ' ').simplified()
                                 : QByteArray();
                else
                    filter = filterNamed(parts[i]);
            }
            if (!filterNamed(text).isEmpty() || text.toUpper().startsWith("FILTER")) continue;
        }
        if (at < 0)
        {
            if (statesLightOrObserver(text)) read(byValue, text, line);
            continue;
        }
        // A quoted cell ("Illuminant","D65") names the same as one without quotes.
        QByteArray name = text.left(at).trimmed().toUpper().replace('"', "");
        // "Illuminant:" before a tab names the same as "Illuminant".
        while (name.endsWith(':') || name.endsWith('='))
            name.chop(1);
        const QByteArray value = text.mid(at + 1);
        // "White Base,Relative (Paper)": the values are relative to the paper white. The first
        // line of each white base is kept, in the file's order.
        const QByteArray squeezed = name.simplified().replace(' ', "").replace('_', "");
        if (squeezed == "WHITEBASE")
        {
            const WhiteBaseSaid base = whiteBaseSaid(value);
            bool& seen = base == WhiteBaseSaid::Relative ? relative : absolute;
            if (base != WhiteBaseSaid::Other && !seen)
            {
                seen = true;
                whiteBases.append(QByteArray(text).replace('"', "").simplified());
            }
        }
        // "UV Setting,UV Cut": the instrument's filter, named as a header statement names it.
        if (statementName(name) == StatementName::Filter)
        {
            if (filter.isEmpty()) filter = QByteArray(value).replace('"', ' ').simplified();
            continue;
        }
        // "Measurement Condition,M1 D65/10°": the set of the values, as MEASUREMENT_CONDITION
        // names it, and the light and observer it states among its other words.
        if (squeezed == "MEASUREMENTCONDITION" || squeezed == "MEASURINGCONDITION")
        {
            if (measurementCondition.isEmpty()) measurementCondition = QByteArray(value).replace('"', "").simplified();
            QByteArray l, a;
            conditionAmong(value, l, a);
            named.add(l, a, line);
            continue;
        }
        // "Measurement mode: Reflectance, UV excluded": a part that names a condition by the
        // words of conditionSetOf ("UV excluded", "UV cut" M2, "no filter" M0) is the
        // measurement condition. Another part about UV ("UV included": M0 or M1, which
        // cannot be told) is handed on as written, named but no set.
        if (squeezed == "MEASUREMENTMODE" || squeezed == "MEASURINGMODE")
        {
            for (const QByteArray& part :
                 QByteArray(value).replace('"', "").replace(';', ',').split(','))
            {
                const QByteArray said = part.simplified();
                if (measurementCondition.isEmpty() &&
                    (!conditionSetOf(QString::fromLatin1(said)).isEmpty() ||
                     said.toUpper().contains("UV")))
                    measurementCondition = said;
            }
            continue;
        }
        // "D65,10°": the first cell states the light itself.
        if (statesLightOrObserver(name) && statesLightOrObserver(text))
            read(byValue, text, line);
        else if (namesLightOrObserver(name))
        {
            read(named, value, line);
            // "Illuminant,Standard": a light stated in words that name none is no D50.
            QByteArray l, a;
            readCondition(value, l, a);
            const bool aboutLight = name.contains("ILLUM") || name.contains("ILUMIN") ||
                                    name.contains("LICHT") || name.contains("LIGHT");
            if (l.isEmpty() && a.isEmpty() && aboutLight && !value.simplified().isEmpty() &&
                unknown.isEmpty())
                unknown = line;
        }
        else if (!namesSecondLight(name) && !namesNoCondition(name) && statesLightOrObserver(value))
            read(byValue, value, line);
        else
        {
            // "Settings,Illuminant D65,Observer 10°,Filter UV-cut": cells that name the light
            // or the observer, each read apart.
            QByteArray cells = value;
            for (char& c : cells)
                if (c == '\t' || c == ';') c = ',';
            for (const QByteArray& cell : cells.split(','))
            {
                const QByteArray upper = cell.toUpper().replace('"', ' ').simplified();
                if (namesLightOrObserver(upper) && filterNamed(cell).isEmpty())
                    read(named, cell, line);
            }
        }
    }
    // The named lines first, then the lines read by their value for what they leave open.
    // A part the table's columns state already stays as they state it.
    for (const auto& [part, first, second] :
         {std::tuple{&illuminant, named.light, byValue.light}, std::tuple{&observer, named.angle, byValue.angle}})
        if (part->isEmpty()) *part = first.isEmpty() ? second : first;
    for (const QByteArray& clash : {named.lightClash, named.angleClash, named.light.isEmpty() ? byValue.lightClash : "",
                                    named.angle.isEmpty() ? byValue.angleClash : ""})
        if (!clash.isEmpty())
        {
            unknown = clash;
            break;
        }
}

// The light and observer of the table's Lab and XYZ values, as a MEASUREMENT_SOURCE line
// (empty when nothing is stated): their columns' own statement, else that of the lines
// above the table. Where a family stands twice, for D50/2 degrees (or no condition) and
// for another light, the other columns are left as names: the D50/2 degree values are read.
QByteArray statedCondition(const QList<QByteArrayView>& above, HeaderRow& header)
{
    const auto fits = [](const QByteArray& illuminant, const QByteArray& observer)
    { return (illuminant.isEmpty() || illuminant == "D50") && (observer.isEmpty() || observer == "2"); };
    QByteArray illuminant, observer;
    for (const char* family : {"LAB_", "XYZ_"})
    {
        QList<qsizetype> other;
        bool fitting = false;
        QByteArray otherIlluminant, otherObserver;
        for (qsizetype i = 0; i < header.fields.size(); ++i)
        {
            if (!header.fields[i].startsWith(family)) continue;
            QByteArray il, ob;
            columnCondition(header.heads[i], il, ob);
            if (fits(il, ob))
                fitting = true;
            else
            {
                other.append(i);
                if (otherIlluminant.isEmpty()) otherIlluminant = il;
                if (otherObserver.isEmpty()) otherObserver = ob;
            }
        }
        if (other.isEmpty()) continue;
        if (fitting)
        {
            for (qsizetype i : std::as_const(other))
            {
                QByteArray kept = header.heads[i];
                for (char& c : kept)
                    if (isBlank(c) || c == '"') c = '_';
                header.fields[i] = kept;
            }
            continue;
        }
        if (illuminant.isEmpty()) illuminant = otherIlluminant;
        if (observer.isEmpty()) observer = otherObserver;
    }
    QByteArray unknown, measurementCondition, filter;
    QByteArrayList whiteBases;
    preambleCondition(above, illuminant, observer, unknown, whiteBases, measurementCondition,
                      filter);
    // A statement not understood is handed on as written, to be refused with its words; so is
    // one of values relative to the paper. A measurement condition is handed on as the
    // keyword that names it.
    QByteArray notUnderstood;
    if (!unknown.isEmpty()) notUnderstood = "ILLUMINANT \"" + unknown.replace('"', '\'') + "\"\n";
    for (QByteArray& base : whiteBases)
        notUnderstood += "WHITE_BASE \"" + base.replace('"', '\'') + "\"\n";
    if (!measurementCondition.isEmpty())
        notUnderstood += "MEASUREMENT_CONDITION \"" + measurementCondition.replace('"', '\'') + "\"\n";
    // The filter is handed on as a MEASUREMENT_SOURCE names it, in one word (its blanks and
    // quotation marks mean nothing to the condition it names).
    filter.replace('"', "").replace(' ', "").replace('\t', "");
    if (illuminant.isEmpty() && observer.isEmpty() && filter.isEmpty()) return notUnderstood;
    QByteArrayList statements;
    if (!illuminant.isEmpty()) statements.append("Illumination=" + illuminant);
    if (!observer.isEmpty()) statements.append("ObserverAngle=" + observer);
    if (!filter.isEmpty()) statements.append("Filter=" + filter);
    return "MEASUREMENT_SOURCE \"" + statements.join(' ') + "\"\n" + notUnderstood;
}

// The CGATS form of a header-row text, or an empty array when the text is none (or, with
// commaClash set, when its commas separate the columns and mark the decimals in a way
// that cannot be read one way only).
QByteArray toCgats(const QByteArray& text, bool& commaClash, QHash<QString, QString>& heads, qsizetype& headerBelow)
{
    commaClash = false;
    headerBelow = 0;
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\r' || text[i] == '\n')
        {
            QByteArrayView line(text.constData() + start, i - start);
            if (!line.trimmed().isEmpty()) lines.append(line);
            start = i + 1;
        }
    if (lines.size() < 2) return {};
    HeaderRow header;
    const qsizetype headAt = findHeaderRow(lines, header);
    if (headAt < 0)
    {
        headerBelow = headerRowFurtherDown(text, lines);
        return {};
    }
    const char separator = header.separator;
    const QByteArray condition = statedCondition(lines.mid(0, headAt), header);
    const QList<QByteArray>& fields = header.fields;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (!heads.contains(QString::fromLatin1(fields[i]).toUpper()))
        {
            QByteArray head = header.heads[i];
            if (head.size() >= 2 && head.front() == '"' && head.back() == '"') head = head.mid(1, head.size() - 2);
            // Shown in the text's own encoding: UTF-8, or else Latin-1.
            head = head.trimmed();
            const QString utf8 = QString::fromUtf8(head);
            heads.insert(QString::fromLatin1(fields[i]).toUpper(),
                         utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(head) : utf8);
        }
    const bool idFirst = fields.front() == "SAMPLE_ID";
    QByteArray out = "CGATS.17\n" + condition + "BEGIN_DATA_FORMAT\n" + fields.join('\t') + "\nEND_DATA_FORMAT\n";
    QByteArray rows;
    unsigned count = 0;
    bool numericIds = false;
    // Commas mark the decimals only where no value has a decimal point: a row of a text
    // with points that has more cells than names keeps its cells as they are.
    const bool decimalCommas =
        separator == ',' && std::none_of(lines.cbegin() + headAt + 1, lines.cend(), [](QByteArrayView l) { return l.contains('.'); });
    for (qsizetype l = headAt + 1; l < lines.size(); ++l)
    {
        QList<QByteArray> row = cells(lines[l], separator);
        if (decimalCommas && !rejoinDecimalCommas(row, fields))
        {
            commaClash = true;
            return {};
        }
        // Empty cells after the last column (a separator ending every line) are none.
        while (row.size() > fields.size() && row.back().isEmpty())
            row.removeLast();
        for (QByteArray& c : row)
            if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.mid(1, c.size() - 2).trimmed();
        // A row of means or deviations below the patches ("Mittelwert", "Mean") has no
        // patch number where the patches have one: it is no patch.
        if (idFirst && !row.isEmpty())
        {
            if (count == 0) numericIds = isNumber(row.front());
            else if (numericIds && !isNumber(row.front())) continue;
        }
        for (qsizetype k = 0; k < row.size(); ++k)
        {
            QByteArray& c = row[k];
            if (c.isEmpty()) c = "-";
            else if (c.contains(' ') || c.contains('\t')) c = '"' + c + '"';
        }
        rows += row.join('\t') + '\n';
        ++count;
    }
    out += "NUMBER_OF_SETS " + QByteArray::number(count) + "\nBEGIN_DATA\n" + rows + "END_DATA\n";
    return out;
}

} // namespace headerrow

} // namespace

template <class Line> void CgatsFile::forEachLine(qsizetype from, Line&& line) const
{
    const char* d = text_.constData();
    const qsizetype size = text_.size();
    qsizetype start = from;
    for (qsizetype i = from; i <= size; ++i)
    {
        if (i == size || d[i] == '\r' || d[i] == '\n')
        {
            if (i > start && !line(d + start, d + i, i)) return;
            start = i + 1;
        }
    }
}

template <class Row> void CgatsFile::forEachRow(Row&& row) const
{
    if (dataStart_ < 0) return;
    // A patch written over several lines is one row: its lines, from the first to the
    // one that completes its values.
    const qsizetype fields = names_.size();
    const char* patchBegin = nullptr;
    qsizetype values = 0;
    forEachLine(dataStart_,
                [&](const char* b, const char* e, qsizetype)
                {
                    const char* p = b;
                    while (p < e && isBlank(*p))
                        ++p;
                    if (p == e || *p == '#') return true; // a comment line is no patch
                    if (startsWith(p, e, "END_DATA")) return false;
                    if (wrapped_)
                    {
                        if (!patchBegin) patchBegin = b;
                        values += countTokens(b, e);
                        if (values < fields) return true;
                        b = std::exchange(patchBegin, nullptr);
                        values = 0;
                    }
                    if (isPadding(b, e)) return true;
                    return row(b, e);
                });
}

void CgatsFile::findWrappedPatches()
{
    wrapped_ = false;
    if (headerRow_ || !hasFormat_ || dataStart_ < 0) return;
    const qsizetype fields = names_.size();
    if (fields < 2) return;
    // The lines of the data block must make whole patches, each of exactly the fields'
    // values, as the engine's reader counts them: a line that holds more (a remark after
    // a patch, several patches), a comment between the lines of one patch, or a patch
    // left unfinished makes no such file.
    bool shortLine = false, whole = true, ended = false;
    qsizetype values = 0;
    forEachLine(dataStart_,
                [&](const char* b, const char* e, qsizetype)
                {
                    const char* p = b;
                    while (p < e && isBlank(*p))
                        ++p;
                    if (p == e) return true;
                    if (*p == '#')
                    {
                        whole = values == 0;
                        return whole;
                    }
                    if (startsWith(p, e, "END_DATA"))
                    {
                        ended = true;
                        return false;
                    }
                    const qsizetype n = countTokens(b, e);
                    shortLine = shortLine || n < fields;
                    values += n;
                    if (values > fields)
                    {
                        whole = false;
                        return false;
                    }
                    if (values == fields) values = 0;
                    return true;
                });
    wrapped_ = shortLine && whole && ended && values == 0;
}

bool CgatsFile::isPadding(const char* b, const char* e) const
{
    if (paddingField_ < 0) return false;
    // The token of the id field, found as tokens() finds it, without keeping the others.
    const char* p = b;
    for (qsizetype k = 0; p < e; ++k)
    {
        while (p < e && isSeparator(*p))
            ++p;
        const char* start = p;
        bool quoted = false;
        while (p < e && !isBreak(*p) && (quoted || !isBlank(*p)))
        {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
        if (p == start) return false;
        // The id is a number quoted or not ("0" reads as 0 wherever a number is read).
        if (k == paddingField_)
        {
            QByteArrayView id(start, p - start);
            if (id.size() >= 2 && id.front() == '"' && id.back() == '"')
                id = id.sliced(1, id.size() - 2).trimmed();
            return id == "0";
        }
    }
    return false;
}

std::atomic<unsigned> CgatsFile::filesRead{0};
std::atomic<unsigned> CgatsFile::filesReadOnMainThread{0};
std::atomic<unsigned> CgatsFile::patchWalks{0};
std::atomic<unsigned> CgatsFile::patchWalksOnMainThread{0};
std::atomic<quint64> CgatsFile::tokensMade{0};

std::shared_ptr<const CgatsFile> CgatsFile::read(const QString& path, qint64 maxBytes,
                                                 const std::atomic<bool>* cancel)
{
    ++filesRead;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++filesReadOnMainThread;
    QByteArray bytes;
    switch (readRegularFile(path, maxBytes, bytes))
    {
    case RegularFileResult::Ok:
        break;
    case RegularFileResult::NotRegular:
    {
        std::shared_ptr<CgatsFile> file(new CgatsFile);
        file->status_ = Status::NotRegular;
        return file;
    }
    case RegularFileResult::TooLarge:
    {
        std::shared_ptr<CgatsFile> file(new CgatsFile);
        file->status_ = Status::TooLarge;
        return file;
    }
    default:
        return std::shared_ptr<CgatsFile>(new CgatsFile);
    }
    return fromBytes(std::move(bytes), cancel);
}

std::shared_ptr<const CgatsFile> CgatsFile::cancelledReading()
{
    std::shared_ptr<CgatsFile> file(new CgatsFile);
    file->status_ = Status::Cancelled;
    return file;
}

std::shared_ptr<const CgatsFile>
CgatsFile::fromBytes(QByteArray bytes, const std::atomic<bool>* cancel,
                     const QString& spectralSetNote, const QStringList& otherConditions,
                     const QString& readerRefusal, const QString& readerConditionProblem,
                     const QString& readerLeftOut)
{
    std::shared_ptr<CgatsFile> file(new CgatsFile);
    file->readerLeftOut_ = readerLeftOut;
    file->readerConditionProblem_ = readerConditionProblem;
    file->setNote_ = spectralSetNote;
    file->readerRefusal_ = readerRefusal;
    file->otherConditions_ = otherConditions;
    // UTF-16 (a byte-order mark, or a zero byte beside each character of the first ones)
    // becomes the text it holds; a character beyond Latin-1 reads as "?".
    const bool le =
        bytes.startsWith("\xFF\xFE") ||
        (bytes.size() >= 4 && bytes[0] != 0 && bytes[1] == 0 && bytes[2] != 0 && bytes[3] == 0);
    const bool be =
        !le && (bytes.startsWith("\xFE\xFF") || (bytes.size() >= 4 && bytes[0] == 0 &&
                                                 bytes[1] != 0 && bytes[2] == 0 && bytes[3] != 0));
    if (le || be)
    {
        const qsizetype units = bytes.size() / 2;
        QString text(units, Qt::Uninitialized);
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(le ? char16_t(b[2 * i] | b[2 * i + 1] << 8)
                               : char16_t(b[2 * i] << 8 | b[2 * i + 1]));
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
        bytes = text.toLatin1();
        file->utf16_ = true;
    }
    // A UTF-8 byte-order mark is no part of the first line's keyword.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    // Padding after the text (NUL bytes, some devices fill a file up to a block; the old
    // end-of-file mark ^Z) is no part of it. Before that, a NUL or a control byte that no
    // text holds means a damaged file: the reading ends there, and damage() says where,
    // so that the patches after it are not lost without a word.
    {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
        qsizetype end = bytes.size();
        while (end > 0 && (b[end - 1] == 0 || b[end - 1] == 0x1A || b[end - 1] == ' ' || b[end - 1] == '\t'
                           || b[end - 1] == '\r' || b[end - 1] == '\n'))
            --end;
        qsizetype bad = -1;
        for (qsizetype i = 0; i < end && bad < 0; ++i)
            if (b[i] < 0x20 && b[i] != '\t' && b[i] != '\n' && b[i] != '\r' && b[i] != '\v' && b[i] != '\f')
                bad = i;
        if (bad >= 0)
        {
            file->damage_ = damagePlace(bytes, bad);
            // A text that holds a data format or block past the damage is a measurement
            // file, whatever stands in its first line.
            file->damagedText_ = aLineBegins(bytes, bad, "BEGIN_DATA");
            bytes.truncate(bad);
        }
        else
        {
            const qsizetype pad = std::find_if(b + end, b + bytes.size(),
                                               [](unsigned char c) { return c == 0 || c == 0x1A; }) - b;
            bytes.truncate(pad);
        }
    }
    // A table with one header row and no CGATS keywords is read in the CGATS form it
    // stands for.
    if (!aLineBegins(bytes, 0, "BEGIN_DATA"))
    {
        QByteArray cgats = headerrow::toCgats(bytes, file->commaClash_, file->heads_, file->headerRowTooLow_);
        if (!cgats.isEmpty())
        {
            bytes = std::move(cgats);
            file->headerRow_ = true;
        }
        else
            file->heads_.clear();
    }
    file->text_ = std::move(bytes);
    file->status_ = Status::Empty;

    // How the spectra were measured, when a header line says so: a display (DEVICE_CLASS
    // "DISPLAY"; a luminance in cd/m² or XYZ not normalised to Y 100, which only a light
    // has), or a measuring mode of emission or transmission (ILLUMINATION_NAME "Emission",
    // MEASUREMENT_GEOMETRY "transmission", MEASUREMENT_MODE "emissive", ...). The first
    // such line stays.
    const auto readMeasured = [&file](const char* b, const char* e)
    {
        const QByteArray line = QByteArray(b, e - b).simplified();
        const qsizetype cut = line.indexOf(' ');
        if (cut <= 0) return;
        const QByteArray key = line.left(cut).toUpper();
        QByteArray value = line.mid(cut + 1).toUpper();
        value.replace('"', "");
        const bool measuring = key.startsWith("MEASUREMENT_") || key.startsWith("INSTRUMENT") || key.contains("MODE")
                               || key == "ILLUMINATION_NAME";
        Measured measured = Measured::Reflectance;
        if ((key == "DEVICE_CLASS" && value.trimmed() == "DISPLAY") || key == "LUMINANCE_XYZ_CDM2"
            || (key == "NORMALIZED_TO_Y_100" && value.trimmed() == "NO") || (measuring && value.contains("EMISSI")))
            measured = Measured::Emission;
        else if (measuring && value.contains("TRANSMI"))
            measured = Measured::Transmission;
        if (measured == Measured::Reflectance) return;
        file->statedMeasurement_ = measured;
        // The line is quoted to the user: a long one is cut short.
        file->statedMeasurementLine_ =
            QString::fromLatin1(line.size() > 80 ? line.left(77) + "..." : line);
    };
    bool first = true, haveCount = false, nextIsNames = false, nextIsNamesAtStart = false,
         searchData = false, cti2 = false;
    qsizetype lines = 0;
    bool cancelled = false;
    std::vector<QByteArrayView> tok;
    file->forEachLine(
        0,
        [&](const char* b, const char* e, qsizetype)
        {
            if ((++lines & 0xFFFF) == 0 && cancel && cancel->load(std::memory_order_relaxed))
            {
                cancelled = true;
                return false;
            }
            // The file's identifier (CTI1, CTI2, CTI3, CGATS.17, ...) is its first word that
            // is neither blank nor comment: lines of blanks and comment lines ("# made
            // with ...") may stand above it, and a comment may follow it on its line.
            if (first)
            {
                tokens(b, e, 1, tok);
                QByteArrayView word = tok.empty() ? QByteArrayView() : tok[0];
                if (const qsizetype hash = word.indexOf('#'); hash >= 0) word = word.first(hash);
                if (!word.isEmpty())
                {
                    first = false;
                    // The identifier is read without regard to case: "cti3" is meant as
                    // "CTI3".
                    const auto is = [&word](const char* id)
                    { return word.compare(QByteArrayView(id), Qt::CaseInsensitive) == 0; };
                    file->percent_ = is("CTI1") || is("CTI2") || is("CTI3");
                    file->chartOnly_ = is("CTI1") || is("CTI2");
                    cti2 = is("CTI2");
                    const QByteArray upper = word.toByteArray().toUpper();
                    const auto starts = [&upper](const char* id) { return upper.startsWith(id); };
                    file->identified_ = starts("CGATS") || starts("CTI") || starts("ISO") || starts("IT8");
                }
            }
            // The field names may stand on several lines, up to END_DATA_FORMAT. A comment
            // (a line of its own, or after the names on their line) names no field.
            const auto readNames = [&](const char* from, bool toNames, bool toNamesAtStart)
            {
                const char* const end = commentStart(from, e);
                if (toNames && nextIsNames)
                {
                    if (file->hasFormat_ && endsNames(from, end))
                    {
                        nextIsNames = false;
                        searchData = true;
                    }
                    else if (from < end)
                    {
                        if (addNames(file->names_, from, end))
                        {
                            nextIsNames = false;
                            searchData = true;
                        }
                        file->semicolons_ = file->semicolons_ || contains(from, end, ";");
                        file->hasFormat_ = true;
                    }
                }
                if (toNamesAtStart && nextIsNamesAtStart)
                {
                    if (file->hasFormatAtStart_ && endsNames(from, end))
                        nextIsNamesAtStart = false;
                    else if (from < end)
                    {
                        if (addNames(file->namesAtStart_, from, end)) nextIsNamesAtStart = false;
                        file->hasFormatAtStart_ = true;
                    }
                }
            };
            readNames(b, true, true);
            // The data block begins at the first BEGIN_DATA line from the field-name line on,
            // right after the word: values that follow it on its line are its first patch.
            if (searchData && file->dataStart_ < 0 && firstWordIs(b, e, "BEGIN_DATA"))
            {
                const char* at = b;
                while (at < e && isBlank(*at))
                    ++at;
                file->dataStart_ =
                    at + qsizetype(sizeof("BEGIN_DATA") - 1) - file->text_.constData();
            }
            // Header keywords may also stand between the field names and the data block.
            if (file->dataStart_ < 0 && file->norm_ == 0.0 &&
                startsWithKeyword(b, e, "SPECTRAL_NORM"))
            {
                // SPECTRAL_NORM "100.0": the value may stand in quotation marks, and carry a
                // percent sign ("100 %", "100%": the norm is the number).
                tokens(b, e, 2, tok);
                double norm = 0.0;
                std::string scratch;
                if (tok.size() == 2 && isKeyword(tok[0], "SPECTRAL_NORM"))
                {
                    QByteArrayView v = QByteArrayView(tok[1].data(), e - tok[1].data()).trimmed();
                    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                        v = v.sliced(1, v.size() - 2).trimmed();
                    if (v.endsWith('%')) v = v.chopped(1).trimmed();
                    // A norm far from every scale in use (1, 100, 255) is no scale: it is ignored.
                    if (readValue(v, scratch, norm) && norm >= 1e-3 && norm <= 1e6)
                        file->norm_ = norm;
                }
            }
            // SPECTRAL_BANDS "106", SPECTRAL_START_NM "380.000000", SPECTRAL_END_NM "730.000000".
            for (const auto& [word, target] : {std::pair{QByteArrayView("SPECTRAL_BANDS"), &file->statedBandsValue_},
                                               std::pair{QByteArrayView("SPECTRAL_START_NM"), &file->statedStart_},
                                               std::pair{QByteArrayView("SPECTRAL_END_NM"), &file->statedEnd_}})
                if (file->dataStart_ < 0 && *target == 0.0 && startsWithKeyword(b, e, word))
                {
                    tokens(b, e, 3, tok);
                    double value = 0.0;
                    std::string scratch;
                    if (tok.size() == 2 && isKeyword(tok[0], word))
                    {
                        QByteArrayView v = tok[1];
                        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                            v = v.sliced(1, v.size() - 2);
                        if (readValue(v, scratch, value) && value > 0.0 && value <= 100000.0)
                            *target = value;
                    }
                }
            // NORMALIZED_TO_Y_100 "NO": XYZ in cd/m² (a display read by Argyll), whose white
            // LUMINANCE_XYZ_CDM2 "76.04 80.00 87.12" gives.
            if (file->dataStart_ < 0 && startsWithKeyword(b, e, "NORMALIZED_TO_Y_100"))
            {
                tokens(b, e, 3, tok);
                if (tok.size() == 2 && isKeyword(tok[0], "NORMALIZED_TO_Y_100"))
                    file->absoluteXyz_ = isKeyword(tok[1], "\"NO\"") || isKeyword(tok[1], "NO");
            }
            if (file->dataStart_ < 0 && file->luminanceY_ == 0.0 &&
                startsWithKeyword(b, e, "LUMINANCE_XYZ_CDM2"))
            {
                QByteArray line(b, e - b);
                line.replace('"', ' ');
                const QList<QByteArray> parts = line.simplified().split(' ');
                bool ok = false;
                const double y = parts.size() == 4 ? parts[2].toDouble(&ok) : 0.0;
                if (ok && std::isfinite(y) && y > 0.0)
                    file->luminanceY_ = y;
            }
            if (file->dataStart_ < 0 && startsWithKeyword(b, e, "MEASUREMENT_CONDITION"))
            {
                // The rest of the line, quoted or not ("M2", ISO 13655 M2).
                tokens(b, e, 2, tok);
                if (tok.size() == 2)
                {
                    QByteArrayView v = QByteArrayView(tok[1].data(), e - tok[1].data()).trimmed();
                    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                        v = v.sliced(1, v.size() - 2);
                    const QString said =
                        QString::fromLatin1(v.data(), v.size()).trimmed().toUpper();
                    if (file->measurementCondition_.isEmpty())
                        file->measurementCondition_ = said;
                    else
                        keepRepeat(file->stated_.moreConditions, file->measurementCondition_, said);
                }
            }
            // MEASUREMENT_MODE "M2": a measuring mode that names a set is a statement of the
            // condition ("reflective", "emissive" are not).
            if (file->dataStart_ < 0 && startsWithKeyword(b, e, "MEASUREMENT_MODE"))
            {
                tokens(b, e, 2, tok);
                if (tok.size() == 2 && isKeyword(tok[0], "MEASUREMENT_MODE"))
                {
                    QByteArrayView v = QByteArrayView(tok[1].data(), e - tok[1].data()).trimmed();
                    const QString said = QString::fromLatin1(v.data(), v.size())
                                             .remove(QLatin1Char('"'))
                                             .simplified()
                                             .toUpper();
                    if (!conditionSetsNamed(said).isEmpty())
                    {
                        if (file->stated_.mode.isEmpty())
                            file->stated_.mode = said;
                        else
                            keepRepeat(file->stated_.moreModes, file->stated_.mode, said);
                    }
                }
            }
            // Every header line is read by its statements, whatever the case of its keyword.
            if (file->dataStart_ < 0 && b < e && std::isalpha(static_cast<unsigned char>(*b)))
                readColorimetry(file->statedIlluminant_, file->statedObserver_,
                                file->unreadCondition_, file->paperRelative_,
                                file->unreadWhiteBase_, file->stated_, b, e);
            // The last white line is the file's: spec2cie, run again on a file that states a
            // white, adds the white of its own values after the earlier one.
            if (file->dataStart_ < 0 && startsWithKeyword(b, e, "ILLUMINANT_WHITE_POINT_XYZ"))
                file->whiteCondition_ = whiteCondition(b, e);
            if (file->dataStart_ < 0 && file->statedMeasurement_ == Measured::Reflectance)
                readMeasured(b, e);
            if (file->dataStart_ < 0 && file->colorRep_.isEmpty())
                keywordText(b, e, "COLOR_REP", tok, file->colorRep_);
            if (file->dataStart_ < 0 && file->deviceClass_.isEmpty())
                keywordText(b, e, "DEVICE_CLASS", tok, file->deviceClass_);
            if (!haveCount && startsWithKeyword(b, e, "NUMBER_OF_SETS"))
            {
                haveCount = true;
                tokens(b, e, 3, tok);
                unsigned n = 0;
                if (tok.size() == 2 && readUnsigned(tok[1], n)) file->declared_ = n;
            }
            if (file->dataStart_ < 0 && file->declaredFields_ == 0 &&
                startsWithKeyword(b, e, "NUMBER_OF_FIELDS"))
            {
                tokens(b, e, 3, tok);
                unsigned n = 0;
                if (tok.size() == 2 && readUnsigned(tok[1], n)) file->declaredFields_ = n;
            }
            // The names begin on the BEGIN_DATA_FORMAT line itself, after the word.
            const bool format = firstWordIs(b, e, "BEGIN_DATA_FORMAT");
            const bool opens = !file->hasFormat_ && !searchData && format && !nextIsNames;
            const bool opensAtStart = !file->hasFormatAtStart_ && format && !nextIsNamesAtStart;
            if (opens || opensAtStart)
            {
                nextIsNames = nextIsNames || opens;
                nextIsNamesAtStart = nextIsNamesAtStart || opensAtStart;
                readNames(afterFirstWord(b, e, "BEGIN_DATA_FORMAT"), opens, opensAtStart);
            }
            // Everything the questions need is known: the rest is read on request.
            return !(haveCount && file->dataStart_ >= 0 && file->hasFormatAtStart_ && !nextIsNamesAtStart);
        });
    if (cancelled)
    {
        file->text_.clear();
        file->status_ = Status::Cancelled;
        return file;
    }
    file->findWrappedPatches();
    file->readConditionColumns();
    file->chooseConditionSet();
    if (file->statedBandsValue_ == std::floor(file->statedBandsValue_) && file->statedBandsValue_ >= 2.0)
        file->statedBands_ = size_t(file->statedBandsValue_);
    if (lines > 0) file->status_ = Status::Ok;
    // The rows of the data block are counted (whatever NUMBER_OF_SETS says, every row is
    // read); their values are not read before they are asked for.
    const char* lastBegin = nullptr;
    const char* lastEnd = nullptr;
    bool ended = false;
    qsizetype endOffset = -1;
    qsizetype counted = 0;
    const qsizetype fields = file->names_.size();
    // The first line of a patch written over several lines, and the values it has so far.
    const char* patchBegin = nullptr;
    qsizetype patchValues = 0;
    // Argyll's printed chart (CTI2) fills the last strip of the page with patches of the
    // paper, written with SAMPLE_ID 0 after the chart's own: they are no patches of the
    // chart (Argyll's own readers leave them out, and its measurement files hold none).
    if (cti2)
        file->paddingField_ = std::max<qsizetype>(-1, file->uniqueField(QStringLiteral("SAMPLE_ID")));
    file->forEachLine(file->dataStart_ < 0 ? file->text_.size() : file->dataStart_,
                      [&](const char* b, const char* e, qsizetype end)
                      {
                          if ((++counted & 0xFFFF) == 0 && cancel && cancel->load(std::memory_order_relaxed))
                          {
                              cancelled = true;
                              return false;
                          }
                          const char* p = b;
                          while (p < e && isBlank(*p))
                              ++p;
                          // Blank and comment lines are no patches: NUMBER_OF_SETS counts
                          // neither.
                          if (p == e || *p == '#') return true;
                          if (startsWith(p, e, "END_DATA"))
                          {
                              ended = true;
                              endOffset = end;
                              return false;
                          }
                          if (file->wrapped_)
                          {
                              if (!patchBegin) patchBegin = b;
                              patchValues += countTokens(b, e);
                              if (patchValues < fields) return true;
                              b = std::exchange(patchBegin, nullptr);
                              patchValues = 0;
                          }
                          if (file->isPadding(b, e))
                          {
                              if (file->padding_ < std::numeric_limits<unsigned>::max()) ++file->padding_;
                              lastBegin = b;
                              lastEnd = e;
                              return true;
                          }
                          if (file->rows_ < std::numeric_limits<unsigned>::max()) ++file->rows_;
                          // A row of at least twice the fields' values may hold several
                          // patches: the first such row is kept for rowAgainstFields().
                          if (fields > 0 && file->wideRow_ == 0)
                          {
                              const qsizetype values = countTokens(b, e);
                              if (values >= 2 * fields)
                              {
                                  file->wideRow_ = file->rows_;
                                  file->wideValues_ = values;
                              }
                          }
                          lastBegin = b;
                          lastEnd = e;
                          return true;
                      });
    if (cancelled)
    {
        file->text_.clear();
        file->status_ = Status::Cancelled;
        return file;
    }
    // Further tables after the first (a second BEGIN_DATA block, such as a second sheet
    // of the chart) are not read; they are counted, so that the user can be told. A table
    // whose first line is CAL holds calibration curves, no patches.
    if (ended && endOffset >= 0)
    {
        bool first = true, calibration = false;
        file->forEachLine(endOffset,
                          [&](const char* b, const char* e, qsizetype)
                          {
                              const char* p = b;
                              while (p < e && isBlank(*p))
                                  ++p;
                              if (p == e || *p == '#') return true;
                              if (first)
                              {
                                  const QByteArrayView word(p, std::find_if(p, e, isBlank) - p);
                                  calibration = word == "CAL";
                                  first = false;
                              }
                              if (startsWith(p, e, "BEGIN_DATA") && !startsWith(p, e, "BEGIN_DATA_FORMAT"))
                                  ++(calibration ? file->calibrationTables_ : file->moreTables_);
                              else if (startsWith(p, e, "END_DATA") && !startsWith(p, e, "END_DATA_FORMAT"))
                                  first = true;
                              return true;
                          });
    }
    file->ended_ = ended;
    if (!ended && lastBegin && !file->wrapped_)
    {
        tokens(lastBegin, lastEnd, file->names_.size(), tok);
        // Without END_DATA the last row is whole only when a line end follows it: a file
        // that stops in the middle of its last value (-16.4183 cut to -1) has all its
        // fields and its full count, and would be read with a wrong last patch.
        const char* textEnd = file->text_.constData() + file->text_.size();
        const bool lineEnded = lastEnd < textEnd && (*lastEnd == '\n' || *lastEnd == '\r');
        file->cutOff_ = qsizetype(tok.size()) < file->names_.size() || !lineEnded;
    }
    // Grey values above 100 (and none above 255) are on the scale 0 to 255, as RGB values
    // of a file that does not say its scale. Each grey field is on a scale of its own: GRAY in
    // fractions may stand beside GRAY_K in percent.
    if (!file->percent_)
        for (const char* name : {"GRAY", "GRAY_K", "GRAY_W"})
        {
            const QString field = QLatin1String(name);
            if (file->fieldIndex(field) < 0) continue;
            // Video grey arrives as 100 - W: its own value is taken back.
            const bool white = field == QLatin1String("GRAY_W");
            double largest = -1.0;
            file->forEachPatch(field, 1, 0, 0,
                               [&](int, const double* v)
                               {
                                   largest = std::max(largest, white ? 100.0 - v[0] : v[0]);
                                   return largest <= 255.0;
                               });
            if (largest > 100.0 && largest <= 255.0) file->grayScales_.insert(field, 100.0 / 255.0);
            // Values that all lie between 0 and 1 are fractions: a chart in percent has
            // patches of more ink than 1 %.
            if (largest > 0.0 && largest <= 1.0) file->grayScales_.insert(field, 100.0);
        }
    file->grayScale_ = file->grayScales_.value(file->grayField(), 1.0);
    // GRAY and GRAY_K both: two readings of one grey value, each on its own scale. Where they
    // disagree (GRAY written as 100 - K beside the ink) which one is meant is not known.
    if (file->uniqueField(QStringLiteral("GRAY")) >= 0 &&
        file->uniqueField(QStringLiteral("GRAY_K")) >= 0)
    {
        std::vector<double> gray;
        file->forEachPatch(QStringLiteral("GRAY"), 1, 0, 0,
                           [&](int, const double* v)
                           {
                               gray.push_back(v[0]);
                               return true;
                           });
        file->forEachPatch(
            QStringLiteral("GRAY_K"), 1, 0, 0,
            [&](int patch, const double* v)
            {
                const size_t at = size_t(patch) - 1;
                if (at >= gray.size() || std::abs(gray[at] - v[0]) <= 0.01) return true;
                file->grayFieldsDisagree_ =
                    QCoreApplication::translate(
                        "CgatsFile",
                        "fields %1 and %2 both give the grey value, and disagree (patch "
                        "%3: %4 and %5): which is meant is not known")
                        .arg(file->shownName(QStringLiteral("GRAY")),
                             file->shownName(QStringLiteral("GRAY_K")), QString::number(patch),
                             QString::number(gray[at], 'g', 10), QString::number(v[0], 'g', 10));
                return false;
            });
    }
    // CMYK, CMY and RGB values likewise: all between 0 and 1 (and one above 0) in a file
    // that does not say its values are percentages are fractions, of 100 % and of 255. A
    // chart of inks below 1 %, or of RGB values below 1 of 255, prints nothing to profile.
    // This is part of the reading, as the count of the rows: it ends at the first value
    // above 1, in a chart's first rows.
    if (!file->percent_ && file->status_ == Status::Ok && file->hasFormat_)
        for (const auto& [pattern, n, full, scale] :
             {std::tuple{file->cmykField(), 4u, 100.0, &file->cmykScale_},
              std::tuple{QStringLiteral("CMY_?"), 3u, 100.0, &file->cmyScale_},
              std::tuple{QStringLiteral("RGB_?"), 3u, 255.0, &file->rgbScale_}})
        {
            std::vector<qsizetype> columns;
            if (!file->columnsOf(pattern, n, columns, nullptr)) continue;
            const qsizetype need = *std::max_element(columns.begin(), columns.end()) + 1;
            double largest = -1.0;
            std::string scratch;
            file->forEachRow(
                [&](const char* b, const char* e)
                {
                    tokens(b, e, need, tok);
                    if (qsizetype(tok.size()) < need) return true;
                    for (qsizetype c : columns)
                    {
                        double v = 0.0;
                        if (readValue(tok[size_t(c)], scratch, v)) largest = std::max(largest, v);
                    }
                    return largest <= 1.0;
                });
            if (largest > 0.0 && largest <= 1.0) *scale = full;
        }
    return file;
}

double CgatsFile::spectralScale(bool* byRange) const
{
    if (byRange) *byRange = false;
    if (norm_ > 0.0) return 1.0 / norm_;
    if (const double named = namedSpectralNorm(); named > 0.0) return 1.0 / named;
    // A file whose maker's scale is known is read on it, however dark its patches.
    if (spectraInMakersPercent()) return 0.01;
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    if (!spectralLayout(first, last, step, pattern)) return 1.0;
    // Reflectances lie below 1 (a brightened paper a little above): a value above 2 is
    // only found in a file in percent.
    const unsigned n = (last - first) / step + 1;
    bool percent = false;
    forEachPatch(pattern, n, 0, 0,
                 [&](int, const double* v)
                 {
                     percent = std::any_of(v, v + n, [](double x) { return x > 2.0; });
                     return !percent;
                 });
    if (byRange) *byRange = percent;
    return percent ? 0.01 : 1.0;
}

double CgatsFile::namedSpectralNorm(QString* statedBy) const
{
    const SpectralBands bands = spectralBands();
    if (!bands.usable || !bands.problem.isEmpty() || bands.names.isEmpty()) return 0.0;
    const QString field = bands.names.front();
    const QString upper = field.toUpper();
    double norm = 0.0;
    if (upper.startsWith(QLatin1String("SPECTRAL_PCT")))
        norm = 100.0;
    else if (upper.startsWith(QLatin1String("SPECTRAL_DEC")))
        norm = 1.0;
    if (norm > 0.0 && statedBy) *statedBy = shownName(field);
    return norm;
}

bool CgatsFile::spectraInMakersPercent() const
{
    // A CTI3 file is percent_ without chartOnly_.
    if (norm_ > 0.0 || !percent_ || chartOnly_) return false;
    const SpectralBands bands = spectralBands();
    return bands.usable && bands.problem.isEmpty() && !bands.names.isEmpty() &&
           bands.names.front().startsWith(QLatin1String("SPEC_"), Qt::CaseInsensitive);
}

bool CgatsFile::spectraAgreeHundredfold() const
{
    bool againstSpectra = false;
    return !measuredGroupsDisagree(QString(), &againstSpectra).isEmpty() && againstSpectra &&
           measuredGroupsDisagree(QString(), nullptr, 100.0).isEmpty();
}

bool CgatsFile::spectralScaleUnknown() const
{
    if (!spectraInMakersPercent()) return false;
    // Lab or XYZ beside the spectra tell a dark chart from fractions: only spectra whose
    // hundredfold is their colour are fractions of 1.
    if ((fieldIndex(QStringLiteral("LAB_?")) >= 0 || fieldIndex(QStringLiteral("XYZ_?")) >= 0) &&
        !spectraAgreeHundredfold())
        return false;
    double largest = 0.0;
    int patch = 0;
    QString field;
    return largestSpectralValue(largest, patch, field) && largest <= 1.5;
}

bool CgatsFile::largestSpectralValue(double& value, int& patch, QString& field) const
{
    const SpectralBands bands = spectralBands();
    if (!bands.usable || !bands.problem.isEmpty() || bands.step == 0) return false;
    const unsigned n = (bands.last - bands.first) / bands.step + 1;
    bool found = false;
    unsigned band = 0;
    forEachPatch(bands.pattern, n, 0, 0,
                 [&](int number, const double* v)
                 {
                     for (unsigned k = 0; k < n; ++k)
                         if (std::isfinite(v[k]) && (!found || v[k] > value))
                         {
                             found = true;
                             value = v[k];
                             patch = number;
                             band = k;
                         }
                     return true;
                 });
    if (!found) return false;
    // The file's own band nearest the wavelength read (bands off whole nanometres are
    // read between their neighbours).
    const double nm = bands.first + double(band) * bands.step;
    qsizetype nearest = -1;
    for (qsizetype i = 0; i < qsizetype(bands.wavelengths.size()) && i < bands.names.size(); ++i)
        if (nearest < 0 || std::abs(bands.wavelengths[size_t(i)] - nm) <
                               std::abs(bands.wavelengths[size_t(nearest)] - nm))
            nearest = i;
    field = nearest >= 0 ? shownName(bands.names.at(nearest)) : QString();
    return true;
}

bool CgatsFile::spectraBelowZeroAsNoise() const
{
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    if (!spectralLayout(first, last, step, pattern)) return false;
    const unsigned n = (last - first) / step + 1;
    const double scale = spectralScale();
    bool noise = false;
    forEachPatch(pattern, n, 0, 0,
                 [&](int, const double* v)
                 {
                     noise = std::any_of(v, v + n, [scale](double x)
                                         { return x * scale < 0.0 && x * scale >= -spectralNoise; });
                     return !noise;
                 });
    return noise;
}

double CgatsFile::xyzScale(bool* byRange) const
{
    if (byRange) *byRange = false;
    double largest = -1.0;
    // Absolute XYZ are taken to the white's Y 100: the stated luminance's, else the
    // lightest patch's.
    if (absoluteXyz_ && luminanceY_ > 0.0) return 100.0 / luminanceY_;
    forEachPatch(QStringLiteral("XYZ_?"), 3, 0, 0,
                 [&](int, const double* v)
                 {
                     largest = std::max(largest, v[1]);
                     return absoluteXyz_ || largest <= 2.0;
                 });
    if (absoluteXyz_) return largest > 0.0 ? 100.0 / largest : 1.0;
    const bool fraction = largest > 0.0 && largest <= 2.0;
    if (byRange) *byRange = fraction;
    return fraction ? 100.0 : 1.0;
}

QString CgatsFile::grayField() const
{
    if (names_.contains(QStringLiteral("GRAY"), Qt::CaseInsensitive))
        return QStringLiteral("GRAY");
    if (names_.contains(QStringLiteral("GRAY_K"), Qt::CaseInsensitive))
        return QStringLiteral("GRAY_K");
    if (names_.contains(QStringLiteral("GRAY_W"), Qt::CaseInsensitive))
        return QStringLiteral("GRAY_W");
    // The one ink of a one-ink chart, as the engine reads it: "1CLR", "1CLR_1" or "PC1_1".
    for (const char* ink : {"1CLR_1", "1CLR", "PC1_1"})
        if (uniqueField(QLatin1String(ink)) >= 0)
            return QLatin1String(ink);
    if (blackInkOnly()) return QStringLiteral("CMYK_K");
    return QStringLiteral("GRAY");
}

bool CgatsFile::blackInkOnly() const
{
    if (uniqueField(QStringLiteral("CMYK_K")) < 0) return false;
    for (const char* other :
         {"CMYK_C", "CMYK_M", "CMYK_Y", "GRAY", "GRAY_K", "GRAY_W", "1CLR_1", "1CLR", "PC1_1"})
        if (uniqueField(QLatin1String(other)) != -1) return false;
    return true;
}

QString CgatsFile::cmykField() const
{
    const QString cmyk = QStringLiteral("CMYK_?");
    if (fieldIndex(cmyk) >= 0)
        return cmyk;
    std::vector<qsizetype> columns;
    for (const char* inks : {"4CLR_?", "PC4_?"})
        if (columnsOf(QLatin1String(inks), 4, columns, nullptr))
            return QLatin1String(inks);
    return cmyk;
}

int CgatsFile::rowAgainstFields(QString* detail) const
{
    if (headerRow_ || !hasFormat_ || names_.isEmpty() || dataStart_ < 0) return 0;
    qsizetype values = -1;
    std::vector<QByteArrayView> tok;
    forEachRow(
        [&](const char* b, const char* e)
        {
            tokens(b, e, -1, tok);
            values = qsizetype(tok.size());
            return false;
        });
    const qsizetype fields = names_.size();
    unsigned row = 1;
    int found = 0;
    if (values >= 0 && values < fields)
        found = -1;
    // Several patches on a line: a row of at least twice the fields' values, anywhere in the
    // block, while NUMBER_OF_SETS states more patches than there are rows; or, in a file
    // that states no count, a row of a whole multiple of them (a remark after a patch's
    // values is no second patch).
    else if (wideRow_ > 0 && (declared_ > rows_ + padding_ || (declared_ == 0 && wideValues_ % fields == 0)))
    {
        found = 1;
        row = wideRow_;
        values = wideValues_;
    }
    if (found != 0 && detail)
    {
        *detail = QCoreApplication::translate("CgatsFile", "row %1: %2 values for %3 fields")
                      .arg(row)
                      .arg(values)
                      .arg(fields);
        if (countDisagrees())
            *detail += QCoreApplication::translate("CgatsFile", "; NUMBER_OF_SETS %1, %2 rows").arg(declared_).arg(rows_ + padding_);
    }
    return found;
}

std::vector<char> CgatsFile::rowsNameLightOrObserver(const std::vector<qsizetype>& columns) const
{
    // Daylights, whose numbers are temperatures: no chart position ("D10") is named so.
    const auto daylight = [](const QByteArray& light)
    { return light == "D50" || light == "D55" || light == "D65" || light == "D75" || light == "D93"; };
    struct Column
    {
        bool any = false, all = true, differ = false, firm = true;
        QByteArray first;
    };
    std::vector<Column> state(columns.size());
    // Each row is split once for all the columns; a column out of doubt is asked no more.
    std::vector<size_t> open(columns.size());
    std::iota(open.begin(), open.end(), size_t(0));
    std::vector<QByteArrayView> tok;
    forEachRow(
        [&](const char* b, const char* e)
        {
            qsizetype need = 0;
            for (size_t k : open)
                need = std::max(need, columns[k] + 1);
            tokens(b, e, need, tok);
            for (size_t k : open)
            {
                const qsizetype column = columns[k];
                Column& c = state[k];
                if (qsizetype(tok.size()) <= column) continue;
                QByteArray value = tok[size_t(column)].toByteArray();
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.mid(1, value.size() - 2);
                value = value.simplified();
                if (value.isEmpty() || value == "-") continue;
                QByteArray light, angle, unknown;
                readCondition(value, light, angle, &unknown);
                // An observer is one with its degree or beside a light ("10°", "D65/10"): a bare
                // number ("2", "10") is a count as much. A light alone is one by a name of two
                // characters or more: "A", "C" and "E" are as much grades or patch rows.
                const QByteArray upper = value.toUpper();
                const bool degree =
                    upper.contains("\xc2\xb0") || upper.contains('\xb0') || upper.contains("DEG");
                const bool observer = !angle.isEmpty() && (degree || !light.isEmpty());
                c.all = unknown.isEmpty() && (observer || light.size() >= 2);
                // Rows that differ ("F1", "F2" ... of chart positions) are conditions only when
                // each says its observer or names a daylight.
                const QByteArray meaning = light + '/' + angle;
                if (!c.any)
                    c.first = meaning;
                else if (meaning != c.first)
                    c.differ = true;
                c.firm = c.firm && (observer || daylight(light));
                c.any = true;
            }
            std::erase_if(open, [&](size_t k) { return !state[k].all; });
            return !open.empty();
        });
    std::vector<char> out(columns.size());
    for (size_t k = 0; k < columns.size(); ++k)
        out[k] = state[k].any && state[k].all && (!state[k].differ || state[k].firm);
    return out;
}

void CgatsFile::readConditionColumns()
{
    if (!hasFormat_ || dataStart_ < 0) return;
    // A run of rows that say the same; a few are named, the rest counted.
    struct Run
    {
        QByteArray value, meaning;
        qsizetype first = 0, last = 0;
    };
    constexpr qsizetype kRunsNamed = 6;
    std::vector<int> kinds(size_t(names_.size()));
    std::vector<qsizetype> unread;
    for (qsizetype column = 0; column < names_.size(); ++column)
    {
        kinds[size_t(column)] = conditionColumn(names_[column]);
        if (kinds[size_t(column)] == 0 && !isReadField(names_[column])) unread.push_back(column);
    }
    // A column read as nothing else whose rows name a light or an observer beyond doubt
    // ("D65", "10°", whatever its name) states them as one named so: not dropped.
    if (!unread.empty())
    {
        const std::vector<char> named = rowsNameLightOrObserver(unread);
        for (size_t k = 0; k < unread.size(); ++k)
            if (named[k]) kinds[size_t(unread[k])] = 1;
    }
    std::vector<qsizetype> stating;
    for (qsizetype column = 0; column < names_.size(); ++column)
        if (kinds[size_t(column)] != 0) stating.push_back(column);
    if (stating.empty()) return;
    // The runs of every such column, each row split once for all of them.
    struct Said
    {
        QList<Run> runs;
        bool more = false;
    };
    std::vector<Said> columnRuns(stating.size());
    {
        std::vector<QByteArrayView> tok;
        const qsizetype need = stating.back() + 1;
        qsizetype row = 0;
        qsizetype open = qsizetype(stating.size());
        forEachRow(
            [&](const char* b, const char* e)
            {
                ++row;
                tokens(b, e, need, tok);
                for (size_t k = 0; k < stating.size(); ++k)
                {
                    const qsizetype column = stating[k];
                    const int kind = kinds[size_t(column)];
                    QList<Run>& runs = columnRuns[k].runs;
                    if (columnRuns[k].more || qsizetype(tok.size()) <= column) continue;
                    QByteArray value = tok[size_t(column)].toByteArray();
                    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                        value = value.mid(1, value.size() - 2);
                    value = value.simplified();
                    // An empty cell (or one a table's reading marked so) states nothing.
                    if (value.isEmpty() || value == "-") continue;
                    // Rows that say the same in other words ("2", "2°") say the same.
                    QByteArray meaning = value.toUpper();
                    if (kind == 2)
                    {
                        if (const QString set = conditionSetOf(QString::fromLatin1(value));
                            !set.isEmpty())
                            meaning = set.toLatin1();
                        QByteArray light, angle;
                        conditionAmong(value, light, angle);
                        if (!light.isEmpty() || !angle.isEmpty())
                            meaning += '/' + light + '/' + angle;
                    }
                    if (kind == 1)
                    {
                        QByteArray light, angle, unknown;
                        readCondition(value, light, angle, &unknown);
                        meaning = light + '/' + angle + '/' + unknown;
                    }
                    if (!runs.isEmpty() && runs.back().meaning == meaning)
                        runs.back().last = row;
                    else if (runs.size() < kRunsNamed)
                        runs.append({value, meaning, row, row});
                    else
                    {
                        columnRuns[k].more = true;
                        --open;
                    }
                }
                return open > 0;
            });
    }
    for (size_t k = 0; k < stating.size() && conditionColumnsProblem_.isEmpty(); ++k)
    {
        const qsizetype column = stating[k];
        const int kind = kinds[size_t(column)];
        const QList<Run>& runs = columnRuns[k].runs;
        const bool more = columnRuns[k].more;
        if (runs.isEmpty()) continue;
        // In UTF-8, or else in Latin-1.
        const auto text = [](const QByteArray& bytes)
        {
            const QString utf8 = QString::fromUtf8(bytes);
            return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
        };
        const QString heading = shownName(names_[column]);
        if (runs.size() > 1)
        {
            QStringList rows;
            for (const Run& run : runs)
                rows << (run.first == run.last
                             ? QCoreApplication::translate("CgatsFile", "%1 in row %2")
                                   .arg(text(run.value), QString::number(run.first))
                             : QCoreApplication::translate("CgatsFile", "%1 in rows %2 to %3")
                                   .arg(text(run.value), QString::number(run.first),
                                        QString::number(run.last)));
            if (more) rows << QStringLiteral("...");
            conditionColumnsProblem_ =
                QCoreApplication::translate("CgatsFile", "column %1 differs from row to row: %2")
                    .arg(heading, rows.join(QStringLiteral(", ")));
            return;
        }
        // Every row says the same: the condition of the values, as a header line would
        // state it; a statement that the rest of the file contradicts is refused.
        const QByteArray value = runs.front().value;
        const auto contradicts = [&](const QString& header)
        {
            conditionColumnsProblem_ =
                QCoreApplication::translate("CgatsFile", "column %1 says %2, the lines above the values %3")
                    .arg(heading, text(value), header);
        };
        QByteArray light, angle, unknown;
        if (kind == 2)
        {
            const QString condition = text(value).toUpper();
            if (measurementCondition_.isEmpty())
                measurementCondition_ = condition;
            else if (conditionSetOf(measurementCondition_) != conditionSetOf(condition))
            {
                contradicts(measurementCondition_);
                continue;
            }
            // "M1 D65/10°": the light and observer it states among its other words.
            conditionAmong(value, light, angle);
        }
        else
            readCondition(value, light, angle, &unknown);
        if (!unknown.isEmpty() && unreadCondition_.isEmpty()) unreadCondition_ = text(unknown);
        for (const auto& [stated, said] : {std::pair{&statedIlluminant_, &light}, std::pair{&statedObserver_, &angle}})
        {
            if (said->isEmpty()) continue;
            if (stated->isEmpty())
                *stated = QString::fromLatin1(*said);
            else if (*stated != QString::fromLatin1(*said))
                contradicts(*stated);
        }
    }
}

void CgatsFile::chooseConditionSet()
{
    // "M1_LAB_L" is of the set M1; "LAB_L" and other fields are of none.
    const auto setOf = [](const QString& name)
    {
        const QString upper = name.toUpper();
        if (upper.size() > 7 && upper[0] == QLatin1Char('M') && upper[1] >= QLatin1Char('0') &&
            upper[1] <= QLatin1Char('3') && upper[2] == QLatin1Char('_') &&
            (upper.mid(3, 4) == QLatin1String("LAB_") || upper.mid(3, 4) == QLatin1String("XYZ_")))
            return upper.left(2);
        return QString();
    };
    const auto plainOf = [](const QString& name)
    {
        const QString upper = name.toUpper();
        return upper.startsWith(QLatin1String("LAB_")) || upper.startsWith(QLatin1String("XYZ_"));
    };
    // A statement that names several sets ("M0 M1 M2", "M0, M1, M2") names the sets the file
    // holds, by any field of a set (Lab, XYZ or spectra): of those it names, M1 is read, else
    // the only one; of two or more others none is (which one is meant is not known).
    QStringList held;
    for (const QString& name : std::as_const(names_))
    {
        const QString upper = name.toUpper();
        if (upper.size() > 3 && upper[0] == QLatin1Char('M') && upper[1] >= QLatin1Char('0') &&
            upper[1] <= QLatin1Char('3') && upper[2] == QLatin1Char('_') &&
            !held.contains(upper.left(2)))
            held.append(upper.left(2));
    }
    // A set named alone by a later statement ("FILTER M0" after "M0, M1") says which of the
    // list is meant.
    QString listed, listKeyword, single;
    for (const auto& [keyword, condition] : conditionStatements())
    {
        if (namedConditionSet(condition) == condition)
        {
            single = condition;
            break;
        }
        if (listed.isEmpty() && conditionSetsNamed(condition).size() > 1)
        {
            listed = condition;
            listKeyword = keyword;
        }
    }
    if (!listed.isEmpty())
    {
        QStringList among;
        for (const QString& set : conditionSetsNamed(listed))
            if (held.contains(set)) among.append(set);
        among.sort();
        const QString preferred = among.contains(single) ? single : QStringLiteral("M1");
        if (among.contains(preferred) || among.size() == 1)
        {
            listedSet_ = among.contains(preferred) ? preferred : among.first();
            among.removeAll(listedSet_);
            listedRead_ =
                among.isEmpty()
                    ? QCoreApplication::translate("CgatsFile", "%1 \"%2\": %3 read")
                          .arg(listKeyword, listed.simplified(), listedSet_)
                    : QCoreApplication::translate("CgatsFile", "%1 \"%2\": %3 read; also %4")
                          .arg(listKeyword, listed.simplified(), listedSet_,
                               among.join(QStringLiteral(", ")));
        }
        else if (among.size() > 1)
            listedProblem_ =
                QCoreApplication::translate(
                    "CgatsFile",
                    "Lab or XYZ values of several measurement conditions (%1) named by the "
                    "statement %2 \"%3\", none of them M1: which one is meant "
                    "is not known")
                    .arg(among.join(QStringLiteral(", ")), listKeyword, listed.simplified());
    }
    QStringList sets;
    bool plain = false;
    for (const QString& name : std::as_const(names_))
    {
        plain = plain || plainOf(name);
        const QString set = setOf(name);
        if (!set.isEmpty() && !sets.contains(set)) sets.append(set);
    }
    if (!listedProblem_.isEmpty())
    {
        conditionSetProblem_ = listedProblem_;
        return;
    }
    if (sets.isEmpty()) return;
    sets.sort();
    // The set the statements of the condition name, as measurementCondition() reads it; a
    // statement that names no set is quoted as written.
    const QString named = statedConditionSet();
    // Without MEASUREMENT_CONDITION, the first other statement ("FILTER=AMBER") is the one
    // quoted: a file that states its condition is never refused as one that states none.
    const auto statements = conditionStatements();
    const QString said = !named.isEmpty() && conditionSetOf(measurementCondition_) != named ? named
                         : measurementCondition_.isEmpty() && !statements.isEmpty()
                             ? statements.front().second
                             : measurementCondition_;
    QString chosen;
    if (sets.contains(named))
        chosen = named;
    else if (plain)
    {
        // Values of no condition beside those of one are of the condition the file states;
        // with none stated (or none understood) they are read and the choice is said.
        if (named.isEmpty())
        {
            QStringList groups;
            for (const QString& name : std::as_const(names_))
                if (plainOf(name) && !groups.contains(name.left(4).toUpper()))
                    groups.append(name.left(4).toUpper());
            colorSetUnnamed_ = groups.join(QStringLiteral(", "));
        }
        return;
    }
    // A stated condition that names none of the sets says which is meant, but not in a way
    // that is read: refused with its words, never read as another condition.
    else if (!said.isEmpty())
    {
        conditionSetProblem_ =
            sets.size() > 1
                ? QCoreApplication::translate(
                      "CgatsFile", "Lab or XYZ values of several measurement conditions (%1), "
                                   "and the measurement condition stated, \"%2\", names none of "
                                   "them")
                      .arg(sets.join(QStringLiteral(", ")), said)
                : QCoreApplication::translate(
                      "CgatsFile", "Lab or XYZ values of the measurement condition %1 only, "
                                   "and the measurement condition stated, \"%2\", is not %1")
                      .arg(sets.first(), said);
        return;
    }
    else if (sets.contains(QStringLiteral("M1")))
        chosen = QStringLiteral("M1");
    else if (sets.size() == 1)
        chosen = sets.first();
    if (chosen.isEmpty())
    {
        conditionSetProblem_ =
            QCoreApplication::translate("CgatsFile", "Lab or XYZ values of several measurement conditions (%1), "
                                                     "none of them M1 or named by a measurement condition line or "
                                                     "keyword")
                .arg(sets.join(QStringLiteral(", ")));
        return;
    }
    chosenSet_ = chosen;
    // Of several groups with none named, the one read is said, as of several sets of spectra.
    if (sets.size() > 1 && chosen != named)
    {
        QStringList groups;
        for (const QString& name : std::as_const(names_))
            if (setOf(name) == chosen && !groups.contains(name.left(7)))
                groups.append(name.left(7));
        colorSetUnnamed_ = groups.join(QStringLiteral(", "));
    }
    // Values of no condition beside the set named are another condition's: kept under a
    // name that is not read as theirs ("M?_LAB_L").
    for (QStringList* list : {&names_, &namesAtStart_})
        for (QString& name : *list)
            if (plainOf(name))
            {
                const QString aside = QStringLiteral("M?_") + name;
                if (const auto head = heads_.constFind(name.toUpper()); head != heads_.cend())
                    heads_.insert(aside.toUpper(), head.value());
                name = aside;
            }
    // The chosen set's fields are read as the plain ones; a column keeps its heading.
    for (QStringList* list : {&names_, &namesAtStart_})
        for (QString& name : *list)
            if (setOf(name) == chosen)
            {
                const QString field = name.mid(3);
                if (const auto head = heads_.constFind(name.toUpper()); head != heads_.cend())
                    heads_.insert(field.toUpper(), head.value());
                name = field;
            }
}

qsizetype CgatsFile::fieldIndex(const QString& pattern) const
{
    // Field names match in any capitals: "Lab_L" is the field "LAB_L".
    const QString upper = pattern.toUpper();
    for (qsizetype i = 0; i < names_.size(); ++i)
        if (colorIO::wildcardMatch(upper, names_[i].toUpper())) return i;
    return -1;
}

CgatsFile::SpectralBands CgatsFile::spectralBands(Bands kind) const
{
    SpectralBands out;
    const QStringList& list = namesAtStart_;
    if (!hasFormatAtStart_ || list.size() < 10) return out;
    // A band's name ends in its wavelength: three digits, perhaps with decimals
    // ("SPECTRAL_NM380", "nm383.5"); the text before is the prefix of every band.
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto split = [&](const QString& name, QString& prefix, double& wavelength)
    {
        qsizetype end = name.size(), i = end;
        while (i > 0 && isDigit(name[i - 1])) --i;
        if (i > 1 && i < end && name[i - 1] == QLatin1Char('.') && isDigit(name[i - 2]))
        {
            end = i - 1;
            i = end;
            while (i > 0 && isDigit(name[i - 1])) --i;
        }
        // The wavelength is the last three digits of the whole number.
        const qsizetype start = end - 3;
        if (end - i < 3 || start < 1) return false;
        prefix = name.left(start);
        bool ok = false;
        wavelength = name.mid(start).toDouble(&ok);
        return ok;
    };
    // The bands are the fields of one prefix that make a series: another field ending in
    // digits ("DE2000") is no band. Of two series (M0_ and M1_ sets), the one the
    // measurement condition names is read, else the first.
    // A series with no band in the visible range (X100 ... X299 of numbered columns) is no
    // spectrum.
    QStringList prefixes;
    QHash<QString, int> bandsOf;
    QHash<QString, QSet<qint64>> wavelengthsOf; // in hundredths of a nanometre
    QSet<QString> visible;
    for (const QString& name : list)
    {
        QString p;
        double wl = 0.0;
        if (!split(name, p, wl)) continue;
        if (!bandsOf.contains(p)) prefixes.append(p);
        ++bandsOf[p];
        wavelengthsOf[p].insert(qRound64(wl * 100.0));
        if (wl >= kVisibleFirstNm && wl <= kVisibleLastNm) visible.insert(p);
    }
    // A short series (three to ten bands, all visible) is no spectrum alone, but may be a
    // piece of one: it stays, to be named, never dropped unsaid.
    const auto allVisible = [&](const QString& p)
    {
        const QSet<qint64>& w = wavelengthsOf[p];
        return std::all_of(w.cbegin(), w.cend(),
                           [](qint64 x)
                           { return x >= kVisibleFirstNm * 100 && x <= kVisibleLastNm * 100; });
    };
    prefixes.removeIf(
        [&](const QString& p)
        {
            return !visible.contains(p) ||
                   (bandsOf.value(p) <= 10 && (bandsOf.value(p) < 3 || !allVisible(p)));
        });
    // E_380 ... are emission spectra (the light of a display or lamp), T_380 ...
    // transmission spectra (light through the sample): no reflectances. They are the
    // series only when there is no other, and then a problem that names them. The spectrum
    // of a light is read from emission bands when the file has them.
    const auto emission = [](const QString& p) { return p.compare(QLatin1String("E_"), Qt::CaseInsensitive) == 0; };
    const auto transmission = [](const QString& p) { return p.compare(QLatin1String("T_"), Qt::CaseInsensitive) == 0; };
    const auto notReflectance = [&](const QString& p) { return emission(p) || transmission(p); };
    if (kind == Bands::Light)
    {
        if (std::any_of(prefixes.cbegin(), prefixes.cend(), emission))
            prefixes.removeIf([&](const QString& p) { return !emission(p); });
    }
    else if (!std::all_of(prefixes.cbegin(), prefixes.cend(), notReflectance))
    {
        prefixes.removeIf(notReflectance);
    }
    if (prefixes.isEmpty()) return out;
    // Several series are sets (of several measurement conditions) only when each holds a
    // whole spectrum: every two share at least half of the bands of each. Any other
    // arrangement (one spectrum named in two or more ways, with or without a band in
    // common, or with a short piece at an end) is refused naming every series: never is a
    // piece read as the whole spectrum, nor a series dropped. A pair named in two scales
    // (SPECTRAL_PCT_ then SPECTRAL_DEC_) says so.
    QString twoScales;
    {
        const auto rangeOf = [&](const QString& p)
        {
            QStringList names;
            for (const QString& name : list)
            {
                QString q;
                double wl = 0.0;
                if (split(name, q, wl) && q == p) names.append(name);
            }
            return QCoreApplication::translate("CgatsFile", "%1 to %2")
                .arg(shownName(names.front()), shownName(names.back()));
        };
        bool pieces = false;
        for (qsizetype a = 0; a < prefixes.size(); ++a)
            for (qsizetype b = a + 1; b < prefixes.size(); ++b)
            {
                const QSet<qint64>& one = wavelengthsOf[prefixes[a]];
                const QSet<qint64>& other = wavelengthsOf[prefixes[b]];
                const qsizetype shared = QSet<qint64>(one).intersect(other).size();
                if (2 * shared < one.size() || 2 * shared < other.size()) pieces = true;
            }
        if (pieces)
        {
            const auto scaled = [](const QString& p, const char* word)
            { return p.toUpper().startsWith(QLatin1String(word)); };
            QStringList series;
            for (const QString& p : std::as_const(prefixes))
                series.append(rangeOf(p));
            if (prefixes.size() == 2 &&
                !wavelengthsOf[prefixes[0]].intersects(wavelengthsOf[prefixes[1]]) &&
                (scaled(prefixes[0], "SPECTRAL_PCT") || scaled(prefixes[1], "SPECTRAL_PCT")) &&
                (scaled(prefixes[0], "SPECTRAL_DEC") || scaled(prefixes[1], "SPECTRAL_DEC")))
            {
                const bool pctFirst = scaled(prefixes[0], "SPECTRAL_PCT");
                twoScales = QCoreApplication::translate(
                                "CgatsFile", "one spectrum named in two scales: %1 as percentages "
                                             "and %2 as fractions of 1")
                                .arg(series[pctFirst ? 0 : 1], series[pctFirst ? 1 : 0]);
            }
            else
                twoScales = QCoreApplication::translate(
                                "CgatsFile", "spectral bands in %1 series of names that are no "
                                             "whole spectra each: %2; none is read as the whole "
                                             "spectrum")
                                .arg(series.size())
                                .arg(series.join(QStringLiteral(", ")));
        }
    }
    QString prefix = prefixes.first();
    bool named = false;
    const QString namedSet = statedConditionSet();
    if (prefixes.size() > 1 && !namedSet.isEmpty())
        for (const QString& p : std::as_const(prefixes))
            if (p.toUpper().startsWith(namedSet + QLatin1Char('_')))
            {
                prefix = p;
                named = true;
                break;
            }
    // Sets of several measurement conditions with none named: that of M1 is read, as of
    // Lab or XYZ sets; of others, none (which one is meant is not known).
    QString unnamedConditions;
    if (prefixes.size() > 1 && !named)
    {
        const auto conditionOf = [](const QString& p)
        {
            const QString upper = p.toUpper();
            return upper.size() > 3 && upper[0] == QLatin1Char('M') &&
                           upper[1] >= QLatin1Char('0') && upper[1] <= QLatin1Char('3') &&
                           upper[2] == QLatin1Char('_')
                       ? upper.left(2)
                       : QString();
        };
        QStringList conditions;
        for (const QString& p : std::as_const(prefixes))
            if (const QString c = conditionOf(p); !c.isEmpty() && !conditions.contains(c))
                conditions.append(c);
        if (conditions.contains(QStringLiteral("M1")))
        {
            for (const QString& p : std::as_const(prefixes))
                if (conditionOf(p) == QLatin1String("M1"))
                {
                    prefix = p;
                    break;
                }
        }
        else if (conditions.size() > 1)
        {
            conditions.sort();
            unnamedConditions = QCoreApplication::translate(
                                    "CgatsFile", "spectra of several measurement conditions (%1), "
                                                 "none of them M1 or named by a measurement "
                                                 "condition line or keyword")
                                    .arg(conditions.join(QStringLiteral(", ")));
        }
        out.unnamedSet = prefix;
    }
    const auto shown = [this](const QString& field) { return shownName(field); };
    for (const QString& name : list)
    {
        QString p;
        double wl = 0.0;
        if (!split(name, p, wl) || p != prefix) continue;
        out.names.push_back(name);
        out.wavelengths.push_back(wl);
    }
    if (out.names.size() <= 10)
    {
        out.names.clear();
        out.wavelengths.clear();
        return out;
    }
    // The bands are found by their names: columns written from the longest wavelength down
    // (or in any order) are read by wavelength. A band named twice stays beside its twin.
    {
        std::vector<size_t> order(out.names.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b)
                         { return out.wavelengths[a] < out.wavelengths[b]; });
        QStringList names;
        std::vector<double> wavelengths;
        for (const size_t k : order)
        {
            names.push_back(out.names[qsizetype(k)]);
            wavelengths.push_back(out.wavelengths[k]);
        }
        out.names = std::move(names);
        out.wavelengths = std::move(wavelengths);
    }
    // Bands of a light or of light through the sample, by their names or by what the
    // header says of the file, are no reflectances.
    if (kind == Bands::Reflectance)
    {
        const QString from = shown(out.names.front());
        const QString to = shown(out.names.back());
        if (emission(prefix))
            out.problem = QCoreApplication::translate("CgatsFile", "spectral bands %1 to %2 are emission spectra (the "
                                                                   "light of a display or lamp), not reflectances")
                              .arg(from, to);
        else if (transmission(prefix))
            out.problem = QCoreApplication::translate("CgatsFile", "spectral bands %1 to %2 are transmission spectra "
                                                                   "(light through the sample), not reflectances")
                              .arg(from, to);
        else if (statedMeasurement_ == Measured::Emission)
            out.problem = QCoreApplication::translate("CgatsFile", "spectral bands %1 to %2 are emission spectra (the "
                                                                   "light of a display or lamp, as %3 says), not "
                                                                   "reflectances")
                              .arg(from, to, statedMeasurementLine_);
        else if (statedMeasurement_ == Measured::Transmission)
            out.problem = QCoreApplication::translate("CgatsFile", "spectral bands %1 to %2 are transmission spectra "
                                                                   "(light through the sample, as %3 says), not "
                                                                   "reflectances")
                              .arg(from, to, statedMeasurementLine_);
        else if (!twoScales.isEmpty())
            out.problem = twoScales;
        else if (!unnamedConditions.isEmpty())
            out.problem = unnamedConditions;
        if (!out.problem.isEmpty()) return out;
    }
    // A file that states its bands (SPECTRAL_BANDS, SPECTRAL_START_NM, SPECTRAL_END_NM, as
    // Argyll writes them) names bands of steps in fractions of a nanometre by their
    // wavelengths rounded (SPEC_383 for 383.33 nm): each band is then read at the
    // wavelength the header gives it, when every name lies within 1 nm of it.
    if (statedBands_ == static_cast<size_t>(out.names.size()) && statedEnd_ > statedStart_)
    {
        std::vector<double> stated(out.names.size());
        bool agree = true;
        for (size_t k = 0; k < stated.size(); ++k)
        {
            stated[k] = statedStart_ + (statedEnd_ - statedStart_) * double(k) / double(stated.size() - 1);
            agree = agree && std::fabs(stated[k] - out.wavelengths[k]) <= 1.0;
        }
        if (agree)
            out.wavelengths = std::move(stated);
    }
    // Each band is read at its own wavelength: the bands must lie on one even step. A
    // band missing or out of step is named, never shifted onto its neighbour's place.
    const std::vector<double>& w = out.wavelengths;
    // The step is the one most bands keep (in millionths of a nanometre).
    QHash<qint64, int> steps;
    for (size_t k = 1; k < w.size(); ++k)
    {
        const double d = w[k] - w[k - 1];
        if (d <= 0.0)
        {
            out.problem = (d == 0.0 ? QCoreApplication::translate("CgatsFile", "spectral band %1 given twice")
                                    : QCoreApplication::translate("CgatsFile", "spectral band %1 out of order"))
                              .arg(shown(out.names[qsizetype(k)]));
            return out;
        }
        ++steps[std::llround(d * 1e6)];
    }
    qint64 common = 0;
    int most = 0;
    for (auto it = steps.cbegin(); it != steps.cend(); ++it)
        if (it.value() > most || (it.value() == most && it.key() < common))
        {
            common = it.key();
            most = it.value();
        }
    const double step = double(common) / 1e6;
    // A band the file lacks has no name of its own: a table of column names is told its
    // wavelength.
    const auto bandName = [&](double wl)
    {
        const QString nm = QString::number(wl, 'f', wl == std::floor(wl) ? 0 : 1);
        return heads_.isEmpty() ? prefix + nm : nm + QStringLiteral(" nm");
    };
    for (size_t k = 1; k < w.size(); ++k)
    {
        const double d = w[k] - w[k - 1];
        if (std::fabs(d - step) <= 1e-6 * step) continue;
        const double missing = std::round(d / step);
        if (missing >= 2.0 && std::fabs(d - missing * step) <= 1e-6 * step)
            out.problem = QCoreApplication::translate("CgatsFile", "spectral band %1 missing (steps of %2 nm)")
                              .arg(bandName(w[k - 1] + step), QString::number(step));
        else
            out.problem = QCoreApplication::translate("CgatsFile", "spectral band %1 out of the even step of %2 nm")
                              .arg(shown(out.names[qsizetype(k)]), QString::number(step));
        return out;
    }
    if (step < 1.0 || step > 100.0)
    {
        out.names.clear();
        out.wavelengths.clear();
        return out;
    }
    for (const QString& name : out.names)
    {
        qsizetype found = -1;
        for (qsizetype i = 0; i < names_.size(); ++i)
            if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
            {
                found = i;
                break;
            }
        if (found < 0)
        {
            out.names.clear();
            out.wavelengths.clear();
            out.columns.clear();
            return out;
        }
        out.columns.push_back(found);
    }
    // The prefix is text of the file: its wildcard characters stand for themselves (as
    // one-character sets), so matching stays linear in the length of the names.
    for (QChar c : prefix)
    {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            out.pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            out.pattern += c;
    }
    out.pattern += QStringLiteral("???");
    // Whole-number wavelengths are read as they are; others are taken to the whole
    // nanometres between the first and last band, each value linear between the two
    // bands around it.
    const bool whole = step == std::floor(step) &&
                       std::all_of(w.begin(), w.end(), [](double x) { return x == std::floor(x); });
    out.first = whole ? unsigned(w.front()) : unsigned(std::ceil(w.front()));
    out.last = whole ? unsigned(w.back()) : unsigned(std::floor(w.back()));
    out.step = whole ? unsigned(step) : 1u;
    if (!whole) out.pattern += QStringLiteral(".*");
    out.usable = out.last > out.first;
    return out;
}

bool CgatsFile::spectralLayout(unsigned& first, unsigned& last, unsigned& step,
                               QString& pattern, Bands kind) const
{
    const SpectralBands bands = spectralBands(kind);
    if (!bands.usable || !bands.problem.isEmpty()) return false;
    first = bands.first;
    last = bands.last;
    step = bands.step;
    pattern = bands.pattern;
    return true;
}

namespace
{
// The channels of a colour family, by the family's name in a field pattern ("CMYK_?",
// "5CLR_?"), n channels: every channel is its own field, read by its name wherever it
// stands. Empty for a pattern of no family.
QStringList familyChannels(const QString& pattern, unsigned n)
{
    const QString upper = pattern.toUpper();
    if (!upper.endsWith(QLatin1String("_?"))) return {};
    const QString family = upper.chopped(2);
    QStringList channels;
    static const hvNeverDestroyed<QStringList> letterFamiliesStore(QStringList{"CMYK", "CMY", "RGB", "LAB", "XYZ"});
    const QStringList& letterFamilies = *letterFamiliesStore;
    if (letterFamilies.contains(family) && unsigned(family.size()) == n)
        for (QChar c : family) channels << family + QLatin1Char('_') + c;
    else if (family.size() == 4 && family.endsWith(QLatin1String("CLR")))
    {
        bool ok = false;
        const unsigned inks = QString(family[0]).toUInt(&ok, 16);
        if (ok && inks == n && inks >= 2)
            for (unsigned k = 1; k <= inks; ++k) channels << family + QLatin1Char('_') + QString::number(k);
    }
    else if (family.size() > 2 && family.startsWith(QLatin1String("PC")))
    {
        // The engine's other spelling of an ink group: PC4_1 .. PC4_4.
        bool ok = false;
        const unsigned inks = family.mid(2).toUInt(&ok, 10);
        if (ok && inks == n && inks >= 2 && inks <= 15 && !family.mid(2).startsWith(QLatin1Char('0')))
            for (unsigned k = 1; k <= inks; ++k) channels << family + QLatin1Char('_') + QString::number(k);
    }
    return channels;
}
} // namespace

qsizetype CgatsFile::uniqueField(const QString& name) const
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < names_.size(); ++i)
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0)
        {
            if (found >= 0) return -2;
            found = i;
        }
    return found;
}

bool CgatsFile::columnsOf(const QString& pattern, unsigned n, std::vector<qsizetype>& columns,
                          std::vector<double>* wavelengths) const
{
    columns.clear();
    const QStringList channels = familyChannels(pattern, n);
    if (!channels.isEmpty())
    {
        for (const QString& channel : channels)
        {
            const qsizetype at = uniqueField(channel);
            if (at < 0) return false;
            columns.push_back(at);
        }
        return true;
    }
    // Spectra: every band at its own wavelength (the pattern is one that spectralLayout
    // gave, for reflectances or for a light).
    if (pattern.endsWith(QLatin1String("???")) || pattern.endsWith(QLatin1String("???.*")))
        for (const Bands kind : {Bands::Reflectance, Bands::Light})
        {
            SpectralBands bands = spectralBands(kind);
            if (bands.usable && bands.problem.isEmpty() && pattern == bands.pattern)
            {
                if (n != (bands.last - bands.first) / bands.step + 1) return false;
                columns = std::move(bands.columns);
                if (wavelengths) *wavelengths = std::move(bands.wavelengths);
                return true;
            }
        }
    const qsizetype field = fieldIndex(pattern);
    if (field < 0) return false;
    // One named field (GRAY, D_VIS) is read only when it is there once.
    if (n == 1 && uniqueField(names_[field]) == -2) return false;
    for (unsigned k = 0; k < n; ++k) columns.push_back(field + qsizetype(k));
    return true;
}

QString CgatsFile::fieldProblem() const
{
    if (!hasFormat_) return QString();
    if (!readerConditionProblem_.isEmpty()) return readerConditionProblem_;
    // Lab or XYZ sets of which none can be chosen matter only when there are no spectra to
    // read.
    if (!conditionSetProblem_.isEmpty())
    {
        const SpectralBands bands = spectralBands();
        if (!bands.usable || !bands.problem.isEmpty()) return conditionSetProblem_;
    }
    QHash<QString, int> seen;
    for (const QString& name : names_) ++seen[name.toUpper()];
    static const hvNeverDestroyed<QStringList> letterFamiliesStore(QStringList{"CMYK", "CMY", "RGB", "LAB", "XYZ"});
    const QStringList& letterFamilies = *letterFamiliesStore;
    // A colour field given twice: which of the two is meant is not known.
    for (const QString& written : names_)
    {
        const QString name = written.toUpper();
        if (seen.value(name) < 2) continue;
        const qsizetype cut = name.indexOf(QLatin1Char('_'));
        const QString family = cut > 0 ? name.left(cut) : name;
        const bool colour = letterFamilies.contains(family) || name.startsWith(QLatin1String("GRAY"))
                            || name.startsWith(QLatin1String("D_"))
                            || (family.size() == 4 && family.endsWith(QLatin1String("CLR")));
        if (colour) return QCoreApplication::translate("CgatsFile", "field %1 given twice").arg(shownName(written));
    }
    if (!grayFieldsDisagree_.isEmpty()) return grayFieldsDisagree_;
    // A family with some of its channels: each one is needed.
    for (const QString& family : letterFamilies)
    {
        const QStringList channels = familyChannels(family + QStringLiteral("_?"), unsigned(family.size()));
        const bool present = std::any_of(channels.cbegin(), channels.cend(),
                                         [&](const QString& c) { return seen.contains(c); });
        // CMYK_K alone is the one ink of a grey file.
        if (!present || (family == QLatin1String("CMYK") && blackInkOnly())) continue;
        for (const QString& c : channels)
            if (!seen.contains(c)) return QCoreApplication::translate("CgatsFile", "field %1 missing").arg(c);
    }
    // Fields of a family none of whose channels is present ("LAB_L_D65"): the colour the
    // file holds under names that read as none. The colour terms of CGATS (LAB_C, LAB_H,
    // LAB_DE...) are no channels and no such names.
    for (const QString& family : letterFamilies)
    {
        const QStringList channels =
            familyChannels(family + QStringLiteral("_?"), unsigned(family.size()));
        if (std::any_of(channels.cbegin(), channels.cend(),
                        [&](const QString& c) { return seen.contains(c); }))
            continue;
        QStringList unread;
        for (const QString& written : names_)
        {
            const QString name = written.toUpper();
            if (!name.startsWith(family + QLatin1Char('_'))) continue;
            if (family == QLatin1String("LAB") &&
                (name == QLatin1String("LAB_C") || name == QLatin1String("LAB_H") ||
                 name.startsWith(QLatin1String("LAB_DE"))))
                continue;
            unread << shownName(written);
        }
        if (!unread.isEmpty())
            return QCoreApplication::translate("CgatsFile", "%1 (the fields of %2 are %3)")
                .arg(unread.join(QStringLiteral(", ")), family,
                     channels.join(QStringLiteral(", ")));
    }
    for (const QString& written : names_)
    {
        const QString name = written.toUpper();
        if (name.size() < 6 || name.mid(1, 4) != QLatin1String("CLR_")) continue;
        bool ok = false;
        const unsigned inks = QString(name[0]).toUInt(&ok, 16);
        if (!ok || inks < 2) continue;
        for (const QString& c : familyChannels(name.left(4) + QStringLiteral("_?"), inks))
            if (!seen.contains(c)) return QCoreApplication::translate("CgatsFile", "field %1 missing").arg(c);
    }
    // The spot inks of a group (the fields beside each other after its inks) are numbered
    // from SPOT_1 on: a number skipped would read the next ink as the missing one.
    const auto spotNumber = [](const QString& name) -> unsigned
    {
        if (!name.startsWith(QLatin1String("SPOT_"))) return 0;
        bool ok = false;
        const unsigned n = QStringView(name).mid(5).toUInt(&ok, 10);
        return ok && name.size() <= 13 && name[5].isDigit() ? n : 0;
    };
    const auto extraInk = [&](const QString& name)
    {
        static const hvNeverDestroyed<QStringList> extraStore(
            QStringList{"CMYK_R", "CMYK_O", "CMYK_G", "CMYK_B", "CMYK_V"});
        return spotNumber(name) > 0 || (*extraStore).contains(name);
    };
    for (qsizetype i = 0; i < names_.size(); ++i)
    {
        const unsigned n = spotNumber(names_[i].toUpper());
        if (n == 0) continue;
        unsigned before = 0;
        for (qsizetype f = i; f > 0 && extraInk(names_[f - 1].toUpper()); --f)
            if ((before = spotNumber(names_[f - 1].toUpper())) > 0) break;
        if (n != before + 1)
            return QCoreApplication::translate(
                       "CgatsFile", "field SPOT_%1 missing before %2: the spot inks of a group "
                                    "are numbered from SPOT_1 without a gap")
                .arg(before + 1)
                .arg(shownName(names_[i]));
    }
    return spectralProblem();
}

QString CgatsFile::shownName(const QString& field) const
{
    return heads_.value(field.toUpper(), field);
}

QString CgatsFile::spectralProblem() const
{
    return spectralBands().problem;
}

bool CgatsFile::forEachPatch(const QString& pattern, unsigned n, unsigned first, unsigned last,
                             const std::function<bool(int, const double*)>& visit) const
{
    ++patchWalks;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++patchWalksOnMainThread;
    if (!(first == 0 && last == 0) && !(first >= 1 && first <= last)) return false;
    const unsigned count = patchCount();
    if (status_ != Status::Ok || count == 0) return false;
    if (first == 0)
    {
        first = 1;
        last = count;
    }
    else if (last > count)
    {
        return false;
    }
    if (!hasFormat_ || names_.isEmpty() || dataStart_ < 0 || n == 0) return false;
    // Every value by its field's name: channels of a family wherever they stand, spectral
    // bands at their wavelengths.
    std::vector<qsizetype> columns;
    std::vector<double> wavelengths;
    // Lab given only as LCh (LCH_L, LCH_C, LCH_H, the hue in degrees) is read as the Lab it
    // stands for.
    bool lch = false;
    if (!columnsOf(pattern, n, columns, &wavelengths))
    {
        if (n != 3 || pattern.compare(QLatin1String("LAB_?"), Qt::CaseInsensitive) != 0
            || fieldIndex(QStringLiteral("LAB_?")) >= 0)
            return false;
        for (const char* channel : {"LCH_L", "LCH_C", "LCH_H"})
        {
            const qsizetype at = uniqueField(QLatin1String(channel));
            if (at < 0) return false;
            columns.push_back(at);
        }
        lch = true;
    }
    // Bands at wavelengths of decimals are taken to the whole nanometres of the layout.
    const bool interpolate = !wavelengths.empty() && (wavelengths.size() != n || wavelengths.front() != std::floor(wavelengths.front()));
    if (!interpolate && columns.size() != n) return false;
    const qsizetype field = columns.front();

    // Video grey (GRAY_W, 100 = white) is read as the ink it stands for: K = 100 - W.
    const bool gray = n == 1 && names_[field].startsWith(QLatin1String("GRAY"), Qt::CaseInsensitive);
    const bool white = gray && names_[field].compare(QLatin1String("GRAY_W"), Qt::CaseInsensitive) == 0;
    const double grayScale = gray ? grayScales_.value(names_[field].toUpper(), 1.0) : 1.0;
    std::string scratch;
    // Device values may carry a percent sign ("50%"): the percent it says. RGB of a file
    // that does not name its scale is read from 0 to 255, so a percent there is taken to it.
    const QString family = pattern.section(QLatin1Char('_'), 0, 0).toUpper();
    const bool cmyk = n == 4 && pattern.compare(cmykField(), Qt::CaseInsensitive) == 0;
    const bool device = gray || cmyk || family == QLatin1String("CMYK") || family == QLatin1String("CMY")
                        || family == QLatin1String("RGB")
                        || (family.size() == 4 && family.endsWith(QLatin1String("CLR")));
    const bool rgb255 = family == QLatin1String("RGB") && !percent_;
    const double deviceScale = cmyk || (family == QLatin1String("CMYK") && n == 4) ? cmykScale_
                               : family == QLatin1String("CMY") && n == 3  ? cmyScale_
                               : family == QLatin1String("RGB") && n == 3  ? rgbScale_
                                                                          : 1.0;
    auto readCell = [&](QByteArrayView cell, double& value)
    {
        if (readValue(cell, scratch, value)) return true;
        if (!device || cell.size() < 2 || cell.back() != '%') return false;
        if (!readValue(cell.chopped(1), scratch, value)) return false;
        if (rgb255) value = value * 255.0 / 100.0;
        return true;
    };
    std::vector<QByteArrayView> tok;
    std::vector<double> raw(columns.size());
    std::vector<double> values(n);
    const qsizetype need = std::max<qsizetype>(2, *std::max_element(columns.begin(), columns.end()) + 1);
    qsizetype patch = 0;
    forEachRow([&](const char* b, const char* e)
                {
                    ++patch;
                    if (patch < qsizetype(first)) return true;
                    if (patch > qsizetype(last)) return false;
                    tokens(b, e, need, tok);
                    if (qsizetype(tok.size()) < need) return true;
                    for (size_t k = 0; k < columns.size(); ++k)
                        if (!readCell(tok[size_t(columns[k])], raw[k])) return true;
                    if (interpolate)
                    {
                        const double w0 = std::ceil(wavelengths.front());
                        size_t band = 0;
                        for (unsigned k = 0; k < n; ++k)
                        {
                            const double wl = w0 + k;
                            while (band + 2 < wavelengths.size() && wavelengths[band + 1] <= wl) ++band;
                            const double t = (wl - wavelengths[band]) / (wavelengths[band + 1] - wavelengths[band]);
                            values[k] = raw[band] + (raw[band + 1] - raw[band]) * t;
                        }
                    }
                    else
                    {
                        std::copy(raw.begin(), raw.end(), values.begin());
                    }
                    if (lch)
                    {
                        const double chroma = values[1];
                        const double hue = values[2] * (std::numbers::pi / 180.0);
                        values[1] = chroma * std::cos(hue);
                        values[2] = chroma * std::sin(hue);
                    }
                    if (gray) values[0] *= grayScale;
                    if (deviceScale != 1.0)
                        for (double& v : values) v *= deviceScale;
                    if (white) values[0] = 100.0 - values[0];
                    return visit(int(patch), values.data());
                });
    return true;
}

QStringList CgatsFile::sampleIds(const QString& name) const
{
    if (status_ != Status::Ok || patchCount() == 0 || dataStart_ < 0) return {};
    const qsizetype field = fieldIndex(name);
    if (field < 0) return {};
    QStringList ids;
    std::vector<QByteArrayView> tok;
    qsizetype patch = 0;
    forEachRow([&](const char* b, const char* e)
                {
                    if (++patch > qsizetype(patchCount())) return false;
                    tokens(b, e, field + 1, tok);
                    QByteArrayView id =
                        qsizetype(tok.size()) > field ? tok[size_t(field)] : QByteArrayView();
                    if (id.size() >= 2 && id.front() == '"' && id.back() == '"')
                        id = id.sliced(1, id.size() - 2);
                    ids.append(QString::fromLatin1(id.data(), id.size()));
                    return true;
                });
    return ids;
}

bool CgatsFile::isReadField(const QString& name)
{
    const QString upper = name.toUpper();
    return std::any_of(std::begin(kReadFamilies), std::end(kReadFamilies),
                       [&](const char* f) { return upper.startsWith(QLatin1String(f)); }) ||
           (upper.size() > 3 && upper[0] == QLatin1Char('M') && upper[2] == QLatin1Char('_'));
}

QStringList CgatsFile::unreadMeasurementColumns() const
{
    QStringList unread;
    const QRegularExpression wordBreak(QStringLiteral("[^A-Z0-9*]+"));
    for (const QString& name : names_)
    {
        if (isReadField(name)) continue;
        const QString head = shownName(name);
        const QStringList words = head.toUpper().split(wordBreak, Qt::SkipEmptyParts);
        // A field of a data format ("STDEV_L") is a word of its own: there only an L that
        // is the whole name reads as lightness.
        const bool lightness =
            headerRow_ || head.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0;
        if (std::any_of(words.cbegin(), words.cend(),
                        [&](const QString& w)
                        {
                            return w.endsWith(QLatin1Char('*')) ||
                                   (lightness && w == QLatin1String("L")) ||
                                   w == QLatin1String("LAB") || w == QLatin1String("CIELAB") ||
                                   w == QLatin1String("XYZ") || w == QLatin1String("LCH");
                        }))
            unread << head;
    }
    return unread;
}

QStringList CgatsFile::densityColumns() const
{
    QStringList densities;
    for (const QString& name : names_)
    {
        const QString upper = name.toUpper();
        static const char* const channels[] = {"C",    "M",       "Y",      "K",     "V",     "VIS",
                                                "CYAN", "MAGENTA", "YELLOW", "BLACK", "VISUAL"};
        const QString channel = upper.mid(2);
        if ((upper.startsWith(QLatin1String("D_")) &&
             std::any_of(std::begin(channels), std::end(channels), [&](const char* c) { return channel == QLatin1String(c); })) ||
            upper.startsWith(QLatin1String("DENSITY")))
            densities << shownName(name);
    }
    return densities;
}

QString CgatsFile::spectralSetUnnamed() const
{
    const SpectralBands bands = spectralBands();
    if (!bands.usable || !bands.problem.isEmpty() || bands.unnamedSet.isEmpty()) return QString();
    // A table of column names is told its set by the columns as headed.
    if (!heads_.isEmpty())
        return QCoreApplication::translate("CgatsFile", "%1 to %2")
            .arg(shownName(bands.names.front()), shownName(bands.names.back()));
    return bands.unnamedSet;
}

QString CgatsFile::otherColorimetry() const
{
    if (!stated_.clash.isEmpty())
        return QCoreApplication::translate("CgatsFile",
                                           "light or observer stated in ways that disagree: \"%1\"")
            .arg(stated_.clash);
    if (!unreadCondition_.isEmpty())
        return QCoreApplication::translate("CgatsFile", "light and observer not understood: \"%1\"").arg(unreadCondition_);
    const bool illuminantOther = !statedIlluminant_.isEmpty() && statedIlluminant_ != QLatin1String("D50");
    const bool observerOther = !statedObserver_.isEmpty() && statedObserver_ != QLatin1String("2");
    // A white point of a known light and observer other than the ones ILLUMINANT and
    // OBSERVER state (D50 and 2 degrees when one is left out): neither is taken over the
    // other, both are named.
    if (!whiteCondition_.isEmpty() && (!statedIlluminant_.isEmpty() || !statedObserver_.isEmpty()))
    {
        const auto pair = [](const QString& light, const QString& observer)
        { return QCoreApplication::translate("CgatsFile", "%1, %2 degree").arg(light, observer); };
        const QString stated =
            pair(statedIlluminant_.isEmpty() ? QStringLiteral("D50") : statedIlluminant_,
                 statedObserver_.isEmpty() ? QStringLiteral("2") : statedObserver_);
        bool known = false;
        for (const char* light :
             {"D50", "D65", "A", "C", "D55", "D75", "F2", "F5", "F8", "F10", "F11"})
            for (const char* observer : {"2", "10"})
                known =
                    known || whiteCondition_ == pair(QLatin1String(light), QLatin1String(observer));
        if (known && whiteCondition_ != stated)
        {
            QStringList said;
            if (!statedIlluminant_.isEmpty())
                said << QStringLiteral("ILLUMINANT ") + statedIlluminant_;
            if (!statedObserver_.isEmpty()) said << QStringLiteral("OBSERVER ") + statedObserver_;
            said << QCoreApplication::translate("CgatsFile", "ILLUMINANT_WHITE_POINT_XYZ of %1")
                        .arg(whiteCondition_);
            return QCoreApplication::translate(
                       "CgatsFile", "light or observer stated in ways that disagree: \"%1\"")
                .arg(said.join(QStringLiteral(" / ")));
        }
    }
    // A white other than D50's makes the Lab and XYZ relative to another light, whatever
    // else the header says.
    if (!illuminantOther && !observerOther)
        return whiteCondition_;
    const QString illuminant = statedIlluminant_.isEmpty() ? QStringLiteral("D50") : statedIlluminant_;
    const QString observer = statedObserver_.isEmpty() ? QStringLiteral("2") : statedObserver_;
    return QCoreApplication::translate("CgatsFile", "%1, %2 degree").arg(illuminant, observer);
}

bool CgatsFile::holdsColorimetry() const
{
    return std::any_of(names_.cbegin(), names_.cend(),
                       [](const QString& name)
                       {
                           const QString upper = name.toUpper();
                           const bool ofSet = upper.size() > 3 && upper[0] == QLatin1Char('M') &&
                                              upper[2] == QLatin1Char('_');
                           const QString field = ofSet ? upper.mid(3) : upper;
                           return field.startsWith(QLatin1String("LAB_")) ||
                                  field.startsWith(QLatin1String("LCH_")) ||
                                  field.startsWith(QLatin1String("XYZ_"));
                       });
}

QList<std::pair<QString, QString>> CgatsFile::conditionStatements() const
{
    // In the order they are taken: a polarizing filter makes M3 whatever else is said, then
    // MEASUREMENT_CONDITION, the light source, the filter.
    QList<std::pair<QString, QString>> statements;
    // A statement naming several sets the file holds stands for the one read of them.
    const auto named = [this](const QString& said, const QString& taken)
    { return !listedSet_.isEmpty() && conditionSetsNamed(said).size() > 1 ? listedSet_ : taken; };
    if (stated_.polarized)
        statements.append({QStringLiteral("POLARIZATION"), QStringLiteral("M3")});
    // Every repeat that says something else follows the first statement of its kind.
    if (!measurementCondition_.isEmpty())
        for (const QString& said : QStringList{measurementCondition_} + stated_.moreConditions)
        {
            const QString set = conditionSetOf(said);
            statements.append({QStringLiteral("MEASUREMENT_CONDITION"),
                               named(said, set.isEmpty() ? said.simplified() : set)});
        }
    if (!stated_.mode.isEmpty())
        for (const QString& said : QStringList{stated_.mode} + stated_.moreModes)
        {
            const QString set = namedConditionSet(said);
            statements.append(
                {QStringLiteral("MEASUREMENT_MODE"), named(said, set.isEmpty() ? said : set)});
        }
    if (!stated_.source.isEmpty())
        for (const QString& said : QStringList{stated_.source} + stated_.moreSources)
            statements.append({QStringLiteral("MEASUREMENT_SOURCE"), named(said, said)});
    if (!stated_.filter.isEmpty())
        for (const QString& said : QStringList{stated_.filter} + stated_.moreFilters)
        {
            const QString set = namedConditionSet(said);
            statements.append(
                {QStringLiteral("FILTER"), named(said, set.isEmpty() ? said.simplified() : set)});
        }
    return statements;
}

QString CgatsFile::statedConditionSet() const
{
    // The first statement that names a set is taken over words not understood before it
    // ("FILTER Xa" then "FILTER UVcut" is M2).
    for (const auto& [name, condition] : conditionStatements())
        if (namedConditionSet(condition) == condition) return condition;
    return QString();
}

QString CgatsFile::measurementCondition() const
{
    if (QString set = statedConditionSet(); !set.isEmpty()) return set;
    const auto statements = conditionStatements();
    if (!statements.isEmpty()) return statements.front().second;
    // With nothing stated, the condition the names of the values read give ("M2_LAB_L",
    // "L* (M2)", "M2_SPECTRAL_NM_380") is the file's.
    if (!chosenSet_.isEmpty()) return chosenSet_;
    const SpectralBands bands = spectralBands();
    if (bands.usable && bands.problem.isEmpty() && !bands.names.empty())
    {
        const QString band = bands.names.front().toUpper();
        if (band.size() > 3 && band[0] == QLatin1Char('M') && band[1] >= QLatin1Char('0') &&
            band[1] <= QLatin1Char('3') && band[2] == QLatin1Char('_'))
            return band.left(2);
    }
    return QString();
}

QString CgatsFile::conditionsDisagree() const
{
    // Only sets M0 to M3 are weighed against each other (a filter the program does not know
    // says nothing against a named set); a UV-cut filter is part of M3's polarization. A
    // statement that names several sets ("M0, M1") agrees with one set named elsewhere that
    // is among them; alone, or beside a set it does not name, it leaves which one is meant
    // untold ("M1/M2" disagrees with itself).
    const auto statements = conditionStatements();
    QStringList said, sets;
    QList<QStringList> lists;
    for (const auto& [name, condition] : statements)
    {
        if (const QStringList named = conditionSetsNamed(condition); named.size() > 1)
        {
            // Naming several sets the file holds, none of them read, it is refused for that.
            if (!listedProblem_.isEmpty()) continue;
            said.append(name + QLatin1Char(' ') + condition);
            lists.append(named);
            continue;
        }
        if (namedConditionSet(condition) != condition) continue;
        if (stated_.polarized && condition == QLatin1String("M2") &&
            name != QLatin1String("MEASUREMENT_CONDITION"))
            continue;
        said.append(name + QLatin1Char(' ') + condition);
        if (!sets.contains(condition)) sets.append(condition);
    }
    const bool agree = sets.size() == 1 && std::all_of(lists.cbegin(), lists.cend(),
                                                       [&](const QStringList& list)
                                                       { return list.contains(sets.front()); });
    return agree || (sets.isEmpty() && lists.isEmpty()) ? QString()
                                                        : said.join(QStringLiteral(", "));
}

QString CgatsFile::conditionNotUnderstood() const
{
    // Every MEASUREMENT_CONDITION, then a filter, by the same table of words.
    if (!measurementCondition_.isEmpty())
        for (const QString& said : QStringList{measurementCondition_} + stated_.moreConditions)
            if (!said.simplified().isEmpty() && conditionSetOf(said).isEmpty() &&
                conditionSetsNamed(said).isEmpty())
                return said.simplified();
    return stated_.unreadFilter.isEmpty() ? stated_.unreadSource : stated_.unreadFilter;
}

QString CgatsFile::conditionTakenOverUnread() const
{
    // Said only when a statement that is not understood stands before the one taken.
    const auto statements = conditionStatements();
    if (statements.isEmpty() || conditionNotUnderstood().isEmpty()) return QString();
    for (const auto& [name, condition] : statements)
        if (namedConditionSet(condition) == condition)
            return statements.front().second == condition ? QString()
                                                          : name + QLatin1Char(' ') + condition;
    return QString();
}

QString CgatsFile::measuredGroupsDisagree(const QString& name, bool* colourAgainstSpectra,
                                          double spectrumFactor, bool* tenDegreesOnly) const
{
    if (colourAgainstSpectra) *colourAgainstSpectra = false;
    if (tenDegreesOnly) *tenDegreesOnly = false;
    struct Group
    {
        QString fields;
        qsizetype column = 0;
        bool spectrum = false;
        bool xyz = false;
        std::vector<std::vector<double>> values; // by patch - 1; empty where unread
        bool lch = false;                        // LCh read as the Lab it stands for
    };
    std::vector<Group> groups;
    // The patches the file holds: without a table of data the count is only the one stated
    // (NUMBER_OF_SETS), which is no size to keep values for.
    if (status_ != Status::Ok || dataStart_ < 0) return QString();
    const unsigned patches = patchCount();
    if (patches == 0) return QString();
    const auto spelled = [this](const QString& a, const QString& b)
    {
        const qsizetype ia = fieldIndex(a), ib = fieldIndex(b);
        return shownName(names_.at(ia)) + QStringLiteral("..") + shownName(names_.at(ib));
    };
    const auto take = [&](Group g, const QString& pattern, unsigned n, double scale)
    {
        g.values.assign(patches, {});
        forEachPatch(pattern, n, 0, 0,
                     [&](int patch, const double* v)
                     {
                         if (patch >= 1 && unsigned(patch) <= patches)
                         {
                             std::vector<double>& to = g.values[size_t(patch - 1)];
                             to.assign(v, v + n);
                             for (double& x : to)
                                 x *= scale;
                         }
                         return true;
                     });
        groups.push_back(std::move(g));
    };
    // Lab and XYZ stated for another light or observer are not what the spectra give under
    // the light the profile is made for: they are set aside, and the file is read from its
    // spectra, or refused naming its light when it has none. Stated for a light known here,
    // they are still the colours of those spectra under it, and compared with them as the
    // Lab and XYZ of any file; stated in words not understood, or in ways that disagree,
    // there is no one light to compare them under.
    static const char* const knownLights[] = {"D50", "D55",   "D65", "D75", "A",   "B",   "C",
                                              "E",   "EQUAL", "F1",  "F2",  "F3",  "F4",  "F5",
                                              "F6",  "F7",    "F8",  "F9",  "F10", "F11", "F12"};
    const QString elsewhere = otherColorimetry();
    const bool coloursElsewhere =
        !elsewhere.isEmpty() &&
        !(std::any_of(std::begin(knownLights), std::end(knownLights),
                      [&](const char* word) { return statedIlluminant_ == QLatin1String(word); }) &&
          elsewhere == QCoreApplication::translate("CgatsFile", "%1, %2 degree")
                           .arg(statedIlluminant_,
                                statedObserver_.isEmpty() ? QStringLiteral("2") : statedObserver_));
    if (!coloursElsewhere && uniqueField(QStringLiteral("LAB_L")) >= 0 &&
        uniqueField(QStringLiteral("LAB_B")) >= 0)
        take({spelled(QStringLiteral("LAB_L"), QStringLiteral("LAB_B")),
              fieldIndex(QStringLiteral("LAB_L")),
              false,
              false,
              {}},
             QStringLiteral("LAB_?"), 3, 1.0);
    // Lab given only as LCh is read as the Lab it stands for, and compared as that Lab.
    else if (!coloursElsewhere && fieldIndex(QStringLiteral("LAB_?")) < 0 &&
             uniqueField(QStringLiteral("LCH_L")) >= 0 &&
             uniqueField(QStringLiteral("LCH_C")) >= 0 && uniqueField(QStringLiteral("LCH_H")) >= 0)
        take({spelled(QStringLiteral("LCH_L"), QStringLiteral("LCH_H")),
              fieldIndex(QStringLiteral("LCH_L")),
              false,
              false,
              {},
              true},
             QStringLiteral("LAB_?"), 3, 1.0);
    if (!coloursElsewhere && uniqueField(QStringLiteral("XYZ_X")) >= 0 &&
        uniqueField(QStringLiteral("XYZ_Z")) >= 0)
        take({spelled(QStringLiteral("XYZ_X"), QStringLiteral("XYZ_Z")),
              fieldIndex(QStringLiteral("XYZ_X")),
              false,
              true,
              {}},
             QStringLiteral("XYZ_?"), 3, xyzScale());
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    const SpectralBands bands = spectralBands();
    if (spectralLayout(first, last, step, pattern) && step > 0 && !bands.names.isEmpty() &&
        !bands.columns.empty())
    {
        Group g{shownName(bands.names.front()) + QStringLiteral("..") +
                    shownName(bands.names.back()),
                *std::min_element(bands.columns.begin(), bands.columns.end()),
                true,
                false,
                {}};
        take(std::move(g), pattern, (last - first) / step + 1, spectralScale() * spectrumFactor);
    }
    if (groups.size() < 2) return QString();
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.column < b.column; });

    // The lights the groups are compared under: the one the header states, with its
    // observer (both observers when it states none), else D50 and D65, each with both.
    using namespace VtroGenColNS;
    static const std::pair<const char*, Illuminant> named[] = {
        {"D50", IllumD50}, {"D55", IllumD55}, {"D65", IllumD65}, {"D75", IllumD75},
        {"A", IllumA},     {"B", IllumB},     {"C", IllumC},     {"E", IllumE},
        {"EQUAL", IllumE}, {"F1", IllumF1},   {"F2", IllumF2},   {"F3", IllumF3},
        {"F4", IllumF4},   {"F5", IllumF5},   {"F6", IllumF6},   {"F7", IllumF7},
        {"F8", IllumF8},   {"F9", IllumF9},   {"F10", IllumF10}, {"F11", IllumF11},
        {"F12", IllumF12}};
    std::vector<Illuminant> lights;
    for (const auto& [word, light] : named)
        if (statedIlluminant_ == QLatin1String(word)) lights = {light};
    if (lights.empty()) lights = {IllumD50, IllumD65};
    std::vector<Observer> observers;
    if (statedObserver_ == QLatin1String("2")) observers = {Observer2Deg};
    if (statedObserver_ == QLatin1String("10")) observers = {Observer10Deg};
    if (observers.empty()) observers = {Observer2Deg, Observer10Deg};
    // Each condition: the light's white over the observer's whole range for Lab and XYZ, and
    // the reader every road takes a spectrum's colour with (the file's own bands, its white
    // over them), so a spectrum is weighed here as it would be read.
    struct Condition
    {
        colorXYZ white;
        std::shared_ptr<Vtro_ReflectanceReader> reader;
        Observer observer = Observer2Deg;
        bool d50White = false; // Lab taken to the white of D50 and 2 degrees
    };
    const unsigned count = (last - first) / std::max(step, 1u) + 1;
    const auto condition = [&](Illuminant light, Observer observer)
    {
        const colorSpectrum s = Vtro_ColorMath::calcIlluminantSpectrum(light);
        double white[3] = {0.0, 0.0, 0.0};
        for (int k = 0; k < 3; ++k)
            white[k] = innerProduct(Vtro_ColorMath::calcObserverSpectrum(
                                        observer, static_cast<VtroMathNS::ObserverChannel>(k)),
                                    s);
        Condition c;
        c.observer = observer;
        c.white = colorXYZ(white[0] * 100.0 / white[1], 100.0, white[2] * 100.0 / white[1]);
        if (step > 0)
            c.reader =
                std::make_shared<Vtro_ReflectanceReader>(first, count, step, observer, light);
        return c;
    };
    std::vector<Condition> conditions;
    for (const Illuminant light : lights)
        for (const Observer observer : observers)
            conditions.push_back(condition(light, observer));
    const Condition d50 = condition(IllumD50, Observer2Deg);
    // Lab of another light is written relative to that light's white by some makers and to
    // the white of D50 by others (as the profile connection space takes it): either is the
    // file's Lab.
    if (!elsewhere.isEmpty())
        for (size_t k = 0, n = conditions.size(); k < n; ++k)
        {
            Condition c = conditions[k];
            c.d50White = true;
            conditions.push_back(std::move(c));
        }
    const auto labOf = [&](const Group& g, const std::vector<double>& v, const Condition& c)
    {
        if (g.spectrum)
        {
            if (!c.reader) return colorLab();
            std::vector<float> samples(count, 0.0f);
            for (size_t i = 0; i < v.size() && i < samples.size(); ++i)
                samples[i] = static_cast<float>(v[i]);
            const colorSpectrum spectrum(samples.data(), count, first, step);
            if (!c.d50White) return c.reader->lab(spectrum);
            const colorXYZ xyz = c.reader->xyz(spectrum);
            const double toWhite = 100.0 / c.reader->white().Y;
            return Vtro_ColorMath::XYZ2LabUnclipped(
                colorXYZ(xyz.X * toWhite, xyz.Y * toWhite, xyz.Z * toWhite), d50.white);
        }
        if (g.xyz)
            return Vtro_ColorMath::XYZ2LabUnclipped(colorXYZ(v[0], v[1], v[2]),
                                                    c.d50White ? d50.white : c.white);
        return colorLab(v[0], v[1], v[2]);
    };
    const auto numbers = [&](const Group& g, const std::vector<double>& v)
    {
        if (g.spectrum)
        {
            // A spectrum's bands would fill the message: its D50 Lab stands for it.
            const colorLab lab = labOf(g, v, d50);
            const auto hundredths = [](double x)
            { return QString::number(std::round(x * 100.0) / 100.0 + 0.0, 'f', 2); };
            return QStringLiteral("Lab %1 %2 %3")
                .arg(hundredths(lab.L), hundredths(lab.a), hundredths(lab.b));
        }
        // LCh stands as the Lab it was read as.
        QStringList text;
        for (const double x : v)
            text << QString::number(x, 'g', QLocale::FloatingPointShortest);
        return (g.lch ? QStringLiteral("Lab ") : QString()) + text.join(QLatin1Char(' '));
    };
    // Lab or XYZ beside spectra that agree with them only under the 10 degree observer, in a
    // file that states none.
    bool onlyTen = false;
    for (size_t a = 0; a < groups.size(); ++a)
        for (size_t b = a + 1; b < groups.size(); ++b)
            for (unsigned p = 0; p < patches; ++p)
            {
                const std::vector<double>& va = groups[a].values[p];
                const std::vector<double>& vb = groups[b].values[p];
                if (va.empty() || vb.empty()) continue;
                double best = std::numeric_limits<double>::infinity();
                double bestTwo = best;
                for (const Condition& c : conditions)
                {
                    const double d = Vtro_ColorMath::DeltaE2000(labOf(groups[a], va, c),
                                                                labOf(groups[b], vb, c));
                    if (std::isnan(d)) continue;
                    best = std::min(best, d);
                    if (c.observer == Observer2Deg) bestTwo = std::min(bestTwo, d);
                }
                const bool spectrum = groups[a].spectrum || groups[b].spectrum;
                const double limit = spectrum ? 2.0 : 1.0;
                if (best <= limit)
                {
                    onlyTen =
                        onlyTen || (observers.size() > 1 &&
                                    groups[a].spectrum != groups[b].spectrum && bestTwo > limit);
                    continue;
                }
                if (colourAgainstSpectra)
                    *colourAgainstSpectra = groups[a].spectrum != groups[b].spectrum;
                return QCoreApplication::translate(
                           "CgatsFile",
                           "%1: patch %2, the fields %3 (%4) and %5 (%6) give different colours "
                           "(CIEDE2000 %7); one measured set would be read, and the other lost")
                    .arg(name)
                    .arg(p + 1)
                    .arg(groups[a].fields, numbers(groups[a], va), groups[b].fields,
                         numbers(groups[b], vb))
                    .arg(best, 0, 'f', 2);
            }
    if (tenDegreesOnly) *tenDegreesOnly = onlyTen;
    return QString();
}

QString CgatsFile::groupsComparedUnder() const
{
    // As measuredGroupsDisagree() chooses them: a light it knows by name, an observer of 2 or
    // 10 degree; either of both where the header states none it knows.
    static const char* const known[] = {"D50", "D55",   "D65", "D75", "A",   "B",   "C",
                                        "E",   "EQUAL", "F1",  "F2",  "F3",  "F4",  "F5",
                                        "F6",  "F7",    "F8",  "F9",  "F10", "F11", "F12"};
    const bool light =
        std::any_of(std::begin(known), std::end(known),
                    [&](const char* word) { return statedIlluminant_ == QLatin1String(word); });
    const bool observer =
        statedObserver_ == QLatin1String("2") || statedObserver_ == QLatin1String("10");
    const QString either = QCoreApplication::translate("CgatsFile", "%1 or %2");
    return QCoreApplication::translate("CgatsFile", "%1, %2 degree")
        .arg(light ? statedIlluminant_ : either.arg(QStringLiteral("D50"), QStringLiteral("D65")),
             observer ? statedObserver_ : either.arg(QStringLiteral("2"), QStringLiteral("10")));
}
