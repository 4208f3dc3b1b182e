// The canvas's drawing that goes through the windowing engine's painter: ellipses and text. The
// bitmap is copied into an image the painter draws on, and back, so that its own pixel layout
// stays its own.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "graphics.h"
#include "qt_text.h"

namespace {

// Each drawing call copies the target into an RGB image, draws on it inside a block that ends the
// painter, and only then stores the image back and runs the bitmap's change callback. Colour words
// and fonts are translated for the painter here. The width and height measurements build only the
// font and touch no pixels.
QColor colour_of(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QFont font_of(const TFont& font) {
    QFont f;
    f.setFamilies({qs(font.Name())});
    f.setPixelSize(font.Height());
    return f;
}

QImage image_of(TBitmap& bitmap) {
    // Widening a copy leaves the target's own format untouched.
    TBitmap wide(bitmap);
    wide.SetPixelFormat(TPixelFormat::pf24bit);
    QImage image(wide.Width(), wide.Height(), QImage::Format_RGB888);
    for (int y = 0; y < wide.Height(); ++y) {
        const std::uint8_t* in = wide.ScanLine(y);
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < wide.Width(); ++x) {
            // The bitmap holds blue, green, red; the image wants red first, so bytes 0 and 2 swap.
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    return image;
}

void store(const QImage& image, TBitmap& bitmap) {
    TBitmap wide;
    wide.SetPixelFormat(TPixelFormat::pf24bit);
    wide.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* in = image.constScanLine(y);
        std::uint8_t* out = wide.ScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            out[3 * x + 0] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x + 0];
        }
    }
    // An 8-bit target gets its rows through the copy's own format conversion, so the row length
    // below matches the target's.
    if (bitmap.PixelFormat() != TPixelFormat::pf24bit)
        wide.SetPixelFormat(bitmap.PixelFormat());
    for (int y = 0; y < bitmap.Height(); ++y)
        std::copy_n(wide.ScanLine(y), bitmap.Width() * bitmap.BytesPerPixel(), bitmap.ScanLine(y));
    bitmap.Changed();
}

}  // namespace

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
    QImage image = image_of(target_);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour_of(pen_.Color()), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel shift and one-pixel shrink centre the one-pixel stroke inside the box:
        // with left 0 and right 10, the curve runs from 0.5 to 9.5 and the stroke covers pixels 0
        // to 9.
        painter.drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
    }
    store(image, target_);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QImage image = image_of(target_);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font_of(font_));
        painter.setPen(colour_of(font_.Color()));
        const QFontMetrics metrics(painter.font());
        // drawText places the baseline, so adding the ascent puts the text's top at y.
        painter.drawText(QPoint(x, y + metrics.ascent()), qs(text));
    }
    store(image, target_);
}

int TCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(font_of(font_)).horizontalAdvance(qs(text));
}

// One line height of the font, whatever the text.
int TCanvas::TextHeight(const std::string&) { return QFontMetrics(font_of(font_)).height(); }
