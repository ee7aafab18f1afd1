/*
 * Takes the parts of a multipart answer one at a time through BeginPart, AddPartData and EndPart,
 * which must come in that order because they share one open file and its stream. A part that is
 * unfit is counted and the next one goes on, whereas a failed write on the host throws and ends
 * the retrieval.
 */
#include "DicomWeb/DicomWebClientPartStorage.h"

#include "Jobs/FailureText.h"

#include "MorvaneException.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Morvane
{
  namespace DevHost
  {
    void DicomWebPartStorage::BeginPart(
      const std::vector<std::pair<std::string, std::string>>& headers)
    {
      // A part without a content type is taken for DICOM and left to the archive to judge.
      dicom_ = true;
      for (const auto& header : headers)
      {
        if (header.first == "content-type" &&
            !boost::algorithm::istarts_with(header.second, "application/dicom"))
        {
          dicom_ = false;
          firstFailure_ = firstFailure_.empty()
                            ? "a part of type \"" + header.second + "\" is not DICOM"
                            : firstFailure_;
        }
      }
      file_.reset(new TemporaryFile(".dcm"));
      stream_.reset(new std::ofstream(file_->GetPath(), std::ios::binary));
    }

    void DicomWebPartStorage::AddPartData(const char* data, size_t size)
    {
      receivedBytes += size;
      stream_->write(data, static_cast<std::streamsize>(size));
    }

    void DicomWebPartStorage::EndPart()
    {
      // A stream that failed to open or to write stays in its failed state, so this one check
      // covers the whole part. It is flushed and closed before the archive reads the file by its
      // path.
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
          // The same instance sent twice is listed once but adds two to stored_.
          if (seen_.insert(stored.instanceId).second)
          {
            instances.push_back(stored.instanceId);
          }
          stored_++;
        }
        catch (MorvaneException& e)
        {
          // Clearing the flag sends a part the archive refused to the same count as one of another
          // type.
          dicom_ = false;
          firstFailure_ = firstFailure_.empty() ? "a part could not be stored: " + GetFailureText(e)
                                                : firstFailure_;
        }
      }
      if (!dicom_)
      {
        failed_++;
      }
      file_.reset();
      context_.CheckInterruption();
    }
  }
}
