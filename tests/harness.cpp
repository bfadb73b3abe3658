#include "harness.hpp"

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
namespace {

// Starting a browser (Firefox's most of all) takes longer than any of its answers
// (`browserPatience`), and making a new Wine prefix longer still.
constexpr auto browserStartPatience = 120s;
constexpr auto winePatience = 180s;

std::string patienceText() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(patience).count()) +
           " s";
}

std::string describe(int status) {
    if (status == stillRunning) {
        return "still running after " + patienceText() + " (killed)";
    }
    return std::to_string(status);
}

std::function<void(std::string_view)> appendTo(std::string& into) {
    return [&into](std::string_view chunk) { into += chunk; };
}

// What a session waits for: what the program must have written, and whether input that it was
// given is still to be taken.
struct Awaited {
    std::function<bool()> reached;
    std::function<bool()> inputPending;
};

// Takes what the program writes to `fd` until `reached()`, and then until the program waits
// for input, with what it wrote before that; empty, or why it did not reach that or wait. A
// program waits once it has taken all the input that it was given (`inputPending` is false)
// and is blocked in a read of its input: a read that it began before it was given the last
// of it does not count.
std::string reachedThenWaits(Process& process, const Fd& fd,
                             const std::function<void(std::string_view)>& take,
                             const Awaited& awaited) {
    const auto& reached = awaited.reached;
    bool open = readUntil(fd, Clock::now() + patience, take, reached);
    if (!reached()) {
        return open ? "" : "ended";
    }
    const auto deadline = Clock::now() + patience;
    if (!process.provesWaiting()) {
        open = readUntil(fd, Clock::now() + quiet, take, [] { return false; });
        return open && process.running() ? "" : "ended instead of waiting for input";
    }
    // Blocked in a read of its input, the program has written all that it will before more
    // input comes; what it wrote is then all there, once drained.
    const auto waiting = [&] { return !awaited.inputPending() && process.blockedReadingInput(); };
    while (open && process.running() && !waiting() && Clock::now() < deadline) {
        open = readUntil(fd, std::min(deadline, Clock::now() + 1ms), take, [] { return false; });
    }
    const bool waited = process.running() && waiting();
    open = drain(fd, take) && open;
    if (!open || !process.running()) {
        return "ended instead of waiting for input";
    }
    return waited ? "" : "did not wait for input within " + patienceText();
}

// A key whose character a terminal and a console both draw where the cursor is.
bool echoesItself(std::string_view key) {
    return key.size() == 1 && drawnAsItself(static_cast<unsigned char>(key.front()));
}

// What a terminal sends for each key: one byte, or a key's whole escape sequence.
std::vector<std::string_view> keysOf(std::string_view bytes) {
    std::vector<std::string_view> keys;
    while (!bytes.empty()) {
        std::size_t length = 1;
        if (bytes.starts_with("\x1b[")) {
            const std::size_t final = bytes.find_first_not_of("0123456789;", 2);
            length = final == std::string_view::npos ? bytes.size() : final + 1;
        }
        keys.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return keys;
}

std::string withLineEnds(std::string_view text, bool crlf) {
    std::string written;
    for (const char c : text) {
        if (c == '\n' && crlf) {
            written += '\r';
        }
        written += c;
    }
    return written;
}

std::string listed(const Rows& rows) {
    std::string list;
    for (const auto& row : rows) {
        list += "\n      " + testing::PrintToString(row);
    }
    return list;
}

// Reads the rest of the output and of standard error, with the status of `process`.
Result collect(const Outputs& outputs, Process& process) {
    const auto deadline = Clock::now() + patience;
    Result result;
    result.out = readAll(outputs.output(), deadline);
    result.status = process.waitForEnd(deadline);
    result.err = readAll(outputs.error(), deadline);
    if (outputs.file()) {
        ::lseek(outputs.file().get(), 0, SEEK_SET);
        result.out += readAll(outputs.file(), deadline);
    }
    return result;
}

// Starts the program with `input` as its standard input (empty: closed), runs `feed` and
// collects what the run left behind.
Result runOn(const Command& command, const Output& output, Fd input,
             const std::function<void()>& feed = {}) {
    Outputs outputs(output);
    Process process(command, outputs.childEnds(std::move(input)), outputs.fileLimit());
    if (feed) {
        feed();
    }
    return collect(outputs, process);
}

} // namespace

const std::string& programUnderTest() {
    static const std::string program = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PROGRAM");
        return std::string(chosen != nullptr && *chosen != '\0' ? chosen : NAMESORT_PROGRAM);
    }();
    return program;
}

const Launch& launchUnderTest() {
    static const Launch launch = [] {
        Launch found = launchOf(programUnderTest());
        // Another command in its place, for the program under test only: what the tests run
        // themselves (the GNU C++17 build, the page's driver) is run as its binary says.
        const char* chosen = std::getenv("NAMESORT_TEST_LAUNCHER");
        if (chosen != nullptr && *chosen != '\0') {
            found.description = "under " + std::string(chosen) + " (NAMESORT_TEST_LAUNCHER)";
            found.launcher = chosen;
            found.directFirst = false;
            found.provesWaiting = false;
            found.missing.clear();
        }
        return found;
    }();
    return launch;
}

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
    } else if (!pageUnderTest().empty() && !pageUnderTest().starts_with('/')) {
        problem =
            "NAMESORT_TEST_PAGE must name the page by its absolute path, not " + pageUnderTest();
    } else if (!pageUnderTest().empty() && ::stat(pageUnderTest().c_str(), &file) != 0) {
        problem = "there is no page " + pageUnderTest() + " to test";
    } else {
        problem = launch.missing;
    }
    if (!problem.empty()) {
        return "";
    }
    std::string driven = "testing " + program + ", " + launch.description;
    if (!pageUnderTest().empty()) {
        driven += "; and the page " + pageUnderTest() + ", in " + browserUnderTest();
    }
    return driven;
}

namespace {

// Whether this machine shows a process blocked in a read of its input, as the sessions need it
// to: this build's GNU C++17 program, run natively, waits at its first prompt.
std::string waitingCannotBeSeen() {
    Pipe input = makePipe();
    Outputs outputs(ToPipe{});
    Process probe(commandFor(NAMESORT_GNU17_PROGRAM), outputs.childEnds(std::move(input.read)),
                  std::nullopt);
    const auto deadline = Clock::now() + patience;
    while (probe.running() && !probe.blockedReadingInput() && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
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

const char* deviceName(Device device) {
    return device == Device::phone ? "phone" : "desktop";
}

// The page's driver (tests/page_driver.js) for `page`, or for "--check", which asks it what it
// lacks to run on `device`.
Command pageDriver(const std::string& page, Device device) {
    return commandFor(NAMESORT_NODE, {NAMESORT_PAGE_DRIVER, page, browserUnderTest(), pageModules(),
                                      deviceName(device), NAMESORT_PROFILES});
}

// Empty, or why the page's driver cannot run here on `device`: Node, its npm packages, the
// browser, or the device.
std::string driverCannotRun(Device device) {
    if (*NAMESORT_NODE == '\0') {
        return "testing the page needs Node (nodejs) when the tests are configured";
    }
    const Result checked = runOn(pageDriver("--check", device), ToPipe{}, Fd());
    if (checked.status == 0) {
        return "";
    }
    return "the page's driver cannot run here: " + checked.out + checked.err;
}

} // namespace

std::string cannotBeTestedHere() {
    if (launchUnderTest().provesWaiting) {
        if (std::string problem = waitingCannotBeSeen(); !problem.empty()) {
            return problem;
        }
    }
    return pageUnderTest().empty() ? "" : driverCannotRun(Device::desktop);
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

int browserProfile(std::string_view command) {
    if (pageUnderTest().empty()) {
        return skipped;
    }
    // What goes wrong is said in the fixture's output.
    Process driver(
        commandFor(NAMESORT_NODE, {NAMESORT_PAGE_DRIVER, "--" + std::string(command),
                                   browserUnderTest(), pageModules(), NAMESORT_PROFILES}),
        ChildEnds{Fd(), Fd(), Fd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0))}, std::nullopt);
    return driver.waitForEnd(Clock::now() + browserStartPatience);
}

int wineServer(std::string_view command) {
    if (platform() != Platform::windows) {
        return skipped;
    }
    // Not under Process, which ends its whole group: the server and the services that start
    // leaves running must stay up for the tests. Making a new prefix takes far longer than
    // `patience`.
    const std::string option = "--" + std::string(command);
    const auto deadline = Clock::now() + winePatience;
    const pid_t pid = ::fork();
    if (pid < 0) {
        return 1;
    }
    if (pid == 0) {
        (void)::setpgid(0, 0);
        ::execl(NAMESORT_WINE_LAUNCHER, NAMESORT_WINE_LAUNCHER, option.c_str(), nullptr);
        ::_exit(EXIT_FAILURE);
    }
    (void)::setpgid(pid, pid);
    int raw = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &raw, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended != pid) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        (void)std::fprintf(
            stderr, "namesort_tests: %s %s did not end within %lld s (killed)\n",
            NAMESORT_WINE_LAUNCHER, option.c_str(),
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::seconds>(winePatience).count()));
        return 1;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
}

int asWineEndsIt(int status) {
    if (platform() != Platform::windows || status != controlCExit) {
        return status;
    }
    // "wine-8.0 (Debian 8.0~repack-4)"
    static const int major = [] {
        const Result version =
            runOn(commandFor(NAMESORT_WINE_LAUNCHER, {"--version"}), ToPipe{}, Fd());
        constexpr std::string_view prefix = "wine-";
        int found = 0;
        if (version.out.starts_with(prefix)) {
            std::istringstream(version.out.substr(prefix.size())) >> found;
        }
        return found;
    }();
    constexpr int lastThatEndsWithZero = 8;
    return major > 0 && major <= lastThatEndsWithZero ? 0 : status;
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
            Fd writing = std::move(in.write);
            return runOn(command, output, std::move(in.read), [&] {
                writeAll(writing, pipe.holding); // if the program has gone, its result tells how
                writing.reset();
            });
        }
        Result operator()(FromClosed /*unused*/) const { return runOn(command, output, Fd()); }
    };
    return std::visit(Runner{output, command}, input);
}

FileRun runLeaving(std::string_view file) {
    const Fd held = fileHolding(file);
    FileRun run{runOn(withArguments({}), ToPipe{}, sameFile(held)), ""};
    run.unread = readAll(held, Clock::now() + patience);
    return run;
}

PipeSession::PipeSession(const Command& command)
    : platform_(command.launch.platform),
      process_(command, outputs_.childEnds(std::move(input_.read)), std::nullopt) {}

PipeSession::~PipeSession() {
    process_.stop(); // a feeder blocked on the full pipe wakes up with EPIPE
    if (feeder_.joinable()) {
        feeder_.join();
    }
}

// NOLINTNEXTLINE(readability-make-member-function-const): writing changes what the program sees
void PipeSession::type(std::string_view bytes) {
    writeAll(input_.write, bytes); // if the program has gone, finish() tells how
}

void PipeSession::endInput() {
    input_.write.reset();
}

void PipeSession::feedForever(char byte) {
    feeder_ = std::thread([this, byte] {
        const std::string chunk(1 << 12, byte);
        const auto until = Clock::now() + 2 * patience;
        while (Clock::now() < until) {
            const ssize_t n = ::write(input_.write.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return; // nobody reads any more
            }
            fed_ += static_cast<std::size_t>(n);
        }
    });
}

testing::AssertionResult PipeSession::shows(std::string_view text) {
    const std::string expected = withLineEnds(text, platform_ == Platform::windows);
    std::string seen;
    const std::string why =
        reachedThenWaits(process_, outputs_.output(), appendTo(seen),
                         {.reached = [&] { return seen.size() >= expected.size(); },
                          .inputPending =
                              [this] {
                                  int pending = 0;
                                  return input_.write &&
                                         ::ioctl(input_.write.get(), FIONREAD, &pending) == 0 &&
                                         pending > 0;
                              }});
    if (seen != expected) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << "\n    instead of "
               << testing::PrintToString(expected);
    }
    if (!why.empty()) {
        return testing::AssertionFailure()
               << "the program wrote " << testing::PrintToString(seen) << " and then " << why;
    }
    return testing::AssertionSuccess();
}

Result PipeSession::finish() {
    Result result = collect(outputs_, process_);
    if (feeder_.joinable()) {
        feeder_.join();
    }
    return result;
}

TerminalSession::TerminalSession(const Command& command)
    : platform_(command.launch.platform), process_(command, {rows, columns}) {}

void TerminalSession::draw(std::string_view chunk) {
    received_ += chunk;
    screen_.draw(chunk);
}

bool TerminalSession::drawUntil(Clock::time_point deadline, const std::function<bool()>& done) {
    return readUntil(
        process_.terminal(), deadline, [this](std::string_view chunk) { draw(chunk); },
        [&] { return !screen_.error().empty() || done(); });
}

void TerminalSession::waitUntilShown(std::string_view text) {
    if (!text.empty()) {
        drawUntil(Clock::now() + patience, [&] { return screen_.beforeCursor().ends_with(text); });
    }
}

void TerminalSession::waitUntilKeysAreTaken() {
    // A Windows console takes keys only once it has taken the terminal out of canonical mode;
    // keys typed before that are garbled.
    if (platform_ == Platform::windows && !keysTaken_) {
        const auto deadline = Clock::now() + patience;
        termios mode{};
        while (::tcgetattr(process_.terminal().get(), &mode) == 0 && (mode.c_lflag & ICANON) != 0 &&
               Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    keysTaken_ = true;
}

void TerminalSession::type(std::string_view keys) {
    waitUntilKeysAreTaken();
    // A person sees what they typed before pressing the next key that is not a character,
    // such as Enter or Ctrl-C; a console that has not drawn the characters yet may not have
    // taken them either.
    std::string typed;
    for (const auto key : keysOf(keys)) {
        if (!echoesItself(key)) {
            waitUntilShown(typed);
            typed.clear();
        }
        writeAll(process_.terminal(), key);
        if (echoesItself(key)) {
            typed += key;
        }
    }
    waitUntilShown(typed);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void TerminalSession::answer(std::string_view prompt, std::string_view keys) {
    waitUntilShown(prompt);
    type(keys);
}

testing::AssertionResult TerminalSession::screenIs(const Rows& screen) const {
    if (!screen_.error().empty()) {
        return testing::AssertionFailure() << screen_.error() << "\n    the terminal received "
                                           << testing::PrintToString(received_);
    }
    if (screen_.rows() != screen) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen_.rows()) << "\n    instead of"
               << listed(screen) << "\n    the terminal received "
               << testing::PrintToString(received_);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::waitsShowing(const Rows& screen) {
    const std::string why = reachedThenWaits(
        process_, process_.terminal(), [this](std::string_view chunk) { draw(chunk); },
        {.reached = [&] { return !screen_.error().empty() || screen_.rows() == screen; },
         .inputPending = [this] { return process_.terminalInputPending(); }});
    if (auto same = screenIs(screen); !same) {
        return same;
    }
    if (!why.empty()) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen) << "\n    and then the program " << why;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TerminalSession::endsShowing(const Rows& screen, int status) {
    // Once the program has ended, the terminal's end of output comes when whatever else held
    // it (a Windows console) has drawn all it was given and gone.
    const auto deadline = Clock::now() + patience;
    drawUntil(deadline, [] { return false; });
    const int ended = process_.waitForEnd(deadline);
    if (auto same = screenIs(screen); !same) {
        return same << "\n    the program ended with " << describe(ended);
    }
    if (ended != status) {
        return testing::AssertionFailure()
               << "the screen shows" << listed(screen) << "\n    and the program ended with "
               << describe(ended) << " instead of " << status;
    }
    return testing::AssertionSuccess();
}

namespace {

std::string hex(std::string_view bytes) {
    static constexpr std::string_view digits = "0123456789abcdef";
    constexpr unsigned nibble = 4;
    constexpr unsigned low = 0xf;
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> nibble];
        text += digits[byte & low];
    }
    return text;
}

std::string unhex(std::string_view text) {
    constexpr int base = 16;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, base));
    }
    return bytes;
}

} // namespace

Rows endLines(int status) {
    std::string how = "namesort finished";
    if (status == interrupted) {
        how = "interrupted by Ctrl-C";
    } else if (status == quitted) {
        how = "ended by Ctrl-\\";
    }
    return {"[" + how + " (status " + std::to_string(status) + ")]",
            "[Press Enter to run it again]"};
}

const std::string& pageModules() {
    static const std::string modules = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_NODE_MODULES");
        if (chosen != nullptr && *chosen != '\0') {
            return std::string(chosen);
        }
        const std::string& page = pageUnderTest();
        return page.substr(0, page.rfind('/') + 1) + "web/node_modules";
    }();
    return modules;
}

const std::string& browserUnderTest() {
    static const std::string browser = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_BROWSER");
        return std::string(chosen != nullptr && *chosen != '\0' ? chosen : "chromium");
    }();
    return browser;
}

const std::string& noPhoneHere() {
    static const std::string problem = driverCannotRun(Device::phone);
    return problem;
}

const std::string& pageUnderTest() {
    static const std::string page = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PAGE");
        return std::string(chosen != nullptr ? chosen : "");
    }();
    return page;
}

PageSession::PageSession(Device device, const std::string& page)
    : process_(pageDriver(page, device),
               ChildEnds{std::move(input_.read), std::move(output_.write), sameFile(errors_)},
               std::nullopt) {
    if (const std::string ready = nextLine(browserStartPatience, "opening " + page);
        ready != "ready") {
        throw std::runtime_error("the page driver did not open " + page + ": it said " +
                                 testing::PrintToString(ready) + driverSaid());
    }
}

PageSession::~PageSession() {
    input_.write.reset(); // the driver closes the browser and ends
    process_.waitForEnd(Clock::now() + patience);
}

std::string PageSession::driverSaid() const {
    std::string said;
    constexpr std::size_t chunkSize = 4096;
    std::array<char, chunkSize> chunk{};
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(errors_.get(), chunk.data(), chunk.size(), at);
        if (n <= 0) {
            break;
        }
        said.append(chunk.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return said.empty() ? "" : "\n    and on its standard error:\n" + said;
}

std::string PageSession::nextLine(Clock::duration within, const std::string& doing) {
    if (!outOfStep_.empty()) {
        throw std::runtime_error(outOfStep_);
    }
    const bool open = readUntil(output_.read, Clock::now() + within, appendTo(received_),
                                [this] { return received_.find('\n') != std::string::npos; });
    const std::size_t end = received_.find('\n');
    if (end == std::string::npos) {
        // Every later answer would be read as this one's.
        outOfStep_ = "the page driver " + std::string(open ? "gave no answer" : "ended") +
                     " while " + doing + driverSaid();
        throw std::runtime_error(outOfStep_);
    }
    std::string line = received_.substr(0, end);
    received_.erase(0, end + 1);
    return line;
}

std::string PageSession::ask(const std::string& command, Clock::duration within) {
    writeAll(input_.write, command + "\n");
    return nextLine(within, "answering " + command.substr(0, command.find(' ')));
}

void PageSession::type(std::string_view keys) {
    // Each key is pressed and drawn on its own: the more keys, the longer a busy machine takes.
    ask("keys " + hex(keys), browserPatience + keys.size() * 1s);
}

void PageSession::paste(std::string_view text) {
    ask("paste " + hex(text));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void PageSession::answer(std::string_view prompt, std::string_view keys) {
    lookUntil(
        [&](const Look& seen) {
            return !seen.screen.empty() && seen.screen.back().ends_with(prompt);
        },
        "the prompt " + testing::PrintToString(std::string(prompt)));
    type(keys);
}

PageSession::Look PageSession::look() {
    Look seen;
    std::istringstream state(ask("look"));
    std::string word;
    state >> word >> seen.state >> seen.ended >> seen.requests;
    std::istringstream count(nextLine(browserPatience, "answering look"));
    std::size_t shown = 0;
    count >> word >> shown;
    for (std::size_t i = 0; i < shown; ++i) {
        seen.screen.push_back(unhex(nextLine(browserPatience, "answering look")));
    }
    return seen;
}

testing::AssertionResult PageSession::lookUntil(const std::function<bool(const Look&)>& done,
                                                const std::string& wanted) {
    const auto deadline = Clock::now() + patience;
    Look seen = look();
    while (!done(seen) && seen.requests == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        seen = look();
    }
    if (seen.requests != 0) {
        return testing::AssertionFailure()
               << "the page made " << seen.requests << " requests" << driverSaid();
    }
    if (!done(seen)) {
        return testing::AssertionFailure()
               << "the page shows" << listed(seen.screen) << "\n    with its run " << seen.state
               << " " << seen.ended << ", instead of " << wanted << driverSaid();
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult PageSession::waitsShowing(const Rows& screen) {
    return lookUntil(
        [&](const Look& seen) { return seen.state == "reading" && seen.screen == screen; },
        "waiting in a read, showing" + listed(screen));
}

testing::AssertionResult PageSession::endsShowing(const Rows& screen, int status) {
    Rows ended = screen;
    if (!ended.empty() && ended.back().empty()) {
        ended.pop_back();
    }
    std::ranges::copy(endLines(status), std::back_inserter(ended));
    ended.emplace_back();
    const std::string how = std::to_string(status);
    return lookUntil(
        [&](const Look& seen) {
            return seen.state == "ended" && seen.ended == how && seen.screen == ended;
        },
        "ended with " + how + ", showing" + listed(ended));
}

testing::AssertionResult PageSession::servesTheKeyboardAndAScreenReader() {
    std::istringstream answer(ask("keyboard"));
    std::string word;
    std::array<int, 4> steps{};
    answer >> word >> steps[0] >> steps[1] >> steps[2] >> steps[3];
    static constexpr std::array<const char*, 4> failed = {
        "the terminal did not have the focus as the page opened",
        "Shift-Tab did not reach the screen-reader switch",
        "Space did not turn the terminal's screen-reader mode on",
        "Tab did not go back to the terminal",
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == 0) {
            return testing::AssertionFailure() << failed.at(i);
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult PageSession::failsSaying(const std::string& start) {
    const std::string wanted = "[namesort could not run: " + start;
    return lookUntil(
        [&](const Look& seen) {
            return seen.state == "ended" && seen.ended == "failed" &&
                   std::ranges::any_of(seen.screen, [&](const std::string& row) {
                       return row.starts_with(wanted);
                   });
        },
        "ended as failed, saying " + testing::PrintToString(wanted + "..."));
}

bool PageSession::runsAnInlineScript() {
    std::istringstream answer(ask("inline"));
    std::string word;
    int ran = 1;
    answer >> word >> ran;
    return ran != 0;
}

void PageSession::compose(std::string_view text) {
    ask("compose " + hex(text));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): what was typed, then what it became
void PageSession::composeCorrected(std::string_view typed, std::string_view corrected) {
    ask("correct " + hex(typed) + " " + hex(corrected));
}

std::optional<std::string> PageSession::cannotInsert(std::string_view text) {
    const std::string answer = ask("insert " + hex(text));
    if (answer.starts_with("cannot ")) {
        return answer.substr(std::string_view("cannot ").size());
    }
    return std::nullopt;
}

bool PageSession::turnsTheScreenReaderModeOn() {
    return ask("reader") == "reader 1";
}

void PageSession::press(std::string_view label) {
    ask("press " + hex(label));
}

bool PageSession::tapFocusesTheTerminal() {
    return ask("tap") == "focus 1";
}

PageSession::Fit PageSession::fitAt(std::size_t pixels) {
    std::istringstream answer(ask("width " + std::to_string(pixels)));
    std::string word;
    Fit fit;
    answer >> word;
    if (word == "narrowest") {
        answer >> fit.narrowest;
    } else {
        answer >> fit.width >> fit.columns >> fit.fitsHeight;
    }
    return fit;
}

} // namespace harness
