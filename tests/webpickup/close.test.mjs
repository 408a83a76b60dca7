// The pickup page closed at each step of a pickup leaves the pad released: its part of the trace
// is the desktop program's up to that step, then ReleasePad twice (the window's QueryUnload and
// Unload); the service's handover follows; and the next page finds a blank pad with no ink.
//   node close.test.mjs --service PICKUP-PADSERVICE --replay PICKUP-REPLAY

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { browser, connectIn, inPage, needsPen, options, service, servicePage, traceSince, waitFor } from '../web/harness.mjs';
import { RELEASE, act, isHandover, closePage, connected, lineDiff, openPickup, pagePart, parseScenario, replayTrace } from './pickuprun.mjs';

if (!options.replay)
    throw new Error('give --replay PICKUP-REPLAY: the desktop program\'s trace of each step is the one to match');
const scenarios = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../scenarios');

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

const text = (lines) => lines.map((line) => line + '\n').join('');

function sameLines(got, want, what) {
    if (text(got) !== text(want))
        assert.fail(`${what} (- wanted, + the page):\n${lineDiff(text(want), text(got))}`);
}

// The next page holds the pad and finds it blank: no ink, no key latched.
async function nextPageFindsBlank() {
    const next = await servicePage(chromium, svc);
    let refused;
    await waitFor('the pad to be free for the next page', async () => {
        refused = await connectIn(next, svc);
        return refused === null || refused.closing !== 'busy';
    });
    assert.equal(refused, null, JSON.stringify(refused));
    const found = await inPage(next, async (pad) => [await pad.get('InkCount'), await pad.get('SignatureData'),
                                                     await pad.call('QueryKeyRegion', 3)]);
    assert.deepEqual(found.value, [0, 'velnor-ink 1\nink 0 0\n', 0]);
    const from = svc.trace().length;
    await inPage(next, (pad) => pad.close());
    await next.close();
    await waitFor('the next page\'s going', () => isHandover(traceSince(svc, from)));
}

test('closed before Begin: start-up, then the release twice, as the window closed at once', async () => {
    const run = await openPickup(chromium, svc);
    await connected(run);
    await closePage(run);
    const { part } = await pagePart(run);
    sameLines(part, await replayTrace(options.replay, 'close\n'), 'the page\'s trace differs from pickup-replay\'s for "close"');
    await nextPageFindsBlank();
});

test('closed mid-signature (the pen still down): start-up, Begin, then the release twice', async (t) => {
    if (!needsPen(t, svc))
        return;
    const run = await openPickup(chromium, svc);
    await connected(run);
    const [begin] = parseScenario('begin name="Livia Marchand" number=110011001\n');
    await act(run, begin);
    await svc.pen('down 30 200', 'move 45 196', 'move 60 205');
    await closePage(run);
    const { part } = await pagePart(run);
    // No pen-up, no event: the page sent nothing between Begin and its going.
    sameLines(part, await replayTrace(options.replay, 'begin name="Livia Marchand" number=110011001\nclose\n'),
              'the page\'s trace differs from pickup-replay\'s for Begin then close');
    await svc.pen('up 60 205');   // the old device's pen: the new one was never touched
    await nextPageFindsBlank();
});

test('closed during the summary\'s pause: the signed pickup up to that pause, then the release twice, no end', async (t) => {
    if (!needsPen(t, svc))
        return;
    const run = await openPickup(chromium, svc, { pauses: null });   // real lengths: the summary stays up 6.5 s
    await connected(run);
    const actions = parseScenario(fs.readFileSync(path.join(scenarios, 'signed-pickup.txt'), 'utf8'));
    const ok = actions.pop();
    for (const action of actions)
        await act(run, action);
    await svc.pen(...ok.pen);
    await waitFor('the summary\'s pause in the trace', () => traceSince(svc, run.from).includes('pause 6500'));
    await closePage(run);
    const { part } = await pagePart(run);
    const signed = fs.readFileSync(path.join(scenarios, 'signed-pickup.trace'), 'utf8').split('\n');
    const upToPause = signed.slice(0, signed.indexOf('pause 6500') + 1).filter((line) => !/^event /.test(line));
    sameLines(part.filter((line) => !/^event /.test(line)), [...upToPause, ...RELEASE, ...RELEASE],
              'the page\'s crossings differ from the signed pickup\'s up to the summary, then the release twice');
    assert.ok(!part.includes('end'));
    await nextPageFindsBlank();
});
