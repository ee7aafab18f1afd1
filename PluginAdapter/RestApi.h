// Calls into the host's own REST API and HTTP client with one policy for their results: true
// when the host answered, false when it says the resource does not exist (host codes 7 and 17;
// results are then left as they were), MorvaneException with the host's code for any other
// failure. Each call uses a temporary MemoryBuffer, released before returning.
//
// afterPlugins: clear, the host's built-in REST API alone answers; set, the request is
// dispatched like an incoming one, so that routes registered by extensions answer too.

#pragma once

#include "HttpHelpers.h"

#include <json/value.h>

#include <cstddef>
#include <string>

namespace MorvanePlugins
{
  // On success the body, emptied for an empty body.
  bool RestApiGetString(std::string& result, const std::string& uri, bool afterPlugins);
  bool RestApiGetString(std::string& result, const std::string& uri, const HttpHeaders& headers,
                        bool afterPlugins);

  // On success with a non-empty body, the parsed body; an empty body leaves `result` untouched.
  bool RestApiGet(Json::Value& result, const std::string& uri, bool afterPlugins);
  bool RestApiGet(Json::Value& result, const std::string& uri, const HttpHeaders& headers,
                  bool afterPlugins);

  // A non-empty answer is copied into `result`; an empty one leaves it untouched.
  bool RestApiPost(std::string& result, const std::string& uri, const void* body, size_t bodySize,
                   bool afterPlugins);

  // As RestApiGet to JSON. JSON bodies are sent in their compact text.
  bool RestApiPost(Json::Value& result, const std::string& uri, const void* body, size_t bodySize,
                   bool afterPlugins);
  bool RestApiPost(Json::Value& result, const std::string& uri, const Json::Value& body,
                   bool afterPlugins);
  bool RestApiPost(Json::Value& result, const std::string& uri, const Json::Value& body,
                   const HttpHeaders& headers, bool afterPlugins);
  bool RestApiPut(Json::Value& result, const std::string& uri, const void* body, size_t bodySize,
                  bool afterPlugins);
  bool RestApiPut(Json::Value& result, const std::string& uri, const Json::Value& body,
                  bool afterPlugins);

  bool RestApiDelete(const std::string& uri, bool afterPlugins);

  // The host's HTTP client; an empty user name or password is passed as null.
  bool HttpDelete(const std::string& url, const std::string& username, const std::string& password);
}
