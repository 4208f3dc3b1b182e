/*
 * Parses veld-render's command line and loads the source picture it names. Arguments walks the
 * argument vector one entry at a time and splits "--name=value". take_source_option handles the
 * source and slider options for both parsers, recording in SourceParse which slider list was
 * given. parse_render_options adds the output options, then checks in order how the sources
 * combine, that a source exists, each output's extension, and repeated names by plain string
 * comparison; main later compares the files themselves. read_source_picture and
 * nothing_to_normalise_hint are used after parsing: the first loads the picture, the second
 * explains a failed run.
 */
#include "render_options.h"

#include <charconv>
#include <iterator>
#include <utility>

#include "first_run.h"
#include "numeric.h"
#include "picture_io.h"

namespace {

// Joins the captions of samples 0 to sample_count - 1 with ", " for the unknown-sample message,
// casting each index to Sample.
std::string known_samples() {
    std::string names;
    for (int s = 0; s < sample_count; ++s) {
        if (s)
            names += ", ";
        names += sample_caption(static_cast<Sample>(s));
    }
    return names;
}

// Strips only spaces and tabs from both ends: " 12\t" gives "12", and an all-blank string gives ""
// because find_first_not_of returns npos.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Lowers only the ASCII letters A to Z and leaves other bytes as they are, so caption matching
// ignores case just for those letters.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "--name", or "-x" with a letter: what is taken for an option where a value is expected. A
// number such as "-1,100,..." is a value (and refused by its own rule).
bool looks_like_option(const std::string& arg) {
    // "--" alone has size 2 and so counts as a value here, while "--x" is an option; "-5" and "-"
    // are values, since the second character must be a letter.
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-')
        return true;
    return arg.size() >= 2 && arg[0] == '-' &&
           ((arg[1] >= 'a' && arg[1] <= 'z') || (arg[1] >= 'A' && arg[1] <= 'Z'));
}

// The arguments one at a time, each split into its name and a value given after '='.
class Arguments {
public:
    // Holds a reference to the vector, so the vector must outlive this object; both parsers pass
    // their own parameter.
    explicit Arguments(const std::vector<std::string>& args) : args_(args) {}

    // at_ starts at the largest size_t, so the first increment wraps to 0. Only arguments starting
    // with "--" are split, at the first '=': "--gains=1,2" gives name "--gains" and value "1,2",
    // while "-h=x" stays whole and is refused as unknown.
    bool next() {
        if (++at_ >= args_.size())
            return false;
        name_ = args_[at_];
        inline_value_.reset();
        if (name_.rfind("--", 0) == 0) {
            const auto eq = name_.find('=');
            if (eq != std::string::npos) {
                inline_value_ = name_.substr(eq + 1);
                name_ = name_.substr(0, eq);
            }
        }
        return true;
    }
    const std::string& name() const { return name_; }

    // An option without a value.
    void flag() {
        // A value given after '=' is refused for a flag, e.g. "--fit=yes"; a following separate
        // argument is not consumed and is parsed as the next argument.
        if (inline_value_)
            throw UsageError(name_ + ": takes no value");
    }
    // A value after '=' wins and may be empty ("--input=" yields ""). Otherwise the next argument
    // is consumed by advancing at_, so the loop's next() skips it.
    std::string value() {
        if (inline_value_)
            return *inline_value_;
        if (at_ + 1 >= args_.size())
            throw UsageError(name_ + ": missing value");
        const std::string& next = args_[at_ + 1];
        if (looks_like_option(next))
            throw UsageError(name_ + ": missing value (\"" + next +
                             "\" is an option; for a value that starts with \"-\" write " + name_ +
                             "=" + next + ")");
        return args_[++at_];
    }
    // Refuses a second use of the same option.
    void once() {
        // Linear search over the names seen so far. Names are compared after the '=' split, so
        // "--output a --output=b" is caught.
        for (const std::string& s : seen_)
            if (s == name_)
                throw UsageError(name_ + ": given more than once");
        seen_.push_back(name_);
    }
    std::string path() {
        // once() runs before value(), so a repeated option is reported as repeated even when its
        // value is also missing.
        once();
        std::string p = value();
        if (p.empty())
            throw UsageError(name_ + ": the file name is empty");
        return p;
    }
    void refuse_unknown() const {
        // Always throws. Anything starting with '-', including "-" alone, is an unknown option;
        // anything else is a stray argument.
        if (name_.rfind("-", 0) == 0)
            throw UsageError(name_ + ": unknown option (see --help)");
        throw UsageError(name_ + ": unexpected argument (see --help)");
    }

private:
    const std::vector<std::string>& args_;
    std::size_t at_ = static_cast<std::size_t>(-1);
    std::string name_;
    std::optional<std::string> inline_value_;
    std::vector<std::string> seen_;
};

// Both lists write options.positions, so these flags are the only record of which list was given;
// options refers to the caller's object, which may be the SourceOptions part of a RenderOptions.
struct SourceParse {
    SourceOptions& options;
    bool have_positions = false;
    bool have_gains = false;
};

// The option under `arg` if it is a source or slider option (or --help, --version); false when
// it is none of them.
bool take_source_option(Arguments& arg, SourceParse& parse) {
    SourceOptions& options = parse.options;
    const std::string& name = arg.name();
    // --help and --version never call once(), so repeating them is allowed.
    if (name == "--help" || name == "-h") {
        arg.flag();
        options.help = true;
    } else if (name == "--version") {
        arg.flag();
        options.version = true;
    } else if (name == "--sample") {
        arg.once();
        const std::string caption = arg.value();
        const auto sample = sample_named(caption);
        if (!sample)
            throw UsageError("--sample: unknown sample \"" + caption + "\" (one of " +
                             known_samples() + ")");
        options.sample = sample;
    } else if (name == "--input") {
        options.input = arg.path();
    } else if (name == "--fit") {
        arg.flag();
        arg.once();
        options.fit = true;
    } else if (name == "--positions") {
        arg.once();
        options.positions = parse_twelve(name, arg.value());
        parse.have_positions = true;
    } else if (name == "--gains") {
        arg.once();
        // Each gain is converted to a slider position, so after parsing only positions remain; the
        // conflict with --positions is detected later through have_gains.
        const SliderPositions gains = parse_twelve(name, arg.value());
        for (int k = 0; k < band_count; ++k)
            options.positions[k] = position_of_gain(gains[k]);
        parse.have_gains = true;
    } else {
        return false;
    }
    return true;
}

// How the source options combine; a source is not required here.
void check_source_combination(const SourceParse& parse) {
    const SourceOptions& options = parse.options;
    // A missing source passes here; only parse_render_options requires one.
    if (options.sample && !options.input.empty())
        throw UsageError("--sample and --input: give only one source picture");
    if (options.fit && options.input.empty())
        throw UsageError("--fit: applies to --input pictures only");
    if (parse.have_positions && parse.have_gains)
        throw UsageError("--positions and --gains: give only one of them");
}

}  // namespace

SliderPositions parse_twelve(const std::string& option, const std::string& text) {
    std::vector<std::string> items;
    std::string::size_type from = 0;
    for (;;) {
        // Splits at every comma with nothing skipped: "1,,2" gives an empty middle item, a
        // trailing comma adds an empty last item, and "" gives one empty item.
        const auto comma = text.find(',', from);
        items.push_back(
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    // The count is checked before any value, so a list of eleven good numbers fails here.
    if (items.size() != band_count)
        throw UsageError(option + ": expected " + std::to_string(band_count) +
                         " comma-separated values, got " + std::to_string(items.size()));
    SliderPositions values{};
    for (int k = 0; k < band_count; ++k) {
        const std::string item = trimmed(items[k]);
        const std::string which = option + ": value " + std::to_string(k + 1);
        if (item.empty())
            throw UsageError(which + " is empty");
        int v = 0;
        const char* end = item.data() + item.size();
        // from_chars accepts a leading '-' but not '+' or spaces; spaces were already trimmed.
        // "-3" parses and fails the range check, "7x" stops early and is not a whole number, and
        // "99999999999" overflows int and gets the same out-of-range message as 201.
        const auto [stop, error] = std::from_chars(item.data(), end, v);
        if (error == std::errc::result_out_of_range)
            throw UsageError(which + " \"" + item + "\" is out of range " +
                             std::to_string(slider_min) + " to " + std::to_string(slider_max));
        if (error != std::errc() || stop != end)
            throw UsageError(which + " \"" + item + "\" is not a whole number");
        if (v < slider_min || v > slider_max)
            throw UsageError(which + " \"" + item + "\" is out of range " +
                             std::to_string(slider_min) + " to " + std::to_string(slider_max));
        values[k] = v;
    }
    return values;
}

std::optional<Sample> sample_named(const std::string& name) {
    // Both sides are lowered, so "moon" and "MOON" match the same caption; the first match in
    // all_samples order is returned.
    for (Sample sample : all_samples)
        if (lower(sample_caption(sample)) == lower(name))
            return sample;
    return std::nullopt;
}

SourceOptions parse_source_options(const std::vector<std::string>& args) {
    SourceOptions options;
    SourceParse parse{options};
    Arguments arg(args);
    // Arguments are handled in order, so the first unknown one throws before later ones are looked
    // at.
    while (arg.next())
        if (!take_source_option(arg, parse))
            arg.refuse_unknown();
    // With --help or --version the combination is not checked, so "--help --sample Moon --input x"
    // still succeeds.
    if (!options.help && !options.version)
        check_source_combination(parse);
    return options;
}

RenderOptions parse_render_options(const std::vector<std::string>& args) {
    RenderOptions options;
    SourceParse parse{options};
    Arguments arg(args);
    while (arg.next()) {
        // Source options are tried first, so --help, --version and the slider lists work here
        // exactly as in parse_source_options.
        if (take_source_option(arg, parse))
            continue;
        const std::string& name = arg.name();
        if (name == "--source") {
            options.source_path = arg.path();
        } else if (name == "--spectrum") {
            options.spectrum_path = arg.path();
        } else if (name == "--output") {
            options.output_path = arg.path();
        } else if (name == "--window") {
            options.window_path = arg.path();
        } else if (name == "--bands") {
            options.bands_path = arg.path();
        } else if (name == "--report") {
            arg.flag();
            arg.once();
            options.report = true;
        } else {
            arg.refuse_unknown();
        }
    }
    // Help and version skip every later check, including the need for a source and an output.
    if (options.help || options.version)
        return options;

    check_source_combination(parse);
    if (!options.sample && options.input.empty())
        throw UsageError("no source picture: give --sample NAME or --input FILE (see --help)");

    // The order decides error messages: when two outputs share a name, the earlier entry is named
    // first, e.g. "--source and --output: both name a.png".
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--source", &options.source_path},
        {"--spectrum", &options.spectrum_path},
        {"--output", &options.output_path},
        {"--bands", &options.bands_path},
        {"--window", &options.window_path}};
    // --report alone counts as something to do, since it writes to standard output.
    bool any = options.report;
    for (std::size_t a = 0; a < std::size(outputs); ++a) {
        const std::string& p = *outputs[a].second;
        if (p.empty())
            continue;
        any = true;
        try {
            // An extension other than .png or .bmp makes picture_format_for throw the toolkit's
            // Exception; its text is rethrown as a UsageError, so it is reported as a command-line
            // error before any file is touched.
            picture_format_for(p);
        } catch (const Exception& e) {
            throw UsageError(e.what());
        }
        // Plain string equality only: "a.png" and "./a.png" pass here and are caught by main's
        // comparison of file identities. An empty input never matches, since p is not empty here.
        if (p == options.input)
            throw UsageError(std::string("--input and ") + outputs[a].first + ": both name " + p);
        for (std::size_t b = 0; b < a; ++b)
            if (*outputs[b].second == p)
                throw UsageError(std::string(outputs[b].first) + " and " + outputs[a].first +
                                 ": both name " + p);
    }
    if (!any)
        throw UsageError(
            "nothing to do: give at least one of --source, --spectrum, --output, --window, "
            "--bands, "
            "--report");
    return options;
}

TBitmap read_source_picture(const SourceOptions& source) {
    // A sample wins when both are set, which only parse_source_options without a combination check
    // could leave.
    if (source.sample)
        return sample_picture(*source.sample);
    return input_picture(source.input, source.fit);
}

std::string nothing_to_normalise_hint(const SourceOptions& source, const TBitmap& picture) {
    // A picture within image_size in both directions, or one fitted with --fit, is used whole, so
    // there is nothing more to say.
    if (source.input.empty() || source.fit)
        return "";
    if (picture.Width() <= image_size && picture.Height() <= image_size)
        return "";
    const int width = std::min(picture.Width(), image_size);
    const int height = std::min(picture.Height(), image_size);
    // Palette entries and 24-bit pixels are both read as 0xRRGGBB with blue in the low byte;
    // 24-bit rows are stored blue, green, red, so bytes 3x, 3x+1 and 3x+2 are blue, green and red.
    const auto& palette = picture.Palette();
    bool black = true;
    // Only the top-left min(width, image_size) by min(height, image_size) pixels are scanned, the
    // part a run without --fit keeps. A palette index beyond the palette counts as black.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t rgb = 0;
            if (picture.PixelFormat() == TPixelFormat::pf24bit)
                rgb = std::uint32_t{row[3 * x + 2]} << 16 | std::uint32_t{row[3 * x + 1]} << 8 |
                      row[3 * x];
            else if (row[x] < palette.size())
                rgb = palette[row[x]];
            // One pixel with any blue ends the search with "". Without blue, a pixel such as
            // 0xFF0000 (pure red) clears the black flag, so the hint says "hold no blue" instead
            // of "are black".
            if (rgb & 0xFF)
                return "";  // blue there: the run failed for another reason
            if (rgb != 0)
                black = false;
        }
    }
    return source.input + ": the picture's top-left 256 x 256 pixels, all that a run without " +
           "--fit uses, " + (black ? "are black" : "hold no blue, the only colour it takes") +
           "; --fit uses the whole picture";
}

// A raw string literal: --help prints it exactly as written, indentation and line breaks included,
// so the option list here must be kept in step with the parsers above by hand.
std::string usage_text() {
    return R"(NAME
    veld-render - the pictures of the VELD window from the command line

SYNOPSIS
    veld-render (--sample NAME | --input FILE [--fit])
                [--positions P1,...,P12 | --gains G1,...,G12]
                [--source FILE] [--spectrum FILE] [--output FILE] [--window FILE]
                [--bands FILE] [--report]
    veld-render --help | --version

DESCRIPTION
    Performs one filter run exactly as the VELD window performs its first one, with the
    twelve band sliders where you put them, and writes the pictures the window would show.
    The same code computes them, so they are the window's pictures bit for bit.

    The twelve values of --positions and --gains go to ScrollBar1 ... ScrollBar12, band 0
    (the zero frequency) to band 11 (the corners of the spectrum). A position runs from 0
    (thumb at the top) to 200 (bottom); the gain of its band is 200 - position percent, and
    every spectrum element of the band is multiplied by (gain / 100)^3.

    An option takes its value as the next argument or after '=' (--gains=100,...). A value
    that starts with '-' must be given after '=', or as ./-name for a file.

SOURCE
    --sample NAME    a built-in sample, by its radio-button caption in any case: Wave,
                     Steps, Circles1, Circles2, Jupiter, Saturn, Moon.
    --input FILE     a picture file: PNG, JPEG, GIF, BMP, TIFF, WebP, PBM, PGM or PPM, a
                     regular file of at most 1 GiB. BMP files are read by VELD's own reader,
                     uncompressed at 24 or 8 bits per pixel. A file that ends early or whose
                     data is damaged is refused. The picture gets the window's treatment of a
                     source picture: 24 bits per pixel, width and height set to 256 keeping
                     the top-left corner (new area black), and only the blue byte of each
                     pixel is used. A picture of 16 bits per sample becomes 8 bits by one
                     rounding, level8 = floor(level16 * 255 / 65535 + 0.5).
    --fit            instead fit the --input picture into 256 x 256 in grey levels: the
                     picture centred in the square of its longer side (black beside it),
                     scaled smoothly, so that round things stay round. For photographs. The
                     grey levels keep 16 bits until the one rounding to 8 bits at the end. A
                     large JPEG is decoded at 1/2, 1/4 or 1/8 of its size, its longer side
                     kept at 512 pixels at least.

SETTING
    --positions P1,...,P12   slider positions, whole numbers 0 to 200 (default all 100).
    --gains G1,...,G12       band gains in percent, whole numbers 0 to 200.

OUTPUT
    Picture files are PNG or BMP, chosen by the extension (.png or .bmp).
    --source FILE    the source picture as the left image shows it after the run.
    --spectrum FILE  the middle image: the filtered spectrum with its red radial profile.
    --output FILE    the right image: the band-filtered picture.
    --window FILE    the whole main window in that state, rendered offscreen.
    --bands FILE     a contact sheet of 4 x 3 tiles of 256 x 256: tile k (left to right, top
                     to bottom; rows Low, Middle, High) is the picture's content in band k
                     alone, normalised like the output. A band with no positive value after
                     the transform is black, and a warning names it.
    --report         a table on standard output, one row per band: slider, radius range in
                     pixels, the same as cycles per picture and as wavelength in pixels,
                     element count, share of the spectrum's energy before and after the gains,
                     and the factor; then a line checking the energies against Parseval's
                     theorem.

    Every argument is checked before any work. Two outputs that are one file, or an output
    that is the input file, however they are named (./name, an absolute path, a link), are
    refused. Every file is written under a temporary name beside it and put in place when
    all are complete; if putting one in place fails, those already replaced are put back,
    so after an error none of the files has changed. A file that is replaced keeps its
    permission bits; a symbolic link is written through (the file it names is replaced, the
    link stays).

    --help           this text.
    --version        the program's name and version.

EXIT STATUS
    0   success.
    2   a bad command line, an unreadable or unsupported input, an unwritable output, or
        standard output that cannot be written; one line on standard error names the
        argument or file and the reason.
    3   the filter run failed: the filtered picture has no positive value (all gains 0, for
        instance). The window's error text goes to standard error; no file is written.
    Ended by SIGINT, SIGTERM or SIGHUP, or by SIGPIPE when standard output is a pipe whose
    reader has gone, the program removes its temporaries and puts back any file already
    replaced, then ends by that signal (status 128 + its number in the shell).

EXAMPLES
    veld-render --sample Moon --gains 100,100,100,100,0,0,0,0,0,0,0,0 --output moon-low.png
    veld-render --input photo.jpg --fit --bands bands.png --report
)";
}
