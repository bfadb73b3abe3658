// The page's line discipline: what a Linux terminal driver does in canonical mode, with the
// settings a terminal has by default in a UTF-8 locale (icrnl, isig, icanon, iexten, echo, echoe,
// echok, echoke, echoctl, iutf8). It holds the line being typed as bytes, echoes each key as
// the driver echoes it, edits the line (Backspace, Ctrl-U, Ctrl-W, Ctrl-R, Ctrl-V), and hands
// over a whole line only once Enter or Ctrl-D ends it. Ctrl-C, Ctrl-\ and Ctrl-Z flush the input
// and signal. It knows nothing of the page: the page gives it keys and what the program writes,
// and is told what to echo, what to deliver and which signal to raise.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        root.NamesortLine = make();
    }
})(typeof self === 'object' ? self : this, () => {
    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    const decoded = (bytes) => decoder.decode(Uint8Array.from(bytes));

    // The driver's special characters (stty's intr, quit, susp, eof, erase, kill, werase,
    // rprnt, lnext, start and stop).
    const intr = 0x03;
    const quit = 0x1c;
    const susp = 0x1a;
    const eof = 0x04;
    const erase = 0x7f;
    const kill = 0x15;
    const werase = 0x17;
    const reprint = 0x12;
    const literalNext = 0x16;
    const start = 0x11;
    const stop = 0x13;
    // The driver's input buffer: what was typed and not yet read, whole lines and the line
    // being typed, with room kept for that line's end. What does not fit is dropped, as a
    // terminal driver in canonical mode drops it: a line of at most 4,095 bytes, and no more
    // typed ahead than the buffer holds.
    const bufferBytes = 4096;
    // The bytes of a character's UTF-8, without making them.
    const utf8Bytes = (code) => (code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4);

    const signals = new Map([
        [intr, 'interrupt'],
        [quit, 'quit'],
        [susp, 'suspend'],
    ]);

    const isControl = (byte) => byte < 0x20 || byte === 0x7f;
    // With iutf8, a byte that goes on a character begun before it.
    const isContinuation = (byte) => (byte & 0xc0) === 0x80;
    // Ctrl-W's letters and digits, as a Linux terminal has them: it judges a character by its
    // first byte, with the kernel's Latin-1 table, where 0xC0 to 0xFF but 0xD7 and 0xF7 (× and
    // ÷) are letters. In UTF-8 that is every character beyond ASCII (ü, €, 山, ×) but those
    // that begin with 0xD7 (U+05C0 to U+05FF, most of Hebrew).
    const isWordByte = (byte) =>
        (byte >= 0x30 && byte <= 0x39) ||
        (byte >= 0x41 && byte <= 0x5a) ||
        (byte >= 0x61 && byte <= 0x7a) ||
        byte === 0x5f ||
        (byte >= 0xc0 && byte !== 0xd7 && byte !== 0xf7);

    // The columns that a character takes on the page's terminal, which draws East Asian wide
    // and full-width letters in two (its Unicode 6 widths); a Linux terminal driver counts one
    // for each, but what is rubbed out of the screen must be what it showed.
    const wideRanges = [
        [0x1100, 0x115f],
        [0x2329, 0x232a],
        [0x2e80, 0x303e],
        [0x3040, 0xa4cf],
        [0xac00, 0xd7a3],
        [0xf900, 0xfaff],
        [0xfe10, 0xfe19],
        [0xfe30, 0xfe6f],
        [0xff00, 0xff60],
        [0xffe0, 0xffe6],
        [0x20000, 0x2fffd],
        [0x30000, 0x3fffd],
    ];
    const columnsOf = (code) =>
        wideRanges.some(([first, last]) => code >= first && code <= last) ? 2 : 1;

    class LineDiscipline {
        // `sink` is told what to do: echo(text) on the screen, deliver(bytes) a line to the
        // reader (null for an end of input), and signal(name) the program ('interrupt', 'quit'
        // or 'suspend'), after which all input not yet read is gone; and it says how many bytes
        // of what was delivered are not read yet (unread(), none where it has no such call).
        constructor(sink) {
            this.sink = sink;
            this.line = [];
            // The screen's column, as the driver counts it, and the one where the line began.
            this.column = 0;
            this.lineColumn = 0;
            this.character = []; // the bytes of the last character echoed or written
            this.literal = false;
        }

        // A new run's: nothing typed, nothing pending.
        reset() {
            this.line = [];
            this.literal = false;
        }

        // What the program wrote, as bytes: only its columns matter here.
        wrote(bytes) {
            for (const byte of bytes) {
                this.advance(byte);
            }
        }

        // One key: a character (one code point), as the terminal sends it.
        key(character) {
            const code = character.codePointAt(0);
            if (this.literal) {
                this.literal = false;
                this.echo('\b');
                this.store(character);
                return;
            }
            if (code === 0x0d || code === 0x0a) {
                if (this.fits(0)) {
                    this.echo('\n');
                    this.end(0x0a);
                }
                return;
            }
            if (signals.has(code)) {
                this.echo(this.shown(code));
                this.line = [];
                this.sink.signal(signals.get(code));
                return;
            }
            switch (code) {
                case eof:
                    this.end(null);
                    return;
                case erase:
                    this.eraseBack('character');
                    return;
                case werase:
                    this.eraseBack('word');
                    return;
                case kill:
                    this.eraseBack('line');
                    return;
                case reprint:
                    this.echo(this.shown(code) + '\n');
                    this.lineColumn = this.column;
                    this.echo(this.shownLine(this.line));
                    return;
                case literalNext:
                    this.literal = true;
                    this.echo('^');
                    return;
                case start:
                case stop:
                    return;
                default:
                    this.store(character);
            }
        }

        // Whether `bytes` more of the line fit the buffer, with the line's end after them.
        fits(bytes) {
            const unread = this.sink.unread?.() ?? 0;
            return unread + this.line.length + bytes + 1 <= bufferBytes;
        }

        store(character) {
            if (!this.fits(utf8Bytes(character.codePointAt(0)))) {
                return;
            }
            const bytes = encoder.encode(character);
            if (this.line.length === 0) {
                this.lineColumn = this.column;
            }
            this.line.push(...bytes);
            this.echo(this.shown(character.codePointAt(0), character));
        }

        // Enter (`last` the line end that it adds) or an end of input (null): the line so far
        // goes to the reader; at the start of a line Ctrl-D is the end of input itself.
        end(last) {
            const line = this.line;
            this.line = [];
            if (last === null) {
                this.sink.deliver(line.length > 0 ? Uint8Array.from(line) : null);
            } else {
                this.sink.deliver(Uint8Array.from([...line, last]));
            }
        }

        // Takes back the last character, the last word (what follows the last letter or digit
        // before it, and the letters and digits before that) or the whole line, rubbing each
        // character out of the screen as it was echoed.
        eraseBack(what) {
            let seenWord = false;
            while (this.line.length > 0) {
                let at = this.line.length - 1;
                while (at > 0 && isContinuation(this.line[at])) {
                    --at;
                }
                const byte = this.line[at];
                if (what === 'word') {
                    if (isWordByte(byte)) {
                        seenWord = true;
                    } else if (seenWord) {
                        break;
                    }
                }
                const columns = this.columnsAt(at);
                this.line.length = at;
                if (byte === 0x09) {
                    this.echo('\b'.repeat(this.tabWidth()));
                } else {
                    this.echo('\b \b'.repeat(columns));
                }
                if (what === 'character') {
                    break;
                }
            }
        }

        // The columns of the line's character that begins at `at`, as it was echoed.
        columnsAt(at) {
            if (isControl(this.line[at])) {
                return 2;
            }
            let end = at + 1;
            while (end < this.line.length && isContinuation(this.line[end])) {
                ++end;
            }
            return columnsOf(decoded(this.line.slice(at, end)).codePointAt(0));
        }

        // How many columns a tab that was just taken back took: from the tab before it, or from
        // where the line began, to its tab stop.
        tabWidth() {
            let columns = 0;
            let afterTab = false;
            for (let at = this.line.length - 1; at >= 0; --at) {
                const byte = this.line[at];
                if (byte === 0x09) {
                    afterTab = true;
                    break;
                }
                if (!isContinuation(byte)) {
                    columns += this.columnsAt(at);
                }
            }
            if (!afterTab) {
                columns += this.lineColumn;
            }
            return Math.min(8 - (columns % 8), this.column);
        }

        // A character as it is echoed: a control character as ^ and a letter (echoctl), all
        // else, the tab too, as itself.
        shown(code, character = String.fromCodePoint(code)) {
            if (isControl(code) && code !== 0x09) {
                return '^' + String.fromCharCode(code ^ 0x40);
            }
            return character;
        }

        shownLine(bytes) {
            let text = '';
            for (const character of decoded(bytes)) {
                text += this.shown(character.codePointAt(0), character);
            }
            return text;
        }

        // The echo, with each line end as CR LF (onlcr), counted in the driver's columns.
        echo(text) {
            const shown = text.replace(/\n/g, '\r\n');
            for (const byte of encoder.encode(shown)) {
                this.advance(byte);
            }
            this.sink.echo(shown);
        }

        // A character beyond ASCII takes its columns once its last byte is there.
        advance(byte) {
            if (isContinuation(byte)) {
                this.character.push(byte);
                const code = decoded(this.character);
                if (code.length > 0 && !code.includes('\ufffd')) {
                    this.column += columnsOf(code.codePointAt(0)) - 1;
                }
                return;
            }
            this.character = [byte];
            if (byte === 0x0a || byte === 0x0d) {
                this.column = 0;
            } else if (byte === 0x09) {
                this.column = (this.column | 7) + 1;
            } else if (byte === 0x08) {
                this.column = Math.max(0, this.column - 1);
            } else if (!isControl(byte)) {
                ++this.column;
            }
        }
    }

    return { LineDiscipline, columnsOf };
});
