/*
 * Checks TVerktygData against fakes: one scripted SQL session that also backs the labs table, fake
 * settings, a lab controller over both, and a scripted dialog presenter installed while the
 * fixture lives. Customer numbers come from one CompanyNr query per lab database. The tests serve
 * those queries per database and read back the merged list, the error when there are none, the
 * bracket escaping, typed numbers and the login toggle.
 */
#include "shell/VerktygData.h"

#include "database/LabController.h"
#include "foundation/VimoBaseExceptions.h"
#include "platform/ui/DialogPresenter.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlExDm.h"

#include <gtest/gtest.h>

namespace {

class VerktygDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm->SetDatabaseName(QStringLiteral("VimoDUXLabs"));
        controller->InitLabController();
    }

    void serveCompanyNrs(const QString &db, const QVector<QVariantList> &rows)
    {
        // Each row set is tied to the exact SQL for one database, so every lab gets its own
        // answer.
        dm->session().allow(TVerktygData::CompanyNrSql(db)).returnsRows({QStringLiteral("CompanyNr")}, rows);
    }

    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    // Members are built in declaration order, so dm exists before labs and controller use it, and
    // controller exists before data takes it.
    vimo::FakeLabsTable labs{dm->session()};
    std::shared_ptr<TdmLabController> controller =
        std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), true);
    TVerktygData data{dm, settings, controller};
    std::shared_ptr<vimo::ScriptedDialogPresenter> dialogs = std::make_shared<vimo::ScriptedDialogPresenter>();
    vimo::ScopedDialogPresenter scope{dialogs};
};

TEST_F(VerktygDataTest, CustomerNumbersInLabOrderWithDuplicates)
{
    labs.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
    labs.addLab(QStringLiteral("Syd"), QStringLiteral("DuxSyd"));
    serveCompanyNrs(QStringLiteral("DuxNorr"), {{1042}, {7}});
    serveCompanyNrs(QStringLiteral("DuxSyd"), {{1042}});
    // Duplicates are kept and lab order is followed: Norr's 1042 and 7 come first, then Syd's
    // 1042.
    EXPECT_EQ(data.GetLabNrs(), (TIntegerList{1042, 7, 1042}));
}

TEST_F(VerktygDataTest, NoCustomerNumbersIsAnInformationError)
{
    // No lab is added here, so GetLabNrs must throw EVimoInfo; reaching FAIL means it returned
    // instead.
    try {
        data.GetLabNrs();
        FAIL() << "no error";
    } catch (const EVimoInfo &e) {
        EXPECT_EQ(e.Instr(), QStringLiteral("Fel i kontroll"));
        EXPECT_EQ(e.Message(), QStringLiteral("Hittar inga kundnummer att kontrollera mot."));
    }
}

TEST_F(VerktygDataTest, DatabaseNameCannotLeaveItsBrackets)
{
    // The ] in the name is doubled to ]], so the injected text stays inside one bracketed
    // identifier.
    EXPECT_EQ(TVerktygData::CompanyNrSql(QStringLiteral("Dux]; DROP TABLE Labs; --")),
              QStringLiteral("SELECT CompanyNr FROM [Dux]]; DROP TABLE Labs; --].dbo.LabGeneral WHERE CompanyNr IS NOT NULL"));
}

TEST_F(VerktygDataTest, ManualNumber)
{
    dialogs->answerInput(vimo::TaskDialogResult::Ok, QStringLiteral("1042"));
    EXPECT_EQ(data.GetManualLabNrs(), (TIntegerList{1042}));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Kundnummer"));
    EXPECT_EQ(dialogs->last().instruction, QStringLiteral("Ange kundnummer"));
    dialogs->answerInput(vimo::TaskDialogResult::Ok, QStringLiteral("abc"));
    // Text that is not a number gives -1 rather than an error, while Cancel aborts with EAbort.
    EXPECT_EQ(data.GetManualLabNrs(), (TIntegerList{-1}));
    dialogs->answerInput(vimo::TaskDialogResult::Cancel, QString());
    EXPECT_THROW(data.GetManualLabNrs(), vimo::EAbort);
}

TEST_F(VerktygDataTest, ChangeLoginDefaultAsksThenToggles)
{
    settings->values[QStringLiteral("OSAuthent")] = QStringLiteral("yes");
    dialogs->answer(vimo::TaskDialogResult::No);
    data.ChangeLoginDefault();
    EXPECT_EQ(settings->GetOsAuthent(), QStringLiteral("yes"));
    EXPECT_EQ(dialogs->last().content,
              QStringLiteral("Just nu är din dator inställ för inloggning med windowsinloggning. Svarar du ja, ändrar "
                             "du till inloggning med användarnamn/lösenord\rInställningen gäller för VIMO - inte för Verktyg!"));
    EXPECT_EQ(dialogs->last().defaultButton, vimo::TaskDialogResult::No);
    // Each Yes flips the setting and writes it in capitals: yes becomes NO, then YES.
    dialogs->answer(vimo::TaskDialogResult::Yes);
    data.ChangeLoginDefault();
    EXPECT_EQ(settings->GetOsAuthent(), QStringLiteral("NO"));
    dialogs->answer(vimo::TaskDialogResult::Yes);
    data.ChangeLoginDefault();
    EXPECT_EQ(settings->GetOsAuthent(), QStringLiteral("YES"));
}

}  // namespace
