// Routes whose request body arrives in chunks: the extension's reader gets each chunk as the
// host reads it, then answers once the body is complete.

#pragma once

#include "PluginContext.h"

#include <MorvaneCPlugin.h>

#include <cstddef>
#include <string>

namespace MorvanePlugins
{
  // One reader per request, created by the route's factory and destroyed by the host through
  // the finalize trampoline when the request is over (answered or not). Used by one thread.
  class IChunkedRequestReader
  {
  public:
    virtual ~IChunkedRequestReader() {}
    virtual void AddChunk(const void* data, size_t size) = 0;
    virtual void Execute(MorvanePluginRestOutput* output) = 0;
  };

  // Creates the reader of one POST or PUT request; null refuses the body.
  typedef IChunkedRequestReader* (*ChunkedRestCallback)(const char* url,
                                                        const MorvanePluginHttpRequest* request);

  namespace Internals
  {
    // A route handler that does nothing, and a factory that gives no reader.
    void NullRestCallback(MorvanePluginRestOutput* output, const char* url,
                          const MorvanePluginHttpRequest* request);
    IChunkedRequestReader* NullChunkedRestCallback(const char* url,
                                                   const MorvanePluginHttpRequest* request);

    // The reader's operations as the host calls them: 0, the code of a MorvaneException, 15 for
    // a failed lexical conversion, 1 for anything else; -1 at once for a null reader.
    MorvanePluginErrorCode ChunkedRequestReaderAddChunk(
      MorvanePluginServerChunkedRequestReader* reader, const void* data, uint32_t size);
    MorvanePluginErrorCode ChunkedRequestReaderExecute(
      MorvanePluginServerChunkedRequestReader* reader, MorvanePluginRestOutput* output);

    // Destroys the reader (nothing for null); never throws.
    void ChunkedRequestReaderFinalize(MorvanePluginServerChunkedRequestReader* reader);

    // The code for the exception being handled, as above. Call inside a catch block.
    MorvanePluginErrorCode ChunkedReaderExceptionCode() noexcept;

    // The factory behind the same barrier as a route handler.
    template <ChunkedRestCallback Factory>
    MorvanePluginErrorCode ProtectChunked(MorvanePluginServerChunkedRequestReader** reader,
                                          const char* url, const MorvanePluginHttpRequest* request)
    {
      try
      {
        *reader = reinterpret_cast<MorvanePluginServerChunkedRequestReader*>(Factory(url, request));
        return 0;
      }
      catch (...)
      {
        *reader = nullptr;
        return ChunkedReaderExceptionCode();
      }
    }

    void RegisterChunkedRestCallback(const char* pathRegularExpression,
                                     MorvanePluginRestCallback getHandler,
                                     MorvanePluginChunkedReaderFactory postHandler,
                                     MorvanePluginRestCallback deleteHandler,
                                     MorvanePluginChunkedReaderFactory putHandler);
  }

  // Registers a route (host service 1017) whose POST and PUT bodies go to readers made by the
  // factories; GET and DELETE are plain handlers. A method left at its Null default is not
  // offered: the host answers it as not allowed. Every callback is behind the exception barrier.
  template <RestCallback GetHandler = Internals::NullRestCallback,
            ChunkedRestCallback PostHandler = Internals::NullChunkedRestCallback,
            RestCallback DeleteHandler = Internals::NullRestCallback,
            ChunkedRestCallback PutHandler = Internals::NullChunkedRestCallback>
  void RegisterChunkedRestCallback(const std::string& pathRegularExpression)
  {
    Internals::RegisterChunkedRestCallback(
      pathRegularExpression.c_str(),
      GetHandler == Internals::NullRestCallback ? nullptr : Internals::Protect<GetHandler>,
      PostHandler == Internals::NullChunkedRestCallback ? nullptr
                                                        : Internals::ProtectChunked<PostHandler>,
      DeleteHandler == Internals::NullRestCallback ? nullptr : Internals::Protect<DeleteHandler>,
      PutHandler == Internals::NullChunkedRestCallback ? nullptr
                                                       : Internals::ProtectChunked<PutHandler>);
  }
}
