#pragma once

#include "foundation/VimoDxLayoutUtils.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QTimer;
class QToolButton;
class QWidget;

// The server field: an editable drop-down whose list is fetched from the network when the user
// opens it. Opening first asks OnInitPopup (which starts the search) and then OnPopup, which may
// refuse; the window opens the list itself once the search has delivered (OpenPopupNow).
class TServerComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TServerComboBox(QWidget *AParent = nullptr);

    std::function<void()> OnInitPopup;
    // False cancels this opening.
    std::function<bool()> OnPopup;

    void showPopup() override;
    void OpenPopupNow();
};

// A word-wrapped label that asks for a width of its own choosing. A plain word-wrapped label
// searches for a pleasing width by laying its text out again and again, which for rich text is a
// noticeable part of the start-up.
class TWrappedLabel : public QLabel {
    Q_OBJECT
public:
    TWrappedLabel(int APreferredWidth, QWidget *AParent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int FPreferredWidth;
};

// A tab widget whose tabs are 30 pixels high with room beside their captions.
class TTallTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit TTallTabWidget(QWidget *AParent = nullptr);
};

// A command button whose picture and caption sit at its left edge, for a column of commands.
class TLeftAlignedButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};

// The window's widgets and actions, laid out in code: the tabs, the connection line, the
// database-error row and the bottom row. The captions and texts are the tool's own; the window
// (TMainForm) binds the behaviour.
struct TMainFormDesign {
    void SetupDesign(QMainWindow *AForm);

    // Tab indices of SetupTabs, in the order the tabs are shown.
    enum TFlik { flikProgram = 0, flikVersion, flikDatabas, flikBasdata, flikMisc, flikAbout };

    QWidget *LayoutControl = nullptr;
    QTabWidget *SetupTabs = nullptr;
    QWidget *ProgramFlikGroup = nullptr;
    QWidget *VersionFlikGroup = nullptr;
    QWidget *DatabasFlikGroup = nullptr;
    QWidget *BasdataFlikGroup = nullptr;
    QWidget *MiscFlikGroup = nullptr;
    QWidget *AboutFlikGroup = nullptr;

    // "Den här datorn"
    QWidget *UpdateLabelItem = nullptr;
    QLabel *UpdateLabel = nullptr;
    QLabel *NewVersionExistsLabelItem = nullptr;
    QLabel *ServerVersionInfoItem = nullptr;

    // "Din server"
    QLabel *UpdateInfoLabel = nullptr;
    QLabel *CurrentVersionLabel = nullptr;
    QLabel *DownloadVersionLabel = nullptr;
    QLabel *DownloadVersionDateLabel = nullptr;
    QGroupBox *DbUpdatesGroup = nullptr;
    QPlainTextEdit *DbuDisplayMemo = nullptr;
    QProgressBar *DbuActivityIndicator = nullptr;
    QLabel *DbuActivityIndicatorCaption = nullptr;
    QLabel *DbuResultImage = nullptr;
    QWidget *HiddenItemsRow = nullptr;
    QCheckBox *CustomerNoManuallyCheckBox = nullptr;
    QCheckBox *ForceFetchCheckBox = nullptr;

    // "Anslutning till databaser"
    TServerComboBox *ServerComboBox = nullptr;
    QLabel *FetchingServerLabelItem = nullptr;
    QLabel *lblCommonDatabase = nullptr;

    // "Om"
    QLabel *laylblAboutDUXVerktyg = nullptr;
    QLabel *laylblVersionInfo = nullptr;
    QLabel *ProgramFilesLabel = nullptr;
    QLabel *ReportFilesLabel = nullptr;

    // Below the tabs.
    QLabel *ConnectionInfoLabel = nullptr;
    QWidget *DbErrorMessageGroup = nullptr;
    QLabel *UnlockImage = nullptr;

    QTimer *ServerTimer = nullptr;

    // Actions (the enabling rules live in the window).
    QAction *ConnectAction = nullptr;
    QAction *SaveToRegistryAction = nullptr;
    QAction *FetchLocalFilesAction = nullptr;
    QAction *SeeNewsAction = nullptr;
    QAction *PickUpdateVersionUpdatesAction = nullptr;
    QAction *UpdateVersionAction = nullptr;
    QAction *InstallExternalsAction = nullptr;
    QAction *CloseAction = nullptr;
    QAction *RemoteControlAction = nullptr;
    QAction *ChangeProgramFilesPathAction = nullptr;
    QAction *ChangeReportFilesPathAction = nullptr;
    QAction *ErrorExplanationAction = nullptr;
    QAction *UnlockAdminAction = nullptr;
    QAction *CheckAllClinicsAction = nullptr;
    QAction *DatabaseManagerAction = nullptr;
    QAction *ViewScriptLogAction = nullptr;
    QAction *VerifyDbUserAction = nullptr;
    QAction *ChangeLoginAction = nullptr;
    QAction *ChangeDefaultLoginAction = nullptr;
    QAction *VerifyFileDbAction = nullptr;
    QAction *HelpAction = nullptr;
    QAction *UpdateInstrAction = nullptr;
    QAction *LabsAction = nullptr;
    QAction *actVerifyCommonDb = nullptr;

    // The buttons that show the actions, where a test or the window needs to reach them.
    QPushButton *ConnectButton = nullptr;
    QPushButton *SaveToRegistryButton = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *ViewScriptLogButton = nullptr;
    QPushButton *ChangeProgramFilesPathButton = nullptr;
    QPushButton *ChangeReportFilesPathButton = nullptr;

private:
    void CreateActions(QMainWindow *AForm);
    QWidget *CreateTopLine(QWidget *AParent);
    void CreateTabs(QWidget *AParent);
    QWidget *CreateProgramTab();
    QWidget *CreateVersionTab();
    QWidget *CreateDatabasTab();
    QWidget *CreateBasdataTab();
    QWidget *CreateMiscTab();
    QWidget *CreateAboutTab();
    QWidget *CreateConnectionRow(QWidget *AParent);
    QWidget *CreateDbErrorRow(QWidget *AParent);
    QWidget *CreateBottomRow(QWidget *AParent);
};

// The caption with a keyboard mnemonic in front of the character at AIndex.
QString WithMnemonic(const QString &ACaption, int AIndex);
