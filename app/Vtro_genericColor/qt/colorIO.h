// The program's own reader of CGATS measurement files (device, Lab, XYZ and spectral values).
// It reads only NUMBER_OF_SETS, the field-name line after BEGIN_DATA_FORMAT and the data
// lines after BEGIN_DATA; patches are known by their position. Every call given a path reads
// the file anew (through CgatsFile); a caller with several questions reads the file once
// and passes the CgatsFile. Failures are silent (0, false or null). The caller owns every
// result.
#pragma once

#include <QString>
#include <QtGlobal>
#include <QStringView>
#include <QVector>
#include <vector>

#include "Vtro_GenericColor.h"

class CgatsFile;

class colorIO
{
public:
    colorIO() {}

    // Only regular files up to this size are read (a larger file, a device or a FIFO
    // reads as no file): 16 MiB, far above the largest measurement file of a chart.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;

    static unsigned countISOPatches(const QString& path);
    static bool getSpectrumParametersFromISO(const QString& path, unsigned& first, unsigned& last,
                                             unsigned& step, QString& pattern);
    // Values of the fields from the first whose name matches pattern on, n per patch, for
    // the patches first..last (1-based; 0, 0 for all). Unreadable patches are skipped; the
    // numbers of those read are appended to list when it is given.
    static std::vector<std::vector<double>*>* loadRawDataVecFromISO(const QString& path, const QString& pattern,
                                                                    unsigned n, unsigned first, unsigned last,
                                                                    QVector<int>* list);

    static std::vector<colorLab*>* loadRawLabVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorXYZ*>* loadRawXYZVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorCMYK*>* loadRawCMYKVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorRGB*>* loadRawRGBVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorcmy*>* loadRawcmyVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorGray*>* loadRawGrayVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorSpectrum*>* loadRawSpectrumVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);

    // The same readers on a file that was read once (CgatsFile): no further reading.
    static std::vector<std::vector<double>*>* loadRawDataVecFromISO(const CgatsFile& file, const QString& pattern,
                                                                    unsigned n, unsigned first, unsigned last,
                                                                    QVector<int>* list);
    static std::vector<colorLab*>* loadRawLabVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorXYZ*>* loadRawXYZVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorCMYK*>* loadRawCMYKVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorRGB*>* loadRawRGBVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorcmy*>* loadRawcmyVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static std::vector<colorGray*>* loadRawGrayVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    // Spectra as reflectances from 0 to 1 (CgatsFile::spectralScale); null when the file has
    // none, or their scale cannot be told (CgatsFile::spectralScaleUnknown).
    static std::vector<colorSpectrum*>* loadRawSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    // The spectra of a light (a lamp's or display's emission, E_ bands included), as the
    // file holds them.
    static std::vector<colorSpectrum*>* loadRawLightSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last,
                                                                       QVector<int>* list);
    static Vtro_ColorVec* loadLabVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadXYZVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadSpectrumVecFromISO(const CgatsFile& file, unsigned first, unsigned last, QVector<int>* list);

    static Vtro_ColorVec* loadLabVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadXYZVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadCMYKVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadRGBVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadcmyVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadGrayVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);
    static Vtro_ColorVec* loadSpectrumVecFromISO(const QString& path, unsigned first, unsigned last, QVector<int>* list);

    // Whole-text wildcard match: ? one character, * any run, [set] one character of the set
    // (ranges a-z allowed; an unclosed [ is itself). Case matters; "/" is an ordinary character.
    static bool wildcardMatch(QStringView pattern, QStringView text);
};
