// A static file server for the built page on the loopback address, on a port
// the system picks: what `python3 -m http.server -d out/web` serves a user.
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.png': 'image/png',
  '.mid': 'audio/midi',
};

// Serves `root` (and, under /fixtures/, `fixtures` when given). Answers
// {url, close, requests} once listening; requests lists every path asked for.
export function serve(root, fixtures = null) {
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const url = new URL(request.url, 'http://localhost');
    requests.push(url.pathname);
    let base = root;
    let relative = decodeURIComponent(url.pathname);
    if (fixtures && relative.startsWith('/fixtures/')) {
      base = fixtures;
      relative = relative.slice('/fixtures'.length);
    }
    if (relative.endsWith('/')) relative += 'index.html';
    const file = path.join(base, path.normalize(relative));
    if (!file.startsWith(path.resolve(base))) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        requests,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}
