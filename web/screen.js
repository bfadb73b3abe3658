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

    class Screen {
        // `terminal` is xterm.js's (or its headless twin's).
        constructor(terminal) {
            this.terminal = terminal;
            this.resized = Promise.resolve();
            this.held = null; // what is written while the size changes
            this.blank = true; // nothing written is on the screen yet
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
            this.resized = this.resized.then(async () => {
                this.held = [];
                await this.settled();
                const buffer = this.terminal.buffer.active;
                const cursorRow = buffer.getLine(buffer.baseY + buffer.cursorY);
                const onALine = buffer.cursorX > 0 || cursorRow.isWrapped;
                if (onALine) {
                    this.terminal.write('\r\n');
                    await this.settled();
                }
                this.terminal.resize(columns, rows);
                if (onALine) {
                    const lineEnd = buffer.getLine(buffer.baseY + buffer.cursorY - 1);
                    this.terminal.write(`\x1b[A\r${rowText(lineEnd, columns)}`);
                }
                const waiting = this.held;
                this.held = null;
                waiting.forEach((data) => this.terminal.write(data));
                await this.settled();
                then?.();
            });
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
