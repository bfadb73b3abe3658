// A page in a browser engine, for the page's tests and its benchmark: each engine is a row of
// `engines` below, and every engine offers the same few calls, so that nothing that drives a
// page knows which engine it has.
//   const page = await openPage(engine, modules, { device });
//   await page.goto(url, before);     before: a function run ahead of the page's own scripts,
//                                     where the engine can (page.earlyScripts says whether)
//   await page.evaluate(fn, arg)      fn runs in the page; its result (awaited) comes back
//   await page.waitFor(fn, arg)       until fn(arg) in the page is true
//   await page.press('Control+KeyC')  a key, with modifiers, as a person presses it
//   await page.insertText('é')        text that a keyboard without the key hands the page
//   await page.insertWithoutKeys('é') text that arrives with no key pressed at all (dictation),
//                                     where the engine can send it; page.noTextWithoutKeys
//                                     says why where it cannot
//   await page.viewport(w, h)         the page's viewport, as near as the engine allows
//   await page.tap(selector)          a tap (on a phone) or a click, at the element's centre
//   await page.tapCell(row, column)   likewise at a cell of the terminal's screen
//   await page.screenshot(file)       a PNG of the viewport
//   await page.prefer(scheme)         the system asks for the 'dark' or 'light' scheme (where the
//                                     engine can)
//   await page.accessibilityTree()    as a screen reader is given it (where the engine's driver
//                                     gives it, else null)
//   await page.close()
//   await page.xKeys('ctrl+w')        keys as X events, as a person at the screen presses them
//                                     (xdotool's names), on a 'screen' only; also
//   await page.setClipboard(text), await page.clipboard(), page.dialogs (those the page
//   opened, each dismissed)
// `engine` is a name in `engines`; `modules` is where the page's npm packages are installed
// (web/package-lock.json); `device` is 'desktop', 'phone' (a phone is Chromium's mobile
// emulation) or 'screen' (a desktop browser shown on an X screen of its own, Xvfb, whose keys
// are X events, so that the browser's own shortcuts take them first, as a person's);
// `profiles` is the folder of the pages' profiles, by default `profiles` beside the npm
// packages' folder (in the build, not the system's temporary folder, which a killed run would
// leave them in): where prepare(engine, modules, profiles) made the engine a profile that each
// page starts from (a copy of it), which makes an engine that starts slowly with a new one
// (Firefox) start sooner, and where KeptBrowsers keeps browsers that the pages share. The program of an engine is found on the PATH, or where NAMESORT_<ENGINE>
// (say, NAMESORT_FIREFOX) names it.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const { createRequire } = require('node:module');
const net = require('node:net');
const path = require('node:path');

const desktop = { width: 1024, height: 768 };
const phone = {
    width: 375,
    height: 667,
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    userAgent:
        'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) ' +
        'Chrome/140.0.0.0 Mobile Safari/537.36',
};

// Keys by the names that `press` takes, as W3C WebDriver's key actions give them.
const webDriverKeys = {
    Enter: '\uE007',
    Backspace: '\uE003',
    Tab: '\uE004',
    Shift: '\uE008',
    Control: '\uE009',
    Alt: '\uE00A',
    ArrowLeft: '\uE012',
    ArrowUp: '\uE013',
    ArrowRight: '\uE014',
    ArrowDown: '\uE015',
    Backslash: '\\',
};

// Where a command is on the PATH, if anywhere.
function onPath(command) {
    return (process.env.PATH ?? '')
        .split(path.delimiter)
        .map((dir) => path.join(dir, command))
        .find((file) => {
            try {
                fs.accessSync(file, fs.constants.X_OK);
                return true;
            } catch {
                return false;
            }
        });
}

// An engine's program: as NAMESORT_<ENGINE> names it, or found on the PATH.
const programOf = (engine) =>
    process.env[`NAMESORT_${engine.toUpperCase()}`] || onPath(engines[engine].program);

// The calls that every engine makes the same way, from its `evaluate`.
class Page {
    async waitFor(fn, arg, timeoutMs = 30000) {
        const deadline = Date.now() + timeoutMs;
        // A page that is being replaced (reloaded, say) is not there yet.
        const holds = () =>
            this.evaluate(fn, arg).catch((error) => {
                if (/context was destroyed|navigat/i.test(error.message)) {
                    return false;
                }
                throw error;
            });
        while (!(await holds())) {
            if (Date.now() > deadline) {
                throw new Error(`the page never came to ${fn}`);
            }
            await new Promise((resolve) => setTimeout(resolve, 10));
        }
    }

    // A tap (on a phone) or a click, at the centre of what `selector` finds, or of the
    // terminal's screen's cell at `row` and `column`.
    async tap(selector) {
        await this.tapAt(await this.centreOf(selector));
    }

    async tapCell(row, column) {
        await this.tapAt(
            await this.evaluate(
                ([r, c]) => {
                    const { terminal } = window.namesort;
                    const box = document.querySelector('.xterm-screen').getBoundingClientRect();
                    return {
                        x: box.x + ((c + 0.5) * box.width) / terminal.cols,
                        y: box.y + ((r + 0.5) * box.height) / terminal.rows,
                    };
                },
                [row, column],
            ),
        );
    }

    // The centre of what `selector` finds, in the viewport's pixels.
    centreOf(selector) {
        return this.evaluate((s) => {
            const element = document.querySelector(s);
            if (!element) {
                throw new Error(`nothing in the page is ${s}`);
            }
            element.scrollIntoView({ block: 'nearest' });
            const box = element.getBoundingClientRect();
            return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
        }, selector);
    }
}

// What starts a browser tied to this process (tied.sh): it ends when this process does, however
// this process ends.
const tied = path.join(__dirname, 'tied.sh');
const tiedTo = (program) => ({ ...process.env, NAMESORT_TIED_PROGRAM: program });
// A child process tied so, as childProcess.spawn starts it.
const spawnTied = (program, args, options = {}) =>
    childProcess.spawn(tied, args, { ...options, env: { ...tiedTo(program), ...options.env } });

// Chromium over its DevTools protocol, Firefox over WebDriver BiDi: puppeteer drives both.
class PuppeteerPage extends Page {
    // `kept`: a browser that outlives this process's signals, which its keeper ends itself.
    static launch(engine, modules, userDataDir, kept = false, display = null) {
        return puppeteerIn(modules).launch({
            browser: engines[engine].puppeteer,
            executablePath: tied,
            env: { ...tiedTo(programOf(engine)), ...(display && { DISPLAY: display.name }) },
            headless: !display,
            args: engines[engine].args ?? [],
            // A screenshot shows the scrollbars that a person sees.
            ignoreDefaultArgs: ['--hide-scrollbars'],
            userDataDir,
            // Firefox's first start with a new profile, on a busy machine, has taken longer than
            // puppeteer's 30 seconds; the harness gives a browser 120.
            timeout: 110000,
            ...(kept && { handleSIGINT: false, handleSIGTERM: false, handleSIGHUP: false }),
        });
    }

    static async open(engine, modules, { device, profiles }) {
        const display = device === 'screen' ? await XScreen.start() : null;
        try {
            return await PuppeteerPage.openOn(display, engine, modules, { device, profiles });
        } catch (error) {
            display?.end();
            throw error;
        }
    }

    static async openOn(display, engine, modules, { device, profiles }) {
        // A browser on a screen is a new one: a kept one has none.
        const kept = !display && (await new KeptBrowsers(engine, profiles).take(modules));
        let browser, page, copy;
        if (kept) {
            // A context of its own: nothing that an earlier page kept (its storage, say) shows.
            browser = kept.browser;
            try {
                page = await (await browser.createBrowserContext()).newPage();
            } catch (error) {
                await browser.disconnect();
                kept.release();
                throw error;
            }
        } else {
            copy = copyOfProfile(profiles, engine);
            browser = await PuppeteerPage.launch(engine, modules, copy, false, display).catch(
                (error) => {
                    removeProfile(copy);
                    throw error;
                },
            );
            page = await browser.newPage();
        }
        if (device === 'phone') {
            await page.emulate({ viewport: phone, userAgent: phone.userAgent });
        } else {
            await page.setViewport(desktop);
        }
        const opened = new PuppeteerPage(browser, page, device, copy, kept?.release);
        opened.display = display;
        return opened;
    }

    constructor(browser, page, device, profile, release) {
        super();
        this.browser = browser;
        this.page = page;
        this.device = device;
        this.profile = profile;
        this.release = release;
        this.dialogs = [];
        page.on('pageerror', (error) => process.stderr.write(`the page failed: ${error}\n`));
        // A dialog that the page opens (the question before it closes, say) is recorded and
        // dismissed, as a person who stays on the page dismisses it.
        page.on('dialog', (dialog) => {
            this.dialogs.push(dialog.type());
            dialog.dismiss().catch(() => {});
        });
    }

    // The browser's window, brought to the front and given the focus, then the keys.
    async xKeys(...keys) {
        await this.display.focus(await this.page.title());
        await this.display.xdotool('key', '--clearmodifiers', ...keys);
    }

    setClipboard(text) {
        return this.display.setClipboard(text);
    }

    clipboard() {
        return this.display.clipboard();
    }

    get earlyScripts() {
        return true;
    }

    async goto(url, before) {
        if (before) {
            await this.page.evaluateOnNewDocument(before);
        }
        await this.page.goto(url);
    }

    evaluate(fn, arg) {
        return this.page.evaluate(fn, arg);
    }

    async press(chord) {
        const keys = chord.split('+');
        const key = keys.pop();
        for (const modifier of keys) {
            await this.page.keyboard.down(modifier);
        }
        await this.page.keyboard.press(key);
        for (const modifier of keys.reverse()) {
            await this.page.keyboard.up(modifier);
        }
    }

    insertText(text) {
        return this.page.keyboard.sendCharacter(text);
    }

    // Firefox's takes one character at a time.
    async insertWithoutKeys(text) {
        for (const character of text) {
            await this.page.keyboard.sendCharacter(character);
        }
    }

    viewport(width, height) {
        const shape = this.device === 'phone' ? { ...phone, width, height } : { width, height };
        return this.page.setViewport(shape);
    }

    async tapAt({ x, y }) {
        if (this.device === 'phone') {
            await this.page.touchscreen.tap(x, y);
        } else {
            await this.page.mouse.click(x, y);
        }
    }

    // The accessibility tree, as a screen reader is given it, where the engine's driver gives
    // it (Chromium's; Firefox's over WebDriver BiDi does not): null elsewhere.
    accessibilityTree() {
        return this.page.accessibility
            .snapshot({ interestingOnly: false })
            .catch((error) =>
                error.name === 'UnsupportedOperation' ? null : Promise.reject(error),
            );
    }

    // The system's colour scheme, as the page's media queries see it.
    prefer(scheme) {
        return this.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    }

    // Chromium's protocol itself, for what only it can do: a phone's keyboard, say.
    async devTools(method, params) {
        this.session ??= await this.page.createCDPSession();
        return this.session.send(method, params);
    }

    // Chromium's record of what its threads did while `action` ran (its trace, which its
    // performance panel and its audit read), in the given categories: the trace's events.
    async traced(categories, action) {
        await this.page.tracing.start({ categories });
        let trace;
        try {
            await action();
        } finally {
            trace = await this.page.tracing.stop();
        }
        return JSON.parse(Buffer.from(trace).toString()).traceEvents;
    }

    async screenshot(file) {
        await this.page.screenshot({ path: file });
    }

    // Whatever the browser's close does, its profile goes and its screen ends.
    async close() {
        try {
            if (this.release) {
                try {
                    await this.page.browserContext().close();
                    await this.browser.disconnect();
                } finally {
                    this.release();
                }
            } else {
                await this.browser.close().catch((error) => {
                    this.browser.process()?.kill('SIGKILL');
                    throw error;
                });
            }
        } finally {
            if (this.profile) {
                removeProfile(this.profile);
            }
            await this.display?.stop();
        }
    }
}

// An X server of its own (Xvfb), tied to this process, and what a person at it does: keys as X
// events (xdotool) and the clipboard (xclip).
class XScreen {
    static async start() {
        const server = spawnTied(
            'Xvfb',
            // No auto-repeat: on a starved machine a key's press and its release can come far
            // enough apart for the server to type the key again, as no person meant it.
            ['-displayfd', '1', '-nolisten', 'tcp', '-r', '-screen', '0', '1920x1080x24'],
            { stdio: ['ignore', 'pipe', 'ignore'] },
        );
        const screen = new XScreen(server);
        try {
            screen.name = `:${await firstLine(server.stdout, 'Xvfb')}`;
        } catch (error) {
            screen.end();
            throw error;
        }
        return screen;
    }

    constructor(server) {
        this.server = server;
        this.children = [server];
        this.name = null;
        // The last started first: the server goes once nothing needs it. Killed, it leaves its
        // socket in /tmp/.X11-unix; stop() asks it to end, which removes that.
        this.end = () => {
            [...this.children].reverse().forEach((child) => child.kill('SIGKILL'));
            process.off('exit', this.end);
        };
        process.on('exit', this.end);
    }

    // Ends what runs on the screen, then the server, as it is asked to end (killed after 5 s).
    async stop() {
        const server = this.server;
        this.children
            .filter((child) => child !== server)
            .reverse()
            .forEach((child) => child.kill('SIGKILL'));
        if (server.exitCode === null && server.signalCode === null) {
            const gone = new Promise((resolve) => server.once('exit', resolve));
            server.kill('SIGTERM');
            await Promise.race([gone, new Promise((resolve) => setTimeout(resolve, 5000))]);
        }
        this.end();
    }

    run(program, args, input) {
        return new Promise((resolve, reject) => {
            const child = spawnTied(program, args, {
                env: { ...process.env, DISPLAY: this.name },
                stdio: ['pipe', 'pipe', 'inherit'],
            });
            let output = '';
            child.stdout.on('data', (chunk) => {
                output += chunk;
            });
            child.on('error', reject);
            child.on('close', (status) =>
                status === 0
                    ? resolve(output)
                    : reject(new Error(`${program} ${args.join(' ')} ended with ${status}`)),
            );
            child.stdin.end(input);
        });
    }

    xdotool(...args) {
        return this.run('xdotool', args);
    }

    // The window whose title is `title`, once it is shown, given the input focus.
    async focus(title) {
        const window = (await this.xdotool('search', '--sync', '--onlyvisible', '--name', title))
            .trim()
            .split('\n')[0];
        await this.xdotool('windowfocus', '--sync', window);
    }

    // xclip keeps the clipboard's text until something else takes it over, here until this
    // screen ends.
    async setClipboard(text) {
        const owner = spawnTied('xclip', ['-quiet', '-selection', 'clipboard'], {
            env: { ...process.env, DISPLAY: this.name },
            stdio: ['pipe', 'ignore', 'ignore'],
        });
        this.children.push(owner);
        owner.stdin.end(text);
        // It owns the clipboard once it answers for it.
        const held = await within(
            10000,
            () => this.clipboard().catch(() => null),
            (t) => t === text,
        );
        if (held !== text) {
            throw new Error('xclip did not take the clipboard');
        }
    }

    clipboard() {
        return this.run('xclip', ['-o', '-selection', 'clipboard']);
    }
}

// What `get` gives once `done` takes it, or its last when `ms` milliseconds have passed.
async function within(ms, get, done) {
    const deadline = Date.now() + ms;
    let value = await get();
    while (!done(value) && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        value = await get();
    }
    return value;
}

// A free port on the loopback interface, for a driver that must be told one.
function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// The first line that a child writes on a stream, within a minute.
function firstLine(stream, what) {
    return new Promise((resolve, reject) => {
        let seen = '';
        const timer = setTimeout(() => reject(new Error(`${what} said nothing`)), 60000);
        stream.on('data', (chunk) => {
            seen += chunk;
            if (seen.includes('\n')) {
                clearTimeout(timer);
                resolve(seen.split('\n')[0]);
            }
        });
        stream.on('end', () => reject(new Error(`${what} ended, having said ${seen}`)));
    });
}

// WebKitGTK over W3C WebDriver: WebKitWebDriver runs its MiniBrowser, on an X server of its
// own (Xvfb) because it has no headless mode.
class WebDriverPage extends Page {
    accessibilityTree() {
        return Promise.resolve(null);
    }

    static async open(engine) {
        const display = await XScreen.start();
        const opened = new WebDriverPage(display);
        try {
            const port = await freePort();
            const driver = spawnTied(programOf(engine), [`--port=${port}`], {
                stdio: ['ignore', 'ignore', 'inherit'],
                env: { ...process.env, DISPLAY: display.name },
            });
            display.children.push(driver);
            opened.base = `http://127.0.0.1:${port}`;
            await opened.whenListening(driver);
            const { sessionId } = await opened.send('POST', '/session', {
                capabilities: {
                    alwaysMatch: { 'webkitgtk:browserOptions': { args: ['--automation'] } },
                },
            });
            opened.base += `/session/${sessionId}`;
            await opened.viewport(desktop.width, desktop.height);
            return opened;
        } catch (error) {
            await opened.close();
            throw error;
        }
    }

    // However this process ends, its X server and driver end with it (tied to it, also when it
    // is killed), as its other browsers do; the driver's browser then loses its screen and ends
    // too.
    constructor(display) {
        super();
        this.display = display;
        this.base = null;
        this.noTextWithoutKeys = 'W3C WebDriver sends text only as key presses';
    }

    // The driver says nothing as it starts: it is up once it answers.
    async whenListening(driver) {
        const deadline = Date.now() + 60000;
        for (;;) {
            if (driver.exitCode !== null) {
                throw new Error(`${driver.spawnfile} ended with status ${driver.exitCode}`);
            }
            try {
                return await this.send('GET', '/status');
            } catch (error) {
                if (Date.now() > deadline) {
                    throw error;
                }
            }
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
    }

    async send(method, route, body) {
        const response = await fetch(this.base + route, {
            method,
            headers: { 'content-type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const { value } = await response.json();
        if (!response.ok) {
            throw new Error(`WebDriver ${method} ${route}: ${value.error}: ${value.message}`);
        }
        return value;
    }

    // Nothing runs ahead of a page's scripts over W3C WebDriver: `before` runs once it has
    // loaded.
    get earlyScripts() {
        return false;
    }

    async goto(url, before) {
        await this.send('POST', '/url', { url });
        if (before) {
            await this.evaluate(before);
        }
    }

    async evaluate(fn, arg) {
        const script = `const done = arguments[1];
            Promise.resolve().then(() => (${fn})(arguments[0]))
                .then((value) => done({ value }), (error) => done({ error: String(error) }));`;
        const { value, error } = await this.send('POST', '/execute/async', {
            script,
            args: [arg === undefined ? null : arg],
        });
        if (error !== undefined) {
            throw new Error(`in the page: ${error}`);
        }
        return value;
    }

    keyActions(actions) {
        return this.send('POST', '/actions', {
            actions: [{ type: 'key', id: 'keyboard', actions }],
        });
    }

    press(chord) {
        const keys = chord.split('+').map((name) => {
            const key =
                webDriverKeys[name] ??
                (name.startsWith('Key') ? name.slice(3).toLowerCase() : name);
            return key;
        });
        return this.keyActions([
            ...keys.map((value) => ({ type: 'keyDown', value })),
            ...keys.reverse().map((value) => ({ type: 'keyUp', value })),
        ]);
    }

    insertText(text) {
        return this.keyActions(
            [...text].flatMap((value) => [
                { type: 'keyDown', value },
                { type: 'keyUp', value },
            ]),
        );
    }

    // The window, made as much bigger than the viewport as its frame takes.
    async viewport(width, height) {
        const frame = await this.evaluate(() => ({
            width: window.outerWidth - window.innerWidth,
            height: window.outerHeight - window.innerHeight,
        }));
        await this.send('POST', '/window/rect', {
            width: width + frame.width,
            height: height + frame.height,
        });
    }

    async tapAt({ x, y }) {
        await this.send('POST', '/actions', {
            actions: [
                {
                    type: 'pointer',
                    id: 'mouse',
                    parameters: { pointerType: 'mouse' },
                    actions: [
                        {
                            type: 'pointerMove',
                            x: Math.round(x),
                            y: Math.round(y),
                            origin: 'viewport',
                        },
                        { type: 'pointerDown', button: 0 },
                        { type: 'pointerUp', button: 0 },
                    ],
                },
            ],
        });
    }

    async screenshot(file) {
        fs.writeFileSync(file, Buffer.from(await this.send('GET', '/screenshot'), 'base64'));
    }

    async close() {
        if (this.base?.includes('/session/')) {
            await this.send('DELETE', '').catch(() => {});
        }
        await this.display.stop();
    }
}

// Node's require() as from the folder of the page's npm packages, and their puppeteer.
const requireIn = (modules) => createRequire(path.join(path.resolve(modules), 'package.json'));
const puppeteerIn = (modules) => requireIn(modules)('puppeteer-core');

// Where prepare() makes the profile that the engine's browsers start from.
const preparedIn = (profiles, engine) => path.join(profiles, engine);

// Where the sessions' own profiles are, in `profiles`, so that one whose process was killed
// (which removes nothing) leaves its profile where the run's tidying removes it.
const sessionsIn = (profiles, engine) => path.join(profiles, `${engine}-sessions`);

// Removes a browser's profile, with the folder that Chromium keeps its singleton's socket in
// (org.chromium.Chromium.XXXXXX, in the temporary folder, where the profile's SingletonSocket
// links), which a killed Chromium leaves.
function removeProfile(profile) {
    try {
        const socketFolder = path.dirname(fs.readlinkSync(path.join(profile, 'SingletonSocket')));
        if (path.basename(socketFolder).startsWith('org.chromium.Chromium.')) {
            fs.rmSync(socketFolder, { recursive: true, force: true });
        }
    } catch {
        // None: not Chromium's, or it removed its own as it closed.
    }
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
}
// Removes every profile in `folder`, then the folder.
function removeProfilesIn(folder) {
    for (const entry of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
        removeProfile(path.join(folder, entry));
    }
    fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5, retryDelay: 50 });
}

// A new profile for one browser to start from and then remove: a copy of the one that prepare()
// made the engine in `profiles`, where there is one.
function copyOfProfile(profiles, engine) {
    const folder = sessionsIn(profiles, engine);
    fs.mkdirSync(folder, { recursive: true });
    const copy = fs.mkdtempSync(path.join(folder, `namesort-${engine}-`));
    const prepared = preparedIn(profiles, engine);
    if (fs.existsSync(prepared)) {
        fs.cpSync(prepared, copy, { recursive: true });
    }
    return copy;
}

// Browsers kept up across a run of the page's tests, for the engines that are slow to start
// (those whose `kept` is set), in `profiles`/ENGINE-kept: start() starts `KeptBrowsers.count`
// of them and stays until it is ended (by end(), or once the process that it watches, the run
// of the tests, has gone); take() hands a page one that no other page holds, in a context of
// its own, or none when none is free, and the page then starts a browser of its own. The
// folder holds each one's endpoint, SLOT.endpoint, while a page holds it SLOT.taken with the
// pid of the page's process, and `keeper`, the pid of the process that keeps them.
class KeptBrowsers {
    static count = 2;

    constructor(engine, profiles) {
        this.engine = engine;
        this.profiles = profiles;
        this.folder = profiles && path.join(profiles, `${engine}-kept`);
    }

    // Whether the engine's pages share kept browsers.
    get wanted() {
        return Boolean(engines[this.engine]?.kept && this.profiles);
    }

    // Starts them, one after the other, each endpoint written whole once its browser is up (so
    // that the first pages need not wait for them: they start their own meanwhile); ends them,
    // and this process, on SIGTERM or SIGINT. The caller made the folder.
    async start(modules) {
        // Every browser that this process started, also one still starting, which puppeteer
        // has not handed over yet: each is a child of this process, in a group of its own.
        const started = () =>
            fs
                .readdirSync('/proc')
                .filter((pid) => /^\d+$/.test(pid) && parentOf(Number(pid)) === process.pid)
                .map(Number);
        const end = () => {
            const browsers = started();
            for (const pid of browsers) {
                try {
                    process.kill(-pid, 'SIGKILL');
                } catch {
                    // It has gone already.
                }
            }
            // Its profile is removed once it can no longer write it.
            const deadline = Date.now() + 10000;
            while (browsers.some(isAlive) && Date.now() < deadline) {
                Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
            }
            removeProfilesIn(this.folder);
            process.exit(0);
        };
        process.on('SIGTERM', end);
        process.on('SIGINT', end);
        for (let slot = 0; slot < KeptBrowsers.count; slot++) {
            const profile = path.join(this.folder, `profile-${slot}`);
            fs.mkdirSync(profile);
            const prepared = preparedIn(this.profiles, this.engine);
            if (fs.existsSync(prepared)) {
                fs.cpSync(prepared, profile, { recursive: true });
            }
            const browser = await PuppeteerPage.launch(this.engine, modules, profile, true);
            // Firefox serves one session at a time: the pages' sessions are theirs alone.
            const endpoint = browser.wsEndpoint();
            await browser.disconnect();
            const file = path.join(this.folder, `${slot}.endpoint`);
            fs.writeFileSync(`${file}.new`, endpoint);
            fs.renameSync(`${file}.new`, file);
        }
    }

    // One that no other page holds, connected, with the call that lets it go; undefined when
    // none is free. A page whose process was killed leaves its browser taken: the others then
    // start their own.
    async take(modules) {
        if (!this.wanted) {
            return undefined;
        }
        for (let slot = 0; slot < KeptBrowsers.count; slot++) {
            const taken = path.join(this.folder, `${slot}.taken`);
            let endpoint;
            try {
                endpoint = fs.readFileSync(path.join(this.folder, `${slot}.endpoint`), 'utf8');
                fs.writeFileSync(taken, String(process.pid), { flag: 'wx' });
            } catch {
                continue;
            }
            try {
                const browser = await puppeteerIn(modules).connect({
                    browserWSEndpoint: endpoint,
                    protocol: engines[this.engine].protocol,
                });
                return { browser, release: () => fs.rmSync(taken, { force: true }) };
            } catch {
                // A browser that has gone stays taken.
            }
        }
        return undefined;
    }

    // Ends their keeper, if one is up, within `patienceMs`, and removes what it left.
    async end(patienceMs = 30000) {
        let keeper = 0;
        try {
            keeper = Number(fs.readFileSync(path.join(this.folder, 'keeper'), 'utf8'));
            process.kill(keeper, 'SIGTERM');
        } catch {
            keeper = 0;
        }
        const deadline = Date.now() + patienceMs;
        while (keeper && isAlive(keeper)) {
            if (Date.now() > deadline) {
                throw new Error(
                    `the keeper of the kept ${this.engine} browsers (pid ${keeper}) did not end`,
                );
            }
            await new Promise((resolve) => setTimeout(resolve, 20));
        }
        removeProfilesIn(this.folder);
    }
}

// The process that started `pid`, as /proc says; 0 once it has gone.
function parentOf(pid) {
    try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        // Its name, in parentheses, may hold anything; the parent is the second field after it.
        return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
        return 0;
    }
}

function isAlive(pid) {
    // A process that has ended but that its parent has not waited for yet is there still, as a
    // zombie: it counts as gone.
    try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
    } catch {
        return false;
    }
}

// The engines: the program each runs, and how it is driven.
const engines = {
    chromium: {
        program: 'chromium',
        open: PuppeteerPage.open,
        // Its mobile emulation: a phone's viewport, touch, and its keyboard's composed text.
        phone: true,
        puppeteer: 'chrome',
        protocol: 'cdp',
        kept: true,
        args: [
            // As playwright ran it: the pages it opens are the project's own.
            '--no-sandbox',
            '--disable-gpu',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-quic',
        ],
    },
    firefox: {
        program: 'firefox-esr',
        open: PuppeteerPage.open,
        puppeteer: 'firefox',
        protocol: 'webDriverBiDi',
        // A new profile costs it a second and a half at every start, and a start with one
        // two and a half: most of a page test's time.
        profile: PuppeteerPage.launch,
        kept: true,
    },
    webkit: { program: 'WebKitWebDriver', open: WebDriverPage.open, needs: ['Xvfb'] },
};
// What a browser on a screen of its own needs beside it.
const onAScreen = ['Xvfb', 'xdotool', 'xclip'];

// Empty, or what this machine lacks to open a page in `engine` on `device`.
function lacking(engine, modules, device = 'desktop') {
    if (!(engine in engines)) {
        return `there is no browser engine ${engine}: ${Object.keys(engines).join(', ')} are`;
    }
    if (device === 'phone' && !engines[engine].phone) {
        return `${engine} has no phone here: the phone is Chromium's mobile emulation`;
    }
    if (device === 'screen' && engines[engine].open !== PuppeteerPage.open) {
        return `${engine} is not shown on a screen of its own here`;
    }
    try {
        requireIn(modules).resolve('puppeteer-core');
    } catch {
        return `the npm package puppeteer-core is not in ${modules} (the wasi build installs it)`;
    }
    if (!programOf(engine)) {
        return `there is no ${engines[engine].program} on the PATH to run ${engine}`;
    }
    const needs = [...(engines[engine].needs ?? []), ...(device === 'screen' ? onAScreen : [])];
    const missing = needs.find((program) => !onPath(program));
    if (missing) {
        return `there is no ${missing} on the PATH, which ${engine} needs here`;
    }
    return '';
}

function openPage(
    engine,
    modules,
    {
        device = 'desktop',
        profiles = path.join(path.dirname(path.resolve(modules)), 'profiles'),
    } = {},
) {
    const missing = lacking(engine, modules, device);
    if (missing !== '') {
        throw new Error(missing);
    }
    return engines[engine].open(engine, modules, { device, profiles });
}

// Makes the profile that the engine's pages start from in `profiles`, for an engine that
// starts sooner with one; or, with `tidy`, removes it.
async function prepare(engine, modules, profiles, tidy = false) {
    const profile = preparedIn(profiles, engine);
    fs.rmSync(profile, { recursive: true, force: true });
    removeProfilesIn(sessionsIn(profiles, engine));
    if (tidy || !engines[engine].profile) {
        return;
    }
    fs.mkdirSync(profile, { recursive: true });
    const browser = await engines[engine].profile(engine, modules, profile);
    const page = await browser.newPage();
    await page.goto('about:blank');
    await browser.close();
}

module.exports = {
    openPage,
    prepare,
    KeptBrowsers,
    XScreen,
    lacking,
    parentOf,
    within,
    engineNames: Object.keys(engines),
};

// For CI, which compares the browsers of two machines: `node browsers.js program ENGINE` prints
// the program that the engine's pages run in.
if (require.main === module && process.argv[2] === 'program') {
    const program = programOf(process.argv[3]);
    if (!program) {
        process.exit(1);
    }
    console.log(program);
}
