#!/usr/bin/env node
// The records report's CSV queried in DuckDB, for report_records_test.py:
//
//   node records_duckdb.js QUERIES
//
// QUERIES is a JSON file {key: sql}, run in an in-memory database in the
// working folder; prints {key: [[cell, ...], ...]} with every cell as text
// (null for NULL).
'use strict';

const fs = require('fs');
const { DuckDBInstance } = require('@duckdb/node-api');

async function main(queriesFile) {
  const queries = JSON.parse(fs.readFileSync(queriesFile, 'utf8'));
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const results = {};
  for (const [key, sql] of Object.entries(queries)) {
    const reader = await connection.runAndReadAll(sql);
    results[key] = reader.getRows().map((row) => row.map((v) => (v === null ? null : String(v))));
  }
  console.log(JSON.stringify(results));
  connection.closeSync();
  instance.closeSync();
}

main(process.argv[2]).catch((error) => {
  console.error(error.message);
  process.exit(1);
});
