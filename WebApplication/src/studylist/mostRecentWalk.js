// Fills the list with the most recently received studies, walking the host's change log
// backwards in blocks of 1000 changes. The studies of a block are asked for a few at a time (as
// many as a browser opens connections to one host) and still added strictly in the log's order.
//
// `client`: getLastChangeId(), getChanges(since, limit), getStudy(id).
// `list`: clear(), add(study); `settings()`: { maxStudies, countStudies, labelsFilter }, the cap
// and labels read when a walk starts, the host's count of studies after each block (the
// statistics may arrive after the walk began). `status` is updated in place: loading while the walk runs, displaying once it
// ended by itself (reaching the cap or the start of the log), failure ({ status, message }) when
// the change log could not be read.
//
// The log is read newest first: a "Deleted" change of a study is met before the changes that
// created it, which are then skipped rather than asked for (the host would answer 404). A study
// received again after its deletion is met first, and listed.
//
// Each walk has its own stop flag: a walk that a new one or a search replaced never adds a study
// again, even when its request answers late.

import { failureOf } from '../notices/failureReason.js'

const BLOCK = 1000
const PARALLEL_READS = 6
const STUDY_CHANGES = new Set(['NewStudy', 'StableStudy'])

export function createMostRecentWalk({ client, list, settings, status, nextTick = (next) => setTimeout(next, 1) }) {
  let current = null

  function stop() {
    if (current) {
      current.stopped = true
      current.abandon?.()
      current = null
    }
    status.loading = false
    status.displaying = false
    status.failure = null
  }

  function end(walk, displaying) {
    if (current === walk) {
      current = null
      status.loading = false
      status.displaying = displaying
    }
  }

  async function walkBlock(walk, start, seen, deleted, options) {
    const changes = (await client.getChanges(start, BLOCK)) ?? []
    if (walk.stopped) return end(walk, false)
    const wanted = studiesToRead(changes, seen, deleted, options.maxStudies)
    const answers = readAhead(walk, wanted)
    for (let i = 0; i < wanted.length; i++) {
      const study = await answers[i]
      if (walk.stopped) return end(walk, false)
      if (study && carriesAnyLabel(study, options.labelsFilter)) {
        list.add(study)
      }
    }
    if (seen.size >= options.maxStudies) return end(walk, true)
    if (start > 0 && seen.size < settings().countStudies) {
      return new Promise((resolve, reject) => {
        nextTick(() => walkBlock(walk, Math.max(0, start - BLOCK), seen, deleted, options).then(resolve, reject))
      })
    }
    return end(walk, true)
  }

  // The studies of a block to ask for, newest first, marked seen: which ones does not depend on
  // the answers (a study that cannot be read counts as seen too), so it is known before any
  // request, up to the cap.
  function studiesToRead(changes, seen, deleted, maxStudies) {
    const wanted = []
    for (let i = changes.length - 1; i >= 0 && seen.size < maxStudies; i--) {
      const change = changes[i]
      if (change.ChangeType === 'Deleted' && change.ResourceType === 'Study' && !seen.has(change.ID)) {
        deleted.add(change.ID)
        continue
      }
      if (!STUDY_CHANGES.has(change.ChangeType) || seen.has(change.ID) || deleted.has(change.ID)) continue
      seen.add(change.ID)
      wanted.push(change.ID)
    }
    return wanted
  }

  // One promise per study, in the order given, each settling with the study or null; at most
  // PARALLEL_READS requests are in flight, and none starts once the walk is stopped.
  function readAhead(walk, ids) {
    const settle = []
    const answers = ids.map(() => new Promise((resolve) => settle.push(resolve)))
    let next = 0
    let inFlight = 0
    function launch() {
      while (!walk.stopped && inFlight < PARALLEL_READS && next < ids.length) {
        const index = next++
        inFlight++
        readStudy(ids[index]).then((study) => {
          inFlight--
          settle[index](study)
          launch()
        })
      }
    }
    // a stopped walk's reader need not wait for the answers in flight: it ends at its next step
    walk.abandon = () => settle.forEach((resolve) => resolve(null))
    launch()
    return answers
  }

  async function readStudy(id) {
    try {
      return await client.getStudy(id)
    } catch {
      console.warn('Unable to load study - not authorized ?')
      return null
    }
  }

  // A study passes when no label filter is set or it carries at least one of its labels.
  function carriesAnyLabel(study, labels) {
    return labels.length === 0 || (study.Labels ?? []).some((label) => labels.includes(label))
  }

  // `keepRows`: the listed studies stay (a walk further back than the last one).
  async function start({ keepRows = false } = {}) {
    stop()
    const walk = { stopped: false }
    current = walk
    status.loading = true
    status.displaying = false
    try {
      const last = await client.getLastChangeId()
      if (walk.stopped) return
      if (!keepRows) {
        list.clear()
      }
      const options = settings()
      await walkBlock(walk, Math.max(0, last - BLOCK), new Set(), new Set(), options)
    } catch (error) {
      console.warn('Unable to load the most recent studies:', error?.message ?? error)
      if (current === walk) {
        status.failure = failureOf(error)
      }
      end(walk, false)
    }
  }

  return { start, stop, isRunning: () => current !== null }
}
