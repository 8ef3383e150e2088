#pragma once

#include "foundation/VimoGrphUtils.h"
#include "platform/ui/AlertWindow.h"

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

// Short messages that pop up beside the work: at a control, at a screen point, or as a pinned
// box that stays until it is hidden. The error variants show the message at the offending
// control and then end the current operation with the silent abort.

enum class TPopupMessageTyp { Info, Question, Wait, Error, Print };

enum class TInfoPosition { UpperLeft, UpperRight, LowerLeft, LowerRight, Center };

// Gives the text of an error message when it is needed.
using TMessageStringFunction = std::function<QString()>;

// A dataset field as the error boxes see it: it can give the focus to the control that edits it
// (and does nothing when no such control is shown).
class IFieldFocus {
public:
    virtual ~IFieldFocus() = default;
    virtual void FocusControl() = 0;
};

class TVimoInfoBox : public QObject {
    Q_OBJECT
public:
    explicit TVimoInfoBox(QObject *AOwner = nullptr);

    void DataModuleCreate(QObject *Sender);

    void ShowInfoBox(const QString &AMessage);
    void ShowPrintingInfoBox();
    // Hides every box, pinned or not.
    void HideMsg();
    void ShowInfoMsg(const QString &AMessage, const QPoint &APosition);
    void ShowErrMsg(const QString &AMessage, const QPoint &APosition);
    // At the point (20, 20) of AControl, which gets the focus with its text selected; at the
    // screen's top-left corner without a control.
    void ShowMessageOnControl(const QString &AMessage, TPopupMessageTyp ATyp, QWidget *AControl);
    void ShowInfoOnControl(const QString &AMessage, QWidget *AControl);
    // Shows the error without ending the operation.
    void ShowErrorInfoOnControl(const QString &AMessage, QWidget *AControl);
    // When AIsError: shows the text at AControl and ends the operation with the silent abort.
    void ShowErrorBox(QWidget *AControl, bool AIsError,
                      const TMessageStringFunction &AErrorMsgFunction);
    // The same at the control that edits AField (the focused control; none without a field).
    void ShowErrorBoxDB(IFieldFocus *AField, bool AIsError,
                        const TMessageStringFunction &AErrorMsgFunction);
    void ShowErrorOnControl(const QString &AMessage, QWidget *AControl);
    void ShowErrorOnField(const QString &AMessage, IFieldFocus *AField);
    void ShowErrorOnFocusedControl(const QString &AErrorMessage);
    void ShowConditionalErrorMessageForControl(bool AIsError, QWidget *AControl,
                                               const QString &AErrorMessage);

    // The caption a message window of the type carries.
    static QString Caption(TPopupMessageTyp ATyp);

    vimo::AlertWindowManager AlertWindowManager;
    TVimoImageList MessageImageList;

private:
    void ShowMessageAt(const QString &AMessage, TPopupMessageTyp ATyp, const QPoint &APosition);
    void ShowPinnedMessage(const QString &ACaption, const QString &AMessage, int AImageIndex);
    void CentreOnActiveForm(QWidget *AWindow) const;
    bool DrawAlertBackground(QPainter &ACanvas, const QRect &ARect) const;

    QColor FEndColor;
    TInfoPosition FPosition = TInfoPosition::UpperLeft;
    QColor FStartColor;
};

// The process-wide info box, made on first use and owned by the application.
TVimoInfoBox *GetVimoInfoBox();
