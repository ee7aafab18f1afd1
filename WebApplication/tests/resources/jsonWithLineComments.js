// Parses JSON text with line comments ("//" to the end of the line, outside strings), the format
// of the server's configuration files.
export function parseJsonWithLineComments(text) {
  let output = ''
  let inString = false
  for (let i = 0; i < text.length; i++) {
    const c = text[i]
    if (inString) {
      output += c
      if (c === '\\') output += text[++i]
      else if (c === '"') inString = false
    } else if (c === '"') {
      inString = true
      output += c
    } else if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') i++
      output += '\n'
    } else {
      output += c
    }
  }
  return JSON.parse(output)
}
