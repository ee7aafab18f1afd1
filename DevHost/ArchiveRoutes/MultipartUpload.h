#pragma once

#include "Rest/RestRequest.h"

#include <functional>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Called for each part of a multipart upload, in order: the part's name (its file name, else
    // its form field name, else "part N") and a temporary file holding its bytes, removed once
    // the call returns.
    typedef std::function<void(const std::string& entry, const std::string& path)> UploadPartSink;

    // True when the request is a multipart upload, as an HTML form or "curl -F" sends one: a
    // multipart content type with a boundary, and a body that begins with that boundary (a body
    // that does not is the file itself, whatever its content type says). The body, in memory or
    // in the request's body file, is read in chunks by the framework's multipart reader, so only
    // one part at a time is held in memory. A malformed body throws ErrorCode_BadRequest after
    // the parts before the fault went to the sink; a body without its closing boundary calls
    // truncated() after its complete parts.
    bool ReadMultipartUpload(const RestRequest& request, const UploadPartSink& sink,
                             const std::function<void()>& truncated);
  }
}
