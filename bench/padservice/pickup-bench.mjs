#!/usr/bin/env node
// The pickup page's figures, in Debian's chromium through the browser tests' harness (tests/web),
// beside the desktop program's in the same run:
//
// 1. Begin from the page: the click on Begin to the answer of Begin's last crossing (the page's
//    handlers all done), measured in the page, over RUNS pickups of signed-pickup; beside it the
//    desktop workflow's Begin (workflow_bench's BM_Begin: the same three value images drawn and
//    sent, over an in-process stub pad, no browser and no socket).
// 2. Crossings per pickup: the calls, gets and puts in the page's part of the service's trace for
//    each scenario of tests/scenarios, beside pickup-replay's for it, run now.
// 3. The page's first paint after connecting: from the hello's answer reaching the page to the
//    first frame painted with the page ready (start-up's crossings done, Begin enabled); and from
//    the navigation's start to that frame.
//
//   node bench/padservice/pickup-bench.mjs --service PICKUP-PADSERVICE --replay PICKUP-REPLAY
//        --workflow-bench WORKFLOW_BENCH [--runs N] [--chromium PATH]
//
// The lines it prints:
//   pickup page Begin: click to the last crossing, 30 pickups: median 9.1 ms, p90 11.0 ms
//   pickup desktop Begin: BM_Begin (workflow over a stub pad): 0.31 ms
//   pickup crossings per pickup, signed-pickup: page 78, pickup-replay 78
//   pickup page first paint after connecting, 30 pages: median 2.0 ms, p90 3.1 ms; from navigation: median 60.2 ms, p90 70.0 ms

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browser, options, service } from '../../tests/web/harness.mjs';
import { act, closePage, connected, openPickup, pagePart, parseScenario, replayTrace, runScenario }
    from '../../tests/webpickup/pickuprun.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const scenarios = path.join(root, 'tests/scenarios');
const runs = Number(options.runs ?? 30);
for (const needed of ['replay', 'workflow-bench']) {
    if (!options[needed])
        throw new Error(`give --${needed} PATH`);
}

const quantile = (values, q) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const ms = (value) => `${value.toFixed(1)} ms`;
const spread = (values) => `median ${ms(quantile(values, 0.5))}, p90 ${ms(quantile(values, 0.9))}`;
const isCrossing = (line) => /^(call|get|put|error) /.test(line);

// In the page: the hello's arrival, then the first frame painted once Begin is enabled.
function watchReady() {
    window.__ready = new Promise((resolve) => {
        const start = () => {
            const button = document.getElementById('cmdStart');
            const check = () => {
                if (button.disabled)
                    return false;
                requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now())));
                return true;
            };
            if (!check()) {
                const watch = new MutationObserver(() => { if (check()) watch.disconnect(); });
                watch.observe(button, { attributes: true, attributeFilter: ['disabled'] });
            }
        };
        document.addEventListener('DOMContentLoaded', start);
    });
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
        constructor(...args) {
            super(...args);
            this.addEventListener('message', (message) => {
                if (window.__helloAt === undefined && typeof message.data === 'string' && /^\{"hello"/.test(message.data))
                    window.__helloAt = performance.now();
            });
        }
    };
}

// Begin pressed in the page with the scenario's values; the time to its last crossing's answer.
async function timedBegin(run, begin) {
    return run.page.evaluate(async (values) => {
        for (const [id, value] of Object.entries(values)) {
            if (value !== undefined)
                document.getElementById(id).value = value;
        }
        const started = performance.now();
        document.getElementById('cmdStart').click();
        await window.pickup.idle();
        return performance.now() - started;
    }, { cboName: begin.name, cboNumber: begin.number, cboInsurance: begin.insurance });
}

async function main() {
    const svc = await service();
    const chromium = await browser();
    try {
        const signed = parseScenario(fs.readFileSync(path.join(scenarios, 'signed-pickup.txt'), 'utf8'));
        const begins = [];
        const afterHello = [];
        const fromNavigation = [];
        for (let i = 0; i < runs; i++) {
            const run = await openPickup(chromium, svc, { before: watchReady });
            await connected(run);
            const ready = await run.page.evaluate(() => window.__ready);
            const helloAt = await run.page.evaluate(() => window.__helloAt);
            afterHello.push(ready - helloAt);
            fromNavigation.push(ready);
            for (const action of signed) {
                if (action.verb === 'begin') {
                    begins.push(await timedBegin(run, action));
                    continue;
                }
                await act(run, action);
            }
            await closePage(run);
            await pagePart(run);
        }
        console.log(`pickup page Begin: click to the last crossing, ${runs} pickups: ${spread(begins)}`);

        const desktop = spawnSync(options['workflow-bench'], ['--benchmark_filter=^BM_Begin$', '--benchmark_format=json'],
                                  { encoding: 'utf8', env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
        if (desktop.status !== 0)
            throw new Error(`workflow_bench ended with ${desktop.status}: ${desktop.stderr}`);
        const row = JSON.parse(desktop.stdout).benchmarks.find((b) => b.name === 'BM_Begin');
        const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[row.time_unit];
        console.log(`pickup desktop Begin: BM_Begin (workflow over a stub pad): ${(row.real_time * scale).toFixed(2)} ms`);

        for (const file of fs.readdirSync(scenarios).filter((name) => name.endsWith('.txt')).sort()) {
            const text = fs.readFileSync(path.join(scenarios, file), 'utf8');
            if (/^\s*snapshot\b/m.test(text))
                continue;   // pickup-replay's --frames alone
            const { part } = await runScenario(chromium, svc, parseScenario(text));
            const desktopTrace = await replayTrace(options.replay, text);
            console.log(`pickup crossings per pickup, ${file.replace(/\.txt$/, '')}: page ${part.filter(isCrossing).length}, `
                        + `pickup-replay ${desktopTrace.filter(isCrossing).length}`);
        }
        console.log(`pickup page first paint after connecting, ${runs} pages: ${spread(afterHello)}; `
                    + `from navigation: ${spread(fromNavigation)}`);
    } finally {
        await chromium.close();
        await svc.stop();
    }
}

main().catch((error) => {
    process.stderr.write(`pickup-bench: ${error.stack || error}\n`);
    process.exit(1);
});
