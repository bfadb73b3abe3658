// The page's line discipline (web/line.js), key by key as a Linux terminal driver takes them in
// canonical mode with its default settings: what each run of keys echoes, what lines it hands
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
    ['TabEchoesAsATab', 'a\tb\r', 'a\tb\r\n', ['a\tb\n'], []],
    ['BackspaceOverATabGoesBackToWhereItBegan', 'ab\t\x7fc\r', 'ab\t\b\b\b\bc\r\n', ['abc\n'], []],
    ['BackspaceOverASecondTab', 'a\tb\t\x7fc\r', 'a\tb\t\b\b\b\b\b\b\bc\r\n', ['a\tbc\n'], []],
    ['CtrlCEchoesAndInterrupts', 'ab\x03', 'ab^C', [], ['interrupt']],
    ['CtrlBackslashQuits', 'ab\x1c', 'ab^\\', [], ['quit']],
    ['CtrlZSuspendsAndDropsTheLine', 'ab\x1aSmith\r', 'ab^ZSmith\r\n', ['Smith\n'], ['suspend']],
    ['CtrlRShowsTheLineAgain', 'ab\x12c\r', 'ab^R\r\nabc\r\n', ['abc\n'], []],
    ['CtrlVTakesTheNextKeyAsItIs', 'a\x16\x03b\r', 'a^\b^Cb\r\n', ['a\x03b\n'], []],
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

test('LongLinesAreCutAtTheDriversLimit', () => {
    const lines = [];
    const discipline = new LineDiscipline({
        echo: () => {},
        deliver: (bytes) => lines.push(bytes.length),
        signal: () => {},
    });
    for (const key of 'x'.repeat(5000) + '\r') {
        discipline.key(key);
    }
    assert.deepEqual(lines, [4096]);
});
