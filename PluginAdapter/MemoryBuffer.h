// Bytes allocated by the host, and the host services that fill them.

#pragma once

#include "HttpHelpers.h"

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace MorvanePlugins
{
  // Owns one allocation made by the host (or nothing: null data and size 0) and returns it
  // through the host's release function when cleared, refilled or destroyed; Release is the
  // only way to take the data out without releasing it. Releasing and every host call need the
  // global context (ErrorCode_BadSequenceOfCalls without one). Not thread-safe; move it between
  // threads, don't share it.
  //
  // Results of the host calls: the REST and HTTP client operations give false when the host
  // says the resource does not exist (7 or 17) and throw MorvaneException with the host's code
  // for any other failure; the remaining operations throw for every failure. After a failure the
  // buffer is empty. Bodies of more than 4294967295 bytes are refused before calling the host:
  // error line "Cannot handle body size > 4GB" and ErrorCode_InternalError.
  class MemoryBuffer
  {
  private:
    MorvanePluginMemoryBuffer buffer_;

    void Prepare();
    bool CallHttp(int32_t service, const void* record);
    void Call(int32_t service, const void* record);

  public:
    MemoryBuffer();

    // A host buffer of `size` bytes holding a copy of `data`. A size beyond 32 bits, or a host
    // that refuses the allocation: ErrorCode_OutOfMemory.
    MemoryBuffer(const void* data, size_t size);

    ~MemoryBuffer();

    MemoryBuffer(const MemoryBuffer&) = delete;
    MemoryBuffer& operator=(const MemoryBuffer&) = delete;

    // The record to hand to a host service that fills it; the buffer owns what it receives.
    MorvanePluginMemoryBuffer* operator*() { return &buffer_; }

    const void* GetData() const { return buffer_.data; }
    size_t GetSize() const { return buffer_.size; }
    bool IsEmpty() const { return buffer_.data == nullptr || buffer_.size == 0; }

    // An empty buffer needs no context.
    void Clear();

    // Clears, then takes over the record, which is set to null data and size 0.
    void Assign(MorvanePluginMemoryBuffer& other);

    void Swap(MemoryBuffer& other);

    // The caller owns the data from now on; the buffer is empty.
    MorvanePluginMemoryBuffer Release();

    // Copies the bytes; an empty buffer empties the target.
    void ToString(std::string& target) const;

    // Parses the bytes with comments collected. Empty buffer: ErrorCode_InternalError; invalid
    // JSON: "Cannot parse JSON: ..." and "Cannot convert some memory buffer to JSON" logged,
    // ErrorCode_BadFileFormat.
    void ToJson(Json::Value& target) const;

    // Code 0: nothing. Otherwise the buffer becomes empty without releasing (the host gave
    // nothing) and MorvaneException with that code is thrown.
    void Check(MorvanePluginErrorCode code);

    // Code 0: true. Otherwise empty without releasing; 7 or 17: false; else throws.
    bool CheckHttp(MorvanePluginErrorCode code);

    // The host's REST API. With afterPlugins clear the built-in API alone answers; set, the
    // request is dispatched like an incoming one, so routes of extensions answer too.
    bool RestApiGet(const std::string& uri, bool afterPlugins);
    bool RestApiGet(const std::string& uri, const HttpHeaders& headers, bool afterPlugins);
    bool RestApiPost(const std::string& uri, const void* body, size_t bodySize, bool afterPlugins);
    bool RestApiPost(const std::string& uri, const void* body, size_t bodySize,
                     const HttpHeaders& headers, bool afterPlugins);
    bool RestApiPut(const std::string& uri, const void* body, size_t bodySize, bool afterPlugins);
    bool RestApiPost(const std::string& uri, const Json::Value& body, bool afterPlugins);
    bool RestApiPost(const std::string& uri, const Json::Value& body, const HttpHeaders& headers,
                     bool afterPlugins);
    bool RestApiPut(const std::string& uri, const Json::Value& body, bool afterPlugins);

    // The host's HTTP client; an empty user name or password is passed as null.
    bool HttpGet(const std::string& url, const std::string& username, const std::string& password);
    bool HttpPost(const std::string& url, const std::string& body, const std::string& username,
                  const std::string& password);
    bool HttpPut(const std::string& url, const std::string& body, const std::string& username,
                 const std::string& password);

    // Services of the host that always throw on failure.
    void ReadFile(const std::string& path);
    void GetDicomInstance(const std::string& instanceId);
    void CreateDicom(const Json::Value& tags, uint32_t flags);
    void CreateDicom(const Json::Value& tags, const MorvanePluginImage* image, uint32_t flags);
    void GetDicomQuery(const MorvanePluginWorklistQuery* query);

    // The DICOM bytes of this buffer as the host's JSON; the buffer itself is unchanged.
    void DicomToJson(Json::Value& target, uint32_t format, uint32_t flags,
                     uint32_t maxStringLength);
  };
}
