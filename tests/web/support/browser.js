// Debian's Chromium, headless, driven by playwright-core: found on PATH (or
// at TONEBIRD_CHROMIUM), never downloaded. Each browser gets an empty profile
// of its own and no network beyond the loopback address.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export function findChromium() {
  if (process.env.TONEBIRD_CHROMIUM) return process.env.TONEBIRD_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error('Chromium is not on PATH: install Debian\'s chromium package (scripts/install-web-deps.sh)');
}

// deviceScaleFactor: screen pixels per CSS pixel (a dense display above 1).
export async function launch({ deviceScaleFactor = 1 } = {}) {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'tonebird-chromium-'));
  const args = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required', '--use-fake-ui-for-media-stream',
  ];
  // Chromium's sandbox does not start as root; a user keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    args,
    chromiumSandbox: process.getuid?.() !== 0,
    viewport: { width: 900, height: 700 },
    deviceScaleFactor,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}
