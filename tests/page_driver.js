// Drives the page in headless Chromium for the harness's page sessions: a person at the page's
// terminal, one command a line on standard input, one answer a line on standard output.
//   node page_driver.js PAGE.html CHROMIUM NODE_MODULES
//   node page_driver.js --check CHROMIUM NODE_MODULES
//                                    says in one line what it lacks to run (its npm packages,
//                                    the browser) and fails, or ends at once
// NODE_MODULES is where the page's npm packages (web/package-lock.json) are installed.
// Commands (bytes as hex):
//   keys HEX     types the keys, each as a person presses it (a tab, which would move the
//                focus, is pasted, as a person gets one into the terminal); answers "ok" once
//                the page has drawn what they echo
//   paste HEX    pastes the text; "ok" likewise
//   look         "state STATE STATUS REQUESTS", then "rows N" and N rows in hex: the run's state
//                (running, reading or ended), its status once ended (a number, failed, or -),
//                how many requests the page made or tried to make (what its policy refused
//                counts), and the screen from its top row to the last that holds anything or
//                the cursor, blanks at the end of a row dropped except before the cursor
//   inline       "inline RAN": whether a script put into the page without its hash runs (1 or 0)
//   keyboard     "keyboard FOCUSED SWITCH READER BACK": by keyboard alone, whether the terminal
//                had the focus as the page opened, Shift-Tab then reached the screen-reader
//                switch, Space turned the terminal's screen-reader mode on, and Tab went back
//                to the terminal (1 or 0 each)
//   width PX     makes the window PX wide; answers "width SCROLL", the page's scrolling width
// It writes "ready" once the page has opened; the end of standard input closes the browser.
'use strict';

const fs = require('node:fs');
const { createRequire } = require('node:module');
const path = require('node:path');
const readline = require('node:readline');

const [pagePath, chromium, modules] = process.argv.slice(2);
const webRequire = createRequire(path.join(path.resolve(modules ?? '.'), 'package.json'));

const rows = 24;
const columns = 80;

// Keys as a terminal sends them, and the key a person presses for each.
const namedKeys = new Map([
    ['\r', 'Enter'],
    ['\x7f', 'Backspace'],
    ['\x03', 'Control+KeyC'],
    ['\x04', 'Control+KeyD'],
    ['\x15', 'Control+KeyU'],
    ['\x17', 'Control+KeyW'],
    ['\x1a', 'Control+KeyZ'],
    ['\x1c', 'Control+Backslash'],
    ['\x1b[A', 'ArrowUp'],
    ['\x1b[B', 'ArrowDown'],
    ['\x1b[C', 'ArrowRight'],
    ['\x1b[D', 'ArrowLeft'],
]);

function keysOf(text) {
    const keys = [];
    for (let at = 0; at < text.length;) {
        const sequence = [...namedKeys.keys()].find((k) => k.length > 1 && text.startsWith(k, at));
        const key = sequence ?? String.fromCodePoint(text.codePointAt(at));
        keys.push(key);
        at += key.length;
    }
    return keys;
}

const fromHex = (hex) => Buffer.from(hex, 'hex').toString('utf8');
const toHex = (text) => Buffer.from(text, 'utf8').toString('hex');

// Everything written to the terminal so far is drawn into its buffer.
const drawn = (page) =>
    page.evaluate(() => new Promise((resolve) => window.namesort.terminal.write('', resolve)));

// Empty, or what this machine lacks to drive the page.
function lacking(browser) {
    try {
        webRequire.resolve('playwright-core');
    } catch {
        return `the npm package playwright-core is not in ${modules} (the wasi build installs it)`;
    }
    try {
        fs.accessSync(browser, fs.constants.X_OK);
    } catch {
        return `there is no browser ${browser} to run`;
    }
    return '';
}

async function main() {
    const { chromium: browserType } = webRequire('playwright-core');
    const browser = await browserType.launch({
        executablePath: chromium,
        args: [
            '--disable-gpu',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-quic',
        ],
    });
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    // What the page's policy refused: an attempt at a request, or a script, of its own.
    await page.addInitScript(() => {
        window.namesortRefused = 0;
        document.addEventListener('securitypolicyviolation', () => {
            window.namesortRefused += 1;
        });
    });
    // Every request but the one that opens the page itself.
    const url = `file://${path.resolve(pagePath)}`;
    const requests = [];
    page.on('request', (request) => {
        if (request.url() !== url) {
            requests.push(request.url());
            process.stderr.write(`the page requested ${request.url()}\n`);
        }
    });
    page.on('pageerror', (error) => process.stderr.write(`the page failed: ${error.message}\n`));
    await page.goto(url);
    await page.waitForFunction(() => window.namesort !== undefined);
    const inTerminal = () =>
        page.evaluate(
            () => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false,
        );
    const focused = await inTerminal();
    // The screen that the rows of the tests are drawn for.
    await page.evaluate(([r, c]) => window.namesort.terminal.resize(c, r), [rows, columns]);

    const paste = (text) =>
        page.evaluate((pasted) => {
            const data = new DataTransfer();
            data.setData('text/plain', pasted);
            const target = document.querySelector('.xterm-helper-textarea');
            target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data }));
        }, text);

    const commands = {
        async keys(hex) {
            for (const key of keysOf(fromHex(hex))) {
                if (key === '\t') {
                    await paste(key);
                } else if (namedKeys.has(key)) {
                    await page.keyboard.press(namedKeys.get(key));
                } else if (key < '\x80') {
                    await page.keyboard.press(key);
                } else {
                    // What a keyboard without the key, or a compose key, hands the page.
                    await page.keyboard.insertText(key);
                }
            }
            await drawn(page);
            return 'ok';
        },
        async paste(hex) {
            await paste(fromHex(hex));
            await drawn(page);
            return 'ok';
        },
        async inline() {
            // A script put into the document runs at once, if the policy lets it.
            const ran = await page.evaluate(() => {
                const script = document.createElement('script');
                script.textContent = 'window.namesortInlineRan = true;';
                document.body.append(script);
                return window.namesortInlineRan === true;
            });
            return `inline ${Number(ran)}`;
        },
        async look() {
            await drawn(page);
            const seen = await page.evaluate(() => {
                const { terminal, status } = window.namesort;
                const buffer = terminal.buffer.active;
                const cursorRow = buffer.baseY + buffer.cursorY;
                const screen = [];
                for (let i = 0; i < buffer.length; ++i) {
                    const whole = buffer.getLine(i).translateToString(false);
                    let text = whole.replace(/ +$/, '');
                    if (i === cursorRow && text.length < buffer.cursorX) {
                        text = whole.slice(0, buffer.cursorX);
                    }
                    screen.push(text);
                }
                let last = cursorRow + 1;
                for (let i = last; i < screen.length; ++i) {
                    if (screen[i] !== '') {
                        last = i + 1;
                    }
                }
                return {
                    screen: screen.slice(0, last),
                    state: status.state,
                    ended: status.ended,
                    refused: window.namesortRefused,
                };
            });
            return [
                `state ${seen.state} ${seen.ended ?? '-'} ${requests.length + seen.refused}`,
                `rows ${seen.screen.length}`,
                ...seen.screen.map(toHex),
            ].join('\n');
        },
        async keyboard() {
            await page.keyboard.press('Shift+Tab');
            const onSwitch = await page.evaluate(
                () => document.activeElement?.id === 'screen-reader',
            );
            await page.keyboard.press('Space');
            const reader = await page.evaluate(
                () => document.querySelector('.xterm-accessibility') !== null,
            );
            await page.keyboard.press('Tab');
            const back = await inTerminal();
            return `keyboard ${[focused, onSwitch, reader, back].map(Number).join(' ')}`;
        },
        async width(pixels) {
            await page.setViewportSize({ width: Number(pixels), height: 667 });
            await page.waitForFunction((w) => window.innerWidth === w, Number(pixels));
            return `width ${await page.evaluate(() => document.documentElement.scrollWidth)}`;
        },
    };

    process.stdout.write('ready\n');
    const input = readline.createInterface({ input: process.stdin });
    for await (const line of input) {
        const [command, argument = ''] = line.split(' ');
        process.stdout.write(`${await commands[command](argument)}\n`);
    }
    await browser.close();
}

if (pagePath === '--check') {
    const missing = lacking(chromium);
    if (missing !== '') {
        process.stdout.write(`${missing}\n`);
        process.exitCode = 1;
    }
} else {
    main().catch((error) => {
        process.stderr.write(`${error.stack}\n`);
        process.exit(1);
    });
}
