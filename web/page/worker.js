// The page's decoder: runs q32pcx.wasm (the module and its host) off the main thread,
// one job at a time. The page ends this worker and starts another when a job runs past
// its time, so nothing here needs to guard against a file that takes too long.
/* global Q32Wasm */
'use strict';
importScripts('q32pcx.js');

let wasm = null;
const ready = Q32Wasm().then((instance) => { wasm = instance; });
let currentJob = 0;

function progress(done, total) {
  postMessage({ job: currentJob, progress: total > 0 ? done / total : 0 });
}

// Bytes into the module's memory for the length of one call.
function withBytes(bytes, call) {
  const address = wasm._malloc(Math.max(bytes.length, 1));
  if (!address) throw new Error('the page has no memory left for the file');
  wasm.HEAPU8.set(bytes, address);
  try {
    return call(address, bytes.length);
  } finally {
    wasm._free(address);
  }
}

function withString(text, call) {
  const size = wasm.lengthBytesUTF8(text) + 1;
  const address = wasm._malloc(size);
  wasm.stringToUTF8(text, address, size);
  try {
    return call(address);
  } finally {
    wasm._free(address);
  }
}

const answer = (address) => JSON.parse(wasm.UTF8ToString(address));

// The formats the browser decodes, known by their first bytes (null: none of them).
const browserFormats = [
  ['PNG', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
  ['GIF', [0x47, 0x49, 0x46, 0x38]],
  ['BMP', [0x42, 0x4d]],
  ['JPEG', [0xff, 0xd8, 0xff]],
];
function browserFormat(bytes) {
  for (const [name, magic] of browserFormats)
    if (magic.every((byte, i) => bytes[i] === byte)) return name;
  const riff = String.fromCharCode(...bytes.subarray(0, 12));
  return riff.startsWith('RIFF') && riff.endsWith('WEBP') ? 'WebP' : null;
}

// One PCX image (a file, or a page's bytes): its properties and its pixels.
function decodePcx(bytes, name) {
  const identified = withBytes(bytes, (at, size) =>
    withString(name, (nameAt) => answer(wasm._q32_identify(at, size, nameAt))));
  if (!identified.ok) return { ok: false, error: identified.error, reports: identified.reports };
  const { width, height } = identified.block;
  const read = answer(wasm._q32_read());
  let pixels = null;
  const address = wasm._q32_pixels();
  if (address) pixels = new Uint8ClampedArray(wasm.HEAPU8.slice(address, address + width * height * 4).buffer);
  wasm._q32_close();
  return {
    ok: read.ok, error: read.error, lines: read.lines, reports: identified.reports.concat(read.reports || []),
    properties: identified, width, height, pixels, pcx: bytes,
  };
}

// A DCX file gives one image per page of its table; a page the table does not describe
// soundly is an image with its reason.
function decodeDcx(bytes, name, table) {
  const pages = table.pages.map((page) => {
    const label = `${name}, page ${page.number} of ${table.pages.length}`;
    if (page.error) return { ok: false, label, page: page.number, error: { why: page.error } };
    const image = decodePcx(bytes.slice(page.offset, page.end), `${name} (${page.number})`);
    return Object.assign(image, { label, page: page.number });
  });
  return { dcx: true, tableError: table.error, images: pages };
}

async function decodeByBrowser(bytes, name, format) {
  const bitmap = await createImageBitmap(new Blob([bytes]),
    { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { colorSpace: 'srgb' });
  context.drawImage(bitmap, 0, 0);
  const data = context.getImageData(0, 0, bitmap.width, bitmap.height);
  bitmap.close();
  return {
    ok: true, label: name, browser: format, width: data.width, height: data.height,
    pixels: data.data, properties: null,
  };
}

async function open(bytes, name) {
  const table = withBytes(bytes.subarray(0, 4100), (at, size) =>
    answer(wasm._q32_dcx_table(at, size, bytes.length)));
  if (table.dcx) return decodeDcx(bytes, name, table);
  const format = browserFormat(bytes);
  if (format) {
    try {
      return { images: [await decodeByBrowser(bytes, name, format)] };
    } catch (e) {
      return { images: [{ ok: false, label: name, error: { why: `the browser cannot read this ${format} file (${e.message})` } }] };
    }
  }
  const image = decodePcx(bytes, name);
  image.label = name;
  return { images: [image] };
}

function writePcx(job) {
  const result = withString(job.type, (typeAt) => {
    if (job.pcx) return withBytes(job.pcx, (at, size) => answer(wasm._q32_write_pcx(at, size, typeAt)));
    return withBytes(job.rgba, (at) => answer(wasm._q32_write_rgba(at, job.width, job.height, typeAt)));
  });
  if (result.ok) {
    const at = wasm._q32_output();
    result.bytes = wasm.HEAPU8.slice(at, at + wasm._q32_output_size());
  }
  return result;
}

function transfers(result) {
  const list = [];
  for (const image of result.images || []) if (image.pixels) list.push(image.pixels.buffer);
  if (result.bytes) list.push(result.bytes.buffer);
  return list;
}

onmessage = async (event) => {
  const job = event.data;
  await ready;
  currentJob = job.job;
  postMessage({ job: job.job, started: true });
  const start = performance.now();
  wasm.onProgress = progress;
  let result;
  try {
    if (job.kind === 'start') {
      result = { strings: answer(wasm._q32_strings()), limits: answer(wasm._q32_limits()) };
    } else if (job.kind === 'open') {
      result = await open(new Uint8Array(job.bytes), job.name);
    } else if (job.kind === 'pcx') {
      result = writePcx(job);
    }
  } catch (e) {
    result = { failed: String(e && e.message ? e.message : e) };
  }
  postMessage({ job: job.job, result, seconds: (performance.now() - start) / 1000 }, transfers(result));
};
