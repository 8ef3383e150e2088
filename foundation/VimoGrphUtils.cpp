/*
 * Drawing, colour and picture helpers for the windows, plus an indexed icon list, a JPEG holder
 * and a lazily created font provider. The JPEG path runs from a TPicture through PicToJPEG: a
 * picture larger than the box is fitted by JpegTargetSize, resampled by Qt's smooth scaling or by
 * the two-pass Lanczos-3 filter built from LanczosTaps, and compressed at quality 100, while a
 * JPEG that needs no shrinking is returned byte for byte. Helpers that change the pen or clipping
 * restore them through TPenClipGuard. The black-or-white choice rounds a weighted sum half to even
 * and feeds both the colour getters and the font provider, whose single instance lives until
 * Remove.
 */
#include "foundation/VimoGrphUtils.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <QBitmap>
#include <QBuffer>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Puts a and b in ascending order.
void OrderInts(int &a, int &b)
{
    if (b < a)
        std::swap(a, b);
}

// p / q rounded to the nearest integer, halves to the even neighbour; exact for p >= 0, q > 0.
qint64 RoundHalfEven(qint64 p, qint64 q)
{
    // Example with q = 10: p = 25 gives quot 2 and twiceRem 10 == q with even quot, so 2; p = 35
    // gives odd quot 3, so 4; p = 26 gives twiceRem 12 > 10, so 3.
    const qint64 quot = p / q;
    const qint64 twiceRem = 2 * (p % q);
    if (twiceRem > q || (twiceRem == q && quot % 2 != 0))
        return quot + 1;
    return quot;
}

void CheckJpegCodec(bool AForWriting)
{
    // Qt's list of plugin formats is asked for the direction needed, so a missing plugin fails
    // here with a readable message before any reading or writing starts.
    const QList<QByteArray> formats = AForWriting ? QImageWriter::supportedImageFormats()
                                                  : QImageReader::supportedImageFormats();
    if (!formats.contains("jpeg"))
        throw vimo::Exception(QStringLiteral(
            "JPEG-bilder kan inte hanteras: Qts bildformat \"jpeg\" saknas "
            "(insticksmodulen qjpeg är inte installerad)"));
}

// Restores the painter's pen and clipping when a drawing helper leaves, also on error.
class TPenClipGuard {
public:
    // Captures pen, clip state and clip region when built; the helpers set their own clip after
    // this, so the destructor puts back what the caller had.
    explicit TPenClipGuard(QPainter &APainter)
        : FPainter(APainter), FPen(APainter.pen()), FHadClip(APainter.hasClipping()),
          FClip(APainter.clipRegion())
    {
    }
    ~TPenClipGuard()
    {
        FPainter.setPen(FPen);
        // A painter that had no clipping gets clipping switched off rather than an empty clip
        // region, which would hide everything drawn later.
        if (FHadClip)
            FPainter.setClipRegion(FClip);
        else
            FPainter.setClipping(false);
    }
    TPenClipGuard(const TPenClipGuard &) = delete;
    TPenClipGuard &operator=(const TPenClipGuard &) = delete;

private:
    QPainter &FPainter;
    QPen FPen;
    bool FHadClip;
    QRegion FClip;
};

void SetPenColor(QPainter &ACanvas, const QColor &AColor)
{
    QPen pen = ACanvas.pen();
    pen.setColor(AColor);
    ACanvas.setPen(pen);
}

double Lanczos3(double x)
{
    // The kernel's 0/0 point takes its limit, 1; outside the open range -3..3 the kernel is zero.
    if (x == 0.0)
        return 1.0;
    if (x <= -3.0 || x >= 3.0)
        return 0.0;
    const double px = std::numbers::pi * x;
    // sinc(x) * sinc(x / 3) written out: sin(pi x) / (pi x) times 3 sin(pi x / 3) / (pi x).
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One source pixel index and its weight for a target pixel.
struct TTap {
    int Index;
    double Weight;
};

// For each target pixel, the source pixels that feed it and their normalised weights. When
// shrinking, the kernel is widened by the shrink factor so that every source pixel counts.
QVector<QVector<TTap>> LanczosTaps(int ASrcLen, int ADstLen)
{
    const double scale = double(ASrcLen) / ADstLen;
    const double stretch = std::max(1.0, scale);
    const double support = 3.0 * stretch;
    QVector<QVector<TTap>> taps(ADstLen);
    for (int i = 0; i < ADstLen; ++i) {
        // centre maps the middle of target pixel i into source coordinates. Shrinking 10 to 5
        // gives scale 2, stretch 2 and support 6; target 0 centres on source 0.5 and takes sources
        // -5 to 6.
        const double centre = (i + 0.5) * scale - 0.5;
        const int first = int(std::ceil(centre - support));
        const int last = int(std::floor(centre + support));
        double sum = 0.0;
        for (int j = first; j <= last; ++j) {
            const double w = Lanczos3((j - centre) / stretch);
            // Taps with weight exactly zero are left out.
            if (w == 0.0)
                continue;
            // Indices past the edges are clamped, so the edge pixel repeats and takes their
            // weight.
            taps[i].append({std::clamp(j, 0, ASrcLen - 1), w});
            sum += w;
        }
        // Dividing by the sum makes each target's weights add up to 1, so a flat colour stays
        // flat.
        for (TTap &tap : taps[i])
            tap.Weight /= sum;
    }
    return taps;
}

}  // namespace

// ---- TVimoImageList ------------------------------------------------------------------------

TVimoImageList::TVimoImageList(QSize AImageSize) : FImageSize(AImageSize) {}

void TVimoImageList::Add(const QIcon &AIcon)
{
    FIcons.append(AIcon);
}

void TVimoImageList::CheckIndex(int AIndex) const
{
    // Icon and GetBitmap both go through this, so a bad index throws before reaching the list.
    if (AIndex < 0 || AIndex >= FIcons.size())
        throw vimo::Exception(vimo::Format("List index out of bounds (%d)", AIndex));
}

QIcon TVimoImageList::Icon(int AIndex) const
{
    CheckIndex(AIndex);
    return FIcons.at(AIndex);
}

QPixmap TVimoImageList::GetBitmap(int AIndex) const
{
    CheckIndex(AIndex);
    const QIcon &icon = FIcons.at(AIndex);
    // A null icon yields a transparent pixmap of the list's size rather than a null pixmap.
    if (icon.isNull()) {
        QPixmap empty(FImageSize);
        empty.fill(Qt::transparent);
        return empty;
    }
    // The comparison uses the device-independent size, so a high-DPI pixmap of the right logical
    // size is kept as it is.
    QPixmap pixmap = icon.pixmap(FImageSize);
    // A picture drawn at another size is fitted to the list's size, as an export would.
    if (pixmap.deviceIndependentSize().toSize() != FImageSize)
        pixmap = pixmap.scaled(FImageSize * pixmap.devicePixelRatio(), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    return pixmap;
}

void LoadImageListBitmap(QPixmap &ABitmap, const TVimoImageList &AImageList, int AIndex)
{
    ABitmap = AImageList.GetBitmap(AIndex);
}

// ---- TJPEGImage and TPicture ---------------------------------------------------------------

TJPEGImage TJPEGImage::FromData(const QByteArray &AData)
{
    CheckJpegCodec(false);
    QBuffer buffer;
    buffer.setData(AData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Only the header's size and canRead are checked; the pixels are not decoded here and AData is
    // stored as given.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        throw vimo::Exception(vimo::Format("Ogiltig JPEG-bild: %s", reader.errorString()));
    TJPEGImage jpeg;
    jpeg.FData = AData;
    jpeg.FSize = size;
    return jpeg;
}

void TJPEGImage::Compress()
{
    // Encodes FPixels at FQuality; FData and FSize change only after a successful write, so a
    // failure leaves them as they were.
    CheckJpegCodec(true);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(FQuality);
    if (!writer.write(FPixels))
        throw vimo::Exception(vimo::Format("JPEG-komprimering misslyckades: %s",
                                           writer.errorString()));
    FData = data;
    FSize = FPixels.size();
}

TPicture::TPicture(const TJPEGImage &AJpeg) : FJpeg(AJpeg)
{
    // FImage holds decoded pixels for drawing and resampling while FJpeg keeps the original bytes;
    // a failed decode leaves FImage null.
    FImage.loadFromData(AJpeg.Data(), "jpeg");
}

// ---- TVimoGrphUtils ------------------------------------------------------------------------

QRect TVimoGrphUtils::DrawTextInRect(QPainter &ACanvas, const QString &AText,
                                     const QRect &AOrigRect, bool AOnlyCalc)
{
    // boundingRect with word wrap gives the rectangle the text needs from AOrigRect's top-left;
    // the same rectangle is drawn into and returned, so a caller can measure first with AOnlyCalc.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs;
    const QRect measured = ACanvas.boundingRect(AOrigRect, flags, AText);
    if (!AOnlyCalc)
        ACanvas.drawText(measured, flags, AText);
    return measured;
}

void TVimoGrphUtils::Draw3DRect(QImage &ABitmap, int AThickness, const QColor &AColor,
                                bool ADoRaise)
{
    QPainter painter(&ABitmap);
    Draw3DRect(ABitmap.rect(), AThickness, AColor, painter, ADoRaise);
}

void TVimoGrphUtils::Draw3DRect(const QRect &ARect, int AThickness, const QColor &AColor,
                                QPainter &ACanvas, bool ADoRaise)
{
    // The brush fills the area left inside the bevel and stays set on the painter afterwards.
    ACanvas.setBrush(QBrush(AColor));
    const QPalette palette = QGuiApplication::palette();
    const QColor light = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor topLeft = ADoRaise ? light : shadow;
    const QColor bottomRight = ADoRaise ? shadow : light;
    QRect r = ARect;
    // Each turn draws one ring and moves one pixel inward; the loop also stops once the rectangle
    // has no area, so a thick bevel never draws outside ARect.
    for (int i = 0; i < AThickness && r.width() > 0 && r.height() > 0; ++i) {
        // top-left lines stop short of the far corners, which belong to the bottom-right lines
        ACanvas.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
        ACanvas.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
        // For a 4 x 3 rectangle at (0, 0): the top line covers x 0..2, the left line y 0..1, the
        // right column y 0..2 at x 3 and the bottom row x 0..3 at y 2.
        ACanvas.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        ACanvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
    // When the bevel covers the whole rectangle, nothing is filled.
    if (r.width() > 0 && r.height() > 0)
        ACanvas.fillRect(r, ACanvas.brush());
}

void TVimoGrphUtils::DrawDiagonal(QPainter &ACanvas, const QRect &ARect, int ALineWidth,
                                  const QColor &AColor, const QColor &ABorderColor)
{
    TPenClipGuard guard(ACanvas);
    // ReplaceClip drops the caller's clip while drawing; the guard gives it back on leaving.
    ACanvas.setClipRect(ARect, Qt::ReplaceClip);
    QRect square = ARect;
    // The line runs corner to corner of a centred square, so it is always at 45 degrees: a 30 x 10
    // rectangle at x 0 gives the square from x 10 to 19.
    if (ARect.width() > ARect.height())
        square = QRect(ARect.left() + (ARect.width() - ARect.height()) / 2, ARect.top(),
                       ARect.height(), ARect.height());
    else if (ARect.height() > ARect.width())
        square = QRect(ARect.left(), ARect.top() + (ARect.height() - ARect.width()) / 2,
                       ARect.width(), ARect.width());
    QPen pen = ACanvas.pen();
    // The border colour is drawn two pixels wider first and the main colour over it, leaving a
    // one-pixel outline on each side.
    pen.setWidth(ALineWidth + 2);
    pen.setColor(ABorderColor);
    ACanvas.setPen(pen);
    DrawDiagonalLine(ACanvas, square);
    pen.setWidth(ALineWidth);
    pen.setColor(AColor);
    ACanvas.setPen(pen);
    DrawDiagonalLine(ACanvas, square);
}

void TVimoGrphUtils::DrawDiagonalLine(QPainter &ACanvas, const QRect &ARect)
{
    ACanvas.drawLine(ARect.bottomLeft(), ARect.topRight());
}

void TVimoGrphUtils::DrawPolyLineRect(QPainter &ACanvas, const QRect &ARect)
{
    TPenClipGuard guard(ACanvas);
    // Clipping to ARect keeps the pen's width from spilling outside it.
    ACanvas.setClipRect(ARect, Qt::ReplaceClip);
    // Five points, the last repeating the first, close the outline.
    const QPoint points[] = {ARect.topLeft(), ARect.topRight(), ARect.bottomRight(),
                             ARect.bottomLeft(), ARect.topLeft()};
    ACanvas.drawPolyline(points, 5);
}

void TVimoGrphUtils::DrawStdTriangle(QPainter &ACanvas, int x, int y, int w, int h,
                                     bool ARightDir)
{
    DrawTriangle(ACanvas, x, y, w, h, ARightDir, QColor(Qt::black), QColor(Qt::red));
}

void TVimoGrphUtils::DrawTriangle(QPainter &ACanvas, int x, int y, int w, int h, bool ARightDir,
                                  const QColor &APenColor, const QColor &AColor)
{
    // Pen colour and brush stay set on the painter afterwards.
    SetPenColor(ACanvas, APenColor);
    ACanvas.setBrush(QBrush(AColor));
    if (ARightDir) {
        // The tip sits mid-height on the far edge; h / 2 rounds down, so h = 7 puts it at y + 3.
        const QPoint points[] = {{x, y}, {x + w, y + h / 2}, {x, y + h}};
        ACanvas.drawPolygon(points, 3);
    } else {
        const QPoint points[] = {{x + w, y}, {x, y + h / 2}, {x + w, y + h}};
        ACanvas.drawPolygon(points, 3);
    }
}

void TVimoGrphUtils::DrawTriangle(QPainter &ACanvas, const QRect &ARect, bool ARightDir,
                                  const QColor &APenColor, const QColor &AColor)
{
    DrawTriangle(ACanvas, ARect.left(), ARect.top(), ARect.width(), ARect.height(), ARightDir,
                 APenColor, AColor);
}

void TVimoGrphUtils::DrawTextWordBreak(QPainter &ACanvas, const QRect &ARect,
                                       const QString &AStr)
{
    QString text = AStr;
    // Every line-break form becomes QChar::LineSeparator, which QTextLayout breaks on inside one
    // paragraph; \r\n is replaced first so it gives one break, not two.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics fm(ACanvas.font());
    QTextLayout layout(text, ACanvas.font());
    layout.setTextOption(QTextOption(Qt::AlignLeft));
    QVector<QPair<int, int>> lines;
    layout.beginLayout();
    // Each line is laid out at the rectangle's width; only its start and length are kept to cut
    // the text later.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(ARect.width());
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    // At least one line is drawn even when the rectangle is lower than a line; height 50 with
    // spacing 16 fits 3 lines.
    const int fitting = std::max(1, ARect.height() / std::max(1, fm.lineSpacing()));
    const int shown = std::min<int>(fitting, lines.size());
    ACanvas.save();
    ACanvas.setClipRect(ARect, Qt::IntersectClip);
    for (int i = 0; i < shown; ++i) {
        // When more lines follow the last one shown, that line takes all the remaining text so its
        // ellipsis shows that text was cut.
        const bool textLeftOver = i == shown - 1 && shown < lines.size();
        QString lineText = textLeftOver ? text.mid(lines[i].first)
                                        : text.mid(lines[i].first, lines[i].second);
        // Separators go back to spaces before measuring and drawing.
        lineText.replace(QChar::LineSeparator, QLatin1Char(' '));
        if (textLeftOver || fm.horizontalAdvance(lineText.trimmed()) > ARect.width())
            lineText = fm.elidedText(lineText.trimmed(), Qt::ElideRight, ARect.width());
        // The baseline of line i lies ascent below the top of its slot.
        ACanvas.drawText(ARect.left(), ARect.top() + i * fm.lineSpacing() + fm.ascent(),
                         lineText);
    }
    // Restoring removes the clip set above.
    ACanvas.restore();
}

TBlackWhite TVimoGrphUtils::GetComplementBlackOrWhite(const QColor &AColor)
{
    const QColor rgb = AColor.toRgb();
    // Weights 0.299, 0.587 and 0.114 scaled by 1000 keep the sum in integers: pure red 255 gives
    // 76245, which rounds to 76 < 127, so white.
    const qint64 weighted = 299LL * rgb.red() + 587LL * rgb.green() + 114LL * rgb.blue();
    // A brightness of exactly 127 counts as light and gives black.
    return RoundHalfEven(weighted, 1000) < 127 ? bwWhite : bwBlack;
}

QColor TVimoGrphUtils::GetComplementBlackOrWhiteColor(const QColor &AColor)
{
    return GetComplementBlackOrWhite(AColor) == bwWhite ? QColor(Qt::white) : QColor(Qt::black);
}

QBrush TVimoGrphUtils::GetDitherBrush(TDitherType ATyp)
{
    // Any type other than dtFin and dtGrov leaves both rows zero, so no pixel takes the black
    // entry.
    uchar even = 0x00;
    uchar odd = 0x00;
    if (ATyp == dtFin) {
        // 0xAA and 0x55 alternate single pixels, a checkerboard; 0xF0 and 0x0F alternate blocks of
        // four that swap sides on each row.
        even = 0xAA;
        odd = 0x55;
    } else if (ATyp == dtGrov) {
        even = 0xF0;
        odd = 0x0F;
    }
    // Format_Mono keeps the leftmost pixel in the byte's top bit, as the pattern rows are written.
    QImage pattern(8, 8, QImage::Format_Mono);
    pattern.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int row = 0; row < 8; ++row)
        pattern.scanLine(row)[0] = (row % 2 == 0) ? even : odd;
    // Set pixels of the bitmap are painted in the brush's black; the others are left untouched.
    return QBrush(QColor(Qt::black), QBitmap::fromImage(pattern));
}

QPoint TVimoGrphUtils::GetWinMousePos()
{
    return QCursor::pos();
}

QRect TVimoGrphUtils::ProperRect(const QRect &ARect)
{
    // QRect's right and bottom are inclusive, so a swapped rectangle with left 10 and right 2
    // becomes left 2 and right 10 with the same corner pixels.
    int left = ARect.left();
    int right = ARect.right();
    int top = ARect.top();
    int bottom = ARect.bottom();
    OrderInts(left, right);
    OrderInts(top, bottom);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QSize TVimoGrphUtils::JpegTargetSize(const QSize &APicSize, const QSize &ABox)
{
    const qint64 w = APicSize.width();
    const qint64 h = APicSize.height();
    const qint64 bw = ABox.width();
    const qint64 bh = ABox.height();
    qint64 tw = bw;
    qint64 th = bh;
    if (w > h) {
        // A wide picture first takes the box's width; if its height then overflows, the width is
        // scaled back. Example: 400 x 300 into 200 x 100 gives th = 150 > 100, so tw = round(100 *
        // 200 / 150) = 133 and th = 100.
        th = RoundHalfEven(h * bw, w);
        if (th > bh) {
            tw = RoundHalfEven(bh * bw, th);
            th = bh;
        }
    } else if (w == h) {
        // a square takes the whole box, whatever its proportions
        tw = bw;
        th = bh;
    } else {
        // a tall picture is held to the box's height only
        tw = RoundHalfEven(w * bh, h);
    }
    // A picture far wider than high would round to no pixel at all, which no JPEG can hold.
    return QSize(int(std::max<qint64>(1, tw)), int(std::max<qint64>(1, th)));
}

QImage TVimoGrphUtils::ResampleLanczos3(const QImage &AImage, const QSize &ASize)
{
    // Converted once to 32-bit RGB so each scan line reads as QRgb values.
    const QImage src = AImage.convertToFormat(QImage::Format_RGB32);
    const int sw = src.width();
    const int sh = src.height();
    const int dw = ASize.width();
    const int dh = ASize.height();
    // Taps depend only on the lengths, so each axis's taps are built once and shared by all rows
    // or columns.
    const auto xTaps = LanczosTaps(sw, dw);
    const auto yTaps = LanczosTaps(sh, dh);

    // horizontal pass into floats, then vertical pass into the target
    QVector<float> mid(size_t(dw) * sh * 3);
    for (int y = 0; y < sh; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < dw; ++x) {
            double r = 0, g = 0, b = 0;
            for (const TTap &tap : xTaps[x]) {
                r += tap.Weight * qRed(line[tap.Index]);
                g += tap.Weight * qGreen(line[tap.Index]);
                b += tap.Weight * qBlue(line[tap.Index]);
            }
            float *out = &mid[(size_t(y) * dw + x) * 3];
            out[0] = float(r);
            out[1] = float(g);
            out[2] = float(b);
        }
    }
    QImage dst(dw, dh, QImage::Format_RGB32);
    // Lanczos lobes can overshoot near edges, so sums are rounded and clamped into 0..255.
    const auto toByte = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
    for (int y = 0; y < dh; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(dst.scanLine(y));
        for (int x = 0; x < dw; ++x) {
            double r = 0, g = 0, b = 0;
            for (const TTap &tap : yTaps[y]) {
                const float *in = &mid[(size_t(tap.Index) * dw + x) * 3];
                r += tap.Weight * in[0];
                g += tap.Weight * in[1];
                b += tap.Weight * in[2];
            }
            line[x] = qRgb(toByte(r), toByte(g), toByte(b));
        }
    }
    return dst;
}

TJPEGImage TVimoGrphUtils::PicToJPEG(const TPicture &APicture, int AJPegWidth, int AJPegHeight,
                                     bool AForceUseLanczos3Filter)
{
    TJPEGImage jpeg;
    // Zero in either box dimension means no limit; a picture is only shrunk, never enlarged.
    const bool mustShrink = AJPegWidth != 0 && AJPegHeight != 0 &&
                            (APicture.Width() > AJPegWidth || APicture.Height() > AJPegHeight);
    if (mustShrink) {
        const QSize target =
            JpegTargetSize(APicture.Image().size(), QSize(AJPegWidth, AJPegHeight));
        const QImage pixels = APicture.Image().convertToFormat(QImage::Format_RGB32);
        jpeg.Assign(AForceUseLanczos3Filter
                        ? ResampleLanczos3(pixels, target)
                        : pixels.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else if (APicture.IsJPEG()) {
        // already compressed: passed on byte for byte, no second loss of quality
        return APicture.Jpeg();
    } else {
        jpeg.Assign(APicture.Image().convertToFormat(QImage::Format_RGB32));
    }
    // Each newly encoded picture is written at quality 100.
    jpeg.SetCompressionQuality(100);
    jpeg.Compress();
    return jpeg;
}

TJPEGImage TVimoGrphUtils::PicToJPEG(const TPicture &APicture, const QPoint &AJPegSize,
                                     bool AForceUseLanczos3Filter)
{
    // The point's x and y carry width and height.
    return PicToJPEG(APicture, AJPegSize.x(), AJPegSize.y(), AForceUseLanczos3Filter);
}

// ---- TComplementColorFontProvider ----------------------------------------------------------

std::unique_ptr<TComplementColorFontProvider> TComplementColorFontProvider::FInstance;

const TComplementColorFontProvider::TColoredFont &
TComplementColorFontProvider::FontFor(TBlackWhite AColor)
{
    // FFonts keeps one font per colour, filled on first request and reused after.
    auto &slot = FFonts[AColor];
    if (!slot)
        slot = TColoredFont{QGuiApplication::font(),
                            AColor == bwWhite ? QColor(Qt::white) : QColor(Qt::black)};
    return *slot;
}

QFont TComplementColorFontProvider::SetCanvasComplementFont(QPainter &ACanvas,
                                                            const QColor &AColor)
{
    // Created on the first call; it lives until Remove.
    if (!FInstance)
        FInstance.reset(new TComplementColorFontProvider);
    const TColoredFont &font =
        FInstance->FontFor(TVimoGrphUtils::GetComplementBlackOrWhite(AColor));
    ACanvas.setFont(font.Font);
    SetPenColor(ACanvas, font.Color);
    return ACanvas.font();
}

void TComplementColorFontProvider::Remove()
{
    // Frees the cached fonts; the next SetCanvasComplementFont builds a new provider.
    FInstance.reset();
}

bool TComplementColorFontProvider::Exists()
{
    return FInstance != nullptr;
}
