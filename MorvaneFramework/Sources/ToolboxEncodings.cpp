/*
 * Converts between raw bytes and Base64, and wraps Base64 content in data URIs. The data URI
 * functions delegate the content to EncodeBase64 and DecodeBase64. Results are built in local
 * strings before the outputs change.
 */
#include "Toolbox.h"

#include "MorvaneException.h"

#include <boost/beast/core/detail/base64.hpp>
#include <boost/regex.hpp>

namespace Morvane
{
  namespace
  {
    bool IsBase64Character(char c)
    {
      return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/' || c == '=');
    }
  }

  namespace Toolbox
  {
    void EncodeBase64(std::string& target, const std::string& source)
    {
      namespace base64 = boost::beast::detail::base64;

      // The string is sized for the padded result, then cut to the count that encode returns: one
      // byte "A" takes 4 characters, "QQ==".
      std::string result(base64::encoded_size(source.size()), '\0');
      result.resize(base64::encode(result.data(), source.data(), source.size()));
      target.swap(result);
    }

    void DecodeBase64(std::string& target, const std::string& source)
    {
      namespace base64 = boost::beast::detail::base64;

      // Blanks and line breaks are refused too, so wrapped Base64 must be joined by the caller
      // first.
      for (char c : source)
      {
        if (!IsBase64Character(c))
        {
          throw MorvaneException(ErrorCode_BadFileFormat);
        }
      }

      std::string result(base64::decoded_size(source.size()), '\0');
      result.resize(base64::decode(result.data(), source.data(), source.size()).first);
      target.swap(result);
    }

    void EncodeDataUriScheme(std::string& target, const std::string& mime,
                             const std::string& content)
    {
      std::string base64;
      EncodeBase64(base64, content);
      // The type is inserted as given; DecodeDataUriScheme refuses the result if mime is empty or
      // contains ";".
      target = "data:" + mime + ";base64," + base64;
    }

    bool DecodeDataUriScheme(std::string& mime, std::string& content, const std::string& source)
    {
      static const boost::regex kPattern("data:([^;]+);base64,([a-zA-Z0-9=+/]*)",
                                         boost::regex::icase);

      boost::cmatch what;
      if (!boost::regex_match(source.c_str(), source.c_str() + source.size(), what, kPattern))
      {
        return false;
      }

      // The pattern admits just the characters DecodeBase64 accepts, so its alphabet check cannot
      // throw here. The match points into source, so both groups are read before content is
      // swapped.
      std::string decoded;
      DecodeBase64(decoded, what[2]);
      mime = what[1];
      content.swap(decoded);
      return true;
    }
  }
}
