#!/usr/bin/env node
// The pad service's benchmarks, in a real browser (Debian's chromium, headless, through the
// puppeteer-core that scripts/ensure-node installs in tests/web):
//
// 1. One crossing from a page: a QueryKeyRegion called through web/padclient.js (imported from
//    the service, as an integrator's page on its own origin does) and answered, beside the
//    floor: the same request's text sent over a bare WebSocket to padservice-echo, a Qt
//    WebSockets echo on loopback, from the same page in the same run. The two alternate sample
//    by sample, one pair a millisecond at most, so the service sees at most 1000 messages a
//    second (its bound is 2000) and both see the same machine.
// 2. The service's memory: resident size (and its parts, anonymous and of files), peak resident
//    size and malloc heap (through the heap probe, preloaded) when idle, with a page connected,
//    after a signature of 100,000 points played through --pen-stdin, and after the page read it
//    back as SignatureData.
//
//   node bench/padservice/padservice-bench.mjs [--build DIR] [--service PICKUP-PADSERVICE]
//        [--echo PADSERVICE-ECHO] [--heap-probe LIBPADSERVICE-HEAPPROBE.so] [--chromium PATH]
//        [--samples N] [--points N] [--only crossing|memory]
//
// The programs not given are taken from the build folder (default build/release): its
// service/pickup-padservice and bench/padservice/. Pin the whole run with taskset; the browser
// and both servers inherit it. The lines it prints (read by scripts/bench-table.py):
//
//   padservice crossing: QueryKeyRegion through padclient.js, 5000 samples: median 190.0 us, p99 445.0 us
//   padservice echo floor: bare WebSocket echo, 5000 samples: median 175.0 us, p99 370.0 us
//   padservice crossing over the echo floor: median 1.09, p99 1.20
//   padservice memory idle: resident 25.4 MiB, peak 25.4 MiB, heap in use 1.6 MiB; resident anonymous 3.7 MiB, of files 21.7 MiB
//   padservice memory with a page: resident ..., peak ..., heap in use ...; resident anonymous ..., of files ...
//   padservice memory after 100000 points: ... (400 events)
//   padservice memory after the signature read: ... (SignatureData, 1783628 bytes)
//   padservice memory, peak resident over idle: +6.5 MiB with the signature played, +16.5 MiB after the page read it
//
// Exit status 1 when something fails (named on stderr), 2 for a usage error.

import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WAIT_MS = 30_000;          // for a program's start, a page's load, a connection
const PEN_WAIT_MS = 120_000;    // for a chunk of the signature to be played, a browser's call
const MIB = 1024 * 1024;

function usage(why) {
    if (why)
        process.stderr.write(`padservice-bench: ${why}\n`);
    process.stderr.write('usage: padservice-bench.mjs [--build DIR] [--service PATH] [--echo PATH] [--heap-probe PATH]\n'
        + '                            [--chromium PATH] [--samples N] [--points N] [--only crossing|memory]\n');
    process.exit(2);
}

function parseArgs(argv) {
    const options = { build: path.join(root, 'build/release'), samples: 5000, points: 100_000, warmup: 500 };
    for (let i = 0; i < argv.length; ++i) {
        const name = argv[i];
        const value = argv[i + 1];
        const whole = () => {
            if (!/^[1-9][0-9]*$/.test(value ?? ''))
                usage(`${name} needs a whole number above 0`);
            return Number(value);
        };
        switch (name) {
        case '--build': case '--service': case '--echo': case '--heap-probe': case '--chromium':
            if (value === undefined)
                usage(`${name} needs a path`);
            options[name.slice(2).replace('-p', 'P')] = path.resolve(value);
            break;
        case '--samples': options.samples = whole(); break;
        case '--points': options.points = whole(); break;
        case '--only':
            if (value !== 'crossing' && value !== 'memory')
                usage('--only takes crossing or memory');
            options.only = value;
            break;
        case '-h': case '--help': usage(); break;
        default: usage(`unknown argument ${name}`);
        }
        ++i;
    }
    options.service ??= path.join(options.build, 'service/pickup-padservice');
    options.echo ??= path.join(options.build, 'bench/padservice/padservice-echo');
    options.heapProbe ??= path.join(options.build, 'bench/padservice/libpadservice-heapprobe.so');
    for (const what of ['service', 'echo']) {
        if (!fs.existsSync(options[what]))
            fail(`${options[what]} was not built`);
    }
    return options;
}

// What is still running when the benchmark fails: each is ended before it exits.
const running = new Set();

function fail(why) {
    process.stderr.write(`padservice-bench: ${why}\n`);
    for (const child of running)
        child.kill('SIGKILL');
    process.exit(1);
}

// Finds the browser as the browser tests do: a path given, else chromium on the PATH.
function findChromium(given) {
    if (given)
        return given;
    for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(folder, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    fail('no chromium on the PATH (Debian: apt-get install chromium), and no --chromium PATH');
}

function loadPuppeteer() {
    const require = createRequire(path.join(root, 'tests/web/package.json'));
    try {
        return require('puppeteer-core');
    } catch {
        fail('puppeteer-core is not installed in tests/web (run scripts/ensure-node)');
    }
}

// A child program whose output is read line by line; a line is waited for with a bound.
class Child {
    constructor(name, program, args, env = {}) {
        this.name = name;
        this.lines = { stdout: [], stderr: [] };
        this.waiters = [];
        this.process = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, ...env } });
        running.add(this.process);
        this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => {
            running.delete(this.process);
            this.exit = signal ?? code;
            this.wake();
            resolve();
        }));
        this.process.on('error', (error) => fail(`${name}: cannot start ${program}: ${error.message}`));
        for (const stream of ['stdout', 'stderr']) {
            readline.createInterface({ input: this.process[stream] }).on('line', (line) => {
                this.lines[stream].push(line);
                this.wake();
            });
        }
        // A service that cannot take more pen lines makes a write fail; the wait then says why.
        this.process.stdin.on('error', () => {});
    }

    wake() {
        for (const waiter of this.waiters.splice(0))
            waiter();
    }

    // The first line of `stream` from `from` on that matches `pattern`, as its match.
    async waitFor(stream, pattern, what, ms = WAIT_MS, from = 0) {
        const deadline = Date.now() + ms;
        for (;;) {
            const lines = this.lines[stream];
            for (let i = from; i < lines.length; ++i) {
                const match = pattern.exec(lines[i]);
                if (match)
                    return match;
            }
            if (this.exit !== undefined)
                throw new Error(`${this.name} ended (${this.exit}) before ${what}${this.tail()}`);
            const left = deadline - Date.now();
            if (left <= 0)
                throw new Error(`${this.name}: no ${what} within ${ms / 1000} s${this.tail()}`);
            await new Promise((resolve) => {
                const timer = setTimeout(resolve, left);
                this.waiters.push(() => {
                    clearTimeout(timer);
                    resolve();
                });
            });
        }
    }

    tail() {
        const last = this.lines.stderr.slice(-12);
        return last.length ? `; its last words:\n  ${last.join('\n  ')}` : '';
    }

    async stop() {
        if (this.exit === undefined) {
            this.process.stdin.end();
            this.process.kill('SIGTERM');
        }
        await this.exited;
    }
}

// The bench page's own origin: a blank page, cross-origin isolated so that performance.now()
// has its fine resolution (5 us, not the 100 us of an ordinary page).
function startPageServer() {
    const server = http.createServer((request, response) => {
        if (request.url !== '/') {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {
            'Content-Type': 'text/html; charset=utf-8',
            'Cross-Origin-Opener-Policy': 'same-origin',
            'Cross-Origin-Embedder-Policy': 'require-corp',
            'Cache-Control': 'no-store',
        });
        response.end('<!doctype html><meta charset="utf-8"><title>pad service benchmark</title>\n');
    });
    return new Promise((resolve, reject) => {
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => resolve(server));
    });
}

async function startService(options, origin, env = {}) {
    const service = new Child('pickup-padservice', options.service,
        ['--port', '0', '--no-pad-window', '--pen-stdin', '--allow-origin', origin],
        { QT_QPA_PLATFORM: 'offscreen', ...env });
    const [, port] = await service.waitFor('stdout', /^pickup-padservice: listening on http:\/\/127\.0\.0\.1:(\d+)\//,
        'its listening line');
    service.port = Number(port);
    return service;
}

async function launchBrowser(puppeteer, chromium, profile) {
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--disable-background-timer-throttling',
        '--disable-renderer-backgrounding', `--user-data-dir=${profile}`];
    if (process.getuid?.() === 0)
        args.push('--no-sandbox');
    // The profile is the browser's home too: nothing of it (its crash reports' settings) lands in
    // the user's.
    const browser = await puppeteer.launch({
        executablePath: chromium, headless: true, args, protocolTimeout: PEN_WAIT_MS,
        env: { ...process.env, HOME: profile },
    });
    const child = browser.process();
    running.add(child);
    child.on('exit', () => running.delete(child));
    return browser;
}

async function openPage(browser, origin) {
    const page = await browser.newPage();
    page.on('pageerror', (error) => process.stderr.write(`padservice-bench: the page: ${error.message}\n`));
    await page.goto(`${origin}/`, { timeout: WAIT_MS });
    return page;
}

// In the page: padclient.js, imported from the service, connected and holding the pad. The
// pad is set up as a pickup's signature screen sets it (a key region, the signature window and
// box, the pad on) so that a QueryKeyRegion reads a real key and pen samples become ink.
async function connectPad(page, service) {
    await page.evaluate(async (base) => {
        const { PadClient } = await import(`${base}/padclient.js`);
        const events = [];
        const pad = await PadClient.connect({
            url: `${base.replace(/^http/, 'ws')}/pad`,
            onEvent: (index) => events.push(index),
        });
        await pad.call('AddKeyRegion', 3, 1, 250, 10, 60, 40);
        await pad.call('SetSignatureWindow', 1, 12, 176, 318, 55);
        await pad.call('SetSignatureBox', 3, 178, 309, 51);
        await pad.put('PadActive', 1);
        globalThis.bench = { pad, events };
    }, `http://127.0.0.1:${service.port}`);
}

function median(sorted) {
    const middle = sorted.length >> 1;
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function percentile(sorted, p) {
    return sorted[Math.max(0, Math.ceil(p / 100 * sorted.length) - 1)];
}

function summary(times) {
    const sorted = Float64Array.from(times).sort();
    return { median: median(sorted) * 1000, p99: percentile(sorted, 99) * 1000 };
}

async function crossingBench(options, puppeteer, chromium, origin, profile) {
    const echo = new Child('padservice-echo', options.echo, ['--port', '0']);
    const service = await startService(options, origin);
    const browser = await launchBrowser(puppeteer, chromium, profile);
    try {
        const [, echoPort] = await echo.waitFor('stdout', /^padservice-echo: listening on ws:\/\/127\.0\.0\.1:(\d+)\//,
            'its listening line');
        const page = await openPage(browser, origin);
        await connectPad(page, service);
        const result = await page.evaluate(async ({ echoUrl, samples, warmup }) => {
            const echo = new WebSocket(echoUrl);
            await new Promise((resolve, reject) => {
                echo.onopen = resolve;
                echo.onerror = () => reject(new Error(`cannot connect to the echo at ${echoUrl}`));
            });
            let answered = null;
            echo.onmessage = () => answered();
            // The floor carries the crossing's own request, as padclient.js would write it.
            const text = JSON.stringify({ req: 1000, kind: 'call', id: 107, args: [{ I2: 3 }] });
            const echoOnce = () => new Promise((resolve) => {
                answered = resolve;
                echo.send(text);
            });
            const { pad } = globalThis.bench;
            const crossing = [], floor = [];
            // At most one pair a millisecond: the service's bound is 2000 messages a second.
            let slot = performance.now();
            for (let i = 0; i < warmup + samples; ++i) {
                for (const which of i % 2 ? ['echo', 'crossing'] : ['crossing', 'echo']) {
                    const start = performance.now();
                    if (which === 'echo')
                        await echoOnce();
                    else
                        await pad.call('QueryKeyRegion', 3);
                    const took = performance.now() - start;
                    if (i >= warmup)
                        (which === 'echo' ? floor : crossing).push(took);
                }
                slot = Math.max(slot + 1, performance.now());
                while (performance.now() < slot) {
                    // a busy wait: a timer cannot wait a millisecond
                }
            }
            echo.close();
            return { crossing, floor, isolated: globalThis.crossOriginIsolated };
        }, { echoUrl: `ws://127.0.0.1:${echoPort}/`, samples: options.samples, warmup: options.warmup });
        if (!result.isolated)
            process.stderr.write('padservice-bench: the page is not cross-origin isolated: times are to 100 us only\n');
        const crossing = summary(result.crossing), floor = summary(result.floor);
        const us = (value) => `${value.toFixed(1)} us`;
        console.log(`padservice crossing: QueryKeyRegion through padclient.js, ${options.samples} samples: `
            + `median ${us(crossing.median)}, p99 ${us(crossing.p99)}`);
        console.log(`padservice echo floor: bare WebSocket echo, ${options.samples} samples: `
            + `median ${us(floor.median)}, p99 ${us(floor.p99)}`);
        console.log(`padservice crossing over the echo floor: median ${(crossing.median / floor.median).toFixed(2)}, `
            + `p99 ${(crossing.p99 / floor.p99).toFixed(2)}`);
    } finally {
        await browser.close();
        await Promise.all([service.stop(), echo.stop()]);
    }
}

// The service's resident and peak resident size (/proc), and its heap through the probe.
async function memoryOf(service, fifo) {
    const status = fs.readFileSync(`/proc/${service.process.pid}/status`, 'utf8');
    const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(status)[1]);
    let heap = null;
    if (fifo) {
        const from = service.lines.stderr.length;
        fs.writeFileSync(fifo, 'x');
        const [, inUse] = await service.waitFor('stderr', /^padservice-heap: in use (\d+) bytes/, 'the heap probe\'s answer',
            WAIT_MS, from);
        heap = Number(inUse);
    }
    return { resident: kib('VmRSS') * 1024, anonymous: kib('RssAnon') * 1024, files: kib('RssFile') * 1024,
        peak: kib('VmHWM') * 1024, heap };
}

function memoryLine(what, figures, extra = '') {
    const mib = (bytes) => `${(bytes / MIB).toFixed(1)} MiB`;
    const heap = figures.heap === null ? 'heap not measured (no heap probe)' : `heap in use ${mib(figures.heap)}`;
    console.log(`padservice memory ${what}: resident ${mib(figures.resident)}, peak ${mib(figures.peak)}, ${heap}; `
        + `resident anonymous ${mib(figures.anonymous)}, of files ${mib(figures.files)}${extra}`);
}

// The signature: strokes of 250 points (the last one at least 2), every point inside the
// signature window and each one apart from the one before, as bench/much-ink.py draws its long
// signature. One point is a down and an up at the same place.
function* penLines(points) {
    const sizes = Array(Math.floor(points / 250)).fill(250);
    if (points % 250)
        sizes.push(points % 250);
    if (sizes.length > 1 && sizes.at(-1) === 1) {
        sizes[sizes.length - 2] = 249;
        sizes[sizes.length - 1] = 2;
    }
    for (const [stroke, count] of sizes.entries()) {
        const at = (i) => `${20 + i % 280} ${185 + (stroke * 7 + i) % 40}`;
        yield `down ${at(0)}\n`;
        for (let i = 1; i < count - 1; ++i)
            yield `move ${at(i)}\n`;
        yield `up ${at(Math.max(count - 1, 0))}\n`;
    }
}

// The lines go in chunks, each waited for by its last "pen: ok" before the next: a real pen gives
// a few hundred samples a second, and a whole signature queued at once would measure the queue.
const PEN_CHUNK = 500;

async function playPen(service, points) {
    const input = service.process.stdin;
    let lines = 0, from = 0;
    const played = async () => {
        const [last] = await service.waitFor('stdout', new RegExp(`^pen: ok ${lines}$|^pen: error .*`),
            `"pen: ok ${lines}"`, PEN_WAIT_MS, from);
        if (last.startsWith('pen: error'))
            throw new Error(`the service refused a pen line: ${last}`);
        from = service.lines.stdout.length;
    };
    for (const line of penLines(points)) {
        ++lines;
        input.write(line);
        if (lines % PEN_CHUNK === 0)
            await played();
    }
    if (lines % PEN_CHUNK)
        await played();
}

async function memoryBench(options, puppeteer, chromium, origin, profile) {
    let fifo = null;
    const env = {};
    if (fs.existsSync(options.heapProbe)) {
        fifo = path.join(profile, '..', 'heap-probe');
        fs.rmSync(fifo, { force: true });
        const made = spawn('mkfifo', [fifo], { stdio: 'inherit' });
        const code = await new Promise((resolve) => made.on('exit', resolve));
        if (code !== 0)
            fail(`cannot make the heap probe's FIFO ${fifo}`);
        env.LD_PRELOAD = options.heapProbe;
        env.PADSERVICE_HEAP_FIFO = fifo;
    }
    const service = await startService(options, origin, env);
    const browser = await launchBrowser(puppeteer, chromium, profile);
    try {
        const idle = await memoryOf(service, fifo);
        memoryLine('idle', idle);
        const page = await openPage(browser, origin);
        await connectPad(page, service);
        memoryLine('with a page', await memoryOf(service, fifo));
        await playPen(service, options.points);
        const events = await page.evaluate(() => globalThis.bench.events.length);
        const played = await memoryOf(service, fifo);
        memoryLine(`after ${options.points} points`, played, ` (${events} events)`);
        const bytes = await page.evaluate(async () => {
            const signature = await globalThis.bench.pad.get('SignatureData');
            return new TextEncoder().encode(signature).length;
        });
        const after = await memoryOf(service, fifo);
        memoryLine('after the signature read', after, ` (SignatureData, ${bytes} bytes)`);
        const over = (peak) => {
            const mib = (peak - idle.resident) / MIB;
            return `${mib >= 0 ? '+' : ''}${mib.toFixed(1)} MiB`;
        };
        console.log(`padservice memory, peak resident over idle: ${over(played.peak)} with the signature played, `
            + `${over(after.peak)} after the page read it`);
    } finally {
        await browser.close();
        await service.stop();
    }
}

async function main() {
    const options = parseArgs(process.argv.slice(2));
    const puppeteer = loadPuppeteer();
    const chromium = findChromium(options.chromium);
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'padservice-bench.'));
    const pageServer = await startPageServer();
    const origin = `http://127.0.0.1:${pageServer.address().port}`;
    try {
        if (options.only !== 'memory')
            await crossingBench(options, puppeteer, chromium, origin, path.join(scratch, 'crossing-profile'));
        if (options.only !== 'crossing')
            await memoryBench(options, puppeteer, chromium, origin, path.join(scratch, 'memory-profile'));
    } finally {
        pageServer.close();
        fs.rmSync(scratch, { recursive: true, force: true });
    }
}

main().catch((error) => fail(error.message));
