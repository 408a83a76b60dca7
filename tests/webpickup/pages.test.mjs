// Two pickup pages at once: the second is told the pad is busy, says so to its user, and sends
// nothing to the pad; once the first has gone, the second, reloaded, holds the pad and starts up
// as the first did.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, service, traceSince } from '../web/harness.mjs';
import { closePage, connected, lineDiff, openPickup, pagePart } from './pickuprun.mjs';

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

const status = (run) => run.page.$eval('#status', (element) => element.textContent);
const beginDisabled = (run) => run.page.$eval('#cmdStart', (button) => button.disabled);

test('the second page says the pad is busy and touches nothing; reloaded after the first went, it holds the pad', async () => {
    const first = await openPickup(chromium, svc);
    await connected(first);
    const startUp = traceSince(svc, first.from);
    assert.ok(startUp.length > 0, 'the first page started up');

    const second = await openPickup(chromium, svc);
    await connected(second);
    assert.equal(await second.page.evaluate(() => window.__heard.closed), 4001);
    assert.match(await status(second), /busy/i);
    assert.equal(await beginDisabled(second), true, 'Begin stays off on the busy page');
    assert.deepEqual(traceSince(svc, second.from), [], 'the busy page sent nothing to the pad');
    assert.equal(await beginDisabled(first), false, 'the first page goes on');

    await closePage(first);
    await pagePart(first);
    const again = svc.trace().length;
    await second.page.reload();
    second.from = again;
    await connected(second);
    const secondStartUp = traceSince(svc, again);
    assert.equal(secondStartUp.join('\n'), startUp.join('\n'), lineDiff(startUp.join('\n'), secondStartUp.join('\n')));
    assert.doesNotMatch(await status(second), /busy/i);
    await closePage(second);
    await pagePart(second);
});
