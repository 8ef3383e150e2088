#pragma once

class QWidget;

class TVimoGuiUtils {
public:
    TVimoGuiUtils() = delete;

    // Moves the focus to ACtrl only when that can succeed: true when ACtrl is null, already has
    // the focus or receives it; false when it cannot take the focus (hidden, disabled, not
    // focusable) or its window is not shown, and then the focus stays where it was.
    static bool SetFocusIfPossible(QWidget *ACtrl);
};
