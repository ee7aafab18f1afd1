// A DICOM instance held by the host: parsed from a buffer, or handed to the extension.

#pragma once

#include "MorvaneImage.h"

#include <MorvaneCPlugin.h>

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace MorvanePlugins
{
  // Wraps one host instance handle. It owns the handle (and gives it back with 4011 when it
  // dies) only when it parsed a buffer itself or came from Transcode; a wrapped handle stays
  // the host's. Not thread-safe; move it between threads, don't share it.
  class DicomInstance
  {
  private:
    bool toFree_;
    const MorvanePluginDicomInstance* instance_;

    MorvanePluginErrorCode Access(int32_t service, MorvanePluginDicomInstanceAccess& record) const;

  public:
    // Not owned.
    explicit DicomInstance(const MorvanePluginDicomInstance* instance);

    // Parses the DICOM file (4010); a refusal: ErrorCode_NullPointer.
    DicomInstance(const void* data, size_t size);

    ~DicomInstance();

    DicomInstance(const DicomInstance&) = delete;
    DicomInstance& operator=(const DicomInstance&) = delete;

    const MorvanePluginDicomInstance* GetObject() const { return instance_; }

    // ErrorCode_PluginEngine when the host fails or gives nothing.
    std::string GetRemoteAet() const;

    // The host's JSON of the tags; a failure logs "Cannot convert an empty memory buffer to
    // JSON" and throws ErrorCode_InternalError.
    void GetJson(Json::Value& target) const;
    void GetSimplifiedJson(Json::Value& target) const;

    // Empty when the host fails or gives nothing.
    std::string GetTransferSyntaxUid() const;

    // ErrorCode_PluginEngine for a failure or a value other than 0 or 1.
    bool HasPixelData() const;

    // The frame's bytes as stored; a host failure throws the host's code.
    void GetRawFrame(std::string& target, uint32_t frameIndex) const;

    // A new image owned by the caller; ErrorCode_PluginEngine when the host fails.
    MorvaneImage* GetDecodedFrame(uint32_t frameIndex) const;

    // The DICOM file; a host failure throws the host's code.
    void Serialize(std::string& target) const;

    // A new owned instance in the transfer syntax, owned by the caller; ErrorCode_PluginEngine
    // when the host fails.
    static DicomInstance* Transcode(const void* data, size_t size,
                                    const std::string& transferSyntax);
  };
}
