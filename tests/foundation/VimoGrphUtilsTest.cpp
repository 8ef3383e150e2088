/*
 * Exercises the graphics helpers by drawing on white RGB32 images and probing pixel colours,
 * allowing a small distance where antialiasing, palette colours or JPEG loss shift values. Beyond
 * drawing, it checks black-or-white complement choice, rectangle normalisation, dither brushes,
 * text measuring and wrapping, and the complement font provider's global instance. It also covers
 * image-list bitmaps, JPEG target sizes and conversion, and Lanczos resampling.
 */
#include "foundation/VimoGrphUtils.h"

#include "platform/core/Exception.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <functional>
#include <gtest/gtest.h>

namespace {

QImage WhiteImage(int w, int h)
{
    // RGB32 has no alpha channel, so any pixel that is not white was drawn.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

bool IsWhite(const QImage &AImage, QPoint APoint)
{
    return AImage.pixelColor(APoint) == QColor(Qt::white);
}

QImage DecodeJpeg(const QByteArray &AData)
{
    // Reads from an in-memory buffer with the format forced to jpeg; QImageReader::read returns a
    // null image when decoding fails.
    QBuffer buffer;
    buffer.setData(AData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

int Distance(const QColor &a, const QColor &b)
{
    // Sum of channel differences, with alpha ignored; e.g. (200,30,30) against (205,28,30) gives 5
    // + 2 + 0 = 7.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

}  // namespace

TEST(VimoGrphUtilsTest, ComplementColourFollowsRoundedLuminance)
{
    struct Case {
        QColor Background;
        TBlackWhite Expected;
        const char *Why;
    };
    // Luminance is 0.299R + 0.587G + 0.114B, rounded half to even; 127 or more gives black and 126
    // or less white. For example, (0,188,146) gives 110.356 + 16.644 = 127, so black; (0,204,68)
    // gives 127.5, which rounds to 128, so black.
    const Case cases[] = {
        {QColor(255, 255, 255), bwBlack, "white"},
        {QColor(0, 0, 0), bwWhite, "black"},
        {QColor(255, 0, 0), bwWhite, "pure red, luminance 76"},
        {QColor(0, 255, 0), bwBlack, "pure green, luminance 150"},
        {QColor(0, 188, 146), bwBlack, "luminance exactly 127"},
        {QColor(0, 172, 224), bwWhite, "luminance 126.5 rounds to the even 126"},
        {QColor(0, 204, 68), bwBlack, "luminance 127.5 rounds to 128"},
        {QColor(1, 208, 36), bwWhite, "luminance 126.499"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TVimoGrphUtils::GetComplementBlackOrWhite(c.Background), c.Expected) << c.Why;
        // The colour variant must agree with the enum for every case.
        const QColor expectedColour = c.Expected == bwWhite ? QColor(Qt::white) : QColor(Qt::black);
        EXPECT_EQ(TVimoGrphUtils::GetComplementBlackOrWhiteColor(c.Background), expectedColour)
            << c.Why;
    }
}

TEST(VimoGrphUtilsTest, ProperRectOrdersEachAxis)
{
    struct Case {
        QPoint A, B;
        QRect Expected;
    };
    const Case cases[] = {
        {{10, 20}, {5, 8}, QRect(QPoint(5, 8), QPoint(10, 20))},
        {{5, 8}, {10, 20}, QRect(QPoint(5, 8), QPoint(10, 20))},
        {{10, 8}, {5, 20}, QRect(QPoint(5, 8), QPoint(10, 20))},
        {{5, 20}, {10, 8}, QRect(QPoint(5, 8), QPoint(10, 20))},
        {{-3, 4}, {-3, 4}, QRect(QPoint(-3, 4), QPoint(-3, 4))},
    };
    // Each axis is ordered on its own, so mixed cases like (10,8)-(5,20) also come out as
    // (5,8)-(10,20); a single-point rectangle stays as it is.
    for (const Case &c : cases)
        EXPECT_EQ(TVimoGrphUtils::ProperRect(QRect(c.A, c.B)), c.Expected) << c.A.x() << "," << c.A.y();
}

// Each shape is drawn on a white image; the listed pixels must be the listed colour (or, with
// an invalid colour, anything but white).
TEST(VimoGrphUtilsTest, ShapesTouchTheExpectedPixels)
{
    const QColor notWhite;  // invalid: any colour but white
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    const QColor white(Qt::white);
    // The 3D frame's light and dark come from the application palette, so the expected colours are
    // read from it, not fixed.
    const QPalette palette = QGuiApplication::palette();
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    struct Probe {
        QPoint At;
        QColor Expected;
    };
    struct Case {
        const char *Name;
        std::function<void(QPainter &)> Draw;
        std::vector<Probe> Probes;
    };
    // Pointing right, the probes at mid-height near the base (x=14) and the tip (x=27) are filled,
    // while the tip column above and below mid-height stays white.
    const Case cases[] = {
        {"standard triangle pointing right",
         [](QPainter &p) { TVimoGrphUtils::DrawStdTriangle(p, 10, 10, 20, 20, true); },
         {{{14, 20}, red}, {{27, 20}, red}, {{27, 12}, white}, {{27, 28}, white},
          {{10, 10}, QColor(Qt::black)}}},
        {"triangle pointing left",
         [](QPainter &p) {
             // false points the triangle left, so the probes mirror the right-pointing case.
             TVimoGrphUtils::DrawTriangle(p, 10, 10, 20, 20, false, Qt::blue, Qt::blue);
         },
         {{{26, 20}, blue}, {{13, 20}, blue}, {{13, 12}, white}, {{13, 28}, white}}},
        {"triangle from a rectangle",
         [](QPainter &p) {
             // The interior probe expects red, the last colour argument; x=30 lies left of the
             // 40-wide offset box and stays white.
             TVimoGrphUtils::DrawTriangle(p, QRect(40, 10, 20, 20), true, Qt::blue, Qt::red);
         },
         {{{44, 20}, red}, {{57, 12}, white}, {{30, 20}, white}}},
        {"diagonal in a wide rectangle uses the centred square",
         [](QPainter &p) {
             // A 100x40 rectangle at y=10 uses the centred 40x40 square, x 30 to 70. The width-3
             // line runs from near (31,48) to near (68,11), passing (50,30). Points left and right
             // of the square, and (45,18) off the line, stay white.
             TVimoGrphUtils::DrawDiagonal(p, QRect(0, 10, 100, 40), 3, Qt::blue, Qt::black);
         },
         {{{50, 30}, blue}, {{31, 48}, notWhite}, {{68, 11}, notWhite}, {{45, 18}, white},
          {{10, 30}, white}, {{90, 30}, white}}},
        {"diagonal in a tall rectangle",
         [](QPainter &p) {
             // A 20x60 rectangle uses the centred 20x20 square, y 20 to 40. Points above and below
             // it stay white.
             TVimoGrphUtils::DrawDiagonal(p, QRect(10, 0, 20, 60), 1, Qt::blue, Qt::black);
         },
         {{{20, 29}, blue}, {{20, 5}, white}, {{20, 55}, white}}},
        {"rectangle outline, all four sides",
         [](QPainter &p) {
             p.setPen(QPen(Qt::blue, 1));
             // The outline uses the painter's current pen and lies on the rectangle's inner edge:
             // right and bottom at 10 + 20 - 1 = 29.
             TVimoGrphUtils::DrawPolyLineRect(p, QRect(10, 10, 20, 20));
         },
         {{{10, 10}, blue}, {{29, 10}, blue}, {{29, 29}, blue}, {{10, 29}, blue},
          {{20, 10}, blue}, {{20, 20}, white}, {{31, 20}, white}}},
        {"raised 3D frame two pixels wide",
         [](QPainter &p) {
             // Raised, two pixels wide: the top and left bands (10 and 11) are light, the bottom
             // and right bands (18 and 19) are dark, and the off-corners (19,10) and (10,19) take
             // dark. The inside fills red, and nothing is drawn outside the rectangle.
             TVimoGrphUtils::Draw3DRect(QRect(10, 10, 10, 10), 2, Qt::red, p, true);
         },
         {{{10, 10}, light}, {{11, 11}, light}, {{10, 18}, light}, {{19, 19}, dark},
          {{18, 18}, dark}, {{19, 10}, dark}, {{10, 19}, dark}, {{15, 15}, red},
          {{12, 12}, red}, {{9, 9}, white}, {{20, 20}, white}}},
        {"sunken 3D frame",
         [](QPainter &p) {
             // Sunken swaps the sides: dark at top-left, light at bottom-right.
             TVimoGrphUtils::Draw3DRect(QRect(10, 10, 10, 10), 1, Qt::red, p, false);
         },
         {{{10, 10}, dark}, {{19, 19}, light}, {{11, 11}, red}}},
    };
    for (const Case &c : cases) {
        QImage image = WhiteImage(100, 60);
        {
            // The painter is scoped so drawing finishes before any pixel is read.
            QPainter painter(&image);
            c.Draw(painter);
        }
        for (const Probe &probe : c.Probes) {
            const QColor got = image.pixelColor(probe.At);
            // An invalid expected colour only requires the pixel to be non-white.
            if (probe.Expected.isValid())
                EXPECT_LE(Distance(got, probe.Expected), 3)
                    << c.Name << " at " << probe.At.x() << "," << probe.At.y();
            else
                EXPECT_NE(got, white) << c.Name << " at " << probe.At.x() << "," << probe.At.y();
        }
    }
}

TEST(VimoGrphUtilsTest, DiagonalAndOutlineLeavePenAndClipAsTheyWere)
{
    QImage image = WhiteImage(100, 60);
    QPainter painter(&image);
    const QPen before(QColor(10, 20, 30), 4, Qt::DashLine);
    painter.setPen(before);
    TVimoGrphUtils::DrawDiagonal(painter, QRect(0, 0, 100, 40), 5, Qt::blue, Qt::black);
    EXPECT_EQ(painter.pen(), before);
    // DrawDiagonal must restore the pen and leave no clipping behind.
    EXPECT_FALSE(painter.hasClipping());

    painter.setClipRect(QRect(0, 0, 50, 50));
    TVimoGrphUtils::DrawPolyLineRect(painter, QRect(60, 10, 20, 20));
    EXPECT_EQ(painter.pen(), before);
    EXPECT_TRUE(painter.hasClipping());
    // An existing clip is kept, even when the outline lies outside it (x 60 to 80 against a clip
    // ending at 50).
    EXPECT_EQ(painter.clipBoundingRect().toRect(), QRect(0, 0, 50, 50));
}

TEST(VimoGrphUtilsTest, Draw3DRectOnBitmapFramesTheWholeBitmap)
{
    QImage image = WhiteImage(8, 6);
    TVimoGrphUtils::Draw3DRect(image, 1, Qt::red, true);
    const QPalette palette = QGuiApplication::palette();
    // The whole 8x6 bitmap is framed: light at the top-left corner, dark at the bottom-right
    // corner and along the right edge, red inside.
    EXPECT_LE(Distance(image.pixelColor(0, 0), palette.color(QPalette::Light)), 3);
    EXPECT_LE(Distance(image.pixelColor(7, 5), palette.color(QPalette::Dark)), 3);
    EXPECT_LE(Distance(image.pixelColor(7, 2), palette.color(QPalette::Dark)), 3);
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::red));
}

TEST(VimoGrphUtilsTest, DitherBrushPaintsItsPattern)
{
    struct Case {
        TDitherType Type;
        uchar EvenRow, OddRow;
    };
    const Case cases[] = {{dtNone, 0x00, 0x00}, {dtFin, 0xAA, 0x55}, {dtGrov, 0xF0, 0x0F}};
    for (const Case &c : cases) {
        const QBrush brush = TVimoGrphUtils::GetDitherBrush(c.Type);
        EXPECT_EQ(brush.style(), Qt::TexturePattern) << int(c.Type);
        QImage image = WhiteImage(16, 16);
        {
            QPainter painter(&image);
            painter.fillRect(image.rect(), brush);
        }
        for (int y = 0; y < 16; ++y) {
            // Each pattern row is one byte. Even rows use one byte and odd rows the other, so the
            // brush repeats every 8 pixels across and every 2 rows down.
            const uchar row = (y % 2 == 0) ? c.EvenRow : c.OddRow;
            for (int x = 0; x < 16; ++x) {
                // Bit 7 is x % 8 == 0; a set bit must be black and a clear bit white, so an
                // all-clear pattern leaves the fill white.
                const bool set = row & (0x80 >> (x % 8));
                EXPECT_EQ(image.pixelColor(x, y), set ? QColor(Qt::black) : QColor(Qt::white))
                    << "type " << int(c.Type) << " at " << x << "," << y;
            }
        }
    }
}

TEST(VimoGrphUtilsTest, TextInRectMeasuresWrappedTextAndDrawsOnlyWhenAsked)
{
    QImage image = WhiteImage(200, 200);
    QPainter painter(&image);
    const QRect box(10, 10, 80, 10);
    const QString shortText = QStringLiteral("Ord");
    const QString longText = QStringLiteral("Ett antal ord som inte får plats på en rad alls");

    // true only measures. The result starts at the box's top-left, is no wider than the box, and
    // for the long text spans at least three lines.
    const QRect one = TVimoGrphUtils::DrawTextInRect(painter, shortText, box, true);
    const QRect many = TVimoGrphUtils::DrawTextInRect(painter, longText, box, true);
    EXPECT_EQ(many.topLeft(), box.topLeft());
    EXPECT_LE(many.width(), box.width());
    EXPECT_GE(many.height(), 3 * one.height());
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::white));
    // White RGB32 pixels are all 0xFF bytes, so any drawn pixel would break this.
    EXPECT_TRUE(std::all_of(image.constBits(), image.constBits() + image.sizeInBytes(),
                            [](uchar b) { return b == 0xFF; }))
        << "calculating must not draw";

    TVimoGrphUtils::DrawTextInRect(painter, longText, box, false);
    // Ending the painter completes the drawing before the pixels are read.
    painter.end();
    bool drewInside = false;
    for (int y = many.top(); y <= many.bottom() && !drewInside; ++y)
        for (int x = many.left(); x <= many.right(); ++x)
            drewInside = drewInside || !IsWhite(image, {x, y});
    EXPECT_TRUE(drewInside);
}

TEST(VimoGrphUtilsTest, WordBreakTextStaysInsideItsRectangle)
{
    QImage image = WhiteImage(200, 100);
    const QRect box(20, 20, 60, 30);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        // The text holds a carriage-return break and is far longer than the 60x30 box can show, so
        // staying inside means it is clipped.
        TVimoGrphUtils::DrawTextWordBreak(
            painter, box,
            QStringLiteral("En lång text\rmed flera rader som inte alls får plats i rutan"));
    }
    int inside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!IsWhite(image, {x, y})) {
                EXPECT_TRUE(box.contains(x, y)) << x << "," << y;
                ++inside;
            }
    EXPECT_GT(inside, 0);
}

TEST(VimoGrphUtilsTest, ComplementFontProviderGivesDefaultFontInReadableColour)
{
    // Removing the instance first makes Exists false regardless of earlier tests.
    TComplementColorFontProvider::Remove();
    EXPECT_FALSE(TComplementColorFontProvider::Exists());
    QImage image = WhiteImage(10, 10);
    QPainter painter(&image);
    QFont odd;
    odd.setPixelSize(40);
    painter.setFont(odd);

    // Creates the instance and sets the pen to the complement of the background: dark blue gives
    // white. It also replaces the 40-pixel font with the application font, which it returns.
    const QFont onDark = TComplementColorFontProvider::SetCanvasComplementFont(painter, Qt::darkBlue);
    EXPECT_TRUE(TComplementColorFontProvider::Exists());
    EXPECT_EQ(painter.pen().color(), QColor(Qt::white));
    EXPECT_EQ(onDark, QGuiApplication::font());
    EXPECT_EQ(painter.font(), QGuiApplication::font());

    TComplementColorFontProvider::SetCanvasComplementFont(painter, Qt::yellow);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black));
    TComplementColorFontProvider::Remove();
    EXPECT_FALSE(TComplementColorFontProvider::Exists());
}

TEST(VimoGrphUtilsTest, ImageListBitmapIsListSizedAndBadIndexLeavesTargetAlone)
{
    TVimoImageList list(QSize(48, 48));
    QPixmap big(96, 96);
    big.fill(Qt::red);
    list.Add(QIcon(big));
    list.Add(QIcon());

    QPixmap target;
    LoadImageListBitmap(target, list, 0);
    // The size is checked device-independently, since the pixel size can differ with the device
    // ratio; the 96-pixel icon is scaled down to 48.
    EXPECT_EQ(target.deviceIndependentSize().toSize(), QSize(48, 48));
    EXPECT_EQ(target.toImage().pixelColor(24, 24), QColor(Qt::red));

    LoadImageListBitmap(target, list, 1);
    EXPECT_EQ(target.size(), QSize(48, 48));
    // An empty icon still gives a list-sized, fully transparent pixmap.
    EXPECT_EQ(target.toImage().pixelColor(24, 24).alpha(), 0);

    const qint64 before = target.cacheKey();
    EXPECT_THROW(LoadImageListBitmap(target, list, 2), vimo::Exception);
    EXPECT_THROW(LoadImageListBitmap(target, list, -1), vimo::Exception);
    // cacheKey changes whenever a pixmap is modified, so an unchanged key shows the failed calls
    // left the target alone.
    EXPECT_EQ(target.cacheKey(), before);
}

TEST(VimoGrphUtilsTest, JpegTargetSizeFitsTheBoxKeepingProportions)
{
    struct Case {
        QSize Picture, Box, Expected;
    };
    // A wide picture fits both sides: 400x200 into 100x40 would be 100x50 at full width, too tall,
    // so it becomes 80x40. A tall picture is held to the box height only, with width rounded half
    // to even: 400x100 into 10 wide gives 2.5, so 2.
    const Case cases[] = {
        {{400, 200}, {100, 40}, {80, 40}},
        {{400, 200}, {100, 100}, {100, 50}},
        {{200, 400}, {100, 100}, {50, 100}},
        {{200, 400}, {40, 100}, {50, 100}},    // tall picture: held to the height only
        {{300, 300}, {100, 40}, {100, 40}},    // a square fills the box
        {{300, 300}, {100, 100}, {100, 100}},
        {{400, 100}, {10, 100}, {10, 2}},      // 2.5 rounds to the even 2
        {{400, 120}, {10, 100}, {10, 3}},
        {{10000, 1}, {100, 100}, {100, 1}},    // never below one pixel
        {{1, 10000}, {100, 100}, {1, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TVimoGrphUtils::JpegTargetSize(c.Picture, c.Box), c.Expected)
            << c.Picture.width() << "x" << c.Picture.height() << " into " << c.Box.width() << "x"
            << c.Box.height();
}

TEST(VimoGrphUtilsTest, PicToJpegShrinksIntoTheBoxWithEitherFilter)
{
    QImage source(400, 200, QImage::Format_RGB32);
    source.fill(QColor(200, 30, 30));
    for (bool lanczos : {false, true}) {
        const TJPEGImage jpeg =
            TVimoGrphUtils::PicToJPEG(TPicture(source), 100, 40, lanczos);
        EXPECT_EQ(jpeg.Size(), QSize(80, 40)) << lanczos;
        EXPECT_EQ(jpeg.CompressionQuality(), 100);
        const QImage decoded = DecodeJpeg(jpeg.Data());
        ASSERT_FALSE(decoded.isNull()) << lanczos;
        EXPECT_EQ(decoded.size(), QSize(80, 40));
        // Colour is allowed to drift by up to 12, to absorb JPEG loss.
        EXPECT_LE(Distance(decoded.pixelColor(40, 20), QColor(200, 30, 30)), 12) << lanczos;
    }
    // The QPoint overload takes the box as x = width and y = height.
    const TJPEGImage bySize = TVimoGrphUtils::PicToJPEG(TPicture(source), QPoint(100, 40), true);
    EXPECT_EQ(bySize.Size(), QSize(80, 40));
}

TEST(VimoGrphUtilsTest, PicToJpegWithoutScalingKeepsSizeAndPassesJpegThrough)
{
    QImage source(120, 90, QImage::Format_ARGB32);
    source.fill(QColor(20, 120, 220));
    struct Case {
        int W, H;
    };
    // A box with a zero side, or one the picture already fits, leaves the size at 120x90.
    for (const Case box : {Case{0, 50}, Case{50, 0}, Case{120, 90}, Case{500, 500}}) {
        const TJPEGImage jpeg = TVimoGrphUtils::PicToJPEG(TPicture(source), box.W, box.H, false);
        EXPECT_EQ(jpeg.Size(), QSize(120, 90)) << box.W << "x" << box.H;
        EXPECT_EQ(DecodeJpeg(jpeg.Data()).size(), QSize(120, 90));
    }

    const TJPEGImage original = TVimoGrphUtils::PicToJPEG(TPicture(source), 0, 0, false);
    const TPicture jpegPicture(TJPEGImage::FromData(original.Data()));
    ASSERT_TRUE(jpegPicture.IsJPEG());
    EXPECT_EQ(jpegPicture.Width(), 120);
    const TJPEGImage copy = TVimoGrphUtils::PicToJPEG(jpegPicture, 500, 500, false);
    // A JPEG that fits comes back byte-identical.
    EXPECT_EQ(copy.Data(), original.Data()) << "a JPEG that fits is not compressed again";

    const TJPEGImage shrunk = TVimoGrphUtils::PicToJPEG(jpegPicture, 60, 60, false);
    // Too big, the JPEG is shrunk proportionally: 90 * 60 / 120 = 45.
    EXPECT_EQ(shrunk.Size(), QSize(60, 45));
}

TEST(VimoGrphUtilsTest, JpegFromBytesThatAreNoJpegRaises)
{
    EXPECT_THROW(TJPEGImage::FromData(QByteArray("not a picture")), vimo::Exception);
}

TEST(VimoGrphUtilsTest, LanczosKeepsFlatColourAndEdges)
{
    QImage source(300, 100, QImage::Format_RGB32);
    source.fill(QColor(10, 200, 90));
    // A flat colour must stay flat right up to the corners, not just in the middle.
    const QImage flat = TVimoGrphUtils::ResampleLanczos3(source, QSize(75, 25));
    ASSERT_EQ(flat.size(), QSize(75, 25));
    for (QPoint p : {QPoint(0, 0), QPoint(74, 24), QPoint(37, 12)})
        EXPECT_LE(Distance(flat.pixelColor(p), QColor(10, 200, 90)), 2);

    // left half black, right half white: the sides stay apart after shrinking
    QImage split(300, 100, QImage::Format_RGB32);
    split.fill(Qt::white);
    // The temporary painter ends at the end of the statement, so the fill is complete before
    // resampling.
    QPainter(&split).fillRect(QRect(0, 0, 150, 100), Qt::black);
    const QImage small = TVimoGrphUtils::ResampleLanczos3(split, QSize(30, 10));
    // Output columns 3 and 26 lie well inside the black and white halves, which meet at column 15
    // after shrinking 300 to 30.
    EXPECT_LE(Distance(small.pixelColor(3, 5), QColor(Qt::black)), 6);
    EXPECT_LE(Distance(small.pixelColor(26, 5), QColor(Qt::white)), 6);
}
