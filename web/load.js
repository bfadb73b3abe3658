// Compiles namesort's module, inlined above as base64, as the page loads.
'use strict';

window.namesortModule = (() => {
    const base64 = document.getElementById('namesort-module').textContent.trim();
    let bytes;
    // The browser's own decoder where it has one, many times faster than a loop.
    if (Uint8Array.fromBase64) {
        bytes = Uint8Array.fromBase64(base64);
    } else {
        const text = atob(base64);
        bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            bytes[i] = text.charCodeAt(i);
        }
    }
    // Compiled at once, the module can run, and write its first prompt, before the page is
    // first drawn; a browser that compiles no module this large at once is given a promise of
    // one, as is a module that does not compile (which then says why).
    try {
        return new WebAssembly.Module(bytes);
    } catch {
        return WebAssembly.compile(bytes);
    }
})();
