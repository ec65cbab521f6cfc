// The programs a browser test runs against: started with their output written to a log file, and answered once
// their standard output shows the line that says they are ready.
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

// Starts `program` and answers the match of `ready` in its standard output; the child joins `children`, so the
// test can end it. A program that ends before it is ready fails the start. `options.env` adds to the
// environment it inherits; with `options.input` the test writes to its standard input.
function startProgram(program, args, logFile, ready, children, options = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, {
      stdio: [options.input ? 'pipe' : 'ignore', 'pipe', 'pipe'],
      env: { ...process.env, ...options.env },
    });
    children.push(child);
    const log = fs.createWriteStream(logFile);
    let seen = '';
    child.stderr.pipe(log);
    child.stdout.on('data', (chunk) => {
      log.write(chunk);
      seen += chunk.toString();
      const match = seen.match(ready);
      if (match) resolve(match);
    });
    child.on('exit', (code) => reject(new Error(`${path.basename(program)} ended with ${code}`)));
  });
}

// Ends a test's browser and programs and removes its temporary folder.
async function endAll(browser, children, folder) {
  if (browser) await browser.close();
  for (const child of children) child.kill();
  fs.rmSync(folder, { recursive: true, force: true });
}

// Where the tests find the programs and the browser (the test registration sets them).
const SERVER = process.env.CORVALIND_SERVER_EXE;
const WEB = process.env.CORVALIND_WEB_EXE;
const CHROMIUM = process.env.CORVALIND_CHROMIUM || '/usr/lib/chromium/chromium';

// The backend's project and the fixed ids of the databases, collections, buckets and functions the tests use.
const ids = {
  PROJECT: '92c4f22ef12009688257',
  MAIN_DB: '64c741cb705e9a41224f',
  STORES: '64c7fbd7ed95c724eceb',
  JOBS: '649f2f6c29dfd528f502',
  CUSTOMERS: '649f2dd4ea660dd93e09',
  DEVICES: '649f2d02e2ca99070c87',
  MANUFACTURERS: '66c5fb44360a291be002',
  FAULTS: '649f3478a3acae4f885d',
  STATUSES: '649f33752ad02e29afd9',
  ESTIMATES: '6554a36b25a5655e3d58',
  CONNECTIONS: '65c54bd096e918a5cb39',
  LOGO_BUCKET: '64ecdaa0d831c8495341',
  RECORD_PACKAGES: '656f2039b24ff5a1fee4',
  PACKAGE_BUCKET: '656f30f0a7bb1fab4e66',
};

module.exports = { startProgram, endAll, SERVER, WEB, CHROMIUM, ids };
