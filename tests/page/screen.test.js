// The X screen that a page on a screen is shown on (tests/page/browsers.js): once asked to
// stop, it leaves no server running and no socket in /tmp/.X11-unix, as a server that is
// killed does.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { XScreen } = require(path.join(__dirname, 'browsers.js'));

const hasXvfb = childProcess.spawnSync('sh', ['-c', 'command -v Xvfb']).status === 0;

test('AStoppedScreenLeavesNothing', { skip: !hasXvfb && 'no Xvfb here' }, async () => {
    const screen = await XScreen.start();
    const socket = `/tmp/.X11-unix/X${screen.name.slice(1)}`;
    // Known by its inode: another server, of a test beside this one, may take the number next.
    const inode = (file) => fs.statSync(file, { throwIfNoEntry: false })?.ino;
    let its;
    try {
        its = inode(socket);
        assert.notEqual(its, undefined, `the server has no socket ${socket}`);
    } finally {
        await screen.stop();
    }
    const { exitCode, signalCode } = screen.server;
    assert.ok(exitCode !== null || signalCode !== null, 'the server runs on');
    assert.notEqual(inode(socket), its, `the stopped screen left its socket ${socket}`);
});
