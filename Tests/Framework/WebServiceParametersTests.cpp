/*
 * Checks the description of a remote Web service: its setters, its two JSON forms and its public
 * view. The short form is an array with the URL and optional credentials; the advanced form is an
 * object that also holds certificates, headers, a timeout and user properties. Serialize picks the
 * short form unless a setting needs the other or the caller forces it. The tests read JSON text
 * in, inspect the getters, and write it out again to compare. They also pin that a refused
 * document leaves the object as it was, and that the public view hides secrets.
 */
#include "ExpectThrows.h"
#include "LogCapture.h"
#include "Toolbox.h"
#include "WebServiceParameters.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

using namespace Morvane;

namespace
{
  // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. After
  // a failed parse the caller therefore still runs, with whatever value is left.
  Json::Value Parse(const std::string& text)
  {
    Json::Value value;
    EXPECT_TRUE(Toolbox::ReadJson(value, text)) << text;
    return value;
  }

  // Gives compact text on one line, which the tests can compare with a literal.
  std::string Write(const Json::Value& value)
  {
    std::string text;
    Toolbox::WriteFastJson(text, value);
    return text;
  }

  // Through the compact text, whose members are sorted: a number read from text and the same
  // number written from an unsigned field are of different JsonCpp types, but the same JSON.
  std::string Same(const std::string& text)
  {
    return Write(Parse(text));
  }
}

TEST(WebServiceParameters, DefaultsAndUrls)
{
  WebServiceParameters parameters;
  EXPECT_EQ("http://127.0.0.1:8042/", parameters.GetUrl());
  EXPECT_FALSE(parameters.IsAdvancedFormatNeeded());
  EXPECT_FALSE(parameters.HasTimeout());

  // A final slash is added when it is absent and is not doubled when present.
  const struct
  {
    const char* url;
    const char* stored;
  } accepted[] = {
    {"http://host/dicom-web", "http://host/dicom-web/"},
    {"https://host:8443/", "https://host:8443/"},
    {"host:8042", "host:8042/"},  // no scheme at all: taken as it is
    {"/", "/"},
  };
  for (const auto& c : accepted)
  {
    parameters.SetUrl(c.url);
    EXPECT_EQ(c.stored, parameters.GetUrl());
  }

  ExpectMorvaneError(ErrorCode_BadFileFormat, "Empty URL", [&] { parameters.SetUrl(""); });
  for (const std::string url : {"ftp://host/", "file:///etc/passwd", "HTTP://host/"})
  {
    ExpectMorvaneError(ErrorCode_BadFileFormat, "Bad URL: " + url, [&] { parameters.SetUrl(url); });
  }
  // The last accepted value is still there: a refused URL does not overwrite the stored one.
  EXPECT_EQ("/", parameters.GetUrl());
}

TEST(WebServiceParameters, CredentialsCertificatesHeadersAndProperties)
{
  // Must exist before the certificate is set below, so that it catches the warning.
  LogCapture log;
  WebServiceParameters parameters;

  // A password without a user name is refused, while a user name with an empty password is
  // accepted.
  ExpectMorvaneError(ErrorCode_BadFileFormat, [&] { parameters.SetCredentials("", "secret"); });
  parameters.SetCredentials("alice", "");
  parameters.SetCredentials("alice", "secret");
  EXPECT_EQ("alice", parameters.GetUsername());
  EXPECT_EQ("secret", parameters.GetPassword());
  parameters.ClearCredentials();
  EXPECT_EQ("", parameters.GetUsername());

  ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                     [&] { parameters.SetClientCertificate("", "key.pem", "x"); });
  // An empty key password is allowed and only logs a warning.
  parameters.SetClientCertificate("cert.pem", "key.pem", "");
  // The text is compared from after "] ", which skips the prefix of the log line. at(0) throws if
  // nothing was logged, so a lost warning fails the test.
  EXPECT_TRUE(
    Toolbox::StartsWith(log.WarningLines().at(0).substr(log.WarningLines()[0].find("] ") + 2),
                        "No password specified for certificate key file: key.pem"));
  // A client certificate has no place in the short form, so setting one is enough to need the
  // advanced form.
  EXPECT_TRUE(parameters.IsAdvancedFormatNeeded());
  parameters.ClearClientCertificate();
  EXPECT_FALSE(parameters.IsAdvancedFormatNeeded());

  parameters.AddHttpHeader("X-A", "1");
  // The same name again replaces the value; headers do not pile up.
  parameters.AddHttpHeader("X-A", "2");
  std::string value;
  EXPECT_TRUE(parameters.LookupHttpHeader(value, "X-A"));
  EXPECT_EQ("2", value);
  EXPECT_FALSE(parameters.LookupHttpHeader(value, "X-B"));
  std::set<std::string> names = {"stale"};
  parameters.ListHttpHeaders(names);
  EXPECT_EQ(std::set<std::string>{"X-A"}, names);
  parameters.ClearHttpHeaders();

  // These are the member names of the advanced form. User properties are written next to them in
  // the same object, so a property with such a name would collide with a setting.
  for (const std::string reserved :
       {"Url", "URL", "Username", "Password", "CertificateFile", "CertificateKeyFile",
        "CertificateKeyPassword", "Pkcs11", "HttpHeaders", "Timeout"})
  {
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange,
                       "Cannot use this reserved key to name an user property: " + reserved,
                       [&] { parameters.AddUserProperty(reserved, "x"); });
  }

  parameters.AddUserProperty("url", "lower case is not reserved");
  parameters.AddUserProperty("Flag", "true");
  parameters.AddUserProperty("Off", "0");
  parameters.AddUserProperty("Odd", "yes");
  // Each default is the opposite of the value stored, so the answer must come from the property.
  // The default counts only for a missing name: "yes" is present but not Boolean, and throws.
  EXPECT_TRUE(parameters.GetBooleanUserProperty("Flag", false));
  EXPECT_FALSE(parameters.GetBooleanUserProperty("Off", true));
  EXPECT_TRUE(parameters.GetBooleanUserProperty("Missing", true));
  ExpectMorvaneError(ErrorCode_BadFileFormat,
                     "Bad value for a Boolean user property in the parameters of a Web service: "
                     "Property \"Odd\" equals: yes",
                     [&] { parameters.GetBooleanUserProperty("Odd", false); });
  // The set still holds "X-A" from the headers, so this also shows that the output is replaced.
  parameters.ListUserProperties(names);
  EXPECT_EQ((std::set<std::string>{"Flag", "Odd", "Off", "url"}), names);
}

TEST(WebServiceParameters, CheckClientCertificateNeedsRegularFiles)
{
  // A writable array, because mkdtemp replaces the X characters in place with the name it creates.
  char directory[] = "/tmp/lumora-wsp-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(directory));
  const std::string certificate = std::string(directory) + "/cert.pem";
  // The file stays empty: the check asks for a regular file and does not look at its content.
  FILE* file = fopen(certificate.c_str(), "w");
  ASSERT_NE(nullptr, file);
  fclose(file);

  WebServiceParameters parameters;
  parameters.CheckClientCertificate();  // nothing set, nothing to check

  // Without a key file, only the certificate is checked.
  parameters.SetClientCertificate(certificate, "", "pw");
  parameters.CheckClientCertificate();

  // The certificate exists here, so the error must come from the key file and name it.
  parameters.SetClientCertificate(certificate, std::string(directory) + "/missing.pem", "pw");
  ExpectMorvaneError(ErrorCode_InexistentFile,
                     "Cannot open key file: " + std::string(directory) + "/missing.pem",
                     [&] { parameters.CheckClientCertificate(); });

  parameters.SetClientCertificate(directory, "", "pw");  // a directory is no certificate
  ExpectMorvaneError(ErrorCode_InexistentFile,
                     "Cannot open certificate file: " + std::string(directory),
                     [&] { parameters.CheckClientCertificate(); });

  // The file has to go first, since rmdir removes only an empty directory.
  unlink(certificate.c_str());
  rmdir(directory);
}

TEST(WebServiceParameters, ShortFormReadAndWritten)
{
  WebServiceParameters parameters;
  parameters.Unserialize(Parse(R"(["http://peer/", "bob", "pw"])"));
  EXPECT_EQ("bob", parameters.GetUsername());
  EXPECT_EQ("pw", parameters.GetPassword());

  Json::Value written;
  // The second argument forces the advanced form and the third allows passwords to be written.
  parameters.Serialize(written, false, true);
  EXPECT_EQ(R"(["http://peer/","bob","pw"])", Write(written));
  // A withheld password becomes an empty text and is not left out, because an array of two items
  // is refused when read back.
  parameters.Serialize(written, false, false);
  EXPECT_EQ(R"(["http://peer/","bob",""])", Write(written));

  // [URL] clears credentials set before, and the certificate, PKCS#11 flag and timeout.
  parameters.SetClientCertificate("c.pem", "k.pem", "pw");
  // These settings do not fit the short form; reading a short document must reset them, or they
  // would survive from the earlier description.
  parameters.SetPkcs11Enabled(true);
  parameters.SetTimeout(10);
  parameters.Unserialize(Parse(R"(["http://other"])"));
  EXPECT_EQ("http://other/", parameters.GetUrl());
  EXPECT_EQ("", parameters.GetUsername());
  EXPECT_EQ("", parameters.GetCertificateFile());
  EXPECT_FALSE(parameters.IsPkcs11Enabled());
  EXPECT_EQ(0u, parameters.GetTimeout());
  // Without a user name the array shrinks to the URL alone.
  parameters.Serialize(written, false, true);
  EXPECT_EQ(R"(["http://other/"])", Write(written));
}

TEST(WebServiceParameters, RefusedDocumentsChangeNothing)
{
  // Several rows have a valid URL and fail on a later member. They would expose code that stores
  // the URL before it has checked the rest.
  const struct
  {
    const char* json;
    const char* details;  // null: no details
  } cases[] = {
    {R"(["http://a/", "user"])", "The HTTP password is not provided"},
    {R"([])", nullptr},
    {R"(["http://a/", "u", "p", "x"])", nullptr},
    {R"([5])", nullptr},
    {R"("http://a/")", nullptr},
    {R"(42)", nullptr},
    {R"({ "Url": "" })", "Empty URL"},
    {R"({ "Url": "gopher://a/" })", "Bad URL: gopher://a/"},
    {R"({ "Url": 5 })", nullptr},
    {R"({ "Url": "http://a/", "Password": "p" })", nullptr},
    {R"({ "Url": "http://a/", "Pkcs11": "true" })", nullptr},
    {R"({ "Url": "http://a/", "HttpHeaders": ["X-A"] })", nullptr},
    {R"({ "Url": "http://a/", "HttpHeaders": { "X-A": 1 } })", nullptr},
    {R"({ "Url": "http://a/", "Extra": 1.5 })",
     "User-defined properties associated with a Web service must be strings: Extra"},
    {R"({ "Url": "http://a/", "Extra": { "a": "b" } })",
     "User-defined properties associated with a Web service must be strings: Extra"},
    {R"({ "Url": "http://a/", "Timeout": -1 })",
     "Unsigned integer value expected in field: Timeout"},
    {R"({ "Url": "http://a/", "Timeout": "10" })",
     "Unsigned integer value expected in field: Timeout"},
    {R"({ "Url": "http://a/", "CertificateFile": "c.pem", "CertificateKeyFile": 3 })", nullptr},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.json);
    // Each row starts from a fresh object with known values, so that a partial change can be seen
    // afterwards.
    WebServiceParameters parameters;
    parameters.SetUrl("http://before/");
    parameters.SetCredentials("before", "pw");
    parameters.AddUserProperty("Kept", "yes");

    const Json::Value document = Parse(c.json);
    // The form with a message compares the details. For a null row the exception itself is needed,
    // to check that it carries none.
    if (c.details == nullptr)
    {
      const MorvaneException e =
        ExpectMorvaneError(ErrorCode_BadFileFormat, [&] { parameters.Unserialize(document); });
      EXPECT_FALSE(e.HasDetails()) << e.GetDetails();
    }
    else
    {
      ExpectMorvaneError(ErrorCode_BadFileFormat, c.details,
                         [&] { parameters.Unserialize(document); });
    }

    EXPECT_EQ("http://before/", parameters.GetUrl());
    EXPECT_EQ("before", parameters.GetUsername());
    // The count stays 1: "Kept" was not cleared and "Extra" was not added.
    EXPECT_EQ(1u, parameters.GetUserProperties().size());
  }
}

TEST(WebServiceParameters, AdvancedFormRoundTripAndUserPropertyTypes)
{
  // The last five members are not settings, so they become user properties. They cover the JSON
  // types that are accepted for one: numbers, Booleans and text.
  WebServiceParameters read(Parse(R"({
    "URL": "https://peer:8443",
    "Username": "bob", "Password": "pw",
    "CertificateFile": "c.pem", "CertificateKeyFile": "k.pem", "CertificateKeyPassword": "kpw",
    "Pkcs11": true, "Timeout": 30,
    "HttpHeaders": { "X-Token": "t" },
    "Number": 5, "Negative": -2, "Yes": true, "No": false, "Text": "plain"
  })"));

  EXPECT_EQ("https://peer:8443/", read.GetUrl());  // "URL" is read when "Url" is absent
  EXPECT_EQ("kpw", read.GetCertificateKeyPassword());
  EXPECT_TRUE(read.IsPkcs11Enabled());
  EXPECT_EQ(30u, read.GetTimeout());
  // Values are kept as text: 5 becomes "5", -2 becomes "-2", true becomes "1" and false becomes
  // "0".
  EXPECT_EQ((WebServiceParameters::Dictionary{
              {"Negative", "-2"}, {"No", "0"}, {"Number", "5"}, {"Text", "plain"}, {"Yes", "1"}}),
            read.GetUserProperties());

  Json::Value written;
  read.Serialize(written, false, true);
  // The output is not the input: "URL" comes back as "Url" with its final slash, and the user
  // properties stay texts.
  EXPECT_EQ(Same(R"({
    "Url": "https://peer:8443/", "Username": "bob", "Password": "pw",
    "CertificateFile": "c.pem", "CertificateKeyFile": "k.pem", "CertificateKeyPassword": "kpw",
    "Pkcs11": true, "Timeout": 30, "HttpHeaders": { "X-Token": "t" },
    "Negative": "-2", "No": "0", "Number": "5", "Text": "plain", "Yes": "1" })"),
            Write(written));

  // From here on the form is stable. What Serialize wrote must read back and be written again
  // without a difference.
  WebServiceParameters again(written);
  Json::Value rewritten;
  again.Serialize(rewritten, false, true);
  EXPECT_EQ(written, rewritten);

  // Without passwords, neither the password nor the key password is written.
  read.Serialize(written, false, false);
  // Unlike the short form, which writes an empty password, the advanced form leaves the members
  // out.
  EXPECT_FALSE(written.isMember("Password"));
  EXPECT_FALSE(written.isMember("CertificateKeyPassword"));
  EXPECT_EQ("bob", written["Username"].asString());

  // A short description forced into the advanced form reads back the same.
  WebServiceParameters simple;
  simple.SetUrl("http://s/");
  simple.Serialize(written, true, true);
  EXPECT_EQ(Same(R"({ "Url": "http://s/", "Pkcs11": false, "Timeout": 0, "HttpHeaders": {} })"),
            Write(written));
  WebServiceParameters fromForced(written);
  // The forced form spells out default values such as "Timeout": 0. Reading them must not count as
  // using an advanced setting, so the short form comes back below.
  EXPECT_FALSE(fromForced.IsAdvancedFormatNeeded());
  fromForced.Serialize(written, false, true);
  EXPECT_EQ(R"(["http://s/"])", Write(written));
}

TEST(WebServiceParameters, FormatPublicShowsNoSecret)
{
  // Holds four values that must not show: two passwords, the path of the private key and the
  // content of a header.
  WebServiceParameters parameters(Parse(R"({
    "Url": "https://peer/", "Username": "bob", "Password": "very-secret",
    "CertificateFile": "c.pem", "CertificateKeyFile": "private-key.pem", "CertificateKeyPassword": "key-secret",
    "HttpHeaders": { "Authorization": "Bearer header-secret" }, "Site": "north" })"));

  Json::Value shown;
  parameters.FormatPublic(shown);
  // Secrets that are set appear as null, so a reader can see that they exist. The headers shrink
  // to a list of their names, while user properties such as "Site" are shown in full.
  EXPECT_EQ(Same(R"({
    "Url": "https://peer/", "Username": "bob", "Password": null,
    "CertificateFile": "c.pem", "CertificateKeyFile": null, "CertificateKeyPassword": null,
    "Pkcs11": false, "Timeout": 0, "HttpHeaders": [ "Authorization" ], "Site": "north" })"),
            Write(shown));

  // Searching the whole text also catches a secret that turns up under an unexpected member.
  const std::string text = Write(shown);
  for (const char* secret : {"very-secret", "private-key.pem", "key-secret", "header-secret"})
  {
    EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
  }

  WebServiceParameters anonymous;
  // Reuses the filled value on purpose: the members of the previous view must be gone. Settings
  // that were not made are left out and not shown as null.
  anonymous.FormatPublic(shown);
  EXPECT_FALSE(shown.isMember("Username"));
  EXPECT_FALSE(shown.isMember("CertificateFile"));
}
