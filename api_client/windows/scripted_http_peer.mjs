// Test peer of the Windows request core: HTTP and HTTPS servers on 127.0.0.1 that answer
// what each request's address asks for, so a test program under Wine can script them
// without a channel of its own. Prints one JSON line with the addresses and certificate
// files, then serves until its standard input closes (or 20 minutes pass).
//
//   /echo...                       200 with what arrived: method, target, headers, body
//   /reply?status=&type=&body=     that status, content type and body
//   /redirect?status=&to=          that status with Location: to
//   /loop                          307 back to itself
//   /break-off                     announces 100 bytes, sends 10, hangs up
//   /large?bytes=N                 a JSON text of N bytes
//   /chunked?bytes=N               the same, sent in chunks without a length
//   /count?path=P                  how many requests P received so far
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const folder = mkdtempSync(join(tmpdir(), 'tarnvelle-peer-'));
const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });

// A CA the tests add to the Windows store, its certificate for the name localhost only
// (the servers listen on 127.0.0.1, which the certificate does not name), and a self-signed
// certificate for localhost that nobody trusts.
function makeCertificates() {
  const file = (name) => join(folder, name);
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=Tarnvelle test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign', '-keyout', file('ca.key'), '-out', file('ca.pem'));
  openssl('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-subj', '/CN=localhost',
    '-keyout', file('leaf.key'), '-out', file('leaf.csr'));
  writeFileSync(file('leaf.ext'),
    'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', file('leaf.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('leaf.ext'), '-out', file('leaf.pem'));
  openssl('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes', '-days', '2',
    '-subj', '/CN=localhost', '-addext', 'subjectAltName=DNS:localhost',
    '-keyout', file('stranger.key'), '-out', file('stranger.pem'));
  return file;
}

const counts = new Map();

function handle(request, response) {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const url = new URL(request.url, 'http://peer');
    counts.set(url.pathname, (counts.get(url.pathname) ?? 0) + 1);
    const query = (name, fallback) => url.searchParams.get(name) ?? fallback;
    const json = (status, value) => {
      response.writeHead(status, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(value));
    };
    if (url.pathname.startsWith('/echo')) {
      const headers = {};
      for (let i = 0; i < request.rawHeaders.length; i += 2) {
        headers[request.rawHeaders[i].toLowerCase()] = request.rawHeaders[i + 1];
      }
      json(200, { method: request.method, target: request.url, headers,
        body: Buffer.concat(chunks).toString('latin1') });
    } else if (url.pathname === '/reply') {
      const body = query('body', '');
      response.writeHead(Number(query('status', '200')),
        { 'Content-Type': query('type', 'application/json'), 'Content-Length': Buffer.byteLength(body) });
      response.end(body);
    } else if (url.pathname === '/redirect') {
      response.writeHead(Number(query('status', '302')), { Location: query('to', '/echo') });
      response.end();
    } else if (url.pathname === '/loop') {
      response.writeHead(307, { Location: '/loop' });
      response.end();
    } else if (url.pathname === '/break-off') {
      response.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': 100 });
      response.write('{"holdings"');
      setTimeout(() => response.socket.destroy(), 50);
    } else if (url.pathname === '/large') {
      json(200, 'x'.repeat(Math.max(0, Number(query('bytes', '0')) - 2)));
    } else if (url.pathname === '/chunked') {
      // The same text in pieces, its length unannounced.
      const text = JSON.stringify('x'.repeat(Math.max(0, Number(query('bytes', '0')) - 2)));
      response.writeHead(200, { 'Content-Type': 'application/json' });
      for (let at = 0; at < text.length; at += 4096) response.write(text.slice(at, at + 4096));
      response.end();
    } else if (url.pathname === '/count') {
      json(200, counts.get(query('path', '')) ?? 0);
    } else {
      json(404, { error: 'No such route' });
    }
  });
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const file = makeCertificates();
const servers = [
  http.createServer(handle),
  https.createServer({ cert: readFileSync(file('leaf.pem')), key: readFileSync(file('leaf.key')) }, handle),
  https.createServer({ cert: readFileSync(file('stranger.pem')), key: readFileSync(file('stranger.key')) }, handle),
];
const [httpPort, httpsPort, strangerPort] = await Promise.all(servers.map(listen));
process.stdout.write(JSON.stringify({
  http: `http://127.0.0.1:${httpPort}`,
  https: `https://localhost:${httpsPort}`,
  stranger: `https://localhost:${strangerPort}`,
  ca: file('ca.pem'),
}) + '\n');

function stop() {
  for (const server of servers) server.close();
  rmSync(folder, { recursive: true, force: true });
  process.exit(0);
}
process.stdin.on('end', stop);
process.stdin.on('close', stop);
process.stdin.resume();
setTimeout(stop, 20 * 60 * 1000).unref();
