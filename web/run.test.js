// A run of the page's own module (web/run.js), the one inlined in the page under test
// (NAMESORT_TEST_PAGE): what it writes and how it ends when each line is given to it as the line
// discipline hands it over, typed ahead of the read or once the read waits, and when a key
// signals it meanwhile.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { Input, run } = require(path.join(__dirname, 'run.js'));
const { compiled } = require(path.join(__dirname, 'load.js'));

const page = process.env.NAMESORT_TEST_PAGE ?? '';
const inlined = page && /id="namesort-module">([^<]*)</.exec(fs.readFileSync(page, 'utf8'));
const skip = !inlined && 'no page under test: run by namesort_tests --page-module=run';
const namesort = inlined ? compiled(inlined[1].trim()) : null;

const encoder = new TextEncoder();
const x49 = 'x'.repeat(49);
const asked =
    'Enter a name (last, first): Enter another name (last, first): ' +
    'Here are the names sorted alphabetically:\n';
const interrupt = { signal: 'interrupt' };
const quit = { signal: 'quit' };
const suspend = { signal: 'suspend' };

// name, what is typed ahead of the run, what is given at each read that waits (a line, null for
// the end of input, or a signal), what namesort writes, its status, how many reads waited
// prettier-ignore
const cases = [
    ['EachReadWaitsForItsLine', [], ['Smith, John\n', 'Adams, Ann\n', 'bye\n'], `${asked}Adams, Ann\nSmith, John\n`, 0, 3],
    ['LinesTypedAheadAreReadWithoutWaiting', ['Smith\n', 'Adams\n', 'bye\n'], [], `${asked}Adams\nSmith\n`, 0, 0],
    ['ALineLongerThanANameIsReadInParts', [`${x49}x\n`], ['Adams\n', 'bye\n'], `${asked}\n${x49}\n`, 0, 0],
    ['ALineInTwoPartsIsOneName', ['Smi'], ['th\n', 'Adams\n', 'bye\n'], `${asked}Adams\nSmith\n`, 0, 3],
    ['TheEndOfInputEndsEveryRead', [], [null], `${asked}You entered the same name twice!\n`, 0, 1],
    ['CtrlCAtAPromptEndsTheRun', ['Smith\n'], [interrupt], 'Enter a name (last, first): Enter another name (last, first): ', 130, 1],
    ['CtrlBackslashAtTheClosingPause', ['Smith\n', 'Adams\n'], [quit], `${asked}Adams\nSmith\n`, 131, 1],
    ['CtrlZDropsWhatWasTypedAndTheRunGoesOn', ['Smith\n', suspend], ['Zed\n', 'Adams\n', 'bye\n'], `${asked}Adams\nZed\n`, 0, 3],
];

for (const [name, ahead, given, output, status, waits] of cases) {
    test(name, { skip }, async () => {
        const input = new Input();
        const give = (item) => {
            if (item?.signal) {
                input.signal(item.signal);
            } else {
                input.deliver(item === null ? null : encoder.encode(item));
            }
        };
        ahead.forEach(give);
        const written = [];
        let waited = 0;
        const stateChanged = (state) => {
            if (state !== 'reading') {
                return;
            }
            ++waited;
            const next = given.shift();
            // As a key does: once the read waits, not within its call.
            queueMicrotask(() => give(next));
        };
        const ended = await run(namesort, {
            input,
            write: (part) => written.push(...part),
            stateChanged,
        });
        assert.deepEqual(
            { output: Buffer.from(written).toString('utf8'), status: ended, waited },
            { output, status, waited: waits },
        );
        // What was read leaves room for more to be typed.
        assert.equal(input.unread(), 0, 'bytes read, or flushed, still count as unread');
    });
}
