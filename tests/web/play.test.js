// Playing the page: the computer keyboard and the on-screen keyboard sound
// the notes they name (pitch measured from the worklet's recorded output), a
// drag on a knob in the editor moves the worklet's parameter and the shown one
// and changes the sound, a program change in the worklet reaches the editor,
// and the worklet's memory stays put while it plays. Prints the time a
// 128-voice chord takes per render quantum.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  canvasPixels, measurePitch, noteFrequency, openPage, paths, pictureDifference, readPng, run,
  scratch, startSound,
} from './support/world.js';

const kBaow = 5;          // a quick attack to a held level
const kPitchDepth = 11;   // "PEnv Dep": 0 keeps the pitch steady
const kDepthKnob = { x: 111, y: 193 };  // the centre of the pitch depth knob

describe('playing the page', () => {
  let world;
  let page;
  let pictures;
  before(async () => {
    pictures = scratch();
    run(paths.reference, ['editor', pictures.folder]);
    world = await openPage();
    page = world.page;
    await startSound(page);
    await page.selectOption('#program', String(kBaow));
    await page.waitForFunction((p) => window.tonebird.editor.currentProgram() === p, kBaow);
  });
  after(async () => {
    await world?.close();
    pictures?.remove();
  });

  const workletState = () => page.evaluate(() => window.tonebird.audio.state());
  const record = async (frames) => {
    const samples = await page.evaluate((n) => window.tonebird.audio.record(n).then((s) => Array.from(s)), frames);
    return Float32Array.from(samples);
  };
  const sampleRate = () => page.evaluate(() => window.tonebird.context.sampleRate);
  // Waits until the output is silent again (the last note's release ended).
  const untilSilent = async () => {
    for (let i = 0; i < 100; ++i) {
      const samples = await record(2048);
      if (samples.every((s) => s === 0)) return;
    }
    assert.fail('the output never fell silent');
  };
  // The pitch envelope off: a held note keeps its pitch.
  const steadyTone = () => page.evaluate((i) => window.tonebird.audio.send({ type: 'parameter', index: i, value: 0 }),
                                         kPitchDepth);
  // Renders note 69 for a third of a second offline with the worklet's
  // program and parameters now.
  const renderNote = (state) => page.evaluate(async ({ program, parameters }) => {
    const { module, createTonebirdNode } = window.tonebird;
    const context = new OfflineAudioContext(2, 16000, 48000);
    const audio = await createTonebirdNode(context, module, {
      program, parameters: Object.fromEntries(parameters.map((v, i) => [i, v])),
      events: Int32Array.from([0, 0x90, 69, 100]),
    });
    audio.node.connect(context.destination);
    return Array.from((await context.startRendering()).getChannelData(0));
  }, state);

  it('moves the pitch depth with a drag on its knob, in the worklet, the page and the sound', async () => {
    const before = await workletState();
    assert.equal(before.program, kBaow);
    assert.ok(before.parameters[kPitchDepth] > 0);
    const soundBefore = await renderNote(before);

    const box = await page.locator('#editor').boundingBox();
    const at = (x, y) => [box.x + (x + 0.5) * (box.width / 285), box.y + (y + 0.5) * (box.height / 247)];
    await page.mouse.move(...at(kDepthKnob.x, kDepthKnob.y));
    await page.mouse.down();
    for (let step = 1; step <= 20; ++step) {
      await page.mouse.move(...at(kDepthKnob.x, kDepthKnob.y + step * 12));
      await page.waitForTimeout(20);
    }
    await page.mouse.up();
    await page.waitForFunction(() => !window.tonebird.editor.busy);

    const afterDrag = await workletState();
    assert.equal(afterDrag.parameters[kPitchDepth], 0);
    const shown = await page.evaluate((i) => ({
      text: document.getElementById('parameter').textContent,
      index: Number(document.getElementById('parameter').dataset.index),
      editorValue: window.tonebird.editor.parameters()[i],
      display: window.tonebird.editor.parameterText(i),
    }), kPitchDepth);
    assert.equal(shown.index, kPitchDepth);
    assert.equal(shown.editorValue, 0);
    assert.equal(shown.display.name, 'PEnv Dep');
    assert.ok(shown.text.startsWith(`PEnv Dep: ${shown.display.display}`), shown.text);
    // Every other parameter stayed as it was.
    afterDrag.parameters.forEach((value, i) => {
      if (i !== kPitchDepth) assert.equal(value, before.parameters[i], `parameter ${i}`);
    });

    const soundAfter = await renderNote(afterDrag);
    assert.notDeepEqual(soundAfter, soundBefore);
    // Without the pitch envelope the note holds its pitch: A4.
    const steady = Float32Array.from(soundAfter.slice(4800));
    assert.ok(Math.abs(measurePitch(steady, 48000) / 440 - 1) < 0.005);
  });

  it('sounds the notes of the computer keyboard\'s two rows', async () => {
    const rate = await sampleRate();
    await steadyTone();
    const keys = [['z', 60], ['s', 61], ['m', 71], ['q', 72], ['2', 73], ['u', 83]];
    for (const [key, note] of keys) {
      await untilSilent();
      await page.keyboard.down(key);
      await page.waitForTimeout(100);
      const samples = await record(Math.round(rate / 5));
      await page.keyboard.up(key);
      const pitch = measurePitch(samples, rate);
      assert.ok(Math.abs(pitch / noteFrequency(note) - 1) < 0.01,
                `key ${key}: ${pitch.toFixed(1)} Hz, note ${note} is ${noteFrequency(note).toFixed(1)} Hz`);
    }
  });

  it('sounds the notes of the on-screen keys clicked', async () => {
    const rate = await sampleRate();
    await steadyTone();
    for (const note of [64, 67, 70, 79]) {
      await untilSilent();
      const key = page.locator(`#keyboard [data-note="${note}"]`);
      const box = await key.boundingBox();
      // Black keys lie over the white ones: press near the top of a black key,
      // near the bottom of a white one.
      const black = await key.evaluate((element) => element.classList.contains('black'));
      await page.mouse.move(box.x + box.width / 2, box.y + box.height * (black ? 0.5 : 0.85));
      await page.mouse.down();
      await page.waitForTimeout(100);
      const samples = await record(Math.round(rate / 5));
      await page.mouse.up();
      const pitch = measurePitch(samples, rate);
      assert.ok(Math.abs(pitch / noteFrequency(note) - 1) < 0.01,
                `on-screen key ${note}: ${pitch.toFixed(1)} Hz, expected ${noteFrequency(note).toFixed(1)} Hz`);
    }
  });

  it('moves the amplitude envelope with a drag in its display, in the worklet too', async () => {
    const before = await workletState();
    const box = await page.locator('#editor').boundingBox();
    const at = (x, y) => [box.x + (x + 0.5) * (box.width / 285), box.y + (y + 0.5) * (box.height / 247)];
    // The handles are the white squares in the display (its lines are one
    // pixel wide). The release handle is the rightmost above the floor.
    const image = await canvasPixels(page);
    const white = (x, y) => {
      const i = 4 * (y * image.width + x);
      return image.data[i] === 255 && image.data[i + 1] === 255 && image.data[i + 2] === 255;
    };
    const squares = [];
    for (let y = 56; y < 123; ++y) {
      for (let x = 146; x < 265; ++x) {
        let solid = true;
        for (let dy = -1; dy <= 1 && solid; ++dy) for (let dx = -1; dx <= 1 && solid; ++dx) solid = white(x + dx, y + dy);
        if (solid && !squares.some((q) => Math.abs(q.x - x) <= 10 && Math.abs(q.y - y) <= 10)) squares.push({ x, y });
      }
    }
    const floor = Math.max(...squares.map((q) => q.y));
    const raised = squares.filter((q) => q.y < floor - 10).sort((a, b) => b.x - a.x);
    assert.ok(squares.length >= 4 && raised.length >= 2, `handles found: ${JSON.stringify(squares)}`);
    const handle = { x: raised[0].x + 2, y: raised[0].y + 2 };
    await page.mouse.move(...at(handle.x, handle.y));
    await page.mouse.down();
    for (let step = 1; step <= 10; ++step) {
      await page.mouse.move(...at(handle.x - step * 2, handle.y + step * 2));
      await page.waitForTimeout(20);
    }
    await page.mouse.up();
    await page.waitForFunction(() => !window.tonebird.editor.busy);
    const afterDrag = await workletState();
    const editorValues = await page.evaluate(() => window.tonebird.editor.parameters());
    // A release drag moves the release and the sustain, and nothing else.
    afterDrag.parameters.forEach((value, i) => {
      if (i === 3 || i === 4) assert.notEqual(value, before.parameters[i], `parameter ${i}`);
      else assert.equal(value, before.parameters[i], `parameter ${i}`);
    });
    assert.deepEqual(afterDrag.parameters, editorValues);
    const shown = Number(await page.locator('#parameter').getAttribute('data-index'));
    assert.ok([3, 4].includes(shown), `shown parameter ${shown}`);
  });

  it('shows a program the worklet selects on a MIDI program change', async () => {
    const kKickDrum = 6;
    await page.evaluate((p) => window.tonebird.audio.midi([0xc0, p, 0]), kKickDrum);
    await page.waitForFunction((p) => window.tonebird.editor.currentProgram() === p, kKickDrum);
    assert.equal(await page.inputValue('#program'), String(kKickDrum));
    const expected = readPng(path.join(pictures.folder, `program-${kKickDrum}.png`));
    let difference = null;
    for (let attempt = 0; attempt < 20 && (difference = pictureDifference(await canvasPixels(page), expected)) !== null; ++attempt) {
      await page.waitForTimeout(50);
    }
    assert.equal(difference, null);
    assert.equal((await workletState()).program, kKickDrum);
  });

  it('keeps its memory while it plays 10,000 quanta', async () => {
    const memory = await page.evaluate(async () => {
      const { module, createTonebirdNode } = window.tonebird;
      const quanta = 10000;
      const frames = (quanta + 2) * 128;
      // Chords struck and let go, bends and controllers, all through the render.
      const events = [];
      for (let frame = 0, k = 0; frame < frames - 4000; frame += 2999, ++k) {
        for (let v = 0; v < 24; ++v) events.push(frame, 0x90, 36 + ((k * 7 + v * 3) % 80), 90);
        events.push(frame + 700, 0xe0, k % 128, (k * 5) % 128);
        events.push(frame + 900, 0xb0, 1, k % 128);
        for (let v = 0; v < 24; ++v) events.push(frame + 1500, 0x80, 36 + ((k * 7 + v * 3) % 80), 0);
      }
      const context = new OfflineAudioContext(2, frames, 48000);
      const audio = await createTonebirdNode(context, module, {
        program: 7, events: Int32Array.from(events), watchMemory: quanta,
      });
      const report = new Promise((resolve) => audio.onMessage((m) => { if (m.type === 'memory') resolve(m); }));
      audio.node.connect(context.destination);
      const buffer = await context.startRendering();
      const sound = buffer.getChannelData(0).some((s) => s !== 0);
      return { ...(await report), sound };
    });
    assert.ok(memory.sound);
    assert.deepEqual(memory.after, memory.before);
    console.log(`worklet memory over 10,000 quanta: ${memory.before.bytes} bytes of memory, ` +
                `heap top ${memory.before.heapTop}, ${memory.before.inUse} bytes in use, unchanged`);
  });

  it('renders a 128-voice chord (benchmark, printed)', async () => {
    const result = await page.evaluate(async () => {
      const { module, createTonebirdNode } = window.tonebird;
      const time = async (notes) => {
        const quanta = 1500;
        const context = new OfflineAudioContext(2, quanta * 128, 48000);
        const events = [];
        for (let n = 0; n < notes; ++n) events.push(0, 0x90, n, 100);
        // "Cute": a held level, so that every voice sounds throughout.
        const audio = await createTonebirdNode(context, module, { program: 7, events: Int32Array.from(events) });
        audio.node.connect(context.destination);
        const start = performance.now();
        await context.startRendering();
        return ((performance.now() - start) * 1000) / quanta;
      };
      await time(128);  // warms the engine up
      return { chord: await time(128), silence: await time(0) };
    });
    const quantum = (128 / 48000) * 1e6;
    console.log(`128-voice chord: ${result.chord.toFixed(1)} µs per 128-frame quantum ` +
                `(${(result.chord / quantum * 100).toFixed(1)} % of the quantum's ${quantum.toFixed(0)} µs at 48 kHz); ` +
                `silence: ${result.silence.toFixed(1)} µs per quantum`);
    assert.ok(result.chord > 0);
  });

  it('played with no console error', () => {
    assert.deepEqual(world.errors, []);
  });
});

describe('a browser that cannot hand a compiled module to its worklet', () => {
  it('compiles the module again in the worklet and plays', async () => {
    // Such a browser refuses to clone the module into the worklet's options.
    const refuseModules = () => {
      const Native = window.AudioWorkletNode;
      window.AudioWorkletNode = class extends Native {
        constructor(context, name, options) {
          if (options?.processorOptions?.module) throw new DOMException('no modules here', 'DataCloneError');
          super(context, name, options);
        }
      };
    };
    const world = await openPage({ init: refuseModules });
    try {
      await startSound(world.page);
      const { samples, rate } = await world.page.evaluate(async () => {
        const { audio, context } = window.tonebird;
        audio.send({ type: 'program', index: 5 });
        audio.send({ type: 'parameter', index: 11, value: 0 });
        audio.midi([0x90, 69, 100]);
        await new Promise((resolve) => setTimeout(resolve, 100));
        return { samples: Array.from(await audio.record(9600)), rate: context.sampleRate };
      });
      const pitch = measurePitch(Float32Array.from(samples), rate);
      assert.ok(Math.abs(pitch / 440 - 1) < 0.01, `${pitch} Hz`);
      assert.deepEqual(world.errors, []);
    } finally {
      await world.close();
    }
  });
});
