/*
 * Takes a snapshot of the host's peers and sends HTTP requests to them through the host. The
 * constructor fills a map from names to indexes, on which later name lookups and index checks
 * depend, and the destructor gives the snapshot back. Request forms that take a name resolve it
 * and forward to the matching index form. The index forms lead to Call, which fills the host's
 * record, and the JSON forms parse the buffer obtained by the binary form.
 */
#include "MorvanePeers.h"

#include "BodySize.h"
#include "PluginContext.h"

#include <MorvaneException.h>

namespace MorvanePlugins
{
  namespace
  {
    // Names, URLs and user properties share one record; the key is null for the first two. A null
    // result covers both a host failure and a value the host left unset, so the caller decides
    // what it means: an exception for names and URLs, false for user properties.
    const char* ReadProperty(const MorvanePluginPeers* peers, int32_t service, uint32_t index,
                             const char* key)
    {
      MorvanePluginContext* context = GetGlobalContext();
      const char* target = nullptr;
      MorvanePluginGetPeerProperty record{&target, peers, index, key};
      if (context->InvokeService(context, service, &record) != 0)
      {
        return nullptr;
      }
      return target;
    }

    // The host's result is ignored and the caller's pointer is not reset, so a caller that lives
    // on must clear its own copy to avoid a second release.
    void ReleasePeers(MorvanePluginPeers* peers)
    {
      MorvanePluginContext* context = GetGlobalContext();
      MorvanePluginFreePeers record{peers};
      context->InvokeService(context, MorvanePluginService_FreePeers, &record);
    }
  }


  MorvanePeers::MorvanePeers() : peers_(nullptr), timeout_(0)
  {
    MorvanePluginContext* context = GetGlobalContext();

    MorvanePluginGetPeers snapshot{&peers_};
    if (context->InvokeService(context, MorvanePluginService_GetPeers, &snapshot) != 0 ||
        peers_ == nullptr)
    {
      // Cleared even if the host wrote something before failing, so a refused snapshot is not
      // kept.
      peers_ = nullptr;
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }

    uint32_t count = 0;
    MorvanePluginGetPeersCount counting{&count, peers_};
    // On failure the map stays empty, but the snapshot is still held and the destructor releases
    // it.
    if (context->InvokeService(context, MorvanePluginService_GetPeersCount, &counting) != 0)
    {
      return;  // no list: no peers, not an error
    }

    for (uint32_t i = 0; i < count; i++)
    {
      const char* name = ReadProperty(peers_, MorvanePluginService_GetPeerName, i, nullptr);
      if (name == nullptr)
      {
        // The destructor does not run for an object whose constructor throws, so the snapshot has
        // to be given back by hand.
        ReleasePeers(peers_);
        peers_ = nullptr;
        throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
      }
      index_[name] = i;
    }
  }


  MorvanePeers::~MorvanePeers()
  {
    try
    {
      // ReleasePeers reaches the host through the global context, so the release is skipped once
      // that context is gone.
      if (peers_ != nullptr && HasGlobalContext())
      {
        ReleasePeers(peers_);
      }
    }
    catch (...)
    {
    }
  }


  void MorvanePeers::CheckIndex(uint32_t index) const
  {
    // Valid indexes run from 0 to size - 1: with three names in the map, 2 passes and 3 throws.
    // With an empty map every index is refused.
    if (index >= index_.size())
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_ParameterOutOfRange);
    }
  }


  uint32_t MorvanePeers::GetPeerIndex(const std::string& name) const
  {
    uint32_t index;
    if (!LookupName(index, name))
    {
      LogError("Inexistent peer: " + name);
      throw Morvane::MorvaneException(Morvane::ErrorCode_UnknownResource);
    }
    return index;
  }


  // The target is written only when the name is found. Callers pass an uninitialized index and
  // must not read it after a false result.
  bool MorvanePeers::LookupName(uint32_t& target, const std::string& name) const
  {
    auto found = index_.find(name);
    if (found == index_.end())
    {
      return false;
    }
    target = found->second;
    return true;
  }


  std::string MorvanePeers::GetPeerName(uint32_t index) const
  {
    // Checked against the map first, so an index out of range gives a parameter error and never
    // reaches the host.
    CheckIndex(index);
    const char* name = ReadProperty(peers_, MorvanePluginService_GetPeerName, index, nullptr);
    if (name == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    return name;
  }


  std::string MorvanePeers::GetPeerUrl(uint32_t index) const
  {
    CheckIndex(index);
    const char* url = ReadProperty(peers_, MorvanePluginService_GetPeerUrl, index, nullptr);
    if (url == nullptr)
    {
      throw Morvane::MorvaneException(Morvane::ErrorCode_PluginEngine);
    }
    return url;
  }


  std::string MorvanePeers::GetPeerUrl(const std::string& name) const
  {
    return GetPeerUrl(GetPeerIndex(name));
  }


  bool MorvanePeers::LookupUserProperty(std::string& value, uint32_t index,
                                        const std::string& key) const
  {
    CheckIndex(index);
    const char* found =
      ReadProperty(peers_, MorvanePluginService_GetPeerUserProperty, index, key.c_str());
    // A missing property and a host failure look the same here; both give false and leave the
    // value unchanged.
    if (found == nullptr)
    {
      return false;
    }
    value = found;
    return true;
  }


  bool MorvanePeers::LookupUserProperty(std::string& value, const std::string& name,
                                        const std::string& key) const
  {
    // An unknown name throws inside GetPeerIndex, so false refers to the property and not to the
    // peer.
    return LookupUserProperty(value, GetPeerIndex(name), key);
  }


  bool MorvanePeers::Call(MemoryBuffer& answer, uint32_t index, MorvanePluginHttpMethod method,
                          const std::string& uri, const std::string& body,
                          const HttpHeaders& headers) const
  {
    CheckIndex(index);
    // The record carries a 32-bit size, so the length is checked before anything is sent.
    const uint32_t bodySize = CheckBodySize(body.size());
    MorvanePluginContext* context = GetGlobalContext();

    // Must outlive the host call, because the record takes its name and value arrays from this
    // object.
    PluginHttpHeaders lists(headers);
    MemoryBuffer answerBody;
    uint16_t httpStatus = 0;
    MorvanePluginCallPeerApi record{*answerBody,
                                    nullptr,
                                    &httpStatus,
                                    peers_,
                                    index,
                                    static_cast<uint32_t>(method),
                                    uri.c_str(),
                                    lists.GetSize(),
                                    lists.GetNames(),
                                    lists.GetValues(),
                                    body.empty() ? nullptr : body.data(),
                                    bodySize,
                                    timeout_};

    if (context->InvokeService(context, MorvanePluginService_CallPeerApi, &record) != 0)
    {
      answerBody.Release();  // the host gave nothing
      return false;
    }

    // The caller's previous content goes to the temporary, which releases it.
    answer.Swap(answerBody);
    // Only 200 counts as success. A 404 gives false although its body has already been moved into
    // the caller's buffer, which lets the caller read the error; a 201 is treated the same way.
    return httpStatus == 200;
  }


  bool MorvanePeers::DoGet(MemoryBuffer& answer, uint32_t index, const std::string& uri,
                           const HttpHeaders& headers) const
  {
    return Call(answer, index, MorvanePluginHttpMethod_Get, uri, "", headers);
  }


  bool MorvanePeers::DoGet(MemoryBuffer& answer, const std::string& name, const std::string& uri,
                           const HttpHeaders& headers) const
  {
    uint32_t index;
    // The && keeps the index from being read when the lookup fails: an unknown name gives false
    // without a request, and the answer stays as it was. The index then selects the other
    // overload, so this does not call itself.
    return LookupName(index, name) && DoGet(answer, index, uri, headers);
  }


  bool MorvanePeers::DoGet(Json::Value& answer, uint32_t index, const std::string& uri,
                           const HttpHeaders& headers) const
  {
    MemoryBuffer buffer;
    // The body of an answer other than 200 stays in the local buffer and is dropped, leaving the
    // caller's JSON value untouched.
    if (!DoGet(buffer, index, uri, headers))
    {
      return false;
    }
    buffer.ToJson(answer);
    return true;
  }


  bool MorvanePeers::DoGet(Json::Value& answer, const std::string& name, const std::string& uri,
                           const HttpHeaders& headers) const
  {
    uint32_t index;
    return LookupName(index, name) && DoGet(answer, index, uri, headers);
  }


  bool MorvanePeers::DoPost(MemoryBuffer& answer, uint32_t index, const std::string& uri,
                            const std::string& body, const HttpHeaders& headers) const
  {
    return Call(answer, index, MorvanePluginHttpMethod_Post, uri, body, headers);
  }


  bool MorvanePeers::DoPost(MemoryBuffer& answer, const std::string& name, const std::string& uri,
                            const std::string& body, const HttpHeaders& headers) const
  {
    uint32_t index;
    return LookupName(index, name) && DoPost(answer, index, uri, body, headers);
  }


  bool MorvanePeers::DoPost(Json::Value& answer, uint32_t index, const std::string& uri,
                            const std::string& body, const HttpHeaders& headers) const
  {
    MemoryBuffer buffer;
    if (!DoPost(buffer, index, uri, body, headers))
    {
      return false;
    }
    // Parsing happens after a successful request, so an exception here does not mean that the POST
    // was not carried out; repeating it may repeat its effect.
    buffer.ToJson(answer);
    return true;
  }


  bool MorvanePeers::DoPost(Json::Value& answer, const std::string& name, const std::string& uri,
                            const std::string& body, const HttpHeaders& headers) const
  {
    uint32_t index;
    return LookupName(index, name) && DoPost(answer, index, uri, body, headers);
  }


  bool MorvanePeers::DoPut(uint32_t index, const std::string& uri, const std::string& body,
                           const HttpHeaders& headers) const
  {
    MemoryBuffer discarded;
    // The answer body is dropped and just the status counts, so a PUT answered with 201 or 204
    // gives false.
    return Call(discarded, index, MorvanePluginHttpMethod_Put, uri, body, headers);
  }


  bool MorvanePeers::DoPut(const std::string& name, const std::string& uri, const std::string& body,
                           const HttpHeaders& headers) const
  {
    uint32_t index;
    return LookupName(index, name) && DoPut(index, uri, body, headers);
  }


  bool MorvanePeers::DoDelete(uint32_t index, const std::string& uri,
                              const HttpHeaders& headers) const
  {
    MemoryBuffer discarded;
    // The empty body reaches the host as a null pointer with size 0. As with PUT, a status such as
    // 204 gives false.
    return Call(discarded, index, MorvanePluginHttpMethod_Delete, uri, "", headers);
  }


  bool MorvanePeers::DoDelete(const std::string& name, const std::string& uri,
                              const HttpHeaders& headers) const
  {
    uint32_t index;
    // False can mean an unknown name, a host failure or a status other than 200; call LookupName
    // first where the difference matters.
    return LookupName(index, name) && DoDelete(index, uri, headers);
  }
}
