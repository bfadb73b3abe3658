#!/usr/bin/env node
// namesort: the WebAssembly module beside this file, run under Node's WASI with this process's
// standard streams and its command line, and its exit status as this process's. namesort reads
// no environment, so none is handed in; it is given its arguments as a native program is, so
// that it ignores them in the same way.
'use strict';

// Node's WASI as this uses it came with Node 20: an older Node is told so in one line, and the
// command ends with status 2 (namesort's own are 0 and 1).
const oldest = 20;
const major = Number(process.versions.node.split('.')[0]);
if (major < oldest) {
    process.stderr.write(
        `namesort: needs Node.js ${oldest} or later, and this is Node.js ${process.versions.node}\n`,
    );
    process.exit(2);
}

const fs = require('node:fs');
const path = require('node:path');

// Node warns on standard error that WASI is experimental; namesort writes nothing there, so
// neither does its command. Every other warning is let through.
const { emitWarning } = process;
process.emitWarning = (warning, ...rest) => {
    const type = typeof rest[0] === 'object' && rest[0] !== null ? rest[0].type : rest[0];
    if (type === 'ExperimentalWarning' && String(warning).includes('WASI')) {
        return;
    }
    emitWarning.call(process, warning, ...rest);
};
const { WASI } = require('node:wasi');

// Runs the module in `file` with the arguments `args` to its end and sets the exit status from
// it.
function run(file, args = []) {
    const wasi = new WASI({
        version: 'preview1',
        args: ['namesort', ...args],
        env: {},
        stdin: 0,
        stdout: 1,
        stderr: 2,
        returnOnExit: true,
    });
    const compiled = new WebAssembly.Module(fs.readFileSync(file));
    // Newer Nodes hand WASI's calls to the module as fast C++ calls, each of which V8 compiles
    // a stub for as the module is instantiated: some milliseconds, more than the whole run
    // takes. Called through plain functions, they need none; namesort makes a few dozen calls.
    const imports = {};
    for (const [name, call] of Object.entries(wasi.wasiImport)) {
        imports[name] = (...args) => call(...args);
    }
    const instance = new WebAssembly.Instance(compiled, { wasi_snapshot_preview1: imports });
    process.exitCode = wasi.start(instance);
}

if (require.main === module) {
    run(path.join(__dirname, 'namesort.wasm'), process.argv.slice(2));
} else {
    module.exports = run;
}
