// One profiling job: its files and names, where its profile goes, its engine handles,
// its progress bar and quality cell in the job table, its stop code and its graded
// result.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

class QObject;
class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class KvFileSpec;

class ResultData
{
public:
    explicit ResultData(QTableWidget* table);
    virtual ~ResultData();

    // The engine's progress callback; job is the record. Moves the bar to
    // done * 100 / (total + 1) and returns the record's cancelCode (a null job: 0). On the
    // window's thread it lets pending events run. On a worker (the batch's calculation) it
    // only hands the value to the window: one queued report at a time to the record's
    // progressRelay, carrying the latest value, however often the engine reports.
    static unsigned long ConsoleProgress(long done, long total, void* job);
    // Called on the worker at each of its progress reports, before the value is handed on:
    // tests make the engine's work between two reports as long as they need. Null
    // normally.
    static void (*workerProgressHook)(const ResultData* job);
    // Shows the value the worker's last report left on the bar (window's thread).
    void showReportedProgress();
    // Grades "average/maximum ..." (or "NA", or an empty text): sets quality and the
    // quality cell's text and colour.
    void setQuality(QString text);

    QStringList files;
    QString presetName;
    QString profileName;
    QString specPath;
    QString destination;
    QString overwriteMessage;
    // The job's own temporary folder (mode 0700) that the engine writes into when the
    // destination is the system's profile folder or a folder of the user's choice; empty
    // otherwise. Removed by the batch.
    QString privateFolder;
    // The copy into the destination needs the administrator (the system's folder).
    bool adminCopy = false;
    // A profile graded red that waits in the private folder for the user's word; the
    // destination keeps its earlier profile meanwhile. Empty when none waits.
    QString heldProfile;
    // What the dialog doubted in reading the job's files (a scale guessed from the
    // values), one line each; the grade gate names it beside a red grade.
    QString readingDoubts;
    // What the dialog said of the job's files when the job was made (papers that differ,
    // counts that disagree, files ignored, scales guessed), one line each as it showed
    // them; the job's row shows them whatever becomes of the profile. Empty when it said
    // nothing.
    QString fileNotes;
    // What the last run of the job said of its failure, in the user's words; empty when
    // it did not fail. A failed job keeps its handles and runs again at the next Run.
    QString failure;
    // Whether the last run was stopped inside this job: its row says so until it runs again.
    bool stopped = false;
    double quality;
    bool removeMark;
    QProgressBar* progressBar;
    QTableWidget* table;
    QTableWidgetItem* qualityItem;
    // Read by the engine's worker at each progress report, set by the window's thread.
    std::atomic<int> cancelCode;
    // While the job's calculation runs on a worker: the object on the window's thread its
    // reports are queued to, the latest value reported (-1: none yet) and whether a report
    // is on its way. progressRelay is set before the worker starts and cleared after it
    // has ended.
    QObject* progressRelay = nullptr;
    std::atomic<int> reportedProgress{-1};
    std::atomic<bool> reportPosted{false};
    void* profiler;
    KvFileSpec* fileSpec;
};
