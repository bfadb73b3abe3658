// Makes the page: one HTML file with the module, the scripts and the styles inlined, so that it
// opens from disk and works offline, with the notices of everything in it. Its
// Content-Security-Policy lets only these scripts run (each by its hash) and the module compile,
// and allows no request of any kind.
//   node web/build.js MODULE.wasm VERSION OUTPUT.html NODE_MODULES NOTICE...
// NODE_MODULES is where web/package-lock.json's packages are installed; each NOTICE is a file of
// notices of what the module holds, put in the page after namesort's own licence.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const [modulePath, version, output, modules, ...notices] = process.argv.slice(2);
if (!modules) {
    console.error('usage: node build.js MODULE.wasm VERSION OUTPUT.html NODE_MODULES NOTICE...');
    process.exit(2);
}
const here = __dirname;
const read = (...parts) => fs.readFileSync(path.join(...parts), 'utf8');
const dependency = (name, file) => read(modules, name, file);

// Inside a <script>, "</script" ends it early, and "<!--" makes the parser take a later
// "<script" for the start of one more script, in which the page's own "</script>" ends nothing:
// each is written with a backslash ("<\/script", "<\!--"), which means the same in a
// JavaScript string, pattern or comment, where these can stand. A source map's comment would
// point the browser's tools at a file that is not there.
const inline = (script) =>
    script
        .replace(/\n?\/\/# sourceMappingURL=\S*\s*$/, '\n')
        .replace(/<(\/script|!--)/gi, (_, what) => `<\\${what}`);
const scripts = {
    LOAD_JS: inline(read(here, 'load.js')),
    XTERM_JS: inline(dependency('@xterm/xterm', 'lib/xterm.js')),
    FIT_JS: inline(dependency('@xterm/addon-fit', 'lib/addon-fit.js')),
    LINE_JS: inline(read(here, 'line.js')),
    PAGE_JS: inline(read(here, 'terminal.js')),
};
const hashes = Object.values(scripts)
    .map((script) => `'sha256-${crypto.createHash('sha256').update(script).digest('base64')}'`)
    .join(' ');

const escaped = (text) =>
    text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').trimEnd();
// Whose code the page holds, and under which terms: namesort's, the terminal's, and what the
// module was linked with.
const licences = [
    ['namesort', read(here, '..', 'LICENSE')],
    ['xterm.js', dependency('@xterm/xterm', 'LICENSE')],
    ['xterm.js fit addon', dependency('@xterm/addon-fit', 'LICENSE')],
    ...notices.map((file) => ['what the WebAssembly module was linked with', read(file)]),
]
    .map(([name, text]) => `<h2>${escaped(name)}</h2>\n<pre>${escaped(text)}</pre>`)
    .join('\n');

const values = {
    ...scripts,
    SCRIPT_HASHES: hashes,
    VERSION: version,
    XTERM_CSS: dependency('@xterm/xterm', 'css/xterm.css').trim(),
    PAGE_CSS: read(here, 'page.css').trim(),
    LICENCES: licences,
    // Deflated, the module is a quarter of its size: less for the page to load and parse, and
    // inflated by the browser's own code (load.js).
    MODULE: zlib
        .deflateRawSync(fs.readFileSync(modulePath), { level: zlib.constants.Z_BEST_COMPRESSION })
        .toString('base64'),
};
const page = read(here, 'page.html').replace(/@([A-Z_]+)@/g, (whole, name) => {
    if (!(name in values)) {
        throw new Error(`page.html names @${name}@, which build.js does not make`);
    }
    return values[name];
});
fs.writeFileSync(output, page);
