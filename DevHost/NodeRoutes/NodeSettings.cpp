/*
 * Turns the configuration document into checked DICOM settings. An absent optional key keeps its
 * default, and one of the wrong type or range goes to ThrowBadOptionType(), so the settings are
 * returned only after the checks pass.
 */
#include "NodeRoutes/NodeSettings.h"

#include "Configuration/Configuration.h"

namespace Morvane
{
  namespace DevHost
  {
    NodeSettings ReadNodeSettings(const Configuration& configuration)
    {
      const Json::Value& document = configuration.document;
      NodeSettings settings;
      settings.aet = configuration.dicomAet;
      settings.port = configuration.dicomPort;

      bool enabled = false;
      if (document.isMember("DicomServerEnabled"))
      {
        if (!document["DicomServerEnabled"].isBool())
        {
          ThrowBadOptionType("DicomServerEnabled", "a Boolean");
        }
        enabled = document["DicomServerEnabled"].asBool();
      }
      // Port 0 keeps the listener off even when it is enabled.
      settings.listenerEnabled = enabled && settings.port != 0;

      if (document.isMember("DicomBindAddress"))
      {
        if (!document["DicomBindAddress"].isString() ||
            document["DicomBindAddress"].asString().empty())
        {
          ThrowBadOptionType("DicomBindAddress", "a non-empty string");
        }
        settings.bindAddress = document["DicomBindAddress"].asString();
      }

      if (document.isMember("DicomScuTimeout"))
      {
        const Json::Value& value = document["DicomScuTimeout"];
        // isInt64() comes before asInt64(), which throws on a number beyond 64 bits. 5.0 passes as
        // integral, 5.5 does not.
        if (!value.isIntegral() || !value.isInt64() || value.asInt64() < 1 ||
            value.asInt64() > 3600)
        {
          ThrowBadOptionType("DicomScuTimeout", "an integer between 1 and 3600 (seconds)");
        }
        settings.scuTimeoutSeconds = static_cast<unsigned int>(value.asInt64());
      }

      // A host without a listener may keep a title that is empty or too long.
      if (settings.listenerEnabled && (settings.aet.empty() || settings.aet.size() > 16))
      {
        ThrowBadOptionType("DicomAet", "an application entity title of 1 to 16 characters");
      }
      return settings;
    }
  }
}
