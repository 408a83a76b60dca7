// pickupworkflow.js: the pickup's workflow for a web page, over padclient.js. Each handler sends
// the pad exactly what the desktop program's handler of the same name sends, in the same order:
// Load when the page has the pad, Begin on the operator's button, CheckKeys on the pad's event 10,
// TidyInk on event 11, ReleasePad when the page goes.
//
// One handler runs at a time, as in the desktop program: an event or a click that comes while
// one runs waits for it, and for what came before it, then runs in order (run()). A pause sends
// its length to the service's trace and then waits on a timer: the browser stays responsive, but
// no handler runs meanwhile. A signed OK ends the pickup: from then on every handler returns at
// once, and when the page goes it sends nothing more.

export const KEY_TOUCHED_EVENT = 10;
export const PEN_UP_EVENT = 11;

const TRUE = -1;   // the flags are the pad's 16-bit booleans
const FALSE = 0;

const DISPLAY = { x: 0, y: 0, w: 320, h: 240 };
const VISIBLE = 0;            // drawing goes to the display
const STORE = 1;              // or to the background store
const REGION_BLANK = 0;
const REGION_INVERT = 1;
const REGION_FROM_STORE = 2;
const BITMAP_COPY = 2;
const BITMAP_BLACK_ONLY = 3;
const TEXT_OPAQUE = 2;
const DEMO_MODE = 2;
const RELEASED_MODE = 1;
const ON = 1;
const OFF = 0;
// What these two commands do on the pad is not known; they go as the original program sent them.
const COMMAND_109_ARGUMENT = 1;   // on every check-box touch
const COMMAND_113_ARGUMENT = 3;   // after Begin and after every pen-up
const SIGNATURE_OPTION_ON_CONFIRM = 5;

// The pictures the service holds: its own, and the three values it replaces in place.
const BACKGROUND_SCREEN = 1;
const X_MARK = 2;
const LOGO = 3;

const KEY_EASY_OFF_CAPS = 0;
const KEY_DECLINE_COUNSELING = 1;
const KEY_CLEAR = 2;
const KEY_OK = 3;
const KEY_RECTS = [
    { x: 7, y: 70, w: 25, h: 20 },     // check box 1
    { x: 7, y: 100, w: 25, h: 20 },    // check box 2
    { x: 30, y: 155, w: 40, h: 20 },   // "Clear"
    { x: 250, y: 155, w: 40, h: 20 },  // "OK"
];
const KEY_REGION_FLAG = 1;
const LOWER_AREA = { x: 0, y: 150, w: 320, h: 90 };   // both key captions and the signature box
const CLEAR_FLASH = { x: 32, y: 153, w: 37, h: 15 };
const OK_FLASH = { x: 250, y: 153, w: 34, h: 15 };
const EASY_OFF_CAPS_MARK = { x: 11, y: 74, w: 14, h: 13 };
const DECLINE_COUNSELING_MARK = { x: 11, y: 103, w: 14, h: 13 };
const SIGNATURE_BOX = { x: 3, y: 178, w: 309, h: 51 };
const SIGNATURE_WINDOW_FLAG = 1;
const SIGNATURE_WINDOW = { x: 12, y: 176, w: 318, h: 55 };   // past the display's right edge, as the device accepts
const DISPLAY_CONFIGURATION = [0, 320, 240, 180, 120, 2050, 1520];
const INPUT = { left: 500, right: 2600, top: 500, bottom: 2100 };

// The three values, in the order they are drawn, each with its place and picture handle. Begin
// draws them 13 high; the form restored after the signing prompt draws them 12 high.
export const VALUE_PICTURES = [
    { field: 'number', handle: 4, place: { x: 97, y: 0, w: 60, h: 13 } },
    { field: 'name', handle: 5, place: { x: 37, y: 20, w: 105, h: 13 } },
    { field: 'insurance', handle: 6, place: { x: 92, y: 42, w: 78, h: 13 } },
];
const RESTORED_VALUE_HEIGHT = 12;

// Pauses in milliseconds.
const CLEAR_FLASH_PAUSE = 400;
const OK_FLASH_PAUSE = 500;
const PROMPT_PAUSE = 2000;
const SUMMARY_PAUSE = 6500;

// Pad fonts as SetFont takes them: cell height and average width in pixels, bold nonzero.
const PAD_FACE = 'Arial';
const PROMPT_FONT = [16, 10, 1];
const SUMMARY_FONT = [11, 8, 0];
const THANK_YOU_FONT = [21, 12, 1];
const PROMPT_AT = { x: 10, y: 110 };
const SUMMARY_LINE_STEP = 20;
const SUMMARY_LOGO = { x: 95, y: 120, w: 105, h: 30 };
const THANK_YOU_AT = { x: 22, y: 180 };

const PROMPT_TEXT = 'Please Sign Before Continuing...';
const NUMBER_LABEL = 'Prescription Number: ';
const NAME_LABEL = 'Name: ';
const INSURANCE_LABEL = 'Insurance Provider: ';
const EASY_OFF_CAPS_TEXT = 'You have requested easy-off caps.';
const CHILD_PROOF_CAPS_TEXT = 'You have requested child-proof caps.';
const DECLINED_COUNSELING_TEXT = 'You have declined counseling.';
const SEE_PHARMACIST_TEXT = 'Please see pharmacist for dosage instructions.';
const THANK_YOU_TEXT = 'Thank You For Signing!';

// The canvas font of the value pictures: "Arial" 8.25 pt bold at 96 dpi.
const VALUE_FONT = 'bold 11px Arial';

// A value as it is drawn: on one line, line breaks and other control characters as spaces (no
// font has a glyph for them, and what the browser draws instead varies).
export function oneLine(value) {
    return String(value).replace(/[\p{Cc}\u2028\u2029]/gu, ' ');
}

// One value as the pad receives it: a white canvas of the value picture's size with the text in
// black, its cell's top-left at (0, 0), cut at the right edge, and every pixel pure black or
// white, since the pad shows one bit.
export function valueCanvas(value, width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.fillStyle = '#fff';
    context.fillRect(0, 0, width, height);
    const text = oneLine(value);
    if (text === '')
        return canvas;
    context.font = VALUE_FONT;
    context.fillStyle = '#000';
    context.textBaseline = 'alphabetic';
    const ascent = Math.round(context.measureText(text).fontBoundingBoxAscent ?? 10);
    context.fillText(text, 0, ascent);
    // The browser smooths glyph edges; a grey pixel is black when darker than half.
    const pixels = context.getImageData(0, 0, width, height);
    const data = pixels.data;
    for (let i = 0; i < data.length; i += 4) {
        const ink = (data[i] * 299 + data[i + 1] * 587 + data[i + 2] * 114) / 1000 < 128 ? 0 : 255;
        data[i] = data[i + 1] = data[i + 2] = ink;
        data[i + 3] = 255;
    }
    context.putImageData(pixels, 0, 0);
    return canvas;
}

export class PickupWorkflow {
    #pad;
    #pauseScale;
    #onScreen;
    #queue = Promise.resolve();
    #waiting = 0;            // handlers running or queued
    #idleWaiters = [];
    #failed = null;
    #ended = false;
    #left = false;           // the page is going: a handler still running sends nothing more
    #onFailure;
    #onEnd;

    // The demo state, changed by the handlers alone.
    bEasyOffCaps = FALSE;
    bDeclineCounseling = FALSE;
    bClearPending = FALSE;
    strNumber = '';
    strName = '';
    strInsurance = '';

    //   pad         a connected PadClient
    //   pauseScale  each pause waits its length times this (the trace gets the length itself)
    //   onScreen    (screen, words) => ..., what the pad shows as each screen settles: 'form',
    //               'signing', 'prompt', 'summary' or 'blank', and in words
    //   onFailure   (error) => ..., once, when a crossing fails: nothing more goes to the pad
    //   onEnd       () => ..., once, after the signed pickup's end
    constructor(pad, { pauseScale = 1, onScreen = () => {}, onFailure = () => {}, onEnd = () => {} } = {}) {
        this.#onEnd = onEnd;
        this.#pad = gated(pad, () => this.#left);
        this.#pauseScale = pauseScale;
        this.#onScreen = onScreen;
        this.#onFailure = onFailure;
    }

    get ended() { return this.#ended; }
    get failed() { return this.#failed; }

    // Runs handler after every handler that came before it; resolves when it has run.
    run(handler) {
        this.#waiting++;
        const turn = this.#queue.then(async () => {
            if (this.#failed)
                return;
            try {
                await handler();
            } catch (error) {
                if (error instanceof PageLeft)
                    return;
                this.#failed = error;
                this.#onFailure(error);
            }
        }).finally(() => {
            if (--this.#waiting === 0) {
                for (const resolve of this.#idleWaiters.splice(0))
                    resolve();
            }
        });
        this.#queue = turn;
        return turn;
    }

    // Resolves once no handler runs and none is queued.
    idle() {
        if (this.#waiting === 0)
            return Promise.resolve();
        return new Promise((resolve) => this.#idleWaiters.push(resolve));
    }

    get busy() { return this.#waiting > 0; }

    // The pad's events, handed to their handlers in the order the pad raised them.
    // Answers when its handler is done, so a client taking events in turn asks for the next then.
    padEvent(index) {
        if (index === KEY_TOUCHED_EVENT)
            return this.run(() => this.CheckKeys());
        if (index === PEN_UP_EVENT)
            return this.run(() => this.TidyInk());
        return undefined;
    }

    // Start-up: resets the flags, configures the pad, defines the four keys, stores the pickup
    // form on the pad and shows it.
    async Load() {
        this.bEasyOffCaps = FALSE;
        this.bDeclineCounseling = FALSE;
        this.bClearPending = FALSE;
        const pad = this.#pad;
        await pad.call('ConfigureDisplay', ...DISPLAY_CONFIGURATION);
        await pad.put('InputLeft', INPUT.left);
        await pad.put('InputRight', INPUT.right);
        await pad.put('InputTop', INPUT.top);
        await pad.put('InputBottom', INPUT.bottom);
        await pad.put('InputWidth', INPUT.right - INPUT.left);
        await pad.put('InputHeight', INPUT.bottom - INPUT.top);
        await pad.call('SetSignatureBox', ...rect(SIGNATURE_BOX));
        await pad.call('SetSignatureWindow', SIGNATURE_WINDOW_FLAG, ...rect(SIGNATURE_WINDOW));
        await pad.call('UpdateRegion', REGION_BLANK, ...rect(DISPLAY));
        await pad.call('ClearInk');
        for (let key = 0; key < KEY_RECTS.length; key++)
            await pad.call('AddKeyRegion', key, KEY_REGION_FLAG, ...rect(KEY_RECTS[key]));
        await pad.call('DrawBitmap', STORE, BITMAP_COPY, ...rect(DISPLAY), BACKGROUND_SCREEN);
        await pad.call('UpdateRegion', REGION_FROM_STORE, ...rect(DISPLAY));
        await pad.put('PadMode', DEMO_MODE);
        this.#onScreen('form', 'the pickup form');
    }

    // The operator's Begin: the three values as the form shows them. Each is drawn on a canvas
    // and replaces its picture on the service before the pad draws it; then the pad is switched
    // on for signing.
    async Begin(number, name, insurance) {
        if (this.#ended)
            return;
        this.strNumber = number;
        this.strName = name;
        this.strInsurance = insurance;
        for (const value of VALUE_PICTURES) {
            const canvas = valueCanvas(this.#value(value.field), value.place.w, value.place.h);
            await this.#pad.sendPicture(canvas, { handle: value.handle });
        }
        await this.#drawValues(VALUE_PICTURES[0].place.h);
        await this.#pad.put('PadMode', DEMO_MODE);
        await this.#pad.put('PadActive', ON);
        await this.#pad.call('Command113', COMMAND_113_ARGUMENT);
        this.#onScreen('signing', 'the pickup form with the values, for signing');
    }

    // Pad event 10: every key that reports a touch is acted on, in key order.
    async CheckKeys() {
        if (this.#ended)
            return;
        if (await this.#touched(KEY_EASY_OFF_CAPS))
            this.bEasyOffCaps = await this.#toggleBox(this.bEasyOffCaps, EASY_OFF_CAPS_MARK);
        if (await this.#touched(KEY_DECLINE_COUNSELING))
            this.bDeclineCounseling = await this.#toggleBox(this.bDeclineCounseling, DECLINE_COUNSELING_MARK);
        if (await this.#touched(KEY_CLEAR))
            await this.#clearSignature();
        if (await this.#touched(KEY_OK))
            await this.#confirm();
    }

    // Pad event 11: re-applies the captured ink and carries out a pending clear.
    async TidyInk() {
        if (this.#ended)
            return;
        const pad = this.#pad;
        const ink = await pad.get('SignatureData');
        await pad.call('ClearInk');
        await pad.put('SignatureData', ink);
        if (this.bClearPending === TRUE) {
            await pad.call('ClearInk');
            this.bClearPending = FALSE;
        }
        await pad.call('Command113', COMMAND_113_ARGUMENT);
    }

    // Hands the pad back: blank, mode 1, off.
    async ReleasePad() {
        if (this.#ended)
            return;
        await this.#pad.put('PadActive', ON);
        await this.#pad.call('UpdateRegion', REGION_BLANK, ...rect(DISPLAY));
        await this.#pad.put('PadMode', RELEASED_MODE);
        await this.#pad.put('PadActive', OFF);
        this.#onScreen('blank', 'nothing: it is blank');
    }

    // The page is going and cannot wait for answers: ReleasePad's crossings are sent at once, as
    // the window's QueryUnload and Unload send them. Nothing after the end or a failure.
    leave() {
        if (this.#ended || this.#failed || this.#left)
            return;
        const pad = this.#pad.raw;
        this.#left = true;
        const quiet = () => {};
        for (let unload = 0; unload < 2; unload++) {
            pad.put('PadActive', ON).catch(quiet);
            pad.call('UpdateRegion', REGION_BLANK, ...rect(DISPLAY)).catch(quiet);
            pad.put('PadMode', RELEASED_MODE).catch(quiet);
            pad.put('PadActive', OFF).catch(quiet);
        }
    }

    #value(field) {
        return { number: this.strNumber, name: this.strName, insurance: this.strInsurance }[field];
    }

    async #touched(key) {
        return (await this.#pad.call('QueryKeyRegion', key)) > 0;
    }

    // The length goes to the trace first; the wait is the page's own timer.
    async #pause(milliseconds) {
        await this.#pad.pause(milliseconds);
        const wait = Math.round(milliseconds * this.#pauseScale);
        await new Promise((resolve) => setTimeout(resolve, wait));
    }

    async #toggleBox(flag, mark) {
        await this.#pad.call('Command109', COMMAND_109_ARGUMENT);
        if (flag !== FALSE) {
            await this.#pad.call('UpdateRegion', REGION_BLANK, ...rect(mark));
            return FALSE;
        }
        await this.#pad.call('DrawBitmap', VISIBLE, BITMAP_BLACK_ONLY, ...rect(mark), X_MARK);
        return TRUE;
    }

    // The ink goes at the next pen-up (TidyInk); the check boxes keep their state and marks.
    async #clearSignature() {
        await this.#pad.call('UpdateRegion', REGION_INVERT, ...rect(CLEAR_FLASH));
        await this.#pause(CLEAR_FLASH_PAUSE);
        await this.#pad.call('UpdateRegion', REGION_FROM_STORE, ...rect(LOWER_AREA));
        this.bClearPending = TRUE;
    }

    async #confirm() {
        // Inverting twice restores the caption.
        await this.#pad.call('UpdateRegion', REGION_INVERT, ...rect(OK_FLASH));
        await this.#pause(OK_FLASH_PAUSE);
        await this.#pad.call('UpdateRegion', REGION_INVERT, ...rect(OK_FLASH));
        await this.#pad.call('UpdateRegion', REGION_BLANK, ...rect(DISPLAY));
        if ((await this.#pad.get('InkCount')) >= 1)
            await this.#showSummary();
        else
            await this.#promptToSign();
    }

    // The form comes back from the store with both boxes empty, so the flags follow it.
    async #promptToSign() {
        await this.#setFont(PROMPT_FONT);
        await this.#drawText(PROMPT_AT.x, PROMPT_AT.y, PROMPT_TEXT);
        this.#onScreen('prompt', `"${PROMPT_TEXT}"`);
        await this.#pause(PROMPT_PAUSE);
        this.bEasyOffCaps = FALSE;
        this.bDeclineCounseling = FALSE;
        await this.#pad.call('UpdateRegion', REGION_FROM_STORE, ...rect(DISPLAY));
        await this.#drawValues(RESTORED_VALUE_HEIGHT);
        this.#onScreen('signing', 'the pickup form with the values, for signing');
    }

    async #showSummary() {
        const pad = this.#pad;
        await pad.put('PadActive', OFF);
        await pad.put('SignatureOption', SIGNATURE_OPTION_ON_CONFIRM);
        // The confirmed ink, read once, as the desktop program reads it to keep the pickup.
        await pad.get('SignatureData');

        const lines = [
            NUMBER_LABEL + this.strNumber,
            NAME_LABEL + this.strName,
            INSURANCE_LABEL + this.strInsurance,
            this.bEasyOffCaps === TRUE ? EASY_OFF_CAPS_TEXT : CHILD_PROOF_CAPS_TEXT,
            this.bDeclineCounseling === TRUE ? DECLINED_COUNSELING_TEXT : SEE_PHARMACIST_TEXT,
        ];
        await this.#setFont(SUMMARY_FONT);
        for (let line = 0; line < lines.length; line++) {
            // The original program sets the summary font again before the last line.
            if (line === 4)
                await this.#setFont(SUMMARY_FONT);
            await this.#drawText(DISPLAY.x, DISPLAY.y + line * SUMMARY_LINE_STEP, lines[line]);
        }
        await pad.call('DrawBitmap', VISIBLE, BITMAP_COPY, ...rect(SUMMARY_LOGO), LOGO);
        await this.#setFont(THANK_YOU_FONT);
        await this.#drawText(THANK_YOU_AT.x, THANK_YOU_AT.y, THANK_YOU_TEXT);
        this.#onScreen('summary', `the summary of the pickup and "${THANK_YOU_TEXT}"`);
        await this.#pause(SUMMARY_PAUSE);

        await this.ReleasePad();
        this.#ended = true;
        await pad.end();
        this.#onEnd();
    }

    async #drawValues(height) {
        for (const value of VALUE_PICTURES)
            await this.#pad.call('DrawBitmap', VISIBLE, BITMAP_COPY, value.place.x, value.place.y, value.place.w, height,
                                 value.handle);
    }

    async #setFont([height, width, bold]) {
        await this.#pad.call('SetFont', height, width, bold, 0, 0, 0, PAD_FACE);
    }

    async #drawText(x, y, text) {
        await this.#pad.call('DrawText', VISIBLE, TEXT_OPAQUE, x, y, 0, 0, 0, text);
    }
}

// Thrown into a handler that was still running when the page went.
class PageLeft extends Error {}

// The pad as the handlers see it: once the page is going, a handler still running (held in a
// pause, or waiting for an answer) gets PageLeft instead of sending more after the release.
function gated(pad, left) {
    const gate = (method) => (...args) => (left() ? Promise.reject(new PageLeft('the page went')) : pad[method](...args));
    return { call: gate('call'), get: gate('get'), put: gate('put'), pause: gate('pause'), end: gate('end'),
             sendPicture: gate('sendPicture'), raw: pad };
}

function rect({ x, y, w, h }) {
    return [x, y, w, h];
}
