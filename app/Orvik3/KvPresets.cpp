#include "KvPresets.h"

#include "EngineErrorKeeper.h"
#include "KvProfilerBinding.h"
#include "KvQtApp.h"
#include "ProfileNames.h"
#include "RegularFile.h"
#include "SaveWhole.h"
#include "Vtro_ColorMath.h"
#include "VtStyle.h"
#include "hvNeverDestroyed.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

void (*KvPresets::messageHandler)(const QString& title, const QString& text) = nullptr;
std::atomic<quint64> KvPresets::namesCompared{0};

namespace {

QString tr(const char* text) { return QCoreApplication::translate("KvPresets", text); }

// Messages of a reading on a worker thread wait here for the window's thread.
thread_local QList<QPair<QString, QString>>* heldMessages = nullptr;

void message(const QString& title, const QString& text)
{
    if (heldMessages) {
        heldMessages->append({title, text});
        return;
    }
    if (KvPresets::messageHandler)
        KvPresets::messageHandler(title, text);
    else
        QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

// Characters that would break a line of the file layout (braces and "=" count as
// structure wherever they stand, quotes are dropped, line ends split the line, outer
// white space is trimmed) are written as "{", the character's code in hex, "}": the
// layout characters, every control character, and white space at either end of the
// text. Nothing else is escaped, a backslash included. A brace never stands inside a
// name or value line of a readable file (such a line would be a brace line), so files
// written before the escapes read exactly as they always did.
bool isLayoutChar(char32_t code)
{
    return code == '"' || code == '{' || code == '}' || code == '=';
}

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QList<uint> codes = text.toUcs4();
    const qsizetype last = codes.size() - 1;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t code = codes[i];
        const bool atEnd = i == 0 || i == last;
        if (code < 0x20 || code == 0x7f || isLayoutChar(code) || (atEnd && QChar::isSpace(code)))
            out += QStringLiteral("{%1}").arg(uint(code), 2, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&code, 1);
    }
    return out;
}

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// The length of the escape that starts at text[at] ("{" 1 to 6 hex digits "}" naming a
// character), 0 when none starts there; code receives the character.
qsizetype escapeAt(const QString& text, qsizetype at, char32_t* code = nullptr)
{
    if (text[at] != QLatin1Char('{'))
        return 0;
    char32_t value = 0;
    qsizetype i = at + 1;
    for (; i < text.size() && i - at <= 6; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            break;
        value = value * 16 + char32_t(d);
    }
    const qsizetype digits = i - at - 1;
    if (digits < 1 || digits > 6 || i >= text.size() || text[i] != QLatin1Char('}'))
        return 0;
    if (value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    if (code)
        *code = value;
    return i - at + 1;
}

// Whether the line holds the brace outside every escape: a brace line of the layout.
bool hasLayoutBrace(const QString& line, QChar brace)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (const qsizetype n = escapeAt(line, i)) {
            i += n - 1;
            continue;
        }
        if (line[i] == brace)
            return true;
    }
    return false;
}

// The escapes of the file being read that the writer would not have written (typed by
// hand: "{41}" for a character it never escapes, "{7B}" in capitals, "{0020}" with more
// digits than it writes): they are read as their character and reported.
thread_local QStringList* handWrittenCodes = nullptr;

// The escape as the writer writes it: the code in small hex digits, two at least, no
// further leading zero.
QString writtenEscape(char32_t code)
{
    return QStringLiteral("{%1}").arg(uint(code), 2, 16, QLatin1Char('0'));
}

QString unescape(const QString& text)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = 0;
        if (const qsizetype n = escapeAt(text, i, &code)) {
            const QStringView written = QStringView(text).mid(i, n);
            // The writer's own form: its spelling, for a character the writer escapes where it
            // stands (a space only at either end of the text; "{85}" or "{2028}" inside a name
            // are typed by hand, for the writer leaves those characters as they are there).
            const bool atEnd = i == 0 || i + n == text.size();
            const bool writerEscapes = code < 0x20 || code == 0x7f || isLayoutChar(code) ||
                                       (atEnd && QChar::isSpace(code));
            const bool writersForm = writerEscapes && written == writtenEscape(code);
            // A control character comes from a file only in the writer's own form of its
            // escape. Typed in another form ("{B}", "{1}", "{0A}", a word that merely looks
            // like hex digits), the braces and the word are the user's text: a name never
            // gets a vertical tab or a line end from them.
            if (!writersForm && QChar::category(code) == QChar::Other_Control) {
                out += written;
                i += n - 1;
                continue;
            }
            if (handWrittenCodes && !writersForm)
                handWrittenCodes->append(written.toString());
            out += QString::fromUcs4(&code, 1);
            i += n - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The text before the first "=" (the whole line without one), trimmed, without quotes.
QString namePart(const QString& line)
{
    QString name = line.section(QLatin1Char('='), 0, 0).trimmed();
    name.remove(QLatin1Char('"'));
    return unescape(name);
}

// A category or preset name from its head line. The writer's form, the name in quotation
// marks followed by "=" (or the quoted name alone), is read whole, with any "=" or quotation
// mark a hand-written name holds ("Press A=B", 12" Roll); another line is read as namePart
// does, and `changed` receives the text it would have been whole when that reading cuts it
// or drops quotation marks from it.
QString headName(const QString& line, QString* changed = nullptr)
{
    const QString text = line.trimmed();
    static const hvNeverDestroyed<QRegularExpression> quotedHead(
        QStringLiteral("^\"(.*)\"\\s*=$|^\"([^\"]*)\"$"));
    if (const QRegularExpressionMatch m = quotedHead->match(text); m.hasMatch())
        return unescape(m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    const QString name = namePart(line);
    if (changed) {
        QString whole = text;
        if (whole.endsWith(QLatin1Char('=')))
            whole = whole.chopped(1).trimmed();
        if (whole.size() >= 2 && whole.startsWith(QLatin1Char('"')) && whole.endsWith(QLatin1Char('"')))
            whole = whole.mid(1, whole.size() - 2);
        whole = unescape(whole);
        if (whole != name)
            *changed = whole;
    }
    return name;
}

// The text after the first "=", trimmed, without quotes (a further "=", which the writer
// escapes, is the value's own when written by hand).
QString valuePart(const QString& line)
{
    QString value = line.section(QLatin1Char('='), 1).trimmed();
    value.remove(QLatin1Char('"'));
    return unescape(value);
}

// A category or preset name as one part of a value-map key: "/" separates the parts, so a
// name's own "/" (and the "%" that escapes it) are written as %2F and %25. "A/B" and the
// key "B/InkTotal" of preset "A" thus never share a key.
QString keyPart(const QString& name)
{
    if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('%')))
        return name;
    QString out = name;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return out;
}

// Whether the list holds the name, searched one name after another (and counted).
bool listHolds(const QStringList& list, const QString& name)
{
    const qsizetype at = list.indexOf(name);
    KvPresets::namesCompared.fetch_add(quint64(at < 0 ? list.size() : at + 1), std::memory_order_relaxed);
    return at >= 0;
}

// The names of each category of the lists, for lookups that do not search a list.
QHash<QString, QSet<QString>> nameSets(const QMap<QString, QStringList>& lists)
{
    QHash<QString, QSet<QString>> sets;
    for (auto c = lists.cbegin(); c != lists.cend(); ++c)
        sets.insert(c.key(), QSet<QString>(c.value().cbegin(), c.value().cend()));
    return sets;
}

QString presetPrefix(const QString& category, const QString& preset)
{
    return keyPart(category) + QLatin1Char('/') + keyPart(preset) + QLatin1Char('/');
}

// A line in the 8-bit code page of Western Windows (1252): Latin-1 with printable
// characters (typographic quotes, dashes, the euro sign) in place of the control codes
// 0x80 to 0x9F; the five codes that page leaves free stay as Latin-1 reads them.
QString fromWindows1252(QByteArrayView line)
{
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out(line.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(line[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return out;
}

// The line a text's end stands in: 1 for the first; a line ends in LF, CR LF or CR alone.
qsizetype lineAtEnd(const QString& text)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r'))))
            ++line;
    return line;
}

// A preset file is UTF-8: a file that is valid UTF-8 as a whole is read so. In any other
// file each line that is no valid UTF-8 (a name typed in an 8-bit code page by an older
// build or another editor) is read as Windows-1252 (Latin-1 for every letter), that line
// alone: one such byte never garbles the UTF-8 names of the rest of the file. The lines so
// read are counted in *eightBitLines, so that the file's message can say it once. A line of
// such a file that is valid UTF-8 and holds more than ASCII may still have been written in
// the code page (Latin-1 "\xD8\xBE" is also UTF-8 for one Arabic letter): each is listed in
// *utf8Lines ("line N: its text"), for the user to check before a save makes it lasting.
QString decodeText(const QByteArray& text, int* eightBitLines = nullptr, QString* damage = nullptr,
                   QStringList* utf8Lines = nullptr)
{
    if (eightBitLines)
        *eightBitLines = 0;
    if (utf8Lines) utf8Lines->clear();
    // A file saved as UTF-16 by an editor starts with its byte order mark, or, without one,
    // shows it by its zero bytes: the ASCII of a preset file's layout has in UTF-16 a zero
    // high byte, first (big-endian) or second (little-endian) in each pair. Every line of the
    // layout ends in a line feed or a carriage return (an older editor's line end), so the
    // order is that of the line ends' pairs when they all have their zero on one side (and
    // that side holds zeros in an eighth of the pairs at least), however long the names
    // beside them that are no ASCII (a character whose low byte is zero, U+3000 or U+4E00,
    // puts its zero on the other side). Without such line ends the order is that of the side
    // where at least half the pairs have their zero and the other clearly fewer.
    // A text in UTF-16 that does not decode keeps a NUL, and is then refused as damaged.
    // UTF-32 has its own marks, the first of which begins as UTF-16's little-endian one does.
    const bool utf32LE = text.startsWith(QByteArrayView("\xFF\xFE\0\0", 4));
    if (utf32LE || text.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        QStringDecoder utf32(utf32LE ? QStringDecoder::Utf32LE : QStringDecoder::Utf32BE,
                             QStringDecoder::Flag::Stateless);
        const QString decoded = utf32.decode(text);
        if (utf32.hasError() && damage)
            *damage = QCoreApplication::translate("KvPresets", "the file is UTF-32 text (by its byte order mark) "
                                                               "with a code that is no character");
        return utf32.hasError() ? QString(QChar(0)) : decoded;
    }
    const bool bomLE = text.startsWith("\xFF\xFE"), bomBE = text.startsWith("\xFE\xFF");
    bool littleEndian = bomLE, bigEndian = bomBE;
    if (!bomLE && !bomBE && text.size() % 2 == 0 && text.contains('\0')) {
        qsizetype zeroFirst = 0, zeroSecond = 0, feedsFirst = 0, feedsSecond = 0;
        for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
            zeroFirst += text[i] == '\0';
            zeroSecond += text[i + 1] == '\0';
            feedsFirst += text[i] == '\0' && (text[i + 1] == '\n' || text[i + 1] == '\r');
            feedsSecond += (text[i] == '\n' || text[i] == '\r') && text[i + 1] == '\0';
        }
        const qsizetype pairs = text.size() / 2;
        if (feedsFirst >= 2 && feedsSecond == 0 && 8 * zeroFirst >= pairs)
            bigEndian = true;
        else if (feedsSecond >= 2 && feedsFirst == 0 && 8 * zeroSecond >= pairs)
            littleEndian = true;
        else {
            bigEndian = 2 * zeroFirst >= pairs && 4 * zeroSecond <= zeroFirst;
            littleEndian = 2 * zeroSecond >= pairs && 4 * zeroFirst <= zeroSecond;
        }
    }
    if (littleEndian || bigEndian) {
        QStringDecoder utf16(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        const QString decoded = utf16.decode(text);
        if (utf16.hasError()) {
            if (damage)
                *damage = QCoreApplication::translate("KvPresets", "the file is UTF-16 text (by its %1) with a "
                                                                   "broken character (half of a character pair)")
                              .arg(bomLE || bomBE ? QCoreApplication::translate("KvPresets", "byte order mark")
                                                  : QCoreApplication::translate("KvPresets", "zero bytes"));
            return QString(QChar(0));
        }
        // A last byte without its pair (a file cut, or a byte appended) is read as a
        // replacement character, which then leaves the file no preset file: the place is said.
        if (damage && text.size() % 2 != 0)
            *damage = QCoreApplication::translate("KvPresets", "at byte %1 (counted from 0, in line %2) no UTF-16 "
                                                               "character is complete")
                          .arg(text.size() - 1)
                          .arg(lineAtEnd(decoded.chopped(decoded.endsWith(QChar::ReplacementCharacter) ? 1 : 0)));
        return decoded;
    }
    QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = whole.decode(text);
    if (!whole.hasError())
        return decoded;
    decoded.clear();
    decoded.reserve(text.size());
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(text.constData() + start, end - start);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString read = utf8.decode(line);
        if (utf8.hasError() && eightBitLines)
            ++*eightBitLines;
        if (!utf8.hasError() && utf8Lines &&
            std::any_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            *utf8Lines << QCoreApplication::translate("KvPresets", "line %1: %2")
                              .arg(lineAtEnd(decoded))
                              .arg(read.trimmed());
        decoded += utf8.hasError() ? fromWindows1252(line) : read;
        if (end < text.size())
            decoded += QLatin1Char('\n');
        start = end + 1;
    }
    return decoded;
}

// How a value of a numeric key reads. Its numbers are read as the whole numbers the dialog
// shows them in (a whole number written as a decimal, "300.0" or " 7", reads as that number;
// a fraction, "20.5", is rounded and said so) and must lie in the range of the widget that
// shows them: the total of "InkTotal" and its reduction (-100 to 100; the forms are below),
// the single-number keys, the four channel maxima of "InkMax" before its mode word, and
// every word of the dot limits (four tone values, then 0 to clip or 1 to limit). A number
// that is not finite, or outside its range, makes the value unreadable. Words that are no
// numbers where a number may end ("InkMax" "Auto") and keys of other shapes are kept.
enum class ValueReading { Kept, Rounded, Unreadable };

// How a character shows in a name, one answer for the blank-name test, for comparing names
// (a character that shows nothing is left out, a blank is a plain space and trimmed at the
// ends) and for the file names of profiles.
using ProfileNames::invisibleName;
using ProfileNames::Shown;
using ProfileNames::shownAs;

// The option keys the dialogs write and read. Another key (another spelling, "inktotal",
// or "InkTotal:") is kept in the store but read by nothing.
bool knownKey(const QString& key)
{
    static const hvNeverDestroyed<QStringList> keysStore(QStringList{"InkTotal", "InkMax", "BlackStart", "BlackWidth", "BlackGeneration",
                                  "PerceptualCompression", "SrcProfile", "BrightenerCorrection",
                                  "MeasurementCorrection", "Illumination", "Observer", "DotLimitsHighlight",
                                  "DotLimitsShadow", "Icon", "ReadOnly"});
    const QStringList& keys = *keysStore;
    return keys.contains(key);
}

// The first length characters of the name, one fewer where a character of two halves
// (outside the basic plane) would be cut in two.
QString cutName(const QString& name, qsizetype length)
{
    if (name.size() <= length)
        return name;
    return name.left(length > 0 && name[length - 1].isHighSurrogate() ? length - 1 : length);
}

// Each half of a character pair that stands alone in the text (UTF-16 lets a file hold
// one, no UTF-8 file can) becomes U+FFFD, as writing the text in UTF-8 would make it. The
// position of the first, counted in characters from 1 (a whole pair is one), or 0 when
// there was none.
qsizetype mendLoneHalves(QString& text)
{
    qsizetype first = 0, characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++characters;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (text[i].isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
            if (first == 0)
                first = characters;
        }
    }
    return first;
}

// A key or value as a message quotes it: whole when short, else its first `longest`
// characters, "..." and its length, so that a value of a megabyte makes no message of a
// megabyte.
QString quotedPart(const QString& text, qsizetype longest = 40)
{
    if (text.size() <= longest)
        return text;
    return cutName(text, longest) + QStringLiteral("... (") + QString::number(text.size()) + QStringLiteral(")");
}

ValueReading readValue(const QString& key, QString& value)
{
    struct Range
    {
        double low, high;
    };
    struct Rule
    {
        const char* key;
        int numbers;      // words read as numbers, from the first; -1 for every word
        bool upToAWord;   // the numbers may end early at a word (starting with a letter)
        Range range;      // the range of the numbers...
        Range fifth;      // ...and of the fifth, where it differs
        bool endsOnly = false; // only the two ends of the range are values (codes)
    };
    // The ranges of the dialog's widgets: total ink, black start and width, brightener, the
    // channel maxima of the black definition, the tone-value limits and their clip or limit
    // choice. The observer is the index of its box's two entries (0: 2 degrees, 1: 10
    // degrees). The measurement correction is what its check box sends, 0 (off) or 7 (the
    // three correction steps); the box shows any other code as off and saves it as 0. A
    // preset is read-only with 1, not with 0.
    static const Rule rules[] = {
        {"InkTotal", 1, false, {100, 400}, {}},
        {"BlackStart", 1, false, {0, 90}, {}},
        {"BlackWidth", 1, false, {0, 100}, {}},
        {"BrightenerCorrection", 1, false, {0, 100}, {}},
        {"MeasurementCorrection", 1, false, {0, 7}, {}, true},
        {"Observer", 1, false, {0, 1}, {}},
        {"ReadOnly", 1, false, {0, 1}, {}},
        {"InkMax", 4, true, {0, 100}, {}},
        {"DotLimitsHighlight", -1, false, {0, 30}, {0, 1}},
        {"DotLimitsShadow", -1, false, {70, 100}, {0, 1}},
    };
    // No setting of the dialog is longer than a spectrum of the illumination (a few hundred
    // characters): a longer value is no setting, whatever its key.
    if (value.size() > KvPresets::maxValueLength)
        return ValueReading::Unreadable;
    // An icon is the name of a picture in the resources' folder, never a path: a separator
    // or a name of a folder would lead the button's picture out of it (to a FIFO, a device,
    // another user's file).
    if (key == QLatin1String("Icon"))
        return value.contains(QLatin1Char('/')) || value.contains(QLatin1Char('\\')) ||
                       value == QLatin1String(".") || value == QLatin1String("..")
                   ? ValueReading::Unreadable
                   : ValueReading::Kept;
    const Rule* rule = nullptr;
    for (const Rule& r : rules)
        if (key == QLatin1String(r.key))
            rule = &r;
    if (!rule)
        return ValueReading::Kept;
    QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // An empty "ReadOnly" is a preset that is not read-only, as a save writes it.
    if (words.isEmpty())
        return key == QLatin1String("ReadOnly") ? ValueReading::Kept : ValueReading::Unreadable;
    // The dialog reads the four channel maxima of "InkMax" before its mode word, and the four
    // tone values and the clip-or-limit choice of the dot limits, all or nothing: fewer
    // numbers (three, as an RGB-minded hand might write) would silently give its defaults.
    if (key == QLatin1String("InkMax") || key.startsWith(QLatin1String("DotLimits"))) {
        const qsizetype needed = key == QLatin1String("InkMax") ? 4 : 5;
        qsizetype numbers = 0;
        while (numbers < words.size()) {
            bool ok = false;
            words[numbers].toDouble(&ok);
            if (!ok)
                break;
            ++numbers;
        }
        // "InkMax" may be a mode word alone ("Auto").
        const bool modeOnly = key == QLatin1String("InkMax") && numbers == 0;
        if (numbers < needed && !modeOnly)
            return ValueReading::Unreadable;
        // The dialog reads "InkMax" as its four numbers and one of its mode words, or else as
        // automatic black with no channel limit; of the numbers it keeps those its mode uses
        // (all with "Lock", black's with "AutoCMY" and "BalanceCMY", none with "Auto"). A
        // value it would read otherwise than written (a mode alone but "Auto", limits
        // without their mode or beside a mode that drops them, a fifth number, a second or
        // unknown word) would lose the limits or the mode unseen.
        if (key == QLatin1String("InkMax")) {
            static const hvNeverDestroyed<QStringList> modesStore(QStringList{"Auto", "AutoCMY", "BalanceCMY", "Lock"});
            const QStringList& modes = *modesStore;
            const qsizetype after = words.size() - numbers;
            const QString mode = after == 1 ? words.back() : QString();
            const auto noLimit = [&](qsizetype channels) {
                for (qsizetype i = 0; i < channels; ++i)
                    if (std::round(words[i].toDouble()) != 100)
                        return false;
                return true;
            };
            bool asWritten = false;
            if (numbers == 0)
                asWritten = words.size() == 1 && mode == QLatin1String("Auto");
            else if (numbers == needed && after <= 1 && (after == 0 || modes.contains(mode)))
                asWritten = mode == QLatin1String("Lock") ||
                            noLimit(mode == QLatin1String("AutoCMY") || mode == QLatin1String("BalanceCMY") ? 3 : 4);
            if (!asWritten)
                return ValueReading::Unreadable;
        }
    }
    // The dialog reads the total ink in three forms: the total alone ("320"), the total with
    // its colour reduction ("320 Reduce -30"), and the older reduction with its word ("-20
    // Reduce"), which it rewrites when it loads the preset (any text of two words is taken
    // for that form, and its total becomes 400 or the sum of the ink limits). A reduction is
    // shown in a box of -100 to 100. Any other text ("300 320", "300" "320", "320 Reduce",
    // "320 reduce -30") would be read otherwise than written: unreadable.
    bool fraction = false;
    if (key == QLatin1String("InkTotal") && words.size() > 1)
    {
        const qsizetype at = words.size() == 2 ? 0 : 2;
        if (words.size() > 3 || words[1] != QLatin1String("Reduce"))
            return ValueReading::Unreadable;
        bool ok = false;
        const double reduction = words[at].toDouble(&ok);
        if (!ok || !std::isfinite(reduction) || std::abs(std::round(reduction)) > 100)
            return ValueReading::Unreadable;
        fraction = std::round(reduction) != reduction;
        words[at] = QString::number(qint64(std::round(reduction)));
        if (words.size() == 2)
        {
            const QString read = words.join(QLatin1Char(' '));
            if (read == value) return ValueReading::Kept;
            value = read;
            return fraction ? ValueReading::Rounded : ValueReading::Kept;
        }
    }
    // The dialog reads a single-number key's whole text as one number ("22 %" would be 0):
    // a word after the number (a unit, a remark) makes the value unreadable.
    if (rule->numbers == 1 && words.size() > 1 && key != QLatin1String("InkTotal"))
        return ValueReading::Unreadable;
    const qsizetype count =
        rule->numbers < 0 ? words.size() : std::min<qsizetype>(rule->numbers, words.size());
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        const double number = words[i].toDouble(&ok);
        if (!ok && rule->upToAWord && words[i].front().isLetter())
            break;
        if (!ok || !std::isfinite(number))
            return ValueReading::Unreadable;
        // Words past the fifth of the dot limits are no setting of the dialog: kept as numbers.
        if (i > 4)
            continue;
        const Range range = i == 4 && rule->fifth.high > rule->fifth.low ? rule->fifth : rule->range;
        const double whole = std::round(number);
        if (whole < range.low || whole > range.high ||
            (rule->endsOnly && whole != range.low && whole != range.high))
            return ValueReading::Unreadable;
        fraction = fraction || whole != number;
        words[i] = QString::number(qint64(whole));
    }
    const QString read = words.join(QLatin1Char(' '));
    if (read == value)
        return ValueReading::Kept;
    value = read;
    return fraction ? ValueReading::Rounded : ValueReading::Kept;
}

// Whether an empty value of the key means something of its own: no source profile, a
// preset that is not read-only, the default picture, the default illumination (D50, which
// the factory file writes as an empty value). Every other key the dialogs read holds a
// number or a choice, and an empty one holds nothing the dialog could show (an empty black
// generation would be read as 0, the slider's far end): it is read as a key left out, which
// the factory preset of its colour space answers. Keys the program does not read are kept
// as written.
// The older total ink of a reduction alone ("-20 Reduce") is rewritten by the dialog only
// beside the black definitions "Auto" and "BalanceCMY"; beside "Lock" or "AutoCMY" the
// dialog would take the reduction for the total, so such a total is not taken.
bool olderReductionBesideLimits(const QString& total, const QString& inkMax)
{
    if (total.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() != 2) return false;
    const QStringList limits = inkMax.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return limits.size() == 5 &&
           (limits[4] == QLatin1String("Lock") || limits[4] == QLatin1String("AutoCMY"));
}

bool emptyIsAValue(const QString& key)
{
    return !knownKey(key) || key == QLatin1String("SrcProfile") || key == QLatin1String("ReadOnly") ||
           key == QLatin1String("Icon") || key == QLatin1String("Illumination");
}

// Whether the value of a key the dialog shows as a choice (not a number box) is one it can
// show: the black generation (the UCR choice, or a level the slider reaches: a number of
// magnitude 1 to 3), the gamut mapping (its kind, then the chroma of -30 to 30 and the
// weighting of 0 to 100 its boxes take) and the illumination (an illuminant of the list,
// or a named spectrum of 36 values after a "#"). An empty value is shown as the key's
// own meaning where it has one (emptyIsAValue), and is no choice elsewhere.
bool textValueShown(const QString& key, const QString& value)
{
    if (value.trimmed().isEmpty())
        return emptyIsAValue(key);
    const auto wholeIn = [](const QString& word, int low, int high)
    {
        bool ok = false;
        const double v = word.toDouble(&ok);
        return ok && std::isfinite(v) && v == std::round(v) && v >= low && v <= high;
    };
    if (key == QLatin1String("BlackGeneration"))
    {
        if (KvPresets::BlackGenerationIsUcr(value)) return true;
        bool ok = false;
        const double v = value.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        const double level = std::floor((3.0 - std::fabs(v)) * 50.0 + 0.5);
        return level >= 0 && level <= 100;
    }
    if (key == QLatin1String("PerceptualCompression"))
    {
        const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString kind = words.value(0);
        if (kind == QLatin1String("SourceProfile"))
            return words.size() <= 2 && (words.size() < 2 || wholeIn(words[1], 0, 100));
        if (kind == QLatin1String("Standard"))
            return words.size() <= 3 && (words.size() < 2 || wholeIn(words[1], -30, 30))
                   && (words.size() < 3 || wholeIn(words[2], 0, 100));
        if (kind == QLatin1String("Black") || kind == QLatin1String("Absolute")
            || kind == QLatin1String("MinimumBlack"))
            return words.size() <= 2 && (words.size() < 2 || wholeIn(words[1], -30, 30));
        return false;
    }
    if (key == QLatin1String("Illumination"))
    {
        if (value.contains(QLatin1Char('#')))
        {
            const QStringList values = value.section(QLatin1Char('#'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (values.size() != 36)
                return false;
            for (const QString& v : values)
            {
                bool ok = false;
                if (!std::isfinite(v.toDouble(&ok)) || !ok)
                    return false;
            }
            return !value.section(QLatin1Char('#'), 0, 0).trimmed().isEmpty();
        }
        static const hvNeverDestroyed<QStringList> namesStore([]
        {
            QStringList list;
            for (const auto& entry : Vtro_ColorMath::getIlluminantToStringMap())
                if (entry.first != 0)
                    list << QString::fromStdWString(entry.second);
            return list;
        }());
        const QStringList& names = *namesStore;
        return names.contains(value.trimmed());
    }
    return true;
}

// Whether the lines have the shape of a preset file: outside braces only category heads,
// one level in only preset heads, each head ("name =") followed by its opening brace; two
// levels in only value lines ("key = value"); braces balanced, nothing deeper. Any other
// text (a measurement file, say) is no preset file. When it is none, `damage` receives the
// line (counted from 1, as an editor counts it) and what is wrong there, in the user's words.
// The lines of a value outside every preset (a hand-written "Version = "9"" at the top of
// the file) are given in stray, by their index: they are no names, as a name's line ends
// in "=" and its block follows.
bool isPresetFileText(const QStringList& lines, QString* damage = nullptr,
                      QList<qsizetype>* stray = nullptr)
{
    int depth = 0;
    bool headOpen = false; // a head line waits for its opening brace
    qsizetype headLine = 0;
    // The heads of the category and of the preset the reading is in, as the file writes them.
    QString heads[2];
    const auto fail = [&](qsizetype line, const QString& what) {
        if (damage)
            *damage = QCoreApplication::translate("KvPresets", "line %1: %2").arg(line).arg(what);
        return false;
    };
    const auto quoted = [](const QString& head) { return QLatin1Char('"') + quotedPart(headName(head)) + QLatin1Char('"'); };
    // A line that holds text besides its brace is a name or a value with a brace in it.
    const auto braceInText = [](const QString& line) {
        QString rest = line.trimmed();
        rest.remove(QLatin1Char('{'));
        rest.remove(QLatin1Char('}'));
        return !rest.trimmed().isEmpty();
    };
    const auto inText = [&](qsizetype at) {
        return fail(at, depth == 0   ? QCoreApplication::translate("KvPresets", "a brace inside a category name (a brace stands on a line of its own)")
                        : depth == 1 ? QCoreApplication::translate("KvPresets", "a brace inside a preset name (a brace stands on a line of its own)")
                                     : QCoreApplication::translate("KvPresets", "a brace inside a value (a brace stands on a line of its own)"));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const qsizetype at = i + 1;
        if (line.isEmpty())
            continue;
        if (hasLayoutBrace(line, QLatin1Char('{'))) {
            if (braceInText(line))
                return inText(at);
            if (!headOpen)
                return fail(at, depth >= 2 ? QCoreApplication::translate("KvPresets", "an opening brace inside the preset %1").arg(quoted(heads[1]))
                                           : QCoreApplication::translate("KvPresets", "an opening brace without a name before it"));
            if (++depth > 2)
                return fail(at, QCoreApplication::translate("KvPresets", "an opening brace inside the preset %1").arg(quoted(heads[1])));
            headOpen = false;
            continue;
        }
        if (headOpen)
            return fail(headLine, QCoreApplication::translate("KvPresets", "the name %1 is not followed by its opening brace").arg(quoted(lines[headLine - 1])));
        if (hasLayoutBrace(line, QLatin1Char('}'))) {
            if (braceInText(line))
                return inText(at);
            if (--depth < 0)
                return fail(at, QCoreApplication::translate("KvPresets", "a closing brace without a block to close"));
            continue;
        }
        if (!line.contains(QLatin1Char('=')))
            return fail(at, QCoreApplication::translate("KvPresets", "a line without \"=\", which is neither a name nor a key with its value"));
        if (depth < 2 && !line.trimmed().endsWith(QLatin1Char('=')))
        {
            qsizetype next = i + 1;
            while (next < lines.size() && lines[next].isEmpty())
                ++next;
            if (next == lines.size() || !hasLayoutBrace(lines[next], QLatin1Char('{')))
            {
                if (stray) stray->append(i);
                continue;
            }
        }
        headOpen = depth < 2;
        if (headOpen) {
            headLine = at;
            heads[depth] = line;
        }
    }
    if (headOpen)
        return fail(headLine, QCoreApplication::translate("KvPresets", "the file ends after the name %1, before its block").arg(quoted(lines[headLine - 1])));
    if (depth > 0) {
        qsizetype last = lines.size();
        while (last > 1 && lines[last - 1].isEmpty())
            --last;
        return fail(last, depth == 2 ? QCoreApplication::translate("KvPresets", "the file ends inside the preset %1 (a closing brace is missing)").arg(quoted(heads[1]))
                                     : QCoreApplication::translate("KvPresets", "the file ends inside the category %1 (a closing brace is missing)").arg(quoted(heads[0])));
    }
    return true;
}

QString categoryOf(int colorSpace) { return KvPresets::getCategoryByColorSpace(colorSpace); }

// The program's preset order of a colour space, or null outside 0..2 or without the
// application object.
QStringList* orderOf(int colorSpace)
{
    if (colorSpace < 0 || colorSpace > 2 || !KvQtApp::mInstance)
        return nullptr;
    return &KvQtApp::mInstance->mPresetOrder[colorSpace];
}

void storeOrders()
{
    if (KvQtApp::mInstance)
        KvQtApp::mInstance->StorePresetOrder();
}

// The program's three preset orders as they are now, for a worker to write.
struct Orders
{
    QString file;
    QSettings::Format format = QSettings::NativeFormat;
    QStringList lists[3];
};

Orders currentOrders()
{
    Orders orders;
    KvQtApp* app = KvQtApp::mInstance;
    if (!app || !app->mPreferences)
        return orders;
    orders.file = app->mPreferences->fileName();
    orders.format = app->mPreferences->format();
    for (int g = 0; g < 3; ++g)
        orders.lists[g] = app->mPresetOrder[g];
    return orders;
}

// Writes the orders into the group "PresetOrder" as KvQtApp::StorePresetOrder does,
// through a settings object of the calling thread's own on the same file (distinct
// settings objects of one file may be used on several threads at once).
void writeOrders(const Orders& orders)
{
    if (orders.file.isEmpty())
        return;
    if (KvPresets::fileHook)
        KvPresets::fileHook(orders.file);
    QSettings settings(orders.file, orders.format);
    settings.remove(QStringLiteral("PresetOrder"));
    settings.beginGroup(QStringLiteral("PresetOrder"));
    for (int g = 0; g < 3; ++g) {
        settings.beginGroup(QString::number(g));
        for (int i = 0; i < orders.lists[g].size(); ++i)
            settings.setValue(QString::number(i), orders.lists[g].at(i));
        settings.endGroup();
    }
    settings.endGroup();
    settings.sync();
}

// The presets that a preset file made from this store holds, by category: all but the
// read-only ones.
QMap<QString, QStringList> presetsInFile(const QMap<QString, QStringList>& lists, const QMap<QString, QVariant>& values)
{
    QMap<QString, QStringList> out;
    for (auto c = lists.cbegin(); c != lists.cend(); ++c) {
        if (c.key().contains(QLatin1String("List")))
            continue;
        QStringList& names = out[c.key()];
        for (const QString& name : c.value())
            if (!values.value(presetPrefix(c.key(), name) + QStringLiteral("ReadOnly")).toString().contains(QLatin1Char('1')))
                names.append(name);
    }
    return out;
}

// A damaged user file is kept beside the new one under a free name, which is returned
// (empty when it could not be moved).
QString keepDamaged(const QString& path)
{
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 1; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged.%1").arg(n);
    return QFile::rename(path, aside) ? aside : QString();
}

// The preset orders of the application brought into line with the categories, in memory.
void alignOrders(QMap<QString, QStringList>& lists)
{
    for (int c = 0; c <= 2; ++c) {
        const QString category = categoryOf(c);
        const QStringList list = lists[category];
        QStringList* order = orderOf(c);
        if (!order)
            continue;
        bool same = order->size() == list.size();
        if (same) {
            const QSet<QString> names(list.cbegin(), list.cend());
            for (const QString& name : *order)
                same = same && names.contains(name);
        }
        if (!same)
            *order = list;
    }
}

bool userFileDamaged = false;

// Whether the caller is the window's (the application's main) thread: file work started
// there goes to a worker.
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QByteArray contentHash(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The values of one preset (by its key prefix), without the empty "ReadOnly" that a save
// adds to every user preset: two programs' versions of a preset compare by what they hold.
QMap<QString, QVariant> presetValues(const QMap<QString, QVariant>& values, const QString& prefix)
{
    QMap<QString, QVariant> out;
    for (auto it = values.lowerBound(prefix); it != values.end() && it.key().startsWith(prefix); ++it)
        if (!(it.key().endsWith(QLatin1String("/ReadOnly")) && it.value().toString().isEmpty()))
            out.insert(it.key().mid(prefix.size()), it.value());
    return out;
}

// Runs the work on a worker thread while this thread waits in an event loop of its own:
// the window is painted and its timers run; user input waits.
void runOnWorker(const std::function<void()>& work)
{
    QEventLoop loop;
    QThread* worker = QThread::create(work);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
}

} // namespace

void (*KvPresets::fileHook)(const QString& path) = nullptr;

void KvPresets::RunOnWorker(const std::function<void()>& work) { runOnWorker(work); }

KvPresets::KvPresets() = default;

QString KvPresets::userFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/%1 %2.ppf").arg(VtStyle::vendorName_, VtStyle::productName_);
}

void KvPresets::Load(QString factoryPath)
{
    // The files are never read on the window's thread.
    if (onWindowThread()) {
        LoadInBackground(factoryPath);
        return;
    }
    userFileDamaged = loadFiles(factoryPath);
    syncOrders();
}

void KvPresets::LoadInBackground(const QString& factoryPath)
{
    KvPresets fresh;
    QList<QPair<QString, QString>> held;
    bool damaged = false;
    runOnWorker([&fresh, &held, &damaged, &factoryPath] {
        heldMessages = &held;
        damaged = fresh.loadFiles(factoryPath);
        heldMessages = nullptr;
    });
    mValues = std::move(fresh.mValues);
    mLists = std::move(fresh.mLists);
    mFactoryValues = std::move(fresh.mFactoryValues);
    mUserFileHash = std::move(fresh.mUserFileHash);
    mSyncedValues = std::move(fresh.mSyncedValues);
    mSyncedLists = std::move(fresh.mSyncedLists);
    mSyncedFileLists = std::move(fresh.mSyncedFileLists);
    mUserFileKnown = fresh.mUserFileKnown;
    userFileDamaged = damaged;
    // The orders are brought into line here and written to the settings file on a worker.
    alignOrders(mLists);
    const Orders orders = currentOrders();
    runOnWorker([&orders] { writeOrders(orders); });
    for (const auto& m : std::as_const(held))
        message(m.first, m.second);
}

bool KvPresets::loadFiles(const QString& factoryPath)
{
    // Start from nothing even when the factory file cannot be read: merging the user's
    // file into presets still in memory would duplicate each of them under a new name.
    mValues.clear();
    mLists.clear();
    mFactoryValues.clear();
    if (!factoryPath.isEmpty() && ReadFromFile(factoryPath, false)) {
        // The first factory preset of each colour space answers for keys that a preset
        // lacks.
        for (int c = 0; c <= 2; ++c) {
            const QString category = categoryOf(c);
            const QString first = mLists.value(category).value(0);
            if (first.isEmpty())
                continue;
            const QString prefix = presetPrefix(category, first);
            for (auto it = mValues.lowerBound(prefix); it != mValues.end() && it.key().startsWith(prefix); ++it)
                mFactoryValues.insert(keyPart(category) + QLatin1Char('/') + it.key().mid(prefix.size()), it.value());
        }
    }
    const QString user = userFilePath();
    const bool damaged = QFile::exists(user) && !ReadFromFile(user, true);
    // What the user's file held when it was read: a save notices another program's
    // changes since then.
    QByteArray bytes;
    mUserFileHash = readRegularFile(user, maxFileBytes, bytes) == RegularFileResult::Ok ? contentHash(bytes) : QByteArray();
    mSyncedValues = mValues;
    mSyncedLists = mLists;
    // The names of the file itself (those merged in may have been renamed here).
    mSyncedFileLists.clear();
    if (!mUserFileHash.isEmpty() && !damaged) {
        KvPresets file;
        QList<QPair<QString, QString>> quiet;
        QList<QPair<QString, QString>>* before = heldMessages;
        heldMessages = &quiet;
        if (file.ReadFromText(bytes, false, user))
            mSyncedFileLists = presetsInFile(file.mLists, file.mValues);
        heldMessages = before;
    }
    mUserFileKnown = true;
    return damaged;
}

QStringList KvPresets::mergeUserFile(const QString& path, QList<QPair<QString, QString>>* added, bool* damaged,
                                      QList<QPair<QString, QString>>* removed)
{
    if (damaged)
        *damaged = false;
    QByteArray bytes;
    if (!mUserFileKnown || readRegularFile(path, maxFileBytes, bytes) != RegularFileResult::Ok ||
        contentHash(bytes) == mUserFileHash)
        return {};
    // Another program saved the file since this store read or wrote it: its presets are
    // read (its messages are not the user's concern here) and merged into this store.
    KvPresets disk;
    QList<QPair<QString, QString>> quiet;
    QList<QPair<QString, QString>>* before = heldMessages;
    heldMessages = &quiet;
    const bool read = disk.ReadFromText(bytes, false, path);
    heldMessages = before;
    if (!read) {
        // Damaged there since (a hand edit, say): nothing of it can be merged.
        if (damaged)
            *damaged = true;
        return {};
    }
    QStringList conflicts;
    // The names of each list, as sets: every name is looked up once, whatever the lists' length.
    QHash<QString, QSet<QString>> hereSets = nameSets(mLists);
    const QHash<QString, QSet<QString>> syncedSets = nameSets(mSyncedLists);
    const QHash<QString, QSet<QString>> thereSets = nameSets(disk.mLists);
    for (auto c = disk.mLists.cbegin(); c != disk.mLists.cend(); ++c) {
        const QString& category = c.key();
        if (category.contains(QLatin1String("List")))
            continue;
        QSet<QString>& hereNames = hereSets[category];
        const QSet<QString> syncedNames = syncedSets.value(category);
        const QSet<QString> thereNames = thereSets.value(category);
        for (const QString& name : c.value()) {
            const QString prefix = presetPrefix(category, name);
            const QMap<QString, QVariant> theirs = presetValues(disk.mValues, prefix);
            const QMap<QString, QVariant> synced = presetValues(mSyncedValues, prefix);
            const bool wasHere = syncedNames.contains(name);
            const auto addAs = [&](const QString& as) {
                const QString to = presetPrefix(category, as);
                for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
                    mValues.insert(to + it.key(), it.value());
                mLists[category].append(as);
                hereNames.insert(as);
                if (added)
                    added->append({category, as});
            };
            if (!hereNames.contains(name)) {
                // Deleted here and not changed there: it stays deleted. Anything else of
                // the other program's is kept.
                if (!(wasHere && theirs == synced))
                    addAs(name);
                continue;
            }
            const QMap<QString, QVariant> ours = presetValues(mValues, prefix);
            if (ours == theirs || (wasHere && theirs == synced))
                continue;
            if (wasHere && ours == synced) {
                // Changed there only: the other program's version is taken.
                for (auto it = mValues.lowerBound(prefix); it != mValues.end() && it.key().startsWith(prefix);)
                    it = mValues.erase(it);
                for (auto it = theirs.cbegin(); it != theirs.cend(); ++it)
                    mValues.insert(prefix + it.key(), it.value());
                continue;
            }
            // Changed on both sides (or made on both under one name): this program's
            // version keeps the name, the other program's is kept beside it.
            QString candidate;
            int n = 0;
            do
                candidate = name + QStringLiteral("_new_") + QString::asprintf("%02d", ++n);
            while (hereNames.contains(candidate) || thereNames.contains(candidate));
            addAs(candidate);
            conflicts.append(name + QStringLiteral(" -> ") + candidate);
        }
    }
    // A preset that the file held when it was last read or written here, that the other
    // program's file no longer holds and that is unchanged here was deleted (or renamed)
    // there: it goes here too. One changed here stays.
    for (auto c = mSyncedFileLists.cbegin(); c != mSyncedFileLists.cend(); ++c) {
        const QString& category = c.key();
        const QSet<QString> thereNames = thereSets.value(category);
        QSet<QString>& hereNames = hereSets[category];
        QSet<QString> gone;
        for (const QString& name : c.value()) {
            if (thereNames.contains(name) || !hereNames.contains(name) || gone.contains(name))
                continue;
            const QString prefix = presetPrefix(category, name);
            if (presetValues(mValues, prefix) != presetValues(mSyncedValues, prefix))
                continue;
            for (auto it = mValues.lowerBound(prefix); it != mValues.end() && it.key().startsWith(prefix);)
                it = mValues.erase(it);
            gone.insert(name);
            if (removed)
                removed->append({category, name});
        }
        // The presets gone leave the list in one pass.
        if (!gone.isEmpty()) {
            mLists[category].removeIf([&gone](const QString& name) { return gone.contains(name); });
            for (const QString& name : std::as_const(gone))
                hereNames.remove(name);
        }
    }
    return conflicts;
}

void KvPresets::syncOrders()
{
    alignOrders(mLists);
    storeOrders();
}

bool KvPresets::ReadInBackground(const QString& path)
{
    // The file is read and merged into a copy of the store on a worker thread while this
    // thread waits in an event loop of its own: the window is painted and its timers run;
    // user input waits. The copy then becomes the store and its messages are shown.
    KvPresets copy = *this;
    QList<QPair<QString, QString>> held;
    bool read = false;
    runOnWorker([&copy, &held, &read, &path] {
        heldMessages = &held;
        read = copy.ReadFromFile(path, true);
        heldMessages = nullptr;
    });
    // A file that reads but brings no preset (empty, a byte order mark alone, empty
    // blocks: a save or a download that failed) is said so: the store does not change.
    const auto presetCount = [](const QMap<QString, QStringList>& lists) {
        qsizetype n = 0;
        for (const QStringList& names : lists)
            n += names.size();
        return n;
    };
    if (read && presetCount(copy.mLists) == presetCount(mLists))
        held.append({tr("No presets"), tr("The preset file %1 holds no presets; nothing was imported.").arg(path)});
    if (read) {
        mValues = std::move(copy.mValues);
        mLists = std::move(copy.mLists);
    }
    for (const auto& m : std::as_const(held))
        message(m.first, m.second);
    return read;
}

bool KvPresets::ReadFromFile(QString path, bool merge)
{
    if (fileHook)
        fileHook(path);
    QByteArray text;
    switch (readRegularFile(path, maxFileBytes, text)) {
    case RegularFileResult::Ok:
        break;
    case RegularFileResult::Unreadable:
        return false;
    case RegularFileResult::NotRegular:
        message(tr("Presets not read"), tr("%1 is not a regular file and was not read.").arg(path));
        return false;
    case RegularFileResult::TooLarge:
        message(tr("Presets not read"), tr("The preset file %1 is larger than %2 MB and was not read.")
                                            .arg(path)
                                            .arg(maxFileBytes / (1024 * 1024)));
        return false;
    }
    return ReadFromText(text, merge, path);
}

bool KvPresets::ReadFromText(const QByteArray& text, bool merge, const QString& path)
{
    // Line ends may be CR LF (a file edited elsewhere); a line of white space only is
    // skipped like an empty one.
    int eightBitLines = 0;
    QString damage;
    QStringList utf8Lines;
    const QString decoded = decodeText(text, &eightBitLines, &damage, &utf8Lines);
    // No preset file holds a NUL character: a file that does is damaged, or in a code this
    // reader does not know, and would store garbage.
    if (const qsizetype nul = decoded.indexOf(QChar(0)); nul >= 0) {
        if (damage.isEmpty())
            damage = tr("line %1: a NUL character, which no preset file holds").arg(lineAtEnd(decoded.left(nul)));
        message(tr("Damaged preset file"),
                damage.isEmpty()
                    ? tr("The preset file %1 is damaged and was not read. It is kept unchanged.").arg(path)
                    : tr("The preset file %1 is damaged and was not read: %2. It is kept unchanged.")
                          .arg(path, damage));
        return false;
    }
    QStringList lines = decoded.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.trimmed().isEmpty())
            line.clear();
        else if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // A file whose lines end in CR alone (an older editor) holds its CRs inside the lines
    // split so far: those are line ends too.
    if (std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) { return line.contains(QLatin1Char('\r')); })) {
        QStringList split;
        for (const QString& line : std::as_const(lines))
            for (const QString& part : line.split(QLatin1Char('\r')))
                split.append(part.trimmed().isEmpty() ? QString() : part);
        lines = std::move(split);
    }

    // A file whose braces do not balance, that holds lines outside the three levels, or
    // that is no preset file at all is refused as a whole: reading it would file values
    // under wrong presets, and saving that store back would make the damage permanent.
    // The place a decoding found comes first: a broken last character leaves lines no
    // preset file has.
    QList<qsizetype> strayLines;
    if (QString shape; !isPresetFileText(lines, &shape, &strayLines))
    {
        if (damage.isEmpty())
            damage = shape;
        message(tr("Damaged preset file"),
                damage.isEmpty()
                    ? tr("The preset file %1 is damaged and was not read. It is kept unchanged.").arg(path)
                    : tr("The preset file %1 is damaged and was not read: %2. It is kept unchanged.")
                          .arg(path, damage));
        return false;
    }

    // A value outside every preset belongs to no preset of this program: it is left out,
    // and said, as the next save of the file does not write it.
    QStringList stray;
    for (const qsizetype i : std::as_const(strayLines))
    {
        stray.append(tr("line %1: %2").arg(i + 1).arg(quotedPart(lines[i].trimmed(), 80)));
        lines[i].clear();
    }

    if (!merge) {
        mValues.clear();
        mLists.clear();
        // A store replaced by another file has no factory preset until Load names one.
        mFactoryValues.clear();
    }
    // The names of each category read so far, and per name the next number to try when it
    // comes again: one pass, however many duplicates the file holds.
    QHash<QString, QSet<QString>> known;
    QHash<QString, int> nextNumber;
    QStringList renames;
    // Per category, the look-alike form of each name (the first name of that form).
    QHash<QString, QHash<QString, QString>> lookAlikes;
    QStringList lookAlikeNotes;
    // The user's own file holds the names the user made (and was told about when made).
    const bool ownFile = path == userFilePath();
    QStringList longNames;
    QStringList codes;
    QStringList unreadable;
    QStringList rounded;
    QStringList unknownKeys;
    // Values longer than any setting, of any key: not read at all.
    QStringList tooLong;
    // The values of each key of a preset as written (by key prefix and key), and the keys
    // given more than once in one preset: the last value that is read is the one taken, and
    // the user is told so.
    QHash<QString, QStringList> writtenValues;
    struct RepeatedKey
    {
        QString preset, prefix, key;
    };
    QList<RepeatedKey> repeatedKeys;
    // A file that is not UTF-8 throughout is said so once: its next save writes UTF-8. Its
    // lines read as UTF-8 that hold more than ASCII are named, as one of them may have been
    // written in the code page too and now read as other letters.
    QString decoding = eightBitLines == 0 ? QString()
                                          : tr("The preset file %1 is not UTF-8 throughout: %2 of "
                                               "its lines were read in the Western 8-bit code "
                                               "page (Windows-1252), the others as "
                                               "UTF-8. The next save writes the file in UTF-8.")
                                                .arg(path)
                                                .arg(eightBitLines);
    if (!decoding.isEmpty() && !utf8Lines.isEmpty())
        decoding +=
            QLatin1Char(' ') +
            tr("These lines read as UTF-8 hold letters beyond ASCII; if one was written in the "
               "8-bit code page too, it now reads as other letters: check them before the next "
               "save: %1")
                .arg(utf8Lines.join(QStringLiteral("; ")));
    QStringList notShown;
    QStringList noLight;
    QStringList missingProfiles;
    // Per preset (by its key prefix): its source profile as written, and whether its gamut
    // mapping is the one onto that profile.
    QHash<QString, QPair<QString, QString>> sourceProfiles;
    QMap<QString, QPair<QString, bool>> mapsOntoSource;
    QStringList otherKinds;
    // The presets read from the file, by name, key prefix and kind.
    struct ReadPreset
    {
        QString name, prefix, category;
    };
    QList<ReadPreset> readPresets;
    handWrittenCodes = &codes;
    QString category, preset, key, value, prefix;
    // The preset as the messages name it: with its colour space, as one file may hold a
    // preset of one name in each.
    QString shownPreset;
    QSet<QString>* names = nullptr;
    int depth = 0;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (hasLayoutBrace(line, QLatin1Char('{'))) {
            ++depth;
            continue;
        }
        if (hasLayoutBrace(line, QLatin1Char('}'))) {
            --depth;
            continue;
        }
        if (depth == 0) {
            category = headName(line);
            // Presets of a kind this program has no dialog for are kept (and saved back
            // with the file), but never shown: say so.
            if (category != categoryOf(0) && category != categoryOf(1) && category != categoryOf(2) &&
                !otherKinds.contains(quotedPart(category)))
                otherKinds.append(quotedPart(category));
            if (!mLists.contains(category))
                mLists.insert(category, QStringList());
            auto it = known.find(category);
            if (it == known.end()) {
                QSet<QString> set;
                for (const QString& name : std::as_const(mLists[category]))
                    set.insert(KvPresets::ComparedName(name));
                it = known.insert(category, set);
            }
            names = &it.value();
        } else if (depth == 1) {
            // Messages name a preset with its colour space, as one file may hold a preset of
            // one name in each.
            const int space = KvPresets::getColorSpaceByCategory(category);
            const QString inSpace = QStringLiteral(" (") +
                    (space == 0   ? QStringLiteral("CMYK")
                     : space == 1 ? QStringLiteral("RGB")
                     : space == 2 ? QStringLiteral("Gray")
                                  : quotedPart(category)) +
                    QLatin1Char(')');
            QString written;
            preset = KvPresets::WithoutDirectionControls(headName(line, &written));
            // A hand-written name that could not be read whole is said, with what was read.
            if (!written.isEmpty())
                renames.append(tr("the preset name %1 could not be read whole from its line (%2); the preset was "
                                  "named %3")
                                   .arg(quotedPart(written, 80), quotedPart(line.trimmed(), 80), preset + inSpace));
            // A name longer than any name field and file name takes is cut here, once, before
            // it is compared with the names already taken: the editor then saves the preset
            // under the name it shows, never a cut copy beside the original.
            if (preset.size() > maxNameLength) {
                longNames.append(cutName(preset, 20) + QStringLiteral("... (") + QString::number(preset.size()) +
                                 QStringLiteral(")"));
                preset = cutName(preset, maxNameLength);
            }
            // A half of a character pair alone (a UTF-16 file's damaged name) is no
            // character: it is U+FFFD from here on, as the user's file would write it, and
            // said, so that the name is not changed unseen.
            if (const qsizetype at = mendLoneHalves(preset); at > 0)
                renames.append(tr("a preset name held a broken character (half of a UTF-16 character pair) at "
                                  "character %1; the preset was named ")
                                   .arg(at) +
                               preset + inSpace);
            // A preset without a name (written by hand, or by an older build) gets one:
            // a nameless button could be neither told apart nor chosen.
            if (KvPresets::NamelessName(preset)) {
                const QString named = tr("Unnamed preset");
                QString candidate = named;
                for (int n = 1; names->contains(KvPresets::ComparedName(candidate)); ++n)
                    candidate = named + QStringLiteral(" %1").arg(n);
                renames.append(tr("a preset without a name was named ") + candidate + inSpace);
                preset = candidate;
            }
            if (names->contains(KvPresets::ComparedName(preset))) {
                int& n = nextNumber[presetPrefix(category, preset)];
                QString candidate;
                // The new name keeps to the longest name too: the name part gives way.
                do {
                    const QString suffix = QStringLiteral("_new_") + QString::asprintf("%02d", ++n);
                    candidate = cutName(preset, maxNameLength - suffix.size()) + suffix;
                } while (names->contains(KvPresets::ComparedName(candidate)));
                renames.append(tr("the preset ") + preset + inSpace +
                               tr(" was already defined, auto renamed the imported preset to ") + candidate);
                preset = candidate;
            }
            // A new name that looks like one taken (its letters Cyrillic or Greek ones drawn as
            // Latin) makes a second button that reads the same: it is kept, and said.
            QHash<QString, QString>& shapes = lookAlikes[category];
            if (shapes.isEmpty())
                for (const QString& name : std::as_const(mLists[category]))
                    shapes.insert(KvPresets::LookAlikeForm(name), name);
            const QString shape = KvPresets::LookAlikeForm(preset);
            if (const auto like = shapes.constFind(shape); like == shapes.constEnd())
                shapes.insert(shape, preset);
            else if (!ownFile)
                lookAlikeNotes.append(KvPresets::LookAlikeNote(preset, like.value()));
            names->insert(KvPresets::ComparedName(preset));
            mLists[category].append(preset);
            prefix = presetPrefix(category, preset);
            shownPreset = preset + inSpace;
            readPresets.append({shownPreset, prefix, category});
        } else if (depth == 2) {
            key = namePart(line);
            value = valuePart(line);
            // A value that is no number, or one outside the range its box takes, leaves the
            // key out: the preset takes the factory preset's value for it, not a widget's
            // limit. A fraction is rounded, and said so.
            const QString written = value;
            QStringList& givenValues = writtenValues[prefix + key];
            if (givenValues.size() == 1)
                repeatedKeys.append({shownPreset, prefix, key});
            givenValues.append(written.trimmed());
            // A value longer than any setting is not read, whatever its key: it is said so
            // once, not as an unknown key kept, nor as a number out of range.
            const bool overLong = value.size() > KvPresets::maxValueLength;
            if (!knownKey(key) && !overLong)
                unknownKeys.append(shownPreset + QStringLiteral(": ") + quotedPart(key));
            const ValueReading reading = readValue(key, value);
            if (overLong)
                tooLong.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") +
                               quotedPart(written) + QLatin1Char('"'));
            // A key given without a value, where an empty one means nothing, is read as a key
            // left out (the factory preset's value answers), and said with the values not taken.
            else if (value.trimmed().isEmpty() && !emptyIsAValue(key))
                unreadable.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") + quotedPart(written) +
                                  QLatin1Char('"'));
            // A choice the dialog cannot show would be shown as another one: the
            // factory preset's value is taken, and said so.
            else if (!textValueShown(key, value))
                notShown.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") + quotedPart(written) +
                                QLatin1Char('"'));
            else if (key == QLatin1String("Illumination") && !lampIsLight(value))
                noLight.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") + quotedPart(written) +
                               QLatin1Char('"'));
            else if (reading == ValueReading::Unreadable)
                unreadable.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") + quotedPart(written) +
                                  QLatin1Char('"'));
            else
                mValues.insert(prefix + key, value);
            if (key == QLatin1String("SrcProfile"))
                sourceProfiles[prefix] = {shownPreset, written.trimmed()};
            else if (key == QLatin1String("PerceptualCompression"))
                mapsOntoSource[prefix] = {shownPreset, written.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty) ==
                                                      QLatin1String("SourceProfile")};
            if (reading == ValueReading::Rounded)
                rounded.append(shownPreset + QStringLiteral(": ") + quotedPart(key) + QStringLiteral(" = \"") + quotedPart(written) +
                               QStringLiteral("\" -> \"") + quotedPart(value) + QLatin1Char('"'));
        }
    }
    handWrittenCodes = nullptr;
    // The older total ink of a reduction alone ("-20 Reduce") is rewritten by the dialog only
    // beside the black definitions "Auto" and "BalanceCMY"; beside "Lock" or "AutoCMY" the
    // dialog would take the reduction for the total. It is not taken: the factory preset's
    // total answers, and the value is named with those not taken.
    for (const ReadPreset& read : std::as_const(readPresets))
    {
        const auto total = mValues.constFind(read.prefix + QStringLiteral("InkTotal"));
        if (total == mValues.constEnd()) continue;
        const auto own = mValues.constFind(read.prefix + QStringLiteral("InkMax"));
        const QString inkMax =
            own != mValues.constEnd()
                ? own.value().toString()
                : mFactoryValues.value(keyPart(read.category) + QStringLiteral("/InkMax"))
                      .toString();
        if (!olderReductionBesideLimits(total.value().toString(), inkMax)) continue;
        const QStringList given = writtenValues.value(read.prefix + QStringLiteral("InkTotal"));
        unreadable.append(
            read.name + QStringLiteral(": InkTotal = \"") +
            quotedPart(given.isEmpty() ? total.value().toString() : given.last()) +
            QStringLiteral("\" (InkMax = \"") +
            inkMax.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
            QStringLiteral("\")"));
        mValues.remove(read.prefix + QStringLiteral("InkTotal"));
    }
    // With each ink limited on its own ("InkMax" ... "Lock") the profiling dialog takes a total
    // ink from the sum of the four limits to the black limit + 300 %: a total outside that span
    // is taken at its nearer end, which is said (a total below the sum becomes more ink). A
    // total the file does not give (left out, or refused above) is the factory preset's, and
    // is judged as that.
    QStringList totalsMoved;
    for (const ReadPreset& read : std::as_const(readPresets)) {
        const auto ownOrFactory = [&](const QString& key, bool* own = nullptr) {
            const auto it = mValues.constFind(read.prefix + key);
            if (own)
                *own = it != mValues.constEnd();
            return it != mValues.constEnd()
                       ? it.value().toString()
                       : mFactoryValues.value(keyPart(read.category) + QLatin1Char('/') + key).toString();
        };
        const QStringList limits = ownOrFactory(QStringLiteral("InkMax")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ownTotal = false;
        const QString total = ownOrFactory(QStringLiteral("InkTotal"), &ownTotal);
        const QStringList totalWords = total.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (limits.size() != 5 || limits[4] != QLatin1String("Lock") || totalWords.size() != 1)
            continue;
        bool ok = false;
        const int written = totalWords[0].toInt(&ok);
        if (!ok)
            continue;
        const int low = limits[0].toInt() + limits[1].toInt() + limits[2].toInt() + limits[3].toInt();
        const int high = limits[3].toInt() + 300;
        const int taken = std::clamp(written, std::min(low, high), high);
        if (taken == written)
            continue;
        if (ownTotal)
            totalsMoved.append(read.name + QStringLiteral(": InkTotal = \"") + total + QStringLiteral("\" -> \"") +
                               QString::number(taken) + QStringLiteral("\" (InkMax = \"") +
                               limits.join(QLatin1Char(' ')) + QStringLiteral("\")"));
        else
            totalsMoved.append(tr("%1: InkTotal of the factory preset \"%2\" -> \"%3\" (InkMax = \"%4\")")
                                   .arg(read.name, total, QString::number(taken), limits.join(QLatin1Char(' '))));
    }
    // A preset whose gamut mapping reads a source profile that is not there (or names
    // none) keeps its values, the user may restore the file or choose another, but is
    // named now rather than when its job fails.
    for (auto it = mapsOntoSource.cbegin(); it != mapsOntoSource.cend(); ++it) {
        if (!it.value().second)
            continue;
        const QString named = sourceProfiles.value(it.key()).second;
        if (named.isEmpty() || !QFileInfo(named).isFile())
            missingProfiles.append(it.value().first + QStringLiteral(": ") +
                                   (named.isEmpty() ? tr("(none named)") : quotedPart(named, 300)));
    }
    QStringList repeated;
    for (const RepeatedKey& r : std::as_const(repeatedKeys)) {
        QStringList values;
        for (const QString& given : writtenValues.value(r.prefix + r.key))
            values.append(QLatin1Char('"') + quotedPart(given) + QLatin1Char('"'));
        const auto taken = mValues.constFind(r.prefix + r.key);
        const QString kept = taken != mValues.constEnd()
                                 ? QLatin1Char('"') + quotedPart(taken.value().toString()) + QLatin1Char('"')
                                 : tr("the factory preset's value");
        // A value of a repeated key that could be read is taken: the repeats that could not
        // are named in this one line, not as values the factory preset replaces.
        if (taken != mValues.constEnd())
        {
            const QString named =
                r.preset + QStringLiteral(": ") + quotedPart(r.key) + QStringLiteral(" = \"");
            for (QStringList* bad : {&unreadable, &notShown, &noLight})
                bad->removeIf([&](const QString& line) { return line.startsWith(named); });
        }
        repeated.append(tr("%1: %2 given %3 times (%4), %5 taken")
                            .arg(r.preset, quotedPart(r.key))
                            .arg(values.size())
                            .arg(values.join(QStringLiteral(", ")), kept));
    }
    if (!codes.isEmpty()) {
        codes.removeDuplicates();
        message(tr("Character codes in preset file"),
                tr("In the preset file %1 these character codes in braces were read as the characters they "
                   "name: %2")
                    .arg(path, codes.mid(0, 10).join(QLatin1Char(' '))));
    }
    // One message for the file: the values not taken and the values rounded.
    if (!unreadable.isEmpty() || !tooLong.isEmpty() || !rounded.isEmpty() ||
        !unknownKeys.isEmpty() || !notShown.isEmpty() || !noLight.isEmpty() ||
        !missingProfiles.isEmpty() || !decoding.isEmpty() || !totalsMoved.isEmpty() ||
        !repeated.isEmpty() || !stray.isEmpty())
    {
        QStringList parts;
        const auto listed = [](const QStringList& list) {
            QString text = QLatin1Char('\n') + list.mid(0, 10).join(QLatin1Char('\n'));
            if (list.size() > 10)
                text += QLatin1Char('\n') + tr("and %1 more.").arg(list.size() - 10);
            return text;
        };
        if (!unreadable.isEmpty())
            parts.append(tr("In the preset file %1 these values are no numbers or lie outside the range the "
                            "program takes; the factory preset's values are taken instead:")
                             .arg(path) +
                         listed(unreadable));
        if (!tooLong.isEmpty())
            parts.append(tr("In the preset file %1 these values are longer than %2 characters, longer than any "
                            "setting; they were not read, and are not kept (where the program uses the key, the "
                            "factory preset's value is taken):")
                             .arg(path)
                             .arg(KvPresets::maxValueLength) +
                         listed(tooLong));
        if (!rounded.isEmpty())
            parts.append(tr("In the preset file %1 these values were rounded to whole numbers:").arg(path) +
                         listed(rounded));
        if (!repeated.isEmpty())
            parts.append(tr("In the preset file %1 these presets give a key more than once; the last value that "
                            "could be read is taken:")
                             .arg(path) +
                         listed(repeated));
        if (!totalsMoved.isEmpty())
            parts.append(tr("In the preset file %1 these presets limit each ink on its own, with which the profiling "
                            "dialog takes a total ink from the sum of the four limits to the black limit + 300; their "
                            "total ink is taken as shown:")
                             .arg(path) +
                         listed(totalsMoved));
        if (!notShown.isEmpty())
            parts.append(tr("In the preset file %1 these values are no choice the profiling dialog offers; the "
                            "factory preset's values are taken instead:")
                             .arg(path) +
                         listed(notShown));
        if (!noLight.isEmpty())
            parts.append(tr("In the preset file %1 these illuminations are no light the profiler can compute with "
                            "(a lamp's values must be 0 or more, not all 0, and not too large); the factory preset's "
                            "values are taken instead:")
                             .arg(path) +
                         listed(noLight));
        if (!missingProfiles.isEmpty())
            parts.append(tr("In the preset file %1 these presets name a source profile that does not exist; "
                            "choose another one in the profiling dialog before a profile is made with them:")
                             .arg(path) +
                         listed(missingProfiles));
        if (!decoding.isEmpty())
            parts.append(decoding);
        if (!unknownKeys.isEmpty())
            parts.append(tr("In the preset file %1 these keys are unknown (a key is written exactly, in its "
                            "capitals and without a colon); they are kept but not used:")
                             .arg(path) +
                         listed(unknownKeys));
        if (!stray.isEmpty())
            parts.append(tr("In the preset file %1 these values stand outside every preset; they "
                            "were not read, "
                            "and a save of the file does not write them:")
                             .arg(path) +
                         listed(stray));
        message(tr("Values in preset file"), parts.join(QLatin1Char('\n')));
    }
    if (!otherKinds.isEmpty())
        message(tr("Presets not shown"),
                tr("The preset file %1 holds presets of a kind this program does not use: %2. They are kept "
                   "in the file but not shown.")
                    .arg(path, otherKinds.mid(0, 10).join(QStringLiteral(", "))));
    if (!longNames.isEmpty())
        renames.prepend(tr("these names were longer than %1 characters and were cut to that length: ")
                            .arg(maxNameLength) +
                        longNames.mid(0, 10).join(QStringLiteral(", ")));
    // One message for the whole file: the first renames and how many more there were.
    if (!renames.isEmpty()) {
        constexpr qsizetype kShown = 10;
        QString text = renames.mid(0, kShown).join(QLatin1Char('\n'));
        if (renames.size() > kShown)
            text += QLatin1Char('\n') + tr("%1 more presets were renamed the same way.").arg(renames.size() - kShown);
        message(tr("auto renaming"), text);
    }
    if (!lookAlikeNotes.isEmpty()) {
        constexpr qsizetype kShown = 10;
        QString text = tr("The preset file %1 gives presets whose names look like names already taken; they are "
                          "read as presets of their own:")
                           .arg(path) +
                       QLatin1Char('\n') + lookAlikeNotes.mid(0, kShown).join(QLatin1Char('\n'));
        if (lookAlikeNotes.size() > kShown)
            text += QLatin1Char('\n') + tr("%1 more names look alike.").arg(lookAlikeNotes.size() - kShown);
        message(tr("Look-alike preset names"), text);
    }
    return true;
}

QByteArray KvPresets::toText(bool exportFlag)
{
    QString out;
    const QStringList categories = mLists.keys();
    for (const QString& category : categories) {
        if (category.contains(QStringLiteral("List")))
            continue;
        out += escape(category) + QStringLiteral(" =\n{\n");
        const QStringList presets = mLists.value(category);
        for (const QString& preset : presets) {
            const QString prefix = presetPrefix(category, preset);
            if (!exportFlag) {
                const QString readOnlyKey = prefix + QStringLiteral("ReadOnly");
                if (!mValues.contains(readOnlyKey))
                    mValues.insert(readOnlyKey, QString());
                if (mValues.value(readOnlyKey).toString().contains(QLatin1Char('1')))
                    continue;
            }
            out += QStringLiteral("\t\"") + escape(preset) + QStringLiteral("\" =\n\t{\n");
            for (auto it = mValues.lowerBound(prefix);
                 it != mValues.end() && it.key().startsWith(prefix); ++it)
                out += QStringLiteral("\t\t") + escape(it.key().mid(prefix.size())) +
                       QStringLiteral(" = \"") + escape(it.value().toString()) +
                       QStringLiteral("\"\n");
            out += QStringLiteral("\t}\n");
        }
        out += QStringLiteral("}\n");
    }
    return out.toUtf8();
}

KvPresets::Batch::Batch(KvPresets& store) : store_(store) { ++store_.mBatchDepth; }

void KvPresets::Batch::discard()
{
    if (store_.mBatchDepth == 1)
        store_.mSavePending = false;
}

KvPresets::Batch::~Batch()
{
    if (--store_.mBatchDepth == 0 && store_.mSavePending) {
        store_.mSavePending = false;
        store_.Save(false, QString());
    }
}

bool KvPresets::Save(bool exportFlag, QString path) { return save(exportFlag, path, false); }

bool KvPresets::SaveInBackground(bool exportFlag, const QString& path) { return save(exportFlag, path, true); }

bool KvPresets::save(bool exportFlag, QString path, bool background, bool here)
{
    const bool userFile = !exportFlag || path.isEmpty();
    if (userFile && mBatchDepth > 0) {
        mSavePending = true;
        return true;
    }
    // An export is a file of its own: one chosen onto the program's own preset file (by its
    // name or through a link) would replace the store, and the next save would take the
    // presets missing there as deleted. It is refused.
    if (!userFile) {
        const auto resolved = [](const QString& file) {
            const QFileInfo info(file);
            if (info.exists())
                return info.canonicalFilePath();
            const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
        };
        if (resolved(path) == resolved(userFilePath())) {
            message(tr("Presets not exported"),
                    tr("%1 is the preset file of this program: an export there would replace all its presets. "
                       "Choose another file for the export.")
                        .arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    ++mFileWrites;
    // A save started while this one waits for its worker (from a timer of the window's
    // event loop) ends before this one: it took a newer copy of the store, merged what
    // this one wrote, and its result is the store's.
    const quint64 generation = userFile ? ++mSaveGeneration : mSaveGeneration;
    if (userFile) {
        path = userFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
    }
    // Nothing is written on the window's thread.
    background = !here && (background || onWindowThread());
    // The text is made from a copy of the store (its maps shared until the copy adds the
    // empty "ReadOnly" values the text needs); for the user's file, after the copy took
    // in what another program saved there since this store read or wrote it.
    KvPresets copy = *this;
    QList<QPair<QString, QString>> added, removed;
    QStringList conflicts;
    QByteArray written;

    if (userFile && userFileDamaged && QFile::exists(path)) {
        keepDamaged(path);
        userFileDamaged = false;
    }
    // The old file is replaced only by a complete new one: a crash or a full disk
    // leaves it whole.
    QString error;
    const auto write = [&path, &error](const QByteArray& text) {
        if (fileHook)
            fileHook(path);
        return saveWhole(path, text, &error);
    };
    bool ok = false;
    // A user file damaged since it was read is kept aside, as at load, before it is replaced.
    QString keptDamaged;
    QMap<QString, QStringList> fileLists;
    const auto work = [&] {
        // Read, merge and write of the user's file are one step for all programs: two saving
        // at one moment would each write over what the other merged. A lock left behind by
        // a program that ended without removing it is taken over (stale after 30 s, or at
        // once when its process is gone).
        std::unique_ptr<QLockFile> lock;
        if (userFile) {
            lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
            lock->setStaleLockTime(30000);
            if (!lock->tryLock(20000)) {
                // A folder that cannot be written (read-only, no permission) is no lock held by
                // another program: the user is told which it is.
                const QString folder = QFileInfo(path).absolutePath();
                switch (lock->error()) {
                case QLockFile::LockFailedError:
                    error = tr("another program kept the lock %1").arg(path + QStringLiteral(".lock"));
                    break;
                case QLockFile::PermissionError:
                    error = tr("no permission to write in the folder %1").arg(folder);
                    break;
                default:
                    error = tr("the lock %1 could not be made in the folder %2 (full disk or an error of the "
                               "file system)")
                                .arg(QFileInfo(path).fileName() + QStringLiteral(".lock"), folder);
                    break;
                }
                return;
            }
        }
        bool damagedThere = false;
        if (userFile)
            conflicts = copy.mergeUserFile(path, &added, &damagedThere, &removed);
        if (damagedThere) {
            keptDamaged = keepDamaged(path);
            if (keptDamaged.isEmpty()) {
                error = tr("the damaged file there could not be kept aside");
                return;
            }
        }
        written = copy.toText(exportFlag);
        ok = write(written);
        if (ok && userFile)
            fileLists = presetsInFile(copy.mLists, copy.mValues);
    };
    if (background)
        runOnWorker(work);
    else
        work();
    const bool overtaken = generation != mSaveGeneration;
    // The maps the store gives up: with thousands of presets their release is long, so in
    // the background it goes to the worker that writes the orders.
    struct Released
    {
        QMap<QString, QVariant> values, syncedValues;
        QMap<QString, QStringList> lists, syncedLists, syncedFileLists;
    } released;
    if (userFile && !overtaken) {
        released.values = std::exchange(mValues, std::move(copy.mValues));
        released.lists = std::exchange(mLists, std::move(copy.mLists));
        // Each order takes the names added and drops those removed in one pass of its own.
        for (int c = 0; c <= 2 && (!added.isEmpty() || !removed.isEmpty()); ++c) {
            QStringList* order = orderOf(c);
            if (!order)
                continue;
            const QString category = categoryOf(c);
            QSet<QString> inOrder(order->cbegin(), order->cend());
            for (const auto& [of, name] : std::as_const(added))
                if (of == category && !inOrder.contains(name)) {
                    order->append(name);
                    inOrder.insert(name);
                }
            QSet<QString> gone;
            for (const auto& [of, name] : std::as_const(removed))
                if (of == category)
                    gone.insert(name);
            if (!gone.isEmpty())
                order->removeIf([&gone](const QString& name) { return gone.contains(name); });
        }
        if (ok) {
            mUserFileHash = contentHash(written);
            released.syncedValues = std::exchange(mSyncedValues, mValues);
            released.syncedLists = std::exchange(mSyncedLists, mLists);
            released.syncedFileLists = std::exchange(mSyncedFileLists, std::move(fileLists));
            mUserFileKnown = true;
        }
        // The orders go to the settings file, on a worker when the save runs in the background.
        if (background) {
            const Orders orders = currentOrders();
            runOnWorker([&orders, &released] {
                writeOrders(orders);
                released = Released();
            });
        } else {
            storeOrders();
        }
    }
    if (userFile) {
        if (!keptDamaged.isEmpty())
            message(tr("Damaged preset file"),
                    tr("The preset file %1 was damaged after it was read (by another program or an edit) and "
                       "could not be read again. It is kept as %2; the presets of this program were saved in "
                       "its place.")
                        .arg(path, keptDamaged));
        if (!conflicts.isEmpty())
            message(tr("Presets of another program kept"),
                    tr("Another program saved presets in %1 since they were read. Presets changed here and "
                       "there keep this program's values under their names; the other program's are kept "
                       "under new names:\n%2")
                        .arg(path, conflicts.mid(0, 10).join(QLatin1Char('\n'))));
    }
    if (!ok)
        message(tr("Presets not saved"), tr("The presets could not be written to %1: %2").arg(path, error));
    return ok;
}

void KvPresets::Clear() { mValues.clear(); }

void KvPresets::SetCategory(QString category) { mCategory = category; }

void KvPresets::SetSelection(QString name)
{
    // An empty name selects nothing and never becomes a preset.
    if (!name.isEmpty()) {
        QStringList& list = mLists[mCategory];
        if (!listHolds(list, name))
            list.append(name);
    }
    mSelection = name;
}

void KvPresets::RmvSelection(bool writeOrders)
{
    const QString prefix = presetPrefix(mCategory, mSelection);
    for (auto it = mValues.lowerBound(prefix); it != mValues.end() && it.key().startsWith(prefix);)
        it = mValues.erase(it);
    auto list = mLists.find(mCategory);
    if (list != mLists.end())
        list->removeAll(mSelection);
    if (QStringList* order = orderOf(getColorSpaceByCategory(mCategory))) {
        order->removeOne(mSelection);
        if (writeOrders)
            storeOrders();
    }
}

int KvPresets::GetCount() { return static_cast<int>(mLists.value(mCategory).size()); }

QStringList KvPresets::GetPresetList(QString category) { return mLists.value(category); }

void KvPresets::SetPresetList(QString category, QStringList names) { mLists[category] = names; }

QString KvPresets::GetName(int index, int colorSpace)
{
    if (colorSpace < 0)
        colorSpace = getColorSpaceByCategory(mCategory);
    if (index < 0)
        return mSelection;
    const QStringList* order = orderOf(colorSpace);
    if (!order || index >= order->size())
        return QString();
    return order->at(index);
}

// The form in which preset names are compared, so that names that look alike are one name:
// without the characters that show nothing anywhere (a zero-width space, a word joiner),
// without white space at either end (a no-break space after a name shows no more than a
// space), every other space (a no-break space, an ideographic space) as a plain one, then
// in one composition (NFC), whether typed composed ("ü") or decomposed ("u" and a
// combining diaeresis).
QString KvPresets::ComparedName(const QString& name)
{
    namesCompared.fetch_add(1, std::memory_order_relaxed);
    QList<uint> codePoints = name.toUcs4();
    codePoints.removeIf([](uint u) { return shownAs(char32_t(u)) == Shown::Nothing; });
    for (uint& u : codePoints)
        if (shownAs(char32_t(u)) == Shown::Blank)
            u = ' ';
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size())
        .trimmed()
        .normalized(QString::NormalizationForm_C);
}

bool KvPresets::SameName(const QString& a, const QString& b)
{
    return a == b || ComparedName(a) == ComparedName(b);
}

bool KvPresets::TakesValue(const QString& key, QString& value)
{
    if (value.size() > maxValueLength) return false;
    if (value.trimmed().isEmpty()) return emptyIsAValue(key);
    if (!textValueShown(key, value) ||
        (key == QLatin1String("Illumination") && !lampIsLight(value)))
        return false;
    return readValue(key, value) != ValueReading::Unreadable;
}

bool KvPresets::TakesValue(const QString& key, QString& value, const QString& inkMax)
{
    if (!TakesValue(key, value)) return false;
    return key != QLatin1String("InkTotal") || !olderReductionBesideLimits(value, inkMax);
}

QString KvPresets::FactoryValue(int colorSpace, const QString& key,
                                const QString& defaultValue) const
{
    const QString category = getCategoryByColorSpace(colorSpace);
    if (category.isEmpty()) return defaultValue;
    return mFactoryValues.value(keyPart(category) + QLatin1Char('/') + key, defaultValue)
        .toString();
}

bool KvPresets::NamelessName(const QString& name)
{
    return invisibleName(name);
}

QString KvPresets::WithoutDirectionControls(const QString& name)
{
    const auto control = [](QChar c)
    {
        const char16_t u = c.unicode();
        return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
               (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(name.cbegin(), name.cend(), control)) return name;
    QString kept = name;
    kept.removeIf(control);
    return kept;
}

namespace {
// Cyrillic and Greek letters drawn like Latin ones in the usual fonts, and the Latin letter
// each is taken for.
constexpr std::pair<char16_t, char16_t> kLatinLookAlikes[] = {
    {u'\u0410', u'A'}, {u'\u0412', u'B'}, {u'\u0415', u'E'}, {u'\u041A', u'K'}, {u'\u041C', u'M'},
    {u'\u041D', u'H'}, {u'\u041E', u'O'}, {u'\u0420', u'P'}, {u'\u0421', u'C'}, {u'\u0422', u'T'},
    {u'\u0425', u'X'}, {u'\u0405', u'S'}, {u'\u0406', u'I'}, {u'\u0408', u'J'}, {u'\u04AE', u'Y'},
    {u'\u0430', u'a'}, {u'\u0435', u'e'}, {u'\u043E', u'o'}, {u'\u0440', u'p'}, {u'\u0441', u'c'},
    {u'\u0443', u'y'}, {u'\u0445', u'x'}, {u'\u0455', u's'}, {u'\u0456', u'i'}, {u'\u0458', u'j'},
    {u'\u0501', u'd'}, {u'\u04BB', u'h'}, {u'\u051B', u'q'}, {u'\u051D', u'w'},
    {u'\u0391', u'A'}, {u'\u0392', u'B'}, {u'\u0395', u'E'}, {u'\u0396', u'Z'}, {u'\u0397', u'H'},
    {u'\u0399', u'I'}, {u'\u039A', u'K'}, {u'\u039C', u'M'}, {u'\u039D', u'N'}, {u'\u039F', u'O'},
    {u'\u03A1', u'P'}, {u'\u03A4', u'T'}, {u'\u03A5', u'Y'}, {u'\u03A7', u'X'}, {u'\u03BF', u'o'},
    {u'\u03BD', u'v'}, {u'\u03C1', u'p'},
};

char16_t latinLookAlike(char16_t c)
{
    for (const auto& [letter, latin] : kLatinLookAlikes)
        if (letter == c)
            return latin;
    return 0;
}
} // namespace

QString KvPresets::LookAlikeForm(const QString& name)
{
    // Compatibility forms (full-width letters) are their plain letters here as well.
    QString form = ComparedName(name).normalized(QString::NormalizationForm_KC);
    for (QChar& c : form)
        if (const char16_t latin = latinLookAlike(c.unicode()))
            c = QChar(latin);
    return form;
}

QString KvPresets::LookAlikeNote(const QString& name, const QString& existing)
{
    QStringList letters;
    for (const QChar c : name)
        if (latinLookAlike(c.unicode()))
            letters << QStringLiteral("%1 (U+%2)").arg(c).arg(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper());
    letters.removeDuplicates();
    QString note = tr("the name \"%1\" looks like the preset \"%2\" but is another name").arg(name, existing);
    if (!letters.isEmpty())
        note += tr(": its letters %1 are no Latin letters").arg(letters.join(QStringLiteral(", ")));
    return note;
}

int KvPresets::GetIndex(QString name)
{
    const QStringList list = mLists.value(mCategory);
    const qsizetype at = list.indexOf(name);
    namesCompared.fetch_add(quint64(at < 0 ? list.size() : at + 1), std::memory_order_relaxed);
    return static_cast<int>(at);
}

void KvPresets::SetOption(QString key, QString value)
{
    mValues.insert(presetPrefix(mCategory, mSelection) + key, value);
}

QString KvPresets::GetOptionValue(QString key, QString defaultValue)
{
    return GetPresetOption(mSelection, key, defaultValue);
}

QString KvPresets::GetOptionOrFactory(QString key, QString defaultValue)
{
    const QString full = presetPrefix(mCategory, mSelection) + key;
    auto it = mValues.constFind(full);
    if (it != mValues.constEnd())
        return it.value().toString();
    if (!listHolds(mLists.value(mCategory), mSelection))
        return defaultValue;
    return mFactoryValues.value(keyPart(mCategory) + QLatin1Char('/') + key, defaultValue).toString();
}

QString KvPresets::GetOptionOrFactory(QString key, QString defaultValue, bool listed)
{
    auto it = mValues.constFind(presetPrefix(mCategory, mSelection) + key);
    if (it != mValues.constEnd())
        return it.value().toString();
    if (!listed)
        return defaultValue;
    return mFactoryValues.value(keyPart(mCategory) + QLatin1Char('/') + key, defaultValue).toString();
}

QString KvPresets::GetPresetOption(QString preset, QString key, QString defaultValue)
{
    const QString full = presetPrefix(mCategory, preset) + key;
    auto it = mValues.constFind(full);
    return it == mValues.constEnd() ? defaultValue : it.value().toString();
}

void KvPresets::CopyPreset(KvPresets& destination, QString name)
{
    // The preset's values in each category that holds it, found in the map in order: the
    // work is that of the preset's own values. Only the key "ReadOnly" stays behind, not a
    // preset whose name holds that word.
    for (auto list = mLists.cbegin(); list != mLists.cend(); ++list) {
        const QString prefix = presetPrefix(list.key(), name);
        for (auto it = mValues.lowerBound(prefix); it != mValues.cend() && it.key().startsWith(prefix); ++it)
            if (QStringView(it.key()).mid(prefix.size()) != QLatin1String("ReadOnly"))
                destination.mValues.insert(it.key(), it.value());
    }
}

QString KvPresets::getCategoryByColorSpace(int colorSpace)
{
    switch (colorSpace) {
    case 0:
        return QStringLiteral("PresetsCMYK");
    case 1:
        return QStringLiteral("PresetsRGB");
    case 2:
        return QStringLiteral("PresetsGRAY");
    default:
        return QString();
    }
}

int KvPresets::getColorSpaceByCategory(QString category)
{
    for (int c = 0; c <= 2; ++c)
        if (category == getCategoryByColorSpace(c))
            return c;
    return -1;
}

void initPresets(int colorSpace)
{
    if (!KvQtApp::mInstance)
        return;
    try {
        const QString category = KvPresets::getCategoryByColorSpace(colorSpace);
        if (!category.isEmpty())
            KvQtApp::mInstance->mPresets.SetCategory(category);
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("Exception"), QStringLiteral("Exception occurred"));
    }
}

QStringList getPresetList(int colorSpace)
{
    const QStringList* order = orderOf(colorSpace);
    return order ? *order : QStringList();
}

QString getPresetNameByIndex(int index, int colorSpace)
{
    const QStringList* order = orderOf(colorSpace);
    if (!order || index < 0 || index >= order->size())
        return QString();
    return order->at(index);
}

void ProfilerError(unsigned long code)
{
    if (code != 0)
        qDebug("ProfilerError: %ld", static_cast<long>(code));
}

QString ReadWord(QString text, int n, QString separator)
{
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (n < 0 || n >= parts.size())
        return QString();
    return parts.at(n);
}

int CountWords(QString text, QString separator)
{
    return static_cast<int>(text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive).size());
}

bool KvPresets::BlackGenerationIsUcr(const QString& value)
{
    return value.trimmed() == QLatin1String("UCRSmooth");
}
