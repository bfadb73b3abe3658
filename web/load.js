// Inflates and compiles namesort's module, inlined above as deflated base64, as the page loads:
// the browser's own code does both, beside the terminal's script, and compiles off the page's
// thread, which then only waits for it where a run starts.
'use strict';

((root, make) => {
    if (typeof module === 'object' && module.exports) {
        module.exports = make();
    } else {
        const base64 = document.getElementById('namesort-module').textContent.trim();
        root.namesortModule = make().compiled(base64, Uint8Array.fromBase64);
    }
})(typeof self === 'object' ? self : this, () => {
    // The bytes that BASE64 stands for: by the browser's own decoder where it has one (DECODE),
    // many times faster than a loop.
    function bytesOf(base64, decode) {
        if (decode) {
            return decode(base64);
        }
        const text = atob(base64);
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            bytes[i] = text.charCodeAt(i);
        }
        return bytes;
    }

    // The module that BASE64 holds, deflated.
    async function compiled(base64, decode) {
        const packed = bytesOf(base64, decode);
        const inflated = new ReadableStream({
            start(stream) {
                stream.enqueue(packed);
                stream.close();
            },
        }).pipeThrough(new DecompressionStream('deflate-raw'));
        return WebAssembly.compile(await new Response(inflated).arrayBuffer());
    }

    return { bytesOf, compiled };
});
