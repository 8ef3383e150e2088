/*
 * Shows short message windows through one vimo::AlertWindowManager, each with a caption chosen by
 * type and a 24-pixel picture drawn at construction. The pictures go into MessageImageList in
 * TPopupMessageTyp order, so int(type) is the picture's index for both ShowMessageAt and
 * ShowPinnedMessage. Point and control messages reset the manager to automatic placement and then
 * move the window to a screen point. Pinned messages use FPosition, or centre on the active form,
 * and stay until HideMsg. The error helpers show the message at a control and then call
 * vimo::Abort, and GetVimoInfoBox makes the single instance on demand.
 */
#include "foundation/VimoAlertWindow.h"

#include "foundation/VimoWinUtils.h"
#include "foundation/Visuals.h"
#include "platform/core/Exception.h"
#include "platform/ui/BusySpan.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

namespace {

// Side of every message picture in pixels; the image list is made with the same size, and the
// drawing coordinates below assume it.
constexpr int kPictureSize = 24;

// ---- The message pictures, drawn rather than stored: one per message type ----

QPixmap BlankPicture()
{
    QPixmap picture(kPictureSize, kPictureSize);
    // Transparent, so only the drawn shape shows against the window's gradient background.
    picture.fill(Qt::transparent);
    return picture;
}

// Draws a filled circle with a bold white letter centred on it. The circle starts at 1.5 so that
// its 1-pixel outline, centred on the path, covers whole pixels under antialiasing; 1.5 + 21 =
// 22.5 keeps it inside the 24-pixel square.
void DrawCircledSign(QPainter &APainter, const QColor &AColor, const QString &ASign)
{
    APainter.setPen(QPen(AColor.darker(140), 1));
    APainter.setBrush(AColor);
    APainter.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    QFont font = APainter.font();
    font.setPixelSize(16);
    font.setBold(true);
    APainter.setFont(font);
    APainter.setPen(Qt::white);
    APainter.drawText(QRect(0, 0, kPictureSize, kPictureSize), Qt::AlignCenter, ASign);
}

// Draws an orange ring with a white face and two hands from the centre (12, 12): one up to y 7 and
// one right to x 16.
void DrawClock(QPainter &APainter)
{
    const QColor orange(0xF0, 0x8C, 0x00);
    APainter.setPen(QPen(orange.darker(140), 1));
    APainter.setBrush(orange);
    APainter.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    APainter.setBrush(Qt::white);
    APainter.drawEllipse(QRectF(4.5, 4.5, 15, 15));
    APainter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    APainter.drawLine(QPointF(12, 12), QPointF(12, 7));
    APainter.drawLine(QPointF(12, 12), QPointF(16, 12));
}

// Draws a red triangle from the top centre to both bottom corners, with the white mark placed in
// the band from y 6 to 22, where the triangle is wide enough to hold it.
void DrawWarning(QPainter &APainter)
{
    const QColor red(0xD8, 0x20, 0x20);
    QPainterPath triangle;
    triangle.moveTo(12, 1.5);
    triangle.lineTo(22.5, 21.5);
    triangle.lineTo(1.5, 21.5);
    triangle.closeSubpath();
    APainter.setPen(QPen(red.darker(140), 1));
    APainter.setBrush(red);
    APainter.drawPath(triangle);
    QFont font = APainter.font();
    font.setPixelSize(14);
    font.setBold(true);
    APainter.setFont(font);
    APainter.setPen(Qt::white);
    APainter.drawText(QRect(0, 6, kPictureSize, 16), Qt::AlignCenter, QStringLiteral("!"));
}

// Draws the paper, the body and the output tray in that order, so the tray at the bottom overlaps
// the body.
void DrawPrinter(QPainter &APainter)
{
    const QColor blue(0x20, 0x60, 0xC0);
    APainter.setPen(QPen(blue.darker(140), 1));
    APainter.setBrush(Qt::white);
    APainter.drawRect(QRectF(6.5, 2.5, 11, 8));
    APainter.setBrush(blue);
    APainter.drawRoundedRect(QRectF(1.5, 9.5, 21, 9), 2, 2);
    APainter.setBrush(Qt::white);
    APainter.drawRect(QRectF(6.5, 15.5, 11, 7));
}

// Draws the picture of one message type; end() is called before the pixmap is wrapped, so the
// painter is finished with it by then.
QIcon MessagePicture(TPopupMessageTyp ATyp)
{
    QPixmap picture = BlankPicture();
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (ATyp) {
    case TPopupMessageTyp::Info:
        DrawCircledSign(painter, QColor(0x1E, 0x64, 0xC8), QStringLiteral("i"));
        break;
    case TPopupMessageTyp::Question:
        DrawCircledSign(painter, QColor(0x28, 0xA0, 0x3C), QStringLiteral("?"));
        break;
    case TPopupMessageTyp::Wait:
        DrawClock(painter);
        break;
    case TPopupMessageTyp::Error:
        DrawWarning(painter);
        break;
    case TPopupMessageTyp::Print:
        DrawPrinter(painter);
        break;
    }
    painter.end();
    return QIcon(picture);
}

// Maps the configured corner to the manager's placement. Center has no counterpart in the manager
// and yields Automatic, because ShowPinnedMessage does the centring itself.
vimo::AlertWindowManager::WindowPosition ManagerPosition(TInfoPosition APosition)
{
    using P = vimo::AlertWindowManager::WindowPosition;
    switch (APosition) {
    case TInfoPosition::UpperLeft:
        return P::TopLeft;
    case TInfoPosition::UpperRight:
        return P::TopRight;
    case TInfoPosition::LowerLeft:
        return P::BottomLeft;
    case TInfoPosition::LowerRight:
        return P::BottomRight;
    case TInfoPosition::Center:
        break;
    }
    return P::Automatic;
}

// Gives the control the focus with all its text selected, so the user can type the right value
// over the wrong one at once.
void FocusAndSelect(QWidget *AControl)
{
    // Only editable combo boxes have a line edit; any other widget just gets the focus.
    if (auto *edit = qobject_cast<QLineEdit *>(AControl))
        edit->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(AControl))
        spin->selectAll();
    else if (auto *text = qobject_cast<QTextEdit *>(AControl))
        text->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(AControl))
        plain->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(AControl); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    AControl->setFocus(Qt::OtherFocusReason);
}

// The one box GetVimoInfoBox hands out. QPointer turns null when the box is destroyed, so the next
// call makes a new box instead of using a dangling pointer.
QPointer<TVimoInfoBox> VimoInfoBox;

}  // namespace

// The manager and the image list are members, so they exist before the body adds the pictures and
// sets the fonts.
TVimoInfoBox::TVimoInfoBox(QObject *AOwner)
    : QObject(AOwner), MessageImageList(QSize(kPictureSize, kPictureSize))
{
    // Added in enum order: Info 0, Question 1, Wait 2, Error 3, Print 4. Reordering either list
    // breaks the index lookups in ShowMessageAt and ShowPinnedMessage.
    for (TPopupMessageTyp typ : {TPopupMessageTyp::Info, TPopupMessageTyp::Question,
                                 TPopupMessageTyp::Wait, TPopupMessageTyp::Error,
                                 TPopupMessageTyp::Print})
        MessageImageList.Add(MessagePicture(typ));
    // The look the windows are designed with; DataModuleCreate then sets the running values.
    QFont caption = WindowFont();
    caption.setPixelSize(13);
    caption.setBold(true);
    QFont text = WindowFont();
    text.setPixelSize(11);
    AlertWindowManager.setCaptionFont(caption);
    AlertWindowManager.setTextFont(text);
    AlertWindowManager.setMinHeight(50);
    AlertWindowManager.setAlphaBlend(255);
    AlertWindowManager.setDisplayTime(0);
    // Runs last, so its values replace the alpha 255 and display time 0 set just above.
    DataModuleCreate(this);
}

// Sets the running look: alpha 220, display time 3000, the two light blue gradient colours and the
// background painter. The painter captures this, and it stays valid because the manager is a
// member and cannot outlive the box.
void TVimoInfoBox::DataModuleCreate(QObject * /*Sender*/)
{
    AlertWindowManager.setAlphaBlend(220);
    AlertWindowManager.setDisplayTime(3000);
    FStartColor = QColor(0xAA, 0xCC, 0xFF);
    FEndColor = QColor(0xDD, 0xEE, 0xFF);
    AlertWindowManager.setBackgroundPainter(
        [this](QPainter &ACanvas, const QRect &ARect) {
            return DrawAlertBackground(ACanvas, ARect);
        });
}

// Info and Print both fall through to the default caption.
QString TVimoInfoBox::Caption(TPopupMessageTyp ATyp)
{
    switch (ATyp) {
    case TPopupMessageTyp::Question:
        return QStringLiteral("Fråga");
    case TPopupMessageTyp::Wait:
        return QStringLiteral("Vänta");
    case TPopupMessageTyp::Error:
        return QStringLiteral("Fel");
    case TPopupMessageTyp::Info:
    case TPopupMessageTyp::Print:
        break;
    }
    return QStringLiteral("Information");
}

// Pinned, so it stays on screen until HideMsg.
void TVimoInfoBox::ShowInfoBox(const QString &AMessage)
{
    ShowPinnedMessage(QStringLiteral("Information"), AMessage, int(TPopupMessageTyp::Info));
}

void TVimoInfoBox::ShowPrintingInfoBox()
{
    ShowPinnedMessage(QStringLiteral("Hämtar utskrift"),
                      QStringLiteral("Detta kan ta någon minut..."), int(TPopupMessageTyp::Print));
}

// Unpins each window first, since a pinned window stays up. The loop runs over a copy taken before
// it starts, from last to first, so any change hideAlert makes to the manager's own list does not
// affect it.
void TVimoInfoBox::HideMsg()
{
    const QList<vimo::AlertWindow *> windows = AlertWindowManager.windows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        (*it)->setPinned(false);
        (*it)->hideAlert();
    }
}

void TVimoInfoBox::ShowInfoMsg(const QString &AMessage, const QPoint &APosition)
{
    ShowMessageAt(AMessage, TPopupMessageTyp::Info, APosition);
}

void TVimoInfoBox::ShowErrMsg(const QString &AMessage, const QPoint &APosition)
{
    ShowMessageAt(AMessage, TPopupMessageTyp::Error, APosition);
}

void TVimoInfoBox::ShowMessageOnControl(const QString &AMessage, TPopupMessageTyp ATyp,
                                        QWidget *AControl)
{
    // With no control the message goes to the global point (0, 0).
    QPoint position(0, 0);
    if (AControl) {
        FocusAndSelect(AControl);
        // The point (20, 20) inside the control, in screen coordinates, so the window's corner
        // sits over the control rather than at its edge.
        position = AControl->mapToGlobal(QPoint(20, 20));
    }
    ShowMessageAt(AMessage, ATyp, position);
}

void TVimoInfoBox::ShowInfoOnControl(const QString &AMessage, QWidget *AControl)
{
    ShowMessageOnControl(AMessage, TPopupMessageTyp::Info, AControl);
}

void TVimoInfoBox::ShowErrorInfoOnControl(const QString &AMessage, QWidget *AControl)
{
    ShowMessageOnControl(AMessage, TPopupMessageTyp::Error, AControl);
}

void TVimoInfoBox::ShowErrorBox(QWidget *AControl, bool AIsError,
                                const TMessageStringFunction &AErrorMsgFunction)
{
    // Nothing happens unless AIsError. In that case the message function is never called, so
    // building its text costs nothing in the common case.
    if (!AIsError)
        return;
    ShowMessageOnControl(AErrorMsgFunction(), TPopupMessageTyp::Error, AControl);
    // Called after the window is shown, so the message is already up when the operation ends.
    vimo::Abort();
}

void TVimoInfoBox::ShowErrorBoxDB(IFieldFocus *AField, bool AIsError,
                                  const TMessageStringFunction &AErrorMsgFunction)
{
    if (!AIsError)
        return;
    QWidget *control = nullptr;
    if (AField) {
        // FocusControl moves the focus, and the control is then read back from QApplication. If
        // the field shows no control, whatever already had the focus, or nullptr, is used.
        AField->FocusControl();
        control = QApplication::focusWidget();
    }
    ShowErrorBox(control, true, AErrorMsgFunction);
}

void TVimoInfoBox::ShowErrorOnControl(const QString &AMessage, QWidget *AControl)
{
    ShowErrorBox(AControl, true, [AMessage] { return AMessage; });
}

void TVimoInfoBox::ShowErrorOnField(const QString &AMessage, IFieldFocus *AField)
{
    ShowErrorBoxDB(AField, true, [AMessage] { return AMessage; });
}

void TVimoInfoBox::ShowErrorOnFocusedControl(const QString &AErrorMessage)
{
    // Null when no widget has the focus, in which case the message shows at (0, 0).
    ShowErrorOnControl(AErrorMessage, QApplication::focusWidget());
}

void TVimoInfoBox::ShowConditionalErrorMessageForControl(bool AIsError, QWidget *AControl,
                                                         const QString &AErrorMessage)
{
    ShowErrorBox(AControl, AIsError, [AErrorMessage] { return AErrorMessage; });
}

void TVimoInfoBox::ShowMessageAt(const QString &AMessage, TPopupMessageTyp ATyp,
                                 const QPoint &APosition)
{
    // Reset on every call because ShowPinnedMessage can leave a corner position set on the shared
    // manager.
    AlertWindowManager.setWindowPosition(vimo::AlertWindowManager::WindowPosition::Automatic);
    vimo::AlertWindow *window = AlertWindowManager.show(
        Caption(ATyp), AMessage, MessageImageList.GetBitmap(int(ATyp)));
    // Moved to the given point first; AdjustFormOnMonitor then gets the window and that same
    // point.
    window->move(APosition);
    TVimoWinUtils::AdjustFormOnMonitor(window, APosition);
}

void TVimoInfoBox::ShowPinnedMessage(const QString &ACaption, const QString &AMessage,
                                     int AImageIndex)
{
    // Center is not handed to the manager; the window is placed after it exists.
    if (FPosition != TInfoPosition::Center)
        AlertWindowManager.setWindowPosition(ManagerPosition(FPosition));
    vimo::AlertWindow *window =
        AlertWindowManager.show(ACaption, AMessage, MessageImageList.GetBitmap(AImageIndex));
    if (FPosition == TInfoPosition::Center)
        CentreOnActiveForm(window);
    // Pinned and without caption buttons, so the user cannot close it from its caption; HideMsg
    // removes it.
    window->setPinned(true);
    window->setCaptionButtonsVisible(false);
    // Painted before the caller goes on with the work the box announces.
    vimo::BusySpan::processEvents();
}

// Example: an active form whose frame is at (100, 100) with size 800x600 has its centre at (499,
// 399), so a 300x80 window moves to (349, 359). When the alert itself is active it is not taken as
// the form, and the primary screen's free area is used instead. Both coordinates are clamped at 0
// so the window does not start off the top or the left edge.
void TVimoInfoBox::CentreOnActiveForm(QWidget *AWindow) const
{
    const QWidget *form = QApplication::activeWindow();
    QRect bounds;
    if (form && form != AWindow)
        bounds = form->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        bounds = screen->availableGeometry();
    const QPoint centre = bounds.center();
    AWindow->move(qMax(0, centre.x() - AWindow->width() / 2),
                  qMax(0, centre.y() - AWindow->height() / 2));
}

// Draws a navy 1-pixel frame, then a vertical gradient inside it from FStartColor at the top to
// FEndColor at the bottom. The frame rectangle is shrunk by one at the right and bottom because a
// 1-pixel outline reaches one pixel past the rectangle's width. save and restore keep the caller's
// pen and brush.
bool TVimoInfoBox::DrawAlertBackground(QPainter &ACanvas, const QRect &ARect) const
{
    ACanvas.save();
    ACanvas.setPen(QColor(0x00, 0x00, 0x80));
    ACanvas.setBrush(Qt::NoBrush);
    ACanvas.drawRect(ARect.adjusted(0, 0, -1, -1));
    const QRect inner = ARect.adjusted(1, 1, -1, -1);
    QLinearGradient gradient(inner.topLeft(), inner.bottomLeft());
    gradient.setColorAt(0, FStartColor);
    gradient.setColorAt(1, FEndColor);
    ACanvas.fillRect(inner, gradient);
    ACanvas.restore();
    return true;
}

TVimoInfoBox *GetVimoInfoBox()
{
    // Owned by the application object, so it is deleted along with it.
    if (!VimoInfoBox)
        VimoInfoBox = new TVimoInfoBox(QCoreApplication::instance());
    return VimoInfoBox;
}
