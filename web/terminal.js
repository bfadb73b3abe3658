// namesort in a page: its WebAssembly module, inlined in the page, runs at a terminal drawn
// by xterm.js. The page plays the part that a Linux terminal driver plays in canonical mode: it
// echoes what is typed, edits the line, and hands namesort one whole line per read, only once
// Enter (or Ctrl-D) ends it. namesort's reads block; a page cannot block, so the module was
// rewritten by binaryen's Asyncify: a read with no line ready unwinds the module's stack, the page
// waits for the line, and the stack is wound back up to the read, which then returns it.
'use strict';

(() => {
    const encoder = new TextEncoder();

    // WASI's numbers that the module meets.
    const success = 0;
    const badDescriptor = 8;
    const notSeekable = 70;
    const characterDevice = 2;
    const asyncifyUnwinding = 1;
    const asyncifyRewinding = 2;
    // Room for the module's stack while it is unwound; namesort's deepest read needs far less.
    const unwoundStackBytes = 16 * 1024;

    // How a run ends: proc_exit, or Ctrl-C.
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }
    const interrupted = 'interrupted';

    const terminal = new Terminal({
        rows: 24,
        cursorBlink: false,
        scrollback: 1000,
        fontFamily: 'ui-monospace, Menlo, Consolas, "DejaVu Sans Mono", monospace',
    });
    const fit = new FitAddon.FitAddon();
    terminal.loadAddon(fit);
    terminal.open(document.getElementById('terminal'));
    // As wide as the window allows, as tall as a classic terminal.
    function fitWidth() {
        const proposed = fit.proposeDimensions();
        if (proposed && proposed.cols > 0) {
            terminal.resize(proposed.cols, terminal.rows);
        }
    }
    fitWidth();
    window.addEventListener('resize', fitWidth);
    // Tab and Shift-Tab move the focus, as everywhere else in a page, so that a person at the
    // keyboard alone reaches the screen-reader switch and is never held in the terminal.
    terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
    // The terminal's screen-reader mode is a switch: while it is on, the terminal takes no text
    // that arrives without a key press (an on-screen keyboard's, or dictation).
    const screenReader = document.getElementById('screen-reader');
    screenReader.addEventListener('change', () => {
        terminal.options.screenReaderMode = screenReader.checked;
    });
    terminal.focus();

    // What namesort writes, with each line end shown as a terminal driver shows it (CR LF).
    let atLineStart = true;
    function show(bytes) {
        const shown = [];
        for (const byte of bytes) {
            if (byte === 0x0a) {
                shown.push(0x0d);
            }
            shown.push(byte);
        }
        if (bytes.length > 0) {
            atLineStart = bytes[bytes.length - 1] === 0x0a;
        }
        terminal.write(new Uint8Array(shown));
    }
    function echo(text) {
        terminal.write(text);
        atLineStart = text.endsWith('\n');
    }

    // The line discipline: the line being typed, and what is ready for namesort's reads (whole
    // lines as bytes, and `null` for an end of input typed with Ctrl-D).
    const typing = [];
    const ready = [];
    let wake = null; // resolves the wait of an unwound read: 'input' or `interrupted`
    let interruptPending = false; // Ctrl-C while no read waits: the run ends at its next read
    let run = null; // the run in progress, if any

    function deliver(item) {
        ready.push(item);
        if (wake) {
            wake('input');
        }
    }
    // A control character is echoed as ^ and its letter, as a terminal with echoctl shows it.
    function caret(character) {
        return '^' + String.fromCharCode(character.charCodeAt(0) + 0x40);
    }
    function key(character) {
        switch (character) {
            case '\r':
            case '\n':
                echo('\r\n');
                deliver(encoder.encode(typing.join('') + '\n'));
                typing.length = 0;
                return;
            case '\x04': // Ctrl-D: the line so far, or at the start of a line the end of input
                deliver(typing.length > 0 ? encoder.encode(typing.join('')) : null);
                typing.length = 0;
                return;
            case '\x7f':
            case '\b':
                if (typing.length > 0) {
                    typing.pop();
                    echo('\b \b');
                }
                return;
            case '\x03': // Ctrl-C: the line is dropped and the run ends at once
                echo('^C');
                typing.length = 0;
                ready.length = 0;
                if (wake) {
                    wake(interrupted);
                } else {
                    interruptPending = true;
                }
                return;
            default:
                break;
        }
        typing.push(character);
        echo(character < ' ' || character === '\x1b' ? caret(character) : character);
    }

    terminal.onData((data) => {
        if (!run) {
            if (data.includes('\r')) {
                startRun();
            }
            return;
        }
        // Whole characters, not UTF-16 halves: Backspace takes back what a person typed.
        for (const character of data) {
            key(character);
        }
    });

    // The module, compiled once as the page loads (load.js); each run is a fresh instance.
    const compiled = window.namesortModule;

    function startRun() {
        typing.length = 0;
        ready.length = 0;
        interruptPending = false;
        run = runOnce().then((how) => {
            run = null;
            status.state = 'ended';
            status.ended = how;
            echo(
                (atLineStart ? '' : '\r\n') +
                    (how === interrupted
                        ? '[namesort was interrupted. Press Enter to run it again.]'
                        : `[namesort ended with status ${how}. Press Enter to run it again.]`) +
                    '\r\n',
            );
        });
    }

    async function runOnce() {
        status.state = 'running';
        status.ended = null;
        let memory = null;
        let exports = null;
        let unwound = null; // where the unwound stack is kept
        const view = () => new DataView(memory.buffer);
        const bytesAt = (address, length) => new Uint8Array(memory.buffer, address, length);

        // A read takes what is ready, up to the end of one line, as a terminal's read does.
        function take(iovs, count, readPointer) {
            const item = ready[0];
            let taken = 0;
            if (item !== null) {
                for (let i = 0; i < count && taken < item.length; ++i) {
                    const base = view().getUint32(iovs + i * 8, true);
                    const length = view().getUint32(iovs + i * 8 + 4, true);
                    const part = item.subarray(taken, taken + length);
                    bytesAt(base, part.length).set(part);
                    taken += part.length;
                }
            }
            if (item === null || taken === item.length) {
                ready.shift();
            } else {
                ready[0] = item.subarray(taken);
            }
            view().setUint32(readPointer, taken, true);
            return success;
        }

        const wasi = {
            fd_read(fd, iovs, count, readPointer) {
                if (exports.asyncify_get_state() === asyncifyRewinding) {
                    exports.asyncify_stop_rewind();
                }
                if (fd !== 0) {
                    return badDescriptor;
                }
                if (ready.length === 0) {
                    view().setInt32(unwound, unwound + 8, true);
                    view().setInt32(unwound + 4, unwound + 8 + unwoundStackBytes, true);
                    exports.asyncify_start_unwind(unwound);
                    return success;
                }
                return take(iovs, count, readPointer);
            },
            fd_write(fd, iovs, count, writtenPointer) {
                if (fd !== 1 && fd !== 2) {
                    return badDescriptor;
                }
                let written = 0;
                for (let i = 0; i < count; ++i) {
                    const base = view().getUint32(iovs + i * 8, true);
                    const length = view().getUint32(iovs + i * 8 + 4, true);
                    show(bytesAt(base, length).slice());
                    written += length;
                }
                view().setUint32(writtenPointer, written, true);
                return success;
            },
            fd_fdstat_get(fd, statPointer) {
                if (fd > 2) {
                    return badDescriptor;
                }
                bytesAt(statPointer, 24).fill(0);
                view().setUint8(statPointer, characterDevice);
                view().setBigUint64(statPointer + 8, 0xffffffffffffffffn, true);
                view().setBigUint64(statPointer + 16, 0xffffffffffffffffn, true);
                return success;
            },
            fd_seek: (fd) => (fd > 2 ? badDescriptor : notSeekable),
            fd_close: () => success,
            environ_sizes_get(countPointer, sizePointer) {
                view().setUint32(countPointer, 0, true);
                view().setUint32(sizePointer, 0, true);
                return success;
            },
            environ_get: () => success,
            proc_exit(code) {
                throw new Exit(code);
            },
        };

        const instance = await WebAssembly.instantiate(await compiled, {
            wasi_snapshot_preview1: wasi,
        });
        exports = instance.exports;
        memory = exports.memory;
        // A page of its own beyond the module's data, where its allocator never reaches.
        unwound = memory.grow(1) * 65536;

        for (;;) {
            try {
                exports._start();
            } catch (error) {
                if (error instanceof Exit) {
                    return error.status;
                }
                throw error;
            }
            if (exports.asyncify_get_state() !== asyncifyUnwinding) {
                return 0;
            }
            exports.asyncify_stop_unwind();
            if (interruptPending) {
                return interrupted;
            }
            status.state = 'reading';
            const why = await new Promise((resolve) => {
                wake = resolve;
            });
            wake = null;
            if (why === interrupted) {
                return interrupted;
            }
            status.state = 'running';
            exports.asyncify_start_rewind(unwound);
        }
    }

    // For whoever drives the page (its tests, a person at the console): the terminal, and the
    // run's state: 'running', 'reading' (waiting for a line) or 'ended', and how it ended (a
    // status, or 'interrupted').
    const status = { state: 'running', ended: null };
    window.namesort = { terminal, status };
    startRun();
})();
