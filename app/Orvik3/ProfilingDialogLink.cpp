#include "ProfilingDialogLink.h"

#include "CgatsFile.h"
#include "ResultData.h"
#include "colorIO.h"

#include <QDialog>
#include <QFileInfo>

// The dialog is part of every build now; a build-time test for its header let compiler
// caches hand out an object made before the header existed (a program without the dialog).
#include "Orvik3Profiling.h"
#define ORVIK_HAVE_PROFILING 1
#if __has_include("Orvik3EditPreset.h")
#include "Orvik3EditPreset.h"
#define ORVIK_HAVE_PRESET_MANAGER 1
#endif

QDialog* newProfilingDialog(QWidget* parent, ResultData* job, int colorSpace, Qt::WindowFlags flags)
{
#ifdef ORVIK_HAVE_PROFILING
    return new Orvik3Profiling(parent, job, colorSpace, flags);
#else
    (void)parent, (void)job, (void)colorSpace, (void)flags;
    return nullptr;
#endif
}

void setProfilingJobs(QDialog* dialog, const QList<ResultData*>& jobs)
{
#ifdef ORVIK_HAVE_PROFILING
    if (auto* profiling = qobject_cast<Orvik3Profiling*>(dialog))
        profiling->jobs = jobs;
#else
    (void)dialog, (void)jobs;
#endif
}

bool createProfileWithoutDialog(ResultData* job, int colorSpace, const QString& profileName)
{
#ifdef ORVIK_HAVE_PROFILING
    Orvik3Profiling dialog(nullptr, job, colorSpace,
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowMaximizeButtonHint);
    bool made = false;
    QMetaObject::invokeMethod(&dialog, "createProfile", Q_RETURN_ARG(bool, made),
                              Q_ARG(QString, profileName));
    return made;
#else
    (void)job, (void)colorSpace, (void)profileName;
    return false;
#endif
}

int referenceDataKind(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return -1;
    auto found = [](auto* values) {
        if (!values)
            return false;
        const bool any = !values->empty();
        for (auto* v : *values)
            delete v;
        delete values;
        return any;
    };
    // One reading for the four questions, off the window's thread; the dialog that the
    // file opens takes it over.
    const std::shared_ptr<const CgatsFile> data = Orvik3Profiling::readAhead(file);
    if (found(colorIO::loadRawCMYKVecFromISO(*data, 1, 1, nullptr)))
        return 0;
    if (found(colorIO::loadRawRGBVecFromISO(*data, 1, 1, nullptr)))
        return 1;
    if (found(colorIO::loadRawcmyVecFromISO(*data, 1, 1, nullptr)))
        return 2;
    if (found(colorIO::loadRawGrayVecFromISO(*data, 1, 1, nullptr)))
        return 3;
    return -1;
}

bool runPresetManager(QWidget* parent, int colorSpace)
{
#ifdef ORVIK_HAVE_PRESET_MANAGER
    Orvik3EditPreset manager(parent, colorSpace);
    manager.exec();
    return true;
#else
    (void)parent, (void)colorSpace;
    return false;
#endif
}
