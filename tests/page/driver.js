// Drives the page in a browser engine (tests/page/browsers.js) for the harness's page sessions: a
// person at the page's terminal, one command a line on standard input, one answer a line on
// standard output.
//   node driver.js PAGE.html ENGINE NODE_MODULES DEVICE [PROFILES]
//   node driver.js --check ENGINE NODE_MODULES [DEVICE]
//                                    says in one line what it lacks to run (its npm packages,
//                                    the browser, the device) and fails, or ends at once
//   node driver.js --prepare|--tidy ENGINE NODE_MODULES PROFILES
//                                    makes (or removes) the profile in PROFILES that the
//                                    engine's sessions start from, where it has one, and
//                                    starts (or ends) the browsers that they share, where the
//                                    engine has them (tests/page/browsers.js); they stay up until
//                                    --tidy (the harness's keeper runs both, and --tidy once the
//                                    run of the tests has gone)
//   node driver.js --keep ENGINE NODE_MODULES PROFILES
//                                    what --prepare starts: the keeper of those browsers
// ENGINE is chromium, firefox or webkit; DEVICE is desktop (the default), phone or screen (a
// desktop browser on an X screen of its own, whose keys are X events). NODE_MODULES
// is where the page's npm packages (web/package-lock.json) are installed.
// The commands, one a line with their arguments (text as its UTF-8 bytes in hex), and what each
// answers, are the methods of Session below.
// It writes "ready" once the page has opened; the end of standard input closes the browser.
'use strict';

const path = require('node:path');
const readline = require('node:readline');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const { openPage, prepare, KeptBrowsers, lacking, within } = require('./browsers.js');

const [pagePath, engine, modules, device = 'desktop', profiles] = process.argv.slice(2);

const rows = 24;
const columns = 80;

// Keys as a terminal sends them, and the key a person presses for each. The harness hands over
// the keys already told apart, one hex argument each.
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

const fromHex = (hex) => Buffer.from(hex, 'hex').toString('utf8');
const toHex = (text) => Buffer.from(text, 'utf8').toString('hex');

// Runs before the page's own scripts, where the engine can: counts what the page's policy
// refused, an attempt at a request or a script of its own; and, where the engine measures
// them, adds up the page's layout shifts (null where it does not).
function countRefusals() {
    window.namesortRefused = 0;
    document.addEventListener('securitypolicyviolation', () => {
        window.namesortRefused += 1;
    });
    window.namesortShifted = null;
    if (PerformanceObserver.supportedEntryTypes?.includes('layout-shift')) {
        window.namesortShifted = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) {
                window.namesortShifted += entry.value;
            }
        }).observe({ type: 'layout-shift', buffered: true });
    }
}

// Everything written to the terminal so far is drawn into its buffer, at its size.
const drawn = (page) => page.evaluate(() => window.namesort.drawn());

const inTerminal = (page) =>
    page.evaluate(
        () => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false,
    );

// A phone's keyboard, as Android's send text: a key press that names no key (229) ahead of
// each change, the word composed as it grows, and committed whole.
async function compose(page, word, corrected = word) {
    const changed = () =>
        page.devTools('Input.dispatchKeyEvent', {
            type: 'rawKeyDown',
            key: 'Unidentified',
            windowsVirtualKeyCode: 229,
        });
    const letters = [...word];
    for (let i = 1; i <= letters.length; ++i) {
        const text = letters.slice(0, i).join('');
        await changed();
        await page.devTools('Input.imeSetComposition', {
            text,
            selectionStart: text.length,
            selectionEnd: text.length,
        });
    }
    await changed();
    await page.devTools('Input.insertText', { text: corrected });
    // A person's next word comes after this one is in the terminal, whose keyboard handler
    // takes a committed word only once the browser has finished the composition.
    await page.waitFor((committed) => {
        const buffer = window.namesort.terminal.buffer.active;
        const line = buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(false);
        return line.slice(0, buffer.cursorX).endsWith(committed);
    }, corrected);
}

async function main() {
    const page = await openPage(engine, modules, { device, profiles });
    // The browser runs in a process group of its own: it goes when this driver does, also
    // when a command fails.
    try {
        await session(page);
    } finally {
        await page.close();
    }
}

// Firefox takes the text from dataType and data, the others from clipboardData.
const paste = (page, text) =>
    page.evaluate((pasted) => {
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        const target = document.querySelector('.xterm-helper-textarea');
        target.dispatchEvent(
            new ClipboardEvent('paste', {
                clipboardData: data,
                dataType: 'text/plain',
                data: pasted,
            }),
        );
    }, text);

const screenReaderOn = (page) =>
    page.evaluate(() => document.querySelector('.xterm-accessibility') !== null);

// A person at the page: each method is a command of the same name.
class Session {
    constructor(page, focused) {
        this.page = page;
        // Whether the terminal had the focus as the page opened.
        this.focused = focused;
    }

    // keys HEX...: presses each key as a person presses it (a tab, which would move the focus,
    // is pasted, as a person gets one into the terminal); "ok" once the page has drawn what
    // they echo.
    async keys(...hexes) {
        for (const key of hexes.map(fromHex)) {
            if (key === '\t') {
                await paste(this.page, key);
            } else if (namedKeys.has(key)) {
                await this.page.press(namedKeys.get(key));
            } else if (key < '\x80') {
                await this.page.press(key);
            } else {
                // What a keyboard without the key, or a compose key, hands the page.
                await this.page.insertText(key);
            }
        }
        await drawn(this.page);
        return 'ok';
    }

    // chord NAME: presses the keys named so together, as puppeteer names them
    // ("Control+Backspace"): a key that no terminal byte names; "ok" likewise.
    async chord(name) {
        await this.page.press(name);
        await drawn(this.page);
        return 'ok';
    }

    // xkeys KEY...: on a screen, presses each key as an X event, as a person at the screen
    // does (xdotool's names: ctrl+w, shift+Insert, Return), so that the browser's own
    // shortcuts take it first; "ok" once the page has drawn what they echo.
    async xkeys(...keys) {
        await this.page.xKeys(...keys);
        await drawn(this.page);
        return 'ok';
    }

    // clip HEX: on a screen, puts the text on its clipboard; "ok".
    async clip(hex) {
        this.clipped = fromHex(hex);
        await this.page.setClipboard(this.clipped);
        return 'ok';
    }

    // copied: on a screen, "copied HEX", the text on its clipboard once something other than
    // `clip` has put it there (within 10 seconds; after that, what it holds).
    async copied() {
        const text = await within(
            10000,
            () => this.page.clipboard().catch(() => ''),
            (held) => held !== this.clipped,
        );
        return `copied ${toHex(text)}`;
    }

    // select ROW COLUMN LENGTH: selects that much of the screen's row, as a mouse drag would;
    // "ok".
    async select(row, column, length) {
        await this.page.evaluate(
            ([r, c, n]) => window.namesort.terminal.select(c, r, n),
            [Number(row), Number(column), Number(length)],
        );
        return 'ok';
    }

    // dialog: "dialog TYPE", the type of the first dialog that the page opened (each was
    // dismissed), once it has opened one (within 10 seconds; after that, "dialog none") and
    // the terminal has the focus again (within 10 seconds; after that, it says so).
    async dialog() {
        const dialogs = await within(
            10000,
            () => this.page.dialogs,
            (d) => d.length > 0,
        );
        // Dismissed, it gives the focus back to the terminal, where the person types on; a key
        // pressed before then goes to the dialog, or nowhere.
        const back = await within(
            10000,
            () =>
                this.page.evaluate(
                    () =>
                        document.hasFocus() &&
                        document.activeElement === window.namesort.terminal.textarea,
                ),
            (focused) => focused,
        );
        return `dialog ${dialogs[0] ?? 'none'}${back ? '' : ', and the terminal has lost the focus'}`;
    }

    // closing: "asks" where the page would have the browser ask before its tab closes (as it
    // does when a person closes it), "closes" where it would let it close.
    async closing() {
        const asks = await this.page.evaluate(() => {
            const closing = new Event('beforeunload', { cancelable: true });
            window.dispatchEvent(closing);
            return closing.defaultPrevented;
        });
        return asks ? 'asks' : 'closes';
    }

    // paste HEX: pastes the text; "ok" likewise.
    async paste(hex) {
        await paste(this.page, fromHex(hex));
        await drawn(this.page);
        return 'ok';
    }

    // compose HEX: types the text as a phone's on-screen keyboard sends it: each word composed
    // a letter at a time and committed, a space on its own; "ok" likewise.
    async compose(hex) {
        for (const part of fromHex(hex).split(/( )/)) {
            if (part !== '') {
                await compose(this.page, part);
            }
        }
        await drawn(this.page);
        return 'ok';
    }

    // correct HEX HEX: composes the first word, which the keyboard then corrects to the second
    // before it commits it; "ok" likewise.
    async correct(typed, corrected) {
        await compose(this.page, fromHex(typed), fromHex(corrected));
        await drawn(this.page);
        return 'ok';
    }

    // insert HEX: the text arrives with no key pressed (as dictation sends it); "ok" likewise,
    // or "cannot WHY" where the engine cannot send it so.
    async insert(hex) {
        if (!this.page.insertWithoutKeys) {
            return `cannot ${this.page.noTextWithoutKeys}`;
        }
        await this.page.insertWithoutKeys(fromHex(hex));
        await drawn(this.page);
        return 'ok';
    }

    // reader: turns the terminal's screen-reader mode on with a tap or a click on its switch,
    // then taps or clicks the terminal; "reader 1" once it is on, or 0.
    async reader() {
        await this.page.tap('#screen-reader');
        await this.page.tap('#terminal');
        return `reader ${Number(await screenReaderOn(this.page))}`;
    }

    // reload: reloads the page, as a person does once a run has ended (a run in progress has
    // the browser ask first); "reload SWITCH MODE", whether the screen-reader switch is on
    // and whether the terminal's mode is (1 or 0 each), once the page is set up again.
    async reload() {
        // Once the call is answered: the page that it was made in goes.
        await this.page.evaluate(() => {
            window.beforeTheReload = true;
            setTimeout(() => location.reload());
        });
        await this.page.waitFor(
            () => window.beforeTheReload === undefined && window.namesort !== undefined,
        );
        await standardScreen(this.page);
        const on = await this.page.evaluate(() => document.getElementById('screen-reader').checked);
        return `reload ${Number(on)} ${Number(await screenReaderOn(this.page))}`;
    }

    // press HEX: taps (on a phone) or clicks the page's button that is labelled so; "ok" once
    // the page has drawn what it sends, with the focus kept in the terminal all along (a phone's
    // keyboard would close and open again otherwise), or "ok, but the terminal lost the focus".
    async press(hex) {
        const label = fromHex(hex);
        const id = await this.page.evaluate(
            (wanted) =>
                [...document.querySelectorAll('button')].find((b) => b.textContent === wanted)
                    ?.id ?? null,
            label,
        );
        if (id === null) {
            throw new Error(`the page has no button labelled ${label}`);
        }
        await this.page.evaluate(() => {
            const { textarea } = window.namesort.terminal;
            window.namesortFocusLost = false;
            textarea.addEventListener(
                'blur',
                () => {
                    window.namesortFocusLost = true;
                },
                { once: true },
            );
        });
        await this.page.tap(`#${id}`);
        await drawn(this.page);
        const lost = await this.page.evaluate(
            () =>
                window.namesortFocusLost ||
                document.activeElement !== window.namesort.terminal.textarea,
        );
        return lost ? 'ok, but the terminal lost the focus' : 'ok';
    }

    // watch: "watch 1" where the page is watched for requests from before its own scripts
    // run, "watch 0" where only from once it has loaded.
    watch() {
        return `watch ${Number(this.page.earlyScripts)}`;
    }

    // audit: "audit HEX", the accessibility violations that axe-core (from the page's npm
    // packages) finds in the page as it is, one a line ("RULE: WHERE..."), none when it is
    // clean.
    async audit() {
        const source = fs.readFileSync(path.join(modules, 'axe-core', 'axe.min.js'), 'utf8');
        // As a function's body: an engine's driver runs a function, which the page's policy
        // lets run, where it would refuse an eval.
        await this.page.evaluate(new Function(source));
        const violations = await this.page.evaluate(() =>
            window.axe
                .run(document, { resultTypes: ['violations'] })
                .then((results) =>
                    results.violations.map(
                        (v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`,
                    ),
                ),
        );
        return `audit ${toHex(violations.join('\n'))}`;
    }

    // schemes: the system asks for the dark scheme, then for the light one, and the page opens
    // again (its terminal beginning a new run) while the light one holds; "schemes dark PAGE
    // TERMINAL, light PAGE TERMINAL, opened so PAGE TERMINAL", the colours of the page's and the
    // terminal's backgrounds at each step once the page has followed; or, where the engine
    // cannot ask, "cannot WHY".
    async schemes() {
        if (!this.page.prefer) {
            return 'cannot the engine cannot ask for a colour scheme here';
        }
        const backgrounds = async () => {
            await drawn(this.page);
            const [page, terminal] = await this.page.evaluate(() =>
                [document.body, document.querySelector('.xterm-viewport')].map(
                    (element) => getComputedStyle(element).backgroundColor,
                ),
            );
            return `${page} ${terminal}`.replace(/, /g, ',');
        };
        // The page follows at the change's event, which comes at the page's next rendering,
        // to every listener at once: once this one has heard it, so has the page's.
        const heard = () =>
            this.page.evaluate(() => {
                if (!window.schemeChanges) {
                    window.schemeChanges = {
                        heard: 0,
                        query: matchMedia('(prefers-color-scheme: light)'),
                    };
                    window.schemeChanges.query.addEventListener(
                        'change',
                        () => ++window.schemeChanges.heard,
                    );
                }
                return [window.schemeChanges.heard, window.schemeChanges.query.matches];
            });
        const seen = [];
        for (const scheme of ['dark', 'light']) {
            const [before, light] = await heard();
            try {
                await this.page.prefer(scheme);
            } catch (error) {
                return `cannot ${String(error.message).split('\n')[0]}`;
            }
            if (light !== (scheme === 'light')) {
                await this.page.waitFor((count) => window.schemeChanges.heard > count, before);
            }
            seen.push(`${scheme} ${await backgrounds()}`);
        }
        await this.page.goto(pageUrl);
        await this.page.waitFor(() => window.namesort !== undefined);
        await standardScreen(this.page);
        seen.push(`opened so ${await backgrounds()}`);
        return `schemes ${seen.join(', ')}`;
    }

    // targets: "targets PX NAME", the height of the smallest control that a finger taps (a
    // button, the switch's label, the licences' summary), in CSS pixels, and which it is.
    async targets() {
        const smallest = await this.page.evaluate(
            () =>
                [...document.querySelectorAll('button, label, summary')]
                    .map((control) => ({
                        height: Math.floor(control.getBoundingClientRect().height),
                        name: control.id || control.localName,
                    }))
                    .sort((a, b) => a.height - b.height)[0],
        );
        return `targets ${smallest.height} ${smallest.name}`;
    }

    // licences: opens the page's section of licences, as a tap or a click on its summary
    // does; "ok".
    async licences() {
        await this.page.tap('#licences summary');
        return 'ok';
    }

    // cell ROW COLUMN: taps or clicks the terminal's screen at that cell (a link there, say);
    // "cell ASKED OPENED SAME" once the page has handled it: how many questions the page asked
    // (confirm, alert, prompt), how many windows it asked to open, and whether it is still the
    // page that it was (1 or 0).
    async cell(row, column) {
        const before = await this.page.evaluate(() => {
            window.namesortAsked = 0;
            window.namesortOpened = 0;
            for (const question of ['confirm', 'alert', 'prompt']) {
                window[question] = () => {
                    window.namesortAsked += 1;
                    return null;
                };
            }
            window.open = () => {
                window.namesortOpened += 1;
                return null;
            };
            return window.location.href;
        });
        await this.page.tapCell(Number(row), Number(column));
        const after = await this.page.evaluate(() => [
            window.namesortAsked,
            window.namesortOpened,
            window.location.href,
        ]);
        return `cell ${after[0]} ${after[1]} ${Number(after[2] === before)}`;
    }

    // tap: taps the terminal, which had not the focus; "focus 1" if it then has it, or 0.
    async tap() {
        await this.page.evaluate(() => document.activeElement?.blur());
        await this.page.tap('#terminal');
        return `focus ${Number(await inTerminal(this.page))}`;
    }

    // inline: "inline RAN", whether a script put into the page without its hash runs (1 or 0).
    async inline() {
        // A script put into the document runs at once, if the policy lets it.
        const ran = await this.page.evaluate(() => {
            const script = document.createElement('script');
            script.textContent = 'window.namesortInlineRan = true;';
            document.body.append(script);
            return window.namesortInlineRan === true;
        });
        return `inline ${Number(ran)}`;
    }

    // look: "state STATE STATUS REQUESTS", then "rows N" and N rows in hex: the run's state
    // (running, reading or ended), its status once ended (a number, failed, or -), how many
    // requests the page made or tried to make (what its policy refused counts), and the screen
    // from its top row to the last that holds anything or the cursor, blanks at the end of a
    // row dropped except before the cursor.
    async look() {
        await drawn(this.page);
        const seen = await this.page.evaluate(() => {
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
            // Every request the page made, and every one its policy refused.
            const requests =
                performance.getEntriesByType('resource').length + window.namesortRefused;
            return {
                screen: screen.slice(0, last),
                state: status.state,
                ended: status.ended,
                requests,
            };
        });
        return [
            `state ${seen.state} ${seen.ended ?? '-'} ${seen.requests}`,
            `rows ${seen.screen.length}`,
            ...seen.screen.map(toHex),
        ].join('\n');
    }

    // keyboard: "keyboard FOCUSED SWITCH READER BACK": by keyboard alone, whether the terminal
    // had the focus as the page opened, Shift-Tab then reached the screen-reader switch, Space
    // turned the terminal's screen-reader mode on, and Tab went back to the terminal (1 or 0
    // each).
    async keyboard() {
        await this.page.press('Shift+Tab');
        const onSwitch = await this.page.evaluate(
            () => document.activeElement?.id === 'screen-reader',
        );
        await this.page.press(' ');
        const reader = await screenReaderOn(this.page);
        await this.page.press('Tab');
        const back = await inTerminal(this.page);
        return `keyboard ${[this.focused, onSwitch, reader, back].map(Number).join(' ')}`;
    }

    // heard: "heard LOG STATUS LIVE" (each in hex): what a screen reader is told: the lines
    // of the page's log, one a line, and its status, from the accessibility tree where the
    // engine's driver gives it (Chromium's), else as the page's roles give them; and what the
    // terminal's own live region holds, where its screen-reader mode is on ("-" for nothing),
    // once it holds the text WAIT (in hex) where one is given: the terminal fills it as it
    // draws, after what is written.
    async heard(wait) {
        if (wait) {
            await this.page.waitFor(
                (text) =>
                    document
                        .querySelector('.xterm-accessibility .live-region')
                        ?.textContent.includes(text),
                fromHex(wait),
            );
        }
        const tree = await this.page.accessibilityTree();
        const texts = (node) =>
            node.children?.length ? node.children.flatMap(texts) : [node.name ?? ''];
        const find = (node, role) =>
            node.role === role
                ? node
                : (node.children ?? []).map((child) => find(child, role)).find(Boolean);
        const seen = await this.page.evaluate(() => ({
            log: [...document.querySelectorAll('[role=log] > *')].map((line) => line.textContent),
            status: document.querySelector('[role=status]')?.textContent ?? '',
            live: document.querySelector('.xterm-accessibility .live-region')?.textContent ?? '',
        }));
        if (tree) {
            const log = find(tree, 'log');
            seen.log = log ? texts(log).filter((text) => text !== '') : [];
            const status = find(tree, 'status');
            seen.status = status ? texts(status).join('') : '';
        }
        return `heard ${[seen.log.join('\n'), seen.status, seen.live].map((text) => toHex(text) || '-').join(' ')}`;
    }

    // settings: "settings TEXT CURSOR GROUND", with the browser's default font size at 32
    // pixels and its colours forced (as a reader's settings ask for them): the size of the
    // page's text, and the background of the terminal's cursor and of the terminal; "cannot
    // WHY" where the engine's driver cannot ask for these (all but Chromium's).
    async settings() {
        try {
            await this.page.devTools('Page.setFontSizes', { fontSizes: { standard: 32 } });
            await this.page.devTools('Emulation.setEmulatedMedia', {
                features: [{ name: 'forced-colors', value: 'active' }],
            });
        } catch (error) {
            const why = String(error.message).trim().split('\n')[0] || error.name;
            return `cannot the engine's driver cannot set a default font size or force colours: ${why}`;
        }
        await this.page.waitFor(() => matchMedia('(forced-colors: active)').matches);
        await drawn(this.page);
        const seen = await this.page.evaluate(() =>
            [
                getComputedStyle(document.body).fontSize,
                getComputedStyle(document.querySelector('.xterm-rows .xterm-cursor'))
                    .backgroundColor,
                getComputedStyle(document.querySelector('.xterm-viewport')).backgroundColor,
            ].map((value) => value.replace(/ /g, '')),
        );
        return `settings ${seen.join(' ')}`;
    }

    // tabs: "tabs BACK FORWARD RING", by Tab alone from the terminal: what Shift-Tab reaches
    // and what Tab then reaches from there; what each Tab reaches from the terminal until the
    // focus leaves the page (comma-separated, "terminal" for the terminal's own text field);
    // and the lowest contrast of the focus ring of all that was reached against the page's
    // background (0 for one without a ring of the page's own), in each colour scheme that the
    // engine can ask for.
    async tabs() {
        const { page } = this;
        const focused = () =>
            page.evaluate(() => {
                const element = document.activeElement;
                if (!element || element === document.body) {
                    return 'page';
                }
                if (element.classList.contains('xterm-helper-textarea')) {
                    return 'terminal';
                }
                return element.id || element.className || element.tagName.toLowerCase();
            });
        // The ring's contrast with the page's background, as WCAG reckons it.
        const ring = () =>
            page.evaluate(() => {
                const element = document.activeElement;
                const style = getComputedStyle(element);
                // An engine's own ring ('auto') is drawn in colours that the page does not
                // choose, and may not see: Chromium's is all but the dark page's own.
                if (
                    ['none', 'auto'].includes(style.outlineStyle) ||
                    !parseFloat(style.outlineWidth)
                ) {
                    return 0;
                }
                const luminance = (colour) => {
                    const [r, g, b] = colour.match(/[\d.]+/g).map(Number);
                    const linear = (value) => {
                        const c = value / 255;
                        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
                    };
                    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
                };
                const [a, b] = [style.outlineColor, getComputedStyle(document.body).backgroundColor]
                    .map(luminance)
                    .sort((x, y) => y - x);
                return (a + 0.05) / (b + 0.05);
            });
        const walk = async () => {
            const rings = [];
            await page.tap('#terminal');
            await page.press('Shift+Tab');
            const back = await focused();
            rings.push(await ring());
            await page.press('Tab');
            const again = await focused();
            const forward = [];
            // Until the focus leaves the page, or comes round to what it reached before, as
            // it does in an engine without a window's own controls (WebKit's MiniBrowser).
            for (let step = 0; step < 8; ++step) {
                await page.press('Tab');
                const reached = await focused();
                if ([back, 'terminal', 'page', ...forward].includes(reached)) {
                    break;
                }
                forward.push(reached);
                rings.push(await ring());
            }
            return { path: `${back} ${again} ${forward.join(',')}`, rings };
        };
        const { path, rings } = await walk();
        const light = await page.evaluate(
            () => matchMedia('(prefers-color-scheme: light)').matches,
        );
        // Where the engine can ask for the other scheme (Firefox's driver cannot).
        const other = await page.prefer?.(light ? 'dark' : 'light').then(
            () => true,
            () => false,
        );
        if (other) {
            rings.push(...(await walk()).rings);
        }
        return `tabs ${path} ${Math.min(...rings).toFixed(2)}`;
    }

    // shifted: "shifted SCORE", how much the page's layout has shifted since it began to load
    // (its cumulative layout shift), or "cannot WHY" where the engine does not measure it.
    shifted() {
        return this.page
            .evaluate(() => window.namesortShifted)
            .then((score) =>
                score === null
                    ? 'cannot the engine does not measure layout shifts'
                    : `shifted ${score}`,
            );
    }

    // standard: the terminal back at the screen that the tests' rows are drawn for (24 rows of
    // 80 columns), as a window that changes size changes it; "ok" once it is drawn.
    async standard() {
        await standardScreen(this.page);
        await drawn(this.page);
        return 'ok';
    }

    // width PX: makes the viewport PX wide; "width SCROLL COLUMNS HEIGHT", the page's scrolling
    // width, the terminal's columns and whether the page fits the viewport's height (1 or 0);
    // or "narrowest PX" where the engine's window cannot be made that narrow.
    async width(pixels) {
        const cannot = await viewportOf(this.page, Number(pixels), 667, false);
        if (cannot) {
            return cannot;
        }
        const shape = await this.page.evaluate(() => ({
            scroll: document.documentElement.scrollWidth,
            columns: window.namesort.terminal.cols,
            fits: document.documentElement.scrollHeight <= window.innerHeight,
        }));
        return `width ${shape.scroll} ${shape.columns} ${Number(shape.fits)}`;
    }

    // onScreenKeyboard WIDTH HEIGHT: leaves the page WIDTH by HEIGHT pixels, as a phone's
    // on-screen keyboard leaves it; "sight TOP BOTTOM SHORTEST HEIGHT" once the page has fitted itself:
    // the top of the terminal and the bottom of its keys in the visible area's pixels, the
    // height of the shorter key, and the visible area's height; or "narrowest PX" or
    // "shortest PX" where the engine's window cannot be made so small.
    async onScreenKeyboard(width, height) {
        const cannot = await viewportOf(this.page, Number(width), Number(height));
        if (cannot) {
            return cannot;
        }
        const sight = await this.page.evaluate(() => {
            const view = window.visualViewport;
            const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
            const keys = [rect('#end-input'), rect('#interrupt')];
            return [
                rect('#terminal').top - view.offsetTop,
                Math.max(...keys.map((key) => key.bottom)) - view.offsetTop,
                Math.min(...keys.map((key) => key.height)),
                view.height,
            ].map(Math.round);
        });
        return `sight ${sight.join(' ')}`;
    }
}

// Makes the viewport WIDTH by HEIGHT and waits for the page to have fitted itself; null, or
// "narrowest PX" where the engine's window cannot be made that narrow (or, where the height
// matters, "shortest PX").
async function viewportOf(page, width, height, heightMatters = true) {
    await page.viewport(width, height);
    const reached = async (side, wanted, cannot) => {
        try {
            await page.waitFor(([s, w]) => window[s] === w, [side, wanted], 5000);
            return null;
        } catch {
            return `${cannot} ${await page.evaluate((s) => window[s], side)}`;
        }
    };
    const cannot =
        (await reached('innerWidth', width, 'narrowest')) ??
        (heightMatters ? await reached('innerHeight', height, 'shortest') : null);
    if (!cannot) {
        // The page fits itself to the window whenever it changes, as it does on its own; once
        // the window has its size, since an engine can show the new size before it tells of it
        // (WebKit's own event may come after the page has been measured).
        await page.evaluate(() => window.dispatchEvent(new Event('resize')));
        await drawn(page);
    }
    return cannot;
}

// The screen that the rows of the tests are drawn for.
const standardScreen = (page) =>
    page.evaluate(([r, c]) => window.namesort.resize(c, r), [rows, columns]);

const pageUrl = `file://${path.resolve(pagePath)}`;

// Opens the page, says "ready", and answers each command on standard input in turn.
async function session(page) {
    await page.goto(pageUrl, countRefusals);
    await page.waitFor(() => window.namesort !== undefined);
    const focused = await inTerminal(page);
    await standardScreen(page);
    const person = new Session(page, focused);

    process.stdout.write('ready\n');
    const input = readline.createInterface({ input: process.stdin });
    for await (const line of input) {
        const [command, ...args] = line.split(' ');
        if (command === 'constructor' || typeof person[command] !== 'function') {
            throw new Error(`no such command: ${command}`);
        }
        process.stdout.write(`${await person[command](...args)}\n`);
    }
}

const failed = (error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
};

// Starts the keeper of the kept browsers, in a session of its own, so that it outlives this
// command and what ends its group. What it says on its standard error goes to a file, as
// nothing must hold the output of the run's fixture open; --tidy shows it.
function startKeeper(profiles) {
    const { folder } = new KeptBrowsers(engine, profiles);
    fs.rmSync(folder, { recursive: true, force: true });
    fs.mkdirSync(folder, { recursive: true });
    const keeper = childProcess.spawn(
        process.execPath,
        [__filename, '--keep', engine, modules, profiles],
        { detached: true, stdio: ['ignore', 'ignore', fs.openSync(keeperLog(profiles), 'w')] },
    );
    fs.writeFileSync(path.join(folder, 'keeper'), String(keeper.pid));
    keeper.unref();
}

const keeperLog = (profiles) => path.join(profiles, `${engine}-keeper.log`);

// What the keeper said, if anything, and the log gone.
function keeperSaid(profiles) {
    let said = '';
    try {
        said = fs.readFileSync(keeperLog(profiles), 'utf8');
    } catch {
        return;
    }
    fs.rmSync(keeperLog(profiles), { force: true });
    if (said !== '') {
        process.stderr.write(`the keeper of the kept ${engine} browsers said: ${said}`);
    }
}

// The folder comes where a session's device does.
if (pagePath === '--prepare') {
    prepare(engine, modules, device)
        .then(
            () =>
                new KeptBrowsers(engine, device).wanted &&
                lacking(engine, modules) === '' &&
                startKeeper(device),
        )
        .catch(failed);
} else if (pagePath === '--tidy') {
    new KeptBrowsers(engine, device)
        .end()
        .then(() => keeperSaid(device))
        .then(() => prepare(engine, modules, device, true))
        .catch(failed);
} else if (pagePath === '--keep') {
    new KeptBrowsers(engine, device).start(modules).catch(failed);
} else if (pagePath === '--check') {
    const missing = lacking(engine, modules, device);
    if (missing !== '') {
        process.stdout.write(`${missing}\n`);
        process.exitCode = 1;
    }
} else {
    // Ended by a signal, or by a harness that has gone (its pipe broken), a session still ends
    // what it started: its exit runs what ends the browser.
    for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
        process.on(signal, () => process.exit(1));
    }
    process.stdout.on('error', () => process.exit(1));
    main().catch(failed);
}
