/*
 * Checks how the program's registrations set up services in the container. Each case builds the
 * container once, in its own child process, from a given command line and a temporary folder root.
 * The cases then resolve services to check instance lifetimes, named and unnamed access, and the
 * downloader's address and secret. The last case reads the web download settings without building
 * any container.
 */
#include "shell/IfcRegistrations.h"

#include "database/LabControllerIfc.h"
#include "database/MsSqlDbSettingsIfc.h"
#include "database/MsSqlExDmIfc.h"
#include "foundation/ProgramSettingsIfc.h"
#include "foundation/SettingsIfc.h"
#include "messaging/VimoKomConnStrStore.h"
#include "shell/CmdParamsHandling.h"
#include "shell/VerktygMainForm.h"
#include "update/DbuHandlingIfc.h"
#include "update/DownloadIfc.h"
#include "update/MsSqlScriptRunnerIfc.h"
#include "tests/support/ChildProcessCase.h"
#include "update/ScriptHandlingIfc.h"
#include "update/WebInfoFetching.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>


// The container is built once per process: each case runs in a child process of its own.

namespace {

// Builds the program's container for the given command line, with the known folders in a
// temporary folder.
vimo::Container &BuildFor(const QStringList &AParams)
{
    // The temporary root and the parameters are set before GetContainer, because building the
    // container reads them and a build happens only once.
    UseChildTemporaryRoot();
    TCmdParamsHandling::SetParameterSource(AParams);
    return GetContainer();
}

class IfcRegistrationsTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(IfcRegistrationsTest, DownloaderIsOneInstanceWithAddressAndSecret)
{
    struct Case {
        QStringList params;
        const char *pathEnd;
    };
    // Without parameters the download address ends in /DUX/VimoDUXv8/. With "Test" it ends in
    // /DUX/VimoDUXv8_Test/.
    const std::vector<Case> cases = {
        {{}, "/DUX/VimoDUXv8/"},
        {{"Test"}, "/DUX/VimoDUXv8_Test/"},
    };
    for (const auto &tc : cases) {
        // Each case gets its own child, because the container is built once per process.
        EXPECT_EXIT(
            {
                vimo::Container &c = BuildFor(tc.params);
                auto a = c.resolve<IDownloader>();
                CheckChild(a == c.resolve<IDownloader>(), "downloader is not a singleton");
                CheckChild(a->GetURL().startsWith(QStringLiteral("http://")) &&
                          a->GetURL().endsWith(QString::fromLatin1(tc.pathEnd)),
                      "wrong download address");
                CheckChild(QUrl(a->GetURL()).host() == TVimoWebFetcher::WebHost(),
                           "web information not fetched from the download host");
                static const QRegularExpression secret(QStringLiteral("^[A-Za-z0-9]{86}$"));
                FinishChild(secret.match(a->GetPassword()).hasMatch(), "secret is not 86 letters/digits");
            },
            ::testing::ExitedWithCode(0), "")
            << tc.pathEnd;
    }
}

TEST_F(IfcRegistrationsTest, LifetimesOfTheRegisteredServices)
{
    EXPECT_EXIT(
        {
            vimo::Container &c = BuildFor({});
            CheckChild(c.resolve<IProgramSettings>() == c.resolve<IProgramSettings>(),
                  "program settings are not one instance");
            CheckChild(c.resolve<IBaseSettings>() != c.resolve<IBaseSettings>(),
                  "base settings are not made per use");
            CheckChild(c.resolve<IBaseSettings>(QStringLiteral("DUXIniBaseSettings")) != nullptr,
                  "base settings not under their name");
            CheckChild(c.resolve<ICabHandler>() != c.resolve<ICabHandler>(),
                  "cabinet handler is not made per use");
            auto one = c.resolve<TMainForm>();
            auto two = c.resolve<TMainForm>();
            FinishChild(one && two && one != two, "main window not made by its delegate");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IfcRegistrationsTest, SharedServicesAreOneObjectWhicheverWayTheyAreReached)
{
    EXPECT_EXIT(
        {
            vimo::Container &c = BuildFor({});
            CheckChild(c.resolve<IMsSqlExDmInterface>() ==
                      c.resolve<IMsSqlExDmInterface>(QStringLiteral("mssqldatabas")),
                  "database module is not one object");
            CheckChild(c.resolve<IDbuHandlingEx>() != c.resolve<IDbuHandlingEx>(),
                  "upgrade handler is not made per use");
            CheckChild(c.resolve<IMsSqlScriptRunner>() ==
                      c.resolve<IMsSqlScriptRunner>(QStringLiteral("scriptrunner")),
                  "script runner is not one object");
            CheckChild(c.resolve<ILabController>() == c.resolve<ILabController>(QStringLiteral("labcontroller")),
                  "lab controller is not one object");
            CheckChild(c.resolveValue<TDefaultLoginType>(QStringLiteral("DefaultLogin")) == TDefaultLoginType::Admin,
                  "default login is not Admin");
            auto factory = c.resolve<ILabInfoFactory>(QStringLiteral("labinfofactory"));
            auto a = factory->Create(7, QStringLiteral("Lab"), QStringLiteral("db7"));
            auto b = factory->Create(7, QStringLiteral("Lab"), QStringLiteral("db7"));
            CheckChild(a != b, "factory returned the same lab twice");
            FinishChild(a->GetLabNr() == 7 && a->GetLabName() == QStringLiteral("Lab") &&
                       a->GetDbName() == QStringLiteral("db7"),
                   "factory lost the caller's values");
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Runs in this process because it builds no container. The parameter source is reset before the
// checks, so later tests start from the default source.
TEST(WebDownloadKomSettingsTest, TheCommandLinesTestSwitchChoosesTheTestServer)
{
    TCmdParamsHandling::SetParameterSource({"test"});
    const TWebDownloadKomSettings test = GetWebDownloadKomSettings();
    TCmdParamsHandling::SetParameterSource({});
    const TWebDownloadKomSettings production = GetWebDownloadKomSettings();
    TCmdParamsHandling::ResetParameterSource();
    // Only a parameter list containing "test" selects the test server. Both stored server strings
    // must be accepted by TVimoKomConnStrStore without throwing.
    EXPECT_TRUE(test.UseTestServer);
    EXPECT_FALSE(production.UseTestServer);
    // The build's stored strings are ones the connection-string store accepts.
    for (const QString &stored : {test.TestServerStr, test.ProductionServerStr})
        EXPECT_NO_THROW(TVimoKomConnStrStore{stored}) << stored.toStdString();
}

}  // namespace
