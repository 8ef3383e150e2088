#pragma once

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <array>
#include <memory>
#include <optional>

class QPainter;

// Drawing helpers for the tool's windows. A "canvas" is a QPainter: like a canvas it carries a
// pen, a brush and a font that the helpers set and later drawing keeps using. Rectangles are
// QRects, so their right and bottom edges are the last pixel inside them.

enum TBlackWhite { bwBlack, bwWhite };

enum TDitherType { dtNone, dtFin, dtGrov };

// A list of equally sized pictures addressed by fixed indices. An empty place (a null icon)
// keeps the indices of the pictures after it.
class TVimoImageList {
public:
    explicit TVimoImageList(QSize AImageSize);

    QSize ImageSize() const { return FImageSize; }
    int Count() const { return FIcons.size(); }
    void Add(const QIcon &AIcon);
    // Raises the list-index error for an index outside the list.
    QIcon Icon(int AIndex) const;
    // The picture at the list's size; an empty place gives a transparent picture of that size.
    QPixmap GetBitmap(int AIndex) const;

private:
    void CheckIndex(int AIndex) const;

    QSize FImageSize;
    QVector<QIcon> FIcons;
};

// Copies picture AIndex of AImageList into ABitmap, at the list's picture size. On error the
// target is left as it was.
void LoadImageListBitmap(QPixmap &ABitmap, const TVimoImageList &AImageList, int AIndex);

// A JPEG image: its compressed bytes, which is what the tool stores or sends.
class TJPEGImage {
public:
    TJPEGImage() = default;
    // Takes already compressed bytes as they stand; raises when they do not decode as JPEG.
    static TJPEGImage FromData(const QByteArray &AData);

    void Assign(const QImage &AImage) { FPixels = AImage; }
    void SetCompressionQuality(int AQuality) { FQuality = AQuality; }
    // Compresses the assigned pixels with the JPEG codec; raises when that codec is missing.
    void Compress();

    const QByteArray &Data() const { return FData; }
    QSize Size() const { return FSize; }
    int Width() const { return FSize.width(); }
    int Height() const { return FSize.height(); }
    int CompressionQuality() const { return FQuality; }

private:
    QImage FPixels;
    QByteArray FData;
    QSize FSize;
    int FQuality = 75;
};

// A picture as the graphics helpers receive it: either pixels or an already compressed JPEG.
class TPicture {
public:
    TPicture() = default;
    explicit TPicture(const QImage &AImage) : FImage(AImage) {}
    explicit TPicture(const TJPEGImage &AJpeg);

    bool IsJPEG() const { return FJpeg.has_value(); }
    const TJPEGImage &Jpeg() const { return *FJpeg; }
    // The picture's pixels (a JPEG is decoded).
    const QImage &Image() const { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }

private:
    QImage FImage;
    std::optional<TJPEGImage> FJpeg;
};

class TVimoGrphUtils {
public:
    TVimoGrphUtils() = delete;

    // Measures AText word-wrapped, tabs expanded, in the width of AOrigRect with the painter's
    // font; unless AOnlyCalc, draws it into the measured rectangle. Returns that rectangle.
    static QRect DrawTextInRect(QPainter &ACanvas, const QString &AText, const QRect &AOrigRect,
                                bool AOnlyCalc);
    static void Draw3DRect(QImage &ABitmap, int AThickness, const QColor &AColor, bool ADoRaise);
    // A frame AThickness pixels wide (raised: light top-left, shadow bottom-right; sunken the
    // other way round), the inside filled with AColor, which also becomes the painter's brush.
    static void Draw3DRect(const QRect &ARect, int AThickness, const QColor &AColor,
                           QPainter &ACanvas, bool ADoRaise);
    // A diagonal stroke with a one-pixel border, across the largest centred square of ARect.
    // Pen and clipping are as before afterwards.
    static void DrawDiagonal(QPainter &ACanvas, const QRect &ARect, int ALineWidth,
                             const QColor &AColor, const QColor &ABorderColor);
    static void DrawDiagonalLine(QPainter &ACanvas, const QRect &ARect);
    static void DrawPolyLineRect(QPainter &ACanvas, const QRect &ARect);
    static void DrawStdTriangle(QPainter &ACanvas, int x, int y, int w, int h, bool ARightDir);
    static void DrawTriangle(QPainter &ACanvas, int x, int y, int w, int h, bool ARightDir,
                             const QColor &APenColor, const QColor &AColor);
    static void DrawTriangle(QPainter &ACanvas, const QRect &ARect, bool ARightDir,
                             const QColor &APenColor, const QColor &AColor);
    // Word-wrapped text in ARect; the last line that fits ends in an ellipsis when text is left.
    static void DrawTextWordBreak(QPainter &ACanvas, const QRect &ARect, const QString &AStr);
    static TBlackWhite GetComplementBlackOrWhite(const QColor &AColor);
    static QColor GetComplementBlackOrWhiteColor(const QColor &AColor);
    // An 8 x 8 pattern brush; the set bits of the pattern paint in the brush colour (black).
    static QBrush GetDitherBrush(TDitherType ATyp);
    static QPoint GetWinMousePos();
    static QRect ProperRect(const QRect &ARect);
    // A JPEG of APicture, scaled down into the box AJPegWidth x AJPegHeight when it does not fit
    // (a zero side means: do not scale). Raises when the JPEG codec is missing.
    static TJPEGImage PicToJPEG(const TPicture &APicture, int AJPegWidth, int AJPegHeight,
                                bool AForceUseLanczos3Filter);
    static TJPEGImage PicToJPEG(const TPicture &APicture, const QPoint &AJPegSize,
                                bool AForceUseLanczos3Filter);
    // The size a W x H picture is scaled to for the box: a wide picture keeps its proportions
    // within the box, a square takes the box's size, a tall one is fitted to the box's height.
    static QSize JpegTargetSize(const QSize &APicSize, const QSize &ABox);
    // Resamples with a Lanczos-3 filter (separable, both directions).
    static QImage ResampleLanczos3(const QImage &AImage, const QSize &ASize);
};

// Black and white default fonts for text on coloured backgrounds, one pair for the process.
class TComplementColorFontProvider {
public:
    // Gives the painter the default font and the pen colour (black or white) that reads on
    // AColor. Returns the painter's font after the change.
    static QFont SetCanvasComplementFont(QPainter &ACanvas, const QColor &AColor);
    static void Remove();
    // Whether the process-wide provider exists (it appears with the first use).
    static bool Exists();

private:
    struct TColoredFont {
        QFont Font;
        QColor Color;
    };
    const TColoredFont &FontFor(TBlackWhite AColor);

    std::array<std::optional<TColoredFont>, 2> FFonts;
    static std::unique_ptr<TComplementColorFontProvider> FInstance;
};
