// A person at a terminal: what they type and the screen they see. The Windows program meets a
// Windows console there (Wine's, drawn on the same terminal), which echoes and edits the line
// itself; where the two differ, a row has a screen for each. The same sessions are typed into
// the page that runs the WebAssembly module at a terminal in a browser, where one is under test.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace harness;

const std::string x49(49, 'x');
const std::string y49(49, 'y');
const std::string x60(60, 'x');

// The rows that these lines take on the screen, each line wrapped at the last column. A line
// may be given with its line end, as the program writes it.
Rows lines(std::initializer_list<std::string_view> texts) {
    Rows rows;
    for (auto text : texts) {
        if (text.ends_with('\n')) {
            text.remove_suffix(1);
        }
        std::size_t at = 0;
        do {
            rows.emplace_back(text.substr(at, TerminalSession::columns));
            at += TerminalSession::columns;
        } while (at < text.size());
    }
    return rows;
}

// The screen goes on below what it showed: `more` starts on the row where the cursor was.
Rows continued(Rows rows, const Rows& more) {
    rows.pop_back();
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

class Page : public OnThePage<> {};

template <class Session> void typeTwoNamesAndAWord() {
    Session person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("Smith, John\r");
    EXPECT_TRUE(person.waitsShowing(lines({
        firstPrompt + "Smith, John",
        secondPrompt,
    })));
    person.type("Adams, Ann\r");
    const Rows report = lines({
        firstPrompt + "Smith, John",
        secondPrompt + "Adams, Ann",
        heading,
        "Adams, Ann",
        "Smith, John",
        "",
    });
    EXPECT_TRUE(person.waitsShowing(report));
    // Empty and blank lines do not end the closing pause, and a word reaches the program only
    // with Enter.
    person.type("\r");
    person.type("  \r");
    person.type("bye ");
    EXPECT_TRUE(person.waitsShowing(continued(report, lines({"", "", "bye "}))));
    person.type("\r");
    EXPECT_TRUE(person.endsShowing(continued(report, lines({"", "", "bye", ""}))));
}

TEST(Terminal, PersonTypesTwoNamesAndAWord) {
    typeTwoNamesAndAWord<TerminalSession>();
}

TEST_F(Page, PersonTypesTwoNamesAndAWord) {
    typeTwoNamesAndAWord<PageSession>();
}

// A person who does not wait: the keys are there before the program reads them. The page
// echoes a whole paste before namesort reads any of it. (At a Linux terminal the echo of the
// later lines and namesort's prompts interleave as the two happen to run; a Windows console
// echoes each line only as it is read.)
TEST_F(Page, PastedAheadOfThePrompts) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith, John\rAdams, Ann\rbye\r");
    EXPECT_TRUE(person.endsShowing(lines({
        firstPrompt + "Smith, John",
        "Adams, Ann",
        "bye",
        secondPrompt + heading,
        "Adams, Ann",
        "Smith, John",
        "",
    })));
}

// How a session looks at the end of typing: ended with a status, or still waiting.
struct Outcome {
    Rows screen;
    std::optional<int> status; // none: the program still waits
};
Outcome waits(Rows screen) {
    return {std::move(screen), std::nullopt};
}
Outcome ends(Rows screen, int status = 0) {
    return {std::move(screen), status};
}

// Each answer is typed once its prompt is on the screen. A row that a Windows console cannot
// show says why.
struct Typing : Named {
    std::vector<std::string> answers;
    Outcome outcome;
    Unlike<Outcome> elsewhere = {};
    const char* notAtAWindowsConsole = nullptr;
};

const Typing typings[] = {
    {"NamesInOrder",
     {"Adams, Ann\r", "Smith, John\r"},
     waits(lines({firstPrompt + "Adams, Ann", secondPrompt + "Smith, John", heading, "Adams, Ann",
                  "Smith, John", ""}))},
    {"SameNameTwice",
     {"Smith, John\r", "Smith, John\r"},
     waits(lines(
         {firstPrompt + "Smith, John", secondPrompt + "Smith, John", heading, sameName, ""}))},
    {"FortyNineCharactersAtEachPrompt",
     {x49 + "\r", y49 + "\r"},
     waits(lines({firstPrompt + x49, secondPrompt + y49, heading, x49, y49, ""}))},
    {"SixtyCharactersAtTheFirstPrompt",
     {x60 + "\r"},
     ends(lines({firstPrompt + x60, secondPrompt + heading, "", x49, ""}))},
    {"SixtyCharactersAtTheSecondPrompt",
     {"young\r", x60 + "\r"},
     ends(lines({firstPrompt + "young", secondPrompt + x60, heading, x49, "young", ""}))},
    // Letters from 0x80 up come after every ASCII one.
    {"AccentedNameAfterAscii",
     {"\xc3\x89mile\r", "Zola\r"},
     waits(lines({firstPrompt + "\xc3\x89mile", secondPrompt + "Zola", heading, "Zola",
                  "\xc3\x89mile", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    {"BackspaceMendsATypo",
     {"Smiht\x7f\x7fth\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}))},
    // Ctrl-D: the end of input at a terminal; at a Windows console, a byte of the name.
    {"CtrlDAtTheFirstPrompt",
     {"\x04"},
     ends(lines({asked, sameName, ""})),
     {{Platform::windows, waits(lines({firstPrompt + "^D"}))}}},
    // In the middle of a line, Ctrl-D hands over what is typed so far, and the name goes on.
    {"CtrlDInTheMiddleOfALine",
     {"Smith\x04, John\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "Adams", heading, "Adams",
                  "Smith, John", ""})),
     {},
     "a Windows console takes Ctrl-D for a byte of the name, and writes it back as it is"},
    // Backspace takes back what a key echoed, all of it: the ^[ of an arrow key's Esc, a
    // letter of two bytes or of four; at an empty line it does nothing.
    {"BackspacesOverAnArrowKey",
     {"Smith\x1b[D\x7f\x7f\x7f\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""})),
     {},
     "a Windows console moves the cursor for an arrow key"},
    {"BackspaceAtAnEmptyLine",
     {"\x7f\x7fSmith\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading, "Adams", "Smith", ""}))},
    {"BackspaceOverAnAccentedLetter",
     {"Zo\xc3\xab\x7f\r", "Zo\r"},
     waits(lines({firstPrompt + "Zo", secondPrompt + "Zo", heading, sameName, ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    {"BackspaceOverALetterBeyondTheBmp",
     {"A\xf0\x9d\x90\x80\x7f"
      "B\r",
      "Adams\r"},
     waits(lines({firstPrompt + "AB", secondPrompt + "Adams", heading, "AB", "Adams", ""})),
     {},
     "Wine's console shows letters from 0x80 up in another code page"},
    // Ctrl-U erases the line typed so far, Ctrl-W its last word.
    {"CtrlUErasesTheLine",
     {"Ab\x15Lee\r", "Adams\r"},
     waits(lines({firstPrompt + "Lee", secondPrompt + "Adams", heading, "Adams", "Lee", ""})),
     {},
     "a Windows console takes Ctrl-U for a byte of the name"},
    {"CtrlWErasesAWord",
     {"Smith, Jo\x17John\r", "Adams\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "Adams", heading, "Adams",
                  "Smith, John", ""})),
     {},
     "a Windows console takes Ctrl-W for a byte of the name"},
    // A tab is echoed, and written back, as the terminal's tab: to the next stop of eight.
    {"TabInAName",
     {"Ab\tc\r", "Adams\r"},
     waits(
         lines({firstPrompt + "Ab  c", secondPrompt + "Adams", heading, "Ab      c", "Adams", ""})),
     {},
     "a Windows console echoes a tab in its own way"},
    // Ctrl-Z drops the line typed so far, and with no shell to stop the program for (its
    // process group is orphaned), the program goes on.
    {"CtrlZDropsTheLine",
     {"ab\x1aSmith\r", "Adams\r"},
     waits(
         lines({firstPrompt + "ab^ZSmith", secondPrompt + "Adams", heading, "Adams", "Smith", ""})),
     {},
     "at a Windows console Ctrl-Z is the end of input"},
    // Ctrl-C: a terminal's SIGINT ends the program; Wine's console ends it with status 0.
    // At a Windows console Ctrl-C ends the program with STATUS_CONTROL_C_EXIT; Wine 8 ends it
    // with 0 instead (asWineEndsIt).
    {"CtrlC",
     {"ab\x03"},
     ends(lines({firstPrompt + "ab^C"}), interrupted),
     {{Platform::windows, ends(lines({firstPrompt + "ab"}), controlCExit)}}},
    // A terminal stores an arrow key's bytes in the name (and shows them as it echoes them,
    // and again as the cursor moves when the name is written back); a console edits the line.
    {"LeftArrowToInsertALetter",
     {"Smth\x1b[D\x1b[Di\r", "Adams\r"},
     waits(lines(
         {firstPrompt + "Smth^[[D^[[Di", secondPrompt + "Adams", heading, "Adams", "Smih", ""})),
     {{Platform::windows, waits(lines({firstPrompt + "Smith", secondPrompt + "Adams", heading,
                                       "Adams", "Smith", ""}))}}},
    {"UpArrowForTheLastName",
     {"Smith, John\r", "\x1b[A\r"},
     waits(lines({firstPrompt + "Smith, John", secondPrompt + "^[[A", heading, "Smith, John", ""})),
     {{Platform::windows, waits(lines({firstPrompt + "Smith, John", secondPrompt + "Smith, John",
                                       heading, sameName, ""}))}}},
};

class Typed : public testing::TestWithParam<Typing> {};

template <class Session> void typeTheRow(const Typing& row) {
    if (platform() == Platform::windows && row.notAtAWindowsConsole != nullptr) {
        GTEST_SKIP() << row.notAtAWindowsConsole;
    }
    const Outcome outcome = expected(row.outcome, row.elsewhere);
    const std::string* prompt = &firstPrompt;
    Session person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    for (const auto& answer : row.answers) {
        person.answer(*prompt, answer);
        prompt = &secondPrompt;
    }
    if (outcome.status) {
        EXPECT_TRUE(person.endsShowing(outcome.screen, asWineEndsIt(*outcome.status)));
    } else {
        EXPECT_TRUE(person.waitsShowing(outcome.screen));
    }
}

TEST_P(Typed, ShowsTheScreen) {
    typeTheRow<TerminalSession>(GetParam());
}

class TypedOnThePage : public OnThePage<testing::TestWithParam<Typing>> {};

TEST_P(TypedOnThePage, ShowsTheScreen) {
    typeTheRow<PageSession>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Keys, Typed, testing::ValuesIn(typings), byName);
INSTANTIATE_TEST_SUITE_P(Keys, TypedOnThePage, testing::ValuesIn(typings), byName);

// What only a page has.
TEST_F(Page, ServesTheKeyboardAndAScreenReader) {
    PageSession person;
    EXPECT_TRUE(person.servesTheKeyboardAndAScreenReader());
}

// While the terminal's screen-reader mode is on, it takes what is typed, but not text that
// arrives with no key pressed.
TEST_F(Page, ScreenReaderModeRefusesTextWithoutAKeyPress) {
    PageSession person;
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    person.answer(firstPrompt, "Smith");
    if (const auto cannot = person.cannotInsert(", John")) {
        GTEST_SKIP() << *cannot;
    }
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith", secondPrompt})));
}

// At a phone's width (375 pixels) and a phone's height (667), the page fits: no scrolling
// sideways or down, and the longest line namesort writes, its heading, fits one row.
TEST_F(Page, FitsAPhonesWindow) {
    PageSession person;
    constexpr std::size_t phone = 375;
    const PageSession::Fit fit = person.fitAt(phone);
    if (fit.narrowest != 0) {
        GTEST_SKIP() << browserUnderTest() << "'s window cannot be made narrower than "
                     << fit.narrowest << " pixels";
    }
    EXPECT_LE(fit.width, phone);
    EXPECT_GE(fit.columns, heading.find('\n'));
    EXPECT_TRUE(fit.fitsHeight);
}

// The keys below the terminal send what Ctrl-D and Ctrl-C send, clicked at a desktop or tapped
// on a phone.
struct OnScreenKey : Named {
    Device device;
    std::string typed; // ahead of the key
    std::string label;
    Outcome outcome;
};

const std::string endInput = "End input (Ctrl-D)";
const std::string interrupt = "Interrupt (Ctrl-C)";
const OnScreenKey onScreenKeys[] = {
    {"EndInputClicked", Device::desktop, "", endInput, ends(lines({asked, sameName, ""}))},
    {"EndInputClickedInALine", Device::desktop, "Smith", endInput,
     waits(lines({firstPrompt + "Smith"}))},
    {"InterruptClicked", Device::desktop, "ab", interrupt,
     ends(lines({firstPrompt + "ab^C"}), interrupted)},
    {"EndInputTapped", Device::phone, "", endInput, ends(lines({asked, sameName, ""}))},
    {"InterruptTapped", Device::phone, "ab", interrupt,
     ends(lines({firstPrompt + "ab^C"}), interrupted)},
};

class OnScreenKeys : public OnThePage<testing::TestWithParam<OnScreenKey>> {};

TEST_P(OnScreenKeys, SendWhatTheKeysSend) {
    const OnScreenKey& row = GetParam();
    if (row.device == Device::phone && !noPhoneHere().empty()) {
        GTEST_SKIP() << noPhoneHere();
    }
    PageSession person(row.device);
    person.answer(firstPrompt, row.typed);
    person.press(row.label);
    if (row.outcome.status) {
        EXPECT_TRUE(person.endsShowing(row.outcome.screen, *row.outcome.status));
    } else {
        EXPECT_TRUE(person.waitsShowing(row.outcome.screen));
    }
}

INSTANTIATE_TEST_SUITE_P(Page, OnScreenKeys, testing::ValuesIn(onScreenKeys), byName);

// On a phone, a tap gives the terminal the focus (and so the phone's keyboard), and what that
// keyboard composes arrives as the person meant it.
class Phone : public OnAPhone {};

TEST_F(Phone, ATapFocusesTheTerminal) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.tapFocusesTheTerminal());
}

TEST_F(Phone, ComposedWordsArriveAsTyped) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.compose("Smith, John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

// A phone's keyboard composes its text: the screen-reader mode takes it all the same.
TEST_F(Phone, ComposedWordsArriveWithTheScreenReaderModeOn) {
    PageSession person(Device::phone);
    ASSERT_TRUE(person.turnsTheScreenReaderModeOn());
    person.answer(firstPrompt, "");
    person.compose("Smith, John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

TEST_F(Phone, AWordCorrectedAsItIsComposedArrivesCorrected) {
    PageSession person(Device::phone);
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.composeCorrected("Smiht", "Smith");
    person.compose(", John");
    person.type("\r");
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt + "Smith, John", secondPrompt})));
}

// Enter, after a run that ended with 0 showing `ended`, starts a new one, which waits at its
// first prompt.
testing::AssertionResult enterStartsANewRun(PageSession& person, const Rows& ended) {
    person.type("\r");
    Rows after = endLines(0);
    after.push_back(firstPrompt);
    return person.waitsShowing(continued(ended, after));
}

TEST_F(Page, EnterStartsANewRun) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("\x04");
    const Rows ended = lines({asked, sameName, ""});
    EXPECT_TRUE(person.endsShowing(ended));
    EXPECT_TRUE(enterStartsANewRun(person, ended));
}

// What was typed ahead of a run's end is that run's: the next one starts from nothing.
TEST_F(Page, TypeAheadOfAnEndedRunIsNotTheNextOnes) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith\rAdams\rbye\rJones\r");
    const Rows ended = lines({firstPrompt + "Smith", "Adams", "bye", "Jones",
                              secondPrompt + heading, "Adams", "Smith", ""});
    EXPECT_TRUE(person.endsShowing(ended));
    EXPECT_TRUE(enterStartsANewRun(person, ended));
}

// A Ctrl-C that comes with the line before it, in one paste, still ends the run, and what was
// not read yet goes with it, as at a terminal.
TEST_F(Page, CtrlCPastedAfterALineEndsTheRun) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.paste("Smith\r\x03");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "Smith", "^C"}), interrupted));
}

// Ctrl-\ ends the run as SIGQUIT ends a program at a Linux terminal. (No row of the table for
// it: under qemu, the emulator writes a line of its own on the terminal for a signal that dumps
// core.)
TEST_F(Page, CtrlBackslashQuits) {
    PageSession person;
    EXPECT_TRUE(person.waitsShowing(lines({firstPrompt})));
    person.type("ab\x1c");
    EXPECT_TRUE(person.endsShowing(lines({firstPrompt + "ab^\\"}), quitted));
}

// The page's policy runs only the page's own scripts, each known by its hash.
TEST_F(Page, RefusesAScriptThatIsNotItsOwn) {
    PageSession person;
    EXPECT_FALSE(person.runsAnInlineScript());
}

// A copy of the page whose module is not one, as a corrupted download would be. It is removed
// when this goes.
class PageWithABrokenModule {
public:
    PageWithABrokenModule() {
        std::ifstream in(pageUnderTest(), std::ios::binary);
        std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string opening = R"(<script type="application/wasm" id="namesort-module">)";
        const std::size_t start = page.find(opening);
        if (start == std::string::npos) {
            throw std::runtime_error(pageUnderTest() + " holds no module");
        }
        const std::size_t from = start + opening.size();
        page.replace(from, page.find("</script>", from) - from, "AAAA");
        std::ofstream(path_, std::ios::binary) << page;
    }
    PageWithABrokenModule(const PageWithABrokenModule&) = delete;
    PageWithABrokenModule(PageWithABrokenModule&&) = delete;
    PageWithABrokenModule& operator=(const PageWithABrokenModule&) = delete;
    PageWithABrokenModule& operator=(PageWithABrokenModule&&) = delete;
    ~PageWithABrokenModule() { (void)std::remove(path_.c_str()); }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_ = [] {
        std::string path = testing::TempDir() + "namesort-broken-module-XXXXXX.html";
        const int fd = ::mkstemps(path.data(), static_cast<int>(std::string_view(".html").size()));
        if (fd < 0) {
            throw std::runtime_error("mkstemps " + path);
        }
        ::close(fd);
        return path;
    }();
};

TEST_F(Page, SaysWhyItCannotRunNamesort) {
    const PageWithABrokenModule broken;
    PageSession person(Device::desktop, broken.path());
    EXPECT_TRUE(person.failsSaying("CompileError"));
}

} // namespace
