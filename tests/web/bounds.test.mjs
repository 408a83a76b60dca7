// Each bound a page is held to, broken from the browser over a bare WebSocket: the service says
// why in a closing message, closes with its code and the same words, hands the pad back, and
// goes on serving the next page.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { bmpFile, browser, connectIn, inPage, service, servicePage, waitFor } from './harness.mjs';

let svc;
let chromium;
let page;

before(async () => {
    svc = await service();
    chromium = await browser();
    page = await servicePage(chromium, svc);
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

// Opens a bare WebSocket, plays the steps, and answers what came back once it closed:
// {closing, code, reason, answered}. A step is ['hello', version], ['text', message],
// ['bigText', bytes], ['flood', count], ['picture', handle, what] with what {bytes: [...]} (a
// file's), {png: [w, h]} (drawn in the page) or {zeros: n}, or ['pictures', count, bytes] (that
// many new ones of this file).
function breakBound(steps) {
    return page.evaluate(async (url, steps) => {
        async function file(what) {
            if (what.bytes)
                return new Uint8Array(what.bytes);
            if (what.zeros)
                return new Uint8Array(what.zeros);
            const canvas = new OffscreenCanvas(...what.png);
            canvas.getContext('2d').fillRect(0, 0, 1, 1);
            return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
        }
        let req = 1;
        async function picture(handle, what) {
            const bytes = await file(what);
            const message = new Uint8Array(8 + bytes.length);
            const view = new DataView(message.buffer);
            view.setUint32(0, req++, true);
            view.setUint32(4, handle, true);
            message.set(bytes, 8);
            return message;
        }
        const socket = new WebSocket(url);
        const result = { closing: null, code: null, reason: null, answered: 0 };
        const closed = new Promise((resolve) => {
            socket.onclose = (event) => {
                result.code = event.code;
                result.reason = event.reason;
                resolve();
            };
        });
        socket.onmessage = (event) => {
            const message = JSON.parse(event.data);
            if ('closing' in message)
                result.closing = message;
            else
                result.answered++;
        };
        await new Promise((resolve, reject) => {
            socket.onopen = resolve;
            socket.onerror = () => reject(new Error('the WebSocket did not open'));
        });
        for (const [what, ...rest] of steps) {
            if (what === 'hello')
                socket.send(JSON.stringify({ hello: rest[0] }));
            else if (what === 'text')
                socket.send(rest[0]);
            else if (what === 'bigText')
                socket.send(JSON.stringify({ req: req++, kind: 'call', id: 103, args: [{ S: 'x'.repeat(rest[0]) }] }));
            else if (what === 'flood') {
                for (let i = 0; i < rest[0]; i++)
                    socket.send(JSON.stringify({ req: req++, kind: 'get', id: 70 }));
            } else if (what === 'picture')
                socket.send(await picture(rest[0], rest[1]));
            else if (what === 'pictures') {
                const one = await picture(0, { bytes: rest[1] });
                for (let i = 0; i < rest[0]; i++) {
                    new DataView(one.buffer).setUint32(0, req++, true);
                    socket.send(one);
                }
            }
        }
        // Bounded: a service that never closes fails the test, saying so.
        const timedOut = new Promise((resolve) => setTimeout(() => resolve('timed out'), 15000));
        if (await Promise.race([closed, timedOut]) === 'timed out')
            result.code = 'still open after 15 s';
        return result;
    }, `${svc.wsUrl}?key=${encodeURIComponent(svc.key)}`, steps);
}

const MiB = 1 << 20;

// [what, steps, code, closing word]
const BOUNDS = [
    ['a message that is not JSON', [['hello', 1], ['text', '{"req":1,']], 4003, 'grammar'],
    ['a field the grammar does not have', [['hello', 1], ['text', '{"req":1,"kind":"get","id":70,"colour":1}']], 4003, 'grammar'],
    ['a request before the hello', [['text', '{"req":1,"kind":"get","id":70}']], 4003, 'grammar'],
    ['an I2 out of its range', [['hello', 1], ['text', '{"req":1,"kind":"call","id":107,"args":[{"I2":32768}]}']], 4003, 'grammar'],
    ['a version not spoken', [['hello', 2]], 4002, 'version'],
    ['a text message over 8 MiB', [['hello', 1], ['bigText', 8 * MiB]], 4004, 'too-big'],
    ['a text message over 8 MiB, and more sent after it', [['hello', 1], ['bigText', 8 * MiB], ['flood', 500]], 4004, 'too-big'],
    ['a picture file over 4 MiB', [['hello', 1], ['picture', 0, { zeros: 4 * MiB + 1 }]], 4004, 'too-big'],
    ['a picture wider than 2048', [['hello', 1], ['picture', 0, { png: [2049, 1] }]], 4004, 'too-big'],
    ['a picture higher than 2048', [['hello', 1], ['picture', 0, { bytes: [...bmpFile(1, 2049)] }]], 4004, 'too-big'],
    // The hello and 2000 more: the last is one too many. And a page that goes on sending long after
    // the service closed still gets the closing message and the close, never a reset.
    ['more than 2000 messages in a second', [['hello', 1], ['flood', 2000]], 4005, 'flood'],
    ['a flood that goes on after the close', [['hello', 1], ['flood', 20000]], 4005, 'flood'],
    ['more than 64 new pictures', [['hello', 1], ['pictures', 65, [...bmpFile(2, 2)]]], 4007, 'pictures'],
];

test('each bound broken closes with its code and words, and the next page gets the pad', async (t) => {
    // The idle bound runs beside the others: a socket that says nothing, closed after 10 s.
    const idle = breakBound([]);
    for (const [what, steps, code, word] of BOUNDS) {
        await t.test(what, async () => {
            const got = await breakBound(steps);
            assert.equal(got.code, code, `${what}: ${JSON.stringify(got)}`);
            assert.equal(got.closing?.closing, word, JSON.stringify(got));
            assert.ok(got.closing.why.length > 0);
            assert.equal(got.reason, got.closing.why, 'the close reason is the closing message\'s words');
            // The pad was handed back: the next page holds it.
            await waitFor('the next page to get the pad', async () => (await connectIn(page, svc)) === null);
            assert.equal((await inPage(page, (pad) => pad.get('InkCount'))).value, 0);
            await inPage(page, (pad) => pad.close());
        });
    }
    const idleGot = await idle;
    assert.equal(idleGot.code, 4006, JSON.stringify(idleGot));
    assert.equal(idleGot.closing?.closing, 'idle');
    assert.equal(idleGot.reason, idleGot.closing.why);
});

test('a version not spoken is told the versions spoken', async () => {
    const got = await breakBound([['hello', 7]]);
    assert.equal(got.code, 4002);
    assert.match(got.closing.why, /\b1\b/, got.closing.why);
});

// Through padclient.js: what waits when the service closes rejects with the code and the words.
test('a flood through padclient.js rejects what waits with PadClosed, its code and words', async () => {
    await waitFor('the pad to be free', async () => (await connectIn(page, svc)) === null);
    const got = await inPage(page, async (pad) => {
        const closed = new Promise((resolve) => pad.onClose(resolve));
        const asked = [];
        // The hello was the first; 2000 answered, the one after them is the flood.
        for (let i = 0; i < 2000; i++)
            asked.push(pad.get('InkCount').then(() => null, (error) => error));
        const outcomes = await Promise.all(asked);
        const rejected = outcomes.filter((error) => error !== null);
        const last = rejected[rejected.length - 1];
        const heard = await closed;
        return { answered: outcomes.length - rejected.length, rejected: rejected.length,
                 last: { name: last.name, code: last.code, closing: last.closing, why: last.why },
                 heard: { code: heard.code, closing: heard.closing, why: heard.why }, open: pad.open };
    });
    assert.equal(got.error, undefined, JSON.stringify(got.error));
    const { answered, rejected, last, heard, open } = got.value;
    assert.deepEqual({ answered, rejected }, { answered: 1999, rejected: 1 });
    assert.equal(last.name, 'PadClosed');
    assert.deepEqual({ code: last.code, closing: last.closing }, { code: 4005, closing: 'flood' });
    assert.ok(last.why.length > 0);
    assert.deepEqual(heard, { code: last.code, closing: last.closing, why: last.why });
    assert.equal(open, false);
});
