/*
 * Declares the functions that answer the service numbers; the trailing comment on a declaration is
 * its number. They share the signature of ServiceFunction, so that kServices in
 * ServiceDispatcher.cpp can hold pointers to them and ServiceDispatcher::Invoke can call them.
 * Since they return void, failure leaves as an exception and results leave through pointers inside
 * the parameter record, as the tool services show. A new service needs a declaration here, a
 * definition and a row in kServices.
 */
#pragma once

#include "Extensions/ServiceDispatcher.h"

// The services, grouped by concern (one source file per group). Each takes the record of its
// number as documented in MorvaneCPlugin.h and throws MorvaneException on failure.
namespace Morvane
{
  namespace DevHost
  {
    namespace Services
    {
      // LogServices.cpp
      void LogInfo(ServiceEnvironment&, LoadedExtension&, const void*);     // 1
      void LogWarning(ServiceEnvironment&, LoadedExtension&, const void*);  // 2
      void LogError(ServiceEnvironment&, LoadedExtension&, const void*);    // 3
      // Placed here by subject, not by number. Dispatch compares the numbers in kServices, so
      // moving a declaration has no effect on extensions.
      void LogMessage(ServiceEnvironment&, LoadedExtension&, const void*);  // 45

      // PropertyServices.cpp
      void SetPluginProperty(ServiceEnvironment&, LoadedExtension&, const void*);  // 7
      // The host renders the configuration to text once, in its constructor, and keeps it in
      // ServiceEnvironment::configurationText for this service.
      void GetConfiguration(ServiceEnvironment&, LoadedExtension&, const void*);   // 13

      // ToolServices.cpp
      void ReadFile(ServiceEnvironment&, LoadedExtension&, const void*);            // 15
      // Accepts a null data pointer when the size is 0 and hashes zero bytes in that case; with a
      // larger size the pointer is checked. The result is text, obtained by removing the dashes
      // from the framework's digest.
      void ComputeSha1(ServiceEnvironment&, LoadedExtension&, const void*);         // 24
      void AutodetectMimeType(ServiceEnvironment&, LoadedExtension&, const void*);  // 30
      // Goes through the same HostMemory::FillBuffer as ReadFile, but passes a size and no source
      // bytes.
      void CreateMemoryBuffer(ServiceEnvironment&, LoadedExtension&, const void*);  // 38

      // RegistrationServices.cpp
      void RegisterOnChangeCallback(ServiceEnvironment&, LoadedExtension&, const void*);  // 1003
      // kServices binds this to MorvanePluginService_RegisterRestCallbackNoLock. If the extension
      // then fails to initialize, the host calls Unregister for it on the routes and the change
      // callbacks, so a registration must stay tied to the calling extension.
      void RegisterRestCallback(ServiceEnvironment&, LoadedExtension&, const void*);      // 1004

      // AnswerServices.cpp
      void AnswerBuffer(ServiceEnvironment&, LoadedExtension&, const void*);          // 2000
      void Redirect(ServiceEnvironment&, LoadedExtension&, const void*);              // 2002
      void SendHttpStatusCode(ServiceEnvironment&, LoadedExtension&, const void*);    // 2003
      void SendMethodNotAllowed(ServiceEnvironment&, LoadedExtension&, const void*);  // 2005
      void SetHttpHeader(ServiceEnvironment&, LoadedExtension&, const void*);         // 2007
      void SetHttpErrorDetails(ServiceEnvironment&, LoadedExtension&, const void*);   // 2013

      // RestServices.cpp
      void RestApiGet(ServiceEnvironment&, LoadedExtension&, const void*);                 // 3001
      void RestApiPost(ServiceEnvironment&, LoadedExtension&, const void*);                // 3002
      void RestApiDelete(ServiceEnvironment&, LoadedExtension&, const void*);              // 3003
      void RestApiPut(ServiceEnvironment&, LoadedExtension&, const void*);                 // 3004
      // The AfterPlugins variants have numbers of their own, 3010 to 3013 beside 3001 to 3004, so
      // an extension chooses the variant by the service number.
      void RestApiGetAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);     // 3010
      void RestApiPostAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);    // 3011
      void RestApiDeleteAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);  // 3012
      void RestApiPutAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);     // 3013
      void RestApiGetWithHeaders(ServiceEnvironment&, LoadedExtension&, const void*);      // 3015
      void CallRestApi(ServiceEnvironment&, LoadedExtension&, const void*);                // 3016

      // RegistrationServices.cpp
      void RegisterChunkedRestCallback(ServiceEnvironment&, LoadedExtension&, const void*);  // 1017

      // HttpClientServices.cpp
      void CallHttpClientFull(ServiceEnvironment&, LoadedExtension&, const void*);  // 27
      void ChunkedHttpClient(ServiceEnvironment&, LoadedExtension&, const void*);   // 34

      // MetricsServices.cpp
      void SetMetricsValue(ServiceEnvironment&, LoadedExtension&, const void*);  // 31

      // JobServices.cpp
      void CreateJob(ServiceEnvironment&, LoadedExtension&, const void*);  // 9000
      void FreeJob(ServiceEnvironment&, LoadedExtension&, const void*);    // 9001
      // The job services rely on ServiceEnvironment::jobs, which the host sets in LoadExtensions
      // before it loads the first library.
      void SubmitJob(ServiceEnvironment&, LoadedExtension&, const void*);  // 9002

      // PeerServices.cpp
      void GetPeers(ServiceEnvironment&, LoadedExtension&, const void*);             // 8000
      // The dispatcher has already refused a null params, but it does not look inside the record:
      // a pointer held there is for the service itself to check, as the tool services do with
      // HostMemory::CheckNotNull.
      void FreePeers(ServiceEnvironment&, LoadedExtension&, const void*);            // 8001
      void GetPeersCount(ServiceEnvironment&, LoadedExtension&, const void*);        // 8003
      void GetPeerName(ServiceEnvironment&, LoadedExtension&, const void*);          // 8004
      void GetPeerUrl(ServiceEnvironment&, LoadedExtension&, const void*);           // 8005
      void CallPeerApi(ServiceEnvironment&, LoadedExtension&, const void*);          // 8006
      void GetPeerUserProperty(ServiceEnvironment&, LoadedExtension&, const void*);  // 8007

      // ImageServices.cpp
      void CompressAndAnswerImage(ServiceEnvironment&, LoadedExtension&, const void*);  // 2011
      void GetImagePixelFormat(ServiceEnvironment&, LoadedExtension&, const void*);     // 6000
      void GetImageWidth(ServiceEnvironment&, LoadedExtension&, const void*);           // 6001
      void GetImageHeight(ServiceEnvironment&, LoadedExtension&, const void*);          // 6002
      void GetImagePitch(ServiceEnvironment&, LoadedExtension&, const void*);           // 6003
      void GetImageBuffer(ServiceEnvironment&, LoadedExtension&, const void*);          // 6004
      void UncompressImage(ServiceEnvironment&, LoadedExtension&, const void*);         // 6005
      void FreeImage(ServiceEnvironment&, LoadedExtension&, const void*);               // 6006
      void CompressImage(ServiceEnvironment&, LoadedExtension&, const void*);           // 6007
      // The numbers have gaps (6007 is followed by 6012), which is why the dispatcher searches its
      // table for a number and does not use it as an index.
      void CreateImage(ServiceEnvironment&, LoadedExtension&, const void*);             // 6012
      void CreateImageAccessor(ServiceEnvironment&, LoadedExtension&, const void*);     // 6013
      void DecodeDicomImage(ServiceEnvironment&, LoadedExtension&, const void*);        // 6014

      // DicomInstanceServices.cpp
      void GetInstanceRemoteAet(ServiceEnvironment&, LoadedExtension&, const void*);       // 4000
      void GetInstanceJson(ServiceEnvironment&, LoadedExtension&, const void*);            // 4003
      void GetInstanceSimplifiedJson(ServiceEnvironment&, LoadedExtension&, const void*);  // 4004
      void GetInstanceTransferSyntaxUid(ServiceEnvironment&, LoadedExtension&,
                                        const void*);                                    // 4008
      void HasInstancePixelData(ServiceEnvironment&, LoadedExtension&, const void*);     // 4009
      void CreateDicomInstance(ServiceEnvironment&, LoadedExtension&, const void*);      // 4010
      void FreeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void*);        // 4011
      void GetInstanceRawFrame(ServiceEnvironment&, LoadedExtension&, const void*);      // 4013
      void GetInstanceDecodedFrame(ServiceEnvironment&, LoadedExtension&, const void*);  // 4014
      void TranscodeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void*);   // 4015
      void SerializeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void*);   // 4016

      // FindMatcherServices.cpp
      void CreateFindMatcher(ServiceEnvironment&, LoadedExtension&, const void*);   // 7010
      void FreeFindMatcher(ServiceEnvironment&, LoadedExtension&, const void*);     // 7011
      // A normal return becomes ErrorCode_Success in the dispatcher, which says that the call
      // worked; it is not by itself a yes or no about the match.
      void FindMatcherIsMatch(ServiceEnvironment&, LoadedExtension&, const void*);  // 7012
    }
  }
}
