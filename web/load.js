// Inflates and compiles namesort's module, inlined above as deflated base64, as the page loads:
// the browser's own code does both, beside the terminal's script, and compiles off the page's
// thread, which then only waits for it where a run starts.
'use strict';

window.namesortModule = (async () => {
    const base64 = document.getElementById('namesort-module').textContent.trim();
    let packed;
    // The browser's own decoder where it has one, many times faster than a loop.
    if (Uint8Array.fromBase64) {
        packed = Uint8Array.fromBase64(base64);
    } else {
        const text = atob(base64);
        packed = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            packed[i] = text.charCodeAt(i);
        }
    }
    const inflated = new ReadableStream({
        start(stream) {
            stream.enqueue(packed);
            stream.close();
        },
    }).pipeThrough(new DecompressionStream('deflate-raw'));
    return WebAssembly.compile(await new Response(inflated).arrayBuffer());
})();
