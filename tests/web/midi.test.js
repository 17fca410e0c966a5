// MIDI input through Web MIDI: a browser's MIDI access stood in for by one
// input whose messages the test sends, as a keyboard would. Its notes sound,
// its pitch wheel bends them, its program changes reach the editor; without
// Web MIDI the page says so.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { measurePitch, noteFrequency, openPage, startSound } from './support/world.js';

// Runs in the page before its script: one MIDI input, "Test keyboard", whose
// messages window.sendMidi([bytes]) delivers.
function fakeMidiAccess() {
  const input = { name: 'Test keyboard', onmidimessage: null };
  const access = { inputs: new Map([['test', input]]), outputs: new Map(), onstatechange: null };
  navigator.requestMIDIAccess = async () => access;
  window.sendMidi = (bytes) => input.onmidimessage?.({ data: Uint8Array.from(bytes) });
}

describe('MIDI input', () => {
  let world;
  let page;
  before(async () => {
    world = await openPage({ init: fakeMidiAccess });
    page = world.page;
    await page.waitForFunction(() => document.getElementById('midi').textContent.includes('Test keyboard'));
    await startSound(page);
    // "Baow" with the pitch depth at 0: a held, steady tone.
    await page.selectOption('#program', '5');
    await page.waitForFunction(() => window.tonebird.editor.currentProgram() === 5);
    await page.evaluate(() => window.tonebird.audio.send({ type: 'parameter', index: 11, value: 0 }));
  });
  after(async () => {
    await world?.close();
  });

  const send = (bytes) => page.evaluate((b) => window.sendMidi(b), bytes);
  const pitchNow = async () => {
    const { samples, rate } = await page.evaluate(async () => ({
      samples: Array.from(await window.tonebird.audio.record(9600)),
      rate: window.tonebird.context.sampleRate,
    }));
    return measurePitch(Float32Array.from(samples), rate);
  };
  const near = (pitch, expected) => Math.abs(pitch / expected - 1) < 0.01;

  it('names the input it plays from', async () => {
    assert.equal(await page.textContent('#midi'), 'MIDI input from Test keyboard.');
  });

  it('sounds its notes and bends them with its pitch wheel', async () => {
    await send([0x90, 69, 100]);
    await page.waitForTimeout(100);
    const plain = await pitchNow();
    assert.ok(near(plain, noteFrequency(69)), `${plain} Hz`);
    // The wheel at its top bends up by two semitones, less one step of 8192.
    await send([0xe0, 0x7f, 0x7f]);
    await page.waitForTimeout(100);
    const bent = await pitchNow();
    assert.ok(near(bent, noteFrequency(71)), `${bent} Hz bent up`);
    await send([0xe0, 0x00, 0x00]);
    await page.waitForTimeout(100);
    const down = await pitchNow();
    assert.ok(near(down, noteFrequency(67)), `${down} Hz bent down`);
    await send([0xe0, 0x00, 0x40]);
    await send([0x80, 69, 0]);
  });

  it('selects programs on its program changes, in the worklet and the editor', async () => {
    await send([0xc2, 1]);
    await page.waitForFunction(() => window.tonebird.editor.currentProgram() === 1);
    assert.equal(await page.inputValue('#program'), '1');
    assert.equal((await page.evaluate(() => window.tonebird.audio.state())).program, 1);
  });

  it('plays with no console error', () => {
    assert.deepEqual(world.errors, []);
  });
});

describe('a browser without Web MIDI', () => {
  it('says so in a line of its own', async () => {
    const world = await openPage({ init: () => { delete Navigator.prototype.requestMIDIAccess; } });
    try {
      assert.equal(await world.page.textContent('#midi'),
                   'This browser offers no MIDI input (Web MIDI): play from the keyboard.');
      assert.deepEqual(world.errors, []);
    } finally {
      await world.close();
    }
  });
});
