// Serves the page's folder on localhost only: make web-serve, and the browser tests.
// Files whose name starts with a dot (the build's .work/) are not served.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

export function servePage(folder, port = 0) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const relative = normalize(path === '/' ? '/index.html' : path).replace(/^[/\\]+/, '');
    if (relative.split(sep).some((part) => part.startsWith('.') || part === '')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(folder, relative));
      response.writeHead(200, {
        'Content-Type': types[extname(relative)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const folder = process.argv[2] || 'build-web';
  const server = await servePage(folder, Number(process.argv[3] || 8028));
  console.log(`Serving ${folder} on http://127.0.0.1:${server.address().port}/ (Ctrl-C ends it)`);
}
