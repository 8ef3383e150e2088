/*
 * Checks how command-line parameters become an update set. Recognised switches match in any case,
 * and a repeated one adds nothing. The first unknown parameter throws, and the message names it in
 * upper case. The query functions read from a replaceable parameter source, and the fixture resets
 * that source after every test so no test sees another's parameters.
 */
#include "shell/CmdParamsHandling.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {

class CmdParamsHandlingTest : public ::testing::Test {
protected:
    // TearDown runs even after a failed assertion, so a source set with SetParameterSource never
    // carries over into the next test.
    void TearDown() override { TCmdParamsHandling::ResetParameterSource(); }
};

}  // namespace

TEST_F(CmdParamsHandlingTest, RecognisedSwitchesInAnyCase)
{
    struct Case {
        QStringList params;
        TAutoUpdateSet expected;
    };
    // The last case names TEST twice and still expects exactly two members, because set equality
    // ignores the repeat.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"test"}, {TAutoUpdate::TestVersion}},
        {{"Test"}, {TAutoUpdate::TestVersion}},
        {{"TEST"}, {TAutoUpdate::TestVersion}},
        {{"UpdateLocal"}, {TAutoUpdate::Files}},
        {{"uPDATElOCAL"}, {TAutoUpdate::Files}},
        {{"TEST", "UPDATELOCAL", "TEST"}, {TAutoUpdate::Files, TAutoUpdate::TestVersion}},
    };
    for (const auto &tc : cases) {
        const TAutoUpdateSet set = TCmdParamsHandling::ParseParameters(tc.params);
        EXPECT_EQ(set, tc.expected) << tc.params.join(' ').toStdString();
        // None of these switches, in any spelling, may add Dbu to the set.
        EXPECT_FALSE(set.Contains(TAutoUpdate::Dbu));
    }
}

TEST_F(CmdParamsHandlingTest, UnrecognisedParameterStopsWithItsUpperCaseForm)
{
    struct Case {
        QStringList params;
        QString message;
    };
    // The expected text upper-cases the whole parameter, non-ASCII letters included (VÄXLA); an
    // empty parameter leaves two spaces.
    const std::vector<Case> cases = {
        {{"/x"}, "Parameter /X okänd"},
        {{"/TEST"}, "Parameter /TEST okänd"},
        {{"-test"}, "Parameter -TEST okänd"},
        {{"test=1"}, "Parameter TEST=1 okänd"},
        {{"tester"}, "Parameter TESTER okänd"},
        {{""}, "Parameter  okänd"},
        // A recognised switch first does not save the start; the first unknown one is named.
        {{"test", "/a", "/b"}, "Parameter /A okänd"},
        {{"växla"}, "Parameter VÄXLA okänd"},
    };
    for (const auto &tc : cases) {
        try {
            TCmdParamsHandling::ParseParameters(tc.params);
            // Reached only if parsing returned; an exception of another type fails the test
            // through gtest itself.
            ADD_FAILURE() << "no error for " << tc.params.join(' ').toStdString();
        } catch (const vimo::Exception &e) {
            EXPECT_EQ(e.Message(), tc.message);
        }
    }
}

TEST_F(CmdParamsHandlingTest, QueriesParseOnceAndAFailedParseIsRepeated)
{
    // Each new source replaces the last, so the queries below answer for these parameters only.
    TCmdParamsHandling::SetParameterSource({});
    EXPECT_FALSE(TCmdParamsHandling::UseTestDownload());
    EXPECT_FALSE(TCmdParamsHandling::ShouldRunWithoutUI());

    TCmdParamsHandling::SetParameterSource({"test"});
    EXPECT_TRUE(TCmdParamsHandling::UseTestDownload());
    EXPECT_FALSE(TCmdParamsHandling::ShouldRunWithoutUI());

    TCmdParamsHandling::SetParameterSource({"updatelocal"});
    EXPECT_TRUE(TCmdParamsHandling::ShouldRunWithoutUI());
    EXPECT_FALSE(TCmdParamsHandling::UseTestDownload());

    // Every caller of a failing command line hears the error, not an empty set.
    TCmdParamsHandling::SetParameterSource({"/x"});
    // All three queries throw in turn, so a failed parse is not kept as an empty set.
    EXPECT_THROW(TCmdParamsHandling::UseTestDownload(), vimo::Exception);
    EXPECT_THROW(TCmdParamsHandling::GetUpdateSet(), vimo::Exception);
    EXPECT_THROW(TCmdParamsHandling::ShouldRunWithoutUI(), vimo::Exception);
}
