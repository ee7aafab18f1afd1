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
      for (int i = 2; std::find(names_.begin(), names_.end(), candidate) != names_.end(); i++)
      {
        candidate = utf8 + "-" + std::to_string(i);
      }
      names_.push_back(candidate);
      return candidate;
    }

    void ZipArchiveWriter::AddFile(const std::string& name, const std::string& sourcePath)
    {
      zip_source_t* source = zip_source_file(archive_, sourcePath.c_str(), 0, -1);
      if (source == nullptr)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
      if (zip_file_add(archive_, UniqueName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      {
        zip_source_free(source);
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
    }

    void ZipArchiveWriter::AddBuffer(const std::string& name, const std::string& content)
    {
      buffers_.push_back(content);  // libzip reads it at Close
      const std::string& kept = buffers_.back();
      zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
      if (source == nullptr || zip_file_add(archive_, UniqueName(name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0)
      {
        if (source != nullptr)
        {
          zip_source_free(source);
        }
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot add " + MakeValidUtf8(name) + " to the ZIP file");
      }
    }

    void ZipArchiveWriter::Close()
    {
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

    bool ZipArchiveReader::HasZipMarker(const std::string& bytes)
    {
      return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
             ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
    }

    ZipArchiveReader::ZipArchiveReader(const std::string& zipBytes) : archive_(nullptr), count_(0), next_(0)
    {
      zip_error_t error;
      zip_error_init(&error);
      zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
      if (source != nullptr)
      {
        archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (archive_ == nullptr)
        {
          zip_source_free(source);
        }
      }
      if (archive_ == nullptr)
      {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw MorvaneException(ErrorCode_BadFileFormat, "Cannot read the ZIP archive: " + reason, false);
      }
      zip_error_fini(&error);
      count_ = zip_get_num_entries(archive_, 0);
    }

    ZipArchiveReader::~ZipArchiveReader()
    {
      if (archive_ != nullptr)
      {
        zip_discard(archive_);
      }
    }

    bool ZipArchiveReader::Next(std::string& name, std::string& content)
    {
      while (next_ < count_)
      {
        const zip_uint64_t index = static_cast<zip_uint64_t>(next_++);
        zip_stat_t stat;
        if (zip_stat_index(archive_, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0)
        {
          continue;
        }
        name = stat.name;
        if (!name.empty() && name.back() == '/')
        {
          continue;  // folder
        }

        zip_file_t* file = zip_fopen_index(archive_, index, 0);
        if (file == nullptr)
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "Cannot read the ZIP entry " + name, false);
        }
        content.clear();
        char buffer[65536];
        zip_int64_t read;
        while ((read = zip_fread(file, buffer, sizeof(buffer))) > 0)
        {
          content.append(buffer, static_cast<size_t>(read));
        }
        zip_fclose(file);
        if (read < 0)
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "Cannot read the ZIP entry " + name, false);
        }
        return true;
      }
      return false;
    }
  }
}
