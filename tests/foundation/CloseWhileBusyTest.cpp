#include "foundation/CloseWhileBusy.h"

#include "platform/app/ActionGuard.h"
#include "platform/core/Exception.h"
#include "platform/ui/BusySpan.h"
#include "platform/ui/DialogPresenter.h"

#include <gtest/gtest.h>

#include <QCloseEvent>

#include <memory>

namespace {

// A window system that cannot show the question: every dialog fails.
class FailingPresenter : public vimo::DialogPresenter {
public:
    vimo::TaskDialogOutcome present(const vimo::TaskDialogDesc &) override
    {
        throw vimo::Exception(QStringLiteral("Frågan kan inte visas"));
    }
};

}  // namespace

// A close asked for while a command waits is answered, and the window stays, also when the
// question cannot be shown: the failure goes to the error handler and the command's window is
// not taken from under it. Outside a command the close goes the usual way.
TEST(CloseWhileBusy, AQuestionThatFailsStillKeepsTheBusyWindow)
{
    QStringList errors;
    vimo::setApplicationExceptionHandler([&](const std::exception &AError) {
        const auto *own = dynamic_cast<const vimo::Exception *>(&AError);
        errors << (own ? own->Message() : QString::fromUtf8(AError.what()));
    });
    const vimo::ScopedDialogPresenter failing(std::make_shared<FailingPresenter>());
    {
        const vimo::BusySpan busy;
        QCloseEvent close;
        close.accept();
        EXPECT_TRUE(TCloseWhileBusy::Answer(close));
        EXPECT_FALSE(close.isAccepted()) << "the window closed under its command";
    }
    EXPECT_EQ(errors, QStringList{QStringLiteral("Frågan kan inte visas")});

    QCloseEvent idle;
    idle.accept();
    EXPECT_FALSE(TCloseWhileBusy::Answer(idle));
    EXPECT_TRUE(idle.isAccepted());
    vimo::setApplicationExceptionHandler(nullptr);
}
