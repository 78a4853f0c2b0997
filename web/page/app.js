// The page: files in, images and their properties out, conversions to PNG, PCX and
// .zip. Every decoding and every PCX written happens in the worker (worker.js), which
// is ended and started afresh when a job runs past its time.
/* global fflate, englishTexts, englishFields */
'use strict';

// A job's time, in seconds, from the moment the worker takes it up (its own start-up,
// the same for every file, is not counted); the page's setting changes it.
const defaultJobSeconds = 30;
const jobSeconds = () => Number($('job-seconds').value) || defaultJobSeconds;
const pcxTypes = [
  ['truecolor24', 'true colour (24 bits)'], ['hicolor16', 'HiColor (16 bits)'],
  ['indexed256', 'indexed 256 colours'], ['indexed16', 'indexed 16 colours'],
  ['gray256', 'greyscale (8 bits)'], ['blackwhite', 'black and white (1 bit)'],
];
// The type that keeps an image as it is: the module's data type codes.
const sameType = { 2: 'truecolor24', 4: 'indexed256', 8: 'indexed16', 32: 'gray256', 64: 'blackwhite' };

const $ = (id) => document.getElementById(id);
const images = [];
let current = -1;
let moduleStrings = {};
let zoom = 'fit';

// ---- the worker, one job at a time ------------------------------------------------------
let worker = null;
let jobCount = 0;
let queue = Promise.resolve();
const waiting = new Map();

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (event) => {
    const { job, started, progress, result, seconds } = event.data;
    const entry = waiting.get(job);
    if (!entry) return;
    if (started) {
      entry.seconds = jobSeconds();
      entry.timer = setTimeout(() => failEvery(tooLong(entry.seconds)), entry.seconds * 1000);
      return;
    }
    if (progress !== undefined) {
      entry.onProgress(progress);
      return;
    }
    clearTimeout(entry.timer);
    waiting.delete(job);
    if (seconds > entry.seconds) {
      // Done, but later than allowed (the page's own timer was held up): the same answer
      // as when the timer ends the job, whatever the load of the machine.
      restartWorker();
      entry.reject(tooLong(entry.seconds));
    } else if (result && result.failed) {
      restartWorker();  // the module's memory may be in any state after an abort
      entry.reject(new Error(result.failed));
    } else {
      entry.resolve(result);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failEvery(new Error(`the decoder stopped: ${event.message || 'unknown error'}`));
  };
}

const tooLong = (seconds) =>
  new Error(`the decoder took more than ${seconds} s and was ended; the page goes on with a new one`);

function restartWorker() {
  worker.terminate();
  startWorker();
}

function failEvery(error) {
  for (const entry of waiting.values()) {
    clearTimeout(entry.timer);
    entry.reject(error);
  }
  waiting.clear();
  restartWorker();
}

function runJob(message, transfer = [], onProgress = () => {}) {
  const run = () => new Promise((resolve, reject) => {
    const job = ++jobCount;
    waiting.set(job, { resolve, reject, timer: 0, onProgress });
    worker.postMessage(Object.assign({ job }, message), transfer);
  });
  const done = queue.then(run, run);
  queue = done.catch(() => {});
  return done;
}

// ---- busy, status -------------------------------------------------------------------------
function busy(text) {
  document.body.dataset.busy = text ? 'true' : 'false';
  $('busy').hidden = !text;
  $('busy-text').textContent = text || '';
  $('progress').value = 0;
}

const status = (text) => { $('status').textContent = text; };

// ---- texts ---------------------------------------------------------------------------------
const withoutMnemonic = (text) => text.replace(/&(.)/g, '$1');

// The English of one of the module's texts: the string of its table that it was made
// from (a %d or %s standing for what varies), in English with the same values.
function english(text) {
  for (const [id, french] of Object.entries(moduleStrings)) {
    if (!englishTexts[id]) continue;
    const pattern = french.replace(/[.*+?^${}()|[\]\\]/g, '\\$&').replace(/%d/g, '(-?\\d+)').replace(/%s/g, '(.+?)');
    const match = new RegExp(`^${pattern}$`).exec(text);
    if (!match) continue;
    let i = 1;
    return englishTexts[id].replace(/%[ds]/g, () => match[i++]);
  }
  return text;
}

// The fields of the properties dialog in template order: group boxes, labels and values.
function dialogFields(dialog) {
  const fields = [];
  let group = '', label = '';
  for (const control of dialog.controls) {
    if (control.class === 'BUTTON' && control.id === -1) group = withoutMnemonic(control.text);
    else if (control.class === 'STATIC' && control.id === -1) label = withoutMnemonic(control.text);
    else if (control.class === 'STATIC' || control.class === 'EDIT') {
      if (control.visible) fields.push({ group, label, id: control.id, text: control.text });
      label = '';
    }
  }
  return fields;
}

function errorText(error, reports) {
  if (!error) return 'the image could not be read';
  const lines = [];
  if (error.text) lines.push(`${error.text}${error.context ? ` (${error.context})` : ''}`);
  if (error.message && englishTexts[error.message]) lines.push(englishTexts[error.message]);
  if (error.why) lines.push(error.why);
  for (const report of reports || [])
    if (report.context !== error.context) lines.push(`also: ${report.text} (${report.context})`);
  return lines.join('\n');
}

// ---- files in ------------------------------------------------------------------------------
async function openFiles(files) {
  const list = [...files];
  let opened = 0;
  for (const [n, file] of list.entries()) {
    busy(`Decoding ${file.name} (${n + 1} of ${list.length})…`);
    try {
      const bytes = await file.arrayBuffer();
      const result = await runJob({ kind: 'open', name: file.name, bytes }, [bytes],
        (fraction) => { $('progress').value = fraction; });
      if (result.tableError) status(`${file.name}: ${result.tableError}`);
      for (const image of result.images) {
        images.push(Object.assign(image, { file: file.name }));
        opened++;
      }
    } catch (e) {
      images.push({ ok: false, label: file.name, file: file.name, error: { why: e.message } });
      opened++;
    }
  }
  busy(null);
  if (opened) {
    showList();
    select(images.length - opened);
  }
}

// ---- the list and one image -----------------------------------------------------------------
function showList() {
  $('list-section').hidden = false;
  const list = $('list');
  list.replaceChildren(...images.map((image, i) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = image.label;
    button.className = (i === current ? 'current ' : '') + (image.ok ? '' : 'failed');
    button.setAttribute('aria-current', i === current ? 'true' : 'false');
    button.addEventListener('click', () => select(i));
    item.append(button);
    return item;
  }));
}

function select(i) {
  if (i < 0 || i >= images.length) return;
  current = i;
  showList();
  const image = images[i];
  $('view').hidden = false;
  $('title').textContent = image.label;
  const failed = !image.ok;
  $('error').hidden = !failed;
  $('error').textContent = failed ? errorText(image.error, image.reports) : '';
  const canvas = $('canvas');
  if (image.pixels) {
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext('2d').putImageData(new ImageData(image.pixels, image.width, image.height), 0, 0);
    canvas.hidden = false;
  } else {
    canvas.hidden = true;
  }
  canvas.setAttribute('aria-label', `${image.label}, ${image.width || 0} × ${image.height || 0} pixels`);
  showProperties(image);
  const usable = image.ok && !!image.pixels;
  $('save-png').disabled = !usable;
  $('save-pcx').disabled = !usable;
  $('pcx-type').disabled = !usable;
  if (usable) $('pcx-type').value = defaultType(image);
  layout();
}

function defaultType(image) {
  return (image.properties && sameType[image.properties.block.dataType]) || 'truecolor24';
}

function showProperties(image) {
  const box = $('properties');
  box.replaceChildren();
  $('english').textContent = '';
  const palette = $('palette');
  palette.replaceChildren();
  $('palette-box').hidden = true;
  if (image.browser) {
    $('english').textContent = `${image.browser} read by the browser: ${image.width} × ${image.height} pixels`;
    return;
  }
  const properties = image.properties;
  if (!properties || !properties.dialog) return;
  const heading = document.createElement('h3');
  heading.textContent = properties.dialog.caption;
  heading.lang = 'fr';
  box.append(heading);
  let fieldset = null, list = null;
  const englishParts = [];
  for (const field of dialogFields(properties.dialog)) {
    if (!fieldset || fieldset.dataset.group !== field.group) {
      fieldset = document.createElement('fieldset');
      fieldset.dataset.group = field.group;
      fieldset.lang = 'fr';
      const legend = document.createElement('legend');
      legend.textContent = field.group;
      list = document.createElement('dl');
      fieldset.append(legend, list);
      box.append(fieldset);
    }
    const term = document.createElement('dt');
    term.textContent = field.label;
    const value = document.createElement('dd');
    value.textContent = field.text;
    value.dataset.id = field.id;
    list.append(term, value);
    if (englishFields[field.id]) englishParts.push(`${englishFields[field.id]}: ${english(field.text)}`);
  }
  $('english').textContent = `In English: ${englishParts.join('; ')}.`;
  if (properties.palette.length) {
    $('palette-box').hidden = false;
    palette.append(...properties.palette.map(([r, g, b], index) => {
      const swatch = document.createElement('span');
      swatch.style.background = `rgb(${r}, ${g}, ${b})`;
      swatch.title = `${index}: ${r}, ${g}, ${b}`;
      return swatch;
    }));
  }
}

// Fit: the canvas keeps the image's own size and CSS scales it to the frame, up or
// down; 1:1 shows each pixel once. Pixels stay square and sharp either way.
function layout() {
  const frame = $('frame'), canvas = $('canvas');
  frame.className = zoom;
  $('fit').setAttribute('aria-pressed', String(zoom === 'fit'));
  $('actual').setAttribute('aria-pressed', String(zoom === 'actual'));
  if (zoom === 'actual' || !canvas.width) {
    canvas.style.width = `${canvas.width / devicePixelRatio}px`;
    canvas.style.height = `${canvas.height / devicePixelRatio}px`;
    return;
  }
  const scale = Math.min(frame.clientWidth / canvas.width, frame.clientHeight / canvas.height);
  canvas.style.width = `${Math.max(1, Math.floor(canvas.width * scale))}px`;
  canvas.style.height = `${Math.max(1, Math.floor(canvas.height * scale))}px`;
}

// ---- files out -------------------------------------------------------------------------------
function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function baseName(image) {
  const stem = image.file.replace(/\.[^.]*$/, '') || 'image';
  return image.page ? `${stem}-${image.page}` : stem;
}

function pngOf(image) {
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.getContext('2d').putImageData(new ImageData(image.pixels, image.width, image.height), 0, 0);
  return new Promise((resolve, reject) => canvas.toBlob((blob) => {
    if (!blob) reject(new Error('the browser could not encode the PNG file'));
    else blob.arrayBuffer().then((buffer) => resolve(new Uint8Array(buffer)), reject);
  }, 'image/png'));
}

async function pcxOf(image, type) {
  const job = image.pcx
    ? { kind: 'pcx', type, pcx: image.pcx }
    : { kind: 'pcx', type, rgba: image.pixels, width: image.width, height: image.height };
  const result = await runJob(job);
  if (!result.ok) throw new Error(errorText(result.error, result.reports));
  return result.bytes;
}

async function saveOne(kind) {
  const image = images[current];
  if (!image || !image.ok) return;
  busy(`Writing ${baseName(image)}…`);
  try {
    if (kind === 'png') {
      download(await pngOf(image), `${baseName(image)}.png`, 'image/png');
    } else {
      const type = $('pcx-type').value;
      download(await pcxOf(image, type), `${baseName(image)}.pcx`, 'image/x-pcx');
    }
    status(`Saved ${baseName(image)}.${kind}`);
    $('error').hidden = true;
  } catch (e) {
    $('error').hidden = false;
    $('error').textContent = e.message;
  }
  busy(null);
}

async function saveZip() {
  const target = $('zip-type').value;
  const files = {}, failures = [];
  const usable = images.filter((image) => image.ok && image.pixels);
  for (const [n, image] of usable.entries()) {
    busy(`Converting ${image.label} (${n + 1} of ${usable.length})…`);
    $('progress').value = n / usable.length;
    let name = baseName(image);
    for (let k = 2; files[`${name}.${target === 'png' ? 'png' : 'pcx'}`]; k++) name = `${baseName(image)}~${k}`;
    try {
      if (target === 'png') files[`${name}.png`] = await pngOf(image);
      else files[`${name}.pcx`] = await pcxOf(image, target === 'same' ? defaultType(image) : target);
    } catch (e) {
      failures.push(`${image.label}: ${e.message.split('\n').join(' ')}`);
    }
  }
  busy(null);
  const count = Object.keys(files).length;
  if (count) download(fflate.zipSync(files, { level: 6 }), 'converted.zip', 'application/zip');
  status(`${count} converted into converted.zip` +
    (failures.length ? `, ${failures.length} failed: ${failures.join('; ')}` : ''));
}

// ---- controls ----------------------------------------------------------------------------------
function fillTypes() {
  const option = (value, text) => Object.assign(document.createElement('option'), { value, textContent: text });
  $('pcx-type').append(...pcxTypes.map(([value, text]) => option(value, `${text} — ${value}`)));
  $('zip-type').append(option('png', 'PNG'), option('same', 'PCX of the same type'),
    ...pcxTypes.map(([value, text]) => option(value, `PCX ${text}`)));
}

function wire() {
  const drop = $('drop'), input = $('files');
  input.addEventListener('change', () => {
    openFiles(input.files);
    input.value = '';
  });
  drop.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      input.click();
    }
  });
  drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    openFiles(event.dataTransfer.files);
  });
  // Files dropped anywhere else open too, instead of the browser leaving the page.
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.dataTransfer.files.length) openFiles(event.dataTransfer.files);
  });
  $('fit').addEventListener('click', () => { zoom = 'fit'; layout(); });
  $('actual').addEventListener('click', () => { zoom = 'actual'; layout(); });
  $('save-png').addEventListener('click', () => saveOne('png'));
  $('save-pcx').addEventListener('click', () => saveOne('pcx'));
  $('zip').addEventListener('click', saveZip);
  window.addEventListener('resize', layout);
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('select, input') || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'f') { zoom = 'fit'; layout(); }
    else if (event.key === '1') { zoom = 'actual'; layout(); }
    else if (event.key === 'ArrowLeft') select(current - 1);
    else if (event.key === 'ArrowRight') select(current + 1);
  });
}

async function start() {
  fillTypes();
  $('job-seconds').value = defaultJobSeconds;
  wire();
  startWorker();
  busy('Loading the decoder…');
  try {
    const started = await runJob({ kind: 'start' });
    moduleStrings = started.strings;
    status(`Ready. Images of up to ${started.limits.maxPixels.toLocaleString('en')} pixels.`);
  } catch (e) {
    status(`The decoder did not start: ${e.message}`);
  }
  busy(null);
}

start();
