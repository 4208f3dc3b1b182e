// Runs that go wrong after the files are written: interrupted by a signal before or during the
// commit, or a target that cannot be replaced when its turn comes. Each must leave every file as
// it was and no temporary beside it. The program is stopped at a known point by its test seam
// (VELD_RENDER_TEST_PAUSE), so nothing here depends on timing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

const std::string waiting_before_commit = "veld-render: test seam: waiting at before-commit";
const std::string waiting_during_commit = "veld-render: test seam: waiting at during-commit";

ToolStart paused_at(const std::string& point) {
    return {"", {{"VELD_RENDER_TEST_PAUSE", point}}, {}, -1};
}

// Two outputs that exist and one that does not, so that a commit replaces and creates.
void existing_outputs(const ScratchDir& dir) {
    write_file(dir / "a.png", {'o', 'l', 'd', ' ', 'a'});
    write_file(dir / "b.bmp", {'o', 'l', 'd', ' ', 'b'});
    fs::permissions(dir / "b.bmp", fs::perms(0640));
}

const std::vector<std::string> three_outputs = {"--sample",   "Saturn",  "--source", "a.png",
                                                "--spectrum", "new.png", "--output", "b.bmp"};

// The program's temporaries and kept originals: hidden names beside the targets.
std::vector<std::string> hidden_entries(const ScratchDir& dir) {
    std::vector<std::string> hidden;
    for (const std::string& name : dir.entries())
        if (name[0] == '.' && name != ".stdout-capture")
            hidden.push_back(name);
    return hidden;
}

// What the directory holds for a user: everything but hidden names.
DirectoryState visible_state(const ScratchDir& dir) {
    DirectoryState state = directory_state(dir.path());
    std::erase_if(state, [](const auto& entry) { return entry.first[0] == '.'; });
    return state;
}

bool set_immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A signal while the program waits before its commit: every temporary is removed, no file has
// changed, and the program ends by that very signal, as a shell expects.
TEST(Interrupted, BeforeTheCommitLeavesNothing) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        existing_outputs(dir);
        const DirectoryState before = directory_state(dir.path());
        RunningTool tool(three_outputs, dir.path(), paused_at("before-commit"));
        ASSERT_TRUE(tool.wait_for_line(waiting_before_commit));
        EXPECT_EQ(hidden_entries(dir).size(), 3u) << "the three temporaries, written";
        tool.send(sig);
        const ToolRun run = tool.finish();
        EXPECT_EQ(run.signal, sig);
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.err, waiting_before_commit + "\n");
        fs::remove(dir / ".stdout-capture");
        EXPECT_EQ(state_difference(before, directory_state(dir.path())), "");
    }
}

// A signal that comes while the commit is half done (one file replaced, and its original kept
// aside): the commit puts it back before the program ends by the signal.
TEST(Interrupted, DuringTheCommitPutsBackWhatWasReplaced) {
    ScratchDir dir;
    existing_outputs(dir);
    const DirectoryState before = directory_state(dir.path());
    RunningTool tool(three_outputs, dir.path(), paused_at("during-commit"));
    ASSERT_TRUE(tool.wait_for_line(waiting_during_commit));
    EXPECT_NE(read_file(dir / "a.png"), read_file(dir / "b.bmp")) << "a.png is replaced by now";
    tool.send(SIGTERM);
    tool.go_on();
    const ToolRun run = tool.finish();
    EXPECT_EQ(run.signal, SIGTERM);
    fs::remove(dir / ".stdout-capture");
    EXPECT_EQ(state_difference(before, directory_state(dir.path())), "");
}

// The same seam continued without a signal: the run completes, and the replaced file keeps its
// mode. (The check that the seam alone changes nothing.)
TEST(Interrupted, ASeamThatGoesOnCompletesTheRun) {
    ScratchDir dir;
    existing_outputs(dir);
    RunningTool tool(three_outputs, dir.path(), paused_at("during-commit"));
    ASSERT_TRUE(tool.wait_for_line(waiting_during_commit));
    tool.go_on();
    const ToolRun run = tool.finish();
    EXPECT_EQ(run.status, 0) << run.err;
    fs::remove(dir / ".stdout-capture");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.png", "b.bmp", "new.png"}));
    EXPECT_EQ(fs::status(dir / "b.bmp").permissions(), fs::perms(0640));
    EXPECT_NE(read_file(dir / "b.bmp"), (std::vector<std::uint8_t>{'o', 'l', 'd', ' ', 'b'}));
}

// The last target cannot be replaced when its turn comes: the files replaced before it are put
// back, the message names it, and the status is 2.
TEST(CommitFailure, ATargetThatCannotBeReplacedUndoesTheOthers) {
    struct Case {
        std::string what;
        // Done while the program waits before its commit; false when this system cannot.
        std::function<bool(const ScratchDir&)> obstruct;
        std::string message;
        std::function<void(const ScratchDir&)> clear_up;
    } cases[] = {
        {"a directory now stands at the target",
         [](const ScratchDir& dir) {
             fs::remove(dir / "b.bmp");
             fs::create_directory(dir / "b.bmp");
             write_file(dir / "b.bmp/inside", {'x'});
             return true;
         },
         "veld-render: b.bmp: cannot write: Is a directory\n", [](const ScratchDir&) {}},
        {"the target is now immutable",
         [](const ScratchDir& dir) { return set_immutable(dir / "b.bmp", true); },
         "veld-render: b.bmp: cannot write: Operation not permitted\n",
         [](const ScratchDir& dir) { set_immutable(dir / "b.bmp", false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        existing_outputs(dir);
        RunningTool tool(three_outputs, dir.path(), paused_at("before-commit"));
        ASSERT_TRUE(tool.wait_for_line(waiting_before_commit));
        if (!c.obstruct(dir)) {
            tool.go_on();
            tool.finish();
            std::printf("not tried here, the system cannot: %s\n", c.what.c_str());
            continue;
        }
        const DirectoryState obstructed = visible_state(dir);
        tool.go_on();
        const ToolRun run = tool.finish();
        fs::remove(dir / ".stdout-capture");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, waiting_before_commit + "\n" + c.message);
        EXPECT_EQ(state_difference(obstructed, visible_state(dir)), "");
        EXPECT_EQ(hidden_entries(dir), std::vector<std::string>{});
        c.clear_up(dir);
    }
}

// The case a user meets: a directory with the sticky bit that everyone may write to, where a
// file of another user cannot be replaced. Run as "nobody", which needs root to arrange.
TEST(CommitFailure, AnotherUsersFileInAStickyDirectoryUndoesTheOthers) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    constexpr int nobody = 65534;
    ScratchDir dir;
    fs::permissions(dir.path(), fs::perms(01777));
    write_file(dir / "mine.png", {'m', 'i', 'n', 'e'});
    write_file(dir / "theirs.png", {'t', 'h', 'e', 'i', 'r', 's'});
    ASSERT_EQ(::chown((dir / "mine.png").c_str(), nobody, nobody), 0);
    const DirectoryState before = directory_state(dir.path());
    ToolStart as_nobody;
    as_nobody.user = nobody;
    const ToolRun run = run_tool({"--sample", "Moon", "--source", "mine.png", "--output",
                                  "theirs.png", "--spectrum", "n.png"},
                                 dir.path(), as_nobody);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "veld-render: theirs.png: cannot write: Operation not permitted\n");
    EXPECT_EQ(state_difference(before, directory_state(dir.path())), "");
}

}  // namespace
