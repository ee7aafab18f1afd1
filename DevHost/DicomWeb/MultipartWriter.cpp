/*
 * Produces a multipart body step by step, one chunk for each call of Next. The open file is the
 * main state: while it is open a call gives its next piece, otherwise the headers of the next
 * part, and after the last part the closing boundary. Files have to be added before that closing
 * boundary goes out, as nothing follows it.
 */
#include "DicomWeb/MultipartWriter.h"

#include "Toolbox.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <sys/stat.h>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const size_t kPieceSize = size_t{64} * 1024;
    }

    std::string MultipartFilesStream::MakeBoundary()
    {
      std::string boundary = "lumora-";
      for (char c : Toolbox::GenerateUuid())
      {
        if (c != '-')
        {
          boundary += c;
        }
      }
      return boundary;
    }

    void MultipartFilesStream::AddFile(const std::string& path, const std::string& contentType)
    {
      parts_.push_back(Part{path, contentType});
    }

    bool MultipartFilesStream::Next(std::string& target)
    {
      target.clear();
      if (finished_)
      {
        return false;
      }

      if (file_.is_open())
      {
        target.resize(kPieceSize);
        file_.read(target.data(), static_cast<std::streamsize>(target.size()));
        target.resize(static_cast<size_t>(file_.gcount()));
        if (file_.bad())
        {
          throw MorvaneException(ErrorCode_InexistentFile, "A file could not be read to its end",
                                 false);
        }
        // A file of exactly 64 KiB reaches its end only on a second, empty read, which then gives
        // just the line break. That break belongs to the boundary that follows, not to the file.
        if (file_.eof())
        {
          file_.close();
          target += "\r\n";
        }
        return true;
      }

      if (next_ == parts_.size())
      {
        target = "--" + boundary_ + "--\r\n";
        finished_ = true;
        return true;
      }

      const Part& part = parts_[next_++];
      struct stat info;
      file_.open(part.path.c_str(), std::ios::binary);
      // The size for Content-Length comes from stat, but stat can succeed on a file that may not
      // be read, so the open is checked too.
      if (stat(part.path.c_str(), &info) != 0 || !file_.is_open())
      {
        // The path stays in the log: an answer never shows where the storage is.
        LOG(WARNING) << "A file of a multipart answer is missing: " << part.path;
        throw MorvaneException(ErrorCode_InexistentFile, "A file of the answer is missing", false);
      }
      target = "--" + boundary_ + "\r\nContent-Type: " + part.contentType +
               "\r\nContent-Length: " + std::to_string(info.st_size) + "\r\n\r\n";
      return true;
    }
  }
}
