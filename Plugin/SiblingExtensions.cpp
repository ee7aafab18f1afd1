/*
 * Builds a JSON summary of the extensions loaded in the host, joining what the REST API says about
 * each one with what the host's configuration says. GetPluginsConfiguration drives the work: it
 * lists the identifiers, fetches each description, rewrites its "RootUri", then looks the
 * identifier up in a constant table that tells how its enabled state is decided. The configuration
 * helpers read the shared morvaneFullConfiguration_ and treat a null pointer like a missing
 * section. Both that pointer and lmaBaseUrl_ must therefore be set before the summary is asked
 * for, or it reflects defaults only.
 */
#include "SiblingExtensions.h"

#include "AccessControlInterface.h"
#include "PluginState.h"

#include <Logging.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <Toolbox.h>

#include <iterator>
#include <vector>

namespace Lumora
{
  namespace
  {
    // How the enabled state of a loaded extension is read from the configuration. A new value
    // needs its own case in IsEnabled, which otherwise throws.
    enum EnabledRule
    {
      EnabledRule_Always,             // loaded means enabled
      EnabledRule_SectionExists,      // the section is an object
      EnabledRule_BooleanOption,      // IsPluginEnabledInConfiguration(section, option, default)
      EnabledRule_AuthorizationKeys,  // the section has one of the web-service keys
      EnabledRule_TopLevelString,     // the top-level option `section` is a string
      EnabledRule_NonEmptyServers     // the section's "Servers" is a non-empty array
    };

    // One row of the table below. `section` is null for the rules that read no configuration, and
    // `option` and `defaultValue` count only for EnabledRule_BooleanOption. Since the pointers go
    // straight into std::string parameters, a row whose rule reads a section or option must not
    // leave it null.
    struct SiblingRule
    {
      const char* identifier;
      EnabledRule rule;
      const char* section;
      const char* option;
      bool defaultValue;
    };

    // clang-format off
    const SiblingRule kSiblingRules[] = {
      {AccessControl::kExtensionIdentifier, EnabledRule_AuthorizationKeys, AccessControl::kSection, nullptr, false},
      {"S3 Object Store",    EnabledRule_SectionExists,     "S3ObjectStore",    nullptr,         false},
      {"Azure Object Store", EnabledRule_SectionExists,     "AzureObjectStore", nullptr,         false},
      {"reach-checks",       EnabledRule_Always,            nullptr,            nullptr,         false},
      {"ohif",               EnabledRule_Always,            nullptr,            nullptr,         false},
      {"deferred-purge",     EnabledRule_BooleanOption,     "DeferredPurge",    "Enable",        false},
      {"dicom-web",          EnabledRule_BooleanOption,     "DicomWeb",         "Enable",        false},
      {"gdcm",               EnabledRule_BooleanOption,     "Gdcm",             "Enable",        true},
      {"GCS Object Store",   EnabledRule_SectionExists,     "GcsObjectStore",   nullptr,         false},
      {"mysql-catalog",      EnabledRule_BooleanOption,     "MySQL",            "EnableIndex",   false},
      {"mysql-blobs",        EnabledRule_BooleanOption,     "MySQL",            "EnableStorage", false},
      {"odbc-catalog",       EnabledRule_BooleanOption,     "Odbc",             "EnableIndex",   false},
      {"odbc-blobs",         EnabledRule_BooleanOption,     "Odbc",             "EnableStorage", false},
      {"postgresql-catalog", EnabledRule_BooleanOption,     "PostgreSQL",       "EnableIndex",   false},
      {"postgresql-blobs",   EnabledRule_BooleanOption,     "PostgreSQL",       "EnableStorage", false},
      {"ravelo-viewer",      EnabledRule_SectionExists,     "ClassicViewer",    nullptr,         false},
      {"python",             EnabledRule_TopLevelString,    "PythonScript",     nullptr,         false},
      {"folder-server",      EnabledRule_SectionExists,     "FolderServer",     nullptr,         false},
      {"tiber-viewer",       EnabledRule_Always,            nullptr,            nullptr,         false},
      {"volview",            EnabledRule_Always,            nullptr,            nullptr,         false},
      {"tcia",               EnabledRule_BooleanOption,     "Tcia",             "Enable",        false},
      {"peer-accelerator",   EnabledRule_Always,            nullptr,            nullptr,         false},
      {"basic-viewer",       EnabledRule_Always,            nullptr,            nullptr,         false},
      {"worklist-provider",  EnabledRule_BooleanOption,     "WorklistProvider", "Enable",        false},
      {"slidescope",         EnabledRule_Always,            nullptr,            nullptr,         false},
      {"tenant-gateway",     EnabledRule_NonEmptyServers,   "TenantGateway",    nullptr,         false},
    };
    // clang-format on

    const SiblingRule* LookupRule(const std::string& identifier)
    {
      // The comparison is exact, including case and spaces, so an identifier must be written in
      // the table just as the host lists it. With duplicates, the first row would win.
      for (const SiblingRule& rule : kSiblingRules)
      {
        if (identifier == rule.identifier)
        {
          return &rule;
        }
      }
      return nullptr;
    }

    // Tests presence only: a key set to null, false or an empty string still counts. `end` is one
    // past the last key.
    bool HasAnyMember(const Json::Value& section, const char* const* begin, const char* const* end)
    {
      for (const char* const* key = begin; key != end; ++key)
      {
        if (section.isMember(*key))
        {
          return true;
        }
      }
      return false;
    }

    // Applies one table row to the current configuration. Exceptions from the configuration
    // readers pass through to the caller.
    bool IsEnabled(const SiblingRule& rule)
    {
      Json::Value section;

      switch (rule.rule)
      {
        case EnabledRule_Always:
          return true;

        case EnabledRule_SectionExists:
          // Only the answer matters here; the copied section is not looked at, so an empty object
          // is enough to enable the extension.
          return GetPluginConfiguration(section, rule.section);

        case EnabledRule_BooleanOption:
          // The default also covers a missing section: without "Gdcm" in the configuration, "gdcm"
          // is enabled, while "dicom-web" without "DicomWeb" is not.
          return IsPluginEnabledInConfiguration(rule.section, rule.option, rule.defaultValue);

        case EnabledRule_AuthorizationKeys:
          return (GetPluginConfiguration(section, rule.section) &&
                  HasAnyMember(section, std::begin(AccessControl::kWebServiceKeys),
                               std::end(AccessControl::kWebServiceKeys)));

        case EnabledRule_TopLevelString:
        {
          std::string value;
          // Here `section` names an option at the root of the configuration, not an object. The
          // string's content is ignored, so an empty one also enables the extension.
          return (morvaneFullConfiguration_ &&
                  morvaneFullConfiguration_->LookupStringValue(value, rule.section));
        }

        case EnabledRule_NonEmptyServers:
          // The order of the tests matters: the section is inspected only once it has been copied,
          // and "Servers" is read only once it is known to exist. An object or a string under that
          // name does not enable the extension.
          return (GetPluginConfiguration(section, rule.section) && section.isMember("Servers") &&
                  section["Servers"].isArray() && !section["Servers"].empty());
      }

      // Reached only with a rule that has no case above; each case returns by itself.
      throw Morvane::MorvaneException(Morvane::ErrorCode_InternalError);
    }

    // Extra checks for the access-control extension, made separately from its "Enabled" state.
    // They set the profile flag and may log a warning, but never change the entry.
    void ApplyAuthorizationExtraWork(bool& hasUserProfile)
    {
      Json::Value section;
      const bool hasSection = GetPluginConfiguration(section, AccessControl::kSection);

      // Assigned in both directions: a missing section, or one without any of the profile keys,
      // clears a true value passed by the caller.
      hasUserProfile =
        (hasSection && HasAnyMember(section, std::begin(AccessControl::kUserProfileKeys),
                                    std::end(AccessControl::kUserProfileKeys)));

      const char* const level = AccessControl::kCheckedLevelKey;
      const bool checksStudies =
        (hasSection && section.isMember(level) && section[level].isString() &&
         section[level].asString() == AccessControl::kCheckedLevelStudies);
      // A missing section, a missing key, a value that is not a string and another level all lead
      // to the same warning. Processing continues, because a host that only generates tokens can
      // do without the setting.
      if (!checksStudies)
      {
        LOG(WARNING) << "When using LMA and the authorization plugin together, you must set "
                     << "'Authorization.CheckedLevel' to 'studies'.  Unless you are using this "
                        "morvane only to "
                     << "generate tokens.";
      }
    }

    // Only the exact string "dicom-web" selects that source; a missing section, another type or
    // another spelling falls back to "dicom-json".
    std::string GetOhifDataSource()
    {
      Json::Value section;
      if (GetPluginConfiguration(section, "OHIF") && section.isMember("DataSource") &&
          section["DataSource"].isString() && section["DataSource"].asString() == "dicom-web")
      {
        return "dicom-web";
      }
      return "dicom-json";
    }
  }

  std::string GetRelativePrefix(const std::string& root)
  {
    // Only the number of components counts, not their text: "/ui/app/" has two, which gives
    // "../../".
    std::vector<std::string> components;
    Morvane::Toolbox::SplitUriComponents(components, root);

    std::string prefix;
    for (size_t i = 0; i < components.size(); i++)
    {
      prefix += "../";
    }
    return prefix;
  }

  Json::Value GetPluginInfo(const std::string& identifier)
  {
    Json::Value info;
    if (!MorvanePlugins::RestApiGet(info, "/plugins/" + identifier, false))
    {
      // A false answer becomes JSON null, which the caller must be ready for before it reads
      // members.
      return Json::Value::null;
    }
    return info;
  }

  bool GetPluginConfiguration(Json::Value& target, const std::string& section)
  {
    // The pointer is tested first, so that a configuration not yet loaded reads as having no such
    // section.
    if (!morvaneFullConfiguration_ || !morvaneFullConfiguration_->IsSection(section))
    {
      return false;
    }

    MorvanePlugins::MorvaneConfiguration reader(false);
    morvaneFullConfiguration_->GetSection(reader, section);
    target = reader.GetJson();
    return true;
  }

  bool IsPluginEnabledInConfiguration(const std::string& section, const std::string& key,
                                      bool defaultValue)
  {
    // Returns before any reader is made, so a missing section gives the same result as a section
    // without the key.
    if (!morvaneFullConfiguration_ || !morvaneFullConfiguration_->IsSection(section))
    {
      return defaultValue;
    }

    MorvanePlugins::MorvaneConfiguration reader(false);
    morvaneFullConfiguration_->GetSection(reader, section);
    return reader.GetBooleanValue(key, defaultValue);
  }

  Json::Value GetPluginsConfiguration(bool& hasUserProfile)
  {
    Json::Value result;
    const std::string prefix = GetRelativePrefix(lmaBaseUrl_);

    Json::Value identifiers = Json::arrayValue;
    // A failed call may leave something other than an array, so the list is reset. The loop then
    // does nothing and the result stays null.
    if (!MorvanePlugins::RestApiGet(identifiers, "/plugins", false))
    {
      identifiers = Json::arrayValue;
    }

    for (Json::Value::ArrayIndex i = 0; i < identifiers.size(); i++)
    {
      const std::string identifier = identifiers[i].asString();
      if (identifier == "explorer.js")
      {
        continue;
      }

      Json::Value info = GetPluginInfo(identifier);
      // The description may be null, and "RootUri" missing or empty; such entries are left alone.
      // With the prefix "../", "viewer/index.html" becomes "../viewer/index.html".
      if (info.isObject() && info.isMember("RootUri") && info["RootUri"].isString() &&
          !info["RootUri"].asString().empty())
      {
        info["RootUri"] = prefix + info["RootUri"].asString();
      }

      // The first access by name turns the null result into an object. The reference writes
      // directly into the result, so the members added below need no copying back.
      Json::Value& entry = result[identifier];
      entry = info;
      // Set for every extension, then overwritten for those in the table, so an unknown one is
      // reported as enabled. When the description is null, this assignment turns the entry into an
      // object holding just this member.
      entry["Enabled"] = true;

      const SiblingRule* rule = LookupRule(identifier);
      if (rule != nullptr)
      {
        // An exception here, such as for an option of the wrong type, ends the whole listing, not
        // just this entry.
        entry["Enabled"] = IsEnabled(*rule);

        if (identifier == AccessControl::kExtensionIdentifier)
        {
          ApplyAuthorizationExtraWork(hasUserProfile);
        }
        else if (identifier == "ohif")
        {
          entry["DataSource"] = GetOhifDataSource();
        }
      }
    }

    return result;
  }
}
