/*
 * Builds the main window's whole widget tree in code and stores in TMainFormDesign members every
 * widget and action that other code needs. SetupDesign creates all actions first, because the tab
 * builders read their captions. It then stacks a top line, a six-tab widget, a connection row, a
 * hidden database-error row and a bottom button row in one vertical layout, and fixes the window
 * to the size of that content. Small widget subclasses adjust Qt's behaviour: a combo box whose
 * popup can be hooked or vetoed, a word-wrapped label with a set width, a taller tab bar, and a
 * push button that draws its icon and text left-aligned.
 */
#include "shell/VerktygMainFormDesign.h"

#include "foundation/Visuals.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Width of the word-wrapped text rows of the first tab.
constexpr int CTextRowWidth = 280;
// Width the information text of "Din server" asks for.
constexpr int CInfoTextWidth = 480;

// Creates an action owned by the form and added to it, so its shortcut works anywhere in the
// window. The icon is set only for an index of zero or more and only when the visuals module
// exists; otherwise the action has no icon and keeps just its caption.
QAction *NewAction(QMainWindow *AForm, const char *AName, const QString &ACaption,
                   int AImageIndex = -1)
{
    auto *action = new QAction(ACaption, AForm);
    action->setObjectName(QLatin1String(AName));
    if (AImageIndex >= 0 && VisualsDataModule)
        action->setIcon(VisualsDataModule->ImageList.Icon(AImageIndex));
    AForm->addAction(action);
    return action;
}

QLabel *NewBoldLabel(const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    // Copies the label's inherited font before setting bold, so family and size stay whatever the
    // parent gives.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The version rows of "Din server": bold on a light blue background.
QLabel *NewVersionValueLabel(QWidget *AParent)
{
    QLabel *label = NewBoldLabel(QString(), AParent);
    // Without auto-fill a QLabel does not paint its Window colour, so the palette change below
    // would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(0xDD, 0xEB, 0xF7));
    label->setPalette(palette);
    label->setMinimumWidth(160);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

// Returns an empty row widget and hands its new horizontal layout back through the reference; any
// earlier value of that pointer is overwritten. Margins are zero so the row lines up with its
// neighbours in the parent layout.
QWidget *NewRow(QWidget *AParent, QHBoxLayout *&ALayout)
{
    auto *row = new QWidget(AParent);
    ALayout = new QHBoxLayout(row);
    ALayout->setContentsMargins(0, 0, 0, 0);
    return row;
}

}  // namespace

// ---- TServerComboBox ---------------------------------------------------------------------------

TServerComboBox::TServerComboBox(QWidget *AParent) : QComboBox(AParent)
{
    setEditable(true);
    // Typing never drops the list down nor completes from it: a server name is typed whole.
    setCompleter(nullptr);
    // Pressing Enter does not add the typed name to the list, so the list holds only entries that
    // code puts there.
    setInsertPolicy(QComboBox::NoInsert);
}

// On every open request OnInitPopup runs first, then OnPopup may veto: when it is set and returns
// false, the list stays closed. With neither hook set, this behaves like the base class.
void TServerComboBox::showPopup()
{
    if (OnInitPopup)
        OnInitPopup();
    if (OnPopup && !OnPopup())
        return;
    QComboBox::showPopup();
}

// Opens the list while bypassing both hooks, so code that vetoed an earlier request can open it
// later without running them again.
void TServerComboBox::OpenPopupNow()
{
    QComboBox::showPopup();
}

// ---- helpers -----------------------------------------------------------------------------------

// ---- TTallTabWidget, TLeftAlignedButton ---------------------------------------------------------
// Drawn by the style itself: style sheets would put every widget of the window through Qt's
// style-sheet machinery, a noticeable part of the start-up.

namespace {

class TTallTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int AIndex) const override
    {
        constexpr int CTabHeight = 30;
        constexpr int CExtraWidth = 12;
        const QSize hint = QTabBar::tabSizeHint(AIndex);
        // Each tab is 12 px wider than the style asks and at least 30 px tall; a hint of 80x24
        // becomes 92x30, and a hint of 80x34 becomes 92x34.
        return {hint.width() + CExtraWidth, qMax(hint.height(), CTabHeight)};
    }
};

constexpr int CButtonPadding = 10;

}  // namespace

TWrappedLabel::TWrappedLabel(int APreferredWidth, QWidget *AParent)
    : QLabel(AParent), FPreferredWidth(APreferredWidth)
{
    // Word wrap makes heightForWidth meaningful, which sizeHint below relies on.
    setWordWrap(true);
}

QSize TWrappedLabel::sizeHint() const
{
    // The width is fixed to the preferred width, and the height is the number of wrapped lines at
    // that width. The layout therefore reserves room for all the text, and the label does not pick
    // its own width.
    return {FPreferredWidth, heightForWidth(FPreferredWidth)};
}

QSize TWrappedLabel::minimumSizeHint() const
{
    // Equal to the hint, so the layout can never squeeze the label and clip wrapped lines.
    return sizeHint();
}

TTallTabWidget::TTallTabWidget(QWidget *AParent) : QTabWidget(AParent)
{
    // The custom bar has to be installed before any tab is added; CreateTabs adds the tabs only
    // after construction.
    setTabBar(new TTallTabBar(this));
}

void TLeftAlignedButton::paintEvent(QPaintEvent *)
{
    // Only the bevel comes from the style; the icon and text are painted here at the left instead
    // of centred as CE_PushButton would place them.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The content rect is narrowed by 10 px on each side. For example, a content rect starting at
    // x=4 gives a left edge of 14; a 16 px icon then covers 14..29 and the text starts at 35 (29 +
    // 1 + 5).
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                     .adjusted(CButtonPadding, 0, -CButtonPadding, 0);
    if (!option.icon.isNull()) {
        // A disabled button paints its icon in the greyed mode so it matches the disabled text.
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QRect iconArea(area.left(), area.center().y() - option.iconSize.height() / 2,
                             option.iconSize.width(), option.iconSize.height());
        option.icon.paint(&painter, iconArea, Qt::AlignCenter, mode);
        area.setLeft(iconArea.right() + 1 + CButtonPadding / 2);
    }
    // TextShowMnemonic renders the ampersand as an underline instead of printing it. The enabled
    // flag lets the style choose disabled colours.
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          palette(), isEnabled(), text(), QPalette::ButtonText);
}

QSize TLeftAlignedButton::sizeHint() const
{
    const QSize hint = QPushButton::sizeHint();
    // Adds the 2 x 10 px padding that paintEvent takes from the content rect, plus 4 px of height,
    // so the caption is not cut after the shift to the left.
    return {hint.width() + 2 * CButtonPadding, hint.height() + 4};
}

// ---- helpers -----------------------------------------------------------------------------------

QString WithMnemonic(const QString &ACaption, int AIndex)
{
    // Puts '&' before the character at AIndex. For example, ("Stäng", 0) gives "&Stäng" and
    // ("Spara inställning", 1) gives "S&para inställning". An out-of-range index, including the -1
    // a failed indexOf returns, leaves the caption with no mnemonic.
    if (AIndex < 0 || AIndex >= ACaption.size())
        return ACaption;
    QString text = ACaption;
    text.insert(AIndex, QLatin1Char('&'));
    return text;
}

// ---- TMainFormDesign ---------------------------------------------------------------------------

void TMainFormDesign::SetupDesign(QMainWindow *AForm)
{
    // Must come first: the tab and row builders read action captions and wrap the actions in
    // buttons.
    CreateActions(AForm);
    LayoutControl = new QWidget(AForm);
    LayoutControl->setObjectName(QStringLiteral("LayoutControl"));
    auto *root = new QVBoxLayout(LayoutControl);
    root->setContentsMargins(10, 6, 10, 10);
    root->addWidget(CreateTopLine(LayoutControl));
    // Assigns SetupTabs, which the next line adds; swapping these two lines would add a null
    // widget.
    CreateTabs(LayoutControl);
    root->addWidget(SetupTabs);
    root->addWidget(CreateConnectionRow(LayoutControl));
    root->addWidget(CreateDbErrorRow(LayoutControl));
    root->addWidget(CreateBottomRow(LayoutControl));
    // The window sizes itself to its content and keeps that size.
    root->setSizeConstraint(QLayout::SetFixedSize);
    // The form takes ownership of the whole tree here. The label loop below dereferences members
    // that the builders above assign, so it must stay after them. UpdateInfoLabel is left out
    // because it holds a link and is set to rich text.
    AForm->setCentralWidget(LayoutControl);
    // Versions, progress texts, names and paths come from servers, files and settings: they
    // are shown as written, never read as markup.
    for (QLabel *label : {UpdateLabel, NewVersionExistsLabelItem, ServerVersionInfoItem, CurrentVersionLabel,
                          DownloadVersionLabel, DownloadVersionDateLabel, lblCommonDatabase, laylblAboutDUXVerktyg,
                          laylblVersionInfo, ProgramFilesLabel, ReportFilesLabel, ConnectionInfoLabel})
        label->setTextFormat(Qt::PlainText);

    // Owned by the form; no interval or connection is set here.
    ServerTimer = new QTimer(AForm);
    ServerTimer->setObjectName(QStringLiteral("ServerTimer"));
}

void TMainFormDesign::CreateActions(QMainWindow *AForm)
{
    using V = TVisualsDataModule;
    ConnectAction = NewAction(AForm, "ConnectAction", QStringLiteral("Testanslut!"), V::imgTestConnect);
    SaveToRegistryAction = NewAction(AForm, "SaveToRegistryAction",
                                     QStringLiteral("Spara inställningar"), V::imgSaveSettings);
    FetchLocalFilesAction = NewAction(AForm, "FetchLocalFilesAction", QStringLiteral("Hämta filer"),
                                      V::imgFetchFiles);
    SeeNewsAction = NewAction(AForm, "SeeNewsAction", QStringLiteral("Nyheter"), V::imgNews);
    PickUpdateVersionUpdatesAction = NewAction(AForm, "PickUpdateVersionUpdatesAction",
                                               QStringLiteral("Vad ingår?"), V::imgWhatsIncluded);
    UpdateVersionAction = NewAction(AForm, "UpdateVersionAction",
                                    QStringLiteral("Uppdatera version"), V::imgUpdateVersion);
    InstallExternalsAction = NewAction(AForm, "InstallExternalsAction",
                                       QStringLiteral("Installera övrigt..."), V::imgInstallOther);
    CloseAction = NewAction(AForm, "CloseAction", QStringLiteral("Stäng"), V::imgClose);
    RemoteControlAction = NewAction(AForm, "RemoteControlAction", QStringLiteral("Fjärrstyrning"),
                                    V::imgRemoteControl);
    // The two path actions share the caption "Ändra" and have no icon; they differ only in tooltip
    // and in the integer stored in data().
    ChangeProgramFilesPathAction = NewAction(AForm, "ChangeProgramFilesPathAction",
                                             QStringLiteral("Ändra"));
    ChangeProgramFilesPathAction->setToolTip(QStringLiteral("Ändra sökväg för programfiler"));
    ChangeProgramFilesPathAction->setData(1);
    ChangeReportFilesPathAction = NewAction(AForm, "ChangeReportFilesPathAction",
                                            QStringLiteral("Ändra"));
    ChangeReportFilesPathAction->setToolTip(QStringLiteral("Ändra sökväg till rapportfiler"));
    ChangeReportFilesPathAction->setData(3);
    ErrorExplanationAction = NewAction(AForm, "ErrorExplanationAction", QStringLiteral("?"));
    UnlockAdminAction = NewAction(AForm, "UnlockAdminAction", QStringLiteral("Lås upp"));
    CheckAllClinicsAction = NewAction(AForm, "CheckAllClinicsAction",
                                      QStringLiteral("Kontrollera basdata"), V::imgCheckBaseData);
    DatabaseManagerAction = NewAction(AForm, "DatabaseManagerAction",
                                      QStringLiteral("Start Database Manager"));
    ViewScriptLogAction = NewAction(AForm, "ViewScriptLogAction", QStringLiteral("Visa log"));
    VerifyDbUserAction = NewAction(AForm, "VerifyDbUserAction",
                                   QStringLiteral("Verifiera db-användare..."));
    ChangeLoginAction = NewAction(AForm, "ChangeLoginAction", QStringLiteral("Byt inloggning..."));
    ChangeDefaultLoginAction = NewAction(AForm, "ChangeDefaultLoginAction",
                                         QStringLiteral("Ändra normal inloggning..."));
    VerifyFileDbAction = NewAction(AForm, "VerifyFileDbAction",
                                   QStringLiteral("Verifiera fil-databas..."));
    HelpAction = NewAction(AForm, "HelpAction", QStringLiteral("?"));
    // Binds the platform's standard help key to the "?" action.
    HelpAction->setShortcut(QKeySequence::HelpContents);
    UpdateInstrAction = NewAction(AForm, "UpdateInstrAction",
                                  QStringLiteral("Uppdateringsinstruktioner"));
    LabsAction = NewAction(AForm, "LabsAction", QStringLiteral("Hantera lab..."), V::imgLabs);
    actVerifyCommonDb = NewAction(AForm, "actVerifyCommonDb",
                                  QStringLiteral("Verifiera lab-databas"), V::imgVerifyLabDb);
}

QWidget *TMainFormDesign::CreateTopLine(QWidget *AParent)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = NewRow(AParent, layout);
    auto *line = new QFrame(row);
    // A 2 px filled frame that stretches across the row, with the help button at its right end.
    line->setFixedHeight(2);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0x1E, 0x5A, 0xA8));
    line->setPalette(palette);
    layout->addWidget(line, 1, Qt::AlignVCenter);
    QPushButton *help = CreateActionButton(HelpAction, row);
    // The width is derived from the button's own height, so the one-character "?" button stays
    // nearly square instead of taking the default button width.
    help->setFixedWidth(help->sizeHint().height() + 6);
    layout->addWidget(help);
    return row;
}

void TMainFormDesign::CreateTabs(QWidget *AParent)
{
    SetupTabs = new TTallTabWidget(AParent);
    SetupTabs->setObjectName(QStringLiteral("SetupTabs"));
    // Every tab caption is shown whole: the window grows to the tab row rather than scroll it.
    SetupTabs->setUsesScrollButtons(false);
    SetupTabs->setElideMode(Qt::ElideNone);
    // Tabs appear in this order. Each builder creates its page without a parent, and addTab
    // reparents it into the tab widget.
    SetupTabs->addTab(CreateProgramTab(), QStringLiteral("Den här datorn"));
    SetupTabs->addTab(CreateVersionTab(), QStringLiteral("Din server"));
    SetupTabs->addTab(CreateDatabasTab(), QStringLiteral("Anslutning till databaser"));
    SetupTabs->addTab(CreateBasdataTab(), QStringLiteral("Basdata"));
    SetupTabs->addTab(CreateMiscTab(), QStringLiteral("Övrigt"));
    SetupTabs->addTab(CreateAboutTab(), QStringLiteral("Om"));
}

QWidget *TMainFormDesign::CreateProgramTab()
{
    ProgramFlikGroup = new QWidget;
    ProgramFlikGroup->setObjectName(QStringLiteral("ProgramFlikGroup"));
    auto *layout = new QVBoxLayout(ProgramFlikGroup);

    QHBoxLayout *row = nullptr;
    // The whole "Uppdaterar" row is kept as a member, not just its value label.
    UpdateLabelItem = NewRow(ProgramFlikGroup, row);
    row->addWidget(new QLabel(QStringLiteral("Uppdaterar"), UpdateLabelItem));
    UpdateLabel = NewBoldLabel(QString(), UpdateLabelItem);
    row->addWidget(UpdateLabel, 1);
    layout->addWidget(UpdateLabelItem);

    QWidget *fetchRow = NewRow(ProgramFlikGroup, row);
    row->addWidget(new QLabel(QStringLiteral("Tryck på knappen för att hämta version:"), fetchRow));
    const QString fetchText = QStringLiteral("Uppdatera lokal version");
    // The button shows its own caption with U as mnemonic, not the action's "Hämta filer".
    row->addWidget(CreateActionButton(FetchLocalFilesAction, fetchRow, WithMnemonic(fetchText, 0)));
    row->addStretch(1);
    layout->addWidget(fetchRow);

    // Iterating over addresses of the members lets one body create and assign both labels. The
    // fixed 280 px width makes long text grow the label's height rather than the window's width.
    for (QLabel **label : {&NewVersionExistsLabelItem, &ServerVersionInfoItem}) {
        *label = new QLabel(ProgramFlikGroup);
        (*label)->setWordWrap(true);
        (*label)->setFixedWidth(CTextRowWidth);
        layout->addWidget(*label);
    }
    layout->addStretch(1);
    return ProgramFlikGroup;
}

QWidget *TMainFormDesign::CreateVersionTab()
{
    VersionFlikGroup = new QWidget;
    VersionFlikGroup->setObjectName(QStringLiteral("VersionFlikGroup"));
    auto *layout = new QVBoxLayout(VersionFlikGroup);

    auto *top = new QHBoxLayout;
    auto *info = new QVBoxLayout;
    // Rich text is needed for the "instr" link. openExternalLinks is not turned on, so a click
    // emits linkActivated with "instr" instead of opening anything itself.
    UpdateInfoLabel = new TWrappedLabel(CInfoTextWidth, VersionFlikGroup);
    UpdateInfoLabel->setTextFormat(Qt::RichText);
    UpdateInfoLabel->setText(
        QStringLiteral("När VIMO skapat en ny version skall du uppdatera på denna flik. Planera "
                       "arbetet och ta god tid på dig! Detta behöver bara göras på en dator! ") +
        QStringLiteral("<br>") + QStringLiteral("Instruktioner kan hämtas ") +
        QStringLiteral("<a href=\"instr\">här</a>."));
    info->addWidget(UpdateInfoLabel);
    // Three caption/value rows; the values are the boxed bold labels from NewVersionValueLabel.
    auto *rows = new QFormLayout;
    CurrentVersionLabel = NewVersionValueLabel(VersionFlikGroup);
    DownloadVersionLabel = NewVersionValueLabel(VersionFlikGroup);
    DownloadVersionDateLabel = NewVersionValueLabel(VersionFlikGroup);
    rows->addRow(QStringLiteral("Din server har version"), CurrentVersionLabel);
    rows->addRow(QStringLiteral("VIMOs version är"), DownloadVersionLabel);
    rows->addRow(QStringLiteral("VIMOs version lades ut"), DownloadVersionDateLabel);
    info->addLayout(rows);
    top->addLayout(info, 1);

    auto *buttons = new QVBoxLayout;
    // Each of these buttons takes the first letter of its action caption as mnemonic.
    buttons->addWidget(CreateActionButton(SeeNewsAction, VersionFlikGroup,
                                          WithMnemonic(SeeNewsAction->text(), 0)));
    buttons->addWidget(CreateActionButton(PickUpdateVersionUpdatesAction, VersionFlikGroup,
                                          WithMnemonic(PickUpdateVersionUpdatesAction->text(), 0)));
    buttons->addWidget(CreateActionButton(UpdateVersionAction, VersionFlikGroup,
                                          WithMnemonic(UpdateVersionAction->text(), 0)));
    buttons->addStretch(1);
    top->addLayout(buttons);
    layout->addLayout(top);

    // Hidden at start. In its grid the memo spans rows 0 to 1 of column 0, the caption sits in row
    // 2, the progress bar in row 3, and the 48x48 result image at the top of column 1.
    DbUpdatesGroup = new QGroupBox(QStringLiteral("Uppdateringar"), VersionFlikGroup);
    DbUpdatesGroup->setObjectName(QStringLiteral("DbUpdatesGroup"));
    auto *updates = new QGridLayout(DbUpdatesGroup);
    DbuDisplayMemo = new QPlainTextEdit(DbUpdatesGroup);
    DbuDisplayMemo->setReadOnly(true);
    DbuDisplayMemo->setMinimumSize(420, 160);
    updates->addWidget(DbuDisplayMemo, 0, 0, 2, 1);
    DbuActivityIndicatorCaption = new QLabel(QStringLiteral("Kör databasuppdatering"), DbUpdatesGroup);
    updates->addWidget(DbuActivityIndicatorCaption, 2, 0);
    DbuActivityIndicator = new QProgressBar(DbUpdatesGroup);
    // A range of 0 to 0 makes the bar a busy indicator with no percentage; it also starts hidden.
    DbuActivityIndicator->setRange(0, 0);
    DbuActivityIndicator->setTextVisible(false);
    DbuActivityIndicator->setMaximumHeight(8);
    DbuActivityIndicator->hide();
    updates->addWidget(DbuActivityIndicator, 3, 0);
    DbuResultImage = new QLabel(DbUpdatesGroup);
    DbuResultImage->setFixedSize(48, 48);
    updates->addWidget(DbuResultImage, 0, 1, Qt::AlignTop);
    DbUpdatesGroup->hide();
    layout->addWidget(DbUpdatesGroup);

    QHBoxLayout *row = nullptr;
    HiddenItemsRow = NewRow(VersionFlikGroup, row);
    // Two check boxes and the log button share one row, left-aligned by the trailing stretch.
    CustomerNoManuallyCheckBox = new QCheckBox(QStringLiteral("Ange kundnr manuellt"), HiddenItemsRow);
    ForceFetchCheckBox = new QCheckBox(QStringLiteral("Hämta allt"), HiddenItemsRow);
    row->addWidget(CustomerNoManuallyCheckBox);
    row->addWidget(ForceFetchCheckBox);
    ViewScriptLogButton = CreateActionButton(ViewScriptLogAction, HiddenItemsRow);
    row->addWidget(ViewScriptLogButton);
    row->addStretch(1);
    layout->addWidget(HiddenItemsRow);
    layout->addStretch(1);
    return VersionFlikGroup;
}

QWidget *TMainFormDesign::CreateDatabasTab()
{
    DatabasFlikGroup = new QWidget;
    DatabasFlikGroup->setObjectName(QStringLiteral("DatabasFlikGroup"));
    auto *layout = new QVBoxLayout(DatabasFlikGroup);
    auto *rows = new QFormLayout;

    QHBoxLayout *row = nullptr;
    QWidget *serverRow = NewRow(DatabasFlikGroup, row);
    ServerComboBox = new TServerComboBox(serverRow);
    ServerComboBox->setObjectName(QStringLiteral("ServerComboBox"));
    // The editable field keeps at least 260 px so typed server names stay readable.
    ServerComboBox->setMinimumWidth(260);
    row->addWidget(ServerComboBox, 1);
    FetchingServerLabelItem = new QLabel(QStringLiteral("Hämtar..."), serverRow);
    // "Hämtar..." starts hidden next to the combo box.
    FetchingServerLabelItem->hide();
    row->addWidget(FetchingServerLabelItem);
    // "r": "S" belongs to "Stäng", always on screen.
    auto *serverCaption = new QLabel(QStringLiteral("Se&rver"), DatabasFlikGroup);
    // The buddy link makes Alt+R move focus to the server combo box.
    serverCaption->setBuddy(ServerComboBox);
    rows->addRow(serverCaption, serverRow);

    // Starts empty; its text is set later as plain text by SetupDesign's loop.
    lblCommonDatabase = new QLabel(DatabasFlikGroup);
    lblCommonDatabase->setObjectName(QStringLiteral("lblCommonDatabase"));
    rows->addRow(QStringLiteral("Databas"), lblCommonDatabase);
    layout->addLayout(rows);

    auto *group = new QGroupBox(QStringLiteral("Hantera anslutning till databasserver"),
                                DatabasFlikGroup);
    auto *buttons = new QHBoxLayout(group);
    // The caption becomes "&Testanslut!", giving Alt+T.
    ConnectButton = CreateActionButton(ConnectAction, group, WithMnemonic(ConnectAction->text(), 0));
    // The button carries the singular form; the action keeps its own caption.
    SaveToRegistryButton = CreateActionButton(SaveToRegistryAction, group,
                                              WithMnemonic(QStringLiteral("Spara inställning"), 1));
    // The trailing stretch keeps both buttons at their hint width, on the left.
    buttons->addWidget(ConnectButton);
    buttons->addWidget(SaveToRegistryButton);
    buttons->addStretch(1);
    layout->addWidget(group);
    layout->addStretch(1);
    return DatabasFlikGroup;
}

QWidget *TMainFormDesign::CreateBasdataTab()
{
    BasdataFlikGroup = new QWidget;
    BasdataFlikGroup->setObjectName(QStringLiteral("BasdataFlikGroup"));
    auto *layout = new QVBoxLayout(BasdataFlikGroup);
    // AlignLeft keeps the only button at its hint width instead of stretching across the tab.
    layout->addWidget(CreateActionButton(CheckAllClinicsAction, BasdataFlikGroup,
                                         WithMnemonic(CheckAllClinicsAction->text(), 0)),
                      0, Qt::AlignLeft);
    layout->addStretch(1);
    return BasdataFlikGroup;
}

QWidget *TMainFormDesign::CreateMiscTab()
{
    MiscFlikGroup = new QWidget;
    MiscFlikGroup->setObjectName(QStringLiteral("MiscFlikGroup"));
    auto *layout = new QVBoxLayout(MiscFlikGroup);
    struct TButton {
        QAction *Action;
        QString Mnemonic;  // the part of the caption whose first letter is the mnemonic
    };
    // Each mnemonic is found by searching the caption for the given text. For example, "Verifiera
    // fil-databas..." finds "atabas" at index 15, giving "Verifiera fil-d&atabas...". "Verifiera
    // lab-databas" finds "lab-" and underlines l. If the search text is missing, indexOf returns
    // -1 and the button gets no mnemonic.
    const TButton buttons[] = {
        {InstallExternalsAction, QStringLiteral("Installera")},
        {ChangeLoginAction, QStringLiteral("Byt")},
        {actVerifyCommonDb, QStringLiteral("lab-")},
        {LabsAction, QStringLiteral("Hantera")},
        {VerifyFileDbAction, QStringLiteral("atabas")},
        {VerifyDbUserAction, QStringLiteral("db-")},
        {ChangeDefaultLoginAction, QStringLiteral("normal")},
    };
    for (const TButton &button : buttons) {
        const QString caption = button.Action->text();
        // A TLeftAlignedButton parented to the tab is passed in as the fourth argument, next to
        // the action and its mnemonic caption.
        QPushButton *widget = CreateActionButton(
            button.Action, MiscFlikGroup, WithMnemonic(caption, caption.indexOf(button.Mnemonic)),
            new TLeftAlignedButton(MiscFlikGroup));
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return MiscFlikGroup;
}

QWidget *TMainFormDesign::CreateAboutTab()
{
    AboutFlikGroup = new QWidget;
    AboutFlikGroup->setObjectName(QStringLiteral("AboutFlikGroup"));
    auto *layout = new QVBoxLayout(AboutFlikGroup);
    laylblAboutDUXVerktyg = new QLabel(AboutFlikGroup);
    // The about text wraps; the version line below does not.
    laylblAboutDUXVerktyg->setWordWrap(true);
    laylblVersionInfo = new QLabel(AboutFlikGroup);
    layout->addWidget(laylblAboutDUXVerktyg);
    layout->addWidget(laylblVersionInfo);

    auto *paths = new QGroupBox(QStringLiteral("Sökvägar"), AboutFlikGroup);
    auto *rows = new QFormLayout(paths);
    // Holds addresses of members, so one loop body can create and assign both label/button pairs.
    struct TPathRow {
        const char *Caption;
        QLabel **Label;
        QAction *Action;
        QPushButton **Button;
    };
    const TPathRow pathRows[] = {
        {"Programfiler", &ProgramFilesLabel, ChangeProgramFilesPathAction,
         &ChangeProgramFilesPathButton},
        {"Rapportfiler", &ReportFilesLabel, ChangeReportFilesPathAction,
         &ChangeReportFilesPathButton},
    };
    // Each path row shows "-" until other code sets a path. The label stretches to at least 300
    // px, and its "Ändra" button starts hidden.
    for (const TPathRow &path : pathRows) {
        QHBoxLayout *row = nullptr;
        QWidget *widget = NewRow(paths, row);
        *path.Label = new QLabel(QStringLiteral("-"), widget);
        (*path.Label)->setMinimumWidth(300);
        row->addWidget(*path.Label, 1);
        *path.Button = CreateActionButton(path.Action, widget);
        (*path.Button)->hide();
        row->addWidget(*path.Button);
        // The captions are literals, converted with fromUtf8.
        rows->addRow(QString::fromUtf8(path.Caption), widget);
    }
    layout->addWidget(paths);
    layout->addStretch(1);
    return AboutFlikGroup;
}

QWidget *TMainFormDesign::CreateConnectionRow(QWidget *AParent)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = NewRow(AParent, layout);
    // "Anslutning" caption followed by an info label that takes the rest of the row.
    layout->addWidget(new QLabel(QStringLiteral("Anslutning"), row));
    ConnectionInfoLabel = new QLabel(row);
    ConnectionInfoLabel->setObjectName(QStringLiteral("ConnectionInfoLabel"));
    // The pointing-hand cursor marks the label as clickable; its text is shown as plain text.
    ConnectionInfoLabel->setCursor(Qt::PointingHandCursor);
    layout->addWidget(ConnectionInfoLabel, 1);
    return row;
}

QWidget *TMainFormDesign::CreateDbErrorRow(QWidget *AParent)
{
    QHBoxLayout *layout = nullptr;
    // The whole row is the member, so it can be shown and hidden as one unit; it starts hidden.
    DbErrorMessageGroup = NewRow(AParent, layout);
    DbErrorMessageGroup->setObjectName(QStringLiteral("DbErrorMessageGroup"));
    layout->addWidget(new QLabel(QStringLiteral("Databasfel:"), DbErrorMessageGroup));
    QLabel *text = NewBoldLabel(QStringLiteral("Kunde inte ansluta till gemensam lab databas"),
                                DbErrorMessageGroup);
    QPalette palette = text->palette();
    // A fixed message in bold red, stretched across the row.
    palette.setColor(QPalette::WindowText, Qt::red);
    text->setPalette(palette);
    layout->addWidget(text, 1);
    QPushButton *explain = CreateActionButton(ErrorExplanationAction, DbErrorMessageGroup);
    // Same narrow sizing as the help button: the width is the height plus 6 px.
    explain->setFixedWidth(explain->sizeHint().height() + 6);
    layout->addWidget(explain);
    DbErrorMessageGroup->hide();
    return DbErrorMessageGroup;
}

QWidget *TMainFormDesign::CreateBottomRow(QWidget *AParent)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = NewRow(AParent, layout);
    layout->addWidget(CreateActionButton(RemoteControlAction, row,
                                         WithMnemonic(RemoteControlAction->text(), 0)));
    UnlockImage = new QLabel(row);
    UnlockImage->setObjectName(QStringLiteral("UnlockImage"));
    // A 16 px shield icon from the current style. It starts hidden and uses a pointing-hand
    // cursor.
    UnlockImage->setPixmap(row->style()->standardIcon(QStyle::SP_VistaShield).pixmap(16, 16));
    UnlockImage->setCursor(Qt::PointingHandCursor);
    UnlockImage->hide();
    layout->addWidget(UnlockImage);
    // The stretch pushes Close to the right edge, away from the remote-control button.
    layout->addStretch(1);
    // "&Stäng" takes Alt+S, which is why the server caption uses r.
    CloseButton = CreateActionButton(CloseAction, row, WithMnemonic(CloseAction->text(), 0));
    layout->addWidget(CloseButton);
    return row;
}
