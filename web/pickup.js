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

function showScreen(words) {
    $('padScreen').textContent = `The pad shows: ${words}`;
}

// The pad is ours to show where the service can read its display; a real control's cannot be.
function describeDisplay(hello) {
    const note = $('displayNote');
    if (hello.pad === 'control') {
        $('display').classList.add('unreadable');
        note.textContent = 'This pad is a real control: its display cannot be read, so the page cannot show it. Look at the pad itself.';
    } else {
        note.textContent = `The ${hello.pad} pad's display, ${hello.display[0]} × ${hello.display[1]}.`;
    }
}

function failed(error) {
    $('cmdStart').disabled = true;
    const words = error instanceof PadClosed ? error.why || error.message : error.words || error.message;
    say(`The pickup stopped: ${words}. Reload the page to start again.`, true);
}

// Start-up: the page holds the pad, and the form goes to it.
async function Form_Load() {
    try {
        pad = await PadClient.connect({
            key: keyFromAddress(),
            onEvent: (index) => {
                eventsHeard++;
                workflow?.padEvent(index);
            },
        });
    } catch (error) {
        if (error instanceof PadClosed && error.closing === 'busy')
            say('The signature pad is busy: another page is using it. Close that page, then reload this one.', true);
        else
            say(`No signature pad: ${error.why || error.message}`, true);
        return;
    }
    describeDisplay(pad.hello);
    workflow = new PickupWorkflow(pad, { pauseScale: pauseScale(), onScreen: showScreen, onFailure: failed,
                                                onEnd: afterEnd });
    pad.onClose((closed) => {
        if (!workflow.ended && !workflow.failed)
            failed(closed);
    });
    await workflow.run(() => workflow.Load());
    if (!workflow.failed) {
        $('cmdStart').disabled = false;
        say('Ready: choose the values and press Begin.');
    }
}

// Begin takes the values as they stand when it is pressed, and runs after any handler before it.
function cmdStart_Click(event) {
    event.preventDefault();
    if (!workflow || workflow.ended || workflow.failed)
        return;
    const number = $('cboNumber').value;
    const name = $('cboName').value;
    const insurance = $('cboInsurance').value;
    workflow.run(async () => {
        await workflow.Begin(number, name, insurance);
        if (!workflow.ended)
            say('The customer may sign now.');
    });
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
$('operator').addEventListener('submit', cmdStart_Click);
window.addEventListener('pagehide', Form_Unload);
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
