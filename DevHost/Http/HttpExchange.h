#pragma once

#include "Rest/RestAnswer.h"
#include "Rest/RestRequest.h"

namespace httplib
{
  struct Request;
  struct Response;
}

namespace Morvane
{
  namespace DevHost
  {
    // Fills the request from what the HTTP library parsed: the path of the raw target decoded
    // once, the query arguments in order, the headers as sent (without the library's own
    // address entries) and the body. HEAD is served as GET. Throws MorvaneException
    // (ErrorCode_BadUri) for a target that cannot be routed; false for a method the host's API
    // does not know.
    bool ReadHttpRequest(RestRequest& target, const httplib::Request& request);

    // Writes the answer into the library's response. A file answer is streamed in pieces and,
    // when the answer owned it, deleted once sent; the answer then no longer owns it.
    void WriteHttpResponse(httplib::Response& target, RestAnswer& answer);
  }
}
