// One measurement file in memory: the bytes read once, the header found in one pass, and
// the data lines walked on request. Every question about the file (patch count, field
// positions, spectral layout, the values of a kind, sample ids) is answered from this one
// reading, in time and memory that grow linearly with the file.
//
// Line and token rules: a UTF-8 byte-order mark at the start is no part of the text; a
// UTF-16 text (with its byte-order mark, or recognised by its zero bytes) is read as the
// characters it holds; NUL bytes (and the end-of-file mark ^Z) after the last text are
// padding and no part of it, while a NUL or another control byte that is no text before
// that ends the reading there and marks the file as damaged; the text is Latin-1; every CR and
// every LF ends a line and empty lines are dropped, in the data block also comment lines
// (a '#' first after blanks); blanks and tabs separate tokens and
// quotation marks mean nothing. A data value reads with a decimal point or comma and must
// be a finite number.
//
// Conventions of the file's makers, read here once for every caller: the first-line
// keywords CTI1, CTI2 and CTI3 (device values in percent), SPECTRAL_NORM (the value that
// stands for a reflectance of 1), the bands stated by SPECTRAL_BANDS, SPECTRAL_START_NM and
// SPECTRAL_END_NM, grey values named GRAY or GRAY_K, and the padding patches (SAMPLE_ID 0)
// of a printed CTI2 chart.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CgatsFile
{
public:
    // Why a file holds no text to ask: Ok means it was read (it may still lack a chart).
    enum class Status
    {
        Ok,
        Unreadable,
        NotRegular,
        TooLarge,
        Empty,
        Cancelled
    };

    // Reads the file (a regular file of at most maxBytes) and finds its header. A set
    // cancel flag ends the reading early with Status::Cancelled. Never null.
    static std::shared_ptr<const CgatsFile> read(const QString& path, qint64 maxBytes,
                                                 const std::atomic<bool>* cancel = nullptr);
    // How many files read() has read, and how many of them on the application's main
    // (window's) thread: the tests count them.
    static std::atomic<unsigned> filesRead;
    static std::atomic<unsigned> filesReadOnMainThread;
    // The same for the walks of forEachPatch.
    static std::atomic<unsigned> patchWalks;
    static std::atomic<unsigned> patchWalksOnMainThread;
    // How many values (tokens of rows and header lines) the readers have split out: the
    // tests weigh the reading's work by it.
    static std::atomic<quint64> tokensMade;
    // A file whose reading was cancelled before it ended.
    static std::shared_ptr<const CgatsFile> cancelledReading();
    // The same from text already in memory (the file's bytes).
    // spectralSetNote: what the text's maker says of the spectra read when its patches
    // carried several (the CxF reading: "m0 read; also m1"), given back by spectralSetNote().
    // otherConditions: the measurement conditions of the text's maker that were not read
    // (the CxF reading takes the first: "D50, 2 degree"), given back by otherConditions().
    // readerRefusal: why the text's maker read nothing, given back by readerRefusal().
    // readerConditionProblem: why none of the measurement conditions the text's maker found
    // is to be read (the CxF reading: spectra of M0 and M2), given back by fieldProblem().
    // readerLeftOut: what the text's maker left out of the file it read (the CxF reading:
    // objects without a measurement), given back by readerLeftOut().
    static std::shared_ptr<const CgatsFile>
    fromBytes(QByteArray bytes, const std::atomic<bool>* cancel = nullptr,
              const QString& spectralSetNote = QString(),
              const QStringList& otherConditions = QStringList(),
              const QString& readerRefusal = QString(),
              const QString& readerConditionProblem = QString(),
              const QString& readerLeftOut = QString());
    QString spectralSetNote() const { return setNote_; }
    // Why the text's maker could not read the file it came from (the CxF reading: the
    // engine's words), given to fromBytes; empty otherwise.
    const QString& readerRefusal() const { return readerRefusal_; }
    const QString& readerLeftOut() const { return readerLeftOut_; }
    // The header's COLOR_REP as it stands ("CMYK_LAB": the device values and the
    // measurements it says the file holds); empty when it has none.
    const QString& colorRep() const { return colorRep_; }
    // The header's DEVICE_CLASS as it stands ("OUTPUT" of a printer's chart, "INPUT",
    // "DISPLAY"); empty when it has none.
    const QString& deviceClass() const { return deviceClass_; }
    const QStringList& otherConditions() const { return otherConditions_; }

    Status status() const { return status_; }
    // True when the file's identifier (its first word that is neither blank nor comment)
    // names a file whose device values are percentages (0 to 100) for every device space:
    // "CTI1", "CTI2" or "CTI3", in any case.
    bool percentDeviceValues() const { return percent_; }
    // True when the identifier is "CTI1" or "CTI2": a chart description (device values and
    // at most values expected of them), no measurements.
    bool chartDescription() const { return chartOnly_; }
    // True when the text was UTF-16 and has been read as the characters it holds.
    bool wasUtf16() const { return utf16_; }
    // True when the field names are separated by semicolons (a spreadsheet's export, whose
    // columns this reader cannot tell apart).
    bool semicolonSeparated() const { return semicolons_; }
    // The SPECTRAL_NORM of the header (from 0.001 to 1e6), 0 when the file states none (or
    // one outside that range).
    double spectralNorm() const { return norm_; }
    // The colorimetry the header states when it is other than D50 and the 2 degree
    // observer ("D65, 10 degree"), from MEASUREMENT_SOURCE ("Illumination=D65
    // ObserverAngle=10") or WEIGHTING_FUNCTION ("ILLUMINANT, D65", "OBSERVER, 10 degree"),
    // else from the white of ILLUMINANT_WHITE_POINT_XYZ ("0.950471 1 1.088828": "D65, 2
    // degree"; a white of no common light: "white point X Y Z"); a light and observer, or a
    // white, stated in words this reader does not know is quoted as not understood; empty
    // when the file states D50/2 degrees or nothing.
    QString otherColorimetry() const;
    // Whether the file holds colours in any family this reader knows (LAB_, LCH_, XYZ_),
    // plain or of a measurement condition ("M1_LAB_L", "M?_LAB_L" set aside for another).
    bool holdsColorimetry() const;
    // The statement, as written, that the Lab and XYZ values are relative to the paper white
    // (MEASUREMENT_SOURCE "... WhiteBase=Rel", WHITE_BASE "Relative", a line "White
    // Base,Relative (Paper)" above a table, or the white named alone: "WhiteBase=Paper",
    // WHITE_BASE "Media"); empty when the file states none or "Abs".
    const QString& paperRelative() const { return paperRelative_; }
    // The measurement condition the file states (MEASUREMENT_CONDITION, a column or a line
    // above a table that says it): the set of ISO 13655 it names ("M2" of "ISO 13655 M2
    // (UV cut)"), else the statement itself in upper case; empty when it states none. A file
    // that states no condition but its instrument's filter (MEASUREMENT_SOURCE "... Filter=No",
    // a line "Filter UV-cut" above a table) has the condition of that filter: none M0, D65 M1,
    // UV cut M2, polarization M3; another filter is "FILTER=" and its words, a condition of
    // its own.
    QString measurementCondition() const;
    // The measurement conditions the file states in more than one way that name different
    // sets, each with its keyword ("MEASUREMENT_CONDITION M1, FILTER M2"); the first is the
    // one measurementCondition() gives. A statement that lists several sets agrees with a set
    // named alone elsewhere that it lists; alone, of sets the file does not hold, it leaves
    // the set untold. Empty when they
    // agree or one or none is stated.
    QString conditionsDisagree() const;
    // The first MEASUREMENT_CONDITION, as written, that names none of the sets M0 to M3 ("M7",
    // "UV included") in words or by code; else the first filter statement whose words name no
    // set ("Filter=D50"), else the first MEASUREMENT_SOURCE word that names neither a light
    // nor a set ("MEASUREMENT_SOURCE Custom"); empty when every one names one or several.
    QString conditionNotUnderstood() const;
    // The statement taken, with its keyword ("FILTER M2"), where one not understood stands
    // before it; empty otherwise.
    QString conditionTakenOverUnread() const;
    // A white base stated that is neither absolute nor relative ("WhiteBase=Custom"), as
    // written; the values are read as absolute, and the dialog says so. Empty when none is
    // stated.
    const QString& unreadWhiteBase() const { return unreadWhiteBase_; }
    // How the header states the instrument's condition besides MEASUREMENT_CONDITION, each
    // as the set it names (or "FILTER=" and the filter's words).
    struct StatedConditions
    {
        QString filter;         // MEASUREMENT_SOURCE "... Filter=", FILTER, a filter above a table
        QString source;         // MEASUREMENT_SOURCE "uvexcluded"
        QString mode;           // MEASUREMENT_MODE "M2", when it names a set
        // Every later statement of each kind that says something else than those before it,
        // in the file's order ("M1" after MEASUREMENT_CONDITION "M2"): a few at most are kept.
        QStringList moreConditions, moreFilters, moreSources, moreModes;
        // The first filter statement whose words name no condition, as written ("Filter=D50").
        QString unreadFilter;
        // The first MEASUREMENT_SOURCE word that names neither a light nor a condition.
        QString unreadSource;
        bool polarized = false; // POLARIZATION "yes"
        // The header statements the light and the observer were first read from, as written.
        QByteArray lightFrom, angleFrom;
        // Two statements that name different lights or observers, as written ("ILLUMINANT
        // D50 / MEASUREMENT_SOURCE Illumination=D65"): the first disagreement.
        QString clash;
        bool absolute = false; // a white base stated as absolute (WHITE_BASE "Absolute")
        // The first statement of a relative or absolute white base, as written, and which it
        // says; a later statement that says the other: both ("MEASUREMENT_SOURCE
        // WhiteBase=Abs / WHITE_BASE Relative").
        QByteArray whiteBaseFrom;
        bool whiteBaseRelative = false;
        QString whiteBaseClash;
    };
    // Whether the file states its white base as absolute.
    bool statesAbsoluteWhiteBase() const { return stated_.absolute; }
    // Two statements of the white base, one relative to the paper and one absolute, as
    // written and in the file's order; empty when they agree or one or none is stated.
    const QString& whiteBaseDisagrees() const { return stated_.whiteBaseClash; }
    // What keeps columns that state a light, observer or measurement condition row by row
    // ("Illuminant 1", "Observer", "Illuminant/Observer", "Measurement Condition") from
    // being read as the condition of the values: rows that say different things ("column
    // Illuminant 1 differs from row to row: D65 in rows 1 to 3, D50 in row 4"), or a column
    // that contradicts the lines above the values. Empty when there are no such columns or
    // every row says the same; that statement is then read as a header line's would be.
    const QString& conditionColumnsProblem() const { return conditionColumnsProblem_; }
    // Where the file gives a patch's measurement in two groups (LAB_L..LAB_B beside XYZ_X..XYZ_Z,
    // spectral bands beside either) that name different colours, the first such patch and
    // both groups as the file spells them: "name: patch 3, the fields LAB_L..LAB_B (50 60 0)
    // and SPECTRAL_NM380..SPECTRAL_NM730 (Lab 50.00 0.00 0.00) give different colours
    // (CIEDE2000 29.87); ...". The groups are compared under the light and observer the
    // header states, else under D50 and D65, each with both observers, taking the closest;
    // they agree up to CIEDE2000 1.0, 2.0 where a spectrum is one of them. Empty when they
    // agree, or the file holds one group or none. `colourAgainstSpectra`, when given, is set
    // to whether the two groups are Lab or XYZ and spectra (whose colour depends on the light
    // and observer, unlike Lab beside XYZ).
    // `spectrumFactor` multiplies the spectra as read (100: weighed as if they were fractions
    // of 1 where the file says percentages). `tenDegreesOnly`, when given, is set where the
    // groups agree and the file states no observer, but Lab or XYZ agree with the spectra
    // beside them at some patch under the 10 degree observer only: values computed for it.
    QString measuredGroupsDisagree(const QString& name, bool* colourAgainstSpectra = nullptr,
                                   double spectrumFactor = 1.0,
                                   bool* tenDegreesOnly = nullptr) const;
    // Whether the spectra disagree with the Lab or XYZ beside them as read, but agree at
    // every patch a hundredfold: spectra in fractions of 1 in a file that says percentages.
    bool spectraAgreeHundredfold() const;
    // The lights and observers measuredGroupsDisagree() weighs Lab and XYZ against spectra
    // under: those the header states, else "D50 or D65, 2 or 10 degree".
    QString groupsComparedUnder() const;
    // The prefix of the spectral set read when the file holds several and no
    // MEASUREMENT_CONDITION names one ("M0_SPECTRAL_NM"); of a table of column names whose
    // sets are marked in brackets, its first and last band as headed ("360nm(M0) to
    // 740nm(M0)"); empty otherwise.
    QString spectralSetUnnamed() const;
    // The groups of the Lab or XYZ values read (M1_LAB_) when the file holds several
    // measurement conditions' groups and no MEASUREMENT_CONDITION names one; empty otherwise.
    QString colorSetUnnamed() const { return colorSetUnnamed_; }
    // A statement that names several sets the file holds ("MEASUREMENT_MODE M0 M1 M2"), with
    // the set read of them and the others ("MEASUREMENT_MODE \"M0 M1 M2\": M1 read; also M0,
    // M2"); empty when no statement names several, or none of them is read.
    const QString& conditionListRead() const { return listedRead_; }
    // The columns of a table of column names that look like measurements ("D65/10 L*",
    // "Lab L") but whose names make no field that is read, as headed; empty for other files.
    QStringList unreadMeasurementColumns() const;
    // The columns of densities (D_C, D_M, D_Y, D_V, DENSITY_...), as they are headed: values
    // measured, but no colour a profile can be made of.
    QStringList densityColumns() const;
    // The factor that takes the file's spectral values to reflectances of 0 to 1: 1 / the
    // stated SPECTRAL_NORM; without one, 0.01 when some value lies above 2 (a file in
    // percent; byRange is then set), else 1. 1 without a spectral layout. A scale the field
    // names state (namedSpectralNorm) is taken as a stated SPECTRAL_NORM is, and so is the
    // percent of a CTI3 file's SPEC_ bands (spectraInMakersPercent): only a file that says
    // nothing of its scale is read by its range.
    double spectralScale(bool* byRange = nullptr) const;
    // The scale the file states for its reflectance spectra by their field names: 100 for
    // percentages (SPECTRAL_PCT_380), 1 for fractions (SPECTRAL_DEC_380), 0 for none.
    // statedBy, when given, is set to the first field as headed ("SPECTRAL_PCT_380").
    double namedSpectralNorm(QString* statedBy = nullptr) const;
    // Whether the spectra are a CTI3 file's SPEC_ bands without SPECTRAL_NORM: its maker writes
    // percentages, and they are read so whatever their range (a chart of dark patches too).
    bool spectraInMakersPercent() const;
    // Whether the scale of the spectra cannot be told: a CTI3 file's SPEC_ bands without
    // SPECTRAL_NORM (its maker's percentages) that nowhere reach 1.5, with no Lab or XYZ beside
    // them to tell a dark chart from fractions of 1, or with Lab or XYZ that are their colour
    // only a hundredfold. No printed paper is that dark, and read as percentages they would be
    // a black chart: such spectra are read by no one.
    bool spectralScaleUnknown() const;
    // The largest spectral value (of the reflectance bands) as the file writes it, before
    // any scale, with its patch and the file's own field of it as headed ("SPEC_380");
    // false when the file has no such bands or no value.
    bool largestSpectralValue(double& value, int& patch, QString& field) const;
    // Reflectances a little below 0 (down to -spectralNoise, 1 %) are the noise of an
    // instrument at the ends of its range (a black patch at 380 nm): they are read as 0.
    // Values further below stay as they are (and are refused as no reflectance).
    static constexpr double spectralNoise = 0.01;
    // True when some reflectance of the file lies in that band of noise below 0.
    bool spectraBelowZeroAsNoise() const;
    // The factor that takes the file's XYZ values to the scale 0 to 100 (Y 100 for the
    // perfect white): 100 when no XYZ_Y of the file lies above 2 (a file on the scale 0
    // to 1, whose brightened paper may reach a little above 1; on the scale 0 to 100
    // every patch would be darker than L* 16, which no chart is; byRange is then set),
    // else 1. 1 without XYZ values. A file that says NORMALIZED_TO_Y_100 "NO" (XYZ in
    // cd/m², a display read by Argyll) is taken to the white's Y 100: 100 / the Y of its
    // LUMINANCE_XYZ_CDM2, or without one 100 / its largest Y.
    double xyzScale(bool* byRange = nullptr) const;
    // True when the file's XYZ are taken to its largest Y (NORMALIZED_TO_Y_100 "NO" without a
    // LUMINANCE_XYZ_CDM2).
    bool xyzTakenToLargest() const { return absoluteXyz_ && !(luminanceY_ > 0.0); }
    // True when the file says its XYZ are no values of Y 100 for white (NORMALIZED_TO_Y_100
    // "NO"): their scale is the file's, not decided by their range.
    bool xyzAbsolute() const { return absoluteXyz_; }
    // The field of grey values: "GRAY", else "GRAY_K", else "GRAY_W" (video grey, 100 =
    // white, whose values forEachPatch gives as the ink they stand for: 100 - W), else the
    // one ink of a one-ink chart ("1CLR_1", "1CLR", "PC1_1"), else "CMYK_K" when it is the
    // file's only ink (blackInkOnly()).
    QString grayField() const;
    // True when the file's one device field is CMYK_K (a black ramp, or a "Black" column):
    // no CMYK_C, CMYK_M or CMYK_Y, and no grey or one-ink field. Such a file is grey values.
    bool blackInkOnly() const;
    // The fields of CMYK values: "CMYK_?", else the channels of a four-ink chart as the
    // engine reads them as CMYK ("4CLR_?" for 4CLR_1 .. 4CLR_4, else "PC4_?"), when the
    // file has no CMYK field and all four channels of one of them.
    QString cmykField() const;
    // True when the file is a table of one header row whose commas both separate the
    // columns and mark the decimals, so that its rows cannot be read one way only (values
    // neither in quotation marks nor all with decimals): nothing of it is read.
    bool commaClash() const { return commaClash_; }
    // True when the file was a table of one header row (column names, units in brackets
    // or parentheses) without CGATS keywords, read in the CGATS form it stands for.
    bool headerRow() const { return headerRow_; }
    // A table's row of column names may stand below at most this many lines (an
    // instrument program's name, light and observer above its table).
    static constexpr qsizetype mostLinesAboveHeaderRow = 20;
    // The line (from 1) of a row of column names of a text without CGATS keywords that
    // stands below more lines than that, so that the table is not read; 0 otherwise.
    qsizetype headerRowTooLow() const { return headerRowTooLow_; }
    // The tables (BEGIN_DATA blocks) after the first, which is the only one read; the
    // calibration tables among them (a table whose first line is CAL: the printer's
    // calibration curves that are written after the patches) are counted apart.
    unsigned moreTables() const { return moreTables_; }
    unsigned calibrationTables() const { return calibrationTables_; }
    // NUMBER_OF_SETS at the start of a line, with exactly one decimal value; 0 otherwise.
    unsigned declaredPatches() const { return declared_; }
    // The patches of the file: the rows of its data block (non-blank lines up to END_DATA,
    // the padding of paddingPatches() left out) when it has one, else NUMBER_OF_SETS as
    // stated.
    unsigned patchCount() const { return dataStart_ >= 0 ? rows_ : declared_; }
    // The padding of an Argyll printed chart (CTI2): rows whose SAMPLE_ID is 0, which fill
    // the last strip of the page with the paper and are no patches of the chart. Every
    // walk of the rows (forEachPatch, sampleIds) leaves them out; patch numbers count the
    // chart's own patches only.
    unsigned paddingPatches() const { return padding_; }
    // True when the file has a data block and states a NUMBER_OF_SETS that differs from its
    // rows (padding included); a file that states none disagrees with nothing.
    bool countDisagrees() const { return dataStart_ >= 0 && declared_ > 0 && rows_ + padding_ != declared_; }
    // NUMBER_OF_FIELDS at the start of a header line, with exactly one decimal value; 0 otherwise.
    unsigned declaredFields() const { return declaredFields_; }
    // True when a file with field names states a NUMBER_OF_FIELDS other than their number: the
    // names are followed, and the file is read by them.
    bool fieldCountDisagrees() const
    {
        return !headerRow_ && hasFormat_ && declaredFields_ > 0 &&
               qsizetype(declaredFields_) != names_.size();
    }
    // How the rows of the data block stand to the field names, when they show that the rows
    // do not hold one patch each: -1 when the first row holds fewer values than there are
    // fields (a patch cut short, or written over several lines that do not make whole
    // patches; lines that do are read as the patches they make), 1 when any row holds at least twice as
    // many while NUMBER_OF_SETS states more patches than there are rows, or a whole multiple
    // of them in a file that states no NUMBER_OF_SETS (several patches on a line); 0
    // otherwise (a remark after a patch's values is no second patch) and for a table read
    // by its header row. detail (for -1 and 1) names the row and the numbers found: "row 381:
    // 16 values for 8 fields; NUMBER_OF_SETS 400, 390 rows" (the count's part when it
    // differs).
    int rowAgainstFields(QString* detail = nullptr) const;
    // True when the data block ends without END_DATA in a row shorter than the field names,
    // or in a last row no line end follows: the file was cut off in the middle of a patch.
    bool cutOffInRow() const { return cutOff_; }
    // True when a measurement text (its first word names one, or it holds field names) ends
    // before any data block: cut inside its header or its field names, or after them.
    bool endsBeforeData() const
    {
        return damage_.isEmpty() && !headerRow_ && dataStart_ < 0 && (identified_ || hasFormat_);
    }
    // True when the data block ends without END_DATA before the patches NUMBER_OF_SETS
    // states, on a whole row: the file was cut off between two patches (never true when a
    // row is cut, or rows hold several patches).
    bool endsBeforeStatedCount() const
    {
        return !cutOff_ && !ended_ && wideRow_ == 0 && dataStart_ >= 0 && declared_ > rows_ + padding_;
    }
    // Where the text holds a byte that is no text (a NUL, or a control byte other than a
    // tab, a line end, a vertical tab or a form feed) before its trailing padding: "a NUL
    // byte in line 162, data row 150" (the row when it lies in the data block). The reading
    // ended there. Empty otherwise.
    const QString& damage() const { return damage_; }
    // True when such a byte cuts a measurement file (its first word names one, a data
    // format or block stands after it, or field names or a data block were read before it): patches after it would be lost. A file
    // with a damage() and none of these is no text at all (an image, say), and reads as
    // what it is: nothing.
    bool damagedChart() const
    {
        return !damage_.isEmpty() && (identified_ || damagedText_ || !names_.isEmpty() || dataStart_ >= 0);
    }
    // The field names after the first line that holds BEGIN_DATA_FORMAT anywhere, up to
    // END_DATA_FORMAT (over several lines), as written.
    const QStringList& fieldNames() const { return names_; }
    // Index of the first field name that wholly matches the wildcard pattern in any
    // capitals, or -1.
    qsizetype fieldIndex(const QString& pattern) const;
    // The spectral fields (names after a BEGIN_DATA_FORMAT at a line's start ending in a
    // wavelength of three digits, perhaps with decimals): first and last wavelength, step
    // and the field pattern; false when there is no usable layout. Each band is read at
    // its own wavelength: bands of whole nanometres on an even step are given as they
    // are, others (383.5, 387, ...) on the whole nanometres between the first and last
    // band, linear between the bands around each. Bands off their even step (one
    // missing, one out of place) make no layout: fieldProblem() names the band.
    // The bands are read as reflectances: bands the file shows to be the light of a display
    // or lamp (E_ bands, or a header that says so: DEVICE_CLASS "DISPLAY", a luminance in
    // cd/m², an emission mode) or light through the sample (T_ bands, a transmission mode)
    // make no layout, and spectralProblem() says which they are. For the spectrum of a light
    // (Bands::Light) emission bands are what is asked for and are taken as they are.
    enum class Bands
    {
        Reflectance,
        Light
    };
    bool spectralLayout(unsigned& first, unsigned& last, unsigned& step, QString& pattern,
                        Bands bands = Bands::Reflectance) const;
    // What keeps the spectral bands from being read as reflectances ("spectral band nm500
    // missing (steps of 10 nm)", "spectral bands SPEC_380 to SPEC_730 are emission spectra
    // ..."); empty when they are read or the file has none. fieldProblem() gives it too,
    // after any problem of the other colour fields.
    QString spectralProblem() const;

    // What keeps the colour fields from being read by their names, in words that name the
    // field ("field RGB_B missing", "field LAB_L given twice", "spectral band nm500
    // missing (steps of 10 nm)"); empty when every family present (CMYK, CMY, RGB, LAB,
    // XYZ, nCLR) has each channel once, no colour field (GRAY, D_VIS, ...) stands twice
    // and the spectral bands keep their step.
    QString fieldProblem() const;
    // The factor that takes the file's grey values (of grayField(); every grey field is weighed
    // on its own by the same rule) to 0 to 100: 100 / 255 when the file
    // does not say its device values are percentages and its largest grey value lies
    // above 100 and not above 255 (the scale 0 to 255, as for RGB); 100 when it does not
    // say so and no grey value lies above 1 (and one above 0: fractions); else 1.
    double grayScale() const { return grayScale_; }
    // The factors that take the file's CMYK and CMY values to 0 to 100 and its RGB values
    // to 0 to 255: 100, 100 and 255 when the file does not say its device values are
    // percentages and no value of the family lies above 1 (and one above 0: fractions);
    // else 1. forEachPatch gives the values so scaled.
    double cmykScale() const { return cmykScale_; }
    double cmyScale() const { return cmyScale_; }
    double rgbScale() const { return rgbScale_; }

    // Walks the patches first..last (1-based; 0, 0 for all of patchCount()) and hands every
    // readable patch's n values to visit with its number. A family's pattern ("CMYK_?"
    // with 4, "RGB_?", "LAB_?", "XYZ_?", "CMY_?" with 3, "5CLR_?" with 5) reads each channel
    // from the field of its name wherever it stands, and nothing when one is missing or
    // given twice; the spectral pattern of spectralLayout reads each band at its
    // wavelength; any other pattern the n fields from the first matching it (one field
    // only when that name stands once). Grey values are on the scale 0 to 100
    // (grayScale()), CMYK and CMY values on 0 to 100 (cmykScale(), cmyScale()) and RGB
    // values on 0 to 255 (rgbScale()); "LAB_?" of a file with LCH_L, LCH_C and LCH_H but no Lab field gives
    // the Lab of those. Unreadable patches are skipped. False when the range is bad, the file
    // has no patch, the field or the data block is missing; visit returning false ends
    // the walk.
    bool forEachPatch(const QString& pattern, unsigned n, unsigned first, unsigned last,
                      const std::function<bool(int patch, const double* values)>& visit) const;
    // The sample ids by patch number (entry p - 1 for patch p); empty when the file has
    // no such field (SAMPLE_ID, or another key field such as SAMPLE_NAME) or no data block.
    // A patch line without that token gives ""; an id in quotation marks ("12") is the id
    // without them, as the engine reads it.
    QStringList sampleIds(const QString& field = QStringLiteral("SAMPLE_ID")) const;

private:
    CgatsFile() = default;
    struct SpectralBands
    {
        QStringList names;
        std::vector<double> wavelengths;
        std::vector<qsizetype> columns;
        QString pattern;
        QString problem;
        QString unnamedSet;
        unsigned first = 0, last = 0, step = 0;
        bool usable = false;
    };
    SpectralBands spectralBands(Bands kind = Bands::Reflectance) const;
    // A field as the file heads its column: the cell of the row of column names of a table
    // read in its CGATS form ("720 nm" for SPECTRAL_NM_720), else the field itself.
    QString shownName(const QString& field) const;
    // Index of the field of that name (any capitals), -1 when absent, -2 when given twice.
    qsizetype uniqueField(const QString& name) const;
    bool columnsOf(const QString& pattern, unsigned n, std::vector<qsizetype>& columns,
                   std::vector<double>* wavelengths) const;
    // Calls line(start, end) for every non-empty line from offset `from`; false from line
    // ends the walk.
    template <class Line> void forEachLine(qsizetype from, Line&& line) const;
    // Calls row(start, end) for every row of the data block: its lines that hold a token,
    // up to the first line beginning with END_DATA; false from row ends the walk.
    // (A patch written over several lines is one row: the bytes from its first line to
    // its last, line breaks and all, which tokens() takes as separators.)
    template <class Row> void forEachRow(Row&& row) const;
    // Whether the data block's patches run over several lines (see wrapped_).
    void findWrappedPatches();
    // True when a patch of the data block is written over several lines, as CGATS allows
    // and the engine's reader reads (it counts the values, not the lines): some line holds
    // fewer values than there are fields, and the lines make whole patches, each of exactly
    // the fields' values, up to END_DATA, without a comment inside one. Every walk then
    // takes a patch's lines as its row.
    bool wrapped_ = false;

    Status status_ = Status::Unreadable;
    QByteArray text_;
    bool percent_ = false;
    bool chartOnly_ = false;
    // The first word names a measurement text (CGATS.17, CTI3, ISO28178, IT8.7/4, ...).
    bool identified_ = false;
    // A data format or block stands after the damage.
    bool damagedText_ = false;
    bool cutOff_ = false;
    bool ended_ = false;
    QString damage_;
    unsigned rows_ = 0;
    // The padding rows (paddingPatches()) and the field whose 0 marks them; -1 for files
    // without padding (every file but Argyll's CTI2 with one SAMPLE_ID field).
    unsigned padding_ = 0;
    qsizetype paddingField_ = -1;
    bool isPadding(const char* b, const char* e) const;
    // The first row (from 1) holding at least twice as many values as there are fields, and
    // its values; 0 when there is none.
    unsigned wideRow_ = 0;
    qsizetype wideValues_ = 0;
    bool utf16_ = false;
    bool semicolons_ = false;
    bool headerRow_ = false;
    bool commaClash_ = false;
    qsizetype headerRowTooLow_ = 0;
    QString setNote_;
    QString readerRefusal_;
    QString readerLeftOut_;
    QStringList otherConditions_;
    // The row of column names of a table read in its CGATS form: each field (upper case)
    // with the cell that heads it, the first of a field given twice. Empty for other files.
    QHash<QString, QString> heads_;
    // The bands the header states (SPECTRAL_BANDS, SPECTRAL_START_NM, SPECTRAL_END_NM);
    // 0 when not stated.
    double statedBandsValue_ = 0.0;
    size_t statedBands_ = 0;
    double statedStart_ = 0.0;
    double statedEnd_ = 0.0;
    // NORMALIZED_TO_Y_100 "NO", and the Y of LUMINANCE_XYZ_CDM2 (0 when not stated).
    bool absoluteXyz_ = false;
    double luminanceY_ = 0.0;
    unsigned moreTables_ = 0;
    unsigned calibrationTables_ = 0;
    double norm_ = 0.0;
    // Illuminant and observer as stated in the header, upper case; empty when not stated.
    QString statedIlluminant_;
    QString statedObserver_;
    // A light and observer stated in words that name neither, as written; empty when none.
    QString unreadCondition_;
    // See paperRelative().
    QString paperRelative_;
    // The condition of a white other than D50's that ILLUMINANT_WHITE_POINT_XYZ states
    // ("D65, 2 degree", "white point 1.1 1 0.4"); empty for D50's white or none.
    QString whiteCondition_;
    // What the header says of how the spectra were measured: light of the sample itself
    // (a display's or lamp's emission) or light through it (transmission), with the
    // header line that says so; Reflectance when it says neither.
    enum class Measured
    {
        Reflectance,
        Emission,
        Transmission
    };
    Measured statedMeasurement_ = Measured::Reflectance;
    QString statedMeasurementLine_;
    QString colorRep_;
    QString deviceClass_;
    // MEASUREMENT_CONDITION ("M1"): of two spectral sets, the one it names is read.
    QString measurementCondition_;
    // The conditions the header states otherwise.
    StatedConditions stated_;
    // See unreadWhiteBase().
    QString unreadWhiteBase_;
    // Every statement of the condition, keyword and set, in the order they are taken.
    QList<std::pair<QString, QString>> conditionStatements() const;
    // The set M0 to M3 the statements name, read as measurementCondition() reads them (the
    // first that names one); empty when none does.
    QString statedConditionSet() const;
    // Lab or XYZ values of several measurement conditions (M0_LAB_L, M2_LAB_L ...): the set
    // MEASUREMENT_CONDITION names is read, else M1's (measured in light like D50), else the
    // only one, as the plain fields; with several sets and none of these, the problem
    // that fieldProblem() gives.
    void chooseConditionSet();
    // Whether every row of the column that states anything names a light or an observer
    // beyond doubt ("D65", "10°", "A/2"; a bare number or a letter alone is none, and rows
    // that differ each name a daylight or an observer), for each of the columns.
    std::vector<char> rowsNameLightOrObserver(const std::vector<qsizetype>& columns) const;
    // Whether the field is of a family read as values (CMYK_C, LAB_L, SAMPLE_ID, M1_LAB_L ...).
    static bool isReadField(const QString& name);
    // Reads the columns of conditionColumnsProblem() before the set is chosen.
    void readConditionColumns();
    QString conditionColumnsProblem_;
    QString conditionSetProblem_;
    QString readerConditionProblem_;
    // The first patch whose GRAY and GRAY_K values disagree, with the two values, in the
    // words fieldProblem() gives; empty when the file has not both or they agree.
    QString grayFieldsDisagree_;
    QString colorSetUnnamed_;
    QString listedSet_;     // the set read of those a statement naming several lists
    QString listedRead_;    // see conditionListRead()
    QString listedProblem_; // several sets listed and held, none of them M1
    QString chosenSet_; // the M0..M3 set of Lab or XYZ fields read, by their names
    double grayScale_ = 1.0;
    // The scale of each grey field (GRAY, GRAY_K, GRAY_W, upper case) that is not 1.
    QHash<QString, double> grayScales_;
    double cmykScale_ = 1.0;
    double cmyScale_ = 1.0;
    double rgbScale_ = 1.0;
    unsigned declared_ = 0;
    unsigned declaredFields_ = 0;
    QStringList names_;
    QStringList namesAtStart_;
    bool hasFormat_ = false;
    bool hasFormatAtStart_ = false;
    // Offset of the first data line (after the BEGIN_DATA line), -1 without data block.
    qsizetype dataStart_ = -1;
};
