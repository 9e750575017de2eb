// The batch run of the main window: computes the queued jobs one after the other on the
// GUI thread, grades each finished profile and reports the failed ones together.
#include "Orvik3Main.h"

#include "KvProfilerBinding.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "ResultData.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProgressBar>

namespace {
const int kStopCode = 56;
const int kResultLimit = 10;
} // namespace

QString Orvik3Main::qualityText(const QByteArray& profile)
{
    static const QByteArray start = "\"Integrity (PCS) relative colorimetric\" = \"";
    static const QByteArray end = " (Avg/Max Lab)\"";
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
    QString errors = tr("Errors occured while creating these profiles:\n");
    bool failed = false;
    stopRequested = false;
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
        if (job->progressBar && job->progressBar->value() > 99)
            continue;
        long r = 0;
        runningJob = job;
        try {
            r = KvSaveProfile_f(job->profiler, job->fileSpec, ResultData::ConsoleProgress, job);
        } catch (...) {
            runningJob = nullptr;
            errors += tr("%1 stops with error: %2\n").arg(job->profileName, tr("An exception occured!"));
            failed = true;
            i = jobs.indexOf(job);
            continue;
        }
        runningJob = nullptr;
        // Removals during the calculation may have moved the job.
        i = jobs.indexOf(job);
        if (r == kStopCode)
            break;
        if (r == 0) {
            takeResult(job);
            if (job->progressBar)
                job->progressBar->setValue(100);
            KvFreeFileSpecRef_f(job->fileSpec);
            KvFreeKvProfilerRef_f(job->profiler);
            job->fileSpec = nullptr;
            job->profiler = nullptr;
        } else {
            char name[1024] = {};
            KvGetProfilerOption_f(nullptr, "LastErrorString", name);
            name[sizeof name - 1] = '\0';
            QString text = QString::fromLocal8Bit(name);
            text.remove(QStringLiteral("Kv"));
            if (text.isEmpty())
                text = QString::number(r);
            errors += tr("%1 stops with error: %2\n").arg(job->profileName, text);
            failed = true;
        }
    }
    if (failed) {
        Orvik3ProfilingErrorDlg dialog(nullptr, tr("Error"), errors, Orvik3ProfilingErrorDlg::msgCritical);
        dialog.exec();
    }
    busy = false;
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

void Orvik3Main::takeResult(ResultData* job)
{
    try {
        char buffer[1024] = {};
        KvFileSpec2FullName_f(job->fileSpec, buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        QString full = QString::fromLocal8Bit(buffer);
        if (full.startsWith(QDir::tempPath())) {
            copyProfile(full, job->destination);
            full = job->destination;
        }
        QString quality = QStringLiteral("NA");
        QFile file(full);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            file.close();
            if (!bytes.isEmpty())
                quality = qualityText(bytes);
        }
        job->setQuality(quality);
    } catch (...) {
        job->quality = -1.0;
    }
}

void Orvik3Main::copyProfile(const QString& from, const QString& to)
{
    // The script lies beside the executable, the current folder; the two paths go over
    // as arguments of their own, never as shell text.
    QProcess process;
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(QStringLiteral("sh"), {QStringLiteral("copy.sh"), from, to}, QIODevice::ReadWrite);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
}
