#include "DicomServices/PeerJobs.h"

#include "DicomServices/Gzip.h"
#include "Extensions/OutgoingHttp.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"

namespace Morvane
{
  namespace DevHost
  {
    const char* const kPeerStoreJobType = "PeerStore";
    const char* const kPeerAcceleratorJobType = "PeerAcceleratorSend";

    namespace
    {
      OutgoingRequest MakeRequest(const PeerAddress& peer, const std::string& method,
                                  const std::string& path, unsigned int timeoutSeconds)
      {
        OutgoingRequest request;
        request.method = method;
        request.url = peer.url + path;
        request.headers = peer.headers;
        request.username = peer.username;
        request.password = peer.password;
        request.timeout = timeoutSeconds;
        return request;
      }

      // The reason of a refusal, in words a user can act on; the credentials are never part of it.
      std::string DescribeRefusal(const std::string& peerName, uint16_t status,
                                  const std::string& body)
      {
        std::string why = "The peer \"" + peerName + "\" answered HTTP " + std::to_string(status);
        if (status == 401 || status == 403)
        {
          why += ": it refused the credentials";
        }
        else if (!body.empty() && body.size() < 512)
        {
          why += ": " + body;
        }
        return why;
      }

      uint16_t Send(std::string& answerBody, const OutgoingRequest& request,
                    const std::string& peerName)
      {
        OutgoingAnswer answer;
        answer.addHeader = [](const std::string&, const std::string&) {};
        answer.addChunk = [&answerBody](const char* data, size_t size) {
          if (answerBody.size() < 65536)
          {
            answerBody.append(data, size);
          }
        };
        try
        {
          return SendRequest(request, answer);
        }
        catch (MorvaneException& e)
        {
          throw MorvaneException(ErrorCode_NetworkProtocol,
                                 "The peer \"" + peerName + "\" at " + request.url +
                                   " cannot be reached: " +
                                   (e.HasDetails() && *e.GetDetails() ? e.GetDetails() : e.What()),
                                 false);
        }
      }
    }

    std::string GetPeerSystem(const PeerAddress& peer, unsigned int timeoutSeconds)
    {
      std::string body;
      const uint16_t status =
        Send(body, MakeRequest(peer, "GET", "system", timeoutSeconds), peer.url);
      if (status != 200)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol, DescribeRefusal(peer.url, status, body),
                               false);
      }
      return body;
    }

    JobWork MakeStoreToPeerWork(const StoreToPeer& store)
    {
      return [store](Json::Value& content, JobContext& context) {
        content["Peer"] = store.peerName;
        content["InstancesCount"] = static_cast<Json::UInt64>(store.files.size());
        content["InstancesCompleted"] = 0;
        content["InstancesFailed"] = 0;
        content["FailedInstances"] = Json::arrayValue;
        content["Compression"] = store.gzip ? "gzip" : "none";
        uint64_t uncompressedBytes = 0, sentBytes = 0;
        content["UncompressedBytes"] = 0;
        content["SentBytes"] = 0;
        unsigned int completed = 0, failed = 0;
        std::string firstFailure;
        for (size_t i = 0; i < store.files.size(); i++)
        {
          OutgoingRequest request =
            MakeRequest(store.peer, "POST", "instances", store.timeoutSeconds);
          request.headers.emplace_back("Content-Type", "application/dicom");
          SystemToolbox::ReadFile(request.body, store.files[i].path);
          uncompressedBytes += request.body.size();
          if (store.gzip)
          {
            request.body = CompressGzip(request.body);
            request.headers.emplace_back("Content-Encoding", "gzip");
          }
          sentBytes += request.body.size();
          content["UncompressedBytes"] = static_cast<Json::UInt64>(uncompressedBytes);
          content["SentBytes"] = static_cast<Json::UInt64>(sentBytes);

          std::string answer;
          uint16_t status = 0;
          try
          {
            status = Send(answer, request, store.peerName);
            if (status == 401 || status == 403)
            {
              throw MorvaneException(ErrorCode_NetworkProtocol,
                                     DescribeRefusal(store.peerName, status, answer), false);
            }
          }
          catch (MorvaneException&)
          {
            // Nothing more can be sent: what was not sent failed with this one.
            content["InstancesCompleted"] = completed;
            content["InstancesFailed"] = static_cast<Json::UInt64>(store.files.size() - completed);
            for (size_t j = i; j < store.files.size(); j++)
            {
              content["FailedInstances"].append(store.instanceIds[j]);
            }
            throw;
          }
          if (status == 200)
          {
            completed++;
          }
          else
          {
            failed++;
            content["FailedInstances"].append(store.instanceIds[i]);
            if (firstFailure.empty())
            {
              firstFailure = store.files[i].sopInstanceUid + ": " +
                             DescribeRefusal(store.peerName, status, answer);
            }
          }
          content["InstancesCompleted"] = completed;
          content["InstancesFailed"] = failed;
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / store.files.size()));
        }
        if (failed > 0)
        {
          throw MorvaneException(ErrorCode_NetworkProtocol,
                                 std::to_string(failed) + " of " +
                                   std::to_string(store.files.size()) +
                                   " instances were not stored on the peer \"" + store.peerName +
                                   "\" (" + firstFailure + ")",
                                 false);
        }
      };
    }
  }
}
