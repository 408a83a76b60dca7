// A scenario of tests/scenarios acted out through the pickup page against pickup-replay's trace
// for it (the .trace beside it):
//   node scenario.test.mjs --service PICKUP-PADSERVICE --scenario tests/scenarios/NAME.txt [--exact 1]
//   (or the harness's options for a service already running: tests/web/README.md)
// Every crossing, pause and end of the page's part of the service's trace is pickup-replay's,
// byte for byte and in order, and the pad raised the same events in the same order. Where an
// event's line stands may differ: the service writes it when the pad raises it, and at a pen-up
// on a key the pad raises 10 and 11 at once, while the desktop program has handled 10 before the
// pad raises 11 (and raises no 11 after the program's end). With --exact 1 the whole trace is
// compared byte for byte, event lines in place.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, test } from 'node:test';
import { browser, needsPen, options, service } from '../web/harness.mjs';
import { lineDiff, readScenario, runScenario } from './pickuprun.mjs';

// Or from the environment, where a script that passes only the service's options starts the test
// (tests/winservice/winservice.sh, for the Windows service under Wine).
const scenarioFile = options.scenario ?? process.env.PICKUP_WEB_SCENARIO;
if (!scenarioFile)
    throw new Error('give --scenario FILE (a tests/scenarios/*.txt with its .trace beside it) or $PICKUP_WEB_SCENARIO');
const traceFile = scenarioFile.replace(/\.txt$/, '.trace');
const exact = options.exact === '1';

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

const isEvent = (line) => /^event \d+$/.test(line);
const text = (lines) => lines.map((line) => line + '\n').join('');

test(`${scenarioFile.split('/').pop()} through the page gives pickup-replay's trace`, async (t) => {
    if (!needsPen(t, svc))
        return;
    const actions = readScenario(scenarioFile);
    const { part, errors } = await runScenario(chromium, svc, actions);
    const want = fs.readFileSync(traceFile, 'utf8');
    const wantLines = want.split('\n').slice(0, -1);
    assert.deepEqual(errors, [], 'the page threw');
    const diff = text(part) === want ? null : lineDiff(want, text(part));
    if (diff)
        console.log(`# the whole trace, event lines in place (- pickup-replay, + the page):\n${diff}`.replace(/\n/g, "\n# "));
    if (exact) {
        assert.ok(!diff, `the page's trace differs from ${traceFile}`);
        return;
    }
    const crossings = part.filter((line) => !isEvent(line));
    const wantCrossings = wantLines.filter((line) => !isEvent(line));
    if (text(crossings) !== text(wantCrossings))
        assert.fail(`the page's crossings differ from ${traceFile}'s (- pickup-replay, + the page):\n`
                    + lineDiff(text(wantCrossings), text(crossings)));
    // The pen-up whose OK ended the pickup raised its 11 too; the page handled nothing after the end.
    const events = part.filter(isEvent);
    const wantEvents = wantLines.filter(isEvent);
    if (wantLines[wantLines.length - 1] === 'end' && events.length === wantEvents.length + 1)
        assert.equal(events.pop(), 'event 11');
    assert.deepEqual(events, wantEvents);
});
