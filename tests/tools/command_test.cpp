// The program as a user runs it: a table of bad command lines and bad files, each with its
// message, status 2 and nothing written; a table of runs against the files a user has (the
// input named as an output, links, FIFOs and devices, damaged pictures, read-only files, long
// names, a full standard output), each with the files before and after; the failing run with
// status 3; standard output holding the report and nothing else; and the treatment of a picture
// of the user's.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QImage>
#include <QImageWriter>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "first_run.h"
#include "picture_io.h"
#include "support.h"
#include "veld_version.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string twelve_100 = "100,100,100,100,100,100,100,100,100,100,100,100";

// The scratch directory's own files, the inputs the table uses.
void make_inputs(const ScratchDir& dir) {
    // Builds the inputs the bad-request table refers to: a 64 x 64 picture, its first half, an
    // empty file, text, a BMP no reader takes, and two directories, one of them named like a
    // picture.
    write_picture_file(
        make_picture(
            64, 64,
            [](int x, int y) {
                // Bgr is blue, green, red: over the 64 pixels, blue 4x and green 4y run up to 252,
                // and red is 9.
                return Bgr{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 9};
            }),
        dir / "good.png");
    Bytes png = read_file(dir / "good.png");
    // Keeping size / 2 bytes cuts the PNG inside its data, so reading it fails as malformed rather
    // than as not a picture.
    png.resize(png.size() / 2);
    write_file(dir / "cut.png", png);
    write_file(dir / "empty.png", {});
    write_file(dir / "notes.txt", {'n', 'o', 't', 'e', 's', '\n'});
    // A BMP header with 16 bits per pixel, which no reader here takes.
    Bytes bmp(54 + 4, 0);
    // put writes v little-endian in n bytes: put(2, 58, 4) gives 58, 0, 0, 0 at offsets 2 to 5.
    const auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The fields follow the BMP layout: 58 is the whole file's size, and 54 is the offset of the
    // four pixel bytes after the 14- and 40-byte headers; the picture is 1 x 1 with one plane.
    put(2, 58, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 1, 4);
    put(22, 1, 4);
    put(26, 1, 2);
    // The expected message names bit depth 16, not the compression 7 written after it.
    put(28, 16, 2);
    put(30, 7, 4);  // no such compression
    write_file(dir / "odd.bmp", bmp);
    std::filesystem::create_directory(dir / "folder");
    // A directory named taken.png makes writing that output fail.
    std::filesystem::create_directory(dir / "taken.png");
}

struct BadRun {
    std::vector<std::string> args;
    std::string message;  // the one line on standard error
};

TEST(Command, BadRequestsSayWhyAndWriteNothing) {
    ScratchDir dir;
    make_inputs(dir);
    // Taken after make_inputs: every bad run must leave exactly these entries, with no partial
    // output.
    const std::vector<std::string> inputs = dir.entries();
    // Values are counted from 1, so a bad twelfth entry is "value 12", and --gains allows 0 to
    // 200. Outputs are checked before any picture is made, so with a bad last output even the good
    // --source and --spectrum files are not written.
    const BadRun cases[] = {
        {{}, "veld-render: no source picture: give --sample NAME or --input FILE (see --help)"},
        {{"--sample", "Pluto", "--output", "o.png"},
         "veld-render: --sample: unknown sample \"Pluto\" (one of Wave, Steps, Circles1, Circles2, "
         "Jupiter, Saturn, "
         "Moon)"},
        {{"--sample", "Moon", "--gains", "100,100", "--output", "o.png"},
         "veld-render: --gains: expected 12 comma-separated values, got 2"},
        {{"--sample", "Moon", "--positions", "1,2,3,4,5,6,7,8,9,10,11,x", "--output", "o.png"},
         "veld-render: --positions: value 12 \"x\" is not a whole number"},
        {{"--sample", "Moon", "--gains", "100,100,100,100,100,100,100,100,100,100,100,300",
          "--output", "o.png"},
         "veld-render: --gains: value 12 \"300\" is out of range 0 to 200"},
        {{"--sample", "Moon", "--source", "o.png", "--output", "o.png"},
         "veld-render: --source and --output: both name o.png"},
        {{"--input", "missing.png", "--output", "o.png"},
         "veld-render: missing.png: cannot open: No such file or directory"},
        {{"--input", "folder", "--output", "o.png"},
         "veld-render: folder: cannot read: Is a directory"},
        {{"--input", "empty.png", "--output", "o.png"},
         "veld-render: empty.png: the file is empty"},
        {{"--input", "notes.txt", "--output", "o.png"},
         "veld-render: notes.txt: not a picture in a format that can be read"},
        {{"--input", "odd.bmp", "--fit", "--output", "o.png"},
         "veld-render: odd.bmp: Invalid BMP: unsupported bit depth 16, only 24 and 8"},
        {{"--sample", "Wave", "--output", "o.jpg"},
         "veld-render: o.jpg: unsupported picture file type \".jpg\" (the name must end in .png or "
         ".bmp)"},
        {{"--sample", "Wave", "--output", "nowhere/o.png"},
         "veld-render: nowhere/o.png: cannot create a file in nowhere: No such file or directory"},
        {{"--sample", "Wave", "--output", "notes.txt/o.png"},
         "veld-render: notes.txt/o.png: cannot create a file in notes.txt: Not a directory"},
        {{"--sample", "Wave", "--output", "taken.png"},
         "veld-render: taken.png: cannot write: Is a directory"},
        // The first picture would be fine; it is not written either.
        {{"--sample", "Wave", "--source", "s.png", "--spectrum", "p.bmp", "--output",
          "nowhere/o.png"},
         "veld-render: nowhere/o.png: cannot create a file in nowhere: No such file or directory"},
        {{"--sample", "Wave", "--output", "o.png", "--window", "nowhere/w.png"},
         "veld-render: nowhere/w.png: cannot create a file in nowhere: No such file or directory"},
        {{"--sample", "Wave", "--bands", "b.gif"},
         "veld-render: b.gif: unsupported picture file type \".gif\" (the name must end in .png or "
         ".bmp)"},
        {{"--sample", "Wave", "--report", "--verbose"},
         "veld-render: --verbose: unknown option (see --help)"},
    };
    for (const BadRun& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " " + a;
        SCOPED_TRACE(line);
        // Relative names such as folder and notes.txt must find the scratch directory's files, so
        // the run happens there.
        const ToolRun run = run_tool(c.args, dir.path());
        EXPECT_EQ(run.status, 2);
        // Exactly one line on standard error: the message and a newline.
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.entries(), inputs);
    }
}

TEST(Command, TruncatedPictureIsMalformed) {
    ScratchDir dir;
    make_inputs(dir);
    const ToolRun run = run_tool({"--input", "cut.png", "--output", "o.png"}, dir.path());
    EXPECT_EQ(run.status, 2);
    // Only the start is fixed; the reader's own detail in parentheses may vary, but it must stay
    // on one line.
    EXPECT_EQ(run.err.rfind("veld-render: cut.png: malformed picture data (", 0), 0u) << run.err;
    EXPECT_EQ(lines_of(run.err).size(), 1u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "o.png"));
}

// The window's error text, status 3, and no file, whatever was asked for.
TEST(Command, ZeroMaximumFailsLikeTheWindow) {
    ScratchDir dir;
    // Blue is 0 everywhere; green and red at 200 do not help.
    write_picture_file(make_picture(256, 256,
                                    [](int, int) {
                                        return Bgr{0, 200, 200};
                                    }),
                       dir / "no-blue.png");
    write_picture_file(make_picture(256, 256,
                                    [](int, int) {
                                        return Bgr{77, 77, 77};
                                    }),
                       dir / "flat.png");
    // Every kind of output is asked for, the report included, and none may appear.
    const std::vector<std::string> outputs = {"--source", "s.png", "--spectrum", "p.png",
                                              "--output", "o.png", "--bands",    "b.png",
                                              "--window", "w.png", "--report"};
    // Four ways into the zero maximum: all gains 0; all positions 200 on Saturn; a picture with no
    // blue; and a flat blue of 77 with the first gain 0.
    const std::vector<std::vector<std::string>> cases = {
        {"--sample", "Moon", "--gains", "0,0,0,0,0,0,0,0,0,0,0,0"},
        {"--sample", "Saturn", "--positions", "200,200,200,200,200,200,200,200,200,200,200,200"},
        {"--input", "no-blue.png"},
        {"--input", "flat.png", "--gains", "0,100,100,100,100,100,100,100,100,100,100,100"},
    };
    const std::vector<std::string> before = dir.entries();
    for (std::vector<std::string> args : cases) {
        // args[1] is the sample or file name, which tells the cases apart in a failure.
        SCOPED_TRACE(args[1]);
        args.insert(args.end(), outputs.begin(), outputs.end());
        const ToolRun run = run_tool(args, dir.path());
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, "0 による浮動小数点数除算.\n");
        EXPECT_EQ(run.out, "");
        // Equal entries before and after: a failed run leaves not even a partial file.
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST(Command, StandardOutputCarriesTheReportAlone) {
    ScratchDir dir;
    const ToolRun quiet =
        run_tool({"--sample", "Jupiter", "--output", "o.png", "--window", "w.png"}, dir.path());
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    const ToolRun report = run_tool({"--sample", "Jupiter", "--report"}, dir.path());
    ASSERT_EQ(report.status, 0) << report.err;
    // The report opens with a line naming the sample.
    EXPECT_EQ(report.out.rfind("VELD band report: sample Jupiter\n", 0), 0u)
        << report.out.substr(0, 200);
    EXPECT_EQ(report.out.find("extended int"), std::string::npos);
    EXPECT_EQ(report.err, "");
}

// Help goes to standard output with status 0 and starts at its NAME section.
TEST(Command, HelpIsTheUsage) {
    ScratchDir dir;
    const ToolRun run = run_tool({"--help"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("NAME\n    veld-render - ", 0), 0u);
    EXPECT_NE(run.out.find("EXIT STATUS"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// A picture of the user's gets the window's treatment: kept top-left, cut or widened to
// 256 x 256 with black, and only the blue byte filtered.
TEST(Command, InputPicturesGetTheWindowsTreatment) {
    ScratchDir dir;
    const auto colour = [](int x, int y) {
        // Each channel is cut to a byte: at x = 255, y = 199, blue is 653 mod 256 = 141, green
        // 50745 mod 256 = 57 and red 0.
        return Bgr{static_cast<std::uint8_t>(x + 2 * y), static_cast<std::uint8_t>(x * y),
                   static_cast<std::uint8_t>(255 - x)};
    };
    write_picture_file(make_picture(300, 200, colour), dir / "wide.png");
    // The 300 x 200 picture is kept top-left: columns 256 to 299 are cut off and rows 200 to 255
    // are black.
    const ToolRun run = run_tool(
        {"--input", "wide.png", "--positions", "100,150,100,50,100,100,100,100,100,100,100,0",
         "--source", "s.png", "--spectrum", "p.png", "--output", "o.png"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const TBitmap expected_source = make_picture(256, 256, [&](int x, int y) {
        return y < 200 ? colour(x, y) : Bgr{0, 0, 0};
    });
    EXPECT_EQ(picture_difference(expected_source, read_picture_file(dir / "s.png")), "");

    // Only the blue bytes count: the same blue with other green and red gives the same result.
    const TBitmap blue_only = make_picture(256, 256, [&](int x, int y) {
        // Green 17 and red 201 replace the picture's own colours; rows from 200 on keep blue 0, as
        // in the widened source.
        return Bgr{y < 200 ? colour(x, y).b : std::uint8_t{0}, 17, 201};
    });
    // Run here on the same positions, so the tool's spectrum and output must match it exactly.
    const FirstRun reference =
        first_run(blue_only, {100, 150, 100, 50, 100, 100, 100, 100, 100, 100, 100, 0});
    EXPECT_EQ(picture_difference(reference.spectrum, read_picture_file(dir / "p.png")), "");
    EXPECT_EQ(picture_difference(reference.output, read_picture_file(dir / "o.png")), "");
}

// Formats that need the engine's plug-ins are read without any window or application object.
TEST(Command, OtherFormatsAreReadWithoutAWindow) {
    ScratchDir dir;
    // A 1 x 1 GIF whose only pixel is red.
    write_file(dir / "red.gif",
               {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B});
    const ToolRun run =
        run_tool({"--input", "red.gif", "--source", "s.png", "--report"}, dir.path());
    EXPECT_EQ(run.status, 3) << run.err;  // no blue at all: the run has nothing to normalise
    EXPECT_EQ(run.err, "0 による浮動小数点数除算.\n");
    // With --fit the single pixel fills the square, and every source pixel is grey 76, the level
    // FitKeepsProportionsInGreyLevels gives red.
    const ToolRun fitted =
        run_tool({"--input", "red.gif", "--fit", "--source", "s.png"}, dir.path());
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    const TBitmap source = read_picture_file(dir / "s.png");
    EXPECT_EQ(picture_difference(make_picture(256, 256,
                                              [](int, int) {
                                                  return Bgr{76, 76, 76};
                                              }),
                                 source),
              "");
}

TEST(Command, SampleFileAsInputIsTheSample) {
    ScratchDir dir;
    for (const char* name : {"saturn", "moon"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(VELD_PHOTOGRAPH_DIR) + "/" + name + ".bmp";
        // Raises the first letter, so "saturn" gives "Saturn", the caption --sample takes.
        const std::string caption =
            std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + (name + 1);
        // The same photograph, given as a file and as a named sample, must give identical source
        // and output files.
        const ToolRun a =
            run_tool({"--input", file, "--source", "a1.bmp", "--output", "a3.bmp"}, dir.path());
        const ToolRun b =
            run_tool({"--sample", caption, "--source", "b1.bmp", "--output", "b3.bmp"}, dir.path());
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        // The BMP files are compared byte for byte, both the source as read and the filtered
        // output.
        EXPECT_EQ(read_file(dir / "a1.bmp"), read_file(dir / "b1.bmp"));
        EXPECT_EQ(read_file(dir / "a3.bmp"), read_file(dir / "b3.bmp"));
    }
}

TEST(Command, FitKeepsProportionsInGreyLevels) {
    ScratchDir dir;
    // Left half pure red, right half pure blue, 600 x 300: in the square of 600 it stands at
    // rows 150 ... 449, which are output rows 64 ... 191; above and below is black.
    write_picture_file(make_picture(600, 300,
                                    [](int x, int) {
                                        // Bgr{0, 0, 255} is red, because Bgr is blue, green, red.
                                        return x < 300 ? Bgr{0, 0, 255} : Bgr{255, 0, 0};
                                    }),
                       dir / "photo.png");
    const ToolRun run = run_tool(
        {"--input", "photo.png", "--fit", "--source", "s.png", "--output", "o.png"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const TBitmap source = read_picture_file(dir / "s.png");
    ASSERT_EQ(source.Width(), 256);
    ASSERT_EQ(source.Height(), 256);
    // Rows 64, 100 and 191 lie inside the picture's band, where column 0 is its red half and
    // column 255 its blue half.
    for (int y : {64, 100, 191}) {
        SCOPED_TRACE(y);
        const std::uint8_t* row = source.ScanLine(y);
        EXPECT_EQ(row[3 * 0], 76);    // red's grey level
        EXPECT_EQ(row[3 * 255], 29);  // blue's
        for (int x = 0; x < 256; ++x) {
            // Grey: blue, green and red are equal in every pixel.
            EXPECT_EQ(row[3 * x], row[3 * x + 1]);
            EXPECT_EQ(row[3 * x], row[3 * x + 2]);
        }
    }
    // Rows 0, 63, 192 and 255 lie outside rows 64 to 191 and must be black.
    for (int y : {0, 63, 192, 255})
        for (int x : {0, 128, 255})
            EXPECT_EQ(source.ScanLine(y)[3 * x], 0) << x << "," << y;
    // The output must match a run, made here, on the saved source with every value 100.
    const FirstRun reference = first_run(source, all_100);
    EXPECT_EQ(picture_difference(reference.output, read_picture_file(dir / "o.png")), "");
}

// ------------------------------------------------------------------------------------------
// The files a user has.

namespace fs = std::filesystem;

// Hostile files kept under the fuzz directory; the cases copy them in under new names.
const fs::path regressions = fs::path(VELD_FUZZ_DIR) / "regressions";

void copy_regression(const ScratchDir& dir, const std::string& from, const std::string& to) {
    // copy_file with no options throws if the target already exists, so each name can be copied
    // only once per directory.
    fs::copy_file(regressions / from, dir / to);
}

// A file of `size` bytes that takes no room: zeros, no picture.
void sparse_file(const std::string& path, std::uintmax_t size) {
    write_file(path, {});
    // resize_file extends the empty file with zero bytes.
    fs::resize_file(path, size);
}

// start sets up standard output: stdout_path sends it to a file such as /dev/full, and
// stdout_closed makes it a pipe nobody reads.
struct FileCase {
    std::string what;
    std::function<void(const ScratchDir&)> files_before;
    std::vector<std::string> args;
    int status;           // -1: ended by a signal
    std::string message;  // all of standard error
    // The files afterwards; without it, every file must be exactly as before.
    std::function<void(const ScratchDir&, const DirectoryState& before)> files_after = nullptr;
    ToolStart start = {};
};

void files_with_good_picture(const ScratchDir& dir) {
    write_picture_file(
        make_picture(
            40, 30,
            [](int x, int y) {
                // Blue 6x and green 8y stay within a byte over 40 x 30, at most 234 and 232; red
                // is 70.
                return Bgr{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(8 * y), 70};
            }),
        dir / "good.png");
}

// A picture the run wrote, where something else stood before.
void expect_written(const ScratchDir& dir, const std::string& name) {
    // Every picture the tool writes is 256 x 256, so this size, in a file that held other bytes or
    // none, shows the write happened.
    const TBitmap written = read_picture_file(dir / name);
    EXPECT_EQ(written.Width(), 256) << name;
    EXPECT_EQ(written.Height(), 256) << name;
}

void expect_no_temporary(const ScratchDir& dir) {
    // By default the iterator does not follow directory links, so the here link to . causes no
    // loop; any name starting with a dot fails the case.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

TEST(Command, FilesAUserHasAreNeverLost) {
    // The --sample=Wave spelling is one argument, the form the option-where-a-file-belongs case
    // suggests for values that start with a dash.
    const std::string wave = "--sample=Wave";
    // With the extension these are 251 + 4 = 255 bytes and 240 + 4 = 244 bytes.
    const std::string name_255 = std::string(251, 'n') + ".png";
    const std::string name_244 = std::string(240, 'm') + ".png";
    // A name spelt identically is reported as both naming the file; any other path to it, by ./, a
    // symbolic or hard link, or a linked directory to a file not yet made, gets "are the same
    // file". The 300 MB file stays under the 1 GiB limit of 1073741824 bytes, so its content is
    // what gets refused.
    const FileCase cases[] = {
        {"the input as an output, spelt alike",
         files_with_good_picture,
         {"--input", "good.png", "--output", "good.png"},
         2,
         "veld-render: --input and --output: both name good.png\n"},
        {"the input as an output, spelt with ./",
         files_with_good_picture,
         {"--input", "good.png", "--fit", "--spectrum", "p.png", "--output", "./good.png"},
         2,
         "veld-render: --input and --output: good.png and ./good.png are the same file\n"},
        {"the input as an output, by a symbolic link",
         [](const ScratchDir& dir) {
             files_with_good_picture(dir);
             // A relative link target, so it resolves inside the scratch directory.
             fs::create_symlink("good.png", dir / "link.png");
         },
         {"--input", "good.png", "--source", "link.png"},
         2,
         "veld-render: --input and --source: good.png and link.png are the same file\n"},
        {"the input as an output, by a hard link",
         [](const ScratchDir& dir) {
             files_with_good_picture(dir);
             // One file under two names: only a check of the file itself, not of its name, can
             // find this.
             fs::create_hard_link(dir / "good.png", dir / "same.png");
         },
         {"--input", "same.png", "--bands", "good.png"},
         2,
         "veld-render: --input and --bands: same.png and good.png are the same file\n"},
        {"two outputs of one new file, through a link to their directory",
         [](const ScratchDir& dir) { fs::create_directory_symlink(".", dir / "here"); },
         {wave, "--source", "out.png", "--output", "here/out.png"},
         2,
         "veld-render: --source and --output: out.png and here/out.png are the same file\n"},
        {"a FIFO as the input, never opened",
         [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0); },
         {"--input", "pipe.png", "--output", "o.png"},
         2,
         "veld-render: pipe.png: cannot read: a named pipe (FIFO), not a regular file\n"},
        {"a device as the input",
         nullptr,
         {"--input", "/dev/zero", "--fit", "--output", "o.png"},
         2,
         "veld-render: /dev/zero: cannot read: a character device, not a regular file\n"},
        {"300 MB that are no picture, refused from their first bytes",
         [](const ScratchDir& dir) { sparse_file(dir / "big.png", 300000000); },
         {"--input", "big.png", "--output", "o.png"},
         2,
         "veld-render: big.png: not a picture in a format that can be read\n"},
        {"a file beyond 1 GiB",
         [](const ScratchDir& dir) {
             // 2^30 + 1 bytes, one past the limit, as the 1073741825 in the message shows.
             sparse_file(dir / "huge.jpg", (std::uintmax_t{1} << 30) + 1);
         },
         {"--input", "huge.jpg", "--fit", "--output", "o.png"},
         2,
         "veld-render: huge.jpg: cannot read: the file has 1073741825 bytes, more than the 1 GiB "
         "a picture file may have\n"},
        {"a JPEG cut short",
         [](const ScratchDir& dir) {
             // The JPEG reader's own detail is passed on inside the parentheses.
             copy_regression(dir, "render/jpeg-32x32-cut-in-half.jpg", "cut.jpg");
         },
         {"--input", "cut.jpg", "--output", "o.png"},
         2,
         "veld-render: cut.jpg: malformed picture data (Corrupt JPEG data: premature end of data "
         "segment)\n"},
        {"a GIF cut short",
         [](const ScratchDir& dir) {
             copy_regression(dir, "render/gif-32x32-cut-in-half.gif", "cut.gif");
         },
         {"--input", "cut.gif", "--fit", "--output", "o.png"},
         2,
         "veld-render: cut.gif: malformed picture data (the file ends inside its picture)\n"},
        {"a JPEG with stray bytes after its whole picture",
         [](const ScratchDir& dir) {
             // Qt writes a whole 48 x 32 JPEG, which is then edited so that its picture stays
             // complete with stray bytes in the file.
             QImage image(48, 32, QImage::Format_RGB32);
             image.fill(qRgb(40, 90, 200));
             QImageWriter writer(QString::fromStdString(dir / "stray.jpg"), "jpeg");
             ASSERT_TRUE(writer.write(image));
             Bytes bytes = read_file(dir / "stray.jpg");
             // A JPEG ends in the two-byte end marker, so its last byte is 0xD9.
             ASSERT_EQ(bytes[bytes.size() - 1], 0xD9);
             // The file still ends with its marker, and the run must still succeed and write
             // s.png.
             bytes.insert(bytes.end() - 2, {0x00, 0x11, 0x22});  // before the end marker
             write_file(dir / "stray.jpg", bytes);
         },
         {"--input", "stray.jpg", "--source", "s.png"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) { expect_written(dir, "s.png"); }},
        {"a GIF whose first picture leaves part of the screen to a colour read from nowhere",
         [](const ScratchDir& dir) {
             copy_regression(dir, "render/gif-3x3-screen-1x1-picture-own-colours.gif", "odd.gif");
         },
         {"--input", "odd.gif", "--output", "o.png"},
         2,
         "veld-render: odd.gif: malformed picture data (its first picture covers only part of the "
         "screen and has a colour table of its own, which cannot be read reliably)\n"},
        {"a BMP cut in half: the toolkit's reader refuses it, and no other reader is asked",
         [](const ScratchDir& dir) { copy_regression(dir, "bmp/8x8-cut-in-half.bmp", "cut.bmp"); },
         {"--input", "cut.bmp", "--output", "o.png"},
         2,
         "veld-render: cut.bmp: Invalid BMP: declared file size 246 exceeds the 123-byte file\n"},
        {"a BMP whose pixel data lies past its end",
         [](const ScratchDir& dir) {
             copy_regression(dir, "render/rgb24-4x4-pixels-past-the-end.bmp", "past.bmp");
         },
         {"--input", "past.bmp", "--output", "o.png"},
         2,
         "veld-render: past.bmp: Invalid BMP: pixel data of 4 rows of 12 bytes at offset 4150 runs "
         "past the end of the 102-byte file\n"},
        {"a BMP with broken run-length data",
         [](const ScratchDir& dir) {
             // The refusal names compression 1, so the broken runs themselves are never the reason
             // given.
             copy_regression(dir, "render/rle8-4x2-broken-runs.bmp", "rle.bmp");
         },
         {"--input", "rle.bmp", "--fit", "--output", "o.png"},
         2,
         "veld-render: rle.bmp: Invalid BMP: unsupported compression 1, only uncompressed (0)\n"},
        {"an option where a file name belongs",
         nullptr,
         {wave, "--output", "--spectrum.png"},
         2,
         "veld-render: --output: missing value (\"--spectrum.png\" is an option; for a value that "
         "starts with \"-\" write --output=--spectrum.png)\n"},
        {"a bad extension is found before the input is looked at",
         nullptr,
         {"--input", "missing.png", "--output", "o.jpg"},
         2,
         "veld-render: o.jpg: unsupported picture file type \".jpg\" (the name must end in .png or "
         ".bmp)\n"},
        {"a FIFO as an output",
         [](const ScratchDir& dir) { ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0); },
         {wave, "--source", "s.png", "--output", "pipe.png"},
         2,
         "veld-render: pipe.png: cannot write: a named pipe (FIFO), not a regular file\n"},
        {"a device as an output, through a link",
         [](const ScratchDir& dir) { fs::create_symlink("/dev/null", dir / "null.png"); },
         {wave, "--source", "s.png", "--output", "null.png"},
         2,
         "veld-render: null.png: cannot write: a character device, not a regular file\n"},
        {"the report on a full standard output: no file either",
         nullptr,
         {wave, "--report", "--output", "o.png"},
         2,
         "veld-render: standard output: cannot write: No space left on device\n",
         nullptr,
         {"/dev/full"}},
        {"the report into a pipe nobody reads: ended by SIGPIPE, no file either",
         nullptr,
         {wave, "--report", "--output", "o.png"},
         -1,
         "",
         nullptr,
         {"", {}, {}, -1, true}},
        {"the usage on a full standard output",
         nullptr,
         {"--help"},
         2,
         "veld-render: standard output: cannot write: No space left on device\n",
         nullptr,
         {"/dev/full"}},
        {"the version on a full standard output",
         nullptr,
         {"--version"},
         2,
         "veld-render: standard output: cannot write: No space left on device\n",
         nullptr,
         {"/dev/full"}},
        {"a large picture with nothing in its top-left corner",
         [](const ScratchDir& dir) {
             write_picture_file(
                 make_picture(600, 400,
                              [](int x, int y) {
                                  // Only pixels past 300 in both directions are light, so the
                                  // top-left 256 x 256 is all black: the run fails with status 3
                                  // and a second line pointing to --fit.
                                  return x > 300 && y > 300 ? Bgr{200, 200, 200} : Bgr{0, 0, 0};
                              }),
                 dir / "dark.png");
         },
         {"--input", "dark.png", "--output", "o.png"},
         3,
         "0 による浮動小数点数除算.\n"
         "veld-render: dark.png: the picture's top-left 256 x 256 pixels, all that a run without "
         "--fit uses, are black; --fit uses the whole picture\n"},
        {"a read-only file is replaced and stays read-only",
         [](const ScratchDir& dir) {
             write_file(dir / "ro.png", {'o', 'l', 'd'});
             // Mode 0444 refuses an open for writing to any user but root, yet the run must
             // succeed and keep the mode.
             fs::permissions(dir / "ro.png", fs::perms(0444));
         },
         {wave, "--output", "ro.png"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) {
             expect_written(dir, "ro.png");
             EXPECT_EQ(fs::status(dir / "ro.png").permissions(), fs::perms(0444));
         }},
        {"a symbolic link is written through and stays a link",
         [](const ScratchDir& dir) {
             fs::create_directory(dir / "pictures");
             write_file(dir / "pictures/real.png", {'o', 'l', 'd'});
             fs::permissions(dir / "pictures/real.png", fs::perms(0640));
             // The link is relative and points into pictures; the write must go to real.png and
             // keep both the link and the file's mode 0640.
             fs::create_symlink("pictures/real.png", dir / "shot.png");
         },
         {wave, "--output", "shot.png"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) {
             ASSERT_TRUE(fs::is_symlink(dir / "shot.png"));
             EXPECT_EQ(fs::read_symlink(dir / "shot.png"), "pictures/real.png");
             expect_written(dir, "pictures/real.png");
             EXPECT_EQ(fs::status(dir / "pictures/real.png").permissions(), fs::perms(0640));
         }},
        {"a link to a file not there yet makes the file",
         [](const ScratchDir& dir) { fs::create_symlink("made.bmp", dir / "link.bmp"); },
         {wave, "--source", "link.bmp"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) {
             ASSERT_TRUE(fs::is_symlink(dir / "link.bmp"));
             // The dangling link's target, made.bmp, is created, and the link stays a link.
             expect_written(dir, "made.bmp");
         }},
        {"names of 255 and 244 bytes",
         nullptr,
         {wave, "--output", name_255, "--spectrum", name_244},
         0,
         "",
         [=](const ScratchDir& dir, const DirectoryState&) {
             expect_written(dir, name_255);
             expect_written(dir, name_244);
         }},
        {"sample names in any case",
         nullptr,
         {"--sample", "moon", "--source", "s.png"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) { expect_written(dir, "s.png"); }},
        {"the window with no XDG_RUNTIME_DIR, silently",
         nullptr,
         {wave, "--window", "w.png"},
         0,
         "",
         [](const ScratchDir& dir, const DirectoryState&) {
             // Status 0 and an empty standard error show the window picture is made silently with
             // XDG_RUNTIME_DIR named in the run's start.
             EXPECT_TRUE(fs::is_regular_file(dir / "w.png"));
         },
         {"", {}, {"XDG_RUNTIME_DIR"}}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each case, so no case sees another's files.
        ScratchDir dir;
        if (c.files_before)
            c.files_before(dir);
        // Taken after the case's own files are made, so only the run's changes count.
        const DirectoryState before = directory_state(dir.path());
        const ToolRun run = run_tool(c.args, dir.path(), c.start);
        EXPECT_EQ(run.status, c.status);
        // Only the SIGPIPE case ends by a signal, with status -1; every other case must end
        // normally.
        EXPECT_EQ(run.signal, c.start.stdout_closed ? SIGPIPE : 0);
        EXPECT_EQ(run.err, c.message);
        // Standard output is compared only when it is not sent to a file.
        if (c.start.stdout_path.empty()) {
            EXPECT_EQ(run.out, "");
        }
        if (c.files_after)
            c.files_after(dir, before);
        else
            EXPECT_EQ(state_difference(before, directory_state(dir.path())), "");
        // Checked in every case, successful or not.
        expect_no_temporary(dir);
    }
}

TEST(Command, VersionIsOneLine) {
    ScratchDir dir;
    const ToolRun run = run_tool({"--version"}, dir.path());
    EXPECT_EQ(run.status, 0);
    // One line: the program name, the build's version and a newline, nothing else.
    EXPECT_EQ(run.out, std::string("veld-render ") + VELD_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
