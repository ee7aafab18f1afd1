/*
 * Answers the interface's requests for its configuration and limits the options to what the
 * caller's permissions allow. GetLMAConfiguration takes one published sibling state, and its
 * hasUserProfile_ selects the path: a document built for this request and narrowed by the profile,
 * or a text shared between callers. Both paths start from WriteCommonMembers, which copies out of
 * the shared settings so that later changes touch the answer alone. The pre-login request gets the
 * Keycloak part only and needs no sibling state.
 */
#include "ConfigurationApi.h"

#include "AccessControlInterface.h"
#include "ConfigurationAnswerCache.h"
#include "PluginState.h"

#include <Logging.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <SerializationToolbox.h>
#include <Toolbox.h>

#include <algorithm>
#include <vector>

namespace Lumora
{
  namespace
  {
    // Ties one member of "UiOptions" to the permissions that unlock it; holding one of the
    // alternatives is enough.
    struct PermissionRule
    {
      const char* option;
      const char* required;  // alternatives joined by "|"
    };

    // An option without a row here is not limited by permissions. The last row leaves out "all" on
    // purpose of the lookup: a user holding just "all" does not get the permissions editor. The
    // names must match the extension's spelling exactly, as they are compared as whole strings.
    const PermissionRule kPermissionRules[] = {
      {"EnableStudyList", "all|view"},
      {"EnableViewerQuickButton", "all|view"},
      {"EnableReportQuickButton", "all|view"},
      {"EnableUpload", "all|upload"},
      {"EnableAddSeries", "all|upload"},
      {"EnableDicomModalities", "all|q-r-remote-modalities"},
      {"EnableDeleteResources", "all|delete"},
      {"EnableDownloadZip", "all|download"},
      {"EnableDownloadDicomDir", "all|download"},
      {"EnableDownloadDicomFile", "all|download"},
      {"EnableModification", "all|modify"},
      {"EnableAnonymization", "all|anonymize"},
      {"EnableSendTo", "all|send"},
      {"EnableApiViewMenu", "all|api-view"},
      {"EnableSettings", "all|settings"},
      {"EnableShares", "all|share"},
      {"EnableEditLabels", "all|edit-labels"},
      {"EnablePermissionsEdition", "admin-permissions"},
    };

    // A user who may not read the roles document still gets an interface. The access-control
    // extension then answers 401 or 403, which the host reports as these two codes.
    bool IsAccessRefused(const Morvane::MorvaneException& e)
    {
      return (e.GetErrorCode() == Morvane::ErrorCode_BadCredentials ||
              e.GetErrorCode() == Morvane::ErrorCode_Forbidden);
    }

    // Returns false when the caller may not read the roles, so that the answer is built without
    // them. Other errors go on to the host.
    bool GetRolesDocument(Json::Value& roles, const MorvanePlugins::HttpHeaders& headers)
    {
      try
      {
        return MorvanePlugins::RestApiGet(roles, AccessControl::kRolesRoute, headers, true);
      }
      catch (Morvane::MorvaneException& e)
      {
        if (IsAccessRefused(e))
        {
          return false;
        }
        throw;
      }
    }

    // Works on an answer already filled by WriteCommonMembers, because it can only restrict
    // options that are there. The roles are read before the permission table is applied, as they
    // supply one of its inputs.
    void NarrowByUserProfile(Json::Value& answer, const MorvanePluginHttpRequest* request)
    {
      Json::Value& uiOptions = answer["UiOptions"];

      MorvanePlugins::HttpHeaders headers;
      MorvanePlugins::GetHttpHeaders(headers, request);

      // Discards the configured value. The option becomes true below if roles exist, and the table
      // then also demands "admin-permissions": with roles present, ["all"] ends as false and
      // ["admin-permissions"] as true.
      uiOptions["EnablePermissionsEdition"] = false;

      Json::Value roles;
      if (GetRolesDocument(roles, headers))
      {
        // isMember may only be called on an object or null, hence the type test before it.
        if (roles.isObject() && roles.isMember(AccessControl::kRolesAvailableLabels))
        {
          LOG(INFO)
            << "Overriding \"AvailableLabels\" in UiOptions with the values from the auth-service";
          uiOptions["AvailableLabels"] = roles[AccessControl::kRolesAvailableLabels];
        }

        std::string rolesText;
        MorvanePlugins::WriteStyledJson(rolesText, roles);
        LOG(INFO) << rolesText;

        const char* const members = AccessControl::kRolesRoles;
        // An empty "roles" object leaves the editor off, as does a document of another shape.
        if (roles.isObject() && roles.isMember(members) && roles[members].isObject() &&
            !roles[members].empty())
        {
          uiOptions["EnablePermissionsEdition"] = true;
        }
      }

      MorvanePlugins::GetHttpHeaders(headers, request);

      Json::Value profile;
      // Unlike for the roles, an exception is not caught here: the request fails rather than
      // answering with options that were not narrowed.
      MorvanePlugins::RestApiGet(profile, AccessControl::kUserProfileRoute, headers, true);

      std::list<std::string> permissions;
      Morvane::SerializationToolbox::ReadListOfStrings(permissions, profile,
                                                       AccessControl::kProfilePermissions);

      LOG(INFO) << "Overriding \"Enable...\" in UiOptions with the permissions from the "
                   "auth-service for this user-profile";
      ApplyPermissionTable(uiOptions, permissions);
      // Switched off for each caller with a profile, whatever the permissions; the table has no
      // row for it.
      uiOptions["EnableLinkToLegacyUi"] = false;

      answer["Profile"] = profile;
    }

    // Everything but the profile's narrowing: what every caller gets for this sibling state.
    void WriteCommonMembers(Json::Value& answer, const SiblingState& siblings)
    {
      const Json::Value& settings = pluginJsonConfiguration_;

      answer = Json::objectValue;
      answer["Plugins"] = siblings.pluginsConfiguration_;
      answer["UiOptions"] = settings["UiOptions"];

      // A listed "ohif" plugin turns the option on even over a default of false. Only an explicit
      // false from the administrator prevents it.
      if (!openInOhifV3IsExplicitelyDisabled && siblings.pluginsConfiguration_.isObject() &&
          siblings.pluginsConfiguration_.isMember("ohif"))
      {
        answer["UiOptions"]["EnableOpenInOhifViewer3"] = true;
      }

      answer["Tokens"] = settings["Tokens"];
      // Replaces any configured value: links need a token exactly when user profiles are served.
      answer["Tokens"]["RequiredForLinks"] = siblings.hasUserProfile_;

      // A logo file sets this flag alone, while a logo address is also sent in a member of its
      // own.
      answer["HasCustomLogo"] = (!customLogoPath_.empty() || !customLogoUrl_.empty());
      if (!customLogoUrl_.empty())
      {
        answer["CustomLogoUrl"] = customLogoUrl_;
      }
      if (!customTitle_.empty())
      {
        answer["CustomTitle"] = customTitle_;
      }

      answer["Keycloak"] = GetKeycloakConfiguration();
    }
  }

  Json::Value GetKeycloakConfiguration()
  {
    // Handlers on several threads read the shared settings: only through const access, which
    // never inserts a member.
    const Json::Value& settings = pluginJsonConfiguration_;
    if (settings.isMember("Keycloak"))
    {
      // A setting that is not an object ("Keycloak": false) has no "Enable": switched off.
      const Json::Value& keycloak = settings["Keycloak"];
      if (keycloak.isObject() && keycloak.isMember("Enable") && keycloak["Enable"].asBool())
      {
        // The section goes out whole, in the pre-login answer too, so whatever is written in it
        // reaches the browser.
        return keycloak;
      }
    }
    return Json::Value::null;
  }

  // Combines permission and configuration with a logical and, so a permission cannot turn on what
  // the administrator switched off. For "all|upload" and the permissions ["view","upload"], the
  // second alternative matches: an option set to true stays true, one set to false stays false.
  void UpdateUiOptions(Json::Value& option, const std::list<std::string>& permissions,
                       const std::string& required)
  {
    std::vector<std::string> alternatives;
    Morvane::Toolbox::TokenizeString(alternatives, required, '|');

    bool granted = false;
    for (const std::string& alternative : alternatives)
    {
      if (std::find(permissions.begin(), permissions.end(), alternative) != permissions.end())
      {
        granted = true;
        break;
      }
    }

    // A missing option arrives as null and counts as switched off.
    const bool configured = (!option.isNull() && option.asBool());
    option = (granted && configured);
  }

  void ApplyPermissionTable(Json::Value& uiOptions, const std::list<std::string>& permissions)
  {
    for (const PermissionRule& rule : kPermissionRules)
    {
      // operator[] creates a missing option as null, which UpdateUiOptions turns into false, so
      // each option of the table ends up as a boolean in the answer.
      UpdateUiOptions(uiOptions[rule.option], permissions, rule.required);
    }
  }

  void GetLMAConfiguration(MorvanePluginRestOutput* output, const char* /* url */,
                           const MorvanePluginHttpRequest* request)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    // One copy of the published pair for the whole answer, so both halves agree.
    const std::shared_ptr<const SiblingState> siblings = ReadSiblingState();

    if (siblings->hasUserProfile_)
    {
      // Each user's own answer: written for this request only, never kept.
      Json::Value answer;
      WriteCommonMembers(answer, *siblings);
      NarrowByUserProfile(answer, request);
      MorvanePlugins::AnswerJson(output, answer);
    }
    else
    {
      // One cache for all threads, constructed once at the first call that gets here. Only text
      // that is the same for every caller may go into it.
      static ConfigurationAnswerCache sharedAnswer;
      // Capturing by reference is enough, since Get runs the function before it returns.
      const std::shared_ptr<const std::string> text = sharedAnswer.Get(siblings, [&siblings]() {
        Json::Value answer;
        WriteCommonMembers(answer, *siblings);
        std::string styled;
        MorvanePlugins::WriteStyledJson(styled, answer);
        return styled;
      });
      // The local shared pointer keeps the bytes alive during the answer, even if another thread
      // stores a newer text meanwhile.
      MorvanePlugins::AnswerBuffer(output, text->data(), text->size(), "application/json");
    }
  }

  void GetLMAPreLoginConfiguration(MorvanePluginRestOutput* output, const char* /* url */,
                                   const MorvanePluginHttpRequest* request)
  {
    if (!MorvanePlugins::AcceptOnlyGet(output, request))
    {
      return;
    }

    Json::Value answer = Json::objectValue;
    // Becomes null when Keycloak is absent or switched off, so the member itself is present in
    // either case.
    answer["Keycloak"] = GetKeycloakConfiguration();
    MorvanePlugins::AnswerJson(output, answer);
  }
}
