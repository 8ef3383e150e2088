#pragma once

#include <QList>
#include <QString>
#include <functional>

class QAction;
class QLayout;
class QPushButton;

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

// Binds a button to an action: the button triggers it and follows its enabled state, hint and
// picture. AButtonText is the text the button shows where it differs from the caption; an "&"
// in it marks the keyboard mnemonic. AButton: a button of a kind of the caller's to bind
// instead of a new plain one.
QPushButton *CreateActionButton(QAction *AAction, QWidget *AParent,
                                const QString &AButtonText = {}, QPushButton *AButton = nullptr);

// Binds a dialog's close button to the main window's shared close action ("Stäng", object name
// "CloseAction", found among AMaster's children): the button follows that action's enabled state
// (so it is disabled while the main window is busy) and closes the dialog that holds it. Without
// such an action the button simply closes its dialog. It is the dialog's default button: Return
// closes the dialog.
void BindSharedCloseButton(QPushButton *AButton, QWidget *AMaster);

// The layout control of a form: a widget named "LayoutControl" that fills AForm (through a
// margin-free layout of the form) and holds a vertical layout for the form's items.
QWidget *CreateFormLayoutControl(QWidget *AForm);
