// The console for integrators as a person uses it: opened at the service's own address with the
// key in the fragment, it holds the pad, shows the pad's events, sends a crossing typed by hand
// and a picture from a file, and says plainly what was refused or could not be sent.
// With --screenshot FILE it leaves a picture of itself mid-session there.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { bmpFile, browser, expectedPad, options, service, tempDir } from './harness.mjs';

let svc;
let chromium;
let page;
const problems = [];

before(async () => {
    svc = await service();
    chromium = await browser();
    page = await chromium.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    await page.setViewport({ width: 1000, height: 980 });
    await page.goto(`${svc.url}#key=${encodeURIComponent(svc.key)}`);
    await page.waitForSelector('#status.connected, #status.closed', { timeout: 20000 });
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
});

const text = (selector) => page.$eval(selector, (element) => element.textContent);
const logLines = () => page.$$eval('#log li', (items) => items.map((item) => item.firstChild.textContent));

async function send(operation, kind, args, id) {
    await page.select('#operation', operation);
    await page.select('#kind', kind);
    if (id !== undefined)
        await page.$eval('#id', (field, id) => { field.value = id; }, String(id));
    await page.$eval('#args', (field, args) => { field.value = args; }, args);
    await page.$eval('#answer', (answer) => { answer.textContent = ''; });
    await page.click('#send');
    await page.waitForFunction(() => document.querySelector('#answer').textContent !== '', { timeout: 20000 });
    return text('#answer');
}

test('the console connects with the key from the fragment and lists the contract', async () => {
    assert.match(await text('#status'), new RegExp(`^Connected to the ${expectedPad} pad, 320 × 240, through pickup-padservice `));
    const operations = await page.$$eval('#operation option', (items) => items.map((item) => item.textContent));
    assert.equal(operations.length, 24);
    assert.equal(operations[0], 'ConfigureDisplay (99)');
    assert.equal(operations[23], 'Another id');
    // Choosing a row fills in its arguments' types.
    await page.select('#operation', '103');
    assert.equal(await page.$eval('#args', (field) => field.value), 'I2:0 I2:0 I2:0 I2:0 I2:0 I2:0 I2:0 S:""');
});

test('events are shown, a typed crossing is answered, a refusal and a typing mistake say why', async (t) => {
    assert.equal(await send('106', 'call', 'I2:3 I2:1 I2:250 I2:155 I2:40 I2:20'), 'Answered, no value back.');
    assert.equal(await send('28', 'put', 'I2:1'), 'Answered, no value back.');
    if (!svc.canPen)
        t.diagnostic('no pen for the running service: the events are not played');
    else {
        await svc.pen('down 260 160', 'up 260 160');
        await page.waitForFunction(() => [...document.querySelectorAll('#log li.event')].length >= 2, { timeout: 20000 });
        assert.equal(await send('107', 'call', 'I2:3'), 'Answered I2:1.');
    }
    assert.match(await send('', 'call', 'I2:1', 4242), /^Refused: \S/);
    assert.equal(await send('107', 'call', 'I2:x'), 'Not sent: an I2 value is a whole number at character 4');
    assert.equal(await send('103', 'call', 'I2:0 S:"open'), 'Not sent: the text is not closed with " at character 13');
    const lines = await logLines();
    assert.deepEqual(lines.slice(0, 2), ['call 106 I2:3 I2:1 I2:250 I2:155 I2:40 I2:20', 'put 28 I2:1']);
    assert.match(lines[lines.length - 1], /^error 4242 "/);
    if (svc.canPen)
        assert.deepEqual(lines.slice(2, 5), ['event 10', 'event 11', 'call 107 I2:3 -> I2:1']);
});

test('a picture from a file gets its handle', async () => {
    const dir = tempDir('console');
    const file = path.join(dir, 'stamp.bmp');
    fs.writeFileSync(file, bmpFile(12, 8));
    const input = await page.$('#picture-file');
    await input.uploadFile(file);
    await page.click('#send-picture');
    await page.waitForFunction(() => document.querySelector('#picture-answer').textContent !== '', { timeout: 20000 });
    assert.equal(await text('#picture-answer'), 'Handle 8, 12 × 8 pixels.');
    const lines = await logLines();
    assert.equal(lines[lines.length - 1], 'picture stamp.bmp -> handle 8 12 x 8');
    if (options.screenshot)
        await page.screenshot({ path: options.screenshot });
    assert.deepEqual(problems, []);
});
