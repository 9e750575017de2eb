#include "Orvik3Profiling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QLocale>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QSettings>
#include <QThread>
#include <QTemporaryFile>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "DropLabel.h"
#include "EngineErrorKeeper.h"
#include "KvPresets.h"
#include "KvQtApp.h"
#include "ResultData.h"
#include "KvProfilerBinding.h"
#include "CgatsFile.h"
#include "ProfileNames.h"
#include "Vtro_ColorMath.h"
#include "colorIO.h"
#include "hvNeverDestroyed.h"

namespace {

// Folders of a path list: every run up to the last slash of an entry goes.
const QRegularExpression& folderPattern()
{
    static const hvNeverDestroyed<QRegularExpression> patternStore(QStringLiteral(".*[//]"));
    const QRegularExpression& pattern = *patternStore;
    return pattern;
}

QStringList withoutFolders(QStringList files)
{
    for (QString& f : files)
    {
        // An entry may be followed by what it states in parentheses ("x.csv (column
        // Illuminant/Observer ...)"), whose slashes are no folders: the path ends where the
        // file it names does.
        qsizetype end = f.size();
        for (qsizetype at = f.indexOf(QStringLiteral(" (")); at > 0; at = f.indexOf(QStringLiteral(" ("), at + 1))
            if (const QFileInfo named(f.left(at)); named.isFile() || named.isSymLink())
            {
                end = at;
                break;
            }
        f = f.left(end).replace(folderPattern(), QString()) + f.mid(end);
    }
    return files;
}

// Only plain files are read: a pipe or a device would block the reader, a folder has
// nothing to read.
bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

struct BusyCursor
{
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The kinds of values a file is asked for, in the order of the questions: the field
// pattern, the values per patch and the kind number the dialog uses.
struct ValueKind
{
    const char* pattern;
    unsigned count;
    int kind;
};
constexpr ValueKind kDeviceKinds[] = {{"CMYK_?", 4, 0}, {"RGB_?", 3, 1}, {"CMY_?", 3, 2}, {"GRAY", 1, 3}};
// Spectra (kind 2) are asked for first, through the file's spectral layout.
constexpr ValueKind kMeasurementKinds[] = {{"LAB_?", 3, 0}, {"XYZ_?", 3, 1}};

// True when some patch holds readable values of the field pattern. A first patch that
// cannot be read does not hide the readable ones after it.
// Whether two files of separate device values and measurements hold the same patches by
// their count: the same number, or the measurements of a printed chart read with its
// padding (the chart's patches and padding patches, which the pairing leaves out).
// Files that name their patches by place fit whatever their counts: their pairing names
// the places without a reading, or given twice, which a count would not.
bool patchCountsFit(const CgatsFile& a, const CgatsFile& b)
{
    return a.patchCount() == b.patchCount() || a.patchCount() == b.patchCount() + b.paddingPatches()
           || b.patchCount() == a.patchCount() + a.paddingPatches() || Orvik3Profiling::pairedByPlace(a, b);
}

bool anyPatch(const CgatsFile& file, const QString& pattern, unsigned count)
{
    bool found = false;
    file.forEachPatch(pattern, count, 0, 0, [&found](int, const double*) {
        found = true;
        return false;
    });
    return found;
}

bool spectralLayout(const CgatsFile& file, QString& pattern, unsigned& count)
{
    unsigned first = 0, last = 0, step = 0;
    if (!file.spectralLayout(first, last, step, pattern))
        return false;
    count = (last - first) / step + 1;
    return true;
}

// The field pattern of a device kind in this file (grey values go by either name, CMYK
// values of a four-ink chart by the names the engine reads as CMYK).
QString devicePattern(const CgatsFile& file, const ValueKind& k)
{
    return k.kind == 3 ? file.grayField() : k.kind == 0 ? file.cmykField() : QString::fromLatin1(k.pattern);
}

// The file names fields of device values, or of measurements.
bool namesDeviceValues(const CgatsFile& file)
{
    return std::any_of(std::begin(kDeviceKinds), std::end(kDeviceKinds),
                       [&file](const ValueKind& k) { return file.fieldIndex(devicePattern(file, k)) >= 0; });
}

bool namesMeasurements(const CgatsFile& file)
{
    QString pattern;
    unsigned count = 0;
    return spectralLayout(file, pattern, count)
           || std::any_of(std::begin(kMeasurementKinds), std::end(kMeasurementKinds),
                          [&file](const ValueKind& k) { return file.fieldIndex(QLatin1String(k.pattern)) >= 0; });
}

// The device values of n inks (n from 2), in the fields nCLR_1 .. nCLR_n (n one hex digit,
// 2CLR to FCLR) or PCn_1 .. PCn_n (n from 2 to 15), or named by an ink set's letters: the
// file's first field of the family, as it writes it ("3CLR_1", "PC6_1", "CMYKOG_C"), and n;
// no field and 0 without one.
struct InkFamily
{
    QString field;
    int inks = 0;
};

// The file names device values of an ink set the dialog does not profile: at least
// three fields of the ink set's name and one of its channels ("CMYKOG_C", "CMYKOG_O", ... of a
// six-ink chart; "CMYKcm_c", a light cyan; "CMYKcmk1k_1k", a second light black). The
// family's inks are its channel fields, or the letters of its name, case kept, where they
// are more.
InkFamily otherInks(const CgatsFile& file)
{
    static const hvNeverDestroyed<QStringList> knownStore(QStringList{"LAB", "XYZ", "LCH", "LUV", "XYY", "RGB", "CMY", "CMYK", "HSV", "HSL"});
    const QStringList& known = *knownStore;
    QHash<QString, QSet<QString>> channels;
    QHash<QString, QString> firstField;
    QString family;
    for (const QString& written : file.fieldNames())
    {
        const qsizetype cut = written.indexOf(QLatin1Char('_'));
        if (cut < 2 || written.size() < cut + 2 || written.size() > cut + 3) continue;
        const QString prefix = written.left(cut);
        const QString channel = written.mid(cut + 1);
        if (!channel.back().isLetter() || !prefix.contains(channel, Qt::CaseInsensitive) ||
            known.contains(prefix.toUpper()) || !prefix.front().isLetter() ||
            !std::all_of(prefix.cbegin(), prefix.cend(),
                         [](QChar c) { return c.isLetterOrNumber(); }) ||
            !std::all_of(channel.cbegin(), channel.cend(),
                         [](QChar c) { return c.isLetterOrNumber(); }))
            continue;
        if (!firstField.contains(prefix)) firstField.insert(prefix, written);
        QSet<QString>& of = channels[prefix];
        of.insert(channel);
        if (family.isEmpty() && of.size() >= 3) family = prefix;
    }
    if (family.isEmpty()) return {};
    int inks = int(channels.value(family).size());
    if (std::all_of(family.cbegin(), family.cend(), [](QChar c) { return c.isLetter(); }))
        inks = std::max(inks, int(QSet<QChar>(family.cbegin(), family.cend()).size()));
    return {firstField.value(family), inks};
}

// The first family of nCLR or PCn fields with all its channels, as the engine reads them.
InkFamily inkFamily(const CgatsFile& file)
{
    QHash<QString, int> fields;
    QHash<QString, QString> firstField;
    for (const QString& written : file.fieldNames())
    {
        const QString name = written.toUpper();
        bool countRead = false, inkRead = false;
        int inks = 0, ink = 0;
        QString family;
        if (name.size() >= 6 && name.mid(1, 4) == QLatin1String("CLR_")) {
            family = name.left(4);
            inks = QString(name[0]).toInt(&countRead, 16);
            ink = name.mid(5).toInt(&inkRead, 10);
        } else if (name.startsWith(QLatin1String("PC")) && name.indexOf(QLatin1Char('_')) > 2) {
            const qsizetype cut = name.indexOf(QLatin1Char('_'));
            family = name.left(cut);
            inks = name.mid(2, cut - 2).toInt(&countRead, 10);
            ink = name.mid(cut + 1).toInt(&inkRead, 10);
            countRead = countRead && inks <= 15;
        } else {
            continue;
        }
        if (!countRead || !inkRead || inks < 2 || ink < 1 || ink > inks)
            continue;
        if (ink == 1)
            firstField.insert(family, written);
        if (++fields[family] == inks && firstField.contains(family))
            return {firstField.value(family), inks};
    }
    return {};
}

// The largest RGB value of the file, -1 without any.
double largestRGB(const CgatsFile& file)
{
    double largest = -1.0;
    file.forEachPatch(QStringLiteral("RGB_?"), 3, 0, 0, [&largest](int, const double* v) {
        largest = std::max({largest, v[0], v[1], v[2]});
        return true;
    });
    return largest;
}

// The busy box appears when a reading takes longer than this (milliseconds); until then
// the window answers every event but the user's input.
constexpr int kBusyBoxDelay = 400;

// Readings made before a dialog existed, by path, for the next dialog to take over.
QHash<QString, std::shared_ptr<const CgatsFile>>& readAheadFiles()
{
    static hvNeverDestroyed<QHash<QString, std::shared_ptr<const CgatsFile>>> filesStore;
    QHash<QString, std::shared_ptr<const CgatsFile>>& files = *filesStore;
    return files;
}


// The engine writes a chart's device values (and its Lab values) as CGATS text with three
// decimals: the values of a CxF file are put back into that text as the engine read them,
// each in the fewest digits that read back as the same number. A block of the text is
// found by its values: the columns that hold, in every row, the patch's values as the
// engine wrote them. A text whose rows do not answer so is left as it was.
void restoreFullPrecision(QByteArray& text, long patches, long channels,
                          const std::function<bool(long patch, double* values)>& valuesOf, int decimals = 3,
                          double scale = 1.0)
{
    if (patches <= 0 || channels <= 0 || channels > 36)
        return;
    const qsizetype begin = text.indexOf("\nBEGIN_DATA\n");
    const qsizetype end = text.indexOf("\nEND_DATA", begin + 1);
    if (begin < 0 || end < 0)
        return;
    const qsizetype first = begin + qsizetype(sizeof "\nBEGIN_DATA\n") - 1;
    QList<QByteArray> rows = text.mid(first, end + 1 - first).split('\n');
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    if (rows.size() != patches)
        return;
    std::vector<std::array<double, 36>> values(static_cast<size_t>(patches));
    QList<QList<QByteArray>> cells;
    cells.reserve(rows.size());
    for (long p = 0; p < patches; ++p)
    {
        if (!valuesOf(p, values[size_t(p)].data()))
            return;
        cells << rows[p].split('\t');
    }
    const auto written = [decimals](double v) { return QByteArray::number(v, 'f', decimals); };
    // The first column from which every row holds its patch's values as written.
    qsizetype column = -1;
    for (qsizetype c = 0; column < 0 && c + channels <= cells[0].size(); ++c)
    {
        bool all = true;
        for (long p = 0; all && p < patches; ++p)
            for (long k = 0; all && k < channels; ++k)
                all = c + k < cells[p].size() && cells[p][c + k] == written(values[size_t(p)][size_t(k)]);
        if (all)
            column = c;
    }
    if (column < 0)
        return;
    QByteArray data;
    for (long p = 0; p < patches; ++p)
    {
        for (long k = 0; k < channels; ++k)
            cells[p][column + k] =
                QByteArray::number(scale * values[size_t(p)][size_t(k)], 'g', QLocale::FloatingPointShortest);
        data += cells[p].join('\t') + '\n';
    }
    text = text.left(first) + data + text.mid(end + 1);
}

} // namespace

Orvik3Profiling::Orvik3Profiling(QWidget* parent, ResultData* job_, int colorSpace_, Qt::WindowFlags flags)
    : QDialog(parent, flags), colorSpace(colorSpace_), job(job_)
{
    setupUi(this);
    // Names that keep the file-name rule, up to 24 characters.
    lineEdit_2->setValidator(new ProfileNames::Validator(24, this));
    setSizeGripEnabled(false);
    Orvik3Profiling::Init();
    readFiles.insert(std::exchange(readAheadFiles(), {}));
    if (job)
    {
        adoptJob();
        label_3->setText(fileNamesText);
        filePathsText.replace(QLatin1Char(','), QLatin1Char('\n'));
        label_3->setToolTip(filePathsText);
        Orvik3Profiling::setPresetName(presetName);
    }
    checkFiles();
    initPresets(colorSpace);
    Orvik3Profiling::DoLoadPreset(presetName, colorSpace);
    Orvik3Profiling::setProfileName(inputFiles.isEmpty() ? tr("noData") : fileNamesText);
    Orvik3Profiling::InitAfterLoad();
}

Orvik3Profiling::Orvik3Profiling(QWidget* parent, int colorSpace_, Qt::WindowFlags flags)
    : QDialog(parent, flags), colorSpace(colorSpace_)
{
    setupUi(this);
    Orvik3Profiling::Init();
}

Orvik3Profiling::~Orvik3Profiling()
{
    delete dropTarget;
    deleteDataSets();
    // A handle that no job record took is the dialog's own.
    if (!profilerHandedOver && KvFreeKvProfilerRef_f)
        KvFreeKvProfilerRef_f(profiler);
    // The views do not own their scenes.
    delete barScene;
    delete curvesScene;
    delete blackWidthScene;
}

void Orvik3Profiling::Init()
{
    tabWidget->setCurrentIndex(0);
    setStyleSheet(QStringLiteral("* {font-size: 11px;}"));
    pushButton_5->hide();

    expandedHeight = height();
    collapsedHeight = expandedHeight - frame->height();
    setSizeGripEnabled(false);
    graphicsView->scale(1.8, 1.8);

    dropTarget = CreateDropLabelTarget(QString(), widget_6);
    dropTarget->hide();

    // The reasons for refused or doubtful files, readable without hovering. Their area
    // grows with its lines, and the dialog with it, up to a part of the screen; beyond
    // that it scrolls.
    reasonLabel = new QLabel;
    reasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    reasonLabel->setWordWrap(true);
    reasonLabel->setTextFormat(Qt::PlainText);
    reasonLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    reasonLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    reasonArea = new QScrollArea(widgetCont);
    reasonArea->setObjectName(QStringLiteral("reasonArea"));
    reasonArea->setFrameShape(QFrame::NoFrame);
    reasonArea->setWidgetResizable(true);
    reasonArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reasonArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    reasonArea->viewport()->setAutoFillBackground(false);
    reasonArea->setWidget(reasonLabel);
    // (The area paints the label's background; the dialog's own shows through as before.)
    reasonLabel->setAutoFillBackground(false);
    reasonArea->hide();
    vboxLayout->insertWidget(1, reasonArea);

    bool show = false;
    if (QSettings* settings = preferences())
        show = settings->value(QStringLiteral("ShowProfilingOptions"), false).toBool();
    showPresetSettings(show, false);

    switch (colorSpace)
    {
    case 0:
        tabWidget->setTabEnabled(0, true);
        tabWidget->setTabEnabled(1, true);
        break;
    case 1:
        tabWidget->removeTab(0);
        groupBox_2->setEnabled(false);
        groupBox_2->hide();
        break;
    case 2:
        tabWidget->removeTab(0);
        tabWidget->removeTab(1); // with two pages only the first goes
        toolButton->hide();
        showPresetSettings(false, false);
        break;
    default:
        break;
    }

    profiler = KvNewKvProfilerRef_f ? KvNewKvProfilerRef_f() : nullptr;

    connect(dropTarget, &DropLabel::dropFile, this, &Orvik3Profiling::DoSetReferenceFile);
    for (QRadioButton* button : {radioButton, radioButton_4, radioButton_9, radioButton_10, radioButton_11,
                                 radioButton_2, radioButton_3, radioButton_12, radioButton_13})
        connect(button, &QAbstractButton::clicked, this, qOverload<>(&Orvik3Profiling::DoReactToToggle));
    connect(comboBox_2, &QComboBox::currentIndexChanged, this, qOverload<>(&Orvik3Profiling::DoReactToToggle));
    connect(toolButton_5, &QAbstractButton::clicked, this, &Orvik3Profiling::DoOpenSourceProfile);
    connect(comboBox_4, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Profiling::DoReactToToggle));
    connect(comboBox_5, &QComboBox::currentIndexChanged, this, qOverload<int>(&Orvik3Profiling::DoReactToToggle));
    for (QAbstractButton* button : {(QAbstractButton*)radioButton_5, (QAbstractButton*)radioButton_6,
                                    (QAbstractButton*)radioButton_7, (QAbstractButton*)radioButton_8,
                                    (QAbstractButton*)checkBox})
        connect(button, &QAbstractButton::clicked, this, qOverload<>(&Orvik3Profiling::DoReactToToggle));
    connect(toolButton, &QAbstractButton::clicked, this, &Orvik3Profiling::DoHidePresetSettings);
    connect(pushButton, &QAbstractButton::clicked, this, &Orvik3Profiling::DoCreateProfile);
    connect(pushButton_2, &QAbstractButton::clicked, this, &Orvik3Profiling::DoShowSavePresetDlg);
    connect(pushButton_4, &QAbstractButton::clicked, this, &Orvik3Profiling::DoCreateProfileAndRun);
    connect(pushButton_3, &QAbstractButton::clicked, this, &Orvik3Profiling::DoCloseDialog);
    connect(lineEdit_2, &QLineEdit::textChanged, this, &Orvik3Profiling::DoEnableCreateProfileBtn);
    connect(lineEdit_2, &QLineEdit::textChanged, this, &Orvik3Profiling::profileNameTextChanged);
    // The preset list reports its new entry by index; the preset is loaded by its text.
    connect(comboBox, &QComboBox::currentIndexChanged, this,
            [this](int index) { DoLoadPreset(comboBox->itemText(index)); });

    {
        const QSignalBlocker blocker(comboBox_4);
        comboBox_4->clear();
        for (const auto& [id, name] : Vtro_ColorMath::getIlluminantToStringMap())
            if (id != 0)
                comboBox_4->addItem(QString::fromStdWString(name), int(id));
        comboBox_4->insertSeparator(comboBox_4->count());
        comboBox_4->addItem(tr("Custom Illuminant"), 0);
    }

    setDefaultValues();
}

QSettings* Orvik3Profiling::preferences() const
{
    return KvQtApp::mInstance ? KvQtApp::mInstance->GetPreferences() : nullptr;
}

void Orvik3Profiling::adoptJob()
{
    inputFiles = job->files;
    filePathsText = job->files.join(QLatin1Char(','));
    for (QString& f : job->files)
        f.replace(folderPattern(), QString());
    fileNamesText = job->files.join(QLatin1Char(','));
    presetName = job->presetName;
}

DropLabel* Orvik3Profiling::CreateDropLabelTarget(const QString& text, QWidget* widget)
{
    if (widget)
        widget->setFixedSize(24, 24);
    auto* target = new DropLabel(widget);
    target->resize(24, 24);
    target->SetPixmap(QPixmap(QStringLiteral(":/main/Images/zielscheibe-30x30.png"))
                          .scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    target->setToolTip(text);
    return target;
}

QString Orvik3Profiling::getRelativePath(const QString& s)
{
    return QDir(QCoreApplication::applicationDirPath().toLower()).relativeFilePath(s.toLower());
}

void Orvik3Profiling::DoSetReferenceFile(const QStringList& strList)
{
    if (reading)
    {
        dropsWhileReading += strList;
        return;
    }
    for (const QString& path : strList)
        if (!inputFiles.contains(path, Qt::CaseSensitive))
            inputFiles.append(path);
    checkFiles();
}

void Orvik3Profiling::cancelReading()
{
    if (reading)
        readingCancelled = true;
}

namespace {

// The text of a file's bytes that may be UTF-16 (with its byte-order mark, or known by
// the zero byte beside each of its first characters); UTF-8 or Latin-1 text otherwise.
// utf16 tells which.
QString xmlText(const QByteArray& bytes, bool* utf16 = nullptr)
{
    const bool le = bytes.startsWith("\xFF\xFE") || (bytes.size() >= 4 && bytes[0] != 0 && bytes[1] == 0);
    const bool be = !le && (bytes.startsWith("\xFE\xFF") || (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] != 0));
    if (utf16)
        *utf16 = le || be;
    if (!le && !be)
    {
        QString text = QString::fromUtf8(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QString text(bytes.size() / 2, Qt::Uninitialized);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(le ? char16_t(b[2 * i] | b[2 * i + 1] << 8) : char16_t(b[2 * i] << 8 | b[2 * i + 1]));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The beginning of a plain file (its first 4 KiB) as XML text, trimmed; empty for a file
// that is not plain or cannot be opened. Only a plain file is looked into.
QString xmlHead(const QString& path)
{
    if (!isPlainFile(path))
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return xmlText(file.read(4096)).trimmed();
}

// One spectrum of a CxF object: its colour entry (by Id), its grid and its values.
struct CxfSpectrum
{
    QString entry;
    double start = 380.0;
    double increment = 10.0;
    std::vector<double> values;
};

// A start or increment attribute as a number; empty when absent or no number.
std::optional<double> wavelengthAttribute(const QXmlStreamAttributes& attributes,
                                          QLatin1String name)
{
    bool ok = false;
    const double v = attributes.value(name).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The spectra of the first object of a CxF document that carries more than one, and that
// object's place among the objects (from 0); -1 when no object does. Each spectrum stands
// where the engine puts it: at its own StartWL and Increment, else at those of its colour
// entry's WavelengthRange (which may follow the objects), else from 380 nm in 10 nm steps.
long objectWithSeveralSpectra(QIODevice& document, std::vector<CxfSpectrum>& spectra)
{
    struct Stated
    {
        std::optional<double> start, increment;
    };
    QXmlStreamReader reader(&document);
    long object = -1;
    long found = -1;
    bool inObject = false;
    std::vector<CxfSpectrum> current;
    std::vector<Stated> currentStated, foundStated;
    QHash<QString, Stated> ranges;
    QString entry; // the colour entry being read, while in one
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
        {
            const QStringView name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == u"ColorSpecification")
                entry = attributes.value(QLatin1String("Id")).toString();
            else if (name == u"WavelengthRange" && !entry.isNull() && !ranges.contains(entry))
                ranges.insert(entry, {wavelengthAttribute(attributes, QLatin1String("StartWL")),
                                      wavelengthAttribute(attributes, QLatin1String("Increment"))});
            else if (name == u"Object")
            {
                ++object;
                inObject = found < 0;
                current.clear();
                currentStated.clear();
            }
            else if (inObject && name.endsWith(u"Spectrum"))
            {
                CxfSpectrum spectrum;
                spectrum.entry = attributes.value(QLatin1String("ColorSpecification")).toString();
                currentStated.push_back(
                    {wavelengthAttribute(attributes, QLatin1String("StartWL")),
                     wavelengthAttribute(attributes, QLatin1String("Increment"))});
                const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
                for (const QString& v : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    spectrum.values.push_back(v.toDouble());
                current.push_back(std::move(spectrum));
            }
        }
        else if (token == QXmlStreamReader::EndElement)
        {
            if (reader.name() == u"ColorSpecification")
                entry = QString();
            else if (reader.name() == u"Object" && inObject)
            {
                inObject = false;
                if (current.size() > 1)
                {
                    found = object;
                    spectra = std::move(current);
                    foundStated = std::move(currentStated);
                }
            }
        }
    }
    for (size_t s = 0; s < spectra.size(); ++s)
    {
        const Stated range = ranges.value(spectra[s].entry);
        spectra[s].start = foundStated[s].start.value_or(range.start.value_or(380.0));
        const double increment = foundStated[s].increment.value_or(range.increment.value_or(10.0));
        if (increment > 0.0) spectra[s].increment = increment;
    }
    return found;
}

// Which of several spectra is the one read: the one nearest to the values read (on 380 to
// 730 nm in 10 nm steps) at the wavelengths where it has a sample.
qsizetype spectrumRead(const std::vector<CxfSpectrum>& spectra, const double* read)
{
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (size_t s = 0; s < spectra.size(); ++s)
    {
        double sum = 0.0;
        int compared = 0;
        for (size_t i = 0; i < spectra[s].values.size(); ++i)
        {
            const double nm = spectra[s].start + spectra[s].increment * double(i);
            const double step = (nm - 380.0) / 10.0;
            if (step < 0.0 || step > 35.0 || step != std::floor(step))
                continue;
            sum += std::abs(spectra[s].values[i] - read[size_t(step)]);
            ++compared;
        }
        if (compared > 0 && sum / compared < bestDistance)
        {
            bestDistance = sum / compared;
            best = qsizetype(s);
        }
    }
    return best;
}

// Reflectances lie below 1 (a brightened paper a little above): a CxF document whose
// reflectance spectra hold a value above 2 gives them in percent, which the engine does not
// read. Its spectra are then divided by 100 in the text, and true is returned.
bool spectraFromPercent(QString& text)
{
    static const hvNeverDestroyed<QRegularExpression> spectrumStore(
        QStringLiteral("(<(?:[A-Za-z_][\\w.-]*:)?ReflectanceSpectrum(?:\\s[^>]*)?>)([^<]*)(<)"));
    const QRegularExpression& spectrum = *spectrumStore;
    static const hvNeverDestroyed<QRegularExpression> blanksStore(QStringLiteral("\\s+"));
    const QRegularExpression& blanks = *blanksStore;
    std::vector<QRegularExpressionMatch> spectra;
    bool percent = false;
    for (auto it = spectrum.globalMatch(text); it.hasNext();)
    {
        QRegularExpressionMatch m = it.next();
        if (m.capturedView(1).endsWith(QLatin1String("/>")))
            continue;
        for (const QStringView word : m.capturedView(2).split(blanks, Qt::SkipEmptyParts))
        {
            bool ok = false;
            const double v = word.toDouble(&ok);
            percent = percent || (ok && v > 2.0);
        }
        spectra.push_back(std::move(m));
    }
    if (!percent)
        return false;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (const QRegularExpressionMatch& m : spectra)
    {
        out += QStringView(text).sliced(done, m.capturedStart(2) - done);
        QStringList values;
        for (const QStringView word : m.capturedView(2).split(blanks, Qt::SkipEmptyParts))
        {
            bool ok = false;
            const double v = word.toDouble(&ok);
            values << (ok ? QString::number(v / 100.0, 'g', QLocale::FloatingPointShortest) : word.toString());
        }
        out += values.join(QLatin1Char(' '));
        done = m.capturedEnd(2);
    }
    out += QStringView(text).sliced(done);
    text = out;
    return true;
}

// CGATS data in XML with spectra in percent: the same reading as for CGATS text. The
// file's fields and rows are handed to the text's reader as CGATS text, which decides the
// scale (spectralScale: no SPECTRAL_NORM and a value above 2 are percentages); when it
// reads percentages, the spectral cells of the XML text are divided by 100 for the
// engine, and true is returned.
bool cgatsXmlSpectraFromPercent(QString& text)
{
    static const hvNeverDestroyed<QRegularExpression> fieldStore(QStringLiteral(
        "<(?:[A-Za-z_][\\w.-]*:)?field_info\\s[^>]*?\\bname\\s*=\\s*([\"'])([^\"'<>]*)\\1"));
    static const hvNeverDestroyed<QRegularExpression> normStore(
        QStringLiteral(
            "<(?:[A-Za-z_][\\w.-]*:)?keyword\\s[^>]*?\\bname\\s*=\\s*([\"'])SPECTRAL_NORM\\1[^>]*?"
            "\\bvalue\\s*=\\s*([\"'])([^\"'<>]*)\\2"),
        QRegularExpression::CaseInsensitiveOption);
    static const hvNeverDestroyed<QRegularExpression> rowStore(
        QStringLiteral(
            "<(?:[A-Za-z_][\\w.-]*:)?tr(?:\\s[^>]*)?>(.*?)</(?:[A-Za-z_][\\w.-]*:)?tr\\s*>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const hvNeverDestroyed<QRegularExpression> cellStore(
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?td(?:\\s[^>]*)?(?:/>|>([^<]*)<)"));
    QStringList fields;
    for (auto it = fieldStore->globalMatch(text); it.hasNext();)
        fields << it.next().captured(2).trimmed();
    if (fields.isEmpty()) return false;
    // The rows, each as the positions of its cells' values in the text.
    struct Cell
    {
        qsizetype start = 0, length = 0;
    };
    std::vector<std::vector<Cell>> rows;
    QByteArray cgats = "CGATS.17\n";
    if (const QRegularExpressionMatch norm = normStore->match(text); norm.hasMatch())
        cgats += "SPECTRAL_NORM \"" + norm.captured(3).toUtf8().replace('"', ' ') + "\"\n";
    cgats += "NUMBER_OF_FIELDS " + QByteArray::number(fields.size()) + "\nBEGIN_DATA_FORMAT\n";
    for (const QString& f : std::as_const(fields))
        cgats += QString(f)
                     .replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"))
                     .toUtf8() +
                 ' ';
    QByteArray data;
    for (auto it = rowStore->globalMatch(text); it.hasNext();)
    {
        const QRegularExpressionMatch row = it.next();
        std::vector<Cell> cells;
        for (auto c = cellStore->globalMatch(text, row.capturedStart(1)); c.hasNext();)
        {
            const QRegularExpressionMatch cell = c.next();
            if (cell.capturedEnd(0) > row.capturedEnd(1) + 1) break;
            cells.push_back({cell.capturedStart(1), cell.capturedLength(1)});
            // A number as it stands; a text (a name, an empty cell) in quotation marks.
            const QByteArray value = cell.captured(1).trimmed().toUtf8().replace('"', ' ');
            const bool word = value.isEmpty() || value.contains(' ') || value.contains('\t');
            data += (word ? '"' + value + '"' : value) + ' ';
        }
        data += '\n';
        rows.push_back(std::move(cells));
    }
    cgats += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + QByteArray::number(qsizetype(rows.size())) +
             "\nBEGIN_DATA\n" + data + "END_DATA\n";
    const std::shared_ptr<const CgatsFile> file = CgatsFile::fromBytes(std::move(cgats));
    bool byRange = false;
    unsigned first = 0, last = 0, step = 0;
    QString pattern;
    if (!file || (file->spectralScale(&byRange), !byRange) ||
        !file->spectralLayout(first, last, step, pattern))
        return false;
    // The spectral fields are those the text's reader reads as the spectrum.
    std::vector<bool> spectral(size_t(fields.size()), false);
    const QString upper = pattern.toUpper();
    for (qsizetype i = 0; i < file->fieldNames().size() && i < fields.size(); ++i)
        spectral[size_t(i)] = colorIO::wildcardMatch(upper, file->fieldNames()[i].toUpper());
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (const std::vector<Cell>& cells : rows)
        for (size_t c = 0; c < cells.size() && c < spectral.size(); ++c)
        {
            if (!spectral[c] || cells[c].start < 0) continue;
            const QStringView word =
                QStringView(text).sliced(cells[c].start, cells[c].length).trimmed();
            bool ok = false;
            const double v = word.toDouble(&ok);
            if (!ok) continue;
            out += QStringView(text).sliced(done, cells[c].start - done);
            out += QString::number(v / 100.0, 'g', QLocale::FloatingPointShortest);
            done = cells[c].start + cells[c].length;
        }
    out += QStringView(text).sliced(done);
    text = out;
    return true;
}

// The engine reads a CxF document from its first measurement condition (the colour
// entries in their order). A document whose first measured colour entry holds no spectra
// while a later one does (spectra beside a Lab of another viewing light, say) is meant to
// be read from its spectra, as the engine takes spectra before Lab within one condition:
// the colour entries of the spectra are moved to the front of the text. False when the
// text stays as it was. `conditions`: the measured colour entries in the order read, each
// as its light and observer ("D50, 2 degree"), or its Id when it states none.
// Of several colour entries of spectra, the one read is that of M1 when one is; entries of
// two or more other measurement conditions, none of them M1, are read from none: `problem`
// then says so. Entries that state no condition (or one) are read in the order a patch
// gives them. `labels`: each entry of spectra by its measurement condition ("M0"), or by
// its Id when it states none.
bool spectraFirst(QString& text, QStringList* conditions = nullptr,
                  QHash<QString, QString>* labels = nullptr, QString* problem = nullptr)
{
    QXmlStreamReader reader(text);
    // Prefixes are compared away: a document may use one it never declares.
    reader.setNamespaceProcessing(false);
    const auto local = [&reader] {
        const QStringView name = reader.qualifiedName();
        const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
        return colon < 0 ? name : name.sliced(colon + 1);
    };
    struct Entry
    {
        QString id;
        qsizetype begin = 0, end = -1;
        QString illuminant, observer;
        QString condition; // "M0" ... "M3" of its DeviceIllumination, empty when it states none
    };
    std::vector<Entry> entries;
    QSet<QString> spectral, measured;
    // The entries of spectra in the order the first patch of several gives them.
    QStringList patchOrder;
    QStringList inPatch;
    qsizetype collectionStart = -1;
    int entryDepth = -1; // depth inside the colour entry being read, -1 outside one
    bool inColorValues = false;
    while (!reader.atEnd())
    {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
        {
            const QStringView name = local();
            // The light and observer of a colour entry (their end tags are read with them).
            if (entryDepth >= 0 && (name == u"Illuminant" || name == u"Observer"))
                (name == u"Illuminant" ? entries.back().illuminant : entries.back().observer) =
                    reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            else if (entryDepth >= 0 && name == u"DeviceIllumination")
            {
                // "M2_UVExcluded": the condition is its first two letters.
                const QString light =
                    reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toUpper();
                if (light.size() >= 2 && light[0] == QLatin1Char('M') &&
                    light[1] >= QLatin1Char('0') && light[1] <= QLatin1Char('3') &&
                    (light.size() == 2 || !light[2].isLetterOrNumber()))
                    entries.back().condition = light.left(2);
            }
            else if (entryDepth >= 0)
                ++entryDepth;
            else if (name == u"ColorSpecificationCollection")
                collectionStart = reader.characterOffset();
            else if (name == u"ColorSpecification" && collectionStart >= 0)
            {
                // The reader's offset stands after the start tag (and text before it may
                // have taken its "<"): the tag begins at the last "<" before its end.
                const qsizetype begin = text.lastIndexOf(QLatin1Char('<'), reader.characterOffset() - 1);
                entries.push_back({.id = reader.attributes().value(QLatin1String("Id")).toString(),
                                   .begin = begin});
                entryDepth = 0;
            }
            else if (name == u"ColorValues")
            {
                inColorValues = true;
                inPatch.clear();
            }
            else if (inColorValues)
            {
                const QString entry = reader.attributes().value(QLatin1String("ColorSpecification")).toString();
                measured.insert(entry);
                if (name.startsWith(u"Reflectance") && name.endsWith(u"Spectrum"))
                {
                    spectral.insert(entry);
                    if (!inPatch.contains(entry)) inPatch.append(entry);
                }
                reader.skipCurrentElement();
            }
        }
        else if (token == QXmlStreamReader::EndElement)
        {
            if (entryDepth > 0)
                --entryDepth;
            else if (entryDepth == 0)
            {
                entries.back().end = reader.characterOffset();
                entryDepth = -1;
            }
            else if (local() == u"ColorValues")
            {
                inColorValues = false;
                if (patchOrder.size() < 2 && inPatch.size() > patchOrder.size())
                    patchOrder = inPatch;
            }
        }
    }
    if (reader.hasError() || collectionStart < 0)
        return false;
    const auto firstMeasured = std::find_if(entries.cbegin(), entries.cend(),
                                            [&](const Entry& e) { return measured.contains(e.id); });
    auto firstSpectral = std::find_if(entries.cbegin(), entries.cend(),
                                      [&](const Entry& e) { return spectral.contains(e.id); });
    // The measurement conditions of the entries of spectra; two entries of one condition
    // are told apart by their Ids ("M0 (CS1)").
    QStringList spectralConditions;
    QHash<QString, int> entriesOfCondition;
    for (const Entry& e : entries)
        if (spectral.contains(e.id) && !e.condition.isEmpty()) ++entriesOfCondition[e.condition];
    for (const Entry& e : entries)
    {
        if (!spectral.contains(e.id)) continue;
        if (labels)
            labels->insert(e.id, e.condition.isEmpty() ? e.id
                                 : entriesOfCondition.value(e.condition) > 1
                                     ? e.condition + QStringLiteral(" (") + e.id + QLatin1Char(')')
                                     : e.condition);
        if (!e.condition.isEmpty() && !spectralConditions.contains(e.condition))
            spectralConditions.append(e.condition);
    }
    // Without spectra, the colour entries (Lab, XYZ) follow the same rule: M1 when among
    // them, none of two or more other conditions.
    if (firstSpectral == entries.cend())
    {
        QStringList colourConditions;
        for (const Entry& e : entries)
            if (measured.contains(e.id) && !e.condition.isEmpty() &&
                !colourConditions.contains(e.condition))
                colourConditions.append(e.condition);
        if (colourConditions.contains(QStringLiteral("M1")))
            firstSpectral = std::find_if(entries.cbegin(), entries.cend(),
                                         [&](const Entry& e) {
                                             return measured.contains(e.id) &&
                                                    e.condition == QLatin1String("M1");
                                         });
        else if (colourConditions.size() > 1)
        {
            colourConditions.sort();
            if (problem)
                *problem =
                    QCoreApplication::translate(
                        "CgatsFile",
                        "Lab or XYZ values of several measurement conditions (%1), none of them "
                        "M1; a CxF "
                        "file names none to read: keep only the colour entry of the one meant")
                        .arg(colourConditions.join(QStringLiteral(", ")));
        }
    }
    else if (spectralConditions.contains(QStringLiteral("M1")))
        firstSpectral =
            std::find_if(entries.cbegin(), entries.cend(),
                         [&](const Entry& e)
                         { return spectral.contains(e.id) && e.condition == QLatin1String("M1"); });
    else if (spectralConditions.size() > 1)
    {
        spectralConditions.sort();
        if (problem)
            *problem = QCoreApplication::translate(
                           "CgatsFile",
                           "spectra of several measurement conditions (%1), none of them M1; a CxF "
                           "file names none to read: keep only the colour entry of the one meant")
                           .arg(spectralConditions.join(QStringLiteral(", ")));
    }
    else if (!patchOrder.isEmpty())
        firstSpectral = std::find_if(entries.cbegin(), entries.cend(),
                                     [&](const Entry& e) { return e.id == patchOrder.first(); });
    const bool moves = firstMeasured != entries.cend() && firstSpectral != entries.cend() &&
                       firstMeasured->id != firstSpectral->id;
    if (conditions)
    {
        conditions->clear();
        const auto describe = [](const Entry& e)
        {
            if (e.illuminant.isEmpty() && e.observer.isEmpty())
                return e.id;
            // "10_Degree", "2 deg": the number is the observer.
            QString degrees;
            for (QChar c : e.observer)
            {
                if (!c.isDigit())
                    break;
                degrees += c;
            }
            return QCoreApplication::translate("CgatsFile", "%1, %2 degree")
                .arg(e.illuminant.isEmpty() ? QStringLiteral("D50") : e.illuminant,
                     degrees.isEmpty() ? QStringLiteral("2") : degrees);
        };
        if (moves)
            conditions->append(describe(*firstSpectral));
        for (const Entry& e : entries)
            if (measured.contains(e.id) && !(moves && e.id == firstSpectral->id))
                conditions->append(describe(e));
        conditions->removeDuplicates();
    }
    if (!moves)
        return false;
    const QString id = firstSpectral->id;
    QString moved, rest = text.left(collectionStart);
    qsizetype at = collectionStart;
    for (const Entry& e : entries)
    {
        if (e.id != id || e.end < 0)
            continue;
        rest += QStringView(text).sliced(at, e.begin - at);
        moved += QStringView(text).sliced(e.begin, e.end - e.begin);
        at = e.end;
    }
    rest += QStringView(text).sliced(at);
    rest.insert(collectionStart, moved);
    text = rest;
    return true;
}

} // namespace

bool Orvik3Profiling::isCxfFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".cxf"), Qt::CaseInsensitive))
        return true;
    // A CxF document under another name (".xml", say) is known by its beginning: XML
    // whose first element is CxF, under any namespace prefix.
    const QString head = xmlHead(path);
    static const hvNeverDestroyed<QRegularExpression> rootStore(QStringLiteral("^(<\\?[^>]*\\?>\\s*)?(<!--.*?-->\\s*)*<([A-Za-z_][\\w.-]*:)?CxF[\\s>/]"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression& root = *rootStore;
    return root.match(head).hasMatch();
}

bool Orvik3Profiling::isCgatsXmlFile(const QString& path)
{
    // CGATS data in XML (as ISO 28178 writes it) is known by its beginning: XML whose first
    // element is no CxF and holds a preamble or data section named after it (or after
    // cgats17 or iso28178, which the engine's reader also takes).
    const QString head = xmlHead(path);
    static const hvNeverDestroyed<QRegularExpression> rootStore(
        QStringLiteral("^(<\\?[^>]*\\?>\\s*)?(<!--.*?-->\\s*)*<(?:[A-Za-z_][\\w.-]*:)?([A-Za-z_][\\w.-]*)[\\s>/]"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch root = rootStore->match(head);
    if (!root.hasMatch() || root.captured(3) == QLatin1String("CxF"))
        return false;
    const QString section =
        QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?(?:%1|cgats17|iso28178)\\.(?:preamble|data_section)[\\s>/]")
            .arg(QRegularExpression::escape(root.captured(3)));
    return QRegularExpression(section).match(head, root.capturedEnd()).hasMatch();
}

QByteArray Orvik3Profiling::cxfAsCgats(const QString& path, QString* setNote,
                                       QStringList* otherConditions, QString* refusal,
                                       QString* conditionProblem, QString* leftOut)
{
    // The engine's CxF reader, through its measurement-correction session: the file's
    // patches (device values and measurements as the engine reads them) are written back
    // as CGATS text, which every question of the dialog then reads.
    if (!appLibrary || !KvNewFileSpecRef_f || !KvName2FileSpec_f || !KvFreeFileSpecRef_f)
        return QByteArray();
    using NewRef = decltype(&::KvNewKvCorrectionRef);
    using FreeRef = decltype(&::KvFreeKvCorrectionRef);
    using ReadData = decltype(&::KvCorrectionReadData);
    using WriteToMemory = decltype(&::KvCorrectionWriteToMemory);
    using FreeMemory = decltype(&::KvFreeMemory);
    const auto newRef = reinterpret_cast<NewRef>(appLibrary->resolve("KvNewKvCorrectionRef"));
    const auto freeRef = reinterpret_cast<FreeRef>(appLibrary->resolve("KvFreeKvCorrectionRef"));
    const auto readData = reinterpret_cast<ReadData>(appLibrary->resolve("KvCorrectionReadData"));
    const auto toMemory = reinterpret_cast<WriteToMemory>(appLibrary->resolve("KvCorrectionWriteToMemory"));
    const auto freeMemory = reinterpret_cast<FreeMemory>(appLibrary->resolve("KvFreeMemory"));
    if (!newRef || !freeRef || !readData || !toMemory || !freeMemory)
        return QByteArray();
    // The engine reads CxF documents in UTF-8: one in UTF-16 is handed over as a UTF-8 copy
    // of its text (the copy's declaration saying so), and so is one whose spectra are moved
    // to the front (spectraFirst); the copy goes when the reading ends.
    QString enginePath = path;
    // Spectra in percent are handed over as fractions, and given back in percent: the
    // text's reader then reads them as percentages, and says so, as for any other file.
    bool percent = false;
    // The entries of spectra by their measurement conditions, for the note.
    QHash<QString, QString> labels;
    // The document's objects, to tell the engine's note of objects left out by this reading
    // from one an earlier reading of this thread left; -1 when not counted.
    qsizetype objects = -1;
    QTemporaryFile copy(QDir::tempPath() + (isCxfFile(path) ? QStringLiteral("/orvik-cxf-XXXXXX.cxf")
                                                            : QStringLiteral("/orvik-xml-XXXXXX.xml")));
    {
        QFile in(path);
        bool utf16 = false;
        QString text;
        QStringList conditions;
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
        {
            bytes = in.read(colorIO::maxFileBytes);
            text = xmlText(bytes, &utf16);
            static const hvNeverDestroyed<QRegularExpression> objectStore(
                QStringLiteral("<(?:[A-Za-z_][\\w.-]*:)?Object[\\s>/]"));
            objects = text.count(*objectStore);
        }
        // The copy is UTF-8: a document declared in Latin-1 is read as such and its copy
        // declared UTF-8; one declared in another 8-bit encoding keeps its order.
        static const hvNeverDestroyed<QRegularExpression> declaredStore(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*([\"'])([^\"']*)\\1"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression& declared = *declaredStore;
        const QString named = declared.match(text.left(200)).captured(2);
        const bool latin1 = !utf16 && QStringList{"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "LATIN1", "LATIN-1"}
                                          .contains(named, Qt::CaseInsensitive);
        if (latin1)
            text = QString::fromLatin1(bytes);
        const bool utf8 = utf16 || latin1 || named.isEmpty() ||
                          named.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0 ||
                          named.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
        const bool reordered = utf8 && spectraFirst(text, &conditions, &labels, conditionProblem);
        // The engine reads the first measured colour entry: the others are not read.
        if (otherConditions)
            *otherConditions = conditions.mid(1);
        percent =
            utf8 && (isCxfFile(path) ? spectraFromPercent(text) : cgatsXmlSpectraFromPercent(text));
        if (utf16 || reordered || percent)
        {
            static const hvNeverDestroyed<QRegularExpression> encodingStore(QStringLiteral("encoding\\s*=\\s*([\"'])UTF-?16[^\"']*\\1"),
                                                     QRegularExpression::CaseInsensitiveOption);
            const QRegularExpression& encoding = *encodingStore;
            text.replace(encoding, QStringLiteral("encoding=\"UTF-8\""));
            if (latin1)
            {
                const QRegularExpressionMatch m = declared.match(text.left(200));
                text.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("UTF-8"));
            }
            if (!copy.open() || copy.write(text.toUtf8()) < 0 || !copy.flush())
                return QByteArray();
            enginePath = copy.fileName();
        }
    }
    QByteArray text;
    void* session = newRef();
    KvFileSpec* fileRef = KvNewFileSpecRef_f();
    if (session && fileRef)
    {
        KvName2FileSpec_f(fileRef, QFile::encodeName(enginePath).constData());
        // A warning of objects left out, as this thread's record holds it before the reading
        // and after: one that was there before may be an earlier reading's.
        const QString leftOutBefore = leftOut ? threadEngineMessage(76) : QString();
        const long read = readData(session, fileRef);
        const QString leftOutAfter = leftOut && read == 0 ? threadEngineMessage(76) : QString();
        if (cxfReadHook)
            cxfReadHook(path);
        // What kept the engine from reading the file, in its words, under the file's own name:
        // the words this thread's call left (engineErrorMessage), not those another reading
        // or job may have left since.
        if (read != 0 && refusal)
            *refusal = engineErrorMessage(read).replace(QFileInfo(enginePath).fileName(), QFileInfo(path).fileName());
        // What the engine's reader read: the short name of the measurement condition and
        // the Ids of its colour entries (one a line), and the document's objects. Without
        // the engine's answer the objects are those counted in the text, and the entry read
        // is told from the values read.
        QString readCondition;
        QStringList readEntries;
        if (read == 0 && KvCorrectionGetCxFReading_f)
        {
            std::array<char, 8192> answer{};
            long engineObjects = 0;
            if (KvCorrectionGetCxFReading_f(session, answer.data(), int(answer.size()),
                                            &engineObjects) == 0 &&
                answer[0] != '\0')
            {
                readEntries = QString::fromUtf8(answer.data()).split(QLatin1Char('\n'));
                readCondition = readEntries.takeFirst();
                objects = engineObjects;
            }
        }
        if (read == 0)
        {
            long length = 0;
            if (void* block = toMemory(session, &length))
            {
                if (length > 0 && length <= colorIO::maxFileBytes * 4)
                    text = QByteArray(static_cast<const char*>(block), qsizetype(length));
                freeMemory(block);
            }
            // The text holds the device values with the three decimals of the engine's
            // CGATS writer; the dialog gets them as the file gives them.
            using DataInfo = decltype(&::KvCorrectionGetDataInfo);
            using DataSample = decltype(&::KvCorrectionGetDataSample);
            const auto dataInfo = reinterpret_cast<DataInfo>(appLibrary->resolve("KvCorrectionGetDataInfo"));
            const auto dataSample = reinterpret_cast<DataSample>(appLibrary->resolve("KvCorrectionGetDataSample"));
            long patches = 0, deviceChannels = 0, measuredChannels = 0, deviceType = 0, measuredType = 0;
            if (!text.isEmpty() && dataInfo && dataSample
                && dataInfo(session, &patches, &deviceChannels, &measuredChannels, &deviceType, &measuredType) == 0)
            {
                restoreFullPrecision(text, patches, deviceChannels, [&](long patch, double* values) {
                    return dataSample(session, patch, 36, 0, values, nullptr) == 0;
                });
                if (measuredType == long('Lab '))
                    restoreFullPrecision(text, patches, measuredChannels, [&](long patch, double* values) {
                        return dataSample(session, patch, 0, 36, nullptr, values) == 0;
                    });
                else if (percent && measuredType == long('refl'))
                    restoreFullPrecision(
                        text, patches, measuredChannels,
                        [&](long patch, double* values) { return dataSample(session, patch, 0, 36, nullptr, values) == 0; },
                        5, 100.0);
                // Patches of several spectra (one for each measurement condition): the
                // user is told which were read.
                QFile document(enginePath);
                std::vector<CxfSpectrum> spectra;
                const long object = setNote && measuredChannels == 36 && document.open(QIODevice::ReadOnly)
                                        ? objectWithSeveralSpectra(document, spectra)
                                        : -1;
                std::array<double, 36> read{};
                if (object >= 0 && (!readCondition.isEmpty() ||
                                    (object < patches && dataSample(session, object, 0, 36, nullptr,
                                                                    read.data()) == 0)))
                {
                    // The spectrum of the colour entry the engine read, where it says which;
                    // else the one nearest to the values read.
                    qsizetype taken = -1;
                    for (qsizetype s = 0; s < qsizetype(spectra.size()) && taken < 0; ++s)
                        if (readEntries.contains(spectra[size_t(s)].entry)) taken = s;
                    if (readCondition.isEmpty()) taken = spectrumRead(spectra, read.data());
                    const auto label = [&labels](const CxfSpectrum& s)
                    { return labels.value(s.entry, s.entry); };
                    QStringList others;
                    for (qsizetype s = 0; s < qsizetype(spectra.size()); ++s)
                        if (s != taken && !others.contains(label(spectra[size_t(s)])))
                            others << label(spectra[size_t(s)]);
                    if (taken >= 0)
                        *setNote = tr("%1 read; also %2")
                                       .arg(label(spectra[size_t(taken)]),
                                            others.join(QStringLiteral(", ")));
                }
            }
            // The objects the engine left out of the chart (it reads a patch as a
            // measurement with its device value), in its words after the count: "CxF: 150
            // objects left out of the chart, a patch being ...: object "151" has no
            // measurement; ...". A warning the record held before is this reading's only
            // when the document's objects are those read and those left out.
            static const hvNeverDestroyed<QRegularExpression> leftOutStore(
                QStringLiteral("^CxF: (\\d+) objects? left out of the charts?, [^:]*: (.*)$"),
                QRegularExpression::DotMatchesEverythingOption);
            const QRegularExpressionMatch words = leftOutStore->match(leftOutAfter);
            long count = words.hasMatch() ? words.captured(1).toLong() : 0;
            QString named = words.captured(2);
            const bool fresh = leftOutAfter != leftOutBefore;
            // The engine counts (and names) what the chart of every measurement condition
            // left out, the chart read here first: of this chart's objects, those it did not
            // read are left out, and an object that another condition's chart takes is none
            // of its losses. Only the first condition's names stay.
            if (fresh && objects >= patches && count > objects - patches)
            {
                if (const qsizetype other = named.indexOf(QStringLiteral("; condition \""));
                    other >= 0)
                    named = named.left(other);
                count = long(objects - patches);
                // "; ..." says that objects go unnamed: of this chart's count, not the
                // engine's total.
                const bool allNamed = named.count(QStringLiteral("object \"")) >= count;
                if (allNamed && named.endsWith(QStringLiteral("; ...")))
                    named.chop(5);
                else if (!allNamed && !named.endsWith(QStringLiteral("; ...")))
                    named += QStringLiteral("; ...");
            }
            if (count > 0 && (fresh || objects == patches + count))
                *leftOut = tr("%1 left out, %2 read: %3").arg(count).arg(patches).arg(named);
        }
    }
    if (fileRef)
        KvFreeFileSpecRef_f(fileRef);
    if (session)
        freeRef(session);
    return text;
}

void (*Orvik3Profiling::cxfReadHook)(const QString& path) = nullptr;

std::shared_ptr<const CgatsFile> Orvik3Profiling::readChart(const QString& path, const std::atomic<bool>* cancel)
{
    if (!isCxfFile(path) && !isCgatsXmlFile(path))
        return CgatsFile::read(path, colorIO::maxFileBytes, cancel);
    const QFileInfo info(path);
    // What is no regular file, or too large, is answered as for any other file.
    if (!info.isFile() || info.size() > colorIO::maxFileBytes)
        return CgatsFile::read(path, colorIO::maxFileBytes, cancel);
    ++CgatsFile::filesRead;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++CgatsFile::filesReadOnMainThread;
    QString setNote;
    QStringList otherConditions;
    QString refusal;
    QString conditionProblem;
    QString leftOut;
    QByteArray text =
        cxfAsCgats(path, &setNote, &otherConditions, &refusal, &conditionProblem, &leftOut);
    return CgatsFile::fromBytes(std::move(text), cancel, setNote, otherConditions, refusal,
                                conditionProblem, leftOut);
}

const CgatsFile& Orvik3Profiling::measurementFile(const QString& path)
{
    std::shared_ptr<const CgatsFile>& file = readFiles[path];
    if (!file)
        file = readChart(path);
    return *file;
}

bool Orvik3Profiling::readMeasurementFiles(const QStringList& paths)
{
    QStringList missing;
    for (const QString& path : paths)
        if (!readFiles.contains(path) && !missing.contains(path)) missing << path;
    if (missing.isEmpty())
        return true;
    // The worker reads, whatever the files' size: even a chart of a hundred patches costs
    // its parsing, and the window's thread answers events meanwhile (runOnWorker).
    std::vector<std::shared_ptr<const CgatsFile>> results(size_t(missing.size()));
    readingCancelled = false;
    runOnWorker(
        [&results, &missing, this] {
            for (qsizetype i = 0; i < missing.size() && !readingCancelled; ++i)
                results[size_t(i)] = readChart(missing[i], &readingCancelled);
        },
        tr("Reading the measurement files ..."), true);

    // A cancel that came before the reading's end is honoured whatever the worker managed.
    const bool cancelled = readingCancelled;
    for (qsizetype i = 0; i < missing.size(); ++i)
    {
        std::shared_ptr<const CgatsFile> file = results[size_t(i)];
        if (cancelled || !file)
            file = CgatsFile::cancelledReading();
        readFiles.insert(missing[i], file);
    }
    return !cancelled;
}

std::shared_ptr<const CgatsFile> Orvik3Profiling::readAhead(const QString& path)
{
    std::shared_ptr<const CgatsFile>& kept = readAheadFiles()[path];
    if (kept)
        return kept;
    std::shared_ptr<const CgatsFile> file;
    QEventLoop loop;
    QThread* worker = QThread::create([&file, &path] { file = readChart(path); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    delete worker;
    kept = file ? file : CgatsFile::cancelledReading();
    return kept;
}

void Orvik3Profiling::runOnWorker(const std::function<void()>& work, const QString& busyText, bool cancellable)
{
    // This thread waits in an event loop of its own, so the window is painted and its
    // timers run. User input waits until the busy box shows, which is modal.
    std::exception_ptr failure;
    reading = true;
    const BusyCursor busy;
    QEventLoop loop;
    QThread* worker = QThread::create([&work, &failure] {
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer delay;
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(kBusyBoxDelay);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker->isFinished())
    {
        const std::unique_ptr<QProgressDialog> box(newBusyBox(busyText, cancellable));
        box->show();
        while (!worker->isFinished())
            loop.exec();
    }
    worker->wait();
    delete worker;
    reading = false;
    if (std::exchange(deleteWhenDone, false))
        deleteLater();
    else if (std::exchange(closeWhenDone, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void Orvik3Profiling::closeEvent(QCloseEvent* event)
{
    if (reading)
    {
        closeWhenDone = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool Orvik3Profiling::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete && reading)
    {
        deleteWhenDone = true;
        return true;
    }
    return QDialog::event(event);
}

bool Orvik3Profiling::heavyFiles(const QStringList& paths)
{
    if (paths.size() > backgroundReadFiles) return true;
    qint64 bytes = 0;
    for (const QString& path : paths)
    {
        if (isCxfFile(path) || isCgatsXmlFile(path))
            return true;
        const QFileInfo info(path);
        if (info.isFile())
            bytes += std::min(info.size(), colorIO::maxFileBytes + 1);
    }
    if (bytes > backgroundReadBytes) return true;
    // Few bytes may still hold many values (thousands of columns): the values of the files,
    // counted in one look at their bytes, weigh as those of files already read.
    qint64 values = 0;
    for (const QString& path : paths)
    {
        if (!QFileInfo(path).isFile()) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = file.read(backgroundReadBytes + 1);
        // Values, not remarks: a line of "#" is none.
        bool inValue = false, remark = false, lineStart = true;
        for (const char c : text)
        {
            if (c == '\r' || c == '\n')
            {
                inValue = remark = false;
                lineStart = true;
                continue;
            }
            const bool separator = c == ' ' || c == '\t' || c == ',' || c == ';';
            if (lineStart && !separator)
            {
                remark = c == '#';
                lineStart = false;
            }
            if (!separator && !inValue && !remark) ++values;
            inValue = !separator;
        }
        if (values > backgroundReadValues) return true;
    }
    return false;
}

bool Orvik3Profiling::heavyWork(const QStringList& paths) const
{
    if (heavyFiles(paths))
        return true;
    qint64 values = 0;
    for (const QString& path : paths)
        if (const std::shared_ptr<const CgatsFile> file = readFiles.value(path))
            values += qint64(file->patchCount()) * std::max<qint64>(1, file->fieldNames().size());
    return values > backgroundReadValues;
}

QProgressDialog* Orvik3Profiling::newReadingBox()
{
    return newBusyBox(tr("Reading the measurement files ..."), true);
}

QProgressDialog* Orvik3Profiling::newBusyBox(const QString& text, bool cancellable)
{
    auto* box = new QProgressDialog(text, cancellable ? tr("Cancel") : QString(), 0, 0, this);
    box->setWindowTitle(windowTitle());
    box->setWindowModality(Qt::ApplicationModal);
    box->setMinimumDuration(0);
    box->setAutoReset(false);
    box->setAutoClose(false);
    if (cancellable)
        connect(box, &QProgressDialog::canceled, this, &Orvik3Profiling::cancelReading);
    return box;
}

bool Orvik3Profiling::IsReferenceData(QString file, int& kind)
{
    kind = -1;
    const CgatsFile& data = measurementFile(file);
    for (const ValueKind& k : kDeviceKinds)
        if (anyPatch(data, devicePattern(data, k), k.count))
        {
            kind = k.kind;
            return true;
        }
    return false;
}

bool Orvik3Profiling::IsMeasurementData(QString file, int& kind)
{
    kind = -1;
    const CgatsFile& data = measurementFile(file);
    QString pattern;
    unsigned count = 0;
    if (spectralLayout(data, pattern, count) && anyPatch(data, pattern, count))
    {
        kind = 2;
        return true;
    }
    for (const ValueKind& k : kMeasurementKinds)
        if (anyPatch(data, QLatin1String(k.pattern), k.count))
        {
            kind = k.kind;
            return true;
        }
    return false;
}

QString Orvik3Profiling::profileClassName(const QString& path)
{
    QFile profile(path);
    const QByteArray kind = profile.open(QIODevice::ReadOnly) ? profile.read(16).mid(12, 4) : QByteArray();
    return kind == "link"   ? tr("a device link")
           : kind == "abst" ? tr("an abstract profile")
                            : tr("a named colour profile");
}

int Orvik3Profiling::profileColorSpace(const QString& path) const
{
    if (!isPlainFile(path) || !KvNewFileSpecRef_f)
        return -2;
    // A file without the profile signature ("acsp" at byte 36) is no profile: the engine
    // is not asked, so a measurement file leaves the engine's last error as it was.
    {
        QFile file(path);
        const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(40) : QByteArray();
        if (head.mid(36, 4) != "acsp")
            return -2;
        // A device link, an abstract or a named colour profile describes no device's
        // colours: the engine refuses it as the reference only when the job runs.
        const QByteArray kind = head.mid(12, 4);
        if (kind == "link" || kind == "abst" || kind == "nmcl")
            return -3;
    }
    KvFileSpec* fileSpec = KvNewFileSpecRef_f();
    void* profile = KvNewICCProfileRef_f();
    void* trafo = nullptr;
    int result = -2;
    // The engine takes paths as UTF-8, so a folder with umlauts is found.
    KvName2FileSpec_f(fileSpec, QFile::encodeName(path).constData());
    if (KvReadProfile_f(profile, fileSpec) == 0 && KvGetICCProfileTrafo_f(&trafo, profile, 1, 3) == 0 && trafo)
    {
        switch (KvGetTrafoSrcType_f(trafo))
        {
        case 'CMYK': result = 0; break;
        case 'RGB ':
        case 'CMY ': result = 1; break;
        case 'GRAY': result = 2; break;
        default: result = -1; break;
        }
    }
    KvFreeFileSpecRef_f(fileSpec);
    KvFreeICCProfileRef_f(profile);
    KvFreeKvTrafoRef_f(trafo);
    return result;
}

void Orvik3Profiling::checkFiles()
{
    label_2->clear();
    label_2->setToolTip(QString());
    rgbScaleUnsure.clear();
    grayOn255.clear();
    grayFractions.clear();
    cxfSetsUnsure.clear();
    cxfObjectsLeftOut.clear();
    colorRepDisagrees.clear();
    colorRepMeasureDisagrees.clear();
    notPrinterClass.clear();
    spectraLeftOut.clear();
    spectraNoise.clear();
    spectraByRange.clear();
    cxfSpectraPercent.clear();
    spectralSetUnsure.clear();
    colorSetUnsure.clear();
    colorPlainUnsure.clear();
    xyzByRange.clear();
    spectraFractions.clear();
    rangeScales.clear();
    scalesDiffer.clear();
    xyzScalesDiffer.clear();
    cmykFractions.clear();
    cmyFractions.clear();
    rgbFractions.clear();
    countDisagrees.clear();
    fieldCountDisagrees.clear();
    conditionsDoubtful.clear();
    observerTenOnly.clear();
    colorimetrySetAside.clear();
    conditionListsRead.clear();
    conditionsUnread.clear();
    whiteBaseUnread.clear();
    paperLooksRelative.clear();
    moreTables.clear();
    calibrationTables.clear();
    measurementColumnsUnread.clear();
    measurementFieldsUnread.clear();
    densitiesOnly.clear();

    int nDevice = 0;
    int nMeasure = 0;
    bool runLoop = true;
    if (inputFiles.size() == 1)
    {
        const int fits = profileColorSpace(inputFiles.first());
        if (fits == colorSpace)
        {
            referenceProfileMode = true;
            nDevice = nMeasure = 1;
            runLoop = false;
        }
        else if (fits == -3)
        {
            const QString name = profileClassName(inputFiles.first());
            ignoredProfileClass += inputFiles.takeFirst() + QStringLiteral(" (") + name + QStringLiteral(")\n");
            runLoop = false;
        }
        else if (fits != -2)
        {
            ignoredWrongColorSpace += inputFiles.takeFirst() + QLatin1Char('\n');
            runLoop = false;
        }
    }

    // Each file is read once, here; everything below asks the reading.
    if (runLoop)
        readMeasurementFiles(inputFiles);

    // The questions about the files (every patch walked: kinds, scales, papers, and the
    // engine's check of the data) run on a worker, as their reading did, for any files;
    // the window's thread then shows the answers.
    {
        EngineErrorKeeper keeper;
        bool keepCheckError = false;
        const auto classify = [&] { classifyFiles(runLoop, nDevice, nMeasure, &keepCheckError); };
        if (runLoop && !inputFiles.isEmpty())
            runOnWorker(classify, tr("Checking the measurement files ..."), false);
        else
            classify();
        if (keepCheckError)
            keeper.keepCheckError();
    }
    showFileReasons(nDevice, nMeasure);
}

void Orvik3Profiling::classifyFiles(bool runLoop, int& nDevice, int& nMeasure, bool* keepCheckError)
{
    // The last drop's kinds say nothing of these files: until they are noted, every reading
    // is weighed with the 2 degree observer (Lab and XYZ files are never read otherwise).
    measuredKinds = {};
    int firstKind = -1;
    QStringList chartsAside;
    for (qsizetype i = 0; runLoop && i < inputFiles.size();)
    {
        const QString file = inputFiles.at(i);
        // An ignored file's reading is let go; dropped again, it is read again.
        auto removeTo = [&](QString& reason)
        {
            reason += file + QLatin1Char('\n');
            inputFiles.removeAt(i);
            readFiles.remove(file);
        };
        const CgatsFile& data = measurementFile(file);
        // Each file that is not taken gets the reason of its own: what kept it from being
        // read, what it lacks, or how it does not fit the files before it.
        if (data.status() == CgatsFile::Status::Cancelled)
        {
            removeTo(ignoredCancelled);
            continue;
        }
        if (data.status() == CgatsFile::Status::TooLarge)
        {
            removeTo(ignoredTooLarge);
            continue;
        }
        // A link to a file that does not exist (moved or deleted since) names the file that
        // is missing, at the end of a chain of links; links that lead back to one of their own
        // (or a chain longer than the system follows) are a loop.
        if (const QFileInfo link(file); link.isSymLink() && !link.exists())
        {
            QString target = link.symLinkTarget();
            QSet<QString> passed{link.absoluteFilePath()};
            bool loop = false;
            for (QFileInfo hop(target); hop.isSymLink(); hop = QFileInfo(target))
            {
                if (passed.size() >= 40 || passed.contains(target))
                {
                    loop = true;
                    break;
                }
                passed.insert(target);
                target = hop.symLinkTarget();
            }
            removeTo(ignoredNotReadable);
            ignoredNotReadable.insert(
                ignoredNotReadable.size() - 1,
                loop ? tr(" (a loop of links)")
                     : tr(" (a link to a file that does not exist: %1)").arg(target));
            continue;
        }
        // A folder, a pipe or a device is not read at all: the reason says what it is.
        if (data.status() == CgatsFile::Status::NotRegular)
        {
            removeTo(ignoredNotReadable);
            struct stat st;
            const bool socket =
                ::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
            ignoredNotReadable.insert(
                ignoredNotReadable.size() - 1,
                QFileInfo(file).isDir() ? tr(" (a folder)")
                : socket                ? tr(" (a socket)")
                                        : tr(" (not a regular file, such as a pipe or a device)"));
            continue;
        }
        // A file of no bytes holds nothing to read: said so, not as unreadable.
        if (data.status() == CgatsFile::Status::Empty && QFileInfo(file).size() == 0)
        {
            removeTo(ignoredNotReadable);
            ignoredNotReadable.insert(ignoredNotReadable.size() - 1, tr(" (empty)"));
            continue;
        }
        // A byte that no text holds (a NUL, say) inside a measurement file: the reading ended
        // there, and the patches after it would be lost. Refused, with the place.
        if (data.damagedChart())
        {
            const QString place = QStringLiteral(" (") + data.damage() + QLatin1Char(')');
            removeTo(ignoredDamaged);
            ignoredDamaged.insert(ignoredDamaged.size() - 1, place);
            continue;
        }
        // A measurement text that ends before its data block: cut inside its header or its
        // field names, or right after them.
        if (data.endsBeforeData())
        {
            removeTo(ignoredNoData);
            continue;
        }
        if (data.semicolonSeparated())
        {
            removeTo(ignoredSemicolons);
            continue;
        }
        if (data.commaClash())
        {
            removeTo(ignoredCommaClash);
            continue;
        }
        // A chart description holds device values and at most the values expected of
        // them: profiled, it would give a profile of no press. It is set aside; below, it
        // may serve as the device values of a file of measurements only.
        if (data.chartDescription())
        {
            chartsAside.append(file);
            inputFiles.removeAt(i);
            continue;
        }
        if (data.cutOffInRow())
        {
            removeTo(ignoredCutOff);
            continue;
        }
        // No END_DATA and fewer rows than NUMBER_OF_SETS: the file ends between two patches,
        // and the rest of the chart is missing.
        if (data.endsBeforeStatedCount())
        {
            const QString counts = tr(" (%1 of the %2 patches that NUMBER_OF_SETS states)")
                                       .arg(data.patchCount())
                                       .arg(data.declaredPatches());
            removeTo(ignoredEndsEarly);
            ignoredEndsEarly.insert(ignoredEndsEarly.size() - 1, counts);
            continue;
        }
        // Colour fields are read by their names: a family with a channel missing or twice,
        // or spectra with a band missing, are refused with the field named. Spectra that
        // cannot be read as reflectances leave the file's own Lab or XYZ values, when it
        // has them: those are read, and the user is told that the spectra were left out.
        QString spectraNote;
        // A file whose one ink is black (CMYK_K, a "Black" column) is grey values: outside
        // the grey dialog the inks it lacks are named.
        if (colorSpace != 2 && data.blackInkOnly())
        {
            ignoredFields += file + QStringLiteral(" (")
                             + tr("only the black ink CMYK_K, the inks CMYK_C, CMYK_M and CMYK_Y missing: a file of "
                                  "one black ink makes a grey profile")
                             + QStringLiteral(")\n");
            inputFiles.removeAt(i);
            readFiles.remove(file);
            continue;
        }
        if (const QString problem = data.fieldProblem(); !problem.isEmpty())
        {
            const QString reason = file + QStringLiteral(" (") + problem + QStringLiteral(")\n");
            if (problem == data.spectralProblem()
                && std::any_of(std::begin(kMeasurementKinds), std::end(kMeasurementKinds),
                               [&data](const ValueKind& k) { return anyPatch(data, QLatin1String(k.pattern), k.count); }))
            {
                spectraNote = reason;
            }
            else
            {
                ignoredFields += reason;
                inputFiles.removeAt(i);
                readFiles.remove(file);
                continue;
            }
        }
        if (data.status() == CgatsFile::Status::Ok && data.patchCount() == 0 && data.fieldNames().size() > 0)
        {
            removeTo(ignoredNoPatches);
            continue;
        }
        // Rows that do not hold one patch each (several patches on a line, or one patch over
        // several lines) are refused naming what was found: read as they stand, patches would
        // be lost, or no value would be readable.
        QString rowDetail;
        const int rowShape = data.rowAgainstFields(&rowDetail);
        auto removeToRowsNotPatches = [&]
        {
            removeTo(ignoredRowsNotPatches);
            ignoredRowsNotPatches.insert(ignoredRowsNotPatches.size() - 1, QStringLiteral(" (") + rowDetail + QLatin1Char(')'));
        };
        int kind = -1;
        const bool hasDevice = IsReferenceData(file, kind);
        int measureKind = -1;
        const bool hasMeasure = IsMeasurementData(file, measureKind);
        // A chart of 2 to 15 inks: four inks are CMYK values on a CMYK preset, as the engine
        // reads them; any other count, or four inks on another preset, is refused naming the
        // file's field, its count of inks and what the preset makes. So is a chart of an ink
        // set named by its letters ("CMYKOGV_C"), but for four of them on a CMYK preset: those
        // are other inks than CMYK's, of the wrong colour space.
        const InkFamily counted = inkFamily(data);
        const bool countRefused =
            counted.inks >= 2 &&
            (!hasDevice || (kind == 0 && data.cmykField() != QLatin1String("CMYK_?"))) &&
            !(counted.inks == 4 && colorSpace == 0);
        const InkFamily named = !countRefused && !hasDevice ? otherInks(data) : InkFamily{};
        if (countRefused || (named.inks >= 2 && !(named.inks == 4 && colorSpace == 0)))
        {
            const InkFamily& inks = countRefused ? counted : named;
            static const char* const spaces[] = {QT_TR_NOOP("CMYK"), QT_TR_NOOP("RGB"), QT_TR_NOOP("Gray")};
            const QString space = colorSpace >= 0 && colorSpace <= 2 ? tr(spaces[colorSpace]) : QString();
            removeTo(ignoredInkCount);
            ignoredInkCount.insert(ignoredInkCount.size() - 1,
                                   tr(" (%1: a chart of %2 inks; this preset makes %3 profiles)")
                                       .arg(inks.field)
                                       .arg(inks.inks)
                                       .arg(space));
            continue;
        }
        if (named.inks > 0)
        {
            removeTo(ignoredWrongColorSpace);
            continue;
        }
        if (!hasDevice && !hasMeasure)
        {
            // A profile serves as reference only alone; anything else is no chart.
            if (inputFiles.size() > 1 && profileColorSpace(file) != -2)
                removeTo(ignoredProfileNotAlone);
            else if (const bool cxf = isCxfFile(file); cxf || isCgatsXmlFile(file))
            {
                // The engine's reason, when it refused the file (values beyond its range);
                // its "Missing Data" (no table in the file, under the file's whole path) is
                // what the heading says already.
                // A file refused for another cause is said to be refused, with the
                // engine's reason: it may well hold patches.
                const QString refusal = data.readerRefusal();
                const bool refused =
                    !refusal.isEmpty() && !refusal.startsWith(QLatin1String("Missing Data:"));
                QString& ignored = refused ? ignoredEngineRefused
                                   : cxf   ? ignoredCxf
                                           : ignoredCgatsXml;
                removeTo(ignored);
                if (refused)
                    ignored.insert(ignored.size() - 1, QStringLiteral(" (") + refusal + QLatin1Char(')'));
            }
            else if (const qsizetype line = data.headerRowTooLow(); line > 0)
            {
                removeTo(ignoredHeaderRowLow);
                ignoredHeaderRowLow.insert(ignoredHeaderRowLow.size() - 1,
                                           tr(" (column names in line %1)").arg(line));
            }
            else if (rowShape < 0)
                removeToRowsNotPatches();
            else if (namesDeviceValues(data) || namesMeasurements(data))
                removeTo(ignoredValuesUnreadable);
            else
            {
                // A text read to its end without a field of device values or measurements
                // and without a table the reader takes (a note, a list, a system's
                // pseudo-file) is no measurement file: said so in a group of its own, not
                // left as if it could not be read; so is a table of other fields only (names
                // of the patches, densities). (Asked before the file's reading is let go.)
                const bool noFields = data.status() == CgatsFile::Status::Ok;
                const QStringList densities = noFields ? data.densityColumns() : QStringList();
                removeTo(noFields ? ignoredNoMeasurementFile : ignoredNotReadable);
                if (!densities.isEmpty())
                    ignoredNoMeasurementFile.insert(
                        ignoredNoMeasurementFile.size() - 1,
                        tr(" (densities only, which cannot make a profile: %1)")
                            .arg(densities.join(QStringLiteral(", "))));
            }
            continue;
        }
        if (rowShape > 0)
        {
            removeToRowsNotPatches();
            continue;
        }
        // One patch characterises nothing (and cannot be paired with a second file's).
        if (data.patchCount() < 2)
        {
            // The patches may be in a table after the first, which is not read.
            const bool moreTablesUnread = data.moreTables() > 0;
            removeTo(ignoredFewPatches);
            if (moreTablesUnread)
                ignoredFewPatches.insert(
                    ignoredFewPatches.size() - 1,
                    tr(" (more than one table of patches (BEGIN_DATA): only the first table "
                       "is read, the others are ignored; drop each table as a file of its "
                       "own to use it)"));
            continue;
        }
        // Fields of a kind without one readable value (all "nan", say) are no file of
        // the other kind: the file is refused with that reason.
        if ((!hasDevice && namesDeviceValues(data)) || (!hasMeasure && namesMeasurements(data)))
        {
            if (rowShape < 0)
                removeToRowsNotPatches();
            else
                removeTo(ignoredValuesUnreadable);
            continue;
        }
        const int mapped = kind == 2 ? 1 : kind == 3 ? 2 : kind;
        if (hasDevice && mapped != colorSpace)
        {
            removeTo(ignoredWrongColorSpace);
            continue;
        }
        if (hasDevice && firstKind < 0)
            firstKind = kind;
        else if (hasDevice && !separateFiles && kind != firstKind)
        {
            removeTo(ignoredWrongColorSpace);
            continue;
        }
        // Device values with densities and no measurements, among files that hold both
        // (those kept before it, or one after it when it comes first): it could never join
        // them, and is refused with its densities, in whatever place it was dropped; it
        // decides no mode.
        if (hasDevice && !hasMeasure && !separateFiles)
            if (const QStringList densities = data.densityColumns(); !densities.isEmpty())
            {
                bool besideCombined = i > 0;
                for (qsizetype j = i + 1; !besideCombined && j < inputFiles.size(); ++j)
                {
                    int otherKind = -1, otherMeasure = -1;
                    besideCombined = IsReferenceData(inputFiles.at(j), otherKind) &&
                                     IsMeasurementData(inputFiles.at(j), otherMeasure) &&
                                     (otherKind == 2   ? 1
                                      : otherKind == 3 ? 2
                                                       : otherKind) == colorSpace;
                }
                if (besideCombined)
                {
                    removeTo(ignoredDensitiesOnly);
                    ignoredDensitiesOnly.insert(ignoredDensitiesOnly.size() - 1,
                                                QStringLiteral(" (") +
                                                    densities.join(QStringLiteral(", ")) +
                                                    QLatin1Char(')'));
                    continue;
                }
            }
        // Separate files are one device file and one measurement file: a further file of
        // either kind could never join a job.
        if (separateFiles && hasDevice != hasMeasure
            && (i >= 2 || (hasDevice && nDevice > 0) || (hasMeasure && nMeasure > 0)))
        {
            removeTo(ignoredSeparateComplete);
            continue;
        }
        if (hasDevice != hasMeasure)
        {
            if (i == 0)
                separateFiles = true;
            else if (!separateFiles)
            {
                removeTo(ignoredWrongKind);
                continue;
            }
            else if (!patchCountsFit(data, measurementFile(inputFiles.at(i - 1))))
            {
                removeTo(ignoredPatchCount);
                continue;
            }
        }
        if (hasDevice && hasMeasure && separateFiles)
        {
            removeTo(ignoredWrongKind);
            continue;
        }
        // Lab and XYZ values are taken as D50/2 degrees: values stated for another light or
        // observer would make a profile off by several ΔE without a sign. Spectra are read
        // as they are, whatever the file states.
        // Lab relative to the paper white is no absolute Lab: read as such, every colour
        // would be off by the paper's distance from the light's white.
        // A file that states its white base both relative and absolute gives no one way to
        // read its Lab: refused with both statements.
        if (hasMeasure && measureKind != 2 && !data.whiteBaseDisagrees().isEmpty())
        {
            const QString stated =
                QStringLiteral(" (\"") + data.whiteBaseDisagrees() + QStringLiteral("\")");
            removeTo(ignoredWhiteBaseClash);
            ignoredWhiteBaseClash.insert(ignoredWhiteBaseClash.size() - 1, stated);
            continue;
        }
        if (hasMeasure && measureKind != 2 && !data.paperRelative().isEmpty())
        {
            // Taken before removeTo, which lets go of the file's reading.
            const QString stated = QStringLiteral(" (\"") + data.paperRelative() + QStringLiteral("\")");
            removeTo(ignoredPaperRelative);
            ignoredPaperRelative.insert(ignoredPaperRelative.size() - 1, stated);
            continue;
        }
        // Columns that state the condition row by row ("Observer", "Illuminant 1") are read
        // as the condition when every row says the same; rows that differ, or a column that
        // the lines above contradict, leave no one condition to read the values under.
        if (hasMeasure && measureKind != 2 && !data.conditionColumnsProblem().isEmpty())
        {
            const QString stated = QStringLiteral(" (") + data.conditionColumnsProblem() + QLatin1Char(')');
            removeTo(ignoredConditionColumns);
            ignoredConditionColumns.insert(ignoredConditionColumns.size() - 1, stated);
            continue;
        }
        // A patch measured twice (Lab beside XYZ, spectra beside either) whose groups name
        // different colours: one would be read and the other lost, and the engine refuses it.
        // Lab or XYZ that no light and observer weighed makes of the spectra beside them were
        // computed for another (a 2012 observer, a light the file does not state): said so,
        // with the lights and observers weighed.
        bool tenDegreesOnly = false;
        if (hasMeasure)
        {
            bool againstSpectra = false;
            // Spectra that are the colour beside them a hundredfold are fractions of 1 in a file
            // that says percentages: refused naming their scale, as without Lab or XYZ.
            if (const QString differ = data.measuredGroupsDisagree(
                    QFileInfo(file).fileName(), &againstSpectra, 1.0, &tenDegreesOnly);
                !differ.isEmpty() && !(againstSpectra && data.spectraAgreeHundredfold()))
            {
                // Said before the file (and `data` with it) is let go.
                const QString said =
                    QStringLiteral(" (") +
                    (againstSpectra ? tr("compared under %1: ").arg(data.groupsComparedUnder())
                                    : QString()) +
                    differ + QLatin1Char(')');
                QString& reason = againstSpectra ? ignoredColourNotSpectra : ignoredMeasuredGroups;
                removeTo(reason);
                reason.insert(reason.size() - 1, said);
                continue;
            }
        }
        if (hasMeasure && measureKind != 2 && !data.otherColorimetry().isEmpty())
        {
            QString stated = data.otherColorimetry();
            // A CxF file is read from its condition of M1, else its first: the others it
            // holds are named.
            if (!data.otherConditions().isEmpty())
                stated +=
                    tr("; the condition of M1, else the first, is read; the file also holds: %1")
                        .arg(data.otherConditions().join(QStringLiteral("; ")));
            removeTo(ignoredColorimetry);
            ignoredColorimetry.insert(ignoredColorimetry.size() - 1, QStringLiteral(" (") + stated + QLatin1Char(')'));
            continue;
        }
        if (hasDevice && hasMeasure && kind == 3 && greyPaperNotLighter(file))
        {
            removeTo(ignoredDarkPaper);
            continue;
        }
        if (data.countDisagrees())
            countDisagrees += file + QLatin1Char('\n');
        if (data.fieldCountDisagrees())
            fieldCountDisagrees += tr("%1 (NUMBER_OF_FIELDS %2, %3 field names)\n")
                                       .arg(file)
                                       .arg(data.declaredFields())
                                       .arg(data.fieldNames().size());
        if (hasMeasure && !data.conditionsDisagree().isEmpty())
            conditionsDoubtful +=
                file + QStringLiteral(" (") + data.conditionsDisagree() + QStringLiteral(")\n");
        // Spectra are read before the Lab or XYZ beside them, at the observer the profile is
        // made for; Lab computed for the 10 degree observer say the file was meant for it.
        if (hasMeasure && measureKind == 2 && tenDegreesOnly)
            observerTenOnly += file + QLatin1Char('\n');
        // Lab or XYZ stated for another light or observer (the 10 degree one among them) are
        // set aside for the spectra beside them: said, as the file meant its own colours.
        // A CxF file's colour entries of another light beside the spectra read are named as
        // a text's Lab of another light is.
        if (hasMeasure && measureKind == 2)
        {
            QStringList stated;
            if (!data.otherColorimetry().isEmpty() && data.holdsColorimetry())
                stated << data.otherColorimetry();
            const QString pair = QCoreApplication::translate("CgatsFile", "%1, %2 degree");
            const QRegularExpression lightAndObserver(
                QLatin1Char('^') +
                QRegularExpression::escape(pair)
                    .replace(QLatin1String("\\%1"), QLatin1String("\\S+"))
                    .replace(QLatin1String("\\%2"), QLatin1String("\\d+")) +
                QLatin1Char('$'));
            for (const QString& condition : data.otherConditions())
                if (condition != pair.arg(QStringLiteral("D50"), QStringLiteral("2")) &&
                    lightAndObserver.match(condition).hasMatch() && !stated.contains(condition))
                    stated << condition;
            if (!stated.isEmpty())
                colorimetrySetAside += file + QStringLiteral(" (") +
                                       stated.join(QStringLiteral("; ")) + QStringLiteral(")\n");
        }
        if (hasMeasure && !data.conditionListRead().isEmpty())
            conditionListsRead +=
                file + QStringLiteral(" (") + data.conditionListRead() + QStringLiteral(")\n");
        if (hasMeasure && !data.conditionNotUnderstood().isEmpty())
        {
            // The statement taken instead, where one is understood after it, is named.
            const QString taken = data.conditionTakenOverUnread();
            conditionsUnread += file + QStringLiteral(" (\"") + data.conditionNotUnderstood() +
                                QLatin1Char('"') +
                                (taken.isEmpty() ? QString() : tr("; %1 is taken").arg(taken)) +
                                QStringLiteral(")\n");
        }
        if (hasMeasure && measureKind != 2 && !data.unreadWhiteBase().isEmpty())
            whiteBaseUnread +=
                file + QStringLiteral(" (\"") + data.unreadWhiteBase() + QStringLiteral("\")\n");
        // A paper of L* 100, a* 0, b* 0 is what Lab relative to the paper white gives it; an
        // absolute paper is never quite so. Where the file states no white base, it is read as
        // absolute and the user told why the profile may be off by the paper's distance from
        // the light's white.
        colorLab paper;
        if (hasDevice && hasMeasure && measureKind != 2 && data.unreadWhiteBase().isEmpty() &&
            !data.statesAbsoluteWhiteBase() &&
            paperLab(file, paper) && std::abs(paper.L - 100.0) <= 0.05 && std::abs(paper.a) <= 0.05 &&
            std::abs(paper.b) <= 0.05)
            paperLooksRelative += file + QLatin1Char('\n');
        if (data.moreTables() > 0)
            moreTables += file + QLatin1Char('\n');
        if (data.calibrationTables() > 0)
            calibrationTables += file + QLatin1Char('\n');
        // RGB values of a file that does not name its scale are read from 0 to 255; when
        // none lies above 100 they may be percentages, and the user is told.
        if (hasDevice && kind == 1 && data.rgbScale() > 1.0)
            rgbFractions += file + QLatin1Char('\n');
        else if (hasDevice && kind == 1 && !data.percentDeviceValues() && largestRGB(data) <= 100.0)
            rgbScaleUnsure += file + QLatin1Char('\n');
        if (hasDevice && kind == 3 && data.grayScale() < 1.0)
            grayOn255 += file + QLatin1Char('\n');
        if (hasDevice && kind == 3 && data.grayScale() > 1.0)
            grayFractions += file + QLatin1Char('\n');
        bool byRange = false;
        // (A CxF file states no SPECTRAL_NORM: its reflectances are fractions by the format.)
        if (hasMeasure && measureKind == 2 && (data.spectralScale(&byRange), byRange))
            (isCxfFile(file) ? cxfSpectraPercent : spectraByRange) += file + QLatin1Char('\n');
        // Without SPECTRAL_NORM and with no value above 2, the spectra are read as fractions:
        // a decision by range too, said as the one for percentages is. The scale of each file
        // that states none is kept for the comparison of the merged files below. (A CTI3
        // file's SPEC_ bands are its maker's percentages: a scale stated, however dark.)
        if (hasMeasure && measureKind == 2 && !isCxfFile(file))
        {
            const bool fractions = !byRange && !(data.spectralNorm() > 0.0) &&
                                   !(data.namedSpectralNorm() > 0.0) &&
                                   !data.spectraInMakersPercent();
            if (fractions)
                spectraFractions += file + QLatin1Char('\n');
            if (byRange || fractions)
                rangeScales.append({file, byRange ? tr("spectra as percentages") : tr("spectra as fractions")});
        }
        if (hasMeasure && measureKind == 2 && data.spectraBelowZeroAsNoise())
            spectraNoise += file + QLatin1Char('\n');
        if (!data.readerLeftOut().isEmpty())
            cxfObjectsLeftOut +=
                file + QStringLiteral(" (") + data.readerLeftOut() + QStringLiteral(")\n");
        if (hasMeasure && measureKind == 2 && !data.spectralSetNote().isEmpty())
            cxfSetsUnsure += file + QStringLiteral(" (") + data.spectralSetNote() + QStringLiteral(")\n");
        if (hasMeasure && measureKind == 2 && !data.spectralSetUnnamed().isEmpty())
            spectralSetUnsure += file + QStringLiteral(" (") + data.spectralSetUnnamed() + QStringLiteral(")\n");
        // Of several marked sets, the one read is said; unmarked values beside marked ones
        // ("LAB_" beside "M2_LAB_") are read as values of no stated condition are.
        if (hasMeasure && measureKind != 2 && !data.colorSetUnnamed().isEmpty())
        {
            const QString groups = data.colorSetUnnamed();
            const bool marked = groups.size() > 3 && groups[0] == QLatin1Char('M') &&
                                groups[1] >= QLatin1Char('0') && groups[1] <= QLatin1Char('3') &&
                                groups[2] == QLatin1Char('_');
            (marked ? colorSetUnsure : colorPlainUnsure) +=
                file + QStringLiteral(" (") + groups + QStringLiteral(")\n");
        }
        // XYZ of a file on the scale 0 to 1 is read on that scale, ink values that all lie
        // between 0 and 1 as fractions; the user is told.
        bool xyzFraction = false;
        if (hasMeasure && measureKind == 1 && (data.xyzScale(&xyzFraction), xyzFraction))
            xyzByRange += file + QLatin1Char('\n');
        if (hasMeasure && measureKind == 1 && !data.xyzAbsolute())
            rangeScales.append({file, xyzFraction ? tr("XYZ on the scale 0 to 1") : tr("XYZ on the scale 0 to 100")});
        if (hasDevice && kind == 0 && data.cmykScale() > 1.0)
            cmykFractions += file + QLatin1Char('\n');
        if (hasDevice && kind == 2 && data.cmyScale() > 1.0)
            cmyFractions += file + QLatin1Char('\n');
        spectraLeftOut += spectraNote;
        // A header whose COLOR_REP names other device values than the fields hold (a copied
        // header, say): the fields are read, and the user told.
        if (hasDevice && !data.colorRep().isEmpty())
        {
            const QString stated = data.colorRep().section(QLatin1Char('_'), 0, 0).toUpper();
            const QStringList repNames{QStringLiteral("CMYK"), QStringLiteral("RGB"),
                                       QStringLiteral("CMY"), QStringLiteral("K")};
            const qsizetype repKind = stated == QLatin1String("W") ? 3 : repNames.indexOf(stated);
            if (repKind >= 0 && repKind != kind && kind >= 0 && kind < 4)
                colorRepDisagrees +=
                    file + QStringLiteral(" (COLOR_REP \"") + data.colorRep() +
                    QStringLiteral("\", ") +
                    tr("fields %1")
                        .arg(QStringList{QStringLiteral("CMYK"), QStringLiteral("RGB"),
                                         QStringLiteral("CMY"), tr("grey")}[kind]) +
                    QStringLiteral(")\n");
        }
        // Its measurement part ("CMYK_XYZ") names values the fields must hold: Lab or XYZ
        // named and absent (spectra only, or the other of the two) is said as the device
        // part is. Spectra beside the named values agree with it.
        if (hasMeasure && !data.colorRep().isEmpty())
        {
            QStringList missing;
            const QStringList repParts = data.colorRep().toUpper().split(QLatin1Char('_'));
            for (qsizetype p = 1; p < repParts.size(); ++p)
                if ((repParts[p] == QLatin1String("LAB") || repParts[p] == QLatin1String("XYZ")) &&
                    !anyPatch(data, repParts[p] + QStringLiteral("_?"), 3))
                    missing << repParts[p];
            if (!missing.isEmpty() && measureKind >= 0 && measureKind < 3)
                colorRepMeasureDisagrees +=
                    file + QStringLiteral(" (COLOR_REP \"") + data.colorRep() +
                    QStringLiteral("\", ") +
                    tr("fields %1")
                        .arg(QStringList{QStringLiteral("Lab"), QStringLiteral("XYZ"),
                                         tr("spectra")}[measureKind]) +
                    QStringLiteral(")\n");
        }
        // A DEVICE_CLASS other than OUTPUT says the file is no printer's chart (a scanner's
        // target, a display's measurements): its values are read, and the user told.
        if (const QString deviceClass = data.deviceClass().toUpper();
            !deviceClass.isEmpty() && deviceClass != QLatin1String("OUTPUT"))
            notPrinterClass += file + QStringLiteral(" (DEVICE_CLASS \"") + data.deviceClass() +
                               QStringLiteral("\")\n");
        if (hasDevice && !hasMeasure)
            if (const QStringList densities = data.densityColumns(); !densities.isEmpty())
                densitiesOnly += file + QStringLiteral(" (") + densities.join(QStringLiteral(", ")) + QStringLiteral(")\n");
        if (hasDevice && !hasMeasure)
            if (const QStringList unread = data.unreadMeasurementColumns(); !unread.isEmpty())
                (data.headerRow() ? measurementColumnsUnread : measurementFieldsUnread) +=
                    file + QStringLiteral(" (") + unread.join(QStringLiteral(", ")) +
                    QStringLiteral(")\n");
        nDevice += hasDevice ? 1 : 0;
        nMeasure += hasMeasure ? 1 : 0;
        ++i;
    }

    useChartAsReference(chartsAside, nDevice, nMeasure);
    // The files kept decide the observer the profile is made for, and every reading below
    // (papers, merged patches, the engine's check) weighs the measurements with it.
    noteMeasuredKinds();

    // Charts of different papers make one profile that fits neither press: merged only
    // with a word to the user. Every paper is compared with every other (files without a
    // paper patch have none to compare), so the word does not depend on the order of the
    // drops: it names the two files whose papers differ most, and by how much.
    papersDisagree.clear();
    papersSpread = 0.0;
    if (runLoop && !separateFiles && inputFiles.size() >= 2)
    {
        std::vector<std::pair<QString, colorLab>> papers;
        for (const QString& file : std::as_const(inputFiles))
        {
            colorLab paper;
            if (paperLab(file, paper))
                papers.emplace_back(file, paper);
        }
        size_t first = 0, second = 0;
        for (size_t i = 0; i < papers.size(); ++i)
            for (size_t j = i + 1; j < papers.size(); ++j)
            {
                const double difference = Vtro_ColorMath::DeltaE2000(papers[i].second, papers[j].second);
                if (difference > papersSpread)
                {
                    papersSpread = difference;
                    first = i;
                    second = j;
                }
            }
        if (papersSpread > paperTolerance)
            papersDisagree = papers[first].first + QLatin1Char('\n') + papers[second].first + QLatin1Char('\n');
    }
    // Merged files whose scales were decided by their values each (no SPECTRAL_NORM; XYZ
    // that state no scale) and came out differently: a file holding only the dark part of a
    // chart reads as fractions beside its sister in percent. Each file keeps its own reading
    // (a file gives the same profile in every drop); the user is told which way each went.
    if (runLoop && !separateFiles && inputFiles.size() >= 2)
    {
        QString spectra, xyz;
        QStringList spectraSeen, xyzSeen;
        for (const auto& [file, scale] : std::as_const(rangeScales))
        {
            if (!inputFiles.contains(file))
                continue;
            const bool isSpectra = scale.startsWith(tr("spectra"));
            (isSpectra ? spectra : xyz) += file + QStringLiteral(" (") + scale + QStringLiteral(")\n");
            QStringList& seen = isSpectra ? spectraSeen : xyzSeen;
            if (!seen.contains(scale))
                seen.append(scale);
        }
        if (spectraSeen.size() > 1)
            scalesDiffer += spectra;
        if (xyzSeen.size() > 1)
            xyzScalesDiffer += xyz;
    }
    // Patches two files measure alike are averaged, and so are files of different
    // measurement conditions: readings that disagree are named, as the papers are.
    if (runLoop && !separateFiles && inputFiles.size() >= 2)
        checkMergedReadings();
    else
    {
        patchesDisagree.clear();
        patchesDisagreeing = 0;
        patchesSpread = 0.0;
        conditionsDiffer.clear();
        conditionsMerged.clear();
    }

    // Within each file: its groups of measurements against each other, and its repeats.
    if (runLoop)
        checkFileReadings();
    else
    {
        groupsDisagree.clear();
        repeatsDisagree.clear();
    }

    filesIncomplete = nDevice == 0 || nMeasure == 0;
    // The engine's check of the data runs now, not only at Create: a refusal is shown
    // with its reason and Create stays disabled.
    patchesLeftOut.clear();
    dataRefusal = filesIncomplete || referenceProfileMode ? QString() : engineDataRefusal(keepCheckError);
}

void Orvik3Profiling::useChartAsReference(const QStringList& charts, int& nDevice, int nMeasure)
{
    // The chart that was printed (a targen .ti1, say) holds the device values that a file
    // of measurements only (an instrument's export) lacks: the first that fits serves as
    // the reference of the pair. Dropped alone, it is kept as such a reference, waiting for
    // the measurements of its print as a file of device values does (without deciding the
    // mode: a measured chart dropped next is read, and the chart set aside). Any other
    // chart description is ignored, with its reason.
    for (const QString& chart : charts)
    {
        const CgatsFile& data = measurementFile(chart);
        int kind = -1;
        const bool wanted = separateFiles && nDevice == 0 && nMeasure == 1 && inputFiles.size() == 1;
        const bool alone = nDevice == 0 && nMeasure == 0 && inputFiles.isEmpty() && !referenceProfileMode;
        const bool usable = (wanted || alone) && !data.cutOffInRow() && data.fieldProblem().isEmpty() &&
                            data.patchCount() >= 2 && IsReferenceData(chart, kind) &&
                            (kind == 2 ? 1 : kind == 3 ? 2 : kind) == colorSpace;
        const bool fits = usable && wanted;
        if ((fits && patchCountsFit(data, measurementFile(inputFiles.first()))) || (usable && alone))
        {
            inputFiles.append(chart);
            nDevice = 1;
            continue;
        }
        (fits ? ignoredPatchCount : ignoredChartOnly) += chart + QLatin1Char('\n');
        readFiles.remove(chart);
    }
}

void Orvik3Profiling::showFileReasons(int nDevice, int nMeasure)
{
    QString hint;
    if (nDevice == 0 && nMeasure == 0)
        hint = tr("Please drag'n'drop valid reference and measurement files onto the target.");
    else if (nDevice == 0)
        hint = tr("Please drag'n'drop the regarding reference file onto the target.");
    else if (nMeasure == 0)
        hint = tr("Please drag'n'drop the regarding measurement file onto the target.");
    else
        hint = tr("Please drag'n'drop additional measurement files onto the target.");
    dropTarget->setToolTip(hint);
    if (filesIncomplete)
        dropTarget->show();
    else
    {
        const bool enable = !lineEdit_2->text().isEmpty() && creationRefusal().isEmpty();
        pushButton->setEnabled(enable);
        pushButton_4->setEnabled(enable);
        dropTarget->setVisible(!(separateFiles || referenceProfileMode));
    }

    // One entry per reason, in this order; an empty list shows nothing. The tool tip of
    // the warning sign names the paths; the dialog itself the files, in the same words.
    QStringList parts, shown;
    auto add = [&](const QString& reason, const QString& files)
    {
        if (files.isEmpty())
            return;
        parts << reason.arg(files);
        QString heading = reason.arg(QString());
        heading.remove(QLatin1Char('\n'));
        shown << heading + withoutFolders(files.split(QLatin1Char('\n'), Qt::SkipEmptyParts)).join(QStringLiteral(", "));
    };
    add(tr("Ignored files (wrong colorspace): \n%1"), ignoredWrongColorSpace);
    add(tr("Ignored files (profiles of no device's colours, which cannot serve as the reference profile): \n%1"),
        ignoredProfileClass);
    add(tr("Ignored files (not readable): \n%1"), ignoredNotReadable);
    add(tr("Ignored files (not a measurement file: no field of device values or measurements in "
           "it): \n%1"),
        ignoredNoMeasurementFile);
    add(tr("Ignored files (CxF files in which the engine finds no patches with device values or measurements): "
           "\n%1"),
        ignoredCxf);
    add(tr("Ignored files (CGATS XML files in which the engine finds no patches with device values or "
           "measurements): \n%1"),
        ignoredCgatsXml);
    add(tr("Ignored files (CxF or CGATS XML files the engine could not read, for the reason "
           "given): \n%1"),
        ignoredEngineRefused);
    add(tr("Ignored files (columns separated by semicolons; tabs or blanks are needed): \n%1"), ignoredSemicolons);
    add(tr("Ignored files (commas both separate the columns and mark the decimals, so the values cannot be told "
           "apart; values in quotation marks, or columns separated by semicolons or tabs, can be read): \n%1"),
        ignoredCommaClash);
    add(tr("Ignored files (no readable values, e.g. all \"nan\"): \n%1"), ignoredValuesUnreadable);
    add(tr("Ignored files (rows that do not hold one patch each, such as several patches on one line or one patch "
           "over several lines): \n%1"),
        ignoredRowsNotPatches);
    add(tr("Ignored files (larger than %1 MB): \n%2")
            .arg(QString::number(colorIO::maxFileBytes / (1024 * 1024)), QStringLiteral("%1")),
        ignoredTooLarge);
    add(tr("Ignored files (reading cancelled): \n%1"), ignoredCancelled);
    add(tr("Ignored files (fewer than 2 patches): \n%1"), ignoredFewPatches);
    add(tr("Ignored files (an ICC profile serves as reference only alone): \n%1"), ignoredProfileNotAlone);
    add(tr("Ignored files (need ") + (separateFiles ? tr("separate") : tr("combined")) + tr(" device/measure files): \n%1"),
        ignoredWrongKind);
    add(tr("Ignored files (one device file and one measurement file are already there): \n%1"),
        ignoredSeparateComplete);
    add(tr("Ignored files (device values and densities only, beside files that hold device values "
           "and measurements: densities cannot make a profile, Lab, XYZ or spectra are needed; "
           "density columns found): \n%1"),
        ignoredDensitiesOnly);
    add(tr("Ignored files (wrong number of patches): \n%1"), ignoredPatchCount);
    add(tr("Ignored files (a chart without measurements, such as a .ti1 or .ti2): \n%1"), ignoredChartOnly);
    add(tr("Ignored files (cut off in the middle of a patch): \n%1"), ignoredCutOff);
    add(tr("Ignored files (cut off: the data block ends without END_DATA, and patches are missing): \n%1"),
        ignoredEndsEarly);
    add(tr("Ignored files (cut off: the file ends before its data block): \n%1"), ignoredNoData);
    add(tr("Ignored files (damaged: a byte that is no text, such as a NUL, inside the file; the patches after it "
           "would be lost): \n%1"),
        ignoredDamaged);
    add(tr("Ignored files (colour fields that cannot be read by their names): \n%1"), ignoredFields);
    add(tr("Ignored files (no patches in the data block): \n%1"), ignoredNoPatches);
    add(tr("Ignored files (a table whose row of column names stands below more than %1 lines, which are not "
           "searched for it): \n%2")
            .arg(QString::number(CgatsFile::mostLinesAboveHeaderRow), QStringLiteral("%1")),
        ignoredHeaderRowLow);
    add(tr("Ignored files (paper not lighter than the solid): \n%1"), ignoredDarkPaper);
    add(tr("Ignored files (Lab or XYZ stated for another illuminant or observer than D50/2 degree, and no spectra "
           "to compute D50/2 from): \n%1"),
        ignoredColorimetry);
    add(tr("Ignored files (Lab or XYZ whose light, observer or measurement condition is stated in a column that "
           "does not say one thing for all rows, and no spectra to compute D50/2 from): \n%1"),
        ignoredConditionColumns);
    add(tr("Ignored files (Lab or XYZ relative to the paper white, whose own values the file does not give, and no "
           "spectra to compute absolute values from): \n%1"),
        ignoredPaperRelative);
    add(tr("Ignored files (Lab or XYZ whose white base is stated both relative to the paper and "
           "absolute, and no "
           "spectra to compute absolute values from): \n%1"),
        ignoredWhiteBaseClash);
    add(tr("Ignored files (a patch measured twice, in groups that give different colours): \n%1"),
        ignoredMeasuredGroups);
    add(tr("Ignored files (Lab or XYZ values that are not the colour of the file's own spectra "
           "under the light "
           "and observer it states, or under D50 or D65 with the 2 or 10 degree observer where it "
           "states none: "
           "computed for another light or observer, such as a 2012 observer, that the file does "
           "not state): \n%1"),
        ignoredColourNotSpectra);
    add(tr("Ignored files (device values of inks this preset makes no profiles of): \n%1"),
        ignoredInkCount);
    // A file read as one half of a pair (device values beside densities, say) is said so
    // here too, not in the target's tool tip alone.
    const QString kept = inputFiles.isEmpty() ? QString() : inputFiles.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (nDevice > 0 && nMeasure == 0)
    {
        // A file whose columns look like measurements that were not read is told so, with
        // those columns: it is not a file without measurements.
        QString plain;
        for (const QString& file : std::as_const(inputFiles))
            if (!measurementColumnsUnread.contains(file + QStringLiteral(" (")) &&
                !measurementFieldsUnread.contains(file + QStringLiteral(" (")) &&
                !densitiesOnly.contains(file + QStringLiteral(" (")))
                plain += file + QLatin1Char('\n');
        add(tr("Device values only, no measurements read (please drag'n'drop the regarding measurement file "
               "onto the target): \n%1"),
            plain);
        add(tr("Device values read, but columns that look like measurements were not, as their names are not "
               "understood (name them L*, a*, b*, or drag'n'drop the regarding measurement file onto the "
               "target): \n%1"),
            measurementColumnsUnread);
        add(tr("Device values read, but fields that look like measurements were not, as their "
               "names are no "
               "fields of a data format (name them LAB_L, LAB_A, LAB_B, or drag'n'drop the "
               "regarding measurement file onto the "
               "target): \n%1"),
            measurementFieldsUnread);
        add(tr("Densities only: densities cannot make a profile, Lab, XYZ or spectra are needed (please "
               "drag'n'drop a measurement file with them onto the target; density columns found): \n%1"),
            densitiesOnly);
    }
    if (nMeasure > 0 && nDevice == 0)
        add(tr("Measurements only, no device values read (please drag'n'drop the regarding reference file "
               "onto the target): \n%1"),
            kept);
    // The doubts about a scale also go with a created job to the grade gate.
    QStringList doubts;
    auto doubt = [&](const QString& reason, const QString& files)
    {
        if (files.isEmpty())
            return;
        add(reason, files);
        doubts << shown.last();
    };
    doubt(tr("RGB values all between 0 and 100, read on the scale 0 to 255 (percentages need a file that "
           "says so, such as one beginning with CTI3): \n%1"),
        rgbScaleUnsure);
    doubt(tr("Grey values above 100, read on the scale 0 to 255 (percentages need a file that says so, such as "
             "one beginning with CTI3): \n%1"),
          grayOn255);
    doubt(tr("Grey values all between 0 and 1, read as fractions (1 for 100 %): \n%1"), grayFractions);
    doubt(tr("Spectra without SPECTRAL_NORM and with values above 2, read as percentages: \n%1"), spectraByRange);
    doubt(tr("CxF files whose reflectance spectra have values above 2 (the format gives 1 for 100 %), read as "
             "percentages: \n%1"),
          cxfSpectraPercent);
    doubt(tr("Several sets of spectra and no MEASUREMENT_CONDITION naming one, the set of M1 read, "
             "else the "
             "first: \n%1"),
          spectralSetUnsure);
    doubt(tr("Lab or XYZ values of several measurement conditions and no MEASUREMENT_CONDITION "
             "naming one, "
             "those of M1 read: \n%1"),
          colorSetUnsure);
    doubt(tr("Lab or XYZ values marked with a measurement condition beside values marked with "
             "none, and no "
             "statement of the condition naming one; the unmarked values read, as values of no "
             "stated "
             "condition are read: \n%1"),
          colorPlainUnsure);
    doubt(tr("CxF files with several spectra for each patch, the spectra of one colour entry read: \n%1"),
          cxfSetsUnsure);
    doubt(tr("Spectra left out, the file's own Lab or XYZ values read instead: \n%1"), spectraLeftOut);
    doubt(tr("Reflectances a little below 0 (down to -1 %, the noise of an instrument), read as 0: \n%1"),
          spectraNoise);
    doubt(tr("Spectra without SPECTRAL_NORM and all values 2 or below, read as fractions (1 for 100 %): \n%1"),
          spectraFractions);
    doubt(tr("XYZ values all 2 or below, read on the scale 0 to 1 (Y 1 is white): \n%1"), xyzByRange);
    doubt(tr("Merged files that state no scale were read on different scales, each decided by its own values "
             "(a file of only dark patches may belong to its sister's scale; SPECTRAL_NORM settles it): \n%1"),
          scalesDiffer);
    // No keyword states the scale of relative XYZ: the line says how to settle it.
    doubt(tr("Merged XYZ files were read on different scales, each decided by its own values (a file of only "
             "dark patches may belong to its sister's scale; no keyword states the scale of XYZ, so give all "
             "files on one scale, 0 to 100): \n%1"),
          xyzScalesDiffer);
    doubt(tr("CMYK values all between 0 and 1, read as fractions (1 for 100 %): \n%1"), cmykFractions);
    doubt(tr("CMY values all between 0 and 1, read as fractions (1 for 100 %): \n%1"), cmyFractions);
    doubt(tr("RGB values all between 0 and 1, read as fractions (1 for 255): \n%1"), rgbFractions);
    scaleDoubts = doubts.join(QLatin1Char('\n'));
    add(tr("Patches left out, as the file has no readable values for them (a failed reading, say): \n%1"),
        patchesLeftOut);
    add(tr("CxF objects left out, as a patch is read from an object with both a measurement and a "
           "device value: \n%1"),
        cxfObjectsLeftOut);
    add(tr("COLOR_REP of the header disagrees with the device value fields, the fields read: \n%1"),
        colorRepDisagrees);
    add(tr("COLOR_REP of the header disagrees with the measurement fields, the fields read: \n%1"),
        colorRepMeasureDisagrees);
    add(tr("DEVICE_CLASS of the header names no printer's chart (OUTPUT), the values read as a "
           "printer's: \n%1"),
        notPrinterClass);
    add(tr("NUMBER_OF_SETS differs from the patches present, all of them read: \n%1"), countDisagrees);
    add(tr("NUMBER_OF_FIELDS differs from the field names, which are followed: \n%1"),
        fieldCountDisagrees);
    add(tr("Files that state their measurement condition in ways that disagree (the first named is "
           "taken; "
           "which is right cannot be told): \n%1"),
        conditionsDoubtful);
    doubt(
        tr("Files that state no observer, whose Lab or XYZ are the colours of their spectra under "
           "the 10° observer only (not under 2°): their spectra are read, for the observer the "
           "profile is made for: \n%1"),
        observerTenOnly);
    add(tr("Files whose Lab or XYZ are stated for another light or observer than D50/2 degree: "
           "those colours are set aside, and their spectra are read for the light and observer "
           "the profile is made for: \n%1"),
        colorimetrySetAside);
    add(tr("Files whose statement of the measurement condition names several of the sets they "
           "hold: M1 is read "
           "of them, else the only one: \n%1"),
        conditionListsRead);
    add(tr("Measurement condition not understood (it names none of M0, M1, M2 and M3): \n%1"),
        conditionsUnread);
    add(tr("Lab or XYZ whose white base is not understood (neither absolute nor relative to the "
           "paper), read "
           "as absolute: \n%1"),
        whiteBaseUnread);
    add(tr("Lab or XYZ whose paper is L* 100, a* 0, b* 0, as Lab relative to the paper white gives it, though "
           "the file states no such white base: read as absolute, the profile is off by the paper's distance "
           "from the light's white if the values are relative: \n%1"),
        paperLooksRelative);
    add(tr("Calibration table (CAL) after the patches: the patches were read, the calibration is not applied "
           "to them: \n%1"),
        calibrationTables);
    add(tr("More than one table of patches (BEGIN_DATA) in one file: only the first table is read, the others "
           "are ignored (drop each table as a file of its own to use it): \n%1"),
        moreTables);
    // A difference above the limit is printed with as many decimals as show it above the
    // limit (3.04 against 3.0 is "3.04", not "3.0").
    const auto aboveLimit = [](double value, double limit)
    {
        int decimals = 1;
        while (decimals < 4 && value > limit &&
               QString::number(value, 'f', decimals) == QString::number(limit, 'f', decimals))
            ++decimals;
        return QString::number(value, 'f', decimals);
    };
    add(tr("Merged files whose papers differ by more than %1 ΔE00 (one profile for two papers fits neither); "
           "the two that differ most, by %2 ΔE00: \n")
                .arg(paperTolerance, 0, 'f', 1)
                .arg(aboveLimit(papersSpread, paperTolerance))
            + QStringLiteral("%1"),
        papersDisagree);
    add(tr("Patches measured in more than one file differ by up to %1 ΔE00 (patches that differ by more than %3 "
           "ΔE00: %2); their mean is taken: \n")
                .arg(aboveLimit(patchesSpread, paperTolerance))
                .arg(patchesDisagreeing)
                .arg(paperTolerance, 0, 'f', 1)
            + QStringLiteral("%1"),
        patchesDisagree);
    add(tr("Files whose groups of measurements disagree by more than %1 ΔE00 (which is right cannot be told; "
           "the group read is the one the profile follows): \n")
                .arg(paperTolerance, 0, 'f', 1)
            + QStringLiteral("%1"),
        groupsDisagree);
    add(tr("Repeats of a patch within one file differ by more than %1 ΔE00 (a smudge or a misplaced reading?); "
           "their mean is taken: \n")
                .arg(paperTolerance, 0, 'f', 1)
            + QStringLiteral("%1"),
        repeatsDisagree);
    add(tr("Merged files measured under different measurement conditions (%1): their mean is taken, which fits "
           "none of them: \n")
                .arg(conditionsMerged.join(QStringLiteral(", ")))
            + QStringLiteral("%1"),
        conditionsDiffer);
    if (!dataRefusal.isEmpty())
    {
        const QString refusal = tr("No profile can be made from these files: %1").arg(dataRefusal);
        parts.prepend(refusal);
        shown.prepend(refusal);
    }
    const QString message = parts.join(QLatin1Char('\n'));
    if (!message.isEmpty())
    {
        label_2->setToolTip(message);
        label_2->setPixmap(QPixmap(QStringLiteral(":/main/Images/warning64.png")));
    }
    fileReasons = shown;
    filesChecked = true;
    updateReasons();

    filePathsText = inputFiles.join(QLatin1Char(','));
    fileNamesText = withoutFolders(inputFiles).join(QLatin1Char(','));
    label_3->setText(fileNamesText);
    filePathsText.replace(QLatin1Char(','), QLatin1Char('\n'));
    label_3->setToolTip(filePathsText);
    setProfileName(inputFiles.isEmpty() ? tr("noData") : fileNamesText);
    const QSignalBlocker blocker(lineEdit_3);
    lineEdit_3->setText(lineEdit_2->text());

    // Files dropped while this run read its files.
    if (!dropsWhileReading.isEmpty())
        DoSetReferenceFile(std::exchange(dropsWhileReading, {}));
}

void Orvik3Profiling::keyPressEvent(QKeyEvent* event)
{
    // Return, Enter and Escape neither close the dialog nor press a button.
    event->ignore();
}

void Orvik3Profiling::showPresetSettings(bool show, bool store)
{
    const int h = (show ? expandedHeight : collapsedHeight) + reasonExtra;
    setMinimumHeight(h);
    setMaximumHeight(h);
    toolButton->setIcon(QIcon(show ? QStringLiteral(":/main/Images/open.png") : QStringLiteral(":/main/Images/closed.png")));
    frame->setEnabled(show);
    frame->setVisible(show);
    if (store)
        if (QSettings* settings = preferences())
            settings->setValue(QStringLiteral("ShowProfilingOptions"), show);
}

void Orvik3Profiling::DoHidePresetSettings()
{
    showPresetSettings(!frame->isVisible(), true);
}

void Orvik3Profiling::DoEnableCreateProfileBtn(const QString& name)
{
    const bool enable = !name.isEmpty() && creationRefusal().isEmpty();
    pushButton->setEnabled(enable);
    pushButton_4->setEnabled(enable);
}

QString Orvik3Profiling::creationRefusal() const
{
    // Files that lack a half of the pair (a chart never measured, measurements without
    // their device values) are told by the reasons shown below the file names.
    if (filesIncomplete)
        return !fileReasons.isEmpty() ? fileReasons.join(QLatin1Char('\n'))
                                      : tr("The device values and the measurements of the "
                                           "patches cannot be read and paired.");
    if (!dataRefusal.isEmpty()) return dataRefusal;
    return missingSourceProfile();
}

QString Orvik3Profiling::missingSourceProfile() const
{
    // Only the gamut mapping onto a source profile reads the file.
    if (!radioButton_12->isChecked())
        return QString();
    const QString file = lineEdit->text().trimmed();
    if (file.isEmpty())
        return tr("The gamut mapping onto a source profile names no profile: please choose one, or another gamut "
                  "mapping.");
    const QFileInfo info(file);
    if (!info.isFile())
        return tr("The source profile of the gamut mapping does not exist: %1 (please choose another one, or "
                  "another gamut mapping).")
            .arg(file);
    // The engine reads the profile only when the job runs: one it cannot take is refused
    // here, as a reference profile is. The answer stays while the file does.
    if (sourceChecked.path != file || sourceChecked.size != info.size() ||
        sourceChecked.modified != info.lastModified())
    {
        EngineErrorKeeper keeper;
        sourceChecked.fits = profileColorSpace(file);
        sourceChecked.path = file;
        sourceChecked.size = info.size();
        sourceChecked.modified = info.lastModified();
    }
    if (sourceChecked.fits == -2)
        return tr("The source profile of the gamut mapping is no readable ICC profile: %1 (please choose another "
                  "one, or another gamut mapping).")
            .arg(file);
    if (sourceChecked.fits == -3)
        return tr("The source profile of the gamut mapping describes no device's colours (%1): %2 (please choose "
                  "another one, or another gamut mapping).")
            .arg(profileClassName(file), file);
    return QString();
}

void Orvik3Profiling::noteMeasuredKinds()
{
    measuredKinds = {};
    if (referenceProfileMode || inputFiles.isEmpty()) return;
    int device = -1, kind = -1;
    for (const QString& file : std::as_const(inputFiles))
        if (IsMeasurementData(file, kind))
        {
            measuredKinds.lab = measuredKinds.lab || kind == 0;
            measuredKinds.xyz = measuredKinds.xyz || kind == 1;
            measuredKinds.spectra = measuredKinds.spectra || kind == 2;
        }
    // As initDataSets builds the measured set: merged files keep their spectra only where
    // every one holds them; of a device file and a measurement file the latter decides.
    const QString& first = inputFiles.first();
    const bool firstHasDevice = IsReferenceData(first, device);
    if (firstHasDevice && IsMeasurementData(first, kind))
        measuredKinds.spectralSet =
            measuredKinds.spectra && !measuredKinds.lab && !measuredKinds.xyz;
    else if (inputFiles.size() == 2)
        measuredKinds.spectralSet =
            IsMeasurementData(firstHasDevice ? inputFiles.at(1) : first, kind) && kind == 2;
}

bool Orvik3Profiling::measuredSpectra() const
{
    return !referenceProfileMode && !inputFiles.isEmpty() && measuredKinds.spectralSet;
}

int Orvik3Profiling::observerMade() const
{
    return observer != 0 && measuredSpectra() ? observer : 0;
}

QString Orvik3Profiling::observerNote() const
{
    if (comboBox_5->currentIndex() == 0 || inputFiles.isEmpty() ||
        (filesIncomplete && !referenceProfileMode))
        return QString();
    if (referenceProfileMode)
        return tr("The 10° observer needs spectral measurements; a reference profile holds none: "
                  "the profile is made for the 2° observer.");
    if (measuredSpectra()) return QString();
    // What the files hold instead of spectra: with some files of spectra, the ones that
    // hold none turn the whole set into Lab.
    const QString held = measuredKinds.lab && measuredKinds.xyz ? tr("Lab and XYZ")
                         : measuredKinds.xyz                    ? tr("XYZ")
                                                                : tr("Lab");
    if (measuredKinds.spectra)
        return tr("The 10° observer needs spectral measurements in every file; some of these files "
                  "hold %1 only: the profile is made for the 2° observer.")
            .arg(held);
    return tr("The 10° observer needs spectral measurements; these files hold %1 only: the profile "
              "is made for the 2° observer.")
        .arg(held);
}

QStringList Orvik3Profiling::reasonsShown() const
{
    QStringList shown = fileReasons;
    const QString missing = missingSourceProfile();
    if (!missing.isEmpty())
        shown << missing;
    const QString observerWithout = observerNote();
    if (!observerWithout.isEmpty()) shown << observerWithout;
    return shown;
}

void Orvik3Profiling::updateReasons()
{
    if (!reasonLabel) return;
    const QStringList shown = reasonsShown();
    reasonLabel->setText(shown.join(QLatin1Char('\n')));
    reasonLabel->setVisible(!shown.isEmpty());
    reasonArea->setVisible(!shown.isEmpty());
    fitReasons();
    if (filesChecked && !filesIncomplete)
        DoEnableCreateProfileBtn(lineEdit_2->text());
}

void Orvik3Profiling::fitReasons()
{
    int extra = 0;
    if (!reasonArea->isHidden())
    {
        reasonLabel->ensurePolished();
        const int full = reasonLabel->heightForWidth(widgetCont->width());
        // A part of the screen: half of it at most, and no more than leaves the whole
        // dialog on the screen; four lines at the least.
        const int base = maximumHeight() - reasonExtra;
        int room = 4 * reasonLabel->fontMetrics().lineSpacing();
        if (const QScreen* s = screen())
        {
            const int available = s->availableGeometry().height();
            room = std::max(room, std::min(available / 2, available - base - vboxLayout->spacing()));
        }
        const int height = std::min(full, room);
        reasonArea->setFixedHeight(height);
        extra = height + std::max(0, vboxLayout->spacing());
    }
    const int delta = extra - reasonExtra;
    if (delta == 0)
        return;
    reasonExtra = extra;
    widgetCont->resize(widgetCont->width(), widgetCont->height() + delta);
    frame->move(frame->x(), frame->y() + delta);
    if (delta > 0)
    {
        setMaximumHeight(maximumHeight() + delta);
        setMinimumHeight(minimumHeight() + delta);
    }
    else
    {
        setMinimumHeight(minimumHeight() + delta);
        setMaximumHeight(maximumHeight() + delta);
    }
}

void Orvik3Profiling::profileNameTextChanged(const QString& name)
{
    lineEdit_3->setText(name);
    Description = name;
}

QString Orvik3Profiling::getProfileName()
{
    return lineEdit_2->text();
}

void Orvik3Profiling::setProfileName(const QString& name)
{
    QString result;
    if (name.endsWith(QLatin1String(".icc")))
        result = name;
    else if (separateFiles)
    {
        result = name;
        result.replace(QLatin1Char(','), QLatin1Char('_'));
        result.remove(QLatin1Char(' '));
        result += tr(" (combined)");
    }
    else if (inputFiles.size() < 2)
    {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        result = dot < 0 ? name : name.left(dot);
    }
    else
    {
        static const char* const prefixes[] = {"CMYK_", "RGB_", "GRAY_"};
        result = QLatin1String(colorSpace >= 0 && colorSpace <= 2 ? prefixes[colorSpace] : "") + tr("MultiTarget");
    }
    // Names come from file names here: nothing of them may lead out of the save folder, and
    // a file named by blanks or dots alone names no profile: the preset's name stands in.
    lineEdit_2->setText(
        ProfileNames::profileFileName(result, {presetName, getPresetName(), tr("Profile")}));
}
