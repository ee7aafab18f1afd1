/*
 * Answers services that need only the framework's toolboxes or host memory: reading a file,
 * hashing, detecting a MIME type and supplying a buffer. Each function casts the record, checks
 * the pointers it will use and writes its result through a pointer in the record; neither the
 * environment nor the caller is used.
 */
#include "Extensions/Services.h"

#include "Extensions/HostMemory.h"

#include "MimeType.h"
#include "MorvaneException.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace Services
    {
      void ReadFile(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginReadFile& record = *static_cast<const MorvanePluginReadFile*>(params);
        HostMemory::CheckNotNull(record.target);
        HostMemory::CheckNotNull(record.path);

        std::string content;
        try
        {
          SystemToolbox::ReadFile(content, record.path, false);
        }
        catch (const MorvaneException&)
        {
          // A MorvaneException from the read becomes ErrorCode_InexistentFile whatever its cause;
          // other exceptions go on to the dispatcher.
          throw MorvaneException(ErrorCode_InexistentFile);
        }
        // Reached only after a successful read, so a failed one leaves the target as the extension
        // passed it.
        HostMemory::FillBuffer(*record.target, content.data(), content.size());
      }

      // Lower-case hexadecimal SHA-1, 40 characters.
      void ComputeSha1(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginComputeHash& record =
          *static_cast<const MorvanePluginComputeHash*>(params);
        HostMemory::CheckNotNull(record.result);
        // An empty input may come with a null data pointer, so data is checked only when there are
        // bytes to read.
        if (record.size > 0)
        {
          HostMemory::CheckNotNull(record.data);
        }

        std::string digest;
        Toolbox::ComputeSHA1(digest, record.data, record.size);
        // std::remove only moves the kept characters forward and erase cuts off the rest: "ab-cd"
        // becomes "abcd".
        digest.erase(std::remove(digest.begin(), digest.end(), '-'), digest.end());
        *record.result = HostMemory::CopyString(digest);
      }

      // The text is one of the framework's constant strings: the extension never releases it.
      void AutodetectMimeType(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginRetrieveStaticString& record =
          *static_cast<const MorvanePluginRetrieveStaticString*>(params);
        HostMemory::CheckNotNull(record.result);
        HostMemory::CheckNotNull(record.path);
        *record.result = EnumerationToString(SystemToolbox::AutodetectMimeType(record.path));
      }

      void CreateMemoryBuffer(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const MorvanePluginCreateMemoryBuffer& record =
          *static_cast<const MorvanePluginCreateMemoryBuffer*>(params);
        HostMemory::CheckNotNull(record.target);
        // There is nothing to copy, so the source is null and only the size is given.
        HostMemory::FillBuffer(*record.target, nullptr, record.size);
      }
    }
  }
}
