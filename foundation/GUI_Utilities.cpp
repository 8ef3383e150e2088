/*
 * Moves keyboard focus to a control only after checking that it is visible, enabled, focusable and
 * in a shown window.
 */
#include "foundation/GUI_Utilities.h"

#include <QWidget>

bool TVimoGuiUtils::SetFocusIfPossible(QWidget *ACtrl)
{
    if (!ACtrl || ACtrl->hasFocus())
        return true;
    const bool canFocus =
        ACtrl->isVisible() && ACtrl->isEnabled() && ACtrl->focusPolicy() != Qt::NoFocus;
    if (!canFocus || !ACtrl->window()->isVisible())
        return false;
    ACtrl->setFocus(Qt::OtherFocusReason);
    return true;
}
