#pragma once

namespace Morvane
{
  enum HttpMethod
  {
    HttpMethod_Get = 0,
    HttpMethod_Post = 1,
    HttpMethod_Delete = 2,
    HttpMethod_Put = 3
  };

  // "GET", "POST", "DELETE", "PUT", and "?" for any other value.
  const char* EnumerationToString(HttpMethod method);
}
