/*
 * Checks TFileInfoList, which turns the server's INI-style file list into TFileInfo items and
 * validates them. Setup reads the count from the [files] section and the keys of each numbered
 * [fileN] section, deriving defaults and marks such as the admin program and the master version.
 * CheckCorrectList is a separate step that rejects the first faulty item, or a list with no files,
 * with an EVimoInfo. Callers then mark each item's DownloadResult, which SentCount and the item
 * helpers read; a second Setup appends to the items already held.
 */
#include "update/FileInfoList.h"

#include "foundation/VimoBaseExceptions.h"

#include <gtest/gtest.h>

namespace {

// A valid list of three files; the second is the master version and the administration tool.
const char *const kList =
    "[files]\r\ncount=3\r\n"
    "[file1]\r\nnr=11\r\ndescription=Dux program\r\nfilename=Dux.cab\r\nversion=8.1.2\r\n"
    "ismaster=0\r\ntarget=2\r\n"
    "[file2]\r\nnr=12\r\ndescription=Verktyg\r\nfilename=sub\\DuxAdmin.cab\r\nversion=8.1.3\r\n"
    "ismaster=1\r\n"
    "[file3]\r\nnr=13\r\ndescription=Skript\r\nfilename=Script.cab\r\nversion=8.1.3\r\n"
    "ismaster=1\r\ntarget=4\r\n";

// Setup only parses, so each test calls CheckCorrectList itself where validation matters.
std::unique_ptr<TFileInfoList> parsed(const QString &text)
{
    auto list = std::make_unique<TFileInfoList>();
    list->Setup(text);
    return list;
}

// One-item list with LF line ends; the body supplies the keys of [file1].
QString oneItem(const QString &body)
{
    return QStringLiteral("[files]\ncount=1\n[file1]\n") + body;
}

}  // namespace

TEST(FileInfoList, ParsesItemsInListOrderWithTheirDerivedValues)
{
    // An item without target gets 1. A filename containing DuxAdmin, even in a subfolder, marks
    // the admin program. The second item is the master although the third is marked too, and
    // indexes 3 and -1 throw.
    const auto list = parsed(QString::fromLatin1(kList));
    ASSERT_EQ(list->GetCount(), 3);
    const TFileInfo *first = list->GetItemByIndex(0);
    EXPECT_EQ(first->FileNumber, 11);
    EXPECT_EQ(first->Description, QStringLiteral("Dux program"));
    EXPECT_EQ(first->FileName, QStringLiteral("Dux.cab"));
    EXPECT_EQ(first->Version, QStringLiteral("8.1.2"));
    EXPECT_FALSE(first->IsMasterVersion);
    EXPECT_FALSE(first->IsAdminProgram);
    EXPECT_EQ(first->Target, 2);
    EXPECT_FALSE(first->IsSelected);
    EXPECT_EQ(first->DownloadResult, TDownloadResult::NotSelected);

    const TFileInfo *second = list->GetItemByIndex(1);
    EXPECT_TRUE(second->IsAdminProgram);
    EXPECT_EQ(second->Target, 1);
    EXPECT_EQ(list->GetMasterVersionItem(), second) << "the first marked item is the master";
    EXPECT_TRUE(list->LocateFileNumber(13));
    EXPECT_FALSE(list->LocateFileNumber(14));
    EXPECT_NO_THROW(list->CheckCorrectList());
    EXPECT_THROW(list->GetItemByIndex(3), vimo::Exception);
    EXPECT_THROW(list->GetItemByIndex(-1), vimo::Exception);
}

TEST(FileInfoList, ReadsTheTextLikeAWindowsIniFile)
{
    // CR, LF and CR LF line ends are mixed. Keys before any section are ignored, section and key
    // names match without regard to case or surrounding blanks, ";" starts a comment, the first of
    // two equal keys wins, a repeated section continues the earlier one, and a value is split at
    // the first "=". [other] adds no item because count stays 1.
    const QString text = QStringLiteral(
        "nr=99\r"                      // before any section: ignored
        "[ FILES ]\r"                  // blanks and case of section names
        "COUNT = 1\r"
        "; nr=77\n"                    // comment
        "[File1]\n"
        "  NR = 5  \n"
        "nr=6\n"                       // a second key: the first counts
        "Description =  Blank runt  \r\n"
        "unknown=whatever\r\n"
        "[other]\nfilename=wrong\n"
        "[file1]\n"                    // continues the earlier section
        "filename=a=b.cab\n"           // the first "=" splits
        "version=1\n");
    const auto list = parsed(text);
    ASSERT_EQ(list->GetCount(), 1);
    const TFileInfo *item = list->GetItemByIndex(0);
    EXPECT_EQ(item->FileNumber, 5);
    EXPECT_EQ(item->Description, QStringLiteral("Blank runt"));
    EXPECT_EQ(item->FileName, QStringLiteral("a=b.cab"));
    EXPECT_EQ(item->Version, QStringLiteral("1"));
}

TEST(FileInfoList, ValuesBecomeDefaultsOrMarksByTheirExactText)
{
    // Numbers that do not parse become 0, and a missing, empty or unparsable target becomes 1.
    // ismaster marks only when it is exactly "1", so "true", "01" and "yes" do not. DuxAdmin is
    // found in any case, with a suffix or after a folder.
    const struct {
        const char *body;
        int nr;
        int target;
        bool master;
        bool admin;
    } cases[] = {
        {"nr=7\ntarget=3\nismaster=1\nfilename=x.cab", 7, 3, true, false},
        {"nr=abc\ntarget=x\nismaster=true\nfilename=DUXADMIN.cab", 0, 1, false, true},
        {"ismaster=01\nfilename=verk\\dUxAdMiN8.cab", 0, 1, false, true},
        {"ismaster=yes\ntarget=", 0, 1, false, false},
        {"", 0, 1, false, false},
    };
    for (const auto &c : cases) {
        const auto list = parsed(oneItem(QString::fromUtf8(c.body)));
        ASSERT_EQ(list->GetCount(), 1) << c.body;
        const TFileInfo *item = list->GetItemByIndex(0);
        EXPECT_EQ(item->FileNumber, c.nr) << c.body;
        EXPECT_EQ(item->Target, c.target) << c.body;
        EXPECT_EQ(item->IsMasterVersion, c.master) << c.body;
        EXPECT_EQ(item->IsAdminProgram, c.admin) << c.body;
    }
}

TEST(FileInfoList, CheckCorrectListRefusesTheFirstFault)
{
    const QString good = QStringLiteral(
        "[file1]\nnr=1\ndescription=A\nfilename=a.cab\nversion=1\nismaster=1\n");
    // Positions are zero-based: with count=2 and one section, position 1 has no number. nr=-4
    // passes the number check, so the missing description is the first fault there. Names that
    // climb out with ".." or start at the root are refused. An empty text, an HTML page and
    // count=0 all hold no files; with count=0 the extra [file1] is ignored.
    const struct {
        QString text;
        const char *instr;
        const char *message;
    } cases[] = {
        {QStringLiteral("[files]\ncount=2\n") + good, "Fel i fillista, position 1",
         "Nr ej korrekt angivet"},
        {oneItem(QStringLiteral("nr=-4\nfilename=a\nversion=1")), "Fel i fillista, position 0",
         "Beskrivning saknas"},
        {oneItem(QStringLiteral("nr=1\ndescription=A\nversion=1")), "Fel i fillista, position 0",
         "Filnamn saknas"},
        {oneItem(QStringLiteral("nr=1\ndescription=A\nfilename=a")), "Fel i fillista, position 0",
         "Versionsuppgift saknas"},
        {oneItem(QStringLiteral("nr=1\ndescription=A\nfilename=..\\..\\evil.exe\nversion=1")),
         "Fel i fillista, position 0", "Filnamnet \"..\\..\\evil.exe\" är inte tillåtet"},
        {oneItem(QStringLiteral("nr=1\ndescription=A\nfilename=/etc/passwd\nversion=1")),
         "Fel i fillista, position 0", "Filnamnet \"/etc/passwd\" är inte tillåtet"},
        // Lists that would empty the files table.
        {QString(), "Fel i fillista", "Fillistan från servern innehåller inga filer"},
        {QStringLiteral("<html><body>Service unavailable</body></html>"), "Fel i fillista",
         "Fillistan från servern innehåller inga filer"},
        {QStringLiteral("[files]\ncount=0\n") + good, "Fel i fillista",
         "Fillistan från servern innehåller inga filer"},
    };
    for (const auto &c : cases) {
        const auto list = parsed(c.text);
        try {
            list->CheckCorrectList();
            ADD_FAILURE() << "accepted: " << c.text.toStdString();
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Instr(), QString::fromUtf8(c.instr)) << c.text.toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message)) << c.text.toStdString();
        }
    }
}

TEST(FileInfoList, SentCountCountsAttemptedItemsAndSetupAppends)
{
    // SentCount counts items that were tried, whether they succeeded or failed, so it is 2 here.
    // SentSuccess holds only for a success, and an unselected item is not to be sent. Running
    // Setup again appends the three items, giving 6.
    const auto list = parsed(QString::fromLatin1(kList));
    list->GetItemByIndex(0)->DownloadResult = TDownloadResult::SelectedSuccess;
    list->GetItemByIndex(2)->DownloadResult = TDownloadResult::SelectedButFailed;
    EXPECT_EQ(list->SentCount(), 2);
    EXPECT_TRUE(list->GetItemByIndex(0)->SentSuccess());
    EXPECT_FALSE(list->GetItemByIndex(2)->SentSuccess());
    EXPECT_FALSE(list->GetItemByIndex(1)->ShouldTryToSend());

    list->Setup(QString::fromLatin1(kList));
    EXPECT_EQ(list->GetCount(), 6);
}

TEST(FileInfoList, AListWithoutMasterVersionPasses)
{
    // A list without a master passes validation and GetMasterVersionItem returns null, so callers
    // must check for it.
    const auto list = parsed(oneItem(QStringLiteral("nr=1\ndescription=A\nfilename=a\nversion=1\nismaster=0")));
    EXPECT_NO_THROW(list->CheckCorrectList());
    EXPECT_EQ(list->GetMasterVersionItem(), nullptr);
}

TEST(FileInfoList, HugeCountBuildsNoMoreItemsThanTheTextHolds)
{
    // A huge count does not create that many items: at most three exist. The check still fails
    // with the number fault at the first position that has no real section: 0 with no sections, 1
    // when only [file1] is present.
    const struct {
        const char *text;
        int position;  // where the check fails
    } cases[] = {
        {"[files]\r\ncount=2147483647\r\n", 0},
        {"[files]\ncount=2000000000\n[file1]\nnr=1\ndescription=A\nfilename=a\nversion=1\n", 1},
    };
    for (const auto &c : cases) {
        const auto list = parsed(QString::fromLatin1(c.text));
        EXPECT_LE(list->GetCount(), 3) << c.text;
        try {
            list->CheckCorrectList();
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EVimoInfo &e) {
            EXPECT_EQ(e.Instr(), QStringLiteral("Fel i fillista, position %1").arg(c.position)) << c.text;
            EXPECT_EQ(e.Message(), QStringLiteral("Nr ej korrekt angivet")) << c.text;
        }
    }
}
