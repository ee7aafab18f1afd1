/*
 * Keeps one process-wide pointer to the host context and sends log lines, properties and callback
 * registrations through it as small records given to InvokeService. Registrations and properties
 * fetch the pointer with GetGlobalContext, which throws when it is null, while logging reads it
 * directly and tolerates null. The two exception converters turn whatever a callback threw into a
 * host error code, which is why they rethrow the exception currently being handled.
 */
#include "PluginContext.h"

#include <MorvaneException.h>

#include <boost/lexical_cast.hpp>

#include <atomic>

namespace MorvanePlugins
{
  namespace
  {
    // Written once before the first route exists and then only read; atomic so that readers on
    // the host's threads never need a lock.
    std::atomic<MorvanePluginContext*> globalContext_(nullptr);
    std::string pluginName_;

    void Log(int32_t service, const std::string& message)
    {
      // The pointer is loaded once and the same copy is tested and used, so a reset between the
      // two steps cannot turn this into a call through null.
      MorvanePluginContext* context = globalContext_.load();
      if (context != nullptr)
      {
        context->InvokeService(context, service, message.c_str());
      }
    }

    void SetProperty(const std::string& pluginName, MorvanePluginProperty property,
                     const std::string& value)
    {
      MorvanePluginContext* context = GetGlobalContext();
      // The record only borrows the text pointers. They stay valid for the whole call because both
      // strings belong to the caller.
      MorvanePluginSetPluginProperty record{pluginName.c_str(), property, value.c_str()};
      context->InvokeService(context, MorvanePluginService_SetPluginProperty, &record);
    }
  }


  void SetGlobalContext(MorvanePluginContext* context)
  {
    if (context == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_NullPointer);
    }

    MorvanePluginContext* expected = nullptr;
    // Test and store are one atomic step: when two threads initialise at once, one finds null and
    // stores its context, and the other fails the exchange and throws.
    if (!globalContext_.compare_exchange_strong(expected, context))
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadSequenceOfCalls);
    }
  }


  void SetGlobalContext(MorvanePluginContext* context, const char* pluginName)
  {
    // Runs before the name is touched, so a refused context leaves the earlier name in place
    // beside the earlier context.
    SetGlobalContext(context);
    // A std::string cannot be assigned from a null pointer, so a null name is stored as empty
    // text.
    pluginName_ = (pluginName == nullptr ? "" : pluginName);
  }


  void ResetGlobalContext()
  {
    globalContext_.store(nullptr);
    pluginName_.clear();
  }


  bool HasGlobalContext()
  {
    return globalContext_.load() != nullptr;
  }


  MorvanePluginContext* GetGlobalContext()
  {
    MorvanePluginContext* context = globalContext_.load();
    if (context == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_BadSequenceOfCalls);
    }
    return context;
  }


  void LogError(const std::string& message)
  {
    Log(MorvanePluginService_LogError, message);
  }


  void LogWarning(const std::string& message)
  {
    Log(MorvanePluginService_LogWarning, message);
  }


  void LogInfo(const std::string& message)
  {
    Log(MorvanePluginService_LogInfo, message);
  }


  namespace Internals
  {
    MorvanePluginErrorCode CurrentExceptionCode() noexcept
    {
      try
      {
        // Rethrowing is how the type of the current exception is found out. With no exception
        // being handled, this statement ends the process through std::terminate.
        throw;
      }
      catch (const Morvane::MorvaneException& e)
      {
        return e.GetErrorCode();
      }
      catch (...)
      {
        return Morvane::ErrorCode_PluginEngine;
      }
    }


    MorvanePluginErrorCode ConvertCurrentException(MorvanePluginRestOutput* output) noexcept
    {
      try
      {
        // The inner block sorts the exception by type. The outer one takes the types not listed
        // inside, and also anything thrown by the inner handlers themselves, which keeps the
        // noexcept promise.
        try
        {
          throw;
        }
        catch (const Morvane::MorvaneException& e)
        {
          // Read directly and not through GetGlobalContext, whose exception would land in the
          // outer handler and replace this exception's own code with the general one.
          MorvanePluginContext* context = globalContext_.load();
          if (context != nullptr && e.HasDetails())
          {
            // Log flag 0: the exception already wrote its own line when it was built.
            MorvanePluginSetHttpErrorDetails record{output, e.GetDetails(), 0};
            context->InvokeService(context, MorvanePluginService_SetHttpErrorDetails, &record);
          }
          return e.GetErrorCode();
        }
        catch (const boost::bad_lexical_cast&)
        {
          return Morvane::ErrorCode_BadFileFormat;
        }
      }
      catch (...)
      {
        return Morvane::ErrorCode_PluginEngine;
      }
    }


    void RegisterProtectedRestCallback(const std::string& pathRegularExpression,
                                       MorvanePluginRestCallback callback, bool isThreadSafe)
    {
      // Fetched before the flag is tested, so a missing context is reported ahead of the
      // unsupported serialising mode.
      MorvanePluginContext* context = GetGlobalContext();
      if (!isThreadSafe)
      {
        throw Morvane::MorvaneException(Morvane::ErrorCode_NotImplemented);
      }

      MorvanePluginRestCallbackRecord record{pathRegularExpression.c_str(), callback};
      context->InvokeService(context, MorvanePluginService_RegisterRestCallbackNoLock, &record);
    }
  }


  void RegisterOnChangeCallback(MorvanePluginOnChangeCallback callback)
  {
    MorvanePluginContext* context = GetGlobalContext();
    MorvanePluginOnChangeCallbackRecord record{callback};
    context->InvokeService(context, MorvanePluginService_RegisterOnChangeCallback, &record);
  }


  void SetDescription(const std::string& pluginName, const std::string& description)
  {
    SetProperty(pluginName, MorvanePluginProperty_Description, description);
  }


  void SetRootUri(const std::string& pluginName, const std::string& uri)
  {
    SetProperty(pluginName, MorvanePluginProperty_RootUri, uri);
  }


  void ExtendMorvaneExplorer(const std::string& pluginName, const std::string& script)
  {
    SetProperty(pluginName, MorvanePluginProperty_ExplorerScript, script);
  }
}
