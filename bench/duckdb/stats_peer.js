#!/usr/bin/env node
// DuckDB as a peer of bench/stats_bench.py, with its default thread count.
//
//   node stats_peer.js load CSV DATABASE       table m from the bench's CSV
//   node stats_peer.js time DATABASE QUERIES N  each query N times in this process
//   node stats_peer.js once DATABASE SQL        one query, for whole-process timing
//
// QUERIES is a JSON file {key: sql}; `time` prints JSON {key: {seconds, rows}}
// with the best of the N runs, the result read to its last row every time.
// `once` prints the number of result rows.
'use strict';

const fs = require('fs');
const { DuckDBInstance } = require('@duckdb/node-api');

// Narrow columns, as the 11-byte record is: the packed date fits 16 bits,
// hour, weekday and month 8 bits.
const kSchema = `CREATE TABLE m(msg INTEGER, date SMALLINT, hour TINYINT,
  weekday TINYINT, userid INTEGER, week INTEGER, year SMALLINT, month TINYINT)`;

function quoted(text) {
  return "'" + text.replace(/'/g, "''") + "'";
}

async function load(csv, database) {
  const instance = await DuckDBInstance.create(database);
  const connection = await instance.connect();
  const t0 = process.hrtime.bigint();
  await connection.run(kSchema);
  await connection.run(`COPY m FROM ${quoted(csv)} (HEADER false)`);
  await connection.run('CHECKPOINT');
  const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
  const count = await connection.runAndReadAll('SELECT COUNT(*) FROM m');
  console.log(JSON.stringify({ seconds, rows: Number(count.getRows()[0][0]) }));
  connection.closeSync();
  instance.closeSync();
}

async function openReadOnly(database) {
  const instance = await DuckDBInstance.create(database, { access_mode: 'READ_ONLY' });
  return { instance, connection: await instance.connect() };
}

async function time(database, queriesFile, repeat) {
  const queries = JSON.parse(fs.readFileSync(queriesFile, 'utf8'));
  const { instance, connection } = await openReadOnly(database);
  const best = {};
  for (const [key, sql] of Object.entries(queries)) {
    let seconds = Infinity;
    let rows = 0;
    for (let i = 0; i < repeat; i++) {
      const t0 = process.hrtime.bigint();
      const reader = await connection.runAndReadAll(sql);
      seconds = Math.min(seconds, Number(process.hrtime.bigint() - t0) / 1e9);
      rows = reader.currentRowCount;
    }
    best[key] = { seconds, rows };
  }
  console.log(JSON.stringify(best));
  connection.closeSync();
  instance.closeSync();
}

async function once(database, sql) {
  const { instance, connection } = await openReadOnly(database);
  const reader = await connection.runAndReadAll(sql);
  console.log(reader.currentRowCount);
  connection.closeSync();
  instance.closeSync();
}

async function main(argv) {
  const [mode, ...args] = argv;
  if (mode === 'load' && args.length === 2) return load(args[0], args[1]);
  if (mode === 'time' && args.length === 3) return time(args[0], args[1], Number(args[2]));
  if (mode === 'once' && args.length === 2) return once(args[0], args[1]);
  throw new Error('usage: stats_peer.js load CSV DATABASE | time DATABASE QUERIES N | ' +
                  'once DATABASE SQL');
}

main(process.argv.slice(2)).catch((error) => {
  console.error(error.message);
  process.exit(1);
});
