#pragma once

#include <QWidget>

class TVimoImageList;

// A control that shows one of two pictures of an image list according to an on/off state. An
// index of -1, or one outside the list, shows no picture.
class TCommonIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TCommonIndicator(QWidget *AOwner = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

    bool FIsOn = false;
    int FOffImgIndex = -1;
    int FOnImgIndex = -1;
    const TVimoImageList *FImgList = nullptr;  // not owned
};

// The indicator with its state and pictures as properties; each setter repaints, and does
// nothing when the value is unchanged.
class TIndicator : public TCommonIndicator {
    Q_OBJECT
public:
    using TCommonIndicator::TCommonIndicator;

    bool IsOn() const { return FIsOn; }
    void SetIsOn(bool AValue);
    const TVimoImageList *ImgList() const { return FImgList; }
    void SetImgList(const TVimoImageList *AValue);
    int OnImgIndex() const { return FOnImgIndex; }
    void SetOnImgIndex(int AValue);
    int OffImgIndex() const { return FOffImgIndex; }
    void SetOffImgIndex(int AValue);

private:
    template <typename T>
    void Store(T &AField, const T &AValue);
};
