#pragma once

#include <QString>

// Where a shortcut goes.
enum class TShortCutType { MyDesktop, MyStartMenu, PublicDesktop, OtherFolder };

// One shortcut to write.
struct TShortCutInfoRecord {
    QString CmdLineParameters;
    QString Description;
    TShortCutType Location = TShortCutType::MyDesktop;
    QString ShortCutName;       // without folder; empty: the target's file name
    QString SourceFileName;     // full path of the file the shortcut starts
    QString SubFolder;          // below the location; for OtherFolder the whole folder
    QString WorkingDirectory;
};

// Writes shortcuts as desktop launchers (.desktop files). A shortcut that cannot be written is
// skipped without an error, as callers set up several and none of them is vital.
class TVimoShortCutHandler {
public:
    TVimoShortCutHandler() = delete;

    static void CreateShortcut(const TShortCutInfoRecord &AShortCutInfoRecord);
    static void CreateShortcut(const QString &ASourceFileName, TShortCutType ALocation,
                               const QString &ASubFolder);

    // The folder the shortcut goes to, with a trailing delimiter, created when missing;
    // empty when the known folder is not found.
    static QString GetShortcutFolder(const TShortCutInfoRecord &AShortCutInfoRecord);
    // The shortcut's file name: its name (or the target's file name) with the extension
    // (the text after the last dot) replaced by the launcher's.
    static QString GetShortcutFileName(const TShortCutInfoRecord &AShortCutInfoRecord);
};
