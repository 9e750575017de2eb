// The profiling-settings dialog: takes the measurement files of one new job, classifies
// them (device values, measurements, combined files or a reference ICC profile), keeps
// the settings as option texts, and hands data sets and options to an engine profiler.
#pragma once

#include <QDialog>
#include <QList>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "Vtro_ColorValues.h"
#include "ui_ProfilingForm.h"

struct KvVectorDataSet;
class CgatsFile;
class DropLabel;
class QGraphicsScene;
class QDoubleSpinBox;
class QKeyEvent;
class QProgressDialog;
class QScrollArea;
class QSettings;
class ResultData;
class Vtro_ColorVec;

class Orvik3Profiling : public QDialog, public Ui_ProfilingForm
{
    Q_OBJECT
public:
    Orvik3Profiling(QWidget* parent, ResultData* job, int colorSpace, Qt::WindowFlags flags = {});
    Orvik3Profiling(QWidget* parent, int colorSpace, Qt::WindowFlags flags = {});
    ~Orvik3Profiling() override;

    void Init();
    void checkFiles();
    bool IsReferenceData(QString file, int& kind);
    bool IsMeasurementData(QString file, int& kind);
    // The file as the dialog read it: every file is read once, and every later question
    // about it (classification, patch counts, data sets) is answered from that reading.
    // Reads it now when it was not read yet; never null.
    const CgatsFile& measurementFile(const QString& path);
    // Reads the files not read yet, however small, on a worker thread while the window
    // goes on answering events, with a busy pointer and, after a short while, a busy box
    // whose Cancel (or cancelReading) stops the reading; the files then count as
    // cancelled. False when the reading was cancelled.
    bool readMeasurementFiles(const QStringList& paths);
    // The busy box of a long reading: modal, a running bar, and Cancel.
    QProgressDialog* newReadingBox();
    // The same with another text, with Cancel (cancelReading) only when asked.
    QProgressDialog* newBusyBox(const QString& text, bool cancellable);
    // Runs work on a worker thread while the window's thread answers events: a busy
    // pointer at once, and after a short while a modal busy box with the text. The work
    // must touch no widget. Drops meanwhile wait (isReading). An exception of the work is
    // thrown on here.
    void runOnWorker(const std::function<void()>& work, const QString& busyText, bool cancellable);
    // Whether questions about these files take more than a moment: above
    // backgroundReadBytes together, more than backgroundReadFiles files (each costs its
    // opening and reading however small), a CxF or CGATS XML file among them, or more than
    // backgroundReadValues values in their text together (columns times rows). Such files are
    // turned into data sets on a worker (a drop's files are read and checked there always).
    static bool heavyFiles(const QStringList& paths);
    // The same, also by the work the files read so far ask for: more than
    // backgroundReadValues values together (patches times fields: a spectral file of 1 nm
    // bands costs far more per byte than one of Lab values).
    bool heavyWork(const QStringList& paths) const;
    static constexpr qint64 backgroundReadValues = 20000;
    // True while readMeasurementFiles, or another work of runOnWorker, waits for its worker.
    bool isReading() const { return reading; }
    // Files above this many bytes together are read on the worker thread.
    static constexpr qint64 backgroundReadBytes = 1024 * 1024;
    // More files than this in one reading are read on the worker thread, whatever their size.
    static constexpr qsizetype backgroundReadFiles = 50;
    // Reads a file before any dialog exists (one given on the command line) on a worker
    // thread while the calling window's thread answers (user input waits); the next
    // dialog made takes the reading over and does not read the file again.
    static std::shared_ptr<const CgatsFile> readAhead(const QString& path);
    // A measurement file as the dialog reads it: a CxF file (".cxf") or CGATS XML through
    // the engine's reader, in the CGATS form of its patches; any other through the CGATS
    // reader.
    static std::shared_ptr<const CgatsFile> readChart(const QString& path, const std::atomic<bool>* cancel = nullptr);
    static bool isCxfFile(const QString& path);
    // CGATS data in XML, read like a CxF file through the engine's reader.
    static bool isCgatsXmlFile(const QString& path);
    // The CGATS text of a CxF file's patches as the engine reads them; empty when the
    // engine cannot read it (or is not loaded).
    // setNote, when given, tells of a file whose patches carry several spectra which
    // ones the engine read ("M1 read; also M2", by the measurement conditions of their
    // colour entries, or their Ids when they state none).
    // otherConditions, when given, gets the measured colour entries after the first, which
    // the engine does not read ("D50, 2 degree", or an entry's Id). refusal, when given,
    // gets the engine's words when it reads nothing of the file. conditionProblem, when
    // given, tells of spectra of several measurement conditions none of which is to be read.
    // leftOut, when given, gets the objects the engine left out of the chart it read (a
    // measurement without its device value, or the other way round): how many, how many
    // were read, and the first ones with why ("150 left out, 150 read: object "151" has no
    // measurement; ..."); empty when none was.
    static QByteArray cxfAsCgats(const QString& path, QString* setNote = nullptr,
                                 QStringList* otherConditions = nullptr, QString* refusal = nullptr,
                                 QString* conditionProblem = nullptr, QString* leftOut = nullptr);
    // Called on the reading thread right after the engine has read a CxF file (path), before
    // its words are taken (tests).
    static void (*cxfReadHook)(const QString& path);
    // How often the engine's check of a drop's data ran, and how often on the window's
    // thread (tests).
    static inline std::atomic<unsigned> engineChecks{0};
    static inline std::atomic<unsigned> engineChecksOnMainThread{0};

    // Option texts.
    void updateProfilerVars();
    // Sends every option; then redraws the previews unless told not to (job creation: the
    // handle, holding the job's data, goes to the job at once).
    void updateProfiler(bool redrawPreviews = true);
    void setShadowHighlight();
    void setIllumination(QString text);
    // Separation previews.
    void DoBarDiagram();
    // How many preview scenes of all dialogs are alive.
    static int livePreviewScenes;
    void DoCurvesGraphic();
    void DoBlackWidthCurve();
    void setDefaultValues();
    void showPresetSettings(bool show, bool store);
    void updateUI();
    void syncSettings();
    void enableBlackDefAutomatic(bool on);
    void enableBlackDefMaximumBlack(bool on);
    void enableBlackDefCustom(bool on);
    void enableTotalInkAutomatic(bool enabled, bool reduce, bool checked);
    void enableTotalInkMaximum(bool enabled, bool checked);
    void setSpinBoxValue(QSpinBox* box, int value);
    void setSliderValue(QSlider* slider, int value);
    void setDoubleSpinBoxValue(QDoubleSpinBox* box, double value);
    void setLineEditText(QLineEdit* edit, const QString& text);

    // Job creation.
    Q_INVOKABLE bool createProfile(const QString& name);
    bool checkIfProfileExist(QString& path);
    // The name as a file name that stays inside its folder, by the rule of the name field
    // (ProfileNames).
    static QString safeFileName(const QString& name);
    // Adds ".icc" to the typed profile name when it lacks that ending.
    void completeProfileName();

    // The profile settings text.
    void saveProfileSettings();
    void saveProfileOption(const QString& key, const QString& value);
    static QString findInInfoTagList(const QStringList& lines, const QString& key, const QString& fallback);
    void loadProfileSettings(const QString& path);
    // The lines of the settings text in the "info" tag of an ICC profile's bytes; empty
    // when the bytes are no profile or hold no such text.
    static QStringList infoTagLines(const QByteArray& data);

    // Data sets for the engine (the caller deletes both vectors and their values after
    // handing them to the engine; see deleteDataSets).
    int initDataSets(KvVectorDataSet* deviceSet, KvVectorDataSet* measurementSet);
    void averageAndConcatenate(std::vector<colorParent*>** deviceOut, std::vector<colorParent*>** measurementOut,
                               QStringList files);
    // For an engine message that names patches of the merged data ("patch 12"): which
    // patches of the files each one stands for, with their Lab as measured; empty when each
    // such patch is the file's patch of that number.
    QString mergedPatchNote(const QString& message);
    // The reason to refuse a file of XYZ measurements whose Y exceeds the scale they are read
    // on (100 for the perfect white), naming the largest; empty when it fits.
    QString xyzScaleRefusal(const QString& file);
    // Why the spectra of the file cannot be read on the SPECTRAL_NORM it states (values
    // far above it, such as percentages under a norm of 1, or far below it, such as
    // fractions of 1 under a norm of 100), naming the file's own field; empty when they can
    // or the file states none.
    QString spectralNormRefusal(const QString& file);
    // Why the Lab of the file cannot be read: every L* at most 1.5, Lab written on a scale
    // of 0 to 1; empty otherwise.
    QString labScaleRefusal(const QString& file);
    static colorParent* newRawColor(VtroGenColNS::VtroColorSpaceID id);
    // The sample ids of a CGATS file by patch number (entry p - 1 for patch p), read with
    // the line and token rules of the measurement reader; empty when the file has no
    // SAMPLE_ID field or is no plain file. A patch line without that token gives an
    // empty id.
    static QStringList sampleIds(const QString& path);
    // Whether two files name their patches by their places on the printed sheet, so that
    // they pair by place (whatever their patch counts; the pairing names what is missing).
    static bool pairedByPlace(const CgatsFile& a, const CgatsFile& b);
    // The paper of a file holding device values and measurements: the mean Lab (D50, the
    // dialog's observer) of its patches without ink (CMYK and cmy 0, RGB 255, grey 0).
    // False when the file has no such patch.
    bool paperLab(const QString& file, colorLab& paper);
    // Papers of merged files further apart than this (CIEDE2000) are named in the dialog;
    // so are patches of the same device values whose readings in different files are.
    static constexpr double paperTolerance = 3.0;
    // Compares the patches that more than one of the combined files measures (each file's
    // reading the mean of its own repeats of them) and fills patchesDisagree,
    // patchesDisagreeing and patchesSpread; compares the measurement conditions the files
    // state and fills conditionsDiffer.
    void checkMergedReadings();
    // Within each kept file: compares the measurements read with the file's other
    // colorimetric groups (its Lab, XYZ or spectra that were not read) and fills
    // groupsDisagree; compares each repeat of a device value with the mean of its other
    // readings in the file and fills repeatsDisagree. Both beyond paperTolerance.
    void checkFileReadings();
    static void syncColorVectors(Vtro_ColorVec** device, Vtro_ColorVec** measurement, QVector<int>* deviceNumbers,
                                 QVector<int>* measurementNumbers);
    // Deletes the vectors that the last initDataSets built, with their values.
    void deleteDataSets();
    // The refusal Create would meet, found when the files are read: why the patches cannot
    // be paired, or the message of the engine's own data check (run on a scratch
    // profiler: value ranges, the paper a printer profile is anchored to). Empty when the
    // data pass, when nothing can be asked yet, or when the engine is not loaded. With
    // keepCheckError the caller keeps the engine's last error (EngineErrorKeeper) and is
    // told whether the check's error stays.
    QString engineDataRefusal(bool* keepCheckError = nullptr);
    // When the engine's gate refuses merged files (a value beyond its type's range), the
    // first of them it refuses alone: "name: " and the gate's message of that file's own
    // patches. Empty for one file, or when every file passes alone.
    QString gateRefusalOfOneFile();
    // The refusal of a file that says its device values (of kind 0 CMYK, 1 RGB, 2 CMY, 3
    // grey) are percentages while every one lies within 0 to 1; empty otherwise.
    QString fractionsRefusal(const QString& file, const CgatsFile& data, int kind) const;

    // Shows the program's message dialog (type as Orvik3ProfilingErrorDlg's, with cancel
    // and skip buttons when asked) and gives its result: 1 OK, 0 cancel, 2 skip. Tests
    // answer through messageHook instead.
    static int showMessage(const QString& title, const QString& text, int type, bool cancel, bool skip);
    static int (*messageHook)(const QString& title, const QString& text, int type, bool cancel, bool skip);

    static unsigned long GetRawVtroCMYKColor(int index, double* values, void* user);
    static unsigned long GetRawVtroRGBColor(int index, double* values, void* user);
    static unsigned long GetRawVtrocmyColor(int index, double* values, void* user);
    static unsigned long GetRawVtroGrayColor(int index, double* values, void* user);
    static unsigned long GetRawVtroLabColor(int index, double* values, void* user);
    static unsigned long GetRawVtroSpectrumColor(int index, double* values, void* user);

    virtual void InitAfterLoad();
    virtual QString getProfileName();
    virtual void setProfileName(const QString& name);
    virtual void setPresetName(const QString& name);
    virtual void setPresetName(int index, bool select);
    virtual QString getPresetName();
    // 1 when the preset was saved; 2 when it was left as it was (read-only, or the user
    // kept it); 0 when the user said no, or when the save wrote nothing (its message said why).
    virtual int DoSavePreset(const QString& name, bool silent);
    virtual void DoLoadPreset(const QString& name, int colorspace);

    // The dialog's state (members named as the option keys where they hold an option text).
    int colorSpace;
    int collapsedHeight = 0;
    int expandedHeight = 0;
    int observer = 0;
    QString filePathsText;
    QString fileNamesText;
    QString presetName;
    QString profileSettingsText;
    QStringList inputFiles;

    QString Description;
    QString InkTotal;
    QString InkMax;
    QString BlackStart;
    QString BlackWidth;
    QString BlackGeneration;
    QString PerceptualCompression;
    QString SrcProfile;
    QString BrightenerCorrection;
    QString MeasurementCorrection;
    QString Illumination;
    QString DotLimitsHighlight;
    QString DotLimitsShadow;
    QString ReadOnly;
    QString Icon;

    colorSpectrum illuminationSpectrum;
    ResultData* job = nullptr;
    QList<ResultData*> jobs;
    QGraphicsScene* curvesScene = nullptr;
    QGraphicsScene* blackWidthScene = nullptr;
    QGraphicsScene* barScene = nullptr;
    void* profiler = nullptr;
    bool filesIncomplete = false;
    bool referenceProfileMode = false;
    bool separateFiles = false;
    DropLabel* dropTarget = nullptr;
    int presetCount = 0;
    // The name the last DoSavePreset saved under: the taken name a look-alike was, else the
    // name given.
    QString savedPresetName;
    QString ignoredNotReadable;
    // Texts read to their end that hold no field of device values or measurements.
    QString ignoredNoMeasurementFile;
    // CxF files in which the engine finds no patches the dialog can use.
    QString ignoredCxf;
    // CGATS XML files in which the engine finds no patches the dialog can use.
    QString ignoredCgatsXml;
    // CxF and CGATS XML files the engine refused to read (a value beyond its range, groups
    // that disagree), each with the engine's reason.
    QString ignoredEngineRefused;
    QString ignoredTooLarge;
    QString ignoredWrongColorSpace;
    // Device links, abstract and named colour profiles dropped alone, each with its class.
    QString ignoredProfileClass;
    QString ignoredWrongKind;
    QString ignoredPatchCount;
    // Files that name values of a kind (device values or measurements) of which no patch
    // holds a readable number, and files whose reading was cancelled.
    QString ignoredValuesUnreadable;
    // Files whose rows do not hold one patch each (several on a line, or one over several
    // lines), each with what was found in parentheses.
    QString ignoredRowsNotPatches;
    QString ignoredCancelled;
    // Kept RGB files that do not say on which scale their values lie and whose values all
    // lie between 0 and 100: they are read on the scale 0 to 255, and the dialog says so.
    QString rgbScaleUnsure;
    // Files whose columns are separated by semicolons; charts of fewer than two patches;
    // ICC profiles beside other files; files beyond the one device file and the one
    // measurement file of separate files.
    QString ignoredSemicolons;
    // Header-row tables whose commas separate the columns and mark the decimals alike.
    QString ignoredCommaClash;
    QString ignoredFewPatches;
    QString ignoredProfileNotAlone;
    QString ignoredSeparateComplete;
    // Files of device values and densities, no measurements, beside files that hold both.
    QString ignoredDensitiesOnly;
    // Kept files whose spectra state no scale and were read as percentages by their range;
    // CxF files among them (whose reflectances are fractions by the format) apart.
    QString spectraByRange;
    QString cxfSpectraPercent;
    // Kept files with several spectral sets and none named by MEASUREMENT_CONDITION.
    QString spectralSetUnsure;
    QString colorSetUnsure;
    // Kept files with unmarked Lab or XYZ values beside marked ones and no condition stated.
    QString colorPlainUnsure;
    // Kept files whose XYZ values all lie at 2 or below, read on the scale 0 to 1; CMYK,
    // CMY and RGB files (without CTI3) whose device values all lie between 0 and 1, read
    // as fractions.
    QString xyzByRange;
    // Kept files whose spectra (no SPECTRAL_NORM) all lie at 2 or below, read as fractions.
    QString spectraFractions;
    // The scale each kept file's measurements were read on when its values decided it
    // (path, scale in words); merged files whose decisions differ, each path followed by its
    // scale in parentheses.
    QList<std::pair<QString, QString>> rangeScales;
    QString scalesDiffer;
    QString xyzScalesDiffer;
    QString cmykFractions;
    QString cmyFractions;
    QString rgbFractions;
    // The lines the dialog shows for the doubts above and for rgbScaleUnsure and
    // spectraByRange: a created job keeps them for the grade gate.
    QString scaleDoubts;
    // Chart descriptions (device values without measurements, first line CTI1 or CTI2);
    // files cut off in the middle of a patch; grey charts whose paper is not lighter than
    // their solid.
    QString ignoredChartOnly;
    QString ignoredCutOff;
    // Files that end without END_DATA before the patches NUMBER_OF_SETS states, and files
    // with a byte that is no text (a NUL) inside: each path followed by the counts, or by
    // the place, in parentheses.
    QString ignoredEndsEarly;
    // Measurement texts that end before their data block.
    QString ignoredNoData;
    QString ignoredDamaged;
    QString ignoredDarkPaper;
    // Lab or XYZ files whose header states another illuminant or observer than D50/2
    // degrees, without spectra to compute D50/2 from: each path followed by the stated
    // condition in parentheses.
    QString ignoredColorimetry;
    // Lab or XYZ files whose columns state the light, observer or measurement condition row
    // by row, differently in some rows (or against the lines above the values): each path
    // followed by the column and its rows in parentheses.
    QString ignoredConditionColumns;
    // Kept files of device values only whose columns look like measurements that were not
    // read, each path followed by those columns in parentheses.
    QString measurementColumnsUnread;
    // The same of a data format's fields ("L*" where LAB_L is read).
    QString measurementFieldsUnread;
    // Kept files of device values and densities only (no Lab, XYZ or spectra), each path
    // followed by the density columns in parentheses.
    QString densitiesOnly;
    // Lab or XYZ files whose header states values relative to the paper white (the paper's
    // own values are not in the file), without spectra: each path followed by the
    // statement in parentheses.
    QString ignoredPaperRelative;
    // Lab or XYZ whose white base is stated both relative and absolute, without spectra: each
    // path followed by both statements in parentheses.
    QString ignoredWhiteBaseClash;
    QString ignoredMeasuredGroups;
    // Files whose Lab or XYZ are no colour of their own spectra under any light and observer
    // weighed, each path followed by the lights weighed and the first such patch.
    QString ignoredColourNotSpectra;
    // Files of n inks (fields nCLR_k), which no profile of the program takes.
    QString ignoredInkCount;
    // Files whose colour fields cannot be read by their names (a channel missing or given
    // twice, a spectral band missing or off its step), each path followed by the field in
    // parentheses; files with an empty data block.
    QString ignoredFields;
    QString ignoredNoPatches;
    // Tables whose row of column names stands too far down to be found, each path followed
    // by the line of those names in parentheses.
    QString ignoredHeaderRowLow;
    // Kept grey files without a stated scale whose values lie above 100: read on the
    // scale 0 to 255.
    QString grayOn255;
    // Kept grey files whose values all lie between 0 and 1, read as fractions.
    QString grayFractions;
    // Kept CxF files whose patches carry several spectra, with the ones read.
    QString cxfSetsUnsure;
    // CxF files whose reading left objects out of the chart, each with the engine's note.
    QString cxfObjectsLeftOut;
    // Files whose COLOR_REP names other device values than their fields, with both.
    QString colorRepDisagrees;
    // Files whose COLOR_REP names other measurements than their fields hold, with both.
    QString colorRepMeasureDisagrees;
    // Files whose DEVICE_CLASS names no printer's chart (INPUT, DISPLAY), with the class.
    QString notPrinterClass;
    // Kept files whose spectra cannot be read as reflectances (a band out of step, the light
    // of a display) and whose own Lab or XYZ values were read instead, each path followed by
    // the spectra's problem in parentheses.
    QString spectraLeftOut;
    // Kept files with reflectances a little below 0 (instrument noise), read as 0.
    QString spectraNoise;
    // Kept files whose NUMBER_OF_SETS differs from the patches they hold (all are read).
    QString countDisagrees;
    // Kept files whose NUMBER_OF_FIELDS differs from their field names (the names are
    // followed), with both counts.
    QString fieldCountDisagrees;
    // Kept files that state their measurement condition in two ways that disagree (the
    // first taken is read), with what each way says.
    QString conditionsDoubtful;
    // Kept files that state no observer and whose Lab or XYZ match their spectra under the
    // 10 degree observer only.
    QString observerTenOnly;
    // Files whose Lab or XYZ of another light or observer gave way to their spectra.
    QString colorimetrySetAside;
    QString conditionListsRead;
    // Files whose MEASUREMENT_CONDITION names no set, with what it says.
    QString conditionsUnread;
    // Kept files whose Lab or XYZ state a white base neither absolute nor relative, read
    // as absolute, with the statement.
    QString whiteBaseUnread;
    // Files whose paper reads L* 100, a* 0, b* 0 without a stated white base.
    QString paperLooksRelative;
    // Kept files whose patches are followed by a calibration table (CAL), which is not applied.
    QString calibrationTables;
    // Kept files with more than one table of patches, of which only the first is read.
    QString moreTables;
    // The two kept combined files whose papers differ most, when they differ by more than
    // paperTolerance (each path followed by a line feed), and that difference (ΔE00, 0 when
    // fewer than two files have a paper patch).
    QString papersDisagree;
    double papersSpread = 0.0;
    // The kept combined files that measure the same device values more than paperTolerance
    // apart (each path followed by a line feed, in the order of inputFiles), the number of
    // such device values and the largest difference (ΔE00) among them. Repeats within one
    // file are a chart's own means and are not compared.
    QString patchesDisagree;
    // Kept files whose Lab, XYZ or spectra disagree with the group read beyond
    // paperTolerance, each path followed by the groups, the largest difference and its
    // patch in parentheses; kept files with a repeat of a device value that far from the
    // mean of its other readings, each path followed by the patch, likewise.
    QString groupsDisagree;
    QString repeatsDisagree;
    int patchesDisagreeing = 0;
    double patchesSpread = 0.0;
    // When the kept combined files state different measurement conditions: each file that
    // states one, followed by it in parentheses and a line feed; the conditions in their
    // first order. Files that state none are left out.
    QString conditionsDiffer;
    QStringList conditionsMerged;
    // The reasons of the last classification, in words, in the dialog itself (below the
    // file names); hidden when there is nothing to say.
    QLabel* reasonLabel = nullptr;
    // The scrolling area that holds reasonLabel, and the height it adds to the dialog.
    QScrollArea* reasonArea = nullptr;
    int reasonExtra = 0;
    // Sizes the reason area to its lines (up to a part of the screen, scrolling beyond)
    // and grows or shrinks the dialog by it.
    void fitReasons();
    // True when a combined grey chart's paper (its patches of least ink) is not lighter
    // than its solid (its patches of most ink): no grey profile can be made of it.
    bool greyPaperNotLighter(const QString& file);

    // The first patch's spectrum of a CGATS file, resampled to 36 values from 380 nm in
    // 10 nm steps, as the values of an illumination text (" v1 v2 ..."). Empty, with the
    // reason in problem, when the file holds none or one no light can have: a value that
    // is negative or no finite number, or nothing but zeros.
    static QString illuminantValues(const QString& file, QString* problem);

signals:
    void creationAccepted(ResultData* result);
    void creationRejected();
    void createNewJob();
    void updatePresets();
    void startBatch();

public slots:
    void DoSetReferenceFile(const QStringList& strList);
    // Stops a reading of readMeasurementFiles in progress.
    void cancelReading();
    DropLabel* CreateDropLabelTarget(const QString& text, QWidget* widget);
    QString getRelativePath(const QString& s);
    void DoBackCompatInkTotal(QString& inkTotal, QString& inkMax);
    virtual void DoLoadPreset(const QString& name);
    void DoReactToToggle();
    void DoReactToToggle(int index);
    void DoOpenSourceProfile();
    void DoHidePresetSettings();
    void DoEnableCreateProfileBtn(const QString& name);
public:
    // An older preset's total ink ("-30 Reduce" with its black mode) in today's form.
    static void backCompatInkTotal(QString& inkTotal, QString& inkMax);
    // Why the chosen gamut mapping cannot run: it maps onto a source profile that is not
    // named, does not exist, is no readable ICC profile or describes no device's colours (a
    // device link, an abstract or a named colour profile). Empty when it can.
    QString missingSourceProfile() const;
    // Why no profile can be made of the files read with the settings chosen, in the words
    // the dialog shows (files that lack a half of the pair, data the engine refuses, a
    // missing source profile); empty when one can. Create is enabled by it, and every road
    // that makes a job without the button (the batch, the test cases) is refused by it.
    QString creationRefusal() const;
    // The files a refusal of Create names: those read, else (all ignored) those given.
    QString filesNamedInRefusal() const;
    // What the measurements of the kept files are, noted as they are classified (on the
    // worker for files that take more than a moment): the window's thread walks no patch
    // for them again.
    struct MeasuredKinds
    {
        bool lab = false, xyz = false, spectra = false;
        bool spectralSet = false; // the measured set initDataSets builds holds spectra
    };
    MeasuredKinds measuredKinds;
    void noteMeasuredKinds();
    // Whether the measured set the files make holds spectra; a reference profile brings none.
    bool measuredSpectra() const;
    // The observer the profile is made for (0: 2 degrees, 1: 10 degrees). The engine reads
    // the 10 degree observer of the light only when it recomputes spectral measurements
    // under that light; with Lab or XYZ it makes the profile for the 2 degree observer.
    int observerMade() const;
    // Why the chosen 10 degree observer does not apply to the dropped files, shown with
    // the reasons below the file names; empty when it applies or is not chosen.
    QString observerNote() const;
    // Shows the reasons of the last classification and the settings' own (a missing
    // source profile, a 10 degree observer the files cannot take) below the file names, and
    // enables Create when nothing stops it.
    void updateReasons();
    // The lines updateReasons shows: the reasons of the last classification and the
    // settings' own. A created job takes them along (ResultData::fileNotes).
    QStringList reasonsShown() const;
    // The reasons of the last classification, one a line, as shown.
    QStringList fileReasons;
    bool filesChecked = false;
public slots:
    void profileNameTextChanged(const QString& name);
    void DoCreateProfile();
    void DoCreateProfileAndRun();
    void DoCreateNewJob(ResultData* next);
    void DoShowSavePresetDlg();
    void DoCloseDialog();
    void DoEnableSaveBtn();
    void DoEnableSaveBtn(int);
    void DoEnableSaveBtn(const QString&);
    void DoSyncSettings();
    void DoSyncSettingsInt(int);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // While a work of runOnWorker runs, the dialog is neither closed nor deleted (the work
    // uses it): a close asked for meanwhile is done, and a deletion made, when it ends.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The application's settings store, or null when there is none.
    QSettings* preferences() const;
    // Takes the job's files and preset name and leaves the job's file list with bare names.
    void adoptJob();
    // The two parts of checkFiles after the reading: the questions about the files (no
    // widget is touched; counts of the kept files with device values and with
    // measurements, the engine's check of the data) and the answers shown.
    void classifyFiles(bool runLoop, int& nDevice, int& nMeasure, bool* keepCheckError);
    // Lets a chart description (set aside by the classification) serve as the device file
    // of a file of measurements only, or keeps it alone as a device file waiting for its
    // measurements; ignores the others with their reason.
    void useChartAsReference(const QStringList& charts, int& nDevice, int nMeasure);
    void showFileReasons(int nDevice, int nMeasure);
    // The colour space (0, 1, 2) an ICC profile's device side fits, -1 for none, -2 when
    // the file is no readable profile, -3 for a profile of no device's colours (a device
    // link, an abstract or a named colour profile).
    int profileColorSpace(const QString& path) const;
    // What a profile of no device's colours is, as the user is told: "a device link", "an
    // abstract profile" or "a named colour profile".
    static QString profileClassName(const QString& path);
    // The last source profile of the gamut mapping that profileColorSpace checked, with the
    // file's size and time then: the check is made again only when one of them changes.
    mutable struct
    {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        int fits = -2;
    } sourceChecked;
    // Checks or unchecks one radio button whatever its siblings.
    static void setRadio(QRadioButton* button, bool checked);
    // Asks for a CGATS file and a name and makes the first patch's spectrum the
    // illumination; false when any step fails, with the reason in illuminantProblem when
    // the file's spectrum is refused.
    bool importIlluminant();
    QString illuminantProblem;

    QHash<QString, std::shared_ptr<const CgatsFile>> readFiles;
    bool reading = false;
    std::atomic<bool> readingCancelled{false};
    // Files dropped while a reading was in progress: taken in when it ends.
    QStringList dropsWhileReading;
    bool closeWhenDone = false;
    bool deleteWhenDone = false;

    // Why the last initDataSets could not pair the patches (of separate files, or of a
    // combined file with an unreadable patch); empty when it could or when the cause lies
    // elsewhere.
    QString pairingProblem;
    // The patches the last initDataSets left out of separate files because one file has no
    // readable values for them: a line per file lacking them, the path followed by the
    // patches in parentheses; empty when every patch was paired.
    QString patchesLeftOut;
    // What engineDataRefusal found for the files of the dialog: Create stays disabled
    // while it is not empty.
    QString dataRefusal;
    // Set while the current profiler handle belongs to a created job.
    bool profilerHandedOver = false;
    std::vector<colorParent*>* dataDevice = nullptr;
    std::vector<colorParent*>* dataMeasurement = nullptr;
};
