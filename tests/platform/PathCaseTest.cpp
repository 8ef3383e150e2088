/*
 * Checks that resolvePathCase, given a base folder and a relative path, keeps the base and spells
 * each part of the path as it already is on disk, picks between two spellings by where the rest of
 * the path exists, and keeps the asked spelling for parts that are not there.
 */
#include "platform/folders/Paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(PathCase, TakesTheSpellingOfTheFoldersThatExist)
{
    struct Case {
        const char *Name;
        QStringList Existing;
        const char *Asked;
        const char *Expected;
    };
    // Each case lists what is made below a fresh folder, the path asked for, and the answer
    // expected below that folder; a trailing slash in the ask stays in the answer, and once a part
    // is missing, as in the last case, the later parts keep the asked spelling.
    const Case cases[] = {
        {"nothing there", {}, "Kestrova/DUX/Settings/", "Kestrova/DUX/Settings/"},
        {"only another spelling", {"Kestrova/Dux/Settings"}, "Kestrova/DUX/Settings/",
         "Kestrova/Dux/Settings/"},
        {"exact spelling there", {"Kestrova/DUX/Settings"}, "Kestrova/DUX/Settings/",
         "Kestrova/DUX/Settings/"},
        // The report folder made "DUX", the settings store "Dux": the one holding the rest wins.
        {"both, the rest only below one", {"Kestrova/DUX/Reports", "Kestrova/Dux/Settings"},
         "Kestrova/DUX/Settings/", "Kestrova/Dux/Settings/"},
        {"both, the rest below neither", {"Kestrova/DUX/Reports", "Kestrova/Dux/Other"},
         "Kestrova/DUX/Settings/", "Kestrova/DUX/Settings/"},
        {"last part a file", {"VimoDux/VIMODUX.INI"}, "vimodux/VimoDUX.ini", "VimoDux/VIMODUX.INI"},
        {"partly there", {"kestrova"}, "Kestrova/DUX/Settings", "kestrova/DUX/Settings"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir root;
        for (const QString &path : c.Existing) {
            // Entries ending in .INI become empty files once their parent, the path without its
            // last part, is made; every other entry becomes a folder.
            if (path.endsWith(QLatin1String(".INI"))) {
                QDir().mkpath(root.filePath(path.section(QLatin1Char('/'), 0, -2)));
                QFile file(root.filePath(path));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            } else {
                ASSERT_TRUE(QDir().mkpath(root.filePath(path)));
            }
        }
        EXPECT_EQ(vimo::resolvePathCase(root.path() + QLatin1Char('/'), QString::fromUtf8(c.Asked)),
                  root.path() + QLatin1Char('/') + QString::fromUtf8(c.Expected));
    }
}
