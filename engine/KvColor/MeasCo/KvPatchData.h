// Selecting and reordering the patches of a chart's device and measured matrices, the
// contrary primary of a colour in measured data, and the average grey gamma of an RGB
// transform.
//
// A chart is a device matrix (one column per patch) and a measured matrix; column i of
// both belongs to patch i. The functions that reduce or reorder work on the caller's
// matrices in place; the measured matrix follows the device matrix column for column
// when it is another matrix. On an error both matrices are left as they were.
#pragma once

class KvMatrix;
class KvTrafo;
class KvVector;

// Reduces the device data to the colour type target, which has fewer channels, and keeps
// the patches that belong to it:
// - a compatible type (the same, 'CMY ' / '3CLR', 'CMYK' / '4CLR', 'GRAY' / '1CLR', two
//   CIE types) is only set as the device type;
// - ink data to a smaller ink type keep the patches without ink (|value| <= 0.01) in the
//   channels beyond the target's and lose those channels;
// - 'CMY ' or 'RGB ' data to 'GRAY' keep the neutral patches (channels within 0.01 of each
//   other) with their grey value; other ink data of four or more channels to 'GRAY' keep
//   the patches with no ink but black, channel 3 becoming the grey.
// A target with as many channels or more, or any other type pair: error 3 (ArgErr).
void KvExtractData(KvMatrix& device, KvMatrix& measured, unsigned long target);

// Keeps the patches whose device column has a dot product of exactly 0 with weights and,
// of the device data, the rows whose weight is exactly 0; the device type becomes the ink
// type of the kept row count. Weights (0, 0, 0, 1) on CMYK data keep the patches without
// black as CMY data. Fewer weights than device rows: error 7 (IndexError).
void KvFilterData(KvMatrix& device, KvMatrix& measured, const KvVector& weights);

// Brings the patches into the order of the reference device matrix: each reference column
// takes the measurement of the nearest patch not yet taken (within tolerance) or, when it
// repeats an earlier reference column (within tolerance), that column's measurement. The
// device matrix becomes a copy of reference. A reference column with neither: error 3.
void KvReorderColors(KvMatrix& device, KvMatrix& measured, const KvMatrix& reference,
                     double tolerance);

// GetContraryPrimary with the measurements of the patches nearest the device type's
// primaries 0, 1 and 2 as the three primaries. A device type of fewer than three channels
// or no patches: error 3.
int GetDataToContraryPrimary(const KvMatrix& device, const KvMatrix& measured,
                             const KvVector& colour);

// The average gamma of the X, Y and Z of the greys of an RGB transform between its black
// and white (greys 10 %, 20 % ... 90 %), each normalised to the black-white span. (2, 2, 2)
// when the black is not below the white in all of X, Y and Z or no grey can be used; a grey
// that is not above the black in every component is not used.
KvVector TrafoToAvgGrayGamma(KvTrafo& rgbTransform);
