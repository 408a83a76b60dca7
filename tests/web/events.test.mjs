// The pad's events reach the page as they are raised, in order: the pen played through the
// service's --pen-stdin on a form the page set up, the events the page heard beside the trace's.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, connectIn, inPage, needsPen, service, servicePage, traceSince } from './harness.mjs';

let svc;
let chromium;
let page;

before(async () => {
    svc = await service();
    chromium = await browser();
    page = await servicePage(chromium, svc);
    assert.equal(await connectIn(page, svc), null);
    // A signature window across the middle, two keys below it, the pen on.
    const set = await inPage(page, async (pad) => {
        await pad.call('SetSignatureWindow', 1, 12, 60, 296, 80);
        await pad.call('AddKeyRegion', 0, 1, 30, 155, 40, 20);
        await pad.call('AddKeyRegion', 3, 1, 250, 155, 40, 20);
        await pad.put('PadActive', 1);
    });
    assert.equal(set.error, undefined, JSON.stringify(set.error));
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

async function heard(count) {
    await page.waitForFunction((n) => window.events.length >= n, { timeout: 20000 }, count);
    return page.evaluate(() => window.events.splice(0));
}

test('pen strokes raise their events in order, each as the trace has it', async (t) => {
    if (!needsPen(t, svc))
        return;
    const from = svc.trace().length;
    // [pen lines, the events they raise]
    const strokes = [
        [['down 260 160', 'up 262 162'], [10, 11]],                     // a tap on key 3
        [['down 30 100', 'move 50 90', 'move 70 110', 'up 90 100'], [11]],  // ink, no key
        [['down 40 160', 'move 150 100', 'up 260 160'], [11]],          // from key 0 to key 3: no touch of either
        [['down 40 160', 'up 40 160'], [10, 11]],                       // a tap on key 0
    ];
    const all = [];
    for (const [lines, events] of strokes) {
        await svc.pen(...lines);
        assert.deepEqual(await heard(events.length), events, lines.join(', '));
        all.push(...events);
    }
    const got = await inPage(page, async (pad) => [await pad.call('QueryKeyRegion', 3), await pad.call('QueryKeyRegion', 3),
                                                   await pad.call('QueryKeyRegion', 0), await pad.get('InkCount')]);
    // Key 3 latched once and read once; key 0 latched by its own tap; ink from the second stroke
    // and the part of the third inside the window.
    assert.deepEqual(got.value.slice(0, 3), [1, 0, 1]);
    assert.ok(got.value[3] >= 4, `InkCount ${got.value[3]}`);
    if (svc.canTrace) {
        const events = traceSince(svc, from).filter((line) => line.startsWith('event '));
        assert.deepEqual(events, all.map((index) => `event ${index}`));
    }
    assert.deepEqual(await page.evaluate(() => window.events), [], 'no event heard twice');
});

test('a listener added by onEvent hears the events; the one it removed does not', async (t) => {
    if (!needsPen(t, svc))
        return;
    await page.evaluate(() => {
        window.second = [];
        window.removed = [];
        window.pad.onEvent((index) => window.second.push(index));
        const stop = window.pad.onEvent((index) => window.removed.push(index));
        stop();
    });
    await svc.pen('down 260 160', 'up 260 160');
    await heard(2);
    assert.deepEqual(await page.evaluate(() => [window.second, window.removed]), [[10, 11], []]);
});

