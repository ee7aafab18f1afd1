/*
 * Escapes text for string literals, assembler strings and dependency files. The two string forms
 * share one bytewise routine, while paths have a scheme of their own.
 */
#include "Escaping.h"

namespace EmbeddedResourcesGenerator
{
  namespace
  {
    // C++ and the GNU assembler accept the same escapes for these bytes.
    std::string EscapeQuoted(const std::string& bytes)
    {
      static const char kOctal[] = "01234567";
      std::string escaped;
      escaped.reserve(bytes.size());

      for (char c : bytes)
      {
        // A negative char would shift in ones and turn the first octal digit of a high byte into
        // 7.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
        {
          escaped += '\\';
          escaped += c;
        }
        else if (byte >= 0x20 && byte < 0x7f)
        {
          escaped += c;
        }
        else
        {
          escaped += '\\';
          // The top digit holds two bits and the others three: byte 0xE9 (233) becomes \351.
          escaped += kOctal[(byte >> 6) & 7];
          escaped += kOctal[(byte >> 3) & 7];
          escaped += kOctal[byte & 7];
        }
      }

      return escaped;
    }
  }

  std::string EscapeCppString(const std::string& bytes)
  {
    return EscapeQuoted(bytes);
  }

  std::string EscapeAssemblerString(const std::string& bytes)
  {
    return EscapeQuoted(bytes);
  }

  std::string EscapeDepfilePath(const std::string& path)
  {
    std::string escaped;
    escaped.reserve(path.size());

    for (char c : path)
    {
      if (c == ' ' || c == '#' || c == '\\')
      {
        escaped += '\\';
        escaped += c;
      }
      else if (c == '$')
      {
        // Make reads a single dollar sign as the start of a variable reference.
        escaped += "$$";
      }
      else
      {
        escaped += c;
      }
    }

    return escaped;
  }
}
