// Checks the project's JavaScript as clang-format and clang-tidy check its C++: every script is
// laid out as prettier lays it out (.prettierrc.json) and eslint's recommended rules find
// nothing, for a page's script with the browser's globals and for Node's with Node's.
//   node web/lint.js NODE_MODULES     (the page's npm packages, as the wasi build installs them)
// Exits 1 and lists what it found, or 0.
'use strict';

const fs = require('node:fs');
const { createRequire } = require('node:module');
const path = require('node:path');

const modules = process.argv[2];
if (!modules) {
    console.error('usage: node web/lint.js NODE_MODULES');
    process.exit(2);
}
if (!fs.existsSync(path.join(modules, 'eslint'))) {
    console.error(
        `web/lint.js: ${modules} holds no eslint; the wasi build installs the npm packages ` +
            'there (cmake --preset wasi && cmake --build --preset wasi)',
    );
    process.exit(2);
}
const load = createRequire(path.join(path.resolve(modules), 'package.json'));
const { ESLint } = load('eslint');
const js = load('@eslint/js');
const globals = load('globals');
const prettier = load('prettier');

const root = path.join(__dirname, '..');
const inPage = require('./build.js').pageScripts.map((name) => `web/${name}`);
const scripts = ['web', 'npm', 'tests/page', 'bench'].flatMap((dir) =>
    fs
        .readdirSync(path.join(root, dir))
        .filter((name) => /\.c?js$/.test(name))
        .map((name) => `${dir}/${name}`),
);

async function main() {
    const eslint = new ESLint({
        cwd: root,
        overrideConfigFile: true,
        overrideConfig: [
            js.configs.recommended,
            {
                languageOptions: {
                    ecmaVersion: 2022,
                    sourceType: 'commonjs',
                    globals: globals.node,
                },
            },
            {
                files: inPage,
                languageOptions: {
                    sourceType: 'script',
                    // What the page's other scripts define, each script names where it
                    // uses it.
                    globals: { ...globals.browser, module: 'readonly' },
                },
            },
            // A driven page's functions run in the browser.
            {
                files: ['tests/page/*.js', 'bench/page.js', 'web/screenshots.js'],
                languageOptions: { globals: { ...globals.node, ...globals.browser } },
            },
        ],
    });
    const results = await eslint.lintFiles(scripts);
    const report = (await eslint.loadFormatter('stylish')).format(results);
    let failed = results.some((result) => result.errorCount + result.warningCount > 0);
    if (report) {
        process.stdout.write(report);
    }
    for (const script of [...scripts, 'web/package.json', '.prettierrc.json']) {
        const file = path.join(root, script);
        const options = { ...(await prettier.resolveConfig(file)), filepath: file };
        if (!(await prettier.check(fs.readFileSync(file, 'utf8'), options))) {
            console.log(`${script}: not laid out as prettier lays it out`);
            failed = true;
        }
    }
    console.log(
        `checked ${scripts.length} scripts: ${failed ? 'findings above' : 'nothing found'}`,
    );
    process.exitCode = failed ? 1 : 0;
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
