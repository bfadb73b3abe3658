// The harness itself, against a fixture program that does what namesort must not: each test is
// a way that the harness could be fooled into passing, or could leave something behind.

#include "harness/skipped.hpp"
#include "sessions/pipe.hpp"
#include "sessions/terminal.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace harness;

Command fixture(std::string mode) {
    return commandFor(NAMESORT_FIXTURE_PROGRAM, {std::move(mode)});
}

// A program that has taken what was typed and ended is not one that waits for more, however
// soon the harness looks: keys reach the program's end of a terminal only a moment after they
// are written, and an end of input is no byte that a count of queued input would see.
struct Typed : Named {
    std::string keys;
    std::string shown;
};
const Typed typedOnce[] = {
    {"NameAndCtrlD", "Smith\x04", "Name: Smith"},
    {"CtrlDAtTheStart", "\x04", "Name: "},
    {"NameAndEnter", "Smith\r", "Name: Smith"},
};

class ReadOnceAtATerminal : public testing::TestWithParam<Typed> {};

TEST_P(ReadOnceAtATerminal, IsNotSeenWaitingAfterItsInput) {
    const auto& typed = GetParam();
    const Rows shown = typed.keys.ends_with('\r') ? Rows{typed.shown, ""} : Rows{typed.shown};
    // A look that comes too soon passes only now and then: it must pass in none of these.
    constexpr int tries = 20;
    for (int i = 0; i < tries; ++i) {
        TerminalSession person(fixture("reads-once"));
        ASSERT_TRUE(person.waitsShowing({"Name: "}));
        person.type(typed.keys);
        ASSERT_FALSE(person.waitsShowing(shown)) << "in try " << i + 1 << " of " << tries;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixture, ReadOnceAtATerminal, testing::ValuesIn(typedOnce), byName);

// Whatever the tests were started with (`trap "" INT`, nohup), the program starts as a shell
// starts a command.
class SignalsOfTheTests {
public:
    SignalsOfTheTests() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN; // NOLINT(cppcoreguidelines-pro-type-union-access)
        for (const int signal : {SIGINT, SIGQUIT, SIGHUP}) {
            struct sigaction before = {};
            ::sigaction(signal, &ignore, &before);
            saved_.emplace_back(signal, before);
        }
        sigset_t block;
        ::sigemptyset(&block);
        ::sigaddset(&block, SIGTERM);
        ::sigaddset(&block, SIGUSR1);
        ::sigprocmask(SIG_BLOCK, &block, &mask_);
    }
    SignalsOfTheTests(const SignalsOfTheTests&) = delete;
    SignalsOfTheTests(SignalsOfTheTests&&) = delete;
    SignalsOfTheTests& operator=(const SignalsOfTheTests&) = delete;
    SignalsOfTheTests& operator=(SignalsOfTheTests&&) = delete;
    ~SignalsOfTheTests() {
        ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
        for (const auto& [signal, before] : saved_) {
            ::sigaction(signal, &before, nullptr);
        }
    }

private:
    std::vector<std::pair<int, struct sigaction>> saved_;
    sigset_t mask_{};
};

TEST(Harness, StartsTheProgramWithNoSignalIgnoredOrBlocked) {
    const SignalsOfTheTests ignoredAndBlocked;
    // The tests themselves ignore SIGPIPE.
    EXPECT_EQ(run(FromClosed{}, ToPipe{}, fixture("signals")), (Result{"", "", 0}));
}

// A program that leaves a child holding its output, as a launcher that does not exec does:
// once the run is over, nothing of it holds the output.
// Only a program blocked in a read of its input waits for it: one that waits for something
// else (a timer), or that looks at its input without blocking, writes on meanwhile, and what it
// writes is seen; so is what one writes that is blocked in a read of descriptor 0 while the
// input typed ahead is still pending (it reads another pipe there), once it takes that input.
struct NotWaiting : Named {
    std::string mode;
    std::string typedAhead;
};
const NotWaiting notWaiting[] = {
    {"BlockedInAReadOfATimer", "reads-a-timer", ""},
    {"PollingItsInput", "polls-input", ""},
    {"BlockedWithItsInputPending", "reads-late", "Smith\n"},
};

class NotWaitingForInput : public testing::TestWithParam<NotWaiting> {};

TEST_P(NotWaitingForInput, IsNotSeenWaiting) {
    PipeSession session(fixture(GetParam().mode));
    session.type(GetParam().typedAhead);
    EXPECT_FALSE(session.shows("Name: "));
}

INSTANTIATE_TEST_SUITE_P(Fixture, NotWaitingForInput, testing::ValuesIn(notWaiting), byName);

// A program that waits for input, having written other than what a test awaits, is known to be
// wrong then: the failure says what it wrote and that it waits, rather than that the awaited
// text did not come in time.
TEST(Harness, AWrongTextFailsOnceTheProgramWaits) {
    PipeSession script(fixture("reads-once"));
    const std::string piped = script.shows("Name: Smith").message();
    EXPECT_TRUE(piped.starts_with("the program wrote \"Name: \"") &&
                piped.ends_with("and then waits for input"))
        << piped;
    TerminalSession person(fixture("reads-once"));
    const std::string typed = person.waitsShowing({"Name: Smith"}).message();
    EXPECT_TRUE(typed.ends_with("and then the program waits for input")) << typed;
}

// A module under test that sleeps after its prompt, then writes one more line: its launch
// shows what it waits in, so it is not taken for one that waits for input meanwhile, as a
// launch that proves nothing would take it after a moment's silence. Its fixture is built
// beside it, by the build of the module.
TEST(Harness, AModuleThatSleepsIsNotSeenWaiting) {
    const std::string& program = programUnderTest();
    const std::string module = program.substr(0, program.rfind('/') + 1) + "namesort_fixture.wasm";
    if (!program.ends_with(".wasm") || ::access(module.c_str(), R_OK) != 0) {
        GTEST_SKIP() << notTestedHere("WebAssembly module", NAMESORT_WASI_PRESETS);
    }
    PipeSession session(commandFor(module));
    EXPECT_FALSE(session.shows("Name: "));
}

// A run is read on both of its streams as it writes them: one that fills its standard error
// before it writes its output is read whole, not taken for a program that hangs.
TEST(Harness, ARunThatWritesMuchOnStandardErrorIsReadWhole) {
    constexpr std::size_t flood = 100'000;
    EXPECT_EQ(run(FromClosed{}, ToPipe{}, fixture("floods-stderr")),
              (Result{"done\n", std::string(flood, 'e'), 0}));
}

TEST(Harness, EndingARunEndsWhatItStarted) {
    Outputs outputs(ToPipe{});
    Pipe input = makePipe();
    std::string seen;
    const auto take = [&seen](std::string_view chunk) { seen += chunk; };
    {
        const Process process(fixture("leaves-a-child"), outputs.childEnds(std::move(input.read)),
                              std::nullopt);
        ASSERT_TRUE(readUntil(outputs.output(), Clock::now() + patience, take,
                              [&seen] { return seen == "ready\n"; }));
    }
    EXPECT_FALSE(readUntil(outputs.output(), Clock::now() + patience, take, [] { return false; }))
        << "the output is still held open after the run " << testing::PrintToString(seen);
}

TEST(Harness, AProgramThatCannotStartSaysWhy) {
    EXPECT_THROW(run(FromClosed{}, ToPipe{}, commandFor("/nonexistent/namesort")),
                 std::system_error);
}

} // namespace
