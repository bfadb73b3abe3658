// The program under test, what runs it, and whole runs of it.
#include "harness/internal.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace harness {

using namespace internal;

namespace {

// Settles once, from the environment, which binary the tests run and what launches it, and builds
// the start-up checks and whole runs on that answer. launchUnderTest() starts from
// programUnderTest(), and platform(), onScreen() and withArguments() follow it, so changing the
// variables after the first call has no effect. Other subjects join through addUnderTest(), in a
// list that whatIsDriven() and cannotBeTestedHere() walk, so they must be added before those run.
// The list is a static inside its function so that it exists even when a global's initialiser adds
// to it.
std::vector<AlsoUnderTest>& alsoUnderTest() {
    static std::vector<AlsoUnderTest> added;
    return added;
}

} // namespace

// The constant result lets a call initialise a global variable, which is a way to register before
// main().
bool addUnderTest(const AlsoUnderTest& also) {
    alsoUnderTest().push_back(also);
    return true;
}

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PROGRAM");
        // A variable that is set but empty counts as unset, and the build's own program is used.
        return std::string(chosen != nullptr && *chosen != '\0' ? chosen : NAMESORT_PROGRAM);
    }();
    return program;
}

const Launch& launchUnderTest() {
    static const Launch launch = [] {
        // Another command in its place, for the program under test only: what the tests run
        // themselves (the GNU C++17 build, the page's driver) is run as its binary says.
        Launch found = underTest(launchOf(programUnderTest()));
        const char* chosen = std::getenv("NAMESORT_TEST_LAUNCHER");
        if (chosen != nullptr && *chosen != '\0') {
            found.description = "under " + std::string(chosen) + " (NAMESORT_TEST_LAUNCHER)";
            found.launcher = chosen;
            // With a launcher named, whatIsDriven() asks only that the program be readable, not
            // executable, and cannotBeTestedHere() skips its probe. Clearing `missing` below drops
            // a complaint about the launcher that this one replaces.
            found.directFirst = false;
            found.provesWaiting = false;
            found.missing.clear();
        }
        return found;
    }();
    return launch;
}

// The first failed check decides the message. When the file checks pass, `problem` is overwritten
// with launch.missing, so text left in it by the caller does not survive.
std::string whatIsDriven(std::string& problem) {
    const std::string& program = programUnderTest();
    const Launch& launch = launchUnderTest();
    struct stat file = {};
    if (!program.starts_with('/')) {
        problem = "NAMESORT_TEST_PROGRAM must name the program by its absolute path, not " +
                  program + " (the tests run in their own folder)";
    } else if (::stat(program.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        problem = "there is no program " + program + " to test";
    } else if (::access(program.c_str(), R_OK) != 0 ||
               (launch.directFirst && ::access(program.c_str(), X_OK) != 0)) {
        problem = program + " can be neither read nor run by these tests";
    } else {
        problem = launch.missing;
    }
    for (const auto& also : alsoUnderTest()) {
        // Once a problem is known, later subjects are not asked, so the first message is kept.
        if (problem.empty()) {
            problem = also.problem();
        }
    }
    if (!problem.empty()) {
        return "";
    }
    std::string driven = "testing " + program + ", " + launch.description;
    for (const auto& also : alsoUnderTest()) {
        driven += also.described();
    }
    return driven;
}

namespace {

// Whether this machine shows a process blocked in a read of its input, as the sessions need it
// to: this build's GNU C++17 program, run natively, waits at its first prompt.
std::string waitingCannotBeSeen() {
    Pipe input = makePipe();
    Outputs outputs(ToPipe{});
    // Only the read end goes to the probe. The write end stays open in `input` until this function
    // returns, so the probe blocks in its read instead of meeting end of input.
    Process probe(commandFor(NAMESORT_GNU17_PROGRAM), outputs.childEnds(std::move(input.read)),
                  std::nullopt);
    const auto deadline = Clock::now() + patience;
    while (probe.running() && !probe.blockedReadingInput() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    // The loop also stops when the probe has ended or the deadline has passed, so the state is
    // asked again: only a blocked read counts as success.
    if (probe.blockedReadingInput()) {
        return "";
    }
    const std::string file = "/proc/" + std::to_string(probe.pid()) + "/syscall";
    std::ifstream shown(file);
    std::string line;
    std::getline(shown, line);
    return "the tests cannot tell here when a program waits for input: " + file +
           " of one blocked in a read of it " +
           (shown ? "says " + testing::PrintToString(line)
                  : "cannot be read (" + std::generic_category().message(errno) + ")") +
           "; it must show the system call, which needs ptrace access to the program "
           "(kernel.yama.ptrace_scope below 3) and a kernel that fills it in (not gVisor's)";
}

} // namespace

std::string cannotBeTestedHere() {
    if (launchUnderTest().provesWaiting) {
        if (std::string problem = waitingCannotBeSeen(); !problem.empty()) {
            return problem;
        }
    }
    for (const auto& also : alsoUnderTest()) {
        if (std::string problem = also.cannotBeTestedHere(); !problem.empty()) {
            return problem;
        }
    }
    return "";
}

Platform platform() {
    return launchUnderTest().platform;
}

std::string onScreen(std::string_view text) {
    return withLineEnds(text, platform() == Platform::windows);
}

Command withArguments(std::vector<std::string> args) {
    return {programUnderTest(), std::move(args), launchUnderTest()};
}

// Expects `out` with plain "\n" line ends, since onScreen() converts them. The empty `err` means
// that a single byte on standard error makes the comparison fail.
Result exited(std::string_view out, int status) {
    return Result{onScreen(out), "", status};
}

void PrintTo(const Result& result, std::ostream* os) {
    *os << "\n  out:    " << testing::PrintToString(result.out)
        << "\n  err:    " << testing::PrintToString(result.err)
        << "\n  status: " << describe(result.status);
    // namesort writes nothing on standard error: what is there is what runs it (Wine, Node,
    // an emulator), and the status is then most likely that launcher's, not the program's.
    if (!result.err.empty()) {
        *os << "\n  (namesort writes nothing on standard error: what is there, and likely the "
               "status, is from what runs it: "
            << launchUnderTest().description << ")";
    }
}

Result run(const Input& input, const Output& output, const Command& command) {
    struct Runner {
        const Output& output;
        const Command& command;
        Result operator()(const FromFile& file) const {
            return runOn(command, output, fileHolding(file.holding));
        }
        Result operator()(const FromPipe& pipe) const {
            Pipe in = makePipe();
            // Moved into a variable of its own so that the lambda can close it after writing;
            // until then a program that reads to the end of its input would keep waiting.
            Fd writing = std::move(in.write);
            return runOn(command, output, std::move(in.read), [&] {
                writeAll(writing, pipe.holding); // if the program has gone, its result tells how
                writing.reset();
            });
        }
        Result operator()(FromClosed /*unused*/) const { return runOn(command, output, Fd()); }
    };
    // A new alternative in Input does not compile until Runner has an overload that accepts it.
    return std::visit(Runner{output, command}, input);
}

FileRun runLeaving(std::string_view file) {
    const Fd held = fileHolding(file);
    // The program gets the same open file, not a second opening, so its reads move the offset of
    // `held`. If it takes 6 of 10 bytes, readAll() below returns the last 4, which is why the run
    // must finish first.
    FileRun run{runOn(withArguments({}), ToPipe{}, sameFile(held)), ""};
    run.unread = readAll(held, Clock::now() + patience);
    return run;
}

} // namespace harness
