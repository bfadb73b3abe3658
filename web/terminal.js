// namesort in a page: its WebAssembly module, inlined in the page, runs at a terminal drawn
// by xterm.js. The page plays the part that a Linux terminal driver plays in canonical mode
// (line.js): it echoes what is typed, edits the line, and hands namesort one whole line per
// read, only once Enter (or Ctrl-D) ends it; each read waits for its line (run.js). This ties
// the page's parts together: the run, the keys (keys.js), the terminal's writes and changes of
// size (screen.js), its fit to the room there is (fit.js, which sizing.js measures for) and
// what a screen reader hears (speech.js). A page that cannot run namesort
// (a module that does not compile, a browser that refuses WebAssembly, a trap) says why in the
// terminal.
/* global Terminal, FitAddon, NamesortLine, NamesortRun, NamesortKeys, NamesortScreen, NamesortFit,
   NamesortSizing, NamesortSpeech */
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
    const fontFamily = 'ui-monospace, Menlo, Consolas, "DejaVu Sans Mono", monospace';
    const main = document.querySelector('main');
    const box = document.getElementById('terminal');
    const sizing = new NamesortSizing.Sizing({
        box,
        keys: document.getElementById('keys'),
        main,
        fontFamily,
    });
    const terminal = new Terminal({
        ...sizing.first(),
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

    const screen = new NamesortScreen.Screen(terminal);
    // What a screen reader hears, with the terminal's screen-reader mode on or off: each line
    // namesort writes, in a log (its last lines only: a long session is not a long page), and
    // what is left of a line once a key has erased part of it.
    const heard = document.getElementById('heard');
    const transcript = new NamesortSpeech.Transcript((line) => {
        const entry = document.createElement('p');
        entry.textContent = line;
        heard.append(entry);
        while (heard.childElementCount > 100) {
            heard.firstElementChild.remove();
        }
    });
    const lineLeft = document.getElementById('line-left');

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
        transcript.wrote(bytes);
        screen.write(new Uint8Array(shown));
    }
    function say(text) {
        screen.write(text);
        atLineStart = text.endsWith('\n');
    }

    const input = new NamesortRun.Input();
    let run = null; // the run in progress, if any
    // The echo of what is typed at once (a paste, say), written at once.
    let echoed = [];
    const discipline = new NamesortLine.LineDiscipline({
        // A character rubbed out by erasing to the row's end rather than by writing a blank
        // over it, which the terminal's screen-reader mode would read out as a blank.
        echo: (text) => echoed.push(text.replaceAll('\b \b', '\b\x1b[K')),
        deliver: (item) => input.deliver(item),
        signal: (name) => input.signal(name),
        unread: () => input.unread(),
    });

    // What the keyboard types, or an on-screen key.
    function typed(data) {
        if (!run) {
            if (data.includes('\r')) {
                startRun();
            }
            return;
        }
        for (const character of NamesortKeys.wholeCharacters(data)) {
            const before = discipline.line.length;
            discipline.key(character);
            if (['\x15', '\x17'].includes(character) && discipline.line.length < before) {
                lineLeft.textContent = NamesortSpeech.lineLeft(discipline.line);
            }
        }
        if (echoed.length > 0) {
            say(echoed.join(''));
            echoed = [];
        }
    }
    terminal.onData(typed);
    // The keys that a page's text takes as every page does, rather than as a terminal would:
    // false leaves the key to the browser.
    terminal.attachCustomKeyEventHandler((event) => {
        const does = NamesortKeys.shortcut(event, terminal.hasSelection());
        if (does === 'erase word' && event.type === 'keydown') {
            event.preventDefault();
            typed('\x17');
        }
        return does === 'terminal';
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
        if (status === NamesortRun.signalStatus.interrupt) {
            return `interrupted by Ctrl-C (status ${status})`;
        }
        if (status === NamesortRun.signalStatus.quit) {
            return `ended by Ctrl-\\ (status ${status})`;
        }
        return `namesort finished (status ${status})`;
    }

    // Each run starts from nothing: what was typed ahead of the end of the last one is not
    // this one's.
    function startRun() {
        discipline.reset();
        input.reset();
        // Two short lines, which fit a phone's terminal.
        const finish = (how, text, again) => {
            run = null;
            status.state = 'ended';
            status.ended = how;
            screen.reset();
            const lines = `[${text}]\r\n[Press Enter to ${again}]\r\n`;
            say(`${atLineStart ? '' : '\r\n'}${lines}`);
            transcript.flush();
            transcript.text(lines);
            waiting();
        };
        status.ended = null;
        const stateChanged = (state) => {
            status.state = state;
            if (state === 'reading') {
                transcript.flush();
                waiting();
            }
        };
        run = NamesortRun.run(compiled, { input, write: show, stateChanged }).then(
            (code) => finish(code, ended(code), 'run it again'),
            (error) => {
                console.error(error);
                finish('failed', `namesort could not run: ${error}`, 'try again');
            },
        );
    }

    // The run's state: 'running', 'reading' (waiting for a line) or 'ended', and how it ended
    // (its status, 130 for Ctrl-C and 131 for Ctrl-\ as a shell reports them, or 'failed').
    const status = { state: 'running', ended: null };
    // The first run writes its first prompt before the terminal is open: the prompt is then
    // on the terminal's first screen, rather than on a frame after it.
    startRun();
    await firstWait;
    await nextTask();
    terminal.open(box);
    // The terminal's scrolling box takes no keys, so Tab does not stop there (an engine lets
    // Tab reach a box that scrolls).
    box.querySelector('.xterm-viewport')?.setAttribute('tabindex', '-1');
    // What a screen reader says of the terminal: the label of what has the focus, its textbox.
    terminal.textarea?.setAttribute('aria-label', 'namesort, at a terminal');
    // The terminal's screen-reader mode is a switch: while it is on, the terminal speaks what
    // is written itself (the page's log is then silent), and takes no text that arrives
    // without a key press (an on-screen keyboard's, or dictation).
    const screenReader = document.getElementById('screen-reader');
    const followSwitch = () => {
        terminal.options.screenReaderMode = screenReader.checked;
        heard.setAttribute('aria-live', screenReader.checked ? 'off' : 'polite');
    };
    followSwitch();
    screenReader.addEventListener('change', followSwitch);
    // What an input method commits without a composition is typed by the page (keys.js).
    const method = new NamesortKeys.InputMethod(terminal.textarea, typed);
    const listen = (type, handler) =>
        box.addEventListener(
            type,
            (event) => {
                if (handler(event)) {
                    event.stopImmediatePropagation();
                }
            },
            true,
        );
    listen('compositionstart', () => method.compositionStart());
    listen('keydown', (event) => method.keyDown(event));
    listen('input', (event) => method.input(event));
    listen('compositionend', () => method.compositionEnd());
    await nextTask();
    terminal.focus();
    const fitTerminal = () => sizing.fit(terminal, fit, screen);
    fitTerminal();
    main.classList.add('started');
    NamesortFit.watchRoom(window, () => fitTerminal());
    // For whoever drives the page (its tests, a person at the console), once it is all set up:
    // the terminal, the run's status, and drawn(), which resolves once everything written so
    // far, and every change of the terminal's size, is on the screen; and resize(columns,
    // rows), as the window's size changes it.
    window.namesort = {
        terminal,
        status,
        drawn: () => screen.drawn(),
        resize: (columns, rows) => screen.resize(columns, rows),
    };
})();
