/*
 * Tests the CS logging facade: turning logging on only once a viewer is installed, the five
 * predefined loggers, how each send picks its message type, how values and method names are
 * formatted, text masking and the checks made on file-log settings. The fixture installs a viewer
 * that copies every entry into a vector under a mutex, then enables logging. Tear-down turns
 * logging off before clearing the viewer, so each test starts with neither. The tests without the
 * fixture run with no viewer, or install and remove their own.
 */
#include "foundation/VimoCsLogging.h"

#include "foundation/VimoBaseExceptions.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QVector>

namespace {

// Installs a viewer that records every entry, and removes it (logging off) afterwards.
class CsLoggingTest : public ::testing::Test {
protected:
    // The viewer is installed before logging is enabled, because the CsLoggingOff test shows that
    // enabling with no viewer leaves logging off.
    void SetUp() override
    {
        TVimoCsLogging::InstallViewer([this](const TVimoCsLogEntry &e) {
            // The lock makes sure that two callbacks never append to entries at the same time.
            QMutexLocker locker(&lock);
            entries << e;
        });
        TVimoCsLogging::EnableLogging(true);
    }
    void TearDown() override
    {
        // Logging is switched off before the viewer is removed, which restores the state the
        // no-viewer tests expect.
        TVimoCsLogging::EnableLogging(false);
        TVimoCsLogging::InstallViewer({});
    }
    QMutex lock;
    QVector<TVimoCsLogEntry> entries;
};

TEST(CsLoggingOff, WithoutViewerLoggingStaysOffAndNothingIsWritten)
{
    // With no viewer installed, the request to enable is refused and IsEnabled stays false.
    TVimoCsLogging::EnableLogging(true);
    EXPECT_FALSE(TVimoCsLogging::IsEnabled());
    int seen = 0;
    TVimoCsLogging::InstallViewer([&](const TVimoCsLogEntry &) { ++seen; });
    // Installing a viewer does not turn logging on by itself. With logging off, none of the three
    // calls below reaches the viewer.
    TVimoCsLogging::EnableLogging(false);  // what start-up does
    CsInfo->Send(QStringLiteral("Sent"), QStringLiteral("text"));
    CsMethod->EnterMethod(QStringLiteral("TKlass"), QStringLiteral("Metod"));
    TVimoCsLogging::InsertSeparator(true);
    EXPECT_EQ(seen, 0);
    TVimoCsLogging::InstallViewer({});
}

TEST(CsLoggers, FiveCategoriesWithTheirColoursAndTypes)
{
    struct Row {
        TVimoCsLogger *logger;
        const char *category;
        QColor colour;
        int type;
        bool session;
    } rows[] = {
        {CsDebug, "Debug", QColor(208, 208, 255), 0, true},
        {CsError, "Error", QColor(255, 208, 208), 2, true},
        {CsInfo, "Information", QColor(208, 255, 208), 0, true},
        {CsMethod, "Method", QColor(255, 255, 255), 0, false},
        {CsWarning, "Warning", QColor(255, 255, 208), 1, true},
    };
    for (const Row &r : rows) {
        ASSERT_NE(r.logger, nullptr) << r.category;
        EXPECT_EQ(r.logger->Category(), QString::fromLatin1(r.category));
        EXPECT_EQ(r.logger->CategoryColor(), r.colour) << r.category;
        EXPECT_EQ(r.logger->LogMsgType(), r.type) << r.category;
        EXPECT_EQ(r.logger->LogSessionUserName(), r.session) << r.category;
    }
}

// A logger's own type gives Warning for 1 and Error for 2. The Info and Debug loggers have type 0
// and file as Information. An explicit type overrides the logger's type: 0 on CsError gives
// Information and 2 on CsInfo gives Error. SendCdsData always files as Object.
TEST_F(CsLoggingTest, MessageTypeRule)
{
    ASSERT_TRUE(TVimoCsLogging::IsEnabled());
    CsWarning->Send(QStringLiteral("w"), QStringLiteral("v"));
    CsError->Send(QStringLiteral("e"));
    CsInfo->Send(QStringLiteral("i"), QStringLiteral("v"));
    CsDebug->Send(QStringLiteral("d"), qint32(5));
    CsError->Send(0, QStringLiteral("typed0"), QStringLiteral("v"));
    CsInfo->Send(2, QStringLiteral("typed2"));
    CsError->SendCdsData(QStringLiteral("cds"), QStringLiteral("rows"));
    ASSERT_EQ(entries.size(), 7);
    const int expected[] = {CsMsgWarning, CsMsgError, CsMsgInfo, CsMsgInfo,
                            CsMsgInfo,    CsMsgError, CsMsgObject};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(entries[i].MsgType, expected[i]) << entries[i].Msg.toStdString();
    EXPECT_EQ(entries[0].Category, QStringLiteral("Warning"));
}

// Type 2 with the session flag clear still files as Information, and so does type -1 with the flag
// set. Error needs both the flag and a positive type.
TEST_F(CsLoggingTest, FlagClearOrNonPositiveTypeFilesAsInformation)
{
    TVimoCsLogger logger(QStringLiteral("X"), Qt::white, 2, false);
    logger.Send(QStringLiteral("flag clear"));
    logger.SetLogSessionUserName(true);
    logger.SetLogMsgType(-1);
    logger.Send(QStringLiteral("negative"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].MsgType, CsMsgInfo);
    EXPECT_EQ(entries[1].MsgType, CsMsgInfo);
}

// EnterMethod joins class and method with a dot, and an empty class leaves only the method. A
// Boolean is shown as "True" and 255 with the hex flag as "$FF". "%d"/"%s" take their values from
// the variant vector, and a string list is joined with CRLF.
TEST_F(CsLoggingTest, ValuesAndMethodNames)
{
    CsMethod->EnterMethod(QStringLiteral("TVimoPkgMgrSend"), QStringLiteral("MessageSend()"));
    CsMethod->ExitMethod(QString(), QStringLiteral("Alone"));
    CsDebug->Send(QStringLiteral("b"), true);
    CsDebug->Send(QStringLiteral("text"));  // a literal must not turn into a Boolean
    CsDebug->Send(QStringLiteral("s"), "literal");
    CsDebug->Send(QStringLiteral("hex"), quint32(255), true);
    CsDebug->Send(QStringLiteral("Antal %d av %s"), QVector<QVariant>{3, QStringLiteral("fem")});
    CsDebug->Send(QStringLiteral("lines"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_EQ(entries.size(), 8);
    EXPECT_EQ(entries[0].Kind, TVimoCsEntryKind::EnterMethod);
    EXPECT_EQ(entries[0].Msg, QStringLiteral("TVimoPkgMgrSend.MessageSend()"));
    EXPECT_EQ(entries[1].Kind, TVimoCsEntryKind::ExitMethod);
    EXPECT_EQ(entries[1].Msg, QStringLiteral("Alone"));
    EXPECT_EQ(entries[2].Value, QStringLiteral("True"));
    EXPECT_EQ(entries[3].Value, QString());
    EXPECT_EQ(entries[4].Value, QStringLiteral("literal"));
    EXPECT_EQ(entries[5].Value, QStringLiteral("$FF"));
    EXPECT_EQ(entries[6].Msg, QStringLiteral("Antal 3 av fem"));
    EXPECT_EQ(entries[7].Value, QStringLiteral("a\r\nb"));
}

TEST(CsLogging, HideInformation)
{
    // The text is masked inside single quotes: five characters give five asterisks here, and empty
    // input gives just the quotes.
    EXPECT_EQ(TVimoCsLogging::HideInformation(QStringLiteral("hemli")), QStringLiteral("'*****'"));
    EXPECT_EQ(TVimoCsLogging::HideInformation(QString()), QStringLiteral("''"));
}

TEST(CsLogging, InitializeFileLogChecksInOrder)
{
    struct Row {
        const char *name, *path;
        int parts, size;
        const char *message;  // nullptr: accepted
    } rows[] = {
        {"   ", "", -1, -1, "Filnamn saknas"},
        {"log.txt", " ", -1, -1, "Sökväg för filen saknas"},
        {"log.txt", "/tmp", -1, -1, "Felaktigt värde för antal delar"},
        {"log.txt", "/tmp", 0, -1, "Felaktigt värde för max storlek"},
        {" log.txt", "/tmp", 0, 0, nullptr},
    };
    for (const Row &r : rows) {
        const QString name = QString::fromUtf8(r.name), path = QString::fromUtf8(r.path);
        if (!r.message) {
            TVimoCsLogging::InitializeFileLog(name, path, r.parts, r.size);
            // Zero parts and zero size are accepted, and the name is stored untrimmed, with its
            // leading space kept.
            EXPECT_EQ(TVimoCsLogging::FileLogSettings().FileName, QStringLiteral(" log.txt"));
            continue;
        }
        try {
            TVimoCsLogging::InitializeFileLog(name, path, r.parts, r.size);
            ADD_FAILURE() << "accepted " << r.message;
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(r.message));
            EXPECT_EQ(e.Instr(), QStringLiteral("Fel i inställningar för loggning"));
        }
    }
}

}  // namespace
