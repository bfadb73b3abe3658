// Starts compiling namesort's module, inlined above as base64, while the browser goes on with
// the terminal's script: the two overlap, and the first prompt comes sooner.
'use strict';

window.namesortModule = (() => {
    const text = atob(document.getElementById('namesort-module').textContent.trim());
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
        bytes[i] = text.charCodeAt(i);
    }
    return WebAssembly.compile(bytes);
})();
