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

// A blank: a space, or a character that shows nothing (a zero-width space, a direction
// mark).
bool isBlank(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Format;
}

// The name without the blanks at both ends and the dots at its end.
QString trimmedName(const QString& name)
{
    QString base = name;
    while (!base.isEmpty() && (base.back() == QLatin1Char('.') || isBlank(base.back())))
        base.chop(1);
    qsizetype first = 0;
    while (first < base.size() && isBlank(base[first]))
        ++first;
    return base.mid(first);
}

// The name without its ending ".icc", the blanks at both ends and the dots at its end; empty
// when nothing but dots and blanks was there.
QString bareName(const QString& name)
{
    QString base = trimmedName(name);
    if (base.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive)) base.chop(4);
    base = trimmedName(base);
    for (const QChar c : std::as_const(base))
        if (c != QLatin1Char('.') && !isBlank(c)) return base;
    return QString();
}

} // namespace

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
