/*
 * Brings the extension up inside the host and reacts to the host's start. Initialization stores
 * the host context, enters plugin logging, checks the host version, then reads the settings and,
 * if the extension is enabled, registers the routes, the change callback and the explorer script.
 * The settings are globals that the route table reads while it is built, so they must be filled
 * first. Later, the change callback publishes what it learns of the sibling extensions for the
 * request handlers to read. Failures become return codes at both entry points, as no exception may
 * cross into the host.
 */
#include "PluginLifecycle.h"

#include "AssetRoutes.h"
#include "Configuration.h"
#include "ConfigurationApi.h"
#include "PluginState.h"
#include "RootSetting.h"
#include "SiblingExtensions.h"

#include <EmbeddedResources.h>
#include <Logging.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <Toolbox.h>

#include <exception>
#include <map>
#include <string>

namespace Lumora
{
  const char* const kPluginName = "lumora";
  const char* const kPluginVersion = "mainline";
  const char* const kPluginDescription = "Advanced User Interface for Morvane";

  namespace
  {
    const unsigned int kMinimalMajor = 1;
    const unsigned int kMinimalMinor = 11;
    const unsigned int kMinimalRevision = 0;

    const char* const kInitializationFailure = "Exception while initializing the Lumora plugin";

    typedef void (*RouteRegistrar)(const std::string& pattern);

    // The handler is a template argument, not a parameter, so each instantiation is a plain
    // function of the RouteRegistrar type and fits in the route table. A handler added here must
    // be able to run concurrently with itself.
    template <MorvanePlugins::RestCallback Handler>
    void Register(const std::string& pattern)
    {
      // Every handler only reads shared state, so the host may run it on several threads at once.
      MorvanePlugins::RegisterRestCallback<Handler>(pattern, true);
    }

    struct Route
    {
      const char* pattern;  // a regular expression, after the escaped root
      // When false the row is skipped and the path falls through to the patterns registered after
      // it: without a custom logo, "app/customizable/custom-logo" is covered by "app/(.*)".
      bool registered;
      RouteRegistrar registrar;
    };

    // Needs the final lmaBaseUrl_ and custom file paths: the logo and icon rows are settled once,
    // when the table is built, and a later change of those paths would not alter the routes.
    void RegisterRoutes()
    {
      using namespace Morvane::EmbeddedResources;

      // clang-format off
      const Route routes[] = {
        {"app/customizable/custom.css",  true,                     &Register<ServeCustomCss>},
        {"app/customizable/custom-logo", !customLogoPath_.empty(), &Register<ServeCustomFile<CustomFilesPath_Logo>>},
        {"app/assets/(.*)",              true,                     &Register<ServeEmbeddedFolder<WEB_APPLICATION_ASSETS>>},
        {"app/index.html",               true,                     &Register<ServeEmbeddedFile<INDEX_PAGE, Morvane::MimeType_Html>>},
        {"app/token-landing.html",       true,                     &Register<ServeEmbeddedFile<TOKEN_LANDING_PAGE, Morvane::MimeType_Html>>},
        {"app/retrieve-and-view.html",   true,                     &Register<ServeEmbeddedFile<RETRIEVE_AND_VIEW_PAGE, Morvane::MimeType_Html>>},
        {"app/favicon.ico",              true,                     customFavIconPath_.empty() ?
                                                                   &Register<ServeEmbeddedFile<FAVICON, Morvane::MimeType_Icon>> :
                                                                   &Register<ServeCustomFile<CustomFilesPath_FavIcon>>},
        // Any other path under the application is the entry page, so that the application's
        // own routes can be reloaded. Registered after the specific paths above.
        {"app/(.*)",                     true,                     &Register<ServeEmbeddedFile<INDEX_PAGE, Morvane::MimeType_Html>>},
        {"app",                          true,                     &Register<ServeEmbeddedFile<INDEX_PAGE, Morvane::MimeType_Html>>},
        {"api/configuration",            true,                     &Register<GetLMAConfiguration>},
        {"api/pre-login-configuration",  true,                     &Register<GetLMAPreLoginConfiguration>},
      };
      // clang-format on

      const std::string root = EscapeForRegularExpression(lmaBaseUrl_);
      for (const Route& route : routes)
      {
        if (route.registered)
        {
          // Only the root was escaped, as it is literal text; the pattern is appended as it stands
          // so that "(.*)" keeps its meaning. No separator is added, so the root has to end with a
          // slash: "/ui/" gives "/ui/app".
          route.registrar(root + route.pattern);
        }
      }
    }

    void ExtendExplorer()
    {
      std::string script;
      Morvane::EmbeddedResources::GetFileResource(
        script, Morvane::EmbeddedResources::MORVANE_EXPLORER_EXTENSION);

      std::map<std::string, std::string> dictionary;
      // The root without its first and last slash: "ui" for "/ui/", empty for "/".
      dictionary["LMA_BASE_URL"] =
        (lmaBaseUrl_.size() >= 2 ? lmaBaseUrl_.substr(1, lmaBaseUrl_.size() - 2) : "");

      // The script is a template whose variables are filled in before the host receives it, so it
      // knows the configured root.
      MorvanePlugins::ExtendMorvaneExplorer(
        kPluginName, Morvane::Toolbox::SubstituteVariables(script, dictionary));
    }

    // Steps that may fail on a setting; the caller turns any exception into -1.
    void ConfigureAndRegister()
    {
      // Comes first because everything below reads the settings it fills.
      ReadConfiguration();

      // A plain return, not an exception: Initialize then reports 0, and neither routes nor the
      // change callback are registered.
      if (!pluginJsonConfiguration_["Enable"].asBool())
      {
        LOG(WARNING) << "Lumora plugin is disabled";
        return;
      }

      lmaBaseUrl_ = pluginJsonConfiguration_["Root"].asString();
      // Checked before the first use of the root, so a root that makes this throw leaves no route
      // behind.
      CheckRoot(lmaBaseUrl_);

      LOG(WARNING) << "Root URI to the Lumora application: " << lmaBaseUrl_;

      RegisterRoutes();
      MorvanePlugins::SetRootUri(kPluginName, lmaBaseUrl_ + "app/");

      // Takes over the server's own "/" only on request; the application stays reachable under its
      // root either way.
      if (pluginJsonConfiguration_["IsDefaultMorvaneUI"].asBool())
      {
        Register<RedirectRoot>("/");
      }

      MorvanePlugins::RegisterOnChangeCallback(OnChangeCallback);
      ExtendExplorer();
    }

    int32_t Initialize(MorvanePluginContext* context)
    {
      // Must precede every other adapter call, including the error lines written by the handlers
      // below and in InitializePlugin.
      MorvanePlugins::SetGlobalContext(context);

      try
      {
        Morvane::Logging::InitializePluginContext(context);
        Morvane::Logging::EnableInfoLevel(true);
      }
      catch (Morvane::MorvaneException& e)
      {
        // An unreadable host version text ends here; the facility may not be in plugin mode, so
        // the line goes straight to the host.
        MorvanePlugins::LogError(std::string(kInitializationFailure) + ": " + e.What());
        return -1;
      }

      // A host older than 1.11.0 is turned away before any setting is read or route registered.
      if (!MorvanePlugins::CheckMinimalMorvaneVersion(kMinimalMajor, kMinimalMinor,
                                                      kMinimalRevision))
      {
        MorvanePlugins::ReportMinimalMorvaneVersion(kMinimalMajor, kMinimalMinor, kMinimalRevision);
        return -1;
      }

      MorvanePlugins::SetDescription(kPluginName, kPluginDescription);

      try
      {
        // Returning normally covers the disabled case too, hence 0 for both.
        ConfigureAndRegister();
        return 0;
      }
      catch (Morvane::MorvaneException& e)
      {
        LOG(ERROR) << kInitializationFailure << ": " << e.What();
        return -1;
      }
      catch (...)
      {
        LOG(ERROR) << kInitializationFailure;
        return -1;
      }
    }
  }

  int32_t InitializePlugin(MorvanePluginContext* context)
  {
    // Nothing may reach the host as an exception, whatever step fails.
    try
    {
      // Initialize handles its expected failures itself; these handlers catch what escapes its
      // narrower try blocks, such as a standard exception while logging is set up. They log
      // through the host directly, as the logging facility may not be ready.
      return Initialize(context);
    }
    catch (Morvane::MorvaneException& e)
    {
      MorvanePlugins::LogError(std::string(kInitializationFailure) + ": " + e.What());
    }
    catch (std::exception& e)
    {
      MorvanePlugins::LogError(std::string(kInitializationFailure) + ": " + e.what());
    }
    catch (...)
    {
      MorvanePlugins::LogError(kInitializationFailure);
    }
    return -1;
  }

  void RedirectRoot(MorvanePluginRestOutput* output, const char* /* url */,
                    const MorvanePluginHttpRequest* request)
  {
    if (MorvanePlugins::AcceptOnlyGet(output, request))
    {
      // The leading slash is dropped to make the target relative: "/ui/" gives "ui/app/" and "/"
      // gives "app/". An empty root would make substr throw, so the route is registered only after
      // the root is set.
      MorvanePlugins::AnswerRedirect(output, lmaBaseUrl_.substr(1) + "app/");
    }
  }

  MorvanePluginErrorCode OnChangeCallback(MorvanePluginChangeType changeType,
                                          MorvanePluginResourceType /* resourceType */,
                                          const char* /* resourceId */)
  {
    if (changeType != MorvanePluginChangeType_HostStarted)
    {
      return 0;
    }

    try
    {
      // Starts from the flag already published, so that replacing the whole state doesn't reset it
      // to false.
      bool hasUserProfile = ReadSiblingState()->hasUserProfile_;
      Json::Value plugins = GetPluginsConfiguration(hasUserProfile);
      // Reached only when the query above has succeeded; an exception before this point leaves
      // readers with the earlier state.
      PublishSiblingState(std::move(plugins), hasUserProfile);
      return 0;
    }
    catch (Morvane::MorvaneException& e)
    {
      LOG(ERROR) << "Exception: " << e.What();
      // An exception that carries the success code would otherwise tell the host that all went
      // well, so it is replaced by an internal error.
      return (e.GetErrorCode() != Morvane::ErrorCode_Success ? e.GetErrorCode()
                                                             : Morvane::ErrorCode_InternalError);
    }
    catch (std::exception& e)
    {
      LOG(ERROR) << "Exception: " << e.what();
      return Morvane::ErrorCode_PluginEngine;
    }
    catch (...)
    {
      LOG(ERROR) << "Exception: unknown failure";
      return Morvane::ErrorCode_PluginEngine;
    }
  }
}
