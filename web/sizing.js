// The terminal's size and font in the page, as the page lays it out: what fit.js decides, from
// what this measures (a font's cell in a canvas, the browser's minimum font size, the room for
// the terminal's scrollbar, the rows that the window leaves below the page's text).
/* global NamesortFit */
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortSizing = make();
    }
})(typeof self === 'object' ? self : this, () => {
    const { widestLine, classicRows } = NamesortFit;

    class Sizing {
        // The terminal's box, the keys below it and the page's main part, in a font family.
        constructor({ box, keys, main, fontFamily }) {
            Object.assign(this, { box, keys, main, fontFamily });
            // A cell of a font as the terminal measures it (a W, in a canvas), and so the
            // largest font in which a row's width holds widestLine: found without having the
            // terminal measure and draw itself in each size tried, which costs a slow phone
            // tens of milliseconds a size.
            this.ruler = document.createElement('canvas').getContext('2d');
            this.fontSizes = NamesortFit.fontSizes(this.minimumFontSize());
        }

        cellOf(size) {
            this.ruler.font = `${size}px ${this.fontFamily}`;
            const metrics = this.ruler.measureText('W');
            const pixels = window.devicePixelRatio || 1;
            const height = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
            return { width: metrics.width, height: Math.ceil(height * pixels) / pixels };
        }

        // The browser's minimum font size, in which it draws a smaller font though a canvas
        // measures that as it is: 100 Ws of a 1-pixel font, laid out, against the canvas's.
        minimumFontSize() {
            const probe = document.createElement('span');
            probe.style.cssText = `font: 1px ${this.fontFamily}; position: absolute; white-space: pre`;
            probe.textContent = 'W'.repeat(100);
            document.body.append(probe);
            const laidOut = probe.getBoundingClientRect().width;
            probe.remove();
            const measured = this.cellOf(1).width * 100;
            return measured > 0 ? laidOut / measured : 0;
        }

        largestFontFor(width) {
            return NamesortFit.largestFontFor(
                width,
                (size) => this.cellOf(size).width,
                this.fontSizes,
            );
        }

        // The rows for a row `rowHeight` pixels tall, below the page's text (`others` pixels).
        rowsFor(rowHeight, others) {
            const { box, keys } = this;
            return NamesortFit.rowsFor({
                rowHeight,
                others,
                visible: NamesortFit.visibleHeight(window),
                keysBelow: keys.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom,
                keysMargin: parseFloat(getComputedStyle(keys).scrollMarginBottom) || 0,
            });
        }

        // The room that the terminal leaves for its scrollbar, as it measures it: the page's
        // style's gutter, or its own guess where there is none (an overlaid scrollbar's 0 is
        // its 15).
        scrollbarRoom() {
            const terminalsOwn = this.box.querySelector('.xterm-viewport');
            const viewport = terminalsOwn ?? this.box.appendChild(document.createElement('div'));
            viewport.classList.add('xterm-viewport');
            const room = viewport.offsetWidth - viewport.clientWidth || 15;
            if (!terminalsOwn) {
                viewport.remove();
            }
            return room;
        }

        rowWidth() {
            return (parseInt(getComputedStyle(this.box).width, 10) || 0) - this.scrollbarRoom();
        }

        // The size that fit(), below, would give the terminal, as near as the page can tell
        // before it is open (a phone's terminal is then laid out once, not once in the classic
        // size and again at once): its font size, and its columns and rows where they hold
        // widestLine.
        first() {
            const width = this.rowWidth();
            const fontSize = this.largestFontFor(width);
            const cell = this.cellOf(fontSize);
            const size = {
                cols: Math.floor(width / cell.width),
                rows:
                    cell.height > 0
                        ? this.rowsFor(cell.height, this.main.offsetHeight).rows
                        : classicRows,
            };
            return { fontSize, ...(size.cols >= widestLine && size) };
        }

        // Fits the open `terminal` (with its fit addon `fit`) to the room there is, its line
        // kept through the change of size by `screen`.
        fit(terminal, fit, screen, again = true) {
            const { box, keys, main } = this;
            // A change of font measures and draws the terminal again: only where it must.
            const fits = () => (fit.proposeDimensions()?.cols ?? 0) >= widestLine;
            // The one that fits, as a canvas measures it; the terminal has the last word.
            const largest = this.largestFontFor(this.rowWidth());
            if (terminal.options.fontSize !== largest) {
                terminal.options.fontSize = largest;
            }
            while (!fits() && terminal.options.fontSize > this.fontSizes.smallest) {
                terminal.options.fontSize -= 1;
            }
            const proposed = fit.proposeDimensions();
            if (!proposed || proposed.cols <= 0) {
                return;
            }
            const { rows, keysInSight } = this.rowsFor(
                box.offsetHeight / terminal.rows,
                main.offsetHeight - box.offsetHeight,
            );
            const inSight = () => {
                if (keysInSight) {
                    keys.scrollIntoView({ block: 'end' });
                }
            };
            // Fewer rows can take the page's scrollbar away, and leave room for more columns:
            // the terminal takes them, once.
            const fitAgain = () => {
                if (again && fit.proposeDimensions()?.cols !== terminal.cols) {
                    this.fit(terminal, fit, screen, false);
                } else {
                    inSight();
                }
            };
            if (proposed.cols !== terminal.cols || rows !== terminal.rows) {
                screen.resize(proposed.cols, rows, fitAgain);
            } else {
                inSight();
            }
        }
    }

    return { Sizing };
});
