// The composer's output checked against the reference schemas in
// docs/schema: page documents of `quillot-cli print --dry-run` for a table
// of intents, the print settings they carry, and the catalogue's result
// file. Run by CTest with STUDIO_CLI, STUDIO_ENGINE, STUDIO_NODE_MODULES,
// STUDIO_SHARED and STUDIO_SOURCE in the environment.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { skipWithoutSharedFixtures } from '../../support/sharedFixtures.mjs';

const env = process.env;
const require = createRequire(join(env.STUDIO_NODE_MODULES, 'index.js'));
const Ajv2020 = require('ajv/dist/2020').default;

const schemaDir = join(env.STUDIO_SOURCE, 'docs/schema');
const ajv = new Ajv2020({ allErrors: true, strict: true, strictRequired: false });
const pageSchema = JSON.parse(readFileSync(join(schemaDir, 'page-document.schema.json'), 'utf8'));
const settingsSchema = JSON.parse(readFileSync(join(schemaDir, 'print-settings.schema.json'), 'utf8'));
ajv.addSchema(settingsSchema);
const validatePage = ajv.compile(pageSchema);
const validateCurrentSet = ajv.getSchema('quillot:print-settings#/$defs/currentSet');
const validateResult = ajv.getSchema('quillot:print-settings#/$defs/settingsResult');
const validateSettingsRequest = ajv.getSchema('quillot:print-settings#/$defs/settingsRequest');

const camera = join(env.STUDIO_SHARED || '', 'fixtures/jpeg/camera');
const photos = ['compact-c_mm.jpg', 'dslr-8mp_exif-xmp.jpg', 'mirrorless-f_orient6_comment.jpg',
  'phone-b_2448sq.jpg', 'compact-4mp_evil1.jpg'].map((p) => join(camera, p));

function world() {
  const root = mkdtempSync(join(tmpdir(), 'quillot-schema-'));
  mkdirSync(join(root, 'spool'));
  mkdirSync(join(root, 'tmp'));
  writeFileSync(join(root, 'spool/queues.json'), JSON.stringify({ queues: [
    { name: 'Studio Printer', driver: 'Pellion PX-820 Series', default: true, output: 'out' },
    { name: 'Roll Printer', driver: 'Pellion LF-4600', output: 'out' },
  ] }));
  const childEnv = { ...env, QUILLOT_SPOOLER: `folder:${join(root, 'spool')}`, TMPDIR: join(root, 'tmp'),
    HOME: root, XDG_CACHE_HOME: join(root, 'cache') };
  return { root, env: childEnv };
}

const explain = (validate) => JSON.stringify(validate.errors, null, 1);

test('every page the composer writes follows the page document schema', {
  skip: skipWithoutSharedFixtures(camera),
  timeout: 120000,
}, () => {
  const w = world();
  try {
    const cases = [
      ['--paper', 'A4', '--media', 'glossy', '--borderless', '--fill'],
      ['--layout', '2x2', '--fit', '--landscape', '--gutter', '5', '--frame-lines', '0.5'],
      ['--layout', 'contact:3', '--color', 'toned', '--toning', '20,-30', '--media', 'matte'],
      ['--layout', '1x2', '--color', 'managed', '--paper', '10x15', '--media', 'lustre'],
      ['--color', 'gray', '--media', 'plain', '--quality', 'draft', '--source', 'cassette'],
      ['--color', 'vivid', '--layout', '3x3', '--margin', '10', '-n', '3'],
      ['-d', 'Roll Printer', '--paper', '400x600mm', '--fill'],
    ];
    let pages = 0;
    for (const args of cases) {
      const run = spawnSync(env.STUDIO_CLI, ['print', '--dry-run', '-q', `--engine=${env.STUDIO_ENGINE}`,
        ...args, ...photos], { env: w.env, encoding: 'utf8' });
      assert.equal(run.status, 0, `${args.join(' ')}: ${run.stderr}`);
      const out = JSON.parse(run.stdout);
      assert.ok(validateCurrentSet(out.settings), `${args.join(' ')}: ${explain(validateCurrentSet)}`);
      for (const doc of out.pages) {
        assert.ok(validatePage(doc), `${args.join(' ')}: ${explain(validatePage)}`);
        ++pages;
      }
    }
    assert.ok(pages >= cases.length);
  } finally {
    rmSync(w.root, { recursive: true, force: true });
  }
});

test('the schema refuses what the engine cannot print', () => {
  const base = {
    JKEY_PAGE_LAYOUT_TYPE: 0, JKEY_PAGE_COLOR_TYPE: 0, JKEY_PAGE_PAPER_WIDTH: 2890,
    JKEY_PAGE_PAPER_HEIGHT: 4125, JKEY_PAGE_LANDSCAPE: false,
    JKEY_PRINTER_PAPERINFO: { JKEY_PRINTER_PAPER_MARGIN_LEFT: 0, JKEY_PRINTER_PAPER_MARGIN_TOP: 0,
      JKEY_PRINTER_PAPER_MARGIN_RIGHT: 0, JKEY_PRINTER_PAPER_MARGIN_BOTTOM: 0 },
    JKEY_PAGE_MARGIN_LEFT: 0, JKEY_PAGE_MARGIN_TOP: 0, JKEY_PAGE_MARGIN_RIGHT: 0, JKEY_PAGE_MARGIN_BOTTOM: 0,
    JKEY_PAGE_PRINT_BACK: false, JKEY_PAGE_BACK_COLOR: 16777215, JKEY_PAGE_PRINT_FRAME_LINE: false,
    JKEY_PAGE_FRAME_LINE_COLOR: 0, JKEY_PAGE_FRAME_LINE_THICKNESS: 0,
    JKEY_PAGE_IMAGE_LAYOUT_LIST: [{ JKEY_IMAGE_LOCATION_X: 0, JKEY_IMAGE_LOCATION_Y: 0,
      JKEY_IMAGE_LOCATION_WIDTH: 100, JKEY_IMAGE_LOCATION_HEIGHT: 100, JKEY_IMAGE_ROTATION: 0,
      JKEY_IMAGE_IMAGE: { JKEY_EXIF_JSON_PATH: '/p/exif.json', JKEY_DST_RAW_IMAGE_PATH: '/p/color.raw' } }],
  };
  assert.ok(validatePage(base), explain(validatePage));
  const broken = [
    ['a misspelled frame width', (d) => {
      const e = d.JKEY_PAGE_IMAGE_LAYOUT_LIST[0];
      e.JKEY_IMAGE_LOCATION_WIDHT = e.JKEY_IMAGE_LOCATION_WIDTH;
      delete e.JKEY_IMAGE_LOCATION_WIDTH;
    }],
    ['a frame without area', (d) => { d.JKEY_PAGE_IMAGE_LAYOUT_LIST[0].JKEY_IMAGE_LOCATION_HEIGHT = 0; }],
    ['a turn of 45 degrees', (d) => { d.JKEY_PAGE_IMAGE_LAYOUT_LIST[0].JKEY_IMAGE_ROTATION = 45; }],
    ['a negative trim', (d) => { d.JKEY_PAGE_IMAGE_LAYOUT_LIST[0].JKEY_IMAGE_TRIMMING_LEFT = -4; }],
    ['toned without settings', (d) => { d.JKEY_PAGE_COLOR_TYPE = 2; }],
    ['a tone type of 150', (d) => { d.JKEY_PAGE_COLOR_TYPE = 2; d.JKEY_TONR_VALUE = { JKEY_TONR_GAMMA: 150 }; }],
    ['colour type 7', (d) => { d.JKEY_PAGE_COLOR_TYPE = 7; }],
    ['no printer margins', (d) => { delete d.JKEY_PRINTER_PAPERINFO; }],
    ['a colour above 0xFFFFFF', (d) => { d.JKEY_PAGE_BACK_COLOR = 16777216; }],
  ];
  for (const [what, change] of broken) {
    const doc = structuredClone(base);
    change(doc);
    assert.equal(validatePage(doc), false, what);
  }
});

test('the catalogue result and request follow the settings schema', { timeout: 60000 }, () => {
  const w = world();
  try {
    const request = { JKEY_PRINTER_CHANGED_PARAM: 0, JKEY_PRINTER_VEX_FOLDER: join(w.root, 'vex'),
      JKEY_PRINTER_JSON_PATH: join(w.root, 'settings.json'), JKEY_PRINTER_TARGETRESOLUTION: 360 };
    mkdirSync(request.JKEY_PRINTER_VEX_FOLDER);
    assert.ok(validateSettingsRequest(request), explain(validateSettingsRequest));
    execFileSync(env.STUDIO_CLI, [`--engine=${env.STUDIO_ENGINE}`, 'CreatePrintSettingList',
      JSON.stringify(request)], { env: w.env, stdio: 'ignore' });
    const result = JSON.parse(readFileSync(request.JKEY_PRINTER_JSON_PATH, 'utf8'));
    assert.ok(validateResult(result), explain(validateResult));
  } finally {
    rmSync(w.root, { recursive: true, force: true });
  }
});
