// The page's loader (web/load.js): the bytes that its base64 stands for, by the browser's own
// decoder and by the loop for a browser without one (no engine here lacks it), and the module
// that they inflate to.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const zlib = require('node:zlib');
const { test } = require('node:test');
const { bytesOf, compiled } = require(path.join(__dirname, 'load.js'));

const everyByte = Uint8Array.from({ length: 256 }, (_, i) => i);
// name, bytes: each length modulo 3 (so each padding), each byte value, and the digits "+" and
// "/" of the alphabet's end, first and last.
// prettier-ignore
const cases = [
    ['Nothing', []],
    ['OneByteTwoPads', [0x4e]],
    ['TwoBytesOnePad', [0x4e, 0x61]],
    ['ThreeBytesNoPad', [0x4e, 0x61, 0x6d]],
    ['ZeroBytesAtBothEnds', [0x00, 0x61, 0x6d, 0x00]],
    ['HighBytesAtBothEnds', [0xff, 0xfe, 0x80, 0xff]],
    ['PlusAndSlashDigits', [0xfb, 0xff, 0xbf]],
    ['EveryByte', [...everyByte]],
];
const decoders = [['TheLoop', undefined]];
if (Uint8Array.fromBase64) {
    decoders.push(['TheBrowsersOwn', Uint8Array.fromBase64]);
}

// The smallest module that exports something: a function "f" that returns 42.
// prettier-ignore
const smallestModule = Uint8Array.from([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f,
    0x03, 0x02, 0x01, 0x00, 0x07, 0x05, 0x01, 0x01, 0x66, 0x00, 0x00, 0x0a, 0x06, 0x01, 0x04,
    0x00, 0x41, 0x2a, 0x0b,
]);
// Node before 20.12 cannot inflate a raw deflate stream, as every browser can.
const inflates = (() => {
    try {
        return Boolean(new DecompressionStream('deflate-raw'));
    } catch {
        return false;
    }
})();
const skip = !inflates && 'this Node cannot inflate raw deflate streams';

for (const [decoder, decode] of decoders) {
    for (const [name, bytes] of cases) {
        test(`${decoder}/${name}`, () => {
            const base64 = Buffer.from(bytes).toString('base64');
            assert.deepEqual([...bytesOf(base64, decode)], bytes);
        });
    }
    test(`${decoder}/DeflatedModuleCompiles`, { skip }, async () => {
        const base64 = zlib.deflateRawSync(smallestModule).toString('base64');
        const instance = await WebAssembly.instantiate(await compiled(base64, decode));
        assert.equal(instance.exports.f(), 42);
    });
}
