// One page holds the pad at a time: a second page is told "busy" and gets nothing of the pad;
// when the holder goes mid-pickup (its tab closed), the service hands the pad back as the
// operator window's close does, and the next page finds it blank, with no ink and no key.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, connectIn, inPage, needsPen, service, servicePage, traceSince, waitFor } from './harness.mjs';

let svc;
let chromium;

before(async () => {
    svc = await service();
    chromium = await browser();
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

// Connects once the pad is free again (the last holder's close is the service's to see).
async function connectWhenFree(page) {
    let last;
    await waitFor('the pad to be free', async () => {
        last = await connectIn(page, svc);
        return last === null || last.closing !== 'busy';
    });
    assert.equal(last, null, JSON.stringify(last));
}

test('a second page gets busy and nothing of the pad; it gets the pad once the first lets go', async () => {
    const first = await servicePage(chromium, svc);
    const second = await servicePage(chromium, svc);
    assert.equal(await connectIn(first, svc), null);
    const busy = await connectIn(second, svc);
    assert.deepEqual({ ...busy, message: undefined },
                     { name: 'PadClosed', code: 4001, closing: 'busy', why: 'another page holds the pad', message: undefined });
    assert.equal((await inPage(first, (pad) => pad.get('InkCount'))).value, 0, 'the holder goes on');
    await inPage(first, (pad) => pad.close());
    await connectWhenFree(second);
    assert.equal((await inPage(second, (pad) => pad.get('InkCount'))).value, 0);
    await inPage(second, (pad) => pad.close());
    await Promise.all([first.close(), second.close()]);
});

// How a holding page goes mid-pickup, and the page that comes next: a reloaded page is its own
// next page.
const WAYS = [
    ['whose tab is closed', async (holder) => { await holder.close(); return servicePage(chromium, svc); }],
    ['reloaded', async (holder) => { await holder.reload(); return preparePage(holder); }],
    ['sent elsewhere', async (holder) => { await holder.goto('about:blank'); return servicePage(chromium, svc); }],
    ['whose renderer crashes', async (holder) => {
        await holder.goto('chrome://crash').catch(() => {});
        return servicePage(chromium, svc);
    }],
];

async function preparePage(page) {
    await page.evaluate(async () => {
        window.padclient = await import('/padclient.js');
        window.events = [];
    });
    return page;
}

for (const [way, go] of WAYS) {
    test(`a page ${way} mid-pickup leaves the next page a blank pad with no ink and none of its pictures`, async (t) => {
        if (!needsPen(t, svc))
            return;
        const holder = await servicePage(chromium, svc);
        await connectWhenFree(holder);
        const set = await inPage(holder, async (pad) => {
            await pad.call('ConfigureDisplay', 0, 320, 240, 180, 120, 2050, 1520);
            await pad.call('SetSignatureWindow', 1, 12, 60, 296, 80);
            await pad.call('AddKeyRegion', 3, 1, 250, 155, 40, 20);
            await pad.call('DrawBitmap', 1, 2, 0, 0, 320, 240, 1);
            await pad.call('UpdateRegion', 2, 0, 0, 320, 240);
            const canvas = new OffscreenCanvas(60, 13);
            canvas.getContext('2d').fillRect(0, 0, 30, 13);
            const stamp = await pad.sendPicture(canvas);
            await pad.sendPicture(canvas, { handle: 4 });
            await pad.call('DrawBitmap', 0, 2, 97, 0, 60, 13, 4);
            await pad.call('DrawBitmap', 0, 3, 0, 0, 60, 13, stamp.handle);
            await pad.put('PadActive', 1);
            return stamp.handle;
        });
        assert.equal(set.value, 8, JSON.stringify(set.error));
        await svc.pen('down 30 100', 'move 60 90', 'up 90 110', 'down 260 160', 'up 260 160');
        await holder.waitForFunction(() => window.events.length >= 3, { timeout: 20000 });
        assert.equal((await inPage(holder, (pad) => pad.get('InkCount'))).value, 3);
        const from = svc.trace().length;

        const next = await go(holder);
        await connectWhenFree(next);
        const found = await inPage(next, async (pad) => {
            const out = [await pad.get('InkCount'), await pad.call('QueryKeyRegion', 3)];
            try {
                await pad.call('DrawBitmap', 0, 3, 0, 0, 60, 13, 8);
            } catch (error) {
                out.push(error.words);
            }
            return out;
        });
        assert.deepEqual(found.value, [0, 0, 'no picture with handle 8']);
        if (svc.canTrace) {
            const release = ['put 28 I2:1', 'call 105 I2:0 I2:0 I2:0 I2:320 I2:240', 'put 60 I2:1', 'put 28 I2:0'];
            // Key 3, touched and never asked about, is drained in the handover.
            const drain = ['call 107 I2:0 -> I2:0', 'call 107 I2:1 -> I2:0', 'call 107 I2:2 -> I2:0', 'call 107 I2:3 -> I2:1'];
            const want = [...release, ...release, 'call 67', 'call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7', ...drain,
                          'get 70 -> I2:0', 'call 107 I2:3 -> I2:0', 'error 104 "no picture with handle 8"'];
            await waitFor('the handover and the next page\'s reads in the trace', () => traceSince(svc, from).length >= want.length);
            assert.deepEqual(traceSince(svc, from), want);
        }
        await inPage(next, (pad) => pad.close());
        await next.close();
        if (!holder.isClosed())
            await holder.close();
    });
}
