// The files of a drop, as { file, path }: dropped files as they are, dropped folders walked
// breadth first. A directory reader gives its entries in batches (a hundred at a time in
// Chromium), so each folder is read again until a batch comes back empty. An entry that cannot be
// read is logged and left out; the others are still found.

// The entries must be taken while the drop event is being handled: the browser empties the
// transfer once the handler returns, before anything awaited has run.
export function droppedEntries(dataTransfer) {
  const entries = []
  for (const item of dataTransfer?.items ?? []) {
    if (item.kind !== 'file') {
      continue
    }
    const entry = item.webkitGetAsEntry?.()
    if (entry) {
      entries.push(entry)
    } else {
      // A transfer built by a page rather than dragged from the desktop holds bare files.
      const file = item.getAsFile()
      if (file) {
        entries.push({ isFile: true, fullPath: file.name, file: (resolve) => resolve(file) })
      }
    }
  }
  return entries
}

const entryPath = (entry) => String(entry.fullPath ?? entry.name).replace(/^\/+/, '')

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject))

const readBatch = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject))

async function readDirectory(entry) {
  const reader = entry.createReader()
  const children = []
  for (;;) {
    const batch = await readBatch(reader)
    if (batch.length === 0) {
      return children
    }
    children.push(...batch)
  }
}

export async function filesOfEntries(entries) {
  const files = []
  const queue = [...entries]
  for (let next = 0; next < queue.length; next++) {
    const entry = queue[next]
    try {
      if (entry.isDirectory) {
        queue.push(...(await readDirectory(entry)))
      } else if (entry.isFile) {
        files.push({ file: await fileOf(entry), path: entryPath(entry) })
      }
    } catch (error) {
      console.warn(`"${entryPath(entry)}" could not be read and is not uploaded:`, error?.message ?? error)
    }
  }
  return files
}

// The files that a chooser gave: a folder chooser names each with its path below the chosen
// folder, a file chooser by its name.
export function chosenFiles(fileList) {
  return [...(fileList ?? [])].map((file) => ({ file, path: file.webkitRelativePath || file.name }))
}
