// The page in a real browser: headless Chromium (the system's, found on PATH) driven by
// Playwright, the page served from build-web/ on 127.0.0.1, q32pcx (the native lane's
// tool) as the reference for every pixel and every PCX file.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { servePage } from '../serve.mjs';

const top = new URL('../..', import.meta.url).pathname;
const site = process.env.Q32PCX_SITE || join(top, 'build-web');
const tool = process.env.Q32PCX_TOOL || join(top, 'build/q32pcx');
const npm = createRequire(join(site, '.work/npm/'));
const { chromium } = npm('playwright-core');
const { unzipSync } = npm('fflate');

const samples = join(top, 'samples');
const samplePcx = readdirSync(samples).filter((name) => name.endsWith('.pcx')).sort();
const scratch = mkdtempSync(join(tmpdir(), 'q32pcx-web-'));
const q32pcx = (...args) => execFileSync(tool, args, { stdio: ['ignore', 'pipe', 'pipe'] });

// ---- reference pixels -------------------------------------------------------------------
// A binary PPM (what the tool writes) as RGB bytes.
function readPpm(path) {
  const data = readFileSync(path);
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.subarray(0, 64).toString('latin1'));
  assert.ok(header, `${path} is not a binary PPM`);
  const [whole, width, height] = header;
  return { width: Number(width), height: Number(height), rgb: data.subarray(whole.length) };
}

// The tool's decoding of a file (of one page: file-N.ppm for a DCX's page N).
function toolPixels(path, page) {
  const out = join(scratch, `${basename(path)}.${page || 0}.ppm`);
  q32pcx('convert', '-f', path, ...(page ? ['--page', String(page)] : []), out);
  return readPpm(out);
}

function assertSamePixels(shown, expected, what) {
  assert.equal(shown.width, expected.width, `${what}: width`);
  assert.equal(shown.height, expected.height, `${what}: height`);
  const rgba = Buffer.from(shown.rgba, 'base64');
  let differing = 0, first = -1;
  for (let i = 0; i < expected.width * expected.height; i++) {
    const same = rgba[4 * i] === expected.rgb[3 * i] && rgba[4 * i + 1] === expected.rgb[3 * i + 1] &&
      rgba[4 * i + 2] === expected.rgb[3 * i + 2] && rgba[4 * i + 3] === 255;
    if (!same && differing++ === 0) first = i;
  }
  assert.equal(differing, 0, `${what}: ${differing} pixels differ, the first at ${first % expected.width},` +
    `${Math.floor(first / expected.width)}`);
}

// ---- the browser and the page ---------------------------------------------------------------
let server, origin, browser, context;
const requests = [];

before(async () => {
  server = await servePage(site);
  origin = `http://127.0.0.1:${server.address().port}`;
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium']).toString().trim();
  // A new, empty profile for each launch (Playwright's own temporary one); nothing
  // of the browser's own talks to the network.
  browser = await chromium.launch({
    executablePath,
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run'],
  });
  context = await browser.newContext({ acceptDownloads: true });
  context.on('request', (request) => requests.push(request.url()));
});

// Each test's pages are closed after it: one page of the browser at a time.
afterEach(async () => {
  for (const page of context.pages()) await page.close();
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

async function openPage() {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => document.body.dataset.busy === 'false');
  return page;
}

// Opens files through the file input and waits until their images are listed.
async function openFiles(page, paths) {
  const before = await page.locator('#list li').count();
  await page.setInputFiles('#files', paths);
  await page.waitForFunction((count) => document.body.dataset.busy === 'false' &&
    document.querySelectorAll('#list li').length > count, before);
  return page.locator('#list li').count();
}

// The image shown now: the canvas's own pixels, what the error box says, the dialog's values.
function shown(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.hidden ? new Uint8ClampedArray(0)
      : canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    const values = {};
    for (const value of document.querySelectorAll('#properties dd')) values[value.dataset.id] = value.textContent;
    const error = document.getElementById('error');
    return {
      title: document.getElementById('title').textContent, width: canvas.width, height: canvas.height,
      rgba: btoa(text), error: error.hidden ? '' : error.textContent, values,
      english: document.getElementById('english').textContent,
      swatches: document.querySelectorAll('#palette span').length,
    };
  });
}

async function showImage(page, index) {
  await page.locator('#list li button').nth(index).click();
  return shown(page);
}

async function savePcx(page, type) {
  await page.selectOption('#pcx-type', type);
  const download = page.waitForEvent('download');
  await page.click('#save-pcx');
  const file = join(scratch, `saved-${Date.now()}-${Math.random().toString(36).slice(2)}.pcx`);
  await (await download).saveAs(file);
  return file;
}

// ---- the tests --------------------------------------------------------------------------------
const dialogKeys = {
  121: 'dataType', 122: 'width', 123: 'height', 124: 'resolution', 125: 'imageSize',
  127: 'format', 128: 'compression', 129: 'preview', 130: 'fileSize', 131: 'readable',
};

describe('viewing', () => {
  test('every sample shows the tool\'s pixels and the dialog\'s texts', async () => {
    const page = await openPage();
    assert.equal(await openFiles(page, samplePcx.map((name) => join(samples, name))), samplePcx.length);
    const info = JSON.parse(q32pcx('info', '--json', ...samplePcx.map((name) => join(samples, name))));
    for (const [i, name] of samplePcx.entries()) {
      const image = await showImage(page, i);
      assert.equal(image.title, name);
      assert.equal(image.error, '', name);
      assertSamePixels(image, toolPixels(join(samples, name)), name);
      for (const [id, key] of Object.entries(dialogKeys))
        assert.equal(image.values[id], info[i].dialog[key], `${name}: dialog field ${key}`);
      assert.equal(image.values[126], name, `${name}: the dialog's name`);
      assert.equal(image.swatches, info[i].paletteEntries, `${name}: palette swatches`);
      assert.match(image.english, /^In English: data: .+; width: \d+ pixels; height: \d+ pixels;/);
      if (name === 'netpbm-16colors-4planes.pcx')
        assert.equal(image.english, 'In English: data: indexed 16 colours (4 bits); width: 37 pixels; ' +
          'height: 23 pixels; resolution: 37 pixels/inch; image size: 851 bytes; ' +
          'name: netpbm-16colors-4planes.pcx; format: PC Paintbrush; compression: RLE compression; ' +
          'preview: none; file size: 728 bytes; readable: yes.');
    }
    assert.deepEqual(page.problems, []);
  });

  test('PNG files the tool wrote show the same pixels as their PCX sources', async () => {
    const sources = ['netpbm-rgb-24bit.pcx', 'netpbm-200colors-8bit.pcx', 'pillow-gray-8bit.pcx',
      'netpbm-bw-1bit.pcx'];
    const pngs = sources.map((name) => {
      const png = join(scratch, name.replace(/\.pcx$/, '.png'));
      q32pcx('convert', '-f', join(samples, name), png);
      return png;
    });
    const page = await openPage();
    await openFiles(page, pngs);
    for (const [i, name] of sources.entries()) {
      const image = await showImage(page, i);
      assert.equal(image.error, '', name);
      assertSamePixels(image, toolPixels(join(samples, name)), `${name} as PNG`);
    }
  });

  test('GIF and BMP files (ImageMagick\'s) show the pixels the browser decodes, as the tool\'s', async () => {
    const cases = [['netpbm-200colors-8bit.pcx', 'gif'], ['netpbm-rgb-24bit.pcx', 'bmp'],
      ['pillow-gray-8bit.pcx', 'bmp']];
    const files = cases.map(([name, extension]) => {
      const ppm = join(scratch, `${name}.ppm`);
      q32pcx('convert', '-f', join(samples, name), ppm);
      const out = join(scratch, `${name}.${extension}`);
      // BMP3: the plain form, without colour space fields.
      execFileSync('/usr/bin/convert', [ppm, `${extension === 'bmp' ? 'BMP3' : 'GIF'}:${out}`]);
      return out;
    });
    const page = await openPage();
    await openFiles(page, files);
    for (const [i, [name, extension]] of cases.entries()) {
      const image = await showImage(page, i);
      assert.equal(image.error, '', `${name} as ${extension}`);
      assertSamePixels(image, toolPixels(join(samples, name)), `${name} as ${extension}`);
    }
  });

  test('a DCX file shows each page, a page its table misplaces fails alone', async () => {
    const pages = ['netpbm-rgb-24bit.pcx', 'netpbm-16colors-4planes.pcx', 'pillow-bw-1bit.pcx'];
    const dcx = join(scratch, 'three.dcx');
    q32pcx('convert', '-f', ...pages.map((name) => join(samples, name)), '--dcx', dcx);
    // The same file with the second page's offset beyond the end of the file.
    const damaged = Buffer.from(readFileSync(dcx));
    damaged.writeUInt32LE(damaged.length + 1000, 8);
    const damagedPath = join(scratch, 'damaged.dcx');
    writeFileSync(damagedPath, damaged);

    const page = await openPage();
    assert.equal(await openFiles(page, [dcx, damagedPath]), 6);
    for (const [i, name] of pages.entries()) {
      const image = await showImage(page, i);
      assert.equal(image.title, `three.dcx, page ${i + 1} of 3`);
      assertSamePixels(image, toolPixels(join(samples, name)), `page ${i + 1}`);
      assertSamePixels(image, toolPixels(dcx, i + 1), `page ${i + 1} as the tool reads the DCX`);
    }
    const bad = await showImage(page, 4);
    assert.match(bad.error, /beyond the end of the file/);
    for (const i of [3, 5]) {
      const image = await showImage(page, i);
      assert.equal(image.error, '');
      assertSamePixels(image, toolPixels(join(samples, pages[i - 3])), `damaged file, page ${i - 2}`);
    }
  });
});

describe('saving', () => {
  // Each source saved as a type: the file the page writes is the tool's, byte for byte,
  // and reads back through the tool as the pixels it came from.
  const cases = [
    ['netpbm-rgb-24bit.pcx', 'truecolor24'],
    ['netpbm-rgb-24bit.pcx', 'hicolor16'],
    ['netpbm-200colors-8bit.pcx', 'indexed256'],
    ['netpbm-200colors-8bit.pcx', 'truecolor24'],
    ['netpbm-16colors-4planes.pcx', 'indexed16'],
    ['netpbm-4colors-2bit.pcx', 'indexed16'],
    ['pillow-gray-8bit.pcx', 'gray256'],
    ['pillow-gray-8bit.pcx', 'indexed256'],
    ['netpbm-bw-1bit.pcx', 'blackwhite'],
    ['netpbm-bw-1bit.pcx', 'indexed16'],
    ['imagemagick-gray-24bit.pcx', 'gray256'],
  ];
  // The module reads a 16-bit colour file back as 24-bit colour (a PCX file has no 16-bit form).
  const readsBackAs = { truecolor24: 2, hicolor16: 2, indexed256: 4, indexed16: 8, gray256: 32, blackwhite: 64 };
  test('a PCX of each type is the tool\'s file and reads back with the same pixels', async () => {
    const page = await openPage();
    const names = [...new Set(cases.map(([name]) => name))];
    await openFiles(page, names.map((name) => join(samples, name)));
    for (const [name, type] of cases) {
      await showImage(page, names.indexOf(name));
      const saved = await savePcx(page, type);
      const expected = join(scratch, `tool-${type}-${name}`);
      q32pcx('convert', '-f', join(samples, name), expected, '--type', type);
      assert.ok(readFileSync(saved).equals(readFileSync(expected)), `${name} as ${type}: the tool's bytes`);
      const info = JSON.parse(q32pcx('info', '--json', saved))[0];
      assert.equal(info.dataType, readsBackAs[type], `${name} as ${type}: the data type read back`);
      const reference = type === 'hicolor16' ? toolPixels(expected) : toolPixels(join(samples, name));
      const back = toolPixels(saved);
      assert.ok(back.rgb.equals(reference.rgb), `${name} as ${type}: pixels read back`);
    }
  });

  test('a PNG saves as PCX with its pixels; a type that loses colours is refused', async () => {
    const png = join(scratch, 'sixteen.png');
    // 16 colours, given to the page as RGB by the browser: counted, then indexed.
    q32pcx('convert', '-f', join(samples, 'netpbm-16colors-4planes.pcx'), png);
    const page = await openPage();
    await openFiles(page, [png, join(samples, 'netpbm-rgb-24bit.pcx')]);
    await showImage(page, 0);
    for (const type of ['truecolor24', 'indexed16', 'indexed256']) {
      const saved = await savePcx(page, type);
      assert.ok(toolPixels(saved).rgb.equals(toolPixels(join(samples, 'netpbm-16colors-4planes.pcx')).rgb),
        `PNG as ${type}`);
    }
    await showImage(page, 1);
    await page.selectOption('#pcx-type', 'blackwhite');
    await page.click('#save-pcx');
    await page.waitForFunction(() => document.body.dataset.busy === 'false' &&
      !document.getElementById('error').hidden);
    assert.match((await shown(page)).error, /refused: .*blackwhite holds black and white only/);
  });

  test('a set of images converts to a .zip in one go', async () => {
    const names = ['netpbm-200colors-8bit.pcx', 'pillow-rgb-24bit.pcx', 'netpbm-bw-1bit.pcx'];
    const page = await openPage();
    await openFiles(page, names.map((name) => join(samples, name)));
    for (const [target, extension] of [['same', 'pcx'], ['png', 'png']]) {
      await page.selectOption('#zip-type', target);
      const download = page.waitForEvent('download');
      await page.click('#zip');
      const zip = join(scratch, `all-${target}.zip`);
      await (await download).saveAs(zip);
      const entries = unzipSync(readFileSync(zip));
      assert.deepEqual(Object.keys(entries).sort(), names.map((name) => name.replace(/pcx$/, extension)).sort());
      for (const name of names) {
        const file = join(scratch, `unzipped-${target}-${name}.${extension}`);
        writeFileSync(file, entries[name.replace(/pcx$/, extension)]);
        assert.ok(toolPixels(file).rgb.equals(toolPixels(join(samples, name)).rgb), `${name} in the ${target} zip`);
      }
    }
  });
});

describe('hostile files', () => {
  const good = join(samples, 'netpbm-rgb-24bit.pcx');
  const rgb = readFileSync(good);
  const patched = (name, change) => {
    const bytes = Buffer.from(rgb);
    change(bytes);
    const path = join(scratch, name);
    writeFileSync(path, bytes);
    return path;
  };
  // What the page says for each, and then the page still opens a good file.
  const cases = [
    ['not-a-pcx.pcx', (b) => b.fill(0x41), /Format de fichier inconnu\.[^]*Unknown file format\./],
    ['cut-short.pcx', null, /Erreur de lecture de fichier\. \(822\/6\/2\)\nFile read error\./],
    // 65534 x 65534 pixels: more than the page holds, refused before anything is allocated.
    ['huge.pcx', (b) => { b.writeUInt16LE(0, 4); b.writeUInt16LE(0, 6); b.writeUInt16LE(65533, 8);
      b.writeUInt16LE(65533, 10); b.writeUInt16LE(65534, 66); },
    /Mémoire globale insuffisante\.[^]*Not enough global memory\.[^]*at most 67108864/],
    ['broken.png', null, /the browser cannot read this PNG file/],
  ];
  test('each shows an error and the page goes on', async () => {
    const page = await openPage();
    writeFileSync(join(scratch, 'cut-short.pcx'), rgb.subarray(0, 200));
    writeFileSync(join(scratch, 'broken.png'), Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), rgb]));
    for (const [name, change, message] of cases) {
      const path = change ? patched(name, change) : join(scratch, name);
      const count = await openFiles(page, [path]);
      const image = await showImage(page, count - 1);
      assert.match(image.error, message, name);
      const after = await openFiles(page, [good]);
      const again = await showImage(page, after - 1);
      assert.equal(again.error, '');
      assertSamePixels(again, toolPixels(good), `after ${name}`);
    }
    assert.deepEqual(page.problems, []);
  });

  test('a decoding past its time is ended and the page goes on with a new worker', async () => {
    // 4096 x 4096 in 24 bits: a few tenths of a second to decode, against 1/100 s.
    const side = 4096;
    const ppm = Buffer.alloc(side * side * 3 + 20);
    const header = Buffer.from(`P6\n${side} ${side}\n255\n`);
    header.copy(ppm);
    for (let i = header.length; i < ppm.length; i++) ppm[i] = (i * 7) >> 9;
    const large = join(scratch, 'large.pcx');
    writeFileSync(join(scratch, 'large.ppm'), ppm.subarray(0, header.length + side * side * 3));
    q32pcx('convert', '-f', join(scratch, 'large.ppm'), large);
    const page = await openPage();
    await page.fill('#job-seconds', '0.01');
    await openFiles(page, [large]);
    assert.match((await shown(page)).error, /took more than 0\.01 s and was ended/);
    await page.fill('#job-seconds', '30');
    const count = await openFiles(page, [good]);
    const image = await showImage(page, count - 1);
    assertSamePixels(image, toolPixels(good), 'after the timeout');
  });
});

describe('the page itself', () => {
  test('keys: the file chooser, 1:1 and fit, the next image', async () => {
    const page = await openPage();
    // Listening first turns on the browser's interception of file choosers; the round
    // trip after it makes sure that has reached the browser before the key does.
    const chooser = page.waitForEvent('filechooser');
    await page.evaluate(() => document.activeElement);
    await page.focus('#drop');
    await page.keyboard.press('Enter');
    await (await chooser).setFiles([join(samples, 'netpbm-bw-1bit.pcx'), join(samples, 'pillow-bw-1bit.pcx')]);
    await page.waitForFunction(() => document.body.dataset.busy === 'false' &&
      document.querySelectorAll('#list li').length === 2);
    await page.locator('body').press('1');
    assert.equal(await page.getAttribute('#actual', 'aria-pressed'), 'true');
    const actual = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().width);
    assert.equal(actual, 45 / await page.evaluate(() => devicePixelRatio));
    await page.locator('body').press('f');
    assert.equal(await page.getAttribute('#fit', 'aria-pressed'), 'true');
    const fit = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().width);
    assert.ok(fit > actual * 4, `fit scales the small image up (${fit} px)`);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).imageRendering),
      'pixelated');
    await page.locator('body').press('ArrowRight');
    assert.equal((await shown(page)).title, 'pillow-bw-1bit.pcx');
  });

  test('offline once loaded, and no request ever leaves the page\'s own server', async () => {
    const page = await openPage();
    await context.setOffline(true);
    try {
      await openFiles(page, [join(samples, 'pillow-rgb-24bit.pcx')]);
      assertSamePixels(await shown(page), toolPixels(join(samples, 'pillow-rgb-24bit.pcx')), 'offline');
    } finally {
      await context.setOffline(false);
    }
    assert.ok(requests.length > 0);
    assert.deepEqual(requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:') &&
      !url.startsWith('data:')), []);
  });
});
