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

// The page's own scripts in the order they run: the loader first, so that the module compiles
// while the rest is read; then, after the terminal's, the page's parts; and terminal.js, which
// ties them together.
const loader = 'load.js';
const parts = [
    'line.js',
    'run.js',
    'keys.js',
    'screen.js',
    'fit.js',
    'sizing.js',
    'speech.js',
    'terminal.js',
];
if (require.main !== module) {
    module.exports = { pageScripts: [loader, ...parts] };
    return;
}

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
const scripts = [
    read(here, loader),
    dependency('@xterm/xterm', 'lib/xterm.js'),
    dependency('@xterm/addon-fit', 'lib/addon-fit.js'),
    ...parts.map((part) => read(here, part)),
].map(inline);
const hashes = scripts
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
    SCRIPTS: scripts.map((script) => `<script>${script}</script>`).join('\n'),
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
