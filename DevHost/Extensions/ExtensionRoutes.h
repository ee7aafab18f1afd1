#pragma once

#include "MorvaneCPlugin.h"
#include "Rest/RestAnswer.h"
#include "Rest/RestRequest.h"

#include <boost/regex.hpp>

#include <shared_mutex>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    class LoadedExtension;

    // The routes extensions registered (service 1004), in registration order. Routes may be
    // added while requests are served; Dispatch is safe from any number of threads, and calls
    // the extension without holding any lock (the routes are registered for concurrent calls).
    class ExtensionRoutes
    {
    public:
      // Throws MorvaneException(ErrorCode_BadParameterType) for an expression that does not compile.
      void Register(const LoadedExtension& owner, const std::string& pathRegularExpression,
                    MorvanePluginRestCallback callback);

      // A route whose POST and PUT bodies go to a reader the extension creates per request
      // (service 1017). The host hands the reader the body in pieces of at most 64 KiB, then
      // asks it to answer, then finalizes it; a method without a handler answers 405.
      void RegisterChunked(const LoadedExtension& owner,
                           const MorvanePluginChunkedRestCallbackRecord& handlers);

      // Drops every route of an extension whose initialization failed.
      void Unregister(const LoadedExtension& owner);

      // Calls the first route whose expression matches the whole path, with its capture groups;
      // false when none matches (the answer is untouched). A callback's error code becomes an
      // error answer carrying the details the callback gave with service 2013.
      bool Dispatch(RestAnswer& answer, const RestRequest& request) const;

    private:
      struct Route
      {
        const LoadedExtension* owner;
        std::string source;
        boost::regex expression;
        MorvanePluginRestCallback callback;
        bool chunked = false;
        MorvanePluginChunkedRestCallbackRecord handlers = {};  // chunked routes
      };

      mutable std::shared_mutex mutex_;
      std::vector<Route> routes_;
    };
  }
}
