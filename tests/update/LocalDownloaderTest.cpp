/*
 * Exercises TFileDM::DownloadLocalFiles against the SQLite files database of FilesDbTest. Each row
 * of Files is written according to its Target, cabinets are unpacked, and COM libraries are
 * registered. Failures of single rows are collected into ErrorString while the walk goes on. The
 * LocalCopy fixture clears the registrar program and the VIMO_REGSVR and VIMO_WINDOWS_RUNNER
 * variables around each test, builds cabinets with gcab, and copies into a prog folder and a
 * report folder. useRegistrar replaces the registrar with a shell script that records its
 * arguments and exits with a chosen code.
 */
#include "update/FileDM.h"
#include "update/RegSvr32.h"

#include "foundation/VimoVerInfo.h"
#include "platform/core/PrivateTemp.h"
#include "tests/support/GcabCabinet.h"
#include "tests/update/FilesDbFixture.h"
#include "platform/odbc/ConnectionDefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Fixed timestamp handed to every cabinet built by cabinet().
const QDateTime kStamp(QDate(2021, 5, 6), QTime(7, 8, 10), Qt::LocalTime);

class LocalCopy : public FilesDbTest {
protected:
    void SetUp() override
    {
        FilesDbTest::SetUp();
        // The registrar program is set empty before each test, so a script set by an earlier test
        // does not carry over.
        TRegSvr32::SetRegistrarProgram(QString());
        FOldRegsvr = qgetenv("VIMO_REGSVR");
        qunsetenv("VIMO_REGSVR");
        FOldRunner = qgetenv("VIMO_WINDOWS_RUNNER");
        qunsetenv("VIMO_WINDOWS_RUNNER");
    }
    void TearDown() override
    {
        TRegSvr32::SetRegistrarProgram(QString());
        // Only variables that were set before the test are put back; those that were unset stay
        // unset after the qunsetenv calls in SetUp.
        if (!FOldRegsvr.isNull())
            qputenv("VIMO_REGSVR", FOldRegsvr);
        if (!FOldRunner.isNull())
            qputenv("VIMO_WINDOWS_RUNNER", FOldRunner);
        FilesDbTest::TearDown();
    }

    QByteArray cabinet(const CabinetFiles &AFiles)
    {
        // The static counter names cabinets c1.cab, c2.cab and so on across the whole run, so no
        // two calls build into the same source folder or file.
        static int n = 0;
        const QString name = QStringLiteral("c%1.cab").arg(++n);
        // The built cabinet is read back into memory, so its bytes can be stored as a row's
        // Content.
        return readFile(makeCabinetWithGcab(path(QStringLiteral("src-") + name), AFiles, true,
                                            path(name), kStamp));
    }

    TLocalCopyingResult copy(QStringList *AShown = nullptr)
    {
        TUpdateFileEvent event;
        // Without AShown the event stays empty; the last check of the first test uses this to show
        // that the copy also runs with no callback.
        if (AShown)
            event = [AShown](const QString &text) { AShown->append(text); };
        return FDm->DownloadLocalFiles(event, FProg, FReport);
    }

    void useRegistrar(int AExitCode)
    {
        const QString script = path(QStringLiteral("regsvr"));
        // The script writes each of its arguments on its own line to regsvr.args beside itself,
        // then exits with AExitCode.
        writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/regsvr.args\"\nexit "
                              + QByteArray::number(AExitCode) + "\n");
        // Owner execute permission lets the script be started as the registrar program.
        QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TRegSvr32::SetRegistrarProgram(script);
    }

    std::shared_ptr<TFileDM> FDm = std::make_shared<TFileDM>();
    QString FProg = path(QStringLiteral("prog"));  // given without trailing delimiter
    // The report folder does not exist beforehand and is given with a trailing delimiter; the
    // first test checks that a file lands inside it.
    QString FReport = path(QStringLiteral("deep/report/"));
    QByteArray FOldRegsvr;
    QByteArray FOldRunner;
};

QString regMessage(int code)
{
    // Text expected when the registrar exits with a non-zero code, with that code put in place of
    // %1.
    return QString::fromUtf8("Det gick inte att registrera dll: Felkod (%1)\rFörsök att köra "
                             "regsvr32.exe manuellt för registrering av dll.")
        .arg(code);
}

}  // namespace

TEST_F(LocalCopy, WritesEachRowWhereItsTargetSaysAndCountsRowsNotFiles)
{
    addRow(1, QStringLiteral("Vimo.exe"), QStringLiteral("8.1"), 1, "program", QStringLiteral("Programmet"));
    addRow(2, QStringLiteral("Faktura.rpt"), QStringLiteral("8.1"), 3, "report", QStringLiteral("Rapport"));
    addRow(3, QStringLiteral("Hjalp.CAB"), QStringLiteral("8.1"), 1,
           cabinet({{QStringLiteral("a.chm"), "A"}, {QStringLiteral("b.txt"), "B"}}),
           QStringLiteral("Hjälp"));
    // A file named only .cab is not unpacked but written as it is, as the check on prog/.cab
    // shows.
    addRow(4, QStringLiteral(".cab"), QStringLiteral("8.1"), 1, "not a cabinet", QStringLiteral("Punktfil"));
    // A Target 0 row is counted and shown but writes nothing, which is why the folder listing
    // below holds no skip.cab.
    addRow(5, QStringLiteral("skip.cab"), QStringLiteral("8.1"), 0, "never looked at", QStringLiteral("Noll"));
    writeFile(path(QStringLiteral("prog/Vimo.exe")), "old program that is replaced");
    writeFile(path(QStringLiteral("prog/keep.txt")), "untouched");

    QStringList shown;
    const TLocalCopyingResult result = copy(&shown);

    EXPECT_EQ(result.ErrorString, QString());
    // Count is 5 even though the cabinet gives two files and the Target 0 row gives none, because
    // Count counts rows.
    EXPECT_EQ(result.Count, 5);
    EXPECT_EQ(result.TempReloadFile, QString());
    EXPECT_EQ(shown, (QStringList{"Programmet", "Rapport", QString::fromUtf8("Hjälp"), "Punktfil", "Noll"}));
    EXPECT_EQ(readFile(path(QStringLiteral("prog/Vimo.exe"))), "program");
    EXPECT_EQ(readFile(path(QStringLiteral("deep/report/Faktura.rpt"))), "report");
    EXPECT_EQ(readFile(path(QStringLiteral("prog/a.chm"))), "A");
    EXPECT_EQ(readFile(path(QStringLiteral("prog/b.txt"))), "B");
    EXPECT_EQ(readFile(path(QStringLiteral("prog/.cab"))), "not a cabinet");
    EXPECT_EQ(readFile(path(QStringLiteral("prog/keep.txt"))), "untouched");
    // Five files: Vimo.exe, keep.txt, a.chm, b.txt and .cab, which is listed only because
    // QDir::Hidden is passed.
    EXPECT_EQ(QDir(path(QStringLiteral("prog"))).entryList(QDir::Files | QDir::Hidden).size(), 5);
    EXPECT_EQ(copy().Count, 5) << "a run without a progress callback does the same";
}

TEST_F(LocalCopy, TheRunningAdminToolIsSkippedOnlyAtItsOwnVersion)
{
    // The running program's own version is compared with each admin tool row's version to decide
    // whether that row is skipped.
    const QString own = TVimoVerUtils::GetVersionStrForThisApp();
    struct Case {
        QString version;
        bool copied;
    } cases[] = {
        {own, false},
        {own + QStringLiteral(".0"), false},  // compared part by part
        {QStringLiteral("0.0.1"), true},
        {QStringLiteral("999.0"), true},
    };
    int nr = 0;
    for (const Case &c : cases) {
        const QString name = QStringLiteral("VimoDuxAdmin%1.exe").arg(++nr);
        // Each case uses a new name and number, so a file copied by an earlier case cannot make
        // the existence check pass.
        addRow(nr, name, c.version, 1, "admin");
        const TLocalCopyingResult result = copy();
        EXPECT_EQ(result.Count, int(c.copied)) << c.version.toStdString();
        EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("prog/") + name)), c.copied) << c.version.toStdString();
        // The rows are removed after each case, so the next copy sees only its own row.
        scalar(QStringLiteral("DELETE FROM Files"));
    }
}

TEST_F(LocalCopy, ComLibrariesAreRegisteredAndAFailedRegistrationIsCollected)
{
    addRow(1, QStringLiteral("VimoCom.dll"), QStringLiteral("8.1"), 4, "library", QStringLiteral("COM-bibliotek"));

    useRegistrar(0);
    TLocalCopyingResult result = copy();
    EXPECT_EQ(result.Count, 1);
    EXPECT_EQ(result.ErrorString, QString());
    // The registrar got /s and the full path of the written dll, one per line.
    EXPECT_EQ(readFile(path(QStringLiteral("regsvr.args"))),
              "/s\n" + path(QStringLiteral("prog/VimoCom.dll")).toUtf8() + "\n");

    useRegistrar(5);
    result = copy();
    // A failed registration is not counted, although the file itself has already been written.
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(result.ErrorString, QStringLiteral("Fel vid kopiering av COM-bibliotek:\r  ") + regMessage(5));
    EXPECT_EQ(readFile(path(QStringLiteral("prog/VimoCom.dll"))), "library") << "the file stays written";

    TRegSvr32::SetRegistrarProgram(QString());  // none on this machine: never reported as done
    result = copy();
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(result.ErrorString,
              QString::fromUtf8("Fel vid kopiering av COM-bibliotek:\r  Det gick inte att registrera dll: "
                                "regsvr32.exe gick inte att köra.\rFörsök att köra regsvr32.exe manuellt "
                                "för registrering av dll."));
}

TEST_F(LocalCopy, TheNewAdminToolIsUnpackedToAPrivateTemporaryFileOncePerRow)
{
    // Target 2 rows are cabinets that hold the admin tool. Each row is unpacked to its own
    // temporary file, and TempReloadFile names the one from the last row.
    addRow(1, QStringLiteral("duxadmin1.cab"), QStringLiteral("0.1"), 2,
           cabinet({{QStringLiteral("VimoDuxAdmin.exe"), "first"}}));
    addRow(2, QStringLiteral("duxadmin2.cab"), QStringLiteral("0.2"), 2,
           cabinet({{QStringLiteral("VimoDuxAdmin.exe"), "second"}}));

    const TLocalCopyingResult result = copy();
    EXPECT_EQ(result.ErrorString, QString());
    EXPECT_EQ(result.Count, 2);
    EXPECT_EQ(readFile(result.TempReloadFile), "second");
    const QFileInfo reload(result.TempReloadFile);
    EXPECT_EQ(reload.path(), vimo::privateTempFolder());
    EXPECT_TRUE(reload.fileName().startsWith(QStringLiteral("tmp")));
    const QStringList left = QDir(vimo::privateTempFolder()).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 2) << "both unpacked files, no cabinet copies: " << left.join(' ').toStdString();
}

TEST_F(LocalCopy, AFailingRowIsCollectedAndTheWalkGoesOn)
{
    // Twenty thousand bytes of varied content; the cabinet built from it is cut to its first 300
    // bytes, so it cannot be unpacked.
    QByteArray noise;
    for (int i = 0; i < 20000; ++i)
        noise.append(char((i * 7919 + i / 13) % 251));
    const QByteArray damaged = cabinet({{QStringLiteral("x.dll"), noise}}).left(300);
    // Each case pairs a failing row with a part its error text must contain. An empty part only
    // checks the heading.
    struct Case {
        const char *fileName;
        int target;
        QByteArray content;
        const char *errorPart;
    } cases[] = {
        {"plain.exe", 2, "x", "filen skall alltid packas upp"},
        {"broken.cab", 1, damaged, ""},
        {"broken.cab", 2, damaged, ""},
        {"../outside.dll", 1, "x", "utanför"},
        {"/tmp/absolute.dll", 3, "x", "utanför"},
        {"odd.dll", 9, "x", "9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName);
        // The table is emptied first, so each case holds only its failing row and the good row.
        scalar(QStringLiteral("DELETE FROM Files"));
        addRow(1, QString::fromLatin1(c.fileName), QStringLiteral("1"), c.target, c.content, QStringLiteral("Trasig"));
        addRow(2, QStringLiteral("good.txt"), QStringLiteral("1"), 1, "good", QStringLiteral("Bra"));

        const TLocalCopyingResult result = copy();
        // Only the good row is counted, and it is still written after the failing row.
        EXPECT_EQ(result.Count, 1);
        EXPECT_TRUE(result.ErrorString.startsWith(QStringLiteral("Fel vid kopiering av Trasig:\r  ")))
            << result.ErrorString.toStdString();
        EXPECT_TRUE(result.ErrorString.contains(QString::fromUtf8(c.errorPart))) << result.ErrorString.toStdString();
        EXPECT_EQ(result.TempReloadFile, QString()) << "a failed unpack names no program to restart with";
        EXPECT_EQ(readFile(path(QStringLiteral("prog/good.txt"))), "good");
    }
    // Neither the relative path leading out of the folder nor the absolute path was written.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("outside.dll"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/absolute.dll")));
    EXPECT_EQ(QDir(vimo::privateTempFolder()).entryList(QDir::Files), QStringList())
        << "no temporary cabinets or reload files are left behind";
}

TEST_F(LocalCopy, ErrorsOfSeveralRowsAreSeparatedByTwoCarriageReturns)
{
    addRow(1, QStringLiteral("a.exe"), QStringLiteral("1"), 2, "x", QStringLiteral("A"));
    addRow(2, QStringLiteral("b.exe"), QStringLiteral("1"), 2, "x", QStringLiteral("B"));
    // The message expected for a Target 2 row whose content is not a cabinet, the same case as
    // plain.exe in the previous test.
    const QString internal = QString::fromUtf8("Internt fel i klassen filen skall alltid packas upp:\rFelaktigt anrop");
    const TLocalCopyingResult result = copy();
    // Each error is its heading, then \r and two spaces, then the message; the errors of several
    // rows are joined by \r\r.
    EXPECT_EQ(result.ErrorString, QStringLiteral("Fel vid kopiering av A:\r  ") + internal
                                      + QStringLiteral("\r\rFel vid kopiering av B:\r  ") + internal);
    try {
        // With errors collected, this raises EVimoInfo, and the checks below expect ErrorString as
        // its message.
        result.RaiseErrorStringIfExists();
        FAIL() << "collected errors must be raised";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Instr(), QStringLiteral("Alla paket kunde inte kopieras"));
        EXPECT_EQ(e.Message(), result.ErrorString);
    }
}

TEST_F(LocalCopy, AnUnreachableFilesDatabaseStopsBeforeAnyRow)
{
    // Removing the connection definition makes the first access to the files database fail with
    // EFileDatamoduleError.
    vimo::ConnectionDefManager::instance().remove(QStringLiteral("FILESDBSETTINGS"));
    try {
        copy();
        FAIL() << "expected EFileDatamoduleError";
    } catch (const EFileDatamoduleError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("Parametervärden saknas"));
    }
}
