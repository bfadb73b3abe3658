// Makes the page: one HTML file with the module, the scripts and the styles inlined, so that it
// opens from disk and works offline. Its Content-Security-Policy lets only these scripts run
// (each by its hash) and the module compile, and allows no request of any kind.
//   node web/build.js MODULE.wasm VERSION OUTPUT.html
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const [modulePath, version, output] = process.argv.slice(2);
if (!output) {
    console.error('usage: node build.js MODULE.wasm VERSION OUTPUT.html');
    process.exit(2);
}
const here = __dirname;
const read = (...parts) => fs.readFileSync(path.join(here, ...parts), 'utf8');
const dependency = (name, file) =>
    fs.readFileSync(require.resolve(`${name}/${file}`, { paths: [here] }), 'utf8');

// Inside a <script>, only "</script" could end it early; "<\/" means the same to JavaScript.
const inline = (script) => script.replace(/<\/(script)/gi, '<\\/$1');
const scripts = {
    LOAD_JS: inline(read('load.js')),
    XTERM_JS: inline(dependency('@xterm/xterm', 'lib/xterm.js')),
    FIT_JS: inline(dependency('@xterm/addon-fit', 'lib/addon-fit.js')),
    PAGE_JS: inline(read('terminal.js')),
};
const hashes = Object.values(scripts)
    .map((script) => `'sha256-${crypto.createHash('sha256').update(script).digest('base64')}'`)
    .join(' ');

const values = {
    ...scripts,
    SCRIPT_HASHES: hashes,
    VERSION: version,
    XTERM_CSS: dependency('@xterm/xterm', 'css/xterm.css').trim(),
    PAGE_CSS: read('page.css').trim(),
    MODULE: fs.readFileSync(modulePath).toString('base64'),
};
const page = read('page.html').replace(/@([A-Z_]+)@/g, (whole, name) => {
    if (!(name in values)) {
        throw new Error(`page.html names @${name}@, which build.js does not make`);
    }
    return values[name];
});
fs.writeFileSync(output, page);
