// The preset editor's option widgets as plain values: what loading a preset into the
// editor and saving it again makes of its values, without a widget. A preset import
// fills in and rewrites its presets through it on a worker thread, in the editor's order
// and with the state the editor would carry from one preset to the next.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class KvPresets;

class PresetForm
{
public:
    // The illumination list of the dialog: each entry's text, and for an illuminant the
    // text "name #" with its spectrum that saving writes (empty for the custom entry).
    struct Illuminants
    {
        QStringList texts;
        QStringList saved;
        int custom = -1;
        // Made on the window's thread (names, translation, spectra).
        static Illuminants current();
    };

    // The form as the editor's constructor leaves it.
    explicit PresetForm(Illuminants illuminants);

    // The values of the preset that the store (its category set) holds under the name, as
    // the editor loads them (a missing key takes the factory preset's value) and saves
    // them back: the 14 option keys. The store is only read. listed tells whether the
    // category's list holds the name (a name it lacks takes no factory value), which the
    // caller knows: the list is not searched for each key.
    QMap<QString, QString> loadAndSave(KvPresets& store, const QString& name, bool listed);
    // Loading alone (a preset the editor would not save, as one marked read-only).
    void load(KvPresets& store, const QString& name, bool listed);
    QMap<QString, QString> save() const;

private:
    struct Spin
    {
        int value, min, max;
        void set(int v) { value = v < min ? min : (v > max ? max : v); }
        void range(int lo, int hi)
        {
            min = lo;
            max = hi < lo ? lo : hi;
            set(value);
        }
    };
    // Radio buttons: the two groups of buttons that exclude each other through their
    // shared parent, and the two button groups, as the toolkit treats them.
    enum Radio { R, R4, R9, R10, R11, R2, R3, R12, R13, R5, R6, R7, R8, RadioCount };
    bool checked[RadioCount] = {};
    bool autoExclusive[RadioCount] = {};
    void setChecked(Radio b, bool on);
    void setRadio(Radio b, bool on);
    int siblingsOf(Radio b, Radio* out) const;

    void enableTotalInkAutomatic(bool reduce, bool on);
    void enableBlackDefAutomatic(bool on);
    void enableBlackDefMaximumBlack(bool on);
    void enableBlackDefCustom(bool on);
    void reactToToggle();
    void syncSettings();
    void updateUI();

    Illuminants illuminants_;
    QString customText_;
    bool reduceBox_ = false;
    bool correction_ = false;
    int gamutIndex_ = 0;
    int illuminant_ = 0;
    int observerIndex_ = 0;
    QString sourceText_;
    Spin inkTotal_{100, 100, 400}, inkAuto_{100, 100, 400}, reduction_{30, -100, 100};
    Spin blackMax_{90, 0, 100}, c_{90, 0, 100}, m_{90, 0, 100}, y_{90, 0, 100}, k_{90, 0, 100};
    Spin blackStart_{0, 0, 90}, blackWidth_{0, 0, 100}, gcr_{50, 0, 100};
    Spin weight_{100, 0, 100}, chroma_{0, -30, 30}, brightener_{0, 0, 100};
    Spin high_[4] = {{0, 0, 30}, {0, 0, 30}, {0, 0, 30}, {0, 0, 30}};
    Spin shadow_[4] = {{100, 70, 100}, {100, 70, 100}, {100, 70, 100}, {100, 70, 100}};

    // The option texts of the preset being loaded.
    QString inkTotal, inkMax, blackStart, blackWidth, blackGeneration, compression, sourceProfile, brightener,
        measurementCorrection, illumination, highlight, shadow, icon;
    int observer = 0;
};
