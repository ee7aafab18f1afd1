/*
 * Exposes a C++ WebDAV collection to the host through static callbacks. Register gives the host
 * those callbacks with the collection's address as payload; each callback casts the payload back,
 * rebuilds the path, calls the matching virtual method and reports the outcome as a flag, as
 * entries or as file content. Exceptions become error codes before control returns to the host:
 * the folder test and the listing fall back to the plugin engine code, the other callbacks to the
 * internal error code. Only the address is registered, so the collection must outlive the host's
 * use of it.
 */
#include "WebDavCollection.h"

#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  namespace
  {
    IWebDavCollection::Path MakePath(uint32_t pathSize, const char* const* pathItems)
    {
      IWebDavCollection::Path path;
      path.reserve(pathSize);
      // A null item becomes an empty component instead of being dropped, so the later ones keep
      // their position: the items "a", null, "b" give "a", "", "b". With a size of 0 the array is
      // not read and the path is empty.
      for (uint32_t i = 0; i < pathSize; i++)
      {
        path.push_back(pathItems[i] == nullptr ? "" : pathItems[i]);
      }
      return path;
    }

    IWebDavCollection& Collection(void* payload)
    {
      // A cast from void* adjusts nothing, so the payload must be exactly the IWebDavCollection
      // pointer that Register supplied, not the address of a derived object.
      return *static_cast<IWebDavCollection*>(payload);
    }

    // The code for the exception being handled: a MorvaneException's own, else `other`. Call
    // inside a catch block.
    MorvanePluginErrorCode CurrentExceptionCode(MorvanePluginErrorCode other) noexcept
    {
      try
      {
        throw;
      }
      catch (const Morvane::MorvaneException& e)
      {
        return e.GetErrorCode();
      }
      catch (...)
      {
        return other;
      }
    }
  }


  void IWebDavCollection::Register(const std::string& uri, IWebDavCollection& collection)
  {
    MorvanePluginContext* context = GetGlobalContext();
    // The order must match the C structure. The callbacks for testing a folder, creating a folder
    // and deleting an item have identical signatures, so swapping them would still compile.
    MorvanePluginRegisterWebDavCollection record{uri.c_str(),
                                                 WebDavIsExistingFolder,
                                                 WebDavListFolder,
                                                 WebDavRetrieveFile,
                                                 WebDavStoreFileCallback,
                                                 WebDavCreateFolderCallback,
                                                 WebDavDeleteItemCallback,
                                                 &collection};
    const MorvanePluginErrorCode code =
      context->InvokeService(context, MorvanePluginService_RegisterWebDavCollection, &record);
    // The result code is examined here, unlike in the route and change registrations, so a refusal
    // by the host reaches the caller as an exception with the host's code.
    if (code != 0)
    {
      throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavIsExistingFolder(uint8_t* isExisting,
                                                                   uint32_t pathSize,
                                                                   const char* const* pathItems,
                                                                   void* payload)
  {
    // Building the path allocates memory and can throw, so it happens inside the try block too.
    // After an exception the flag has not been written and only the returned code counts.
    try
    {
      *isExisting = Collection(payload).IsExistingFolder(MakePath(pathSize, pathItems)) ? 1 : 0;
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_PluginEngine);
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavListFolder(
    uint8_t* isExisting, MorvanePluginWebDavCollection* collection,
    MorvanePluginWebDavAddFile addFile, MorvanePluginWebDavAddFolder addFolder, uint32_t pathSize,
    const char* const* pathItems, void* payload)
  {
    try
    {
      // The whole listing is gathered before the host receives its first entry, so a collection
      // that throws halfway has reported nothing.
      std::list<FileInfo> files;
      std::list<FolderInfo> folders;
      // A missing folder is a successful call with the flag at 0, and whatever the lists already
      // hold is discarded.
      if (!Collection(payload).ListFolder(files, folders, MakePath(pathSize, pathItems)))
      {
        *isExisting = 0;
        return 0;
      }

      *isExisting = 1;
      for (const FileInfo& file : files)
      {
        MorvanePluginErrorCode code =
          addFile(collection, file.GetName().c_str(), file.GetContentSize(),
                  file.GetMimeType().c_str(), file.GetDateTime().c_str());
        // The first entry the host refuses ends the listing, and its code goes back unchanged. If
        // the second of five files fails, the first has already been added, and the other three
        // and all the folders are not attempted.
        if (code != 0)
        {
          return code;
        }
      }
      for (const FolderInfo& folder : folders)
      {
        MorvanePluginErrorCode code =
          addFolder(collection, folder.GetName().c_str(), folder.GetDateTime().c_str());
        if (code != 0)
        {
          return code;
        }
      }
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_PluginEngine);
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavRetrieveFile(
    MorvanePluginWebDavCollection* collection, MorvanePluginWebDavRetrieveFile retrieveFile,
    uint32_t pathSize, const char* const* pathItems, void* payload)
  {
    try
    {
      std::string content, mimeType, dateTime;
      if (!Collection(payload).GetFile(content, mimeType, dateTime, MakePath(pathSize, pathItems)))
      {
        // There is no flag for a missing file: the callback returns 0 without calling
        // retrieveFile, and that is the only sign the host gets.
        return 0;
      }
      // An empty file still calls retrieveFile, with a null pointer and size 0, which sets it
      // apart from a missing one. The host's own result becomes the result of this callback.
      return retrieveFile(collection, content.empty() ? nullptr : content.data(), content.size(),
                          mimeType.c_str(), dateTime.c_str());
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_InternalError);
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavStoreFileCallback(uint8_t* isDone,
                                                                    uint32_t pathSize,
                                                                    const char* const* pathItems,
                                                                    const void* data, uint64_t size,
                                                                    void* payload)
  {
    // The host's bytes are passed on without a copy, so a collection that keeps them should make
    // its own.
    try
    {
      *isDone = Collection(payload).StoreFile(MakePath(pathSize, pathItems), data, size) ? 1 : 0;
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_InternalError);
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavCreateFolderCallback(uint8_t* isDone,
                                                                       uint32_t pathSize,
                                                                       const char* const* pathItems,
                                                                       void* payload)
  {
    // Refusal and failure travel separately: false from the collection gives flag 0 with code 0,
    // while an exception gives an error code and leaves the flag unwritten.
    try
    {
      *isDone = Collection(payload).CreateFolder(MakePath(pathSize, pathItems)) ? 1 : 0;
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_InternalError);
    }
  }


  MorvanePluginErrorCode IWebDavCollection::WebDavDeleteItemCallback(uint8_t* isDone,
                                                                     uint32_t pathSize,
                                                                     const char* const* pathItems,
                                                                     void* payload)
  {
    // The path is not examined here. An empty one reaches DeleteItem as it is, and the collection
    // decides what it means.
    try
    {
      *isDone = Collection(payload).DeleteItem(MakePath(pathSize, pathItems)) ? 1 : 0;
      return 0;
    }
    catch (...)
    {
      return CurrentExceptionCode(Morvane::ErrorCode_InternalError);
    }
  }
}
