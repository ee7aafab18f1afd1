// File access of SystemToolbox. Processes, clocks, environment and signals live in
// SystemToolboxProcess.cpp.

#include "SystemToolbox.h"

#include "MorvaneException.h"

#include <boost/filesystem.hpp>

#include <errno.h>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Morvane
{
  namespace SystemToolbox
  {
    namespace
    {
      MorvaneException NotARegularFile(const std::string& path, bool log)
      {
        return MorvaneException(ErrorCode_NotARegularFile,
                                "The path does not point to a regular file: " + path, log);
      }

      // Size of an open stream, leaving it positioned at the start.
      uint64_t GetStreamSize(std::ifstream& stream)
      {
        stream.seekg(0, std::ios::end);
        const std::streamoff size = stream.tellg();
        stream.seekg(0, std::ios::beg);

        if (!stream.good() || size < 0)
        {
          throw MorvaneException(ErrorCode_InexistentFile);
        }

        return static_cast<uint64_t>(size);
      }

      void CheckStringCanHold(const std::string& content, uint64_t size)
      {
        if (size > static_cast<uint64_t>(content.max_size()))
        {
          throw MorvaneException(ErrorCode_InternalError,
                                 "Reading a file that is too large for a 32bit architecture", true);
        }
      }

      // Fills `content` with exactly `size` bytes from the current position. A file that
      // yields fewer bytes (it shrank since its size was taken, or it announces a size that it
      // does not have, as pseudo-files do) is a failure: a truncated file must never pass for
      // a whole one.
      void ReadExactly(std::string& content, std::ifstream& stream, uint64_t size)
      {
        CheckStringCanHold(content, size);
        content.resize(static_cast<size_t>(size));

        if (size != 0)
        {
          stream.read(content.data(), static_cast<std::streamsize>(size));
          if (static_cast<uint64_t>(stream.gcount()) != size)
          {
            throw MorvaneException(ErrorCode_InexistentFile);
          }
        }
      }
    }

    bool IsRegularFile(const std::string& path)
    {
      boost::system::error_code error;
      const boost::filesystem::file_status status = boost::filesystem::status(path, error);
      return !error && boost::filesystem::is_regular_file(status);
    }

    bool IsExistingFile(const std::string& path)
    {
      return boost::filesystem::exists(path);
    }

    void ReadFile(std::string& content, const std::string& path, bool log)
    {
      if (!IsRegularFile(path))
      {
        throw NotARegularFile(path, log);
      }

      try
      {
        std::ifstream stream(path.c_str(), std::ios::in | std::ios::binary);
        if (!stream.good())
        {
          throw MorvaneException(ErrorCode_InexistentFile, "File not found: " + path, log);
        }

        ReadExactly(content, stream, GetStreamSize(stream));
        stream.close();  // a failure to close a file read to its end loses nothing
      }
      catch (...)
      {
        // Only the regular-file test above reaches the caller with its details.
        throw MorvaneException(ErrorCode_InexistentFile);
      }
    }

    void ReadFile(std::string& content, const std::string& path)
    {
      ReadFile(content, path, true);
    }

    void ReadFileRange(std::string& content, const std::string& path, uint64_t start, uint64_t end,
                       bool throwIfOverflow)
    {
      if (end < start)
      {
        throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }

      if (!IsRegularFile(path))
      {
        throw NotARegularFile(path, true);
      }

      std::ifstream stream(path.c_str(), std::ios::in | std::ios::binary);
      if (!stream.good())
      {
        throw MorvaneException(ErrorCode_InexistentFile, "File not found: " + path, true);
      }

      const uint64_t size = GetStreamSize(stream);
      if (size < end)
      {
        if (throwIfOverflow)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange, "Reading beyond the end of a file",
                                 true);
        }

        end = size;
      }

      if (start >= end)
      {
        content.clear();
        return;
      }

      stream.seekg(static_cast<std::streamoff>(start), std::ios::beg);
      if (!stream.good())
      {
        throw MorvaneException(ErrorCode_InexistentFile);
      }

      ReadExactly(content, stream, end - start);
    }

    bool ReadHeader(std::string& header, const std::string& path, size_t headerSize)
    {
      if (!IsRegularFile(path))
      {
        throw NotARegularFile(path, true);
      }

      std::ifstream stream(path.c_str(), std::ios::in | std::ios::binary);
      if (!stream.good())
      {
        throw MorvaneException(ErrorCode_InexistentFile);
      }

      header.resize(headerSize);
      if (headerSize != 0)
      {
        stream.read(header.data(), static_cast<std::streamsize>(headerSize));
      }

      const size_t available = static_cast<size_t>(stream.gcount());
      header.resize(available);
      return available == headerSize;
    }

    void WriteFile(const void* content, size_t size, const std::string& path, bool fsync)
    {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }

      const char* remaining = static_cast<const char*>(content);
      size_t left = size;
      while (left > 0)
      {
        const ssize_t written = ::write(fd, remaining, left);
        if (written < 0 && errno == EINTR)
        {
          continue;
        }
        if (written <= 0)
        {
          ::close(fd);
          throw MorvaneException(ErrorCode_CannotWriteFile);
        }

        remaining += written;
        left -= static_cast<size_t>(written);
      }

      if (fsync && ::fsync(fd) != 0)
      {
        ::close(fd);
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot force flush to disk", true);
      }

      // Some file systems report a failed write only when the file is closed.
      if (::close(fd) != 0)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile);
      }
    }

    void WriteFile(const std::string& content, const std::string& path, bool fsync)
    {
      WriteFile(content.data(), content.size(), path, fsync);
    }

    void RemoveFile(const std::string& path)
    {
      // The error code is also set for a missing path: the status type tells them apart.
      boost::system::error_code error;
      const boost::filesystem::file_status status = boost::filesystem::status(path, error);

      if (status.type() == boost::filesystem::file_not_found)
      {
        return;
      }

      if (status.type() != boost::filesystem::status_error &&
          !boost::filesystem::is_regular_file(status))
      {
        throw MorvaneException(ErrorCode_NotARegularFile);
      }

      // A status that cannot be read or a refused removal: the file may still be there.
      if (status.type() != boost::filesystem::status_error)
      {
        error.clear();
        boost::filesystem::remove(path, error);
      }

      if (error)
      {
        throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot remove file: " + path, true);
      }
    }

    uint64_t GetFileSize(const std::string& path)
    {
      boost::system::error_code error;
      const boost::uintmax_t size = boost::filesystem::file_size(path, error);
      if (error)
      {
        throw MorvaneException(ErrorCode_InexistentFile);
      }

      return static_cast<uint64_t>(size);
    }

    void MakeDirectory(const std::string& path)
    {
      // The error code is also set for a missing path: the status type tells them apart.
      boost::system::error_code error;
      const boost::filesystem::file_status status = boost::filesystem::status(path, error);

      if (status.type() == boost::filesystem::status_error)
      {
        // The place cannot even be inspected (a parent that may not be searched).
        throw MorvaneException(ErrorCode_CannotCreateDirectory);
      }
      else if (status.type() == boost::filesystem::file_not_found)
      {
        boost::filesystem::create_directories(path, error);
        if (error)
        {
          throw MorvaneException(ErrorCode_CannotCreateDirectory);
        }
      }
      else if (!boost::filesystem::is_directory(status))
      {
        throw MorvaneException(ErrorCode_DirectoryIsRegularFile);
      }
    }

    FILE* OpenFile(const std::string& path, FileMode mode)
    {
      switch (mode)
      {
        case FileMode_ReadBinary:
          return fopen(path.c_str(), "rb");

        case FileMode_WriteBinary:
          return fopen(path.c_str(), "wb");

        default:
          throw MorvaneException(ErrorCode_ParameterOutOfRange);
      }
    }

    std::string InterpretRelativePath(const std::string& baseDirectory,
                                      const std::string& relativePath)
    {
      const boost::filesystem::path relative(relativePath);
      if (relative.has_root_directory())
      {
        return relativePath;
      }

      return (boost::filesystem::path(baseDirectory) / relative).string();
    }
  }
}
