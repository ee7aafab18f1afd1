/*
 * Builds the work of two jobs against a DICOMweb server: fetching resources into the archive and
 * sending stored instances with STOW-RS. A retrieval passes the chunks of each answer to a
 * multipart reader, which feeds the parts to one storage object shared by all paths of the job. A
 * send splits the files into batches and streams each as one multipart request, then reads from
 * the answer which instances were refused. Both keep their counters in the job's content as they
 * go, so that a job that fails still shows what was done, and both report partial failures by
 * throwing at the end.
 */
#include "DicomWeb/DicomWebClientJobs.h"

#include "DicomWeb/DicomWebClientMultipart.h"

#include "Rest/TemporaryFile.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/algorithm/string/predicate.hpp>
#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    const char* const kDicomWebRetrieveJobType = "DicomWebRetrieve";
    const char* const kDicomWebStowJobType = "DicomWebStow";

    namespace
    {
      // A batch of a STOW-RS stays well below what a server holds of one request.
      const size_t kMaximumBatchInstances = 100;
      const uint64_t kMaximumBatchBytes = 256ull * 1024 * 1024;
      const size_t kReadPieceSize = size_t(1024) * 1024;

      // The details say more than the general text of the error code, but may be absent or empty.
      std::string ErrorText(const MorvaneException& e)
      {
        return e.HasDetails() && *e.GetDetails() ? e.GetDetails() : e.What();
      }

      [[noreturn]] void Fail(const std::string& why)
      {
        throw MorvaneException(ErrorCode_NetworkProtocol, why, false);
      }

      // Kept apart from other statuses because the remaining paths would meet the same refusal:
      // the retrieval ends instead of going on.
      bool IsRefusalOfCredentials(uint16_t status)
      {
        return status == 401 || status == 403;
      }

      // Stores each part of a WADO-RS answer as it arrives.
      class PartStorage : public MultipartPieceReader::Handler
      {
      public:
        PartStorage(Archive& archive, JobContext& context) : archive_(archive), context_(context) {}

        void BeginPart(const std::vector<std::pair<std::string, std::string>>& headers) override
        {
          // A part without a content type counts as DICOM. The name is compared in lower case, so
          // this relies on the reader to pass it that way.
          dicom_ = true;
          for (const auto& header : headers)
          {
            if (header.first == "content-type" &&
                !boost::algorithm::istarts_with(header.second, "application/dicom"))
            {
              dicom_ = false;
              // Only the first failure of the whole job is kept, for the message at its end.
              firstFailure_ = firstFailure_.empty()
                                ? "a part of type \"" + header.second + "\" is not DICOM"
                                : firstFailure_;
            }
          }
          // A part of another type gets a file too, so the data and end of a part need no special
          // case.
          file_.reset(new TemporaryFile(".dcm"));
          stream_.reset(new std::ofstream(file_->GetPath(), std::ios::binary));
        }

        void AddPartData(const char* data, size_t size) override
        {
          receivedBytes += size;
          stream_->write(data, static_cast<std::streamsize>(size));
        }

        void EndPart() override
        {
          // A failed write leaves the stream in a failed state, so this one test also covers the
          // writes before it. The stream is then closed, so that the file is complete before the
          // archive reads it.
          const bool written = static_cast<bool>(stream_->flush());
          stream_.reset();
          if (!written)
          {
            throw MorvaneException(ErrorCode_CannotWriteFile,
                                   "Cannot keep a retrieved instance on the host", false);
          }
          if (dicom_)
          {
            try
            {
              const StoredInstance stored = archive_.StoreFile(file_->GetPath());
              // The same instance may come twice, for example through overlapping paths. Two such
              // parts count as 2 stored but put one identifier into the list.
              if (seen_.insert(stored.instanceId).second)
              {
                instances.push_back(stored.instanceId);
              }
              stored_++;
            }
            catch (MorvaneException& e)
            {
              // The flag now means that the part failed, so the test below counts it together with
              // the parts of another type.
              dicom_ = false;
              firstFailure_ = firstFailure_.empty() ? "a part could not be stored: " + ErrorText(e)
                                                    : firstFailure_;
            }
          }
          if (!dicom_)
          {
            failed_++;
          }
          file_.reset();
          // Looked at between parts, when no file is half written.
          context_.CheckInterruption();
        }

        unsigned int GetStored() const { return stored_; }
        unsigned int GetFailed() const { return failed_; }
        const std::string& GetFirstFailure() const { return firstFailure_; }

        uint64_t receivedBytes = 0;
        std::vector<std::string> instances;

      private:
        Archive& archive_;
        JobContext& context_;
        // Set from the start to the end of one part; the counters below run on over all paths of
        // the job.
        std::unique_ptr<TemporaryFile> file_;
        std::unique_ptr<std::ofstream> stream_;
        bool dicom_ = true;
        unsigned int stored_ = 0;
        unsigned int failed_ = 0;
        std::string firstFailure_;
        std::set<std::string> seen_;
      };

      // Fetches one resource into the storage. Answers "" when it was stored whole, else why
      // not; throws when nothing more can be retrieved from the server.
      std::string RetrieveOne(PartStorage& storage, const DicomWebTarget& target,
                              const std::string& path)
      {
        OutgoingRequest request = MakeDicomWebRequest(target, "GET", path);
        // The asterisk lets the server send each instance in the transfer syntax it holds, without
        // converting it.
        request.headers.emplace_back("Accept",
                                     "multipart/related; type=\"application/dicom\"; "
                                     "transfer-syntax=*");

        std::unique_ptr<MultipartPieceReader> reader;
        std::string contentType, text;
        OutgoingAnswer answer;
        // The content type must have arrived before the first chunk, as the boundary is taken from
        // it there.
        answer.addHeader = [&contentType](const std::string& name, const std::string& value) {
          if (boost::algorithm::iequals(name, "Content-Type"))
          {
            contentType = value;
          }
        };
        answer.addChunk = [&](const char* data, size_t size) {
          std::string boundary;
          if (!reader && GetMultipartBoundary(boundary, contentType))
          {
            reader.reset(new MultipartPieceReader(boundary, storage));
          }
          if (reader)
          {
            // Parts are stored from inside this call, while the answer is still being received, so
            // a large study is not held in memory.
            reader->Add(data, size);
          }
          else if (text.size() < 65536)
          {
            text.append(data, size);  // an error text, or an answer of another kind
          }
        };

        unsigned int before = storage.GetStored();
        uint16_t status = 0;
        try
        {
          status = SendToDicomWebServer(target, request, answer);
        }
        catch (MorvaneException& e)
        {
          // No multipart data had begun, so this is taken as a failure of the server or connection
          // that ends the whole retrieval.
          if (!reader)
          {
            throw;
          }
          // The multipart answer itself is wrong: this resource failed, the next may do better.
          return ErrorText(e);
        }

        // Tested before the other statuses, since this one throws while they only fail the current
        // path.
        if (IsRefusalOfCredentials(status))
        {
          Fail(DescribeDicomWebRefusal(target, status, text));
        }
        if (status == 204 || status == 404)
        {
          return "the server does not have " + path;
        }
        if (status != 200)
        {
          return DescribeDicomWebRefusal(target, status, text);
        }
        std::string boundary;
        // The answer was 200 but no reader was made. A valid boundary then means that the body was
        // empty, otherwise the type was wrong.
        if (!reader)
        {
          return GetMultipartBoundary(boundary, contentType)
                   ? "the server answered " + path + " without any part"
                   : "the server did not answer " + path + " as multipart/related";
        }
        try
        {
          // A multipart that ends badly fails this path, but the parts stored before stay in the
          // archive.
          reader->Close();
        }
        catch (MorvaneException& e)
        {
          return path + ": " + ErrorText(e);
        }
        if (storage.GetStored() == before && storage.GetFailed() == 0)
        {
          return "the server answered no instance for " + path;
        }
        return "";
      }

      // Appends half-open ranges of indexes that follow each other and cover all files. 250 small
      // files give (0,100), (100,200) and (200,250).
      void FillStowBatches(std::vector<std::pair<size_t, size_t>>& batches,
                           const std::vector<StoreFile>& files)
      {
        size_t start = 0;
        uint64_t bytes = 0;
        for (size_t i = 0; i < files.size(); i++)
        {
          std::error_code error;
          const uint64_t size = std::filesystem::file_size(files[i].path, error);
          // The first test keeps a batch from being empty, so a file above the byte limit still
          // goes out, alone. Files of 200, 100 and 300 MiB give three batches: 200 + 100 and then
          // 100 + 300 both exceed 256.
          if (i > start &&
              (i - start >= kMaximumBatchInstances || bytes + size > kMaximumBatchBytes))
          {
            batches.emplace_back(start, i);
            start = i;
            bytes = 0;
          }
          // A file whose size cannot be read adds nothing here; if it is missing, the body reports
          // that when it opens it.
          bytes += error ? 0 : size;
        }
        if (start < files.size())
        {
          batches.emplace_back(start, files.size());
        }
      }

      // The body of one batch, produced piece by piece as the HTTP client asks for it.
      class StowBody
      {
      public:
        // The files and the context are kept by reference and must outlive the body; the boundary
        // and the callback are copied.
        StowBody(const std::vector<StoreFile>& files, size_t first, size_t end,
                 const std::string& boundary, JobContext& context,
                 const std::function<void(size_t)>& onFileStart) :
          files_(files),
          next_(first),
          end_(end),
          boundary_(boundary),
          context_(context),
          onFileStart_(onFileStart)
        {
        }

        // Gives one chunk per call, and false when the body is complete. Each file yields its
        // delimiter with the part header, its content in pieces, then a line break; the closing
        // delimiter comes after the last. A single file of 1.5 MiB takes five chunks: header, 1
        // MiB, 0.5 MiB, line break, closing delimiter.
        bool NextChunk(std::string& chunk)
        {
          chunk.clear();
          if (stream_ && stream_->good())
          {
            chunk.resize(kReadPieceSize);
            stream_->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            chunk.resize(static_cast<size_t>(stream_->gcount()));
            // A file whose size is a multiple of the piece size reaches its end with an empty
            // read, which falls through to the end of the part.
            if (!chunk.empty())
            {
              // Counts the content of the instances, not the delimiters and headers around it.
              sentBytes += chunk.size();
              return true;
            }
          }
          if (stream_)
          {
            // Reading up to the end sets the eof and fail bits as well, so only the bad bit tells
            // a real read error.
            if (stream_->bad())
            {
              throw MorvaneException(ErrorCode_CannotWriteFile,
                                     "Cannot read the file of an instance to send", false);
            }
            stream_.reset();
            // Multipart counts this line break to the delimiter that follows, not to the instance.
            chunk = "\r\n";
            return true;
          }
          if (next_ < end_)
          {
            // Between two files, so an interruption is noticed before the next one is opened.
            context_.CheckInterruption();
            onFileStart_(next_);
            stream_.reset(new std::ifstream(files_[next_].path, std::ios::binary));
            if (!stream_->is_open())
            {
              throw MorvaneException(ErrorCode_InexistentFile,
                                     "The file of an instance to send is missing", false);
            }
            next_++;
            chunk = "--" + boundary_ + "\r\nContent-Type: application/dicom\r\n\r\n";
            return true;
          }
          if (!closed_)
          {
            closed_ = true;
            chunk = "--" + boundary_ + "--\r\n";
            return true;
          }
          return false;
        }

        uint64_t sentBytes = 0;

      private:
        const std::vector<StoreFile>& files_;
        size_t next_;
        size_t end_;
        std::string boundary_;
        JobContext& context_;
        std::function<void(size_t)> onFileStart_;
        std::unique_ptr<std::ifstream> stream_;
        bool closed_ = false;
      };

      // The SOP instance UIDs of the items of the "FailedSOPSequence" of a STOW-RS answer, with
      // the first "FailureReason".
      void ReadFailedInstances(std::set<std::string>& failed, std::string& reason,
                               const std::string& body)
      {
        Json::Value answer;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        // A body that is empty or no JSON object names no instance, and both outputs stay as they
        // were.
        if (!reader->parse(body.data(), body.data() + body.size(), &answer, &errors) ||
            !answer.isObject())
        {
          return;
        }
        const Json::Value& items = answer["00081198"]["Value"];
        if (!items.isArray())
        {
          return;
        }
        for (const Json::Value& item : items)
        {
          // Reading a constant value gives null for a missing member or index, so an incomplete
          // item is skipped without an exception. An item with "1.2.3" under 00081155 and 272
          // under 00081197 adds that UID and the reason "failure reason 272".
          const Json::Value& uid = item["00081155"]["Value"][0];
          if (uid.isString())
          {
            failed.insert(uid.asString());
          }
          const Json::Value& code = item["00081197"]["Value"][0];
          if (reason.empty() && code.isIntegral())
          {
            reason = "failure reason " + std::to_string(code.asInt64());
          }
        }
      }
    }

    JobWork MakeRetrieveFromDicomWebWork(const RetrieveFromDicomWeb& retrieve, Archive& archive)
    {
      // The work copies the description of the retrieval but only points to the archive, which
      // must outlive the job.
      Archive* shared = &archive;
      return [retrieve, shared](Json::Value& content, JobContext& context) {
        PartStorage storage(*shared, context);
        content["Server"] = retrieve.target.name;
        content["ResourcesCount"] = static_cast<Json::UInt64>(retrieve.paths.size());
        std::string firstFailure;
        unsigned int failedResources = 0;
        // Writes the counters and the whole list anew at each call, so the identifiers do not pile
        // up from one call to the next.
        auto report = [&](size_t completed) {
          content["ResourcesCompleted"] = static_cast<Json::UInt64>(completed);
          content["InstancesCount"] = storage.GetStored();
          content["InstancesFailed"] = storage.GetFailed();
          content["ReceivedBytes"] = static_cast<Json::UInt64>(storage.receivedBytes);
          content["Instances"] = Json::arrayValue;
          for (const std::string& id : storage.instances)
          {
            content["Instances"].append(id);
          }
        };
        // Gives the content its full shape before the first request, also when there are no paths.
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
            // Instances of the path that broke off may be in the archive already; they are
            // published before the exception goes on.
            report(i);
            throw;
          }
          if (!failure.empty())
          {
            failedResources++;
            firstFailure = firstFailure.empty() ? failure : firstFailure;
          }
          // Counts the paths that went well: of three with the second failing it reports 1, 1 and
          // 2. The progress still moves with each path, as 33, 66 and 100.
          report(i + 1 - failedResources);
          context.SetProgress(static_cast<unsigned int>((i + 1) * 100 / retrieve.paths.size()));
        }
        // A part that fails does not by itself fail its path, so the reason may be known to the
        // storage alone.
        if (storage.GetFailed() > 0 && firstFailure.empty())
        {
          firstFailure = storage.GetFirstFailure();
        }
        // Thrown only after all paths were tried; what was stored until then remains.
        if (failedResources > 0 || storage.GetFailed() > 0)
        {
          Fail("The retrieval from the DICOMweb server \"" + retrieve.target.name +
               "\" failed for " + std::to_string(failedResources) + " of " +
               std::to_string(retrieve.paths.size()) + " resources and " +
               std::to_string(storage.GetFailed()) + " parts (" + firstFailure + ")");
        }
      };
    }

    // Entry j of the instance identifiers belongs to entry j of the files, so both lists must have
    // the same length and order.
    JobWork MakeStowToDicomWebWork(const StowToDicomWeb& stow)
    {
      return [stow](Json::Value& content, JobContext& context) {
        content["Server"] = stow.target.name;
        content["InstancesCount"] = static_cast<Json::UInt64>(stow.files.size());
        content["InstancesCompleted"] = 0;
        content["InstancesFailed"] = 0;
        content["FailedInstances"] = Json::arrayValue;
        content["SentBytes"] = 0;

        std::vector<std::pair<size_t, size_t>> batches;
        FillStowBatches(batches, stow.files);
        unsigned int completed = 0, failed = 0;
        uint64_t sentBytes = 0;
        std::string firstFailure;
        for (const auto& batch : batches)
        {
          // A new random boundary for each request, which will not turn up within the instances.
          const std::string boundary = "lumora-" + Toolbox::GenerateUuid();
          // The callback gets an index into all files, not into the batch: file 50 of 200 sets 25
          // percent.
          StowBody body(stow.files, batch.first, batch.second, boundary, context, [&](size_t file) {
            context.SetProgress(static_cast<unsigned int>(file * 100 / stow.files.size()));
          });
          OutgoingRequest request = MakeDicomWebRequest(stow.target, "POST", "studies");
          request.headers.emplace_back(
            "Content-Type", "multipart/related; type=\"application/dicom\"; boundary=" + boundary);
          request.headers.emplace_back("Accept", "application/dicom+json");
          // The request refers to the body of this round, which is used up before the round ends.
          request.nextChunk = [&body](std::string& chunk) { return body.NextChunk(chunk); };

          std::string answerBody;
          OutgoingAnswer answer;
          answer.addHeader = [](const std::string&, const std::string&) {};
          answer.addChunk = [&answerBody](const char* data, size_t size) {
            if (answerBody.size() < size_t(16) * 1024 * 1024)
            {
              answerBody.append(data, size);
            }
          };

          uint16_t status = 0;
          try
          {
            status = SendToDicomWebServer(stow.target, request, answer);
            sentBytes += body.sentBytes;
            // With these three statuses the answer can list refused instances and is read below;
            // another one ends the job.
            if (status != 200 && status != 202 && status != 409)
            {
              Fail(DescribeDicomWebRefusal(stow.target, status, answerBody));
            }
          }
          catch (...)
          {
            // Nothing more can be sent: what was not confirmed failed with this batch.
            content["InstancesCompleted"] = completed;
            // Includes refusals from earlier batches. With 250 files, 3 refused in the first batch
            // and the second breaking off, 97 are completed and 153 failed; the list holds those 3
            // and the 150 added here.
            content["InstancesFailed"] = static_cast<Json::UInt64>(stow.files.size() - completed);
            for (size_t j = batch.first; j < stow.files.size(); j++)
            {
              content["FailedInstances"].append(stow.instanceIds[j]);
            }
            content["SentBytes"] = static_cast<Json::UInt64>(sentBytes + body.sentBytes);
            throw;
          }

          std::set<std::string> failedUids;
          std::string reason;
          ReadFailedInstances(failedUids, reason, answerBody);
          // The server names instances by SOP instance UID, while the job's content lists them by
          // the archive's identifiers.
          for (size_t j = batch.first; j < batch.second; j++)
          {
            // A refusal of the whole request (409) that names no instance refuses them all.
            const bool refused = failedUids.count(stow.files[j].sopInstanceUid) > 0 ||
                                 (status == 409 && failedUids.empty());
            if (refused)
            {
              failed++;
              content["FailedInstances"].append(stow.instanceIds[j]);
              if (firstFailure.empty())
              {
                firstFailure =
                  stow.files[j].sopInstanceUid + (reason.empty() ? std::string() : ": " + reason);
              }
            }
            else
            {
              completed++;
            }
          }
          content["InstancesCompleted"] = completed;
          content["InstancesFailed"] = failed;
          content["SentBytes"] = static_cast<Json::UInt64>(sentBytes);
          context.SetProgress(static_cast<unsigned int>(batch.second * 100 / stow.files.size()));
        }
        // Refused instances do not stop the batches after them, so the job fails only once all
        // were sent.
        if (failed > 0)
        {
          Fail(std::to_string(failed) + " of " + std::to_string(stow.files.size()) +
               " instances were not stored by the DICOMweb server \"" + stow.target.name + "\" (" +
               firstFailure + ")");
        }
      };
    }
  }
}
