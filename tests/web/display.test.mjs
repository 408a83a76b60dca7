// The pad's display offered to the service's own pages: a page of the service's origin watches it
// over a bare WebSocket, paints each display it is sent on a canvas as a page would, and sees
// there what the crossings and the pen drew; nothing of it is in the trace. A page of another
// (allowed) origin is refused the display in words and keeps its connection.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, expectedPad, needsPen, options, running, service, staticServer, traceSince, waitFor } from './harness.mjs';

// A bare client in the page: requests answered by their req, pushed displays kept in order, and
// the last display painted on a canvas from its one-bit rows, as the protocol gives them.
async function openRaw(page, wsUrl, key) {
    return page.evaluate(async (url) => {
        const raw = { pushes: [], answers: new Map(), closed: null, next: 1 };
        const socket = new WebSocket(url);
        raw.socket = socket;
        socket.onmessage = (event) => {
            const message = JSON.parse(event.data);
            if ('hello' in message)   // it names the display's size too
                raw.hello = message;
            else if ('req' in message)
                raw.answers.set(message.req, message);
            else if ('display' in message)
                raw.pushes.push(message.display);
        };
        socket.onclose = (event) => { raw.closed = event.code; };
        await new Promise((resolve, reject) => {
            socket.onopen = resolve;
            socket.onerror = () => reject(new Error('the WebSocket did not open'));
        });
        socket.send('{"hello":1}');
        raw.ask = async (request) => {
            const req = raw.next++;
            socket.send(JSON.stringify({ req, ...request }));
            for (let i = 0; i < 1000 && !raw.answers.has(req) && raw.closed === null; i++)
                await new Promise((resolve) => setTimeout(resolve, 10));
            return raw.answers.get(req) ?? { unanswered: true, closed: raw.closed };
        };
        raw.call = (id, ...args) => raw.ask({ kind: 'call', id, args });
        raw.put = (id, value) => raw.ask({ kind: 'put', id, args: [{ I2: value }] });
        // What a page does with a display: its rows onto a canvas, a set bit black.
        raw.paint = (display) => {
            const canvas = new OffscreenCanvas(display.width, display.height);
            const context = canvas.getContext('2d');
            const image = context.createImageData(display.width, display.height);
            const rows = Uint8Array.from(atob(display.rows), (c) => c.charCodeAt(0));
            const rowBytes = Math.ceil(display.width / 8);
            for (let y = 0; y < display.height; y++) {
                for (let x = 0; x < display.width; x++) {
                    const black = rows[y * rowBytes + (x >> 3)] & (0x80 >> (x & 7));
                    image.data.fill(black ? 0 : 255, (y * display.width + x) * 4, (y * display.width + x) * 4 + 3);
                    image.data[(y * display.width + x) * 4 + 3] = 255;
                }
            }
            context.putImageData(image, 0, 0);
            raw.painted = context;
            return { length: rows.length, rowBytes };
        };
        // The black pixels of the painted canvas in a rectangle, and in all of it.
        raw.black = (x, y, w, h) => {
            const data = raw.painted.getImageData(x, y, w, h).data;
            let count = 0;
            for (let i = 0; i < data.length; i += 4)
                count += data[i] === 0 ? 1 : 0;
            return count;
        };
        window.raw = raw;
        for (let i = 0; i < 1000 && !raw.hello && raw.closed === null; i++)
            await new Promise((resolve) => setTimeout(resolve, 10));
        return raw.hello ? raw.hello.pad : `closed ${raw.closed}`;
    }, `${wsUrl}?key=${encodeURIComponent(key)}`);
}

// Opens once the pad is free again (the last holder's close is the service's to see).
async function openWhenFree(page, wsUrl, key) {
    let pad;
    await waitFor('the pad to be free', async () => {
        pad = await openRaw(page, wsUrl, key);
        return pad !== 'closed 4001';
    });
    return pad;
}

// Waits for a push past the first `seen`, paints the last one, and answers what it painted.
async function paintedAfter(page, seen) {
    await page.waitForFunction((n) => window.raw.pushes.length > n, { timeout: 20000 }, seen);
    return page.evaluate(() => {
        const last = window.raw.pushes[window.raw.pushes.length - 1];
        return { count: window.raw.pushes.length, width: last.width, height: last.height, ...window.raw.paint(last) };
    });
}

let svc;
let chromium;
let other;

before(async () => {
    other = await staticServer({ '/': '<!DOCTYPE html><title>another origin</title>' },
                               running ? Number(options['page-port'] || 0) : 0);
    svc = await service(['--allow-origin', other.origin]);
    chromium = await browser();
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
    await other?.close();
});

test('the service\'s own page watches the display and paints what the crossings and the pen drew', async (t) => {
    if (expectedPad !== 'simulated') {
        // A control draws its own display: the page is told so instead.
        const tab = await chromium.newPage();
        await tab.goto(svc.url);
        await openWhenFree(tab, svc.wsUrl, svc.key);
        const answer = await tab.evaluate(() => window.raw.ask({ display: 'watch' }));
        assert.match(answer.error || '', /cannot be read/, JSON.stringify(answer));
        await tab.close();
        return;
    }
    if (!needsPen(t, svc))
        return;
    const tab = await chromium.newPage();
    await tab.goto(new URL('/padclient.js', svc.url).href);   // the service's own origin
    assert.equal(await openWhenFree(tab, svc.wsUrl, svc.key), 'simulated');
    const from = svc.trace().length;

    const answer = await tab.evaluate(async () => {
        const answer = await window.raw.ask({ display: 'watch' });
        return { req: answer.req, error: answer.error, width: answer.display?.width, height: answer.display?.height,
                 ...(answer.display ? window.raw.paint(answer.display) : {}), black: answer.display ? window.raw.black(0, 0, 320, 240) : -1 };
    });
    assert.deepEqual(answer, { req: 1, width: 320, height: 240, length: 9600, rowBytes: 40, black: 0 });

    // A rectangle inverted: exactly it is black, its edges where the crossing put them.
    const inverted = await tab.evaluate(() => window.raw.call(105, { I2: 1 }, { I2: 10 }, { I2: 20 }, { I2: 13 }, { I2: 5 }));
    assert.deepEqual(inverted, { req: 2 });
    let painted = await paintedAfter(tab, 0);
    assert.equal(painted.width, 320);
    assert.deepEqual(await tab.evaluate(() => [window.raw.black(10, 20, 13, 5), window.raw.black(0, 0, 320, 240),
                                               window.raw.black(9, 20, 1, 5), window.raw.black(23, 20, 1, 5)]),
                     [65, 65, 0, 0]);

    // Ink from the pen across a signature window, pushed as it is drawn.
    const set = await tab.evaluate(async () => [await window.raw.call(100, { I2: 1 }, { I2: 12 }, { I2: 60 }, { I2: 296 }, { I2: 80 }),
                                                await window.raw.call(101, { I2: 12 }, { I2: 60 }, { I2: 296 }, { I2: 80 }),
                                                await window.raw.put(28, 1)]);
    assert.deepEqual(set, [{ req: 3 }, { req: 4 }, { req: 5 }]);
    const seen = await tab.evaluate(() => window.raw.pushes.length);
    await svc.pen('down 40 100', 'move 120 100', 'up 200 100');
    painted = await paintedAfter(tab, seen);
    // The last samples' change may come a turn after the first push: the last display shows all.
    await waitFor('the stroke\'s ink on the painted display', () => tab.evaluate(() => {
        window.raw.paint(window.raw.pushes[window.raw.pushes.length - 1]);
        return window.raw.black(40, 100, 161, 1) === 161;
    }), 5000).catch(async (error) => {
        const rows = await tab.evaluate(() => [98, 99, 100, 101, 102].map((y) => window.raw.black(0, y, 320, 1)));
        throw new Error(`${error.message}; black pixels in rows 98 .. 102: ${rows}`);
    });
    assert.equal(await tab.evaluate(() => window.raw.black(40, 101, 161, 1)), 0, 'a one-pixel line');

    // The watch is no crossing: the trace has the page's crossings and the pen's events alone.
    const lines = traceSince(svc, from);
    assert.ok(lines.every((line) => /^(call|put|get|event) /.test(line)), lines.join('\n'));
    assert.ok(!lines.some((line) => /display|watch/i.test(line)), lines.join('\n'));
    await tab.close();
});

test('a page of another origin is refused the display in words and keeps its connection', async (t) => {
    if (running && !options['page-port']) {
        t.skip('the running service was given no --page-port N (and --allow-origin http://127.0.0.1:N)');
        return;
    }
    const tab = await chromium.newPage();
    await tab.goto(`${other.origin}/`);
    assert.equal(await openWhenFree(tab, svc.wsUrl, svc.key), expectedPad);
    const got = await tab.evaluate(async () => {
        const watch = await window.raw.ask({ display: 'watch' });
        const inverted = await window.raw.call(105, { I2: 1 }, { I2: 0 }, { I2: 0 }, { I2: 8 }, { I2: 8 });
        const ink = await window.raw.ask({ kind: 'get', id: 70 });
        return { watch, inverted, ink, pushes: window.raw.pushes.length, closed: window.raw.closed };
    });
    assert.deepEqual(got, {
        watch: { req: 1, error: 'the pad\'s display is shown to the service\'s own pages only, not to another origin\'s' },
        inverted: { req: 2 },
        ink: { req: 3, result: { I2: 0 } },
        pushes: 0,
        closed: null,
    });
    await tab.close();
});
