/*
 * Runs the built veld-render as a child process and collects what it leaves behind, keeps
 * throwaway directories, and compares pictures and directory trees byte for byte. run_tool forks
 * and points the child's standard streams at capture files in `cwd`, or at a pipe with no reader.
 * It then waits for the child and reads and deletes those files. RunningTool keeps a live child
 * with pipes on its standard input and standard error, so wait_for_line, go_on and send can act on
 * it before finish reaps it. Both paths use exec_tool to apply environment, directory and user
 * changes before execv.
 */
#include "support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veld-render-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX inside the buffer it is given, so `pattern` itself
    // becomes the new directory's name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // Errors are swallowed so that a directory a test has already removed makes the destructor
    // neither throw nor fail.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    // Sorting makes the result independent of the order in which the file system lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::vector<std::string> tool_argv(const std::vector<std::string>& args) {
    // The program's path is argv[0], which execv also takes as the file to run.
    std::vector<std::string> argv{VELD_RENDER};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// In the child, after its descriptors are in place: the rest of the start, then the program.
[[noreturn]] void exec_tool(std::vector<std::string> argv_strings, const std::string& cwd,
                            const ToolStart& start) {
    // The pointers point into `argv_strings`, which is held by value here and lives until execv;
    // the trailing nullptr ends the list.
    std::vector<char*> argv;
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    // Names are unset before any are set, so a name in both lists ends up set.
    for (const std::string& name : start.unset)
        ::unsetenv(name.c_str());
    for (const auto& [name, value] : start.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    // Status 127 from the child marks a failure before the program started; _exit leaves the
    // parent's copied stdio buffers and exit handlers untouched.
    if (::chdir(cwd.c_str()) != 0)
        ::_exit(127);
    // Groups are dropped and the group id changed before setuid, because after setuid to a
    // non-root id neither change is allowed.
    if (start.user >= 0) {
        const gid_t none[] = {static_cast<gid_t>(start.user)};
        if (::setgroups(1, none) != 0 || ::setgid(static_cast<gid_t>(start.user)) != 0 ||
            ::setuid(static_cast<uid_t>(start.user)) != 0)
            ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string, since the failed stream yields no characters.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void record_end(int status, ToolRun& run) {
    // When the child neither exited nor was signalled, or was never reaped, `status` stays -1 and
    // `signal` stays 0.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
}

}  // namespace

ToolRun run_tool(const std::vector<std::string>& args, const std::string& cwd,
                 const ToolStart& start) {
    const std::string out_path = cwd + "/.stdout-capture";
    const std::string err_path = cwd + "/.stderr-capture";
    const pid_t child = ::fork();
    if (child == 0) {
        // When `stdout_path` is set, the parent does not read it back; the test reads that file
        // itself.
        const int out =
            ::open(start.stdout_path.empty() ? out_path.c_str() : start.stdout_path.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            ::_exit(127);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        int ends[2];
        // The pipe's read end is closed at once, so the program's first write to standard output
        // fails; SIGPIPE is reset because an ignored disposition would survive execv.
        if (start.stdout_closed) {
            if (::pipe(ends) != 0)
                ::_exit(127);
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
            ::signal(SIGPIPE, SIG_DFL);
        }
        exec_tool(tool_argv(args), cwd, start);
    }
    ToolRun run;
    int status = 0;
    // If fork failed, nothing is waited for, and the captures are read from whatever files exist.
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        record_end(status, run);
    if (start.stdout_path.empty())
        run.out = slurp(out_path);
    run.err = slurp(err_path);
    // The capture files are removed so that they do not show up among the directory's entries
    // afterwards.
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return run;
}

RunningTool::RunningTool(const std::vector<std::string>& args, const std::string& cwd,
                         const ToolStart& start)
    : out_path_(cwd + "/.stdout-capture") {
    int in[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the new program; the dup2 copies on
    // descriptors 0 and 2 do not carry the flag and stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
        const int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0)
            ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        exec_tool(tool_argv(args), cwd, start);
    }
    ::close(in[0]);
    ::close(err[1]);
    stdin_ = in[1];
    stderr_ = err[0];
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
}

RunningTool::~RunningTool() {
    // The child is killed and reaped so that no zombie is left; after finish, `pid_` is -1 and
    // this step is skipped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0)
        ::close(stdin_);
    if (stderr_ >= 0)
        ::close(stderr_);
    std::remove(out_path_.c_str());
}

bool RunningTool::wait_for_line(const std::string& line, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // `err_` keeps everything read so far, so a line that arrived earlier still matches. The
        // leading "\n" lets the first line match, and the trailing one requires a whole line: for
        // "ab\nREADY\n", "\nREADY\n" is found, but "READ" is not.
        if (("\n" + err_).find("\n" + line + "\n") != std::string::npos)
            return true;
        // The time left is recomputed on each round, so all the polls together last at most
        // `seconds`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{stderr_, POLLIN, 0};
        // Zero means the time ran out; -1, an interrupted or failed poll, also ends the wait with
        // false.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(stderr_, buffer, sizeof buffer);
        // A read of 0 means the program closed its standard error.
        if (n <= 0)
            return false;
        err_.append(buffer, static_cast<std::size_t>(n));
    }
}

void RunningTool::send(int signal) { ::kill(pid_, signal); }

void RunningTool::go_on() {
    const char newline = '\n';
    if (::write(stdin_, &newline, 1) != 1)
        throw std::runtime_error("cannot write to the program's standard input");
}

ToolRun RunningTool::finish() {
    ::close(stdin_);
    stdin_ = -1;
    char buffer[4096];
    for (ssize_t n; (n = ::read(stderr_, buffer, sizeof buffer)) > 0;)
        err_.append(buffer, static_cast<std::size_t>(n));
    ToolRun run;
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_)
        record_end(status, run);
    // `pid_` is cleared so that the destructor does not signal a process that has already been
    // reaped.
    pid_ = -1;
    run.out = slurp(out_path_);
    run.err = err_;
    return run;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    // A final '\n' adds no empty line: "a\n\nb\n" gives {"a", "", "b"}, and "" gives {}.
    while (from < text.size()) {
        const auto nl = text.find('\n', from);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TBitmap make_picture(int width, int height, const std::function<Bgr(int x, int y)>& pixel) {
    TBitmap bitmap;
    bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        // Each pixel takes three bytes in blue, green, red order, starting at 3 * x in its row.
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            row[3 * x + 0] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
    return bitmap;
}

std::string picture_difference(const TBitmap& expected, const TBitmap& actual) {
    if (expected.PixelFormat() != TPixelFormat::pf24bit ||
        actual.PixelFormat() != TPixelFormat::pf24bit)
        return "not both 24-bit";
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height())
        return "size " + std::to_string(actual.Width()) + " x " + std::to_string(actual.Height()) +
               ", expected " + std::to_string(expected.Width()) + " x " +
               std::to_string(expected.Height());
    int count = 0;
    std::string first;
    for (int y = 0; y < expected.Height(); ++y) {
        const std::uint8_t* e = expected.ScanLine(y);
        const std::uint8_t* a = actual.ScanLine(y);
        // Only the 3 * width pixel bytes of each row are compared, so any row padding is ignored.
        // For example, i = 7 in row 2 is pixel (2, 2), byte 1 (green). `count` counts bytes, not
        // pixels.
        for (int i = 0; i < 3 * expected.Width(); ++i)
            if (e[i] != a[i]) {
                if (count++ == 0)
                    first = "first at pixel (" + std::to_string(i / 3) + ", " + std::to_string(y) +
                            ") byte " + std::to_string(i % 3) + ": " + std::to_string(a[i]) +
                            ", expected " + std::to_string(e[i]);
            }
    }
    return count ? std::to_string(count) + " bytes differ, " + first : "";
}

TBitmap crop(const TBitmap& picture, int left, int top, int width, int height) {
    TBitmap part;
    part.SetPixelFormat(TPixelFormat::pf24bit);
    part.SetSize(width, height);
    // Drawing at (-left, -top) moves the source's point (left, top) to the new bitmap's origin;
    // whatever falls outside the source keeps the contents SetSize gave it.
    part.Canvas()->Draw(-left, -top, picture);
    return part;
}

std::array<int, 12> positions_of_gains(const std::array<int, 12>& gains) {
    std::array<int, 12> p{};
    for (int k = 0; k < 12; ++k)
        p[k] = 200 - gains[k];
    return p;
}

std::string joined(const std::array<int, 12>& values) {
    std::string s;
    for (int k = 0; k < 12; ++k)
        s += (k ? "," : "") + std::to_string(values[k]);
    return s;
}

DirectoryState directory_state(const std::string& dir) {
    namespace fs = std::filesystem;
    DirectoryState state;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string path = entry.path().string();
        struct stat info {};
        // lstat does not follow links, so a link is recorded as a link. An entry that vanished
        // after it was listed is skipped.
        if (::lstat(path.c_str(), &info) != 0)
            continue;
        EntryState e;
        // Masking with 07777 keeps the permission bits and the setuid, setgid and sticky bits, and
        // drops the file-type bits.
        e.mode = info.st_mode & 07777;
        if (S_ISREG(info.st_mode)) {
            e.kind = 'f';
            // Large files (sparse ones made to be refused) by size and modification time.
            e.content = info.st_size <= (1 << 20)
                            ? slurp(path)
                            : std::to_string(info.st_size) + " bytes, modified " +
                                  std::to_string(info.st_mtim.tv_sec) + "." +
                                  std::to_string(info.st_mtim.tv_nsec);
        } else if (S_ISDIR(info.st_mode)) {
            e.kind = 'd';
        } else if (S_ISLNK(info.st_mode)) {
            e.kind = 'l';
            e.content = fs::read_symlink(entry.path()).string();
        } else if (S_ISFIFO(info.st_mode)) {
            e.kind = 'p';
        } else {
            e.kind = 'o';
        }
        // Keys are paths relative to `dir`, so two snapshots of different directories with the
        // same layout compare equal.
        state[fs::relative(entry.path(), dir).string()] = e;
    }
    return state;
}

std::string state_difference(const DirectoryState& expected, const DirectoryState& actual) {
    std::string text;
    // Every difference is listed, not just the first: names missing from `actual` or unequal, then
    // names found only in `actual`. The result is empty when the two states are equal.
    for (const auto& [name, e] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end())
            text += name + " is gone; ";
        else if (!(it->second == e))
            text += name + " changed; ";
    }
    for (const auto& [name, e] : actual)
        if (expected.find(name) == expected.end())
            text += name + " appeared; ";
    return text;
}
