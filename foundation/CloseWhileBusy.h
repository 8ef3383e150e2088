#pragma once

#include <QString>

class QCloseEvent;

// How every window of the tool answers a close asked for while a command is busy: at once, and
// without stopping the work. While a database is being changed the close is refused with the
// reason; while a command only connects, reads or downloads, the user is asked whether to end
// the tool anyway, and Ja ends it at once. Main thread only.
class TCloseWhileBusy {
public:
    TCloseWhileBusy() = delete;

    // Answers a close asked for now, when a command is busy (a busy span runs, or ABusy says
    // the window is busy in a way of its own). True when it was answered here: the window
    // stays. False when nothing is busy: the close goes the usual way.
    static bool Answer(bool ABusy = false);

    // A dialog's close handler: answers the close when a command is busy and then ignores the
    // event. True when the event was answered here.
    static bool Answer(QCloseEvent &AEvent);

    // Refuses a close with its reason (AInstr) and what it would harm (AContent), in a message
    // that has no event loop of its own: the work behind it goes on while it is shown. One
    // refusal at a time: while one is shown, it is brought to the front instead.
    static void Refuse(const QString &AInstr, const QString &AContent);

private:
    static void AskToEndTheTool();
};
