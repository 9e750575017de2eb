// The one gate for colour data that enters the engine: a data set handed over by a
// caller (the C interface's data setters, the linearization and link calls, the
// correction session) or read from a chart file is checked against its colour type and
// its role before any work is done on it.
#pragma once

class KvMatrix;

// What a data set stands for in the call that receives it.
enum class KvDataRole
{
    Device,   // device values: the type must be a device type ('CMYK', 'RGB ', 'mc..')
    Measured, // measurements: the type must be a CIE, spectral or density type
    ByType,   // a chart's matrix: device or measured as its type says
};

// Lightness above 100 that a measurement may reach: paper with optical brighteners
// measured without a UV cut reads a little above the perfect diffuser (L* up to 110,
// Y up to 128.2).
constexpr double kKvLightnessMargin = 10.0;

// Checks every patch of data against its colour type and role:
// - the type is a known type of as many channels as the set has rows, of the role's
//   kind (a device set typed 'Lab ' or a measured set typed 'CMYK' is refused);
// - every value is a finite number;
// - device values lie within their type's range (`KvColorType::GetValueRange`; CMYK
//   0..100, RGB 0..255), so negated or 0..255-scaled ink values are refused;
// - measurements: L* (and J) within 0..100 + kKvLightnessMargin, XYZ and Y of Yxy
//   not negative and Y within the lightness margin, spectra not negative, densities
//   within 0..10, colour temperatures within 1000..30000 K.
// A refusal is KvError 10 whose message names the set, the patch (from 1) and the
// field (the CGATS field name of the channel) with the value and the range. set names
// the data set in the message ("KvSetProfilerData: device set").
void KvCheckDataSet(const KvMatrix& data, KvDataRole role, const char* set);

// The role a colour type gives its data in a chart: Device for device types, Measured
// otherwise.
KvDataRole KvDataRoleOfType(unsigned long type);

// Where a step relies on it: the paper (device value 0 in every channel) lighter than
// every solid (one channel at its maximum, the others 0). device and measured are
// the two sets of one chart (measured: a set KvCheckDataSet accepts as Measured, of a
// type with lightness or Y); a chart without a paper patch passes. Error 10 naming
// set, the paper and the solid's patch otherwise.
void KvCheckPaperLighterThanSolids(const KvMatrix& device, const KvMatrix& measured,
                                   const char* set);
