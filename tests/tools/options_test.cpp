// The command line: what each accepted form means, and a table of refused ones with the
// message each gets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program.h"
#include "render_options.h"

namespace {

using Args = std::vector<std::string>;

// Runs the render parser and returns the message of the UsageError it throws. A command line that
// parses gives "(accepted)", which is none of the expected messages, so an accepted case fails its
// comparison and shows a readable value. Any other exception type is not caught and fails the
// test.
std::string refusal(const Args& args) {
    try {
        parse_render_options(args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Only --sample and --output are given, so every other field must keep its default: each of the
// band_count sliders at 100, and report and fit off.
TEST(RenderOptions, DefaultsAreTheWindowsStartingSliders) {
    const RenderOptions o = parse_render_options({"--sample", "Wave", "--output", "o.png"});
    ASSERT_TRUE(o.sample.has_value());
    EXPECT_EQ(*o.sample, Sample::Wave);
    // The band index is streamed into the failure message, so a wrong slider is named by its
    // number.
    for (int k = 0; k < band_count; ++k)
        EXPECT_EQ(o.positions[k], 100) << k;
    EXPECT_EQ(o.output_path, "o.png");
    EXPECT_FALSE(o.report);
    EXPECT_FALSE(o.fit);
}

// Each gain g becomes the position 200 - g: 0 gives 200, 7 gives 193 and 180 gives 20. The value "
// 7 " also shows that spaces around a number are accepted.
TEST(RenderOptions, GainsArePositionsFromTheBottom) {
    const RenderOptions o = parse_render_options(
        {"--sample", "Moon", "--gains", "0,1,50,99,100,101,150,199,200, 7 ,13,180", "--report"});
    const SliderPositions expected = {200, 199, 150, 101, 100, 99, 50, 1, 0, 193, 187, 20};
    EXPECT_EQ(o.positions, expected);
}

// Mixes the --name=value form with the separated form. Positions, unlike gains, are kept exactly
// as given and in order, and an --input source leaves the sample empty.
TEST(RenderOptions, PositionsGoToTheSlidersInOrder) {
    const RenderOptions o = parse_render_options(
        {"--input=pic.jpg", "--fit", "--positions=0,10,20,30,40,50,60,70,80,90,100,200", "--bands",
         "b.png", "--window", "w.bmp", "--source", "s.png", "--spectrum", "x.png"});
    const SliderPositions expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 200};
    EXPECT_EQ(o.positions, expected);
    EXPECT_EQ(o.input, "pic.jpg");
    EXPECT_TRUE(o.fit);
    EXPECT_FALSE(o.sample.has_value());
    EXPECT_EQ(o.bands_path, "b.png");
    EXPECT_EQ(o.window_path, "w.bmp");
    EXPECT_EQ(o.source_path, "s.png");
    EXPECT_EQ(o.spectrum_path, "x.png");
}

// The caption shown for each Sample, from 0 to sample_count - 1, must parse back to that same
// value, so captions and the names the parser accepts stay in step. The cast assumes the Sample
// values run without gaps from 0.
TEST(RenderOptions, EverySampleCaptionIsKnown) {
    for (int s = 0; s < sample_count; ++s) {
        const std::string caption = sample_caption(static_cast<Sample>(s));
        const RenderOptions o = parse_render_options({"--sample", caption, "--report"});
        ASSERT_TRUE(o.sample.has_value()) << caption;
        EXPECT_EQ(static_cast<int>(*o.sample), s);
    }
}

// Sample names are matched without regard to case, whether all lower, all upper or mixed.
TEST(RenderOptions, SampleNamesTakeAnyCase) {
    const struct {
        std::string name;
        Sample sample;
    } cases[] = {{"moon", Sample::Moon},
                 {"MOON", Sample::Moon},
                 {"circles2", Sample::Circles2},
                 {"wAVE", Sample::Wave}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderOptions o = parse_render_options({"--sample", c.name, "--report"});
        ASSERT_TRUE(o.sample.has_value());
        EXPECT_EQ(*o.sample, c.sample);
    }
}

// --help alone is accepted, so the "no source picture" refusal that an empty line gets does not
// apply to it.
TEST(RenderOptions, HelpNeedsNothingElse) {
    EXPECT_TRUE(parse_render_options({"--help"}).help);
    EXPECT_TRUE(parse_render_options({"-h"}).help);
}

// A command line paired with the exact text its UsageError must carry.
struct Refused {
    Args args;
    std::string message;
};

TEST(RenderOptions, RefusedCommandLinesSayWhy) {
    // A valid list of twelve values, reused so that in each case only the option under test is
    // wrong.
    const std::string twelve = "100,100,100,100,100,100,100,100,100,100,100,100";
    // Each case has one fault. Value numbers in messages count from 1. An empty --positions counts
    // as one value, so the count check ("got 1") fires before the empty-value check. A number too
    // large for a 32-bit integer is still reported as out of range 0 to 200, not as "not a whole
    // number". A following argument that starts with "-", even "-h", is taken as an option rather
    // than as the value, and the message shows the --name=value form to use instead.
    const Refused cases[] = {
        {{}, "no source picture: give --sample NAME or --input FILE (see --help)"},
        {{"--output", "o.png"},
         "no source picture: give --sample NAME or --input FILE (see --help)"},
        {{"--sample", "Wave"},
         "nothing to do: give at least one of --source, --spectrum, --output, --window, "
         "--legend, --bands, --report"},
        {{"--sample", "Pluto", "--report"},
         "--sample: unknown sample \"Pluto\" (one of Wave, Steps, Circles1, Circles2, Jupiter, "
         "Saturn, Moon)"},
        {{"--sample", "Wave", "--input", "a.png", "--report"},
         "--sample and --input: give only one source picture"},
        {{"--sample", "Wave", "--fit", "--report"}, "--fit: applies to --input pictures only"},
        {{"--sample", "Wave", "--positions", twelve, "--gains", twelve, "--report"},
         "--positions and --gains: give only one of them"},
        {{"--sample", "Wave", "--positions", "100,100,100,100,100,100,100,100,100,100,100",
          "--report"},
         "--positions: expected 12 comma-separated values, got 11"},
        {{"--sample", "Wave", "--gains", twelve + ",100", "--report"},
         "--gains: expected 12 comma-separated values, got 13"},
        {{"--sample", "Wave", "--positions", "100,100,abc,100,100,100,100,100,100,100,100,100",
          "--report"},
         "--positions: value 3 \"abc\" is not a whole number"},
        {{"--sample", "Wave", "--positions", "100,100,100,100,100,100,100,100,100,100,100,50.5",
          "--report"},
         "--positions: value 12 \"50.5\" is not a whole number"},
        {{"--sample", "Wave", "--gains", "100,201,100,100,100,100,100,100,100,100,100,100",
          "--report"},
         "--gains: value 2 \"201\" is out of range 0 to 200"},
        {{"--sample", "Wave", "--gains", "-1,100,100,100,100,100,100,100,100,100,100,100",
          "--report"},
         "--gains: value 1 \"-1\" is out of range 0 to 200"},
        {{"--sample", "Wave", "--positions", "100,100,100,100,,100,100,100,100,100,100,100",
          "--report"},
         "--positions: value 5 is empty"},
        {{"--sample", "Wave", "--positions",
          "99999999999,100,100,100,100,100,100,100,100,100,100,100", "--report"},
         "--positions: value 1 \"99999999999\" is out of range 0 to 200"},
        {{"--sample", "Wave", "--positions", "", "--report"},
         "--positions: expected 12 comma-separated values, got 1"},
        {{"--sample", "Wave", "--output"}, "--output: missing value"},
        {{"--sample", "Wave", "--output", ""}, "--output: the file name is empty"},
        {{"--sample", "Wave", "--report=yes"}, "--report: takes no value"},
        {{"--sample", "Wave", "--sample", "Moon", "--report"}, "--sample: given more than once"},
        {{"--sample", "Wave", "--output", "a.png", "--output", "b.png"},
         "--output: given more than once"},
        {{"--sample", "Wave", "--source", "a.png", "--output", "a.png"},
         "--source and --output: both name a.png"},
        {{"--sample", "Wave", "--colour", "--report"}, "--colour: unknown option (see --help)"},
        {{"--sample", "Wave", "picture.png", "--report"},
         "picture.png: unexpected argument (see --help)"},
        {{"--sample", "Wave", "--output", "--spectrum.png"},
         "--output: missing value (\"--spectrum.png\" is an option; for a value that starts "
         "with \"-\" write --output=--spectrum.png)"},
        {{"--input", "-h", "--report"},
         "--input: missing value (\"-h\" is an option; for a value that starts with \"-\" "
         "write --input=-h)"},
        {{"--sample", "--report"},
         "--sample: missing value (\"--report\" is an option; for a value that starts with "
         "\"-\" write --sample=--report)"},
        {{"--version=2"}, "--version: takes no value"},
        {{"--input", "a.png", "--fit", "--bands", "a.png"}, "--input and --bands: both name a.png"},
        // Extensions are judged with the command line, before any file is looked at.
        {{"--input", "a.png", "--report", "--window", "w.jpeg"},
         "w.jpeg: unsupported picture file type \".jpeg\" (the name must end in .png or .bmp)"},
    };
    // Each argument is put in brackets, so empty arguments stay visible in the trace: {"--output",
    // ""} shows as " [--output] []".
    for (const Refused& c : cases) {
        std::string line;
        for (const std::string& a : c.args)
            line += " [" + a + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(refusal(c.args), c.message);
    }
}

// A value may still start with '-' when it comes after '=' or is a number.
TEST(RenderOptions, ValuesThatStartWithADash) {
    // After "=" the value may begin with "-". "./-s.png" begins with "." and so is an ordinary
    // value even though it contains a dash.
    const RenderOptions o =
        parse_render_options({"--sample", "Wave", "--output=--odd.png", "--source", "./-s.png"});
    EXPECT_EQ(o.output_path, "--odd.png");
    EXPECT_EQ(o.source_path, "./-s.png");
}

// --version is accepted alone. Given with a source but with nothing to do, it is still accepted:
// the "nothing to do" refusal does not apply to it.
TEST(RenderOptions, VersionNeedsNothingElse) {
    EXPECT_TRUE(parse_render_options({"--version"}).version);
    EXPECT_TRUE(parse_render_options({"--sample", "Wave", "--version"}).version);
}

// The source and slider options on their own, as another program of VELD takes them: the
// same meaning and messages, no source required, and nothing else accepted.
TEST(SourceOptions, ParsedOnTheirOwn) {
    // An empty line is accepted here, unlike in the render parser: there is no sample, the input
    // is empty, and the sliders are at start_positions().
    const SourceOptions none = parse_source_options({});
    EXPECT_FALSE(none.sample.has_value());
    EXPECT_TRUE(none.input.empty());
    EXPECT_EQ(none.positions, start_positions());

    // Gains 0 to 11 become positions 200 down to 189, by the same 200 - g rule as the render
    // parser.
    const SourceOptions o = parse_source_options(
        {"--input", "photo.jpg", "--fit", "--gains=0,1,2,3,4,5,6,7,8,9,10,11"});
    EXPECT_EQ(o.input, "photo.jpg");
    EXPECT_TRUE(o.fit);
    EXPECT_EQ(o.positions,
              (SliderPositions{200, 199, 198, 197, 196, 195, 194, 193, 192, 191, 190, 189}));
    EXPECT_TRUE(parse_source_options({"--help"}).help);
    EXPECT_TRUE(parse_source_options({"--version"}).version);
    // The sample is dereferenced without a check; lower-case "saturn" must still give
    // Sample::Saturn.
    EXPECT_EQ(*parse_source_options({"--sample", "saturn"}).sample, Sample::Saturn);

    // The render program's own options (--output, --report) are unknown here. The shared checks
    // give the same messages as the render parser.
    const Refused cases[] = {
        {{"--output", "o.png"}, "--output: unknown option (see --help)"},
        {{"--report"}, "--report: unknown option (see --help)"},
        {{"--fit"}, "--fit: applies to --input pictures only"},
        {{"--sample", "Moon", "--input", "a.png"},
         "--sample and --input: give only one source picture"},
        {{"--positions", "1,2,3"}, "--positions: expected 12 comma-separated values, got 3"},
        {{"--sample", "Pluto"},
         "--sample: unknown sample \"Pluto\" (one of Wave, Steps, Circles1, Circles2, Jupiter, "
         "Saturn, Moon)"},
        {{"picture.png"}, "picture.png: unexpected argument (see --help)"},
    };
    // The same capture as refusal(), written inline because refusal() calls the render parser. The
    // trace names the case by its expected message.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.message);
        std::string message = "(accepted)";
        try {
            parse_source_options(c.args);
        } catch (const UsageError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

// The render program's full option list, checked against both its usage text and its manual page.
const char* const every_option[] = {"--sample", "--input",    "--fit",    "--positions", "--gains",
                                    "--source", "--spectrum", "--output", "--window",    "--legend",
                                    "--bands",  "--report",   "--help",   "--version"};

// Substring searches: the usage must contain the SYNOPSIS and EXIT STATUS headings and every
// listed option.
TEST(RenderOptions, UsageNamesEveryOptionAndExitStatus) {
    const std::string text = usage_text();
    for (const char* word : {"SYNOPSIS", "EXIT STATUS"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    for (const char* option : every_option)
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

// The window program's options, including its short -h and the single-dash -platform and -display.
const char* const every_window_option[] = {"--sample",  "--input", "--fit", "--positions",
                                           "--gains",   "--help",  "-h",    "--version",
                                           "-platform", "-display"};

// Each manual page tells of every option its program's usage tells of, each on a line of its
// own in bold (.B, .BI, .BR), where troff writes "-" as "\\-".
TEST(RenderOptions, ManualPagesNameEveryOption) {
    // Each manual page file is paired with its program's options and its program's usage text.
    const struct {
        const char* page;
        std::vector<std::string> options;
        std::string usage;
    } pages[] = {
        {"veld-render.1.in", {std::begin(every_option), std::end(every_option)}, usage_text()},
        {"veld.1.in",
         {std::begin(every_window_option), std::end(every_window_option)},
         veld_usage_text()},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        // The page is read from the man directory of the source tree. A file that cannot be opened
        // yields no lines, and the ASSERT on an empty bold list then fails.
        std::ifstream in(std::string(VELD_SOURCE_DIR) + "/man/" + p.page);
        std::vector<std::string> bold;
        // rfind(".B", 0) tests for a prefix, so the bold lines kept are those starting with .B,
        // .BI, .BR or any other macro that begins with .B.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(".B", 0) == 0)
                bold.push_back(line);
        ASSERT_FALSE(bold.empty());
        for (const std::string& option : p.options) {
            SCOPED_TRACE(option);
            EXPECT_NE(p.usage.find(option), std::string::npos) << "in the usage";
            std::string troff;
            // In troff each "-" becomes "\-", so "--fit" is searched for as "\-\-fit".
            for (char c : option)
                troff += c == '-' ? std::string("\\-") : std::string(1, c);
            // At least one bold line must hold the option as a whole word.
            EXPECT_TRUE(std::any_of(bold.begin(), bold.end(), [&](const std::string& line) {
                // As a word of its own: not the start of a longer option (-h of --help).
                for (auto at = line.find(troff); at != std::string::npos;
                     at = line.find(troff, at + 1)) {
                    // Every occurrence is tried, each search starting one past the last match. For
                    // "-h", the match "\-h" inside "\-\-help" is preceded by "-" and followed by
                    // "e", so it does not count.
                    const auto end = at + troff.size();
                    // A match starts a word only at the start of the line or right after a space
                    // or "(".
                    const bool starts = at == 0 || line[at - 1] == ' ' || line[at - 1] == '(';
                    if (starts && (end == line.size() ||
                                   !std::isalnum(static_cast<unsigned char>(line[end]))))
                        return true;
                }
                return false;
            }));
        }
    }
}

}  // namespace
