// Playing notes from the page: the on-screen keyboard (two octaves from middle
// C) and the computer keyboard, two rows an octave apiece as music programs
// lay them out: Z S X D C V G B H N J M from middle C (the S, D, G, H and J
// keys are the black ones) and Q 2 W 3 E R 5 T 6 Y 7 U the octave above. Keys
// are known by their place (KeyboardEvent.code), whatever the layout prints on
// them.
export const kLowestNote = 60;  // middle C
const kOctaves = 2;

export const computerKeys = Object.freeze({
  KeyZ: 0, KeyS: 1, KeyX: 2, KeyD: 3, KeyC: 4, KeyV: 5, KeyG: 6, KeyB: 7, KeyH: 8, KeyN: 9,
  KeyJ: 10, KeyM: 11,
  KeyQ: 12, Digit2: 13, KeyW: 14, Digit3: 15, KeyE: 16, KeyR: 17, Digit5: 18, KeyT: 19,
  Digit6: 20, KeyY: 21, Digit7: 22, KeyU: 23,
});

const kBlack = [1, 3, 6, 8, 10];
const kNoteNames = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];

export function noteName(note) {
  return `${kNoteNames[note % 12]}${Math.floor(note / 12) - 1}`;
}

// Builds the keys in `element`; noteOn(note) and noteOff(note) play them.
export function buildKeyboard(element, { noteOn, noteOff }) {
  const keys = new Map();
  const whiteWidth = 100 / (7 * kOctaves + 1);
  let white = 0;
  for (let note = kLowestNote; note <= kLowestNote + 12 * kOctaves; ++note) {
    const key = document.createElement('div');
    const black = kBlack.includes(note % 12);
    key.className = `key ${black ? 'black' : 'white'}`;
    key.dataset.note = String(note);
    key.title = noteName(note);
    if (black) {
      key.style.left = `${(white - 0.3) * whiteWidth}%`;
      key.style.width = `${whiteWidth * 0.6}%`;
    } else {
      key.style.left = `${white * whiteWidth}%`;
      key.style.width = `${whiteWidth}%`;
      ++white;
    }
    element.appendChild(key);
    keys.set(note, key);
  }

  const sounding = new Set();
  const press = (note) => {
    if (sounding.has(note)) return;
    sounding.add(note);
    keys.get(note)?.classList.add('down');
    noteOn(note);
  };
  const release = (note) => {
    if (!sounding.has(note)) return;
    sounding.delete(note);
    keys.get(note)?.classList.remove('down');
    noteOff(note);
  };

  // The pointer: a press sounds the key under it; sliding moves the note.
  const pointerNotes = new Map();
  const noteAt = (event) => {
    const target = document.elementFromPoint(event.clientX, event.clientY);
    return target && target.dataset && target.dataset.note ? Number(target.dataset.note) : null;
  };
  element.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    element.setPointerCapture(event.pointerId);
    const note = noteAt(event);
    if (note === null) return;
    pointerNotes.set(event.pointerId, note);
    press(note);
  });
  element.addEventListener('pointermove', (event) => {
    if (!pointerNotes.has(event.pointerId)) return;
    const note = noteAt(event);
    const before = pointerNotes.get(event.pointerId);
    if (note === null || note === before) return;
    release(before);
    pointerNotes.set(event.pointerId, note);
    press(note);
  });
  const lift = (event) => {
    const note = pointerNotes.get(event.pointerId);
    if (note === undefined) return;
    pointerNotes.delete(event.pointerId);
    release(note);
  };
  element.addEventListener('pointerup', lift);
  element.addEventListener('pointercancel', lift);

  // The computer keyboard, unless a form control has the focus.
  const playable = (event) => !event.ctrlKey && !event.metaKey && !event.altKey &&
    !(event.target instanceof HTMLSelectElement || event.target instanceof HTMLInputElement);
  window.addEventListener('keydown', (event) => {
    const offset = computerKeys[event.code];
    if (offset === undefined || !playable(event)) return;
    event.preventDefault();
    if (!event.repeat) press(kLowestNote + offset);
  });
  window.addEventListener('keyup', (event) => {
    const offset = computerKeys[event.code];
    if (offset === undefined) return;
    release(kLowestNote + offset);
  });
  // Keys held when the page loses the focus would never see their release.
  window.addEventListener('blur', () => { for (const note of [...sounding]) release(note); });
}
