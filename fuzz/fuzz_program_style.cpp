// Reads arbitrary bytes as the program's style file. Nothing crashes or hangs, and the
// identity the file gives is read back as written: every text setting holds the text
// of the file's last direct child of the root with that name (any case) and some text,
// found here by a reader of its own; a file that is not well-formed changes nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QXmlStreamReader>

#include "FuzzQt.h"
#include "FuzzScratch.h"
#include "VtStyle.h"

namespace {
struct Setting {
    const char* tag;
    QString* member;
};
// Taken at the first input, not when this file's statics start: the style's members are
// references bound when the program's own statics start, in no order against these.
const std::array<Setting, 12>& Settings()
{
    static const std::array<Setting, 12> settings = {{
        {"vendor", &VtStyle::vendorName_},        {"product", &VtStyle::productName_},
        {"copyright", &VtStyle::copyrightString_}, {"version", &VtStyle::versionString_},
        {"logfile", &VtStyle::logFileString_},     {"statusfile", &VtStyle::statusFileString_},
        {"profilecopypath", &VtStyle::profileCopyPath_}, {"profilename", &VtStyle::profileName_},
        {"detype", &VtStyle::dEtype_},             {"catchpath", &VtStyle::catchPath_},
        {"reportpath", &VtStyle::reportsPath_},    {"datapath", &VtStyle::dataPath_},
    }};
    return settings;
}
const QString kUnset = QStringLiteral("\x01unset");

// The text of each direct child of the root, by its name in lower case (the last with
// some text wins); false when the bytes are not well-formed. known is false when the
// file holds what this reader does not follow the way a document tree does (a DTD,
// entity references, CDATA, text of spaces only).
bool childTexts(const QByteArray& bytes, std::map<QString, QString>& texts, bool& known)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    known = true;
    int depth = 0;
    QString tag, text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth == 2) {
                tag = reader.qualifiedName().toString().toLower();
                text.clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == 2 && !text.isEmpty())
                texts[tag] = text;
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA() || reader.isWhitespace())
                known = false;
            else if (depth >= 2)
                text += reader.text();
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            known = false;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_program_style";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    static const std::string path = std::string(FuzzScratchFolder("fuzz_program_style")) + "/input.txt";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    file.write(bytes);
    file.close();
    for (const Setting& s : Settings())
        *s.member = kUnset;
    VtStyle style(QString::fromStdString(path));
    std::remove(path.c_str());

    std::map<QString, QString> texts;
    bool known = true;
    const bool wellFormed = childTexts(bytes, texts, known);
    for (const Setting& s : Settings()) {
        const auto found = texts.find(QString::fromLatin1(s.tag));
        // Not well-formed: nothing changes. Otherwise the last text, or nothing.
        const QString expected = !wellFormed || found == texts.end() ? kUnset : found->second;
        if (*s.member != expected && (wellFormed ? known : *s.member != kUnset)) {
            std::fprintf(stderr, "fuzz fault: %s read as \"%s\", not \"%s\"\n", s.tag,
                         s.member->toUtf8().constData(), expected.toUtf8().constData());
            std::abort();
        }
    }
    return 0;
}
