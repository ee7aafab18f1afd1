/*
 * Sends a QIDO-RS request, gathers the answer in memory and converts each match into a tag tree.
 * The status is judged only after the exchange ends, so the body of a refusal is at hand for the
 * message. One match that cannot be converted makes the whole query fail, and no partial list is
 * returned.
 */
#include "DicomWeb/DicomWebClientQuery.h"

#include "DicomWeb/DicomWebClientJson.h"

#include "MorvaneException.h"

#include <json/reader.h>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Far beyond what a query capped by "limit" answers; past it the server is not answering a
      // query.
      const size_t kMaximumAnswerSize = size_t(256) * 1024 * 1024;

      [[noreturn]] void ThrowBadAnswer(const DicomWebTarget& target, const std::string& why)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               "The DICOMweb server \"" + target.name + "\" " + why, false);
      }
    }

    Json::Value QueryDicomWebServer(const DicomWebTarget& target, const std::string& uri,
                                    const Json::Value& arguments)
    {
      // The path is checked before anything is sent: "/studies" with {"limit": 10} asks for
      // "studies?limit=10".
      OutgoingRequest request =
        MakeDicomWebRequest(target, "GET", CheckRelativeUri(uri) + FormatQueryArguments(arguments));
      request.headers.emplace_back("Accept", "application/dicom+json");

      std::string body;
      OutgoingAnswer answer;
      // The headers are not needed, but the callback must be set: calling an empty std::function
      // throws.
      answer.addHeader = [](const std::string&, const std::string&) {};
      answer.addChunk = [&body, &target](const char* data, size_t size) {
        // The size is tested before appending, so the body never grows past the limit. The
        // exception stops the exchange and leaves SendToDicomWebServer as it was thrown.
        if (body.size() + size > kMaximumAnswerSize)
        {
          ThrowBadAnswer(target, "answered more than a query can answer");
        }
        body.append(data, size);
      };
      const uint16_t status = SendToDicomWebServer(target, request, answer);

      if (status == 204)
      {
        return Json::arrayValue;
      }
      if (status != 200)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol,
                               DescribeDicomWebRefusal(target, status, body), false);
      }

      Json::Value matches;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      // A 200 with a blank body is taken for no matches; the JSON parser would report it as an
      // error.
      if (body.find_first_not_of(" \t\r\n") == std::string::npos)
      {
        return Json::arrayValue;
      }
      if (!reader->parse(body.data(), body.data() + body.size(), &matches, &errors) ||
          !matches.isArray())
      {
        ThrowBadAnswer(target, "did not answer the query with a list in JSON");
      }

      Json::Value result = Json::arrayValue;
      for (const Json::Value& match : matches)
      {
        Json::Value tree;
        ConvertDicomJsonToTagsTree(tree, match);
        result.append(tree);
      }
      return result;
    }
  }
}
