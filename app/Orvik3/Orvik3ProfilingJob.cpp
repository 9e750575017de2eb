// Job creation of the profiling dialog: the destination, the overwrite question, the
// engine's data or reference profile, all options, and the filled job record.
#include "Orvik3Profiling.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "AppPath.h"
#include "KvProfilerBinding.h"
#include "Orvik3ProfilingErrorDlg.h"
#include "ResultData.h"

namespace {

// Shows the wait cursor for the lifetime of the object.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString inFolder(const QString& folder, const QString& separator, const QString& fileName)
{
    return folder.isEmpty() || folder.endsWith(separator) ? folder + fileName : folder + separator + fileName;
}

} // namespace

void Orvik3Profiling::DoCreateProfile()
{
    setProfileName(getProfileName());
    createProfile(getProfileName());
}

void Orvik3Profiling::DoCreateProfileAndRun()
{
    setProfileName(getProfileName());
    if (createProfile(getProfileName()))
    {
        close();
        emit startBatch();
    }
}

void Orvik3Profiling::DoCreateNewJob(ResultData* next)
{
    job = next;
    if (job)
    {
        job->files = inputFiles;
        job->presetName = presetName;
        job->quality = -1.0;
    }
    profiler = KvNewKvProfilerRef_f ? KvNewKvProfilerRef_f() : nullptr;
    profilerHandedOver = false;
}

bool Orvik3Profiling::checkIfProfileExist(QString& path)
{
    QString message;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int number = 0;
    for (ResultData* queued : jobs)
    {
        ++number;
        if (!queued || queued->removeMark)
            continue;
        if (QString(queued->specPath).replace(QLatin1Char('\\'), QLatin1Char('/')) == path)
            message += tr("Profile already exists in job list as job number %1.\n").arg(number);
    }
    if (QFileInfo::exists(path))
        message += tr("Profile already exists in destination directory:\n'%1'\n").arg(path);
    if (!message.isEmpty())
        message += tr("\nOverwrite file?");
    if (job)
        job->overwriteMessage = message;
    return !message.isEmpty();
}

bool Orvik3Profiling::createProfile(const QString& name)
{
    if (!job || !KvNewFileSpecRef_f)
        return false;
    const QString fileName = name.isEmpty() ? tr("untitled.icc") : name;
    KvFileSpec* fileSpec = KvNewFileSpecRef_f();
    WaitCursor wait;
    try
    {
        QSettings* settings = preferences();
        const int mode = settings ? settings->value(QStringLiteral("ICCSaveMode"), 0).toInt() : 0;
        const AppPath* paths = AppPath::inst_;
        QString destination;
        if (mode == 0)
            destination = inFolder(paths ? paths->userProfilesPath_ : QString(), QDir::separator(), fileName);
        else if (mode == 1)
            destination = inFolder(paths ? paths->systemProfilesPath_ : QString(), QStringLiteral("/"), fileName);
        else
        {
            const QString folder = settings->value(QStringLiteral("ICCSavePath"), QString()).toString();
            if (!folder.isEmpty() && !QDir(folder).exists())
            {
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                showMessage(tr("Warning"),
                            tr("The profile save directory does not exist!\n%1\n\nPlease check your settings.").arg(folder),
                            Orvik3ProfilingErrorDlg::msgWarning, false, false);
                return false;
            }
            destination = inFolder(folder, QDir::separator(), fileName);
        }
        job->destination = destination;

        if (checkIfProfileExist(destination))
        {
            job->destination = destination;
            if (showMessage(tr("Overwrite warning"), job->overwriteMessage, Orvik3ProfilingErrorDlg::msgWarning, true,
                            false)
                == 0)
            {
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                return false;
            }
        }

        const QString enginePath = mode == 1 ? QDir::tempPath() + QLatin1Char('/') + fileName : destination;
        KvName2FileSpec_f(fileSpec, enginePath.toLocal8Bit().constData());

        long outcome = 0;
        if (referenceProfileMode)
        {
            outcome = KvSetProfilerOption_f(profiler, "RefProfile", inputFiles.value(0).toLocal8Bit().constData());
            if (outcome == 0)
                outcome = KvSetProfilerOption_f(profiler, "ProfileType", "Printer");
        }
        else
        {
            KvVectorDataSet device{}, measured{};
            const int count = initDataSets(&device, &measured);
            outcome = count == 0 ? 2 : KvSetProfilerData_f(profiler, count, &device, &measured);
            // The engine keeps its own copy of the data.
            deleteDataSets();
        }
        if (outcome != 0)
        {
            qDebug("ProfilerError: %ld", outcome);
            emit creationRejected();
            KvFreeFileSpecRef_f(fileSpec);
            return true;
        }

        saveProfileSettings();
        updateProfiler();

        char buffer[1024] = {};
        KvFileSpec2FullName_f(fileSpec, buffer, sizeof buffer - 1);
        job->fileSpec = fileSpec;
        job->specPath = QString::fromLocal8Bit(buffer);
        job->profiler = profiler;
        profilerHandedOver = true;
        job->profileName = getProfileName();
        job->presetName = getPresetName();
        emit creationAccepted(job);
        emit createNewJob();
        return true;
    }
    catch (...)
    {
        deleteDataSets();
        showMessage(tr("Error"), tr("An error occured while creating this job."), Orvik3ProfilingErrorDlg::msgCritical,
                    false, false);
        emit creationRejected();
        if (job && job->fileSpec == fileSpec)
            job->fileSpec = nullptr;
        KvFreeFileSpecRef_f(fileSpec);
        return true;
    }
}
