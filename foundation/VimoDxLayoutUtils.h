#pragma once

#include <QList>
#include <functional>

class QLayout;
class QTabWidget;
class QWidget;

// Helpers over the windows' layouts. A layout item is a widget (a caption row is one container
// widget); a group that can be shown, hidden or enabled is a container widget too; the contents
// of a group are the items of its QLayout, where a nested QLayout is a nested group. The tabs of
// a tabbed group are the pages of a QTabWidget.
class TLOUtils {
public:
    TLOUtils() = delete;

    // Shows or hides each widget, in list order; null entries are passed over.
    static void SetItmListVisible(const QList<QWidget *> &a, bool AVisible);
    static void SetItmListEnabled(const QList<QWidget *> &a, bool AEnabled);
    static void SetGroupsEnabled(const QList<QWidget *> &a, bool AEnabled);
    static void SetGroupsVisible(const QList<QWidget *> &a, bool AVisible);
    // The page of APageCtrl that holds ACtrl; null when ACtrl is not inside ALOCtrl or not on a
    // page of APageCtrl.
    static QWidget *FindFlikForCtrl(QWidget *ALOCtrl, QTabWidget *APageCtrl, QWidget *ACtrl);
    // Gives every control inside AGroup, nested ones too, the help context (the dynamic
    // property HelpContextProperty) that the help command reads.
    static void SetHelpContextOnGroup(QWidget *AGroup, int AHelpContext);
    static void SetSlantedTabs(QTabWidget *AGroup);
    // Places ALOCtrl at (0, ATopY) and lets it and the form follow their content's size from
    // now on (the form shrinks to its content).
    static void SetAutoSize(QWidget *AForm, QWidget *ALOCtrl, int ATopY);
    // Empties a group: deletes the controls of its items and empties nested groups, last first.
    static void DeleteGroupItems(QLayout *ALayoutGroup);
    // Calls AEvent for each control directly in AGroup (not for nested groups), in order.
    static void IterateGroup(QLayout *AGroup, const std::function<void(QWidget *)> &AEvent);

    static constexpr const char *HelpContextProperty = "helpContext";
};
