#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // One request that the host sends for an extension (its HTTP client, or a request to a peer),
    // over plain HTTP with cpp-httplib.
    struct OutgoingRequest
    {
      std::string method = "GET";
      std::string url;  // "http://host:port/path?query"
      std::vector<std::pair<std::string, std::string>> headers;
      std::string username;  // basic authentication when not empty
      std::string password;
      uint32_t timeout = 0;  // seconds; 0: 60

      std::string body;  // sent with its length...
      // ...unless this is set: then the body is sent with chunked transfer encoding, each chunk
      // asked for in turn. It gives false at the end; it reports a failure by throwing.
      std::function<bool(std::string& chunk)> nextChunk;
      // ...or this: then the body is this file, sent with its length and read as it goes, so
      // that a large file is never held whole. ErrorCode_InexistentFile when it cannot be read.
      std::string bodyFile;
    };

    // Where the answer goes. Each callback reports a failure by throwing; the request then stops
    // and the exception leaves SendRequest.
    struct OutgoingAnswer
    {
      std::function<void(const std::string& name, const std::string& value)> addHeader;
      std::function<void(const char* data, size_t size)> addChunk;
    };

    // The method of an extension's request (MorvanePluginHttpMethod_Get, _Post, _Put or
    // _Delete) by name; ErrorCode_ParameterOutOfRange for any other code.
    const char* GetOutgoingMethodName(uint32_t method);

    // Sends the request and gives the HTTP status of the answer (every status is an answer, not
    // an error). Throws MorvaneException: ErrorCode_BadRequest for a URL that is not plain
    // http://, ErrorCode_NetworkProtocol when the server cannot be reached or the exchange
    // breaks, ErrorCode_Timeout after the timeout; an exception of a callback is rethrown as is.
    uint16_t SendRequest(const OutgoingRequest& request, const OutgoingAnswer& answer);

    // A series of requests to one server over a connection kept open between them (HTTP
    // keep-alive; a connection the server has closed is opened again), for work that sends many
    // requests to the same place, such as the instances of a study to a peer. Not thread-safe.
    class OutgoingConnection
    {
    public:
      // `url` names the server ("http://host:port/..."); ErrorCode_BadRequest when it is not
      // plain http://.
      explicit OutgoingConnection(const std::string& url);
      ~OutgoingConnection();

      OutgoingConnection(const OutgoingConnection&) = delete;
      OutgoingConnection& operator=(const OutgoingConnection&) = delete;

      // As SendRequest; a request to another server than the connection's is ErrorCode_BadRequest.
      uint16_t Send(const OutgoingRequest& request, const OutgoingAnswer& answer);

    private:
      struct Client;
      std::string origin_;
      std::unique_ptr<Client> client_;
    };
  }
}
