// pickup.js: the operator's page of the pickup. It connects to the pad service it was served by
// (with the key from the address's fragment, #key=KEY, where the service's start page put it),
// runs Load, and hands Begin, the pad's events and the page's going to the workflow.
//
// For tests: ?pauses=0 (or any factor) scales how long each pause waits; the trace still gets
// each pause's own length. window.pickup.idle() resolves once no handler runs and none waits.

import { PadClient, PadClosed } from './padclient.js';
import { PickupWorkflow } from './pickupworkflow.js';

const $ = (id) => document.getElementById(id);

// The operator window's lists; each box starts at its first entry.
const NAMES = ['John Doe', 'Jane Doe', 'Carl Ostby', 'Mira Kessel', 'Dan Pellor', 'Livia Marchand'];
const NUMBERS = ['123456789', '112233445', '998877665', '987654321', '555555555', '110011001'];
const INSURERS = ['XYZ Insurance', 'CBA Group', 'ZZZ Insurance'];

let pad = null;
let workflow = null;
let connecting = null;
let eventsHeard = 0;

function say(text, problem = false) {
    const status = $('status');
    status.textContent = text;
    status.classList.toggle('problem', problem);
}

function fillBox(box, list, entries) {
    for (const entry of entries) {
        const option = document.createElement('option');
        option.value = entry;
        list.append(option);
    }
    box.value = entries[0];
}

// The key is read from the fragment, which the browser never sends.
function keyFromAddress() {
    return new URLSearchParams(location.hash.slice(1)).get('key') || undefined;
}

function pauseScale() {
    const given = new URLSearchParams(location.search).get('pauses');
    const scale = given === null ? 1 : Number(given);
    return Number.isFinite(scale) && scale >= 0 ? scale : 1;
}

// What the operator is told at each of the pad's screens.
const OPERATOR_WORDS = {
    form: 'Ready: choose the values and press Begin.',
    signing: 'The customer may sign now.',
    prompt: 'The customer pressed OK without signing: the pad asks for a signature.',
    summary: 'Signed: the customer sees the summary.',
};

function showScreen(screen, words) {
    $('padScreen').textContent = `The pad shows ${words}.`;
    if (screen in OPERATOR_WORDS)
        say(OPERATOR_WORDS[screen]);
}

// --- The pad's display ------------------------------------------------------------------------
// The service shows its own pages the display of a pad it draws itself (the simulated one); a
// control draws its display inside itself, where nothing can read it.
function watchDisplay() {
    if (pad.hello.pad !== 'simulated') {
        displayUnreadable(`This pad (${pad.hello.pad}) draws its display itself, where the page cannot read it: look at the pad.`);
        return;
    }
    pad.watchDisplay(paintSoon).catch((error) => {
        displayUnreadable(`The page cannot show this pad's display: ${error.words || error.message}.`);
    });
}

function displayUnreadable(words) {
    $('display').classList.add('unreadable');
    $('displayNote').textContent = words;
}

// Displays that come faster than the screen refreshes are painted once, the last.
let nextDisplay = null;
function paintSoon(display) {
    if (nextDisplay === null)
        requestAnimationFrame(() => paintDisplay(nextDisplay));
    nextDisplay = display;
}

// One bit a pixel, the leftmost in each byte's highest bit, a set bit black.
function paintDisplay(display) {
    nextDisplay = null;
    const canvas = $('padDisplay');
    canvas.width = display.width;
    canvas.height = display.height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(display.width, display.height);
    const rows = Uint8Array.from(atob(display.rows), (c) => c.charCodeAt(0));
    const rowBytes = (display.width + 7) >> 3;
    for (let y = 0; y < display.height; y++) {
        for (let x = 0; x < display.width; x++) {
            const black = rows[y * rowBytes + (x >> 3)] & (0x80 >> (x & 7));
            const at = (y * display.width + x) * 4;
            image.data.fill(black ? 0 : 255, at, at + 3);
            image.data[at + 3] = 255;
        }
    }
    context.putImageData(image, 0, 0);
    $('displayNote').textContent = `The pad's display, ${display.width} × ${display.height}, as the customer sees it.`;
}

// As the desktop program ends at a failure: nothing more goes to the pad, and the service hands it
// back once the connection is gone.
function failed(error) {
    $('cmdStart').disabled = true;
    pad?.close();
    const words = error instanceof PadClosed ? error.why || error.message : error.words || error.message;
    say(`The pickup stopped: ${words}. Reload the page to start again.`, true);
}

// Start-up: the page holds the pad, and the form goes to it.
async function Form_Load() {
    try {
        pad = await PadClient.connect({
            key: keyFromAddress(),
            // One event at a time, each handled before the next is sent: the page's crossings
            // then stand in the trace where the desktop program's do.
            eventsInTurn: true,
            onEvent: (index) => {
                eventsHeard++;
                return workflow?.padEvent(index);
            },
        });
    } catch (error) {
        if (error instanceof PadClosed && error.closing === 'busy')
            say('The signature pad is busy: another page is using it. Close that page, then reload this one.', true);
        else
            say(`No signature pad: ${error.why || error.message}`, true);
        displayUnreadable('The pad\'s display is not shown: this page does not hold the pad.');
        return;
    }
    watchDisplay();
    workflow = new PickupWorkflow(pad, { pauseScale: pauseScale(), onScreen: showScreen, onFailure: failed,
                                          onEnd: afterEnd });
    pad.onClose((closed) => {
        if (!workflow.ended && !workflow.failed)
            failed(closed);
    });
    await workflow.run(() => workflow.Load());
    if (!workflow.failed)
        $('cmdStart').disabled = false;
}

// Begin takes the values as they stand when it is pressed, and runs after any handler before it.
function cmdStart_Click() {
    if (!workflow || workflow.ended || workflow.failed)
        return;
    const number = $('cboNumber').value;
    const name = $('cboName').value;
    const insurance = $('cboInsurance').value;
    workflow.run(() => workflow.Begin(number, name, insurance));
}

// Closing or leaving the page hands the pad back as the window's close does. A pickup that
// ended has nothing more to send.
function Form_Unload() {
    if (!workflow)
        return;
    workflow.leave();
    pad.close();
}

function afterEnd() {
    say('Pickup complete: the pad has been handed back. Reload the page for the next customer.');
    $('cmdStart').disabled = true;
    pad.close();
}

fillBox($('cboName'), $('names'), NAMES);
fillBox($('cboNumber'), $('numbers'), NUMBERS);
fillBox($('cboInsurance'), $('insurers'), INSURERS);
$('cmdStart').addEventListener('click', cmdStart_Click);
// As in the operator window, Return in a box does not press Begin.
$('operator').addEventListener('submit', (event) => event.preventDefault());
window.addEventListener('pagehide', Form_Unload);
// A page brought back from the browser's cache has let go of the pad: it starts afresh.
window.addEventListener('pageshow', (event) => {
    if (event.persisted)
        location.reload();
});
connecting = Form_Load();

// What tests wait on: the connection made or refused, then no handler running or queued; and how
// many of the pad's events the page has heard, to tell that an event in the trace reached it.
window.pickup = {
    async idle() {
        await connecting;
        if (workflow)
            await workflow.idle();
    },
    get events() { return eventsHeard; },
    get workflow() { return workflow; },
    get pad() { return pad; },
};
