// The console sessions that the documents show, replayed against the program under test, so
// that a document cannot go on showing what the program no longer does. A session starts at a
// line "$ COMMAND" in a block of code marked `console` and runs to the next "$" line:
//   $ namesort                        at a terminal: the screen, what is typed on it included;
//   $ printf 'INPUT' | namesort       from a pipe: what namesort writes;
//   $ echo $?                         the status of the session before it.
// A session that these tests cannot replay (another system's, say) is marked on the line
// before its block as "<!-- not replayed: WHY -->", and each run of the test says it skipped it.

#include "sessions/pipe.hpp"
#include "sessions/terminal.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace harness;

struct Session {
    std::string where; // FILE:LINE of its command
    std::string command;
    Rows transcript;
    std::optional<int> status;
    std::string notReplayed;
};

constexpr std::string_view notReplayedMark = "<!-- not replayed: ";

std::vector<Session> sessionsIn(const std::string& document) {
    std::ifstream in(std::string(NAMESORT_SOURCE_DIR) + "/" + document);
    if (!in) {
        throw std::runtime_error("cannot read " + document);
    }
    std::vector<Session> sessions;
    std::string line;
    std::string before;
    std::string notReplayed;
    bool inBlock = false;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!inBlock && line == "```console") {
            inBlock = true;
            notReplayed = before.starts_with(notReplayedMark)
                              ? before.substr(notReplayedMark.size(),
                                              before.rfind(" -->") - notReplayedMark.size())
                              : "";
        } else if (inBlock && line == "```") {
            inBlock = false;
        } else if (inBlock && line == "$ echo $?" && !sessions.empty()) {
            std::getline(in, line);
            ++number;
            sessions.back().status = std::stoi(line);
        } else if (inBlock && line.starts_with("$ ")) {
            sessions.push_back({document + ":" + std::to_string(number),
                                line.substr(2),
                                {},
                                std::nullopt,
                                notReplayed});
        } else if (inBlock && line != "$" && !sessions.empty()) {
            sessions.back().transcript.push_back(line);
        }
        if (!line.empty()) {
            before = line;
        }
    }
    return sessions;
}

// The bytes that printf writes for a format without conversions, as a shell's printf reads
// its escapes.
std::string printed(std::string_view format) {
    std::string bytes;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '\\' || i + 1 == format.size()) {
            bytes += format[i];
            continue;
        }
        switch (const char escaped = format[++i]) {
        case 'n':
            bytes += '\n';
            break;
        case 't':
            bytes += '\t';
            break;
        case '0': {
            constexpr int octal = 8;
            int value = 0;
            for (int digits = 0; digits < 3 && i + 1 < format.size() && format[i + 1] >= '0' &&
                                 format[i + 1] <= '7';
                 ++digits) {
                value = value * octal + (format[++i] - '0');
            }
            bytes += static_cast<char>(value);
            break;
        }
        default:
            bytes += escaped;
        }
    }
    return bytes;
}

std::string joined(const Rows& transcript) {
    std::string text;
    for (const auto& row : transcript) {
        text += row + "\n";
    }
    return text;
}

// Each row is typed on once the program waits showing what comes before it.
void replayAtATerminal(const Session& session) {
    TerminalSession person;
    std::size_t row = 0;
    while (row + 1 < session.transcript.size()) {
        std::string rest;
        ASSERT_TRUE(person.waitsShowingTheStartOf(session.transcript, row, rest));
        person.type(rest + "\r");
    }
    Rows screen = session.transcript;
    screen.emplace_back();
    EXPECT_TRUE(person.endsShowing(screen, session.status.value_or(0)));
}

void replay(const Session& session) {
    SCOPED_TRACE(session.where + ": $ " + session.command);
    const std::string_view command = session.command;
    constexpr std::string_view printf = "printf '";
    constexpr std::string_view piped = "' | namesort";
    if (command == "namesort" && platform() == Platform::windows) {
        // Wine's console edits and redraws the line itself, unlike the terminal shown.
        std::printf("skipped the session at %s: a terminal's, which Wine's console draws "
                    "otherwise\n",
                    session.where.c_str());
    } else if (command == "namesort") {
        replayAtATerminal(session);
    } else if (command.starts_with(printf) && command.ends_with(piped)) {
        const auto input =
            printed(command.substr(printf.size(), command.size() - printf.size() - piped.size()));
        EXPECT_EQ(run(FromPipe{input}),
                  exited(joined(session.transcript), session.status.value_or(0)));
    } else {
        ADD_FAILURE() << "the tests cannot replay this session; mark it on the line before its "
                         "block as "
                      << notReplayedMark << "WHY -->";
    }
}

struct Document : Named {
    const char* path;
};
const Document documents[] = {
    {"Readme", "README.md"},
    {"Behaviour", "doc/behaviour.md"},
};

class SessionsShown : public testing::TestWithParam<Document> {};

TEST_P(SessionsShown, HoldAsShown) {
    const auto sessions = sessionsIn(GetParam().path);
    ASSERT_FALSE(sessions.empty()) << GetParam().path << " shows no session";
    for (const auto& session : sessions) {
        if (session.notReplayed.empty()) {
            replay(session);
        } else {
            std::printf("skipped the session at %s: %s\n", session.where.c_str(),
                        session.notReplayed.c_str());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, SessionsShown, testing::ValuesIn(documents), byName);

} // namespace
