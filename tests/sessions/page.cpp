// A person at the page in a browser, through the page's driver (tests/page/driver.js).
#include "sessions/page.hpp"

#include "harness/internal.hpp"
#include "harness/keeper.hpp"
#include "harness/skipped.hpp"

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

// Gives the driver its word for the device. Desktop leaves the switch by its break and shares the
// last return with a value that is no enumerator, so the function returns a name in either case.
const char* deviceName(Device device) {
    switch (device) {
    case Device::phone:
        return "phone";
    case Device::screen:
        return "screen";
    case Device::desktop:
        break;
    }
    return "desktop";
}

// The page's driver (tests/page/driver.js) for `page`, or for "--check", which asks it what it
// lacks to run on `device`.
Command pageDriver(const std::string& page, Device device) {
    // The page, or an option in its place, comes first after the driver's script. browserProfile
    // passes the same words but for the device, so a change to this order has to be made there
    // too.
    return commandFor(NAMESORT_NODE, {NAMESORT_PAGE_DRIVER, page, browserUnderTest(), pageModules(),
                                      deviceName(device), NAMESORT_PROFILES});
}

// Empty, or why the page's driver cannot run here on `device`: Node, its npm packages, the
// browser, or the device.
std::string driverCannotRun(Device device) {
    // An empty NAMESORT_NODE means that none was found at configuration. This comes first, since
    // the check below would have to start it.
    if (*NAMESORT_NODE == '\0') {
        return "testing the page needs Node (nodejs) when the tests are configured";
    }
    // The driver's own check runs as a program with no input, and its status decides: 0 is fit to
    // run, and anything else returns both of its streams as the reason.
    const Result checked = runOn(pageDriver("--check", device), ToPipe{}, Fd());
    if (checked.status == 0) {
        return "";
    }
    return "the page's driver cannot run here: " + checked.out + checked.err;
}

// The page, beside the program, where NAMESORT_TEST_PAGE names one.
std::string pageProblem() {
    const std::string& page = pageUnderTest();
    struct stat file = {};
    // No page at all is no problem here: it only leaves the page's tests out. A relative name is
    // refused before it is looked up, so "web/index.html" fails even where such a file exists.
    if (!page.empty() && !page.starts_with('/')) {
        return "NAMESORT_TEST_PAGE must name the page by its absolute path, not " + page;
    }
    if (!page.empty() && ::stat(page.c_str(), &file) != 0) {
        return "there is no page " + page + " to test";
    }
    return "";
}

// Begins with a semicolon because it continues a sentence about the program under test.
std::string pageDescribed() {
    return pageUnderTest().empty()
               ? ""
               : "; and the page " + pageUnderTest() + ", in " + browserUnderTest();
}

// Asks about the desktop alone; noPhoneHere and noScreenHere answer for the other devices when a
// test needs them.
std::string pageCannotBeTestedHere() {
    return pageUnderTest().empty() ? "" : driverCannotRun(Device::desktop);
}

// The initializer does the work: it registers the three functions before the tests run. They are
// handed over, not called, so it does not matter whether other files' statics exist yet.
[[maybe_unused]] const bool added = addUnderTest({.problem = pageProblem,
                                                  .described = pageDescribed,
                                                  .cannotBeTestedHere = pageCannotBeTestedHere});

} // namespace

// Without a page to test, both commands are recorded as skipped and nothing is started or stopped.
int browserProfile(std::string_view command) {
    if (pageUnderTest().empty()) {
        recordSkip("profile." + std::string(command), notTestedHere("page", NAMESORT_PAGE_PRESETS));
        return skipped;
    }
    // What goes wrong is said in the fixture's output.
    const auto driver = [](const char* option) {
        return std::vector<std::string>{NAMESORT_NODE, NAMESORT_PAGE_DRIVER,
                                        option,        browserUnderTest(),
                                        pageModules(), NAMESORT_PROFILES};
    };
    // The keeper's file carries the browser's name, as in "<profiles>-chromium.keeper", so that
    // runs with different browsers do not take each other's keeper for their own.
    const Kept browsers{.file =
                            std::string(NAMESORT_PROFILES) + "-" + browserUnderTest() + ".keeper",
                        .start = driver("--prepare"),
                        .stop = driver("--tidy"),
                        .patience = browserStartPatience};
    // Any word other than "prepare" stops the browsers.
    return command == "prepare" ? startKept(browsers) : stopKept(browsers);
}

// Does not return when all goes well: Node takes this process over, and its exit status becomes
// the test's. A return is either a skip or a failure to start it.
int pageModuleTest(std::string_view name) {
    if (pageUnderTest().empty() || *NAMESORT_NODE == '\0') {
        recordSkip("page_module." + std::string(name),
                   notTestedHere("page", NAMESORT_PAGE_PRESETS));
        return skipped;
    }
    const std::string table =
        std::string(NAMESORT_SOURCE_DIR) + "/web/" + std::string(name) + ".test.js";
    // Has to precede the exec, which hands on the environment as it then is. Node looks in
    // NODE_PATH for packages that it does not find beside the script.
    if (::setenv("NODE_PATH", pageModules().c_str(), 1) != 0) {
        return 1;
    }
    ::execl(NAMESORT_NODE, NAMESORT_NODE, "--test", table.c_str(), nullptr);
    // Reached only when execl failed, so errno still holds its reason.
    std::perror(NAMESORT_NODE);
    return 1;
}

namespace {

// Makes any bytes one word of a command: the driver's commands are lines with their words parted
// by spaces, which a text's own spaces and line breaks would cut up. "a b" becomes "612062".
std::string hex(std::string_view bytes) {
    static constexpr std::string_view digits = "0123456789abcdef";
    constexpr unsigned nibble = 4;
    constexpr unsigned low = 0xf;
    std::string text;
    for (const char c : bytes) {
        // A plain char may be signed, and a byte from 0x80 up would then be negative and give an
        // index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        text += digits[byte >> nibble];
        text += digits[byte & low];
    }
    return text;
}

// The reverse of hex, two digits to a byte: "6120" gives "a" and a space. A single digit left at
// the end is ignored, and a pair such as "zz" makes std::stoi throw.
std::string unhex(std::string_view text) {
    constexpr int base = 16;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, base));
    }
    return bytes;
}

} // namespace

// What the page writes below a finished run; status 0 gives "[namesort finished (status 0)]".
// endsShowing compares whole rows with these, so their wording has to match the page's to the
// letter.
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
    // Worked out once, at the first call; a later change to the environment has no effect. The
    // same holds for the browser and the page below.
    static const std::string modules = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_NODE_MODULES");
        // A variable that is set but empty counts as not set.
        if (chosen != nullptr && *chosen != '\0') {
            return std::string(chosen);
        }
        const std::string& page = pageUnderTest();
        // Keeps the page's directory with its slash: "/site/index.html" gives
        // "/site/web/node_modules". Without any slash, rfind's npos plus 1 is 0, and the path is a
        // relative one.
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

// Each check starts the driver, so its answer is kept and every later test that asks gets the same
// one.
const std::string& noPhoneHere() {
    static const std::string problem = driverCannotRun(Device::phone);
    return problem;
}

const std::string& noScreenHere() {
    static const std::string problem = driverCannotRun(Device::screen);
    return problem;
}

const std::string& pageUnderTest() {
    static const std::string page = [] {
        const char* chosen = std::getenv("NAMESORT_TEST_PAGE");
        // Constructing a std::string from a null pointer is undefined, hence the test. The empty
        // string is how the rest of this code knows that there is no page to test.
        return std::string(chosen != nullptr ? chosen : "");
    }();
    return page;
}

// The pipes and the error file must be initialised before process_, which takes the child's ends
// out of them; the order of the members in the class decides that, not this list. Once Process has
// closed those ends here, the driver's end shows as the end of output_.
PageSession::PageSession(Device device, const std::string& page)
    : process_(pageDriver(page, device),
               ChildEnds{std::move(input_.read), std::move(output_.write), sameFile(errors_)},
               std::nullopt) {
    // The driver's first line comes unasked. If this throws, ~PageSession does not run, but
    // process_ is already built, so its destructor still kills the driver.
    if (const std::string ready = nextLine(browserStartPatience, "opening " + page);
        ready != "ready") {
        throw std::runtime_error("the page driver did not open " + page + ": it said " +
                                 testing::PrintToString(ready) + driverSaid());
    }
}

PageSession::~PageSession() {
    input_.write.reset(); // the driver closes the browser and ends
    // A driver that has not ended by itself within `patience` is killed here, so that a hung
    // browser cannot hold up the tests for good.
    process_.waitForEnd(Clock::now() + patience);
}

std::string PageSession::driverSaid() const {
    std::string said;
    constexpr std::size_t chunkSize = 4096;
    std::array<char, chunkSize> chunk{};
    for (off_t at = 0;;) {
        // The driver writes through a duplicate of this descriptor, and duplicates share one file
        // offset. pread leaves that offset alone, where a read or a seek would move the place at
        // which the driver writes next. It also lets each call begin at the start and return
        // everything said so far.
        const ssize_t n = ::pread(errors_.get(), chunk.data(), chunk.size(), at);
        if (n <= 0) {
            break;
        }
        said.append(chunk.data(), static_cast<std::size_t>(n));
        at += n;
    }
    return said.empty() ? "" : "\n    and on its standard error:\n" + said;
}

// Returns the next line without its line break and keeps whatever came after it in received_ for
// the next call: "ready\nlook" returns "ready" and leaves "look".
std::string PageSession::nextLine(Clock::duration within, const std::string& doing) {
    // After one missing answer the session is of no more use, and every later call throws that
    // first reason again.
    if (!outOfStep_.empty()) {
        throw std::runtime_error(outOfStep_);
    }
    // readUntil asks whether it is done before it reads, so a line already in received_ is
    // returned without waiting. Without a line, true means that the time ran out, and false that
    // the driver closed its output.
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

// One command gets one line of answer, so a command must hold no line break. A driver that is gone
// shows in nextLine as an ended output. Only the command's first word goes into the message:
// "paste 6162" is reported as "answering paste".
std::string PageSession::ask(const std::string& command, Clock::duration within) {
    writeAll(input_.write, command + "\n");
    return nextLine(within, "answering " + command.substr(0, command.find(' ')));
}

void PageSession::type(std::string_view keys) {
    // Each key is pressed and drawn on its own: the more keys, the longer a busy machine takes.
    std::string command = "keys";
    for (const auto key : keysOf(keys)) {
        command += ' ';
        command += hex(key);
    }
    // The extra time is a second for each byte, not for each key, so a key sent as several bytes
    // gets several seconds.
    ask(command, browserPatience + keys.size() * 1s);
}

void PageSession::paste(std::string_view text) {
    ask("paste " + hex(text));
}

// Sent as it is, not in hex as typed text is, so the names of the keys must not contain a line
// break.
void PageSession::chord(std::string_view keys) {
    ask("chord " + std::string(keys));
}

void PageSession::xKeys(std::string_view keys) {
    ask("xkeys " + std::string(keys));
}

void PageSession::setClipboard(std::string_view text) {
    ask("clip " + hex(text));
}

std::string PageSession::copied() {
    return textAnswering("copied");
}

void PageSession::select(std::size_t row, std::size_t column, std::size_t length) {
    ask("select " + std::to_string(row) + " " + std::to_string(column) + " " +
        std::to_string(length));
}

std::string PageSession::dialog() {
    return ask("dialog");
}

bool PageSession::asksBeforeClosing() {
    return ask("closing") == "asks";
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the question, then its answer
void PageSession::answer(std::string_view prompt, std::string_view keys) {
    lookUntil(
        [&](const Look& seen) {
            // Only the last row counts, and anything may stand before the prompt in it. The test
            // for an empty screen has to come first, since back() on no rows is undefined.
            return !seen.screen.empty() && seen.screen.back().ends_with(prompt);
        },
        "the prompt " + testing::PrintToString(std::string(prompt)));
    type(keys);
}

// The answer takes several lines: the run's state, the number of rows, then each row in hex. "look
// ended 0 0" is a run that ended with status 0 and a page that made no requests.
PageSession::Look PageSession::look() {
    Look seen;
    std::istringstream state(ask("look"));
    std::string word;
    state >> word >> seen.state >> seen.ended >> seen.requests;
    // These lines belong to the same command, so they are read with nextLine, not asked for. All
    // of them have to be read, or the next command would take a leftover row for its answer.
    std::istringstream count(nextLine(browserPatience, "answering look"));
    std::size_t shown = 0;
    count >> word >> shown;
    for (std::size_t i = 0; i < shown; ++i) {
        seen.screen.push_back(unhex(nextLine(browserPatience, "answering look")));
    }
    return seen;
}

// Looks again every 10 ms until `done` holds or `patience` is over; the last look is still judged
// after the deadline.
testing::AssertionResult PageSession::lookUntil(const std::function<bool(const Look&)>& done,
                                                const std::string& wanted) {
    const auto deadline = Clock::now() + patience;
    Look seen = look();
    while (!done(seen) && seen.requests == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        seen = look();
    }
    // Comes before the wanted state: a page that made any request fails even when its screen is
    // right.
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
    // The end lines take the place of an empty last row. {"a", ""} with status 0 becomes "a", the
    // two end lines and a new empty row.
    if (!ended.empty() && ended.back().empty()) {
        ended.pop_back();
    }
    std::ranges::copy(endLines(status), std::back_inserter(ended));
    ended.emplace_back();
    const std::string how = std::to_string(status);
    return lookUntil(
        [&](const Look& seen) {
            // The status is compared as text because `ended` can also hold a word: failsSaying
            // expects "failed" there.
            return seen.state == "ended" && seen.ended == how && seen.screen == ended;
        },
        "ended with " + how + ", showing" + listed(ended));
}

PageSession::Tabs PageSession::tabs() {
    std::istringstream answer(ask("tabs"));
    std::string word;
    Tabs reached;
    answer >> word >> reached.back >> reached.again >> reached.forward >> reached.ring;
    return reached;
}

PageSession::Heard PageSession::heard(std::string_view wait) {
    // Without a text to wait for, the command is the bare word, with no space after it.
    std::istringstream answer(ask(wait.empty() ? "heard" : "heard " + hex(wait)));
    std::string word;
    std::array<std::string, 3> hexes;
    answer >> word >> hexes[0] >> hexes[1] >> hexes[2];
    return {.log = unhex(hexes[0]), .status = unhex(hexes[1]), .live = unhex(hexes[2])};
}

PageSession::Settings PageSession::withAReadersSettings() {
    const std::string answer = ask("settings");
    std::istringstream words(answer);
    std::string word;
    Settings seen;
    words >> word;
    if (word == "cannot") {
        // The reason may be several words, so it is cut from the whole answer; reading it with >>
        // would keep only the first. The space after "cannot" has to be there, or substr throws.
        seen.cannot = answer.substr(word.size() + 1);
    } else {
        words >> seen.text >> seen.cursor >> seen.ground;
    }
    return seen;
}

testing::AssertionResult PageSession::reloadsAgreeing() {
    const std::string answer = ask("reload", browserStartPatience);
    // The two digits are the switch and the mode, which may be off or on but must agree. "reload 0
    // 1" fails, and so does an answer in any other form.
    if (answer == "reload 0 0" || answer == "reload 1 1") {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the screen-reader switch and the terminal's mode differ after a reload: " << answer;
}

testing::AssertionResult PageSession::servesTheKeyboardAndAScreenReader() {
    std::istringstream answer(ask("keyboard"));
    std::string word;
    // Starts as zeros, so a step that the answer leaves out counts as failed.
    std::array<int, 4> steps{};
    answer >> word >> steps[0] >> steps[1] >> steps[2] >> steps[3];
    static constexpr std::array<const char*, 4> failed = {
        "the terminal did not have the focus as the page opened",
        "Shift-Tab did not reach the screen-reader switch",
        "Space did not turn the terminal's screen-reader mode on",
        "Tab did not go back to the terminal",
    };
    // Reports the first step that failed: 1 1 0 1 gives the message about Space. The messages
    // therefore have to stand in the order of the driver's numbers.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == 0) {
            return testing::AssertionFailure() << failed.at(i);
        }
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult PageSession::failsSaying(const std::string& start) {
    // The bracket stays open because `start` is only the beginning of the message; the row may go
    // on after it.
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
    // Starts as 1, so an answer without a number counts as a script that ran, not as one that was
    // blocked.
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

// Nothing means that the text was inserted; otherwise it is the driver's reason, without the word
// "cannot".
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

std::string PageSession::press(std::string_view label) {
    // In hex because a label may contain spaces: "Run" is sent as "press 52756e".
    return ask("press " + hex(label));
}

bool PageSession::tapFocusesTheTerminal() {
    return ask("tap") == "focus 1";
}

bool PageSession::watchedFromTheStart() {
    return ask("watch") == "watch 1";
}

std::string PageSession::accessibilityViolations() {
    return textAnswering("audit");
}

std::string PageSession::textAnswering(const std::string& command) {
    const std::string answer = ask(command);
    // The space is required even before an empty text: "copied " gives "", while "copied" alone
    // throws. An answer to something else is thus reported, not decoded.
    if (!answer.starts_with(command + " ")) {
        throw std::runtime_error("the page's driver answered " + command + " with " + answer);
    }
    return unhex(answer.substr(command.size() + 1));
}

void PageSession::openLicences() {
    ask("licences");
}

std::string PageSession::changeSchemes() {
    return ask("schemes");
}

std::string PageSession::layoutShift() {
    return ask("shifted");
}

PageSession::Target PageSession::smallestTarget() {
    std::istringstream answer(ask("targets"));
    std::string word;
    Target target;
    answer >> word >> target.height >> target.name;
    return target;
}

bool PageSession::tapAtCellDoesNothing(std::size_t row, std::size_t column) {
    return ask("cell " + std::to_string(row) + " " + std::to_string(column)) == "cell 0 0 1";
}

void PageSession::backToItsScreen() {
    ask("standard");
}

PageSession::Fit PageSession::fitAt(std::size_t pixels) {
    std::istringstream answer(ask("width " + std::to_string(pixels)));
    std::string word;
    Fit fit;
    answer >> word;
    // The first word tells which fields are filled: after "narrowest" only that one, otherwise the
    // other three. The rest keep their defaults.
    if (word == "narrowest") {
        answer >> fit.narrowest;
    } else {
        answer >> fit.width >> fit.columns >> fit.fitsHeight;
    }
    return fit;
}

PageSession::Sight PageSession::aboveAKeyboard(std::size_t width, std::size_t height) {
    const std::string said =
        ask("onScreenKeyboard " + std::to_string(width) + " " + std::to_string(height));
    std::istringstream answer(said);
    std::string word;
    Sight sight;
    answer >> word;
    // Any other first word makes the whole answer the reason. A "sight" with a number missing or
    // unreadable throws instead, so that a test never judges half-filled measurements.
    if (word != "sight") {
        sight.cannot = said;
    } else if (!(answer >> sight.terminalTop >> sight.keysBottom >> sight.shortestKey >>
                 sight.visible)) {
        throw std::runtime_error("the page driver said \"" + said + "\" for the keyboard");
    }
    return sight;
}

} // namespace harness
