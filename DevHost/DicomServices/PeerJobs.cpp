/*
 * Sends files to a peer host over HTTP as the work of a job, and fetches a peer's system
 * information. The work builds a PeerTransfer, whose Run sends from the calling thread and a
 * helper, joins the helper, then reports. The senders share a cursor, a table of outcomes, byte
 * totals and the first fatal failure, all under one mutex. A fatal failure keeps either sender
 * from taking another file and is rethrown once the job's content is filled; a refusal of one
 * instance is only recorded.
 */
#include "DicomServices/PeerJobs.h"

#include "DicomServices/Gzip.h"
#include "Extensions/OutgoingHttp.h"
#include "Jobs/FailureText.h"
#include "Jobs/StoreJobTally.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <exception>
#include <mutex>
#include <thread>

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
        // These two statuses get a fixed explanation and the body is left out. Otherwise a body
        // shorter than 512 bytes is quoted: status 500 with "Disk full" ends in "answered HTTP
        // 500: Disk full".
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

      // Over `connection` when given, else over a connection of its own.
      uint16_t Send(std::string& answerBody, const OutgoingRequest& request,
                    const std::string& peerName, OutgoingConnection* connection = nullptr)
      {
        OutgoingAnswer answer;
        answer.addHeader = [](const std::string&, const std::string&) {};
        answer.addChunk = [&answerBody](const char* data, size_t size) {
          // The size is tested before the append, so the text can pass 65536 by part of one chunk:
          // 65000 bytes held plus a chunk of 4096 make 69096, and later chunks are dropped.
          if (answerBody.size() < 65536)
          {
            answerBody.append(data, size);
          }
        };
        try
        {
          return connection != nullptr ? connection->Send(request, answer)
                                       : SendRequest(request, answer);
        }
        catch (MorvaneException& e)
        {
          // Only a failed exchange is reworded here, to name the peer; an HTTP error status is
          // returned for the caller to judge.
          throw MorvaneException(ErrorCode_NetworkProtocol,
                                 "The peer \"" + peerName + "\" at " + request.url +
                                   " cannot be reached: " + GetFailureText(e),
                                 false);
        }
      }

      // Two instances in flight, each over a connection of its own kept open for the whole
      // transfer: the peer stores one while the next travels, and no connection is opened per
      // instance (bench/peer-store compares it with curl posting the files one by one).
      const unsigned int kPeerConnections = 2;

      // One store to a peer: the senders take the files in turn and record what became of each.
      class PeerTransfer
      {
      public:
        // Keeps references to both arguments, which must outlive the transfer. Each file has one
        // slot in outcomes_ and one in reasons_, at its own index.
        PeerTransfer(const StoreToPeer& store, JobContext& context) :
          store_(store),
          context_(context),
          outcomes_(store.files.size(), Outcome_NotSent),
          reasons_(store.files.size())
        {
        }

        void Run(Json::Value& content)
        {
          std::vector<std::thread> helpers;
          // Counts from 1 because the calling thread is a sender too: one file starts no helper,
          // five files start one.
          for (unsigned int i = 1; i < kPeerConnections && i < store_.files.size(); i++)
          {
            helpers.emplace_back([this]() { SendUntilDone(); });
          }
          SendUntilDone();
          // The join is reached because SendUntilDone lets no exception out; destroying a thread
          // that is still joinable would end the process.
          for (std::thread& helper : helpers)
          {
            helper.join();
          }
          // No sender is left, so Report reads the shared members without the lock.
          Report(content);
        }

      private:
        enum Outcome
        {
          Outcome_NotSent,
          Outcome_Stored,
          Outcome_Refused,  // the peer answered, but did not store it
          Outcome_Broken    // nothing more can be sent
        };

        OutgoingRequest MakeInstanceRequest(size_t index)
        {
          OutgoingRequest request =
            MakeRequest(store_.peer, "POST", "instances", store_.timeoutSeconds);
          request.headers.emplace_back("Content-Type", "application/dicom");
          uint64_t uncompressed = 0;
          if (store_.gzip)
          {
            // Compression needs the whole file in memory, and its size is taken before the body is
            // replaced.
            SystemToolbox::ReadFile(request.body, store_.files[index].path);
            uncompressed = request.body.size();
            request.body = CompressGzip(request.body);
            request.headers.emplace_back("Content-Encoding", "gzip");
          }
          else
          {
            // Streamed from the storage: the file is never held whole.
            request.bodyFile = store_.files[index].path;
            uncompressed = SystemToolbox::GetFileSize(request.bodyFile);
          }
          // Locked only after the reading and compressing, so that one sender's slow work does not
          // hold up the other. A file of 1000 bytes compressed to 400 adds 1000 to the first total
          // and 400 to the second.
          std::lock_guard<std::mutex> lock(mutex_);
          uncompressedBytes_ += uncompressed;
          sentBytes_ += store_.gzip ? request.body.size() : uncompressed;
          return request;
        }

        // Runs on each sender's thread; never throws (the first failure is kept for Report).
        void SendUntilDone()
        {
          try
          {
            // Created inside the try, so that a failure to set up the connection is kept in stop_
            // as well.
            OutgoingConnection connection(store_.peer.url);
            for (;;)
            {
              size_t index;
              {
                // Taking an index and advancing the cursor under one lock gives each file to a
                // single sender. A stop is noticed here, so the other sender first finishes the
                // instance it has in hand.
                std::lock_guard<std::mutex> lock(mutex_);
                if (stop_ || next_ >= store_.files.size())
                {
                  return;
                }
                index = next_++;
              }
              SendOne(connection, index);
            }
          }
          catch (...)
          {
            std::lock_guard<std::mutex> lock(mutex_);
            // A second sender may fail too; the job keeps the first reason.
            if (!stop_)
            {
              stop_ = std::current_exception();
            }
          }
        }

        void SendOne(OutgoingConnection& connection, size_t index)
        {
          std::string answer;
          uint16_t status = 0;
          try
          {
            // The request is built inside the try, so an unreadable file ends the transfer just as
            // a broken connection does.
            status = Send(answer, MakeInstanceRequest(index), store_.peerName, &connection);
            // The same credentials go with every instance, so the remaining ones would meet the
            // same refusal.
            if (status == 401 || status == 403)
            {
              throw MorvaneException(ErrorCode_NetworkProtocol,
                                     DescribeRefusal(store_.peerName, status, answer), false);
            }
          }
          catch (...)
          {
            // The lock is released as the exception leaves this block, before SendUntilDone locks
            // the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            outcomes_[index] = Outcome_Broken;
            throw;
          }
          unsigned int percent;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            // Any other status, even another 2xx, counts as a refusal of this instance and the
            // transfer goes on.
            if (status == 200)
            {
              outcomes_[index] = Outcome_Stored;
            }
            else
            {
              outcomes_[index] = Outcome_Refused;
              reasons_[index] = store_.files[index].sopInstanceUid + ": " +
                                DescribeRefusal(store_.peerName, status, answer);
            }
            // Refused instances advance the progress too: the third of 8 finished gives 300 / 8 =
            // 37 percent.
            done_++;
            percent = static_cast<unsigned int>(done_ * 100 / store_.files.size());
          }
          context_.SetProgress(percent);
        }

        // After a failure that stopped the transfer, whatever was not stored failed with it;
        // otherwise the instances the peer refused did, the first of them giving the reason.
        void Report(Json::Value& content)
        {
          content["Peer"] = store_.peerName;
          content["InstancesCount"] = static_cast<Json::UInt64>(store_.files.size());
          content["Compression"] = store_.gzip ? "gzip" : "none";
          content["UncompressedBytes"] = static_cast<Json::UInt64>(uncompressedBytes_);
          content["SentBytes"] = static_cast<Json::UInt64>(sentBytes_);
          StoreJobTally tally(content, store_.instanceIds);
          for (size_t i = 0; i < outcomes_.size(); i++)
          {
            if (outcomes_[i] == Outcome_Stored)
            {
              tally.AddStored();
            }
            else if (stop_ || outcomes_[i] == Outcome_Refused)
            {
              tally.AddFailed(i, reasons_[i]);
            }
          }
          if (stop_)
          {
            // Thrown only after the tally, so the counts are gathered even for a transfer that was
            // cut short.
            std::rethrow_exception(stop_);
          }
          tally.ThrowIfFailed("", " on the peer \"" + store_.peerName + "\"");
        }

        const StoreToPeer& store_;
        JobContext& context_;
        std::mutex mutex_;  // guards everything below
        size_t next_ = 0;
        size_t done_ = 0;
        std::vector<Outcome> outcomes_;
        std::vector<std::string> reasons_;
        uint64_t uncompressedBytes_ = 0;
        uint64_t sentBytes_ = 0;
        // Null while all goes well; it serves both as the stop flag and as the reason.
        std::exception_ptr stop_;
      };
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
      // The store is captured by value because the work may run after the caller's object is gone;
      // the transfer's reference then points to this copy. Each run builds a new transfer,
      // starting from zero counts.
      return [store](Json::Value& content, JobContext& context) {
        PeerTransfer transfer(store, context);
        transfer.Run(content);
      };
    }
  }
}
