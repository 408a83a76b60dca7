// Another user of this machine, in a browser of their own, reaches the service's pages but not
// the pad: the service tells by the socket's owner that the page is not this user's, and no key
// changes that (the key is for a browser whose user the system cannot tell). Needs root, to
// start the other user's chromium as nobody.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { browser, chromiumPath, running, service, servicePage, tempDir } from './harness.mjs';

const asRoot = process.getuid?.() === 0;
const why = !asRoot ? 'not root: no other user\'s browser can be started' : running ? 'a running service: the peer check is tested on a service these tests start' : '';

let svc;
let chromium;
let page;

before(async () => {
    if (why)
        return;
    svc = await service();
    // A chromium of the user nobody, with a home and a profile of its own that nobody can write.
    const home = tempDir('nobody');
    fs.chmodSync(home, 0o777);
    const wrapper = path.join(home, 'chromium-as-nobody');
    fs.writeFileSync(wrapper, `#!/bin/sh\nHOME=${home} exec setpriv --reuid=nobody --regid=nogroup --clear-groups ${chromiumPath()} "$@"\n`);
    fs.chmodSync(wrapper, 0o755);
    const profile = path.join(home, 'profile');
    fs.mkdirSync(profile, { mode: 0o777 });
    fs.chmodSync(profile, 0o777);
    chromium = await browser([], { executablePath: wrapper, userDataDir: profile });
    page = await servicePage(chromium, svc);
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

// Connects with this key (none when undefined); answers the pad's kind or the close.
function connectWith(key) {
    return page.evaluate(async (key) => {
        try {
            const pad = await window.padclient.PadClient.connect({ key });
            const kind = pad.hello.pad;
            pad.close();
            await new Promise((resolve) => pad.onClose(resolve));
            return { held: kind };
        } catch (error) {
            return { name: error.name, code: error.code };
        }
    }, key);
}

test('another user\'s page is refused the pad, whatever key it shows', { skip: why || false }, async () => {
    const errBefore = svc.err.length;
    // No key, a guessed one, a near miss, and this user's own: the socket's owner decides.
    for (const [what, key] of [['none', undefined], ['guessed', 'a-key-guessed'], ['near', `${svc.key}x`], ['this user\'s', svc.key]])
        assert.deepEqual(await connectWith(key), { name: 'PadClosed', code: 1006 }, `key: ${what}`);
    const said = svc.err.slice(errBefore).split('\n').filter((line) => line.includes('"GET /pad"'));
    assert.equal(said.length, 4, said.join('\n'));
    for (const line of said)
        assert.match(line, /another user's process/);
    assert.ok(!svc.err.includes(svc.key), 'the key is never in what the service writes');
});

test('this user\'s page is let in beside it: the refusals were the other user\'s', { skip: why || false }, async () => {
    const own = await browser();
    try {
        const ownPage = await servicePage(own, svc);
        assert.equal(await ownPage.evaluate(async () => {
            const pad = await window.padclient.PadClient.connect({});
            const kind = pad.hello.pad;
            pad.close();
            return kind;
        }), 'simulated');
    } finally {
        await own.close();
    }
});
