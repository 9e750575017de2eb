// The batch run of the main window: computes the queued jobs one after the other (each
// calculation on a worker, the window's thread waiting in an event loop meanwhile),
// grades each finished profile and reports the failed ones together.
#include "Orvik3Main.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AppPath.h"
#include "KvProfilerBinding.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "ProfileNames.h"
#include "ResultData.h"
#include "SaveWhole.h"
#include "hvNeverDestroyed.h"

#include <QDir>
#include <QBrush>
#include <QColor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHash>
#include <QProcess>
#include <QPalette>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>

#include <utility>

namespace {
const int kStopCode = 56;
const int kResultLimit = 10;
// What the copy helper's exit code 5 says: pkexec is missing.
const int kNoPkexec = 5;

// The full path of the file the engine writes for the job; empty when there is none.
QString specFullPath(ResultData* job)
{
    if (!job->fileSpec || !KvFileSpec2FullName_f)
        return QString();
    char buffer[1024] = {};
    KvFileSpec2FullName_f(job->fileSpec, buffer, sizeof buffer);
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}
} // namespace

int Orvik3Main::copyTimeoutMs = 300000;

QString Orvik3Main::qualityText(const QByteArray& profile)
{
    static const hvNeverDestroyed<QByteArray> startStore(QByteArray("\"Integrity (PCS) relative colorimetric\" = \""));
    const QByteArray& start = *startStore;
    static const hvNeverDestroyed<QByteArray> endStore(QByteArray(" (Avg/Max Lab)\""));
    const QByteArray& end = *endStore;
    const qsizetype p1 = profile.indexOf(start);
    if (p1 < 0)
        return QStringLiteral("NA");
    const qsizetype p2 = profile.indexOf(end, p1 + start.size());
    if (p2 < 0)
        return QStringLiteral("NA");
    const qsizetype n = p2 - p1 - start.size();
    if (n > kResultLimit)
        return QStringLiteral("NA");
    QByteArray text = profile.mid(p1 + start.size(), n);
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    return QString::fromLatin1(text) + QStringLiteral(" ") + QChar(0x0394) + QStringLiteral("E");
}

void Orvik3Main::DoStartBatch()
{
    // A stopped calculation that has not yet returned also counts as running.
    if (busy || runningJob)
        return;
    QString errors = tr("These profiles were not made:\n");
    bool failed = false;
    stopRequested = false;
    // The profiles this batch installed, by their destination: a red one of the same name
    // held later (or earlier) in the batch never replaces them. A later job whose profile
    // reaches the same file takes its place.
    QHash<QString, ResultData*> installedBy;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        if (stopRequested)
            break;
        busy = true;
        pushButton->setEnabled(false);
        pushButton->repaint();
        pushButton_7->setEnabled(true);
        pushButton_7->repaint();
        ResultData* job = jobs[i];
        job->cancelCode = 0;
        if (job->progressBar && job->progressBar->value() > 99 && job->failure.isEmpty())
            continue;
        // A job that failed at the last run is tried again, its row as a new job's.
        if (!job->failure.isEmpty()) {
            job->failure.clear();
            if (job->progressBar) {
                job->progressBar->setPalette(QPalette());
                job->progressBar->setToolTip(QString());
                job->progressBar->setValue(0);
            }
            // The row keeps the height the dialog's words on its files need.
            if (const int row = static_cast<int>(jobs.indexOf(job));
                row >= 0 && job->fileNotes.isEmpty())
                tableWidget_2->setRowHeight(row, tableWidget_2->verticalHeader()->defaultSectionSize());
            else if (row >= 0)
                tableWidget_2->resizeRowToContents(row);
            showInstallState(job, QStringLiteral("%p%"));
            if (job->qualityItem)
                job->qualityItem->setToolTip(QString());
            job->setQuality(QString());
        } else if (job->stopped) {
            // Stopped at the last run: computed again from the start, its row a new job's.
            job->stopped = false;
            if (job->progressBar)
                job->progressBar->setValue(0);
            showInstallState(job, QStringLiteral("%p%"));
            if (job->qualityItem)
                job->qualityItem->setToolTip(QString());
        }
        // A job whose engine would write straight to its file writes into a folder of its
        // own first, as every job does: the grade gate holds a red profile there, and the
        // earlier file of that name stays until the user chooses.
        writeIntoOwnFolder(job);
        // The save folder is made before the engine writes: a new account has no profile
        // folder yet.
        const QString target = specFullPath(job);
        if (!target.isEmpty())
            QDir().mkpath(QFileInfo(target).absolutePath());
        long r = 0;
        QString engineWords;
        runningJob = job;
        try {
            r = computeProfile(job, &engineWords);
        } catch (...) {
            runningJob = nullptr;
            i = jobs.indexOf(job);
            const QString words = failureWords(0, QString(), QFileInfo(job->destination).absolutePath());
            showFailure(job, words);
            errors += tr("%1: %2\n").arg(job->profileName, words);
            failed = true;
            continue;
        }
        runningJob = nullptr;
        // Removals during the calculation may have moved the job.
        i = jobs.indexOf(job);
        if (r == kStopCode) {
            // The row says so: a bar back at its start would look like a job not yet begun.
            job->stopped = true;
            showInstallState(job, tr("Stopped at %p%: the next start computes it again"));
            break;
        }
        if (r == 0) {
            const QString aimed = job->destination;
            takeResult(job);
            // Written there (straight by the engine, or copied): the profile of that name is
            // this job's now. A profile that went elsewhere changed the job's destination.
            // Only a profile graded good is named to the held ones as the good profile kept.
            if (job->heldProfile.isEmpty() && job->destination == aimed)
            {
                markReplaced(job);
                if (job->quality >= 0.0 && job->quality < redGrade)
                    installedBy.insert(job->destination, job);
            }
            if (job->progressBar)
                job->progressBar->setValue(100);
            KvFreeFileSpecRef_f(job->fileSpec);
            KvFreeKvProfilerRef_f(job->profiler);
            job->fileSpec = nullptr;
            job->profiler = nullptr;
        } else {
            // The engine's own words say what it found; the user is told what that means.
            const QString words = failureWords(r, engineWords, QFileInfo(job->destination).absolutePath());
            showFailure(job, words);
            errors += tr("%1: %2\n").arg(job->profileName, words);
            failed = true;
        }
    }
    if (failed) {
        Orvik3ProfilingErrorDlg dialog(nullptr, tr("Error"), errors, Orvik3ProfilingErrorDlg::msgCritical);
        dialog.exec();
    }
    // Jobs removed while the batch ran are gone with their profiles.
    heldJobs.removeIf([this](ResultData* job) { return !jobs.contains(job); });
    // A held profile whose name another job of this batch installed stays held: the good
    // profile is kept, and the user is told which job made which.
    QString keptText;
    heldJobs.removeIf([&](ResultData* job) {
        ResultData* installer = installedBy.value(job->destination);
        if (!installer || !jobs.contains(installer))
            return false;
        const QString grade = job->quality >= 0.0 ? tr("graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                                  : tr("no grade could be computed");
        keptText += tr("%1 of job %2 (%3) was not installed: job %4 of this batch installed a good profile of "
                       "that name, which is kept.\n")
                        .arg(job->profileName)
                        .arg(jobs.indexOf(job) + 1)
                        .arg(grade)
                        .arg(jobs.indexOf(installer) + 1);
        return true;
    });
    if (!keptText.isEmpty()) {
        Orvik3ProfilingErrorDlg dialog(nullptr, tr("Warning"), keptText.trimmed(), Orvik3ProfilingErrorDlg::msgWarning);
        dialog.exec();
    }
    // Of several held profiles for one destination only one can be installed: the best
    // graded (of equal grades the first held) is offered, the others stay held, and the
    // question and their rows say so.
    QString sameNameText;
    {
        const auto rank = [](const ResultData* job) {
            return job->quality >= 0.0 ? job->quality : std::numeric_limits<double>::infinity();
        };
        QHash<QString, ResultData*> offered;
        for (ResultData* job : std::as_const(heldJobs)) {
            ResultData*& best = offered[job->destination];
            if (!best || rank(job) < rank(best))
                best = job;
        }
        const auto gradeOf = [](const ResultData* job)
        {
            return job->quality >= 0.0 ? tr("graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                       : tr("no grade could be computed");
        };
        heldJobs.removeIf([&](ResultData* job) {
            ResultData* best = offered.value(job->destination);
            if (best == job)
                return false;
            sameNameText += tr("%1 of job %2 (%3) is left out: job %4 of this batch makes a "
                               "profile of the same name (%5), and only one of them can be "
                               "installed.\n")
                                .arg(job->profileName)
                                .arg(jobs.indexOf(job) + 1)
                                .arg(gradeOf(job))
                                .arg(jobs.indexOf(best) + 1)
                                .arg(gradeOf(best));
            showInstallState(job, tr("Not installed: job %1 of this batch has the same name")
                                      .arg(jobs.indexOf(best) + 1));
            return true;
        });
    }
    if (!heldJobs.isEmpty()) {
        // The user chooses: the earlier profiles stay until then. Where no profile of the
        // name was there before, nothing is: the question must not promise one.
        qsizetype earlier = 0;
        for (const ResultData* job : std::as_const(heldJobs))
            earlier += QFileInfo::exists(job->destination) ? 1 : 0;
        const bool allEarlier = earlier == heldJobs.size();
        const bool noneEarlier = earlier == 0;
        QString text =
            allEarlier    ? tr("These profiles were graded red (an average of %1 ΔE or more) and were not installed; "
                               "the earlier profiles of their names are kept:\n")
            : noneEarlier ? tr("These profiles were graded red (an average of %1 ΔE or more) and were not installed; "
                               "nothing was installed under their names:\n")
                          : tr("These profiles were graded red (an average of %1 ΔE or more) and were not "
                               "installed:\n");
        text = text.arg(redGrade, 0, 'f', 1);
        for (const ResultData* job : std::as_const(heldJobs)) {
            if (job->quality >= 0.0)
                text += tr("%1: %2 ΔE\n").arg(job->profileName).arg(job->quality, 0, 'f', 2);
            else
                text += tr("%1: no grade could be computed\n").arg(job->profileName);
            // A batch of both kinds says it profile by profile.
            if (!allEarlier && !noneEarlier)
                text += QFileInfo::exists(job->destination) ? tr("    the earlier profile of this name is kept\n")
                                                             : tr("    nothing was installed under this name\n");
            // A destination that will not take the profile (an earlier one write-protected
            // there, after an earlier fallback too): the question names the file it would be
            // saved as, never promising the name.
            if (const QString refusal = visibleRefusal(job); !refusal.isEmpty())
            {
                // No folder takes it: it would stay where the engine wrote it, named.
                const QString fallback = fallbackPath(job);
                text +=
                    fallback.isEmpty()
                        ? tr("    not at %1 (%2): it would stay in the job's own folder as %3\n")
                              .arg(job->destination, refusal,
                                   job->heldProfile.isEmpty() ? job->privateFolder
                                                              : job->heldProfile)
                        : tr("    not at %1 (%2): it would be saved as %3\n")
                              .arg(job->destination, refusal, fallback);
            }
            // A scale the files did not state is the likeliest cause of a red grade.
            if (!job->readingDoubts.isEmpty())
                text += tr("Possible cause: %1\n").arg(job->readingDoubts);
        }
        if (!sameNameText.isEmpty())
            text += QLatin1Char('\n') + sameNameText;
        text += tr("\nInstall them anyway?");
        Orvik3ProfilingErrorDlg dialog(nullptr, tr("Warning"), text, Orvik3ProfilingErrorDlg::msgWarning);
        dialog.pushButton_cancel->setVisible(true);
        const bool install = dialog.exec() == 1;
        for (ResultData* job : std::exchange(heldJobs, {}))
            if (install)
                installHeldProfile(job);
    }
    if (!copyNotes.isEmpty()) {
        Orvik3ProfilingErrorDlg dialog(nullptr, tr("Warning"), copyNotes, Orvik3ProfilingErrorDlg::msgWarning);
        copyNotes.clear();
        dialog.exec();
    }
    busy = false;
}

long Orvik3Main::computeProfile(ResultData* job, QString* engineWords)
{
    long result = 0;
    QString words;
    std::exception_ptr failure;
    // The worker's progress reports are queued to this object; pending ones go with it.
    QObject relay;
    job->reportedProgress.store(-1);
    job->reportPosted.store(false);
    job->progressRelay = &relay;
    // The job's handles are the worker's until it ends: the job being computed is never
    // removed meanwhile (removeMarked), so they are not freed under it.
    void* profiler = job->profiler;
    KvFileSpec* fileSpec = job->fileSpec;
    QThread* worker = QThread::create([&] {
        try {
            result = KvSaveProfile_f(profiler, fileSpec, ResultData::ConsoleProgress, job);
            // The engine's words for a failure are this thread's: read here, at once.
            if (result != 0)
                words = engineErrorMessage(result);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    if (!worker->isFinished())
        loop.exec();
    if (!worker->isFinished()) {
        // The loop ended before the worker: the program is quitting. The calculation is
        // stopped at its next report, and waited for.
        stopRequested = true;
        job->cancelCode = kStopCode;
    }
    worker->wait();
    delete worker;
    // The bar ends at the last value reported; a report still queued goes with the relay.
    job->showReportedProgress();
    job->progressRelay = nullptr;
    if (failure)
        std::rethrow_exception(failure);
    *engineWords = words;
    return result;
}

void Orvik3Main::DoStopBatch()
{
    busy = false;
    stopRequested = true;
    for (ResultData* job : std::as_const(jobs))
        job->cancelCode = kStopCode;
    pushButton->setEnabled(true);
    pushButton_7->setEnabled(false);
    update();
}

namespace {

bool gradeComputed(const QString& quality)
{
    // "<average>/<largest> ΔE": the average a finite number of 0 or more.
    const QStringList parts = quality.split(QLatin1Char('/'));
    bool parsed = false;
    const double average = parts.size() == 2 ? parts.at(0).trimmed().toDouble(&parsed) : 0.0;
    return parsed && std::isfinite(average) && average >= 0.0;
}

} // namespace

void Orvik3Main::writeIntoOwnFolder(ResultData* job)
{
    const QString full = specFullPath(job);
    if (full.isEmpty() || !KvName2FileSpec_f ||
        (!job->privateFolder.isEmpty() && full.startsWith(job->privateFolder + QLatin1Char('/'))))
        return;
    QTemporaryDir own(QDir::tempPath() + QStringLiteral("/orvik-XXXXXX"));
    // No folder of its own can be made: the engine writes straight, and the row says what
    // became of the profile by its grade (takeResult).
    if (!own.isValid()) return;
    own.setAutoRemove(false);
    if (job->destination.isEmpty()) job->destination = full;
    // A folder of an earlier run that the engine did not write into goes.
    if (!job->privateFolder.isEmpty()) QDir(job->privateFolder).removeRecursively();
    job->privateFolder = own.path();
    const QString enginePath = own.filePath(QFileInfo(full).fileName());
    KvName2FileSpec_f(job->fileSpec, QFile::encodeName(enginePath).constData());
    job->specPath = enginePath;
}

void Orvik3Main::takeResult(ResultData* job)
{
    try {
        const QString full = specFullPath(job);
        // The grade is read before the profile goes anywhere: a red one is not installed
        // over the earlier profile of its name without the user's word.
        QString quality = QStringLiteral("NA");
        QFile file(full);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            file.close();
            if (!bytes.isEmpty())
                quality = qualityText(bytes);
        }
        job->setQuality(quality);
        // A grade that cannot be computed ("NA", "nan", no number) says nothing good of
        // the profile: it is held with the question as a red one is.
        if (!gradeComputed(quality))
            job->quality = -1.0;
        if (!job->privateFolder.isEmpty() && full.startsWith(job->privateFolder + QLatin1Char('/'))) {
            if (!(job->quality >= 0.0) || job->quality >= redGrade)
                holdProfile(job, full);
            else
                deliverProfile(job, full);
        }
        else if (!full.isEmpty() && (!(job->quality >= 0.0) || job->quality >= redGrade))
        {
            // The engine wrote straight to the file (no folder of its own could be made):
            // the row says so by its grade, never as a good profile's.
            showInstallState(
                job, job->quality >= 0.0
                         ? tr("Written straight to its file although graded %1 ΔE: no folder "
                              "could be made to hold it for your word")
                               .arg(job->quality, 0, 'f', 2)
                         : tr("Written straight to its file although no grade could be "
                              "computed: no folder could be made to hold it for your word"));
        }
    } catch (...) {
        job->quality = -1.0;
    }
}

void Orvik3Main::holdProfile(ResultData* job, const QString& written)
{
    job->heldProfile = written;
    heldJobs.append(job);
    showInstallState(job, job->quality >= 0.0 ? tr("Not installed: graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                              : tr("Not installed: no grade could be computed"));
}

void Orvik3Main::showInstallState(ResultData* job, const QString& text)
{
    // The row says what became of the profile in both places: the progress bar and the
    // grade's tool tip.
    if (job->progressBar) {
        job->progressBar->setFormat(text);
        job->progressBar->setTextVisible(true);
    }
    // The bar fills in its own "%p" (its value in percent); the tool tip is plain text.
    QString tip = text;
    if (job->progressBar)
        tip.replace(QStringLiteral("%p"), QString::number(job->progressBar->value()));
    if (job->qualityItem)
        job->qualityItem->setToolTip(tip);
}

void Orvik3Main::showFailure(ResultData* job, const QString& words)
{
    job->failure = words;
    if (job->progressBar) {
        // Full and red: the job has ended, and not well.
        QPalette palette = job->progressBar->palette();
        palette.setColor(QPalette::Highlight, QColor(Qt::red));
        palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
        job->progressBar->setPalette(palette);
        job->progressBar->setValue(job->progressBar->maximum());
        job->progressBar->setToolTip(words);
        // The bar wraps its words: the row grows to show them all.
        const int row = static_cast<int>(jobs.indexOf(job));
        if (row >= 0) {
            const int width = std::max(tableWidget_2->columnWidth(3) - 8, 40);
            const QRect need = job->progressBar->fontMetrics().boundingRect(QRect(0, 0, width, 100000),
                                                                            Qt::TextWordWrap, words);
            tableWidget_2->setRowHeight(row, std::max(tableWidget_2->rowHeight(row), need.height() + 8));
        }
    }
    showInstallState(job, words);
    if (job->qualityItem) {
        job->qualityItem->setText(tr("Not made"));
        job->qualityItem->setForeground(QBrush(QColor(Qt::red)));
    }
}

QString Orvik3Main::failureWords(long code, const QString& engineWords, const QString& folder)
{
    // A profile that would not follow its measurements: the engine's check of its finished
    // result ("its colours lie 4.89 apart from the data on average, more than 3.0").
    static const hvNeverDestroyed<QRegularExpression> fitStore(
        QStringLiteral("^promise broken: the printer profile follows its data: its colours lie ([0-9.]+) apart "
                       "from the data on average, more than ([0-9.]+)"));
    const QRegularExpressionMatch fit = fitStore->match(engineWords);
    if (fit.hasMatch())
        return tr("Not made: the measurements are too uneven for a profile: it would lie %1 ΔE from them on "
                  "average (%2 at most). Measure the chart again.")
            .arg(QString::number(fit.captured(1).toDouble(), 'f', 1), QString::number(fit.captured(2).toDouble(), 'f', 1));
    if (engineWords.startsWith(QLatin1String("promise broken: ")))
        return tr("Not made: the finished profile failed one of the checks of its result, so it was not saved. "
                  "Please report this with the measurement files.");
    const QString details = engineWords.isEmpty() ? QString() : tr(" (Details: %1)").arg(engineWords);
    switch (code) {
    case 0:
        return tr("Not made: an unexpected error stopped the calculation.");
    case 3:
        return tr("Not made: a setting of the preset cannot be used for these measurements. Check the preset's "
                  "settings.%1").arg(details);
    case 4:
        return tr("Not made: there was not enough memory for the calculation. Close other programs or choose a "
                  "smaller profile size, then run it again.");
    case 10:
    case 23:
    case 28:
    case 59:
        return tr("Not made: the measurements cannot be used for a profile. Check the files in the profiling "
                  "dialog.%1").arg(details);
    case 12:
    case 16:
    case 17:
    case 18:
    case 43:
        return tr("Not made: the profile could not be written into %1. Check that the folder exists, that you "
                  "may write there and that the disk has room, then run it again.%2").arg(folder, details);
    default:
        return tr("Not made: the calculation failed.%1").arg(details);
    }
}

void Orvik3Main::installHeldProfile(ResultData* job)
{
    if (job->heldProfile.isEmpty())
        return;
    const QString written = std::exchange(job->heldProfile, QString());
    // A profile that went elsewhere says so in its row (deliverProfile).
    if (deliverProfile(job, written))
    {
        showInstallState(job, job->quality >= 0.0
                                  ? tr("Installed: graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                  : tr("Installed: no grade could be computed"));
        markReplaced(job);
    }
}

void Orvik3Main::markReplaced(ResultData* installer)
{
    // Every other finished row whose profile stood at that file: neither failed, stopped,
    // held, nor moved elsewhere (its destination is then the place it went to).
    for (ResultData* job : std::as_const(jobs))
    {
        if (job == installer || job->destination != installer->destination ||
            !job->failure.isEmpty() || job->stopped || !job->heldProfile.isEmpty() ||
            !job->progressBar || job->progressBar->value() < 100)
            continue;
        const QString grade = job->quality >= 0.0 ? tr("graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                                  : tr("no grade could be computed");
        showInstallState(
            job, tr("Replaced by job %1 of this batch, whose profile of that name is installed "
                    "(this one was %2)")
                     .arg(jobs.indexOf(installer) + 1)
                     .arg(grade));
        if (job->qualityItem)
        {
            job->qualityItem->setText(tr("Replaced"));
            job->qualityItem->setForeground(QBrush(QColor(Qt::gray)));
        }
    }
}

int Orvik3Main::copyProfile(const QString& from, const QString& to)
{
    // The fixed helper lies beside the executable, the current folder; the two paths go
    // over as arguments of their own, never as shell text. The wait ends when the helper
    // ends, cannot start, or takes longer than the time-out (a password prompt left
    // alone), which stops it.
    QProcess process;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(QStringLiteral("sh"), {QStringLiteral("copy.sh"), from, to}, QIODevice::ReadWrite);
    if (process.state() != QProcess::NotRunning) {
        timeout.start(copyTimeoutMs);
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return -2;
    }
    if (process.error() == QProcess::FailedToStart)
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Orvik3Main::fallbackPath(const ResultData* job, QString* other)
{
    const QString userFolder = AppPath::inst_ ? AppPath::inst_->userProfilesPath_ : QString();
    const auto taken = [](const QString& path)
    {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    const QString name = QFileInfo(job->destination).fileName();
    QString kept = userFolder.isEmpty() ? QString() : QDir(userFolder).filePath(name);
    if (!kept.isEmpty() && taken(kept))
    {
        if (other) *other = kept;
        kept.clear();
        // The number takes its room from the name, which may already be as long as a file
        // system allows.
        for (int n = 1; n < 1000 && kept.isEmpty(); ++n)
        {
            const QString free =
                QDir(userFolder)
                    .filePath(ProfileNames::numberedName(name, QStringLiteral("_%1").arg(n)));
            if (!taken(free)) kept = free;
        }
    }
    return kept;
}

QString Orvik3Main::visibleRefusal(const ResultData* job)
{
    // The copy into the system's folder asks the administrator: it is not foretold.
    if (job->adminCopy) return QString();
    const QFileInfo place(QFileInfo(job->destination).absolutePath());
    const QFileInfo target(job->destination);
    if (place.exists() && !place.isDir()) return tr("a file is in the folder's place");
    if (target.isDir()) return tr("a folder is in the profile's place");
    if (target.exists() && !target.isWritable())
        return tr("the earlier profile of that name there is write-protected");
    if (place.isDir() && !place.isWritable()) return tr("the folder may not be written");
    return QString();
}

bool Orvik3Main::deliverProfile(ResultData* job, const QString& written)
{
    const QString folder = QFileInfo(job->destination).absolutePath();
    QString problem;
    QString writeError;
    // A folder of the user's choice takes the copy directly; when it takes no file (any
    // more) the profile goes to the user's profile folder below.
    const auto copyDirectly = [&]
    {
        // A new account has no profile folder yet.
        QDir().mkpath(folder);
        QFile source(written);
        return source.open(QIODevice::ReadOnly) &&
               saveWhole(job->destination, source.readAll(), &writeError);
    };
    // What kept the folder from taking the copy, in the words the user can act on.
    const auto directProblem = [&]
    {
        const QFileInfo place(folder);
        if (place.exists() && !place.isDir()) return tr("a file is in the folder's place");
        if (!place.isDir()) return tr("the folder could not be made");
        const QFileInfo target(job->destination);
        if (target.isDir()) return tr("a folder is in the profile's place");
        if (target.exists() && !target.isWritable())
            return tr("the earlier profile of that name there is write-protected");
        if (!place.isWritable()) return tr("the folder may not be written");
        return tr("the profile could not be written there (%1)").arg(writeError);
    };
    // For the system's folder, one the user may write (or make) takes the copy as it is;
    // any other needs the administrator through pkexec.
    const bool writable = job->adminCopy && QDir().mkpath(folder) && QFileInfo(folder).isWritable();
    if (!job->adminCopy) {
        if (!copyDirectly()) problem = directProblem();
    } else if (!writable && QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
        problem = tr("pkexec, which asks for the administrator's permission, is not installed");
    } else {
        const int code = copyProfile(written, job->destination);
        if (code == -2)
            problem = tr("the copy did not end in time");
        else if (code == -1)
            problem = tr("the copy helper copy.sh could not be started");
        else if (code == kNoPkexec)
            problem = tr("pkexec, which asks for the administrator's permission, is not installed");
        else if (code != 0 || !QFileInfo::exists(job->destination))
            problem = tr("the copy helper ended with code %1").arg(code);
    }
    if (!problem.isEmpty()) {
        // The profile is kept: it goes to the user's profile folder instead. A profile of
        // that name there is another one, which is kept as the one at the destination is:
        // the new profile takes the first free name "<name>_<n>" beside it.
        const QString userFolder = AppPath::inst_ ? AppPath::inst_->userProfilesPath_ : QString();
        const QString name = QFileInfo(job->destination).fileName();
        QString other;
        const QString kept = fallbackPath(job, &other);
        QFile source(written);
        const bool saved = !kept.isEmpty() && QDir().mkpath(userFolder) &&
                           source.open(QIODevice::ReadOnly) && saveWhole(kept, source.readAll());
        const QString grade = job->quality >= 0.0 ? tr("graded %1 ΔE").arg(job->quality, 0, 'f', 2)
                                                  : tr("no grade could be computed");
        if (saved) {
            if (other.isEmpty())
                copyNotes += tr("%1 was not copied into %2: %3. The profile was saved in %4.\n")
                                 .arg(job->profileName, folder, problem, kept);
            else
                copyNotes +=
                    tr("%1 was not copied into %2: %3. The profile was saved in %4, since %5 is "
                       "another profile, which is kept.\n")
                        .arg(job->profileName, folder, problem, kept, other);
            job->destination = kept;
            // The row names the file written, under the free name it took.
            if (QTableWidgetItem* item = tableWidget_2->item(static_cast<int>(jobs.indexOf(job)), 1))
            {
                item->setText(QFileInfo(kept).fileName());
                item->setToolTip(kept);
            }
            // The chosen folder may be the user's own: then only the name differs.
            const auto same = [](const QString& a, const QString& b)
            {
                const QString ca = QFileInfo(a).canonicalFilePath(),
                              cb = QFileInfo(b).canonicalFilePath();
                return ca.isEmpty() || cb.isEmpty() ? QDir::cleanPath(a) == QDir::cleanPath(b)
                                                    : ca == cb;
            };
            if (!other.isEmpty() && same(folder, userFolder))
                showInstallState(
                    job, (QFileInfo(other).isWritable()
                              ? tr("Saved under a free name %1, the %2 there kept: %3")
                              : tr("Saved under a free name %1, the write-protected %2 kept: %3"))
                             .arg(QFileInfo(kept).fileName(), name, grade));
            else
                showInstallState(
                    job,
                    tr("Saved in the user's profile folder, not the chosen one: %1").arg(grade));
        } else {
            // Nothing else can take it: the private folder stays with the profile.
            copyNotes += tr("%1 was not copied into %2: %3. The profile stays in %4.\n")
                             .arg(job->profileName, folder, problem, written);
            job->destination = written;
            if (QTableWidgetItem* item =
                    tableWidget_2->item(static_cast<int>(jobs.indexOf(job)), 1))
                item->setToolTip(written);
            job->privateFolder.clear();
            // The row names what failed: the grade beside it is no reason.
            showInstallState(job,
                             tr("Not installed: %1. Kept in the job's own folder.").arg(problem));
            return false;
        }
    }
    QDir(job->privateFolder).removeRecursively();
    job->privateFolder.clear();
    return problem.isEmpty();
}
