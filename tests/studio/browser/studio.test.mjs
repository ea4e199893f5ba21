// Quillot Studio in a real browser: Debian's chromium, headless, driven by
// Playwright, against the built quillot-studio on a folder spooler with the
// shared photographs. A photographer's whole path (pick the printer, A4,
// glossy, borderless; lay out two pages; soft-proof; print; cancel a
// print), what reaches the printer against what the preview showed, the
// server's refusals, and an accessibility check.
//
// Run by CTest (tests/studio/CMakeLists.txt) with the paths in the
// environment: STUDIO_SERVER, STUDIO_ENGINE, STUDIO_PWGTOPNG,
// STUDIO_NODE_MODULES, STUDIO_SHARED, STUDIO_CHROMIUM.
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { skipWithoutSharedFixtures } from '../../support/sharedFixtures.mjs';

const env = process.env;
const require = createRequire(join(env.STUDIO_NODE_MODULES, 'index.js'));
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const CAMERA = join(env.STUDIO_SHARED || '', 'fixtures/jpeg/camera');
const PHOTO_A = 'compact-c_mm.jpg';
const PHOTO_B = 'dslr-8mp_exif-xmp.jpg';
const PHOTO_C = 'phone-b_2448sq.jpg';

// Starts quillot-studio on a folder spooler of its own and resolves with
// its printed address.
function startStudio(root) {
  const spool = join(root, 'spool');
  mkdirSync(join(spool, 'out'), { recursive: true });
  mkdirSync(join(root, 'tmp'));
  writeFileSync(join(spool, 'queues.json'), JSON.stringify({
    queues: [{ name: 'Studio Printer', driver: 'Pellion PX-820 Series', default: true, output: 'out' }],
  }));
  const child = spawn(env.STUDIO_SERVER, [
    `--library=${CAMERA}`, `--engine=${env.STUDIO_ENGINE}`, `--catalog=${join(root, 'vex')}`,
    `--state=${join(root, 'state.json')}`,
  ], {
    env: { ...env, QUILLOT_SPOOLER: `folder:${spool}`, TMPDIR: join(root, 'tmp'), HOME: root },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = line.match(/(http:\/\/127\.0\.0\.1:\d+)\/\?token=([0-9a-f]+)/);
      if (m) resolve({ child, url: m[0], base: m[1], token: m[2], out: join(spool, 'out') });
    });
    child.on('exit', (code) => reject(new Error(`quillot-studio ended (${code}) before it printed its address`)));
  });
}

function decodePng(bytes) {
  return PNG.sync.read(Buffer.from(bytes));
}

// Mean colour of the middle of a box (fractions of the picture's size).
function meanColour(png, box) {
  const x0 = Math.floor((box.x + box.width * 0.3) * png.width);
  const x1 = Math.ceil((box.x + box.width * 0.7) * png.width);
  const y0 = Math.floor((box.y + box.height * 0.3) * png.height);
  const y1 = Math.ceil((box.y + box.height * 0.7) * png.height);
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = y0; y < y1; ++y) {
    for (let x = x0; x < x1; ++x) {
      const i = (y * png.width + x) * 4;
      for (let c = 0; c < 3; ++c) sum[c] += png.data[i + c];
      ++n;
    }
  }
  return sum.map((s) => s / n);
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

function pwgFiles(folder) {
  return readdirSync(folder).filter((f) => f.endsWith('.pwg')).sort();
}

test('a photographer lays out, proofs, prints and cancels in the browser', {
  skip: skipWithoutSharedFixtures(CAMERA) ||
    (!existsSync(env.STUDIO_CHROMIUM || '') ? 'chromium is not installed' : false),
  timeout: 170000,
}, async () => {
  const root = mkdtempSync(join(tmpdir(), 'quillot-browser-'));
  const studio = await startStudio(root);
  const context = await chromium.launchPersistentContext(join(root, 'profile'), {
    executablePath: env.STUDIO_CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1500, height: 1100 },
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    const previews = [];
    page.on('response', async (r) => {
      if (r.url().endsWith('/api/preview') && r.ok()) previews.push(await r.json());
    });
    const settled = async () => {
      await page.getByText('Preview up to date.').waitFor();
      return previews[previews.length - 1];
    };
    const previewPixels = async (p) => decodePng(await (await page.request.get(studio.base + p.image)).body());
    const choose = async (label, option) => {
      const select = page.getByRole('combobox', { name: label, exact: true });
      await select.locator('option', { hasText: option }).first().waitFor({ state: 'attached' });
      if (await select.evaluate((s) => s.options[s.selectedIndex].text) === option) return;
      const [answer] = await Promise.all([
        page.waitForResponse((r) => r.url().endsWith('/api/printers') && r.request().method() === 'POST'),
        select.selectOption({ label: option }),
      ]);
      assert.equal(answer.status(), 200);
    };

    // The printed address lets the browser in and leaves no token in the URL.
    await page.goto(studio.url);
    assert.equal(new URL(page.url()).search, '');
    await page.getByRole('heading', { name: 'Quillot Studio' }).waitFor();

    // Printer, A4, glossy, borderless.
    await choose('Printer', 'Studio Printer');
    await choose('Paper', 'A4 210 x 297 mm');
    await choose('Media', 'Premium Glossy Photo - Glossy');
    await choose('Quality', 'Standard');
    // The box shows what the printer resolved, once the server has answered.
    await page.getByRole('checkbox', { name: 'Borderless' }).click();
    await page.getByRole('checkbox', { name: 'Borderless', checked: true }).waitFor();

    // Page 1: two frames side by side; one photograph dragged in, one added.
    await page.getByRole('combobox', { name: 'Layout' }).selectOption({ label: 'Two side by side' });
    await page.getByRole('button', { name: 'camera' }).click();
    await page.getByRole('img', { name: PHOTO_A }).waitFor();
    await settled();
    // A drag is mouse moves: thumbnails that finish loading under it can move
    // the frame away, so a drag that landed nowhere is made again.
    const placed = page.getByRole('button', { name: 'Frame 1: compact-c_mm.jpg' });
    for (let attempt = 0; ; ++attempt) {
      await page.getByRole('img', { name: PHOTO_A }).dragTo(page.getByRole('button', { name: 'Frame 1: empty' }));
      try {
        await placed.waitFor({ timeout: 10000 });
        break;
      } catch (e) {
        if (attempt === 2) throw e;
      }
    }
    await page.getByRole('button', { name: `Add ${PHOTO_B} to the page` }).click();
    await page.getByRole('button', { name: `Frame 2: ${PHOTO_B}` }).waitFor();
    await page.getByRole('slider', { name: 'Zoom' }).fill('1.5');
    const pageOne = await settled();
    assert.equal(pageOne.frames.length, 2);
    const plain = await previewPixels(pageOne);

    // Soft proof: the preview changes, and back.
    await page.getByLabel(/Soft proof/).check();
    await page.getByRole('img', { name: 'Preview of page 1, soft-proofed' }).waitFor();
    const proofed = await previewPixels(await settled());
    let changed = 0;
    for (let i = 0; i < plain.data.length; i += 4) {
      if (Math.abs(plain.data[i] - proofed.data[i]) + Math.abs(plain.data[i + 2] - proofed.data[i + 2]) > 6) ++changed;
    }
    assert.ok(changed > plain.data.length / 4 / 10, `soft proof changed ${changed} pixels`);
    await page.getByLabel(/Soft proof/).uncheck();
    await page.getByRole('img', { name: 'Preview of page 1' }).waitFor();
    const pageOneAgain = await settled();

    // Page 2: one photograph.
    await page.getByRole('button', { name: 'Add a page' }).click();
    await page.getByRole('heading', { name: 'Page 2 of 2' }).waitFor();
    await page.getByRole('combobox', { name: 'Layout' }).selectOption({ label: 'One photograph' });
    await page.getByRole('button', { name: `Add ${PHOTO_C} to the page` }).click();
    await page.getByRole('button', { name: `Frame 1: ${PHOTO_C}` }).waitFor();
    await settled();

    // Print: two pages reach the printer.
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await page.locator('.print-message[data-state="printed"]').waitFor({ timeout: 120000 });
    assert.match(await page.locator('.print-message').textContent(), /Printed 2 pages on Studio Printer/);
    const printed = pwgFiles(studio.out);
    assert.equal(printed.length, 2, printed.join(' '));

    // Page 1 printed shows each photograph where the preview showed it.
    const png = join(root, 'printed.png');
    execFileSync(env.STUDIO_PWGTOPNG, ['--max-size', '900', join(studio.out, printed[0]), png]);
    const sheet = decodePng(readFileSync(png));
    const previewPng = await previewPixels(pageOneAgain);
    const { sheet: mm, area } = pageOneAgain;
    const inArea = (b) => ({ x: (b.x - area.x) / area.width, y: (b.y - area.y) / area.height,
      width: b.width / area.width, height: b.height / area.height });
    const onSheet = (b) => ({ x: b.x / mm.widthMm, y: b.y / mm.heightMm,
      width: b.width / mm.widthMm, height: b.height / mm.heightMm });
    const shown = pageOneAgain.frames.map((f) => meanColour(previewPng, inArea(f.drawn)));
    const onPaper = pageOneAgain.frames.map((f) => meanColour(sheet, onSheet(f.drawn)));
    for (let i = 0; i < 2; ++i) {
      const other = 1 - i;
      assert.ok(distance(onPaper[i], shown[i]) < 40, `photo ${i + 1}: ${onPaper[i]} printed, ${shown[i]} shown`);
      assert.ok(distance(onPaper[i], shown[i]) < distance(onPaper[i], shown[other]),
        `photo ${i + 1} printed where the preview showed the other one`);
    }

    // A second print, cancelled: it ends cancelled and leaves no page.
    await page.getByRole('button', { name: 'Print', exact: true }).click();
    await page.getByRole('button', { name: 'Cancel printing' }).click();
    await page.locator('.print-message[data-state="cancelled"]').waitFor({ timeout: 120000 });
    assert.match(await page.locator('.print-message').textContent(), /cancelled/);
    assert.deepEqual(pwgFiles(studio.out), printed);
    assert.deepEqual(readdirSync(studio.out).filter((f) => !printed.includes(f)), []);

    // The page is accessible: no serious or critical findings.
    await page.evaluate(axeSource);
    const { violations } = await page.evaluate(() => globalThis.axe.run(document));
    const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
    assert.deepEqual(serious.map((v) => `${v.id}: ${v.help} (${v.nodes.length})`), []);

    // Refused: no token, a foreign Origin, a path.
    const auth = { Authorization: `Bearer ${studio.token}` };
    assert.equal((await fetch(`${studio.base}/api/state`)).status, 401);
    assert.equal((await fetch(`${studio.base}/api/state`, { headers: { ...auth, Origin: 'http://attacker.example' } })).status, 403);
    const escape = await fetch(`${studio.base}/api/library?folder=${encodeURIComponent('../../etc')}`, { headers: auth });
    assert.equal(escape.status, 404);
    const preview = await fetch(`${studio.base}/api/preview`, {
      method: 'POST', headers: { ...auth, 'Content-Type': 'application/json' },
      body: JSON.stringify({ page: { placements: [{ photo: '../../../etc/passwd' }] } }),
    });
    assert.equal(preview.status, 400);
    assert.match((await preview.json()).error, /unknown photograph/);
  } finally {
    await context.close();
    studio.child.kill('SIGTERM');
    await new Promise((resolve) => studio.child.once('exit', resolve));
    rmSync(root, { recursive: true, force: true });
  }
});
