// Checks every link between the project's documents as a reader follows it: to a file that is
// there and, where the link names one, to a heading of it that is there, whatever the link's
// form (inline, with a title, by reference), and none inside code; by remark-validate-links,
// which names headings as the project's Git host does. Links to the web are not followed.
//   node web/links.js NODE_MODULES     (the npm packages, as the wasi build installs them)
// Exits 1 and lists what it found, or 0.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const modules = process.argv[2];
if (!modules || !fs.existsSync(path.join(modules, 'remark-cli'))) {
    console.error(
        `web/links.js: ${modules ?? 'NODE_MODULES'} holds no remark-cli; the wasi build ` +
            'installs the npm packages there (cmake --preset wasi && cmake --build --preset wasi)',
    );
    process.exit(2);
}
const root = path.join(__dirname, '..');
const documents = ['.', 'doc'].flatMap((dir) =>
    fs
        .readdirSync(path.join(root, dir))
        .filter((name) => name.endsWith('.md'))
        .map((name) => path.join(dir, name)),
);
// Not a repository's: the documents' links are checked as files, not as a host's pages.
const plugin = `${path.resolve(modules, 'remark-validate-links', 'index.js')}=repository:false`;
const cli = path.resolve(modules, 'remark-cli', 'cli.js');
const ran = spawnSync(
    process.execPath,
    [cli, '--frail', '--quiet', '--no-stdout', '--color=false', '--use', plugin, ...documents],
    { cwd: root, stdio: 'inherit' },
);
if (ran.status !== 0) {
    process.exit(1);
}
console.log(`checked the links of ${documents.length} documents: each leads somewhere`);
