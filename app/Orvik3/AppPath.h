// The folders the program works with: the run-time tree (bin, Frameworks, Resources),
// the user's preferences and documents folders, and the user's and the system's ICC
// profile folders. One process-wide object, made on first use through inst_.
#pragma once

#include <QString>

class AppPath
{
public:
    AppPath();

    // Fills the run-time tree's folders from the executable's folder and the user's
    // folders; false when the executable's folder cannot be had.
    bool initPlatformPaths();
    // initPlatformPaths, then the per-product folders; true.
    bool initPaths();

    void setRootPath(const QString& path);
    void setLogPath(const QString& path);
    void setDocumentsPath(const QString& path);
    void setDcjPath(const QString& path);
    void setUserSettingsPath(const QString& path);
    void setReportsPath(const QString& path);
    void setDataPath(const QString& path);
    void setUserProfilesPath(const QString& path);
    void setSystemProfilesPath(const QString& path);

    // Backslashes become "/", and the path ends in "/"; an empty path stays empty.
    QString fixDirPath(const QString& path) const;
    // fixDirPath, the folder made, then the cleaned path (without the trailing "/").
    QString cleanDirectoryPath(const QString& path) const;
    bool checkDirectory(const QString& path, bool create) const;

    QString supportPicturePath() const;
    QString supportPictureOEMPath() const;
    QString imageFilePath(const QString& name) const;
    QString dump() const;

    static AppPath* inst_;

    QString appPath_;
    QString exePath_;
    QString supportPath_;
    QString preferencesPath_;
    QString sharedPath_;
    QString documentsPath_;
    QString rootPath_;
    QString reportsPath_;
    QString dataPath_;
    QString customRootPath_;
    QString logPath_;
    QString dcjPath_;
    QString userSettingsPath_;
    QString userProfilesPath_;
    QString systemProfilesPath_;
};
