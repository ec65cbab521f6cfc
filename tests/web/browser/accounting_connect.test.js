// Connecting the accounting service in a real browser: Debian's chromium, driven by playwright-core, goes from the
// address the shop's partner page opens, over the service's sign-in (its local stand-in), to our return page of
// corvalind-web. corvalind-server and corvalind-web run as programs with temporary data; the partner page and the
// home screen's badge row run in accounting_partner_desk, which also hosts the stand-in and reports what the page
// shows, one line per change.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { startProgram, endAll, SERVER, WEB, CHROMIUM, ids } = require('./programs');
const { PROJECT, CONNECTIONS } = ids;

const DESK = process.env.CORVALIND_PARTNER_DESK_EXE;
const SHOTS = process.env.CORVALIND_ACCOUNTING_SHOTS; // screenshots only when asked for
const OWNER = { email: 'inhaber@example.com', password: 'geheim-123' };
const SUCCEEDED = 'Anmeldung erfolgreich.';
const FAILED = 'Anmeldung fehlgeschlagen.';
const BADGE = 'Mit Lexware Office verbunden';

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corvalind-accounting-connect-'));
const children = [];
let api;
let webBase;
let standIn;
let shop;
let otherShop;
let cookie = '';
let browser;
let desk;
let returned; // the address the service sent the browser back to, once used

function admin(args, input = '') {
  const run = spawnSync(SERVER, [...args, '--data', path.join(folder, 'data')], { input, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

function createShop(name, email) {
  const created = admin(['create-shop', '--name', name, '--email', email], `${OWNER.password}\n`);
  return { database: created.match(/database id:\s+(\S+)/)[1], storeId: created.match(/store id:\s+(\S+)/)[1] };
}

// A port nothing listens on now: the web program's, which the server must know as the sign-in's return address
// before the web program can be started against the server.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The desk's lines as they come, and waits for one that matches.
class Lines {
  constructor(stream) {
    this.lines = [];
    this.waiting = [];
    let partial = '';
    stream.on('data', (chunk) => {
      const parts = (partial + chunk.toString()).split('\n');
      partial = parts.pop();
      for (const line of parts) {
        this.lines.push(line);
        this.waiting = this.waiting.filter((w) => !w.check(line));
      }
    });
  }

  // The first line from `from` on that matches; fails after `ms` with the lines seen.
  next(pattern, from, ms = 20000) {
    const seen = this.lines.slice(from).find((line) => pattern.test(line));
    if (seen) return Promise.resolve(seen.match(pattern));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no line ${pattern}; seen:\n${this.lines.join('\n')}`)), ms);
      this.waiting.push({
        check: (line) => {
          if (!pattern.test(line)) return false;
          clearTimeout(timer);
          resolve(line.match(pattern));
          return true;
        },
      });
    });
  }
}

let lines;

// Sends a command to the desk and answers the first line after it that matches.
function ask(command, pattern) {
  const from = lines.lines.length;
  desk.stdin.write(`${command}\n`);
  return pattern ? lines.next(pattern, from) : null;
}

const state = (connections, pending, button, enabled, badges) => new RegExp(
  `^state connections=${connections} pending=${pending} button=${button} enabled=${enabled} badges=${badges}$`);

// The shop's documents of connections and started sign-ins, as its owner reads them.
async function storedRecords() {
  const response = await fetch(`${api}/databases/${shop.database}/collections/${CONNECTIONS}/documents`, {
    headers: { 'X-Appwrite-Project': PROJECT, Cookie: cookie },
  });
  assert.equal(response.status, 200, await response.clone().text());
  return (await response.json()).documents;
}

// A started sign-in keeps its verifier in a record of its own use case until the return page takes it.
const isSignIn = (record) => record.useCase === 'lexofficeVerifier';

async function storedConnections() {
  return (await storedRecords()).filter((record) => !isSignIn(record));
}

async function visitReturn(page, address) {
  await page.goto(address);
  return page.textContent('body');
}

async function shot(page, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

// The partner page at a narrow and a wide window.
async function deskShot(name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  for (const width of [700, 1400]) await ask(`shot ${path.join(SHOTS, `${name}-${width}.png`)} ${width}`, /^shot$/);
}

// The user agrees on the service's sign-in page: where it sends the browser back to, unfollowed.
async function agreeWithoutFollowing(signIn) {
  const response = await fetch(signIn, { redirect: 'manual' });
  assert.equal(response.status, 302);
  return new URL(response.headers.get('location'));
}

before(async () => {
  assert.ok(SERVER && WEB && DESK, 'CORVALIND_SERVER_EXE, CORVALIND_WEB_EXE and CORVALIND_PARTNER_DESK_EXE name the programs');
  const [, standInBase, clientId, clientSecret] = await startProgram(DESK, [], path.join(folder, 'desk.log'),
    /stand-in on (\S+) client (\S+) secret (\S+)/, children, { input: true, env: { QT_QPA_PLATFORM: 'offscreen' } });
  standIn = standInBase;
  desk = children.at(-1);
  lines = new Lines(desk.stdout);

  shop = createShop('Handy Ecke', OWNER.email);
  otherShop = createShop('Fremder Laden', 'fremd@example.com');
  const keyFile = path.join(folder, 'web.key');
  fs.writeFileSync(keyFile, admin(['create-api-key', '--name', 'web']), { mode: 0o600 });
  const webPort = await freePort();
  webBase = `http://127.0.0.1:${webPort}`;
  const [, serverPort] = await startProgram(SERVER, ['--data', path.join(folder, 'data'), '--port', '0'],
    path.join(folder, 'server.log'), /listening on http:\/\/127\.0\.0\.1:(\d+)/, children, {
      env: {
        CORVALIND_ACCOUNTING_TOKEN_URL: `${standIn}/oauth2/token`,
        CORVALIND_ACCOUNTING_CLIENT_ID: clientId,
        CORVALIND_ACCOUNTING_CLIENT_SECRET: clientSecret,
        CORVALIND_ACCOUNTING_REDIRECT_URI: `${webBase}/authentication/lexoffice`,
      },
    });
  api = `http://127.0.0.1:${serverPort}/v1`;
  await startProgram(WEB, ['--port', String(webPort), '--endpoint', api, '--key-file', keyFile],
    path.join(folder, 'web.log'), /listening on http:\/\/127\.0\.0\.1:(\d+)/, children);

  const session = await fetch(`${api}/account/sessions/email`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Appwrite-Project': PROJECT },
    body: JSON.stringify(OWNER),
  });
  assert.equal(session.status, 201, await session.clone().text());
  cookie = session.headers.get('set-cookie').split(';')[0];
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
  await ask(`open ${api} ${PROJECT} ${OWNER.email} ${OWNER.password} ${shop.database} ${shop.storeId} ${webBase}`,
    state(0, 0, 'Verbinden', 1, ''));
});

after(() => endAll(browser, children, folder));

test('"Verbinden" leads over the service\'s sign-in to our return page, which stores the connection', async () => {
  await deskShot('partner_not_connected');
  const from = lines.lines.length;
  const [, signIn] = await ask('connect', /^sign-in (\S+)$/);
  await lines.next(state(0, 1, 'Verbinden', 0, ''), from);
  const signInAddress = new URL(signIn);
  assert.equal(signInAddress.origin, standIn);
  assert.equal(signInAddress.pathname, '/oauth2/authorize');
  assert.equal(signInAddress.searchParams.get('redirect_uri'), `${webBase}/authentication/lexoffice`);
  assert.equal(signInAddress.searchParams.get('code_challenge_method'), 'S256');

  const page = await browser.newPage({ viewport: { width: 900, height: 650 } });
  const shown = await visitReturn(page, signIn);
  assert.match(shown, new RegExp(SUCCEEDED.replace('.', '\\.')));
  returned = page.url();
  assert.ok(returned.startsWith(`${webBase}/authentication/lexoffice?code=`), returned);
  await shot(page, 'return_page');
  await page.close();

  const stored = await storedRecords();
  assert.equal(stored.length, 1, 'the connection alone: its sign-in was taken');
  assert.equal(stored[0].useCase, 'lexoffice');
  assert.equal(stored[0].refreshToken, '', 'the refresh token stays with the server');
  await lines.next(state(1, 0, 'Trennen', 1, BADGE), from);
  await lines.next(/^sync opened$/, from);
  await deskShot('partner_connected');
  assert.equal(lines.lines.slice(from).filter((line) => line.startsWith('sign-in ')).length, 1);
});

test('the same return address once more is a replay and is refused', async () => {
  assert.ok(returned, 'the sign-in before has run');
  const page = await browser.newPage();
  const shown = await visitReturn(page, returned);
  assert.match(shown, /Anmeldung fehlgeschlagen\./);
  assert.doesNotMatch(shown, /Anmeldung erfolgreich/);
  await page.close();
  assert.equal((await storedConnections()).length, 1);
});

test('"Trennen" removes the connection and the badge', async () => {
  await ask('disconnect', state(0, 0, 'Verbinden', 1, ''));
  assert.equal((await storedConnections()).length, 0);
});

test('a forged or foreign state is refused; the shop\'s own sign-in still connects afterwards', async () => {
  const from = lines.lines.length;
  const [, signIn] = await ask('connect', /^sign-in (\S+)$/);
  const back = await agreeWithoutFollowing(signIn);
  const [database, storeId, nonce] = back.searchParams.get('state').split('__');
  assert.ok(database && storeId && nonce);
  const withState = (forged) => {
    const address = new URL(back);
    address.searchParams.set('state', forged);
    return address.toString();
  };
  const page = await browser.newPage();
  for (const [name, forged] of [
    ['made-up nonce', `${database}__${storeId}__erfunden0123456789`],
    ['another shop', `${otherShop.database}__${otherShop.storeId}__${nonce}`],
    ['no nonce', `${database}__${storeId}`],
  ]) {
    const shown = await visitReturn(page, withState(forged));
    assert.match(shown, /Anmeldung fehlgeschlagen\./, name);
    const records = await storedRecords();
    assert.equal(records.length, 1, name);
    assert.ok(isSignIn(records[0]), `${name}: the shop's sign-in is still open`);
  }
  const shown = await visitReturn(page, back.toString());
  assert.match(shown, /Anmeldung erfolgreich\./);
  await page.close();
  const records = await storedRecords();
  assert.equal(records.length, 1);
  assert.ok(!isSignIn(records[0]));
  await lines.next(state(1, 0, 'Trennen', 1, BADGE), from);
});
