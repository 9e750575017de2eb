/*
 * Loads product identity and house settings from an XML file into static members that the whole
 * program shares, and can give the application a fixed dark palette. The string members are
 * references to objects that are not destroyed at exit. Reading replaces just the settings that
 * the file names with a non-empty text; the others keep the defaults set here. The palette belongs
 * to each object instead, and setDummyPalette must have filled it before setPalette has an effect.
 * The program's start reads the file first and then takes the application's name and vendor from
 * the members.
 */
#include "VtStyle.h"

#include "hvNeverDestroyed.h"

#include <QApplication>
#include <QColor>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QXmlStreamReader>

#include <cstdio>

namespace
{
// The style's texts, never destroyed (a call at exit still finds them).
hvNeverDestroyed<QString> vendorNameStore(QStringLiteral("Vantoro"));
hvNeverDestroyed<QString> productNameStore(QStringLiteral("Nimbra5"));
hvNeverDestroyed<QString> copyrightStringStore(QStringLiteral("Copyright (c) Vantoro. All rights reserved."));
hvNeverDestroyed<QString> versionStringStore;
hvNeverDestroyed<QString> logFileStringStore;
hvNeverDestroyed<QString> statusFileStringStore(QStringLiteral("Vantoro Nimbra STATUS.xml"));
hvNeverDestroyed<QString> profileCopyPathStore;
hvNeverDestroyed<QString> profileNameStore(QStringLiteral("default.icc"));
hvNeverDestroyed<QString> dEtypeStore(QStringLiteral("dE00"));
hvNeverDestroyed<QString> catchPathStore;
hvNeverDestroyed<QString> reportsPathStore;
hvNeverDestroyed<QString> dataPathStore;
} // namespace

// Static objects of one source file are initialised in the order of their definition, so the
// stores must stay above these references, which dereference them while binding.
QString& VtStyle::vendorName_ = *vendorNameStore;
QString& VtStyle::productName_ = *productNameStore;
QString& VtStyle::copyrightString_ = *copyrightStringStore;
QString& VtStyle::versionString_ = *versionStringStore;
QString& VtStyle::logFileString_ = *logFileStringStore;
QString& VtStyle::statusFileString_ = *statusFileStringStore;
QString& VtStyle::profileCopyPath_ = *profileCopyPathStore;
// The compiler decides how a multi-character literal is packed into a number; fourCharCode fixes
// the byte order for a code that comes from the file.
unsigned int VtStyle::creatorCode_ = 'Vtro';
bool VtStyle::v4_ = false;
bool VtStyle::LStar_ = false;
QString& VtStyle::profileName_ = *profileNameStore;
QString& VtStyle::dEtype_ = *dEtypeStore;
double VtStyle::dEavg_ = 1.0;
double VtStyle::dEmaxGB_ = 1.5;
double VtStyle::dEmaxN_ = 3.0;
double VtStyle::dLumWP_ = 10.0;
double VtStyle::dWPab_ = 1.5;
QString& VtStyle::catchPath_ = *catchPathStore;
QString& VtStyle::reportsPath_ = *reportsPathStore;
QString& VtStyle::dataPath_ = *dataPathStore;

namespace {

// The first four Latin-1 bytes of the text, the first in the high byte; missing
// characters count as zero bytes.
unsigned int fourCharCode(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    unsigned int code = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned char keeps a character above 127 from being sign-extended and
        // flooding the higher bytes.
        const unsigned int byte = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
        // The shifts are 24, 16, 8 and 0, so "AB" gives 0x41420000.
        code |= byte << (24 - 8 * i);
    }
    return code;
}

// A decimal number with "." as the only decimal point whatever the locale; 0 when the
// text is no number.
double number(const QString& text)
{
    bool ok = false;
    // "1.5" gives 1.5, while "1,5" does not parse and gives 0, which read then stores in place of
    // the default.
    const double value = text.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

// Starting from the application's palette matters for setDummyPalette: the roles it does not list
// keep these colours.
VtStyle::VtStyle() : paletteSet_(false), palette_(QApplication::palette()) {}

// The delegation initialises the palette members before the file is read. The settings land in
// static members, so they outlast this object.
VtStyle::VtStyle(const QString& path) : VtStyle() { read(path); }

// Tag names are compared in lower case, so the file may write them in any case. When an element
// occurs twice, the later one wins.
void VtStyle::read(const QString& path)
{
    QDomDocument doc(QStringLiteral("applicationstyle"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug("failed to open %s", path.toLatin1().constData());
        return;
    }
    // The whole document is parsed before the first member is touched, so a syntax error near its
    // end cannot leave the settings half changed.
    if (!doc.setContent(&file)) {
        qDebug("failed to parse %s", path.toLatin1().constData());
        file.close();
        return;
    }
    file.close();

    struct TextElement
    {
        const char* tag;
        QString* member;
    };
    // The tags in both tables must be lower case, because they are compared with a lowered tag
    // name.
    const TextElement texts[] = {
        {"vendor", &vendorName_},         {"product", &productName_},
        {"copyright", &copyrightString_}, {"version", &versionString_},
        {"logfile", &logFileString_},     {"statusfile", &statusFileString_},
        {"profilecopypath", &profileCopyPath_},
    };
    struct NumberElement
    {
        const char* tag;
        double* member;
    };
    const NumberElement numbers[] = {
        {"deavg", &dEavg_}, {"demaxgb", &dEmaxGB_}, {"demaxn", &dEmaxN_},
        {"dlumwp", &dLumWP_}, {"dwpab", &dWPab_},
    };

    for (QDomNode n = doc.documentElement().firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (!n.isElement())
            continue;
        const QDomElement e = n.toElement();
        const QString tag = e.tagName().toLower();
        if (tag == QLatin1String("palette")) {
            qDebug("damn, readColorGroup needs to be ported");
            continue;
        }
        // The text includes that of nested elements. An empty element counts as absent and keeps
        // the earlier value.
        const QString text = e.text();
        if (text.isEmpty())
            continue;
        // The break below leaves just the inner loop, so this flag carries the match out to skip
        // the remaining tests.
        bool done = false;
        for (const TextElement& t : texts)
            if (tag == QLatin1String(t.tag)) {
                *t.member = text;
                done = true;
                break;
            }
        if (done)
            continue;
        // For the two switches, "yes" in any case means true and every other text, "1" or "true"
        // included, means false. The qtstyle element is the exception among the settings: it is
        // stored nowhere and acts on the application at once.
        if (tag == QLatin1String("creator"))
            creatorCode_ = fourCharCode(text);
        else if (tag == QLatin1String("v4"))
            v4_ = text.toLower() == QLatin1String("yes");
        else if (tag == QLatin1String("lstar"))
            LStar_ = text.toLower() == QLatin1String("yes");
        else if (tag == QLatin1String("profilename"))
            profileName_ = text;
        else if (tag == QLatin1String("detype"))
            dEtype_ = text;
        else if (tag == QLatin1String("catchpath"))
            catchPath_ = text;
        else if (tag == QLatin1String("reportpath"))
            reportsPath_ = text;
        else if (tag == QLatin1String("datapath"))
            dataPath_ = text;
        else if (tag == QLatin1String("qtstyle"))
            QApplication::setStyle(text);
        else
            for (const NumberElement& d : numbers)
                if (tag == QLatin1String(d.tag)) {
                    *d.member = number(text);
                    break;
                }
    }
}

void VtStyle::setPalette(bool)
{
    // Until it is filled, palette_ is merely the copy taken at construction; applying that could
    // undo a palette the application was given since.
    if (!paletteSet_)
        return;
    QApplication::setDesktopSettingsAware(false);
    QApplication::setPalette(palette_);
}

void VtStyle::setDummyPalette()
{
    struct Row
    {
        QPalette::ColorRole role;
        QColor active, inactive, disabled;
    };
    // Each row holds red, green and blue for the active, inactive and disabled state of one role.
    const Row rows[] = {
        {QPalette::WindowText, {224, 178, 72}, {122, 100, 58}, {128, 128, 128}},
        {QPalette::Button, {98, 80, 47}, {98, 80, 47}, {98, 80, 47}},
        {QPalette::Light, {147, 120, 70}, {147, 120, 70}, {147, 120, 70}},
        {QPalette::Midlight, {122, 100, 58}, {112, 92, 54}, {112, 92, 54}},
        {QPalette::Dark, {49, 40, 23}, {49, 40, 23}, {49, 40, 23}},
        {QPalette::Mid, {65, 53, 31}, {65, 53, 31}, {65, 53, 31}},
        {QPalette::Text, {224, 178, 72}, {122, 100, 58}, {128, 128, 128}},
        {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
        {QPalette::ButtonText, {224, 178, 72}, {147, 120, 70}, {128, 128, 128}},
        {QPalette::Base, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {QPalette::Window, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {QPalette::Shadow, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {QPalette::Highlight, {224, 178, 72}, {0, 0, 128}, {0, 0, 128}},
        {QPalette::HighlightedText, {47, 42, 31}, {255, 255, 255}, {255, 255, 255}},
        {QPalette::Link, {224, 178, 72}, {122, 100, 58}, {0, 0, 255}},
        {QPalette::LinkVisited, {0, 0, 0}, {255, 0, 255}, {255, 0, 255}},
    };
    for (const Row& r : rows) {
        palette_.setBrush(QPalette::Active, r.role, QBrush(r.active));
        palette_.setBrush(QPalette::Inactive, r.role, QBrush(r.inactive));
        palette_.setBrush(QPalette::Disabled, r.role, QBrush(r.disabled));
    }
    // From here on setPalette applies this same palette again.
    paletteSet_ = true;
    QApplication::setDesktopSettingsAware(false);
    QApplication::setPalette(palette_);
}

// The colour is written only on success; on every false return the caller's value stays as it was.
bool VtStyle::readColor(QDomNode node, QColor& color)
{
    if (node.isNull()) {
        qDebug("VtStyle::readColor: dom node is null");
        return false;
    }
    if (!node.isElement()) {
        qDebug("VtStyle::readColor: dom element ist null");
        return false;
    }
    const QDomElement e = node.toElement();
    if (!e.hasAttribute(QStringLiteral("red")) || !e.hasAttribute(QStringLiteral("green")) ||
        !e.hasAttribute(QStringLiteral("blue"))) {
        qDebug("VtStyle::readColor: empty rgb-color attribute");
        return false;
    }
    // An attribute that is not a number counts as 0, and the colour is made opaque.
    color = QColor(e.attribute(QStringLiteral("red")).toInt(),
                   e.attribute(QStringLiteral("green")).toInt(),
                   e.attribute(QStringLiteral("blue")).toInt(), 255);
    return true;
}

// The image stays owned by this function, so a caller must not delete it and should copy what it
// needs before the next call. After a failed load the pointer is still valid but the image is
// null.
QImage* VtStyle::loadImage(const QString& name)
{
    // A pixmap needs the running application object, so it is made at the first call and not
    // during static initialisation.
    static hvNeverDestroyed<QPixmap> pixmapStore;
    QPixmap& pixmap = *pixmapStore;
    static hvNeverDestroyed<QImage> imageStore;
    QImage& image = *imageStore;
    const QString path = QStringLiteral("images") + QDir::separator() + name;
    if (!pixmap.load(path))
        qDebug("failed to load: %s", path.toLocal8Bit().constData());
    image = pixmap.toImage();
    return &image;
}

void VtStyle::parse(const QString& path)
{
    QFile file(QDir::currentPath() + QDir::separator() + path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QXmlStreamReader xml(&file);
    QString indent;
    // A syntax error also counts as the end, so the elements before it have been printed by then.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            std::printf("%s%s\n", indent.toLocal8Bit().constData(),
                        xml.name().toString().toLocal8Bit().constData());
            for (const QXmlStreamAttribute& a : xml.attributes())
                std::printf("%s%s = %s\n", indent.toLocal8Bit().constData(),
                            a.name().toString().toLocal8Bit().constData(),
                            a.value().toString().toLocal8Bit().constData());
            // The added text is one tab and three spaces, four characters, which is what the end
            // of the element chops off again.
            indent += QStringLiteral("\t   ");
        } else if (xml.isEndElement()) {
            indent.chop(4);
        }
    }
}
