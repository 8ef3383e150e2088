#include "shell/SplashForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QScreen>

namespace {

TSplashForm *GSplashForm = nullptr;
bool GSplashShown = false;

}  // namespace

QRegion CreateSplashRegion()
{
    const QPolygon outline({QPoint(0, 0), QPoint(331, 0), QPoint(331, 4), QPoint(333, 4),
                            QPoint(333, 182), QPoint(4, 182), QPoint(4, 180), QPoint(0, 180),
                            QPoint(0, 0)});
    return QRegion(outline, Qt::WindingFill);
}

TSplashForm::TSplashForm()
    // Outside the window manager's care: some managers frame even a frameless splash window,
    // and a border would cut the shaped outline.
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("SplashScreenForm"));
    setFixedSize(334, 183);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(89, 89, 89));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(QFont(QStringLiteral("Tahoma")));
    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setPixmap(QPixmap(QStringLiteral(":/vimo/pictures/splash.png")));
    SplashImage->setAttribute(Qt::WA_TranslucentBackground);
    SplashImage->setFocusPolicy(Qt::NoFocus);
    SplashImage->adjustSize();
    FormCreate();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSplashForm::FormCreate()
{
    SplashImage->move(0, 0);
    const QRegion region = CreateSplashRegion();
    // Without a region the window simply keeps its rectangular shape.
    if (!region.isEmpty())
        setMask(region);
}

void TSplashForm::ShowSplash()
{
    if (!GSplashForm) {
        GSplashForm = new TSplashForm();
        GSplashShown = true;
    }
    GSplashForm->show();
    GSplashForm->repaint();
}

void TSplashForm::HideSplash()
{
    if (!GSplashShown)
        return;
    GSplashShown = false;
    TSplashForm *form = GSplashForm;
    GSplashForm = nullptr;
    form->hide();
    delete form;
}

TSplashForm *TSplashForm::Current() { return GSplashForm; }
