// The terminal's size and font in the room the page has (web/fit.js): the rows a height holds,
// the font a width takes, and which changes of the window's room make the page fit the terminal
// again, as a phone's keyboard, a pan, a pinch and the page's own scrollbar change it.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const fit = require(path.join(__dirname, 'fit.js'));

// name, rowHeight, visible, others, keysBelow, keysMargin, rows, keysInSight
// prettier-ignore
const rows = [
    ['ADesktopHasAClassicTerminal', 17, 900, 200, 40, 8, 24, false],
    ['ALowWindowHasWhatItLeaves', 17, 400, 200, 40, 8, 11, false],
    ['AnOpenKeyboardLeavesTheTerminalBesideItsKeys', 17, 300, 250, 40, 8, 8, true],
    ['AFewRowsBesideTheKeys', 17, 150, 250, 40, 8, 6, true],
    ['ATinyRoomStillHasARow', 17, 50, 250, 40, 8, 1, true],
];
for (const [
    name,
    rowHeight,
    visible,
    others,
    keysBelow,
    keysMargin,
    expected,
    keysInSight,
] of rows) {
    test(name, () => {
        assert.deepEqual(fit.rowsFor({ rowHeight, visible, others, keysBelow, keysMargin }), {
            rows: expected,
            room: Math.floor((visible - others) / rowHeight),
            keysInSight,
        });
    });
}

// name, width in pixels, the browser's minimum font size, font size; in a font whose cell is
// 0.6 of its size wide
// prettier-ignore
const fonts = [
    ['AWideRowTakesTheLargestFont', 800, 0, 15],
    ['APhonesRowTakesAFontThatHoldsTheLongestLine', 360, 0, 12],
    ['ANarrowerRowStopsAtTheSmallestFont', 300, 0, 11],
    ['AMinimumBelowTheSmallestChangesNothing', 360, 6, 12],
    ['AMinimumAboveTheLargestIsTheFont', 800, 20, 20],
    ['AMinimumOnAPhoneIsTheFontThoughTheLineWraps', 360, 20, 20],
    ['AMinimumBetweenIsTheSmallest', 300, 13.5, 14],
];
for (const [name, width, minimum, size] of fonts) {
    test(name, () => {
        const sizes = fit.fontSizes(minimum);
        const chosen = fit.largestFontFor(width, (font) => font * 0.6, sizes);
        assert.equal(chosen, size);
        if (size > sizes.smallest) {
            assert.ok(Math.floor(width / (size * 0.6)) >= fit.widestLine);
        }
    });
}

// A window whose visual viewport and inner height change as each step of a row says.
function windowOf({ height, scale = 1, innerHeight = height }) {
    const window = new EventTarget();
    window.innerHeight = innerHeight;
    window.visualViewport = Object.assign(new EventTarget(), { height, scale });
    return window;
}
const keyboardOpens = (window) => {
    window.visualViewport.height = 300;
    window.visualViewport.dispatchEvent(new Event('resize'));
};
const pans = (window) => window.visualViewport.dispatchEvent(new Event('scroll'));
const scrollbarComes = (window) => window.visualViewport.dispatchEvent(new Event('resize'));
const pinches = (window) => {
    window.visualViewport.height /= 2;
    window.visualViewport.scale *= 2;
    window.visualViewport.dispatchEvent(new Event('resize'));
    window.visualViewport.dispatchEvent(new Event('scroll'));
};
const windowResizes = (window) => {
    window.innerHeight = 500;
    window.dispatchEvent(new Event('resize'));
};

// name, the steps, how many refits they make
// prettier-ignore
const changes = [
    ['AKeyboardOpeningRefits', [keyboardOpens], 1],
    ['APanDoesNot', [pans], 0],
    ['TheScrollbarComingDoesNot', [scrollbarComes], 0],
    ['APinchDoesNot', [pinches], 0],
    ['TheWindowsResizeRefits', [windowResizes], 1],
    ['AKeyboardOpeningOnceRefitsOnce', [keyboardOpens, keyboardOpens, pans], 1],
];
for (const [name, steps, refits] of changes) {
    test(name, () => {
        // A phone's keyboard shrinks the visual viewport; the inner height stays as it was.
        const window = windowOf({ height: 800 });
        let made = 0;
        fit.watchRoom(window, () => ++made);
        steps.forEach((step) => step(window));
        assert.equal(made, refits);
    });
}

test('TheVisibleHeightIsTheVisualViewports', () => {
    assert.equal(fit.visibleHeight(windowOf({ height: 300, innerHeight: 800 })), 300);
    assert.equal(fit.visibleHeight(windowOf({ height: 200, scale: 1.5 })), 300);
    assert.equal(fit.visibleHeight({ innerHeight: 700 }), 700);
});
