#pragma once
// The command line of veld-render. Its source and slider options (--sample, --input, --fit,
// --positions, --gains, and --help and --version) are parsed by code of their own, so that
// every program of VELD that takes them reads them alike and says the same about them.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "band.h"
#include "graphics.h"
#include "samples.h"

// The source picture and the sliders.
struct SourceOptions {
    bool help = false;             // --help, -h
    bool version = false;          // --version
    std::optional<Sample> sample;  // --sample NAME
    std::string input;             // --input FILE
    bool fit = false;              // --fit
    SliderPositions positions = start_positions();
};

// What one invocation of veld-render asks for. Paths are empty when not asked for.
struct RenderOptions : SourceOptions {
    std::string source_path;    // --source: Image1 after the run
    std::string spectrum_path;  // --spectrum: Image2
    std::string output_path;    // --output: Image3
    std::string window_path;    // --window: the whole main window
    std::string bands_path;     // --bands: the contact sheet of the twelve bands
    bool report = false;        // --report
};

// A command line that cannot be carried out. The message names the argument and the reason.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Conventions of both parsers: options take their value as the next argument or after '='
// ("--gains=100,..."); a next argument that is itself an option ("--output --spectrum.png") is
// a missing value, so a file whose name starts with '-' is given as ./-name or --output=-name.
// Each option may be given once.

// Source and slider options alone: every argument must be one of them. Checks how they combine
// (one source at most, --fit only with --input, --positions or --gains) but requires no source,
// which a program with a default source may do without. Throws UsageError.
SourceOptions parse_source_options(const std::vector<std::string>& args);

// The whole command line of veld-render: the source options above and the outputs. Everything
// that can be judged without touching a file is judged here, the outputs' extensions included.
// Throws UsageError.
RenderOptions parse_render_options(const std::vector<std::string>& args);

// Twelve whole numbers from 0 to 200, separated by commas; `option` names the list in errors.
SliderPositions parse_twelve(const std::string& option, const std::string& text);

// The sample whose radio-button caption is `name`, in any mix of upper and lower case.
std::optional<Sample> sample_named(const std::string& name);

// The source picture the options choose: the sample's stored picture, or the --input file as
// read, or fitted to 256 x 256 in grey levels with --fit (decoded at a reduced size where the
// format allows it cheaply, its longer side kept at twice the fit's at least). Throws the
// toolkit's Exception, whose what() is the one line to show: it names the file and the reason.
TBitmap read_source_picture(const SourceOptions& source);

// For a source picture whose run found nothing to normalise: the reason when it lies in the
// window's treatment of a large picture (its top-left 256 x 256 pixels, all that a run without
// --fit uses, hold no blue), or "" when there is nothing more to say.
std::string nothing_to_normalise_hint(const SourceOptions& source, const TBitmap& picture);

// The text of --help.
std::string usage_text();
