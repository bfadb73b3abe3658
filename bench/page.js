// What the page costs a person, in each browser engine (Chromium, Firefox, WebKit) in one run:
// the time from navigation to the first prompt on the screen, against a page that only opens the
// same terminal and writes the same text; the time from a key press to its echo on the screen,
// over a typed line; the longest that the page cannot answer a key, from a paste of 1 MB (in
// lines of 40 bytes, and in one line) until all of it that is kept is drawn; on a phone whose processor is slowed 4 times, as Chromium's audit slows it
// (where the engine has a phone here), the longest task of the page's thread before the first
// prompt, read from the browser's trace as the audit reads it, against the same bare terminal
// page; and the page's size. Each time is the median of several loads or keys.
//
//   node bench/page.js [PAGE.html]     (default: build-wasi/namesort.html)
//   RUNS=9 node bench/page.js          (loads of each page, default 5)
//   ENGINES=firefox node bench/page.js (default: every engine that tests/page/browsers.js knows)
//   NODE_MODULES=DIR node bench/page.js   (the page's npm packages; default: web/node_modules
//                                          beside the page, where the wasi build puts them)
// Each engine's program is found as the page's tests find it (tests/page/browsers.js).
//
// Exits 1 when a target is missed, or when a figure could not be measured.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { openPage, lacking, engineNames } = require('../tests/page/browsers.js');

const root = path.join(__dirname, '..');
const pagePath = path.resolve(process.argv[2] ?? path.join(root, 'build-wasi', 'namesort.html'));
const runs = Number(process.env.RUNS ?? 5);
const engines = process.env.ENGINES?.split(',') ?? engineNames;
// The page's npm packages, where the wasi build installed them (or NODE_MODULES names).
const modules =
    process.env.NODE_MODULES ?? path.join(path.dirname(pagePath), 'web', 'node_modules');
const webRequire = createRequire(path.join(modules, 'package.json'));

// The first prompt is as soon as a person can tell when it is within 1.3 times the bare
// terminal's, or at most a frame after it. A task of 100 ms is as long as a key may wait for
// the page. On the slow phone the page's longest task before the first prompt is at most the
// bare terminal page's own (which is itself more than 50 ms in a slow hour).
const frameMs = 1000 / 60;
const targets = {
    startRatio: 1.3,
    startAfterMs: frameMs,
    echoMs: frameMs,
    pasteTaskMs: 100,
    bytes: 1024 * 1024,
};
// Pastes of 1 MB: in lines of 40 bytes, and in one line.
const pastes = [
    ['lines of 40 bytes', 40],
    ['one line', 0],
];
const slowdown = 4;
const prompt = 'Enter a name (last, first): ';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

// Put first into both pages, ahead of everything (the page's policy too), so that every engine
// measures alike: notes when the prompt is first drawn in the terminal's rows (also as a mark in
// the engine's own record, where it keeps one), and how long after each key press the rows
// change next.
const watcher = `<script>
window.benchmark = { shown: null, echoes: [] };
let pressed = null;
document.addEventListener('keydown', () => (pressed = performance.now()), true);
new MutationObserver(() => {
    const rows = document.querySelector('.xterm-rows');
    if (!rows) {
        return;
    }
    if (window.benchmark.shown === null && rows.textContent.includes(${JSON.stringify(prompt.trim())})) {
        window.benchmark.shown = performance.now();
        performance.mark('first-prompt');
    }
    if (pressed !== null) {
        window.benchmark.echoes.push(performance.now() - pressed);
        pressed = null;
    }
}).observe(document, { subtree: true, childList: true, characterData: true });
</script>`;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'namesort-bench-'));
function watched(name, html) {
    const file = path.join(folder, name);
    fs.writeFileSync(file, html.replace(/<head>/i, `<head>${watcher}`));
    return file;
}

// The same terminal, opened and written to, with nothing else: the floor of any page like ours.
function baselinePage() {
    const read = (file) => fs.readFileSync(webRequire.resolve(file), 'utf8');
    return watched(
        'terminal.html',
        `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${read(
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
</script></body></html>`,
    );
}

// namesort's page asks before it is left while a run is in progress: the run is ended first,
// with its own key, as a person who is done ends it.
async function leave(page) {
    await page.evaluate(() => document.getElementById('interrupt')?.click());
    await page.waitFor(() => !window.namesort || window.namesort.status.state === 'ended');
}

async function firstPromptMs(page, file) {
    await page.goto(`file://${file}`);
    await page.waitFor(() => window.benchmark?.shown !== null);
    const shown = await page.evaluate(() => window.benchmark.shown);
    await leave(page);
    return shown;
}

// The longest task of the page's main thread that began before the first prompt was on the
// screen, as Chromium's audit finds it: from the browser's trace. (The page's own observer of
// long tasks cannot be put early enough to see the parser's first tasks.)
async function longestTaskMs(page, file) {
    const events = await page.traced(
        ['disabled-by-default-devtools.timeline', 'blink.user_timing'],
        async () => {
            await page.goto(`file://${file}`);
            await page.waitFor(() => window.benchmark?.shown !== null);
        },
    );
    await leave(page);
    const shown = events.find((event) => event.name === 'first-prompt');
    const onThread = events
        .filter((event) => event.pid === shown?.pid && event.tid === shown?.tid)
        .sort((a, b) => a.ts - b.ts);
    const start = onThread.filter((event) => event.name === 'navigationStart').pop();
    if (!start) {
        throw new Error("the trace holds no start of the page's navigation or no first prompt");
    }
    // A task is one whole event, or one that begins and, later, ends.
    const tasks = [];
    let begun = null;
    for (const event of onThread.filter(({ name }) => name === 'RunTask')) {
        if (event.ph === 'X') {
            tasks.push({ ts: event.ts, dur: event.dur });
        } else if (event.ph === 'B') {
            begun = event;
        } else if (event.ph === 'E' && begun) {
            tasks.push({ ts: begun.ts, dur: event.ts - begun.ts });
            begun = null;
        }
    }
    const before = tasks.filter((task) => task.ts >= start.ts && task.ts < shown.ts);
    return Math.max(0, ...before.map((task) => task.dur / 1000));
}

async function echoMs(page, file) {
    await page.goto(`file://${file}`);
    await page.waitFor(() => window.namesort?.status.state === 'reading');
    const line = 'Smith, John';
    for (let i = 0; i < line.length; ++i) {
        await page.press(line[i]);
        await page.waitFor((n) => window.benchmark.echoes.length >= n, i + 1);
    }
    const echoes = await page.evaluate(() => window.benchmark.echoes);
    await leave(page);
    if (echoes.length !== line.length) {
        throw new Error(`${echoes.length} echoes drawn for ${line.length} keys`);
    }
    return median(echoes);
}

// The longest task of the page's thread from a paste of 1 MB (in lines of `lineBytes`, or in
// one line where 0) until all of it is drawn: the longest gap between the runs of a task that
// is posted again each time it runs, as long as a key pressed meanwhile would wait.
async function pasteTaskMs(page, file, lineBytes) {
    await page.goto(`file://${file}`);
    await page.waitFor(() => window.namesort?.status.state === 'reading');
    const longest = await page.evaluate(async (length) => {
        const line = length > 0 ? `${'x'.repeat(length - 1)}\n` : 'x'.repeat(1024);
        const pasted = line.repeat(Math.ceil((1024 * 1024) / line.length));
        let last = performance.now();
        let longestGap = 0;
        let ticking = true;
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
            const now = performance.now();
            longestGap = Math.max(longestGap, now - last);
            last = now;
            if (ticking) {
                channel.port2.postMessage(null);
            }
        };
        channel.port2.postMessage(null);
        await new Promise((resolve) => setTimeout(resolve));
        window.namesort.terminal.paste(pasted);
        await window.namesort.drawn();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));
        ticking = false;
        return longestGap;
    }, lineBytes);
    await leave(page);
    return longest;
}

function report(what, value, unit, target, met) {
    const verdict = met ? 'met' : 'NOT MET';
    console.log(`  ${what}: ${value}${unit} (target <= ${target}${unit}: ${verdict})`);
    return met;
}

// One engine's figures; whether its targets are met.
async function measure(engine, ours, baseline) {
    const missing = lacking(engine, modules);
    if (missing !== '') {
        console.log(`${engine}: cannot be measured: ${missing}`);
        return false;
    }
    const page = await openPage(engine, modules);
    const mine = [];
    const theirs = [];
    let met;
    try {
        // Taken in turns, so that whatever else the machine does weighs on both alike.
        for (let i = 0; i < runs; ++i) {
            mine.push(await firstPromptMs(page, ours));
            theirs.push(await firstPromptMs(page, baseline));
        }
        const echo = await echoMs(page, ours);
        const pasted = [];
        for (const [, lineBytes] of pastes) {
            const each = [];
            for (let i = 0; i < runs; ++i) {
                each.push(await pasteTaskMs(page, ours, lineBytes));
            }
            pasted.push(median(each));
        }
        const [start, floor] = [median(mine), median(theirs)];
        console.log(
            `${engine}: first prompt on screen: namesort's page ${start.toFixed(1)} ms, ` +
                `the bare terminal ${floor.toFixed(1)} ms`,
        );
        met = [
            report(
                `start-up ratio (${(start - floor).toFixed(1)} ms after the bare terminal, ` +
                    `met too within ${targets.startAfterMs.toFixed(1)} ms)`,
                (start / floor).toFixed(2),
                'x',
                targets.startRatio,
                start / floor <= targets.startRatio || start - floor <= targets.startAfterMs,
            ),
            report(
                'key press to echo, median over a typed line',
                echo.toFixed(1),
                ' ms',
                targets.echoMs.toFixed(1),
                echo <= targets.echoMs,
            ),
            ...pastes.map(([how], i) =>
                report(
                    `longest task from a paste of 1 MB in ${how} until it is drawn`,
                    pasted[i].toFixed(0),
                    ' ms',
                    targets.pasteTaskMs,
                    pasted[i] <= targets.pasteTaskMs,
                ),
            ),
        ];
    } finally {
        await page.close();
    }
    met.push(await onASlowPhone(engine, ours, baseline));
    return met.every(Boolean);
}

// Where the engine has a phone here: whether no task before the first prompt is too long.
async function onASlowPhone(engine, ours, baseline) {
    if (lacking(engine, modules, 'phone') !== '') {
        return true;
    }
    const page = await openPage(engine, modules, { device: 'phone' });
    const mine = [];
    const theirs = [];
    try {
        await page.devTools('Emulation.setCPUThrottlingRate', { rate: slowdown });
        for (let i = 0; i < runs; ++i) {
            mine.push(await longestTaskMs(page, ours));
            theirs.push(await longestTaskMs(page, baseline));
        }
    } finally {
        await page.close();
    }
    const [longest, floor] = [median(mine), median(theirs)];
    console.log(
        `${engine} as a phone ${slowdown} times slower: the longest task before the first ` +
            `prompt: namesort's page ${longest.toFixed(0)} ms, the bare terminal ${floor.toFixed(0)} ms`,
    );
    return report(
        "longest task before the first prompt, on the slow phone (target: the bare terminal's)",
        longest.toFixed(0),
        ' ms',
        floor.toFixed(0),
        longest <= floor,
    );
}

async function main() {
    if (!fs.existsSync(pagePath)) {
        console.error(`${pagePath} not built (cmake --preset wasi && cmake --build --preset wasi)`);
        process.exit(1);
    }
    const ours = watched('namesort.html', fs.readFileSync(pagePath, 'utf8'));
    const baseline = baselinePage();
    const bytes = fs.statSync(pagePath).size;
    console.log(`page: ${pagePath}, median of ${runs} loads each`);
    const met = [];
    for (const engine of engines) {
        met.push(await measure(engine, ours, baseline));
    }
    met.push(report('page size', bytes, ' bytes', targets.bytes, bytes <= targets.bytes));
    fs.rmSync(folder, { recursive: true });
    process.exit(met.every(Boolean) ? 0 : 1);
}

main().catch((error) => {
    console.error(error.message);
    fs.rmSync(folder, { recursive: true, force: true });
    process.exit(1);
});
