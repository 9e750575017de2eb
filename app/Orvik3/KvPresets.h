// The preset store: every preset of the program, grouped by colour-space category
// ("PresetsCMYK", "PresetsRGB", "PresetsGRAY"), with the reader and writer of preset
// files (.ppf). One store lives in the application object; the order in which a colour
// space's presets are shown is the application object's preset order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>

class KvPresets
{
public:
    KvPresets();

    // Reads the factory file (replacing the store) and the user's file (merged into it),
    // then brings the application's preset orders into line with the categories.
    // Called on the window's thread it works as LoadInBackground.
    void Load(QString factoryPath);
    // Reads one preset file; merge false empties both maps first. False when the file
    // cannot be opened, is no regular file, is larger than maxFileBytes, or is damaged or
    // no preset file at all (unbalanced braces, lines at no valid depth, heads without
    // their block): such a file is reported and leaves the store untouched. Names that are
    // already taken are renamed (name_new_01, ...), with one message for the whole file.
    bool ReadFromFile(QString path, bool merge);
    // ReadFromFile(path, true) on a worker thread; the calling (window's) thread answers
    // its timers and paints meanwhile. The messages are shown afterwards, in order.
    bool ReadInBackground(const QString& path);
    // The same for the text of a file; path only names it in the message.
    bool ReadFromText(const QByteArray& text, bool merge, const QString& path);
    // Writes a preset file through a temporary file that replaces the old one only once
    // it is complete; without exportFlag (or with an empty path) the user's file, without
    // its read-only presets. False, after a message, when the file cannot be written.
    // Called on the window's thread it works as SaveInBackground. Before the user's file
    // is written, a file another program saved since this store read or wrote it (its
    // content differs) is merged in: presets added there are added here; a preset
    // changed only there takes that program's values; one changed on both sides keeps
    // this program's values under its name and the other program's under name_new_01
    // (the user is told); one deleted here and unchanged there stays deleted.
    bool Save(bool exportFlag, QString path);
    // Save of the user's file on the calling thread, for the main window's destruction:
    // the program is ending and no event of its widgets may be handled any more.
    bool SaveOnClose() { return save(false, QString(), false, true); }
    // Save, with the text made and written on a worker thread while the calling (window's)
    // thread answers its timers and paints; messages are shown afterwards.
    bool SaveInBackground(bool exportFlag, const QString& path);
    // Load, with both files read on a worker thread the same way; the preset orders are
    // brought into line on the calling thread afterwards.
    void LoadInBackground(const QString& factoryPath);
    // Runs the work on a worker thread while the calling (window's) thread answers its
    // timers and paints in an event loop of its own (user input waits), as the
    // background reading and saving do.
    static void RunOnWorker(const std::function<void()>& work);
    // Called on the thread that reads or writes a preset file, before it does (tests).
    static void (*fileHook)(const QString& path);
    // While a Batch lives, saving the user's file only marks it for saving; the last
    // Batch to end writes it once. Files named for an export are written at once.
    class Batch
    {
    public:
        explicit Batch(KvPresets& store);
        ~Batch();
        // The changes made under the batch were undone: its end writes nothing for them.
        void discard();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        KvPresets& store_;
    };
    void Clear();
    void SetCategory(QString category);
    // Selects the preset of the current category, adding the name to it when new; an
    // empty name selects nothing and adds nothing.
    void SetSelection(QString name);
    // Removes the selected preset; the orders are written to the settings file at once,
    // unless writeOrders is false (the save that follows writes them, off the window's
    // thread when it saves in the background).
    void RmvSelection(bool writeOrders = true);
    int GetCount();
    QStringList GetPresetList(QString category);
    void SetPresetList(QString category, QStringList names);
    QString GetName(int index, int colorSpace);
    int GetIndex(QString name);
    void SetOption(QString key, QString value);
    QString GetOptionValue(QString key, QString defaultValue);
    QString GetPresetOption(QString preset, QString key, QString defaultValue);
    // The selected preset's value of the key; when it exists but lacks the key, the value
    // of the first preset of the factory file in the current category (the factory preset of
    // the colour space), else defaultValue.
    QString GetOptionOrFactory(QString key, QString defaultValue);
    // The same for a caller that knows whether the current category holds the selected
    // preset (listed): its list is not searched.
    QString GetOptionOrFactory(QString key, QString defaultValue, bool listed);
    void CopyPreset(KvPresets& destination, QString name);

    // The largest preset file that is read: 8 MiB, thousands of presets.
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;
    // The longest preset name a file gives (longer ones are cut when read, and said so)
    // and the longest value (a longer one is refused and said so).
    static constexpr qsizetype maxNameLength = 255;
    static constexpr qsizetype maxValueLength = 4096;
    // Whether the program takes a value of a key it reads, by the same table a preset file is
    // read with (the range or codes of each number, the choices the dialog offers, a light
    // the profiler can compute with); a whole number written as a decimal or a fraction is
    // brought to the whole number taken. Keys the program does not read are taken as written.
    static bool TakesValue(const QString& key, QString& value);
    // The same for a key read beside the black definition inkMax ("InkMax" as it is taken):
    // the older total ink of a reduction alone ("-20 Reduce") is not taken beside "Lock" or
    // "AutoCMY", as a preset file is read.
    static bool TakesValue(const QString& key, QString& value, const QString& inkMax);
    // Whether a black generation is the dialog's UCR choice: its one word, "UCRSmooth", whole
    // and in its capitals (a text that merely holds "UCR" is none). Any other value is a level.
    static bool BlackGenerationIsUcr(const QString& value);
    // The value of a key in the factory preset of a colour space (0 CMYK, 1 RGB, 2 Gray),
    // or defaultValue where it has none.
    QString FactoryValue(int colorSpace, const QString& key, const QString& defaultValue) const;

    // Preset names that look alike are one name wherever a name is made or matched (a file
    // read, the save form, the preset editor): the form compared, and whether two names are one.
    static QString ComparedName(const QString& name);
    // The names compared so far, by every store on every thread: each name that a search
    // of a category's list looks at, and each name brought into its compared form. Tests
    // read it to see that the work of an import follows the number of its presets.
    static std::atomic<quint64> namesCompared;
    static bool SameName(const QString& a, const QString& b);
    // A name that shows nothing (white space, control codes, invisible characters only).
    static bool NamelessName(const QString& name);
    // The name without the characters that set the direction of the text (embeddings,
    // overrides, isolates and the left-to-right, right-to-left and Arabic letter marks): with
    // them a name could show its letters in another order than they are typed. Every other
    // character stays.
    static QString WithoutDirectionControls(const QString& name);
    // Names that are distinct but look alike (a Cyrillic or Greek letter drawn as a Latin
    // one, a full-width letter) share this form; the note tells the user which letters differ.
    static QString LookAlikeForm(const QString& name);
    static QString LookAlikeNote(const QString& name, const QString& existing);

    static QString getCategoryByColorSpace(int colorSpace);
    static int getColorSpaceByCategory(QString category);

    // The user's preset file: "<vendor> <product>.ppf" in the XDG config folder.
    static QString userFilePath();
    // The text of a whole preset file for this store, as Save writes it.
    QByteArray toText(bool exportFlag);

    // Where the store's messages go (title, text); null shows a modal message box.
    // Tests count the messages through it.
    static void (*messageHandler)(const QString& title, const QString& text);

    // Keyed by category, preset and option key joined by "/"; a "/" or "%" inside the
    // category or preset name is stored as %2F or %25.
    QMap<QString, QVariant> mValues;
    QMap<QString, QStringList> mLists;
    // The values of each colour space's factory preset, keyed by category and option key
    // joined by "/"; filled by Load.
    QMap<QString, QVariant> mFactoryValues;
    QString mCategory;
    QString mSelection;
    // How many times Save has written (or tried to write) a file.
    int mFileWrites = 0;

private:
    // The file part of Load: the store replaced by the factory file and the user's file;
    // true when the user's file exists but is damaged.
    bool loadFiles(const QString& factoryPath);
    // The preset orders of the application brought into line with the categories.
    void syncOrders();
    bool save(bool exportFlag, QString path, bool background, bool here = false);
    // Merges what another program saved in the user's file since this store read or
    // wrote it (see Save); the names added (category, name) go to added. The conflicts,
    // as "name -> new name". damaged is set when the file can no longer be read as a
    // preset file (nothing is merged then).
    // Presets unchanged here since then that the file no longer holds were deleted (or
    // renamed) there: they are dropped here too and go to removed.
    QStringList mergeUserFile(const QString& path, QList<QPair<QString, QString>>* added, bool* damaged,
                              QList<QPair<QString, QString>>* removed);
    // The user's file as this store last read or wrote it: the hash of its bytes (empty
    // when there was none) and the store's presets at that moment.
    QByteArray mUserFileHash;
    QMap<QString, QVariant> mSyncedValues;
    QMap<QString, QStringList> mSyncedLists;
    // The presets the user's file itself held then, by category.
    QMap<QString, QStringList> mSyncedFileLists;
    bool mUserFileKnown = false;
    int mBatchDepth = 0;
    // Counts the saves of the user's file begun: one that ends after a later one began
    // leaves the store to the later one.
    quint64 mSaveGeneration = 0;
    bool mSavePending = false;
};

// Makes the category of the colour space (0..2) the current category of the program's
// store; any other value changes nothing.
void initPresets(int colorSpace);
// A copy of the program's preset order of the colour space (0..2).
QStringList getPresetList(int colorSpace);
// The name at that place of the program's preset order of the colour space; empty when
// there is none.
QString getPresetNameByIndex(int index, int colorSpace);
// Writes "ProfilerError: <code>" to the debug output for a code other than 0.
void ProfilerError(unsigned long code);
// Part n (from 0) of the text split at every separator (empty parts kept); empty when
// there is no such part.
QString ReadWord(QString text, int n, QString separator);
// The number of parts of that split; an empty text is one part.
int CountWords(QString text, QString separator);
