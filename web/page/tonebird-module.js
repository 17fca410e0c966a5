// The instrument's WebAssembly module, instantiated for the page or for its
// audio worklet, and a plug-in instance in it seen as a host sees one: its
// AEffect record read from the module's memory, and its dispatcher,
// processReplacing and parameter functions called through the module's
// function table. Runs on the page and in an AudioWorkletGlobalScope (no DOM,
// no fetch, no TextDecoder there).

// Host and plug-in requests used here (the VST 2 numbers).
export const op = Object.freeze({
  effOpen: 0, effClose: 1, effSetProgram: 2, effGetProgram: 3, effGetProgramName: 5,
  effGetParamLabel: 6, effGetParamDisplay: 7, effGetParamName: 8, effSetSampleRate: 10,
  effSetBlockSize: 11, effMainsChanged: 12, effEditGetRect: 13, effEditOpen: 14,
  effEditClose: 15, effEditIdle: 19, effProcessEvents: 25, effGetProgramNameIndexed: 29,
});
export const hostOp = Object.freeze({
  audioMasterAutomate: 0, audioMasterVersion: 1, audioMasterIdle: 3, audioMasterWantMidi: 6,
  audioMasterGetTime: 7, audioMasterProcessEvents: 8, audioMasterTempoAt: 10,
  audioMasterSizeWindow: 15, audioMasterGetSampleRate: 16, audioMasterGetBlockSize: 17,
  audioMasterGetCurrentProcessLevel: 23, audioMasterCanDo: 37, audioMasterUpdateDisplay: 42,
  audioMasterBeginEdit: 43, audioMasterEndEdit: 44,
});

// Field offsets of AEffect in the module's 32-bit memory.
const kAEffect = Object.freeze({
  magic: 0, dispatcher: 4, setParameter: 12, getParameter: 16, numPrograms: 20, numParams: 24,
  numInputs: 28, numOutputs: 32, flags: 36, processReplacing: 80,
});
const kEffectMagic = 0x56737450;  // 'VstP'
const kAsyncifyStackBytes = 64 * 1024;

// Thrown by the module's longjmp, caught by the invoke_ functions that stand
// for its setjmp calls.
const longjmpMark = { longjmp: true };

// Instantiates a compiled module. `host` answers the plug-in's host callbacks
// (effect, opcode, index, value, ptr, opt) and `wait` is where a drag loop
// lets the browser run (see Tonebird.runSuspendable); both may be null.
export function instantiateTonebird(module, { host = null, wait = null } = {}) {
  const t = { exports: null, heapU8: null, heap32: null, heapF32: null, buffer: null };
  let asyncData = 0;
  let unwinding = false;
  let rewinding = false;

  const views = () => {
    const buffer = t.exports.memory.buffer;
    if (buffer !== t.buffer) {
      t.buffer = buffer;
      t.heapU8 = new Uint8Array(buffer);
      t.heap32 = new Int32Array(buffer);
      t.heapF32 = new Float32Array(buffer);
    }
    return t;
  };
  const table = () => t.exports.__indirect_function_table;
  const invoke = (index, ...args) => {
    const stack = t.exports.stackSave();
    try {
      return table().get(index)(...args);
    } catch (error) {
      t.exports.stackRestore(stack);
      if (error !== longjmpMark) throw error;
      t.exports.setThrew(1, 0);
      return 0;
    }
  };
  const wasi = {
    proc_exit: (code) => { throw new Error(`the instrument's module stopped (exit ${code})`); },
    fd_write: (fd, iovs, count, written) => {
      views();
      let text = '';
      let total = 0;
      for (let i = 0; i < count; ++i) {
        const base = t.heap32[(iovs >> 2) + 2 * i];
        const length = t.heap32[(iovs >> 2) + 2 * i + 1];
        for (let k = 0; k < length; ++k) text += String.fromCharCode(t.heapU8[base + k]);
        total += length;
      }
      t.heap32[written >> 2] = total;
      if (text.trim() !== '') console.warn(`tonebird (fd ${fd}): ${text.trimEnd()}`);
      return 0;
    },
    fd_close: () => 0,
    fd_seek: () => 70,  // ESPIPE: no file here can seek
    clock_time_get: (id, precision, out) => {
      const nanoseconds = BigInt(Math.round(globalThis.performance
        ? performance.now() * 1e6 : Date.now() * 1e6));
      new DataView(t.exports.memory.buffer).setBigUint64(out, nanoseconds, true);
      return 0;
    },
  };
  const env = {
    tonebird_host_callback: (effect, opcode, index, value, ptr, opt) =>
      host ? (host(effect, opcode, index, value, ptr, opt) | 0) : 0,
    tonebird_canvas_wait: () => {
      if (rewinding) {
        t.exports.asyncify_stop_rewind();
        rewinding = false;
        return;
      }
      if (!wait) return;
      views();
      t.heap32[asyncData >> 2] = asyncData + 8;
      t.heap32[(asyncData >> 2) + 1] = asyncData + 8 + kAsyncifyStackBytes;
      t.exports.asyncify_start_unwind(asyncData);
      unwinding = true;
    },
    emscripten_notify_memory_growth: () => {},
    _emscripten_throw_longjmp: () => { throw longjmpMark; },
    setTempRet0: (value) => { t.tempRet0 = value; },
    getTempRet0: () => t.tempRet0 | 0,
  };
  for (const name of WebAssembly.Module.imports(module).map((i) => i.name)) {
    if (name.startsWith('invoke_')) env[name] = invoke;
  }
  const instance = new WebAssembly.Instance(module, { env, wasi_snapshot_preview1: wasi });
  t.exports = instance.exports;
  t.exports._initialize();
  asyncData = t.exports.malloc(kAsyncifyStackBytes + 8);
  views();

  // Runs call() (a call into the module that may reach a drag loop's wait).
  // Answers its result at once when it did not wait, else a promise of it:
  // the call is suspended while `wait` lets the browser run, then resumed.
  t.runSuspendable = (call) => {
    const result = call();
    if (!unwinding) return result;
    return (async () => {
      let value = result;
      while (unwinding) {
        t.exports.asyncify_stop_unwind();
        unwinding = false;
        await wait();
        t.exports.asyncify_start_rewind(asyncData);
        rewinding = true;
        value = call();
      }
      return value;
    })();
  };
  t.views = views;
  t.table = table;
  return t;
}

// A C string from the module's memory (Latin-1: the plug-in's texts are ASCII).
export function readString(t, address, max = 256) {
  const bytes = t.views().heapU8;
  let text = '';
  for (let i = 0; i < max && bytes[address + i] !== 0; ++i) {
    text += String.fromCharCode(bytes[address + i]);
  }
  return text;
}

// One plug-in instance in a module, driven as a host drives one.
export class Plugin {
  constructor(t) {
    this.t = t;
    this.effect = t.exports.tonebird_web_create();
    if (this.effect === 0) throw new Error("the instrument's entry point gave no plug-in");
    const heap32 = t.views().heap32;
    const field = (offset) => heap32[(this.effect + offset) >> 2];
    if (field(kAEffect.magic) !== kEffectMagic) throw new Error('not a plug-in record');
    const fn = (offset) => t.table().get(field(offset));
    this.dispatcherFn = fn(kAEffect.dispatcher);
    this.setParameterFn = fn(kAEffect.setParameter);
    this.getParameterFn = fn(kAEffect.getParameter);
    this.processReplacingFn = fn(kAEffect.processReplacing);
    this.numPrograms = field(kAEffect.numPrograms);
    this.numParams = field(kAEffect.numParams);
    this.numOutputs = field(kAEffect.numOutputs);
    this.text = t.exports.malloc(256);
  }

  dispatch(opcode, index = 0, value = 0, ptr = 0, opt = 0) {
    return this.dispatcherFn(this.effect, opcode, index, value, ptr, opt);
  }
  setParameter(index, value) { this.setParameterFn(this.effect, index, value); }
  getParameter(index) { return this.getParameterFn(this.effect, index); }
  processReplacing(inputs, outputs, frames) {
    this.processReplacingFn(this.effect, inputs, outputs, frames);
  }

  // A text the plug-in writes into a host buffer (names, labels, displays).
  textOf(opcode, index = 0, value = 0) {
    this.t.views().heapU8.fill(0, this.text, this.text + 256);
    this.dispatch(opcode, index, value, this.text);
    return readString(this.t, this.text);
  }
  programNames() {
    const names = [];
    for (let i = 0; i < this.numPrograms; ++i) names.push(this.textOf(op.effGetProgramNameIndexed, i, -1));
    return names;
  }
  parameterText(index) {
    const label = this.textOf(op.effGetParamLabel, index);
    return {
      name: this.textOf(op.effGetParamName, index),
      display: this.textOf(op.effGetParamDisplay, index).trim(),
      label: label.trim(),
    };
  }
  parameters() {
    const values = [];
    for (let i = 0; i < this.numParams; ++i) values.push(this.getParameter(i));
    return values;
  }
}
