// The program's reader of its style file "style.xml": product identity and house
// settings in static members, read from the direct children of the root element.
#pragma once

#include <QPalette>
#include <QString>

class QDomNode;
class QColor;
class QImage;

class VtStyle
{
public:
    VtStyle();
    explicit VtStyle(const QString& path);

    // Fills the static members from the file; a missing or malformed file leaves every
    // member as it was and writes one debug message.
    void read(const QString& path);
    // Applies palette_ to the application only once setDummyPalette filled it.
    void setPalette(bool);
    void setDummyPalette();
    bool readColor(QDomNode node, QColor& color);
    // The picture "images/<name>" below the current folder, in one image shared by all
    // callers (each call overwrites it).
    QImage* loadImage(const QString& name);
    // Prints the element tree of the file below the current folder to standard output.
    void parse(const QString& path);

    static QString& vendorName_;
    static QString& productName_;
    static QString& copyrightString_;
    static QString& versionString_;
    static QString& logFileString_;
    static QString& statusFileString_;
    static QString& profileCopyPath_;
    static unsigned int creatorCode_;
    static bool v4_;
    static bool LStar_;
    static QString& profileName_;
    static QString& dEtype_;
    static double dEavg_;
    static double dEmaxGB_;
    static double dEmaxN_;
    static double dLumWP_;
    static double dWPab_;
    static QString& catchPath_;
    static QString& reportsPath_;
    static QString& dataPath_;

    bool paletteSet_;
    QPalette palette_;
};
