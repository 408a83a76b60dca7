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

test('a tab closed mid-pickup leaves the next page a blank pad with no ink', async (t) => {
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
        await pad.call('DrawText', 0, 2, 0, 20, 0, 0, 0, 'Name: John Doe');
        await pad.put('PadActive', 1);
    });
    assert.equal(set.error, undefined, JSON.stringify(set.error));
    await svc.pen('down 30 100', 'move 60 90', 'up 90 110', 'down 260 160', 'up 260 160');
    await holder.waitForFunction(() => window.events.length >= 3, { timeout: 20000 });
    const signed = await inPage(holder, (pad) => pad.get('InkCount'));
    assert.equal(signed.value, 3);
    const from = svc.trace().length;
    await holder.close();   // the customer's tab goes, mid-pickup

    const next = await servicePage(chromium, svc);
    await connectWhenFree(next);
    const found = await inPage(next, async (pad) => [await pad.get('InkCount'), await pad.call('QueryKeyRegion', 3)]);
    assert.deepEqual(found.value, [0, 0]);
    if (svc.canTrace) {
        const release = ['put 28 I2:1', 'call 105 I2:0 I2:0 I2:0 I2:320 I2:240', 'put 60 I2:1', 'put 28 I2:0'];
        const want = [...release, ...release, 'call 67', 'call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7',
                      'get 70 -> I2:0', 'call 107 I2:3 -> I2:0'];
        await waitFor('the handover and the next page\'s reads in the trace', () => traceSince(svc, from).length >= want.length);
        assert.deepEqual(traceSince(svc, from), want);
    }
    await next.close();
});
