// What the browser tests share: the service (started here, or one already running), Debian's
// chromium through puppeteer-core, a static server for pages of another origin, and small
// helpers that run code in a page. Options (after the test file's name):
//   --service PATH        the pickup-padservice to start (each test file starts its own)
//   --service-url URL     instead, a service already running (http://127.0.0.1:PORT/), with
//   --key-file FILE       its key file or start page (the key is read from it, never printed)
//   --pen-input FILE      where the running service reads its --pen-stdin lines (a named pipe)
//   --service-output FILE what it prints on stdout (to wait for its `pen: ok N` lines)
//   --trace-file FILE     its --trace file
//   --page-port N         the port of the test's page of another origin that the running service
//                         allows (--allow-origin http://127.0.0.1:N)
//   --chromium PATH       the browser (default: $CHROMIUM, else chromium on PATH)
// A test that needs what a running service was not given skips, saying what it needs.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

// What CTest reads as a skip: the tools are missing, not the service at fault. A CI run
// installed them (./test), so there a missing tool is a failure, never a quiet skip.
const SKIP = 77;
function skipAll(why) {
    if (process.env.CI === 'true') {
        console.log(`# failed: ${why} (CI=true: ./test installs it)`);
        process.exit(1);
    }
    console.log(`# skipped: ${why}`);
    process.exit(SKIP);
}

const require = createRequire(import.meta.url);
let puppeteer;
try {
    puppeteer = require('puppeteer-core');
} catch {
    skipAll('no puppeteer-core in tests/web/node_modules: run scripts/ensure-node');
}

export const WAIT_MS = 20000;   // the bound on every wait for a condition

function parseOptions(argv) {
    const options = {};
    for (let i = 0; i < argv.length; i++) {
        const name = argv[i];
        if (!name.startsWith('--') || i + 1 >= argv.length)
            throw new Error(`usage: node TEST --service PATH | --service-url URL --key-file FILE [...]: unknown ${name}`);
        options[name.slice(2)] = argv[++i];
    }
    if (!options.service && !options['service-url'])
        throw new Error('give --service PATH (a pickup-padservice to start) or --service-url URL with --key-file FILE');
    if (options['service-url'] && !options['key-file'])
        throw new Error('--service-url needs --key-file FILE: a browser outside the service\'s reach shows the key');
    return options;
}

export const options = parseOptions(process.argv.slice(2));
export const running = Boolean(options['service-url']);
export const expectedPad = options.pad || 'simulated';   // what the hello names
if (!chromiumPath())
    skipAll('no chromium on PATH (Debian\'s package chromium): give --chromium PATH or $CHROMIUM');

// Folders of the run's own (profiles, runtime folders, traces), removed when it ends.
const made = [];
process.on('exit', () => {
    for (const dir of made)
        fs.rmSync(dir, { recursive: true, force: true });
});

export function tempDir(name) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), `padservice-${name}-`));
    made.push(dir);
    return dir;
}

// Resolves when check() is true, polled; rejects after WAIT_MS naming what it waited for.
export async function waitFor(what, check, ms = WAIT_MS) {
    const until = Date.now() + ms;
    for (;;) {
        const value = await check();
        if (value)
            return value;
        if (Date.now() > until)
            throw new Error(`waited ${ms} ms for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

function keyFrom(file) {
    const text = fs.readFileSync(file, 'utf8');
    const inPage = /#key=([^"'&<\s]+)/.exec(text);
    return inPage ? decodeURIComponent(inPage[1]) : text.trim();
}

// A service of the test's own: --port 0 --no-pad-window --pen-stdin --trace, in a runtime folder
// of its own (its key file and start page), with the test's extra arguments.
async function startService(extra) {
    const dir = tempDir('service');
    const runtime = path.join(dir, 'runtime');
    fs.mkdirSync(runtime, { mode: 0o700 });
    const traceFile = path.join(dir, 'trace.txt');
    const child = spawn(options.service,
                        ['--port', '0', '--no-pad-window', '--pen-stdin', '--trace', traceFile, ...extra],
                        { env: { ...process.env, QT_QPA_PLATFORM: 'offscreen', XDG_RUNTIME_DIR: runtime,
                                 XDG_CONFIG_HOME: path.join(dir, 'config') },
                          stdio: ['pipe', 'pipe', 'pipe'] });
    const service = new Service(child, traceFile, dir);
    const line = await service.waitOutput('the listening line',
                                          (out) => /listening on (http:\/\/\S+) \(start page: (.*)\)\n/.exec(out));
    service.url = line[1];
    service.key = keyFrom(line[2]);
    return service;
}

export class Service {
    constructor(child, traceFile, dir) {
        this.child = child;
        this.traceFile = traceFile;
        this.dir = dir;
        this.out = '';
        this.err = '';
        this.exited = null;
        this.penCount = 0;
        if (child) {
            child.stdout.setEncoding('utf8').on('data', (data) => { this.out += data; });
            child.stderr.setEncoding('utf8').on('data', (data) => { this.err += data; });
            child.on('exit', (code, signal) => { this.exited = { code, signal }; });
            child.on('error', (error) => { this.exited = { error: error.message }; });
        }
    }

    get port() { return Number(new URL(this.url).port); }
    get wsUrl() { return `ws://127.0.0.1:${this.port}/pad`; }

    stdout() {
        return this.child ? this.out : fs.readFileSync(options['service-output'], 'utf8');
    }

    async waitOutput(what, match) {
        return waitFor(`${what} on the service's stdout (stderr so far: ${this.err.slice(-500)})`, () => {
            if (this.exited)
                throw new Error(`the service ended (${JSON.stringify(this.exited)}) before ${what}: ${this.err}`);
            return match(this.stdout());
        });
    }

    get canPen() { return Boolean(this.child || (options['pen-input'] && options['service-output'])); }
    get canTrace() { return Boolean(this.traceFile); }

    // Plays pen lines (`down X Y`, `move X Y`, `up X Y`) and waits until the service says each
    // was played, its up's events sent.
    async pen(...lines) {
        const text = lines.map((line) => line + '\n').join('');
        if (this.child)
            this.child.stdin.write(text);
        else
            fs.appendFileSync(options['pen-input'], text);
        this.penCount += lines.length;
        const want = this.penCount;
        await this.waitOutput(`pen: ok ${want}`, (out) => {
            const all = [...out.matchAll(/^pen: ok (\d+)$/gm)];
            return all.length && Number(all[all.length - 1][1]) >= want;
        });
    }

    trace() {
        return fs.existsSync(this.traceFile) ? fs.readFileSync(this.traceFile, 'utf8') : '';
    }

    async stop() {
        if (!this.child || this.exited)
            return;
        this.child.stdin.end();
        this.child.kill('SIGTERM');
        await waitFor('the service to end', () => this.exited);
    }
}

// The service for one test file: started with extra arguments, or the running one.
export async function service(extra = []) {
    if (!running)
        return startService(extra);
    const running_ = new Service(null, options['trace-file'] || '', null);
    running_.url = new URL('/', options['service-url']).href;
    running_.key = keyFrom(options['key-file']);
    if (options['service-output'])
        running_.penCount = [...running_.stdout().matchAll(/^pen: ok (\d+)$/gm)].length;
    return running_;
}

export function chromiumPath() {
    if (options.chromium)
        return options.chromium;
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            if (fs.existsSync(candidate))
                return candidate;
        }
    }
    return null;
}

// Debian's chromium, headless, with a profile of its own; --no-sandbox only as root, where
// chromium will not start without it. launch overrides puppeteer's options (executablePath,
// userDataDir).
export async function browser(extraArgs = [], launch = {}) {
    const executablePath = chromiumPath();
    if (!executablePath)
        throw new Error('no chromium on PATH (Debian\'s package chromium): the browser tests need it');
    const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                  '--disable-component-update', '--disable-sync', ...extraArgs];
    if (process.getuid?.() === 0)
        args.push('--no-sandbox');
    // A home of its own too: nothing of the browser's lands in the user's.
    return puppeteer.launch({ executablePath, headless: true, args, userDataDir: tempDir('chromium'),
                              env: { ...process.env, HOME: tempDir('home') }, protocolTimeout: 60000, ...launch });
}

// A page on the service's own origin with padclient.js imported as window.padclient, and
// window.events collecting what a client made by connectIn() hears.
export async function servicePage(browser_, svc) {
    const page = await browser_.newPage();
    await page.goto(new URL('/padclient.js', svc.url).href);
    await page.evaluate(async () => {
        window.padclient = await import('/padclient.js');
        window.events = [];
    });
    return page;
}

// Connects window.pad in the page; answers null, or the error as {name, code, closing, why}.
export async function connectIn(page, svc, name = 'pad') {
    return page.evaluate(async (name, key) => {
        try {
            window[name] = await window.padclient.PadClient.connect({ key, onEvent: (index) => window.events.push(index) });
            return null;
        } catch (error) {
            return { name: error.name, code: error.code, closing: error.closing, why: error.why, message: error.message };
        }
    }, name, svc.key);
}

// Runs body(pad, ...args) in the page on window.pad; answers {value} or {error: {...}} so a
// rejection's fields (kind, words, code, closing, why) reach the test.
export async function inPage(page, body, ...args) {
    return page.evaluate(async (source, args) => {
        const { I2, I4, S } = window.padclient;
        const run = new Function('pad', 'I2', 'I4', 'S', 'args', `return (${source})(pad, ...args);`);
        try {
            return { value: await run(window.pad, I2, I4, S, args) };
        } catch (error) {
            return { error: { name: error.name, kind: error.kind, words: error.words, code: error.code,
                              closing: error.closing, why: error.why, message: error.message } };
        }
    }, body.toString(), args);
}

// A static server on another port of loopback: a page of another origin. Its pages (path ->
// HTML) may be set after it started, once the service's address is known.
export async function staticServer(pages, port = 0) {
    const site = { pages };
    const server = http.createServer((request, response) => {
        const body = site.pages[request.url.split('?')[0]];
        if (body === undefined) {
            response.writeHead(404);
            response.end();
            return;
        }
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        response.end(body);
    });
    await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
    return Object.assign(site, { server, origin: `http://127.0.0.1:${server.address().port}`,
                                 close: () => new Promise((resolve) => server.close(resolve)) });
}

// The lines of the trace written since `from` characters.
export function traceSince(svc, from) {
    return svc.trace().slice(from).split('\n').filter((line) => line !== '');
}

// A value as the trace writes it (DESIGN.md's grammar): I2:3, S:"a\"b\n". Bytes from 0x80 up
// stand as they are, so escaping by characters is escaping by bytes.
export function traceValue(value) {
    const [type] = Object.keys(value);
    if (type !== 'S')
        return `${type}:${value[type]}`;
    let out = '';
    for (const ch of value.S) {
        const code = ch.codePointAt(0);
        if (ch === '"' || ch === '\\')
            out += '\\' + ch;
        else if (ch === '\n')
            out += '\\n';
        else if (code < 0x20 || code === 0x7f)
            out += '\\x' + code.toString(16).padStart(2, '0');
        else
            out += ch;
    }
    return `S:"${out}"`;
}

// For a running service: skips the test (saying what it needs) unless the pen can be played.
export function needsPen(t, svc) {
    if (svc.canPen)
        return true;
    t.skip('the running service was given no --pen-input and --service-output');
    return false;
}

// A BMP file, 24 bits, white with a black diagonal from the top-left.
export function bmpFile(width, height) {
    const row = Math.ceil((width * 3) / 4) * 4;
    const file = Buffer.alloc(54 + row * height);
    file.fill(0xff, 54);
    file.write('BM', 0, 'latin1');
    file.writeUInt32LE(file.length, 2);
    file.writeUInt32LE(54, 10);
    file.writeUInt32LE(40, 14);
    file.writeInt32LE(width, 18);
    file.writeInt32LE(height, 22);
    file.writeUInt16LE(1, 26);
    file.writeUInt16LE(24, 28);
    file.writeUInt32LE(row * height, 34);
    for (let i = 0; i < Math.min(width, height); i++) {
        const at = 54 + (height - 1 - i) * row + i * 3;
        file.fill(0, at, at + 3);
    }
    return file;
}
