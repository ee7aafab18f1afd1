#pragma once

#include <map>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // A media type with its parameters, as in Content-Type or one entry of Accept:
    // `multipart/related; type="application/dicom"; boundary=abc`. The type and the parameter
    // names are kept in lower case, the values as sent without their quotes.
    struct MediaType
    {
      std::string type;  // "multipart/related"
      std::map<std::string, std::string> parameters;

      // The parameter's value, or "" when absent.
      std::string Get(const std::string& name) const;
    };

    // False when the text has no "type/subtype".
    bool ParseMediaType(MediaType& target, const std::string& text);

    // The entries of an Accept header (commas inside quotes do not separate); entries that
    // cannot be read are left out.
    void ParseAcceptHeader(std::vector<MediaType>& target, const std::string& header);
  }
}
