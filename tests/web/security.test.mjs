// Who may reach the pad, from the browser: a page of an allowed origin imports padclient.js
// across origins and holds the pad; a page of an origin not allowed is refused at the
// handshake and cannot even read the client; a name made to point at loopback (DNS rebinding)
// is refused for the WebSocket and the pages alike.

import assert from 'node:assert/strict';
import os from 'node:os';
import { after, before, test } from 'node:test';
import { browser, expectedPad, options, running, service, staticServer } from './harness.mjs';

// The page each origin serves: it imports the client from the service, connects, and writes
// what happened into window.outcome.
function page(serviceUrl, wsUrl) {
    return `<!DOCTYPE html><meta charset="utf-8"><title>another origin</title><script type="module">
window.outcome = null;
window.wsOutcome = null;
const key = new URLSearchParams(location.search).get('key');
// A bare WebSocket first, to its close: what the handshake does, whatever the import does.
window.wsOutcome = await new Promise((resolve) => {
    const socket = new WebSocket(${JSON.stringify(wsUrl)} + '?key=' + encodeURIComponent(key));
    let first = null;
    socket.onopen = () => socket.send('{"hello":1}');
    socket.onmessage = (event) => { first = JSON.parse(event.data).hello ?? null; socket.close(); };
    socket.onclose = (event) => resolve(first === null ? { opened: false, code: event.code } : { opened: true, first });
});
try {
    const { PadClient } = await import(${JSON.stringify(new URL('/padclient.js', serviceUrl).href)});
    const pad = await PadClient.connect({ key });
    window.outcome = { imported: true, connected: true, pad: pad.hello.pad, ink: await pad.get('InkCount') };
    pad.close();
} catch (error) {
    window.outcome = { imported: false, error: String(error) };
}
</script>`;
}

let svc;
let chromium;
let allowed;
let other;

before(async () => {
    // The allowed origin's server comes first: the service is told its origin.
    allowed = await staticServer({}, running ? Number(options['page-port'] || 0) : 0);
    other = await staticServer({});
    svc = await service(['--allow-origin', allowed.origin]);
    for (const server of [allowed, other])
        server.pages = { '/': page(svc.url, svc.wsUrl), '/blank': '<!DOCTYPE html><title>blank</title>' };
    chromium = await browser([`--host-resolver-rules=MAP rebind.test 127.0.0.1`]);
});

after(async () => {
    await chromium?.close();
    await svc?.stop();
    await allowed?.close();
    await other?.close();
});

async function visit(origin) {
    const tab = await chromium.newPage();
    await tab.goto(`${origin}/?key=${encodeURIComponent(svc.key)}`);
    await tab.waitForFunction(() => window.outcome && window.wsOutcome, { timeout: 20000 });
    const seen = await tab.evaluate(() => ({ outcome: window.outcome, ws: window.wsOutcome }));
    await tab.close();
    return seen;
}

test('a page of an allowed origin imports padclient.js and holds the pad', async (t) => {
    if (running && !options['page-port']) {
        t.skip('the running service was given no --page-port N (and --allow-origin http://127.0.0.1:N)');
        return;
    }
    const seen = await visit(allowed.origin);
    assert.deepEqual(seen.ws, { opened: true, first: 1 });
    assert.deepEqual(seen.outcome, { imported: true, connected: true, pad: expectedPad, ink: 0 });
});

test('a page of an origin not allowed is refused at the handshake and cannot read the client', async () => {
    const errBefore = svc.err.length;
    const seen = await visit(other.origin);
    assert.deepEqual(seen.ws, { opened: false, code: 1006 });
    assert.equal(seen.outcome.imported, false, JSON.stringify(seen.outcome));
    if (svc.child)
        assert.match(svc.err.slice(errBefore), /origin/i, 'the service says why on its standard error');
});

test('a name pointed at loopback is refused: the WebSocket and the pages', async () => {
    const errBefore = svc.err.length;
    const tab = await chromium.newPage();
    // The page itself through the name: refused, with the reason.
    const response = await tab.goto(`http://rebind.test:${svc.port}/`);
    assert.equal(response.status(), 403);
    assert.match(await response.text(), /host/i);
    // From the allowed origin's page, whose origin passes, the WebSocket through the name.
    await tab.goto(`${allowed.origin}/blank`);
    const ws = await tab.evaluate((url) => new Promise((resolve) => {
        const socket = new WebSocket(url);
        socket.onopen = () => { resolve({ opened: true }); socket.close(); };
        socket.onclose = (event) => resolve({ opened: false, code: event.code });
    }), `ws://rebind.test:${svc.port}/pad?key=${encodeURIComponent(svc.key)}`);
    assert.deepEqual(ws, { opened: false, code: 1006 });
    if (svc.child)
        assert.match(svc.err.slice(errBefore), /host/i);
    await tab.close();
});

// The service's own origins, as the browser writes them: each page of the service reaches the
// pad through the address it was loaded from (padclient.js's default), IPv6 included where the
// machine has it.
const hasIPv6 = Object.values(os.networkInterfaces()).flat().some((address) => address.address === '::1');
// Chromium takes no IPv6 literal in a Content-Security-Policy source list ('ws://[::1]:PORT' is
// ignored as invalid): the console's connect-src is 'self', which covers ws: on its own address.
for (const host of ['127.0.0.1', 'localhost', '[::1]']) {
    test(`the console at http://${host}:PORT/ is served and holds the pad`, { skip: host === '[::1]' && !hasIPv6 && 'no ::1 on this machine' }, async () => {
        const tab = await chromium.newPage();
        try {
            const response = await tab.goto(`http://${host}:${svc.port}/`);
            assert.equal(response.status(), 200);
            const headers = response.headers();
            assert.match(headers['content-security-policy'] || '', /\S/, 'the console has a content security policy');
            assert.equal(headers['x-content-type-options'], 'nosniff');
            assert.match(headers['cache-control'] || '', /no-store/);
            await tab.waitForSelector('#status.connected, #status.closed', { timeout: 20000 });
            assert.match(await tab.$eval('#status', (status) => status.textContent), /^Connected/);
        } finally {
            await tab.close();
        }
    });
}

test('padclient.js is served across origins to an allowed origin alone', async (t) => {
    if (running && !options['page-port']) {
        t.skip('the running service was given no --page-port N');
        return;
    }
    const tab = await chromium.newPage();
    const url = new URL('/padclient.js', svc.url).href;
    for (const [origin, readable] of [[allowed.origin, true], [other.origin, false]]) {
        await tab.goto(`${origin}/blank`);
        const got = await tab.evaluate(async (url) => {
            try {
                const response = await fetch(url);
                return { status: response.status, type: response.headers.get('content-type'), text: (await response.text()).length };
            } catch (error) {
                return { error: String(error) };
            }
        }, url);
        if (readable) {
            assert.equal(got.status, 200, JSON.stringify(got));
            assert.match(got.type, /javascript/);
            assert.ok(got.text > 1000);
        } else {
            assert.match(got.error || '', /TypeError/, JSON.stringify(got));
        }
    }
    await tab.close();
});
