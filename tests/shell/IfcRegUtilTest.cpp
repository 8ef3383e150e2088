/*
 * Checks that the dependency container can be built only once per process. Each case runs in a
 * child process with its own global state and reports back through its exit code. A second
 * GetContainer or BuildAndRegister must raise the fatal error and leave the first container in
 * place, even when the first build failed. An unknown command-line parameter must stop the build
 * with its own error.
 */
#include "shell/IfcRegUtil.h"

#include "foundation/VimoBaseExceptions.h"
#include "shell/CmdParamsHandling.h"
#include "shell/IfcRegistrations.h"
#include "shell/VerktygMainForm.h"
#include "tests/support/ChildProcessCase.h"

#include <gtest/gtest.h>


// The container may be made once per process, so each case runs in a child process of its own
// (a death test that re-runs this binary for the one case) and reports through its exit code.

namespace {

// Only the error with all four of these texts counts as the once-only fatal error.
bool IsTheFatalError(const EVimoFatalError &E)
{
    return E.Message() == QStringLiteral("Container redan skapad") &&
           E.Expl() == QStringLiteral("Anrop till BuildAndRegister får bara göras en gång!") &&
           E.Title() == QStringLiteral("Fatalt fel") &&
           E.Instr() == QStringLiteral("Programmet avslutas");
}

// Runs ACall expecting the fatal error; true when it came with its texts.
template <typename Fn>
bool RaisesFatalError(Fn ACall)
{
    // Returns false when ACall raises nothing or raises any other exception.
    try {
        ACall();
    } catch (const EVimoFatalError &E) {
        return IsTheFatalError(E);
    } catch (...) {
        return false;
    }
    return false;
}

class IfcRegUtilTest : public ::testing::Test {
protected:
    // The threadsafe death-test style re-runs the test binary for each child instead of forking
    // the current process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(IfcRegUtilTest, SecondBuildRaisesTheFatalErrorAndKeepsTheContainer)
{
    // The first GetContainer must build the global container and resolve the main window. Both a
    // second GetContainer and a direct BuildAndRegister must then raise the fatal error, with the
    // container unchanged.
    EXPECT_EXIT(
        {
            UseChildTemporaryRoot();
            TCmdParamsHandling::SetParameterSource({});
            vimo::Container &first = GetContainer();
            if (&first != &vimo::globalContainer() || !first.isBuilt())
                FinishChild(false, "GetContainer did not build the global container");
            auto form = first.resolve<TMainForm>();
            if (!form || form->windowTitle() != QStringLiteral("VimoDUX Verktyg"))
                FinishChild(false, "main window not resolved");
            if (!RaisesFatalError([] { GetContainer(); }))
                FinishChild(false, "second GetContainer did not raise the fatal error");
            if (!RaisesFatalError([] {
                    TIfcRegUtilObject::BuildAndRegister({}, false, TConstructorChoice::Default);
                }))
                FinishChild(false, "BuildAndRegister on an own container did not raise");
            FinishChild(TIfcRegUtilObject::GetContainer() == &first && first.isBuilt(),
                   "the container changed");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IfcRegUtilTest, AFailedFirstBuildStillCountsAsTheOneCall)
{
    EXPECT_EXIT(
        {
            bool firstFailed = false;
            try {
                // The registration callback throws, and the first call lets that error through
                // unchanged. That call still uses up the one allowed build.
                TIfcRegUtilObject::BuildAndRegister(
                    [](vimo::Container &) { throw vimo::Exception(QStringLiteral("boom")); }, false,
                    TConstructorChoice::NoFallBackOnParent);
            } catch (const vimo::Exception &E) {
                firstFailed = E.Message() == QStringLiteral("boom");
            }
            if (!firstFailed)
                FinishChild(false, "the registration's error did not come through");
            FinishChild(RaisesFatalError([] {
                       TIfcRegUtilObject::BuildAndRegister([](vimo::Container &) {}, true,
                                                           TConstructorChoice::Default);
                   }),
                   "the second call after a failed one did not raise the fatal error");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(IfcRegUtilTest, UnknownParameterStopsTheRegistration)
{
    // The unknown parameter comes back upper-cased in the message. If GetContainer returns without
    // throwing, the child ends with failure.
    EXPECT_EXIT(
        {
            UseChildTemporaryRoot();
            TCmdParamsHandling::SetParameterSource({"/x"});
            try {
                GetContainer();
            } catch (const vimo::Exception &E) {
                FinishChild(E.Message() == QStringLiteral("Parameter /X okänd"), "wrong message");
            }
            FinishChild(false, "no error for /x");
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(IfcRegUtilNoCall, NoContainerBeforeBuildAndRegister)
{
    // In this process nothing has called BuildAndRegister (the cases above run in children).
    EXPECT_EQ(TIfcRegUtilObject::GetContainer(), nullptr);
}
