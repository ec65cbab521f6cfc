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

module.exports = { startProgram, endAll };
