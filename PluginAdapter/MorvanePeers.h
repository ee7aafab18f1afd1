// The peers declared in the host's configuration: other servers of the same kind.

#pragma once

#include "HttpHelpers.h"
#include "MemoryBuffer.h"

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>

namespace MorvanePlugins
{
  // A snapshot of the host's peer list (host service 8000), released when the object dies.
  // Requests go through the host (8006), which resolves the peer from its index.
  //
  // Index forms throw ErrorCode_ParameterOutOfRange for an index beyond the list. Name forms of
  // GetPeerUrl and LookupUserProperty go through GetPeerIndex, which throws
  // ErrorCode_UnknownResource (after the line "Inexistent peer: <name>"); the name forms of the
  // four requests give false for an unknown name. Requests never throw for a host failure: they
  // give false, as for any status other than 200. One thread at a time.
  class MorvanePeers
  {
  private:
    MorvanePluginPeers* peers_;
    std::map<std::string, uint32_t> index_;
    uint32_t timeout_;

    void CheckIndex(uint32_t index) const;
    bool Call(MemoryBuffer& answer, uint32_t index, MorvanePluginHttpMethod method,
              const std::string& uri, const std::string& body, const HttpHeaders& headers) const;

  public:
    // Without a context: ErrorCode_BadSequenceOfCalls; a host that gives no snapshot, or fails
    // to name a peer: ErrorCode_PluginEngine.
    MorvanePeers();
    ~MorvanePeers();

    MorvanePeers(const MorvanePeers&) = delete;
    MorvanePeers& operator=(const MorvanePeers&) = delete;

    uint32_t GetPeersCount() const { return static_cast<uint32_t>(index_.size()); }

    // Seconds given to the host with every request; 0 leaves the host's default.
    void SetTimeout(uint32_t timeout) { timeout_ = timeout; }
    uint32_t GetTimeout() const { return timeout_; }

    uint32_t GetPeerIndex(const std::string& name) const;
    bool LookupName(uint32_t& target, const std::string& name) const;

    // ErrorCode_PluginEngine when the host fails or gives nothing.
    std::string GetPeerName(uint32_t index) const;
    std::string GetPeerUrl(uint32_t index) const;
    std::string GetPeerUrl(const std::string& name) const;

    bool LookupUserProperty(std::string& value, uint32_t index, const std::string& key) const;
    bool LookupUserProperty(std::string& value, const std::string& name,
                            const std::string& key) const;

    // On a call the host served, the answer body is moved into `answer` even when the status
    // is not 200. The JSON forms parse only a 200 answer (empty body: ErrorCode_InternalError,
    // invalid: ErrorCode_BadFileFormat). Bodies above 4 GB: ErrorCode_InternalError.
    bool DoGet(MemoryBuffer& answer, uint32_t index, const std::string& uri,
               const HttpHeaders& headers) const;
    bool DoGet(MemoryBuffer& answer, const std::string& name, const std::string& uri,
               const HttpHeaders& headers) const;
    bool DoGet(Json::Value& answer, uint32_t index, const std::string& uri,
               const HttpHeaders& headers) const;
    bool DoGet(Json::Value& answer, const std::string& name, const std::string& uri,
               const HttpHeaders& headers) const;

    bool DoPost(MemoryBuffer& answer, uint32_t index, const std::string& uri,
                const std::string& body, const HttpHeaders& headers) const;
    bool DoPost(MemoryBuffer& answer, const std::string& name, const std::string& uri,
                const std::string& body, const HttpHeaders& headers) const;
    bool DoPost(Json::Value& answer, uint32_t index, const std::string& uri,
                const std::string& body, const HttpHeaders& headers) const;
    bool DoPost(Json::Value& answer, const std::string& name, const std::string& uri,
                const std::string& body, const HttpHeaders& headers) const;

    bool DoPut(uint32_t index, const std::string& uri, const std::string& body,
               const HttpHeaders& headers) const;
    bool DoPut(const std::string& name, const std::string& uri, const std::string& body,
               const HttpHeaders& headers) const;

    bool DoDelete(uint32_t index, const std::string& uri, const HttpHeaders& headers) const;
    bool DoDelete(const std::string& name, const std::string& uri,
                  const HttpHeaders& headers) const;
  };
}
