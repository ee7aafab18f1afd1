#!/usr/bin/env node
// clang-tidy-files.mjs BUILD_DIR JOBS LOG < FILES: runs clang-tidy (.clang-tidy, the build's
// compile_commands.json) on the listed sources, JOBS at a time, and exits 1 when any of them has
// a finding; the findings go to stderr, clang-tidy's whole output to LOG. Called by scripts/lint
// after the build, whose dependency files (.o.d) are then current.
//
// A file that came out clean is remembered in a cache folder (LUMORA_TIDY_CACHE, by default
// BUILD_DIR/clang-tidy-cache) under a digest of everything its result depends on: clang-tidy's
// version, .clang-tidy, the compile command, and the contents of the source and of every header
// it includes. The next run checks again only the files whose digest changed. Only clean results
// are remembered, so a finding always shows. LUMORA_TIDY_CACHE=off checks every file.
import { spawn, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const [buildDir, jobsText, logPath] = process.argv.slice(2);
if (!buildDir || !jobsText || !logPath) {
  console.error("usage: clang-tidy-files.mjs BUILD_DIR JOBS LOG < FILES");
  process.exit(2);
}
const root = process.cwd();
const jobs = Math.max(1, Number.parseInt(jobsText, 10) || 1);
const files = fs.readFileSync(0, "utf8").split("\n").filter(Boolean);
const cacheSetting = process.env.LUMORA_TIDY_CACHE ?? "";
const cacheDir =
  cacheSetting === "off" ? null : path.resolve(cacheSetting || path.join(buildDir, "clang-tidy-cache"));

// In-tree paths count relative to the tree, so that the same sources in another checkout give the
// same digest (and can share a cache folder).
const portable = (text) => text.split(root).join("<tree>");

const contentDigests = new Map();
function contentDigest(file) {
  let digest = contentDigests.get(file);
  if (digest === undefined) {
    try {
      digest = createHash("sha256").update(fs.readFileSync(file)).digest("hex");
    } catch {
      digest = "missing";
    }
    contentDigests.set(file, digest);
  }
  return digest;
}

// The files a compilation read, from the dependency file the compiler wrote beside the object
// (paths relative to the entry's directory); null when there is none.
function dependencies(entry) {
  const output = entry.output ?? / -o (\S+)/.exec(entry.command ?? "")?.[1];
  if (!output) return null;
  let text;
  try {
    text = fs.readFileSync(path.resolve(entry.directory, output + ".d"), "utf8");
  } catch {
    return null;
  }
  const body = text.replace(/\\\n/g, " ").replace(/^[^:]*:/, "");
  return body
    .split(/\s+/)
    .filter(Boolean)
    .map((name) => path.resolve(entry.directory, name));
}

const commands = new Map();
for (const entry of JSON.parse(fs.readFileSync(path.join(buildDir, "compile_commands.json"), "utf8"))) {
  commands.set(path.resolve(entry.directory, entry.file), entry);
}

const common = createHash("sha256")
  .update(execFileSync("clang-tidy", ["--version"], { encoding: "utf8" }))
  .update(fs.readFileSync(".clang-tidy"))
  .digest("hex");

function cacheKey(file) {
  const entry = commands.get(path.resolve(file));
  const deps = entry && dependencies(entry);
  if (!deps) return null;
  const hash = createHash("sha256").update(common).update(portable(entry.command ?? entry.arguments.join(" ")));
  for (const dep of [path.resolve(file), ...new Set(deps)].sort()) {
    hash.update(`${portable(dep)} ${contentDigest(dep)}\n`);
  }
  return hash.digest("hex");
}

if (cacheDir) fs.mkdirSync(cacheDir, { recursive: true });
const pending = [];
let remembered = 0;
for (const file of files) {
  const key = cacheDir ? cacheKey(file) : null;
  if (key && fs.existsSync(path.join(cacheDir, key))) {
    remembered++;
  } else {
    pending.push({ file, key });
  }
}
console.log(
  `lint: clang-tidy on ${pending.length} of ${files.length} files` +
    (remembered ? ` (${remembered} unchanged since they were last clean)` : ""),
);

const log = fs.createWriteStream(logPath);
const failed = [];
let next = 0;
function runOne() {
  if (next === pending.length) return Promise.resolve();
  const { file, key } = pending[next++];
  return new Promise((resolve) => {
    const child = spawn("clang-tidy", ["-p", buildDir, "--quiet", file], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    const chunks = [];
    child.stdout.on("data", (chunk) => chunks.push(chunk));
    child.stderr.on("data", (chunk) => chunks.push(chunk));
    child.on("close", (code) => {
      const output = Buffer.concat(chunks).toString("utf8");
      log.write(`=== ${file}\n${output}`);
      if (code === 0) {
        if (key) fs.writeFileSync(path.join(cacheDir, key), file + "\n");
      } else {
        failed.push({ file, output });
      }
      resolve();
    });
  }).then(runOne);
}
await Promise.all(Array.from({ length: Math.min(jobs, pending.length) }, runOne));
await new Promise((resolve) => log.end(resolve));

if (failed.length > 0) {
  const findings = new Set();
  for (const { file, output } of failed) {
    const lines = output.split("\n").filter((line) => /^\S+:\d+:\d+: (warning|error):/.test(line));
    for (const line of lines.length ? lines : [`${file}: clang-tidy failed without a finding line`]) {
      findings.add(line);
    }
  }
  console.error([...findings].sort().join("\n"));
  console.error(`lint: clang-tidy findings in ${failed.length} files (the whole output is in ${logPath})`);
  process.exit(1);
}
