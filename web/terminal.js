// namesort in a page: its WebAssembly module, inlined in the page, runs at a terminal drawn
// by xterm.js. The page plays the part that a Linux terminal driver plays in canonical mode
// (line.js): it echoes what is typed, edits the line, and hands namesort one whole line per
// read, only once Enter (or Ctrl-D) ends it. namesort's reads block; a page cannot block, so the
// module was rewritten by binaryen's Asyncify: a read with no line ready unwinds the module's
// stack, the page waits for the line, and the stack is wound back up to the read, which then
// returns it. A page that cannot run namesort (a module that does not compile, a browser that
// refuses WebAssembly, a trap) says why in the terminal.
'use strict';

(async () => {
    // A slow phone takes tens of milliseconds to start a run, as many to open the terminal and
    // again to fit it and start taking keys: each is a task of its own, so that the page
    // answers a touch between them.
    const nextTask = () =>
        new Promise((resolve) => {
            const channel = new MessageChannel();
            channel.port1.onmessage = resolve;
            channel.port2.postMessage(null);
        });
    // WASI's numbers that the module meets.
    const success = 0;
    const badDescriptor = 8;
    const notSeekable = 70;
    const characterDevice = 2;
    const asyncifyUnwinding = 1;
    const asyncifyRewinding = 2;
    // Room for the module's stack while it is unwound; namesort's deepest read needs far less.
    const unwoundStackBytes = 16 * 1024;

    // How a run ends: proc_exit, or a signal from the keyboard, with the status that a shell
    // reports for it.
    class Exit {
        constructor(status) {
            this.status = status;
        }
    }
    const signalStatus = { interrupt: 130, quit: 131 };

    // On a phone from 360 pixels wide, a row holds the second prompt and an answer of 16
    // characters (and so namesort's heading, its longest line), in a font no smaller than
    // `smallestFont`.
    const widestLine = 'Enter another name (last, first): '.length + 16;
    const classicRows = 24;
    const fewestRows = 8;
    const largestFont = 15;
    const smallestFont = 11;
    const fontFamily = 'ui-monospace, Menlo, Consolas, "DejaVu Sans Mono", monospace';
    const main = document.querySelector('main');
    const box = document.getElementById('terminal');
    const keys = document.getElementById('keys');
    // As wide as the window allows, in a font small enough that namesort's lines fit a row; as
    // tall as a classic terminal, or as the window leaves room for below the page's text. What
    // is visible is the visual viewport, which a phone's on-screen keyboard shrinks (and a
    // pinch's zoom, which is not taken as less room): where it leaves too little for the text
    // too, the terminal and its keys take what there is, and are brought into sight.
    const visibleHeight = () =>
        window.visualViewport
            ? window.visualViewport.height * window.visualViewport.scale
            : window.innerHeight;
    // The rows for a row `rowHeight` pixels tall, below the page's text (`others` pixels), and
    // how many the text leaves room for.
    function rowsFor(rowHeight, others) {
        const keysBelow = keys.getBoundingClientRect().bottom - box.getBoundingClientRect().bottom;
        const visible = visibleHeight();
        const room = Math.floor((visible - others) / rowHeight);
        const keysMargin = parseFloat(getComputedStyle(keys).scrollMarginBottom) || 0;
        const roomBesideKeys = Math.floor((visible - keysBelow - keysMargin) / rowHeight);
        const rows =
            room >= fewestRows
                ? Math.min(classicRows, room)
                : Math.max(1, Math.min(fewestRows, roomBesideKeys));
        return { rows, room };
    }
    // A cell of a font as the terminal measures it (a W, in a canvas), and the largest font in
    // which `width` pixels hold widestLine: found without having the terminal measure and draw
    // itself in each size tried, which costs a slow phone tens of milliseconds a size.
    const ruler = document.createElement('canvas').getContext('2d');
    function cellOf(size) {
        ruler.font = `${size}px ${fontFamily}`;
        const metrics = ruler.measureText('W');
        const pixels = window.devicePixelRatio || 1;
        const height = metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent;
        return { width: metrics.width, height: Math.ceil(height * pixels) / pixels };
    }
    function largestFontFor(width) {
        let size = largestFont;
        while (size > smallestFont && Math.floor(width / cellOf(size).width) < widestLine) {
            --size;
        }
        return size;
    }
    // The room that the terminal leaves for its scrollbar, as it measures it: the page's
    // style's gutter, or its own guess where there is none (an overlaid scrollbar's 0 is its 15).
    function scrollbarRoom() {
        const terminalsOwn = box.querySelector('.xterm-viewport');
        const viewport = terminalsOwn ?? box.appendChild(document.createElement('div'));
        viewport.classList.add('xterm-viewport');
        const room = viewport.offsetWidth - viewport.clientWidth || 15;
        if (!terminalsOwn) {
            viewport.remove();
        }
        return room;
    }
    const rowWidth = () => (parseInt(getComputedStyle(box).width, 10) || 0) - scrollbarRoom();
    // The terminal opens in the size that fitTerminal, below, would give it, as near as the
    // page can tell before it is open: a phone's terminal is then laid out once, not once in
    // the classic size and again at once.
    const width = rowWidth();
    const fontSize = largestFontFor(width);
    const cell = cellOf(fontSize);
    const first = {
        cols: Math.floor(width / cell.width),
        rows: cell.height > 0 ? rowsFor(cell.height, main.offsetHeight).rows : classicRows,
    };
    const terminal = new Terminal({
        ...(first.cols >= widestLine && first),
        fontSize,
        cursorBlink: false,
        scrollback: 1000,
        fontFamily,
        // namesort writes names back as they are typed, and a name can hold a link (OSC 8):
        // nothing that it writes may take the page anywhere, ask to, or open a window.
        linkHandler: { activate() {}, allowNonHttpProtocols: false },
    });
    const fit = new FitAddon.FitAddon();
    terminal.loadAddon(fit);
    // The page's colours, dark or light as the system asks.
    const light = window.matchMedia('(prefers-color-scheme: light)');
    const followScheme = () => {
        terminal.options.theme = light.matches
            ? {
                  background: '#ffffff',
                  foreground: '#1a1a1a',
                  cursor: '#1a1a1a',
                  cursorAccent: '#ffffff',
                  selectionBackground: '#b4d5fe',
              }
            : {};
    };
    followScheme();
    light.addEventListener('change', followScheme);

    // The terminal reflows every line to its new width but the cursor's, which it leaves to the
    // program to draw again (as a shell does): it would be cut where it is narrower. That line,
    // a prompt and the answer being typed, is taken off the screen as it was and drawn again,
    // wrapped at the new width.
    // Each is taken from the screen once all that was written before it (and the line drawn
    // again by the last change of size) is on it; what the page writes meanwhile waits, to
    // come after the line drawn again.
    let resized = Promise.resolve();
    let held = null;
    let blank = true; // nothing written is on the screen yet
    const onScreen = () => (blank = false);
    function write(data) {
        if (held) {
            held.push(data);
        } else {
            terminal.write(data, blank ? onScreen : undefined);
        }
    }
    // The cursor's line as the screen shows it, up to the cursor, and how many rows above the
    // cursor's it begins.
    function cursorLine() {
        const buffer = terminal.buffer.active;
        const cursorRow = buffer.baseY + buffer.cursorY;
        let start = cursorRow;
        while (start > 0 && buffer.getLine(start)?.isWrapped) {
            --start;
        }
        let line = '';
        for (let row = start; row < cursorRow; ++row) {
            line += buffer.getLine(row).translateToString(false);
        }
        line += buffer.getLine(cursorRow).translateToString(false, 0, buffer.cursorX);
        return { line, up: cursorRow - start };
    }
    function resizeKeepingTheLine(columns, rows, then) {
        resized = resized.then(
            () =>
                new Promise((done) => {
                    held = [];
                    terminal.write('', () => {
                        const { line, up } = cursorLine();
                        terminal.resize(columns, rows);
                        terminal.write(`${up > 0 ? `\x1b[${up}A` : ''}\r\x1b[J${line}`);
                        const waiting = held;
                        held = null;
                        waiting.forEach((data) => terminal.write(data));
                        terminal.write('', () => {
                            done();
                            then?.();
                        });
                    });
                }),
        );
    }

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
        discipline.wrote(bytes);
        write(new Uint8Array(shown));
    }
    function say(text) {
        write(text);
        atLineStart = text.endsWith('\n');
    }

    // What is ready for namesort's reads: whole lines as bytes, and `null` for an end of input.
    const ready = [];
    let wake = null; // resumes the wait of an unwound read
    let signalled = null; // a signal from the keyboard that the run has yet to meet
    let run = null; // the run in progress, if any

    const discipline = new NamesortLine.LineDiscipline({
        echo: say,
        deliver(item) {
            ready.push(item);
            wake?.();
        },
        // The input not yet read goes with a signal, as a terminal flushes it. Ctrl-Z stops
        // nothing: there is no shell here to give the run back to, as for a program whose
        // process group is orphaned.
        signal(name) {
            ready.length = 0;
            if (name !== 'suspend') {
                signalled = name;
                wake?.();
            }
        },
    });

    // What the keyboard types, or an on-screen key.
    function typed(data) {
        if (!run) {
            if (data.includes('\r')) {
                startRun();
            }
            return;
        }
        // Whole characters, not UTF-16 halves: Backspace takes back what a person typed. A
        // half on its own is no text: WebKit hands the terminal the second half of a letter
        // beyond the BMP again, after the whole letter.
        for (const character of data) {
            if (!/^\p{Surrogate}$/u.test(character)) {
                discipline.key(character);
            }
        }
    }
    terminal.onData(typed);
    // The keys that a page's text takes as every page does, rather than as a terminal would:
    // false leaves the key to the browser.
    terminal.attachCustomKeyEventHandler((event) => {
        // Tab and Shift-Tab move the focus, so that a person at the keyboard alone reaches the
        // screen-reader switch and is never held in the terminal.
        if (event.key === 'Tab' || event.code === 'Tab') {
            return false;
        }
        const only = (...modifiers) =>
            ['ctrlKey', 'altKey', 'shiftKey', 'metaKey'].every(
                (modifier) => event[modifier] === modifiers.includes(modifier),
            );
        // Ctrl+V and Ctrl+Shift+V paste, and Shift+Insert; Ctrl+Insert copies, and Ctrl+C does
        // while text is selected (without a selection it interrupts, as in a terminal window).
        const paste =
            (event.code === 'KeyV' && (only('ctrlKey') || only('ctrlKey', 'shiftKey'))) ||
            (event.key === 'Insert' && only('shiftKey'));
        const copy =
            (event.key === 'Insert' && only('ctrlKey')) ||
            (event.code === 'KeyC' && only('ctrlKey', 'shiftKey')) ||
            (event.code === 'KeyC' && only('ctrlKey') && terminal.hasSelection());
        if (paste || copy) {
            return false;
        }
        // Ctrl+Backspace and Alt+Backspace erase a word, as in a browser's own text fields,
        // which keep Ctrl-W for themselves where they can (it closes the tab).
        if (event.key === 'Backspace' && (only('ctrlKey') || only('altKey'))) {
            if (event.type === 'keydown') {
                event.preventDefault();
                typed('\x17');
            }
            return false;
        }
        return true;
    });
    // A run in progress is not lost to a key that closes the tab (Ctrl-W, out of a terminal's
    // habit): the browser asks first.
    window.addEventListener('beforeunload', (event) => {
        if (run) {
            event.preventDefault();
            event.returnValue = '';
        }
    });

    // The keys that a touch screen lacks, each sending what the key sends. A tap leaves the
    // focus in the terminal, so that a phone's keyboard stays open.
    for (const button of document.querySelectorAll('#keys button')) {
        button.addEventListener('pointerdown', (event) => event.preventDefault());
        button.addEventListener('click', () => {
            typed(button.dataset.sends === 'eof' ? '\x04' : '\x03');
            terminal.focus();
        });
    }

    // The module, compiled once as the page loads (load.js); each run is a fresh instance.
    const compiled = window.namesortModule;
    // Settled once the first run waits for its first line, or has ended.
    let waiting;
    const firstWait = new Promise((resolve) => (waiting = resolve));

    // How a run ended, in words, with the status beside it.
    function ended(status) {
        if (status === signalStatus.interrupt) {
            return `interrupted by Ctrl-C (status ${status})`;
        }
        if (status === signalStatus.quit) {
            return `ended by Ctrl-\\ (status ${status})`;
        }
        return `namesort finished (status ${status})`;
    }

    // Each run starts from nothing: what was typed ahead of the end of the last one is not
    // this one's.
    function startRun() {
        discipline.reset();
        ready.length = 0;
        signalled = null;
        // Two short lines, which fit a phone's terminal.
        const finish = (how, text, again) => {
            run = null;
            status.state = 'ended';
            status.ended = how;
            say(`${atLineStart ? '' : '\r\n'}[${text}]\r\n[Press Enter to ${again}]\r\n`);
            waiting();
        };
        run = runOnce().then(
            (code) => finish(code, ended(code), 'run it again'),
            (error) => {
                console.error(error);
                finish('failed', `namesort could not run: ${error}`, 'try again');
            },
        );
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

        const imports = { wasi_snapshot_preview1: wasi };
        const instance = new WebAssembly.Instance(await compiled, imports);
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
            if (!signalled) {
                status.state = 'reading';
                waiting();
                await new Promise((resolve) => {
                    wake = resolve;
                });
                wake = null;
            }
            if (signalled) {
                return signalStatus[signalled];
            }
            status.state = 'running';
            exports.asyncify_start_rewind(unwound);
        }
    }

    // The run's state: 'running', 'reading' (waiting for a line) or 'ended', and how it ended
    // (its status, 130 for Ctrl-C and 131 for Ctrl-\ as a shell reports them, or 'failed').
    const status = { state: 'running', ended: null };
    async function drawn() {
        // A change of size may bring another, once it is done.
        let waited;
        do {
            waited = resized;
            await waited;
        } while (waited !== resized);
        await new Promise((resolve) => terminal.write('', resolve));
    }
    // The first run writes its first prompt before the terminal is open: the prompt is then
    // on the terminal's first screen, rather than on a frame after it.
    startRun();
    await firstWait;
    await nextTask();
    terminal.open(box);
    // What a screen reader says of the terminal: the label of what has the focus, its textbox.
    terminal.textarea?.setAttribute('aria-label', 'namesort, at a terminal');
    // The terminal's screen-reader mode is a switch: while it is on, the terminal takes no text
    // that arrives without a key press (an on-screen keyboard's, or dictation).
    const screenReader = document.getElementById('screen-reader');
    screenReader.addEventListener('change', () => {
        terminal.options.screenReaderMode = screenReader.checked;
    });
    // An input method can commit text with no composition begun (WebKitGTK does, for an emoji
    // from its picker or a key beyond the keyboard's: 2.50 as the end of a composition, 2.54 as
    // text typed after a key that it took, 229), and its editing may turn the space before into
    // a no-break space: the terminal, which finds what was typed by comparing its text field
    // with the one before, would hand on all the field held. The page hands on what was
    // committed, and gives the field back as it was, so that the terminal finds nothing more; a
    // composition that began is the terminal's.
    let composing = false;
    let fieldBefore = null; // as a key that an input method took (229) came down
    const textField = terminal.textarea;
    const listen = (type, handler) => box.addEventListener(type, handler, true);
    listen('compositionstart', () => (composing = true));
    listen('keydown', (event) => {
        fieldBefore = event.keyCode === 229 && !composing ? textField.value : null;
    });
    listen('input', (event) => {
        const committed =
            event.inputType === 'insertFromComposition' ||
            (event.inputType === 'insertText' && fieldBefore !== null);
        if (!composing && committed) {
            event.stopImmediatePropagation();
            typed(event.data ?? '');
            if (fieldBefore !== null) {
                textField.value = fieldBefore;
            }
        }
        fieldBefore = null;
    });
    listen('compositionend', (event) => {
        if (!composing) {
            event.stopImmediatePropagation();
        }
        composing = false;
    });
    await nextTask();
    terminal.focus();
    function fitTerminal(again = true) {
        // A change of font measures and draws the terminal again: only where it must.
        const fits = () => (fit.proposeDimensions()?.cols ?? 0) >= widestLine;
        // The one that fits, as a canvas measures it; the terminal has the last word.
        const largest = largestFontFor(rowWidth());
        if (terminal.options.fontSize !== largest) {
            terminal.options.fontSize = largest;
        }
        while (!fits() && terminal.options.fontSize > smallestFont) {
            terminal.options.fontSize -= 1;
        }
        const proposed = fit.proposeDimensions();
        if (!proposed || proposed.cols <= 0) {
            return;
        }
        const { rows, room } = rowsFor(
            box.offsetHeight / terminal.rows,
            main.offsetHeight - box.offsetHeight,
        );
        const inSight = () => {
            if (room < fewestRows) {
                keys.scrollIntoView({ block: 'end' });
            }
        };
        // Fewer rows can take the page's scrollbar away, and leave room for more columns: the
        // terminal takes them, once.
        const fitAgain = () => {
            if (again && fit.proposeDimensions()?.cols !== terminal.cols) {
                fitTerminal(false);
            } else {
                inSight();
            }
        };
        if (proposed.cols !== terminal.cols || rows !== terminal.rows) {
            // Until something written is on the screen, there is no line to keep: the first
            // prompt need not wait for the terminal to take it off the screen.
            if (blank) {
                terminal.resize(proposed.cols, rows);
                fitAgain();
            } else {
                resizeKeepingTheLine(proposed.cols, rows, fitAgain);
            }
        } else {
            inSight();
        }
    }
    fitTerminal();
    main.classList.add('started');
    window.addEventListener('resize', () => fitTerminal());
    // The visual viewport also changes as the page's scrollbar comes and goes, which the
    // terminal's fit itself can make happen: only its height, which a keyboard changes, counts.
    let visibleBefore = visibleHeight();
    window.visualViewport?.addEventListener('resize', () => {
        if (visibleHeight() !== visibleBefore) {
            visibleBefore = visibleHeight();
            fitTerminal();
        }
    });
    // For whoever drives the page (its tests, a person at the console), once it is all set up:
    // the terminal, the run's status, and drawn(), which resolves once everything written so
    // far, and every change of the terminal's size, is on the screen; and resize(columns,
    // rows), as the window's size changes it.
    window.namesort = {
        terminal,
        status,
        drawn,
        resize: (columns, rows) => resizeKeepingTheLine(columns, rows),
    };
})();
