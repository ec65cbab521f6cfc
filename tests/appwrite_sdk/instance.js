// The Appwrite instance the SDK checks run against, reached through the official SDK's own client.
//
// By default a corvalind-server (CORVALIND_SERVER_EXE) started as a program on a fresh data folder with one shop,
// signed in as the shop's owner; with CORVALIND_SERVER_DATABASE (postgresql://…, an empty database) it is a server
// of a chain that keeps the shop there. With CORVALIND_APPWRITE_ENDPOINT the checks go to another instance instead,
// which must serve our schema (server/schema/appwrite.json) and its record-package function:
//   CORVALIND_APPWRITE_ENDPOINT  e.g. http://127.0.0.1:8080/v1
//   CORVALIND_APPWRITE_PROJECT   the project id (default: ours)
//   CORVALIND_APPWRITE_SESSION   the session credential of a shop administrator (the a_session_<project> cookie)
//   CORVALIND_APPWRITE_DATABASE  the shop's database, whose customers' collection must be empty (a check writes
//                                into it and leaves what it wrote: give each run a fresh shop)
//   CORVALIND_APPWRITE_STORE     the shop's store document
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { Client } = require('node-appwrite');
const { startProgram, SERVER, ids } = require('../web/browser/programs');

const OWNER = { email: 'inhaber@example.com', password: 'geheim-123' };

// The session credential as the service hands it to a client without cookies: in X-Fallback-Cookies.
async function signIn(endpoint, project, { email, password }) {
  const response = await fetch(`${endpoint}/account/sessions/email`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Appwrite-Project': project },
    body: JSON.stringify({ email, password }),
  });
  if (response.status !== 201) throw new Error(`sign-in: ${response.status} ${await response.text()}`);
  return JSON.parse(response.headers.get('x-fallback-cookies'))[`a_session_${project}`];
}

// A shop on a server of our own, in a temporary folder that end() removes with the server.
async function ownServer(env) {
  if (!SERVER) throw new Error('CORVALIND_SERVER_EXE names corvalind-server (or CORVALIND_APPWRITE_ENDPOINT another instance)');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'corvalind-appwrite-sdk-'));
  const children = [];
  const end = () => {
    for (const child of children) child.kill();
    fs.rmSync(folder, { recursive: true, force: true });
  };
  try {
    const stores = ['--data', path.join(folder, 'data')];
    if (env.CORVALIND_SERVER_DATABASE) stores.push('--database', env.CORVALIND_SERVER_DATABASE);
    const created = spawnSync(SERVER, ['create-shop', '--name', 'Handy Ecke', '--email', OWNER.email, ...stores],
      { input: `${OWNER.password}\n`, encoding: 'utf8' });
    if (created.status !== 0) throw new Error(`create-shop: ${created.stderr}`);
    const [, port] = await startProgram(SERVER, [...stores, '--port', '0'], path.join(folder, 'server.log'),
      /listening on http:\/\/127\.0\.0\.1:(\d+)/, children);
    const endpoint = `http://127.0.0.1:${port}/v1`;
    return {
      endpoint,
      project: ids.PROJECT,
      session: await signIn(endpoint, ids.PROJECT, OWNER),
      database: created.stdout.match(/database id:\s+(\S+)/)[1],
      store: created.stdout.match(/store id:\s+(\S+)/)[1],
      end,
    };
  } catch (error) {
    end();
    throw error;
  }
}

function namedInstance(env) {
  for (const name of ['SESSION', 'DATABASE', 'STORE']) {
    if (!env[`CORVALIND_APPWRITE_${name}`]) throw new Error(`CORVALIND_APPWRITE_${name} is missing`);
  }
  return {
    endpoint: env.CORVALIND_APPWRITE_ENDPOINT,
    project: env.CORVALIND_APPWRITE_PROJECT || ids.PROJECT,
    session: env.CORVALIND_APPWRITE_SESSION,
    database: env.CORVALIND_APPWRITE_DATABASE,
    store: env.CORVALIND_APPWRITE_STORE,
    end: () => {},
  };
}

// The instance with an SDK client signed in to it; end() stops what was started for it.
async function connect(env = process.env) {
  const instance = env.CORVALIND_APPWRITE_ENDPOINT ? namedInstance(env) : await ownServer(env);
  instance.client = new Client().setEndpoint(instance.endpoint).setProject(instance.project)
    .setSession(instance.session);
  return instance;
}

module.exports = { connect };
