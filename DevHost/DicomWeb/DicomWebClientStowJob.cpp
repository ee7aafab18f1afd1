/*
 * Builds the work of a job that sends stored instances to a DICOMweb server by STOW-RS. The files
 * are split into batches, and each batch becomes one POST whose multipart body is read from disk
 * piece by piece while the HTTP client asks for it. The server's answer then decides, instance by
 * instance, what the tally counts as stored or failed. Refused instances do not stop the later
 * batches, but a failed request or an unexpected status ends the job.
 */
#include "DicomWeb/DicomWebClientJobs.h"

#include "Jobs/StoreJobTally.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <json/reader.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    const char* const kDicomWebStowJobType = "DicomWebStow";

    namespace
    {
      // A batch of a STOW-RS stays well below what a server holds of one request.
      const size_t kMaximumBatchInstances = 100;
      const uint64_t kMaximumBatchBytes = 256ull * 1024 * 1024;
      const size_t kReadPieceSize = size_t(1024) * 1024;

      // Fills `batches` with half-open index ranges that cover the files in order. 250 small files
      // give (0, 100), (100, 200) and (200, 250); files of 200 and 100 MiB are separated, as 300
      // exceeds the 256 allowed. A batch is closed only when it holds a file already, so a single
      // file of 300 MiB still goes out, alone.
      void FillStowBatches(std::vector<std::pair<size_t, size_t>>& batches,
                           const std::vector<StoreFile>& files)
      {
        size_t start = 0;
        uint64_t bytes = 0;
        for (size_t i = 0; i < files.size(); i++)
        {
          std::error_code error;
          const uint64_t size = std::filesystem::file_size(files[i].path, error);
          if (i > start &&
              (i - start >= kMaximumBatchInstances || bytes + size > kMaximumBatchBytes))
          {
            batches.emplace_back(start, i);
            start = i;
            bytes = 0;
          }
          // A file whose size cannot be read adds nothing to the sum; opening it later reports the
          // error.
          bytes += error ? 0 : size;
        }
        // The last batch is closed by the end of the list, not by a limit. An empty list yields no
        // batch.
        if (start < files.size())
        {
          batches.emplace_back(start, files.size());
        }
      }

      // The body of one batch, produced piece by piece as the HTTP client asks for it.
      class StowBody
      {
      public:
        // Keeps references to `files` and `context`, so both must outlive the body.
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

        // Yields the next piece and answers false once the body is complete. For each file the
        // calls give the part's header, its data in pieces of up to 1 MiB, and a line break; after
        // the last file comes the closing delimiter. An open `stream_` marks being inside a part.
        bool NextChunk(std::string& chunk)
        {
          chunk.clear();
          if (stream_ && stream_->good())
          {
            chunk.resize(kReadPieceSize);
            stream_->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            // The last piece is usually shorter. An empty file, or one ending exactly on a piece
            // border, reads zero bytes here and falls through to the end of the part.
            chunk.resize(static_cast<size_t>(stream_->gcount()));
            if (!chunk.empty())
            {
              sentBytes += chunk.size();
              return true;
            }
          }
          if (stream_)
          {
            // The end of the file sets only the eof and fail bits, so the bad bit tells a real
            // read error from a normal end.
            if (stream_->bad())
            {
              throw MorvaneException(ErrorCode_CannotWriteFile,
                                     "Cannot read the file of an instance to send", false);
            }
            stream_.reset();
            // This line break belongs to the delimiter that follows, not to the file's data.
            chunk = "\r\n";
            return true;
          }
          if (next_ < end_)
          {
            // Checked between files, so an interrupted job stops before opening the next one.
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

        // Counts the bytes of the files alone, without delimiters and part headers.
        uint64_t sentBytes = 0;

      private:
        const std::vector<StoreFile>& files_;
        // Index into the whole list of files, not into the batch; `end_` is one past the batch's
        // last file.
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
        // An answer that is not a JSON object names no failed instance, and both outputs stay as
        // they were.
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
          // Missing members read as null, so an item without a UID adds nothing.
          const Json::Value& uid = item["00081155"]["Value"][0];
          if (uid.isString())
          {
            failed.insert(uid.asString());
          }
          const Json::Value& code = item["00081197"]["Value"][0];
          // Kept from the first item that has a code; 272 gives "failure reason 272".
          if (reason.empty() && code.isIntegral())
          {
            reason = "failure reason " + std::to_string(code.asInt64());
          }
        }
      }
    }

    JobWork MakeStowToDicomWebWork(const StowToDicomWeb& stow)
    {
      // Captures a copy of `stow`, as the work may run after the caller's object is gone.
      return [stow](Json::Value& content, JobContext& context) {
        content["Server"] = stow.target.name;
        content["InstancesCount"] = static_cast<Json::UInt64>(stow.files.size());
        content["SentBytes"] = 0;
        StoreJobTally tally(content, stow.instanceIds);

        std::vector<std::pair<size_t, size_t>> batches;
        FillStowBatches(batches, stow.files);
        uint64_t sentBytes = 0;
        for (const auto& batch : batches)
        {
          // A fresh random boundary per batch, since the text must not occur in the data of the
          // files.
          const std::string boundary = "lumora-" + Toolbox::GenerateUuid();
          // The callback gets the index in the whole list: file 50 of 200 sets the progress to 25.
          StowBody body(stow.files, batch.first, batch.second, boundary, context, [&](size_t file) {
            context.SetProgress(static_cast<unsigned int>(file * 100 / stow.files.size()));
          });
          OutgoingRequest request = MakeDicomWebRequest(stow.target, "POST", "studies");
          request.headers.emplace_back(
            "Content-Type", "multipart/related; type=\"application/dicom\"; boundary=" + boundary);
          request.headers.emplace_back("Accept", "application/dicom+json");
          request.nextChunk = [&body](std::string& chunk) { return body.NextChunk(chunk); };

          std::string answerBody;
          OutgoingAnswer answer;
          answer.addHeader = [](const std::string&, const std::string&) {};
          answer.addChunk = [&answerBody](const char* data, size_t size) {
            // Limits the memory an answer can take. The size is checked before appending, so the
            // last chunk may go past 16 MiB.
            if (answerBody.size() < size_t(16) * 1024 * 1024)
            {
              answerBody.append(data, size);
            }
          };

          uint16_t status = 0;
          try
          {
            status = SendToDicomWebServer(stow.target, request, answer);
            // 409 is let through because its body may name the instances refused. Other refusals
            // throw inside this try, so they reach the same bookkeeping as a lost connection.
            if (status != 200 && status != 202 && status != 409)
            {
              FailDicomWebJob(DescribeDicomWebRefusal(stow.target, status, answerBody));
            }
          }
          catch (...)
          {
            // Nothing more can be sent: what was not confirmed failed with this batch.
            tally.FailFrom(batch.first);
            // Includes what the interrupted batch had already read for sending, which `sentBytes`
            // does not hold yet.
            content["SentBytes"] = static_cast<Json::UInt64>(sentBytes + body.sentBytes);
            throw;
          }
          sentBytes += body.sentBytes;

          std::set<std::string> failedUids;
          std::string reason;
          ReadFailedInstances(failedUids, reason, answerBody);
          for (size_t j = batch.first; j < batch.second; j++)
          {
            // A refusal of the whole request (409) that names no instance refuses them all.
            const bool refused = failedUids.count(stow.files[j].sopInstanceUid) > 0 ||
                                 (status == 409 && failedUids.empty());
            if (refused)
            {
              // The reason found first in the answer is given to every refused instance of the
              // batch.
              tally.AddFailed(
                j, stow.files[j].sopInstanceUid + (reason.empty() ? std::string() : ": " + reason));
            }
            else
            {
              tally.AddStored();
            }
          }
          content["SentBytes"] = static_cast<Json::UInt64>(sentBytes);
          // The end of the range counts the files done: after (100, 200) of 250 files this is 80.
          context.SetProgress(static_cast<unsigned int>(batch.second * 100 / stow.files.size()));
        }
        // Reached when every batch got an answer that could be evaluated, so refusals from all of
        // them are known by now.
        tally.ThrowIfFailed("", " by the DICOMweb server \"" + stow.target.name + "\"");
      };
    }
  }
}
