#!/usr/bin/env node
// make-cp437-js.mjs [OUT]: writes the page's code page 437 table (web/cp437.js by default) from
// the console's own table in console/core/cp437.cpp, so that the page and the programs map
// characters by one table. The page's tests check that the written file is up to date.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
export const kSourcePath = join(root, "console", "core", "cp437.cpp");
export const kOutputPath = join(root, "web", "cp437.js");

// The 256 code points of the console's table, in code order.
export function codePointsOf(source) {
  const body = /kCp437\s*=\s*\{([^}]*)\}/.exec(source);
  if (!body) throw new Error("no kCp437 table in the console's source");
  const points = [...body[1].matchAll(/0x([0-9A-Fa-f]+)/g)].map((m) => parseInt(m[1], 16));
  if (points.length !== 256) throw new Error(`the table has ${points.length} entries, not 256`);
  return points;
}

export function moduleText(points) {
  const lines = [];
  for (let i = 0; i < 256; i += 12) {
    lines.push("  " + points.slice(i, i + 12).map((p) => "0x" + p.toString(16).toUpperCase().padStart(4, "0")).join(", ") + ",");
  }
  return [
    "// Code page 437 as Unicode code points, by code; codes 0, 32 and 255 show as a blank.",
    "// Written by tools/make-cp437-js.mjs from console/core/cp437.cpp: do not edit by hand.",
    "export const kCp437 = Object.freeze([",
    ...lines,
    "]);",
    "",
  ].join("\n");
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2] ?? kOutputPath;
  writeFileSync(out, moduleText(codePointsOf(readFileSync(kSourcePath, "utf8"))));
}
