// The screenshot in docs/web-page.png: the page with a sample open, in the same headless
// Chromium as the tests. Run from the top of the tree after make web:
//   node web/screenshot.mjs [SITE] [OUT.png]
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { servePage } from './serve.mjs';

const site = process.argv[2] || 'build-web';
const out = process.argv[3] || 'docs/web-page.png';
const { chromium } = createRequire(join(process.cwd(), site, '.work/npm/'))('playwright-core');
const server = await servePage(site);
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium']).toString().trim(),
  args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 1000 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.busy === 'false');
  await page.setInputFiles('#files', ['samples/netpbm-16colors-4planes.pcx', 'samples/netpbm-rgb-24bit.pcx',
    'samples/pillow-bw-1bit.pcx']);
  await page.waitForFunction(() => document.body.dataset.busy === 'false' &&
    document.querySelectorAll('#list li').length === 3);
  await page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  server.close();
}
