// Pictures from the page: a canvas, a Blob and a BMP file's bytes become handles that DrawBitmap
// draws; the value pictures are replaced in place; what is not a picture, or not the page's to
// replace, is an error that leaves the connection open; a freed handle names nothing and is the
// next one given.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { bmpFile, browser, connectIn, inPage, service, servicePage, traceSince, waitFor } from './harness.mjs';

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

const bmp = (width, height) => [...bmpFile(width, height)];

test('a canvas, a Blob and BMP bytes each get a handle that DrawBitmap draws', async () => {
    const from = svc.trace().length;
    const got = await inPage(page, async (pad, bmpBytes) => {
        const canvas = document.createElement('canvas');
        canvas.width = 105;
        canvas.height = 13;
        const context = canvas.getContext('2d');
        context.fillStyle = 'white';
        context.fillRect(0, 0, 105, 13);
        context.fillStyle = 'black';
        context.fillRect(2, 2, 50, 9);
        const fromCanvas = await pad.sendPicture(canvas);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        const fromBlob = await pad.sendPicture(blob);
        const fromBytes = await pad.sendPicture(new Uint8Array(bmpBytes));
        for (const picture of [fromCanvas, fromBlob, fromBytes])
            await pad.call('DrawBitmap', 0, 2, 0, 0, picture.width, picture.height, picture.handle);
        return [fromCanvas, fromBlob, fromBytes];
    }, bmp(7, 5));
    assert.deepEqual(got.value, [{ handle: 8, width: 105, height: 13 }, { handle: 9, width: 105, height: 13 },
                                 { handle: 10, width: 7, height: 5 }]);
    if (svc.canTrace) {
        const want = ['call 104 I2:0 I2:2 I2:0 I2:0 I2:105 I2:13 I4:8', 'call 104 I2:0 I2:2 I2:0 I2:0 I2:105 I2:13 I4:9',
                      'call 104 I2:0 I2:2 I2:0 I2:0 I2:7 I2:5 I4:10'];
        await waitFor('three DrawBitmap lines', () => traceSince(svc, from).length >= 3);
        assert.deepEqual(traceSince(svc, from), want);
    }
});

test('the value pictures are replaced under their own handles', async () => {
    const got = await inPage(page, async (pad, bmpBytes) => {
        const out = [];
        for (const handle of [4, 5, 6])
            out.push(await pad.sendPicture(new Uint8Array(bmpBytes), { handle }));
        return out;
    }, bmp(60, 13));
    assert.deepEqual(got.value, [4, 5, 6].map((handle) => ({ handle, width: 60, height: 13 })));
});

test('what is not a picture, or not the page\'s to replace, is an error and the connection goes on', async () => {
    const cases = [
        [[0x68, 0x65, 0x6c, 0x6c, 0x6f], 0, 'not a picture file'],
        [[0x42, 0x4d, 1, 2, 3], 0, 'a BMP cut short'],
        [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0], 0, 'a PNG cut short'],
        [bmp(2, 2), 1, 'the background'],
        [bmp(2, 2), 2, 'the X mark'],
        [bmp(2, 2), 3, 'the logo'],
        [bmp(2, 2), 7, 'the white page'],
    ];
    for (const [bytes, handle, what] of cases) {
        const got = await inPage(page, (pad, bytes, handle) => pad.sendPicture(new Uint8Array(bytes), { handle }), bytes, handle);
        assert.equal(got.error?.name, 'PadError', `${what}: ${JSON.stringify(got)}`);
        assert.equal(got.error.kind, 'error', what);
        assert.ok(got.error.words.length > 0, what);
    }
    const still = await inPage(page, (pad) => pad.get('InkCount'));
    assert.equal(still.value, 0);
});

test('a freed handle names no picture, and is the next one given', async () => {
    const from = svc.trace().length;
    const got = await inPage(page, async (pad, bmpBytes) => {
        await pad.freePicture(9);
        let refused;
        try {
            await pad.call('DrawBitmap', 0, 2, 0, 0, 7, 5, 9);
        } catch (error) {
            refused = { kind: error.kind, words: error.words };
        }
        const again = await pad.sendPicture(new Uint8Array(bmpBytes));
        return { refused, again };
    }, bmp(3, 3));
    assert.deepEqual(got.value, { refused: { kind: 'refused', words: 'no picture with handle 9' },
                                  again: { handle: 9, width: 3, height: 3 } });
    if (svc.canTrace) {
        await waitFor('the refusal in the trace', () => traceSince(svc, from).length >= 1);
        assert.deepEqual(traceSince(svc, from), ['error 104 "no picture with handle 9"']);
    }
});
