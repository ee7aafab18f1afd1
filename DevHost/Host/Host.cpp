/*
 * Runs the host: it loads the extensions, serves HTTP and shuts both down in order. The
 * constructor ties the members together through the shared environment; LoadExtensions builds the
 * modules and routes, then loads and initializes the libraries; Start opens the server and
 * announces it to the change callbacks. extensions_ owns the loaded libraries, while active_
 * points to those that initialized and drives both the listing and the finalization.
 */
#include "Host/Host.h"

#include "Host/HostModules.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <boost/filesystem.hpp>
#include <json/writer.h>

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Extensions give their root as an absolute path ("/ui/app/"); the registry answers it
      // relative to the built-in interface's folder /app/, where links to extensions start.
      std::string RelativeToExplorerFolder(const std::string& rootUri)
      {
        // "/ui/app/" becomes "../ui/app/", which a page under /app/ resolves back to /ui/app/. An
        // empty or already relative root is returned unchanged.
        return (!rootUri.empty() && rootUri[0] == '/') ? ".." + rootUri : rootUri;
      }

      bool IsLibraryName(const std::string& name)
      {
        const size_t position = name.find(".so");
        // Accepts "libx.so" and versioned names such as "libx.so.1", but not "libx.sock", where
        // ".so" is followed by neither the end nor a dot.
        return position != std::string::npos &&
               (position + 3 == name.size() || name[position + 3] == '.');
      }

      // A folder in "Plugins" stands for the libraries directly inside it, in name order.
      std::vector<std::string> ExpandPluginPaths(const std::vector<std::string>& paths)
      {
        std::vector<std::string> result;
        for (const std::string& path : paths)
        {
          boost::system::error_code error;
          if (boost::filesystem::is_directory(path, error))
          {
            std::vector<std::string> inside;
            for (boost::filesystem::directory_iterator it(path, error), end; !error && it != end;
                 it.increment(error))
            {
              if (boost::filesystem::is_regular_file(it->path()) &&
                  IsLibraryName(it->path().filename().string()))
              {
                inside.push_back(it->path().string());
              }
            }
            // Directory iteration has no guaranteed order; sorting makes the load and
            // initialization order repeatable. Only this folder's files are sorted, so the entries
            // of "Plugins" keep their listed order.
            std::sort(inside.begin(), inside.end());
            result.insert(result.end(), inside.begin(), inside.end());
          }
          else if (boost::filesystem::exists(path, error))
          {
            result.push_back(path);
          }
          else
          {
            throw MorvaneException(ErrorCode_SharedLibrary,
                                   "The library listed in \"Plugins\" does not exist: " + path,
                                   false);
          }
        }
        return result;
      }

      std::string WriteStyled(const Json::Value& value)
      {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "   ";
        return Json::writeString(builder, value);
      }
    }

    Host::Host(const Configuration& configuration) :
      configuration_(configuration),
      services_(environment_),
      dispatcher_(extensionRoutes_, router_),
      httpEntry_(dispatcher_),
      httpServer_(httpEntry_),
      started_(false)
    {
      environment_.configuration = &configuration_;
      environment_.configurationText = WriteStyled(configuration_.document);
      environment_.routes = &extensionRoutes_;
      environment_.changes = &changeCallbacks_;
      environment_.gateway = &dispatcher_;
      environment_.metrics = &metrics_;
    }

    Host::~Host()
    {
      // The change thread is joined and the server stopped before an extension is finalized, so
      // that neither is still bringing it work. Finalization then runs in the reverse of
      // initialization order and leaves out extensions that failed to initialize.
      Stop();
      for (auto it = active_.rbegin(); it != active_.rend(); ++it)
      {
        (*it)->Finalize();
      }
    }

    void Host::LoadExtensions()
    {
      // Routes first: an extension may call the host's REST API while it initializes.
      modules_ = HostModules::Create(configuration_, router_, dispatcher_);
      if (RestGateway* gate = modules_->GetHttpGate())
      {
        httpEntry_.RouteThrough(*gate);
      }
      environment_.jobs = &modules_->GetJobs();
      RegisterMetricsRoute(router_, metrics_);
      // The list is passed as a function because active_ is still empty here; a later call shows
      // the extensions initialized by then.
      RegisterHostRoutes(router_, configuration_, [this] { return ListExtensions(); });

      // Every library is loaded and checked before any is initialized, so that a mistake in
      // the list stops the host before an extension has done anything.
      for (const std::string& path : ExpandPluginPaths(configuration_.plugins))
      {
        std::unique_ptr<LoadedExtension> extension(
          new LoadedExtension(path, configuration_.reportedVersion, services_));
        for (const auto& other : extensions_)
        {
          if (other->GetName() == extension->GetName())
          {
            throw MorvaneException(ErrorCode_SharedLibrary,
                                   "Two libraries are called \"" + extension->GetName() +
                                     "\": " + other->GetPath() + " and " + path,
                                   false);
          }
        }
        LOG(WARNING) << "Loaded the extension \"" << extension->GetName() << "\" version "
                     << extension->GetVersion() << " from " << path;
        extensions_.push_back(std::move(extension));
      }

      for (const auto& extension : extensions_)
      {
        InitializeExtension(*extension);
      }
    }

    void Host::InitializeExtension(LoadedExtension& extension)
    {
      if (extension.Initialize())
      {
        // A plain pointer is enough: extensions_ owns the object through a unique_ptr, so growth
        // of that vector does not move it.
        active_.push_back(&extension);
        return;
      }

      LOG(ERROR) << "The extension \"" << extension.GetName() << "\" (" << extension.GetPath()
                 << ") failed to initialize; the host carries on without it";
      // The extension may have registered routes or callbacks before it failed; left in place,
      // they would lead the host into an extension that is not running. The library itself stays
      // in extensions_.
      extensionRoutes_.Unregister(extension);
      changeCallbacks_.Unregister(extension);
    }

    void Host::Start()
    {
      if (started_)
      {
        throw MorvaneException(ErrorCode_BadSequenceOfCalls);
      }
      httpServer_.Start(configuration_.httpBindAddress, configuration_.httpPort,
                        configuration_.httpThreadsCount, configuration_.httpKeepAliveTimeout);
      // Set only after the server has started, so Start may be tried again if that throws. Stop
      // does not clear the flag, so a stopped host cannot be started again.
      started_ = true;
      LOG(WARNING) << "HTTP server listening on " << configuration_.httpBindAddress << ":"
                   << configuration_.httpPort;

      // Notifying on a separate thread lets Start return without waiting for the callbacks. It
      // begins after the server is up, so a callback can already reach it.
      changeThread_ = std::thread([this] {
        changeCallbacks_.Notify(MorvanePluginChangeType_HostStarted, MorvanePluginResourceType_None,
                                "");
      });
    }

    void Host::Stop()
    {
      // joinable() is false when Start never created the thread or it was joined before, so the
      // join is skipped when Stop runs again from the destructor. Waiting here first keeps the
      // server up while the callbacks finish.
      if (changeThread_.joinable())
      {
        changeThread_.join();
      }
      httpServer_.Stop();
    }

    std::vector<ExtensionInfo> Host::ListExtensions() const
    {
      std::vector<ExtensionInfo> result;
      for (const LoadedExtension* extension : active_)
      {
        ExtensionInfo info;
        info.id = extension->GetName();
        info.version = extension->GetVersion();
        info.description = extension->GetDescription();
        info.rootUri = RelativeToExplorerFolder(extension->GetRootUri());
        info.hasExplorerScript = extension->HasExplorerScript();
        info.explorerScript = extension->GetExplorerScript();
        result.push_back(info);
      }
      // These entries come from the configuration and have no library behind them; their rootUri
      // is copied as written, without the conversion applied above.
      for (const PretendExtension& pretend : configuration_.extensions)
      {
        ExtensionInfo info;
        info.id = pretend.id;
        info.version = pretend.version;
        info.description = pretend.description;
        info.rootUri = pretend.rootUri;
        result.push_back(info);
      }
      // modules_ is empty until LoadExtensions has created it, and the list may be asked for
      // earlier.
      if (modules_)
      {
        modules_->ListStandIns(result);
      }
      return result;
    }
  }
}
