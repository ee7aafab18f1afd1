#include "Http/HttpServer.h"

#include "Http/HttpExchange.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <httplib.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      void Serve(RestGateway& gateway, const httplib::Request& request, httplib::Response& response)
      {
        RestAnswer answer;
        try
        {
          RestRequest restRequest;
          if (HasAmbiguousBodyLength(request))
          {
            answer.SetError(ErrorCode_BadRequest, "The request states the length of its body twice, differently",
                            RestAnswer::ErrorMessage_Reason);
            answer.AddHeader("Connection", "close");
          }
          else if (!ReadHttpRequest(restRequest, request))
          {
            answer.SetMethodNotAllowed("GET,POST,PUT,DELETE");
          }
          else
          {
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
    }

    HttpServer::HttpServer(RestGateway& gateway) :
      gateway_(gateway)
    {
    }

    HttpServer::~HttpServer()
    {
      Stop();
    }

    void HttpServer::Start(const std::string& address, uint16_t port, unsigned int threadsCount)
    {
      if (server_)
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }

      std::unique_ptr<httplib::Server> server(new httplib::Server);
      server->new_task_queue = [threadsCount] { return new httplib::ThreadPool(threadsCount); };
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
      const httplib::Server::Handler handler = [&gateway](const httplib::Request& request, httplib::Response& response)
      {
        Serve(gateway, request, response);
      };
      server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&)
      {
        // The library hands its own, non-const request here before it reads the body.
        PrepareRawBody(const_cast<httplib::Request&>(request));
        return httplib::Server::HandlerResponse::Unhandled;
      });
      const std::string anyPath = ".*";
      server->Get(anyPath, handler);
      server->Post(anyPath, handler);
      server->Put(anyPath, handler);
      server->Delete(anyPath, handler);
      server->Patch(anyPath, handler);
      server->Options(anyPath, handler);

      if (!server->bind_to_port(address.c_str(), port))
      {
        throw MorvaneException(ErrorCode_HttpPortUnavailable, "Cannot listen on " + address + ":" +
                               std::to_string(port) + " (address unknown, port privileged or already in use)", false);
      }

      server_ = std::move(server);
      httplib::Server* running = server_.get();
      thread_ = std::thread([running] { running->listen_after_bind(); });
    }

    void HttpServer::Stop()
    {
      if (server_)
      {
        server_->stop();
        if (thread_.joinable())
        {
          thread_.join();
        }
        server_.reset();
      }
    }
  }
}
