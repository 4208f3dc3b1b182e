// The window's command line: what each accepted one starts the window on, and what each refused
// one says and returns, the built veld run as a child process for the latter, so that its exit
// status, its standard error and the absence of any window are seen as a user sees them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "first_run.h"
#include "picture_bytes.h"
#include "picture_io.h"
#include "presenter_recorder.h"
#include "program.h"
#include "veld_version.h"
#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

// Only a hang comes near this.
constexpr std::chrono::milliseconds limit = 60s;

const std::string trace_lines = "extended int\na\nb\n";
const std::string twelve_100 = "100,100,100,100,100,100,100,100,100,100,100,100";

// A picture of our own, wider than tall and larger than the window's square, in colour, with
// blue everywhere: as read, the window takes its top-left 256 x 200 pixels; fitted, it is grey
// with black bands above and below.
TBitmap own_picture() {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(1 + (3 * x + y) % 250);
            p[1] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[2] = static_cast<std::uint8_t>(5 * y);
        }
    return b;
}

// The files the cases name, made once.
struct Files {
    TempDir dir;
    std::string picture = dir / "own.png";
    std::string text = dir / "notes.png";  // not a picture, whatever its name says
    std::string missing = dir / "missing.png";
    // Black but for one pixel beyond its top-left 256 x 256: a run without --fit finds
    // nothing there.
    std::string blue_far_off = dir / "far.png";
    Files() {
        write_picture_file(own_picture(), picture);
        write_text(text, "a list of things to do\n");
        TBitmap far;
        far.SetPixelFormat(TPixelFormat::pf24bit);
        far.SetSize(300, 300);
        far.ScanLine(290)[3 * 290] = 200;
        write_picture_file(far, blue_far_off);
    }
    static void write_text(const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

const Files& files() {
    static const Files made;
    return made;
}

// veld's own arguments of the command line `veld args...`, the engine's taken out.
Args own_arguments(const Args& args) {
    std::vector<std::string> strings = {"veld"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return program_arguments(static_cast<int>(strings.size()), argv.data());
}

SliderPositions all(int p) {
    SliderPositions a;
    a.fill(p);
    return a;
}

// What Image1 must show after the start.
enum class Shown { Sample, FileAsRead, FileFitted };

struct Accepted {
    Args args;
    std::optional<Sample> checked;  // none: no radio button checked
    SliderPositions positions;
    Shown shown;
};

void expect_image1(Shown shown, std::optional<Sample> sample) {
    const auto bytes = picture_bytes(Form1->Image1);
    ASSERT_EQ(bytes.size(), 256u * 256 * 3);
    const auto at = [&](int x, int y, int c) { return bytes[3 * (256 * y + x) + c]; };
    switch (shown) {
    case Shown::Sample: {
        const auto blue = sample_blue(*sample);
        for (int i = 0; i < 256 * 256; ++i)
            ASSERT_EQ(bytes[3 * i], blue[i]) << i;
        break;
    }
    case Shown::FileAsRead: {
        const TBitmap file = own_picture();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 256; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(at(x, y, c), file.ScanLine(y)[3 * x + c]) << x << ", " << y;
        break;
    }
    case Shown::FileFitted: {
        // 320 x 200 centred in a 320 square, scaled to 256: rows 48 ... 207 hold the picture.
        int lit = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                ASSERT_EQ(at(x, y, 0), at(x, y, 1)) << "grey at " << x << ", " << y;
                ASSERT_EQ(at(x, y, 0), at(x, y, 2)) << "grey at " << x << ", " << y;
                if (y < 47 || y > 208)
                    ASSERT_EQ(at(x, y, 0), 0) << "black band at " << x << ", " << y;
                else if (y > 49 && y < 206)
                    lit += at(x, y, 0) != 0;
            }
        EXPECT_GT(lit, 256 * 150) << "the picture fills the middle";
        break;
    }
    }
}

TEST(CommandLine, EachAcceptedOneStartsTheWindowOnItsPictureAndSliders) {
    const std::string& own = files().picture;
    const SliderPositions spread = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200};
    const Accepted cases[] = {
        {{}, Sample::Wave, all(100), Shown::Sample},
        {{"--sample", "circles1"}, Sample::Circles1, all(100), Shown::Sample},
        {{"--sample=MOON"}, Sample::Moon, all(100), Shown::Sample},
        {{"--sample", "Saturn", "--positions", "0,10,20,30,40,50,60,70,80,90,100,200"},
         Sample::Saturn,
         spread,
         Shown::Sample},
        {{"--gains=200,190,180,170,160,150,140,130,120,110,100,0"},
         Sample::Wave,
         spread,
         Shown::Sample},
        {{"--input", own}, std::nullopt, all(100), Shown::FileAsRead},
        {{"--input", own, "--fit"}, std::nullopt, all(100), Shown::FileFitted},
        {{"--fit", "--input=" + own, "--positions", "0,10,20,30,40,50,60,70,80,90,100,200"},
         std::nullopt,
         spread,
         Shown::FileFitted},
        {{own}, std::nullopt, all(100), Shown::FileFitted},
    };
    for (const Accepted& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " [" + a + "]";
        SCOPED_TRACE(line);
        recorded_messages().clear();
        open_window(window_start_of(parse_veld_arguments(c.args)));
        for (TRadioButton* radio : sample_radios(Form1))
            EXPECT_EQ(radio->Checked(), c.checked && radio->Caption() == sample_caption(*c.checked))
                << radio->Caption();
        EXPECT_EQ(slider_positions(Form1), c.positions);
        expect_image1(c.shown, c.checked);
        EXPECT_TRUE(recorded_messages().empty());
    }
    close_window();
}

// The window's start is given neither a sample nor sliders of its own when nothing is asked for.
TEST(CommandLine, NoArgumentsIsTheWindowsOwnStart) {
    const WindowStart start = window_start_of(parse_veld_arguments({}));
    const WindowStart own;
    EXPECT_EQ(start.sample, own.sample);
    EXPECT_EQ(start.positions, own.positions);
    EXPECT_EQ(start.picture.Width(), 0);
}

// A file name alone is --input FILE --fit: the same picture, whatever the name looks like.
TEST(CommandLine, AFileNameAloneIsTheFileFitted) {
    const std::string& own = files().picture;
    const TBitmap alone = window_start_of(parse_veld_arguments({own})).picture;
    const TBitmap fitted = window_start_of(parse_veld_arguments({"--input", own, "--fit"})).picture;
    ASSERT_EQ(alone.Width(), 256);
    EXPECT_EQ(bitmap_bytes(alone), bitmap_bytes(fitted));
    EXPECT_TRUE(parse_veld_arguments({"./-odd.png"}).fit) << "a name that starts with ./-";
    EXPECT_EQ(parse_veld_arguments({"photo.jpg"}).input, "photo.jpg");
}

// The windowing engine's own options are taken out before veld reads its own; what is left is
// veld's, in order.
TEST(CommandLine, TheEnginesOptionsAreLeftToIt) {
    const struct {
        Args args;
        Args own;
    } cases[] = {
        {{}, {}},
        {{"-platform", "offscreen"}, {}},
        {{"-platform", "offscreen", "--sample", "moon"}, {"--sample", "moon"}},
        {{"photo.jpg", "-display", ":5", "-reverse"}, {"photo.jpg"}},
        {{"--sample", "wave", "-style=fusion", "--gains", twelve_100},
         {"--sample", "wave", "--gains", twelve_100}},
        {{"-geometry", "800x600", "--help"}, {"--help"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(own_arguments(c.args), c.own);
    }
    // A picture named among them is still the one picture to look at.
    EXPECT_TRUE(parse_veld_arguments(own_arguments({"photo.jpg", "-platform", "offscreen"})).fit);
}

// The whole program in this process, its event loop ended as soon as it runs: the window is
// made on the command line's start, and the engine's trace lines come once, as at a plain start.
TEST(CommandLine, TheProgramStartsTheWindowOnItsOptions) {
    const struct {
        Args args;
        Sample checked;
        SliderPositions positions;
    } cases[] = {
        {{"veld"}, Sample::Wave, all(100)},
        {{"veld", "--sample", "jupiter", "--positions", "0,10,20,30,40,50,60,70,80,90,100,200"},
         Sample::Jupiter,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        // The program's window is to be the application's main window, as in the program.
        close_window();
        Application->DestroyForms();
        recorded_messages().clear();
        // Repeated, so that an event looked at before the loop runs does not use it up; the loop
        // ends without closing the window, which would show the closing message.
        QTimer end_loop;
        QObject::connect(&end_loop, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        end_loop.start(0);
        // veld-render's first run for the same options, made before on an engine of its own.
        const FirstRun expected = first_run(sample_picture(c.checked), c.positions);
        release_working_state();
        std::vector<std::string> strings = c.args;
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int status = run_veld(static_cast<int>(c.args.size()), argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), trace_lines);
        EXPECT_EQ(status, 0);
        ASSERT_NE(Form1, nullptr);
        EXPECT_TRUE(Form1->sample_radio(c.checked)->Checked());
        EXPECT_EQ(slider_positions(Form1), c.positions);
        expect_image1(Shown::Sample, c.checked);
        // The trial of the first run before the window leaves nothing behind that changes the
        // window's own.
        EXPECT_EQ(picture_bytes(Form1->Image2), bitmap_bytes(expected.spectrum));
        EXPECT_EQ(picture_bytes(Form1->Image3), bitmap_bytes(expected.output));
        EXPECT_TRUE(recorded_messages().empty());
    }
    Application->DestroyForms();
    Form1 = nullptr;
    release_working_state();
}

// The built program, run until it ends; a child still running at the limit (a window that
// opened) fails the test and is killed.
struct Ended {
    std::optional<int> status;
    std::string out, err;
};

Ended run_program(const Args& args) {
    TempDir dir;
    ChildProcess child(VELD, args, {{}, {{"QT_QPA_PLATFORM", "offscreen"}}}, dir.path(), "veld");
    EXPECT_TRUE(child.wait_for_exit(limit)) << "still running: a window opened";
    return {child.exit_status(), child.out(), child.err()};
}

struct Refused {
    Args args;
    std::string message;  // the one line on standard error, after "veld: "
};

// Refused before any window: status 2, one line naming the argument or file and the reason,
// nothing on standard output (the engine never started: no trace lines).
TEST(CommandLine, EachRefusedOneSaysWhyAndOpensNoWindow) {
    const Files& f = files();
    const Refused cases[] = {
        {{"--sample", "Pluto"},
         "--sample: unknown sample \"Pluto\" (one of Wave, Steps, Circles1, Circles2, Jupiter, "
         "Saturn, Moon)"},
        {{"--sample"}, "--sample: missing value"},
        {{"--positions", "1,2,3,4,5,6,7,8,9,10,11"},
         "--positions: expected 12 comma-separated values, got 11"},
        {{"--positions", twelve_100 + ",100"},
         "--positions: expected 12 comma-separated values, got 13"},
        {{"--positions=1,2,3,4,5,6,7,8,9,10,11,-1"},
         "--positions: value 12 \"-1\" is out of range 0 to 200"},
        {{"--gains", "100,201,100,100,100,100,100,100,100,100,100,100"},
         "--gains: value 2 \"201\" is out of range 0 to 200"},
        {{"--positions", twelve_100, "--gains", twelve_100},
         "--positions and --gains: give only one of them"},
        {{"--frobnicate"}, "--frobnicate: unknown option (see --help)"},
        {{"--output", "o.png"}, "--output: unknown option (see --help)"},
        {{"--fit"}, "--fit: applies to --input pictures only"},
        {{"--sample", "Moon", "--input", f.picture},
         "--sample and --input: give only one source picture"},
        {{f.picture, f.picture}, f.picture + ": unexpected argument (see --help)"},
        {{"--input", f.missing}, f.missing + ": cannot open: No such file or directory"},
        {{f.missing}, f.missing + ": cannot open: No such file or directory"},
        {{"--input", f.text, "--fit"}, f.text + ": not a picture in a format that can be read"},
        {{f.dir.path()}, f.dir.path() + ": cannot read: Is a directory"},
        // The engine's options stay the engine's, even among refused ones.
        {{"-platform", "offscreen", "--sample", "Pluto"},
         "--sample: unknown sample \"Pluto\" (one of Wave, Steps, Circles1, Circles2, Jupiter, "
         "Saturn, Moon)"},
    };
    for (const Refused& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " [" + a + "]";
        SCOPED_TRACE(line);
        // In-process, the parser and the reading of the picture say the same.
        std::string said = "(accepted)";
        try {
            window_start_of(parse_veld_arguments(own_arguments(c.args)));
        } catch (const std::exception& e) {
            said = e.what();
        }
        EXPECT_EQ(said, c.message);

        const Ended run = run_program(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "veld: " + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// A setting whose first run finds nothing to normalise: the window's error text, status 3, no
// window, and the engine's trace lines of that trial run kept off standard output.
TEST(CommandLine, ASettingWithNothingToNormaliseOpensNoWindow) {
    const Files& f = files();
    const struct {
        Args args;
        std::string err;
    } cases[] = {
        {{"--gains", "0,0,0,0,0,0,0,0,0,0,0,0"}, std::string(zero_maximum_text) + "\n"},
        {{"--sample", "steps", "--positions", "200,200,200,200,200,200,200,200,200,200,200,200"},
         std::string(zero_maximum_text) + "\n"},
        {{"--input", f.blue_far_off},
         std::string(zero_maximum_text) + "\nveld: " + f.blue_far_off +
             ": the picture's top-left 256 x 256 pixels, all that a run without --fit uses, "
             "are black; --fit uses the whole picture\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Ended run = run_program(c.args);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const struct {
        Args args;
        std::string out;
    } cases[] = {
        {{"--help"}, veld_usage_text()},
        {{"-h"}, veld_usage_text()},
        {{"--sample", "moon", "--help"}, veld_usage_text()},
        {{"--version"}, std::string("veld ") + VELD_VERSION + "\n"},
        {{"-platform", "offscreen", "--version"}, std::string("veld ") + VELD_VERSION + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const Ended run = run_program(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }
    const std::string usage = veld_usage_text();
    for (const char* option : {"--sample", "--input", "--fit", "--positions", "--gains", "--help",
                               "--version", "Ctrl+V", "Ctrl+C", "EXIT STATUS"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// An accepted command line opens the window: the built program starts the engine, writes its
// trace lines as at a plain start and keeps running until it is ended.
TEST(CommandLine, TheBuiltProgramOpensTheWindowOnAnAcceptedOne) {
    for (const Args& args :
         {Args{"--sample", "moon", "--gains", twelve_100}, Args{files().picture}}) {
        SCOPED_TRACE(args[0]);
        TempDir dir;
        ChildProcess child(VELD, args, {{}, {{"QT_QPA_PLATFORM", "offscreen"}}}, dir.path(),
                           "veld");
        ASSERT_TRUE(child.wait_for_output(trace_lines, limit)) << child.err();
        EXPECT_TRUE(child.running());
        child.send_signal(SIGKILL);
        ASSERT_TRUE(child.wait_for_exit(limit));
        EXPECT_EQ(child.out(), trace_lines);
        EXPECT_EQ(child.err(), "");
    }
}

}  // namespace
