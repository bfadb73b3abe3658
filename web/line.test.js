// The page's line discipline (web/line.js), key by key as a Linux terminal driver takes them in
// canonical mode with its default settings and iutf8, as a terminal in a UTF-8 locale has it
// (a letter of several bytes one column): what each run of keys echoes, what lines it hands
// the reader (null: an end of input) and which signals it raises. The program has written the
// prompt "> " first, so the line starts at column 2.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { LineDiscipline } = require(path.join(__dirname, 'line.js'));

const erased = (columns) => '\b \b'.repeat(columns);

// name, keys, echo, lines delivered, signals
// One row a line, as a table reads.
// prettier-ignore
const cases = [
    ['EnterEndsTheLine', 'Smith\r', 'Smith\r\n', ['Smith\n'], []],
    ['LineFeedEndsTheLineToo', 'Smith\n', 'Smith\r\n', ['Smith\n'], []],
    ['EmptyLine', '\r', '\r\n', ['\n'], []],
    ['NothingUntilTheLineEnds', 'Smith', 'Smith', [], []],
    ['CtrlDHandsOverTheLineSoFar', 'Smi\x04th\r', 'Smith\r\n', ['Smi', 'th\n'], []],
    ['CtrlDAtTheStartIsTheEndOfInput', '\x04', '', [null], []],
    ['BackspaceTakesBackACharacter', 'Smiht\x7f\x7fth\r', `Smiht${erased(2)}th\r\n`, ['Smith\n'], []],
    ['BackspaceAtAnEmptyLineDoesNothing', '\x7f\x7fA\r', 'A\r\n', ['A\n'], []],
    ['BackspaceTakesBackAWholeAccentedLetter', 'Zo\u00eb\x7fe\r', `Zo\u00eb${erased(1)}e\r\n`, ['Zoe\n'], []],
    ['BackspaceTakesBackALetterBeyondTheBmp', 'A\u{1d400}\x7fB\r', `A\u{1d400}${erased(1)}B\r\n`, ['AB\n'], []],
    ['ControlKeyEchoesAsCaretAndLetter', 'a\x01b\r', 'a^Ab\r\n', ['a\x01b\n'], []],
    ['EscapeEchoesAsCaretBracket', '\x1b[D\r', '^[[D\r\n', ['\x1b[D\n'], []],
    ['BackspaceTakesBackTheWholeEchoOfAControlKey', 'Smith\x1b[D\x7f\x7f\x7f\r', `Smith^[[D${erased(1)}${erased(1)}${erased(2)}\r\n`, ['Smith\n'], []],
    ['CtrlUErasesTheLine', 'Ab\x15Lee\r', `Ab${erased(2)}Lee\r\n`, ['Lee\n'], []],
    ['CtrlUErasesControlKeysWhole', 'a\x01\x15\r', `a^A${erased(1)}${erased(2)}\r\n`, ['\n'], []],
    ['CtrlWErasesTheLastWord', 'Smith, Jo\x17John\r', `Smith, Jo${erased(2)}John\r\n`, ['Smith, John\n'], []],
    ['CtrlWErasesBlanksThenAWord', 'Smith, \x17Lee\r', `Smith, ${erased(7)}Lee\r\n`, ['Lee\n'], []],
    ['CtrlWTakesUnderscoreForALetter', 'foo_bar\x17X\r', `foo_bar${erased(7)}X\r\n`, ['X\n'], []],
    ['CtrlWTakesLettersBeyondAsciiWhole', 'ab \u00ebcd \u5c71\u7530\x17\x17X\r', `ab \u00ebcd \u5c71\u7530${erased(8)}X\r\n`, ['ab X\n'], []],
    ['BackspaceRubsOutBothColumnsOfAWideLetter', '\u5c71\x7fY\r', `\u5c71${erased(2)}Y\r\n`, ['Y\n'], []],
    ['CtrlWRubsOutWideLettersByTheirColumns', 'ab \u5c71\u7530\x17X\r', `ab \u5c71\u7530${erased(4)}X\r\n`, ['ab X\n'], []],
    ['CtrlURubsOutWideAndNarrowLetters', 'a\uff21b\x15\r', `a\uff21b${erased(4)}\r\n`, ['\n'], []],
    ['BackspaceOverATabAfterAWideLetter', '\u5c71\t\x7fc\r', '\u5c71\t\b\b\b\bc\r\n', ['\u5c71c\n'], []],
    ['AnEmojiTakesOneColumnAsTheTerminalDrawsIt', '\u{1f600}\x7fY\r', `\u{1f600}${erased(1)}Y\r\n`, ['Y\n'], []],
    ['CtrlWJudgesACharacterByItsFirstByte', 'a \u20acb\u00f7c \u05d0\x17X\r', `a \u20acb\u00f7c \u05d0${erased(6)}X\r\n`, ['a X\n'], []],
    ['CtrlUErasesEveryWord', 'Smith, John\x15Lee\r', `Smith, John${erased(11)}Lee\r\n`, ['Lee\n'], []],
    ['TabEchoesAsATab', 'a\tb\r', 'a\tb\r\n', ['a\tb\n'], []],
    ['BackspaceOverATabGoesBackToWhereItBegan', 'ab\t\x7fc\r', 'ab\t\b\b\b\bc\r\n', ['abc\n'], []],
    ['BackspaceOverASecondTab', 'a\tb\t\x7fc\r', 'a\tb\t\b\b\b\b\b\b\bc\r\n', ['a\tbc\n'], []],
    ['BackspaceOverATabFromAStop', 'abcdef\t\x7fc\r', `abcdef\t${'\b'.repeat(8)}c\r\n`, ['abcdefc\n'], []],
    ['BackspaceOverATabPastAStop', 'abcdefgh\t\x7fc\r', `abcdefgh\t${'\b'.repeat(6)}c\r\n`, ['abcdefghc\n'], []],
    ['BackspaceOverATabAfterAControlKey', 'a\x01\t\x7fc\r', 'a^A\t\b\b\bc\r\n', ['a\x01c\n'], []],
    ['BackspaceOverATabAfterALetterOfTwoBytes', '\u00e9\t\x7fc\r', '\u00e9\t\b\b\b\b\bc\r\n', ['\u00e9c\n'], []],
    ['BackspaceOverATabAfterALetterTakenBack', 'a\x7fb\t\x7fc\r', `a${erased(1)}b\t\b\b\b\b\bc\r\n`, ['bc\n'], []],
    ['CtrlCEchoesAndInterrupts', 'ab\x03', 'ab^C', [], ['interrupt']],
    ['CtrlBackslashQuits', 'ab\x1c', 'ab^\\', [], ['quit']],
    ['CtrlZSuspendsAndDropsTheLine', 'ab\x1aSmith\r', 'ab^ZSmith\r\n', ['Smith\n'], ['suspend']],
    ['CtrlRShowsTheLineAgain', 'ab\x12c\r', 'ab^R\r\nabc\r\n', ['abc\n'], []],
    ['CtrlRShowsAControlKeyAsCaretAndLetter', 'a\x01\x12b\r', 'a^A^R\r\na^Ab\r\n', ['a\x01b\n'], []],
    ['CtrlVTakesTheNextKeyAsItIs', 'a\x16\x03b\r', 'a^\b^Cb\r\n', ['a\x03b\n'], []],
    ['ALiteralBackspaceEchoesAsCaretQuestionMark', 'a\x16\x7fb\r', 'a^\b^?b\r\n', ['a\x7fb\n'], []],
    ['CtrlSAndCtrlQAreNotInTheLine', 'a\x13b\x11\r', 'ab\r\n', ['ab\n'], []],
    ['TwoLinesAtOnce', 'Smith\rAdams\r', 'Smith\r\nAdams\r\n', ['Smith\n', 'Adams\n'], []],
];

const decoder = new TextDecoder();

for (const [name, keys, echo, lines, signals] of cases) {
    test(name, () => {
        const seen = { echo: '', lines: [], signals: [] };
        const discipline = new LineDiscipline({
            echo: (text) => {
                seen.echo += text;
            },
            deliver: (bytes) => seen.lines.push(bytes === null ? null : decoder.decode(bytes)),
            signal: (signal) => seen.signals.push(signal),
        });
        discipline.wrote(new TextEncoder().encode('> '));
        for (const key of keys) {
            discipline.key(key);
        }
        assert.deepEqual(seen, { echo, lines, signals });
    });
}

// The driver keeps at most 4,095 bytes of a line: what is typed beyond is dropped, a character
// whole, and Enter adds its line end.
// prettier-ignore
const longLines = [
    ['LongLinesAreCutAtTheDriversLimit', 'x'.repeat(5000), 4096],
    ['ACharacterThatWouldPassTheLimitIsDroppedWhole', 'x'.repeat(4094) + '\u00e9', 4095],
];

for (const [name, typed, length] of longLines) {
    test(name, () => {
        const lines = [];
        const discipline = new LineDiscipline({
            echo: () => {},
            deliver: (bytes) => lines.push(bytes.length),
            signal: () => {},
        });
        for (const key of typed + '\r') {
            discipline.key(key);
        }
        assert.deepEqual(lines, [length]);
    });
}

// What is typed ahead and not read shares the driver's buffer with the line being typed: what
// does not fit is dropped, each character whole, and room is kept for the line's end; a read
// makes room again, and the keys that signal act all the same. Each step types keys, or reads
// all that was delivered; each row says what each delivery held (its length, or null for an
// end of input) and which signals were raised.
const line40 = `${'x'.repeat(39)}\r`;
const filled = ['type', line40.repeat(200)];
const fills = [...Array(102).fill(40), 16]; // 4,096 bytes: 102 lines, and what fits of one more
// prettier-ignore
const buffered = [
    ['LinesNotReadFillTheBuffer', [filled], fills, []],
    ['AFullBufferDropsALine', [filled, ['type', 'Smith\r']], fills, []],
    ['AReadMakesRoomAgain', [filled, ['read'], ['type', 'Smith\r']], [...fills, 6], []],
    ['CtrlCStillInterrupts', [filled, ['type', '\x03']], fills, ['interrupt']],
    ['CtrlDStillEndsTheInput', [filled, ['type', '\x04']], [...fills, null], []],
];

for (const [name, steps, deliveries, raised] of buffered) {
    test(name, () => {
        const delivered = [];
        const signals = [];
        let unread = 0;
        const discipline = new LineDiscipline({
            echo: () => {},
            deliver: (bytes) => {
                delivered.push(bytes?.length ?? null);
                unread += bytes?.length ?? 0;
            },
            signal: (signal) => signals.push(signal),
            unread: () => unread,
        });
        for (const [step, keys] of steps) {
            if (step === 'read') {
                unread = 0;
            }
            for (const key of keys ?? '') {
                discipline.key(key);
            }
        }
        assert.deepEqual({ delivered, signals }, { delivered: deliveries, signals: raised });
    });
}

// What the program wrote counts to the screen's columns as it does on a screen: a tab to its
// stop, a letter of several bytes once (a wide one twice), a backspace one column back. Each row: what the program
// wrote, the keys, and their echo.
// prettier-ignore
const written = [
    ['ATabThatTheProgramWroteGoesToItsStop', 'abc\t', 'x\t\x7f', `x\t${'\b'.repeat(7)}`],
    ['ALetterOfTwoBytesIsOneColumn', '\u00e9', 'x\t\x7f', `x\t${'\b'.repeat(6)}`],
    ['ABackspaceGoesOneColumnBack', 'abc\b', 'x\t\x7f', `x\t${'\b'.repeat(5)}`],
    ['AWideLetterIsTwoColumns', '\u5c71', 'x\t\x7f', `x\t${'\b'.repeat(5)}`],
    ['TwoWideLettersAreFourColumns', '\u5c71'.repeat(2), 'x\t\x7f', `x\t${'\b'.repeat(3)}`],
];

for (const [name, wrote, keys, echo] of written) {
    test(name, () => {
        let seen = '';
        const discipline = new LineDiscipline({
            echo: (text) => {
                seen += text;
            },
            deliver: () => {},
            signal: () => {},
        });
        discipline.wrote(new TextEncoder().encode(wrote));
        for (const key of keys) {
            discipline.key(key);
        }
        assert.equal(seen, echo);
    });
}

test('ANewRunForgetsACtrlVPending', () => {
    const signals = [];
    const discipline = new LineDiscipline({
        echo: () => {},
        deliver: () => {},
        signal: (signal) => signals.push(signal),
    });
    discipline.key('\x16');
    discipline.reset();
    discipline.key('\x03');
    assert.deepEqual(signals, ['interrupt']);
});
