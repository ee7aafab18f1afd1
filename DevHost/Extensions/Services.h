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
      void LogInfo(ServiceEnvironment&, LoadedExtension&, const void*);       // 1
      void LogWarning(ServiceEnvironment&, LoadedExtension&, const void*);    // 2
      void LogError(ServiceEnvironment&, LoadedExtension&, const void*);      // 3
      void LogMessage(ServiceEnvironment&, LoadedExtension&, const void*);    // 45

      // PropertyServices.cpp
      void SetPluginProperty(ServiceEnvironment&, LoadedExtension&, const void*);  // 7
      void GetConfiguration(ServiceEnvironment&, LoadedExtension&, const void*);   // 13

      // ToolServices.cpp
      void ReadFile(ServiceEnvironment&, LoadedExtension&, const void*);            // 15
      void ComputeSha1(ServiceEnvironment&, LoadedExtension&, const void*);         // 24
      void AutodetectMimeType(ServiceEnvironment&, LoadedExtension&, const void*);  // 30
      void CreateMemoryBuffer(ServiceEnvironment&, LoadedExtension&, const void*);  // 38

      // RegistrationServices.cpp
      void RegisterOnChangeCallback(ServiceEnvironment&, LoadedExtension&, const void*);  // 1003
      void RegisterRestCallback(ServiceEnvironment&, LoadedExtension&, const void*);      // 1004

      // AnswerServices.cpp
      void AnswerBuffer(ServiceEnvironment&, LoadedExtension&, const void*);        // 2000
      void Redirect(ServiceEnvironment&, LoadedExtension&, const void*);            // 2002
      void SendHttpStatusCode(ServiceEnvironment&, LoadedExtension&, const void*);  // 2003
      void SendMethodNotAllowed(ServiceEnvironment&, LoadedExtension&, const void*);  // 2005
      void SetHttpHeader(ServiceEnvironment&, LoadedExtension&, const void*);       // 2007
      void SetHttpErrorDetails(ServiceEnvironment&, LoadedExtension&, const void*); // 2013

      // RestServices.cpp
      void RestApiGet(ServiceEnvironment&, LoadedExtension&, const void*);                // 3001
      void RestApiPost(ServiceEnvironment&, LoadedExtension&, const void*);               // 3002
      void RestApiDelete(ServiceEnvironment&, LoadedExtension&, const void*);             // 3003
      void RestApiPut(ServiceEnvironment&, LoadedExtension&, const void*);                // 3004
      void RestApiGetAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);    // 3010
      void RestApiPostAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);   // 3011
      void RestApiDeleteAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*); // 3012
      void RestApiPutAfterPlugins(ServiceEnvironment&, LoadedExtension&, const void*);    // 3013
      void RestApiGetWithHeaders(ServiceEnvironment&, LoadedExtension&, const void*);     // 3015
      void CallRestApi(ServiceEnvironment&, LoadedExtension&, const void*);               // 3016
    }
  }
}
