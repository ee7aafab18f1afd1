// The retrieve-and-view page's work: find the study locally, else on the modality, retrieve it
// from there while counting what has arrived, then open the viewer. Everything it asks goes
// through `client`, so that it runs the same against the host and a scripted one:
//   findStudy(uid)                          the local study record or undefined
//   remoteDicomFind(level, modality, query) the answers; rejects when the query fails
//   retrieve(modality, uid)                 starts the move to our own AE title, answers the job ID
//   getJobStatus(id), getStudyInstances(id)
//   viewerAddress(viewer, { uid, id })      (async) the viewer's address, or null for a viewer we do not know
//   navigate(address)                       leaves the page
//   sleep(ms)
// `show(update)` receives each change of what the page shows: { state, retrievedCount, reason }.

export const FIRST_REFRESH_DELAY = 200
export const REFRESH_DELAY_STEP = 200
export const MAX_REFRESH_DELAY = 2000

const nextDelay = (delay) => Math.min(delay + REFRESH_DELAY_STEP, MAX_REFRESH_DELAY)

function describe(error) {
  return error?.response?.data?.Message ?? error?.response?.data?.Details ?? error?.message ?? String(error)
}

// The study and its options from the page's query.
export function readAddress(query) {
  return {
    studyUid: query.get('StudyInstanceUID') ?? query.get('study') ?? null,
    modality: query.get('modality'),
    viewer: query.get('viewer') ?? 'tiber-app',
  }
}

export async function retrieveAndView({ studyUid, modality, viewer }, client, show) {
  let studyId = null
  const stop = (state, reason, log) => {
    console.error(log)
    show({ state, reason })
  }
  const openViewer = async () => {
    let address
    try {
      address = await client.viewerAddress(viewer, { uid: studyUid, id: studyId })
    } catch (error) {
      // The OHIF address needs the options: without them the page would wait for ever.
      stop('error', describe(error), `The viewer's address could not be made: ${describe(error)}`)
      return
    }
    if (typeof address !== 'string') {
      stop('error', `unsupported viewer: ${viewer}`, `unsupported viewer: ${viewer}`)
      return
    }
    client.navigate(address)
  }

  if (!studyUid) {
    stop('not-found', null, 'No study defined.  Use StudyInstanceUID=1.2.3.... in your url')
    return
  }
  show({ state: 'finding-locally' })
  try {
    studyId = (await client.findStudy(studyUid))?.ID ?? null
  } catch (error) {
    stop('error', describe(error), `Could not look the study up locally: ${describe(error)}`)
    return
  }
  if (studyId !== null) {
    await openViewer()
    return
  }
  if (!modality) {
    stop('not-found', null, 'The study is not stored locally and the address names no modality to ask')
    return
  }

  show({ state: 'finding-remotely' })
  let answers
  try {
    answers = await client.remoteDicomFind('Study', modality, { StudyInstanceUID: studyUid })
  } catch (error) {
    stop('error', describe(error), `The query of the modality "${modality}" failed: ${describe(error)}`)
    return
  }
  if (!Array.isArray(answers) || answers.length === 0) {
    stop('not-found', null, `The modality "${modality}" does not have the study ${studyUid}`)
    return
  }

  let jobId
  try {
    jobId = await client.retrieve(modality, studyUid)
  } catch (error) {
    stop('error', describe(error), `The retrieval could not start: ${describe(error)}`)
    return
  }
  let retrievedCount = 0
  show({ state: 'retrieving', retrievedCount })

  // One chain of waits: each poll starts after the previous one has been answered.
  let delay = FIRST_REFRESH_DELAY
  for (;;) {
    await client.sleep(delay)
    delay = nextDelay(delay)
    let job
    try {
      job = await client.getJobStatus(jobId)
    } catch (error) {
      stop('error', describe(error), `Could not follow the retrieval: ${describe(error)}`)
      return
    }
    if (job?.State === 'Failure') {
      const reason = job.ErrorDescription ?? job.ErrorDetails ?? 'Failure'
      stop('error', reason, `The retrieval failed: ${reason}`)
      return
    }
    if (job?.State === 'Success') {
      break
    }
    try {
      if (studyId === null) {
        studyId = (await client.findStudy(studyUid))?.ID ?? null
      }
      if (studyId !== null) {
        retrievedCount = (await client.getStudyInstances(studyId)).length
        show({ state: 'retrieving', retrievedCount })
      }
    } catch (error) {
      // The count is only news: the job decides the outcome.
      console.error('Could not count the retrieved instances:', describe(error))
    }
  }

  if (studyId === null) {
    try {
      studyId = (await client.findStudy(studyUid))?.ID ?? null
    } catch (error) {
      console.error('Could not look the retrieved study up:', describe(error))
    }
  }
  await openViewer()
}
