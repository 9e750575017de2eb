#include "ProfileNames.h"

#include <QStringList>

namespace ProfileNames
{

namespace
{

// A file system takes names of 255 bytes; a file is replaced through a new file named
// "<name>.XXXXXX" beside it (saveWhole), so a name leaves room for those seven bytes.
constexpr int kMaxFileNameBytes = 255 - 7;

bool startsRun(QStringView name, qsizetype i)
{
    return name[i] == QLatin1Char('.') && i + 1 < name.size() && name[i + 1] == QLatin1Char('.');
}

// A blank: a character that shows as one or as nothing at all (shownAs).
bool isBlank(char32_t c)
{
    return shownAs(c) != Shown::Itself;
}

// The code point that ends the name, or the one that starts at i (a pair of UTF-16 halves is
// one).
char32_t lastPoint(QStringView name)
{
    const qsizetype n = name.size();
    if (n >= 2 && name[n - 1].isLowSurrogate() && name[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(name[n - 2], name[n - 1]);
    return name[n - 1].unicode();
}

char32_t pointAt(QStringView name, qsizetype i)
{
    if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(name[i], name[i + 1]);
    return name[i].unicode();
}

// The name without the blanks at both ends and the dots at its end.
QString trimmedName(const QString& name)
{
    QString base = name;
    while (!base.isEmpty())
    {
        const char32_t c = lastPoint(base);
        if (c != U'.' && !isBlank(c)) break;
        base.chop(QChar::requiresSurrogates(c) ? 2 : 1);
    }
    qsizetype first = 0;
    while (first < base.size())
    {
        const char32_t c = pointAt(base, first);
        if (!isBlank(c)) break;
        first += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    return base.mid(first);
}

// The name without its ending ".icc", the blanks at both ends and the dots at its end; empty
// when nothing but dots and what shows as no name was there (invisibleName).
QString bareName(const QString& name)
{
    QString base = trimmedName(name);
    if (base.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive)) base.chop(4);
    base = trimmedName(base);
    QString letters = base;
    letters.remove(QLatin1Char('.'));
    return invisibleName(letters) ? QString() : base;
}

} // namespace

bool ignorableCharacter(char32_t u)
{
    const QChar::Category category = QChar::category(u);
    const bool reservedIgnorable = category == QChar::Other_NotAssigned &&
                                   ((u >= 0x2060 && u <= 0x206F) || (u >= 0xFFF0 && u <= 0xFFF8) ||
                                    (u >= 0xE0000 && u <= 0xE0FFF));
    return category == QChar::Other_Format || reservedIgnorable || (u >= 0xFE00 && u <= 0xFE0F) ||
           (u >= 0xE0100 && u <= 0xE01EF) || u == 0x034F || u == 0x17B4 || u == 0x17B5 ||
           (u >= 0x180B && u <= 0x180F) || u == 0x115F || u == 0x1160 || u == 0x3164 || u == 0xFFA0;
}

Shown shownAs(char32_t u)
{
    if (QChar::isSpace(u) || u == 0x2800) return Shown::Blank;
    if (ignorableCharacter(u) || QChar::category(u) == QChar::Other_Control) return Shown::Nothing;
    return Shown::Itself;
}

bool invisibleName(QStringView name)
{
    for (const uint u : name.toUcs4())
    {
        const QChar::Category category = QChar::category(char32_t(u));
        if (shownAs(char32_t(u)) == Shown::Itself && category != QChar::Mark_NonSpacing &&
            category != QChar::Mark_Enclosing)
            return false;
    }
    return true;
}

bool allowedCharacter(char32_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false; // control characters
    switch (c)
    {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return false;
    default:
        break;
    }
    const QChar::Category category = QChar::category(c);
    // Line and paragraph separators, format characters (bidirectional overrides among
    // them), unpaired surrogates and unassigned code points are refused as well.
    return category != QChar::Separator_Line && category != QChar::Separator_Paragraph &&
           category != QChar::Other_Format && category != QChar::Other_Surrogate &&
           category != QChar::Other_NotAssigned && category != QChar::Other_Control;
}

bool acceptable(QStringView name)
{
    if (name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String(".."))) return false;
    for (char32_t c : name.toUcs4())
        if (!allowedCharacter(c)) return false;
    return true;
}

QString fileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    const QList<uint> points = QStringView(name).toUcs4();
    for (uint c : points)
    {
        if (allowedCharacter(char32_t(c)))
            safe += QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        else
            safe += QLatin1Char('_');
    }
    // A run of dots becomes one "_"; a leading dot (a hidden file) becomes "_".
    QString out;
    out.reserve(safe.size());
    for (qsizetype i = 0; i < safe.size();)
    {
        if (startsRun(safe, i))
        {
            while (i < safe.size() && safe[i] == QLatin1Char('.'))
                ++i;
            out += QLatin1Char('_');
        }
        else
        {
            out += safe[i++];
        }
    }
    if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
    // Too long for a file system: the part before the ending is cut, by whole code points.
    if (out.toUtf8().size() > kMaxFileNameBytes) out = numberedName(out, QString());
    return out;
}

QString numberedName(const QString& fileName, const QString& tail)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ending = dot > 0 && fileName.size() - dot <= 16 ? fileName.mid(dot) : QString();
    QString base = fileName.left(fileName.size() - ending.size());
    if ((base + tail + ending).toUtf8().size() <= kMaxFileNameBytes) return base + tail + ending;
    while (!base.isEmpty() && (base + tail + ending).toUtf8().size() > kMaxFileNameBytes)
    {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
    }
    // The cut may leave a blank or a dot before the ending ("name .icc", "name..icc").
    while (!base.isEmpty() && (base.back() == QLatin1Char('.') || base.back().isSpace()))
        base.chop(1);
    if (base.isEmpty()) base = QStringLiteral("_");
    return base + tail + ending;
}

QString profileFileName(const QString& name, const QStringList& fallbacks)
{
    QString base = bareName(name);
    QString ending = QStringLiteral(".icc");
    if (!base.isEmpty())
    {
        // A name that came with its ending keeps it as written ("Old.ICC").
        const QString whole = trimmedName(name);
        if (whole.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive)) ending = whole.right(4);
    }
    for (qsizetype i = 0; base.isEmpty() && i < fallbacks.size(); ++i)
        base = bareName(fallbacks[i]);
    if (base.isEmpty()) base = QStringLiteral("Profile");
    return fileName(base + ending);
}

QValidator::State Validator::validate(QString& input, int&) const
{
    if (QStringView(input).toUcs4().size() > maxLength_ || !acceptable(input)) return Invalid;
    return Acceptable;
}

} // namespace ProfileNames
