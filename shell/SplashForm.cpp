#include "shell/SplashForm.h"

#include "foundation/Visuals.h"
#include "shell/VimoDuxVerktygMain.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <QScreen>

namespace {

TSplashForm *GSplashForm = nullptr;
bool GSplashShown = false;

bool IsDialog(QObject *AObject)
{
    auto *dialog = qobject_cast<QDialog *>(AObject);
    return dialog && dialog->isWindow();
}

bool IsAnyDialogShown()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (IsDialog(window) && window->isVisible())
            return true;
    }
    return false;
}

}  // namespace

// The picture is stored as raw pixels (see resources/tools/splashpicture), uncompressed in the
// program: shown in place, without decoding, as the first thing the user sees.
static QPixmap LoadSplashPicture()
{
    const QResource resource(QStringLiteral(":/vimo/pictures/splash.rgb32"));
    const QByteArray data = resource.uncompressedData();
    const qsizetype headerEnd = data.indexOf('\n');
    const QList<QByteArray> header = data.left(headerEnd).split(' ');
    if (headerEnd < 0 || header.size() != 3 || header.at(0) != "VIMORGB32")
        return QPixmap();
    const int width = header.at(1).toInt(), height = header.at(2).toInt();
    if (width <= 0 || height <= 0 || data.size() - headerEnd - 1 < qsizetype(width) * height * 4)
        return QPixmap();
    QImage image(reinterpret_cast<const uchar *>(data.constData() + headerEnd + 1), width, height,
                 width * 4, QImage::Format_RGB32);
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        image = image.copy();
        auto *pixels = reinterpret_cast<quint32 *>(image.bits());
        for (qsizetype i = 0; i < qsizetype(width) * height; ++i)
            pixels[i] = qFromLittleEndian(pixels[i]);
    }
    return QPixmap::fromImage(image);
}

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
    // Window lists and task bars show the title even of a window without a title bar.
    setWindowTitle(ApplicationTitle());
    setFixedSize(334, 183);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(89, 89, 89));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(WindowFont());
    SplashImage = new QLabel(this);
    SplashImage->setObjectName(QStringLiteral("SplashImage"));
    SplashImage->setPixmap(LoadSplashPicture());
    SplashImage->setAttribute(Qt::WA_TranslucentBackground);
    SplashImage->setFocusPolicy(Qt::NoFocus);
    SplashImage->adjustSize();
    FormCreate();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    qApp->installEventFilter(this);
}

// A dialog's show event comes before the window system maps it: the splash is out of the way
// by the time the dialog appears.
bool TSplashForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    const QEvent::Type type = AEvent->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && IsDialog(AWatched))
        FollowDialogs();
    return QWidget::eventFilter(AWatched, AEvent);
}

void TSplashForm::FollowDialogs()
{
    const bool dialogShown = IsAnyDialogShown();
    if (dialogShown && isVisible())
        hide();
    else if (!dialogShown && !isVisible() && GSplashShown)
        show();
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
    if (IsAnyDialogShown())
        return;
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
