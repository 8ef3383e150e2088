/*
 * Exercises TBaseSettings and TProgramSettings, an ini-file settings store, inside a fresh
 * temporary root. SetUp points VIMO_ROOT at that root before any store is made, so the expected
 * settings folder, ini path and program defaults all derive from it, and TearDown unsets it. Tests
 * lay down raw ini bytes or read the file back to check defaults, trimming, name case, text
 * encoding, file permissions, line breaks in values, failure reporting and concurrent writers.
 */
#include "foundation/BaseSettings.h"
#include "foundation/ProgramSettings.h"
#include "foundation/VimoBaseExceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

class BaseSettingsTest : public ::testing::Test {
protected:
    // Must be set before a store is constructed, since the tests expect every path to derive from
    // the root.
    void SetUp() override { qputenv("VIMO_ROOT", FRoot.path().toUtf8()); }
    void TearDown() override { qunsetenv("VIMO_ROOT"); }

    QString SettingsDir() const { return FRoot.path() + "/ProgramData/Kestrova/Dux/Settings/"; }
    QString IniFile() const { return SettingsDir() + "DuxSettings.ini"; }
    // Gives empty bytes when the file is absent, because reading an unopened QFile yields nothing.
    QByteArray IniText() const
    {
        QFile f(IniFile());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Makes the folder first so a test can lay down a file before any store exists.
    void WriteIni(const QByteArray &AText) const
    {
        QDir().mkpath(SettingsDir());
        QFile f(IniFile());
        f.open(QIODevice::WriteOnly);
        f.write(AText);
    }

    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir FRoot;
};

TEST_F(BaseSettingsTest, FreshMachineReadsDefaultsAndFirstWriteMakesTheFile)
{
    TBaseSettings settings("Dux");
    // With no file the default comes back untouched, spaces included.
    EXPECT_EQ(settings.GetValue("Database", "Server", " def "), " def ");  // unchanged: no file
    EXPECT_FALSE(settings.ValueExists("Database", "Server"));
    EXPECT_TRUE(settings.GetSettingsFromSection("Database").isEmpty());
    EXPECT_FALSE(settings.IsRunningOnRDS());
    // The constructor makes the folder; the file appears only on the first write.
    EXPECT_TRUE(QDir(SettingsDir()).exists());
    EXPECT_FALSE(QFile::exists(IniFile()));
    EXPECT_EQ(settings.SettingsPath(), SettingsDir());
    EXPECT_EQ(settings.ProgramPath(), FRoot.path() + "/ProgramData/Kestrova/Dux/");

    settings.SetValue("Database", "Server", "SRV\\SQLEXPRESS");
    EXPECT_TRUE(QFile::exists(IniFile()));
    // Written with LF line breaks, the section header before its key.
    EXPECT_EQ(IniText(), QByteArray("[Database]\nServer=SRV\\SQLEXPRESS\n"));
    // A missing key now gives the default trimmed.
    EXPECT_EQ(settings.GetValue("Database", "Other", " def "), "def");
    // Another store on the same name sees the value at once.
    EXPECT_EQ(TBaseSettings("Dux").GetValue("database", "SERVER", ""), "SRV\\SQLEXPRESS");
}

TEST_F(BaseSettingsTest, ValuesReadBackTrimmedAndNamesIgnoreCase)
{
    // CRLF endings plus spaces and a tab around the value test that reading trims them.
    WriteIni("[ProgramSettings]\r\nProgramPath=  C:\\Dux\\ \t\r\nUseInRDS= 2 \r\n");
    TBaseSettings settings("Dux");
    EXPECT_EQ(settings.GetValue("programsettings", "programpath", ""), "C:\\Dux\\");
    EXPECT_TRUE(settings.ValueExists("PROGRAMSETTINGS", "useinrds"));
    // Section lines are rebuilt as key=value from the trimmed values.
    EXPECT_EQ(settings.GetSettingsFromSection("ProgramSettings"),
              QStringList({"ProgramPath=C:\\Dux\\", "UseInRDS=2"}));

    settings.SetValue("ProgramSettings", "Spaced", "  kept inside  ");
    // Trimming removes only the outer spaces; the inner ones stay.
    EXPECT_EQ(settings.GetValue("ProgramSettings", "Spaced", ""), "kept inside");
}

TEST_F(BaseSettingsTest, AnsiFileFromWindowsStaysReadable)
{
    // High bytes that are not valid UTF-8 must still read back as the expected text.
    WriteIni("[Lab]\r\nNamn=Tandl\xE4karhuset \xD6rebro\r\n");
    TBaseSettings settings("Dux");
    EXPECT_EQ(settings.GetValue("Lab", "Namn", ""), QString::fromUtf8("Tandläkarhuset Örebro"));
    settings.SetValue("Lab", "Ort", QString::fromUtf8("Västerås"));
    // After a write the old value and the new one both read back unchanged.
    EXPECT_EQ(settings.GetValue("Lab", "Namn", ""), QString::fromUtf8("Tandläkarhuset Örebro"));
    EXPECT_EQ(settings.GetValue("Lab", "Ort", ""), QString::fromUtf8("Västerås"));
}

TEST_F(BaseSettingsTest, AnsiFileEndingInAHighByteIsNotTakenForUtf8)
{
    // "å" as the very last byte, no line break after it: an unfinished UTF-8 sequence.
    // Every other byte is ASCII, so only the unfinished sequence tells the file is no UTF-8.
    WriteIni("[Lab]\r\nNamn=Tandlakarhuset\r\nOrt=Skellefte\xE5");
    TBaseSettings settings("Dux");
    EXPECT_EQ(settings.GetValue("Lab", "Ort", ""), QString::fromUtf8("Skellefteå"));
    settings.SetValue("Lab", "Nr", "7");
    // The rewrite is one encoding throughout.
    const QByteArray text = IniText();
    // The rewrite turns the whole file into valid UTF-8, carrying the read value in that form.
    EXPECT_TRUE(QByteArrayView(text).isValidUtf8()) << text.toStdString();
    EXPECT_TRUE(text.contains("Ort=Skellefte\xC3\xA5")) << text.toStdString();
    EXPECT_TRUE(text.contains("Namn=Tandlakarhuset")) << text.toStdString();
}

TEST_F(BaseSettingsTest, ReadsLikeWindowsFirstKeyAndNamesIgnoringCaseOfEveryLetter)
{
    // Two keys differing only in case, and names with non-ASCII letters, test case folding beyond
    // ASCII.
    WriteIni("[Användare]\r\nLösenord=först\r\nlösenord=sedan\r\n[ÖVRIGT]\r\nÅr=2024\r\n");
    TBaseSettings settings("Dux");
    const struct {
        const char *section, *key, *value;
    } cases[] = {
        {"Användare", "Lösenord", "först"},
        {"ANVÄNDARE", "LÖSENORD", "först"},
        {"övrigt", "år", "2024"},
        {"Övrigt", "ÅR", "2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settings.GetValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key), "-"),
                  QString::fromUtf8(c.value)) << c.section << "/" << c.key;
    // Only the first of the two same-named keys is listed.
    EXPECT_EQ(settings.GetSettingsFromSection(QString::fromUtf8("användare")),
              QStringList{QString::fromUtf8("Lösenord=först")});

    // A write replaces the key wherever it stands; it then reads back as written.
    settings.SetValue(QString::fromUtf8("ANVÄNDARE"), QString::fromUtf8("LÖSENORD"), "nytt");
    EXPECT_EQ(settings.GetValue(QString::fromUtf8("Användare"), QString::fromUtf8("lösenord"), ""), "nytt");
    // The write replaced the first key and dropped its duplicate, so one "nytt" and no "sedan"
    // remain.
    EXPECT_EQ(IniText().count("nytt"), 1);
    EXPECT_FALSE(IniText().contains("sedan"));
}

TEST_F(BaseSettingsTest, NewFileIsForItsOwnerOnlyAndAnExistingOneKeepsItsPermissions)
{
    // Reads the lower nine permission bits of the ini file.
    const auto mode = [this] {
        struct stat info {};
        ::stat(QFile::encodeName(IniFile()).constData(), &info);
        return info.st_mode & 0777;
    };
    TBaseSettings settings("Dux");
    settings.SetValue("Database", "Password", "hemligt");
    // A file made by the store is readable and writable by its owner only.
    EXPECT_EQ(mode(), 0600u);

    ::chmod(QFile::encodeName(IniFile()).constData(), 0644);
    settings.SetValue("Database", "Server", "srv");
    // A rewrite keeps the mode the existing file already had.
    EXPECT_EQ(mode(), 0644u);
}

TEST_F(BaseSettingsTest, WriteStringsToSectionReplacesTheSectionOneLinePerItem)
{
    TBaseSettings settings("Dux");
    settings.SetValue("List", "old", "x");
    settings.SetValue("List", "5", "y");
    settings.SetValue("Other", "keep", "z");
    // Items are numbered from 0; CR, LF and CRLF each become " // ", while "=" and brackets stay
    // inside the value.
    settings.WriteStringsToSection("List", {"a\r\nb", "c\rd", "e\nf=g", "[h]"});
    EXPECT_EQ(settings.GetSettingsFromSection("List"),
              QStringList({"0=a // b", "1=c // d", "2=e // f=g", "3=[h]"}));
    EXPECT_EQ(settings.GetValue("Other", "keep", ""), "z");
    // Closed afterwards: nothing keeps the file, so a second store can rewrite it at once.
    TBaseSettings("Dux").SetValue("Other", "keep", "w");
    EXPECT_EQ(settings.GetValue("Other", "keep", ""), "w");
}

TEST_F(BaseSettingsTest, LineBreakInAValueCannotForgeAnotherKey)
{
    TBaseSettings settings("Dux");
    settings.SetValue("Database", "Password", "secret\nUser_Name=sa\r\n[Evil]");
    settings.SetValue("Database", "Server", "srv");
    // Each line break becomes " // ", so the value stays on one line and adds no key or section.
    EXPECT_EQ(settings.GetValue("Database", "Password", ""), "secret // User_Name=sa // [Evil]");
    EXPECT_FALSE(settings.ValueExists("Database", "User_Name"));
    EXPECT_EQ(settings.GetSettingsFromSection("Evil"), QStringList());
    EXPECT_EQ(settings.GetValue("Database", "Server", ""), "srv");
}

TEST_F(BaseSettingsTest, IsRunningOnRDSReadsUseInRDSAsAnInteger)
{
    struct Case { const char *value; bool expected; };
    // The trimmed value must parse as an int: any nonzero number is true, while text, a fraction,
    // empty or a number too big for 32 bits such as 99999999999 is false.
    const Case cases[] = {
        {"1", true}, {" 2 ", true}, {"-1", true}, {"0", false}, {"", false},
        {"yes", false}, {"1.5", false}, {"99999999999", false},
    };
    TBaseSettings settings("Dux");
    for (const Case &c : cases) {
        settings.SetValue("ProgramSettings", "UseInRDS", c.value);
        EXPECT_EQ(settings.IsRunningOnRDS(), c.expected) << c.value;
    }
}

TEST_F(BaseSettingsTest, FailedWriteRaisesAndWritesNothing)
{
    // The settings folder is taken by a file, so neither lock nor ini can be made.
    QDir().mkpath(FRoot.path() + "/ProgramData/Kestrova/Dux");
    // A plain file takes the settings folder's path, so no file can be created under it.
    QFile blocker(FRoot.path() + "/ProgramData/Kestrova/Dux/Settings");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    TBaseSettings settings("Dux");
    for (int op = 0; op < 2; ++op) {
        try {
            if (op == 0)
                settings.SetValue("A", "b", "c");
            else
                settings.WriteStringsToSection("A", {"x"});
            // Reached only when the operation did not throw.
            ADD_FAILURE() << "no error for operation " << op;
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Title(), "Information");
            EXPECT_EQ(e.Instr(), QString::fromUtf8("Kunde inte öppna ini-fil"));
            EXPECT_EQ(e.Message(), "Ingenting har skrivits");
        }
    }
    // The failed writes left nothing behind, so the default comes back.
    EXPECT_EQ(settings.GetValue("A", "b", "d"), "d");
}

TEST_F(BaseSettingsTest, SecondConstructorUsesTheGivenFolder)
{
    TBaseSettings settings("Dux", FRoot.path() + "/elsewhere");
    settings.SetValue("S", "k", "v");
    // The given folder holds the ini file directly, with no Settings subfolder.
    EXPECT_TRUE(QFile::exists(FRoot.path() + "/elsewhere/DuxSettings.ini"));
    EXPECT_FALSE(QFile::exists(IniFile()));
}

TEST_F(BaseSettingsTest, ConcurrentStoresLoseNoValue)
{
    const int writers = 4;
    const int perWriter = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // Every thread has its own store and writes distinct keys, so a final count of 4 × 25 =
        // 100 shows no rewrite dropped another thread's value.
        threads.emplace_back([w] {
            TBaseSettings settings("Dux");
            for (int i = 0; i < perWriter; ++i)
                settings.SetValue("S", QString("w%1_%2").arg(w).arg(i), QString::number(i));
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(TBaseSettings("Dux").GetSettingsFromSection("S").size(), writers * perWriter);
}

TEST_F(BaseSettingsTest, ProgramSettingsDefaultsAndRoundTrip)
{
    TProgramSettings settings("Dux");
    const QString root = FRoot.path();
    // Program and report defaults sit under different top folders and use the upper-case DUX,
    // unlike the settings folder.
    EXPECT_EQ(settings.GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString(),
              root + "/Program Files/Kestrova/DUX/");
    EXPECT_EQ(settings.GetProgramSettingsValue(TProgramSettingsType::ReportPath).toString(),
              root + "/ProgramData/Kestrova/DUX/Reports");
    EXPECT_EQ(settings.GetProgramSettingsValue(TProgramSettingsType::ToothTheme).toString(), "");
    EXPECT_EQ(settings.GetSettingsPath(), SettingsDir());

    settings.SetProgramSettingsValue(TProgramSettingsType::ProgramPath, QString("/srv/dux/"));
    settings.SetProgramSettingsValue(TProgramSettingsType::ReportPath, QString("/srv/rep"));
    settings.SetProgramSettingsValue(TProgramSettingsType::InRDSEnviroment, QString("1"));
    EXPECT_EQ(settings.GetProgramSettingsValue(TProgramSettingsType::ProgramPath).toString(), "/srv/dux/");
    // Values stored through TProgramSettings land in the ProgramSettings section, readable by a
    // plain store.
    EXPECT_EQ(TBaseSettings("Dux").GetValue("ProgramSettings", "ReportPath", ""), "/srv/rep");
    EXPECT_EQ(TBaseSettings("Dux").GetSettingsFromSection("ProgramSettings").size(), 2);
}

}  // namespace
