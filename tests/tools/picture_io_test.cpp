// Picture files: write-then-read round trips in both formats, pictures in other formats, BMP
// variants the toolkit's own decoder refuses (no other reader is asked), refused files with
// messages that name them, and all-or-nothing writing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture_io.h"
#include "support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A fixed picture whose three channels vary differently with x and y, so swapped channels, swapped
// rows or a mirrored picture do not compare equal. The uint8 casts wrap values above 255.
TBitmap patterned(int width, int height) {
    return make_picture(width, height, [](int x, int y) {
        return Bgr{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 13 + 5),
                   static_cast<std::uint8_t>((x ^ y) * 3)};
    });
}

// Returns the Exception message from reading, or "(read)" when the file was read; "(read)" matches
// no expected reason.
std::string read_refusal(const std::string& path) {
    try {
        read_picture_file(path);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(read)";
}

// Appends v as two little-endian bytes, as BMP headers store them: 40 gives 0x28, 0x00. put32
// writes the low half first.
void put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Covers an odd width and an upper-case extension, UPPER.PNG, which must still be written and read
// as PNG.
TEST(PictureFiles, PngAndBmpKeepEveryPixel) {
    ScratchDir dir;
    for (const char* name : {"odd.png", "odd.bmp", "UPPER.PNG"}) {
        SCOPED_TRACE(name);
        const TBitmap picture = patterned(37, 11);
        write_picture_file(picture, dir / name);
        EXPECT_EQ(picture_difference(picture, read_picture_file(dir / name)), "");
    }
}

TEST(PictureFiles, EightBitPicturesKeepTheirColours) {
    ScratchDir dir;
    TBitmap indexed;
    // An indexed picture with a five-entry palette; each pixel holds index (x + y) % 5.
    indexed.SetPixelFormat(TPixelFormat::pf8bit);
    indexed.SetSize(5, 3);
    indexed.SetPalette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            indexed.ScanLine(y)[x] = static_cast<std::uint8_t>((x + y) % 5);
    // PNG reading gives 24-bit colour, so the expected result is the indexed picture converted to
    // pf24bit.
    TBitmap as_colour = indexed;
    as_colour.SetPixelFormat(TPixelFormat::pf24bit);

    write_picture_file(indexed, dir / "indexed.png");
    EXPECT_EQ(picture_difference(as_colour, read_picture_file(dir / "indexed.png")), "");

    // A BMP the toolkit's decoder reads stays 8-bit, as the window's samples do.
    write_picture_file(indexed, dir / "indexed.bmp");
    const TBitmap back = read_picture_file(dir / "indexed.bmp");
    ASSERT_EQ(back.PixelFormat(), TPixelFormat::pf8bit);
    // Palette entry 4 and the pixel at x = 4, y = 2, whose index is (4 + 2) % 5 = 1, show that the
    // palette and the indices both survive.
    EXPECT_EQ(back.Palette()[4], 0x123456u);
    EXPECT_EQ(back.ScanLine(2)[4], (4 + 2) % 5);
}

TEST(PictureFiles, OtherFormatsGoThroughTheEngine) {
    ScratchDir dir;
    // A 1 x 1 GIF whose only pixel is palette entry 0, red.
    const Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                       0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                       0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    write_file(dir / "red.gif", gif);
    // GIF is neither PNG nor BMP, so it takes the other reader. Its pixel comes back with bytes in
    // B, G, R order: 0, 0, 0xFF.
    const TBitmap red = read_picture_file(dir / "red.gif");
    ASSERT_EQ(red.Width(), 1);
    ASSERT_EQ(red.Height(), 1);
    EXPECT_EQ(red.ScanLine(0)[0], 0x00);
    EXPECT_EQ(red.ScanLine(0)[1], 0x00);
    EXPECT_EQ(red.ScanLine(0)[2], 0xFF);
}

// The toolkit's decoder is the only judge of a BMP: a variant it does not read is refused, and
// no other reader gets to decode it.
TEST(PictureFiles, RunLengthBmpIsRefusedByTheToolkitsReader) {
    // 2 x 2, 8 bits, RLE8: the bottom row is two pixels of entry 1, the top row two of entry 0.
    Bytes bmp = {'B', 'M'};
    const Bytes rle = {0x02, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01};
    // 62 bytes: a 14-byte file header, a 40-byte info header, and two palette entries of 4 bytes
    // each.
    const std::uint32_t offset = 14 + 40 + 2 * 4;
    // File header: total size, reserved, and the pixel data offset. Info header: its size 40,
    // width 2, height 2, 1 plane and 8 bits, then compression, data size, two zero resolutions, 2
    // colours used and 0 important colours.
    put32(bmp, offset + static_cast<std::uint32_t>(rle.size()));
    put32(bmp, 0);
    put32(bmp, offset);
    put32(bmp, 40);
    put32(bmp, 2);
    put32(bmp, 2);
    put16(bmp, 1);
    put16(bmp, 8);
    put32(bmp, 1);  // BI_RLE8
    put32(bmp, static_cast<std::uint32_t>(rle.size()));
    put32(bmp, 0);
    put32(bmp, 0);
    put32(bmp, 2);
    put32(bmp, 0);
    for (std::uint32_t bgrx : {0x00102030u, 0x00C0B0A0u})
        put32(bmp, bgrx);
    bmp.insert(bmp.end(), rle.begin(), rle.end());

    ScratchDir dir;
    write_file(dir / "rle.bmp", bmp);
    // The message is the path followed by the decoder's own reason naming compression 1.
    EXPECT_EQ(read_refusal(dir / "rle.bmp"),
              dir / "rle.bmp" + ": Invalid BMP: unsupported compression 1, only uncompressed (0)");
}

TEST(PictureFiles, RefusedFilesAreNamedWithTheReason) {
    ScratchDir dir;
    write_file(dir / "empty.png", {});
    write_file(dir / "text.png", {'h', 'e', 'l', 'l', 'o', '\n'});
    write_picture_file(patterned(64, 64), dir / "whole.png");
    Bytes png = read_file(dir / "whole.png");
    // Half of a valid PNG, so the header is intact and the data stops short.
    png.resize(png.size() / 2);
    write_file(dir / "truncated.png", png);
    // "BM" and a header too short for anything.
    write_file(dir / "short.bmp", {'B', 'M', 0x10, 0x00});
    std::filesystem::create_directory(dir / "folder.png");

    struct Case {
        std::string file;
        std::string reason;
    } cases[] = {
        {"missing.png", ": cannot open: No such file or directory"},
        {"folder.png", ": cannot read: Is a directory"},
        {"empty.png", ": the file is empty"},
        {"text.png", ": not a picture in a format that can be read"},
        {"truncated.png", ": malformed picture data"},
        {"short.bmp", ": "},
    };
    // Only the start of each message is compared: it must be the path, then the reason. For
    // short.bmp only ": " is required, so any reason is accepted there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string message = read_refusal(dir / c.file);
        EXPECT_EQ(message.rfind(dir / c.file + c.reason, 0), 0u) << message;
    }
}

// For a file of 8 bits per sample the fit's reading is the plain reading widened, so a fit
// gives what it gave when it went through the 8-bit picture.
TEST(PictureFiles, WideReadingOfEightBitFilesIsThePlainReadingWidened) {
    // Seed files in corpus/render. Names starting with grey16 hold 16 bits, and files named rle8
    // are refused, so both are skipped. At least 8 files must be compared, so an empty or missing
    // directory fails the test rather than passing it.
    const std::filesystem::path seeds = std::filesystem::path(VELD_FUZZ_DIR) / "corpus/render";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("grey16", 0) == 0 || name.find("rle8") != std::string::npos)
            continue;  // 16 bits, or refused
        SCOPED_TRACE(name);
        const WidePicture expected = wide_picture(read_picture_file(entry.path()));
        const WidePicture wide = read_wide_picture_file(entry.path());
        EXPECT_EQ(wide.width, expected.width);
        EXPECT_EQ(wide.height, expected.height);
        EXPECT_EQ(wide.channels, expected.channels);
        EXPECT_TRUE(wide.samples == expected.samples);
        ++files;
    }
    EXPECT_GE(files, 8);
}

// The case-insensitive extension of the last path component decides the format, so "dir.bmp/a.PNG"
// is PNG. A name with no extension, ".png", "a.png.txt" and "dir.png/a" throw EInvalidGraphic.
TEST(PictureFiles, FormatComesFromTheExtension) {
    EXPECT_EQ(picture_format_for("a.png"), PictureFileFormat::Png);
    EXPECT_EQ(picture_format_for("dir.bmp/a.PNG"), PictureFileFormat::Png);
    EXPECT_EQ(picture_format_for("x/y.bmp"), PictureFileFormat::Bmp);
    EXPECT_EQ(picture_format_for("a.Bmp"), PictureFileFormat::Bmp);
    for (const char* path : {"a.jpg", "a", ".png", "a.png.txt", "dir.png/a"})
        EXPECT_THROW(picture_format_for(path), EInvalidGraphic) << path;
}

TEST(PictureFileSet, CommitPutsEveryFileInPlaceWithTheUsualMode) {
    ScratchDir dir;
    write_file(dir / "old.png", {'o', 'l', 'd'});
    {
        PictureFileSet set;
        set.add(patterned(8, 8), dir / "old.png");
        set.add(patterned(9, 4), dir / "new.bmp");
        // add writes each picture to a temporary in the target directory. Until commit, old.png
        // keeps its old bytes.
        EXPECT_EQ(dir.entries().size(), 3u);  // old.png and two temporaries; nothing renamed yet
        EXPECT_EQ(read_file(dir / "old.png"), (Bytes{'o', 'l', 'd'}));
        set.commit();
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"new.bmp", "old.png"}));
    EXPECT_EQ(picture_difference(patterned(8, 8), read_picture_file(dir / "old.png")), "");
    EXPECT_EQ(picture_difference(patterned(9, 4), read_picture_file(dir / "new.bmp")), "");
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With umask
    // 022, the expected mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "new.bmp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(PictureFileSet, AFailureLeavesNothingBehind) {
    ScratchDir dir;
    write_file(dir / "plain-file", {'x'});
    std::filesystem::create_directory(dir / "taken.png");
    struct Case {
        std::string second;
        std::string reason;
    } cases[] = {
        {"missing-dir/b.png",
         "cannot create a file in " + dir / "missing-dir" + ": No such file or directory"},
        {"plain-file/b.png", "cannot create a file in " + dir / "plain-file" + ": Not a directory"},
        {"taken.png", "cannot write: Is a directory"},
    };
    // In each case the second add or the commit fails. Afterwards the directory holds only the two
    // entries made above, so the first file's temporary is gone too. The message is the second
    // path followed by the reason; for a missing or non-directory parent, the reason names that
    // parent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        std::string message;
        try {
            PictureFileSet set;
            set.add(patterned(8, 8), dir / "a.png");
            set.add(patterned(8, 8), dir / c.second);
            set.commit();
        } catch (const EFileError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, dir / c.second + ": " + c.reason);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"plain-file", "taken.png"}));
    }
}

TEST(PictureFileSet, AWriterThatFailsLeavesNothingBehind) {
    ScratchDir dir;
    std::string temporary;
    // add_written_by hands the writer a temporary path; a writer returning false makes add throw
    // EFileError.
    EXPECT_THROW(
        {
            PictureFileSet set;
            set.add_written_by(dir / "w.png", [&](const std::string& t) {
                temporary = t;
                return false;
            });
        },
        EFileError);
    // The temporary keeps the .png ending and lies directly in the target directory, and after the
    // failure nothing of it remains.
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".png");
    EXPECT_EQ(temporary.rfind(dir.path() + "/", 0), 0u);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
