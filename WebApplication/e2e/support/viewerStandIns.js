// The dev host's stand-ins for the web viewers: the extensions to pretend so that the interface
// finds every viewer present, and what a stand-in page says it was asked to open.

// Each viewer's extension as the interface detects it; the legacy viewer counts only with its
// configuration section.
export const VIEWER_EXTENSIONS = [
  { ID: 'ohif', Version: '3.9', Description: 'OHIF stand-in' },
  { ID: 'tiber-viewer', Version: '1.0', Description: 'TiberViewer stand-in' },
  { ID: 'ravelo-viewer', Version: '1.0', Description: 'RaveloViewer stand-in', Configuration: { ClassicViewer: {} } },
  { ID: 'volview', Version: '4.0', Description: 'VolView stand-in' },
  { ID: 'slidescope', Version: '1.0', Description: 'whole-slide viewer stand-in' },
  { ID: 'meddream', Version: '8.0', Description: 'MedDream stand-in' },
]

// What the stand-in page shows once it has loaded the addresses it was given:
//   viewer   the viewer's extension ("ohif", ...)
//   opened   [{ level, by, value, status? }]: each resource its address names ("by" is
//            "StudyInstanceUID", "SeriesInstanceUID" or "ID"); "status" is the answer of the
//            host to the address the viewer loads it from, when it was given one
//   loaded   [{ uid, instances }]: the studies of a DICOM JSON document it loaded
//   page     the path it was opened at
export async function readStandIn(page) {
  await page.locator('#viewer').waitFor()
  await page.waitForFunction(() => [...document.querySelectorAll('#opened [data-address]')].every((item) => item.dataset.status))
  return page.evaluate(() => ({
    viewer: document.querySelector('#viewer').textContent,
    page: document.querySelector('#page').textContent,
    opened: [...document.querySelectorAll('#opened li')].map((item) => ({
      level: item.dataset.level,
      by: item.dataset.by,
      value: item.textContent,
      ...(item.dataset.status ? { status: item.dataset.status } : {}),
    })),
    loaded: [...document.querySelectorAll('#loaded li')].map((item) => ({
      uid: item.textContent,
      instances: Number(item.dataset.instances),
    })),
  }))
}
