// Time the most-recent walk takes to fill the list when every request to the host takes the same
// delay, beside one search answering the same rows through the same delay. The client answers
// from a change log of N studies held in memory, so the figure is the walk's scheduling of its
// requests and nothing of the host's own work.
//
//   node bench/web-most-recent/measure.mjs [--studies 100] [--delay 20] [--runs 5] [--against FILE]
//
// `--against` names another copy of the walk's module (for instance one taken from an earlier
// commit with `git show REV:WebApplication/src/studylist/mostRecentWalk.js > /tmp/walk.js`, placed
// beside the current one so that its imports resolve), measured in the same run.
import { parseArgs } from "node:util";
import { fileURLToPath, pathToFileURL } from "node:url";
import { resolve } from "node:path";

const { values } = parseArgs({
  options: {
    studies: { type: "string", default: "100" },
    delay: { type: "string", default: "20" },
    runs: { type: "string", default: "5" },
    against: { type: "string" },
  },
});
const studies = Number(values.studies);
const delay = Number(values.delay);
const runs = Number(values.runs);

const later = (value) =>
  new Promise((done) => setTimeout(() => done(value), delay));

// study-N received as change N, with an instance change before each, as the host logs them
const log = [];
for (let n = 1; n <= studies; n++) {
  log.push(
    { ChangeType: "NewInstance", ID: `instance-${n}` },
    { ChangeType: "NewStudy", ID: `study-${n}` },
  );
}
log.forEach((change, index) => (change.Seq = index + 1));
const study = (id) => ({
  ID: id,
  Labels: [],
  MainDicomTags: { StudyDescription: id },
});

const client = {
  getLastChangeId: () => later(log.length),
  getChanges: (since, limit) =>
    later(
      log.filter((change) => change.Seq > since && change.Seq <= since + limit),
    ),
  getStudy: (id) => later(study(id)),
};

async function timeWalk(createMostRecentWalk) {
  const listed = [];
  const walk = createMostRecentWalk({
    client,
    list: { clear: () => listed.splice(0), add: (row) => listed.push(row.ID) },
    settings: () => ({
      maxStudies: studies,
      countStudies: studies,
      labelsFilter: [],
    }),
    status: { loading: false, displaying: false, failure: null },
  });
  const started = performance.now();
  await walk.start();
  const elapsed = performance.now() - started;
  return { elapsed, listed };
}

async function timeSearch() {
  const started = performance.now();
  const rows = await later(
    log
      .filter((change) => change.ChangeType === "NewStudy")
      .map((change) => study(change.ID)),
  );
  return { elapsed: performance.now() - started, rows };
}

async function median(measure) {
  await measure(); // warm-up
  const times = [];
  let last;
  for (let i = 0; i < runs; i++) {
    last = await measure();
    times.push(last.elapsed);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], last };
}

const here = fileURLToPath(new URL(".", import.meta.url));
const current = await import(
  pathToFileURL(
    resolve(here, "../../WebApplication/src/studylist/mostRecentWalk.js"),
  )
);
const walk = await median(() => timeWalk(current.createMostRecentWalk));
const search = await median(timeSearch);
const expected = [...log]
  .reverse()
  .filter((c) => c.ChangeType === "NewStudy")
  .map((c) => c.ID)
  .slice(0, studies);
if (JSON.stringify(walk.last.listed) !== JSON.stringify(expected))
  throw new Error("the walk listed other rows");

console.log(`${studies} studies, ${delay} ms per request, median of ${runs}`);
console.log(`one search through the same delay: ${search.ms.toFixed(0)} ms`);
console.log(
  `most-recent walk: ${walk.ms.toFixed(0)} ms (${(walk.ms / search.ms).toFixed(2)} x the search)`,
);
if (values.against) {
  const other = await import(pathToFileURL(resolve(values.against)));
  const before = await median(() => timeWalk(other.createMostRecentWalk));
  if (JSON.stringify(before.last.listed) !== JSON.stringify(walk.last.listed))
    throw new Error("the two walks listed different rows");
  console.log(
    `walk of ${values.against}: ${before.ms.toFixed(0)} ms (${(before.ms / walk.ms).toFixed(2)} x the current walk, same rows in the same order)`,
  );
}
