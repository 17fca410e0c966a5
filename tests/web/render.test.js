// The page is the instrument: each example song rendered through the audio
// worklet in an OfflineAudioContext at 48 kHz equals tonebird-host's render of
// the same file, program and settings in 32-bit float, bit for bit.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { openPage, paths, readFloatWav, run, scratch } from './support/world.js';

const kRate = 48000;

// examples/programs.txt: file, program name, options (only --set here).
function exampleSongs() {
  const lines = readFileSync(path.join(paths.source, 'examples', 'programs.txt'), 'utf8').split('\n');
  return lines.filter((line) => line.trim() !== '' && !line.startsWith('#')).map((line) => {
    const [file, program, options = ''] = line.split('\t');
    const words = options.trim() === '' ? [] : options.trim().split(/\s+/);
    const parameters = {};
    for (let i = 0; i < words.length; i += 2) {
      assert.equal(words[i], '--set', `programs.txt: ${line}`);
      const [index, value] = words[i + 1].split('=');
      parameters[Number(index)] = Number(value);
    }
    return { file, program, words, parameters };
  });
}

// The first index at which two sample arrays differ in their bits, or -1.
function firstDifference(a, b) {
  const x = new Uint32Array(a.buffer, a.byteOffset, a.length);
  const y = new Uint32Array(b.buffer, b.byteOffset, b.length);
  for (let i = 0; i < x.length; ++i) if (x[i] !== y[i]) return i;
  return -1;
}

describe('example songs through the worklet', () => {
  let world;
  let out;
  before(async () => {
    out = scratch();
    world = await openPage();
  });
  after(async () => {
    await world?.close();
    out?.remove();
  });

  for (const song of exampleSongs()) {
    it(`renders ${song.file} as tonebird-host does`, async () => {
      const midi = path.join(paths.source, 'examples', song.file);
      const wav = path.join(out.folder, `${song.file}.wav`);
      run(paths.host, ['render', paths.plugin, midi, wav, '--program', song.program, '--rate',
        String(kRate), '--bits', '32f', '--quiet', ...song.words]);
      const host = readFloatWav(wav);
      const events = run(paths.reference, ['events', midi, String(kRate)]).trim().split('\n')
        .flatMap((line) => line.split(' ').map(Number));
      assert.ok(events.length > 0 && host[0].length > 0);

      const rendered = await world.page.evaluate(async ({ frames, rate, events, program, parameters }) => {
        const { module, editor, createTonebirdNode } = window.tonebird;
        const index = editor.programNames().indexOf(program);
        const context = new OfflineAudioContext(2, frames, rate);
        const audio = await createTonebirdNode(context, module, {
          program: index, parameters, events: Int32Array.from(events),
        });
        audio.node.connect(context.destination);
        const buffer = await context.startRendering();
        const pack = (samples) => {
          const bytes = new Uint8Array(samples.buffer);
          let text = '';
          for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
          return btoa(text);
        };
        return { index, channels: [pack(buffer.getChannelData(0)), pack(buffer.getChannelData(1))] };
      }, { frames: host[0].length, rate: kRate, events, program: song.program, parameters: song.parameters });

      assert.ok(rendered.index >= 0, `program "${song.program}"`);
      for (let c = 0; c < 2; ++c) {
        const bytes = Buffer.from(rendered.channels[c], 'base64');
        const page = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
        assert.equal(page.length, host[c].length);
        const at = firstDifference(page, host[c]);
        assert.equal(at, -1, `${song.file} channel ${c}: frame ${at} is ${page[at]} in the page, ` +
                             `${host[c][at]} from tonebird-host`);
      }
      assert.ok(host[0].some((s) => s !== 0), `${song.file} is not silent`);
    });
  }

  it('renders with no console error', () => {
    assert.deepEqual(world.errors, []);
  });
});
