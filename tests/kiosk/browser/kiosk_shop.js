// A shop on corvalind-server with corvalind-web in front, both started as programs in a temporary data folder,
// and the shop owner's calls to the server's REST interface.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startProgram, SERVER, WEB, ids } = require('../../web/browser/programs');
const { PROJECT, MAIN_DB, STORES } = ids;

class KioskShop {
  constructor(prefix) {
    this.folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    this.logs = { server: path.join(this.folder, 'server.log'), web: path.join(this.folder, 'web.log') };
    this.programs = [];
    this.owner = { cookie: '' };
    this.keyFile = path.join(this.folder, 'web.key');
  }

  // Starts a program and answers the port it listens on.
  async launch(program, args, logFile) {
    const [, port] = await startProgram(program, args, logFile, /listening on http:\/\/127\.0\.0\.1:(\d+)/,
      this.programs);
    return port;
  }

  serverCommand(args, input = '') {
    const run = spawnSync(SERVER, [...args, '--data', path.join(this.folder, 'data')], { input, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    return run.stdout;
  }

  // Makes the shop "Handy Ecke", starts both programs (the web program with `webArgs` besides its own) and signs
  // the owner in.
  async start(webArgs = []) {
    assert.ok(SERVER && WEB, 'CORVALIND_SERVER_EXE and CORVALIND_WEB_EXE name the programs');
    const created = this.serverCommand(['create-shop', '--name', 'Handy Ecke', '--email', 'inhaber@example.com'],
      'geheim-123\n');
    this.shop = {
      database: created.match(/database id:\s+(\S+)/)[1],
      storeId: created.match(/store id:\s+(\S+)/)[1],
    };
    fs.writeFileSync(this.keyFile, this.serverCommand(['create-api-key', '--name', 'web']), { mode: 0o600 });
    const data = path.join(this.folder, 'data');
    this.api = `http://127.0.0.1:${await this.launch(SERVER, ['--data', data, '--port', '0'], this.logs.server)}/v1`;
    const web = await this.launch(WEB, ['--port', '0', '--endpoint', this.api, '--key-file', this.keyFile, ...webArgs],
      this.logs.web);
    this.webBase = `http://127.0.0.1:${web}`;
    await this.asOwner('POST', '/account/sessions/email', { email: 'inhaber@example.com', password: 'geheim-123' });
  }

  async asOwner(method, route, body) {
    const response = await fetch(`${this.api}${route}`, {
      method,
      headers: { 'Content-Type': 'application/json', 'X-Appwrite-Project': PROJECT, Cookie: this.owner.cookie },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${text}`);
    if (route === '/account/sessions/email') this.owner.cookie = response.headers.get('set-cookie').split(';')[0];
    return text ? JSON.parse(text) : null;
  }

  create(collection, data) {
    return this.asOwner('POST', `/databases/${this.shop.database}/collections/${collection}/documents`,
      { documentId: 'unique()', data });
  }

  document(collection, id) {
    return this.asOwner('GET', `/databases/${this.shop.database}/collections/${collection}/documents/${id}`);
  }

  setStore(data) {
    return this.asOwner('PATCH', `/databases/${MAIN_DB}/collections/${STORES}/documents/${this.shop.storeId}`,
      { data });
  }

  kioskUrl() {
    return `${this.webBase}/frontend/kiosk/store/${this.shop.storeId}`;
  }

  end() {
    for (const child of this.programs) child.kill();
    fs.rmSync(this.folder, { recursive: true, force: true });
  }
}

// Draws a line through the points (relative to the element) with the mouse, as a finger would.
async function drawOn(page, selector, points) {
  // The mouse reaches only what is on the screen.
  await page.locator(selector).scrollIntoViewIfNeeded();
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + points[0][0], box.y + points[0][1]);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) await page.mouse.move(box.x + x, box.y + y, { steps: 6 });
  await page.mouse.up();
}

module.exports = { KioskShop, drawOn };
