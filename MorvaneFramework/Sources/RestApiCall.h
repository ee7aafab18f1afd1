#pragma once

#include "HttpMethod.h"

#include <map>
#include <string>
#include <vector>

namespace Morvane
{
  // What a handler of the routing tree receives: the URI, the values of its wildcards and the
  // components matched by a catch-all tail. POST and PUT also carry the body.
  struct RestApiCall
  {
    std::vector<std::string> uri;
    std::map<std::string, std::string> uriArguments;
    std::vector<std::string> trailing;
  };

  struct RestApiGetCall : RestApiCall
  {
    static const HttpMethod kMethod = HttpMethod_Get;
  };

  struct RestApiDeleteCall : RestApiCall
  {
    static const HttpMethod kMethod = HttpMethod_Delete;
  };

  struct RestApiPostCall : RestApiCall
  {
    static const HttpMethod kMethod = HttpMethod_Post;
    std::string body;
  };

  struct RestApiPutCall : RestApiCall
  {
    static const HttpMethod kMethod = HttpMethod_Put;
    std::string body;
  };
}
