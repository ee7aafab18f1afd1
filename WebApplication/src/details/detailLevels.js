import { translateDicomTag } from '../helpers/index.js'
import { instancesCountOf, loadInstances, loadSeries } from './resourceLists.js'

// The two levels that the study details list, as data: how a level's records are loaded, the
// columns of its table, which "expand" values of the address unfold its rows from the start,
// the member of a record that lists its children (when the host lists them), and the name of its
// table for screen readers.
//
// A column: its width, its title and tooltip (functions of the catalogue's `t`, absent for the
// leading empty cell), the value of a record's cell, whether that value is also the cell's
// tooltip, and whether the cells are centred.

const tag = (name) => (record) => record.MainDicomTags?.[name] ?? ''
const translated = (name) => () => translateDicomTag(name)

export const DETAIL_LEVELS = Object.freeze({
  series: {
    load: (source, parentId, tags) => loadSeries(source, parentId, tags.study, tags.patient),
    columns: [
      { width: '2%' },
      { width: '7%', title: translated('SeriesNumber'), value: tag('SeriesNumber') },
      { width: '40%', title: translated('SeriesDescription'), value: tag('SeriesDescription'), valueAsTooltip: true },
      { width: '11%', title: translated('Modality'), value: tag('Modality') },
      { width: '5%', title: (t) => `# ${t('instances')}`, tooltip: (t) => t('instances_number'), value: instancesCountOf, centered: true },
    ],
    unfoldedBy: ['series', 'instance'],
    childrenMember: 'Instances',
    title: (t) => t('series_plural'),
  },
  instance: {
    load: (source, parentId, tags) => loadInstances(source, parentId, tags.series, tags.study, tags.patient),
    columns: [
      { width: '2%' },
      { width: '7%', title: translated('InstanceNumber'), value: tag('InstanceNumber') },
      { width: '40%', title: () => 'SOP Instance UID', value: tag('SOPInstanceUID'), valueAsTooltip: true },
      {
        width: '5%',
        title: (t) => `# ${t('frames')}`,
        tooltip: translated('NumberOfFrames'),
        value: tag('NumberOfFrames'),
        centered: true,
      },
    ],
    unfoldedBy: ['instance'],
    childrenMember: null,
    title: (t) => t('instances'),
  },
})

export const isDetailLevel = (level) => Object.hasOwn(DETAIL_LEVELS, level)
