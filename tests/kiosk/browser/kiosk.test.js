// The web kiosk in a real browser: Debian's chromium, driven by playwright-core (installed with the web tests'
// packages), against corvalind-server and corvalind-web started as programs in a temporary data folder.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { WEB, CHROMIUM, ids } = require('../../web/browser/programs');
const { KioskShop, drawOn } = require('./kiosk_shop');
const { PROJECT, MAIN_DB, STORES, JOBS, CUSTOMERS, DEVICES, MANUFACTURERS, FAULTS, LOGO_BUCKET } = ids;

const SHOTS = process.env.CORVALIND_KIOSK_SHOTS; // pictures only when asked for
const BUSINESS_EMAIL = 'einkauf@bau.example';
const BUSINESS_CODE = 'Firma-2026!';
const SERIAL = 'SN-4711-ABC';
// A red pixel.
const LOGO_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==', 'base64');

const kiosk = new KioskShop('corvalind-kiosk-browser-');
const { folder, logs, owner } = kiosk;
let api;
let webBase;
let shop;
let browser;

const launch = (program, args, logFile) => kiosk.launch(program, args, logFile);
const asOwner = (method, route, body) => kiosk.asOwner(method, route, body);
const create = (collection, data) => kiosk.create(collection, data);
const document = (collection, id) => kiosk.document(collection, id);
const setStore = (data) => kiosk.setStore(data);

// The business customer's password as the shop stores it.
function accessHash(password) {
  const salt = crypto.randomBytes(16);
  const key = crypto.pbkdf2Sync(password, salt, 60000, 32, 'sha256');
  return ['pbkdf2-sha256', '60000', salt.toString('base64'), key.toString('base64')].join('$');
}

async function seedCatalogue() {
  await setStore({ enableExternalKiosk: true, showPrices: true, forcePin: true, showIMEI: true, addCustomerPin: '4711',
    appColor: 'Color.fromARGB(255, 0, 150, 136)', street: 'Ladenstraße 3', plz: '10999', city: 'Berlin',
    customNames: JSON.stringify({ Seriennummer: 'Rahmennummer' }) });
  const display = await create(FAULTS, { name: 'Display defekt', index: 0 });
  const battery = await create(FAULTS, { name: 'Akku schwach', index: 1 });
  const price = (fault, privatePrice) => JSON.stringify({ error: fault.$id, repairPrice: privatePrice,
    repairPriceB2B: privatePrice * 0.8, enabled: true });
  await create(MANUFACTURERS, { manufacturer: 'Apple', timesUsed: 0 });
  const device = await create(DEVICES, { group: 'Smartphone', manufacturer: 'Apple', modell: 'iPhone 12', tags: [],
    errorPrices: [price(display, 10.5), price(battery, 20)] });
  await create(CUSTOMERS, { number: '23050', firm: 'Bau GmbH', firstName: 'Bernd', lastName: 'Bauer',
    email: BUSINESS_EMAIL, street: 'Werkstraße 1', plz: '10115', city: 'Berlin', category: 'Geschäftskunde',
    code: accessHash(BUSINESS_CODE) });
  const regular = await create(CUSTOMERS, { number: '23051', firstName: 'Erika', lastName: 'Muster',
    email: 'erika@example.com', street: 'Hauptstraße 5', plz: '12345', city: 'Musterstadt', category: 'Kunde' });
  await create(JOBS, { number: '900001', imei: SERIAL, customerID: regular.$id, deviceID: device.$id,
    customer: JSON.stringify(regular) });
}

async function shot(page, name) {
  if (!SHOTS) return;
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, `${name}.png`), fullPage: true });
}

before(async () => {
  await kiosk.start();
  ({ api, webBase, shop } = kiosk);
  await seedCatalogue();
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  kiosk.end();
});

const kioskUrl = () => `${webBase}/frontend/kiosk/store/${shop.storeId}`;

for (const [size, viewport] of [['tablet', { width: 1280, height: 800 }], ['phone', { width: 390, height: 844 }]]) {
  test(`a whole intake in the browser (${size}): pattern drawn by mouse, signature on the canvas`, async () => {
    const page = await browser.newPage({ viewport });
    await page.goto(kioskUrl());
    assert.ok((await page.textContent('h1')).includes('Handy Ecke'));
    assert.equal(await page.textContent('.kiosk-welcome'), 'Willkommen bei');
    // The start page: three ways in, no step and no way back.
    assert.equal(await page.locator('#back').count(), 0);
    assert.equal(await page.locator('#stepHeading').count(), 0);
    await shot(page, `${size}-0-start`);
    await page.click('#startNew');
    await shot(page, `${size}-1-group`);
    await page.click('button.kiosk-choice:has-text("Smartphone")');
    // Under the step, the summary panel opens on a tap and its cards lead back.
    assert.equal(await page.locator('#summaryPanel[open]').count(), 0);
    assert.ok(!(await page.isVisible('#panel-device')));
    await page.click('#summaryPanel summary');
    assert.ok((await page.textContent('#panel-device')).includes('Gruppe: Smartphone'));
    assert.ok((await page.textContent('#panel-device')).includes('Modell: -'));
    await shot(page, `${size}-2-manufacturer`);
    await page.click('#panel-device');
    assert.ok((await page.textContent('#stepHeading')).includes('Gerät auswählen'));
    assert.equal(await page.locator('#summaryPanel[open]').count(), 0);
    await page.click('button.kiosk-choice:has-text("Smartphone")');
    await page.click('button.kiosk-choice:has-text("Apple")');
    await shot(page, `${size}-3-model`);
    await page.click('button.kiosk-choice:has-text("iPhone 12")');
    assert.ok((await page.textContent('main')).includes('10,50 €'));
    await page.check('label:has-text("Display defekt") input');
    await page.check('label:has-text("Akku schwach") input');
    await shot(page, `${size}-4-faults`);
    await page.click('#next');
    assert.equal(await page.inputValue('#repairCost'), '30,50');
    // The shop's own name for the serial number labels its field.
    assert.equal(await page.textContent('label[for=imei]'), 'Rahmennummer');
    // The shop asks for the lock code: without it the step stays.
    await page.click('form:has(#repairCost) #next');
    assert.ok((await page.textContent('[role=alert]')).includes('Passwort leer: Bitte geben Sie ein Passwort an, damit wir Ihr Gerät vollständig überprüfen können'));
    // 1-2-3 along the top row, then down the right side to 6 and 9.
    await drawOn(page, '#pattern', [[50, 50], [150, 50], [250, 50], [250, 150], [250, 250]]);
    await page.waitForSelector('#acceptedCode:has-text("12369")');
    await shot(page, `${size}-5-details`);
    await page.click('form:has(#repairCost) #next');
    await page.fill('#firstName', 'Max');
    await page.fill('#lastName', size);
    await page.fill('#street', 'Weg 1');
    await page.fill('#plz', '11111');
    await page.fill('#city', 'Ort');
    await shot(page, `${size}-6-contact`);
    await page.click('#next');
    // The shop's colour, not a default, marks the step's heading.
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#stepHeading')).color),
      'rgb(0, 150, 136)');
    assert.ok((await page.textContent('#card-order')).includes('Passwort: angegeben'));
    assert.ok(!(await page.textContent('#card-order')).includes('12369'));
    // Each card leads back to its step, and what was chosen and typed stays.
    await page.click('#card-contact');
    assert.equal(await page.inputValue('#lastName'), size);
    await page.fill('#telephone', '0301234');
    await page.click('#next');
    assert.ok((await page.textContent('#card-contact')).includes('Telefon: 0301234'));
    await page.click('#card-order');
    assert.ok((await page.textContent('#stepHeading')).includes('Fehler auswählen'));
    assert.ok(await page.isChecked('label:has-text("Display defekt") input'));
    await page.uncheck('label:has-text("Akku schwach") input');
    await page.click('#next');
    await page.click('form:has(#repairCost) #next');
    await page.click('#next');
    assert.ok((await page.textContent('#card-order')).includes('Fehler: Display defekt'));
    assert.ok(!(await page.textContent('#card-order')).includes('Akku'));
    await page.click('#card-device');
    assert.ok((await page.textContent('#stepHeading')).includes('Gerät auswählen'));
    await page.click('button.kiosk-choice:has-text("Smartphone")');
    await page.click('button.kiosk-choice:has-text("Apple")');
    await page.click('button.kiosk-choice:has-text("iPhone 12")');
    await page.check('label:has-text("Akku schwach") input');
    await page.click('#next');
    await page.click('form:has(#repairCost) #next');
    await page.click('#next');
    await page.waitForSelector('#card-device');
    assert.equal(await page.locator('#summaryPanel').count(), 0);
    await page.click('#send');
    assert.ok((await page.textContent('[role=alert]')).includes('Unterschrift'));
    await drawOn(page, '#signature', [[30, 60], [120, 120], [220, 40], [300, 110]]);
    await shot(page, `${size}-7-summary`);
    await page.click('#send');
    await page.waitForSelector('#thanks');
    await shot(page, `${size}-8-sent`);
    const number = (await page.textContent('#thanks')).match(/Auftrag (\d+)/)[1];
    const jobs = await asOwner('GET', `/databases/${shop.database}/collections/${JOBS}/documents?queries[]=${
      encodeURIComponent(JSON.stringify({ method: 'equal', attribute: 'number', values: [number] }))}`);
    assert.equal(jobs.total, 1);
    const job = jobs.documents[0];
    assert.equal(job.code, '12369');
    assert.equal(job.status, 'Extern angelegt');
    assert.equal(job.historie.length, 1);
    assert.ok(job.signatureIDCreated);
    assert.equal(JSON.parse(job.customer).lastName, size);
    // What to do next: the job number into the parcel, the parcel to the shop, the numbers to follow the repair.
    const store = await asOwner('GET', `/databases/${MAIN_DB}/collections/${STORES}/documents/${shop.storeId}`);
    const created = new Date(job.$createdAt);
    const day = [created.getDate(), created.getMonth() + 1].map((n) => String(n).padStart(2, '0')).join('.') +
      `.${created.getFullYear()}`;
    const next = await page.textContent('#nextSteps');
    for (const part of ['Wie geht es jetzt weiter?', 'Schritt 1:', `„A${number}“`,
      `Schicken Sie das Gerät dann an die folgende Adresse:\n\nHandy Ecke\nA${number}\nLadenstraße 3\n10999 Berlin`,
      `die Auftragsnummer ${number}, das Datum ${day}, Ihre Kundennummer ${JSON.parse(job.customer).number} und die ` +
        `Werkstattnummer ${store.storeNumber} ein.`]) {
      assert.ok(next.includes(part), `${part} in ${next}`);
    }
    assert.equal(await page.locator('#back').count(), 0);
    // "Fertig" leads the next customer to the start page.
    await page.click('#again');
    await page.waitForSelector('#startNew');
    assert.equal(await page.locator('#stepHeading').count(), 0);
    await page.close();
  });
}

test('a regular customer is found by number and serial number and lands on the faults of the model', async () => {
  const page = await browser.newPage();
  await page.goto(kioskUrl());
  await page.click('#startRegular summary');
  await page.fill('#numberName', '23051');
  await page.fill('#imeiSN', SERIAL);
  await page.click('#startRegular button[type=submit]');
  await page.waitForSelector('label:has-text("Display defekt")');
  assert.ok(!(await page.content()).includes('erika@example.com'), 'the page shows the e-mail address');
  await page.close();
});

test('a business customer signs in on the start page; the group step leads back to it', async () => {
  const page = await browser.newPage();
  await page.goto(kioskUrl());
  await page.click('#startBusiness summary');
  await page.fill('#businessEmail', BUSINESS_EMAIL);
  await page.fill('#businessCode', BUSINESS_CODE);
  await page.click('#startBusiness button[type=submit]');
  assert.equal(page.url(), kioskUrl());
  assert.ok((await page.textContent('#stepHeading')).includes('Gerät auswählen'));
  await page.click('#summaryPanel summary');
  assert.ok((await page.textContent('#panel-contact')).includes('Bauer'));
  // The business customer's data comes from the shop's record: its card leads nowhere.
  assert.equal(await page.locator('button#panel-contact').count(), 0);
  await page.click('#back');
  await page.waitForSelector('#startNew');
  await page.close();
});

test('the business link logs in once and leaves no e-mail or code in the address bar', async () => {
  const page = await browser.newPage();
  await page.goto(`${kioskUrl()}?email=${encodeURIComponent(BUSINESS_EMAIL)}&code=${encodeURIComponent(BUSINESS_CODE)}`);
  assert.equal(page.url(), kioskUrl());
  assert.ok((await page.textContent('#card-contact')).includes('Bauer'));
  // The business customer's data comes from the shop's record: its card leads nowhere.
  assert.equal(await page.locator('button#card-contact').count(), 0);
  await page.close();
});

async function uploadLogo() {
  const form = new FormData();
  form.append('fileId', 'unique()');
  form.append('file', new Blob([LOGO_PNG], { type: 'image/png' }), 'logo.png');
  const response = await fetch(`${api}/storage/buckets/${LOGO_BUCKET}/files`, {
    method: 'POST', headers: { 'X-Appwrite-Project': PROJECT, Cookie: owner.cookie }, body: form,
  });
  assert.equal(response.status, 201, await response.clone().text());
  return (await response.json()).$id;
}

test('the shop\'s logo comes through the program', async () => {
  await setStore({ logo: await uploadLogo() });
  const page = await browser.newPage();
  await page.goto(kioskUrl());
  await page.waitForFunction(() => document.querySelector('img.kiosk-logo')?.complete);
  assert.equal(await page.evaluate(() => document.querySelector('img.kiosk-logo').naturalWidth), 1);
  assert.ok((await page.getAttribute('img.kiosk-logo', 'src')).startsWith('/frontend/kiosk/store/'));
  await page.close();
});

test('the shop\'s colour reaches the style sheet only as a colour', async () => {
  const cases = [
    ['Color.fromARGB(255, 0, 150, 136)', '#009688', '#ffffff'],
    ['Color.fromARGB(255, 255, 235, 59)', '#ffeb3b', '#000000'],
    ['red; } body { display: none', '#4042e2', '#ffffff'],
    ['Color.fromARGB(255, 300, 0, 0)} * { color: red', '#2c0000', '#ffffff'],
  ];
  for (const [stored, colour, text] of cases) {
    await setStore({ appColor: stored });
    const response = await fetch(`${kioskUrl()}/colours.css`);
    assert.equal(response.status, 200);
    assert.ok(response.headers.get('content-type').startsWith('text/css'));
    assert.equal(await response.text(), `.kiosk { --kiosk-colour: ${colour}; --kiosk-on-colour: ${text}; }\n`, stored);
  }
  await setStore({ appColor: 'Color.fromARGB(255, 0, 150, 136)' });
  const page = await browser.newPage();
  await page.goto(kioskUrl());
  assert.ok(!(await page.content()).includes('style='), 'an inline style the page\'s policy refuses');
  await page.close();
});

test('the page holds no secret of the store, and a switched-off kiosk answers 404', async () => {
  const store = await asOwner('GET', `/databases/${MAIN_DB}/collections/${STORES}/documents/${shop.storeId}`);
  const page = await browser.newPage();
  await page.goto(kioskUrl());
  const html = await page.content();
  assert.ok(store.addCustomerPin && !html.includes(store.addCustomerPin), 'the exit PIN is on the page');
  assert.ok(!html.includes(store.teamID) && !html.includes(shop.database));
  await setStore({ enableExternalKiosk: false });
  const response = await page.goto(kioskUrl());
  assert.equal(response.status(), 404);
  await setStore({ enableExternalKiosk: true });
  await page.close();
});

test('a backend that does not answer gives a page saying so', async () => {
  const port = await launch(WEB, ['--port', '0', '--endpoint', 'http://127.0.0.1:1/v1', '--key-file', kiosk.keyFile],
    path.join(folder, 'web-nowhere.log'));
  const page = await browser.newPage();
  const response = await page.goto(`http://127.0.0.1:${port}/frontend/kiosk/store/${shop.storeId}`);
  assert.equal(response.status(), 503);
  assert.ok((await page.textContent('main')).includes('Der Kiosk ist gerade nicht erreichbar'));
  await page.close();
});

test('no log holds the business code or address', async () => {
  for (const file of Object.values(logs)) {
    const text = fs.readFileSync(file, 'utf8');
    assert.ok(!text.includes(BUSINESS_CODE) && !text.includes(encodeURIComponent(BUSINESS_CODE)), file);
    assert.ok(!text.includes(BUSINESS_EMAIL) && !text.includes(encodeURIComponent(BUSINESS_EMAIL)), file);
  }
});
