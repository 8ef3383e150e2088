/*
 * Tests the lab controller, which reads a list of labs from a Labs table through a data module,
 * adds, renames and removes labs on the server, and hands out named per-lab connection definitions
 * for user and admin logins. The fixture builds it on fake settings and a fake data module whose
 * session carries a fake Labs table, and it clears the definition manager around every test. The
 * tests expect the list to count as initialised only while the main connection stays on the
 * database it was read from. They also expect the controller to stop listening to the module's
 * connect and disconnect events once it is freed.
 */
#include "database/LabController.h"
#include "foundation/VimoBaseExceptions.h"
#include "platform/odbc/ConnectionDefs.h"
#include "tests/support/FakeLabsTable.h"
#include "tests/support/FakeMsSqlExDm.h"

#include <gtest/gtest.h>

using vimo::ConnectionDefManager;

namespace {

// Only vimo::Exception is caught and turned into its message. Any other exception type passes
// through to the test, and a fixed marker comes back when nothing is thrown.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const vimo::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

class LabControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ConnectionDefManager::instance().clear(); }
    void TearDown() override { ConnectionDefManager::instance().clear(); }

    // With keepConnection false, the tests expect the module's connection to be closed after
    // initialisation and after every change.
    std::shared_ptr<TdmLabController> makeController(bool keepConnection = true)
    {
        return std::make_shared<TdmLabController>(settings, dm, std::make_shared<TLabInfoFactory>(), keepConnection);
    }

    // Two labs on the server, the main connection on the common database, the list open.
    std::shared_ptr<TdmLabController> openController(bool keepConnection = true)
    {
        labs.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
        labs.addLab(QStringLiteral("Syd"), QStringLiteral("DuxSyd"));
        auto controller = makeController(keepConnection);
        controller->InitLabController();
        return controller;
    }

    // Produces one "number|name|database" entry per lab, in the order IterateLabs visits them.
    QStringList iterated(ILabController &controller)
    {
        QStringList seen;
        controller.IterateLabs([&](const ILabInfoPtr &lab) {
            seen << QStringLiteral("%1|%2|%3").arg(lab->GetLabNr()).arg(lab->GetLabName(), lab->GetDbName());
        });
        return seen;
    }

    std::shared_ptr<vimo::FakeDbSettings> settings = std::make_shared<vimo::FakeDbSettings>();
    std::shared_ptr<vimo::FakeMsSqlExDm> dm = std::make_shared<vimo::FakeMsSqlExDm>();
    // labs is built on dm's session, so it must stay declared after dm: members are initialised in
    // declaration order.
    vimo::FakeLabsTable labs{dm->session()};
};

// The arguments are checked in the order settings, module, factory, so the first null one is named
// even when all are null. A refused construction must leave no after-connect listener on the
// module.
TEST_F(LabControllerTest, RefusesMissingArgumentsInOrder)
{
    const auto factory = std::make_shared<TLabInfoFactory>();
    EXPECT_EQ(messageOf([&] { TdmLabController(nullptr, nullptr, nullptr, true); }),
              QStringLiteral("Specified argument cannot be nil: ADUXDbSettings"));
    EXPECT_EQ(messageOf([&] { TdmLabController(settings, nullptr, factory, true); }),
              QStringLiteral("Specified argument cannot be nil: AMsSqlDm"));
    EXPECT_EQ(messageOf([&] { TdmLabController(settings, dm, nullptr, true); }),
              QStringLiteral("Specified argument cannot be nil: ALabFactory"));
    EXPECT_FALSE(dm->hasAfterConnectListener());
}

// Asking for a definition creates it, so destruction has something to clean up. After release, no
// listener remains, and module events do not recreate the definition.
TEST_F(LabControllerTest, ModuleNoLongerCallsAFreedController)
{
    auto controller = openController();
    controller->GetLabConnectionDefUser(1);
    controller.reset();
    EXPECT_FALSE(dm->hasAfterConnectListener());
    EXPECT_FALSE(dm->hasAfterDisconnectListener());
    // Reconnecting after the controller is gone must not reach it.
    dm->Reconnect();
    dm->Disconnect();
    EXPECT_FALSE(ConnectionDefManager::instance().exists(QStringLiteral("1_Norr_User")));
}

// Moving the main connection to master makes the list count as uninitialised again.
// InitLabControllerSilent runs while disconnected, and the list is usable once the module connects
// again.
TEST_F(LabControllerTest, ListFollowsTheMainConnectionsDatabase)
{
    auto controller = makeController();
    EXPECT_EQ(messageOf([&] { controller->GetLabCount(); }),
              QStringLiteral("Internt fel i klassen TdmLabController:\rLabControllern inte Initierad"));
    labs.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
    controller->InitLabController();
    EXPECT_EQ(controller->GetLabCount(), 1);

    dm->Disconnect();
    dm->SetDatabaseName(QStringLiteral("master"));
    dm->Connect();
    EXPECT_EQ(messageOf([&] { controller->GetLabCount(); }),
              QStringLiteral("Internt fel i klassen TdmLabController:\rLabControllern inte Initierad"));

    dm->Disconnect();
    controller->InitLabControllerSilent();
    dm->Connect();
    EXPECT_EQ(controller->GetLabCount(), 1);
}

// With no rows the count is zero, lab 1 does not exist, and the iterator is never called.
TEST_F(LabControllerTest, EmptyRegister)
{
    auto controller = makeController();
    controller->InitLabController();
    EXPECT_EQ(controller->GetLabCount(), 0);
    EXPECT_FALSE(controller->LabExists(1));
    EXPECT_TRUE(iterated(*controller).isEmpty());
}

// An empty Server setting raises a fatal error that carries both a message and an explanation, and
// no connection is opened.
TEST_F(LabControllerTest, InitWithoutServerIsFatal)
{
    settings->values[QStringLiteral("Server")] = QString();
    auto controller = makeController();
    try {
        controller->InitLabController();
        FAIL() << "no error";
    } catch (const EVimoFatalError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Inställning för SQL Server saknas"));
        EXPECT_EQ(e.Expl(), QStringLiteral("Kör installationsprogrammet igen"));
    }
    EXPECT_FALSE(dm->session().isConnected());
}

// The SQL error 208 from the select reaches the caller only as the controller's own base exception
// with its own message.
TEST_F(LabControllerTest, FailingLoadIsReportedInOwnWords)
{
    dm->session().expect(vimo::FakeLabsTable::SelectSql)
        .fails(vimo::FakeMsSqlSession::sqlError(208, QStringLiteral("Invalid object name 'Labs'.")));
    auto controller = makeController();
    try {
        controller->InitLabController();
        FAIL() << "no error";
    } catch (const EVimoBasException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Det gick inte att hämta lista över tillgängliga lab"));
    }
}

// An unknown number gives false from LabExists but an internal not-found error from GetLabInfo.
TEST_F(LabControllerTest, ReadsLabsInNumberOrder)
{
    auto controller = openController();
    EXPECT_EQ(iterated(*controller), (QStringList{"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));
    const ILabInfoPtr syd = controller->GetLabInfo(2);
    EXPECT_EQ(syd->GetLabName(), QStringLiteral("Syd"));
    EXPECT_EQ(syd->GetDbName(), QStringLiteral("DuxSyd"));
    EXPECT_TRUE(controller->LabExists(1));
    EXPECT_FALSE(controller->LabExists(3));
    EXPECT_EQ(messageOf([&] { controller->GetLabInfo(3); }),
              QStringLiteral("Internt fel i klassen TdmLabController:\rHittar inte lab"));
}

// The first exception from the callback ends the walk after one call and reaches the caller
// unchanged.
TEST_F(LabControllerTest, IteratorErrorEndsTheWalk)
{
    auto controller = openController();
    int calls = 0;
    EXPECT_EQ(messageOf([&] {
                  controller->IterateLabs([&](const ILabInfoPtr &) {
                      ++calls;
                      throw vimo::Exception(QStringLiteral("stopp"));
                  });
              }),
              QStringLiteral("stopp"));
    EXPECT_EQ(calls, 1);
    // This controller was never initialised, and its connection moves to master. Iterating must
    // then fail before the callback runs even once.
    auto closed = makeController();
    dm->Disconnect();
    dm->SetDatabaseName(QStringLiteral("master"));
    dm->Connect();
    calls = 0;
    EXPECT_NE(messageOf([&] { closed->IterateLabs([&](const ILabInfoPtr &) { ++calls; }); }),
              QStringLiteral("<no error>"));
    EXPECT_EQ(calls, 0);
}

// The new number comes from the server's identity value. After lab 2 is removed, the next lab gets
// 3, not 2, in both the table and the cached list.
TEST_F(LabControllerTest, AddLabAnswersTheServersNumberNeverReused)
{
    auto controller = openController();
    controller->RemoveLab(2);
    const int nr = controller->AddLab(QStringLiteral("Väst"), QStringLiteral("DuxVast"));
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(labs.rows(), (QStringList{"1|Norr|DuxNorr", "3|Väst|DuxVast"}));
    EXPECT_EQ(iterated(*controller), (QStringList{"1|Norr|DuxNorr", "3|Väst|DuxVast"}));
    EXPECT_EQ(controller->GetLabInfo(3)->GetLabName(), QStringLiteral("Väst"));
}

// Every case builds its own module and table, so one case's failed write cannot affect the next.
// Asking for lab 2's user definition first shows that a failed change leaves it in place. Each
// case also expects no open transaction.
TEST_F(LabControllerTest, FailedChangesLeaveServerAndListAsBefore)
{
    struct Case {
        const char *name;
        std::function<void(vimo::FakeMsSqlExDm &, vimo::FakeLabsTable &)> arrange;
        std::function<void(ILabController &)> change;
        QString error;
    };
    const QVector<Case> cases{
        {"insert refused", [](auto &, auto &t) { t.setFailWrites(true); },
         [](ILabController &c) { c.AddLab(QStringLiteral("Väst"), QStringLiteral("DuxVast")); },
         QStringLiteral("Misslyckades att lägga till nytt lab")},
        // The row is written but its number cannot be read: the insert must not stay.
        {"no identity",
         [](auto &d, auto &) { d.session().expect(QStringLiteral("SELECT @@IDENTITY")).returnsRows({QString()}, {{QVariant()}}); },
         [](ILabController &c) { c.AddLab(QStringLiteral("Väst"), QStringLiteral("DuxVast")); },
         QStringLiteral("Misslyckades att lägga till nytt lab")},
        {"rename refused", [](auto &, auto &t) { t.setFailWrites(true); },
         [](ILabController &c) { c.ChangeLabName(2, QStringLiteral("Öst")); },
         QStringLiteral("Misslyckades att ändra labnamn")},
        {"rename to empty", [](auto &, auto &) {},
         [](ILabController &c) { c.ChangeLabName(2, QString()); }, QStringLiteral("Misslyckades att ändra labnamn")},
        {"remove refused", [](auto &, auto &t) { t.setFailWrites(true); },
         [](ILabController &c) { c.RemoveLab(2); }, QStringLiteral("Misslyckades att ta bort lab")},
        {"remove unknown", [](auto &, auto &) {}, [](ILabController &c) { c.RemoveLab(7); },
         QStringLiteral("Internt fel i klassen TdmLabController:\rHittar inte lab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture clears the manager only around the whole test, so each case clears it again
        // here.
        ConnectionDefManager::instance().clear();
        auto fixtureDm = std::make_shared<vimo::FakeMsSqlExDm>();
        vimo::FakeLabsTable table(fixtureDm->session());
        table.addLab(QStringLiteral("Norr"), QStringLiteral("DuxNorr"));
        table.addLab(QStringLiteral("Syd"), QStringLiteral("DuxSyd"));
        TdmLabController controller(settings, fixtureDm, std::make_shared<TLabInfoFactory>(), true);
        controller.InitLabController();
        controller.GetLabConnectionDefUser(2);
        c.arrange(*fixtureDm, table);

        EXPECT_EQ(messageOf([&] { c.change(controller); }), c.error);
        EXPECT_EQ(table.rows(), (QStringList{"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));
        EXPECT_EQ(iterated(controller), (QStringList{"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));
        EXPECT_TRUE(ConnectionDefManager::instance().exists(QStringLiteral("2_Syd_User")));
        EXPECT_FALSE(fixtureDm->session().inTransaction());
    }
}

TEST_F(LabControllerTest, LabWhoseDatabaseNameTheScriptsCannotTakeIsNotAdded)
{
    // The lab's database name goes as "&1" into the maker's user and base-data scripts, and
    // into Labs.DbName (NVARCHAR(50)). A server may well hold databases with such names.
    const struct {
        QString database;
        QString fault;
    } refused[] = {
        {QStringLiteral("Dux]Test"), QStringLiteral("det innehåller tecknet ]")},
        {QStringLiteral("Dux O'Hara"), QStringLiteral("det innehåller tecknet '")},
        {QStringLiteral("Dux\"Test"), QStringLiteral("det innehåller tecknet \"")},
        {QStringLiteral("Dux\tTest"), QStringLiteral("det innehåller ett styrtecken")},
        {QStringLiteral("Dux") + QString(48, QLatin1Char('x')), QStringLiteral("det är längre än 50 tecken")},
    };
    auto controller = openController();
    const qsizetype sentBefore = dm->session().statements().size();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.database.toStdString());
        EXPECT_EQ(messageOf([&] { controller->AddLab(QStringLiteral("Väst"), c.database); }),
                  QStringLiteral("Databasnamnet \"%1\" för labbet \"Väst\" kan inte användas: %2.").arg(c.database, c.fault));
    }
    // No statement at all reaches the session for a refused name, so the checks happen before any
    // insert or script.
    EXPECT_EQ(dm->session().statements().size(), sentBefore);
    EXPECT_EQ(labs.rows(), (QStringList{"1|Norr|DuxNorr", "2|Syd|DuxSyd"}));

    // "Dux å" is 5 characters, and 45 more make exactly 50, which is accepted. "Dux" plus 48 makes
    // 51, which is refused above. The space and the non-ASCII letter are allowed.
    const QString longest = QStringLiteral("Dux å") + QString(45, QLatin1Char('x'));
    EXPECT_EQ(controller->AddLab(QStringLiteral("Väst"), longest), 3);
    EXPECT_EQ(labs.rows().last(), QStringLiteral("3|Väst|") + longest);
}

// The row is deleted on the server without the controller knowing. The rename fails, and the
// cached name stays "Syd".
TEST_F(LabControllerTest, RenameOfALabDeletedMeanwhileFails)
{
    auto controller = openController();
    labs.deleteLab(2);
    EXPECT_EQ(messageOf([&] { controller->ChangeLabName(2, QStringLiteral("Öst")); }),
              QStringLiteral("Misslyckades att ändra labnamn"));
    EXPECT_EQ(controller->GetLabInfo(2)->GetLabName(), QStringLiteral("Syd"));
}

// Definition names are number, current lab name and role joined by underscores. After a rename,
// the old definitions remain, and the next request makes one under the new name. RemoveLab deletes
// that lab's definition. After release, only the definitions made under the old name are left.
TEST_F(LabControllerTest, DefinitionsFollowTheCurrentName)
{
    auto controller = openController();
    EXPECT_EQ(controller->GetLabConnectionDefUser(2), QStringLiteral("2_Syd_User"));
    EXPECT_EQ(controller->GetLabConnectionDefAdmin(2), QStringLiteral("2_Syd_Admin"));
    controller->ChangeLabName(2, QStringLiteral("Öst"));
    EXPECT_EQ(labs.rows().last(), QStringLiteral("2|Öst|DuxSyd"));
    EXPECT_TRUE(ConnectionDefManager::instance().exists(QStringLiteral("2_Syd_User")));
    EXPECT_EQ(controller->GetLabConnectionDefUser(2), QStringLiteral("2_Öst_User"));
    controller->GetLabConnectionDefUser(1);

    controller->RemoveLab(1);
    EXPECT_FALSE(ConnectionDefManager::instance().exists(QStringLiteral("1_Norr_User")));
    controller.reset();
    EXPECT_EQ(ConnectionDefManager::instance().names(), (QStringList{"2_Syd_Admin", "2_Syd_User"}));
}

// The expected parameters are driver, server and database, then the login, then a fixed tail. Only
// "yes" in some letter case gives OS authentication. " Yes" with a leading space, an empty value,
// "NO" and "1" all give a user name and password with OSAuthent=NO.
TEST_F(LabControllerTest, DefinitionParametersInOrder)
{
    const QStringList tail{"MARS=Yes", "MetaCurSchema=dbo", "Encrypt=Yes",
                           "ODBCAdvanced=MARS_Connection=Yes;TrustServerCertificate=Yes"};
    const QStringList head{"DriverID=ODBC13MSSQLDRIVER", "Server=SRV1", "Database=DuxSyd"};
    struct Case {
        QString osAuthent;
        bool admin;
        QStringList login;
    };
    const QVector<Case> cases{
        {"yes", false, {"OSAuthent=YES"}},
        {" Yes", false, {"User_Name=VimoDuxUser", "Password=userpwd", "OSAuthent=NO"}},
        {"", false, {"User_Name=VimoDuxUser", "Password=userpwd", "OSAuthent=NO"}},
        {"NO", false, {"User_Name=VimoDuxUser", "Password=userpwd", "OSAuthent=NO"}},
        {"YES", true, {"OSAuthent=YES"}},
        {"1", true, {"User_Name=VimoDuxAdmin", "Password=adminpwd", "OSAuthent=NO"}},
    };
    auto controller = openController();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.osAuthent.toStdString() + (c.admin ? " admin" : " user"));
        // The user definition reads OSAuthent and the admin one reads OSAuthentAdmin. The other
        // key is set to YES, so reading the wrong key would show in the result. The same name is
        // asked for again each time, so its parameters must be rebuilt on every call.
        settings->values[QStringLiteral("OSAuthent")] = c.admin ? QStringLiteral("YES") : c.osAuthent;
        settings->values[QStringLiteral("OSAuthentAdmin")] = c.admin ? c.osAuthent : QStringLiteral("YES");
        const QString name = c.admin ? controller->GetLabConnectionDefAdmin(2) : controller->GetLabConnectionDefUser(2);
        EXPECT_EQ(ConnectionDefManager::instance().get(name)->params().toStrings(), head + c.login + tail);
    }
}

// The connection is closed even when a change fails or names an unknown lab. The final count is 3
// because the refused remove left lab 3 in place.
TEST_F(LabControllerTest, WithoutKeptConnectionEveryChangeClosesIt)
{
    auto controller = openController(false);
    EXPECT_FALSE(dm->session().isConnected());
    EXPECT_EQ(controller->GetLabCount(), 2);

    EXPECT_EQ(controller->AddLab(QStringLiteral("Väst"), QStringLiteral("DuxVast")), 3);
    EXPECT_FALSE(dm->session().isConnected());
    controller->ChangeLabName(3, QStringLiteral("Öst"));
    EXPECT_FALSE(dm->session().isConnected());
    labs.setFailWrites(true);
    EXPECT_EQ(messageOf([&] { controller->RemoveLab(3); }), QStringLiteral("Misslyckades att ta bort lab"));
    EXPECT_FALSE(dm->session().isConnected());
    EXPECT_EQ(messageOf([&] { controller->RemoveLab(9); }),
              QStringLiteral("Internt fel i klassen TdmLabController:\rHittar inte lab"));
    EXPECT_FALSE(dm->session().isConnected());
    EXPECT_EQ(controller->GetLabCount(), 3);
}

}  // namespace
