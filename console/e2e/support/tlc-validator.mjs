#!/usr/bin/env node
// A strict checker of TLC trip-record files, written from the filing rules alone (it shares no code with
// whatever wrote the file), so a fault in the writer cannot hide itself here.
//   node e2e/support/tlc-validator.mjs FILE [--sha256 HEX] [--rows N] [--name NAME]
// Exit 0 and one "ok" line when the file passes; exit 1 and one line per fault otherwise.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const tlcHeader = Object.freeze([
  'dispatching_base_number', 'pickup_date', 'pickup_time', 'TLC_drivers_license_number', 'license_plate',
  'affiliated_base_number', 'pickup_location_type', 'pickup_location_name', 'pickup_longitude', 'pickup_latitude',
  'dropoff_date', 'dropoff_time', 'dropoff_location_type', 'dropoff_location_name', 'dropoff_longitude', 'dropoff_latitude',
  'congestion_zone_flag', 'shared_request_flag', 'shared_match_flag', 'access_a_ride_flag', 'WAV_request_flag',
  'request_date', 'request_time', 'originating_base_number', 'on_scene_date', 'on_scene_time',
]);

const baseLicence = /^B\d{5}$/;
const fileName = /^(B\d{5})_(\d{8})-(\d{8})\.csv$/;

/** Whether "YYYYMMDD" is a real calendar day. */
function realCompactDay(text) {
  const year = Number(text.slice(0, 4));
  const month = Number(text.slice(4, 6));
  const day = Number(text.slice(6, 8));
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/** "MM-DD-YYYY" of a real day → "YYYYMMDD", else null. */
function tlcDay(text) {
  const match = /^(\d{2})-(\d{2})-(\d{4})$/.exec(text);
  if (!match) return null;
  const compact = `${match[3]}${match[1]}${match[2]}`;
  return realCompactDay(compact) ? compact : null;
}

/** "HH:mm:ss" (24 hours) → "HHmmss", else null. */
function tlcTime(text) {
  const match = /^(\d{2}):(\d{2}):(\d{2})$/.exec(text);
  if (!match || Number(match[1]) > 23 || Number(match[2]) > 59 || Number(match[3]) > 59) return null;
  return `${match[1]}${match[2]}${match[3]}`;
}

/**
 * RFC 4180, strictly: records end in CRLF (the last one may omit it), a quote may appear only as a whole
 * quoted field with doubled inner quotes, and nothing follows a closing quote but a comma or a line end.
 * Returns { records, errors }.
 */
export function parseRfc4180(text) {
  const records = [];
  const errors = [];
  let record = [];
  let field = '';
  let index = 0;
  let line = 1;
  const endField = () => { record.push(field); field = ''; };
  while (index < text.length) {
    const fieldStart = index;
    if (text[index] === '"') {
      index += 1;
      for (;;) {
        if (index >= text.length) { errors.push(`line ${line}: unterminated quoted field`); return { records, errors }; }
        const ch = text[index];
        if (ch === '"') {
          if (text[index + 1] === '"') { field += '"'; index += 2; continue; }
          index += 1;
          break;
        }
        if (ch === '\n') line += 1;
        field += ch;
        index += 1;
      }
    } else {
      while (index < text.length && text[index] !== ',' && text[index] !== '\r' && text[index] !== '\n') {
        if (text[index] === '"') errors.push(`line ${line}: quote inside an unquoted field`);
        field += text[index];
        index += 1;
      }
    }
    endField();
    if (index >= text.length) { records.push(record); record = []; break; }
    const ch = text[index];
    if (ch === ',') {
      index += 1;
      if (index >= text.length) { record.push(''); records.push(record); record = []; }
      continue;
    }
    if (ch === '\r' && text[index + 1] === '\n') {
      records.push(record);
      record = [];
      index += 2;
      line += 1;
      continue;
    }
    if (ch === '\n') errors.push(`line ${line}: bare LF line ending (CRLF required)`);
    else if (ch === '\r') errors.push(`line ${line}: bare CR line ending (CRLF required)`);
    else errors.push(`line ${line}: characters after a closing quote at field starting ${fieldStart}`);
    return { records, errors };
  }
  return { records, errors };
}

function coordinate(value, limit) {
  if (value === '') return true;
  if (!/^-?\d{1,3}\.\d{5}$/.test(value)) return false;
  return Math.abs(Number(value)) <= limit;
}

const flagRules = {
  congestion_zone_flag: ['Y', 'N'],
  shared_request_flag: ['Y', 'N'],
  shared_match_flag: ['Y', 'N'],
  access_a_ride_flag: ['', 'Y', 'N'],
  WAV_request_flag: ['', 'Y', 'N'],
};
const locationTypes = ['Airport', 'Intersection of', 'Exact Address'];

/** The faults of one data record (an object by header label), each prefixed with the row number. */
function rowFaults(row, number, base) {
  const faults = [];
  const fault = (text) => faults.push(`row ${number}: ${text}`);
  if (row.dispatching_base_number !== base) fault(`dispatching_base_number "${row.dispatching_base_number}" is not the file's base ${base}`);
  for (const member of ['affiliated_base_number', 'originating_base_number']) {
    if (row[member] !== '' && !baseLicence.test(row[member])) fault(`${member} "${row[member]}" is not B and five digits`);
  }
  const pickupDay = tlcDay(row.pickup_date);
  const pickupTime = tlcTime(row.pickup_time);
  const dropoffDay = tlcDay(row.dropoff_date);
  const dropoffTime = tlcTime(row.dropoff_time);
  if (pickupDay === null) fault(`pickup_date "${row.pickup_date}" is not a real MM-DD-YYYY date`);
  if (pickupTime === null) fault(`pickup_time "${row.pickup_time}" is not HH:mm:ss`);
  if (dropoffDay === null) fault(`dropoff_date "${row.dropoff_date}" is not a real MM-DD-YYYY date`);
  if (dropoffTime === null) fault(`dropoff_time "${row.dropoff_time}" is not HH:mm:ss`);
  if (pickupDay && pickupTime && dropoffDay && dropoffTime && `${dropoffDay}${dropoffTime}` < `${pickupDay}${pickupTime}`) {
    fault('drop-off is before pickup');
  }
  for (const [date, time] of [['request_date', 'request_time'], ['on_scene_date', 'on_scene_time']]) {
    if (row[date] === '' && row[time] === '') continue;
    if (tlcDay(row[date]) === null) fault(`${date} "${row[date]}" is not a real MM-DD-YYYY date`);
    if (tlcTime(row[time]) === null) fault(`${time} "${row[time]}" is not HH:mm:ss`);
  }
  if (!/^\d+$/.test(row.TLC_drivers_license_number)) fault(`TLC_drivers_license_number "${row.TLC_drivers_license_number}" is not digits only`);
  if (!/^[A-Z0-9]+$/.test(row.license_plate)) fault(`license_plate "${row.license_plate}" is not upper-case letters and digits`);
  for (const side of ['pickup', 'dropoff']) {
    const type = row[`${side}_location_type`];
    const longitude = row[`${side}_longitude`];
    const latitude = row[`${side}_latitude`];
    if (!locationTypes.includes(type)) fault(`${side}_location_type "${type}" is not one of ${locationTypes.join(', ')}`);
    if (!coordinate(longitude, 180)) fault(`${side}_longitude "${longitude}" is not empty or five decimals within ±180`);
    if (!coordinate(latitude, 90)) fault(`${side}_latitude "${latitude}" is not empty or five decimals within ±90`);
    if ((longitude === '') !== (latitude === '')) fault(`${side} has one coordinate without the other`);
    if (row[`${side}_location_name`] === '' && longitude === '') fault(`${side} has neither a location name nor coordinates`);
  }
  for (const [member, allowed] of Object.entries(flagRules)) {
    if (!allowed.includes(row[member])) fault(`${member} "${row[member]}" is not one of ${allowed.map((v) => v || '(empty)').join(', ')}`);
  }
  return faults;
}

/**
 * Checks a file's name and bytes. `expected` may carry `sha256` and `rows` (the submission's artifact).
 * Returns { errors, rows, sha256, base }.
 */
export function validateTlcFile(name, bytes, expected = {}) {
  const errors = [];
  const buffer = Buffer.from(bytes);
  const sha256 = createHash('sha256').update(buffer).digest('hex');
  const named = fileName.exec(name);
  let base = '';
  if (!named) errors.push(`file name "${name}" is not {B and five digits}_{yyyymmdd}-{yyyymmdd}.csv`);
  else {
    base = named[1];
    if (!realCompactDay(named[2]) || !realCompactDay(named[3])) errors.push(`file name "${name}" names a day that does not exist`);
    else if (named[2] > named[3]) errors.push(`file name "${name}" ends before it starts`);
  }
  if (buffer.length >= 3 && buffer[0] === 0xef && buffer[1] === 0xbb && buffer[2] === 0xbf) errors.push('the file starts with a byte-order mark');
  const text = new TextDecoder('utf-8', { fatal: false }).decode(buffer);
  if (text.includes('\uFFFD')) errors.push('the file is not valid UTF-8');
  const { records, errors: parseErrors } = parseRfc4180(text.startsWith('\uFEFF') ? text.slice(1) : text);
  errors.push(...parseErrors);
  if (records.length === 0) errors.push('the file is empty');
  const header = records[0] ?? [];
  if (header.length !== tlcHeader.length || header.some((label, i) => label !== tlcHeader[i])) {
    errors.push(`the header is not the 26 labels in order: ${header.join(',')}`);
  }
  const data = records.slice(1);
  data.forEach((record, i) => {
    const number = i + 1;
    if (record.length !== tlcHeader.length) {
      errors.push(`row ${number}: ${record.length} fields, not ${tlcHeader.length}`);
      return;
    }
    const row = Object.fromEntries(tlcHeader.map((label, j) => [label, record[j]]));
    errors.push(...rowFaults(row, number, base));
  });
  if (expected.rows !== undefined && Number(expected.rows) !== data.length) errors.push(`${data.length} rows, the submission says ${expected.rows}`);
  if (expected.sha256 !== undefined && String(expected.sha256).toLowerCase() !== sha256) errors.push(`SHA-256 ${sha256} is not the submission's ${expected.sha256}`);
  return { errors, rows: data.length, sha256, base };
}

function main(argv) {
  const args = [...argv];
  const options = {};
  let file = '';
  while (args.length > 0) {
    const arg = args.shift();
    if (arg === '--sha256') options.sha256 = args.shift();
    else if (arg === '--rows') options.rows = Number(args.shift());
    else if (arg === '--name') options.name = args.shift();
    else file = arg;
  }
  if (!file) {
    console.error('usage: tlc-validator.mjs FILE [--sha256 HEX] [--rows N] [--name NAME]');
    return 2;
  }
  const result = validateTlcFile(options.name ?? path.basename(file), readFileSync(file), options);
  if (result.errors.length > 0) {
    for (const error of result.errors) console.error(error);
    return 1;
  }
  console.log(`ok: ${result.rows} rows, base ${result.base}, sha256 ${result.sha256}`);
  return 0;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) process.exit(main(process.argv.slice(2)));
