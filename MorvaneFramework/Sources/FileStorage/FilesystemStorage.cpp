/*
 * Stores each attachment as one file whose place under the root follows from its UUID, with no
 * index beside the file tree. GetPath turns a UUID into that place, and Create, Read, ReadRange,
 * Remove and GetSize go through it, so a malformed UUID is refused before the disk is touched.
 * Create prepares the folders, then hands the bytes to WriteNewFileAtomically and retries failed
 * writes; Remove deletes the file and the folders it leaves empty. ListAllFiles rebuilds the set
 * of UUIDs by walking the tree, and Clear feeds that set to Remove.
 */
#include "FileStorage/FilesystemStorage.h"

#include "ElapsedTimer.h"
#include "FileStorage/AtomicFileWrite.h"
#include "FileStorage/StringMemoryBuffer.h"
#include "Logging.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <boost/filesystem.hpp>

#include <errno.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Morvane
{
  namespace
  {
    const unsigned int kAttempts = 3;

    // Anything at all, a dangling link included, occupies the name.
    bool IsOccupied(const std::string& path)
    {
      // lstat looks at the name itself, where stat would follow a link and report a dangling one
      // as missing.
      struct stat status;
      return ::lstat(path.c_str(), &status) == 0;
    }

    // Before the second and third attempts: 4 to 13 ms, then 6 to 15 ms, so that writers that
    // collided once do not collide again in step.
    void WaitBeforeAttempt(unsigned int attempt)
    {
      static thread_local std::minstd_rand generator(std::random_device{}());
      const unsigned int base = (attempt == 1 ? 4 : 6);
      const unsigned int jitter = static_cast<unsigned int>(generator() % 10);
      SystemToolbox::USleep(1000 * static_cast<uint64_t>(base + jitter));
    }

    void CreateFolders(const boost::filesystem::path& folder)
    {
      boost::system::error_code error;
      boost::filesystem::create_directories(folder, error);
      // Waiting does not cure a file that stands where a folder is needed, so it is reported at
      // once: Create calls this outside its try block, which keeps the error out of the retries.
      if (error.value() == EEXIST || error.value() == ENOTDIR)
      {
        throw MorvaneException(ErrorCode_DirectoryIsRegularFile,
                               "One of the element of the path is a file");
      }
      // Any other failure shows up as a failed write, which is retried.
    }

    void RemoveIgnoringErrors(const boost::filesystem::path& path)
    {
      boost::system::error_code ignored;
      boost::filesystem::remove(path, ignored);  // a folder goes only when it is empty
    }

    // Depth 0 is the root, 1 a folder such as root/4d and 2 one such as root/4d/8e, where files
    // are examined. A folder that cannot be opened adds nothing, and the walk goes on with its
    // siblings.
    void ListLevel(std::set<std::string>& result, const boost::filesystem::path& folder,
                   unsigned int depth)
    {
      boost::system::error_code error;
      boost::filesystem::directory_iterator it(folder, error);
      if (error)
      {
        return;
      }

      for (const boost::filesystem::directory_iterator end; it != end; it.increment(error))
      {
        if (error)
        {
          return;
        }

        const boost::filesystem::path& path = it->path();
        const boost::filesystem::file_status status = boost::filesystem::status(path, error);
        if (error)
        {
          continue;
        }

        if (depth < 2)
        {
          // Only root/xx/yy/uuid can be an attachment: nothing deeper is examined.
          if (boost::filesystem::is_directory(status) && path.filename().string().size() == 2)
          {
            ListLevel(result, path, depth + 1);
          }
          continue;
        }

        const std::string name = path.filename().string();
        const std::string parent = path.parent_path().filename().string();
        const std::string grandparent = path.parent_path().parent_path().filename().string();
        // IsUuid comes first because substr(2, 2) throws on a name shorter than two characters. A
        // file 4d8e... counts in root/4d/8e but not in root/4d/8f, where GetPath would never look
        // for it.
        if (boost::filesystem::is_regular_file(status) && Toolbox::IsUuid(name) &&
            parent == name.substr(2, 2) && grandparent == name.substr(0, 2))
        {
          result.insert(name);
        }
      }
    }
  }

  FilesystemStorage::FilesystemStorage(const std::string& root) : FilesystemStorage(root, false) {}

  FilesystemStorage::FilesystemStorage(const std::string& root, bool fsync) :
    root_(root),
    fsync_(fsync)
  {
    SystemToolbox::MakeDirectory(root_);
  }

  std::string FilesystemStorage::GetPath(const std::string& uuid) const
  {
    if (!Toolbox::IsUuid(uuid))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    return (boost::filesystem::path(root_) / uuid.substr(0, 2) / uuid.substr(2, 2) / uuid).string();
  }

  void FilesystemStorage::Create(const std::string& uuid, const void* content, size_t size,
                                 FileContentType type)
  {
    const Toolbox::ElapsedTimer timer;
    // A negative type throws here, before any folder or file is made.
    const std::string typeName = EnumerationToString(type);

    LOG(INFO) << "Creating attachment \"" << uuid << "\" of \"" << typeName << "\" type";

    const std::string path = GetPath(uuid);
    // Refuses a UUID already in use before any folder is made or byte written. Another writer may
    // still come in after this test, so the result of WriteNewFileAtomically has the last word.
    if (IsOccupied(path))
    {
      throw MorvaneException(ErrorCode_InternalError, "This file UUID already exists");
    }

    // Ends by the break or by an exception: attempts 0, 1 and 2 may run, and a failed write in
    // attempt 2 meets 2 + 1 >= 3 and goes to the caller.
    for (unsigned int attempt = 0;; attempt++)
    {
      if (attempt > 0)
      {
        WaitBeforeAttempt(attempt);
        LOG(INFO) << "Retrying to create attachment \"" << uuid << "\" of \"" << typeName
                  << "\" type";
      }

      // Done again at each attempt, since a concurrent Remove may have taken away the folders
      // while they were still empty.
      CreateFolders(boost::filesystem::path(path).parent_path());

      try
      {
        if (!WriteNewFileAtomically(path, content, size, fsync_))
        {
          // Another writer of the same UUID got there during the write.
          throw MorvaneException(ErrorCode_InternalError, "This file UUID already exists");
        }
        break;
      }
      catch (const MorvaneException& e)
      {
        // Only a failed write is worth another attempt. The duplicate error thrown just above also
        // lands here and passes straight on.
        if (e.GetErrorCode() != ErrorCode_CannotWriteFile || attempt + 1 >= kAttempts)
        {
          throw;
        }
      }
    }

    LOG(INFO) << "Created attachment \"" << uuid << "\" ("
              << timer.GetHumanTransferSpeed(true, size) << ")";
  }

  std::unique_ptr<IMemoryBuffer> FilesystemStorage::Read(const std::string& uuid,
                                                         FileContentType type)
  {
    const Toolbox::ElapsedTimer timer;

    LOG(INFO) << "Reading attachment \"" << uuid << "\" of \"" << EnumerationToString(type)
              << "\" content type";

    std::string content;
    SystemToolbox::ReadFile(content, GetPath(uuid));

    LOG(INFO) << "Read attachment \"" << uuid << "\" ("
              << timer.GetHumanTransferSpeed(true, content.size()) << ")";

    return StringMemoryBuffer::CreateFromSwap(content);
  }

  std::unique_ptr<IMemoryBuffer> FilesystemStorage::ReadRange(const std::string& uuid,
                                                              FileContentType type, uint64_t start,
                                                              uint64_t end)
  {
    const Toolbox::ElapsedTimer timer;

    LOG(INFO) << "Reading attachment \"" << uuid << "\" of \"" << EnumerationToString(type)
              << "\" content type (range from " << start << " to " << end << ")";

    std::string content;
    // The last argument makes an end beyond the file an error.
    SystemToolbox::ReadFileRange(content, GetPath(uuid), start, end, true);

    LOG(INFO) << "Read range of attachment \"" << uuid << "\" ("
              << timer.GetHumanTransferSpeed(true, content.size()) << ")";

    return StringMemoryBuffer::CreateFromSwap(content);
  }

  void FilesystemStorage::Remove(const std::string& uuid, FileContentType type)
  {
    LOG(INFO) << "Deleting attachment \"" << uuid << "\" of type " << static_cast<int>(type);

    const boost::filesystem::path path(GetPath(uuid));

    // Works from the file upwards, since a folder can go only after its content. If root/4d/8e
    // holds a second attachment, both folder removals fail silently and the folders stay.
    RemoveIgnoringErrors(path);
    RemoveIgnoringErrors(path.parent_path());
    RemoveIgnoringErrors(path.parent_path().parent_path());
  }

  void FilesystemStorage::ListAllFiles(std::set<std::string>& result) const
  {
    result.clear();

    boost::system::error_code error;
    if (!boost::filesystem::is_directory(root_, error) || error)
    {
      return;
    }

    ListLevel(result, root_, 0);
  }

  void FilesystemStorage::Clear()
  {
    // The set is complete before the first deletion, so the walk never runs over folders that this
    // loop is taking away. Files that ListAllFiles ignores stay on disk.
    std::set<std::string> uuids;
    ListAllFiles(uuids);

    for (const std::string& uuid : uuids)
    {
      Remove(uuid, FileContentType_Unknown);
    }
  }

  uint64_t FilesystemStorage::GetSize(const std::string& uuid) const
  {
    return SystemToolbox::GetFileSize(GetPath(uuid));
  }

  uint64_t FilesystemStorage::GetCapacity() const
  {
    boost::system::error_code error;
    const boost::filesystem::space_info space = boost::filesystem::space(root_, error);
    if (error)
    {
      throw MorvaneException(ErrorCode_InternalError,
                             "Cannot read the capacity of the storage area: " + root_);
    }
    return static_cast<uint64_t>(space.capacity);
  }

  uint64_t FilesystemStorage::GetAvailableSpace() const
  {
    boost::system::error_code error;
    const boost::filesystem::space_info space = boost::filesystem::space(root_, error);
    if (error)
    {
      throw MorvaneException(ErrorCode_InternalError,
                             "Cannot read the available space of the storage area: " + root_);
    }
    // This is the space open to an unprivileged process, which may be less than all the free
    // space.
    return static_cast<uint64_t>(space.available);
  }
}
