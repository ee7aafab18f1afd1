import { execFile } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { sampleDataGenerator } from './buildOutputs.js'

const run = promisify(execFile)

// What a user would pick to upload, made from four generated studies with DCMTK's and libzip's
// own tools: study 1 and 2 hold eleven files each, study 3 one, study 4 twenty-one.
//   studyFolder   ten files of study 1 and the DICOMDIR that dcmmkdir writes for them
//   looseFiles    three files of study 2
//   dicomZip      a ZIP of four other files of study 2, one in a sub-folder
//   emptyZip      a ZIP holding a text file only
//   notDicom      a text file
//   droppedFolder a folder holding 110 copies of a file of study 4 (more than a directory reader
//                 gives in one batch) and, two levels down, two more files of study 4
//   droppedFile   the one file of study 3
export async function makeUploadFixtures() {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-e2e-upload-'))
  const data = join(folder, 'generated')
  await run(sampleDataGenerator(), [data, '--studies', '4', '--slices', '10', '--size', '16'])
  const filesOf = (study) =>
    readdirSync(join(data, study))
      .filter((name) => name.endsWith('.dcm'))
      .sort()
      .map((name) => join(data, study, name))
  const [study1, study2, study3, study4] = ['study-00001', 'study-00002', 'study-00003', 'study-00004'].map(filesOf)

  const studyFolder = join(folder, 'one-study')
  mkdirSync(studyFolder)
  const names = study1.slice(0, 10).map((file, index) => {
    const name = `IM${String(index + 1).padStart(6, '0')}`
    copyFileSync(file, join(studyFolder, name))
    return name
  })
  await run('dcmmkdir', ['+I', ...names], { cwd: studyFolder })

  const dicomZip = join(folder, 'four-instances.zip')
  const entries = study2
    .slice(3, 7)
    .flatMap((file, index) => ['add_file', index === 0 ? `sub/${index}.dcm` : `${index}.dcm`, file, '0', '0'])
  await run('ziptool', ['-n', dicomZip, ...entries])

  const emptyZip = join(folder, 'no-dicom.zip')
  await run('ziptool', ['-n', emptyZip, 'add', 'readme.txt', 'not an image'])

  const notDicom = join(folder, 'notes.txt')
  writeFileSync(notDicom, 'these are notes, not an image\n')

  const droppedFolder = join(folder, 'dropped')
  mkdirSync(join(droppedFolder, 'many'), { recursive: true })
  mkdirSync(join(droppedFolder, 'deep', 'deeper'), { recursive: true })
  for (let index = 0; index < 110; index++) {
    copyFileSync(study4[0], join(droppedFolder, 'many', `copy-${index}.dcm`))
  }
  copyFileSync(study4[1], join(droppedFolder, 'deep', 'deeper', 'a.dcm'))
  copyFileSync(study4[2], join(droppedFolder, 'deep', 'deeper', 'b.dcm'))

  return {
    folder,
    studyFolder,
    looseFiles: study2.slice(0, 3),
    dicomZip,
    emptyZip,
    notDicom,
    droppedFolder,
    droppedFolderFiles: 112,
    droppedFile: study3[0],
  }
}
