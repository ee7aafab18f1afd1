#pragma once

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Splits "data:<mime>;base64,<payload>" and decodes the payload. The MIME type is returned in
    // lower case, without parameters. Throws MorvaneException(ErrorCode_BadRequest) for text
    // that is not a base64 data URL.
    void DecodeDataUrl(std::string& mimeType, std::string& content, const std::string& dataUrl);

    // Strict base64 (padding optional, white space ignored). False on any other character.
    bool DecodeBase64(std::string& target, const std::string& source);
  }
}
