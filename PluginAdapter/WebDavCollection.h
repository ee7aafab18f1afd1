// A virtual WebDAV folder tree served by the host and answered by the extension.

#pragma once

#include <MorvaneCPlugin.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace MorvanePlugins
{
  // The extension implements the six operations; the host calls them through the trampolines
  // below, from several threads at once, so an implementation must be safe for that. A path is
  // one string per folder level under the root URI. Every trampoline answers 0, the code of a
  // MorvaneException, or a fixed code for any other exception (1 for the two read operations,
  // -1 for the others); nothing is thrown into the host.
  class IWebDavCollection
  {
  public:
    class FileInfo
    {
    private:
      std::string name_;
      uint64_t contentSize_;
      std::string mimeType_;
      std::string dateTime_;

    public:
      FileInfo(const std::string& name, uint64_t contentSize, const std::string& dateTime,
               const std::string& mimeType = "application/octet-stream") :
        name_(name),
        contentSize_(contentSize),
        mimeType_(mimeType),
        dateTime_(dateTime)
      {
      }

      const std::string& GetName() const { return name_; }
      uint64_t GetContentSize() const { return contentSize_; }
      const std::string& GetMimeType() const { return mimeType_; }
      const std::string& GetDateTime() const { return dateTime_; }
    };

    class FolderInfo
    {
    private:
      std::string name_;
      std::string dateTime_;

    public:
      FolderInfo(const std::string& name, const std::string& dateTime) :
        name_(name),
        dateTime_(dateTime)
      {
      }

      const std::string& GetName() const { return name_; }
      const std::string& GetDateTime() const { return dateTime_; }
    };

    typedef std::vector<std::string> Path;

    virtual ~IWebDavCollection() {}

    virtual bool IsExistingFolder(const Path& path) = 0;

    // False when the folder does not exist.
    virtual bool ListFolder(std::list<FileInfo>& files, std::list<FolderInfo>& subfolders,
                            const Path& path) = 0;

    // False when there is no such file.
    virtual bool GetFile(std::string& content, std::string& mimeType, std::string& dateTime,
                         const Path& path) = 0;

    virtual bool StoreFile(const Path& path, const void* data, uint64_t size) = 0;
    virtual bool CreateFolder(const Path& path) = 0;
    virtual bool DeleteItem(const Path& path) = 0;

    // Host service 1019; a refusal throws MorvaneException with the host's code. The collection
    // is not owned and must stay alive for as long as the host may call it.
    static void Register(const std::string& uri, IWebDavCollection& collection);

    // The trampolines handed to the host; payload is the collection.
    static MorvanePluginErrorCode WebDavIsExistingFolder(uint8_t* isExisting, uint32_t pathSize,
                                                         const char* const* pathItems,
                                                         void* payload);
    static MorvanePluginErrorCode WebDavListFolder(uint8_t* isExisting,
                                                   MorvanePluginWebDavCollection* collection,
                                                   MorvanePluginWebDavAddFile addFile,
                                                   MorvanePluginWebDavAddFolder addFolder,
                                                   uint32_t pathSize, const char* const* pathItems,
                                                   void* payload);
    static MorvanePluginErrorCode WebDavRetrieveFile(MorvanePluginWebDavCollection* collection,
                                                     MorvanePluginWebDavRetrieveFile retrieveFile,
                                                     uint32_t pathSize,
                                                     const char* const* pathItems, void* payload);
    static MorvanePluginErrorCode WebDavStoreFileCallback(uint8_t* isDone, uint32_t pathSize,
                                                          const char* const* pathItems,
                                                          const void* data, uint64_t size,
                                                          void* payload);
    static MorvanePluginErrorCode WebDavCreateFolderCallback(uint8_t* isDone, uint32_t pathSize,
                                                             const char* const* pathItems,
                                                             void* payload);
    static MorvanePluginErrorCode WebDavDeleteItemCallback(uint8_t* isDone, uint32_t pathSize,
                                                           const char* const* pathItems,
                                                           void* payload);
  };
}
