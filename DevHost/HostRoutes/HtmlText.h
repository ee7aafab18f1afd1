#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // The text as HTML shows it, in an element or in a quoted attribute: "&", "<", ">", '"' and
    // "'" become character references, so that no value can open an element or leave an
    // attribute.
    std::string EscapeHtml(const std::string& text);
  }
}
