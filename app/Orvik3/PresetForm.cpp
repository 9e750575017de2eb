/*
 * Parses a preset's option texts into range-limited numbers and radio button states, then builds
 * option texts again from that state. On loading, load fills the text members, updateUI parses
 * them, syncSettings narrows the ink limits to fit the black mode and reactToToggle settles the
 * ink buttons; save reads only the result. After construction, button changes go through
 * setChecked, which copies the toolkit's exclusion rules, so the order of calls decides which
 * button ends up checked. One object serves several presets in turn: a field that a preset does
 * not set keeps its earlier value.
 */
#include "PresetForm.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

#include "KvPresets.h"
#include "Orvik3Profiling.h"
#include "Vtro_ColorMath.h"

PresetForm::Illuminants PresetForm::Illuminants::current()
{
    // As the dialog fills its illumination list: the illuminants by number (without 0),
    // a separator, the custom entry.
    Illuminants list;
    for (const auto& [id, name] : Vtro_ColorMath::getIlluminantToStringMap())
    {
        if (id == 0)
            continue;
        const QString text = QString::fromStdWString(name);
        colorSpectrum spectrum(Vtro_ColorMath::calcIlluminantSpectrum(VtroGenColNS::Illuminant(id)));
        // The count of 36 must match the test in updateUI, which accepts a custom illumination
        // only with 36 values after its "#".
        spectrum.resampleSelf(36, 380, 10);
        // updateUI splits this text at "#" and then at single blanks, so the name comes first and
        // exactly one blank precedes each number.
        QString saved = text + QStringLiteral(" #");
        for (unsigned i = 0; i < spectrum.numEntries(); ++i)
            saved += QString::asprintf(" %f", double(spectrum.entry(i)));
        list.texts << text;
        list.saved << saved;
    }
    // The separator takes an index of its own: with 5 illuminants at 0 to 4 it is entry 5 and the
    // custom entry is 6. Both lists grow together so that one index serves both.
    list.texts << QString();
    list.saved << QString();
    list.custom = int(list.texts.size());
    list.texts << QCoreApplication::translate("Orvik3Profiling", "Custom Illuminant");
    // Left empty on purpose: save takes an empty text as the sign to write back the illumination
    // text that was loaded.
    list.saved << QString();
    return list;
}

PresetForm::PresetForm(Illuminants illuminants) : illuminants_(std::move(illuminants))
{
    // The form's own state.
    for (bool& on : autoExclusive)
        on = true;
    // These groups start with one button checked, written directly. The pairs R/R4 and R12/R13
    // start with none and get theirs from the setChecked calls below.
    checked[R9] = checked[R3] = checked[R5] = checked[R7] = true;
    customText_ = illuminants_.texts.value(illuminants_.custom);

    // The dialog's factory values.
    setChecked(R, true);
    inkTotal_.set(400);
    setChecked(R4, false);
    inkAuto_.set(400);
    reduction_.set(20);
    setChecked(R9, true);
    setChecked(R10, false);
    blackMax_.set(95);
    setChecked(R11, false);
    for (Spin* s : {&c_, &m_, &y_, &k_})
        s->set(100);
    blackStart_.set(0);
    blackWidth_.set(100);
    setChecked(R3, true);
    gcr_.set(50);
    setChecked(R2, false);
    setChecked(R13, true);
    chroma_.set(0);
    weight_.set(0);
    gamutIndex_ = 0;
    brightener_.set(0);
    correction_ = false;
    for (Spin& s : high_)
        s.set(0);
    setChecked(R5, true);
    setChecked(R6, false);
    for (Spin& s : shadow_)
        s.set(100);
    setChecked(R7, true);
    setChecked(R8, false);
    illuminant_ = 0;
    observerIndex_ = 0;

    // The editor clicks "automatic black" once: the toggle reaction, then the ranges.
    reactToToggle();
    syncSettings();
}

// Writes the whole group of b, b itself included, to out and returns its size. RadioCount only
// pads the pairs to three places, so out needs room for three.
int PresetForm::siblingsOf(Radio b, Radio* out) const
{
    static const Radio groups[][3] = {{R, R4, RadioCount}, {R9, R10, R11}, {R5, R6, RadioCount},
                                      {R7, R8, RadioCount}, {R3, R2, RadioCount}, {R12, R13, RadioCount}};
    for (const auto& g : groups)
        for (Radio r : g)
            if (r == b)
            {
                int n = 0;
                for (Radio s : g)
                    if (s != RadioCount)
                        out[n++] = s;
                return n;
            }
    return 0;
}

void PresetForm::setChecked(Radio b, bool on)
{
    if (checked[b] == on)
        return;
    Radio siblings[3];
    const int n = siblingsOf(b, siblings);
    // The last two pairs form exclusive button groups: their checked button stays checked
    // until another is checked.
    const bool grouped = b == R3 || b == R2 || b == R12 || b == R13;
    if (grouped)
    {
        if (!on)
            return;
        for (int i = 0; i < n; ++i)
            checked[siblings[i]] = false;
        checked[b] = true;
        return;
    }
    // The others exclude each other through their shared parent, while each one's
    // exclusion is on: the one checked button of its parent cannot be unchecked, and
    // checking one unchecks the first other checked one.
    const auto checkedOther = [&](Radio self) -> int
    {
        // Counts the group's members that still take part in exclusion. While setRadio has
        // switched one of a pair off, the count is 1 and the rule is suspended: the button can be
        // unchecked, and checking it leaves its partner alone.
        int exclusive = 0;
        for (int i = 0; i < n; ++i)
            exclusive += autoExclusive[siblings[i]] ? 1 : 0;
        if (!autoExclusive[self] || exclusive < 2)
            return -1;
        for (int i = 0; i < n; ++i)
            if (autoExclusive[siblings[i]] && checked[siblings[i]] && siblings[i] != self)
                return siblings[i];
        return checked[self] ? int(self) : -1;
    };
    // Refuses to clear the last checked button. With only R9 checked, setChecked(R9, false)
    // changes nothing; R10 or R11 has to be checked first.
    if (!on && checkedOther(b) == int(b))
        return;
    checked[b] = on;
    if (on && autoExclusive[b])
    {
        // The button has to be marked checked before this search, or the other one would count as
        // the last checked and refuse to go. When no other is checked the search returns b itself,
        // and the recursive call is stopped by the refusal above.
        const int other = checkedOther(b);
        if (other >= 0)
            setChecked(Radio(other), false);
    }
}

// Sets a button without the exclusion rule by switching off its own flag for the one call. This is
// how R can be cleared even when it is the only checked one of its pair.
void PresetForm::setRadio(Radio b, bool on)
{
    const bool exclusive = autoExclusive[b];
    autoExclusive[b] = false;
    setChecked(b, on);
    autoExclusive[b] = exclusive;
}

// Passing false for on has no effect while R4 is the only checked one of its pair, so callers
// check R first. The reduce flag is stored whatever on is; callers that do not want to change it
// pass reduceBox_ itself.
void PresetForm::enableTotalInkAutomatic(bool reduce, bool on)
{
    setChecked(R4, on);
    reduceBox_ = reduce;
}

// This method and the next two call each other, but only one level deep: checking a button has
// already cleared the others, so the nested calls receive false and skip their inner block.
void PresetForm::enableBlackDefAutomatic(bool on)
{
    setChecked(R9, on);
    if (on)
    {
        setChecked(R10, false);
        enableBlackDefMaximumBlack(checked[R10]);
        setChecked(R11, false);
        enableBlackDefCustom(checked[R11]);
    }
}

void PresetForm::enableBlackDefMaximumBlack(bool on)
{
    setChecked(R10, on);
    if (on)
    {
        setChecked(R9, false);
        enableBlackDefAutomatic(checked[R9]);
        setChecked(R11, false);
        enableBlackDefCustom(checked[R11]);
    }
}

void PresetForm::enableBlackDefCustom(bool on)
{
    setChecked(R11, on);
    if (on)
    {
        setChecked(R9, false);
        enableBlackDefAutomatic(checked[R9]);
        setChecked(R10, false);
        enableBlackDefMaximumBlack(checked[R10]);
    }
}

// Brings R and R4 in line with the black mode: R9 forces the automatic total (R4), R11 forces the
// fixed one (R), and R10 keeps whichever was chosen. One of R9, R10 and R11 is checked at any
// time, so one branch always runs.
void PresetForm::reactToToggle()
{
    if (checked[R9])
    {
        setChecked(R9, true);
        setChecked(R10, false);
        enableBlackDefMaximumBlack(false);
        setChecked(R11, false);
        enableBlackDefCustom(false);
        enableTotalInkAutomatic(reduceBox_, true);
        setRadio(R, false);
    }
    else if (checked[R10])
    {
        setChecked(R10, true);
        setChecked(R9, false);
        enableBlackDefAutomatic(false);
        setChecked(R11, false);
        enableBlackDefCustom(false);
        // R follows R4 here: if R4 is off, R is switched on, so the pair never stays without a
        // checked button.
        const bool automatic = checked[R4];
        setRadio(R, !automatic);
        enableTotalInkAutomatic(reduceBox_, automatic);
    }
    else if (checked[R11])
    {
        enableBlackDefCustom(true);
        setChecked(R, true);
        enableTotalInkAutomatic(reduceBox_, false);
    }
}

void PresetForm::syncSettings()
{
    // The total cannot be below the sum of the four fixed inks, nor above black plus three full
    // inks. With 80, 70, 70 and 90 the range is 310 to 390. As c_, m_ and y_ stop at 100, the
    // lower limit never passes the upper one. inkAuto_ keeps its range.
    if (checked[R11])
        inkTotal_.range(c_.value + m_.value + y_.value + k_.value, k_.value + 300);
    else if (checked[R10])
    {
        // A black maximum of 95 gives an upper limit of 395, and range() pulls a stored 400 down
        // to it.
        inkTotal_.range(100, blackMax_.value + 300);
        inkAuto_.range(100, blackMax_.value + 300);
    }
    else
    {
        inkAuto_.range(100, 400);
        inkTotal_.range(100, 400);
    }
}

void PresetForm::updateUI()
{
    int c = 0, m = 0, y = 0, k = 0;
    // Room for the ten characters that %10s reads at most, the length of "BalanceCMY", and the
    // closing zero.
    char modeWord[11] = {};
    // With fewer than five fields the mode word is emptied, which leads to the automatic branch at
    // the end of the chain.
    if (std::sscanf(inkMax.toLatin1().constData(), "%d %d %d %d %10s", &c, &m, &y, &k, modeWord) < 5)
        modeWord[0] = 0;
    const QString mode = QString::fromLatin1(modeWord);
    // "320 Reduce -20" gives the total 320 from word 0 and -20 from word 2. The sign is turned for
    // reduction_, which holds 20, and turned back in save.
    const QStringList totalWords = inkTotal.split(QLatin1Char(' '));
    const int total = totalWords.value(0).toInt();
    const int reduction = totalWords.value(2).toInt();
    const bool reduce = inkTotal.contains(QLatin1String("Reduce"));
    if (mode == QLatin1String("AutoCMY"))
    {
        blackMax_.set(k);
        inkAuto_.set(total);
        if (reduce)
            reduction_.set(-reduction);
        setChecked(R10, true);
        setChecked(R9, false);
        enableBlackDefAutomatic(false);
        setChecked(R11, false);
        enableBlackDefCustom(false);
        setRadio(R, false);
        enableTotalInkAutomatic(reduce, true);
    }
    else if (mode == QLatin1String("BalanceCMY"))
    {
        enableTotalInkAutomatic(reduceBox_, true);
        blackMax_.set(k);
        inkTotal_.set(total);
        setChecked(R10, true);
        setChecked(R9, false);
        enableBlackDefAutomatic(false);
        setChecked(R11, false);
        enableBlackDefCustom(false);
        // Checking R clears R4, which was switched on above, so the last call finds R4 already off
        // and just keeps reduceBox_.
        setChecked(R, true);
        enableTotalInkAutomatic(reduceBox_, false);
    }
    else if (mode == QLatin1String("Lock"))
    {
        c_.set(c);
        m_.set(m);
        y_.set(y);
        k_.set(k);
        inkTotal_.set(total);
        enableBlackDefCustom(true);
        setChecked(R, true);
        enableTotalInkAutomatic(reduceBox_, false);
    }
    else
    {
        inkAuto_.set(total);
        if (reduce)
            reduction_.set(-reduction);
        setChecked(R9, true);
        setChecked(R10, false);
        enableBlackDefMaximumBlack(false);
        setChecked(R11, false);
        enableBlackDefCustom(false);
        enableTotalInkAutomatic(reduce, true);
        setRadio(R, false);
    }

    blackStart_.set(blackStart.toInt());
    blackWidth_.set(blackWidth.toInt());
    if (KvPresets::BlackGenerationIsUcr(blackGeneration))
        setChecked(R2, true);
    else
    {
        const double v = blackGeneration.toDouble();
        // Maps -3 to -1 onto 0 to 100, rounded to the nearest step: -2.4 gives 0.6 * 50 = 30, and
        // save turns 30 back into -2.4. The sign is ignored, and a text that is no number counts
        // as 0, giving 150, which the box limits to 100.
        gcr_.set(int(std::floor((3.0 - std::fabs(v)) * 50.0 + 0.5)));
        setChecked(R3, true);
    }

    const QStringList gamut = compression.split(QLatin1Char(' '));
    const QString kind = gamut.value(0);
    if (kind == QLatin1String("SourceProfile"))
    {
        setChecked(R12, true);
        sourceText_ = sourceProfile;
        weight_.set(gamut.value(1).toInt());
    }
    else
    {
        setChecked(R13, true);
        const bool standard = kind == QLatin1String("Standard");
        chroma_.set(gamut.value(1).toInt());
        // Any kind not recognised below, an empty one included, ends as index 3, which save writes
        // as "MinimumBlack".
        int index = 3;
        if (standard)
        {
            // Only "Standard" carries the weight as a third word; the other kinds in this branch
            // leave weight_ as it was.
            weight_.set(gamut.value(2).toInt());
            index = 0;
        }
        else if (kind == QLatin1String("Black"))
            index = 1;
        else if (kind == QLatin1String("Absolute"))
            index = 2;
        gamutIndex_ = index;
    }

    brightener_.set(brightener.toInt());
    correction_ = measurementCorrection == QLatin1String("7");

    {
        const QString name = illumination.section(QLatin1Char('#'), 0, 0).trimmed();
        int at = -1;
        // The custom entry is compared by customText_, the name taken from an earlier custom
        // illumination, and not by its text in the list.
        for (int i = 0; i < illuminants_.texts.size() && at < 0; ++i)
            if ((i == illuminants_.custom ? customText_ : illuminants_.texts[i]) == name)
                at = i;
        // An empty name has to be caught here, since it would match the separator's empty text.
        if (name.isEmpty() || at < 0)
        {
            at = illuminants_.custom;
            const QStringList values =
                illumination.section(QLatin1Char('#'), 1, 1).trimmed().split(QLatin1Char(' '));
            // An unknown name is taken as custom only with a "#" and 36 values; otherwise the
            // first illuminant is chosen. The test of at covers a list without a custom entry,
            // where custom is -1.
            if (illumination.contains(QLatin1Char('#')) && values.size() == 36 && at >= 0)
                customText_ = name;
            else
                at = 0;
        }
        illuminant_ = at;
    }
    // The observer list has two entries; another index (which the store does not take)
    // shows its first, 2 degrees, never an empty list whose index would be saved.
    observerIndex_ = observer >= 0 && observer < 2 ? observer : 0;

    const auto limits = [this](const QString& text, Spin* boxes, Radio clip, Radio limit)
    {
        int v[5];
        // All five numbers are needed; with fewer, the boxes and buttons keep their state. A fifth
        // number other than 0 or 1 sets the four boxes but leaves the buttons alone.
        if (std::sscanf(text.toLatin1().constData(), "%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5)
            return;
        for (int i = 0; i < 4; ++i)
            boxes[i].set(v[i]);
        if (v[4] == 0)
            setChecked(clip, true);
        else if (v[4] == 1)
            setChecked(limit, true);
    };
    limits(highlight, high_, R5, R6);
    limits(shadow, shadow_, R7, R8);
}

void PresetForm::load(KvPresets& store, const QString& name, bool listed)
{
    // The name reaches the store only through this member, as the calls below do not pass it, so
    // it must be set before the first value is read. It is not put back afterwards.
    store.mSelection = name;
    const auto value = [&store, listed](const char* key) {
        return store.GetOptionOrFactory(QLatin1String(key), QString(), listed);
    };
    icon = value("Icon");
    inkTotal = value("InkTotal");
    inkMax = value("InkMax");
    blackStart = value("BlackStart");
    blackWidth = value("BlackWidth");
    blackGeneration = value("BlackGeneration");
    compression = value("PerceptualCompression");
    sourceProfile = value("SrcProfile");
    brightener = value("BrightenerCorrection");
    measurementCorrection = value("MeasurementCorrection");
    illumination = value("Illumination");
    observer = value("Observer").toInt();
    highlight = value("DotLimitsHighlight");
    shadow = value("DotLimitsShadow");
    // Has to run after both texts are read and before updateUI parses them.
    Orvik3Profiling::backCompatInkTotal(inkTotal, inkMax);
    // Widened first because set() limits to the current range: a preset with four fixed inks of
    // 100 leaves 400 to 400, and the next one's 320 would become 400.
    inkTotal_.range(100, 400);
    updateUI();
    // Follows updateUI because the limits are computed from the black and ink values just loaded.
    syncSettings();
    reactToToggle();
}

// Writes all 14 keys whatever the state, with values as limited by the boxes, so the texts can
// differ from those loaded.
QMap<QString, QString> PresetForm::save() const
{
    QMap<QString, QString> out;
    QString total;
    if (checked[R4])
    {
        total = QString::number(inkAuto_.value);
        if (reduceBox_)
            total += QStringLiteral(" Reduce %1").arg(-reduction_.value);
    }
    else
        total = QString::number(inkTotal_.value);
    out.insert(QStringLiteral("InkTotal"), total);

    // The automatic mode writes a fixed text, so blackMax_ and the four ink boxes do not reach the
    // preset. With R10, the R button alone decides between the two mode words that updateUI tells
    // apart.
    if (checked[R9])
        out.insert(QStringLiteral("InkMax"), QStringLiteral("100 100 100 100 Auto"));
    else if (checked[R10])
        out.insert(QStringLiteral("InkMax"), QStringLiteral("100 100 100 %1 %2")
                                                 .arg(blackMax_.value)
                                                 .arg(checked[R] ? QLatin1String("BalanceCMY")
                                                                 : QLatin1String("AutoCMY")));
    else
        out.insert(QStringLiteral("InkMax"), QStringLiteral("%1 %2 %3 %4 Lock")
                                                 .arg(c_.value)
                                                 .arg(m_.value)
                                                 .arg(y_.value)
                                                 .arg(k_.value));

    out.insert(QStringLiteral("BlackStart"), QString::number(blackStart_.value));
    out.insert(QStringLiteral("BlackWidth"), QString::number(blackWidth_.value));
    out.insert(QStringLiteral("BlackGeneration"), checked[R3] ? QString::number(gcr_.value * 0.02 - 3.0, 'g', 6)
                                                              : QStringLiteral("UCRSmooth"));
    if (checked[R13])
    {
        // The source profile is emptied here, while sourceText_ keeps its text inside the form.
        out.insert(QStringLiteral("SrcProfile"), QString());
        const QString chroma = QString::number(chroma_.value);
        QString text;
        switch (gamutIndex_)
        {
        case 1: text = QStringLiteral("Black ") + chroma; break;
        case 2: text = QStringLiteral("Absolute ") + chroma; break;
        case 3: text = QStringLiteral("MinimumBlack ") + chroma; break;
        default: text = QStringLiteral("Standard %1 %2").arg(chroma).arg(weight_.value); break;
        }
        out.insert(QStringLiteral("PerceptualCompression"), text);
    }
    else
    {
        out.insert(QStringLiteral("PerceptualCompression"), QStringLiteral("SourceProfile %1").arg(weight_.value));
        out.insert(QStringLiteral("SrcProfile"), sourceText_);
    }
    out.insert(QStringLiteral("BrightenerCorrection"), QString::number(brightener_.value));
    out.insert(QStringLiteral("MeasurementCorrection"), correction_ ? QStringLiteral("7") : QStringLiteral("0"));
    // A listed illuminant is written with its computed spectrum, even if the loaded text held
    // other numbers. The custom entry has no saved text, so its loaded text goes back unchanged.
    const QString saved = illuminants_.saved.value(illuminant_);
    out.insert(QStringLiteral("Illumination"), saved.isEmpty() ? illumination : saved);
    out.insert(QStringLiteral("Observer"), QString::number(observerIndex_));
    out.insert(QStringLiteral("DotLimitsHighlight"), QStringLiteral("%1 %2 %3 %4 %5")
                                                         .arg(high_[0].value)
                                                         .arg(high_[1].value)
                                                         .arg(high_[2].value)
                                                         .arg(high_[3].value)
                                                         .arg(checked[R6] ? 1 : 0));
    out.insert(QStringLiteral("DotLimitsShadow"), QStringLiteral("%1 %2 %3 %4 %5")
                                                      .arg(shadow_[0].value)
                                                      .arg(shadow_[1].value)
                                                      .arg(shadow_[2].value)
                                                      .arg(shadow_[3].value)
                                                      .arg(checked[R8] ? 1 : 0));
    out.insert(QStringLiteral("Icon"), icon);
    return out;
}

QMap<QString, QString> PresetForm::loadAndSave(KvPresets& store, const QString& name, bool listed)
{
    load(store, name, listed);
    return save();
}
