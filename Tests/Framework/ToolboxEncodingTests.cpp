/*
 * Pins the text encodings, digests and identifiers of the toolbox to published vectors and to the
 * exact syntax each accepts. Most cases walk a table and call the function on each row, often with
 * outputs filled beforehand, so that a result which is appended or wrongly left alone shows up.
 * Generated identifiers have no fixed value, so they are checked for shape and collected in a set
 * to prove them distinct. The last case reads the log to see what initialization reports.
 */
#include "ExpectThrows.h"
#include "LogCapture.h"
#include "Framework.h"
#include "Toolbox.h"

#include <gtest/gtest.h>

#include <set>

using namespace Morvane;

// One byte shows the scheme: "f" is 01100110, which splits into 011001 (25, "Z") and 100000 (32,
// "g"), then "==" fills the group of four. The last row gives the values 62, 63, 60 and 0, hence
// "+/8A".
TEST(Base64, KnownVectorsBothWays)
{
  // RFC 4648, section 10, plus bytes that use "+" and "/".
  const struct
  {
    // A std::string, unlike the encoded column, because the data may contain zero bytes.
    std::string data;
    const char* encoded;
  } cases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xfb\xff\0", 3), "+/8A"},
  };

  for (const auto& c : cases)
  {
    // Old content must be replaced, which the empty row would reveal if the function only
    // appended.
    std::string encoded = "stale";
    Toolbox::EncodeBase64(encoded, c.data);
    EXPECT_EQ(c.encoded, encoded);

    std::string decoded = "stale";
    Toolbox::DecodeBase64(decoded, c.encoded);
    EXPECT_EQ(c.data, decoded) << c.encoded;
  }
}

TEST(Base64, DecodeRefusesCharactersOutsideTheAlphabet)
{
  // Line breaks and spaces are refused rather than skipped, and so are "-" and "_", which belong
  // to the URL variant of the alphabet.
  for (const char* text : {"Zm9v\n", "Zm 9v", "Zm9v-_", "Zm9v*"})
  {
    std::string decoded = "untouched";
    ExpectMorvaneError(ErrorCode_BadFileFormat, [&] { Toolbox::DecodeBase64(decoded, text); });
    // The output is only changed on success, so a caller keeps its previous value after the
    // exception.
    EXPECT_EQ("untouched", decoded);
  }
}

TEST(DataUriScheme, RoundTripAndWholeSourceMatch)
{
  std::string uri;
  Toolbox::EncodeDataUriScheme(uri, "image/png", std::string("\x89PNG", 4));
  EXPECT_EQ("data:image/png;base64,iVBORw==", uri);

  // The whole source must match, from "data:" to the last Base64 character. Empty content is a
  // success, so callers must look at the returned flag and not at the content.
  const struct
  {
    const char* source;
    bool decoded;
    const char* mime;
    const char* content;
  } cases[] = {
    {"data:image/png;base64,iVBORw==", true, "image/png", "\x89PNG"},
    {"DATA:text/plain;BASE64,aGk=", true, "text/plain", "hi"},  // prefix in any case
    {"data:application/pdf;base64,", true, "application/pdf", ""},
    {"data:text/plain;base64,aGk= ", false, "", ""},  // something after the Base64
    {"data:text/plain;base64,aGk=\nxx", false, "", ""},
    {" data:text/plain;base64,aGk=", false, "", ""},
    {"data:;base64,aGk=", false, "", ""},  // no MIME type
    {"data:text/plain,hi", false, "", ""},
    {"data:text/plain;charset=x;base64,aGk=", false, "", ""},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.source);
    std::string mime = "untouched";
    std::string content = "untouched";
    EXPECT_EQ(c.decoded, Toolbox::DecodeDataUriScheme(mime, content, c.source));
    // On refusal the expected columns are ignored and both outputs must still hold their earlier
    // text.
    EXPECT_EQ(c.decoded ? c.mime : "untouched", mime);
    EXPECT_EQ(c.decoded ? c.content : "untouched", content);
  }
}

TEST(Digests, KnownVectors)
{
  // RFC 1321 and FIPS 180 test vectors.
  const struct
  {
    std::string data;
    const char* md5;
    const char* sha1;
  } cases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee-5e6b4b0d-3255bfef-95601890-afd80709"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e36-4706816a-ba3e2571-7850c26c-9cd0d89d"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
     "c12252ce-da8be899-4d5fa029-0a47231c-1d16aae3"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", "50abf570-6a150990-a08b2c5e-a40fa0e5-85554732"},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.data);
    std::string digest;
    // The same string receives each digest in turn, so every call has to overwrite it. Both the
    // string form and the pointer-and-size form must agree.
    Toolbox::ComputeMD5(digest, c.data);
    EXPECT_EQ(c.md5, digest);
    Toolbox::ComputeMD5(digest, c.data.data(), c.data.size());
    EXPECT_EQ(c.md5, digest);

    Toolbox::ComputeSHA1(digest, c.data);
    EXPECT_EQ(c.sha1, digest);
    // Forty hexadecimal digits in five groups of eight, plus four dashes.
    EXPECT_EQ(44u, digest.size());
    Toolbox::ComputeSHA1(digest, c.data.data(), c.data.size());
    EXPECT_EQ(c.sha1, digest);
    EXPECT_TRUE(Toolbox::IsSHA1(digest));
  }

  // The set form hashes the concatenation in the set's order.
  std::string ofSet;
  // The set sorts its elements, so "c", "a", "b" is hashed as "abc" whatever the order of
  // insertion.
  Toolbox::ComputeMD5(ofSet, std::set<std::string>{"c", "a", "b"});
  std::string ofText;
  Toolbox::ComputeMD5(ofText, "abc");
  EXPECT_EQ(ofText, ofSet);
}

TEST(Digests, IsSHA1TrimsSpacesAndZeroBytes)
{
  const std::string sha1 = "a9993e36-4706816a-ba3e2571-7850c26c-9cd0d89d";

  // Trimming applies only at the two ends, and exactly 44 characters must remain. The refused rows
  // include 43 and 45 characters, a wrong separator, a character that is not hexadecimal, and a
  // dash moved by one place with the length unchanged.
  const struct
  {
    std::string text;
    bool accepted;
  } cases[] = {
    {sha1, true},
    {" \t" + sha1 + "\n", true},
    {std::string("\0", 1) + sha1 + std::string("\0\0", 2), true},
    {"A9993E36-4706816A-BA3E2571-7850C26C-9CD0D89D", true},
    {sha1.substr(1), false},
    {sha1 + "0", false},
    {"a9993e36+4706816a-ba3e2571-7850c26c-9cd0d89d", false},
    {"a9993e36-4706816a-ba3e2571-7850c26c-9cd0d89_", false},
    {"a9993e364-706816a-ba3e2571-7850c26c-9cd0d89d", false},
    {"", false},
  };

  for (const auto& c : cases)
  {
    // PrintToString escapes zero bytes, which would otherwise cut the failure message short.
    EXPECT_EQ(c.accepted, Toolbox::IsSHA1(c.text)) << testing::PrintToString(c.text);
    EXPECT_EQ(c.accepted, Toolbox::IsSHA1(c.text.data(), c.text.size()));
  }
}

TEST(Identifiers, GeneratedUuidsAreRandomVersion4InLowerCase)
{
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++)
  {
    const std::string uuid = Toolbox::GenerateUuid();
    // Fatal on failure, since the fixed positions read next exist only in a well-formed text.
    ASSERT_TRUE(Toolbox::IsUuid(uuid)) << uuid;
    // Position 14 follows 8 + 1 + 4 + 1 characters and holds the version. Position 19 opens the
    // fourth group, whose top two bits are 10 for this variant, so its digit is 8, 9, a or b.
    EXPECT_EQ('4', uuid[14]) << uuid;
    EXPECT_NE(std::string::npos, std::string("89ab").find(uuid[19])) << uuid;
    for (char c : uuid)
    {
      EXPECT_FALSE(c >= 'A' && c <= 'Z') << uuid;
    }
    seen.insert(uuid);
  }
  // A repeated value would leave fewer than 100 entries in the set.
  EXPECT_EQ(100u, seen.size());
}

TEST(Identifiers, IsUuidAndStartsWithUuid)
{
  const std::string uuid = "123e4567-e89b-12d3-a456-426614174000";

  // A UUID takes 36 characters. The prefix test also wants the text to end there or go on with
  // white space, so " rest" and "\tx" pass while "x" and "-" do not.
  const struct
  {
    std::string text;
    bool isUuid;
    bool startsWithUuid;
  } cases[] = {
    {uuid, true, true},
    {uuid + " rest", false, true},
    {uuid + "\tx", false, true},
    {uuid + "x", false, false},
    {uuid + "-", false, false},
    {uuid.substr(0, 35), false, false},
    {"123e4567-e89b-12d3-a456_426614174000", false, false},
    {"123e4567e-89b-12d3-a456-426614174000", false, false},
    {"123e4567-e89b-12d3-a456-42661417400!", false, false},
    {"", false, false},
  };

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.isUuid, Toolbox::IsUuid(c.text)) << c.text;
    EXPECT_EQ(c.startsWithUuid, Toolbox::StartsWithUuid(c.text)) << c.text;
  }
}

TEST(Identifiers, LargeHexadecimalToDecimal)
{
  // The interesting pair is 2^64 - 1 and 2^64: a conversion through a 64-bit integer would get the
  // first right and lose the second.
  const struct
  {
    const char* hex;
    const char* decimal;
  } cases[] = {
    {"0", "0"},
    {"ff", "255"},
    {"FF", "255"},
    {"0000000a", "10"},
    {"ffffffffffffffff", "18446744073709551615"},
    {"10000000000000000", "18446744073709551616"},  // beyond 64 bits
    {"ffffffffffffffffffffffffffffffff", "340282366920938463463374607431768211455"},
  };

  for (const auto& c : cases)
  {
    EXPECT_EQ(c.decimal, Toolbox::LargeHexadecimalToDecimal(c.hex)) << c.hex;
  }

  // Only digits are accepted: a "0x" prefix, a sign or a leading space makes the text invalid.
  for (const char* bad : {"0x10", "12g", " 1", "-1"})
  {
    SCOPED_TRACE(bad);
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, "Not an hexadecimal number",
                       [&] { Toolbox::LargeHexadecimalToDecimal(bad); });
  }
}

TEST(Identifiers, PrivateDicomUidsAreDistinctAndWellFormed)
{
  std::set<std::string> seen;
  for (int i = 0; i < 50; i++)
  {
    const std::string uid = Toolbox::GenerateDicomPrivateUniqueIdentifier();
    ASSERT_TRUE(Toolbox::StartsWith(uid, "2.25.")) << uid;
    // Skips the five characters of "2.25.", which the fatal check above has proved present.
    const std::string digits = uid.substr(5);
    EXPECT_FALSE(digits.empty());
    EXPECT_LE(uid.size(), 64u) << uid;  // the longest a DICOM UID may be
    // DICOM forbids a leading zero in a UID component of several digits.
    EXPECT_NE('0', digits[0]) << uid;
    EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789")) << uid;
    seen.insert(uid);
  }
  EXPECT_EQ(50u, seen.size());
}

TEST(Framework, InitializationSaysThatThereIsNoCryptographicLibrary)
{
  // Has to exist before the two calls so that it captures what they log. Together they must
  // produce a single information line.
  LogCapture log;
  Toolbox::InitializeOpenSsl();
  Toolbox::FinalizeOpenSsl();
  ASSERT_EQ(1u, log.Infos().size());
  EXPECT_EQ("OpenSSL is disabled", log.Infos()[0]);
}
