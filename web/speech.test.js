// What a screen reader is told (web/speech.js): each line that namesort writes, a prompt once
// namesort waits after it, and what is left of a line once a key has erased part of it, as
// text, without what only tells a terminal how to draw it.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const { Transcript, lineLeft } = require(path.join(__dirname, 'speech.js'));

const bytes = (text) => new TextEncoder().encode(text);
const wait = Symbol('namesort waits');

// name, what namesort writes (strings, split as its writes split them, and `wait` where it
// waits), what is heard
// prettier-ignore
const cases = [
    ['APromptIsHeardOnceNamesortWaits', ['Enter a name (last, first): ', wait], ['Enter a name (last, first):']],
    ['NothingIsHeardBeforeThat', ['Enter a name (last, first): '], []],
    ['EachLineIsHeard', ['Here are the names sorted alphabetically:\nAdams\nSmith\n'], ['Here are the names sorted alphabetically:', 'Adams', 'Smith']],
    ['ALetterSplitBetweenWritesIsHeardWhole', [new Uint8Array([0x5a, 0x6f, 0xc3]), new Uint8Array([0xab, 0x0a])], ['Zo\u00eb']],
    ['EscapeSequencesAreNotHeard', ['\x1b[1;31mSmith\x1b[0m\x1b[6n\n'], ['Smith']],
    ['ALinksAddressIsNotHeard', ['\x1b]8;;https://example.invalid/\x1b\\Adams\x1b]8;;\x07\n'], ['Adams']],
    ['AnUnendedSequenceIsNotHeard', ['Smith\x1b[', '2K\n'], ['Smith']],
    ['ControlCharactersAreNotHeard', ['Sm\x07ith\r\n\x01\n'], ['Smith']],
    ['ATabIsASpace', ['Ab\tc\n'], ['Ab c']],
    ['EmptyLinesAreNotHeard', ['\n\nAdams\n', wait], ['Adams']],
];
for (const [name, written, heard] of cases) {
    test(name, () => {
        const said = [];
        const transcript = new Transcript((line) => said.push(line));
        for (const part of written) {
            if (part === wait) {
                transcript.flush();
            } else {
                transcript.wrote(typeof part === 'string' ? bytes(part) : part);
            }
        }
        assert.deepEqual(said, heard);
    });
}

// name, the line's bytes after the erase, what is heard
// prettier-ignore
const left = [
    ['WhatIsLeftOfTheLine', 'Smith, ', 'Smith,'],
    ['NothingLeft', '', 'nothing typed'],
    ['OnlyBlanksLeft', '  ', 'nothing typed'],
    ['ALetterBeyondAscii', 'Zo\u00eb ', 'Zo\u00eb'],
    ['AnEscapeTypedIsNotHeard', 'ab\x1b[D', 'ab'],
];
for (const [name, line, heard] of left) {
    test(name, () => assert.equal(lineLeft([...bytes(line)]), heard));
}
