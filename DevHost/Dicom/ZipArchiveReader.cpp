/*
 * Walks the entries of a ZIP file through libzip and copies chosen ones to disk in chunks. The
 * constructor opens the archive and counts its entries; Next then moves the current index, and
 * Extract works on that index, so it needs a preceding Next that returned true. Failures of one
 * entry are returned as a reason instead of thrown, which leaves the archive open for the
 * following entries.
 */
#include "Dicom/ZipArchiveReader.h"

#include "MorvaneException.h"

#include <zip.h>

#include <cstdio>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    bool ZipArchiveReader::HasZipMarker(const std::string& bytes)
    {
      return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
             ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
    }

    ZipArchiveReader::ZipArchiveReader(const std::string& path) :
      archive_(nullptr),
      count_(0),
      next_(0),
      current_(-1)
    {
      int error = 0;
      archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
      if (archive_ == nullptr)
      {
        // zip_open gives just a code on failure, as there is no archive to ask; the text is copied
        // before zip_error_fini releases it.
        zip_error_t details;
        zip_error_init_with_code(&details, error);
        const std::string reason = zip_error_strerror(&details);
        zip_error_fini(&details);
        throw MorvaneException(ErrorCode_BadFileFormat, "Cannot read the ZIP archive: " + reason,
                               false);
      }
      count_ = zip_get_num_entries(archive_, 0);
    }

    ZipArchiveReader::~ZipArchiveReader()
    {
      zip_discard(archive_);
    }

    bool ZipArchiveReader::Next(std::string& name)
    {
      while (next_ < count_)
      {
        current_ = next_++;
        const char* entryName = zip_get_name(archive_, static_cast<zip_uint64_t>(current_), 0);
        if (entryName == nullptr)
        {
          continue;
        }
        name = entryName;
        // By ZIP convention a folder's name ends in a slash. The empty test keeps back() off an
        // empty string.
        if (name.empty() || name.back() != '/')
        {
          return true;
        }
      }
      return false;
    }

    bool ZipArchiveReader::Extract(const std::string& targetPath, uint64_t maximumSize,
                                   uint64_t& written, std::string& reason)
    {
      written = 0;
      zip_file_t* entry = zip_fopen_index(archive_, static_cast<zip_uint64_t>(current_), 0);
      if (entry == nullptr)
      {
        reason = std::string("the entry cannot be read (") + zip_strerror(archive_) + ")";
        return false;
      }
      FILE* target = std::fopen(targetPath.c_str(), "wb");
      if (target == nullptr)
      {
        zip_fclose(entry);
        reason = "the entry cannot be written out on the host";
        return false;
      }

      std::vector<char> buffer(size_t(256) * 1024);
      bool complete = true;
      for (;;)
      {
        const zip_int64_t read = zip_fread(entry, buffer.data(), buffer.size());
        if (read < 0)
        {
          reason = std::string("the entry is damaged (") + zip_file_strerror(entry) + ")";
          complete = false;
          break;
        }
        if (read == 0)
        {
          break;
        }
        // Tested before writing, so `written` never exceeds the limit: with a limit of 300000 and
        // full chunks of 262144 bytes, the second chunk would make 524288 and is refused, leaving
        // 262144 in the file.
        if (written + static_cast<uint64_t>(read) > maximumSize)
        {
          reason = "the entry expands beyond " + std::to_string(maximumSize) + " bytes";
          complete = false;
          break;
        }
        if (std::fwrite(buffer.data(), 1, static_cast<size_t>(read), target) !=
            static_cast<size_t>(read))
        {
          reason = "the entry cannot be written out on the host";
          complete = false;
          break;
        }
        written += static_cast<uint64_t>(read);
      }
      zip_fclose(entry);
      // fclose flushes what is still buffered, so a full disk may show up only here; an earlier
      // reason is kept. On failure the target file is left in place.
      if (std::fclose(target) != 0 && complete)
      {
        reason = "the entry cannot be written out on the host";
        complete = false;
      }
      return complete;
    }
  }
}
