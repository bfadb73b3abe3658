// The page's terminal through changes of size (web/screen.js), on xterm.js's headless terminal,
// which wraps and reflows as the page's does: after each row's writes and changes of size, one
// more key ('#') is echoed, and the whole of what the terminal holds (its scrollback and its
// screen), one line a line however it is wrapped, must be what was written, the key just after
// the line it was typed on, and nothing twice.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { Screen } = require(path.join(__dirname, 'screen.js'));

// The page's npm packages are where NODE_PATH says (namesort_tests --page-module=screen).
let Terminal = null;
try {
    ({ Terminal } = require('@xterm/headless'));
} catch {
    // skipped below
}
// The headless terminal counts its buffer among the API that it may yet change.
const terminalOf = (cols, rows) =>
    new Terminal({ cols, rows, scrollback: 1000, allowProposedApi: true });
const skip = !Terminal && 'no @xterm/headless here: run by namesort_tests --page-module=screen';

// The terminal's lines as a person would copy them: each wrapped row joined to the one before,
// and a row's trailing cells that hold nothing left out.
function lines(terminal) {
    const buffer = terminal.buffer.active;
    const all = [];
    for (let row = 0; row < buffer.length; ++row) {
        const line = buffer.getLine(row);
        const text = line.translateToString(true);
        if (line.isWrapped) {
            all[all.length - 1] += text;
        } else {
            all.push(text);
        }
    }
    while (all.length > 0 && all[all.length - 1] === '') {
        all.pop();
    }
    return all;
}

const x3000 = 'x'.repeat(3000);
const cjk = 'aaaaaaa\u5c71\u7530'; // 山田: two columns each

// name, first size [columns, rows], written, sizes it changes to, lines afterwards
// prettier-ignore
const cases = [
    ['ALineNarrowerThanBothIsKept', [40, 24], '> Smith', [[10, 24]], ['> Smith#']],
    ['APromptAndAnswerWrapAtTheNarrowerWidth', [60, 24], 'Enter a name (last, first): Smith, John', [[20, 24]], ['Enter a name (last, first): Smith, John#']],
    ['AWrappedLineJoinsAgainWhenWider', [20, 24], 'Enter a name (last, first): Smith', [[60, 24]], ['Enter a name (last, first): Smith#']],
    ['ASpaceTypedLastStays', [40, 24], '> Smith, ', [[12, 24]], ['> Smith, #']],
    ['ALineThatFillsItsRowsExactly', [30, 24], `> ${'y'.repeat(58)}`, [[15, 24], [29, 24]], [`> ${'y'.repeat(58)}#`]],
    ['ALineTallerThanTheScreenIsDrawnOnce', [30, 24], `first\r\n> ${x3000}`, [[40, 24], [20, 24], [25, 10]], ['first', `> ${x3000}#`]],
    ['AWideLetterThatWrappedStaysWhole', [10, 24], `> ${cjk}`, [[40, 24], [9, 24], [11, 24]], [`> ${cjk}#`]],
    ['AnEmptyLineAfterOutputStaysEmpty', [40, 24], 'done\r\n', [[20, 24]], ['done', '#']],
    ['LinesWrittenBeforeReflowToo', [40, 24], `${'z'.repeat(35)}\r\n> `, [[20, 24], [50, 24]], ['z'.repeat(35), '> #']],
    ['ATerminalWithNothingWrittenChangesAtOnce', [40, 24], '', [[20, 10]], ['#']],
];

for (const [name, [columns, rows], written, sizes, expected] of cases) {
    test(name, { skip }, async () => {
        const terminal = terminalOf(columns, rows);
        const screen = new Screen(terminal);
        screen.write(written);
        await screen.drawn();
        for (const [newColumns, newRows] of sizes) {
            screen.resize(newColumns, newRows);
            await screen.drawn();
            assert.deepEqual([terminal.cols, terminal.rows], [newColumns, newRows]);
        }
        screen.write('#');
        await screen.drawn();
        assert.deepEqual(lines(terminal), expected);
    });
}

// What the page writes while the size changes (a key echoed, a prompt, in the moment a phone
// turns) comes after the line is drawn again, in the order it was written.
test('WhatIsWrittenDuringAResizeComesAfterIt', { skip }, async () => {
    const terminal = terminalOf(40, 24);
    const screen = new Screen(terminal);
    const resize = terminal.resize.bind(terminal);
    const during = ['th', ', John\r\nnext'];
    terminal.resize = (columns, rows) => {
        screen.write(during.shift());
        resize(columns, rows);
    };
    screen.write('> Smi');
    await screen.drawn();
    let sized = false;
    screen.resize(20, 24, () => (sized = true));
    screen.resize(30, 24);
    await screen.drawn();
    assert.ok(sized, 'the first change of size was never done');
    assert.deepEqual([terminal.cols, lines(terminal)], [30, ['> Smith, John', 'next']]);
});

// A name can hold what asks the terminal about itself: the answer, typed into namesort's input,
// would become the closing word. name, what is written
// prettier-ignore
const queries = [
    ['WhereTheCursorIs', '\x1b[6n'],
    ['WhereTheCursorIsOnItsPage', '\x1b[?6n'],
    ['TheTerminalsStatus', '\x1b[5n'],
    ['WhatTheTerminalIs', '\x1b[c'],
    ['WhatTheTerminalIsWithAZero', '\x1b[0c'],
    ['ItsVersion', '\x1b[>c'],
    ['ItsUnitsId', '\x1b[=c'],
    ['AModesSetting', '\x1b[4$p'],
    ['APrivateModesSetting', '\x1b[?2004$p'],
    ['ASettingsValue', '\x1bP$qm\x1b\\'],
    ['TheTextsColour', '\x1b]10;?\x07'],
    ['TheBackgroundsColour', '\x1b]11;?\x1b\\'],
    ['APaletteColour', '\x1b]4;1;?\x07'],
];
for (const [name, written] of queries) {
    test(`NoAnswerTo${name}`, { skip }, async () => {
        const terminal = terminalOf(40, 24);
        const screen = new Screen(terminal);
        const answers = [];
        terminal.onData((data) => answers.push(data));
        screen.write(`> ${written}Smith`);
        await screen.drawn();
        assert.deepEqual(answers, []);
        assert.deepEqual(lines(terminal), ['> Smith']);
    });
}

// The terminal's state as a person meets it: its modes, its cursor, which screen it shows, and
// how a letter written now looks.
async function stateOf(terminal, screen) {
    screen.write('q');
    await screen.drawn();
    const buffer = terminal.buffer.active;
    const cell = buffer.getLine(buffer.baseY + buffer.cursorY).getCell(buffer.cursorX - 1);
    return {
        modes: { ...terminal.modes },
        // not in the headless terminal's API, but what the page's terminal draws or hides
        cursorHidden: terminal._core.coreService.isCursorHidden,
        screen: buffer.type,
        letter: cell.getChars(),
        look: [cell.isBold(), cell.isInverse(), cell.isInvisible(), cell.getFgColorMode()],
    };
}

// Each run begins with the terminal in the state it first had, whatever the one before left.
// name, what the run before wrote
// prettier-ignore
const leftovers = [
    ['BracketedPaste', '\x1b[?2004h'],
    ['MouseReporting', '\x1b[?1000h'],
    ['EveryMouseMoveInSgr', '\x1b[?1003h\x1b[?1006h'],
    ['AHiddenCursor', '\x1b[?25l'],
    ['ApplicationKeys', '\x1b[?1h\x1b='],
    ['InsertMode', '\x1b[4h'],
    ['WrappingTurnedOff', '\x1b[?7l'],
    ['AScrollingRegionAndItsOrigin', '\x1b[2;5r\x1b[?6h'],
    ['TheAlternateScreen', '\x1b[?1049h'],
    ['LineDrawingCharacters', '\x1b(0'],
    ['BoldRedInverseInvisible', '\x1b[1;31;7;8m'],
    ['FocusReports', '\x1b[?1004h'],
];
for (const [name, written] of leftovers) {
    test(`ANewRunHasNo${name}`, { skip }, async () => {
        const fresh = terminalOf(40, 24);
        const first = await stateOf(fresh, new Screen(fresh));
        const terminal = terminalOf(40, 24);
        const screen = new Screen(terminal);
        screen.write(`> Smith${written}\r\n`);
        screen.reset();
        assert.deepEqual(await stateOf(terminal, screen), first);
    });
}

// The line discipline rubs out of the screen as many columns as the terminal drew: the letters
// that it takes for wide are the terminal's (whose widths are not in its API), but for the marks
// that the terminal draws on the letter before.
test('TheWideLettersAreTheTerminals', { skip }, () => {
    const { columnsOf } = require(path.join(__dirname, 'line.js'));
    const widths = terminalOf(40, 24)._core.unicodeService;
    const differ = [];
    for (let code = 0x20; code <= 0x3ffff; ++code) {
        const width = widths.wcwidth(code);
        const letter = width > 0 && (code < 0xd800 || code > 0xdfff);
        if (letter && (width === 2) !== (columnsOf(code) === 2)) {
            differ.push(code.toString(16));
        }
    }
    assert.deepEqual(differ.slice(0, 10), []);
});
