// The instrument's editor on the page: a plug-in instance of its own on the
// page's thread, whose editor window is the toolkit's canvas binding. The
// frame's pixels go onto the <canvas>; the pointer goes into the binding. The
// instance plays no sound: its parameters mirror the audio worklet's, which
// the page keeps in step both ways (main.js).
import { instantiateTonebird, Plugin, op, hostOp } from './tonebird-module.js';

// CButton bits of the toolkit.
const kLButton = 1, kMButton = 2, kRButton = 4, kShift = 8, kControl = 16, kAlt = 32, kApple = 64;
const buttonBit = [kLButton, kMButton, kRButton];
const kWaitMs = 16;

function modifiers(event) {
  return (event.shiftKey ? kShift : 0) | (event.ctrlKey ? kControl : 0) |
         (event.altKey ? kAlt : 0) | (event.metaKey ? kApple : 0);
}

function heldButtons(event) {
  // PointerEvent.buttons: 1 left, 2 right, 4 middle.
  return ((event.buttons & 1) ? kLButton : 0) | ((event.buttons & 2) ? kRButton : 0) |
         ((event.buttons & 4) ? kMButton : 0);
}

export class EditorView {
  // onAutomate(index, value): the user moved a parameter in the editor.
  constructor(module, canvas, { onAutomate }) {
    this.canvas = canvas;
    this.onAutomate = onAutomate;
    this.context = canvas.getContext('2d');
    this.wakeUp = null;
    this.busy = false;      // a call into the instance is suspended in a drag loop
    this.pending = [];      // calls waiting for it to end
    this.t = instantiateTonebird(module, {
      host: (...args) => this.hostCallback(...args),
      wait: () => this.waitForBrowser(),
    });
    this.plugin = new Plugin(this.t);
    this.plugin.dispatch(op.effOpen);
    this.plugin.dispatch(op.effEditOpen, 0, 0, 1);
    this.width = this.t.exports.tonebird_canvas_width();
    this.height = this.t.exports.tonebird_canvas_height();
    this.shownArea = this.t.exports.malloc(16);
    canvas.width = this.width;
    canvas.height = this.height;
    this.fitToDisplay();
    this.listen();
    this.idle();
    const frame = () => {
      this.idle();
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  hostCallback(effect, opcode, index, value, ptr, opt) {
    switch (opcode) {
      case hostOp.audioMasterVersion: return 2400;
      case hostOp.audioMasterAutomate:
        this.onAutomate(index, opt);
        return 0;
      case hostOp.audioMasterIdle:
        this.blit();
        return 0;
      case hostOp.audioMasterGetSampleRate: return 48000;
      case hostOp.audioMasterGetBlockSize: return 128;
      case hostOp.audioMasterGetCurrentProcessLevel: return 1;  // the user-interface thread
      case hostOp.audioMasterBeginEdit:
      case hostOp.audioMasterEndEdit: return 1;
      default: return 0;
    }
  }

  // A whole number of screen pixels per editor pixel: as many as fit the
  // display's density (1 on an ordinary display, 2 on most dense ones).
  fitToDisplay() {
    const ratio = window.devicePixelRatio || 1;
    this.scale = Math.max(1, Math.round(ratio));
    this.canvas.style.width = `${(this.width * this.scale) / ratio}px`;
    this.canvas.style.height = `${(this.height * this.scale) / ratio}px`;
    const query = matchMedia(`(resolution: ${ratio}dppx)`);
    query.addEventListener('change', () => this.fitToDisplay(), { once: true });
  }

  // Runs a call into the instance, or queues it while another is suspended.
  call(fn) {
    if (this.busy) {
      this.pending.push(fn);
      return;
    }
    const result = this.t.runSuspendable(fn);
    if (result instanceof Promise) {
      this.busy = true;
      result.then(() => this.finishSuspended(), (error) => {
        this.finishSuspended();
        console.error(error);
      });
    }
  }

  finishSuspended() {
    this.busy = false;
    this.blit();
    while (!this.busy && this.pending.length > 0) this.call(this.pending.shift());
  }

  idle() {
    if (this.busy) return;
    this.call(() => this.plugin.dispatch(op.effEditIdle));
    this.blit();
  }

  // Puts what the frame showed since the last look onto the canvas.
  blit() {
    const exports = this.t.exports;
    if (!exports.tonebird_canvas_take_shown(this.shownArea)) return;
    const heap32 = this.t.views().heap32;
    const [left, top, right, bottom] = heap32.subarray(this.shownArea >> 2, (this.shownArea >> 2) + 4);
    const pixels = exports.tonebird_canvas_pixels();
    const image = new ImageData(
      new Uint8ClampedArray(this.t.views().buffer, pixels, this.width * this.height * 4),
      this.width, this.height);
    this.context.putImageData(image, 0, 0, left, top, right - left, bottom - top);
  }

  // Where a drag loop lets the browser run: until the pointer does something,
  // or a screen refresh at the latest.
  waitForBrowser() {
    this.blit();
    return new Promise((resolve) => {
      const timer = setTimeout(() => { this.wakeUp = null; resolve(); }, kWaitMs);
      this.wakeUp = () => { clearTimeout(timer); this.wakeUp = null; resolve(); };
    });
  }

  pointerAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * this.width) / box.width);
    const y = Math.floor(((event.clientY - box.top) * this.height) / box.height);
    return [x, y];
  }

  listen() {
    const exports = this.t.exports;
    const canvas = this.canvas;
    const wake = () => { if (this.wakeUp) this.wakeUp(); };
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      canvas.setPointerCapture(event.pointerId);
      const [x, y] = this.pointerAt(event);
      const bit = buttonBit[event.button] || kLButton;
      exports.tonebird_canvas_press(x, y, heldButtons(event) | bit | modifiers(event));
      wake();
    });
    canvas.addEventListener('pointermove', (event) => {
      const [x, y] = this.pointerAt(event);
      exports.tonebird_canvas_pointer(x, y, heldButtons(event) | modifiers(event));
      wake();
    });
    const release = (event) => {
      const [x, y] = this.pointerAt(event);
      exports.tonebird_canvas_release(x, y, buttonBit[event.button] || kLButton);
      exports.tonebird_canvas_pointer(x, y, heldButtons(event) | modifiers(event));
      wake();
    };
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const [x, y] = this.pointerAt(event);
      const notches = event.deltaY < 0 ? 1 : (event.deltaY > 0 ? -1 : 0);
      if (notches !== 0) exports.tonebird_canvas_wheel(x, y, notches, modifiers(event));
      wake();
    }, { passive: false });
  }

  // The worklet's instance changed program (or the page chose one): the
  // editor's instance follows, as the plug-in's editor follows its host.
  showProgram(index, parameters) {
    this.call(() => {
      if (this.plugin.dispatch(op.effGetProgram) !== index) {
        this.plugin.dispatch(op.effSetProgram, 0, index);
      }
      parameters.forEach((value, i) => {
        if (this.plugin.getParameter(i) !== value) this.plugin.setParameter(i, value);
      });
      this.plugin.dispatch(op.effEditIdle);
    });
    this.blit();
  }

  programNames() { return this.plugin.programNames(); }
  currentProgram() { return this.plugin.dispatch(op.effGetProgram); }
  parameters() { return this.plugin.parameters(); }
  parameterText(index) { return this.plugin.parameterText(index); }
}
