/*
 * Wraps the host's services for DICOM instances. Each accessor fills a record with the handle and
 * the address of one result, sends it through Access, and then applies its own policy to a
 * failure: an exception or an empty answer. The flag toFree_ decides whether the destructor
 * returns the handle to the host, so it must be true only for handles this object owns.
 */
#include "DicomInstance.h"

#include "BodySize.h"
#include "MemoryBuffer.h"
#include "MorvaneString.h"
#include "PluginContext.h"

#include <MorvaneException.h>


namespace MorvanePlugins
{
  namespace
  {
    // The empty braces null every result field, so each accessor sets just the one its service
    // fills. Services that are not about a frame pass 0 as the index.
    MorvanePluginDicomInstanceAccess EmptyAccess(const MorvanePluginDicomInstance* instance,
                                                 uint32_t frameIndex)
    {
      MorvanePluginDicomInstanceAccess record{};
      record.instance = instance;
      record.frameIndex = frameIndex;
      return record;
    }
  }


  DicomInstance::DicomInstance(const MorvanePluginDicomInstance* instance) :
    toFree_(false),
    instance_(instance)
  {
    if (instance == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_NullPointer);
    }
  }


  // Sizes beyond 32 bits are refused before the host is called. If the constructor throws, the
  // destructor does not run, so the early true in toFree_ frees nothing.
  DicomInstance::DicomInstance(const void* data, size_t size) : toFree_(true), instance_(nullptr)
  {
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginDicomInstance* instance = nullptr;
    MorvanePluginCreateDicomInstance record{&instance, data, size32};
    // Success without a handle is treated as a refusal too, so a constructed object never holds
    // null.
    if (context->InvokeService(context, MorvanePluginService_CreateDicomInstance, &record) != 0 ||
        instance == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_NullPointer);
    }
    instance_ = instance;
  }


  DicomInstance::~DicomInstance()
  {
    try
    {
      // Without a global context there is no host left to call, so an object that outlives it
      // skips the release.
      if (toFree_ && instance_ != nullptr && HasGlobalContext())
      {
        MorvanePluginContext* context = GetGlobalContext();
        MorvanePluginFreeDicomInstance record{const_cast<MorvanePluginDicomInstance*>(instance_)};
        context->InvokeService(context, MorvanePluginService_FreeDicomInstance, &record);
      }
    }
    catch (...)
    {
    }
  }


  // Returns the host's code without throwing, which lets each accessor choose its own reaction.
  MorvanePluginErrorCode DicomInstance::Access(int32_t service,
                                               MorvanePluginDicomInstanceAccess& record) const
  {
    MorvanePluginContext* context = GetGlobalContext();
    return context->InvokeService(context, service, &record);
  }


  std::string DicomInstance::GetRemoteAet() const
  {
    const char* aet = nullptr;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultString = &aet;
    if (Access(MorvanePluginService_GetInstanceRemoteAet, record) != 0 || aet == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    // The text is copied into the returned string and not freed here, unlike the results received
    // through resultStringToFree.
    return aet;
  }


  void DicomInstance::GetJson(Json::Value& target) const
  {
    char* text = nullptr;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultStringToFree = &text;
    if (Access(MorvanePluginService_GetInstanceJson, record) != 0)
    {
      // Drops whatever a failed call may have written, so that the owner below does not take over
      // an unreliable pointer. The null then makes ToJson report the failure.
      text = nullptr;
    }
    // The host's text has to be freed, so it is handed to an owner before the conversion, which
    // may throw.
    MorvaneString owner;
    owner.Assign(text);
    owner.ToJson(target);
  }


  // Same steps and same failure path as GetJson; only the service differs.
  void DicomInstance::GetSimplifiedJson(Json::Value& target) const
  {
    char* text = nullptr;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultStringToFree = &text;
    if (Access(MorvanePluginService_GetInstanceSimplifiedJson, record) != 0)
    {
      text = nullptr;
    }
    MorvaneString owner;
    owner.Assign(text);
    owner.ToJson(target);
  }


  std::string DicomInstance::GetTransferSyntaxUid() const
  {
    const char* uid = nullptr;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultString = &uid;
    if (Access(MorvanePluginService_GetInstanceTransferSyntaxUid, record) != 0 || uid == nullptr)
    {
      // Unlike GetRemoteAet, a failure is not thrown, so callers must handle an empty identifier.
      return "";
    }
    return uid;
  }


  bool DicomInstance::HasPixelData() const
  {
    // Starts outside the accepted values: a service that reports success without writing an answer
    // leaves -1 and is refused below.
    int64_t value = -1;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultInteger = &value;
    if (Access(MorvanePluginService_HasInstancePixelData, record) != 0 ||
        (value != 0 && value != 1))
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    return value == 1;
  }


  void DicomInstance::GetRawFrame(std::string& target, uint32_t frameIndex) const
  {
    MemoryBuffer buffer;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, frameIndex);
    record.resultBuffer = *buffer;
    // Check throws on a failure before the copy, so the target keeps its earlier content.
    buffer.Check(Access(MorvanePluginService_GetInstanceRawFrame, record));
    buffer.ToString(target);
  }


  MorvaneImage* DicomInstance::GetDecodedFrame(uint32_t frameIndex) const
  {
    MorvanePluginImage* image = nullptr;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, frameIndex);
    record.resultImage = &image;
    // A success code with no image counts as a failure, so the caller never receives a null
    // pointer.
    if (Access(MorvanePluginService_GetInstanceDecodedFrame, record) != 0 || image == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    return new MorvaneImage(image);
  }


  void DicomInstance::Serialize(std::string& target) const
  {
    MemoryBuffer buffer;
    MorvanePluginDicomInstanceAccess record = EmptyAccess(instance_, 0);
    record.resultBuffer = *buffer;
    buffer.Check(Access(MorvanePluginService_SerializeDicomInstance, record));
    buffer.ToString(target);
  }


  DicomInstance* DicomInstance::Transcode(const void* data, size_t size,
                                          const std::string& transferSyntax)
  {
    const uint32_t size32 = CheckBodySize(size);
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginDicomInstance* instance = nullptr;
    MorvanePluginTranscodeDicomInstance record{&instance, data, size32, transferSyntax.c_str()};
    if (context->InvokeService(context, MorvanePluginService_TranscodeDicomInstance, &record) !=
          0 ||
        instance == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }

    // Until the wrapper exists, nothing else would release the new handle. If creating it throws,
    // the handle goes back to the host here before the exception continues.
    DicomInstance* result;
    try
    {
      result = new DicomInstance(instance);
    }
    catch (...)
    {
      MorvanePluginFreeDicomInstance release{instance};
      context->InvokeService(context, MorvanePluginService_FreeDicomInstance, &release);
      throw;
    }
    // The constructor used above marks the handle as the host's, so ownership is switched on
    // afterwards. Without this line, the transcoded instance would never be released.
    result->toFree_ = true;
    return result;
  }
}
