/*
 * Gives a unique path to a file that is meant to live no longer than its object. The constructors
 * only choose the name; the file appears at the first Write or Touch, and the destructor deletes
 * it. Write and Read replace the message of a failure with one that names the path, and keep its
 * error code; ReadRange and GetFileSize let errors through as they are.
 */
#include "FileStorage/TemporaryFile.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <boost/filesystem/path.hpp>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace Morvane
{
  namespace
  {
    std::string GetSystemTemporaryFolder()
    {
      static const char* const kVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};

      // The first variable that is set and not empty wins: with TMPDIR empty and TMP set to /data,
      // the result is /data.
      for (const char* variable : kVariables)
      {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
        {
          return value;
        }
      }
      return "/tmp";
    }

    std::string CreateTemporaryPath(const std::string& folder, const std::string& extension)
    {
      // The process number and a fresh UUID keep names apart between processes and between objects
      // of one process.
      std::string name = "Morvane-" + std::to_string(SystemToolbox::GetProcessId()) + "-" +
                         Toolbox::GenerateUuid() + extension;

      // A bare name is relative to the current directory.
      if (folder.empty())
      {
        return name;
      }
      return (boost::filesystem::path(folder) / name).string();
    }
  }

  TemporaryFile::TemporaryFile() : path_(CreateTemporaryPath(GetSystemTemporaryFolder(), "")) {}

  TemporaryFile::TemporaryFile(const std::string& folder, const std::string& extension) :
    path_(CreateTemporaryPath(folder, extension))
  {
  }

  TemporaryFile::~TemporaryFile()
  {
    // ENOENT is normal here: the file may never have been written.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
    {
      // Saved at once, since building the log line may change errno.
      const int error = errno;
      try
      {
        LOG(WARNING) << "Cannot delete the temporary file \"" << path_ << "\": " << strerror(error);
      }
      catch (...)
      {
        // A destructor must not throw, not even for a log line that could not be built.
      }
    }
  }

  void TemporaryFile::Write(const std::string& content)
  {
    try
    {
      SystemToolbox::WriteFile(content, path_);
    }
    catch (const MorvaneException& e)
    {
      throw MorvaneException(e.GetErrorCode(),
                             "Can't create temporary file \"" + path_ + "\" with " +
                               std::to_string(content.size()) +
                               " bytes: Check you have write access to the temporary directory "
                               "and that it is not full");
    }
  }

  void TemporaryFile::Read(std::string& content) const
  {
    try
    {
      SystemToolbox::ReadFile(content, path_);
    }
    catch (const MorvaneException& e)
    {
      throw MorvaneException(e.GetErrorCode(),
                             "Can't read temporary file \"" + path_ +
                               "\": Another process has corrupted the temporary directory");
    }
  }

  void TemporaryFile::ReadRange(std::string& content, uint64_t start, uint64_t end,
                                bool throwIfOverflow) const
  {
    SystemToolbox::ReadFileRange(content, path_, start, end, throwIfOverflow);
  }

  uint64_t TemporaryFile::GetFileSize() const
  {
    return SystemToolbox::GetFileSize(path_);
  }

  void TemporaryFile::Touch()
  {
    // Goes through Write so that a failure carries the same message.
    Write("");
  }
}
