/*
 * Turns a base64 data URL into a MIME type and raw bytes. The URL is cut at its first comma: the
 * header before it must end in ";base64" and gives the type, and the payload after it goes to the
 * decoder. The decoder reports bad input by returning false, and the URL splitter turns that into
 * an ErrorCode_BadRequest exception.
 */
#include "Dicom/DataUrl.h"

#include "MorvaneException.h"

#include <algorithm>
#include <cctype>

namespace Morvane
{
  namespace DevHost
  {
    // On false, target keeps the bytes decoded before the offending character, so callers must not
    // use it.
    bool DecodeBase64(std::string& target, const std::string& source)
    {
      target.clear();
      target.reserve(source.size() / 4 * 3);
      uint32_t accumulator = 0;
      int bits = 0;
      bool padding = false;
      for (char c : source)
      {
        int value;
        if (c >= 'A' && c <= 'Z')
          value = c - 'A';
        else if (c >= 'a' && c <= 'z')
          value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
          value = c - '0' + 52;
        else if (c == '+')
          value = 62;
        else if (c == '/')
          value = 63;
        else if (c == '=')
        {
          padding = true;
          continue;
        }
        else if (std::isspace(static_cast<unsigned char>(c)))
          continue;
        else
          return false;

        if (padding)
        {
          return false;  // data after padding
        }
        // Each character adds 6 bits and a byte leaves once 8 are pending: "TWE=" gives 19, 22 and
        // 4, which is 18 bits, hence the two bytes "Ma" with 2 bits left over and dropped. Older
        // bits shifted out of the accumulator have already been emitted.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8)
        {
          bits -= 8;
          target.push_back(static_cast<char>((accumulator >> bits) & 0xff));
        }
      }
      return true;
    }

    void DecodeDataUrl(std::string& mimeType, std::string& content, const std::string& dataUrl)
    {
      const std::string prefix = "data:";
      const size_t comma = dataUrl.find(',');
      if (dataUrl.compare(0, prefix.size(), prefix) != 0 || comma == std::string::npos)
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "\"Content\" must be a data URL (data:<type>;base64,...)", false);
      }

      std::string header = dataUrl.substr(prefix.size(), comma - prefix.size());
      const std::string base64Suffix = ";base64";
      if (header.size() < base64Suffix.size() ||
          header.compare(header.size() - base64Suffix.size(), base64Suffix.size(), base64Suffix) !=
            0)
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "The data URL of \"Content\" must be base64-encoded", false);
      }
      header.resize(header.size() - base64Suffix.size());
      // Other parameters are cut off here: "image/png;name=x" becomes "image/png".
      mimeType = header.substr(0, header.find(';'));
      std::transform(mimeType.begin(), mimeType.end(), mimeType.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

      if (!DecodeBase64(content, dataUrl.substr(comma + 1)))
      {
        throw MorvaneException(ErrorCode_BadRequest,
                               "The data URL of \"Content\" is not valid base64", false);
      }
    }
  }
}
