// Acts out a replay scenario (tests/scenarios/*.txt) through the pickup page in chromium: the form
// filled and Begin pressed through the page, taps and strokes played on the service's simulated
// pad through --pen-stdin in pickup-replay's way (each sample 5 ms on the pad's clock, which the
// service steps itself), the window's close as the page's. Between actions the runner waits until
// the page has heard every event the pad raised and has no handler running or queued. The page's
// part of the service's trace is what it wrote from its connection to the service's own handover.

import fs from 'node:fs';
import { traceSince, waitFor } from '../web/harness.mjs';

// The page's stable ids (web/pickup.html).
export const IDS = { name: '#cboName', number: '#cboNumber', insurance: '#cboInsurance', begin: '#cmdStart' };

// Where the scenario's named keys are tapped: the centre of each key's region on the pad's form.
const KEY_CENTRES = {
    'easy-off-caps': [19, 80],
    'decline-counseling': [19, 110],
    'clear': [50, 165],
    'ok': [270, 165],
};
const WIDTH = 320;
const HEIGHT = 240;

export class ScenarioError extends Error {
    constructor(line, what) {
        super(`line ${line}: ${what}`);
        this.line = line;
    }
}

// A value as the scenario writes it: a bare word, or quoted with the trace's escapes.
function readValue(rest, line) {
    if (!rest.startsWith('"')) {
        const bare = /^[^\s"#]+/.exec(rest);
        if (!bare)
            throw new ScenarioError(line, 'expected a value');
        return [bare[0], rest.slice(bare[0].length)];
    }
    // The text is UTF-8 bytes, \xhh one byte of them.
    const bytes = [];
    let i = 1;
    for (; i < rest.length && rest[i] !== '"'; i++) {
        if (rest[i] !== '\\') {
            bytes.push(...Buffer.from(rest[i], 'utf8'));
            continue;
        }
        const next = rest[++i];
        if (next === 'n')
            bytes.push(10);
        else if (next === '"' || next === '\\')
            bytes.push(next.charCodeAt(0));
        else if (next === 'x' && /^[0-9a-f]{2}$/i.test(rest.slice(i + 1, i + 3))) {
            bytes.push(parseInt(rest.slice(i + 1, i + 3), 16));
            i += 2;
        } else
            throw new ScenarioError(line, `unknown escape \\${next ?? ''}`);
    }
    if (i >= rest.length)
        throw new ScenarioError(line, 'a quoted value has no end');
    return [Buffer.from(bytes).toString('utf8'), rest.slice(i + 1)];
}

function point(x, y, line) {
    const [px, py] = [Number(x), Number(y)];
    if (!Number.isInteger(px) || !Number.isInteger(py) || px < 0 || px >= WIDTH || py < 0 || py >= HEIGHT)
        throw new ScenarioError(line, `${x},${y} is no pixel of the display`);
    return [px, py];
}

// The scenario's lines as actions: {line, verb, ...}. Snapshots are pickup-replay's --frames
// alone and are refused here, as is anything the grammar does not hold.
export function parseScenario(text) {
    const actions = [];
    text.replace(/^\uFEFF/, '').split('\n').forEach((raw, index) => {
        const line = index + 1;
        let rest = raw.replace(/\r$/, '');
        const verb = /^\s*([^\s#]*)/.exec(rest)[1];
        rest = rest.replace(/^\s*[^\s#]*/, '');
        const tail = () => rest.replace(/^\s+/, '').replace(/^#.*/, '');
        const words = () => rest.replace(/#.*/, '').split(/\s+/).filter(Boolean);
        if (!verb)
            return;
        if (actions.length && actions[actions.length - 1].verb === 'close')
            throw new ScenarioError(line, 'nothing may follow close');
        if (verb === 'begin') {
            const begin = { line, verb };
            for (rest = tail(); rest; rest = tail()) {
                const key = /^(name|number|insurance)=/.exec(rest);
                if (!key)
                    throw new ScenarioError(line, `expected name=, number= or insurance=: ${rest}`);
                [begin[key[1]], rest] = readValue(rest.slice(key[0].length), line);
            }
            actions.push(begin);
        } else if (verb === 'tap') {
            const given = words();
            const at = KEY_CENTRES[given[0]] ? KEY_CENTRES[given[0]]
                : given.length === 2 ? point(given[0], given[1], line) : null;
            if (!at || (KEY_CENTRES[given[0]] && given.length !== 1))
                throw new ScenarioError(line, `tap takes x y or a key (${Object.keys(KEY_CENTRES).join(', ')})`);
            actions.push({ line, verb, pen: [`down ${at[0]} ${at[1]}`, `up ${at[0]} ${at[1]}`] });
        } else if (verb === 'stroke') {
            const points = words().map((pair) => {
                const [x, y, more] = pair.split(',');
                if (y === undefined || more !== undefined)
                    throw new ScenarioError(line, `expected x,y, got ${pair}`);
                return point(x, y, line);
            });
            if (points.length < 2)
                throw new ScenarioError(line, 'stroke needs at least two points');
            const pen = points.map(([x, y], i) => `${i === 0 ? 'down' : i === points.length - 1 ? 'up' : 'move'} ${x} ${y}`);
            actions.push({ line, verb, pen });
        } else if (verb === 'pump') {
            const ms = Number(words().join(' '));
            if (!Number.isInteger(ms) || ms < 1)
                throw new ScenarioError(line, 'pump takes milliseconds');
            actions.push({ line, verb, ms });
        } else if (verb === 'close') {
            if (words().length)
                throw new ScenarioError(line, 'close takes nothing');
            actions.push({ line, verb });
        } else if (verb === 'snapshot') {
            throw new ScenarioError(line, 'a snapshot is pickup-replay\'s --frames: the page has no frames to write');
        } else {
            throw new ScenarioError(line, `unknown action ${verb}`);
        }
    });
    return actions;
}

// What the service writes when the page has gone, as the operator window's close does, then the
// store made white and each key asked about (its answers are the last customer's).
const RELEASE = ['put 28 I2:1', 'call 105 I2:0 I2:0 I2:0 I2:320 I2:240', 'put 60 I2:1', 'put 28 I2:0'];
export const HANDOVER = [...RELEASE, ...RELEASE, 'call 67', 'call 104 I2:1 I2:2 I2:0 I2:0 I2:320 I2:240 I4:7',
                         /^call 107 I2:0 -> I2:[01]$/, /^call 107 I2:1 -> I2:[01]$/, /^call 107 I2:2 -> I2:[01]$/,
                         /^call 107 I2:3 -> I2:[01]$/];
export { RELEASE };

export function isHandover(lines) {
    return lines.length === HANDOVER.length
        && HANDOVER.every((want, i) => (typeof want === 'string' ? lines[i] === want : want.test(lines[i])));
}

// Counts, in the page, what its WebSocket hears: the hello's answer, each event, the close. Added
// before the page's own scripts, so its listener hears each message before the page's handler.
function watchSocket() {
    const heard = { hello: false, events: 0, closed: null };
    window.__heard = heard;
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
        constructor(...args) {
            super(...args);
            this.addEventListener('message', (message) => {
                if (typeof message.data !== 'string')
                    return;
                if (/^\{"hello"/.test(message.data))
                    heard.hello = true;
                else if (/^\{"event"/.test(message.data))
                    heard.events++;
            });
            this.addEventListener('close', (closed) => { heard.closed = closed.code; });
        }
    };
}

// The pickup page on the service's own origin (pauses of 0 ms unless asked; null: their real
// lengths), its part of the trace counted from here. before runs in the page ahead of its scripts.
export async function openPickup(chromium, svc, { pauses = 0, errors = [], before = null } = {}) {
    const page = await chromium.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    await page.evaluateOnNewDocument(watchSocket);
    if (before)
        await page.evaluateOnNewDocument(before);
    const from = svc.trace().length;
    const query = pauses === null ? '' : `?pauses=${pauses}`;
    await page.goto(new URL(`/pickup.html${query}#key=${encodeURIComponent(svc.key)}`, svc.url).href);
    return { page, svc, from, errors };
}

// Resolves once the page has heard every event the trace has since it came and has no handler
// running or queued.
export async function settle(run) {
    const { page, svc, from } = run;
    const raised = traceSince(svc, from).filter((line) => /^event \d+$/.test(line)).length;
    // A page that closed its connection (after the end) hears no more.
    await page.waitForFunction((n) => window.__heard.events >= n || window.__heard.closed !== null, { timeout: 20000 }, raised);
    // The page's handler of the last message ran in that message's task: what it queued is queued.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    await page.evaluate(() => window.pickup.idle());
}

// Once connected, start-up's sequence done.
export async function connected(run) {
    await run.page.waitForFunction(() => window.__heard.hello || window.__heard.closed !== null, { timeout: 20000 });
    await settle(run);
}

export function ended(run) {
    return traceSince(run.svc, run.from).includes('end');
}

async function fill(page, selector, value) {
    await page.$eval(selector, (field, value) => {
        field.focus();
        field.value = value;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        field.dispatchEvent(new Event('change', { bubbles: true }));
    }, value);
}

// One action, settled after.
export async function act(run, action) {
    const { page, svc } = run;
    switch (action.verb) {
    case 'begin':
        for (const field of ['name', 'number', 'insurance']) {
            if (action[field] !== undefined)
                await fill(page, IDS[field], action[field]);
        }
        await page.click(IDS.begin);
        break;
    case 'tap':
    case 'stroke': {
        // A control posts its events: they may reach the trace after the pen's "ok". With the pen
        // on (PadActive 1), each pen-up raises 11, last: its line (written when the page, taking
        // events in turn, is handed it) says the events are all in, unless the pickup ended first.
        const count = (lines) => lines.filter((line) => line === 'event 11').length;
        const before = traceSince(svc, run.from);
        const active = before.filter((line) => line.startsWith('put 28 ')).pop() === 'put 28 I2:1';
        await svc.pen(...action.pen);
        if (active) {
            await waitFor('the pen-up\'s event 11 (or the end) in the trace', () => {
                const now = traceSince(svc, run.from);
                return count(now) > count(before) || now.includes('end');
            });
        }
        break;
    }
    case 'pump':
        // The scenario's own time: the message loop runs that long; the simulated pad posts nothing.
        await new Promise((resolve) => setTimeout(resolve, action.ms));
        break;
    case 'close':
        await closePage(run);
        return;
    }
    await settle(run);
}

// Closed as a user closes the tab: the page's beforeunload and pagehide run.
export async function closePage(run) {
    if (run.page.isClosed())
        return;
    try {
        await run.page.close({ runBeforeUnload: true });
    } catch (error) {
        // The tab may be gone before the browser answers the close: that is the close asked for.
        if (error.name !== 'TargetCloseError')
            throw error;
    }
}

// Waits for the service's handover after the page went; answers the page's part of the trace
// (from its connection to the handover) and the handover's lines.
export async function pagePart(run) {
    const { svc, from } = run;
    let lines;
    await waitFor('the service\'s handover at the end of the trace', () => {
        lines = traceSince(svc, from);
        return isHandover(lines.slice(-HANDOVER.length));
    });
    return { part: lines.slice(0, -HANDOVER.length), handover: lines.slice(-HANDOVER.length) };
}

// Acts out the scenario's actions until its end, the program's end, or the page's close, then
// closes the page (where the scenario did not) and answers the page's part of the trace.
export async function runScenario(chromium, svc, actions, options = {}) {
    const run = await openPickup(chromium, svc, options);
    await connected(run);
    for (const action of actions) {
        if (ended(run))
            break;
        await act(run, action);
    }
    await closePage(run);
    return { ...(await pagePart(run)), errors: run.errors };
}

export function readScenario(file) {
    return parseScenario(fs.readFileSync(file, 'utf8'));
}

// A unified diff of two texts' lines, enough to read: each line - wanted, + got, with 2 lines of
// context around each run that differs.
export function lineDiff(want, got) {
    const a = want.split('\n');
    const b = got.split('\n');
    // Longest common subsequence, small inputs (a pickup is some hundred lines).
    const n = a.length;
    const m = b.length;
    const lcs = Array.from({ length: n + 1 }, () => new Uint16Array(m + 1));
    for (let i = n - 1; i >= 0; i--)
        for (let j = m - 1; j >= 0; j--)
            lcs[i][j] = a[i] === b[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
    const rows = [];
    let i = 0;
    let j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] === b[j]) {
            rows.push([' ', a[i++]]);
            j++;
        } else if (j < m && (i >= n || lcs[i][j + 1] >= lcs[i + 1][j])) {
            rows.push(['+', b[j++]]);
        } else {
            rows.push(['-', a[i++]]);
        }
    }
    const keep = rows.map((row, k) => rows.slice(Math.max(0, k - 2), k + 3).some(([mark]) => mark !== ' '));
    const out = [];
    rows.forEach(([mark, text], k) => {
        if (keep[k])
            out.push(`${mark}${text}`);
        else if (keep[k - 1])
            out.push('...');
    });
    return out.join('\n');
}

// pickup-replay's trace for a scenario's text (run in a folder of its own: it writes the value
// images into its working directory), through runner where one is given (cmake/wine-run for the
// Windows program).
export async function replayTrace(replay, scenarioText, runner = null) {
    const { spawnSync } = await import('node:child_process');
    const path = await import('node:path');
    const { tempDir } = await import('../web/harness.mjs');
    const dir = tempDir('replay');
    fs.writeFileSync(path.join(dir, 'scenario.txt'), scenarioText);
    const command = [path.resolve(replay), 'scenario.txt', '--trace', 'trace.txt'];
    if (runner)
        command.unshift(path.resolve(runner));
    const done = spawnSync(command[0], command.slice(1),
                           { cwd: dir, encoding: 'utf8', env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } });
    if (done.status !== 0)
        throw new Error(`pickup-replay ended with ${done.status}: ${done.stderr}`);
    return fs.readFileSync(path.join(dir, 'trace.txt'), 'utf8').replace(/\r\n/g, '\n').split('\n').slice(0, -1);
}
