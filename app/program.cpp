#include "program.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "application.h"
#include "exceptions.h"
#include "first_run.h"
#include "form1.h"
#include "numeric.h"
#include "veld_version.h"
#include "working_state.h"

void report_display_trouble(const DisplayTrouble& trouble, const char* program) {
    if (trouble.kind == DisplayTrouble::Kind::Lost) {
        std::fprintf(stderr, "veld: lost the display %s (%s)\n", trouble.display.c_str(),
                     trouble.reason.c_str());
        return;
    }
    const std::string what =
        trouble.display.empty()
            ? "no display found (DISPLAY is not set)"
            : "cannot open the display " + trouble.display + " (" + trouble.reason + ")";
    std::fprintf(stderr, "veld: %s; to run it without one, use Xvfb: xvfb-run -a %s\n",
                 what.c_str(), program);
}

SourceOptions parse_veld_arguments(const std::vector<std::string>& args) {
    // A file name alone, as a file manager or a shell passes it, is a picture to look at.
    if (args.size() == 1 && !args[0].empty() && args[0][0] != '-')
        return parse_source_options({"--input", args[0], "--fit"});
    return parse_source_options(args);
}

WindowStart window_start_of(const SourceOptions& options) {
    WindowStart start;
    start.positions = options.positions;
    if (options.sample)
        start.sample = options.sample;
    else if (!options.input.empty()) {
        start.sample.reset();
        start.picture = read_source_picture(options);
    }
    return start;
}

std::string veld_usage_text() {
    return R"(NAME
    veld - look at a picture through its two-dimensional Fourier spectrum

SYNOPSIS
    veld [--sample NAME | --input FILE [--fit] | FILE]
         [--positions P1,...,P12 | --gains G1,...,G12]
    veld --help | --version

DESCRIPTION
    Opens the VELD window: the source picture, its centred spectrum, and the picture
    rebuilt after twelve band sliders. With no option it starts on the sample Wave with
    every slider at 100. The options choose the picture and the sliders it starts with;
    its first run is then the one veld-render makes with the same options, picture for
    picture.

    In the window, drop a picture file (or an image from a web browser) anywhere, or paste
    one with Ctrl+V: it is fitted as --fit fits a file and becomes the source picture.
    Ctrl+C copies the output picture.

SOURCE
    --sample NAME    start on a built-in sample, by its radio-button caption in any case:
                     Wave, Steps, Circles1, Circles2, Jupiter, Saturn, Moon.
    --input FILE     start on a picture file: PNG, JPEG, GIF, BMP, TIFF, WebP, PBM, PGM or
                     PPM, read as veld-render reads it. Without --fit the window takes what
                     it takes of any source picture: its top-left 256 x 256 pixels, blue
                     byte only. No radio button is checked.
    --fit            fit the --input picture into 256 x 256 in grey levels: centred in the
                     square of its longer side (black beside it) and scaled smoothly, so that
                     its proportions are kept.
    FILE             a file name alone means --input FILE --fit.

SETTING
    --positions P1,...,P12   slider positions of ScrollBar1 ... ScrollBar12, whole numbers
                             from 0 (thumb at the top) to 200 (bottom); default all 100.
    --gains G1,...,G12       band gains in percent instead, whole numbers 0 to 200
                             (position = 200 - gain).

    An option takes its value as the next argument or after '=' (--gains=100,...). A value
    that starts with '-' must be given after '=', or as ./-name for a file. The windowing
    engine's own options (-display NAME, -platform NAME ...) are left to it.

    --help, -h       this text.
    --version        the program's name and version.

EXIT STATUS
    0   the window was closed.
    1   the window could not be started (no display, or one that cannot be opened), or its
        display was lost.
    2   a bad command line, a picture that cannot be read, or standard output that --help or
        --version cannot write to: one line on standard error names the argument or file and
        the reason; no window opens.
    3   the setting leaves the first run nothing to normalise (every gain 0, for instance):
        the window's error text on standard error, and no window.

SEE ALSO
    veld-render(1), for the same pictures written to files.
)";
}

namespace {

constexpr int exit_ok = 0;
constexpr int exit_not_started = 1;
constexpr int exit_bad_request = 2;
constexpr int exit_run_failed = 3;

void complain(const std::string& message) { std::fprintf(stderr, "veld: %s\n", message.c_str()); }

// --help and --version: the text, and standard output closed and checked.
int answer(const std::string& text) {
    errno = 0;
    if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0 &&
        std::fclose(stdout) == 0)
        return exit_ok;
    complain(std::string("standard output: cannot write: ") + std::strerror(errno ? errno : EIO));
    return exit_bad_request;
}

// The engine's trace lines go to standard output at every start; while one of these exists
// they go to /dev/null, so that the check below adds none to the window's own.
class TraceLinesDiverted {
public:
    TraceLinesDiverted() {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDOUT_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~TraceLinesDiverted() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
        }
    }
    TraceLinesDiverted(const TraceLinesDiverted&) = delete;
    TraceLinesDiverted& operator=(const TraceLinesDiverted&) = delete;

private:
    int saved_ = -1;
};

// Whether the start's first run finds something to normalise, judged as veld-render judges it:
// the same run on a freshly started engine. A window would otherwise come up on a failed run
// and go at once; veld-render says the same and writes nothing. The engine is released again,
// so that the window starts it afresh.
bool first_run_fails(const SourceOptions& options, const WindowStart& start) {
    const TBitmap source = start.sample ? sample_picture(*start.sample) : start.picture;
    try {
        TraceLinesDiverted quiet;
        first_run(source, start.positions);
    } catch (const MathError& e) {
        release_working_state();
        // The window's error text, on its own line.
        std::fprintf(stderr, "%s.\n", e.what());
        if (const std::string hint = nothing_to_normalise_hint(options, source); !hint.empty())
            complain(hint);
        return true;
    } catch (const EOutOfResources&) {
        // The window's own start meets the same shortage and reports it as it always has.
    }
    release_working_state();
    return false;
}

}  // namespace

int run_veld(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "veld";
    // The command line and the picture are judged before anything starts, without a display.
    const std::vector<std::string> args = program_arguments(argc, argv);
    WindowStart start;
    try {
        const SourceOptions options = parse_veld_arguments(args);
        if (options.help)
            return answer(veld_usage_text());
        if (options.version)
            return answer(std::string("veld ") + VELD_VERSION + "\n");
        start = window_start_of(options);
        if (!args.empty() && first_run_fails(options, start))
            return exit_run_failed;
    } catch (const UsageError& e) {
        complain(e.what());
        return exit_bad_request;
    } catch (const Exception& e) {
        complain(e.what());
        return exit_bad_request;
    }

    if (const auto trouble = check_display(argc, argv)) {
        report_display_trouble(*trouble, program);
        return exit_not_started;
    }
    Application->OnDisplayTrouble = [program](const DisplayTrouble& trouble) {
        report_display_trouble(trouble, program);
    };
    try {
        Application->Initialize(argc, argv);
        Application->CreateForm(Form1, start);
        Application->Run();
    } catch (const std::exception& e) {
        // A window that could not be built is never shown, and a failed start is no success.
        Application->ShowException(e);
        return exit_not_started;
    }
    return exit_ok;
}
