/*
 * Gives extensions DICOM instances behind an opaque handle: they are parsed or transcoded from a
 * buffer, read as texts, JSON, frames or bytes, and finally freed. Creating services hand the
 * handle over to the extension, which must give it back to be deleted. Accessors share one
 * parameter record and use only the result field that fits them. Some results point into the
 * instance and end with it, others are copies that the caller owns.
 */
#include "Extensions/Services.h"

#include "Dicom/DicomCodecs.h"
#include "Dicom/DicomToJson.h"
#include "Dicom/ParsedDicomFile.h"
#include "Extensions/HostImages.h"
#include "Extensions/HostMemory.h"

#include "MorvaneException.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <json/writer.h>

#include <memory>

// DICOM instances for extensions: parsed from a buffer (4010) or transcoded (4015), read through
// the accessors (4000 to 4016), freed with 4011. An instance handle is a
// MorvanePluginDicomInstance allocated here; the texts it gives stay valid until it is freed.
struct _MorvanePluginDicomInstance_t
{
  Morvane::DevHost::ParsedDicomFile file;
  std::string remoteAet;  // "" for an instance parsed from a buffer
  // Kept as a member because extensions receive a pointer to its characters, which must not change
  // or vanish while the handle lives.
  std::string transferSyntax;
};

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // The caller owns the returned pointer. Both creating services start here, so remoteAet is
      // empty for transcoded instances as well.
      MorvanePluginDicomInstance* Parse(const void* data, uint32_t size)
      {
        HostMemory::CheckNotNull(data);
        // Held by a smart pointer until the end, so an exception while parsing frees the
        // half-built instance.
        std::unique_ptr<MorvanePluginDicomInstance> instance(new MorvanePluginDicomInstance);
        instance->file =
          ParsedDicomFile::FromMemory(std::string(static_cast<const char*>(data), size));
        OFString uid;
        // The file's meta header is preferred; when it gives no transfer syntax, the one in which
        // the dataset was read is used instead.
        if (instance->file.GetMetaInfo().findAndGetOFString(DCM_TransferSyntaxUID, uid).good())
        {
          instance->transferSyntax = uid;
        }
        else
        {
          instance->transferSyntax =
            DcmXfer(instance->file.GetDataset().getOriginalXfer()).getXferID();
        }
        return instance.release();
      }

      const MorvanePluginDicomInstance& Instance(const MorvanePluginDicomInstanceAccess& record)
      {
        HostMemory::CheckNotNull(record.instance);
        return *record.instance;
      }

      // JSON on a single line; jsoncpp would otherwise indent it over several.
      std::string Compact(const Json::Value& value)
      {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        return Json::writeString(builder, value);
      }

      // The bytes of one frame of native (not encapsulated) pixel data.
      void GetRawFrame(std::string& target, const ParsedDicomFile& file, uint32_t frameIndex)
      {
        DcmDataset& dataset = file.GetDataset();
        // Compressed frames have no fixed size, so the division below would not find their limits.
        if (DcmXfer(dataset.getOriginalXfer()).isEncapsulated())
        {
          throw MorvaneException(ErrorCode_NotImplemented,
                                 "Raw frames of compressed pixel data are not offered", false);
        }
        const Uint8* pixels = nullptr;
        unsigned long length = 0;
        if (dataset.findAndGetUint8Array(DCM_PixelData, pixels, &length).bad() || pixels == nullptr)
        {
          throw MorvaneException(ErrorCode_BadFileFormat, "This instance holds no image", false);
        }
        // The index is checked before it is used in the offset, and the number of frames it
        // returns is the divisor below.
        const uint32_t frames = HostImages::CheckFrameIndex(dataset, frameIndex);
        // For 1572864 bytes and 3 frames, a frame takes 524288 bytes and frame 2 starts at
        // 1048576. The division drops a padding byte: 10 bytes with 3 frames give 3 each, and the
        // tenth is left out.
        const unsigned long frameSize = length / static_cast<unsigned long>(frames);
        target.assign(reinterpret_cast<const char*>(pixels) + frameSize * frameIndex, frameSize);
      }
    }

    namespace Services
    {
      void CreateDicomInstance(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginCreateDicomInstance*>(params);
        // Checked before parsing, so that no instance is created without a place to return it.
        HostMemory::CheckNotNull(record.target);
        *record.target = Parse(record.data, record.size);
      }

      void FreeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        // Every pointer obtained from the instance ends here. A null instance is accepted, since
        // deleting null does nothing.
        delete static_cast<const MorvanePluginFreeDicomInstance*>(params)->instance;
      }

      // Into the explicit or implicit little-endian syntaxes, or any DCMTK can encode here.
      void TranscodeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginTranscodeDicomInstance*>(params);
        HostMemory::CheckNotNull(record.target);
        HostMemory::CheckNotNull(record.transferSyntax);
        // DCMTK converts compressed pixel data only through registered codecs, so this has to come
        // before the representation is chosen.
        EnsureDicomCodecsRegistered();

        // Owned here until the last line, so each refusal below also frees the parsed instance.
        std::unique_ptr<MorvanePluginDicomInstance> instance(Parse(record.data, record.size));
        const DcmXfer target(record.transferSyntax);
        if (target.getXfer() == EXS_Unknown)
        {
          throw MorvaneException(ErrorCode_ParameterOutOfRange, "Unknown transfer syntax", false);
        }
        DcmDataset& dataset = instance->file.GetDataset();
        // Two conditions: the pixel data must be convertible to the target, and the dataset as a
        // whole must then be writable in it.
        if (dataset.chooseRepresentation(target.getXfer(), nullptr).bad() ||
            !dataset.canWriteXfer(target.getXfer()))
        {
          throw MorvaneException(ErrorCode_NotImplemented,
                                 "Cannot transcode into this transfer syntax", false);
        }
        // Drops the pixel data in its former encoding, which DCMTK would otherwise keep in memory
        // beside the new one.
        dataset.removeAllButCurrentRepresentations();
        // The meta header and the member are updated together, so the file and the UID reported to
        // extensions name the same syntax.
        instance->file.GetMetaInfo().putAndInsertString(DCM_TransferSyntaxUID, target.getXferID());
        instance->transferSyntax = target.getXferID();
        *record.target = instance.release();
      }

      void GetInstanceRemoteAet(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultString);
        *record.resultString = Instance(record).remoteAet.c_str();
      }

      void GetInstanceJson(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultStringToFree);
        // Converts a clone, because the accessor must leave the instance as it is, while JSON
        // needs UTF-8 text.
        ParsedDicomFile utf8 = Instance(record).file.CloneAsUtf8();
        Json::Value tags;
        ConvertToTagsTree(tags, utf8.GetDataset());
        *record.resultStringToFree = HostMemory::CopyString(Compact(tags));
      }

      void GetInstanceSimplifiedJson(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultStringToFree);
        // Same path as the full JSON, from the clone to a copied string that the caller frees;
        // only the conversion of the tags differs.
        ParsedDicomFile utf8 = Instance(record).file.CloneAsUtf8();
        Json::Value tags;
        ConvertToSimplifiedTags(tags, utf8.GetDataset());
        *record.resultStringToFree = HostMemory::CopyString(Compact(tags));
      }

      void GetInstanceTransferSyntaxUid(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultString);
        *record.resultString = Instance(record).transferSyntax.c_str();
      }

      void HasInstancePixelData(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        // Tells only whether the element is present at the top level, not whether its frames can
        // be read or decoded.
        HostMemory::CheckNotNull(record.resultInteger);
        *record.resultInteger = Instance(record).file.GetDataset().tagExists(DCM_PixelData) ? 1 : 0;
      }

      void GetInstanceRawFrame(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultBuffer);
        // The frame is first copied into a local string, so the result buffer is filled only once
        // extraction has succeeded.
        std::string frame;
        GetRawFrame(frame, Instance(record).file, record.frameIndex);
        HostMemory::FillBuffer(*record.resultBuffer, frame.data(), frame.size());
      }

      void GetInstanceDecodedFrame(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultImage);
        *record.resultImage =
          HostImages::DecodeDicomFrame(Instance(record).file.GetDataset(), record.frameIndex);
      }

      void SerializeDicomInstance(ServiceEnvironment&, LoadedExtension&, const void* params)
      {
        const auto& record = *static_cast<const MorvanePluginDicomInstanceAccess*>(params);
        HostMemory::CheckNotNull(record.resultBuffer);
        std::string bytes;
        // Writes the instance as it is now, so a transcoded one comes out in its new transfer
        // syntax.
        Instance(record).file.SaveToMemory(bytes);
        HostMemory::FillBuffer(*record.resultBuffer, bytes.data(), bytes.size());
      }
    }
  }
}
