// veld-render's pictures against the real window: the window's own first run, and windows
// brought by hand to the first run of other settings, compared byte for byte with what the
// program writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "application.h"
#include "first_run.h"
#include "form1.h"
#include "picture_io.h"
#include "program.h"
#include "samples.h"
#include "state.h"
#include "support.h"
#include "working_state.h"

namespace {

void ensure_application() {
    static char name[] = "tools_tests";
    static char* argv[] = {name, nullptr};
    Application->Initialize(1, argv);
}

// A window made as the program makes it; destroyed with the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        release_working_state();  // the window allocates its own
        Application->CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
    }
    void TearDown() override {
        Application->DestroyForms();
        Form1 = nullptr;
        release_working_state();
    }

    // The first run of a setting, reached by hand: sliders set with no handler bound (so no
    // run happens on the way), the imaginary field as freshly allocated, the sample's holder
    // copied into Image1 as its radio button does, then one run.
    static void drive(Sample sample, const SliderPositions& positions) {
        TRadioButton* radio = radio_of(sample);
        ASSERT_NE(radio, nullptr);
        const TNotifyEvent click = radio->OnClick;
        radio->OnClick = nullptr;
        radio->SetChecked(true);
        radio->OnClick = click;
        for (int k = 0; k < band_count; ++k) {
            TScrollBar* bar = Form1->band_slider(k);
            const TNotifyEvent handler = bar->OnChange;
            bar->OnChange = nullptr;
            bar->SetPosition(positions[k]);
            bar->OnChange = handler;
        }
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                field_im[i][j] = 0;
        auto* holder = dynamic_cast<TImage*>(
            Form1->FindComponent("Image" + std::to_string(4 + static_cast<int>(sample))));
        ASSERT_NE(holder, nullptr);
        Form1->Image1->Picture()->Assign(holder->Picture());
        run_filter();
    }

    static const TBitmap& shown(TImage* image) { return *image->Picture()->Bitmap(); }

    // The radio button whose caption names the sample.
    static TRadioButton* radio_of(Sample sample) {
        for (TRadioButton* radio :
             {Form1->RadioButton1, Form1->RadioButton4, Form1->RadioButton5, Form1->RadioButton6,
              Form1->RadioButton7, Form1->RadioButton8, Form1->RadioButton9})
            if (radio->Caption() == sample_caption(sample))
                return radio;
        return nullptr;
    }
};

// The constructor's own run is the first run of Wave with every slider at 100.
TEST_F(WindowTest, TheWindowsOwnFirstRunIsTheProgramsDefault) {
    const FirstRun run = first_run(sample_picture(Sample::Wave), all_100);
    EXPECT_EQ(picture_difference(shown(Form1->Image1), run.source), "");
    EXPECT_EQ(picture_difference(shown(Form1->Image2), run.spectrum), "");
    EXPECT_EQ(picture_difference(shown(Form1->Image3), run.output), "");
}

struct Setting {
    Sample sample;
    const char* option;  // --positions or --gains
    std::array<int, 12> values;
    const char* extension;
};

// The slider positions that a setting's values stand for.
SliderPositions positions_of(const Setting& s) {
    return std::string(s.option) == "--gains" ? positions_of_gains(s.values) : s.values;
}

// Each slider at a position of its own: the setting the screenshot is taken of.
const Setting sliders_apart = {
    Sample::Jupiter, "--positions", {0, 50, 150, 5, 195, 100, 30, 170, 60, 140, 90, 110}, ".bmp"};

const Setting settings[] = {
    {Sample::Wave,
     "--positions",
     {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
     ".png"},
    {Sample::Moon, "--gains", {100, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0}, ".png"},
    {Sample::Saturn,
     "--positions",
     {200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
     ".bmp"},
    {Sample::Steps,
     "--gains",
     {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
     ".png"},
    sliders_apart,
    {Sample::Circles1, "--gains", {0, 0, 0, 0, 100, 100, 100, 100, 0, 0, 0, 0}, ".png"},
    {Sample::Circles2, "--gains", {0, 0, 0, 0, 0, 0, 0, 0, 150, 150, 150, 150}, ".png"},
};

TEST_F(WindowTest, SourceSpectrumAndOutputFilesAreTheWindowsPictures) {
    for (const Setting& s : settings) {
        const std::string caption = sample_caption(s.sample);
        SCOPED_TRACE(caption + " " + s.option + " " + joined(s.values));
        drive(s.sample, positions_of(s));

        ScratchDir dir;
        const std::string ext = s.extension;
        const ToolRun run =
            run_tool({"--sample", caption, s.option, joined(s.values), "--source", "source" + ext,
                      "--spectrum", "spectrum" + ext, "--output", "output" + ext},
                     dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(
            picture_difference(shown(Form1->Image1), read_picture_file(dir / ("source" + ext))),
            "");
        EXPECT_EQ(
            picture_difference(shown(Form1->Image2), read_picture_file(dir / ("spectrum" + ext))),
            "");
        EXPECT_EQ(
            picture_difference(shown(Form1->Image3), read_picture_file(dir / ("output" + ext))),
            "");
    }
}

// veld's own arguments of the command line `veld args...`, the engine's options taken out.
std::vector<std::string> own_arguments(std::vector<std::string> args) {
    args.insert(args.begin(), "veld");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return program_arguments(static_cast<int>(args.size()), argv.data());
}

// veld started with a command line: its window's first run, made by its constructor on the start
// the command line gives, is the run veld-render makes with the same options, picture for
// picture. A file name alone is --input FILE --fit to veld-render.
TEST_F(WindowTest, ThePicturesOfVeldsOptionsAreVeldRendersOnes) {
    ScratchDir dir;
    const std::string own = dir / "own.png";
    // Wider than tall, larger than the window's square, in colour.
    write_picture_file(make_picture(300, 180,
                                    [](int x, int y) {
                                        return Bgr{static_cast<std::uint8_t>((x * y) % 253 + 1),
                                                   static_cast<std::uint8_t>(x ^ y),
                                                   static_cast<std::uint8_t>(3 * y)};
                                    }),
                       own);
    const std::string saturn = std::string(VELD_PHOTOGRAPH_DIR) + "/saturn.bmp";
    const struct {
        std::vector<std::string> veld;
        std::vector<std::string> render;  // the same to veld-render, when not the same words
    } cases[] = {
        {{"--sample", "steps"}, {}},
        {{"--sample", "MOON", "--gains", "100,100,100,100,0,0,0,0,0,0,0,0"}, {}},
        {{"--sample=circles2", "--positions", "0,50,150,5,195,100,30,170,60,140,90,110"}, {}},
        {{"--gains", "200,200,200,200,150,150,150,150,50,50,50,50"},
         {"--sample", "Wave", "--gains", "200,200,200,200,150,150,150,150,50,50,50,50"}},
        {{"--input", own}, {}},
        {{"--input", own, "--fit", "--gains", "0,0,100,100,100,100,100,100,200,200,200,200"}, {}},
        {{own}, {"--input", own, "--fit"}},
        // A photograph stored at 8 bits with a palette, as read and fitted.
        {{"--input", saturn}, {}},
        {{saturn, "-platform", "offscreen"}, {"--input", saturn, "--fit"}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.veld)
            line += " [" + a + "]";
        SCOPED_TRACE(line);
        Application->DestroyForms();
        release_working_state();
        Application->CreateForm(Form1,
                                window_start_of(parse_veld_arguments(own_arguments(c.veld))));

        std::vector<std::string> args = c.render.empty() ? c.veld : c.render;
        args.insert(args.end(), {"--source", dir / "source.png", "--spectrum", dir / "spectrum.png",
                                 "--output", dir / "output.png"});
        const ToolRun run = run_tool(args, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(picture_difference(read_picture_file(dir / "source.png"), shown(Form1->Image1)),
                  "");
        EXPECT_EQ(picture_difference(read_picture_file(dir / "spectrum.png"), shown(Form1->Image2)),
                  "");
        EXPECT_EQ(picture_difference(read_picture_file(dir / "output.png"), shown(Form1->Image3)),
                  "");
    }
}

// The screenshot shows the three pictures where the layout puts them (Panel1 at the client's
// origin, the images at y 48 and x 8, 272, 536) and the sliders where they were set.
TEST_F(WindowTest, WindowFileShowsTheSamePicturesAndSliders) {
    const Setting& s = sliders_apart;
    ScratchDir dir;
    const ToolRun run = run_tool(
        {"--sample", sample_caption(s.sample), s.option, joined(s.values), "--window", "window.png",
         "--source", "source.png", "--spectrum", "spectrum.png", "--output", "output.png"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const TBitmap window = read_picture_file(dir / "window.png");
    ASSERT_EQ(window.Width(), Form1->ClientWidth());
    ASSERT_EQ(window.Height(), Form1->ClientHeight());
    EXPECT_EQ(
        picture_difference(read_picture_file(dir / "source.png"), crop(window, 8, 48, 256, 256)),
        "");
    EXPECT_EQ(picture_difference(read_picture_file(dir / "spectrum.png"),
                                 crop(window, 272, 48, 256, 256)),
              "");
    EXPECT_EQ(
        picture_difference(read_picture_file(dir / "output.png"), crop(window, 536, 48, 256, 256)),
        "");

    // The same window made here, by hand, renders to the same file.
    drive(s.sample, positions_of(s));
    ASSERT_TRUE(radio_of(s.sample)->Checked());
    ASSERT_TRUE(Form1->SaveScreenshot(dir / "by-hand.png"));
    EXPECT_EQ(picture_difference(read_picture_file(dir / "by-hand.png"), window), "");
}

// The legend is the window file with the legend below it: the band rings are drawn over a copy
// of the spectrum picture, which shows through everywhere else.
TEST_F(WindowTest, LegendIsTheWindowWithTheRingsOverItsSpectrum) {
    const Setting& s = sliders_apart;
    ScratchDir dir;
    const ToolRun run =
        run_tool({"--sample", sample_caption(s.sample), s.option, joined(s.values), "--window",
                  "window.png", "--spectrum", "spectrum.png", "--legend", "legend.png"},
                 dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const TBitmap window = read_picture_file(dir / "window.png");
    const TBitmap legend = read_picture_file(dir / "legend.png");
    ASSERT_EQ(legend.Width(), window.Width());
    ASSERT_GT(legend.Height(), window.Height() + 256);
    EXPECT_EQ(picture_difference(crop(legend, 0, 0, window.Width(), window.Height()), window), "");

    // The band panel: 8 pixels in, below a heading of 20.
    const TBitmap spectrum = read_picture_file(dir / "spectrum.png");
    const TBitmap panel = crop(legend, 8, window.Height() + 8 + 20, 256, 256);
    const auto rgb = [](const TBitmap& b, int x, int y) {
        const std::uint8_t* p = b.ScanLine(y) + 3 * x;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    int drawn = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto got = rgb(panel, x, y);
            const auto under = rgb(spectrum, x, y);
            if (got == under)
                continue;
            ++drawn;
            // Rings and labels are yellow, smoothed into the picture at their edges: a pixel
            // drawn on moves towards yellow in every channel, or stays (within the rounding).
            ASSERT_GE(got[0], under[0] - 1) << x << ", " << y;
            ASSERT_GE(got[1], under[1] - 1) << x << ", " << y;
            ASSERT_LE(got[2], under[2] + 1) << x << ", " << y;
        }
    EXPECT_GT(drawn, 0);
    // Each ring that fits crosses the row through the centre at its radius, right of the centre.
    for (int band = 1; band + 1 < band_count; ++band) {
        const int reach = static_cast<int>(std::lround(band_outer_radius(band)));
        if (128 + reach >= 256)
            continue;
        SCOPED_TRACE(band);
        bool crossed = false;
        for (int x = 128 + reach - 1; x <= 128 + reach + 1; ++x) {
            const auto got = rgb(panel, x, 128);
            crossed = crossed || (got != rgb(spectrum, x, 128) && got[0] >= 128 && got[1] >= 128);
        }
        EXPECT_TRUE(crossed);
    }
}

}  // namespace
