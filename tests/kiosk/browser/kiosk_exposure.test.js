// What strangers on the internet can do to the web program, in a real browser (Debian's chromium, driven by
// playwright-core) and over plain HTTP: too many intakes, a flood of new visitors, links carrying words, slow heads.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { chromium } = require('playwright-core');
const { CHROMIUM, ids } = require('../../web/browser/programs');
const { KioskShop, drawOn } = require('./kiosk_shop');
const { DEVICES, MANUFACTURERS, FAULTS } = ids;

const MAX_VISITS = 20;
const TOO_MANY_INTAKES = /in der letzten Stunde schon zu viele Aufträge angelegt/;
const BUSY = 'Diese Seiten sind gerade voll ausgelastet.';

const kiosk = new KioskShop('corvalind-kiosk-exposure-');
let browser;
let faultId;
let deviceId;

before(async () => {
  await kiosk.start(['--max-visits', String(MAX_VISITS)]);
  await kiosk.setStore({ enableExternalKiosk: true, forcePin: false, street: 'Ladenstraße 3', plz: '10999',
    city: 'Berlin' });
  const fault = await kiosk.create(FAULTS, { name: 'Display defekt', index: 0 });
  faultId = fault.$id;
  await kiosk.create(MANUFACTURERS, { manufacturer: 'Apple', timesUsed: 0 });
  const device = await kiosk.create(DEVICES, { group: 'Smartphone', manufacturer: 'Apple', modell: 'iPhone 12', tags: [],
    errorPrices: [JSON.stringify({ error: fault.$id, repairPrice: 50, repairPriceB2B: 40, enabled: true })] });
  deviceId = device.$id;
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  kiosk.end();
});

// One form post as a script sends it, without a browser; answers the status and the visit's cookie.
async function postForm(fields, cookie = '') {
  const response = await fetch(kiosk.kioskUrl(), {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Cookie: cookie },
    body: new URLSearchParams(fields).toString(),
  });
  await response.text();
  const set = response.headers.get('set-cookie');
  return { status: response.status, cookie: set ? set.split(';')[0] : cookie };
}

// A whole intake through plain form posts, on the visit `cookie` names.
async function scriptedIntake(cookie, lastName) {
  const signature = `data:image/png;base64,${await signaturePng()}`;
  const steps = [{ action: 'start' }, { action: 'group', value: 'Smartphone' }, { action: 'manufacturer', value: 'Apple' },
    { action: 'model', value: deviceId }, { action: 'faults', faults: faultId }, { action: 'details' },
    { action: 'contact', firstName: 'Max', lastName, street: 'Weg 1', plz: '11111', city: 'Ort' },
    { action: 'submit', signature }, { action: 'reset' }];
  for (const fields of steps) {
    const sent = await postForm(fields, cookie);
    assert.equal(sent.status, 303, fields.action);
    cookie = sent.cookie;
  }
  return cookie;
}

// A signature as the page's canvas exports it.
let stroke;
async function signaturePng() {
  if (!stroke) {
    const page = await browser.newPage();
    stroke = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 60;
      canvas.height = 20;
      const context = canvas.getContext('2d');
      context.moveTo(2, 2);
      context.lineTo(58, 18);
      context.stroke();
      return canvas.toDataURL('image/png').split(',')[1];
    });
    await page.close();
  }
  return stroke;
}

// In the browser, from the start page to the contact step with the details typed.
async function startIntake(page, errorNotes) {
  await page.goto(kiosk.kioskUrl());
  await page.click('#startNew');
  await page.click('button.kiosk-choice:has-text("Smartphone")');
  await page.click('button.kiosk-choice:has-text("Apple")');
  await page.click('button.kiosk-choice:has-text("iPhone 12")');
  await page.check('label:has-text("Display defekt") input');
  await page.click('#next');
  await page.fill('#errorNotes', errorNotes);
  await page.click('form:has(#repairCost) #next');
  await page.waitForSelector('#firstName');
}

test('exposure: an intake beyond the visitor\'s limit is refused in German, with what was typed kept', async () => {
  let cookie = '';
  for (let i = 0; i < 10; i++) cookie = await scriptedIntake(cookie, `Kunde${i}`);
  const page = await browser.newPage();
  await startIntake(page, 'Kratzer');
  for (const [field, value] of [['#firstName', 'Erika'], ['#lastName', 'Zuviel'], ['#street', 'Weg 1'],
    ['#plz', '11111'], ['#city', 'Ort']]) await page.fill(field, value);
  await page.click('#next');
  await drawOn(page, '#signature', [[30, 60], [120, 120], [220, 40], [300, 110]]);
  await page.click('#send');
  assert.match(await page.textContent('[role=alert]'), TOO_MANY_INTAKES);
  assert.equal(await page.locator('#thanks').count(), 0);
  assert.ok((await page.textContent('#card-contact')).includes('Zuviel'));
  await page.close();
});

test('exposure: a link\'s errorMessage puts no words into the error bar', async () => {
  const page = await browser.newPage();
  const words = 'Ihr Zugang ist gesperrt, rufen Sie 0900 123456 an';
  await page.goto(`${kiosk.webBase}/frontend/worker/store/1?errorMessage=${encodeURIComponent(words)}`);
  assert.equal(await page.locator('[role=alert]').count(), 0);
  assert.ok(!(await page.textContent('body')).includes('0900'));
  await page.close();
});

test('exposure: 2,000 cookie-less requests leave a started intake\'s data in place', async () => {
  const page = await browser.newPage();
  await startIntake(page, 'Kratzer am Rand');
  let refused = 0;
  // Ten at a time: within the connections one address may hold, so none is closed under a request.
  for (let batch = 0; batch < 200; batch++) {
    const replies = await Promise.all(Array.from({ length: 10 }, async (_, i) => {
      if (i === 0 && batch % 2 === 0) return postForm({ action: 'start' });
      const response = await fetch(kiosk.kioskUrl());
      const text = await response.text();
      return { status: response.status, text };
    }));
    for (const reply of replies) {
      assert.ok([200, 303, 503].includes(reply.status), String(reply.status));
      if (reply.status === 503) refused++;
    }
  }
  assert.ok(refused > 0, 'strangers beyond the cap are refused');
  const busy = await (await fetch(kiosk.kioskUrl(), { method: 'POST', body: 'action=start',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' } })).text();
  assert.ok(busy.includes(BUSY));
  await page.reload();
  await page.click('#back');
  assert.equal(await page.inputValue('#errorNotes'), 'Kratzer am Rand');
  await page.close();
});

// Opens a connection that sends `text` a byte every `gapMs`; answers what came back once the program closed it, or
// null when it stayed open for `boundMs`.
function trickle(text, gapMs, boundMs) {
  return new Promise((resolve) => {
    const url = new URL(kiosk.webBase);
    const socket = net.connect(Number(url.port), url.hostname);
    let answer = '';
    let sent = 0;
    const timer = setInterval(() => { if (sent < text.length) socket.write(text[sent++]); }, gapMs);
    const bound = setTimeout(() => { socket.destroy(); clearInterval(timer); resolve(null); }, boundMs);
    socket.on('data', (chunk) => { answer += chunk.toString(); });
    socket.on('error', () => {});
    socket.on('close', () => { clearInterval(timer); clearTimeout(bound); resolve(answer); });
  });
}

test('exposure: heads sent a byte every 500 ms are answered 408 and closed', async () => {
  const head = `GET /404 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ${'p'.repeat(100)}\r\n\r\n`;
  const answers = await Promise.all(Array.from({ length: 30 }, () => trickle(head, 500, 30000)));
  for (const answer of answers) {
    assert.notEqual(answer, null, 'still open');
    assert.match(answer, /^HTTP\/1\.1 408/);
  }
});
