// What the page writes to its terminal, and the terminal's changes of size. The terminal reflows
// every line to a new width but the one the cursor is on, which it leaves to the program to draw
// again, as a shell does; a prompt and the answer being typed would be cut where the terminal is
// narrower. So before each change of size the cursor steps off its line onto the next one: the
// terminal then reflows that line with the rest (the part already in the scrollback too, and a
// wide letter that no longer fits a row's end moved whole to the next), and the cursor goes back
// to where the line now ends. What is written meanwhile waits, and comes after.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortScreen = make();
    }
})(typeof self === 'object' ? self : this, () => {
    // The cells of a row up to the last one that holds something (a space typed at the line's
    // end too), as text.
    function rowText(row, columns) {
        let end = 0;
        for (let column = 0; column < columns; ++column) {
            const cell = row.getCell(column);
            if (cell && cell.getChars() !== '') {
                end = column + cell.getWidth();
            }
        }
        return row.translateToString(false, 0, end);
    }

    // What a program writes can ask the terminal about itself (where its cursor is, what it
    // is, how a mode or a colour is set), and the terminal answers as if the answer were typed:
    // into namesort's input. Nothing here reads an answer, so the terminal answers none: the
    // status and cursor reports (CSI n), its attributes (CSI c, CSI > c, CSI = c), a mode's
    // setting (CSI $ p), a setting's (DCS $ q) and a colour's (OSC 4 and 10 to 19 with "?").
    const reports = [
        { final: 'n' },
        { prefix: '?', final: 'n' },
        { final: 'c' },
        { prefix: '>', final: 'c' },
        { prefix: '=', final: 'c' },
        { intermediates: '$', final: 'p' },
        { prefix: '?', intermediates: '$', final: 'p' },
    ];
    const colours = [4, 10, 11, 12, 13, 14, 15, 16, 17, 19];
    function answerNothing(parser) {
        reports.forEach((report) => parser.registerCsiHandler(report, () => true));
        parser.registerDcsHandler({ intermediates: '$', final: 'q' }, () => true);
        colours.forEach((colour) =>
            parser.registerOscHandler(colour, (data) => data.includes('?')),
        );
    }

    // What puts a terminal back as it began, as its reset does, but keeps what it shows: the
    // soft reset (the modes, the cursor shown, the character sets, the colours and attributes
    // of what is written, the scrolling region), and what that leaves: the normal screen rather
    // than the alternate one, no mouse reporting in any encoding, no focus reports, a steady
    // cursor of the usual shape, and the colours of the palette, the text and the cursor.
    const firstState =
        '\x1b[!p\x1b[?1047l\x1b[?9;1000;1002;1003;1004;1005;1006;1015;1016l\x1b[?12l\x1b[0 q' +
        '\x1b]104\x07\x1b]110\x07\x1b]111\x07\x1b]112\x07';

    class Screen {
        // `terminal` is xterm.js's (or its headless twin's).
        constructor(terminal) {
            this.terminal = terminal;
            this.resized = Promise.resolve();
            this.held = null; // what is written while the size changes
            this.blank = true; // nothing written is on the screen yet
            answerNothing(terminal.parser);
        }

        // A run leaves the terminal as it began for the next, whatever namesort wrote.
        reset() {
            this.write(firstState);
        }

        write(data) {
            if (this.held) {
                this.held.push(data);
            } else {
                this.terminal.write(data, this.blank ? () => (this.blank = false) : undefined);
            }
        }

        // Once all that is written so far is on the screen.
        settled() {
            return new Promise((resolve) => this.terminal.write('', resolve));
        }

        // Until something written is on the screen there is no line to keep, and the size
        // changes at once; `then` is called once the terminal has its new size.
        resize(columns, rows, then) {
            if (this.blank) {
                this.terminal.resize(columns, rows);
                then?.();
                return;
            }
            // Each step goes on in the callback of the write before it, in the task that
            // parsed that write, so that no frame shows the cursor off its line between them.
            const change = (done) => {
                this.held = [];
                const { terminal } = this;
                terminal.write('', () => {
                    const before = terminal.buffer.active;
                    const cursorRow = before.getLine(before.baseY + before.cursorY);
                    const onALine = before.cursorX > 0 || cursorRow.isWrapped;
                    const resize = () => {
                        terminal.resize(columns, rows);
                        if (onALine) {
                            const after = terminal.buffer.active;
                            const lineEnd = after.getLine(after.baseY + after.cursorY - 1);
                            terminal.write(`\x1b[A\r${rowText(lineEnd, columns)}`);
                        }
                        const waiting = this.held;
                        this.held = null;
                        waiting.forEach((data) => terminal.write(data));
                        terminal.write('', () => {
                            done();
                            then?.();
                        });
                    };
                    if (onALine) {
                        terminal.write('\r\n', resize);
                    } else {
                        resize();
                    }
                });
            };
            this.resized = this.resized.then(() => new Promise(change));
        }

        // Once everything written so far, and every change of size asked for, is on the screen.
        async drawn() {
            // A change of size may bring another, once it is done.
            let waited;
            do {
                waited = this.resized;
                await waited;
            } while (waited !== this.resized);
            await this.settled();
        }
    }

    return { Screen };
});
