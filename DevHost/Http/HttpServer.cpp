#include "Http/HttpServer.h"

#include "Http/ConnectionThreads.h"
#include "Http/HttpExchange.h"
#include "Http/KeepAliveServer.h"
#include "Rest/TemporaryFile.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // bodyFile: where an upload's body was kept, or "" when it is in the request.
      void Serve(RestGateway& gateway, const httplib::Request& request, httplib::Response& response,
                 const std::string& bodyFile = "")
      {
        RestAnswer answer;
        try
        {
          RestRequest restRequest;
          if (HasAmbiguousBodyLength(request))
          {
            // KeepAliveServer closes the connection after this answer.
            answer.SetError(ErrorCode_BadRequest,
                            "The request states the length of its body twice, differently",
                            RestAnswer::ErrorMessage_Reason);
          }
          else if (!ReadHttpRequest(restRequest, request))
          {
            answer.SetMethodNotAllowed("GET,POST,PUT,DELETE");
          }
          else
          {
            restRequest.bodyFile = bodyFile;
            gateway.Call(answer, restRequest, true);
          }
        }
        catch (const MorvaneException& e)
        {
          answer.SetError(e.GetErrorCode(), e.GetDetails());
        }
        catch (const std::exception& e)
        {
          answer.SetError(ErrorCode_InternalError, e.what());
        }

        WriteHttpResponse(response, answer);
        // The path only: a query string may carry a credential ("?token=...").
        CLOG(TRACE, HTTP) << request.method << " " << request.path << " -> " << response.status;
      }

      // An upload goes to a temporary file as it arrives, so that it costs no memory whatever
      // its size; the file goes once the request is answered.
      void ServeUpload(RestGateway& gateway, const httplib::Request& request,
                       httplib::Response& response, const httplib::ContentReader& reader)
      {
        TemporaryFile body(".upload");
        std::FILE* file = std::fopen(body.GetPath().c_str(), "wb");
        bool kept = (file != nullptr);
        if (kept)
        {
          reader([&](const char* data, size_t length) {
            kept = kept && std::fwrite(data, 1, length, file) == length;
            return kept;
          });
          kept = (std::fclose(file) == 0) && kept;
        }
        if (!kept)
        {
          RestAnswer answer;
          answer.SetError(ErrorCode_CannotWriteFile, "The host cannot keep the upload",
                          RestAnswer::ErrorMessage_Reason);
          WriteHttpResponse(response, answer);
          return;
        }
        Serve(gateway, request, response, body.GetPath());
      }
    }

    HttpServer::HttpServer(RestGateway& gateway) : gateway_(gateway) {}

    HttpServer::~HttpServer()
    {
      Stop();
    }

    void HttpServer::Start(const std::string& address, uint16_t port, unsigned int threadsCount,
                           unsigned int keepAliveSeconds)
    {
      if (server_)
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }

      std::unique_ptr<KeepAliveServer> server(new KeepAliveServer);
      server->new_task_queue = [threadsCount] {
        return new ConnectionThreads(threadsCount, kMaximumThreads,
                                     std::chrono::seconds(kIdleThreadSeconds));
      };
      server->set_keep_alive_timeout(keepAliveSeconds);
      server->set_payload_max_length(kMaximumBodySize);
      // A page loads a few dozen files and answers at start: the library's default of five
      // requests per connection makes the browser open new ones in the middle of that, and
      // Nagle's algorithm holds back the last piece of each answer until the browser's delayed
      // acknowledgement.
      server->set_keep_alive_max_count(kKeepAliveRequests);
      server->set_tcp_nodelay(true);

      // One handler for every path: the host routes by itself. The pattern only has to match
      // anything (request targets are bounded by the HTTP library, so the match stays cheap).
      RestGateway& gateway = gateway_;
      const httplib::Server::Handler handler = [&gateway](const httplib::Request& request,
                                                          httplib::Response& response) {
        Serve(gateway, request, response);
      };
      server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
        // The library hands its own, non-const request here before it reads the body.
        PrepareRawBody(const_cast<httplib::Request&>(request));
        return httplib::Server::HandlerResponse::Unhandled;
      });
      // Uploads and STOW-RS bodies of any size.
      for (const char* upload : {"/instances", "/dicom-web/studies", "/dicom-web/studies/[^/]+"})
      {
        server->Post(upload,
                     [&gateway](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
                       ServeUpload(gateway, request, response, reader);
                     });
      }
      const std::string anyPath = ".*";
      server->Get(anyPath, handler);
      server->Post(anyPath, handler);
      server->Put(anyPath, handler);
      server->Delete(anyPath, handler);
      server->Patch(anyPath, handler);
      server->Options(anyPath, handler);

      if (!server->bind_to_port(address, port) || !server->WidenBacklog())
      {
        throw MorvaneException(ErrorCode_HttpPortUnavailable,
                               "Cannot listen on " + address + ":" + std::to_string(port) +
                                 " (address unknown, port privileged or already in use)",
                               false);
      }

      server_ = std::move(server);
      listenEnded_ = false;
      KeepAliveServer* running = server_.get();
      thread_ = std::thread([this, running] {
        running->listen_after_bind();
        listenEnded_ = true;
      });
    }

    void HttpServer::Stop()
    {
      if (server_)
      {
        // The library's stop does nothing before its listening loop has begun on thread_: a
        // stop asked for right after Start would be lost and the join below would never return.
        while (!server_->is_running() && !listenEnded_)
        {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server_->Stop();
        if (thread_.joinable())
        {
          thread_.join();
        }
        server_.reset();
      }
    }
  }
}
