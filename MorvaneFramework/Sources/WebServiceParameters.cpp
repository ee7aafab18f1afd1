/*
 * Holds the settings for reaching a Web service and converts them to and from JSON. Two JSON forms
 * exist: a short array with the URL and optional credentials, and an object that can carry every
 * setting, with user properties stored beside the built-in keys. Reading picks the form from the
 * JSON type and passes URL, credentials and certificate through the same checking setters that
 * callers use. Writing picks the array unless a setting needs the object or the caller asks for
 * it. A separate public format is for display and leaves out the passwords and the header values.
 */
#include "WebServiceParameters.h"

#include "Logging.h"
#include "MorvaneException.h"
#include "SerializationToolbox.h"
#include "SystemToolbox.h"
#include "Toolbox.h"

#include <exception>

namespace Morvane
{
  namespace
  {
    const char* const KEY_URL = "Url";
    const char* const KEY_URL_2 = "URL";
    const char* const KEY_USERNAME = "Username";
    const char* const KEY_PASSWORD = "Password";
    const char* const KEY_CERTIFICATE_FILE = "CertificateFile";
    const char* const KEY_CERTIFICATE_KEY_FILE = "CertificateKeyFile";
    const char* const KEY_CERTIFICATE_KEY_PASSWORD = "CertificateKeyPassword";
    const char* const KEY_PKCS11 = "Pkcs11";
    const char* const KEY_HTTP_HEADERS = "HttpHeaders";
    const char* const KEY_TIMEOUT = "Timeout";

    // Members of the advanced form that can never name a user property.
    const char* const kReservedKeys[] = {
      KEY_URL,
      KEY_URL_2,
      KEY_USERNAME,
      KEY_PASSWORD,
      KEY_CERTIFICATE_FILE,
      KEY_CERTIFICATE_KEY_FILE,
      KEY_CERTIFICATE_KEY_PASSWORD,
      KEY_PKCS11,
      KEY_HTTP_HEADERS,
      KEY_TIMEOUT,
    };

    // Shared by AddUserProperty, which refuses these names, and UnserializeAdvanced, which skips
    // them. Together they keep a user property from overwriting a built-in member when both are
    // written to the same object. The comparison is case-sensitive, so "url" is free for use
    // although "Url" and "URL" are not. A new built-in key must be added to the list as well.
    bool IsReservedKey(const std::string& key)
    {
      for (const char* reserved : kReservedKeys)
      {
        if (key == reserved)
        {
          return true;
        }
      }
      return false;
    }

    // A string member, "" when absent; another type throws ErrorCode_BadFileFormat.
    std::string OptionalString(const Json::Value& object, const char* key)
    {
      if (!object.isMember(key))
      {
        return "";
      }
      else if (object[key].type() != Json::stringValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }
      else
      {
        return object[key].asString();
      }
    }

    // An index past the end yields a null value in jsoncpp, which fails the type test and throws
    // like any other non-string.
    std::string SimpleElement(const Json::Value& array, Json::Value::ArrayIndex index)
    {
      if (array[index].type() != Json::stringValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }
      return array[index].asString();
    }

    // Replaces the content of target; names found there beforehand are lost.
    void ListKeys(std::set<std::string>& target, const WebServiceParameters::Dictionary& dictionary)
    {
      target.clear();
      for (const auto& item : dictionary)
      {
        target.insert(item.first);
      }
    }

    bool Lookup(std::string& value, const WebServiceParameters::Dictionary& dictionary,
                const std::string& name)
    {
      WebServiceParameters::Dictionary::const_iterator found = dictionary.find(name);
      if (found == dictionary.end())
      {
        // value is left as the caller set it when the name is missing.
        return false;
      }
      value = found->second;
      return true;
    }
  }

  WebServiceParameters::WebServiceParameters() :
    url_("http://127.0.0.1:8042/"),
    pkcs11Enabled_(false),
    timeout_(0)
  {
  }

  // Delegating to the default constructor gives each field a value first, which Unserialize needs
  // because it starts from a copy of the current object. If it throws, no object is created.
  WebServiceParameters::WebServiceParameters(const Json::Value& serialized) : WebServiceParameters()
  {
    Unserialize(serialized);
  }

  void WebServiceParameters::SetUrl(const std::string& url)
  {
    // Also guards the url.back() call below, which needs at least one character.
    if (url.empty())
    {
      throw MorvaneException(ErrorCode_BadFileFormat, "Empty URL");
    }

    if (url.find("://") != std::string::npos && !Toolbox::StartsWith(url, "http://") &&
        !Toolbox::StartsWith(url, "https://"))
    {
      throw MorvaneException(ErrorCode_BadFileFormat, "Bad URL: " + url);
    }

    url_ = (url.back() == '/' ? url : url + "/");
  }

  void WebServiceParameters::ClearCredentials()
  {
    username_.clear();
    password_.clear();
  }

  void WebServiceParameters::SetCredentials(const std::string& username,
                                            const std::string& password)
  {
    // A password without a username is refused, but a username without a password is fine. Two
    // empty strings are accepted too and amount to ClearCredentials, which UnserializeAdvanced
    // relies on when the object has neither key.
    if (username.empty() && !password.empty())
    {
      throw MorvaneException(ErrorCode_BadFileFormat);
    }

    username_ = username;
    password_ = password;
  }

  void WebServiceParameters::ClearClientCertificate()
  {
    certificateFile_.clear();
    certificateKeyFile_.clear();
    certificateKeyPassword_.clear();
  }

  // Only the certificate file is mandatory; a missing key password merely logs a warning. The
  // paths are stored without looking at the disk, which is left to CheckClientCertificate, so
  // parameters can be loaded before the files exist.
  void WebServiceParameters::SetClientCertificate(const std::string& certificateFile,
                                                  const std::string& certificateKeyFile,
                                                  const std::string& certificateKeyPassword)
  {
    if (certificateFile.empty())
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }

    if (certificateKeyPassword.empty())
    {
      LOG(WARNING) << "No password specified for certificate key file: " << certificateKeyFile;
    }

    certificateFile_ = certificateFile;
    certificateKeyFile_ = certificateKeyFile;
    certificateKeyPassword_ = certificateKeyPassword;
  }

  // Empty paths are skipped, so parameters without a client certificate pass. The certificate is
  // tested before its key, and the first missing file decides the message.
  void WebServiceParameters::CheckClientCertificate() const
  {
    if (!certificateFile_.empty() && !SystemToolbox::IsRegularFile(certificateFile_))
    {
      throw MorvaneException(ErrorCode_InexistentFile,
                             "Cannot open certificate file: " + certificateFile_);
    }

    if (!certificateKeyFile_.empty() && !SystemToolbox::IsRegularFile(certificateKeyFile_))
    {
      throw MorvaneException(ErrorCode_InexistentFile,
                             "Cannot open key file: " + certificateKeyFile_);
    }
  }

  void WebServiceParameters::AddHttpHeader(const std::string& name, const std::string& value)
  {
    // A second value for the same name replaces the first.
    headers_[name] = value;
  }

  void WebServiceParameters::ListHttpHeaders(std::set<std::string>& target) const
  {
    ListKeys(target, headers_);
  }

  bool WebServiceParameters::LookupHttpHeader(std::string& value, const std::string& name) const
  {
    return Lookup(value, headers_, name);
  }

  void WebServiceParameters::AddUserProperty(const std::string& name, const std::string& value)
  {
    if (IsReservedKey(name))
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange,
                             "Cannot use this reserved key to name an user property: " + name);
    }

    userProperties_[name] = value;
  }

  void WebServiceParameters::ListUserProperties(std::set<std::string>& target) const
  {
    ListKeys(target, userProperties_);
  }

  bool WebServiceParameters::LookupUserProperty(std::string& value, const std::string& name) const
  {
    return Lookup(value, userProperties_, name);
  }

  bool WebServiceParameters::GetBooleanUserProperty(const std::string& name,
                                                    bool defaultValue) const
  {
    std::string value;
    if (!LookupUserProperty(value, name))
    {
      return defaultValue;
    }

    bool result;
    // result has no initial value and is read only after ParseBoolean has succeeded. A property
    // that exists but cannot be parsed throws instead of falling back to the default, so a typing
    // mistake in a configuration does not go unnoticed.
    if (!SerializationToolbox::ParseBoolean(result, value))
    {
      throw MorvaneException(
        ErrorCode_BadFileFormat,
        "Bad value for a Boolean user property in the parameters of a Web service: "
        "Property \"" +
          name + "\" equals: " + value);
    }
    return result;
  }

  // Lists the settings that the array form has no place for. Credentials are absent from the test
  // because the array can hold them. A new setting must be added here, or Serialize could drop it
  // silently by choosing the array.
  bool WebServiceParameters::IsAdvancedFormatNeeded() const
  {
    return (!certificateFile_.empty() || !certificateKeyFile_.empty() ||
            !certificateKeyPassword_.empty() || pkcs11Enabled_ || !headers_.empty() ||
            !userProperties_.empty() || timeout_ != 0);
  }

  void WebServiceParameters::UnserializeSimple(const Json::Value& array)
  {
    // The array has no place for these settings, and the object being filled starts as a copy of
    // earlier parameters, so their old values must be reset.
    ClearClientCertificate();
    pkcs11Enabled_ = false;
    timeout_ = 0;

    switch (array.size())
    {
      case 1:
        SetUrl(SimpleElement(array, 0));
        // Needed for the same reason: a URL alone must not keep the credentials of the earlier
        // parameters.
        ClearCredentials();
        break;

      case 2:
        // Two elements would be a URL and a username, which gets its own message because it is an
        // easy mistake to make.
        throw MorvaneException(ErrorCode_BadFileFormat, "The HTTP password is not provided");

      case 3:
        SetUrl(SimpleElement(array, 0));
        SetCredentials(SimpleElement(array, 1), SimpleElement(array, 2));
        break;

      default:
        throw MorvaneException(ErrorCode_BadFileFormat);
    }
  }

  void WebServiceParameters::UnserializeAdvanced(const Json::Value& object)
  {
    std::string url = OptionalString(object, KEY_URL);
    // "Url" wins over "URL", which is consulted when the first is absent or empty. If both are,
    // SetUrl throws on the empty string.
    if (url.empty())
    {
      url = OptionalString(object, KEY_URL_2);
    }
    SetUrl(url);

    SetCredentials(OptionalString(object, KEY_USERNAME), OptionalString(object, KEY_PASSWORD));

    const std::string certificateFile = OptionalString(object, KEY_CERTIFICATE_FILE);
    // Without a certificate file, any key file or key password in the object is ignored, since
    // SetClientCertificate would refuse the empty path.
    if (certificateFile.empty())
    {
      ClearClientCertificate();
    }
    else
    {
      SetClientCertificate(certificateFile, OptionalString(object, KEY_CERTIFICATE_KEY_FILE),
                           OptionalString(object, KEY_CERTIFICATE_KEY_PASSWORD));
    }

    if (object.isMember(KEY_PKCS11))
    {
      if (object[KEY_PKCS11].type() != Json::booleanValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }
      pkcs11Enabled_ = object[KEY_PKCS11].asBool();
    }
    else
    {
      pkcs11Enabled_ = false;
    }

    if (object.isMember(KEY_HTTP_HEADERS))
    {
      const Json::Value& headers = object[KEY_HTTP_HEADERS];
      if (headers.type() != Json::objectValue)
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }

      // Collected aside, so the new set replaces the old headers as a whole instead of being
      // merged into them.
      Dictionary replaced;
      for (const std::string& name : headers.getMemberNames())
      {
        if (headers[name].type() != Json::stringValue)
        {
          throw MorvaneException(ErrorCode_BadFileFormat);
        }
        replaced[name] = headers[name].asString();
      }
      headers_.swap(replaced);
    }

    Dictionary properties;
    // Each member that is not a built-in key becomes a user property, so a misspelt built-in key
    // lands here too and raises no error if its value has an accepted type.
    for (const std::string& name : object.getMemberNames())
    {
      if (IsReservedKey(name))
      {
        continue;
      }

      const Json::Value& member = object[name];
      // Properties are kept as text: 3 becomes "3" and true becomes "1", and Serialize later
      // writes them as JSON strings, so the original type is not restored. Null, real numbers,
      // arrays and objects are refused.
      switch (member.type())
      {
        case Json::stringValue:
          properties[name] = member.asString();
          break;

        case Json::intValue:
          properties[name] = std::to_string(member.asLargestInt());
          break;

        case Json::uintValue:
          properties[name] = std::to_string(member.asLargestUInt());
          break;

        case Json::booleanValue:
          properties[name] = member.asBool() ? "1" : "0";
          break;

        default:
          throw MorvaneException(
            ErrorCode_BadFileFormat,
            "User-defined properties associated with a Web service must be strings: " + name);
      }
    }
    userProperties_.swap(properties);

    timeout_ = object.isMember(KEY_TIMEOUT)
                 ? SerializationToolbox::ReadUnsignedInteger(object, KEY_TIMEOUT)
                 : 0;
  }

  void WebServiceParameters::Unserialize(const Json::Value& serialized)
  {
    // Read into a copy, so that a refused document leaves these parameters as they were.
    WebServiceParameters read(*this);

    // A MorvaneException passes through with its own error code, such as the one for a reserved or
    // malformed value. Any other standard exception, for instance one raised by jsoncpp, is turned
    // into ErrorCode_BadFileFormat, so callers have one family of errors to handle.
    try
    {
      if (serialized.type() == Json::arrayValue)
      {
        read.UnserializeSimple(serialized);
      }
      else if (serialized.type() == Json::objectValue)
      {
        read.UnserializeAdvanced(serialized);
      }
      else
      {
        throw MorvaneException(ErrorCode_BadFileFormat);
      }
    }
    catch (MorvaneException&)
    {
      throw;
    }
    catch (std::exception&)
    {
      throw MorvaneException(ErrorCode_BadFileFormat);
    }

    *this = read;
  }

  // Omitting passwords affects the two forms differently: the array keeps an empty string in the
  // password's place, while the object leaves the key out. Either result can be read back by
  // Unserialize, with an empty password.
  void WebServiceParameters::Serialize(Json::Value& target, bool forceAdvancedFormat,
                                       bool includePasswords) const
  {
    if (!forceAdvancedFormat && !IsAdvancedFormatNeeded())
    {
      target = Json::arrayValue;
      target.append(url_);

      if (!username_.empty() || !password_.empty())
      {
        target.append(username_);
        // The third element is written even when it is blank, because UnserializeSimple refuses an
        // array of two elements.
        target.append(includePasswords ? password_ : "");
      }
      return;
    }

    Json::Value result(Json::objectValue);
    result[KEY_URL] = url_;

    if (!username_.empty() || !password_.empty())
    {
      result[KEY_USERNAME] = username_;
      if (includePasswords)
      {
        result[KEY_PASSWORD] = password_;
      }
    }

    if (!certificateFile_.empty())
    {
      result[KEY_CERTIFICATE_FILE] = certificateFile_;
    }

    if (!certificateKeyFile_.empty())
    {
      result[KEY_CERTIFICATE_KEY_FILE] = certificateKeyFile_;
    }

    if (!certificateKeyPassword_.empty() && includePasswords)
    {
      result[KEY_CERTIFICATE_KEY_PASSWORD] = certificateKeyPassword_;
    }

    // These two and the headers are written even at their default values, so readers of the object
    // form can count on finding them.
    result[KEY_PKCS11] = pkcs11Enabled_;
    result[KEY_TIMEOUT] = timeout_;

    Json::Value headers(Json::objectValue);
    for (const auto& header : headers_)
    {
      headers[header.first] = header.second;
    }
    result[KEY_HTTP_HEADERS] = headers;

    for (const auto& property : userProperties_)
    {
      // Cannot replace one of the members above, since reserved names never enter userProperties_.
      result[property.first] = property.second;
    }

    target.swap(result);
  }

  // Meant for output only: Unserialize refuses the result, because the headers are an array of
  // names here and it requires an object.
  void WebServiceParameters::FormatPublic(Json::Value& target) const
  {
    Json::Value result(Json::objectValue);
    result[KEY_URL] = url_;

    if (!username_.empty())
    {
      result[KEY_USERNAME] = username_;
      // Null is written whether or not a password is set, so it marks the field as withheld and
      // says nothing about its content. The same goes for the certificate's key file and key
      // password below.
      result[KEY_PASSWORD] = Json::nullValue;
    }

    if (!certificateFile_.empty())
    {
      result[KEY_CERTIFICATE_FILE] = certificateFile_;
      result[KEY_CERTIFICATE_KEY_FILE] = Json::nullValue;
      result[KEY_CERTIFICATE_KEY_PASSWORD] = Json::nullValue;
    }

    result[KEY_PKCS11] = pkcs11Enabled_;
    result[KEY_TIMEOUT] = timeout_;

    Json::Value headers(Json::arrayValue);
    for (const auto& header : headers_)
    {
      // Only the name is listed, since a header value can itself be a credential, as with
      // Authorization.
      headers.append(header.first);
    }
    result[KEY_HTTP_HEADERS] = headers;

    for (const auto& property : userProperties_)
    {
      result[property.first] = property.second;
    }

    target.swap(result);
  }
}
