/*
 * Escapes text for HTML in a single pass over the input, so the ampersands it writes are not
 * escaped again.
 */
#include "HostRoutes/HtmlText.h"

namespace Morvane
{
  namespace DevHost
  {
    std::string EscapeHtml(const std::string& text)
    {
      std::string result;
      result.reserve(text.size());
      for (char c : text)
      {
        switch (c)
        {
          case '&':
            result += "&amp;";
            break;
          case '<':
            result += "&lt;";
            break;
          case '>':
            result += "&gt;";
            break;
          case '"':
            result += "&quot;";
            break;
          case '\'':
            result += "&#39;";
            break;
          default:
            // Bytes of multi-byte UTF-8 characters pass through here unchanged, since none equals
            // an ASCII character.
            result += c;
        }
      }
      return result;
    }
  }
}
