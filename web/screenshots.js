// Draws the pictures of the page in doc/: a session at a desktop's window and at a phone's, in
// Chromium, with the scrollbars that a person sees.
//   node web/screenshots.js PAGE.html NODE_MODULES
'use strict';

const path = require('node:path');
const { openPage } = require('../tests/page/browsers.js');

const [pagePath, modules] = process.argv.slice(2);
if (!modules) {
    console.error('usage: node web/screenshots.js PAGE.html NODE_MODULES');
    process.exit(2);
}

// A person types two names and the closing word, one key at a time.
async function session(page) {
    await page.goto(`file://${path.resolve(pagePath)}`);
    for (const line of ['Smith, John', 'Adams, Ann', 'bye']) {
        await page.waitFor(() => window.namesort?.status.state === 'reading');
        for (const key of line) {
            await page.press(key);
        }
        await page.press('Enter');
    }
    await page.waitFor(() => window.namesort.status.state === 'ended');
}

async function main() {
    for (const device of ['desktop', 'phone']) {
        const page = await openPage('chromium', modules, { device });
        try {
            await session(page);
            await page.screenshot(path.join(__dirname, '..', 'doc', `page-${device}.png`));
        } finally {
            await page.close();
        }
    }
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});
