#pragma once

#include "DicomTag.h"

#include <json/value.h>

#include <list>
#include <map>
#include <set>
#include <stdint.h>
#include <string>
#include <vector>

// Readers and writers of typed fields of JSON objects, and number parsers. Every failure of a
// reader or writer throws ErrorCode_BadFileFormat (readers with logged details naming the field);
// the parsers never throw. Re-entrant, no state.
namespace Morvane
{
  namespace SerializationToolbox
  {
    // The value must be an array of strings, else "List of strings expected". On failure the
    // output has already been resized and partly overwritten: discard it.
    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value);

    // The value must be an object whose field is an array of strings, else
    // "List of strings expected in field: " + field (a non-string element first logs the line of
    // the form above, then this one). On failure the output is partly overwritten.
    void ReadArrayOfStrings(std::vector<std::string>& target, const Json::Value& value,
                            const std::string& field);

    // As the field form of ReadArrayOfStrings; on failure the output is left unchanged.
    void ReadListOfStrings(std::list<std::string>& target, const Json::Value& value,
                           const std::string& field);

    // As ReadListOfStrings, into a set (duplicates collapse).
    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value,
                          const std::string& field);

    // The value itself must be an array of strings, as the value form of ReadArrayOfStrings;
    // on failure the output is left unchanged.
    void ReadSetOfStrings(std::set<std::string>& target, const Json::Value& value);

    // Field readers: `value` must be an object holding `field` with the right type, else
    // ErrorCode_BadFileFormat with "<kind> value expected in field: <field>". The forms with a
    // default give it back when the field is absent (a field of the wrong type still throws).
    std::string ReadString(const Json::Value& value, const std::string& field);

    std::string ReadString(const Json::Value& value, const std::string& field,
                           const std::string& defaultValue);

    // Any JSON integer within the range of int.
    int ReadInteger(const Json::Value& value, const std::string& field);

    int ReadInteger(const Json::Value& value, const std::string& field, int defaultValue);

    // A negative integer is refused with the same text.
    unsigned int ReadUnsignedInteger(const Json::Value& value, const std::string& field);

    unsigned int ReadUnsignedInteger(const Json::Value& value, const std::string& field,
                                     unsigned int defaultValue);

    bool ReadBoolean(const Json::Value& value, const std::string& field);

    bool ReadBoolean(const Json::Value& value, const std::string& field, bool defaultValue);

    // An array of tags as DicomTag::ParseHexadecimal reads them. The output is replaced only on
    // success.
    void ReadSetOfTags(std::set<DicomTag>& target, const Json::Value& value,
                       const std::string& field);

    // An object of strings. The output is replaced only on success.
    void ReadMapOfStrings(std::map<std::string, std::string>& target, const Json::Value& value,
                          const std::string& field);

    // An object whose names are tags and whose members are strings. The output is replaced only
    // on success.
    void ReadMapOfTags(std::map<DicomTag, std::string>& target, const Json::Value& value,
                       const std::string& field);

    // Field writers: add `field` to `target`, which must be an object that lacks it (else
    // ErrorCode_BadFileFormat, no details). Tags are written as DicomTag::Format gives them.
    void WriteArrayOfStrings(Json::Value& target, const std::vector<std::string>& values,
                             const std::string& field);

    void WriteListOfStrings(Json::Value& target, const std::list<std::string>& values,
                            const std::string& field);

    void WriteSetOfStrings(Json::Value& target, const std::set<std::string>& values,
                           const std::string& field);

    void WriteSetOfTags(Json::Value& target, const std::set<DicomTag>& tags,
                        const std::string& field);

    void WriteMapOfStrings(Json::Value& target, const std::map<std::string, std::string>& values,
                           const std::string& field);

    void WriteMapOfTags(Json::Value& target, const std::map<DicomTag, std::string>& values,
                        const std::string& field);

    // Number parsers: white space around the number is ignored, the rest must be the whole
    // number and fit the type; the unsigned forms refuse a leading "-". False leaves `result`
    // untouched.
    bool ParseInteger32(int32_t& result, const std::string& value);

    bool ParseInteger64(int64_t& result, const std::string& value);

    bool ParseUnsignedInteger32(uint32_t& result, const std::string& value);

    bool ParseUnsignedInteger64(uint64_t& result, const std::string& value);

    bool ParseFloat(float& result, const std::string& value);

    bool ParseDouble(double& result, const std::string& value);

    // The same on the first item of a DICOM multi-valued text, whose items are separated by a
    // backslash.
    bool ParseFirstInteger32(int32_t& result, const std::string& value);

    bool ParseFirstInteger64(int64_t& result, const std::string& value);

    bool ParseFirstUnsignedInteger32(uint32_t& result, const std::string& value);

    bool ParseFirstUnsignedInteger64(uint64_t& result, const std::string& value);

    bool ParseFirstFloat(float& result, const std::string& value);

    bool ParseFirstDouble(double& result, const std::string& value);

    // Exactly "0" or "false", "1" or "true".
    bool ParseBoolean(bool& result, const std::string& value);
  }
}
