// The kiosk page's signature script in a real browser (Debian's chromium, driven by playwright-core): the notice
// of a submission refused for want of a signature goes once the customer signs; any other notice stays.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { CHROMIUM } = require('./programs');

const SCRIPT = fs.readFileSync(path.join(__dirname, '../../../src/web/templates/web.js'), 'utf8');

// The parts of the kiosk's signature step the script works with, and a notice as the layout writes it.
function stepWith(notice) {
  return `<!DOCTYPE html><html lang="de"><body>${notice}<main><form method="post" action="#">
<input type="hidden" name="signature" value="">
<canvas id="signature" width="600" height="200" style="width:600px;height:200px" aria-label="Unterschrift"></canvas>
<button type="button" id="clearSignature">Feld leeren</button></form></main></body></html>`;
}

let browser;
before(async () => {
  browser = await chromium.launch({ executablePath: CHROMIUM, args: ['--no-sandbox'] });
});
after(async () => {
  if (browser) await browser.close();
});

async function signedOn(notice) {
  const page = await browser.newPage();
  await page.setContent(stepWith(notice));
  await page.addScriptTag({ content: SCRIPT });
  const box = await page.locator('#signature').boundingBox();
  await page.mouse.move(box.x + 30, box.y + 40);
  await page.mouse.down();
  for (let x = 40; x <= 300; x += 20) await page.mouse.move(box.x + x, box.y + 40 + x / 4);
  await page.mouse.up();
  const left = await page.locator('[role="alert"]').count();
  await page.close();
  return left;
}

test('the missing signature notice goes once the customer signs', async () => {
  const notice = '<div class="notice notice-error" data-signature role="alert"><strong>Hinweis</strong>' +
    '<span>Unterschrift: Bitte unterschreiben Sie im Feld.</span></div>';
  assert.equal(await signedOn(notice), 0);
});

test('another notice stays when the customer signs', async () => {
  const notice = '<div class="notice notice-error" role="alert"><strong>Hinweis</strong>' +
    '<span>Es ist ein Fehler aufgetreten</span></div>';
  assert.equal(await signedOn(notice), 1);
});
