/*
 * Builds a ZIP file through libzip, which only records each added source and writes the archive in
 * Close. A non-null archive_ means still unfinished: the destructor then discards the archive and
 * deletes the file, while Close sets it to null on success and on failure. Add the entries first,
 * then call Close once.
 */
#include "Dicom/ZipArchiveWriter.h"

#include "Dicom/Utf8Text.h"
#include "MorvaneException.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    ZipArchiveWriter::ZipArchiveWriter(const std::string& path) : path_(path), archive_(nullptr)
    {
      int error = 0;
      archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
      if (archive_ == nullptr)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot create a temporary ZIP file");
      }
    }

    ZipArchiveWriter::~ZipArchiveWriter()
    {
      if (archive_ != nullptr)
      {
        zip_discard(archive_);
        std::remove(path_.c_str());
      }
    }

    std::string ZipArchiveWriter::UniqueName(const std::string& name)
    {
      // The archive declares its names UTF-8; a name from a value without character set may
      // hold other bytes.
      const std::string utf8 = MakeValidUtf8(name);
      std::string candidate = utf8;
      // Names are compared whole, extension included: a second "a.dcm" becomes "a.dcm-2" and a
      // third "a.dcm-3".
      for (int i = 2; std::find(names_.begin(), names_.end(), candidate) != names_.end(); i++)
      {
        candidate = utf8 + "-" + std::to_string(i);
      }
      names_.push_back(candidate);
      return candidate;
    }

    void ZipArchiveWriter::AddFile(const std::string& name, const std::string& sourcePath)
    {
      // Offset 0 and length -1 take the file from its start to its end.
      zip_source_t* source = zip_source_file(archive_, sourcePath.c_str(), 0, -1);
      if (source == nullptr)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
      // The archive owns the source once zip_file_add succeeds; until then it has to be freed
      // here.
      if (zip_file_add(archive_, UniqueName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      {
        zip_source_free(source);
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
    }

    void ZipArchiveWriter::AddBuffer(const std::string& name, const std::string& content)
    {
      buffers_.push_back(content);  // libzip reads it at Close
      const std::string& kept = buffers_.back();
      // The last argument, 0, keeps libzip from freeing the data, which buffers_ owns.
      zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
      if (source == nullptr ||
          zip_file_add(archive_, UniqueName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      {
        if (source != nullptr)
        {
          zip_source_free(source);
        }
        throw MorvaneException(ErrorCode_CannotWriteFile,
                               "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
    }

    void ZipArchiveWriter::Close()
    {
      // A failed zip_close leaves the archive open, so it still has to be discarded, after its
      // error text has been copied.
      if (zip_close(archive_) != 0)
      {
        const std::string reason = zip_strerror(archive_);
        zip_discard(archive_);
        archive_ = nullptr;
        std::remove(path_.c_str());
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot write the ZIP file: " + reason);
      }
      archive_ = nullptr;
    }
  }
}
