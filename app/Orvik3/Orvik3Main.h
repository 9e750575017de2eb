// The program's main window: three colour-space tabs of preset buttons, the job table
// with its progress bars and graded results, the batch run and the menus.
#pragma once

#include "ui_MainWindow.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <atomic>

class DropButton;
class QDialog;
class QTableWidget;
class QTableWidgetItem;
class ResultData;

class Orvik3Main : public QMainWindow, public Ui_MainWindow
{
    Q_OBJECT
public:
    Orvik3Main();
    ~Orvik3Main() override;

    void insertTableEntry(ResultData* job);
    QTableWidgetItem* createTableItem(const QString& text, const QString& toolTip, const QColor& colour);
    void createTableDropButtons(QString name, int index, QTableWidget* table);
    void deleteAllTableDropButtons();
    void removeTableEntry(int row);
    void updateTableEntryText(int row, int column, const QString& text, const QString& toolTip);
    void createTestCases(QString profileName, int preset, int colorspace, QStringList files);

    // The quality text ("<average>/<maximum> ΔE") of a profile's bytes, "NA" when the
    // profile holds no readable result.
    static QString qualityText(const QByteArray& profile);
    // What the user is told of a job the engine did not finish: code is the engine's
    // result (0 for an exception), engineWords the engine's own message of it (empty when
    // it has none) and folder the folder the profile was to be written to. Every text
    // begins "Not made: " and says what happened and what to do in the user's words; only
    // a failure the program has no words for adds the engine's as details.
    static QString failureWords(long code, const QString& engineWords, const QString& folder);

    // How long the copy into the system's profile folder may take, password prompt
    // included.
    static int copyTimeoutMs;

    QPointer<QDialog> profilingDialog;
    QList<ResultData*> jobs;
    // The buttons the preset tabs show now, the three tabs' in tab order.
    QList<DropButton*> dropButtons;
    // The buttons of each tab, in the order of their columns. A tab has a column for each
    // preset of its order, but only the columns in or near its view hold a button (those
    // shown and a view's width on either side): the buttons are kept and given the
    // presets of the columns that come into view as the row scrolls or its size changes,
    // so that the widgets, and the window's work on them, stay bounded by the view
    // however many presets there are.
    QList<DropButton*> presetButtons[3];
    // The names and icons each tab's columns were built from, one for each preset.
    QStringList builtNames[3];
    QStringList builtIcons[3];
    // The button the tab shows for the preset at that place of its order; null when its
    // column is out of the view's reach.
    DropButton* presetButton(int colorSpace, int index) const;
    // Scrolls the tab to the preset at that place and gives its column a button.
    DropButton* showPresetButton(int colorSpace, int index);
    // How many preset buttons every window has made (tests).
    static std::atomic<quint64> buttonsMade;
    // How many times a cell's widget was placed in a preset tab, by every window (tests).
    static std::atomic<quint64> cellPlacements;
    int currentColorSpace;
    bool busy;

signals:
    void inputFilesChanged(int preset, QStringList data);
    void clickPresetButton(int preset);
    void createNewJob(ResultData* job);
    void updatePresets();

public slots:
    void DoEditPresets();
    void DoPreferences();
    void DoLoadInputFiles(int preset);
    void DoSetInputFiles(int preset, QStringList data);
    void DoShowProfiling(int mode, int colorspace, QStringList data);
    void DoRemoveDone();
    void DoRemoveSelected();
    void DoStopBatch();
    void DoStartBatch();
    void DoSetColorspace(int colorspace);
    void DoCreateDropButtons();
    void DoHelp();
    void DoAbout();
    void DoSupport();
    void DoUpdate();
    void DoCreationDone(ResultData* result);
    void DoCreateNewJob();
    void DoUpdatePresets();
    void slotDisplayMenu(QPoint pos);

public:
    // Installs a profile held for its red grade after all, as the user chose.
    void installHeldProfile(ResultData* job);
    // Average ΔE from which a grade is red: such a profile is not installed silently.
    static constexpr double redGrade = 3.0;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // Builds the columns of one tab from its order: one for each preset. Unless always,
    // nothing happens when the names and icons are those it was built from. True when it
    // changed any.
    bool buildPresetButtons(int colorSpace, bool always);
    // Gives the columns in and near the tab's view their buttons, reusing the buttons of
    // the columns that left it; a button whose column now holds another preset is given
    // that preset.
    void placeShownButtons(int colorSpace);
    // One column holding a button, with the preset and icon the button shows.
    struct ShownCell
    {
        int column;
        DropButton* button;
        QString name;
        QString icon;
    };
    QList<ShownCell> shownCells[3];
    // Buttons no column needs now, kept hidden for the next ones.
    QList<DropButton*> spareButtons[3];
    QWidget* spareHolder[3] = {nullptr, nullptr, nullptr};
    bool placing[3] = {false, false, false};
    // The icons looked up since the presets last changed, by name.
    QHash<QString, QIcon> iconCache;
    QTableWidget* presetTable(int colorSpace) const;
    DropButton* addPresetButton(const QString& name, int index, const QIcon& icon, QTableWidget* table,
                                int col);
    void removeMarked();
    void takeResult(ResultData* job);
    // Points the engine of a job that would write straight to its file (a job made without
    // a folder of its own) into a new private folder: its profile then passes the grade
    // gate as every other does. Nothing changes when no folder can be made.
    void writeIntoOwnFolder(ResultData* job);
    // The engine's calculation of the job's profile, run on a worker while this thread
    // waits in an event loop of its own (the window is painted, its buttons answer): the
    // engine's result, with its words for a failure read on the worker. An exception of
    // the calculation is thrown again here.
    long computeProfile(ResultData* job, QString* engineWords);
    // Runs the copy helper; its exit code, -1 when it could not start, -2 after the
    // time-out.
    int copyProfile(const QString& from, const QString& to);
    // Brings a profile written into the job's private folder to its destination, or,
    // when that fails, into the user's profile folder with a note for the user (a profile
    // of that name there is kept: the new one takes a free name beside it). True when the
    // profile went to its destination.
    bool deliverProfile(ResultData* job, const QString& written);
    // Where deliverProfile saves a profile that its destination does not take: the user's
    // profile folder under the destination's name, or, when a file of that name is there
    // (named in other), under the first free name "<name>_<n>"; empty when there is none.
    static QString fallbackPath(const ResultData* job, QString* other = nullptr);
    // Why the destination will not take the profile, as far as can be seen without writing
    // (a write-protected earlier profile, a folder in its place, a folder that may not be
    // written); empty when nothing is seen, and for copies through the administrator.
    static QString visibleRefusal(const ResultData* job);
    // The installer's profile has reached its destination: every other finished row whose
    // profile stood at that file says that it was replaced, and by which job.
    void markReplaced(ResultData* installer);
    // Keeps a profile graded red in the job's private folder and says so in its row.
    void holdProfile(ResultData* job, const QString& written);
    // Shows what became of a job's profile in its row: the progress bar's text and the
    // grade cell's tool tip.
    void showInstallState(ResultData* job, const QString& text);
    // Marks a job the engine did not finish: its row reads the words (the bar, full and
    // red, the grade cell "Not made" in red, both with the words as tool tip).
    void showFailure(ResultData* job, const QString& words);
    static void freeHandles(ResultData* job);

    // The job whose profile the engine computes now; the remove commands leave it alone.
    ResultData* runningJob = nullptr;
    // A stop that arrived while no calculation ran (during the copy step).
    bool stopRequested = false;
    // Profiles of the run that did not reach their folder, told after the run.
    QString copyNotes;
    // The jobs of this batch run whose profiles were held for their red grade.
    QList<ResultData*> heldJobs;
};
