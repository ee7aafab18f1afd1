/*
 * Turns a service number and an untyped record from an extension into a call of the matching
 * function in Services, and turns the way that function ends into an error code. Invoke looks the
 * number up in a constant table, answers unknown numbers and null records itself, and otherwise
 * runs the function with the shared environment and the calling extension. Failures travel as C++
 * exceptions up to Invoke and leave it as plain codes. The only state the dispatcher itself
 * changes is the mutex-guarded set of unknown numbers already reported.
 */
#include "Extensions/ServiceDispatcher.h"

#include "Extensions/LoadedExtension.h"
#include "Extensions/Services.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <new>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      struct ServiceEntry
      {
        int32_t number;
        ServiceFunction function;
      };

      // A service is reachable only through a row here; declaring it in Services.h is not enough.
      // Row order has no meaning as long as the numbers are unique, since the lookup takes the
      // first match. The table is constant, so threads read it without a lock.
      const ServiceEntry kServices[] = {
        {MorvanePluginService_LogInfo, Services::LogInfo},
        {MorvanePluginService_LogWarning, Services::LogWarning},
        {MorvanePluginService_LogError, Services::LogError},
        {MorvanePluginService_SetPluginProperty, Services::SetPluginProperty},
        {MorvanePluginService_GetConfiguration, Services::GetConfiguration},
        {MorvanePluginService_ReadFile, Services::ReadFile},
        {MorvanePluginService_ComputeSha1, Services::ComputeSha1},
        {MorvanePluginService_AutodetectMimeType, Services::AutodetectMimeType},
        {MorvanePluginService_CreateMemoryBuffer, Services::CreateMemoryBuffer},
        {MorvanePluginService_LogMessage, Services::LogMessage},
        {MorvanePluginService_RegisterOnChangeCallback, Services::RegisterOnChangeCallback},
        {MorvanePluginService_RegisterRestCallbackNoLock, Services::RegisterRestCallback},
        {MorvanePluginService_AnswerBuffer, Services::AnswerBuffer},
        {MorvanePluginService_Redirect, Services::Redirect},
        {MorvanePluginService_SendHttpStatusCode, Services::SendHttpStatusCode},
        {MorvanePluginService_SendMethodNotAllowed, Services::SendMethodNotAllowed},
        {MorvanePluginService_SetHttpHeader, Services::SetHttpHeader},
        {MorvanePluginService_SetHttpErrorDetails, Services::SetHttpErrorDetails},
        {MorvanePluginService_RestApiGet, Services::RestApiGet},
        {MorvanePluginService_RestApiPost, Services::RestApiPost},
        {MorvanePluginService_RestApiDelete, Services::RestApiDelete},
        {MorvanePluginService_RestApiPut, Services::RestApiPut},
        {MorvanePluginService_RestApiGetAfterPlugins, Services::RestApiGetAfterPlugins},
        {MorvanePluginService_RestApiPostAfterPlugins, Services::RestApiPostAfterPlugins},
        {MorvanePluginService_RestApiDeleteAfterPlugins, Services::RestApiDeleteAfterPlugins},
        {MorvanePluginService_RestApiPutAfterPlugins, Services::RestApiPutAfterPlugins},
        {MorvanePluginService_RestApiGetWithHeaders, Services::RestApiGetWithHeaders},
        {MorvanePluginService_CallRestApi, Services::CallRestApi},
        {MorvanePluginService_CallHttpClientFull, Services::CallHttpClientFull},
        {MorvanePluginService_SetMetricsValue, Services::SetMetricsValue},
        {MorvanePluginService_ChunkedHttpClient, Services::ChunkedHttpClient},
        {MorvanePluginService_RegisterChunkedRestCallback, Services::RegisterChunkedRestCallback},
        {MorvanePluginService_CompressAndAnswerImage, Services::CompressAndAnswerImage},
        {MorvanePluginService_GetInstanceRemoteAet, Services::GetInstanceRemoteAet},
        {MorvanePluginService_GetInstanceJson, Services::GetInstanceJson},
        {MorvanePluginService_GetInstanceSimplifiedJson, Services::GetInstanceSimplifiedJson},
        {MorvanePluginService_GetInstanceTransferSyntaxUid, Services::GetInstanceTransferSyntaxUid},
        {MorvanePluginService_HasInstancePixelData, Services::HasInstancePixelData},
        {MorvanePluginService_CreateDicomInstance, Services::CreateDicomInstance},
        {MorvanePluginService_FreeDicomInstance, Services::FreeDicomInstance},
        {MorvanePluginService_GetInstanceRawFrame, Services::GetInstanceRawFrame},
        {MorvanePluginService_GetInstanceDecodedFrame, Services::GetInstanceDecodedFrame},
        {MorvanePluginService_TranscodeDicomInstance, Services::TranscodeDicomInstance},
        {MorvanePluginService_SerializeDicomInstance, Services::SerializeDicomInstance},
        {MorvanePluginService_GetImagePixelFormat, Services::GetImagePixelFormat},
        {MorvanePluginService_GetImageWidth, Services::GetImageWidth},
        {MorvanePluginService_GetImageHeight, Services::GetImageHeight},
        {MorvanePluginService_GetImagePitch, Services::GetImagePitch},
        {MorvanePluginService_GetImageBuffer, Services::GetImageBuffer},
        {MorvanePluginService_UncompressImage, Services::UncompressImage},
        {MorvanePluginService_FreeImage, Services::FreeImage},
        {MorvanePluginService_CompressImage, Services::CompressImage},
        {MorvanePluginService_CreateImage, Services::CreateImage},
        {MorvanePluginService_CreateImageAccessor, Services::CreateImageAccessor},
        {MorvanePluginService_DecodeDicomImage, Services::DecodeDicomImage},
        {MorvanePluginService_CreateFindMatcher, Services::CreateFindMatcher},
        {MorvanePluginService_FreeFindMatcher, Services::FreeFindMatcher},
        {MorvanePluginService_FindMatcherIsMatch, Services::FindMatcherIsMatch},
        {MorvanePluginService_GetPeers, Services::GetPeers},
        {MorvanePluginService_FreePeers, Services::FreePeers},
        {MorvanePluginService_GetPeersCount, Services::GetPeersCount},
        {MorvanePluginService_GetPeerName, Services::GetPeerName},
        {MorvanePluginService_GetPeerUrl, Services::GetPeerUrl},
        {MorvanePluginService_CallPeerApi, Services::CallPeerApi},
        {MorvanePluginService_GetPeerUserProperty, Services::GetPeerUserProperty},
        {MorvanePluginService_CreateJob, Services::CreateJob},
        {MorvanePluginService_FreeJob, Services::FreeJob},
        {MorvanePluginService_SubmitJob, Services::SubmitJob}};

      // Scans the table from the top and returns null when no row matches. Invoke takes that null
      // to mean an unknown number, so a row must not hold a null function.
      ServiceFunction LookupService(int32_t number)
      {
        for (const ServiceEntry& entry : kServices)
        {
          if (entry.number == number)
          {
            return entry.function;
          }
        }
        return nullptr;
      }
    }

    // Keeps a reference, not a copy: the environment must outlive the dispatcher, and fields the
    // host fills in after construction, such as jobs, are seen by later calls.
    ServiceDispatcher::ServiceDispatcher(ServiceEnvironment& environment) :
      environment_(environment)
    {
    }

    MorvanePluginErrorCode ServiceDispatcher::Invoke(LoadedExtension& caller, int32_t service,
                                                     const void* params)
    {
      ServiceFunction function = LookupService(service);
      if (function == nullptr)
      {
        // Carries the outcome of the insertion out of the locked block, so that the warning is
        // written after the mutex is released.
        bool first;
        {
          std::lock_guard<std::mutex> lock(unknownMutex_);
          // insert() reports true only when the number was not yet in the set. If two threads
          // bring the same unknown number at once, one insertion succeeds, so one warning is
          // logged and both callers get ErrorCode_NotImplemented.
          first = unknownServices_.insert(service).second;
        }
        if (first)
        {
          LOG(WARNING) << "The extension \"" << caller.GetName() << "\" called the service "
                       << service << ", which this host does not implement";
        }
        return ErrorCode_NotImplemented;
      }

      // Checked after the lookup, so an unknown number with a null record answers
      // ErrorCode_NotImplemented, not ErrorCode_NullPointer. Services such as ReadFile dereference
      // params straight away and depend on this test.
      if (params == nullptr)
      {
        return ErrorCode_NullPointer;
      }

      try
      {
        function(environment_, caller, params);
        // Services return nothing, so coming back without an exception is what counts as success.
        return ErrorCode_Success;
      }
      catch (const MorvaneException& e)
      {
        // The code passes through unchanged and nothing is logged here; for example, the
        // ErrorCode_InexistentFile thrown by ReadFile reaches the extension as that same code.
        return e.GetErrorCode();
      }
      catch (const std::bad_alloc&)
      {
        // std::bad_alloc derives from std::exception, so this handler has to stand before the
        // general one, or running out of memory would be reported as ErrorCode_InternalError.
        return ErrorCode_OutOfMemory;
      }
      catch (const std::exception& e)
      {
        LOG(ERROR) << "Service " << service << " failed: " << e.what();
        return ErrorCode_InternalError;
      }
      catch (...)
      {
        // Nothing may unwind into the extension, whose frames may be C.
        LOG(ERROR) << "Service " << service << " failed";
        return ErrorCode_InternalError;
      }
    }
  }
}
