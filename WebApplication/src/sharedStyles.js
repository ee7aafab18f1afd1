// Styles every page needs; imported by each entry so that they land in the shared style sheet.
import 'bootstrap/dist/css/bootstrap.min.css'
import 'bootstrap-icons/font/bootstrap-icons.css'
import '@fortawesome/fontawesome-free/css/all.min.css'
import './assets/css/common.css'
