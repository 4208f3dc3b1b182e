#pragma once
// Shared pieces of the veld-render tests: a scratch directory, running the built program, and
// comparing pictures.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "band.h"
#include "graphics.h"

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Every entry's name, hidden ones included, sorted.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

struct ToolRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, or 0
    std::string out;
    std::string err;
};

// How the program is started, beyond its arguments.
struct ToolStart {
    std::string stdout_path = {};  // standard output goes here instead of being captured
    std::vector<std::pair<std::string, std::string>> environment = {};  // set before the start
    std::vector<std::string> unset = {};                                // removed before the start
    int user = -1;               // the user (and group) id to run as; needs root
    bool stdout_closed = false;  // standard output a pipe whose reader has gone
};

// Runs the built veld-render with `args` in directory `cwd` and waits for it.
ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 const ToolStart& start = {});

// The built veld-render started with pipes on its standard input and standard error, for a
// test that stops it at a test seam (VELD_RENDER_TEST_PAUSE) and then interrupts or continues
// it. Killed, if still running, when destroyed.
class RunningTool {
public:
    RunningTool(const std::vector<std::string>& args, const std::string& cwd,
                const ToolStart& start = {});
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;

    // Reads standard error until a whole line equal to `line` has come (true), or the program
    // closed it or `seconds` passed (false).
    bool wait_for_line(const std::string& line, int seconds = 60);
    void send(int signal);
    // One line on standard input: a program waiting at a test seam goes on.
    void go_on();
    // Waits for the end; `err` holds all of standard error, the lines read so far included.
    ToolRun finish();

private:
    int pid_ = -1;
    int stdin_ = -1;
    int stderr_ = -1;
    std::string err_;
    std::string out_path_;
};

// What a directory holds, recursively, without following links: for each relative path its
// kind, permission bits and content (a link's target; for a file beyond 1 MiB its size and
// modification time), so that a test can tell that nothing changed at all.
struct EntryState {
    char kind = '?';  // 'f' file, 'd' directory, 'l' link, 'p' FIFO, 'o' other
    unsigned mode = 0;
    std::string content;
    friend bool operator==(const EntryState&, const EntryState&) = default;
};
using DirectoryState = std::map<std::string, EntryState>;
DirectoryState directory_state(const std::string& dir);
// Empty when both are the same; otherwise the first entries that differ.
std::string state_difference(const DirectoryState& expected, const DirectoryState& actual);

// The lines of a text, without their '\n'.
std::vector<std::string> lines_of(const std::string& text);

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& path);

// A 24-bit bitmap whose pixel (x, y) gets the blue, green and red bytes `pixel` gives.
struct Bgr {
    std::uint8_t b, g, r;
};
TBitmap make_picture(int width, int height, const std::function<Bgr(int x, int y)>& pixel);

// Empty when both are 24-bit pictures of one size with the same bytes; otherwise what differs.
std::string picture_difference(const TBitmap& expected, const TBitmap& actual);

// The part of `picture` with its top-left corner at (left, top), width x height.
TBitmap crop(const TBitmap& picture, int left, int top, int width, int height);

// Every slider at 100, where the window starts them.
inline const SliderPositions all_100 = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};

// Slider positions from gains in percent.
std::array<int, 12> positions_of_gains(const std::array<int, 12>& gains);
std::string joined(const std::array<int, 12>& values);
