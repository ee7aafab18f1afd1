/*
 * Connects the host's C callbacks for chunked bodies to the extension's C++ reader objects.
 * Registration gives the host the route's handlers together with three trampolines shared by all
 * routes. For a request with a body, the host passes the opaque handle made by the factory back to
 * these trampolines, which cast it to the reader and turn exceptions into error codes.
 */
#include "ChunkedRequests.h"

#include "PluginContext.h"

#include <MorvaneException.h>

#include <boost/lexical_cast.hpp>

namespace MorvanePlugins
{
  namespace Internals
  {
    // Serves as a marker: the registration template compares handlers with this address and passes
    // the host a null pointer in its place.
    void NullRestCallback(MorvanePluginRestOutput*, const char*, const MorvanePluginHttpRequest*) {}


    IChunkedRequestReader* NullChunkedRestCallback(const char*, const MorvanePluginHttpRequest*)
    {
      return nullptr;
    }


    // Rethrows the current exception to sort it by type, so the trampolines share one mapping.
    // With no exception being handled, the bare throw would end the process.
    MorvanePluginErrorCode ChunkedReaderExceptionCode() noexcept
    {
      try
      {
        throw;
      }
      catch (const Morvane::MorvaneException& e)
      {
        return e.GetErrorCode();
      }
      catch (const boost::bad_lexical_cast&)
      {
        return Morvane::ErrorCode_BadFileFormat;
      }
      catch (...)
      {
        return Morvane::ErrorCode_PluginEngine;
      }
    }


    MorvanePluginErrorCode ChunkedRequestReaderAddChunk(
      MorvanePluginServerChunkedRequestReader* reader, const void* data, uint32_t size)
    {
      if (reader == nullptr)
      {
        return Morvane::ErrorCode_InternalError;
      }
      try
      {
        // The handle was cast from an IChunkedRequestReader pointer, so it must be cast back to
        // exactly that type, not to a derived class.
        reinterpret_cast<IChunkedRequestReader*>(reader)->AddChunk(data, size);
        return 0;
      }
      catch (...)
      {
        return ChunkedReaderExceptionCode();
      }
    }


    MorvanePluginErrorCode ChunkedRequestReaderExecute(
      MorvanePluginServerChunkedRequestReader* reader, MorvanePluginRestOutput* output)
    {
      if (reader == nullptr)
      {
        return Morvane::ErrorCode_InternalError;
      }
      try
      {
        reinterpret_cast<IChunkedRequestReader*>(reader)->Execute(output);
        return 0;
      }
      catch (...)
      {
        return ChunkedReaderExceptionCode();
      }
    }


    void ChunkedRequestReaderFinalize(MorvanePluginServerChunkedRequestReader* reader)
    {
      try
      {
        // The virtual destructor makes this destroy the concrete reader. Nothing may escape into
        // the host's C code.
        delete reinterpret_cast<IChunkedRequestReader*>(reader);
      }
      catch (...)
      {
      }
    }


    void RegisterChunkedRestCallback(const char* pathRegularExpression,
                                     MorvanePluginRestCallback getHandler,
                                     MorvanePluginChunkedReaderFactory postHandler,
                                     MorvanePluginRestCallback deleteHandler,
                                     MorvanePluginChunkedReaderFactory putHandler)
    {
      MorvanePluginContext* context = GetGlobalContext();
      // Filled by position: the order must match the record's declaration. A null handler marks a
      // method that is not offered.
      MorvanePluginChunkedRestCallbackRecord record{pathRegularExpression,
                                                    getHandler,
                                                    postHandler,
                                                    deleteHandler,
                                                    putHandler,
                                                    ChunkedRequestReaderAddChunk,
                                                    ChunkedRequestReaderExecute,
                                                    ChunkedRequestReaderFinalize};
      const MorvanePluginErrorCode code =
        context->InvokeService(context, MorvanePluginService_RegisterChunkedRestCallback, &record);
      if (code != 0)
      {
        throw Morvane::MorvaneException(static_cast<Morvane::ErrorCode>(code));
      }
    }
  }
}
