alpha two
