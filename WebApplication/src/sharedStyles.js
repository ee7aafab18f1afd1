// Styles every page needs; imported by each entry so that they land in the shared style sheet.
// Of Bootstrap, the rules that a page of the interface can use (tools/bootstrapRules.js).
import 'bootstrap/dist/css/bootstrap.min.css?used-rules'
// Of the icon fonts, the rules every icon needs and the glyphs the interface shows: the build cuts
// the rest of their glyph tables out (tools/iconFontSheets.js), the main page loads them later.
import 'bootstrap-icons/font/bootstrap-icons.css?used-icons'
import '@fortawesome/fontawesome-free/css/all.min.css?used-icons'
import './assets/css/common.css'
