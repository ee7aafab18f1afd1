/*
 * Builds the work of a job that fetches a list of studies, series or instances from one DICOMweb
 * server into the archive. The work requests one path after another and cuts a multipart answer
 * into parts while its chunks arrive, handing them to a storage object. That storage is shared by
 * all requests of the job and holds the running counts that go into the job's content. A resource
 * that fails is counted and the loop goes on, while an unreachable server or refused credentials
 * end the job at once.
 */
#include "DicomWeb/DicomWebClientJobs.h"

#include "DicomWeb/DicomWebClientMultipart.h"
#include "DicomWeb/DicomWebClientPartStorage.h"
#include "Jobs/FailureText.h"

#include "MorvaneException.h"

#include <boost/algorithm/string/predicate.hpp>

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    const char* const kDicomWebRetrieveJobType = "DicomWebRetrieve";

    namespace
    {
      // These answers end the whole job, because every later path would be requested with the same
      // credentials.
      bool IsRefusalOfCredentials(uint16_t status)
      {
        return status == 401 || status == 403;
      }

      // Fetches one resource into the storage. Answers "" when it was stored whole, else why
      // not; throws when nothing more can be retrieved from the server.
      std::string RetrieveOne(DicomWebPartStorage& storage, const DicomWebTarget& target,
                              const std::string& path)
      {
        OutgoingRequest request = MakeDicomWebRequest(target, "GET", path);
        // The "*" accepts the instances in whatever transfer syntax the server has them.
        request.headers.emplace_back("Accept",
                                     "multipart/related; type=\"application/dicom\"; "
                                     "transfer-syntax=*");

        // Created by the first chunk and not before, because the boundary stands in the
        // Content-Type header. If it is still null after the request, no multipart data came.
        std::unique_ptr<MultipartPieceReader> reader;
        std::string contentType, text;
        OutgoingAnswer answer;
        answer.addHeader = [&contentType](const std::string& name, const std::string& value) {
          // HTTP header names are case-insensitive, so "content-type" must match too.
          if (boost::algorithm::iequals(name, "Content-Type"))
          {
            contentType = value;
          }
        };
        // Multipart data goes straight to the reader and is not collected here. Other bodies
        // gather in `text` until it holds 65536 bytes, a limit checked before appending, so the
        // last chunk may exceed it.
        answer.addChunk = [&](const char* data, size_t size) {
          std::string boundary;
          if (!reader && GetMultipartBoundary(boundary, contentType))
          {
            reader.reset(new MultipartPieceReader(boundary, storage));
          }
          if (reader)
          {
            reader->Add(data, size);
          }
          else if (text.size() < 65536)
          {
            text.append(data, size);  // an error text, or an answer of another kind
          }
        };

        // The count runs over the whole job, so its value before the request is needed to see what
        // this resource added.
        unsigned int before = storage.GetStored();
        uint16_t status = 0;
        try
        {
          status = SendToDicomWebServer(target, request, answer);
        }
        catch (MorvaneException& e)
        {
          if (!reader)
          {
            throw;
          }
          // The multipart answer itself is wrong: this resource failed, the next may do better.
          return GetFailureText(e);
        }

        if (IsRefusalOfCredentials(status))
        {
          FailDicomWebJob(DescribeDicomWebRefusal(target, status, text));
        }
        // The returned text fails this resource alone, and the caller goes on with the next path.
        if (status == 204 || status == 404)
        {
          return "the server does not have " + path;
        }
        if (status != 200)
        {
          return DescribeDicomWebRefusal(target, status, text);
        }
        std::string boundary;
        if (!reader)
        {
          // A boundary without a reader means that the header announced multipart but no chunk
          // followed.
          return GetMultipartBoundary(boundary, contentType)
                   ? "the server answered " + path + " without any part"
                   : "the server did not answer " + path + " as multipart/related";
        }
        try
        {
          // Must follow the last chunk. An error found here fails this resource and leaves the job
          // running.
          reader->Close();
        }
        catch (MorvaneException& e)
        {
          return path + ": " + GetFailureText(e);
        }
        if (storage.GetStored() == before && storage.GetFailed() == 0)
        {
          return "the server answered no instance for " + path;
        }
        return "";
      }
    }

    JobWork MakeRetrieveFromDicomWebWork(const RetrieveFromDicomWeb& retrieve, Archive& archive)
    {
      // The work may run after this function has returned, so it copies `retrieve` and keeps a
      // pointer to the archive, which must outlive the job.
      Archive* shared = &archive;
      return [retrieve, shared](Json::Value& content, JobContext& context) {
        DicomWebPartStorage storage(*shared, context);
        content["Server"] = retrieve.target.name;
        content["ResourcesCount"] = static_cast<Json::UInt64>(retrieve.paths.size());
        std::string firstFailure;
        unsigned int failedResources = 0;
        auto report = [&](size_t completed) {
          content["ResourcesCompleted"] = static_cast<Json::UInt64>(completed);
          content["InstancesCount"] = storage.GetStored();
          content["InstancesFailed"] = storage.GetFailed();
          content["ReceivedBytes"] = static_cast<Json::UInt64>(storage.receivedBytes);
          // Starts from an empty list, since each report writes all identifiers again and would
          // otherwise repeat the earlier ones.
          content["Instances"] = Json::arrayValue;
          for (const std::string& id : storage.instances)
          {
            content["Instances"].append(id);
          }
        };
        report(0);
        for (size_t i = 0; i < retrieve.paths.size(); i++)
        {
          std::string failure;
          try
          {
            failure = RetrieveOne(storage, retrieve.target, retrieve.paths[i]);
          }
          catch (...)
          {
            // Brings the content up to date before the exception ends the job, so that it shows
            // what was stored until then.
            report(i);
            throw;
          }
          if (!failure.empty())
          {
            failedResources++;
            // The first reason is kept for the final message; later failures are just counted.
            firstFailure = firstFailure.empty() ? failure : firstFailure;
          }
          report(i + 1 - failedResources);
          // With three paths this gives 33, 66 and 100. The division is reached only when there is
          // at least one path.
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / retrieve.paths.size()));
        }
        // Parts can fail although every resource was answered, and then the storage supplies the
        // reason.
        if (storage.GetFailed() > 0 && firstFailure.empty())
        {
          firstFailure = storage.GetFirstFailure();
        }
        // Checked after the loop, so one bad resource does not keep the others from being fetched.
        // What was stored before stays stored even though the job fails.
        if (failedResources > 0 || storage.GetFailed() > 0)
        {
          FailDicomWebJob("The retrieval from the DICOMweb server \"" + retrieve.target.name +
                          "\" failed for " + std::to_string(failedResources) + " of " +
                          std::to_string(retrieve.paths.size()) + " resources and " +
                          std::to_string(storage.GetFailed()) + " parts (" + firstFailure + ")");
        }
      };
    }
  }
}
