#pragma once

#include <json/value.h>

#include <map>
#include <set>
#include <stdint.h>
#include <string>

namespace Morvane
{
  // How to reach a remote HTTP service: base URL (always ending with "/"), credentials, client
  // certificate, extra HTTP headers, timeout and free user properties. Read from and written to
  // JSON in a short form (an array [url] or [url, user name, password]) and an advanced form
  // (an object). A plain value, copyable; not thread-safe.
  class WebServiceParameters
  {
  public:
    typedef std::map<std::string, std::string> Dictionary;

  private:
    std::string url_;
    std::string username_;
    std::string password_;
    std::string certificateFile_;
    std::string certificateKeyFile_;
    std::string certificateKeyPassword_;
    bool pkcs11Enabled_;
    Dictionary headers_;
    Dictionary userProperties_;
    uint32_t timeout_;

    void UnserializeSimple(const Json::Value& array);

    void UnserializeAdvanced(const Json::Value& object);

  public:
    // http://127.0.0.1:8042/, nothing else.
    WebServiceParameters();

    // As Unserialize.
    explicit WebServiceParameters(const Json::Value& serialized);

    const std::string& GetUrl() const { return url_; }

    // An empty URL, or one with a scheme other than "http://" and "https://", throws
    // ErrorCode_BadFileFormat; a URL without any scheme is taken as it is. A missing final "/"
    // is added.
    void SetUrl(const std::string& url);

    void ClearCredentials();

    // A password without a user name throws ErrorCode_BadFileFormat.
    void SetCredentials(const std::string& username, const std::string& password);

    const std::string& GetUsername() const { return username_; }

    const std::string& GetPassword() const { return password_; }

    void ClearClientCertificate();

    // An empty certificate file throws ErrorCode_ParameterOutOfRange; an empty key password is
    // accepted with a warning in the log. The files are not read here: see
    // CheckClientCertificate.
    void SetClientCertificate(const std::string& certificateFile,
                              const std::string& certificateKeyFile,
                              const std::string& certificateKeyPassword);

    const std::string& GetCertificateFile() const { return certificateFile_; }

    const std::string& GetCertificateKeyFile() const { return certificateKeyFile_; }

    const std::string& GetCertificateKeyPassword() const { return certificateKeyPassword_; }

    // The files that are set must be regular files, else ErrorCode_InexistentFile.
    void CheckClientCertificate() const;

    void SetPkcs11Enabled(bool enabled) { pkcs11Enabled_ = enabled; }

    bool IsPkcs11Enabled() const { return pkcs11Enabled_; }

    // Replaces the value of a header already there.
    void AddHttpHeader(const std::string& name, const std::string& value);

    void ClearHttpHeaders() { headers_.clear(); }

    const Dictionary& GetHttpHeaders() const { return headers_; }

    void ListHttpHeaders(std::set<std::string>& target) const;

    bool LookupHttpHeader(std::string& value, const std::string& name) const;

    // The names of the advanced form ("Url", "URL", "Username", ...) are reserved and throw
    // ErrorCode_ParameterOutOfRange.
    void AddUserProperty(const std::string& name, const std::string& value);

    void ClearUserProperties() { userProperties_.clear(); }

    const Dictionary& GetUserProperties() const { return userProperties_; }

    void ListUserProperties(std::set<std::string>& target) const;

    bool LookupUserProperty(std::string& value, const std::string& name) const;

    // "0", "false", "1" or "true"; another text throws ErrorCode_BadFileFormat.
    bool GetBooleanUserProperty(const std::string& name, bool defaultValue) const;

    // Seconds; 0 for none.
    void SetTimeout(uint32_t seconds) { timeout_ = seconds; }

    uint32_t GetTimeout() const { return timeout_; }

    bool HasTimeout() const { return timeout_ != 0; }

    // Whether anything beyond URL and credentials is set, which the short form cannot carry.
    bool IsAdvancedFormatNeeded() const;

    // An array is read in the short form, an object in the advanced form; anything else, and
    // any malformed member, throws ErrorCode_BadFileFormat. On failure nothing has changed.
    void Unserialize(const Json::Value& serialized);

    // The short form unless the advanced one is needed or forced. Passwords are written only
    // with includePasswords.
    void Serialize(Json::Value& target, bool forceAdvancedFormat, bool includePasswords) const;

    // For display: the advanced form with passwords and the key file as null and only the
    // names of the HTTP headers.
    void FormatPublic(Json::Value& target) const;
  };
}
