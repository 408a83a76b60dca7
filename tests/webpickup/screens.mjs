// Pictures of the pickup page for the README and for review: at the form (connected, Begin
// pressed), after the signature, and at the summary (while its 6.5 s pause holds the pad), acted
// out as signed-pickup with the pauses at their real lengths.
//   node screens.mjs --service PICKUP-PADSERVICE --screenshots DIR

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browser, options, service, traceSince, waitFor } from '../web/harness.mjs';
import { act, closePage, connected, openPickup, pagePart, parseScenario } from './pickuprun.mjs';

if (!options.screenshots)
    throw new Error('give --screenshots DIR');
const dir = path.resolve(options.screenshots);
fs.mkdirSync(dir, { recursive: true });
const scenario = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../scenarios/signed-pickup.txt');

const svc = await service();
const chromium = await browser();
try {
    const run = await openPickup(chromium, svc, { pauses: null });
    await run.page.setViewport({ width: 900, height: 560 });
    await connected(run);
    const shot = async (name) => {
        // The display is painted at the next frame after its push.
        await run.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        await run.page.screenshot({ path: path.join(dir, `${name}.png`) });
        console.log(path.join(dir, `${name}.png`));
    };
    await shot('pickup-page-start');
    const [begin, tick, stroke, ok] = parseScenario(fs.readFileSync(scenario, 'utf8'));
    await act(run, begin);
    await shot('pickup-page-form');
    await act(run, tick);
    await act(run, stroke);
    await shot('pickup-page-signed');
    await svc.pen(...ok.pen);
    await waitFor('the summary\'s pause', () => traceSince(svc, run.from).includes('pause 6500'));
    await shot('pickup-page-summary');
    await waitFor('the end', () => traceSince(svc, run.from).includes('end'), 30000);
    await closePage(run);
    await pagePart(run);
} finally {
    await chromium.close();
    await svc.stop();
}
