/*
 * Checks what the raise helpers put on the exceptions they throw: title, instruction, message,
 * explanation, error flag and code. It also checks how internal and plain errors are formed.
 */
#include "foundation/VimoBaseExceptions.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Returns the caught EVimoInfo. If nothing is thrown, the failure is recorded and an empty one is
// returned so the checks can still run.
EVimoInfo catchInfo(const std::function<void()> &raise)
{
    try {
        raise();
    } catch (const EVimoInfo &e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EVimoInfo({}, {}, {}, {}, false);
}

}  // namespace

TEST(RaiseHelpers, InfoHelpersSetTitleInstructionAndFlag)
{
    struct Case {
        std::function<void()> raise;
        QString title, instr, msg, expl;
        bool isErr;
        bool fatal;
    };
    const Case cases[] = {
        {[] { RaiseInfo("m"); }, "Information", "", "m", "", false, false},
        {[] { RaiseInfoInstr("i", "m"); }, "Information", "i", "m", "", false, false},
        {[] { RaiseErrorInfo("i", "m", "x"); }, "Fel", "i", "m", "x", true, false},
        {[] { RaiseFatalError("m", "x"); }, "Fatalt fel", "Programmet avslutas", "m", "x", false, true},
    };
    for (const auto &c : cases) {
        const EVimoInfo e = catchInfo(c.raise);
        EXPECT_EQ(e.Title(), c.title);
        EXPECT_EQ(e.Instr(), c.instr);
        EXPECT_EQ(e.Message(), c.msg);
        EXPECT_EQ(e.Expl(), c.expl);
        EXPECT_EQ(e.IsErr(), c.isErr);
        EXPECT_EQ(e.ErrorCode(), 0);
    }
    // The fatal form, caught above as EVimoInfo, is also an EVimoFatalError.
    EXPECT_THROW(RaiseFatalError("m", "x"), EVimoFatalError);
}

TEST(RaiseHelpers, InternalErrorsJoinTheirPartsWithCarriageReturn)
{
    try {
        RaiseInternalClassError("M", "C");
    } catch (const EVimoInternalError &e) {
        EXPECT_EQ(e.Message(), QString("Internt fel i klassen C:\rM"));
    }
    // The procedure form joins unit and procedure with a dot before the carriage return and
    // message.
    EXPECT_EQ(EVimoInternalError("M", "U", "P").Message(), QString("Internt fel i procedur U.P:\rM"));
}

TEST(RaiseHelpers, PlainAndStatusErrors)
{
    // A plain error must not be catchable as EVimoInfo; that handler stands before the base one,
    // so such a catch fails the test.
    try {
        RaiseBasError("plain");
        FAIL();
    } catch (const EVimoInfo &) {
        FAIL() << "a plain error is no information error";
    } catch (const EVimoBasException &e) {
        EXPECT_EQ(e.Message(), QString("plain"));
    }
    // Without a code the status code is 0.
    EXPECT_EQ(EVimoStatusException("x").Code(), 0);
    EXPECT_EQ(EVimoStatusException(-3, "x").Code(), -3);
}
