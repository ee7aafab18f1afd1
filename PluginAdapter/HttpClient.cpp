// The request's settings, the whole-answer forms and the buffered call (host service 27). The
// streamed call is in HttpClientStream.cpp.

#include "HttpClient.h"

#include "BodySize.h"
#include "HttpClientInternals.h"
#include "JsonText.h"
#include "MemoryBuffer.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  namespace
  {
    // Lets the host tell an unset option from a set one by a null pointer. The result points into
    // the argument, which must stay alive and unchanged during the host call.
    const char* NullIfEmpty(const std::string& text)
    {
      return text.empty() ? nullptr : text.c_str();
    }
  }


  // A new client is a GET in chunked mode with no body; the status reads 0 until a call has
  // written one.
  HttpClient::HttpClient() :
    httpStatus_(0),
    method_(MorvanePluginHttpMethod_Get),
    timeout_(0),
    pkcs11_(false),
    chunkedBody_(nullptr),
    chunkedMode_(true)
  {
  }


  // Merges into the present headers: a name already there gets the new value, the others stay.
  // Names are compared with case, so "Accept" and "accept" are two entries.
  void HttpClient::AddHeaders(const HttpHeaders& headers)
  {
    for (const auto& header : headers)
    {
      headers_[header.first] = header.second;
    }
  }


  void HttpClient::SetCredentials(const std::string& username, const std::string& password)
  {
    username_ = username;
    password_ = password;
  }


  void HttpClient::ClearCredentials()
  {
    username_.clear();
    password_.clear();
  }


  void HttpClient::SetCertificate(const std::string& certificateFile, const std::string& keyFile,
                                  const std::string& keyPassword)
  {
    certificateFile_ = certificateFile;
    certificateKeyFile_ = keyFile;
    certificateKeyPassword_ = keyPassword;
  }


  void HttpClient::ClearCertificate()
  {
    certificateFile_.clear();
    certificateKeyFile_.clear();
    certificateKeyPassword_.clear();
  }


  void HttpClient::SetBody(const std::string& body)
  {
    fullBody_ = body;
    chunkedBody_ = nullptr;
  }


  // Takes the text without copying it; the caller's string comes back holding the previous body.
  void HttpClient::SwapBody(std::string& body)
  {
    fullBody_.swap(body);
    chunkedBody_ = nullptr;
  }


  // Only the address is kept, so each Execute reads on from wherever the producer then stands;
  // nothing here rewinds it.
  void HttpClient::SetBody(IRequestBody& body)
  {
    fullBody_.clear();
    chunkedBody_ = &body;
  }


  void HttpClient::ClearBody()
  {
    fullBody_.clear();
    chunkedBody_ = nullptr;
  }


  // Serves either mode for a receiver. In buffered mode the other Execute overload does the call,
  // and the receiver hears nothing until the whole answer has arrived.
  void HttpClient::Execute(IAnswer& answer)
  {
    if (chunkedMode_)
    {
      if (chunkedBody_ != nullptr)
      {
        ExecuteWithStream(httpStatus_, answer, *chunkedBody_);
      }
      else
      {
        // The wrapper copies fullBody_ and gives away its copy, so the same client can be executed
        // again with the same body.
        Internals::MemoryRequestBody wrapper(fullBody_);
        ExecuteWithStream(httpStatus_, answer, wrapper);
      }
    }
    else
    {
      HttpHeaders answerHeaders;
      std::string answerBody;
      Execute(answerHeaders, answerBody);

      for (const auto& header : answerHeaders)
      {
        answer.AddHeader(header.first, header.second);
      }
      if (!answerBody.empty())
      {
        answer.AddChunk(answerBody.data(), answerBody.size());
      }
    }
  }


  // In chunked mode this goes through the receiver overload with a collecting answer. The two
  // overloads call each other, but each does so only in the mode the other handles itself, so they
  // can't recurse without end.
  void HttpClient::Execute(HttpHeaders& answerHeaders, std::string& answerBody)
  {
    if (chunkedMode_)
    {
      Internals::MemoryAnswer answer;
      Execute(answer);
      answerHeaders = answer.GetHeaders();
      answer.GetBody().Flatten(answerBody);
    }
    else if (chunkedBody_ != nullptr)
    {
      // The buffered service takes one block, so a producer is drained first and its chunks
      // joined: "ab" then "c" is sent as "abc".
      Internals::ChunkedBuffer buffer;
      std::string chunk;
      while (chunkedBody_->ReadNextChunk(chunk))
      {
        buffer.AddChunk(chunk.data(), chunk.size());
        // Hands the producer an empty string each time, so one that appends doesn't repeat the
        // previous chunk.
        chunk.clear();
      }

      std::string body;
      buffer.Flatten(body);
      ExecuteWithoutStream(httpStatus_, answerHeaders, answerBody, body);
    }
    else
    {
      ExecuteWithoutStream(httpStatus_, answerHeaders, answerBody, fullBody_);
    }
  }


  void HttpClient::Execute(HttpHeaders& answerHeaders, Json::Value& answerBody)
  {
    std::string body;
    Execute(answerHeaders, body);

    // The null start for an empty body makes the parser see no input at all, which it refuses. Two
    // log lines result: the parser's reason, then this one.
    if (!ReadJsonInternal(answerBody, body.empty() ? nullptr : body.data(), body.size(), true))
    {
      LogError("Cannot convert HTTP answer body to JSON");
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadFileFormat);
    }
  }


  void HttpClient::Execute()
  {
    HttpHeaders answerHeaders;
    std::string answerBody;
    Execute(answerHeaders, answerBody);
  }


  // The status comes in as a reference because a const method can't write its own httpStatus_; the
  // host fills it through the record. Answer headers arrive as a JSON object, the body as raw
  // bytes.
  void HttpClient::ExecuteWithoutStream(uint16_t& httpStatus, HttpHeaders& answerHeaders,
                                        std::string& answerBody, const std::string& body) const
  {
    const uint32_t bodySize = CheckBodySize(body.size());
    MorvanePluginContext* context = GetGlobalContext();

    // Holds pointers into headers_, not copies, so it has to live until the host call returns.
    PluginHttpHeaders lists(headers_);
    const bool hasCertificate = !certificateFile_.empty();

    MemoryBuffer answerBodyBuffer;
    MemoryBuffer answerHeadersBuffer;
    MorvanePluginCallHttpClientFull record{
      *answerBodyBuffer,
      *answerHeadersBuffer,
      &httpStatus,
      static_cast<uint32_t>(method_),
      url_.c_str(),
      lists.GetSize(),
      lists.GetNames(),
      lists.GetValues(),
      body.empty() ? nullptr : body.data(),
      bodySize,
      NullIfEmpty(username_),
      NullIfEmpty(password_),
      timeout_,
      NullIfEmpty(certificateFile_),
      hasCertificate ? NullIfEmpty(certificateKeyFile_) : nullptr,
      hasCertificate ? NullIfEmpty(certificateKeyPassword_) : nullptr,
      static_cast<uint8_t>(pkcs11_ ? 1 : 0)};

    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_CallHttpClientFull, &record);
    if (code != 0)
    {
      // The host gave nothing in either buffer.
      answerBodyBuffer.Release();
      answerHeadersBuffer.Release();
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }

    // An empty header buffer throws ErrorCode_InternalError inside ToJson, and text that isn't
    // JSON throws ErrorCode_BadFileFormat.
    Json::Value headers;
    answerHeadersBuffer.ToJson(headers);
    if (!headers.isObject())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    // The caller's map is untouched up to here, but a value that isn't a string throws halfway and
    // leaves it partly filled. The body is written last, so it changes only when all headers were
    // good.
    answerHeaders.clear();
    for (const std::string& name : headers.getMemberNames())
    {
      if (!headers[name].isString())
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
      }
      answerHeaders[name] = headers[name].asString();
    }

    answerBodyBuffer.ToString(answerBody);
  }
}
