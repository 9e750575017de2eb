#include "KvProfilerBinding.h"

#include "EngineErrorKeeper.h"
#include "hvNeverDestroyed.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QThread>
#include <QRegularExpression>
#include <QString>

#include <optional>

QLibrary* appLibrary = nullptr;

decltype(&::KvNewFileSpecRef) KvNewFileSpecRef_f = nullptr;
decltype(&::KvFreeFileSpecRef) KvFreeFileSpecRef_f = nullptr;
decltype(&::KvName2FileSpec) KvName2FileSpec_f = nullptr;
decltype(&::KvFileSpec2FullName) KvFileSpec2FullName_f = nullptr;
decltype(&::KvNewKvProfilerRef) KvNewKvProfilerRef_f = nullptr;
decltype(&::KvFreeKvProfilerRef) KvFreeKvProfilerRef_f = nullptr;
decltype(&::KvSaveProfile) KvSaveProfile_f = nullptr;
decltype(&::KvSetProfilerOption) KvSetProfilerOption_f = nullptr;
decltype(&::KvGetProfilerOption) KvGetProfilerOption_f = nullptr;
decltype(&::KvInitVectorDataSet) KvInitVectorDataSet_f = nullptr;
decltype(&::KvSetProfilerData) KvSetProfilerData_f = nullptr;
decltype(&::KvDoTrafo) KvDoTrafo_f = nullptr;
decltype(&::KvGetProfilerSeparation) KvGetProfilerSeparation_f = nullptr;
decltype(&::KvGetICCProfileTrafo) KvGetICCProfileTrafo_f = nullptr;
decltype(&::KvNewKvTrafoRef) KvNewKvTrafoRef_f = nullptr;
decltype(&::KvFreeKvTrafoRef) KvFreeKvTrafoRef_f = nullptr;
decltype(&::KvGetTrafoSrcType) KvGetTrafoSrcType_f = nullptr;
decltype(&::KvGetTrafoDstType) KvGetTrafoDstType_f = nullptr;
decltype(&::KvNewICCProfileRef) KvNewICCProfileRef_f = nullptr;
decltype(&::KvFreeICCProfileRef) KvFreeICCProfileRef_f = nullptr;
decltype(&::KvReadProfile) KvReadProfile_f = nullptr;
decltype(&::KvCorrectionGetCxFReading) KvCorrectionGetCxFReading_f = nullptr;

namespace {

template <typename F>
bool bind(F& pointer, const char* symbol)
{
    pointer = reinterpret_cast<F>(appLibrary->resolve(symbol));
    return pointer != nullptr;
}

} // namespace

bool initProfiler(const char* path)
{
    if (appLibrary)
        return true;
    KvNewFileSpecRef_f = nullptr;
    KvFreeFileSpecRef_f = nullptr;
    KvName2FileSpec_f = nullptr;
    KvFileSpec2FullName_f = nullptr;
    KvNewKvProfilerRef_f = nullptr;
    KvFreeKvProfilerRef_f = nullptr;
    KvSaveProfile_f = nullptr;
    KvSetProfilerOption_f = nullptr;
    KvGetProfilerOption_f = nullptr;
    KvInitVectorDataSet_f = nullptr;
    KvSetProfilerData_f = nullptr;
    KvDoTrafo_f = nullptr;
    KvGetProfilerSeparation_f = nullptr;
    KvGetICCProfileTrafo_f = nullptr;
    KvNewKvTrafoRef_f = nullptr;
    KvFreeKvTrafoRef_f = nullptr;
    KvGetTrafoSrcType_f = nullptr;
    KvGetTrafoDstType_f = nullptr;
    KvNewICCProfileRef_f = nullptr;
    KvFreeICCProfileRef_f = nullptr;
    KvReadProfile_f = nullptr;
    KvCorrectionGetCxFReading_f = nullptr;

    // The engine file carries no suffix in the run-time tree; QLibrary tries the name as
    // given besides the platform's suffixed forms. The first resolve loads the library.
    appLibrary = new QLibrary(QString::fromLocal8Bit(path));
    bool all = true;
    all &= bind(KvNewFileSpecRef_f, "KvNewFileSpecRef");
    all &= bind(KvFreeFileSpecRef_f, "KvFreeFileSpecRef");
    all &= bind(KvName2FileSpec_f, "KvName2FileSpec");
    all &= bind(KvFileSpec2FullName_f, "KvFileSpec2FullName");
    all &= bind(KvNewKvProfilerRef_f, "KvNewKvProfilerRef");
    all &= bind(KvFreeKvProfilerRef_f, "KvFreeKvProfilerRef");
    all &= bind(KvSaveProfile_f, "KvSaveProfile");
    all &= bind(KvSetProfilerOption_f, "KvSetProfilerOption");
    all &= bind(KvGetProfilerOption_f, "KvGetProfilerOption");
    all &= bind(KvInitVectorDataSet_f, "KvInitVectorDataSet");
    all &= bind(KvSetProfilerData_f, "KvSetProfilerData");
    all &= bind(KvDoTrafo_f, "KvDoTrafo");
    all &= bind(KvGetProfilerSeparation_f, "KvGetProfilerSeparation");
    all &= bind(KvGetICCProfileTrafo_f, "KvGetICCProfileTrafo");
    all &= bind(KvNewKvTrafoRef_f, "KvNewKvTrafoRef");
    all &= bind(KvFreeKvTrafoRef_f, "KvFreeKvTrafoRef");
    all &= bind(KvGetTrafoSrcType_f, "KvGetTrafoSrcType");
    all &= bind(KvGetTrafoDstType_f, "KvGetTrafoDstType");
    all &= bind(KvNewICCProfileRef_f, "KvNewICCProfileRef");
    all &= bind(KvFreeICCProfileRef_f, "KvFreeICCProfileRef");
    all &= bind(KvReadProfile_f, "KvReadProfile");
    bind(KvCorrectionGetCxFReading_f, "KvCorrectionGetCxFReading");
    return all;
}

namespace {

// The engine's answer to KvKaleidonGetInfo for key, its text in text; -1 when the engine is
// not loaded or has no such call (not one of the bound functions: a library without it only
// loses the words).
long engineInfo(const char* key, QString& text)
{
    text.clear();
    if (!appLibrary)
        return -1;
    using GetInfo = decltype(&::KvKaleidonGetInfo);
    const auto getInfo = reinterpret_cast<GetInfo>(appLibrary->resolve("KvKaleidonGetInfo"));
    if (!getInfo)
        return -1;
    char buffer[4096] = {};
    const long result = getInfo(key, buffer, int(sizeof buffer));
    if (result == 0)
        text = QString::fromUtf8(buffer);
    return result;
}

// The engine's last error as it records it ("Error=<code> (<message>, <line>)"); empty
// when the engine is not loaded or says nothing.
QString recordedEngineError()
{
    QString text;
    engineInfo("Error", text);
    return text;
}

// The error of the calling thread's last failed engine call, as the engine records it; known
// is false when the engine keeps no such record (an older library).
QString threadEngineError(bool& known)
{
    QString text;
    const long result = engineInfo("ThreadError", text);
    known = result != 9 && result != -1;
    return text;
}

// The message of an engine error text of that code; empty for another code or a text
// without one.
QString messageOf(const QString& text, long code)
{
    // The engine writes "Error=<code> (<message>, <line>)"; the user is shown the message.
    static const hvNeverDestroyed<QRegularExpression> formStore(QStringLiteral("^Error=(-?\\d+) \\((.*?)(, \\d+)?\\)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression& form = *formStore;
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch() || match.captured(1).toLong() != code)
        return QString();
    return match.captured(2).trimmed();
}

// A last error that a data check left (hidden) and the one the program reads in its place
// (shown) as long as the engine's record is still the check's. Window's thread only.
hvNeverDestroyed<QString> hiddenErrorStore;
hvNeverDestroyed<QString> shownErrorStore;
QString& hiddenError = *hiddenErrorStore;
QString& shownError = *shownErrorStore;

} // namespace

EngineErrorKeeper::EngineErrorKeeper()
    : recordedBefore_(recordedEngineError()), hiddenBefore_(hiddenError), shownBefore_(shownError)
{
    // The check's own failures read as what they are while it runs.
    hiddenError.clear();
    shownError.clear();
}

EngineErrorKeeper::~EngineErrorKeeper()
{
    const QString after = recordedEngineError();
    if (after == recordedBefore_)
    {
        hiddenError = hiddenBefore_;
        shownError = shownBefore_;
        return;
    }
    if (keepCheckError_)
        return;
    hiddenError = after;
    shownError = !hiddenBefore_.isEmpty() && recordedBefore_ == hiddenBefore_ ? shownBefore_ : recordedBefore_;
}

// Whether the profiler takes a lamp the dialog shows ("name # 36 values") as a light: the
// engine's own check of the option the job sets from it, asked of a scratch profiler. A
// lamp it refuses (all zeros, a negative value, values too large to compute with) would
// fail the job only in the batch. Without the engine loaded every lamp is taken.
bool lampIsLight(const QString& value, QString* refusal)
{
    if (!value.contains(QLatin1Char('#')) || !KvNewKvProfilerRef_f || !KvFreeKvProfilerRef_f || !KvSetProfilerOption_f)
        return true;
    // The engine's last error, as the program reads it, stays the user's last real failure
    // when the lamp is taken; a refused lamp is the user's, named in the file's message.
    std::optional<EngineErrorKeeper> keeper;
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        keeper.emplace();
    void* scratch = KvNewKvProfilerRef_f();
    if (!scratch)
        return true;
    const QString spectrum = value.section(QLatin1Char('#'), 1, 1).simplified();
    const long result = KvSetProfilerOption_f(scratch, "DstIllumination", spectrum.toLatin1().constData());
    const bool light = result == 0;
    if (!light && refusal)
        *refusal = engineErrorMessage(result);
    KvFreeKvProfilerRef_f(scratch);
    if (!light && keeper)
        keeper->keepCheckError();
    return light;
}

QString threadEngineMessage(long code)
{
    bool known = false;
    return appLibrary ? messageOf(threadEngineError(known), code) : QString();
}

QString engineErrorMessage(long code)
{
    if (!appLibrary || code == 0)
        return QString();
    // The words of the call that failed on this thread: the engine's process-wide record may
    // hold another thread's by now (a file read on a worker, a job's calculation).
    // A data check's own failure on the window's thread is no failure of the user's: hidden
    // there as in the process-wide record.
    const bool windowThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    bool known = false;
    const QString own = threadEngineError(known);
    if (!(windowThread && !hiddenError.isEmpty() && own == hiddenError))
        if (QString message = messageOf(own, code); !message.isEmpty())
            return message;
    // Else the program's last error: the engine's record, with what a data check hid (the
    // window's thread keeps that). Another thread has nothing else that is its own.
    if (known && !windowThread)
        return QString();
    QString text = recordedEngineError();
    if (windowThread && !hiddenError.isEmpty() && text == hiddenError)
        text = shownError;
    return messageOf(text, code);
}
