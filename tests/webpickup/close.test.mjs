// The pickup page closed at each step of a pickup leaves the pad released: its part of the trace
// is the desktop program's up to that step, then ReleasePad twice (the window's QueryUnload and
// Unload); the service's handover follows; and the next page finds a blank pad: a white display,
// no ink, no key latched.
//   node close.test.mjs --service PICKUP-PADSERVICE --replay PICKUP-REPLAY

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { browser, needsPen, options, service, servicePage, traceSince, waitFor } from '../web/harness.mjs';
import { HANDOVER, RELEASE, act, isHandover, closePage, connected, lineDiff, openPickup, pagePart, parseScenario, replayTrace } from './pickuprun.mjs';

// Or from the environment, where tests/winservice/winservice.sh starts the test: the Windows
// pickup-replay, run through cmake/wine-run ($PICKUP_WEB_REPLAY_RUNNER).
const replay = options.replay ?? process.env.PICKUP_WEB_REPLAY;
const runner = process.env.PICKUP_WEB_REPLAY_RUNNER || null;
if (!replay)
    throw new Error('give --replay PICKUP-REPLAY (or $PICKUP_WEB_REPLAY): the desktop program\'s trace of each step is the one to match');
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

// The next page holds the pad and finds it blank: a white display (the service's own page may
// watch it), no ink, no key latched. A bare WebSocket, so the display can be asked for.
async function nextPageFindsBlank() {
    const next = await servicePage(chromium, svc);
    let found;
    let from;
    await waitFor('the pad to be free for the next page', async () => {
        from = svc.trace().length;
        found = await next.evaluate(async (url) => {
            const socket = new WebSocket(url);
            const answers = [];
            let wake = () => {};
            socket.onmessage = (message) => { answers.push(JSON.parse(message.data)); wake(); };
            socket.onclose = () => wake();
            const answer = async (test) => {
                for (;;) {
                    const found_ = answers.find(test);
                    if (found_ || socket.readyState === WebSocket.CLOSED)
                        return found_ ?? null;
                    await new Promise((resolve) => { wake = resolve; });
                }
            };
            await new Promise((resolve) => { socket.onopen = resolve; });
            socket.send(JSON.stringify({ hello: 1 }));
            const hello = await answer((m) => 'hello' in m || 'closing' in m);
            if (!hello || hello.closing)
                return { busy: true };
            const id = (name) => hello.contract.find((row) => row.name === name).id;
            // A control draws its display itself: there is none to watch.
            socket.send(JSON.stringify(hello.pad === 'simulated' ? { req: 1, display: 'watch' } : { req: 1, kind: 'get', id: id('InkCount') }));
            socket.send(JSON.stringify({ req: 2, kind: 'get', id: id('InkCount') }));
            socket.send(JSON.stringify({ req: 3, kind: 'get', id: id('SignatureData') }));
            socket.send(JSON.stringify({ req: 4, kind: 'call', id: id('QueryKeyRegion'), args: [{ I2: 3 }] }));
            const [display, ink, data, key] = [await answer((m) => m.req === 1), await answer((m) => m.req === 2),
                                               await answer((m) => m.req === 3), await answer((m) => m.req === 4)];
            socket.close();
            const rows = display.display ? atob(display.display.rows) : String.fromCharCode(0).repeat(40 * 240);
            return { black: [...rows].filter((c) => c !== '\0').length, bytes: rows.length,
                     ink: ink.result.I2, data: data.result.S, key: key.result.I2 };
        }, svc.wsUrl + `?key=${encodeURIComponent(svc.key)}`);
        return !found.busy;
    });
    assert.deepEqual(found, { black: 0, bytes: 40 * 240, ink: 0, data: 'velnor-ink 1\nink 0 0\n', key: 0 });
    await next.close();
    await waitFor('the next page\'s going', () => isHandover(traceSince(svc, from).slice(-HANDOVER.length)));
}

test('closed before Begin: start-up, then the release twice, as the window closed at once', async () => {
    const run = await openPickup(chromium, svc);
    await connected(run);
    await closePage(run);
    const { part } = await pagePart(run);
    sameLines(part, await replayTrace(replay, 'close\n', runner), 'the page\'s trace differs from pickup-replay\'s for "close"');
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
    sameLines(part, await replayTrace(replay, 'begin name="Livia Marchand" number=110011001\nclose\n', runner),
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
