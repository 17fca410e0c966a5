// The page loads cleanly and its editor is the plug-in's editor, pixel for
// pixel: the canvas against the pictures in docs/ and against the native
// editor on the offscreen binding, for every program chosen from the menu.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import {
  canvasPixels, openPage, paths, pictureDifference, readPng, run, scratch, startSound,
} from './support/world.js';

describe('the page', () => {
  let world;
  let pictures;
  before(async () => {
    pictures = scratch();
    run(paths.reference, ['editor', pictures.folder]);
    world = await openPage();
  });
  after(async () => {
    await world?.close();
    pictures?.remove();
  });

  // A program's expected picture: docs/ holds some; the native editor all.
  const expectedPictures = (program) => {
    const list = [path.join(pictures.folder, `program-${program}.png`)];
    const documented = path.join(paths.source, 'docs', `editor-program-${program}.png`);
    if (existsSync(documented)) list.push(documented);
    return list;
  };

  it('loads with no console error and asks nothing of the network', async () => {
    await world.page.waitForTimeout(300);
    assert.deepEqual(world.errors, []);
    assert.deepEqual(world.foreign, []);
    assert.ok(world.server.requests.includes('/tonebird.wasm'));
  });

  it('shows the editor of the first program as docs/editor-program-0.png shows it', async () => {
    const documented = readPng(path.join(paths.source, 'docs', 'editor-program-0.png'));
    assert.equal(pictureDifference(await canvasPixels(world.page), documented), null);
  });

  it('keeps the module and its script within 400 KB', () => {
    const files = ['tonebird.wasm', 'tonebird-module.js', 'tonebird-node.js',
      'tonebird-processor.js', 'editor-view.js', 'keyboard.js', 'midi-input.js', 'main.js'];
    const total = files.reduce((sum, file) => sum + statSync(path.join(paths.page, file)).size, 0);
    console.log(`web page: module and script ${total} bytes`);
    assert.ok(total <= 400 * 1024, `${total} bytes`);
  });

  it('lists the 8 factory programs in its menu', async () => {
    const names = await world.page.$$eval('#program option', (options) => options.map((o) => o.textContent));
    assert.equal(names.length, 8);
    assert.equal(names[0], '1. Blips & Bloops');
    assert.ok(names.every((name, i) => name.startsWith(`${i + 1}. `) && name.length > 3));
  });

  it('shows the editor at whole screen pixels per editor pixel on dense displays', async () => {
    // Screen pixels per CSS pixel, and the screen pixels per editor pixel expected.
    for (const [density, scale] of [[1, 1], [2, 2], [1.5, 2], [3, 3]]) {
      const dense = await openPage({ deviceScaleFactor: density });
      try {
        const box = await dense.page.locator('#editor').boundingBox();
        assert.ok(Math.abs(box.width * density - 285 * scale) < 0.01, `density ${density}: ${box.width} CSS px`);
        assert.ok(Math.abs(box.height * density - 247 * scale) < 0.01, `density ${density}: ${box.height} CSS px`);
        assert.equal(pictureDifference(await canvasPixels(dense.page),
                                       readPng(path.join(paths.source, 'docs', 'editor-program-0.png'))), null);
        // A click on the +1 octave switch lands on it at any density.
        await dense.page.mouse.click(box.x + (30.5 * box.width) / 285, box.y + (66.5 * box.height) / 247);
        await dense.page.waitForFunction(() => window.tonebird.editor.parameters()[0] === 0.75);
        assert.deepEqual(dense.errors, []);
      } finally {
        await dense.close();
      }
    }
  });

  it('draws each program chosen from the menu as the plug-in draws it, sound off and on', async () => {
    const { page } = world;
    for (const sound of [false, true]) {
      if (sound) await startSound(page);
      // From the last program down, so that every choice is a change.
      for (const program of [7, 6, 5, 4, 3, 2, 1, 0]) {
        await page.selectOption('#program', String(program));
        for (const file of expectedPictures(program)) {
          await page.waitForFunction((p) => window.tonebird.editor.currentProgram() === p, program);
          let difference = null;
          for (let attempt = 0; attempt < 20; ++attempt) {
            await page.waitForTimeout(50);
            difference = pictureDifference(await canvasPixels(page), readPng(file));
            if (difference === null) break;
          }
          assert.equal(difference, null, `program ${program} (sound ${sound ? 'on' : 'off'}) against ${file}`);
        }
      }
    }
    assert.deepEqual(world.errors, []);
  });
});
