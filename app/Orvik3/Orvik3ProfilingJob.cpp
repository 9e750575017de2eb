// Job creation of the profiling dialog: the destination, the overwrite question, the
// engine's data or reference profile, all options, and the filled job record.
#include "Orvik3Profiling.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <memory>

#include "AppPath.h"
#include "ProfileNames.h"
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

// Whether a file can be made in the folder (tried, not guessed from its permissions).
bool folderTakesFiles(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvik-XXXXXX")));
    return probe.open();
}

QString inFolder(const QString& folder, const QString& separator, const QString& fileName)
{
    return folder.isEmpty() || folder.endsWith(separator) ? folder + fileName : folder + separator + fileName;
}

// What the engine says of its refusal: its own message (the patch, the field, the value
// and the range its check found) when it has one for this code, else the name of its
// last error, without the "Kv" of its class names.
QString engineErrorText(long code)
{
    const QString message = engineErrorMessage(code);
    if (!message.isEmpty())
        return message;
    char text[KV_PROFILER_OPTION_BUFFER] = {};
    if (KvGetProfilerOption_f)
        KvGetProfilerOption_f(nullptr, "LastErrorString", text);
    text[sizeof text - 1] = '\0';
    QString name = QString::fromLocal8Bit(text);
    name.remove(QStringLiteral("Kv"));
    return name.isEmpty() ? QString::number(code) : name;
}

// The fewest patches a characterisation of a device with that many channels must hold:
// every corner of the device space (paper, the solids and their overprints).
int fewestPatches(int colorSpace)
{
    return colorSpace == 0 ? 16 : colorSpace == 1 ? 8 : 2;
}

} // namespace

QString Orvik3Profiling::safeFileName(const QString& name)
{
    return ProfileNames::fileName(name);
}

void Orvik3Profiling::completeProfileName()
{
    // The typed name stays as typed; only the file ending is added.
    const QString name = getProfileName();
    if (!name.isEmpty() && !name.endsWith(QLatin1String(".icc"), Qt::CaseInsensitive))
        lineEdit_2->setText(name + QLatin1String(".icc"));
}

void Orvik3Profiling::DoCreateProfile()
{
    completeProfileName();
    createProfile(getProfileName());
}

void Orvik3Profiling::DoCreateProfileAndRun()
{
    completeProfileName();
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
        if (QString(queued->destination).replace(QLatin1Char('\\'), QLatin1Char('/')) == path)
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

QString Orvik3Profiling::filesNamedInRefusal() const
{
    // Files that all were ignored leave no name of their own: the files given are named.
    if (!inputFiles.isEmpty() || !job) return fileNamesText;
    QStringList given;
    for (const QString& file : std::as_const(job->files))
        given << QFileInfo(file).fileName();
    return given.join(QLatin1Char(','));
}

bool Orvik3Profiling::createProfile(const QString& name)
{
    if (!job || !KvNewFileSpecRef_f)
        return false;
    // What keeps Create disabled refuses the roads without the button (the batch, the test
    // cases) alike, in the dialog's words, before a destination is asked for: a chart that
    // was never measured makes no profile of the values expected of it.
    if (const QString refusal = creationRefusal(); !refusal.isEmpty())
    {
        emit creationRejected();
        showMessage(tr("Error"),
                    tr("No profile can be made from %1:\n%2").arg(filesNamedInRefusal(), refusal),
                    Orvik3ProfilingErrorDlg::msgCritical, false, false);
        return false;
    }
    // A name of blanks or dots alone (typed, or given by the batch) is no name.
    const QString fileName = ProfileNames::profileFileName(name, {tr("untitled.icc")});
    KvFileSpec* fileSpec = KvNewFileSpecRef_f();
    // Modes 1 and 2: the engine writes into a folder of this job's own that only the user
    // can enter; the batch copies the profile on and removes the folder. A destination
    // that takes no file by then does not lose the profile.
    std::unique_ptr<QTemporaryDir> privateFolder;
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
            if (folder.isEmpty())
            {
                // No folder chosen: the profile would land in whatever the current folder is.
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                showMessage(tr("Warning"), tr("No folder is chosen for saving profiles.\n\nPlease check your settings."),
                            Orvik3ProfilingErrorDlg::msgWarning, false, false);
                return false;
            }
            if (!QDir(folder).exists())
            {
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                // A path that names a file is there, but is no folder.
                showMessage(tr("Warning"),
                            QFileInfo::exists(folder)
                                ? tr("The profile save directory is a file, not a "
                                     "folder:\n%1\n\nPlease check your "
                                     "settings.")
                                      .arg(folder)
                                : tr("The profile save directory does not exist!\n%1\n\nPlease "
                                     "check your settings.")
                                      .arg(folder),
                            Orvik3ProfilingErrorDlg::msgWarning, false, false);
                return false;
            }
            // A folder that takes no file would lose the profile only after the whole
            // calculation: it is refused now.
            if (!folderTakesFiles(folder))
            {
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                showMessage(tr("Warning"),
                            tr("Profiles cannot be saved in the profile save directory:\n%1\n\nPlease check your "
                               "settings.")
                                .arg(folder),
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

        // The engine always writes into the job's own folder: the batch installs the
        // profile only once its grade is known.
        QString enginePath = destination;
        {
            privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvik-XXXXXX"));
            if (!privateFolder->isValid())
            {
                emit creationRejected();
                KvFreeFileSpecRef_f(fileSpec);
                showMessage(tr("Error"), tr("No temporary folder can be made for the profile:\n%1")
                                             .arg(privateFolder->errorString()),
                            Orvik3ProfilingErrorDlg::msgCritical, false, false);
                return false;
            }
            enginePath = privateFolder->filePath(fileName);
        }
        KvName2FileSpec_f(fileSpec, enginePath.toLocal8Bit().constData());

        long outcome = 0;
        QString refusal;
        if (referenceProfileMode)
        {
            outcome = KvSetProfilerOption_f(profiler, "RefProfile", inputFiles.value(0).toLocal8Bit().constData());
            if (outcome == 0)
                outcome = KvSetProfilerOption_f(profiler, "ProfileType", "Printer");
        }
        else
        {
            // Building the data sets walks every patch, and the engine copies them: for files
            // that take more than a moment both run on a worker (as the files' reading did).
            const auto prepare = [&]
            {
                KvVectorDataSet device{}, measured{};
                const int count = initDataSets(&device, &measured);
                if (count == 0)
                {
                    outcome = 2;
                    // The files' own reasons, as the dialog shows them, say why nothing pairs:
                    // files ignored, or a half of the pair missing.
                    refusal = !pairingProblem.isEmpty() ? pairingProblem
                              : !fileReasons.isEmpty()
                                  ? fileReasons.join(QLatin1Char('\n'))
                                  : tr("The device values and the measurements of the "
                                       "patches cannot be read and paired.");
                }
                else if (count < fewestPatches(colorSpace))
                {
                    outcome = 3;
                    refusal = tr("Too few patches: %1 usable, at least %2 are needed.")
                                  .arg(count)
                                  .arg(fewestPatches(colorSpace));
                }
                else if (!dataRefusal.isEmpty())
                {
                    // The engine's check refused these data when the files were read.
                    outcome = 10;
                    refusal = dataRefusal;
                }
                else
                {
                    outcome = KvSetProfilerData_f(profiler, count, &device, &measured);
                    // The engine's words are taken on the thread that made the call: read
                    // after the worker has ended, they would be another thread's or none.
                    if (outcome != 0)
                        refusal = engineErrorText(outcome);
                }
                // The engine keeps its own copy of the data.
                deleteDataSets();
            };
            if (heavyWork(inputFiles))
            {
                runOnWorker(prepare, tr("Preparing the job's data ..."), false);
                // Files dropped meanwhile are taken in once this job is made.
                if (!dropsWhileReading.isEmpty())
                    QMetaObject::invokeMethod(
                        this, [this] { DoSetReferenceFile(std::exchange(dropsWhileReading, {})); },
                        Qt::QueuedConnection);
            }
            else
                prepare();
        }
        // A gamut mapping onto a source profile that is not there would fail in the batch.
        if (outcome == 0 && !missingSourceProfile().isEmpty())
        {
            outcome = 3;
            refusal = missingSourceProfile();
        }
        if (outcome != 0)
        {
            // The dialog stays open with its files: the user sees why and may add or
            // change files.
            qDebug("ProfilerError: %ld", outcome);
            if (refusal.isEmpty())
                refusal = engineErrorText(outcome);
            emit creationRejected();
            KvFreeFileSpecRef_f(fileSpec);
            showMessage(
                tr("Error"),
                tr("No profile can be made from %1:\n%2").arg(filesNamedInRefusal(), refusal),
                Orvik3ProfilingErrorDlg::msgCritical, false, false);
            return false;
        }

        saveProfileSettings();
        // The previews would ask the engine for a separation of the job's data (seconds for
        // a large chart), for a handle that leaves the dialog with the job.
        updateProfiler(false);

        char buffer[1024] = {};
        KvFileSpec2FullName_f(fileSpec, buffer, sizeof buffer - 1);
        job->fileSpec = fileSpec;
        job->specPath = QString::fromLocal8Bit(buffer);
        if (privateFolder)
        {
            privateFolder->setAutoRemove(false);
            job->privateFolder = privateFolder->path();
            job->adminCopy = mode == 1;
        }
        job->profiler = profiler;
        profilerHandedOver = true;
        // The row names the profile by the file it is written to.
        job->profileName = fileName;
        job->presetName = getPresetName();
        job->readingDoubts = scaleDoubts;
        // The row names the files the profile is made from: the ones the dialog ignored are
        // none of them.
        job->files = inputFiles;
        // What the dialog said of the files (papers that differ, counts that disagree, files
        // ignored) goes with the job: its row says it on every road, not only here.
        job->fileNotes = reasonsShown().join(QLatin1Char('\n'));
        emit creationAccepted(job);
        emit createNewJob();
        return true;
    }
    catch (...)
    {
        deleteDataSets();
        showMessage(tr("Error"), tr("An error occurred while creating this job."), Orvik3ProfilingErrorDlg::msgCritical,
                    false, false);
        emit creationRejected();
        if (job && job->fileSpec == fileSpec)
            job->fileSpec = nullptr;
        KvFreeFileSpecRef_f(fileSpec);
        return false;
    }
}
