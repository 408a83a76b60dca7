// Every row of the pad's contract called from a page through padclient.js, by its name with
// plain values, and answered as the pad answers at the seam: the trace line the service wrote
// for each crossing is the request the page made with the answer the page got. Refusals come
// back with the pad's own words and leave the connection open.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { browser, connectIn, expectedPad, inPage, service, servicePage, traceSince, traceValue, waitFor } from './harness.mjs';

let svc;
let chromium;
let page;

before(async () => {
    svc = await service();
    chromium = await browser();
    page = await servicePage(chromium, svc);
    assert.equal(await connectIn(page, svc), null);
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

// [name, kind, plain values]: each row once (SignatureData read and written), with values the
// desktop program sends.
const ROWS = [
    ['ConfigureDisplay', 'call', [0, 320, 240, 180, 120, 2050, 1520]],
    ['SetSignatureWindow', 'call', [1, 12, 176, 318, 55]],
    ['SetSignatureBox', 'call', [3, 178, 309, 51]],
    ['SetFont', 'call', [11, 8, 0, 0, 0, 0, 'Arial']],
    ['DrawText', 'call', [0, 2, 0, 20, 0, 0, 0, 'Name: Zoë "Ann" \\ O\'Neil\tend']],
    ['DrawBitmap', 'call', [0, 2, 97, 0, 60, 13, 4]],
    ['UpdateRegion', 'call', [2, 0, 0, 320, 240]],
    ['AddKeyRegion', 'call', [3, 1, 250, 155, 40, 20]],
    ['QueryKeyRegion', 'call', [3]],
    ['Command109', 'call', [1]],
    ['Command113', 'call', [3]],
    ['ClearInk', 'call', []],
    ['InkCount', 'get', []],
    ['SignatureData', 'get', []],
    ['SignatureData', 'put', ['velnor-ink 1\nink 1 2\nstroke 2\n30 200 1.000 0\n50 190 1.000 5\n']],
    ['InputWidth', 'put', [2100]],
    ['InputHeight', 'put', [1600]],
    ['InputLeft', 'put', [500]],
    ['InputTop', 'put', [500]],
    ['InputRight', 'put', [2600]],
    ['InputBottom', 'put', [2100]],
    ['PadActive', 'put', [1]],
    ['SignatureOption', 'put', [5]],
    ['PadMode', 'put', [2]],
];

// Runs crossings in the page: each answers {id, sent, result} or {id, sent, error}.
async function cross(crossings) {
    const got = await inPage(page, async (pad, list) => {
        const out = [];
        for (const [target, kind, args] of list) {
            const row = pad.row(target);
            const id = row ? row.id : target;
            // What crossed, typed as the client typed it.
            const types = row ? (kind === 'get' ? [] : row.args) : [];
            const sent = args.map((value, i) => (typeof value === 'object' ? value : { [types[i]]: value }));
            try {
                out.push({ id, kind, sent, result: await pad.invoke(kind, target, args) });
            } catch (error) {
                out.push({ id, kind, sent, error: { name: error.name, kind: error.kind, words: error.words } });
            }
        }
        return out;
    }, crossings);
    assert.ok(got.value, JSON.stringify(got.error));
    return got.value;
}

// The trace's line for a crossing as the page saw it.
function lineOf({ id, kind, sent, result, error }) {
    if (error)
        return `error ${id} "${traceValue({ S: error.words }).slice(3, -1)}"`;
    const words = [kind, String(id), ...sent.map(traceValue)];
    if (result !== undefined)
        words.push('->', traceValue(result));
    return words.join(' ');
}

async function crossAndTrace(crossings) {
    const from = svc.trace().length;
    const answers = await cross(crossings);
    if (svc.canTrace) {
        const lines = await waitFor(`${answers.length} trace lines`, () => {
            const now = traceSince(svc, from);
            return now.length >= answers.length && now;
        });
        assert.deepEqual(lines.slice(0, answers.length), answers.map(lineOf));
    }
    return answers;
}

test('the hello names the pad, its display, every row of the contract and the bounds', async () => {
    const hello = (await inPage(page, async (pad) => pad.hello)).value;
    assert.equal(hello.hello, 1);
    assert.equal(hello.service, 'pickup-padservice');
    assert.equal(hello.pad, expectedPad);
    assert.deepEqual(hello.display, [320, 240]);
    assert.deepEqual(new Set(hello.contract.map((row) => row.name)), new Set(ROWS.map(([name]) => name)));
    assert.equal(hello.contract.length, 23);
    const drawBitmap = hello.contract.find((row) => row.name === 'DrawBitmap');
    assert.deepEqual(drawBitmap, { name: 'DrawBitmap', id: 104, kinds: ['call'],
                                   args: ['I2', 'I2', 'I2', 'I2', 'I2', 'I2', 'I4'], picture: 6 });
    assert.deepEqual(hello.contract.find((row) => row.name === 'SignatureData'),
                     { name: 'SignatureData', id: 49, kinds: ['get', 'put'], args: ['S'], answer: 'S' });
    assert.deepEqual(hello.limits, { textBytes: 8388608, pictureBytes: 4194304, pictureSide: 2048, pictures: 64,
                                     messagesPerSecond: 2000, helloSeconds: 10 });
});

test('each of the 23 rows, called by name, is answered as the pad answers', async () => {
    const answers = await crossAndTrace(ROWS);
    for (const answer of answers)
        assert.equal(answer.error, undefined, `${answer.kind} ${answer.id}: ${JSON.stringify(answer.error)}`);
    const byName = Object.fromEntries(ROWS.map(([name, kind], i) => [`${kind} ${name}`, answers[i].result]));
    assert.deepEqual(byName['call QueryKeyRegion'], { I2: 0 });
    assert.deepEqual(byName['get InkCount'], { I2: 0 });
    assert.match(byName['get SignatureData'].S, /^velnor-ink 1\n/);
    // What the pad returns nothing for comes back as nothing.
    for (const [key, result] of Object.entries(byName)) {
        if (!['call QueryKeyRegion', 'get InkCount', 'get SignatureData'].includes(key))
            assert.equal(result, undefined, key);
    }
    // The ink written back is the pad's now.
    const [count] = await crossAndTrace([['InkCount', 'get', []]]);
    assert.deepEqual(count.result, { I2: 2 });
});

test('by id with typed values: the same crossing as by name', async () => {
    const got = await inPage(page, async (pad) => [await pad.call(107, I2(3)), await pad.call('QueryKeyRegion', 3),
                                                   await pad.get(70)]);
    assert.deepEqual(got.value, [0, 0, 2]);
});

test('what the pad refuses comes back with its words, and the connection goes on', async () => {
    const answers = await crossAndTrace([
        [12345, 'call', []],                                              // an id the pad does not know
        ['QueryKeyRegion', 'call', [{ I2: 1 }, { I2: 2 }]],               // too many arguments
        ['QueryKeyRegion', 'call', [{ S: '3' }]],                         // a wrong type
        ['DrawText', 'get', []],                                          // a call read as a property
        ['DrawBitmap', 'call', [0, 2, 0, 0, 10, 10, 99]],                  // a handle that names no picture
        ['InkCount', 'get', []],
    ]);
    for (const answer of answers.slice(0, 5)) {
        assert.equal(answer.error?.name, 'PadError', JSON.stringify(answer));
        assert.equal(answer.error.kind, 'refused');
        assert.ok(answer.error.words.length > 0);
    }
    assert.equal(answers[4].error.words, 'no picture with handle 99');
    assert.deepEqual(answers[5].result, { I2: 2 });
});

test('the client refuses what it cannot send, before anything crosses', async () => {
    const cases = [
        [['call', 'NoSuchThing', []], 'TypeError', /contract has no NoSuchThing/],
        [['call', 'QueryKeyRegion', [40000]], 'RangeError', /40000 is outside I2/],
        [['call', 'QueryKeyRegion', [1.5]], 'TypeError', /whole number/],
        [['call', 'QueryKeyRegion', [1, 2]], 'TypeError', /argument 2 of QueryKeyRegion has no type/],
        [['call', 9999, [3]], 'TypeError', /has no type in the contract/],
        [['call', 107, [{ I2: 1, S: 'x' }]], 'TypeError', /exactly one of/],
        [['call', 107, [{ I8: 1 }]], 'TypeError', /no value type I8/],
        [['call', 103, Array(9).fill({ I2: 0 })], 'RangeError', /at most 8/],
        [['poke', 107, []], 'TypeError', /call, get or put/],
        [['call', 2 ** 31, []], 'RangeError', /a dispatch id is an I4/],
    ];
    const from = svc.trace().length;
    for (const [[kind, target, args], name, words] of cases) {
        const got = await inPage(page, (pad, kind, target, args) => pad.invoke(kind, target, args), kind, target, args);
        assert.equal(got.error?.name, name, JSON.stringify([kind, target, args, got]));
        assert.match(got.error.message, words);
    }
    const still = await inPage(page, (pad) => pad.get('InkCount'));
    assert.equal(still.value, 2);
    if (svc.canTrace) {
        await waitFor('the trace line of InkCount', () => traceSince(svc, from).length >= 1);
        assert.deepEqual(traceSince(svc, from), ['get 70 -> I2:2']);
    }
});

test('a connection the service refuses rejects with PadClosed, its words never naming the key', async () => {
    const got = await page.evaluate(async (url) => {
        try {
            await window.padclient.PadClient.connect({ url, key: 'not-this-key-0123' });
            return null;
        } catch (error) {
            return { name: error.name, code: error.code, closing: error.closing, message: error.message };
        }
    }, `ws://127.0.0.1:${svc.port}/elsewhere`);
    assert.equal(got?.name, 'PadClosed', JSON.stringify(got));
    assert.equal(got.code, 1006);
    assert.equal(got.closing, '');
    assert.match(got.message, /could not connect to ws:\/\/127\.0\.0\.1:\d+\/elsewhere: the service refused/);
    assert.doesNotMatch(got.message, /not-this-key/);
});

test('notes for the trace: pause and end are answered and written as the desktop program writes them', async () => {
    const from = svc.trace().length;
    const got = await inPage(page, async (pad) => {
        await pad.pause(400);
        await pad.end();
        let refused;
        try {
            await pad.pause(-1);
        } catch (error) {
            refused = error.name;
        }
        return [refused, await pad.get('InkCount')];
    });
    assert.deepEqual(got.value, ['RangeError', 2]);
    if (svc.canTrace) {
        await waitFor('the notes in the trace', () => traceSince(svc, from).length >= 3);
        assert.deepEqual(traceSince(svc, from), ['pause 400', 'end', 'get 70 -> I2:2']);
    }
});
