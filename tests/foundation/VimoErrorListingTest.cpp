/*
 * Exercises three pieces: the splitting of SQL driver error texts into a prefix and a message, the
 * error listing that groups such texts under captions, and the wait-cursor guard. The listing uses
 * the split form, so a bracketed tag inside a message becomes a carriage-return break. The cursor
 * tests check how guards share, release and restore the screen cursor, both alone and inside a
 * BusySpan.
 */
#include "foundation/MsSqlErrorUtils.h"
#include "foundation/VimoErrorListing.h"
#include "foundation/VimoWaitCursor.h"

#include "platform/ui/ScreenCursor.h"

#include <gtest/gtest.h>

namespace {

TEST(MsSqlErrorUtil, SplitsDriverMessages)
{
    // Each row gives a raw driver text and the prefix, message and display text expected from it.
    struct Row {
        const char *value, *prefix, *message, *display;
    } rows[] = {
        {"[Microsoft][ODBC Driver 17 for SQL Server][SQL Server]Login failed for user 'sa'.", "",
         "Login failed for user 'sa'.", "Login failed for user 'sa'."},
        {"Kan inte ansluta [FreeTDS][SQL Server]Unable to connect", "Kan inte ansluta ",
         "Unable to connect", "Kan inte ansluta \rUnable to connect"},
        {"Plain text without tags", "", "Plain text without tags", "Plain text without tags"},
        {"Heading [tag]", "Heading ", "", "Heading "},
        {"a]bc", "", "a]bc", "a]bc"},
        {"ab]c", "", "c", "c"},
        {"", "", "", ""},
    };
    for (const Row &r : rows) {
        TMsSqlErrorUtil util;
        util.SetValue(QString::fromUtf8(r.value));
        // The raw value is returned unchanged whatever the split produces.
        EXPECT_EQ(util.GetValue(), QString::fromUtf8(r.value));
        EXPECT_EQ(util.GetPrefix(), QString::fromUtf8(r.prefix)) << r.value;
        EXPECT_EQ(util.GetMessageText(), QString::fromUtf8(r.message)) << r.value;
        // Display joins a non-empty prefix and the message with a carriage return, e.g. "Kan inte
        // ansluta " then "\r" then "Unable to connect". Without a prefix it is the message alone,
        // and without a message the prefix alone.
        EXPECT_EQ(util.GetDisplayText(), QString::fromUtf8(r.display)) << r.value;
    }
}

TEST(VimoErrorListing, HeadingsOnlyWhenTheCaptionChanges)
{
    TVimoErrorListing list;
    list.AddError(QStringLiteral("uppdatering nr 1"), QStringLiteral("[a][b]Första felet"));
    list.AddError(QStringLiteral("uppdatering nr 1"), QStringLiteral("Andra felet"));
    list.AddError(QString(), QStringLiteral("Utan rubrik"));
    list.AddError(QStringLiteral("uppdatering nr 2"), QStringLiteral("Tredje"));
    list.AddError(QStringLiteral("uppdatering nr 1"), QStringLiteral("Fjärde"));
    // A heading is written only when the caption differs from the previous one. An empty caption
    // adds none, so "Utan rubrik" stays under the first heading. Returning to nr 1 after nr 2
    // repeats its heading. Each message is indented two spaces, CRLF-terminated, and stripped of
    // its bracketed tags.
    EXPECT_EQ(list.GetErrorMessage(),
              QStringLiteral("Fel i uppdatering nr 1\r\n  Första felet\r\n  Andra felet\r\n"
                             "  Utan rubrik\r\nFel i uppdatering nr 2\r\n  Tredje\r\n"
                             "Fel i uppdatering nr 1\r\n  Fjärde\r\n"));
}

TEST(VimoErrorListing, ClearForgetsTheLastCaption)
{
    TVimoErrorListing list;
    EXPECT_EQ(list.GetErrorMessage(), QString());
    list.AddError(QStringLiteral("steg"), QStringLiteral("fel"));
    // Clear also forgets the last caption, so the same caption gets its heading again afterwards.
    list.Clear();
    EXPECT_EQ(list.GetErrorMessage(), QString());
    list.AddError(QStringLiteral("steg"), QStringLiteral("Rubrik [x]serverns text"));
    // The message shows in display form: prefix, carriage return, then the text after the tag.
    EXPECT_EQ(list.GetErrorMessage(), QStringLiteral("Fel i steg\r\n  Rubrik \rserverns text\r\n"));
}

TEST(VimoWaitCursor, ReleasingTheGuardLeavesTheArrow)
{
    // A cross cursor at the start shows that the end leaves the arrow rather than the cursor that
    // was there before.
    vimo::setScreenCursor(Qt::CrossCursor);
    {
        std::shared_ptr<IVimoWaitCursor> guard = TVimoWaitCursor::Create(Qt::WaitCursor);
        EXPECT_EQ(vimo::screenCursor(), Qt::WaitCursor);
        std::shared_ptr<IVimoWaitCursor> second = guard;
        // Copies of the shared pointer share one guard; dropping one copy while another lives
        // changes nothing.
        guard.reset();
        EXPECT_EQ(vimo::screenCursor(), Qt::WaitCursor);  // a reference is still held
        second->SetCursor(Qt::BusyCursor);
        EXPECT_EQ(second->GetCursor(), Qt::BusyCursor);
        vimo::setScreenCursor(Qt::IBeamCursor);
        // Restore puts back the guard's own cursor after something else changed the screen cursor.
        second->Restore();
        EXPECT_EQ(vimo::screenCursor(), Qt::BusyCursor);
    }
    // When the last reference goes, the screen shows the arrow.
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
}

// A command shows the busy cursor from its start to its result: a guard that ends inside it,
// as in a verification's steps, leaves the busy cursor; the arrow comes with the command's end.
TEST(VimoWaitCursor, AGuardEndingInsideACommandLeavesItsBusyCursor)
{
    vimo::setScreenCursor(Qt::ArrowCursor);
    {
        const vimo::BusySpan command;
        // A guard created and released at once, inside the span.
        TVimoWaitCursor::Create(Qt::WaitCursor).reset();
        EXPECT_EQ(vimo::screenCursor(), Qt::WaitCursor);
    }
    // The arrow returns only when the span ends.
    EXPECT_EQ(vimo::screenCursor(), Qt::ArrowCursor);
}

}  // namespace
