// The profile settings text: the dialog's option texts as "key = value" lines that travel
// inside the profile, and their reader from a profile file.
#include "Orvik3Profiling.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStringDecoder>

#include "KvPresets.h"
#include "KvQtApp.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "colorIO.h"

namespace {

// The characters of a value that its reader would take as a line end or trim away (every
// control character, white space at either end), and the brace that begins an escape, are
// written as "{", the character's code in hex, "}"; nothing else is escaped, "=" included:
// a value is all that follows the first "=" of its line.
bool escapedInSettings(char32_t code, bool atEnd)
{
    return code < 0x20 || code == 0x7f || code == '{' || (atEnd && QChar::isSpace(code));
}

QString escapeSetting(const QString& text)
{
    const QList<uint> codes = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < codes.size(); ++i)
    {
        const char32_t code = codes[i];
        if (escapedInSettings(code, i == 0 || i == codes.size() - 1))
            out += QStringLiteral("{%1}").arg(uint(code), 2, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&code, 1);
    }
    return out;
}

// Only an escape of a character the writer escapes is read as its character: any other
// brace, as in the texts written before values were escaped, is the value's own.
QString unescapeSetting(const QString& text)
{
    if (!text.contains(QLatin1Char('{')))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        if (text[i] == QLatin1Char('{'))
        {
            // "{" 1 to 6 hex digits "}".
            char32_t code = 0;
            qsizetype j = i + 1;
            for (; j < text.size() && j - i <= 6; ++j)
            {
                const char16_t c = text[j].unicode();
                const int digit = c >= '0' && c <= '9' ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0)
                    break;
                code = code * 16 + char32_t(digit);
            }
            if (j > i + 1 && j < text.size() && text[j] == QLatin1Char('}') && escapedInSettings(code, true))
            {
                out += QString::fromUcs4(&code, 1);
                i = j;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

void Orvik3Profiling::saveProfileOption(const QString& key, const QString& value)
{
    profileSettingsText += key + QStringLiteral(" = ") + escapeSetting(value) + QLatin1Char('\n');
}

void Orvik3Profiling::saveProfileSettings()
{
    profileSettingsText.clear();
    saveProfileOption(QStringLiteral("ColorSpace"), QString::number(colorSpace));
    saveProfileOption(QStringLiteral("InkTotal"), InkTotal);
    saveProfileOption(QStringLiteral("InkMax"), InkMax);
    saveProfileOption(QStringLiteral("BlackStart"), BlackStart);
    saveProfileOption(QStringLiteral("BlackWidth"), BlackWidth);
    saveProfileOption(QStringLiteral("BlackGeneration"), BlackGeneration);
    saveProfileOption(QStringLiteral("PerceptualCompression"), PerceptualCompression);
    saveProfileOption(QStringLiteral("CompressionSrcProfile"), SrcProfile);
    saveProfileOption(QStringLiteral("BrightenerCorrection"), BrightenerCorrection);
    saveProfileOption(QStringLiteral("MeasurementCorrection"), MeasurementCorrection);
    saveProfileOption(QStringLiteral("Illumination"), Illumination);
    // The observer the profile is made for, which is the chosen one only where it applies.
    saveProfileOption(QStringLiteral("Observer"), QString::number(observerMade()));
    saveProfileOption(QStringLiteral("DotLimitsHighlight"), DotLimitsHighlight);
    saveProfileOption(QStringLiteral("DotLimitsShadow"), DotLimitsShadow);
}

QString Orvik3Profiling::findInInfoTagList(const QStringList& lines, const QString& key, const QString& fallback)
{
    // The first line that begins with the key; its value is everything after the first "=".
    for (const QString& line : lines)
    {
        if (!line.startsWith(key, Qt::CaseInsensitive))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString value = equals < 0 ? QString() : unescapeSetting(line.mid(equals + 1).trimmed());
        return value.isEmpty() ? fallback : value;
    }
    return fallback;
}

namespace {

quint32 bigEndian32(const QByteArray& data, qsizetype at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

} // namespace

QStringList Orvik3Profiling::infoTagLines(const QByteArray& data)
{
    if (data.size() < 144 || data.mid(36, 4) != "acsp")
        return {};
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 count = qint64(b[130]) << 8 | b[131];
    if (count == 0)
        return {};
    const qsizetype p = data.indexOf("info");
    if (p < 0 || p > 120 + 12 * count || (p - 132) % 12 != 0 || p + 12 > data.size())
        return {};
    const qint64 offset = bigEndian32(data, p + 4);
    const qint64 size = bigEndian32(data, p + 8);
    if (offset + size > data.size() || size < 8)
        return {};
    QByteArray text = data.mid(qsizetype(offset + 8), qsizetype(size - 8));
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    // The text is written in UTF-8; one that is no valid UTF-8 was written in Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8.decode(text);
    if (utf8.hasError())
        decoded = QString::fromLatin1(text);
    return decoded.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
}

void Orvik3Profiling::loadProfileSettings(const QString& path)
{
    // A profile is read as a dropped file is: no larger than the program's limit (said
    // before anything is read), and on a worker, so the window stays alive.
    const QFileInfo info(path);
    const bool tooLarge = info.isFile() && info.size() > colorIO::maxFileBytes;
    QStringList lines;
    if (!tooLarge && info.isFile())
        runOnWorker(
            [&lines, &path] {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    lines = infoTagLines(file.read(colorIO::maxFileBytes));
            },
            tr("Reading the profile ..."), false);
    if (lines.isEmpty())
    {
        const QString title = tr("Problem while importing settings");
        const QString text =
            tooLarge ? tr("Ignored files (larger than %1 MB): \n%2")
                           .arg(QString::number(colorIO::maxFileBytes / (1024 * 1024)), path)
                     : tr("There was a problem importing the setings from your icc profile, please check the "
                          "integrity of the source profile.");
        if (messageHook)
            messageHook(title, text, Orvik3ProfilingErrorDlg::msgCritical, false, false);
        else
            QMessageBox::critical(nullptr, title, text, QMessageBox::Ok);
        return;
    }
    // Each value is read as a preset file's value of its key is: a value the program does
    // not take (no number, outside its widget's range, no choice the dialog offers) is named,
    // and the factory preset's value of the colour space is taken. A key the text lacks
    // keeps the dialog's value.
    QStringList refused;
    const auto quoted = [](const QString& key, const QString& value)
    {
        const QString shown = value.size() > 40 ? value.left(40) + QStringLiteral("...") : value;
        return key + QStringLiteral(" = \"") + shown + QLatin1Char('"');
    };
    const QString space = findInInfoTagList(lines, QStringLiteral("ColorSpace"), QString());
    bool spaceRead = false;
    const int readSpace = space.trimmed().toInt(&spaceRead);
    if (spaceRead && readSpace >= 0 && readSpace <= 2)
        colorSpace = readSpace;
    else if (!space.isEmpty())
        refused.append(quoted(QStringLiteral("ColorSpace"), space));
    const auto setting =
        [&](const QString& key, const QString& current, const QString& lineKey = QString())
    {
        const QString written =
            findInInfoTagList(lines, lineKey.isEmpty() ? key : lineKey, QString());
        if (written.isEmpty()) return current;
        QString value = written;
        // The total ink is judged beside the black definition taken with it.
        if (key == QLatin1String("InkTotal") ? KvPresets::TakesValue(key, value, InkMax)
                                             : KvPresets::TakesValue(key, value))
            return value;
        refused.append(quoted(lineKey.isEmpty() ? key : lineKey, written));
        return KvQtApp::mInstance
                   ? KvQtApp::mInstance->mPresets.FactoryValue(colorSpace, key, current)
                   : current;
    };
    InkMax = setting(QStringLiteral("InkMax"), InkMax);
    InkTotal = setting(QStringLiteral("InkTotal"), InkTotal);
    BlackStart = setting(QStringLiteral("BlackStart"), BlackStart);
    BlackWidth = setting(QStringLiteral("BlackWidth"), BlackWidth);
    BlackGeneration = setting(QStringLiteral("BlackGeneration"), BlackGeneration);
    PerceptualCompression = setting(QStringLiteral("PerceptualCompression"), PerceptualCompression);
    SrcProfile =
        setting(QStringLiteral("SrcProfile"), SrcProfile, QStringLiteral("CompressionSrcProfile"));
    BrightenerCorrection = setting(QStringLiteral("BrightenerCorrection"), BrightenerCorrection);
    MeasurementCorrection = setting(QStringLiteral("MeasurementCorrection"), MeasurementCorrection);
    Illumination = setting(QStringLiteral("Illumination"), Illumination);
    observer = setting(QStringLiteral("Observer"), QString::number(observer)).toInt();
    DotLimitsHighlight = setting(QStringLiteral("DotLimitsHighlight"), DotLimitsHighlight);
    DotLimitsShadow = setting(QStringLiteral("DotLimitsShadow"), DotLimitsShadow);
    if (!refused.isEmpty())
    {
        const QString title = tr("Values in profile settings");
        const QString text =
            tr("In the settings of the profile %1 these values are no numbers or lie outside the "
               "range the program takes, or are no choice the profiling dialog offers; the "
               "factory preset's values are taken instead:")
                .arg(path) +
            QLatin1Char('\n') + refused.join(QLatin1Char('\n'));
        if (messageHook)
            messageHook(title, text, Orvik3ProfilingErrorDlg::msgInfo, false, false);
        else
            QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    }
    updateUI();
    updateProfiler();
}
