// What the page costs a person, in headless Chromium, in one run: the time from navigation to the
// first prompt on the screen, against a page that only opens the same terminal and writes the
// same text; the time from a key press to its echo on the screen, over a typed line; and the
// page's size. Each time is the median of several loads or keys.
//
//   node bench/page.js [PAGE.html]     (default: build-wasi/namesort.html)
//   RUNS=9 node bench/page.js          (loads of each page, default 5)
//   CHROMIUM=/path/to/chromium node bench/page.js   (default: chromium on the PATH)
//   NODE_MODULES=DIR node bench/page.js   (the page's npm packages; default: web/node_modules
//                                          beside the page, where the wasi build puts them)
//
// Exits 1 when a target is missed, or when a figure could not be measured.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const root = path.join(__dirname, '..');
const pagePath = path.resolve(process.argv[2] ?? path.join(root, 'build-wasi', 'namesort.html'));
const runs = Number(process.env.RUNS ?? 5);
// The page's npm packages, where the wasi build installed them (or NODE_MODULES names).
const modules =
    process.env.NODE_MODULES ?? path.join(path.dirname(pagePath), 'web', 'node_modules');
const webRequire = createRequire(path.join(modules, 'package.json'));
const { chromium } = webRequire('playwright-core');

const targets = { startRatio: 1.5, echoMs: 1000 / 60, bytes: 1024 * 1024 };
const prompt = 'Enter a name (last, first): ';

// Chromium as the setting CHROMIUM names it, or found on the PATH.
function chromiumPath() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    const found = (process.env.PATH ?? '')
        .split(path.delimiter)
        .map((dir) => path.join(dir, 'chromium'))
        .find((file) => fs.existsSync(file));
    if (!found) {
        throw new Error('chromium is not on the PATH (Debian package chromium), nor in CHROMIUM');
    }
    return found;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// The same terminal, opened and written to, with nothing else: the floor of any page like ours.
function baselinePage() {
    const read = (file) => fs.readFileSync(webRequire.resolve(file), 'utf8');
    const html = `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${read(
        '@xterm/xterm/css/xterm.css',
    )}</style></head><body><div id="terminal"></div><script>${read('@xterm/xterm/lib/xterm.js')}
</script><script>${read('@xterm/addon-fit/lib/addon-fit.js')}</script><script>
const terminal = new Terminal({ rows: 24 });
const fit = new FitAddon.FitAddon();
terminal.loadAddon(fit);
terminal.open(document.getElementById('terminal'));
terminal.resize(fit.proposeDimensions().cols, 24);
terminal.focus();
terminal.write(${JSON.stringify(prompt)});
</script></body></html>`;
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'namesort-bench-'));
    const file = path.join(folder, 'terminal.html');
    fs.writeFileSync(file, html);
    return file;
}

// Runs before any script of the page: notes when the prompt is first drawn in the terminal's rows,
// and how long after each key press the rows change next.
function watch(promptText) {
    window.benchmark = { shown: null, echoes: [] };
    let pressed = null;
    document.addEventListener('keydown', () => (pressed = performance.now()), true);
    new MutationObserver(() => {
        const rows = document.querySelector('.xterm-rows');
        if (!rows) {
            return;
        }
        if (window.benchmark.shown === null && rows.textContent.includes(promptText.trim())) {
            window.benchmark.shown = performance.now();
        }
        if (pressed !== null) {
            window.benchmark.echoes.push(performance.now() - pressed);
            pressed = null;
        }
    }).observe(document, { subtree: true, childList: true, characterData: true });
}

async function firstPromptMs(browser, file) {
    const page = await browser.newPage();
    await page.addInitScript(watch, prompt);
    await page.goto(`file://${file}`);
    await page.waitForFunction(() => window.benchmark.shown !== null, null, { timeout: 10000 });
    const shown = await page.evaluate(() => window.benchmark.shown);
    await page.close();
    return shown;
}

async function echoMs(browser, file) {
    const page = await browser.newPage();
    await page.addInitScript(watch, prompt);
    await page.goto(`file://${file}`);
    await page.waitForFunction(() => window.namesort?.status.state === 'reading');
    const line = 'Smith, John';
    for (let i = 0; i < line.length; ++i) {
        await page.keyboard.press(line[i]);
        await page.waitForFunction((n) => window.benchmark.echoes.length >= n, i + 1);
    }
    const echoes = await page.evaluate(() => window.benchmark.echoes);
    await page.close();
    if (echoes.length !== line.length) {
        throw new Error(`${echoes.length} echoes drawn for ${line.length} keys`);
    }
    return median(echoes);
}

function report(what, value, unit, target, met) {
    const verdict = met ? 'met' : 'NOT MET';
    console.log(`${what}: ${value}${unit} (target <= ${target}${unit}: ${verdict})`);
    return met;
}

async function main() {
    if (!fs.existsSync(pagePath)) {
        console.error(`${pagePath} not built (cmake --preset wasi && cmake --build --preset wasi)`);
        process.exit(1);
    }
    const browser = await chromium.launch({
        executablePath: chromiumPath(),
        args: [
            '--disable-gpu',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-quic',
        ],
    });
    const baseline = baselinePage();
    const ours = [];
    const theirs = [];
    // Taken in turns, so that whatever else the machine does weighs on both alike.
    for (let i = 0; i < runs; ++i) {
        ours.push(await firstPromptMs(browser, pagePath));
        theirs.push(await firstPromptMs(browser, baseline));
    }
    const echo = await echoMs(browser, pagePath);
    await browser.close();
    fs.rmSync(path.dirname(baseline), { recursive: true });

    const [page, terminal] = [median(ours), median(theirs)];
    const bytes = fs.statSync(pagePath).size;
    console.log(`page: ${pagePath}, median of ${runs} loads each`);
    console.log(
        `first prompt on screen: namesort's page ${page.toFixed(1)} ms, ` +
            `the bare terminal ${terminal.toFixed(1)} ms`,
    );
    const met = [
        report(
            'start-up ratio',
            (page / terminal).toFixed(2),
            'x',
            targets.startRatio,
            page / terminal <= targets.startRatio,
        ),
        report(
            'key press to echo, median over a typed line',
            echo.toFixed(1),
            ' ms',
            targets.echoMs.toFixed(1),
            echo <= targets.echoMs,
        ),
        report('page size', bytes, ' bytes', targets.bytes, bytes <= targets.bytes),
    ];
    process.exit(met.every(Boolean) ? 0 : 1);
}

main().catch((error) => {
    console.error(error.message);
    process.exit(1);
});
