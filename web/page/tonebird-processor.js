// The page's host for the instrument, in the audio worklet: one plug-in
// instance that renders every render quantum with one processReplacing call,
// the quantum's MIDI events handed to it first (effProcessEvents), each at its
// frame in the quantum. All memory is taken when the processor starts; a
// quantum allocates nothing.
//
// Messages from the page (port):
//   {type: 'midi', data: [status, data1, data2]}: played at the next quantum's
//       first frame; a program change selects the program, as hosts do
//   {type: 'schedule', events: Int32Array [frame, status, data1, data2, ...]}:
//       events at frames counted from the start of the rendering (sorted by
//       frame), played as MIDI; processorOptions.events gives them from the start
//   {type: 'parameter', index, value}: the editor moved a parameter
//   {type: 'program', index}: selects a program
//   {type: 'record', frames, id}: sends back the next `frames` output samples
//   {type: 'memory', quanta, id}: memory in use now, and after `quanta` more quanta
//       (processorOptions.watchMemory: the same from the first quantum on)
//   {type: 'state', id}: the program and the parameters now
// Messages to the page: {type: 'ready', programs, program, parameters},
//   {type: 'program', index, parameters} after a program change made here,
//   {type: 'recorded', id, samples}, {type: 'memory', id, before, after},
//   {type: 'state', id, program, parameters}, {type: 'error', message}.
import { instantiateTonebird, Plugin, op, hostOp } from './tonebird-module.js';

const kQuantum = 128;
const kMaxEvents = 249;         // the most events one quantum hands over
const kLiveQueue = 1024;        // live MIDI messages waiting for their quantum
const kMaxRecordFrames = 48000 * 4;

class TonebirdProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const setup = options.processorOptions || {};
    this.ready = false;
    this.port.onmessage = (event) => this.receive(event.data);
    try {
      this.start(setup);
    } catch (error) {
      this.port.postMessage({ type: 'error', message: String(error && error.stack || error) });
    }
  }

  start(setup) {
    const module = setup.module instanceof WebAssembly.Module
      ? setup.module : new WebAssembly.Module(setup.wasm);
    this.t = instantiateTonebird(module, { host: (...args) => this.hostCallback(...args) });
    const plugin = new Plugin(this.t);
    this.plugin = plugin;
    const exports = this.t.exports;
    // The host's records: silent inputs, two outputs, one event list.
    this.outputs = exports.malloc(8);
    this.left = exports.malloc(kQuantum * 4);
    this.right = exports.malloc(kQuantum * 4);
    this.inputs = exports.malloc(8);
    this.eventList = exports.tonebird_web_event_list(kMaxEvents);
    this.timeInfo = exports.tonebird_web_time_info(0, sampleRate, 120);
    const heap32 = this.t.views().heap32;
    heap32[this.outputs >> 2] = this.left;
    heap32[(this.outputs >> 2) + 1] = this.right;
    heap32[this.inputs >> 2] = 0;
    heap32[(this.inputs >> 2) + 1] = 0;
    this.live = new Int32Array(kLiveQueue * 3);
    this.liveHead = 0;
    this.liveCount = 0;
    this.scheduled = setup.events instanceof Int32Array ? setup.events : new Int32Array(0);
    this.scheduledNext = 0;
    this.recording = null;
    this.memoryWatch = null;
    this.watchFromStart = setup.watchMemory > 0 ? setup.watchMemory : 0;

    plugin.dispatch(op.effOpen);
    plugin.dispatch(op.effSetSampleRate, 0, 0, 0, sampleRate);
    plugin.dispatch(op.effSetBlockSize, 0, kQuantum);
    if (Number.isInteger(setup.program)) plugin.dispatch(op.effSetProgram, 0, setup.program);
    for (const [index, value] of Object.entries(setup.parameters || {})) {
      plugin.setParameter(Number(index), value);
    }
    plugin.dispatch(op.effMainsChanged, 0, 1);
    this.program = plugin.dispatch(op.effGetProgram);
    this.ready = true;
    this.port.postMessage({
      type: 'ready', programs: plugin.programNames(), program: this.program,
      parameters: plugin.parameters(),
    });
  }

  hostCallback(effect, opcode, index, value, ptr, opt) {
    switch (opcode) {
      case hostOp.audioMasterVersion: return 2400;
      case hostOp.audioMasterGetSampleRate: return sampleRate;
      case hostOp.audioMasterGetBlockSize: return kQuantum;
      case hostOp.audioMasterGetTime:
        return this.t.exports.tonebird_web_time_info(currentFrame, sampleRate, 120);
      case hostOp.audioMasterTempoAt: return 120 * 10000;
      case hostOp.audioMasterWantMidi: return 1;
      case hostOp.audioMasterProcessEvents: return 1;  // the echo of what it played
      case hostOp.audioMasterGetCurrentProcessLevel: return 2;  // the audio thread
      default: return 0;
    }
  }

  receive(message) {
    if (!this.ready) return;
    switch (message.type) {
      case 'midi': {
        if ((message.data[0] & 0xf0) === 0xc0) {
          const program = message.data[1] | 0;
          if (program < this.plugin.numPrograms) {
            this.plugin.dispatch(op.effSetProgram, 0, program);
            this.reportProgram();
          }
          return;
        }
        if (this.liveCount === kLiveQueue) return;  // full: dropped
        const at = ((this.liveHead + this.liveCount) % kLiveQueue) * 3;
        this.live[at] = message.data[0] | 0;
        this.live[at + 1] = message.data[1] | 0;
        this.live[at + 2] = message.data[2] | 0;
        ++this.liveCount;
        break;
      }
      case 'schedule':
        this.scheduled = message.events;
        this.scheduledNext = 0;
        break;
      case 'parameter':
        this.plugin.setParameter(message.index, message.value);
        break;
      case 'program':
        this.plugin.dispatch(op.effSetProgram, 0, message.index);
        this.reportProgram();
        break;
      case 'record':
        this.recording = {
          id: message.id, samples: new Float32Array(Math.min(message.frames, kMaxRecordFrames)),
          done: 0,
        };
        break;
      case 'memory':
        this.memoryWatch = { id: message.id, left: message.quanta, before: this.memoryNow() };
        break;
      case 'state':
        this.port.postMessage({
          type: 'state', id: message.id, program: this.plugin.dispatch(op.effGetProgram),
          parameters: this.plugin.parameters(),
        });
        break;
      default:
        break;
    }
  }

  reportProgram() {
    this.program = this.plugin.dispatch(op.effGetProgram);
    this.port.postMessage({ type: 'program', index: this.program, parameters: this.plugin.parameters() });
  }

  memoryNow() {
    const exports = this.t.exports;
    return {
      bytes: exports.memory.buffer.byteLength,
      heapTop: exports.tonebird_web_heap_top() >>> 0,
      inUse: exports.tonebird_web_heap_in_use() >>> 0,
    };
  }

  // Fills the event list with this quantum's events; answers their count.
  takeEvents(start) {
    const exports = this.t.exports;
    let count = 0;
    while (this.liveCount > 0 && count < kMaxEvents) {
      const at = this.liveHead * 3;
      exports.tonebird_web_set_event(this.eventList, count++, 0, this.live[at], this.live[at + 1],
                                     this.live[at + 2]);
      this.liveHead = (this.liveHead + 1) % kLiveQueue;
      --this.liveCount;
    }
    const events = this.scheduled;
    while (this.scheduledNext < events.length && count < kMaxEvents) {
      const i = this.scheduledNext;
      const frame = events[i] - start;
      if (frame >= kQuantum) break;
      // An event whose frame has passed (the list was full) plays at frame 0.
      exports.tonebird_web_set_event(this.eventList, count++, frame > 0 ? frame : 0, events[i + 1],
                                     events[i + 2], events[i + 3]);
      this.scheduledNext += 4;
    }
    return count;
  }

  process(inputs, outputs) {
    if (!this.ready) return true;
    const plugin = this.plugin;
    const count = this.takeEvents(currentFrame);
    if (count > 0) {
      plugin.dispatch(op.effProcessEvents, 0, 0, this.t.exports.tonebird_web_events(this.eventList, count));
    }
    plugin.processReplacing(this.inputs, this.outputs, kQuantum);
    const t = this.t.views();
    if (this.viewBuffer !== t.buffer) {
      // Views onto the output buffers, made again only if the memory grew.
      this.viewBuffer = t.buffer;
      this.leftView = t.heapF32.subarray(this.left >> 2, (this.left >> 2) + kQuantum);
      this.rightView = t.heapF32.subarray(this.right >> 2, (this.right >> 2) + kQuantum);
    }
    const left = this.leftView;
    const right = this.rightView;
    const out = outputs[0];
    if (out && out.length > 0) {
      out[0].set(left);
      if (out.length > 1) out[1].set(right);
    }
    if (this.recording) this.record(left);
    if (this.watchFromStart > 0) {
      // From the end of the first quantum: what starting took is taken.
      this.memoryWatch = { id: 0, left: this.watchFromStart, before: this.memoryNow() };
      this.watchFromStart = 0;
    } else if (this.memoryWatch && --this.memoryWatch.left <= 0) {
      const watch = this.memoryWatch;
      this.memoryWatch = null;
      this.port.postMessage({ type: 'memory', id: watch.id, before: watch.before, after: this.memoryNow() });
    }
    if (plugin.dispatch(op.effGetProgram) !== this.program) this.reportProgram();
    return true;
  }

  record(samples) {
    const r = this.recording;
    const n = Math.min(samples.length, r.samples.length - r.done);
    for (let i = 0; i < n; ++i) r.samples[r.done + i] = samples[i];
    r.done += n;
    if (r.done === r.samples.length) {
      this.recording = null;
      this.port.postMessage({ type: 'recorded', id: r.id, samples: r.samples }, [r.samples.buffer]);
    }
  }
}

registerProcessor('tonebird', TonebirdProcessor);
