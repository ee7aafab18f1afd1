#pragma once

#include "Enumerations.h"

#include <json/value.h>

#include <map>
#include <set>
#include <stdint.h>
#include <string>
#include <vector>

// String functions of the framework. Strings are byte strings (UTF-8 where text is meant); nothing
// here decodes UTF-8. Outputs come first and are replaced. Every function is re-entrant and keeps
// no state. Failures throw Morvane::MorvaneException.
namespace Morvane
{
  namespace Toolbox
  {
    // ASCII letters only: every other byte, each byte of a multi-byte UTF-8 sequence included,
    // is left as it is, so the length never changes.
    void ToLowerCase(std::string& text);
    void ToLowerCase(std::string& result, const std::string& source);
    void ToUpperCase(std::string& text);
    void ToUpperCase(std::string& result, const std::string& source);

    // "/a/b" and "/a/b/" both give {a, b}; "/" gives nothing. An empty URI, a URI without the
    // leading "/" or with an empty component ("//" anywhere) throws ErrorCode_BadUri. Components
    // are not URL-decoded and "." or ".." are kept as they are.
    void SplitUriComponents(std::vector<std::string>& components, const std::string& uri);

    // Cuts at every separator, without trimming. TokenizeString always keeps the last token, so
    // "" gives one empty token and "a,b," gives a, b and "". SplitString drops an empty last token,
    // so "" gives nothing and "a,b," gives a, b. An empty token between two separators is kept by
    // both.
    void TokenizeString(std::vector<std::string>& result, const std::string& source,
                        char separator);
    void SplitString(std::vector<std::string>& result, const std::string& source, char separator);
    void SplitString(std::set<std::string>& result, const std::string& source, char separator);

    // Replaces ${NAME}, ${NAME:-default}, ${NAME:-"default"} and ${NAME:-'default'} by the value
    // of NAME in the dictionary, else by the default (a plain reference to an unknown name
    // disappears). Names are case-sensitive and untrimmed; substituted values are not scanned
    // again; an incomplete reference stays as literal text. A reference with an empty name
    // (${} or ${:-x}) throws ErrorCode_InternalError.
    std::string SubstituteVariables(const std::string& source,
                                    const std::map<std::string, std::string>& dictionary);

    // Reads "major.minor.revision", "major.minor" or "major" (at most four digits each, leading
    // white space allowed, any suffix ignored; missing numbers are 0). Returns false on failure
    // (outputs untouched), including for a negative number. A null version throws
    // ErrorCode_NullPointer.
    bool ParseVersion(uint32_t& major, uint32_t& minor, uint32_t& revision, const char* version);

    // True when the version is at or above (major, minor, revision); "mainline" is above
    // everything. A null version throws ErrorCode_NullPointer, an unparsable one
    // ErrorCode_ParameterOutOfRange with the details "Not a valid version: " + version.
    bool IsVersionAbove(const char* version, uint32_t major, uint32_t minor, uint32_t revision);

    // URI components as SplitUriComponents gives them. Byte comparisons throughout.

    // Components from index fromLevel on; empty when fromLevel is at or past the end.
    void TruncateUri(std::vector<std::string>& target, const std::vector<std::string>& source,
                     size_t fromLevel);

    // True when uri starts with all of base's components; an empty base is a parent of all.
    bool IsChildUri(const std::vector<std::string>& baseUri,
                    const std::vector<std::string>& testedUri);

    // "/a/b" from {x, a, b} and fromLevel 1; "/" when no component is left.
    std::string FlattenUri(const std::vector<std::string>& components, size_t fromLevel = 0);

    // Exactly one "/" between the parts, unless one of them is empty (plain concatenation).
    std::string JoinUri(const std::string& base, const std::string& uri);

    // Percent-encodes every byte except A-Z, a-z, 0-9 and "-./_~" (upper-case hexadecimal).
    void UriEncode(std::string& target, const std::string& source);

    // "+" becomes a blank, "%XX" (either case) its byte; an incomplete or invalid escape is
    // copied as it is.
    void UrlDecode(std::string& text);

    // Text.

    // Removes leading and trailing blanks, tabs, newlines, carriage returns, vertical tabs and
    // form feeds.
    std::string StripSpaces(const std::string& source);

    bool StartsWith(const std::string& text, const std::string& prefix);

    // After StripSpaces: an optional "-" and at least one decimal digit, nothing else.
    bool IsInteger(const std::string& text);

    void JoinStrings(std::string& target, const std::set<std::string>& source,
                     const char* separator);

    void JoinStrings(std::string& target, const std::vector<std::string>& source,
                     const char* separator);

    // "\"x\"" becomes "x"; a lone double quote becomes empty.
    void RemoveSurroundingQuotes(std::string& text);

    // Every byte in 1..126 and no control character except newline.
    bool IsAsciiString(const void* data, size_t size);

    bool IsAsciiString(const std::string& text);

    // Keeps only the bytes IsAsciiString accepts.
    std::string ConvertToAscii(const std::string& source);

    // A pattern with "*" and "?" turned into a regular expression that matches the same texts.
    std::string WildcardToRegularExpression(const std::string& source);

    // Decodes the UTF-8 sequence at `position`: its code point and its length in bytes (1 to
    // 4). A position at or past the end throws ErrorCode_ParameterOutOfRange, an invalid or
    // truncated sequence ErrorCode_BadFileFormat ("Invalid UTF-8 string").
    void Utf8ToUnicodeCharacter(uint32_t& unicode, size_t& utf8Length, const std::string& utf8,
                                size_t position);

    // The text without the ISO 2022 escape sequences (ESC followed by intermediate bytes
    // 0x20-0x2f and one final byte 0x30-0x7e) that switch character sets in DICOM text.
    void RemoveIso2022EscapeSequences(std::string& target, const std::string& source);

    // The byte order of this machine, decided at build time.
    Endianness DetectEndianness();

    // Encodings, digests and identifiers.

    void EncodeBase64(std::string& target, const std::string& source);

    // Any character other than a letter, a digit, "+", "/" or "=" throws ErrorCode_BadFileFormat.
    void DecodeBase64(std::string& target, const std::string& source);

    // "data:" + mime + ";base64," + the content in Base64.
    void EncodeDataUriScheme(std::string& target, const std::string& mime,
                             const std::string& content);

    // The whole source must be "data:<mime>;base64,<Base64>" (the prefix in either case); false
    // leaves both outputs untouched.
    bool DecodeDataUriScheme(std::string& mime, std::string& content, const std::string& source);

    // 32 lower-case hexadecimal digits. The set form hashes the concatenation in set order.
    void ComputeMD5(std::string& result, const void* data, size_t size);

    void ComputeMD5(std::string& result, const std::string& data);

    void ComputeMD5(std::string& result, const std::set<std::string>& data);

    // The five 32-bit words of the digest as "%08x-%08x-%08x-%08x-%08x" (44 characters).
    void ComputeSHA1(std::string& result, const void* data, size_t size);

    void ComputeSHA1(std::string& result, const std::string& data);

    // The form ComputeSHA1 writes, once white space and zero bytes are trimmed at both ends.
    bool IsSHA1(const void* data, size_t size);

    bool IsSHA1(const std::string& text);

    // A random (version 4) UUID, lower-case 8-4-4-4-12.
    std::string GenerateUuid();

    // 36 characters, "-" at 8, 13, 18 and 23, letters or digits elsewhere.
    bool IsUuid(const std::string& text);

    // The first 36 characters pass IsUuid, followed by nothing or by white space.
    bool StartsWithUuid(const std::string& text);

    // Any length. A character that is not a hexadecimal digit throws
    // ErrorCode_ParameterOutOfRange ("Not an hexadecimal number"); "" gives "0".
    std::string LargeHexadecimalToDecimal(const std::string& hex);

    // "2.25." followed by the decimal value of a fresh random UUID.
    std::string GenerateDicomPrivateUniqueIdentifier();

    // This build carries no cryptographic library: initialization only says so in the log.
    void InitializeOpenSsl();

    void FinalizeOpenSsl();

    // JSON. Readers accept comments; they log "Cannot parse JSON: <reason>" and return false on
    // failure, leaving the output in an unspecified state.

    bool ReadJson(Json::Value& target, const std::string& source);

    bool ReadJson(Json::Value& target, const void* buffer, size_t size);

    // As ReadJson, with the comments dropped instead of attached to the values.
    bool ReadJsonWithoutComments(Json::Value& target, const std::string& source);

    bool ReadJsonWithoutComments(Json::Value& target, const void* buffer, size_t size);

    // No indentation, no line breaks.
    void WriteFastJson(std::string& target, const Json::Value& source);

    // Three blanks per level.
    void WriteStyledJson(std::string& target, const Json::Value& source);

    // A deep copy without any comment.
    void CopyJsonWithoutComments(Json::Value& target, const Json::Value& source);

    // The member of that type when `json` is an object holding `key`; the default when it is
    // not an object or lacks the key; a member of another type throws ErrorCode_BadParameterType.
    std::string GetJsonStringField(const Json::Value& json, const std::string& key,
                                   const std::string& defaultValue);

    bool GetJsonBooleanField(const Json::Value& json, const std::string& key, bool defaultValue);

    // Signed JSON integers only (a number written with a fraction is another type); a member
    // beyond the range of int throws ErrorCode_ParameterOutOfRange.
    int GetJsonIntegerField(const Json::Value& json, const std::string& key, int defaultValue);

    // As GetJsonIntegerField; a negative member or default throws ErrorCode_ParameterOutOfRange.
    unsigned int GetJsonUnsignedIntegerField(const Json::Value& json, const std::string& key,
                                             int defaultValue);

    // The detailed form of a data set ({tag: {"Name", "Type", "Value"}}) as a flat object of
    // values, keyed by tag (DicomToJsonFormat_Short) or by name (DicomToJsonFormat_Simplify).
    // DicomToJsonFormat_Full throws ErrorCode_ParameterOutOfRange, a source that is not an
    // object ErrorCode_BadFileFormat.
    void SimplifyDicomAsJson(Json::Value& target, const Json::Value& source,
                             DicomToJsonFormat format);

    // Human-readable values, two digits after the point ("1023bytes", "1.00KB", "1.50us").

    std::string GetHumanFileSize(uint64_t sizeInBytes);

    std::string GetHumanDuration(uint64_t durationInNanoseconds);

    // Bits per second; with full, "<size> in <duration> = <speed>".
    std::string GetHumanTransferSpeed(bool full, uint64_t sizeInBytes,
                                      uint64_t durationInNanoseconds);
  }
}
