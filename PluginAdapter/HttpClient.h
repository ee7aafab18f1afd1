// An HTTP request to any server, sent by the host's own HTTP client.

#pragma once

#include "HttpHelpers.h"

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace MorvanePlugins
{
  // Holds one request (method, URL, headers, credentials, client certificate, timeout, body) and
  // sends it through the host, either buffered (host service 27) or streamed (service 34, the
  // default: chunked mode). The answer comes back whole or to a receiver object; the body goes
  // whole or is pulled from a producer object, then with chunked transfer encoding.
  //
  // Every host failure throws MorvaneException with the host's code. Errors of the caller's
  // receiver and producer reach the host as codes (nothing is thrown into the host), and the host
  // then fails the call, which throws here. One thread at a time.
  class HttpClient
  {
  public:
    // Receives a streamed answer, on the calling thread, while Execute runs.
    class IAnswer
    {
    public:
      virtual ~IAnswer() {}
      virtual void AddHeader(const std::string& name, const std::string& value) = 0;
      virtual void AddChunk(const void* data, size_t size) = 0;
    };

    // Produces a streamed body: true when it has put a chunk into the string, false at the end.
    class IRequestBody
    {
    public:
      virtual ~IRequestBody() {}
      virtual bool ReadNextChunk(std::string& chunk) = 0;
    };

    // The bridge between a producer and the host's body callbacks during one streamed call.
    class RequestBodyWrapper;

  private:
    uint16_t httpStatus_;
    MorvanePluginHttpMethod method_;
    std::string url_;
    HttpHeaders headers_;
    std::string username_;
    std::string password_;
    uint32_t timeout_;
    std::string certificateFile_;
    std::string certificateKeyFile_;
    std::string certificateKeyPassword_;
    bool pkcs11_;
    std::string fullBody_;
    IRequestBody* chunkedBody_;
    bool chunkedMode_;

    void ExecuteWithStream(uint16_t& httpStatus, IAnswer& answer, IRequestBody& body) const;
    void ExecuteWithoutStream(uint16_t& httpStatus, HttpHeaders& answerHeaders,
                              std::string& answerBody, const std::string& body) const;

  public:
    HttpClient();

    uint16_t GetHttpStatus() const { return httpStatus_; }

    void SetMethod(MorvanePluginHttpMethod method) { method_ = method; }
    MorvanePluginHttpMethod GetMethod() const { return method_; }

    void SetUrl(const std::string& url) { url_ = url; }
    const std::string& GetUrl() const { return url_; }

    // Seconds, as the host counts them; 0 leaves the host's default.
    void SetTimeout(uint32_t timeout) { timeout_ = timeout; }
    uint32_t GetTimeout() const { return timeout_; }

    void SetPkcs11(bool pkcs11) { pkcs11_ = pkcs11; }
    bool IsPkcs11() const { return pkcs11_; }

    // On (the default): the streaming service; off: the buffered one.
    void SetChunkedMode(bool chunked) { chunkedMode_ = chunked; }
    bool IsChunkedMode() const { return chunkedMode_; }

    // Replaces a header of the same name.
    void AddHeader(const std::string& name, const std::string& value) { headers_[name] = value; }
    void AddHeaders(const HttpHeaders& headers);
    void ClearHeaders() { headers_.clear(); }
    const HttpHeaders& GetHeaders() const { return headers_; }

    void SetCredentials(const std::string& username, const std::string& password);
    void ClearCredentials();

    // The key file and its password are sent only together with a certificate file.
    void SetCertificate(const std::string& certificateFile, const std::string& keyFile,
                        const std::string& keyPassword);
    void ClearCertificate();

    // Setting either body clears the other. The producer is not owned: keep it alive until
    // Execute has returned.
    void SetBody(const std::string& body);
    void SwapBody(std::string& body);
    void SetBody(IRequestBody& body);
    void ClearBody();

    // The answer streamed to the receiver (with chunked mode off, its headers and then the
    // whole body as one chunk, none when empty).
    void Execute(IAnswer& answer);

    // The whole answer; the header map is replaced.
    void Execute(HttpHeaders& answerHeaders, std::string& answerBody);

    // The whole answer parsed as JSON: an empty or invalid body logs "Cannot convert HTTP answer
    // body to JSON" and throws ErrorCode_BadFileFormat.
    void Execute(HttpHeaders& answerHeaders, Json::Value& answerBody);

    // The answer is discarded.
    void Execute();
  };
}
