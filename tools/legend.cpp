/*
 * Builds one sheet: the window's picture on top, a grey rule under it, then three panels side by
 * side, each a column as wide as a picture. The panels show the band rings drawn over the
 * spectrum, a colour scale bar for each channel, and the radial profile over a grid. Each panel
 * shares one layout: a heading line, a picture-tall area, then lines of text below it. Every panel
 * draws on the sheet's canvas and sets its own font and pen first, because the canvas keeps
 * whatever the previous panel left.
 */
#include "legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "band.h"
#include "numeric.h"

namespace {

constexpr TColor paper = 0xF0F0F0;  // the window's face colour
constexpr TColor ink = clBlack;
constexpr TColor ring = 0x00FFFF;  // yellow in the colour word's red-green-blue order
constexpr int margin = 8;
constexpr int column = image_size;  // each of the three panels is as wide as a picture
constexpr int heading = 20;
constexpr int text_lines = 6;
constexpr int line_height = 15;

// snprintf's "%.*f" takes the decimals as an argument, so number(3.14159, 2) gives "3.14".
std::string number(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void write(TCanvas& canvas, int x, int y, const std::string& text, int height = 12) {
    // Height and colour are set on every call, because the panels change the shared font in
    // between.
    canvas.Font()->SetHeight(height);
    canvas.Font()->SetColor(ink);
    canvas.TextOut(x, y, text);
}

// Lines of text from y down, one line each.
void write_lines(TCanvas& canvas, int x, int y, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) {
        // Text is 11 pixels high on 15-pixel lines; each panel writes five lines, within the six
        // that text_lines reserves.
        write(canvas, x, y, line, 11);
        y += line_height;
    }
}

// The spectrum with the outer edge of every band but the last drawn as a ring, labelled with
// its radius in cycles per picture where there is room.
void band_panel(TCanvas& canvas, int left, int top, const TBitmap& spectrum) {
    write(canvas, left, top, "Bands: rings of the spectrum", 13);
    // The rings and their labels go on a copy of the picture, which keeps them inside it.
    TBitmap rings(spectrum);
    // The copy is drawn on in 24 bits, so the yellow rings and labels keep their colour whatever
    // format the spectrum has.
    rings.SetPixelFormat(TPixelFormat::pf24bit);
    TCanvas& pen = *rings.Canvas();
    const int c = image_size / 2;
    pen.Pen()->SetColor(ring);
    // The last band has no outer ring; it runs out to the corners.
    for (int band = 0; band + 1 < band_count; ++band) {
        const int reach = static_cast<int>(std::lround(band_outer_radius(band)));
        // The box's right and bottom edges lie outside it, hence the + 1. With c = 128 and reach
        // 10 the box is 118 to 139, and that centres the circle on pixel 128.
        pen.Ellipse(c - reach, c - reach, c + reach + 1, c + reach + 1);
    }
    // Rings inside band 6 lie too close together to label; their radii are listed in the text
    // under the picture instead.
    constexpr int first_labelled = 6;
    pen.Font()->SetHeight(10);
    pen.Font()->SetColor(ring);
    for (int band = first_labelled; band + 1 < band_count; ++band) {
        const double r = band_outer_radius(band);
        // At r / √2 from the centre on both axes a point lies on the ring at 45 degrees. For r =
        // 100, at = 71, so the label sits near (201, 195) unless the clamps pull it back inside
        // the picture.
        const int at = static_cast<int>(std::lround(r / std::sqrt(2.0)));
        const std::string label = number(r, 1);
        pen.TextOut(std::min(c + at + 2, image_size - pen.TextWidth(label) - 1),
                    std::min(c + at - 4, image_size - pen.TextHeight(label)), label);
    }
    const int y0 = top + heading;
    canvas.Draw(left, y0, rings);
    std::string inner = "rings at r =";
    for (int band = 0; band < first_labelled; ++band)
        inner += " " + number(band_outer_radius(band), band < 3 ? 2 : 1);
    write_lines(canvas, left, y0 + image_size + 4,
                {inner + ", ...", "r in cycles per picture = pixels from the centre;",
                 "wavelength = 256 / r pixels. Band k lies between",
                 "rings k - 1 and k; band 0 is the centre pixel,",
                 "band 11 the corners (r <= " + number(largest_radius(), 1) + ")."});
}

// One channel of the spectrum picture over magnitudes 0 ... 2 wraps, as the picture computes it.
void scale_bar(TCanvas& canvas, int left, int top, int channel, double times) {
    // A channel's byte wraps each time magnitude × times passes a multiple of 256, so for times 10
    // the wrap is 25.6.
    const double wrap = 256.0 / times;
    const int width = column;
    TBitmap bar;
    bar.SetPixelFormat(TPixelFormat::pf24bit);
    bar.SetSize(width, 16);
    for (int x = 0; x < width; ++x) {
        // The bar spans two wraps across its width. For times 10 and a 256-wide bar, x = 128 gives
        // m = 25.6 and m × 10 = 256, whose low byte 0 starts the second ramp.
        const double m = 2 * wrap * x / width;
        const std::uint8_t level = static_cast<std::uint8_t>(to_int(m * times) & 0xFF);
        for (int y = 0; y < 16; ++y)
            bar.ScanLine(y)[3 * x + channel] = level;
    }
    canvas.Draw(left, top, bar);
    canvas.Pen()->SetColor(ink);
    for (int tick = 0; tick <= 4; ++tick) {
        // The last tick is pulled in to width - 1 so that it stays on the bar.
        const int x = left + std::min(width - 1, tick * width / 4);
        canvas.MoveTo(x, top + 16);
        canvas.LineTo(x, top + 20);
    }
    const int decimals = times >= 1000 ? 3 : times >= 100 ? 2 : 1;
    canvas.Font()->SetHeight(10);
    canvas.Font()->SetColor(ink);
    for (int tick = 0; tick <= 4; ++tick) {
        // The five ticks read 0, wrap / 2, wrap, 1.5 wrap and 2 wrap; for red these are 0, 12.8,
        // 25.6, 38.4 and 51.2.
        const std::string label = number(tick * wrap / 2, decimals);
        // The first label is aligned left, the last aligned right, and the middle ones centred on
        // their ticks, so none runs past the bar.
        const int x = left + tick * width / 4 -
                      (tick == 0   ? 0
                       : tick == 4 ? canvas.TextWidth(label)
                                   : canvas.TextWidth(label) / 2);
        canvas.TextOut(x, top + 21, label);
    }
}

void colour_panel(TCanvas& canvas, int left, int top) {
    write(canvas, left, top, "Colours: the magnitude at three scales", 13);
    struct Scale {
        int channel;  // byte of a pixel: 0 blue, 1 green, 2 red
        double times;
        const char* name;
    } scales[] = {{2, 10, "red"}, {1, 100, "green"}, {0, 1000, "blue"}};
    int y = top + heading;
    for (const Scale& s : scales) {
        const int decimals = s.times >= 1000 ? 3 : s.times >= 100 ? 2 : 1;
        write(canvas, left, y,
              std::string(s.name) + ": magnitude x " + number(s.times, 0) + ", wraps every " +
                  number(256.0 / s.times, decimals),
              11);
        scale_bar(canvas, left, y + 15, s.channel, s.times);
        // Each scale takes 72 rows (label, bar, ticks, tick labels), so the three fit within the
        // picture-tall area under the heading.
        y += 72;
    }
    write_lines(canvas, left, top + heading + image_size + 4,
                {"Each channel is the low byte of the magnitude",
                 "times 10, 100 or 1000: it ramps up and starts",
                 "again from black, so the spectrum shows contours.",
                 "Red reads large magnitudes, blue the faint ones;", "a removed band is black."});
}

// The curve over axes: the profile plotted as in the spectrum picture.
void curve_panel(TCanvas& canvas, int left, int top, const double (&profile)[radial_bins]) {
    write(canvas, left, top, "The red curve: the radial profile", 13);
    const int y0 = top + heading;
    canvas.Brush()->SetColor(clBlack);
    canvas.FillRect(left, y0, left + image_size, y0 + image_size);
    TBitmap plot;
    plot.SetPixelFormat(TPixelFormat::pf24bit);
    plot.SetSize(image_size, image_size);
    TCanvas& pen = *plot.Canvas();
    pen.Pen()->SetColor(0x404040);
    for (int g = 64; g < image_size; g += 64) {
        pen.MoveTo(g, 0);
        pen.LineTo(g, image_size);
        pen.MoveTo(0, g);
        pen.LineTo(image_size, g);
    }
    pen.Pen()->SetColor(clRed);
    // The curve is drawn with y = image_size - profile[k], so a sum of 0 lies on the bottom edge
    // and 100 lies at row 156 when image_size is 256. Each step of k moves 2 pixels to the right.
    pen.MoveTo(0, to_int(image_size - profile[0]));
    for (int k = 1; k < radial_bins; ++k)
        pen.LineTo(2 * k, to_int(image_size - profile[k]));
    canvas.Draw(left, y0, plot);
    canvas.Font()->SetHeight(10);
    canvas.Font()->SetColor(clWhite);
    for (int g = 64; g < image_size; g += 64) {
        // Grid line g marks distance g / 2 across and a sum of image_size - g up the side.
        canvas.TextOut(left + g + 2, y0 + image_size - 12, number(g / 2, 0));
        canvas.TextOut(left + 2, y0 + g - 12, number(image_size - g, 0));
    }
    write_lines(
        canvas, left, y0 + image_size + 4,
        {"x: distance from the centre, 2 pixels per unit", "(0 ... 128 across the picture);",
         "y: the magnitudes summed at that distance, 0 at",
         "the bottom edge; a sum above 256 leaves the top.",
         "Grid every 32 units of distance and 64 of sum."});
}

}  // namespace

TBitmap legend_sheet(const TBitmap& window, const TBitmap& spectrum,
                     const double (&profile)[radial_bins]) {
    // With image_size 256 the legend is 8 + 20 + 256 + 4 + 6 × 15 = 378 rows tall.
    const int legend_height = margin + heading + image_size + 4 + text_lines * line_height;
    // The sheet is at least 8 + 3 × (256 + 8) = 800 wide, so the three panels fit even under a
    // narrow window.
    const int width = std::max(window.Width(), margin + 3 * (column + margin));
    TBitmap sheet;
    sheet.SetPixelFormat(TPixelFormat::pf24bit);
    sheet.SetSize(width, window.Height() + legend_height);
    TCanvas& canvas = *sheet.Canvas();
    canvas.Brush()->SetColor(paper);
    canvas.FillRect(0, 0, sheet.Width(), sheet.Height());
    canvas.Draw(0, 0, window);
    canvas.Pen()->SetColor(0xA0A0A0);
    canvas.MoveTo(0, window.Height());
    canvas.LineTo(width, window.Height());
    // The panels start one margin below the rule that closes off the window's picture.
    const int top = window.Height() + margin;
    band_panel(canvas, margin, top, spectrum);
    colour_panel(canvas, margin + column + margin, top);
    curve_panel(canvas, margin + 2 * (column + margin), top, profile);
    return sheet;
}
