// The Material Icons names the console's sources render. Icons are written three ways:
//   <span class="material-icons">name</span>, or {{ cond ? 'name' : 'other' }} inside it;
//   `icon: 'name'` in a table (navigation, resource kinds, figures);
//   `return 'name'` (or a conditional of names) in a function whose name ends in "Icon".
// Anything else is not seen: write new icons one of these ways.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

const namePattern = /^[a-z0-9_]+$/;

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(full);
    return /\.(vue|ts)$/.test(entry.name) && !/\.test\.ts$|test-setup\.ts$|\.d\.ts$/.test(entry.name) ? [full] : [];
  });
}

/** String literals of an expression that are results, not operands of a comparison. */
function resultLiterals(expression) {
  const names = [];
  for (const match of expression.matchAll(/'([^'\\]*)'/g)) {
    const before = expression.slice(0, match.index).trimEnd();
    const after = expression.slice(match.index + match[0].length).trimStart();
    if (/[=!]==?$/.test(before) || /^[=!]==?/.test(after)) continue;
    if (match[1] !== '') names.push(match[1]);
  }
  return names;
}

function templateNames(text) {
  const names = [];
  const element = /<(\w+)\b[^>]*\bclass="[^"]*\bmaterial-icons\b[^"]*"[^>]*>([\s\S]*?)<\/\1>/g;
  for (const [, , content] of text.matchAll(element)) {
    const inner = content.trim();
    const expression = /^\{\{([\s\S]*)\}\}$/.exec(inner);
    if (expression) names.push(...resultLiterals(expression[1]));
    else names.push(inner);
  }
  return names;
}

function scriptNames(text) {
  const names = [...text.matchAll(/\bicon:\s*'([^']*)'/g)].map((match) => match[1]);
  for (const match of text.matchAll(/function\s+\w+Icon\s*\([^)]*\)[^{]*\{/g)) {
    let depth = 1;
    let end = match.index + match[0].length;
    while (depth > 0 && end < text.length) {
      if (text[end] === '{') depth += 1;
      else if (text[end] === '}') depth -= 1;
      end += 1;
    }
    const body = text.slice(match.index + match[0].length, end - 1);
    for (const statement of body.matchAll(/\breturn\b([^;]*);/g)) names.push(...resultLiterals(statement[1]));
  }
  return names;
}

/** Every icon name in the sources under `srcDir`, sorted, each with the files that use it. */
export function iconNamesInSources(srcDir) {
  const found = new Map();
  for (const file of sourceFiles(srcDir)) {
    const text = readFileSync(file, 'utf8');
    const names = file.endsWith('.vue') ? [...templateNames(text), ...scriptNames(text)] : scriptNames(text);
    for (const name of names) {
      if (!found.has(name)) found.set(name, new Set());
      found.get(name).add(path.relative(srcDir, file));
    }
  }
  return new Map([...found.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([name, files]) => [name, [...files].sort()]));
}

export const isIconName = (name) => namePattern.test(name);
