// The one rule for names that become file names: the profile name typed in the dialog,
// the names made from dropped files and the preset names proposed for exported files.
// Every letter, digit, mark, symbol and blank of Unicode is allowed; refused are path
// separators, the characters common file systems (FAT, NTFS, network shares) refuse,
// control characters, a run of dots and a leading dot.
#pragma once

#include <QString>
#include <QStringList>
#include <QValidator>

namespace ProfileNames
{

// One rule of what shows in a name, for the file name of a profile and for preset names.
// A character that shows nothing wherever it stands: a format character (zero-width space,
// word joiner, byte-order mark, tag characters), one of the code points that Unicode
// reserves as default ignorable, a variation selector, the grapheme joiner, the Khmer and
// Mongolian marks without a shape, or a Hangul filler.
bool ignorableCharacter(char32_t c);
// How a character shows: not at all (above, or a control code that is no white space), as a
// blank (Unicode white space and the braille blank), or as itself.
enum class Shown
{
    Nothing,
    Blank,
    Itself
};
Shown shownAs(char32_t c);
// A name that shows nothing, which is no name: every character of it shows as nothing or as
// a blank, or is a mark that draws on the character before it (combining and enclosing
// marks), which a name of such characters alone does not have. Characters are taken whole
// (a pair of UTF-16 halves is one); an empty name is one.
bool invisibleName(QStringView name);

// True when the character (a code point) may stand in a name.
bool allowedCharacter(char32_t c);
// True when the whole name keeps the rule (an empty name does).
bool acceptable(QStringView name);
// The name made to keep the rule: each refused character becomes "_", and so do a run
// of dots and a leading dot; a name longer than a file system takes (255 bytes of UTF-8,
// less the 7 that saveWhole's new file adds) is cut before its last ending.
QString fileName(const QString& name);
// The file name (one that keeps the rule) with the tail ("_2") before its last ending,
// the part before them cut as fileName cuts it so that the whole still fits.
QString numberedName(const QString& fileName, const QString& tail);
// The file name of a profile named by a file, a preset or the user: blanks at both ends go,
// and dots at the end (they would run into the ending's dot); a name left with no letter
// but dots and blanks is no name, and the first fallback that is one takes its place; the
// ending ".icc" is added when missing. The result keeps the rule of fileName and is never
// empty (the last fallback is the caller's, or "Profile").
QString profileFileName(const QString& name, const QStringList& fallbacks);

// The name field's validator: the rule, and at most maxLength characters.
class Validator : public QValidator
{
public:
    Validator(int maxLength, QObject* parent) : QValidator(parent), maxLength_(maxLength) {}
    State validate(QString& input, int& pos) const override;

private:
    int maxLength_;
};

} // namespace ProfileNames
