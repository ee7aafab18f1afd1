/*
 * Builds the plugin's settings in two layers: the compiled-in defaults, then the administrator's
 * section merged over them. Old option names are translated in the section before the merge, so
 * that the rest of the plugin needs to know the current names only. The merged JSON goes to
 * pluginJsonConfiguration_, while paths, title and theme are taken from the administrator's
 * section into variables of their own. It all writes shared state without a lock.
 */
#include "Configuration.h"

#include "PluginState.h"

#include <EmbeddedResources.h>
#include <Logging.h>
#include <MorvaneException.h>
#include <MorvanePluginCppWrapper.h>
#include <SystemToolbox.h>

#include <string>

namespace Lumora
{
  namespace
  {
    const char* const kSectionName = "Lumora";

    void ApplyDeprecatedOptionNames(Json::Value& section)
    {
      // Without this return, the non-const operator[] below would insert a null "UiOptions", and
      // MergeJson would put that null in place of all the default options.
      if (!section.isMember("UiOptions"))
      {
        return;
      }

      Json::Value& uiOptions = section["UiOptions"];

      // When both spellings are present, the current one wins and the old one is ignored.
      if (uiOptions.isMember("EnableAnonimization") && !uiOptions.isMember("EnableAnonymization"))
      {
        LOG(WARNING) << "You are still using the 'UiOptions.EnableAnonimization' configuration "
                        "that has a typo.  "
                     << "You should use 'UiOptions.EnableAnonymization' instead.";
        uiOptions["EnableAnonymization"] = uiOptions["EnableAnonimization"];
      }

      // Only true is translated. With false the new option stays unset here, and the merge leaves
      // its default in force.
      if (uiOptions.isMember("StudyListEmptyIfNoSearch") &&
          !uiOptions.isMember("StudyListContentIfNoSearch") &&
          uiOptions["StudyListEmptyIfNoSearch"].asBool())
      {
        LOG(WARNING)
          << "You are still using the 'UiOptions.StudyListEmptyIfNoSearch' configuration that is "
             "now "
          << "deprecated a typo.  You should use 'UiOptions.StudyListContentIfNoSearch' instead.";
        uiOptions["StudyListContentIfNoSearch"] = "empty";
      }

      // True only when the administrator wrote a false value. This must be read from the section,
      // since after the merge a default of false would look the same. WriteCommonMembers uses it
      // to decide whether an installed viewer may switch the option on.
      openInOhifV3IsExplicitelyDisabled = (uiOptions.isMember("EnableOpenInOhifViewer3") &&
                                           !uiOptions["EnableOpenInOhifViewer3"].asBool());
    }

    // Stores the option when it is a string, then insists that something exists at that path.
    void ReadCustomFilePath(std::string& target, const Json::Value& section, const char* key)
    {
      // A value of another type is skipped without a message, and the target keeps what it had.
      if (section.isMember(key) && section[key].isString())
      {
        target = section[key].asString();

        if (!Morvane::SystemToolbox::IsExistingFile(target))
        {
          LOG(ERROR) << "Unable to accesss the '" << key << "': " << target;
          throw Morvane::MorvaneException(Morvane::ErrorCode_InexistentFile);
        }
      }
    }

    void ReadOptionalString(std::string& target, const Json::Value& section, const char* key)
    {
      if (section.isMember(key) && section[key].isString())
      {
        target = section[key].asString();
      }
    }
  }

  void MergeJson(Json::Value& target, const Json::Value& source)
  {
    if (!target.isObject() || !source.isObject())
    {
      return;
    }

    for (const std::string& name : source.getMemberNames())
    {
      const Json::Value& value = source[name];

      // Recursion needs an object on both sides. Merging {"a":{"y":3}} into {"a":{"x":1,"y":2}}
      // gives {"a":{"x":1,"y":3}}, whereas {"a":[]} replaces "a" whole.
      if (!target.isMember(name) || target[name].isNull() || !target[name].isObject() ||
          !value.isObject())
      {
        target[name] = value;
      }
      else
      {
        MergeJson(target[name], value);
      }
    }
  }

  void ReadConfiguration()
  {
    morvaneFullConfiguration_.reset(new MorvanePlugins::MorvaneConfiguration);

    std::string defaultsText;
    Morvane::EmbeddedResources::GetFileResource(defaultsText,
                                                Morvane::EmbeddedResources::DEFAULT_CONFIGURATION);

    Json::Value defaults;
    MorvanePlugins::ReadJsonWithoutComments(defaults, defaultsText);
    // Stored before the section is looked for, so a host without one runs on the defaults alone.
    pluginJsonConfiguration_ = defaults[kSectionName];

    if (!morvaneFullConfiguration_->IsSection(kSectionName))
    {
      return;
    }

    MorvanePlugins::MorvaneConfiguration sectionReader(false);
    morvaneFullConfiguration_->GetSection(sectionReader, kSectionName);
    Json::Value section = sectionReader.GetJson();

    // Has to come before the merge: a default stored under a current name would otherwise count as
    // present and hide the administrator's old spelling.
    ApplyDeprecatedOptionNames(section);
    MergeJson(pluginJsonConfiguration_, section);

    // These settings are read from the section, not from the merged result, so a default given for
    // one of these keys has no effect here.
    ReadCustomFilePath(customCssPath_, section, "CustomCssPath");
    ReadCustomFilePath(customLogoPath_, section, "CustomLogoPath");
    ReadOptionalString(customLogoUrl_, section, "CustomLogoUrl");

    // The comparison is exact: "Dark" or an unknown theme leaves theme_ at its initial value
    // without a message.
    if (section.isMember("Theme") && section["Theme"].isString() &&
        section["Theme"].asString() == "dark")
    {
      theme_ = "dark";
    }

    ReadCustomFilePath(customFavIconPath_, section, "CustomFavIconPath");
    ReadOptionalString(customTitle_, section, "CustomTitle");
  }
}
