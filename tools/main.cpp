// veld-render: the window's pictures from the command line. See usage_text() for the
// interface; the exit status is 0 on success, 2 for a bad command line or file, 3 for a
// filter run that fails, 1 for anything unforeseen.

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "band_report.h"
#include "band_sheet.h"
#include "exceptions.h"
#include "first_run.h"
#include "numeric.h"
#include "picture_io.h"
#include "render_options.h"
#include "veld_version.h"
#include "window_shot.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_unforeseen = 1;
constexpr int exit_bad_request = 2;
constexpr int exit_run_failed = 3;

// Standard output carries the report alone. The working state writes its fixed trace lines
// there, as the window does; while one of these exists they go to /dev/null instead.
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

void complain(const std::string& message) {
    std::fprintf(stderr, "veld-render: %s\n", message.c_str());
}

// Standard output is written only through here, so that a failure is reported once, with its
// reason, and turns a success into status 2.
bool stdout_failed = false;

bool write_stdout(const std::string& text) {
    if (stdout_failed)
        return false;
    errno = 0;
    if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0)
        return true;
    complain(std::string("standard output: cannot write: ") + std::strerror(errno ? errno : EIO));
    stdout_failed = true;
    return false;
}

// Both standard streams closed and checked, as the last thing the program does.
int finish(int status) {
    errno = 0;
    if (!stdout_failed && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        complain(std::string("standard output: cannot write: ") +
                 std::strerror(errno ? errno : EIO));
        stdout_failed = true;
    }
    if (std::fclose(stdout) != 0 && !stdout_failed) {
        complain(std::string("standard output: cannot write: ") +
                 std::strerror(errno ? errno : EIO));
        stdout_failed = true;
    }
    if (stdout_failed && status == exit_ok)
        status = exit_bad_request;
    // Nothing can be said any more when standard error itself fails; the status says it.
    bool stderr_failed = std::fflush(stderr) != 0 || std::ferror(stderr);
#if !defined(__SANITIZE_ADDRESS__) && !defined(VELD_SANITIZED)
    // Under the sanitizers standard error stays open for their reports at exit.
    stderr_failed = std::fclose(stderr) != 0 || stderr_failed;
#endif
    if (stderr_failed && status == exit_ok)
        status = exit_bad_request;
    return status;
}

// Test seam: with VELD_RENDER_TEST_PAUSE naming one of the points below, the program stops
// there, says so on standard error and waits for a line (or the end) on standard input, so that
// a test can interrupt or disturb a run at a known moment. The points: "before-commit", every
// file written under its temporary name and none in place; "during-commit", the first file in
// place and the others not yet.
void test_seam_pause(const char* point) {
    const char* wanted = std::getenv("VELD_RENDER_TEST_PAUSE");
    if (!wanted || std::strcmp(wanted, point) != 0)
        return;
    std::fprintf(stderr, "veld-render: test seam: waiting at %s\n", point);
    std::fflush(stderr);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
}

std::string subject_of(const RenderOptions& options) {
    if (options.sample)
        return std::string("sample ") + sample_caption(*options.sample);
    return "input " + options.input + (options.fit ? ", scaled to 256 x 256 in grey levels" : "");
}

// The outputs asked for, in the order they are written; the window and its legend come last, so
// that every other file is in hand before the windowing engine starts.
struct Output {
    const char* option;
    const std::string* path;
    std::size_t file = 0;
};

std::vector<Output> outputs_of(const RenderOptions& options) {
    std::vector<Output> all;
    for (Output o :
         {Output{"--source", &options.source_path}, Output{"--spectrum", &options.spectrum_path},
          Output{"--output", &options.output_path}, Output{"--bands", &options.bands_path},
          Output{"--window", &options.window_path}, Output{"--legend", &options.legend_path}})
        if (!o.path->empty())
            all.push_back(o);
    return all;
}

// Everything the files of a run need, before any work: the input can be read, every output can
// be written, and no two of them are one file. Then every output's temporary is made.
void prepare_files(const RenderOptions& options, std::vector<Output>& outputs,
                   PictureFileSet& files) {
    std::optional<FileIdentity> input;
    if (!options.input.empty())
        input = input_file_identity(options.input);
    std::vector<FileIdentity> seen;
    for (const Output& o : outputs) {
        const FileIdentity id = output_file_identity(*o.path);
        if (input && id == *input)
            throw UsageError(std::string("--input and ") + o.option + ": " + options.input +
                             " and " + *o.path + " are the same file");
        for (std::size_t b = 0; b < seen.size(); ++b)
            if (seen[b] == id)
                throw UsageError(std::string(outputs[b].option) + " and " + o.option + ": " +
                                 *outputs[b].path + " and " + *o.path + " are the same file");
        seen.push_back(id);
    }
    for (Output& o : outputs)
        o.file = files.reserve(*o.path);
}

int render(const RenderOptions& options, const char* program) {
    remove_temporaries_on_termination_signals();
    PictureFileSet files;
    std::vector<Output> outputs = outputs_of(options);
    TBitmap source;
    try {
        prepare_files(options, outputs, files);
        source = read_source_picture(options);
    } catch (const UsageError& e) {
        complain(e.what());
        return exit_bad_request;
    } catch (const Exception& e) {
        complain(e.what());
        return exit_bad_request;
    }

    FirstRun run;
    BandPictures bands;
    {
        TraceLinesDiverted quiet;
        try {
            run = first_run(source, options.positions);
        } catch (const MathError& e) {
            // The window's error text, on its own line.
            std::fprintf(stderr, "%s.\n", e.what());
            const std::string hint = nothing_to_normalise_hint(options, source);
            if (!hint.empty())
                complain(hint);
            return exit_run_failed;
        }
        if (!options.bands_path.empty())
            bands = band_pictures(run.source);
        try {
            for (const Output& o : outputs) {
                if (o.path == &options.source_path)
                    files.write(o.file, run.source);
                else if (o.path == &options.spectrum_path)
                    files.write(o.file, run.spectrum);
                else if (o.path == &options.output_path)
                    files.write(o.file, run.output);
                else if (o.path == &options.bands_path)
                    files.write(o.file, contact_sheet(bands));
                else if (o.path == &options.legend_path) {
                    initialise_offscreen_application(program);
                    files.write(o.file, render_legend({options.sample, source, options.positions}));
                } else {
                    const WindowStart start{options.sample, source, options.positions};
                    files.write_with(o.file, [&](const std::string& temporary) {
                        initialise_offscreen_application(program);
                        return render_window(start, temporary);
                    });
                }
            }
        } catch (const Exception& e) {
            complain(e.what());
            return exit_bad_request;
        }
    }

    // The report before the files: when standard output fails, no file has changed either.
    if (options.report &&
        !write_stdout(band_report(subject_of(options), options.positions, run.energies)))
        return exit_bad_request;

    test_seam_pause("before-commit");
    files.after_first_replacement = [] { test_seam_pause("during-commit"); };
    try {
        files.commit();
    } catch (const Exception& e) {
        complain(e.what());
        return exit_bad_request;
    }

    if (!options.bands_path.empty())
        for (int k = 0; k < band_count; ++k)
            if (bands.empty[k])
                complain("warning: band " + std::to_string(k) + " (ScrollBar" +
                         std::to_string(k + 1) +
                         ") has no positive value after the transform; its tile in " +
                         options.bands_path + " is black");
    return exit_ok;
}

int run_program(int argc, char** argv) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "veld-render";
    try {
        const RenderOptions options =
            parse_render_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
        if (options.help)
            return write_stdout(usage_text()) ? exit_ok : exit_bad_request;
        if (options.version)
            return write_stdout(std::string("veld-render ") + VELD_VERSION + "\n")
                       ? exit_ok
                       : exit_bad_request;
        return render(options, program);
    } catch (const UsageError& e) {
        complain(e.what());
        return exit_bad_request;
    } catch (const std::exception& e) {
        complain(e.what());
        return exit_unforeseen;
    }
}

}  // namespace

int main(int argc, char** argv) { return finish(run_program(argc, argv)); }
