// padclient.js: the pad service for a web page, as an ES module with no dependencies.
//
//   import { PadClient } from 'http://127.0.0.1:47290/padclient.js';
//   const pad = await PadClient.connect({ onEvent: (index) => console.log('event', index) });
//   await pad.call('ClearInk');
//   const pressed = await pad.call('QueryKeyRegion', 3);      // plain values, typed by the contract
//   await pad.call(107, I2(3));                                // or by id, with typed values
//   const { handle } = await pad.sendPicture(canvas);          // a canvas, a Blob or bytes
//   pad.close();
//
// Every request answers with a promise. A crossing the pad refuses rejects with a PadError
// carrying the pad's own words; a connection that ends (refused, busy, closed by the service)
// rejects everything still waiting with a PadClosed carrying the close code and the words.
// The protocol itself is in docs/pad-service.md.

export const PROTOCOL_VERSION = 1;

// The close codes the service uses, by the word of its closing message.
export const CloseCodes = Object.freeze({
    busy: 4001,
    version: 4002,
    grammar: 4003,
    'too-big': 4004,
    flood: 4005,
    idle: 4006,
    pictures: 4007,
});

const RANGES = { I2: [-32768, 32767], I4: [-2147483648, 2147483647] };
const KINDS = ['call', 'get', 'put'];

// Typed values, for an id the contract does not name or to say the type outright.
export const I2 = (n) => typed('I2', n);
export const I4 = (n) => typed('I4', n);
export const S = (text) => typed('S', text);

function typed(type, value) {
    if (type === 'S') {
        if (typeof value !== 'string')
            throw new TypeError(`an S value is text, not ${describe(value)}`);
        return { S: value };
    }
    const range = RANGES[type];
    if (!range)
        throw new TypeError(`no value type ${type}: the pad takes I2, I4 and S`);
    if (typeof value !== 'number' || !Number.isInteger(value))
        throw new TypeError(`an ${type} value is a whole number, not ${describe(value)}`);
    if (value < range[0] || value > range[1])
        throw new RangeError(`${value} is outside ${type} (${range[0]} .. ${range[1]})`);
    return { [type]: value };
}

function describe(value) {
    if (typeof value === 'string')
        return JSON.stringify(value);
    if (value === null || typeof value !== 'object')
        return String(value);
    return JSON.stringify(value);
}

// A value already typed ({I2: n}, {I4: n} or {S: text}), checked; null when it is a plain value.
function asTyped(value) {
    if (value === null || typeof value !== 'object' || ArrayBuffer.isView(value) || Array.isArray(value))
        return null;
    const keys = Object.keys(value);
    if (keys.length !== 1)
        throw new TypeError(`a typed value has exactly one of I2, I4, S: ${describe(value)}`);
    return typed(keys[0], value[keys[0]]);
}

// The value a result carries, without its type.
function plain(result) {
    if (result === undefined)
        return undefined;
    const [type] = Object.keys(result);
    return result[type];
}

// A crossing the pad refused or failed, or a picture the service could not take. kind is
// 'refused' (the pad's own refusal: wrong arity or types, unknown id, no such picture), 'failed'
// (a control's own error) or 'error' (a picture that is neither BMP nor PNG, or a handle that
// cannot be replaced). words are the service's, as the trace writes them.
export class PadError extends Error {
    constructor(kind, words, request) {
        super(words);
        this.name = 'PadError';
        this.kind = kind;
        this.words = words;
        this.request = request;   // what was asked: {req, kind, id, args} or {req, picture}
    }
}

// The connection ended. code is the WebSocket close code (4001 .. 4007 from the service, 1006
// when the connection was refused or lost), closing the word of the service's closing message
// ('busy', 'grammar', ...; empty when there was none), why its words.
export class PadClosed extends Error {
    constructor(code, closing, why) {
        super(closing ? `the pad service closed the connection (${code} ${closing}): ${why}`
                      : `the connection to the pad service ended (${code})${why ? ': ' + why : ''}`);
        this.name = 'PadClosed';
        this.code = code;
        this.closing = closing;
        this.why = why;
    }
}

// The service's own address for the page that loaded this module from it; a page that copied the
// module elsewhere passes url.
function defaultUrl() {
    const here = new URL(import.meta.url);
    if (here.protocol !== 'http:' && here.protocol !== 'https:')
        throw new TypeError('padclient.js was not loaded from the pad service: pass the url, ws://127.0.0.1:47290/pad');
    return `${here.protocol === 'https:' ? 'wss' : 'ws'}://${here.host}/pad`;
}

export class PadClient {
    // Opens the connection and says hello. Resolves once the service answered the hello: this
    // page then holds the pad. Rejects with PadClosed when the handshake was refused (the
    // browser tells no reason: see the service's standard error), another page holds the pad
    // (closing 'busy') or the version is not spoken.
    //   url      ws://127.0.0.1:PORT/pad (default: the service this module came from)
    //   key      the per-user key, where the service cannot tell this user by the socket
    //   onEvent  (index) => ..., each event the pad raises, in order
    //   eventsInTurn  true: one event at a time, as a desktop program's handlers take them; the
    //            next is sent once every onEvent listener's promise for this one has settled
    //   onClose  (PadClosed) => ..., once, when the connection ends for any reason
    //   timeoutMs  how long the hello may take (10000)
    //   WebSocket  the WebSocket class (the browser's by default)
    static connect(options = {}) {
        const client = new PadClient(options);
        return client.#open().then(() => client);
    }

    #socket;
    #options;
    #nextReq = 1;
    #pending = new Map();        // req -> {resolve, reject, request}
    #eventListeners = new Set();
    #displayListeners = new Set();
    #closeListeners = new Set();
    #closed = null;              // the PadClosed, once the connection ended
    #closing = null;             // the service's closing message, where one came
    #hello = null;
    #over = false;               // end() was said: the program is over, no event is taken any more

    constructor(options) {
        this.#options = options;
        if (options.onEvent)
            this.#eventListeners.add(options.onEvent);
        if (options.onClose)
            this.#closeListeners.add(options.onClose);
    }

    // What the hello told: {service, version, pad, progId, display: [w, h], contract, limits}.
    get hello() { return this.#hello; }
    get contract() { return this.#hello ? this.#hello.contract : []; }
    get display() { return this.#hello ? this.#hello.display : null; }
    get limits() { return this.#hello ? this.#hello.limits : null; }
    get open() { return this.#closed === null && this.#hello !== null; }
    get closed() { return this.#closed; }

    // A callback for each event (an index 0 .. 12); returns the function that removes it.
    onEvent(listener) {
        this.#eventListeners.add(listener);
        return () => this.#eventListeners.delete(listener);
    }

    // The pad's display, as the customer sees it: listener({width, height, rows}) now and after
    // each change, rows the one-bit rows in base64 (a set bit black; docs/pad-service.md).
    // Offered to the service's own pages on the simulated pad; elsewhere it rejects with a
    // PadError of kind 'error' in the service's words. Returns the function that stops listening.
    async watchDisplay(listener) {
        const answer = await this.#request({ req: 0, display: 'watch' });
        this.#displayListeners.add(listener);
        listener(answer.display);
        return () => this.#displayListeners.delete(listener);
    }

    onClose(listener) {
        this.#closeListeners.add(listener);
        return () => this.#closeListeners.delete(listener);
    }

    // The contract's row for a name or an id; undefined when it has none.
    row(target) {
        return this.contract.find((row) => (typeof target === 'string' ? row.name === target : row.id === target));
    }

    // A crossing: kind 'call', 'get' or 'put'; target a name from the contract or a dispatch id;
    // args plain values (typed by the contract's row) or typed ones ({I2: n}, I2(n), ...). Resolves
    // to the typed result ({I2: 1}) or undefined when the pad returns nothing.
    async invoke(kind, target, args = []) {
        if (!KINDS.includes(kind))
            throw new TypeError(`no crossing kind ${describe(kind)}: it is call, get or put`);
        const row = this.row(target);
        let id;
        if (typeof target === 'string') {
            if (!row)
                throw new TypeError(`the pad's contract has no ${target}`);
            id = row.id;
        } else if (typeof target === 'number' && Number.isInteger(target)) {
            if (target < RANGES.I4[0] || target > RANGES.I4[1])
                throw new RangeError(`a dispatch id is an I4 (${RANGES.I4[0]} .. ${RANGES.I4[1]}), not ${target}`);
            id = target;
        } else {
            throw new TypeError(`a crossing names its target by the contract's name or a whole-number id, not ${describe(target)}`);
        }
        if (!Array.isArray(args))
            throw new TypeError('the arguments are an array');
        if (args.length > 8)
            throw new RangeError(`at most 8 arguments cross, not ${args.length}`);
        const types = row ? row.args || [] : [];
        const sent = args.map((value, i) => {
            const already = asTyped(value);
            if (already)
                return already;
            // A plain value takes the type the contract gives its place (a picture handle is I4).
            if (i >= types.length || kind === 'get')
                throw new TypeError(`argument ${i + 1} of ${row ? row.name : 'id ' + id} has no type in the contract: give it typed, as I2(n), I4(n) or S(text)`);
            return typed(types[i], value);
        });
        const message = { req: 0, kind, id };
        if (sent.length)
            message.args = sent;
        const answer = await this.#request(message);
        return answer.result;
    }

    // The same, answering the plain value (a number or text) or undefined.
    async call(target, ...args) { return plain(await this.invoke('call', target, args)); }
    async get(target) { return plain(await this.invoke('get', target)); }
    async put(target, value) { await this.invoke('put', target, [value]); }

    // A picture for DrawBitmap: a canvas (sent as PNG), an ImageBitmap or ImageData (drawn on a
    // canvas first), a Blob or File, or the bytes of a BMP or PNG file (ArrayBuffer or a view).
    // handle 0 asks for a new handle (8 and up); 4, 5 and 6 replace the value pictures in place.
    // Resolves to {handle, width, height}.
    async sendPicture(source, { handle = 0 } = {}) {
        if (!Number.isInteger(handle) || handle < 0 || handle > 0xffffffff)
            throw new RangeError(`a picture handle is a whole number 0 .. 4294967295, not ${describe(handle)}`);
        const file = await pictureBytes(source);
        this.#alive();
        const req = this.#takeReq();
        const message = new Uint8Array(8 + file.byteLength);
        const head = new DataView(message.buffer);
        head.setUint32(0, req, true);
        head.setUint32(4, handle, true);
        message.set(file, 8);
        const answer = await this.#send(req, message, { req, picture: handle });
        return { handle: answer.handle, width: answer.width, height: answer.height };
    }

    // Gives back a handle this page was given.
    async freePicture(handle) {
        if (!Number.isInteger(handle) || handle < 0 || handle > 0xffffffff)
            throw new RangeError(`a picture handle is a whole number 0 .. 4294967295, not ${describe(handle)}`);
        await this.#request({ req: 0, free: handle });
    }

    // Notes for the service's trace: 'pause MS' and 'end'. The service waits for nothing.
    async pause(ms) {
        if (!Number.isInteger(ms) || ms < 0 || ms > RANGES.I4[1])
            throw new RangeError(`a pause is a whole number of milliseconds 0 .. ${RANGES.I4[1]}, not ${describe(ms)}`);
        await this.#request({ req: 0, pause: ms });
    }

    async end() {
        this.#over = true;
        await this.#request({ req: 0, end: true });
    }

    // Ends the connection; the service hands the pad back and clears it.
    close() {
        if (this.#socket && this.#socket.readyState <= 1)
            this.#socket.close(1000, 'done');
    }

    #open() {
        let url = this.#options.url || defaultUrl();
        if (this.#options.key) {
            const withKey = new URL(url);
            withKey.searchParams.set('key', this.#options.key);
            url = withKey.href;
        }
        const Socket = this.#options.WebSocket || globalThis.WebSocket;
        return new Promise((resolve, reject) => {
            let socket;
            try {
                socket = new Socket(url);
            } catch (error) {
                reject(error);
                return;
            }
            this.#socket = socket;
            socket.binaryType = 'arraybuffer';
            const timeoutMs = this.#options.timeoutMs ?? 10000;
            const timer = setTimeout(() => {
                this.#finish(new PadClosed(1006, '', `no answer to the hello within ${timeoutMs} ms`));
                socket.close();
            }, timeoutMs);
            this.#pending.set('hello', {
                resolve: (answer) => { clearTimeout(timer); this.#hello = answer; resolve(); },
                reject: (error) => { clearTimeout(timer); reject(error); },
            });
            const hello = this.#options.eventsInTurn ? { hello: PROTOCOL_VERSION, events: 'in-turn' } : { hello: PROTOCOL_VERSION };
            socket.onopen = () => socket.send(JSON.stringify(hello));
            socket.onmessage = (message) => this.#receive(message.data);
            socket.onclose = (closed) => this.#ended(url, closed.code, closed.reason);
            // Where the connection ends abnormally onclose follows with the code; where the page's
            // own security policy blocks it, Chromium fires error alone.
            socket.onerror = () => setTimeout(() => this.#ended(url, 1006, ''), 50);
        });
    }

    // In turn: the service sends the next event once this one's handlers are done, however they end.
    async #handled(handling) {
        await Promise.allSettled(handling);
        // After the end no handler runs again: the events the service holds stay unsent, as the
        // desktop program's process is gone by then.
        if (this.#closed === null && !this.#over)
            this.#request({ req: 0, handled: true }).catch(() => {});
    }

    #ended(url, code, reason) {
        const closing = this.#closing;
        const why = reason || (closing ? closing.why : '') || (this.#hello ? '' :
            `the browser could not connect to ${url.replace(/\?.*/, '')}: the service refused the connection (its standard error says why), is not running, or this page's Content-Security-Policy blocks it`);
        this.#finish(new PadClosed(code, closing ? closing.closing : '', why));
    }

    #receive(data) {
        if (typeof data !== 'string')
            return;   // the service sends pictures to no page
        let message;
        try {
            message = JSON.parse(data);
        } catch {
            return;
        }
        if ('closing' in message) {
            this.#closing = message;
            return;   // the close follows
        }
        if ('event' in message) {
            const handling = [];
            for (const listener of [...this.#eventListeners]) {
                try {
                    handling.push(listener(message.event));
                } catch (error) {
                    reportLater(error);
                }
            }
            if (this.#options.eventsInTurn)
                this.#handled(handling);
            return;
        }
        if ('display' in message && !('req' in message) && !('hello' in message)) {
            for (const listener of [...this.#displayListeners]) {
                try {
                    listener(message.display);
                } catch (error) {
                    reportLater(error);
                }
            }
            return;
        }
        if ('hello' in message) {
            const waiting = this.#pending.get('hello');
            this.#pending.delete('hello');
            if (waiting)
                waiting.resolve(message);
            return;
        }
        const waiting = this.#pending.get(message.req);
        if (!waiting)
            return;
        this.#pending.delete(message.req);
        for (const kind of ['refused', 'failed', 'error']) {
            if (kind in message) {
                waiting.reject(new PadError(kind, message[kind], waiting.request));
                return;
            }
        }
        waiting.resolve(message);
    }

    #finish(closed) {
        if (this.#closed)
            return;
        this.#closed = closed;
        for (const waiting of this.#pending.values())
            waiting.reject(closed);
        this.#pending.clear();
        for (const listener of [...this.#closeListeners]) {
            try {
                listener(closed);
            } catch (error) {
                reportLater(error);
            }
        }
    }

    #alive() {
        if (this.#closed)
            throw this.#closed;
        if (!this.#hello)
            throw new PadClosed(0, '', 'the connection is not open yet');
    }

    #takeReq() {
        const req = this.#nextReq;
        this.#nextReq = req === 0xffffffff ? 0 : req + 1;
        return req;
    }

    #request(message) {
        this.#alive();
        message.req = this.#takeReq();
        return this.#send(message.req, JSON.stringify(message), message);
    }

    #send(req, payload, request) {
        return new Promise((resolve, reject) => {
            this.#pending.set(req, { resolve, reject, request });
            this.#socket.send(payload);
        });
    }
}

function reportLater(error) {
    setTimeout(() => { throw error; });
}

async function pictureBytes(source) {
    if (source instanceof ArrayBuffer)
        return new Uint8Array(source);
    if (ArrayBuffer.isView(source))
        return new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
    if (typeof Blob !== 'undefined' && source instanceof Blob)
        return new Uint8Array(await source.arrayBuffer());
    let canvas = source;
    const isBitmap = typeof ImageBitmap !== 'undefined' && source instanceof ImageBitmap;
    const isData = typeof ImageData !== 'undefined' && source instanceof ImageData;
    if (isBitmap || isData) {
        canvas = new OffscreenCanvas(source.width, source.height);
        const context = canvas.getContext('2d');
        if (isBitmap)
            context.drawImage(source, 0, 0);
        else
            context.putImageData(source, 0, 0);
    }
    if (typeof OffscreenCanvas !== 'undefined' && canvas instanceof OffscreenCanvas)
        return new Uint8Array(await (await canvas.convertToBlob({ type: 'image/png' })).arrayBuffer());
    if (canvas && typeof canvas.toBlob === 'function') {
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        if (!blob)
            throw new TypeError('the canvas gave no picture (is it 0 pixels wide or high?)');
        return new Uint8Array(await blob.arrayBuffer());
    }
    throw new TypeError(`a picture is a canvas, an ImageBitmap, ImageData, a Blob or the bytes of a BMP or PNG file, not ${describe(source)}`);
}
