/*
 * Expands archive resources of any level into the flat list of instance files that a store sends,
 * skipping instances already reached through an earlier resource.
 */
#include "DicomServices/ArchiveStoreFiles.h"

#include "MorvaneException.h"

#include <json/value.h>

#include <set>

namespace Morvane
{
  namespace DevHost
  {
    void CollectStoreFiles(std::vector<StoreFile>& files, std::vector<std::string>& instanceIds,
                           Archive& archive, const std::vector<std::string>& resourceIds)
    {
      // The two lists are filled side by side: files[i] and instanceIds[i] are the same instance.
      files.clear();
      instanceIds.clear();
      std::set<std::string> seen;
      for (const std::string& id : resourceIds)
      {
        ResourceLevel level;
        if (!archive.LookupLevel(level, id))
        {
          throw MorvaneException(ErrorCode_UnknownResource, "Unknown resource: " + id, false);
        }
        std::vector<ArchivedFile> archived;
        archive.GetArchivedFiles(archived, level, id);
        for (const ArchivedFile& file : archived)
        {
          // Resources may overlap: with a study and one of its series, the series' instances come
          // up twice and the second pass skips them.
          if (!seen.insert(file.instanceId).second)
          {
            continue;
          }
          Json::Value metadata;
          archive.GetMetadata(metadata, file.instanceId, true);
          StoreFile store;
          store.path = file.path;
          auto sopClass = file.instanceTags.find("SOPClassUID");
          auto sopInstance = file.instanceTags.find("SOPInstanceUID");
          // A missing tag gives an empty UID here, not an exception.
          store.sopClassUid = sopClass == file.instanceTags.end() ? "" : sopClass->second;
          store.sopInstanceUid = sopInstance == file.instanceTags.end() ? "" : sopInstance->second;
          // Read from the metadata because the instance's tags are only used for the two UIDs;
          // absent metadata gives an empty text.
          store.transferSyntax = metadata["TransferSyntax"].asString();
          files.push_back(store);
          instanceIds.push_back(file.instanceId);
        }
      }
    }
  }
}
