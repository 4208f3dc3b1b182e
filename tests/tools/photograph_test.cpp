// Photographs as users have them: a phone's 48-megapixel JPEG, 16-bit PNG and TIFF files from a
// planetary camera, TIFF and WebP in general. The pictures are made in the test with the
// engine's writers, once per run, into a scratch directory.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fit.h"
#include "picture_io.h"
#include "support.h"

namespace {

// A 16-bit grey picture whose every 2 x 2 block holds the levels v, v, v + 128, v + 128 with
// v = 257 n + 60: v rounds to n at 8 bits, v + 128 to n + 1. Fitted from 16 bits each block
// averages to 257 n + 124, which rounds to n; rounded to 8 bits first, it would average to
// n + 1/2 and round to n + 1. So the result tells whether the picture was rounded once.
std::vector<std::uint16_t> blocks_below_8_bits(int side) {
    std::vector<std::uint16_t> levels(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int n = 20 + (x / 2 + 3 * (y / 2)) % 200;
            levels[static_cast<std::size_t>(y) * side + x] =
                static_cast<std::uint16_t>(257 * n + 60 + (y % 2) * 128);
        }
    return levels;
}

QImage grey16_image(int side, const std::vector<std::uint16_t>& levels) {
    QImage image(side, side, QImage::Format_Grayscale16);
    for (int y = 0; y < side; ++y)
        std::copy_n(levels.data() + static_cast<std::size_t>(y) * side, side,
                    reinterpret_cast<std::uint16_t*>(image.scanLine(y)));
    return image;
}

std::uint8_t rounded_once(std::uint16_t v) {
    return static_cast<std::uint8_t>(std::floor(v * 255.0 / 65535.0 + 0.5));
}

// A phone's photograph: 8000 x 6000, smooth shapes and gradients, as a JPEG.
QImage phone_scene() {
    constexpr int width = 8000, height = 6000;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double dx = x - 4000.0, dy = y - 3000.0;
            const bool disc = dx * dx + dy * dy < 2000.0 * 2000.0;
            const int level = disc ? 220 - (x * 60) / width : 30 + (y * 90) / height;
            row[x] = qRgb(level, (level * 3) / 4, (x * 255) / width);
        }
    }
    return image;
}

class Photographs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        QImageWriter phone(QString::fromStdString(*dir / "phone.jpg"), "jpeg");
        phone.setQuality(90);
        ASSERT_TRUE(phone.write(phone_scene())) << phone.errorString().toStdString();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static ScratchDir* dir;
};
ScratchDir* Photographs::dir = nullptr;

double mean_difference(const TBitmap& a, const TBitmap& b, int* largest) {
    double sum = 0;
    *largest = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < 3 * a.Width(); ++x) {
            const int d = std::abs(a.ScanLine(y)[x] - b.ScanLine(y)[x]);
            sum += d;
            *largest = std::max(*largest, d);
        }
    return sum / (3.0 * a.Width() * a.Height());
}

// The phone's photograph is fitted, decoded at 1/8 (1000 x 750): what it gives stays close to
// the fit of the whole decoded picture, which the file's own smoothness allows.
TEST_F(Photographs, APhonesPhotographIsFittedFromAReducedDecoding) {
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run =
        run_tool({"--input", "phone.jpg", "--fit", "--source", "s.png"}, dir->path());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const TBitmap fitted = read_picture_file(*dir / "s.png");
    const TBitmap whole = fit_picture(read_wide_picture_file(*dir / "phone.jpg"), 256);
    int largest = 0;
    const double mean = mean_difference(whole, fitted, &largest);
    // A figure to read, not a limit: the time depends on the machine and its load.
    std::printf(
        "the 48-megapixel fit took %.2f s; against the fit of the whole decoding, the "
        "levels differ by %.3f on average and %d at most\n",
        seconds, mean, largest);
    EXPECT_LT(mean, 0.25);
    EXPECT_LE(largest, 6) << "at the disc's edge, the only sharp place";
}

// Without --fit the picture is read whole (192 MB in memory, beyond the engine's default
// allocation limit) and its top-left corner used.
TEST_F(Photographs, APhonesPhotographIsReadWholeWithoutFit) {
    const ToolRun run = run_tool({"--input", "phone.jpg", "--source", "s.png"}, dir->path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const TBitmap source = read_picture_file(*dir / "s.png");
    const TBitmap corner = crop(read_picture_file(*dir / "phone.jpg"), 0, 0, 256, 256);
    EXPECT_EQ(picture_difference(corner, source), "");
}

// 16-bit grey files: fitted from their 16 bits with one rounding at the end, and without --fit
// each level rounded once.
TEST_F(Photographs, SixteenBitGreyIsRoundedOnce) {
    constexpr int side = 512;
    const std::vector<std::uint16_t> levels = blocks_below_8_bits(side);
    const WidePicture wide{side, side, 1, levels};
    const TBitmap expected_fit = fit_picture(wide, 256);
    // The fixture tells the two ways apart: rounded to 8 bits first, the fit differs.
    WidePicture early = wide;
    for (std::uint16_t& v : early.samples)
        v = static_cast<std::uint16_t>(rounded_once(v) * 257);
    ASSERT_NE(picture_difference(expected_fit, fit_picture(early, 256)), "");

    const TBitmap expected_corner = make_picture(256, 256, [&](int x, int y) {
        const std::uint8_t v = rounded_once(levels[static_cast<std::size_t>(y) * side + x]);
        return Bgr{v, v, v};
    });
    for (const char* format : {"tiff", "png"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("grey16.") + format;
        QImageWriter writer(QString::fromStdString(*dir / name), format);
        ASSERT_TRUE(writer.write(grey16_image(side, levels)));
        const ToolRun fit = run_tool({"--input", name, "--fit", "--source", "f.png"}, dir->path());
        ASSERT_EQ(fit.status, 0) << fit.err;
        EXPECT_EQ(picture_difference(expected_fit, read_picture_file(*dir / "f.png")), "");
        const ToolRun plain = run_tool({"--input", name, "--source", "p.png"}, dir->path());
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(picture_difference(expected_corner, read_picture_file(*dir / "p.png")), "");
    }
}

// 16-bit colour: each channel at 16 bits into the grey level.
TEST_F(Photographs, SixteenBitColourKeepsItsPrecision) {
    constexpr int side = 300;
    QImage image(side, side, QImage::Format_RGBX64);
    WidePicture wide{side, side, 3, {}};
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const auto r = static_cast<std::uint16_t>(200 * x + 7 * y);
            const auto g = static_cast<std::uint16_t>(150 * y + 3);
            const auto b = static_cast<std::uint16_t>(65535 - 100 * x);
            row[x] = QRgba64::fromRgba64(r, g, b, 65535);
            wide.samples.insert(wide.samples.end(), {r, g, b});
        }
    }
    QImageWriter writer(QString::fromStdString(*dir / "colour16.tiff"), "tiff");
    ASSERT_TRUE(writer.write(image));
    const ToolRun run =
        run_tool({"--input", "colour16.tiff", "--fit", "--source", "f.png"}, dir->path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(picture_difference(fit_picture(wide, 256), read_picture_file(*dir / "f.png")), "");
}

// A picture far narrower (or flatter) than its square is fitted at the cost of its own pixels,
// yet exactly as its square, black beside it, would be: the black that is left out of the sums
// changes no bit of them.
TEST(NarrowPictures, FitExactlyAsTheirSquare) {
    const struct {
        int width, height;
    } shapes[] = {{1, 700}, {3, 500}, {700, 1}, {401, 17}, {90, 91}, {37, 130}, {130, 2}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
        const int side = std::max(shape.width, shape.height);
        const int left = (side - shape.width) / 2, top = (side - shape.height) / 2;
        WidePicture picture{shape.width, shape.height, 1, {}};
        WidePicture square{side, side, 1,
                           std::vector<std::uint16_t>(static_cast<std::size_t>(side) * side, 0)};
        for (int y = 0; y < shape.height; ++y)
            for (int x = 0; x < shape.width; ++x) {
                const auto v = static_cast<std::uint16_t>((x * 7919 + y * 104729) % 65536);
                picture.samples.push_back(v);
                square.samples[static_cast<std::size_t>(top + y) * side + left + x] = v;
            }
        EXPECT_EQ(picture_difference(fit_picture(square, 256), fit_picture(picture, 256)), "");
    }
}

// TIFF and WebP of 8 bits: the same fit as the same picture in PNG.
TEST_F(Photographs, TiffAndWebpAreRead) {
    const TBitmap picture = make_picture(320, 200, [](int x, int y) {
        return Bgr{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>((x * y) % 251)};
    });
    write_picture_file(picture, *dir / "eight.png");
    const QImage image(QString::fromStdString(*dir / "eight.png"));
    for (const char* format : {"tiff", "webp"}) {
        SCOPED_TRACE(format);
        const std::string name = std::string("eight.") + format;
        QImageWriter writer(QString::fromStdString(*dir / name), format);
        writer.setQuality(100);  // lossless WebP
        ASSERT_TRUE(writer.write(image));
        const ToolRun run = run_tool({"--input", name, "--fit", "--source", "f.png"}, dir->path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(picture_difference(fit_picture(picture, 256), read_picture_file(*dir / "f.png")),
                  "");
    }
}

}  // namespace
