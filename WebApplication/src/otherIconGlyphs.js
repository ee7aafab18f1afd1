// Every glyph of the icon fonts that the shared style sheet leaves out (see iconGlyphs.js).
import 'bootstrap-icons/font/bootstrap-icons.css?other-glyphs'
import '@fortawesome/fontawesome-free/css/all.min.css?other-glyphs'
