// What the web tests share: the built page served on the loopback address,
// one headless Chromium, the native programs the page is compared with, and
// small readers for their files. Paths come from the environment the test
// command sets (tests/web/CMakeLists.txt); a missing one fails the test.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { launch } from './browser.js';
import { serve } from './server.js';

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the web tests through ctest (tests/web)`);
  return value;
}

export const paths = {
  get page() { return required('TONEBIRD_WEB_PAGE'); },
  get source() { return required('TONEBIRD_SOURCE_DIR'); },
  get host() { return required('TONEBIRD_HOST'); },
  get plugin() { return required('TONEBIRD_PLUGIN'); },
  get reference() { return required('TONEBIRD_WEB_REFERENCE'); },
};

// A scratch folder, removed by the returned function.
export function scratch() {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'tonebird-web-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

// The page in a fresh browser: answers {page, errors, foreign, close}. errors
// collects console errors and uncaught exceptions; foreign every request that
// left the page's own server (each is refused). init: a script that runs in
// the page before its own.
export async function openPage({ query = '', deviceScaleFactor = 1, init = null } = {}) {
  const server = await serve(paths.page, path.join(paths.source, 'docs'));
  const browser = await launch({ deviceScaleFactor });
  const errors = [];
  const foreign = [];
  await browser.context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(server.url) || url.startsWith('data:')) return route.continue();
    foreign.push(url);
    return route.abort();
  });
  const page = await browser.context.newPage();
  if (init) await page.addInitScript(init);
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(server.url + query);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 20000 });
  return {
    page, errors, foreign, server,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

// Starts the sound with the start button; waits until the worklet runs.
export async function startSound(page) {
  await page.click('#start');
  await page.waitForFunction(() => window.tonebird.audio !== null, null, { timeout: 20000 });
}

// The editor canvas's pixels as RGBA bytes (width, height, data).
export async function canvasPixels(page) {
  const image = await page.evaluate(() => {
    const canvas = document.getElementById('editor');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 8192) text += String.fromCharCode(...data.subarray(i, i + 8192));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width: image.width, height: image.height, data: Buffer.from(image.base64, 'base64') };
}

export function readPng(file) {
  const png = PNG.sync.read(readFileSync(file));
  return { width: png.width, height: png.height, data: png.data };
}

// How two RGBA pictures differ: null when equal, else what differs first.
export function pictureDifference(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `size ${actual.width} x ${actual.height}, expected ${expected.width} x ${expected.height}`;
  }
  let count = 0;
  let first = null;
  for (let i = 0; i < expected.data.length; i += 4) {
    for (let c = 0; c < 3; ++c) {
      if (actual.data[i + c] !== expected.data[i + c]) {
        ++count;
        if (first === null) {
          const p = i / 4;
          first = `(${p % expected.width}, ${Math.floor(p / expected.width)}): ` +
                  `${[...actual.data.subarray(i, i + 3)]} instead of ${[...expected.data.subarray(i, i + 3)]}`;
        }
        break;
      }
    }
  }
  return count === 0 ? null : `${count} pixels differ, the first at ${first}`;
}

// Runs a native program of the build; answers its standard output.
export function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
}

// The channels of a 32-bit float WAV file, each a Float32Array.
export function readFloatWav(file) {
  const bytes = readFileSync(file);
  if (bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error(`${file} is not a WAV file`);
  }
  let format = null;
  for (let at = 12; at + 8 <= bytes.length;) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === 'fmt ') {
      format = {
        tag: bytes.readUInt16LE(body), channels: bytes.readUInt16LE(body + 2),
        bits: bytes.readUInt16LE(body + 14),
      };
      if (format.tag === 0xfffe) format.tag = bytes.readUInt16LE(body + 24);
    } else if (id === 'data') {
      if (!format || format.tag !== 3 || format.bits !== 32) {
        throw new Error(`${file} does not hold 32-bit float samples`);
      }
      const frames = Math.floor(size / (4 * format.channels));
      const channels = Array.from({ length: format.channels }, () => new Float32Array(frames));
      for (let f = 0; f < frames; ++f) {
        for (let c = 0; c < format.channels; ++c) {
          channels[c][f] = bytes.readFloatLE(body + 4 * (f * format.channels + c));
        }
      }
      return channels;
    }
    at = body + size + (size & 1);
  }
  throw new Error(`${file} has no data`);
}

// The frequency of a steady tone: positive-going zero crossings, the first to
// the last, with the crossing points placed between samples.
export function measurePitch(samples, sampleRate) {
  let first = null;
  let last = null;
  let count = 0;
  for (let i = 1; i < samples.length; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      const at = i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]);
      if (first === null) first = at;
      last = at;
      ++count;
    }
  }
  if (count < 3) return 0;
  return ((count - 1) * sampleRate) / (last - first);
}

export function noteFrequency(note) {
  return 440 * 2 ** ((note - 69) / 12);
}
