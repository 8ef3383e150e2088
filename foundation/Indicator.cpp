/*
 * Paints the indicator's current picture from an image list, and stores its properties so that
 * each real change asks for one repaint.
 */
#include "foundation/Indicator.h"

#include "foundation/VimoGrphUtils.h"

#include <QPainter>

TCommonIndicator::TCommonIndicator(QWidget *AOwner) : QWidget(AOwner) {}

void TCommonIndicator::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!FImgList)
        return;
    const int index = FIsOn ? FOnImgIndex : FOffImgIndex;
    if (index < 0 || index >= FImgList->Count())
        return;
    QPainter painter(this);
    // The picture is drawn at the top-left corner at its own size and is not scaled to the widget.
    painter.drawPixmap(0, 0, FImgList->GetBitmap(index));
}

template <typename T>
void TIndicator::Store(T &AField, const T &AValue)
{
    // Equal values return early, so a setter called with what is already shown queues no repaint.
    if (AField == AValue)
        return;
    AField = AValue;
    update();
}

void TIndicator::SetIsOn(bool AValue) { Store(FIsOn, AValue); }

void TIndicator::SetImgList(const TVimoImageList *AValue) { Store(FImgList, AValue); }

void TIndicator::SetOnImgIndex(int AValue) { Store(FOnImgIndex, AValue); }

void TIndicator::SetOffImgIndex(int AValue) { Store(FOffImgIndex, AValue); }
