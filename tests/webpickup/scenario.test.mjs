// A scenario of tests/scenarios acted out through the pickup page against pickup-replay's trace
// for it (the .trace beside it):
//   node scenario.test.mjs --service PICKUP-PADSERVICE --scenario tests/scenarios/NAME.txt
//   (or the harness's options for a service already running: tests/web/README.md)
// The page's part of the service's trace is pickup-replay's, byte for byte: every crossing, pause,
// end and event line in place. The page takes its events in turn, so at a pen-up on a key its
// crossings for 10 stand before the line of 11, as the desktop program's do, and after the
// program's end no event is handed to it.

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

test(`${scenarioFile.split('/').pop()} through the page gives pickup-replay's trace`, async (t) => {
    if (!needsPen(t, svc))
        return;
    const actions = readScenario(scenarioFile);
    const { part, errors } = await runScenario(chromium, svc, actions);
    const want = fs.readFileSync(traceFile, 'utf8');
    assert.deepEqual(errors, [], 'the page threw');
    if (text(part) !== want)
        assert.fail(`the page's trace differs from ${traceFile} (- pickup-replay, + the page):\n` + lineDiff(want, text(part)));
});
