// The official Appwrite SDK for Node pages a collection of 12,000 documents by cursor, as any program written
// against the service would: forwards with cursorAfter and backwards with cursorBefore, in creation order, by an
// integer with ties and by a filter; each walk must meet every document exactly once and in order. A cursor that
// names no document of the collection, or cannot be an id, is refused as the service refuses it. The instance is
// ours, started as a program, or the one named in the environment (instance.js).
//
// Run directly (not with --test): without the SDK installed it ends with 77, which CTest reports as skipped.
'use strict';

try {
  require.resolve('node-appwrite');
} catch {
  console.log('SKIPPED: tests/appwrite_sdk/node_modules is missing; scripts/install-deps installs it (npm ci)');
  process.exit(77);
}

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { AppwriteException, Databases, Functions, ID, Query, Storage } = require('node-appwrite');
const { InputFile } = require('node-appwrite/file');
const { connect } = require('./instance');
const { ids } = require('../web/browser/programs');

const COUNT = 12000;
const PAGE = 250;
const TOTAL_CAP = 5000; // the service counts matches up to here
const CITIES = ['Bad Homburg', 'Köln', 'Frankfurt am Main'];

// Customer `i`: the number orders uniquely, the version repeats out of step with the creation order, the city
// (with spaces and an umlaut) filters.
function customer(i) {
  const number = String(i).padStart(5, '0');
  return { $id: `kunde-${number}`, number, version: (i * 7) % 13, city: CITIES[i % 3] };
}
const customers = Array.from({ length: COUNT }, (_, i) => customer(i));
const byId = new Map(customers.map((c) => [c.$id, c]));

const idsOf = (list) => list.map((c) => c.$id);

// Each walk once forwards and once backwards, against the sequence the service must give. The package is written
// in its order, so the creation order is the customers' order, and ties of an order key keep it.
const WALKS = [
  { name: 'creation order', queries: [], expected: idsOf(customers) },
  {
    name: 'orderDesc on an integer with ties',
    queries: [Query.orderDesc('version')],
    expected: idsOf(customers.slice().sort((a, b) => b.version - a.version)),
  },
  {
    name: 'equal on a text with spaces',
    queries: [Query.equal('city', 'Bad Homburg')],
    expected: idsOf(customers.filter((c) => c.city === 'Bad Homburg')),
  },
  {
    name: 'equal on two values in another case, orderDesc on a text',
    queries: [Query.equal('city', ['KÖLN', 'frankfurt am main']), Query.orderDesc('number')],
    expected: idsOf(customers.filter((c) => c.city !== 'Bad Homburg').reverse()),
  },
];

let instance;
let databases;

const list = (queries) => databases.listDocuments(instance.database, ids.CUSTOMERS, queries);

// Where two id sequences first part, with what each holds there: a whole 12,000-long diff says nothing.
function assertSameSequence(actual, expected, what) {
  const at = expected.findIndex((id, i) => actual[i] !== id);
  const firstDifference = at === -1 && actual.length !== expected.length ? expected.length : at;
  if (firstDifference === -1) return;
  const duplicates = actual.length - new Set(actual).size;
  assert.fail(`${what}: ${actual.length} documents (${duplicates} repeated) for ${expected.length}; from position ` +
    `${firstDifference} on got ${actual.slice(firstDifference, firstDifference + 3)}, ` +
    `expected ${expected.slice(firstDifference, firstDifference + 3)}`);
}

// A page as the SDK's Document model has it, holding what the package wrote.
function checkPage(page, expectedTotal, what) {
  assert.equal(page.total, Math.min(expectedTotal, TOTAL_CAP), `${what}: total`);
  for (const document of page.documents) {
    const written = byId.get(document.$id);
    assert.ok(written, `${what}: unknown document ${document.$id}`);
    assert.deepEqual([document.$collectionId, document.$databaseId], [ids.CUSTOMERS, instance.database]);
    for (const key of ['$createdAt', '$updatedAt']) assert.match(document[key], /^\d{4}-\d\d-\d\dT.*[+-]\d\d:\d\d$/);
    assert.ok(Array.isArray(document.$permissions), `${what}: $permissions`);
    assert.deepEqual([document.number, document.version, document.city], [written.number, written.version, written.city]);
  }
}

// Page after page from the start, each after the last document of the one before, until a page is not full. The
// walk stops once it holds more documents than there are, so a cursor that is ignored cannot loop for ever.
async function walkForwards({ queries, expected }) {
  const walked = [];
  for (;;) {
    const cursor = walked.length ? [Query.cursorAfter(walked.at(-1))] : [];
    const page = await list([...queries, Query.limit(PAGE), ...cursor]);
    checkPage(page, expected.length, `page after ${walked.length}`);
    walked.push(...idsOf(page.documents));
    if (page.documents.length < PAGE || walked.length > COUNT) return walked;
  }
}

// From the last document back to the first, each page before the first document of the one after; each page
// comes in the requested order.
async function walkBackwards({ queries, expected }) {
  const walked = [expected.at(-1)];
  for (;;) {
    const page = await list([...queries, Query.limit(PAGE), Query.cursorBefore(walked[0])]);
    checkPage(page, expected.length, `page before ${walked[0]}`);
    walked.unshift(...idsOf(page.documents));
    if (page.documents.length < PAGE || walked.length > COUNT) return walked;
  }
}

// The customers as one record package through the record-package function, in one transaction: 12,000 single
// creates took 23 s one after the other and 14 s eight at a time, the package under two seconds.
async function writePackage() {
  const { client, store } = instance;
  const packageFile = InputFile.fromBuffer(Buffer.from(JSON.stringify({ customers })), 'kunden.json');
  const file = await new Storage(client).createFile(ids.PACKAGE_BUCKET, ID.unique(), packageFile);
  const execution = await new Functions(client).createExecution(ids.RECORD_PACKAGES,
    JSON.stringify({ storeID: store, cvdID: file.$id, deleteFile: true }), false);
  assert.equal(execution.status, 'completed', execution.responseBody);
  assert.deepEqual(JSON.parse(execution.responseBody), { written: { customers: COUNT } });
}

before(async () => {
  instance = await connect();
  databases = new Databases(instance.client);
  assert.equal((await list([Query.limit(1)])).total, 0, 'the customers\' collection starts empty');
  const started = Date.now();
  await writePackage();
  console.log(`# ${COUNT} customers written in ${Date.now() - started} ms`);
});

after(() => instance?.end());

for (const walk of WALKS) {
  test(`cursorAfter walks ${walk.name}`, async () => {
    assert.ok(walk.expected.length > PAGE, 'a walk spans several pages');
    const started = Date.now();
    assertSameSequence(await walkForwards(walk), walk.expected, walk.name);
    console.log(`# forwards, ${walk.name}: ${Date.now() - started} ms`);
  });
  test(`cursorBefore walks ${walk.name} backwards`, async () => {
    const started = Date.now();
    assertSameSequence(await walkBackwards(walk), walk.expected, walk.name);
    console.log(`# backwards, ${walk.name}: ${Date.now() - started} ms`);
  });
}

test('pages at the ends and with an offset past the cursor', async () => {
  const all = WALKS[0].expected;
  const middle = 6000;
  const cases = [
    { name: 'after the last document', queries: [Query.cursorAfter(all.at(-1))], expected: [] },
    { name: 'before the first document', queries: [Query.cursorBefore(all[0])], expected: [] },
    { name: 'after the second last', queries: [Query.cursorAfter(all.at(-2))], expected: all.slice(-1) },
    {
      name: 'an offset skips past the cursor',
      queries: [Query.cursorAfter(all[middle]), Query.offset(10), Query.limit(5)],
      expected: all.slice(middle + 11, middle + 16),
    },
    {
      name: 'before the cursor an offset skips the nearest',
      queries: [Query.cursorBefore(all[middle]), Query.offset(10), Query.limit(5)],
      expected: all.slice(middle - 15, middle - 10),
    },
  ];
  for (const { name, queries, expected } of cases) {
    const page = await list(queries);
    checkPage(page, COUNT, name);
    assert.deepEqual(idsOf(page.documents), expected, name);
  }
});

// A cursor is looked up among the collection's documents only when it can be an id at all.
test('a cursor naming no document of the collection is refused, one that is no id before any look-up', async () => {
  const gone = await databases.createDocument(instance.database, ids.CUSTOMERS, ID.unique(), { number: 'weg' });
  await databases.deleteDocument(instance.database, ids.CUSTOMERS, gone.$id);
  const notFound = (id) => ['general_cursor_not_found', `Document '${id}' for the 'cursor' value not found.`];
  const noId = ['general_query_invalid', 'Invalid cursor: UID must contain at most 36 chars. Valid chars are a-z, ' +
    'A-Z, 0-9, and underscore. Can\'t start with a leading underscore'];
  const cases = [
    { name: 'never written', query: Query.cursorAfter('nie-geschrieben'), answer: notFound('nie-geschrieben') },
    { name: 'never written, backwards', query: Query.cursorBefore('nie.da_1'), answer: notFound('nie.da_1') },
    { name: 'deleted', query: Query.cursorAfter(gone.$id), answer: notFound(gone.$id) },
    { name: 'of another collection', query: Query.cursorBefore(instance.store), answer: notFound(instance.store) },
    { name: 'a name with a space', query: Query.cursorAfter('Erika Muster'), answer: noId },
    { name: 'an umlaut', query: Query.cursorBefore('Jürgen'), answer: noId },
    { name: 'a leading underscore', query: Query.cursorAfter('_kunde'), answer: noId },
    { name: '37 characters', query: Query.cursorAfter('k'.repeat(37)), answer: noId },
  ];
  for (const { name, query, answer } of cases) {
    await assert.rejects(list([query]), (error) => {
      assert.ok(error instanceof AppwriteException, `${name}: ${error}`);
      assert.deepEqual([error.code, error.type, error.message], [400, ...answer], name);
      assert.equal(JSON.parse(error.response).code, 400, name);
      return true;
    });
  }
});
