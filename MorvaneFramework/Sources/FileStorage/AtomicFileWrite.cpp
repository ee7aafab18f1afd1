#include "FileStorage/AtomicFileWrite.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <boost/filesystem/path.hpp>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace Morvane
{
  namespace
  {
    // 0, or the errno of the failure (EEXIST when the target exists).
    int MoveWithoutReplacing(const std::string& source, const std::string& target)
    {
      if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      {
        return 0;
      }

      if (errno != EINVAL && errno != ENOSYS)
      {
        return errno;
      }

      // A file system that cannot rename without replacing: a hard link refuses an existing
      // name just as atomically.
      if (::link(source.c_str(), target.c_str()) != 0)
      {
        return errno;
      }

      ::unlink(source.c_str());
      return 0;
    }

    bool SyncFolder(const std::string& folder)
    {
      const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0)
      {
        return false;
      }

      const bool synced = (::fsync(fd) == 0);
      ::close(fd);
      return synced;
    }
  }

  bool WriteNewFileAtomically(const std::string& path, const void* content, size_t size, bool fsync)
  {
    const std::string temporary = path + ".tmp-" + Toolbox::GenerateUuid();

    try
    {
      SystemToolbox::WriteFile(content, size, temporary, fsync);
    }
    catch (const MorvaneException&)
    {
      ::unlink(temporary.c_str());
      throw;
    }

    const int moved = MoveWithoutReplacing(temporary, path);
    if (moved != 0)
    {
      ::unlink(temporary.c_str());
      if (moved == EEXIST)
      {
        return false;
      }
      throw MorvaneException(ErrorCode_CannotWriteFile);
    }

    // Without this the rename itself may be lost by a crash, which would lose the file whole.
    if (fsync && !SyncFolder(boost::filesystem::path(path).parent_path().string()))
    {
      ::unlink(path.c_str());
      throw MorvaneException(ErrorCode_CannotWriteFile, "Cannot force flush to disk", true);
    }

    return true;
  }
}
