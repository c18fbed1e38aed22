// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The ALTORA terminal suite developers
// The panel: one WebSocket to altora-web, every terminal drawn from the raw screen its
// amplifier sent, with the terminal's own font and colours, pixel for pixel.
'use strict';

const W = 244, H = 68, COLUMNS = 40, ROWS = 8, SCREEN = 361;
let setup = null;
let socket = null;
let selected = null; // the section the keyboard drives
const sections = new Map(); // terminal id -> section

function rgb(css) {
    return [parseInt(css.slice(1, 3), 16), parseInt(css.slice(3, 5), 16),
            parseInt(css.slice(5, 7), 16)];
}

function bytesOf(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i)
        bytes[i] = text.charCodeAt(i);
    return bytes;
}

// The image the terminal shows for this screen: a field of the background in force, then
// each cell in code mode, bit `row` of mask byte `column` inverting it.
function drawScreen(canvas, screen, online) {
    const context = canvas.getContext('2d');
    const image = context.createImageData(W, H);
    const pixels = image.data;
    const back = online ? setup.onlineRgb : setup.offlineRgb;
    const ink = setup.inkRgb;
    for (let i = 0; i < W * H; ++i) {
        pixels[4 * i] = back[0];
        pixels[4 * i + 1] = back[1];
        pixels[4 * i + 2] = back[2];
        pixels[4 * i + 3] = 255;
    }
    if (screen.length === SCREEN) {
        for (let row = 0; row < ROWS; ++row) {
            for (let column = 0; column < COLUMNS; ++column) {
                const code = screen[COLUMNS * row + column];
                const inverted = (screen[320 + column] >> row) & 1;
                for (let r = 0; r < 8; ++r) {
                    let bits = setup.font[8 * code + r];
                    if (inverted)
                        bits ^= 0xff;
                    const y = 2 + 8 * row + r;
                    for (let k = 0; k < 6; ++k) {
                        if (!(bits & (0x20 >> k)))
                            continue;
                        const at = 4 * (y * W + 2 + 6 * column + k);
                        pixels[at] = ink[0];
                        pixels[at + 1] = ink[1];
                        pixels[at + 2] = ink[2];
                    }
                }
            }
        }
    }
    context.putImageData(image, 0, 0);
    canvas.dataset.drawn = String(++drawCount);
    window.lastDrawn = performance.now();
}
let drawCount = 0;

function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN)
        socket.send(JSON.stringify(message));
}

function press(section, name) {
    const key = setup.keys.find(k => k.name === name);
    if (!key || !key.usable)
        return;
    send({type: 'press', id: section.dataset.id, key: name});
}

function makeSection(id) {
    const section = document.createElement('section');
    section.dataset.id = id;
    section.tabIndex = 0;
    const title = document.createElement('h2');
    const name = document.createElement('span');
    name.className = 'instance';
    const state = document.createElement('span');
    state.className = 'state';
    title.append(name, state);
    const canvas = document.createElement('canvas');
    canvas.className = 'lcd';
    canvas.width = W;
    canvas.height = H;
    const lamps = document.createElement('div');
    lamps.className = 'lamps';
    for (const lamp of setup.lamps) {
        const field = document.createElement('span');
        field.className = 'lamp';
        field.dataset.lamp = lamp.caption;
        field.textContent = lamp.caption;
        lamps.append(field);
    }
    const keypad = document.createElement('div');
    keypad.className = 'keypad';
    if (!setup.viewOnly) {
        for (const group of ['left', 'right']) {
            const panel = document.createElement('div');
            panel.className = 'panel';
            for (const key of setup.keys.filter(k => k.group === group)) {
                const button = document.createElement('button');
                button.type = 'button';
                button.dataset.key = key.name;
                // The keypad's triangles: which member of a pair the button is.
                button.textContent = key.name.endsWith('Minus') || key.name === 'LeftArrow'
                    ? '\u25c0 ' + key.caption
                    : key.name.endsWith('Plus') || key.name === 'RightArrow'
                    ? key.caption + ' \u25b6' : key.caption;
                button.title = key.hint;
                button.disabled = !key.usable;
                if (key.name === 'On')
                    button.className = 'on';
                if (key.name === 'Off')
                    button.className = 'off';
                button.addEventListener('click', () => press(section, key.name));
                panel.append(button);
            }
            keypad.append(panel);
        }
    }
    const refused = document.createElement('div');
    refused.className = 'refused';
    section.append(title, canvas, lamps, keypad, refused);
    section.addEventListener('focus', () => select(section));
    section.addEventListener('mousedown', () => select(section));
    return section;
}

function select(section) {
    if (selected)
        selected.classList.remove('selected');
    selected = section;
    if (section)
        section.classList.add('selected');
}

function showTerminal(message) {
    let section = sections.get(message.id);
    if (!section) {
        section = makeSection(message.id);
        sections.set(message.id, section);
        const list = document.getElementById('terminals');
        const after = [...sections.keys()].sort().indexOf(message.id);
        const others = [...list.querySelectorAll('section')];
        list.insertBefore(section, others[after] || null);
        if (!selected)
            select(section);
    }
    section.dataset.instance = message.instance;
    section.dataset.online = message.online ? 'true' : 'false';
    section.querySelector('.instance').textContent = message.instance;
    const state = section.querySelector('.state');
    state.textContent = message.online ? 'online' : 'offline';
    state.className = 'state ' + (message.online ? 'online' : 'offline');
    for (const [index, lamp] of setup.lamps.entries()) {
        const field = section.querySelectorAll('.lamp')[index];
        const lit = message.lamps.includes(lamp.caption);
        field.dataset.lit = lit ? 'true' : 'false';
        field.style.background = lit ? lamp.litBack : lamp.unlitBack;
        field.style.color = lit ? lamp.litText : lamp.unlitText;
    }
    drawScreen(section.querySelector('canvas'), bytesOf(message.display), message.online);
    document.getElementById('none').hidden = sections.size > 0;
}

function dropTerminal(id) {
    const section = sections.get(id);
    if (!section)
        return;
    sections.delete(id);
    if (selected === section)
        select(sections.values().next().value || null);
    section.remove();
    document.getElementById('none').hidden = sections.size > 0;
}

function onMessage(event) {
    const message = JSON.parse(event.data);
    switch (message.type) {
    case 'setup':
        setup = message;
        setup.font = bytesOf(message.font);
        setup.offlineRgb = rgb(message.offlineBack);
        setup.onlineRgb = rgb(message.onlineBack);
        setup.inkRgb = rgb(message.ink);
        break;
    case 'terminal':
        showTerminal(message);
        break;
    case 'gone':
        dropTerminal(message.id);
        break;
    case 'pressed':
    case 'refused': {
        const section = sections.get(message.id);
        if (section)
            section.querySelector('.refused').textContent =
                message.type === 'refused' ? message.key + ': ' + message.why : '';
        break;
    }
    }
}

// The terminal's own keyboard model: the letters and + and - of its key table, F on its
// release for OFF, Ctrl with B, C or L for the minus keys.
function keyFor(event) {
    if (!setup || event.altKey || event.metaKey)
        return null;
    const letter = event.key.length === 1 ? event.key.toUpperCase() : '';
    if (event.ctrlKey) {
        return {B: 'BandMinus', C: 'CMinus', L: 'LMinus'}[letter] || null;
    }
    const key = setup.keys.find(k => k.accelerator === letter);
    return key ? key.name : null;
}

document.addEventListener('keydown', event => {
    const name = keyFor(event);
    if (!name || !selected || event.repeat && name === 'Off')
        return;
    event.preventDefault();
    if (name !== 'Off')
        press(selected, name);
});
document.addEventListener('keyup', event => {
    if (keyFor(event) === 'Off' && selected) {
        event.preventDefault();
        press(selected, 'Off');
    }
});

function connect() {
    socket = new WebSocket('ws://' + location.host + '/panel');
    const link = document.getElementById('link');
    socket.addEventListener('open', () => {
        link.textContent = 'connected';
        link.className = 'up';
    });
    socket.addEventListener('message', onMessage);
    socket.addEventListener('close', () => {
        link.textContent = 'disconnected';
        link.className = 'down';
        for (const id of [...sections.keys()])
            dropTerminal(id);
        setTimeout(connect, 2000);
    });
}
connect();
