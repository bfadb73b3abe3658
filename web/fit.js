// The terminal's size and font in the room the page has. As wide as the window allows, in a font
// small enough that namesort's lines fit a row; as tall as a classic terminal, or as the window
// leaves room for below the page's text. What is visible is the visual viewport, which a phone's
// on-screen keyboard shrinks (and a pinch's zoom, which is not taken as less room): where it
// leaves too little for the text too, the terminal and its keys take what there is. The page
// measures; this decides.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortFit = make();
    }
})(typeof self === 'object' ? self : this, () => {
    // On a phone from 360 pixels wide, a row holds the second prompt and an answer of 16
    // characters (and so namesort's heading, its longest line), in a font no smaller than
    // `smallestFont` (but where the reader's settings ask for a larger one).
    const widestLine = 'Enter another name (last, first): '.length + 16;
    const classicRows = 24;
    const fewestRows = 8;
    const largestFont = 15;
    const smallestFont = 11;

    // The rows for a row `rowHeight` pixels tall in `visible` pixels, below the page's text
    // (`others` pixels) or, where it leaves too little room, beside the keys below the terminal
    // (`keysBelow` pixels, and their margin); and how many the text leaves room for.
    function rowsFor({ rowHeight, visible, others, keysBelow, keysMargin }) {
        const room = Math.floor((visible - others) / rowHeight);
        const roomBesideKeys = Math.floor((visible - keysBelow - keysMargin) / rowHeight);
        const rows =
            room >= fewestRows
                ? Math.min(classicRows, room)
                : Math.max(1, Math.min(fewestRows, roomBesideKeys));
        return { rows, room, keysInSight: room < fewestRows };
    }

    // The sizes that the terminal's font may take. A browser's minimum font size (a reader's
    // setting) raises both: the browser draws a smaller font in it, but the terminal measures
    // its cells as the font is, and letters drawn wider than their cells overlap.
    const fontSizes = (minimum = 0) => ({
        largest: Math.max(largestFont, Math.ceil(minimum)),
        smallest: Math.max(smallestFont, Math.ceil(minimum)),
    });

    // The largest font of `sizes` in which `width` pixels hold widestLine, given a font's cell
    // width.
    function largestFontFor(width, cellWidth, sizes = fontSizes()) {
        let size = sizes.largest;
        while (size > sizes.smallest && Math.floor(width / cellWidth(size)) < widestLine) {
            --size;
        }
        return size;
    }

    // The height that is visible, in the window's pixels.
    const visibleHeight = (window) =>
        window.visualViewport
            ? window.visualViewport.height * window.visualViewport.scale
            : window.innerHeight;

    // Calls `refit` as the room changes: the window's size, or the visual viewport's height,
    // which a keyboard changes. The visual viewport also changes as the page's scrollbar comes
    // and goes, which a refit itself can make happen, and it scrolls as a person pans: neither
    // is less room.
    function watchRoom(window, refit) {
        window.addEventListener('resize', () => refit());
        let before = visibleHeight(window);
        window.visualViewport?.addEventListener('resize', () => {
            if (visibleHeight(window) !== before) {
                before = visibleHeight(window);
                refit();
            }
        });
    }

    return {
        widestLine,
        classicRows,
        fontSizes,
        rowsFor,
        largestFontFor,
        visibleHeight,
        watchRoom,
    };
});
