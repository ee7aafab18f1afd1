#include "HttpMethod.h"

namespace Morvane
{
  const char* EnumerationToString(HttpMethod method)
  {
    switch (method)
    {
      case HttpMethod_Get:
        return "GET";
      case HttpMethod_Post:
        return "POST";
      case HttpMethod_Delete:
        return "DELETE";
      case HttpMethod_Put:
        return "PUT";
      default:
        return "?";
    }
  }
}
