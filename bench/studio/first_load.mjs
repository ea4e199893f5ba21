// The studio page's first load in headless chromium: from navigation to the
// printer pickers filled and the first preview drawn, against a running
// quillot-studio.
//
//   node bench/studio/first_load.mjs BUILD_DIR STUDIO_URL [RUNS]
//
// Each run uses a fresh browser profile (nothing cached), started and showing
// a blank page before the clock starts. Prints the median
// and the spread of the time to the DOMContentLoaded event, to the printer
// list filled, and to "Preview up to date." (goal for the first load: <= 1 s).
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [build, url, runsText] = process.argv.slice(2);
if (!build || !url) {
  console.error('usage: node bench/studio/first_load.mjs BUILD_DIR STUDIO_URL [RUNS]');
  process.exit(2);
}
const require = createRequire(join(build, 'studio/web/node_modules/index.js'));
const { chromium } = require('playwright-core');
const runs = Number(runsText || 5);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const results = { domContentLoaded: [], printers: [], preview: [] };
for (let i = 0; i < runs; ++i) {
  const profile = mkdtempSync(join(tmpdir(), 'quillot-load-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || await context.newPage();
  await page.goto('about:blank');  // the browser itself is up before the clock starts
  const start = performance.now();
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  results.domContentLoaded.push(performance.now() - start);
  await page.locator('#printer option').first().waitFor({ state: 'attached' });
  results.printers.push(performance.now() - start);
  await page.getByText('Preview up to date.').waitFor();
  results.preview.push(performance.now() - start);
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
for (const [name, values] of Object.entries(results)) {
  console.log(`${name}: median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, ` +
    `max ${Math.max(...values).toFixed(0)}, ${values.length} runs)`);
}
