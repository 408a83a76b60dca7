// The console for integrators: connects to the service it was served by (with the key from the
// address's fragment, #key=KEY, where the start page put it), shows every crossing and event in
// the trace's own words, and sends any crossing or picture a person types.

import { PadClient, PadClosed, PadError } from './padclient.js';

const $ = (id) => document.getElementById(id);
const status = $('status');
const log = $('log');
const operation = $('operation');
const kind = $('kind');
const idField = $('id');
const argsField = $('args');
const answer = $('answer');
const pictureAnswer = $('picture-answer');

let pad = null;

// The key is read from the fragment, which the browser never sends; it stays there so that a
// reload connects again.
function keyFromAddress() {
    return new URLSearchParams(location.hash.slice(1)).get('key') || undefined;
}

// --- The trace's words -------------------------------------------------------------------------
function textValue(text) {
    let out = '"';
    for (const ch of text) {
        const code = ch.codePointAt(0);
        if (ch === '"' || ch === '\\')
            out += '\\' + ch;
        else if (ch === '\n')
            out += '\\n';
        else if (code < 0x20 || code === 0x7f)
            out += '\\x' + code.toString(16).padStart(2, '0');
        else
            out += ch;
    }
    return out + '"';
}

function valueWords(value) {
    const [type] = Object.keys(value);
    return type === 'S' ? `S:${textValue(value.S)}` : `${type}:${value[type]}`;
}

// Arguments as the trace writes them: I2:3 I4:-1 S:"text". Throws with the place of a mistake.
export function parseArgs(line) {
    const args = [];
    let i = 0;
    const fail = (why) => { throw new SyntaxError(`${why} at character ${i + 1}`); };
    while (i < line.length) {
        if (line[i] === ' ' || line[i] === '\t') {
            i++;
            continue;
        }
        const head = /^(I2|I4|S):/.exec(line.slice(i));
        if (!head)
            fail('expected I2:, I4: or S:');
        i += head[0].length;
        if (head[1] === 'S') {
            if (line[i] !== '"')
                fail('an S value opens with "');
            i++;
            let text = '';
            for (;;) {
                if (i >= line.length)
                    fail('the text is not closed with "');
                const ch = line[i];
                if (ch === '"') {
                    i++;
                    break;
                }
                if (ch === '\\') {
                    const next = line[i + 1];
                    if (next === '"' || next === '\\') {
                        text += next;
                        i += 2;
                    } else if (next === 'n') {
                        text += '\n';
                        i += 2;
                    } else if (next === 'x' && /^[0-9a-fA-F]{2}$/.test(line.slice(i + 2, i + 4))) {
                        text += String.fromCharCode(parseInt(line.slice(i + 2, i + 4), 16));
                        i += 4;
                    } else {
                        fail('unknown escape (use \\", \\\\, \\n or \\xhh)');
                    }
                    continue;
                }
                text += ch;
                i++;
            }
            args.push({ S: text });
        } else {
            const number = /^-?[0-9]+/.exec(line.slice(i));
            if (!number)
                fail(`an ${head[1]} value is a whole number`);
            args.push({ [head[1]]: Number(number[0]) });
            i += number[0].length;
        }
        if (i < line.length && line[i] !== ' ' && line[i] !== '\t')
            fail('expected a space between values');
    }
    return args;
}

function addLine(words, { className = '', name = '' } = {}) {
    const item = document.createElement('li');
    if (className)
        item.className = className;
    item.textContent = words;
    if (name) {
        const label = document.createElement('span');
        label.className = 'name';
        label.textContent = name;
        item.append(label);
    }
    const atEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
    log.append(item);
    if (atEnd)
        item.scrollIntoView({ block: 'nearest' });
}

function setStatus(words, state) {
    status.textContent = words;
    status.className = state;
}

// --- Connecting ----------------------------------------------------------------------------------
function setConnected(connected) {
    $('connect').disabled = connected;
    $('disconnect').disabled = !connected;
    $('send').disabled = !connected;
    $('send-picture').disabled = !connected;
}

async function connect() {
    $('connect').disabled = true;
    setStatus('Connecting…', '');
    try {
        pad = await PadClient.connect({
            key: keyFromAddress(),
            onEvent: (index) => addLine(`event ${index}`, { className: 'event' }),
            onClose: (closed) => {
                pad = null;
                setConnected(false);
                setStatus(`Not connected: ${closedWords(closed)}`, 'closed');
                addLine(`closed ${closed.code}${closed.closing ? ' ' + closed.closing : ''}${closed.why ? ': ' + closed.why : ''}`,
                        { className: 'closed' });
            },
        });
    } catch (error) {
        pad = null;
        setConnected(false);
        setStatus(`Not connected: ${error instanceof PadClosed ? closedWords(error) : error.message}`, 'closed');
        return;
    }
    const hello = pad.hello;
    const what = hello.pad === 'control' ? `the control ${hello.progId}` : `the ${hello.pad} pad`;
    setStatus(`Connected to ${what}, ${hello.display[0]} × ${hello.display[1]}, through ${hello.service} ${hello.version}. This page holds the pad.`,
              'connected');
    fillOperations(pad.contract);
    setConnected(true);
}

function closedWords(closed) {
    if (closed.closing === 'busy')
        return 'another page holds the pad. Close it, then connect again.';
    const words = closed.why || `the connection ended (code ${closed.code}).`;
    // Refused at the handshake with no key: where the service cannot tell this browser's user,
    // its start page brings the key.
    if (!closed.closing && !keyFromAddress() && closed.code === 1006)
        return `${words} Where the service cannot tell this browser's user, open the start page it printed: it brings the key.`;
    return words;
}

// --- Crossings -----------------------------------------------------------------------------------
function fillOperations(contract) {
    const chosen = operation.value;
    operation.replaceChildren();
    for (const row of contract) {
        const option = document.createElement('option');
        option.value = String(row.id);
        option.textContent = `${row.name} (${row.id})`;
        operation.append(option);
    }
    const other = document.createElement('option');
    other.value = '';
    other.textContent = 'Another id';
    operation.append(other);
    operation.value = contract.some((row) => String(row.id) === chosen) ? chosen : String(contract[0]?.id ?? '');
    chooseOperation();
}

function chosenRow() {
    return pad && operation.value !== '' ? pad.row(Number(operation.value)) : undefined;
}

// A template of the row's arguments, so a person fills in values rather than types.
function template(types) {
    return types.map((type) => (type === 'S' ? 'S:""' : `${type}:0`)).join(' ');
}

function chooseOperation() {
    const row = chosenRow();
    idField.readOnly = Boolean(row);
    for (const option of kind.options)
        option.disabled = Boolean(row) && !row.kinds.includes(option.value);
    if (row) {
        idField.value = String(row.id);
        if (!row.kinds.includes(kind.value))
            kind.value = row.kinds[0];
    }
    chooseKind();
}

function chooseKind() {
    const row = chosenRow();
    argsField.disabled = kind.value === 'get';
    if (row)
        argsField.value = kind.value === 'get' ? '' : template(row.args || []);
}

async function sendCrossing(event) {
    event.preventDefault();
    if (!pad)
        return;
    let args;
    try {
        args = kind.value === 'get' ? [] : parseArgs(argsField.value);
    } catch (error) {
        showAnswer(answer, `Not sent: ${error.message}`, 'error');
        return;
    }
    const id = Number(idField.value);
    const row = pad.row(id);
    const asked = [kind.value, String(id), ...args.map(valueWords)].join(' ');
    try {
        const result = await pad.invoke(kind.value, id, args);
        const words = result === undefined ? asked : `${asked} -> ${valueWords(result)}`;
        addLine(words, { name: row?.name });
        showAnswer(answer, result === undefined ? 'Answered, no value back.' : `Answered ${valueWords(result)}.`, '');
    } catch (error) {
        if (error instanceof PadError) {
            addLine(`${error.kind === 'refused' ? 'error' : error.kind} ${id} ${textValue(error.words)}`,
                    { className: error.kind, name: row?.name });
            showAnswer(answer, `${error.kind === 'refused' ? 'Refused' : 'Failed'}: ${error.words}`, error.kind);
        } else {
            showAnswer(answer, `Not sent: ${error.message}`, 'error');
        }
    }
}

function showAnswer(where, words, className) {
    where.textContent = words;
    where.className = `answer ${className}`;
}

// --- Pictures ------------------------------------------------------------------------------------
async function sendPicture(event) {
    event.preventDefault();
    const file = $('picture-file').files[0];
    if (!pad || !file)
        return;
    const handle = Number($('picture-handle').value || 0);
    try {
        const got = await pad.sendPicture(file, { handle });
        addLine(`picture ${file.name} -> handle ${got.handle} ${got.width} x ${got.height}`, { className: 'picture' });
        showAnswer(pictureAnswer, `Handle ${got.handle}, ${got.width} × ${got.height} pixels.`, '');
    } catch (error) {
        const words = error instanceof PadError ? error.words : error.message;
        addLine(`picture ${file.name} ${textValue(words)}`, { className: 'error' });
        showAnswer(pictureAnswer, `Not taken: ${words}`, 'error');
    }
}

$('connect').addEventListener('click', connect);
$('disconnect').addEventListener('click', () => pad?.close());
$('clear-log').addEventListener('click', () => log.replaceChildren());
operation.addEventListener('change', chooseOperation);
kind.addEventListener('change', chooseKind);
$('crossing').addEventListener('submit', sendCrossing);
$('picture').addEventListener('submit', sendPicture);
window.addEventListener('hashchange', () => { if (!pad) connect(); });
connect();
