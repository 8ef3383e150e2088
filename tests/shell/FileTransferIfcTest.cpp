/*
 * Checks the texts that files-transfer errors and results give, without any dialog or container.
 * Wrapped files-database errors are turned into a message whose content starts with a Swedish
 * heading chosen by the inner error, and whose explanation holds the inner error's whole text. The
 * remaining cases cover the missing-file error, the raising rule of the local copying result, and
 * how a file's download result maps to sent and should-try flags.
 */
#include "shellifc/FileTransferIfc.h"

#include "tests/support/FakeMsSqlSession.h"

#include <gtest/gtest.h>

using namespace vimo;

namespace {

// Outer text of every wrapped error. When the inner error has no heading of its own, this text
// becomes the content's first line.
const QString SOuter = QStringLiteral("Kunde inte öppna fildatabasen");

// A files-database error whose inner error is the given one, as the files module raises it
// while handling the database error.
template <typename E>
EFileDatamoduleError WrappedError(const E &AInner)
{
    // Throwing and catching captures AInner as a std::exception_ptr. Only types derived from
    // std::exception are caught here.
    try {
        throw AInner;
    } catch (const std::exception &) {
        return EFileDatamoduleError(SOuter, std::current_exception());
    }
}

TEST(FileTransferIfc, FileDatamoduleErrorMessageTexts)
{
    const OdbcError login = FakeMsSqlSession::loginFailed(QStringLiteral("VimoQelAdmin"));
    const OdbcError inaccessible =
        FakeMsSqlSession::databaseInaccessible(QStringLiteral("VimoDUXFiles"), QStringLiteral("VimoQelAdmin"));
    const OdbcError gone = FakeMsSqlSession::serverGoneError();
    const OdbcError other = FakeMsSqlSession::sqlError(208, QStringLiteral("Invalid object name 'Files'."));
    struct Case {
        const char *what;
        EFileDatamoduleError error;
        QString content;
        QString expl;
    };
    // Content is a heading, then "\r", then the server's message. For example, the other server
    // error gives SOuter + "\r" + "Invalid object name 'Files'.". In each case the explanation is
    // the inner error's full Message().
    const Case cases[] = {
        {"refused login", WrappedError(login),
         QStringLiteral("Kan inte logga in i databasen\rLogin failed for user 'VimoQelAdmin'."), login.Message()},
        {"database refused", WrappedError(inaccessible),
         QStringLiteral("Databasen inte tillgänglig\rCannot open database \"VimoDUXFiles\" requested by the login. "
                        "The login failed."),
         inaccessible.Message()},
        {"server gone", WrappedError(gone), QStringLiteral("Kan inte logga in i databasen\rTCP Provider: Error code 0x2746"),
         gone.Message()},
        {"other server error", WrappedError(other), SOuter + QStringLiteral("\rInvalid object name 'Files'."), other.Message()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TFileDatamoduleErrorMessage message(c.error);
        EXPECT_EQ(message.ErrorInstr(), QStringLiteral("Problem i fildatabasen"));
        EXPECT_EQ(message.ErrorContent(), c.content);
        EXPECT_EQ(message.ErrorExpl(), c.expl);
        // The message must point at the very error object it was built from, not at a copy.
        EXPECT_EQ(message.Exception(), &c.error);
        EXPECT_TRUE(message.InnerException());
    }
}

TEST(FileTransferIfc, FileDatamoduleErrorWithoutOrWithAPlainInnerError)
{
    // Without an inner error, the content is the error's own text and there is no explanation.
    // With a plain Exception inside, the content is the inner text alone.
    const EFileDatamoduleError own(QStringLiteral("Parametervärden saknas"));
    const TFileDatamoduleErrorMessage ownMessage(own);
    EXPECT_EQ(ownMessage.ErrorContent(), QStringLiteral("Parametervärden saknas"));
    EXPECT_TRUE(ownMessage.ErrorExpl().isEmpty());
    EXPECT_FALSE(ownMessage.InnerException());

    const EFileDatamoduleError wrapped = WrappedError(Exception(QStringLiteral("Filen är låst")));
    const TFileDatamoduleErrorMessage wrappedMessage(wrapped);
    EXPECT_EQ(wrappedMessage.ErrorContent(), QStringLiteral("Filen är låst"));
    EXPECT_TRUE(wrappedMessage.ErrorExpl().isEmpty());
}

TEST(FileTransferIfc, MissingFileErrorTexts)
{
    try {
        // The internal number given to RaiseError appears in the message. The error reports
        // IsErr() false.
        EDownloadFileMissing::RaiseError(12);
        FAIL() << "nothing raised";
    } catch (const EDownloadFileMissing &e) {
        EXPECT_EQ(e.Title(), QStringLiteral("Fel"));
        EXPECT_EQ(e.Instr(), QStringLiteral("Fil saknas"));
        EXPECT_EQ(e.Message(), QStringLiteral("Fil med internt nummer 12 finns inte på servern."));
        EXPECT_TRUE(e.Expl().isEmpty());
        EXPECT_FALSE(e.IsErr());
    }
}

TEST(FileTransferIfc, LocalCopyingResultRaisesOnlyCollectedErrors)
{
    // A count and a reload file alone raise nothing. Only a non-empty ErrorString raises
    // EVimoInfo, with that string as its message, and Zero clears all three fields.
    TLocalCopyingResult result;
    result.Count = 4;
    result.TempReloadFile = QStringLiteral("/tmp/VimoDuxVerktyg.exe");
    EXPECT_NO_THROW(result.RaiseErrorStringIfExists());

    result.ErrorString = QStringLiteral("Fel vid kopiering av a.dll:\r  låst");
    try {
        result.RaiseErrorStringIfExists();
        FAIL() << "nothing raised";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Title(), QStringLiteral("Information"));
        EXPECT_EQ(e.Instr(), QStringLiteral("Alla paket kunde inte kopieras"));
        EXPECT_EQ(e.Message(), result.ErrorString);
    }

    result.Zero();
    EXPECT_EQ(result.Count, 0);
    EXPECT_TRUE(result.ErrorString.isEmpty());
    EXPECT_TRUE(result.TempReloadFile.isEmpty());
}

TEST(FileTransferIfc, DownloadOutcomeOfAFile)
{
    struct Case {
        TDownloadResult result;
        bool sentSuccess;
        bool shouldTryToSend;
    };
    // Only SelectedSuccess counts as sent. Both selected results, failed or not, should be tried.
    const Case cases[] = {
        {TDownloadResult::NotSelected, false, false},
        {TDownloadResult::SelectedButFailed, false, true},
        {TDownloadResult::SelectedSuccess, true, true},
    };
    for (const Case &c : cases) {
        TFileInfo info;
        info.DownloadResult = c.result;
        EXPECT_EQ(info.SentSuccess(), c.sentSuccess) << int(c.result);
        EXPECT_EQ(info.ShouldTryToSend(), c.shouldTryToSend) << int(c.result);
    }
}

}  // namespace
