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
    // Called before the HTTP library reads a request's body: every upload is taken as raw
    // bytes whatever its content type (the library would parse a form, or refuse one it cannot
    // parse), and a POST or PUT with neither Content-Length nor chunked encoding has an empty
    // body (HTTP/1.1), where the library would wait for the connection to close. What is
    // changed here is put back by ReadHttpRequest.
    void PrepareRawBody(httplib::Request& request);

    // Fills the request from what the HTTP library parsed: the path of the raw target decoded
    // once, the query arguments in order, the headers as sent (without the library's own
    // address entries) and the body. HEAD is served as GET. Throws MorvaneException
    // (ErrorCode_BadUri) for a target that cannot be routed; false for a method the host's API
    // does not know.
    bool ReadHttpRequest(RestRequest& target, const httplib::Request& request);

    // True when the request states its body's length in two ways that can disagree: two
    // Content-Length headers of different values, or a Content-Length beside a
    // Transfer-Encoding. A peer in front of the host may have framed the request otherwise, so
    // the request is refused (400), and the connection closed after the answer (KeepAliveServer).
    bool HasAmbiguousBodyLength(const httplib::Request& request);

    // Writes the answer into the library's response. A file answer is streamed in pieces and,
    // when the answer owned it, deleted once sent; the answer then no longer owns it.
    void WriteHttpResponse(httplib::Response& target, RestAnswer& answer);
  }
}
