/*
 * Drives the image, DICOM instance and find matcher wrappers against a scripted host and checks
 * what they send, return, throw and release. The fixture registers one handler per service; the
 * creating handlers put small fakes on the heap and pass them out as opaque handles, which the
 * other handlers cast back. Handlers also log their arguments in vectors and keep counts of live
 * objects, and the tests compare both with what the wrappers should have caused. Tests steer the
 * handlers through the fixture's answer fields or replace them with failures. Since the counts
 * must be back at zero at teardown, each test is a leak test as well.
 */
#include "AdapterFixture.h"

#include <memory>

using namespace MorvanePlugins;
using namespace FakeHostTesting;

namespace
{
  // Sits behind the opaque MorvanePluginImage handle. It owns its pixels, so the address given out
  // by the buffer getter holds until the free handler deletes the image.
  struct FakeImage
  {
    uint32_t format, width, height, pitch;
    std::vector<uint8_t> pixels;
  };

  // Sits behind the opaque MorvanePluginDicomInstance handle. The transfer syntax is handed out as
  // a pointer into this object, so that text lives only as long as the instance.
  struct FakeInstance
  {
    std::string bytes;
    // Stays in force when only the bytes are given, as the create handler does; the transcode
    // handler passes its own value instead.
    std::string transferSyntax = "1.2.840.10008.1.2.1";
  };

  // The handlers compare whole strings with these texts and parse nothing, so passing one where
  // another is expected is enough to provoke a format error.
  const std::string kPng = "\x89PNG-bytes";
  const std::string kJpeg = "\xff\xd8-bytes";
  const std::string kDicom = "DICM-bytes";
}


class ImageAndInstanceTest : public AdapterTest
{
protected:
  // Raised by the creating handlers and lowered by the freeing ones. The freeing handlers count
  // even a null handle, so a needless release shows up as a negative number, just as a leak shows
  // up as a positive one.
  int liveImages_ = 0;
  int liveInstances_ = 0;
  int liveMatchers_ = 0;
  std::vector<uint32_t> frames_;  // frame index of 6014, 4013, 4014
  std::vector<std::string>
    compressed_;  // "kind/format/width/height/pitch/quality" of 6007 and 2011
  // Zero lets the CompressImage handler succeed; another value is returned as is, before the
  // target is touched.
  MorvanePluginErrorCode compressResult_ = 0;
  // Written unchanged into the result by both match handlers, so a test can also give an answer
  // that is neither 0 nor 1.
  int32_t matchAnswer_ = 1;
  std::vector<std::string> matched_;  // "service:bytes" of 7002 and 7012

  // The handlers that produce an image all come through here, which keeps liveImages_ right. The
  // pitch is three bytes per pixel whatever the format: 5x3 gives a pitch of 15 and 45 bytes of
  // pixels.
  MorvanePluginImage* NewImage(uint32_t format, uint32_t width, uint32_t height)
  {
    liveImages_++;
    FakeImage* image = new FakeImage{format, width, height, width * 3, {}};
    image->pixels.resize(static_cast<size_t>(image->pitch) * height);
    return reinterpret_cast<MorvanePluginImage*>(image);
  }

  // Valid only for handles made by NewImage that have not been freed yet.
  static const FakeImage& Image(const MorvanePluginImage* image)
  {
    return *reinterpret_cast<const FakeImage*>(image);
  }

  // Overwrites both fields without releasing what they held, so the target has to arrive empty.
  // The block comes from the fake host's allocator because the wrapper will give it back to the
  // host.
  void GiveBuffer(MorvanePluginMemoryBuffer* target, const std::string& bytes)
  {
    target->data = host_.AllocateForTest(bytes.size());
    target->size = static_cast<uint32_t>(bytes.size());
    bytes.copy(static_cast<char*>(target->data), bytes.size());
  }

  void SetUp() override
  {
    AdapterTest::SetUp();

    host_.HandleService(MorvanePluginService_CreateImage, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCreateImage*>(p);
      *r.target = NewImage(r.pixelFormat, r.width, r.height);
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_CreateImageAccessor, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCreateImageAccessor*>(p);
      *r.target = NewImage(r.pixelFormat, r.width, r.height);
      // Replaces the pitch that NewImage derived from the width. The pixel storage keeps its first
      // size and the caller's buffer is not used, so only the reported pitch follows the request.
      const_cast<FakeImage&>(Image(*r.target)).pitch = r.pitch;
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_UncompressImage, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginUncompressImage*>(p);
      const std::string bytes(static_cast<const char*>(r.data), r.size);
      // PNG requests must carry kPng and requests for another format kJpeg. On a mismatch the
      // target is not written, so the wrapper gets an error and no handle.
      if (bytes != (r.format == MorvanePluginImageFormat_Png ? kPng : kJpeg))
      {
        return MorvanePluginErrorCode(Morvane::ErrorCode_BadFileFormat);
      }
      *r.target = NewImage(MorvanePluginPixelFormat_RGB24, 4, 2);
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_DecodeDicomImage, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginDecodeDicomImage*>(p);
      // These expectations run inside the handler and therefore check each decode call that
      // reaches it, whichever test makes it.
      EXPECT_EQ(nullptr, r.reserved1);
      EXPECT_EQ(nullptr, r.reserved2);
      EXPECT_EQ(nullptr, r.reserved3);
      // Logged before the bytes are checked, so a refused decode leaves its frame index here too.
      frames_.push_back(r.frameIndex);
      if (std::string(static_cast<const char*>(r.data), r.size) != kDicom)
      {
        return MorvanePluginErrorCode(Morvane::ErrorCode_BadFileFormat);
      }
      *r.target = NewImage(MorvanePluginPixelFormat_Grayscale16, 8, 8);
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_FreeImage, [this](const void* p) {
      delete reinterpret_cast<FakeImage*>(static_cast<const MorvanePluginFreeImage*>(p)->image);
      liveImages_--;
      return MorvanePluginErrorCode(0);
    });
    // The five getters take the same record and differ only in which result pointer is filled, so
    // one handler body serves them all.
    const int32_t getters[] = {
      MorvanePluginService_GetImagePixelFormat, MorvanePluginService_GetImageWidth,
      MorvanePluginService_GetImageHeight, MorvanePluginService_GetImagePitch,
      MorvanePluginService_GetImageBuffer};
    for (int32_t service : getters)
    {
      // The service number is captured by value because the loop variable is gone by the time the
      // handler runs.
      host_.HandleService(service, [service](const void* p) {
        const auto& r = *static_cast<const MorvanePluginImageAccess*>(p);
        const FakeImage& image = Image(r.image);
        switch (service)
        {
          case MorvanePluginService_GetImagePixelFormat:
            *r.resultUint32 = image.format;
            break;
          case MorvanePluginService_GetImageWidth:
            *r.resultUint32 = image.width;
            break;
          case MorvanePluginService_GetImageHeight:
            *r.resultUint32 = image.height;
            break;
          case MorvanePluginService_GetImagePitch:
            *r.resultUint32 = image.pitch;
            break;
          // Only GetImageBuffer is left for this branch. A service added to the list above without
          // its own case would write through resultBuffer.
          default:
            *r.resultBuffer = const_cast<uint8_t*>(image.pixels.data());
            break;
        }
        return MorvanePluginErrorCode(0);
      });
    }
    host_.HandleService(MorvanePluginService_CompressImage, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCompressImage*>(p);
      // Logged before the result is chosen, so failed attempts are recorded too. A 5x3 RGB24 image
      // sent as JPEG with quality 80 gives "6007/1/4/5x3/15/80"; a null pixel buffer would add
      // "/null" and break the comparison.
      compressed_.push_back("6007/" + std::to_string(r.imageFormat) + "/" +
                            std::to_string(r.pixelFormat) + "/" + std::to_string(r.width) + "x" +
                            std::to_string(r.height) + "/" + std::to_string(r.pitch) + "/" +
                            std::to_string(r.quality) + (r.buffer == nullptr ? "/null" : ""));
      // Leaving before GiveBuffer keeps the target as the wrapper passed it, as a host that fails
      // without answering would.
      if (compressResult_ != 0)
      {
        return compressResult_;
      }
      GiveBuffer(r.target, r.imageFormat == MorvanePluginImageFormat_Png ? kPng : kJpeg);
      return MorvanePluginErrorCode(0);
    });
    // Only logs the request. The output handle is not looked at, which is why the tests can pass
    // an invented address for it.
    host_.HandleService(MorvanePluginService_CompressAndAnswerImage, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCompressAndAnswerImage*>(p);
      compressed_.push_back("2011/" + std::to_string(r.imageFormat) + "/" +
                            std::to_string(r.pixelFormat) + "/" + std::to_string(r.width) + "x" +
                            std::to_string(r.height) + "/" + std::to_string(r.pitch) + "/" +
                            std::to_string(r.quality));
      return MorvanePluginErrorCode(0);
    });

    host_.HandleService(MorvanePluginService_CreateDicomInstance, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCreateDicomInstance*>(p);
      const std::string bytes(static_cast<const char*>(r.data), r.size);
      if (bytes != kDicom)
      {
        return MorvanePluginErrorCode(Morvane::ErrorCode_BadFileFormat);
      }
      // Counted only after the bytes were accepted, so a refused creation leaves nothing to
      // release.
      liveInstances_++;
      *r.target = reinterpret_cast<MorvanePluginDicomInstance*>(new FakeInstance{bytes});
      return MorvanePluginErrorCode(0);
    });
    // Takes any bytes, unlike the create handler, and stores the requested syntax so that the test
    // can read it back from the new instance.
    host_.HandleService(MorvanePluginService_TranscodeDicomInstance, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginTranscodeDicomInstance*>(p);
      liveInstances_++;
      *r.target = reinterpret_cast<MorvanePluginDicomInstance*>(
        new FakeInstance{std::string(static_cast<const char*>(r.data), r.size), r.transferSyntax});
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_FreeDicomInstance, [this](const void* p) {
      delete reinterpret_cast<FakeInstance*>(
        static_cast<const MorvanePluginFreeDicomInstance*>(p)->instance);
      liveInstances_--;
      return MorvanePluginErrorCode(0);
    });
    // Eight services share one access record. Each fills the result field that belongs to its kind
    // of answer, and the field also decides who owns the result.
    const int32_t accessors[] = {MorvanePluginService_GetInstanceRemoteAet,
                                 MorvanePluginService_GetInstanceJson,
                                 MorvanePluginService_GetInstanceSimplifiedJson,
                                 MorvanePluginService_GetInstanceTransferSyntaxUid,
                                 MorvanePluginService_HasInstancePixelData,
                                 MorvanePluginService_GetInstanceRawFrame,
                                 MorvanePluginService_GetInstanceDecodedFrame,
                                 MorvanePluginService_SerializeDicomInstance};
    for (int32_t service : accessors)
    {
      host_.HandleService(service, [this, service](const void* p) {
        const auto& r = *static_cast<const MorvanePluginDicomInstanceAccess*>(p);
        const FakeInstance& instance = *reinterpret_cast<const FakeInstance*>(r.instance);
        EXPECT_EQ(nullptr, r.reserved);
        // Text given through resultString stays with the host or the instance. Text given through
        // resultStringToFree and blocks in resultBuffer are allocated by the host and have to be
        // released by the wrapper, and a decoded image counts in liveImages_ until it is freed.
        switch (service)
        {
          case MorvanePluginService_GetInstanceRemoteAet:
            *r.resultString = "MODALITY";
            break;
          case MorvanePluginService_GetInstanceJson:
            *r.resultStringToFree = host_.AllocateStringForTest(R"({"0010,0010":{"Value":"Doe"}})");
            break;
          case MorvanePluginService_GetInstanceSimplifiedJson:
            *r.resultStringToFree = host_.AllocateStringForTest(R"({"PatientName":"Doe"})");
            break;
          case MorvanePluginService_GetInstanceTransferSyntaxUid:
            *r.resultString = instance.transferSyntax.c_str();
            break;
          case MorvanePluginService_HasInstancePixelData:
            *r.resultInteger = 1;
            break;
          case MorvanePluginService_GetInstanceRawFrame:
            frames_.push_back(r.frameIndex);
            // The index becomes part of the content, so frame 2 answers "frame2" and a wrapper
            // that sent the wrong index would fail on the bytes as well as on the log.
            GiveBuffer(r.resultBuffer, "frame" + std::to_string(r.frameIndex));
            break;
          case MorvanePluginService_GetInstanceDecodedFrame:
            frames_.push_back(r.frameIndex);
            *r.resultImage = NewImage(MorvanePluginPixelFormat_Grayscale8, 2, 2);
            break;
          // Only SerializeDicomInstance gets here; it returns the bytes the instance was made
          // from.
          default:
            GiveBuffer(r.resultBuffer, instance.bytes);
            break;
        }
        return MorvanePluginErrorCode(0);
      });
    }

    // The matcher handle is a heap string holding a copy of the query, so the match handler can
    // show which matcher was asked. The free handler must delete it as the same type.
    host_.HandleService(MorvanePluginService_CreateFindMatcher, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginCreateFindMatcher*>(p);
      liveMatchers_++;
      *r.target = reinterpret_cast<MorvanePluginFindMatcher*>(
        new std::string(static_cast<const char*>(r.query), r.size));
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_FreeFindMatcher, [this](const void* p) {
      delete reinterpret_cast<std::string*>(
        static_cast<const MorvanePluginFreeFindMatcher*>(p)->matcher);
      liveMatchers_--;
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_FindMatcherIsMatch, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginFindMatcherIsMatch*>(p);
      // Gives "7012:query:one" for a matcher made from "query" that is asked about "one".
      matched_.push_back("7012:" + *reinterpret_cast<const std::string*>(r.matcher) + ":" +
                         std::string(static_cast<const char*>(r.dicom), r.size));
      *r.isMatch = matchAnswer_;
      return MorvanePluginErrorCode(0);
    });
    host_.HandleService(MorvanePluginService_WorklistIsMatch, [this](const void* p) {
      const auto& r = *static_cast<const MorvanePluginWorklistQueryOperation*>(p);
      // The operation record has a target field that a match does not use, so the wrapper has to
      // leave it null.
      EXPECT_EQ(nullptr, r.target);
      // Holds no query text, unlike the 7012 entries, because the worklist query is an opaque host
      // pointer that this handler does not read.
      matched_.push_back("7002:" + std::string(static_cast<const char*>(r.dicom), r.size));
      *r.isMatch = matchAnswer_;
      return MorvanePluginErrorCode(0);
    });
  }

  // Runs after the locals of the test body are destroyed, so handles owned by wrappers on the
  // stack must already have been given back.
  void TearDown() override
  {
    EXPECT_EQ(0, liveImages_);
    EXPECT_EQ(0, liveInstances_);
    EXPECT_EQ(0, liveMatchers_);
    AdapterTest::TearDown();
  }
};


TEST_F(ImageAndInstanceTest, ImagesAreMadeReadEncodedAndReleased)
{
  {
    // The inner block ends the life of the wrappers before the last count of the test.
    MorvaneImage created(MorvanePluginPixelFormat_RGB24, 5, 3);
    EXPECT_EQ(MorvanePluginPixelFormat_RGB24, created.GetPixelFormat());
    EXPECT_EQ(5u, created.GetWidth());
    EXPECT_EQ(3u, created.GetHeight());
    EXPECT_EQ(15u, created.GetPitch());
    EXPECT_NE(nullptr, created.GetBuffer());

    // Four rows at a pitch of 8 need 32 bytes, although each row uses only four of them.
    uint8_t pixels[32] = {};
    MorvaneImage accessor(MorvanePluginPixelFormat_Grayscale8, 4, 4, 8, pixels);
    EXPECT_EQ(8u, accessor.GetPitch());

    MemoryBuffer png;
    created.CompressPngImage(png);
    std::string bytes;
    png.ToString(bytes);
    EXPECT_EQ(kPng, bytes);

    // Refilling the target releases its previous content (the fixture checks for leaks).
    created.CompressJpegImage(png, 80);
    png.ToString(bytes);
    EXPECT_EQ(kJpeg, bytes);

    // An invented address is enough here, since the handler does not dereference it.
    created.AnswerPngImage(reinterpret_cast<MorvanePluginRestOutput*>(0x10));
    created.AnswerJpegImage(reinterpret_cast<MorvanePluginRestOutput*>(0x10), 90);
    // The fields are service, image format, pixel format, size, pitch and quality. PNG calls carry
    // quality 0, while JPEG calls carry the number given by the caller.
    EXPECT_EQ((std::vector<std::string>{"6007/0/4/5x3/15/0", "6007/1/4/5x3/15/80",
                                        "2011/0/4/5x3/15/0", "2011/1/4/5x3/15/90"}),
              compressed_);

    MorvaneImage decoded;
    decoded.UncompressPngImage(kPng.data(), kPng.size());
    decoded.UncompressJpegImage(kJpeg.data(), kJpeg.size());  // the PNG image is released first
    EXPECT_EQ(4u, decoded.GetWidth());
    // Asks for frame 3 so that an index left at zero would be noticed in frames_.
    decoded.DecodeDicomImage(kDicom.data(), kDicom.size(), 3);
    EXPECT_EQ(MorvanePluginPixelFormat_Grayscale16, decoded.GetPixelFormat());
    EXPECT_EQ((std::vector<uint32_t>{3}), frames_);
    // These are created, accessor and the last image in decoded. The PNG and JPEG results that
    // decoded held before must be gone by now.
    EXPECT_EQ(3, liveImages_);

    // Release gives the handle away without freeing it. The second wrapper takes over the duty to
    // free, so the count falls to two only once, at Clear.
    MorvanePluginImage* handle = decoded.Release();
    EXPECT_TRUE(decoded.IsEmpty());
    MorvaneImage owner(handle);
    owner.Clear();
    EXPECT_TRUE(owner.IsEmpty());
    EXPECT_EQ(2, liveImages_);
  }
  EXPECT_EQ(0, liveImages_);
}


TEST_F(ImageAndInstanceTest, ImageFailuresLeaveTheObjectEmpty)
{
  const struct
  {
    const char* name;
    std::function<void(MorvaneImage&)> call;
    const char* line;
    // What the wrapper should throw, not what the host said: the handlers answer BadFileFormat and
    // the wrapper turns it into ParameterOutOfRange.
    Morvane::ErrorCode code;
  } cases[] = {
    {"PNG", [](MorvaneImage& i) { i.UncompressPngImage(kJpeg.data(), kJpeg.size()); },
     "Cannot uncompress a PNG image", Morvane::ErrorCode_ParameterOutOfRange},
    {"JPEG", [](MorvaneImage& i) { i.UncompressJpegImage(kPng.data(), kPng.size()); },
     "Cannot uncompress a JPEG image", Morvane::ErrorCode_ParameterOutOfRange},
    {"DICOM", [](MorvaneImage& i) { i.DecodeDicomImage("x", 1, 0); },
     "Cannot uncompress a DICOM image", Morvane::ErrorCode_ParameterOutOfRange},
  };

  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Drops what earlier cases logged, so that Errors() holds just the line of this one.
    host_.ClearCalls();
    MorvaneImage image;
    // Filled first, because on an empty object the test could not tell whether a failed attempt
    // drops the old image.
    image.UncompressPngImage(kPng.data(), kPng.size());
    EXPECT_EQ(c.code, ThrownCode([&] { c.call(image); }));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(0, liveImages_);  // the previous image went back before the attempt
    EXPECT_EQ(std::vector<std::string>{c.line}, Errors());
  }

  host_.ClearCalls();
  // An object without a handle must refuse both a getter and a compression, each with the same
  // logged line.
  MorvaneImage empty;
  EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange, ThrownCode([&] { empty.GetWidth(); }));
  MemoryBuffer target;
  EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange,
            ThrownCode([&] { empty.CompressPngImage(target); }));
  EXPECT_EQ(std::vector<std::string>(2, "Trying to access a NULL image"), Errors());

  // The constructor throws, so no destructor will run for the object. The failure replaces the
  // handler, so no image is counted either.
  host_.FailService(MorvanePluginService_CreateImage, 4);
  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            ThrownCode([] { MorvaneImage i(MorvanePluginPixelFormat_RGB24, 1, 1); }));
  host_.FailService(MorvanePluginService_CreateImageAccessor, 4);
  EXPECT_EQ(Morvane::ErrorCode_InternalError,
            ThrownCode([] { MorvaneImage i(MorvanePluginPixelFormat_RGB24, 1, 1, 3, nullptr); }));

  // A getter the host fails gives the documented fallback.
  host_.FailService(MorvanePluginService_CreateImage, 0);
  // The code 0 set above lifts the earlier failure, so this construction reaches the normal
  // handler again.
  MorvaneImage image(MorvanePluginPixelFormat_RGB24, 2, 2);
  // An image with a handle does not throw when a getter fails; it returns Unknown, 0 or null. That
  // differs from the empty object above, whose getter throws.
  host_.FailService(MorvanePluginService_GetImagePixelFormat, 1);
  host_.FailService(MorvanePluginService_GetImageHeight, 1);
  host_.FailService(MorvanePluginService_GetImageBuffer, 1);
  EXPECT_EQ(MorvanePluginPixelFormat_Unknown, image.GetPixelFormat());
  EXPECT_EQ(0u, image.GetHeight());
  EXPECT_EQ(nullptr, image.GetBuffer());
}


TEST_F(ImageAndInstanceTest, FailedCompressionIsAnErrorAndKeepsTheTarget)
{
  MorvaneImage image(MorvanePluginPixelFormat_RGB24, 2, 2);
  MemoryBuffer target;
  // Puts the PNG bytes into the target, to see later whether they outlive the failed call.
  image.CompressPngImage(target);

  compressResult_ = Morvane::ErrorCode_NotImplemented;
  host_.ClearCalls();
  // Here the host's own code reaches the caller unchanged, unlike in the decoding functions, which
  // replace it.
  EXPECT_EQ(Morvane::ErrorCode_NotImplemented,
            ThrownCode([&] { image.CompressJpegImage(target, 50); }));
  EXPECT_EQ(std::vector<std::string>{"Cannot compress the image"}, Errors());
  std::string bytes;
  target.ToString(bytes);
  // The old content must still be there, so the wrapper may release it only once the new
  // compression has succeeded.
  EXPECT_EQ(kPng, bytes);
}


TEST_F(ImageAndInstanceTest, InstanceAccessorsUseTheirServiceAndReleaseWhatTheHostGave)
{
  DicomInstance instance(kDicom.data(), kDicom.size());
  EXPECT_EQ(1, liveInstances_);

  EXPECT_EQ("MODALITY", instance.GetRemoteAet());
  Json::Value json;
  instance.GetJson(json);
  EXPECT_EQ("Doe", json["0010,0010"]["Value"].asString());
  // Reuses the value filled by GetJson, so the second answer has to be found in an object that
  // already had content.
  instance.GetSimplifiedJson(json);
  EXPECT_EQ("Doe", json["PatientName"].asString());
  EXPECT_EQ("1.2.840.10008.1.2.1", instance.GetTransferSyntaxUid());
  EXPECT_TRUE(instance.HasPixelData());

  std::string bytes;
  instance.GetRawFrame(bytes, 2);
  EXPECT_EQ("frame2", bytes);
  instance.Serialize(bytes);
  EXPECT_EQ(kDicom, bytes);

  // GetDecodedFrame returns a raw pointer that the caller must delete, and the unique_ptr takes on
  // that duty. The image has its own handle, separate from the instance.
  std::unique_ptr<MorvaneImage> frame(instance.GetDecodedFrame(5));
  EXPECT_EQ(2u, frame->GetWidth());
  frame.reset();
  EXPECT_EQ((std::vector<uint32_t>{2, 5}), frames_);

  // Transcode needs no existing instance and returns a new one owned by the caller. Hence two are
  // live until the reset below, and then only the first.
  std::unique_ptr<DicomInstance> transcoded(
    DicomInstance::Transcode(kDicom.data(), kDicom.size(), "1.2.840.10008.1.2"));
  EXPECT_EQ("1.2.840.10008.1.2", transcoded->GetTransferSyntaxUid());
  EXPECT_EQ(2, liveInstances_);
  transcoded.reset();
  EXPECT_EQ(1, liveInstances_);

  // A wrapped handle stays the host's.
  host_.ClearCalls();
  {
    // Built from a handle instead of bytes, the wrapper only borrows it. If its destructor freed
    // the handle, the outer instance would release it a second time.
    DicomInstance wrapped(instance.GetObject());
    EXPECT_EQ("MODALITY", wrapped.GetRemoteAet());
  }
  EXPECT_TRUE(host_.Calls(MorvanePluginService_FreeDicomInstance).empty());
}


TEST_F(ImageAndInstanceTest, InstanceFailures)
{
  // The handler refuses "x" with BadFileFormat, but the constructor reports NullPointer.
  EXPECT_EQ(Morvane::ErrorCode_NullPointer, ThrownCode([] { DicomInstance i("x", 1); }));

  DicomInstance instance(kDicom.data(), kDicom.size());
  const struct
  {
    int32_t service;
    // Captures the instance above by reference, so that instance has to be declared before the
    // table and outlive it.
    std::function<void()> call;
    Morvane::ErrorCode code;
  } cases[] = {
    {MorvanePluginService_GetInstanceRemoteAet, [&] { instance.GetRemoteAet(); },
     Morvane::ErrorCode_PluginEngine},
    {MorvanePluginService_GetInstanceJson,
     [&] {
       Json::Value v;
       instance.GetJson(v);
     },
     Morvane::ErrorCode_InternalError},
    {MorvanePluginService_HasInstancePixelData, [&] { instance.HasPixelData(); },
     Morvane::ErrorCode_PluginEngine},
    {MorvanePluginService_GetInstanceRawFrame,
     [&] {
       std::string s;
       instance.GetRawFrame(s, 0);
     },
     Morvane::ErrorCode_BadRange},
    {MorvanePluginService_GetInstanceDecodedFrame, [&] { instance.GetDecodedFrame(0); },
     Morvane::ErrorCode_PluginEngine},
    {MorvanePluginService_SerializeDicomInstance,
     [&] {
       std::string s;
       instance.Serialize(s);
     },
     Morvane::ErrorCode_BadRange},
    {MorvanePluginService_TranscodeDicomInstance, [&] { DicomInstance::Transcode("x", 1, "1.2"); },
     Morvane::ErrorCode_PluginEngine},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.service);
    // The host fails with BadRange in all cases, so a different expected code shows a translation
    // by the wrapper. Only GetRawFrame and Serialize pass BadRange on.
    host_.FailService(c.service, Morvane::ErrorCode_BadRange);
    EXPECT_EQ(c.code, ThrownCode(c.call));
  }
  // Kept out of the table because this accessor does not throw; a failing host gives an empty
  // string.
  host_.FailService(MorvanePluginService_GetInstanceTransferSyntaxUid, 1);
  EXPECT_EQ("", instance.GetTransferSyntaxUid());
}


TEST_F(ImageAndInstanceTest, MatchersAskTheHostAndReadItsAnswerStrictly)
{
  // An invented address again: the worklist handler logs only the DICOM bytes and does not follow
  // the query.
  const MorvanePluginWorklistQuery* query =
    reinterpret_cast<const MorvanePluginWorklistQuery*>(0x20);
  {
    FindMatcher cfind("query", 5);
    FindMatcher worklist(query);
    // Only the matcher made from query bytes creates an object in the host. The worklist matcher
    // just keeps using the query it was given.
    EXPECT_EQ(1, liveMatchers_);

    EXPECT_TRUE(cfind.IsMatch("one", 3));
    matchAnswer_ = 0;
    EXPECT_FALSE(worklist.IsMatch("two", 3));
    EXPECT_EQ((std::vector<std::string>{"7012:query:one", "7002:two"}), matched_);

    // Only 0 and 1 count as answers. A 2 raises an error and is not read as true.
    matchAnswer_ = 2;
    EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode([&] { cfind.IsMatch("x", 1); }));

    // A host that fails the call counts as "no match", without an exception, in contrast to the
    // invalid answer just above.
    host_.FailService(MorvanePluginService_FindMatcherIsMatch, 1);
    host_.FailService(MorvanePluginService_WorklistIsMatch, 1);
    EXPECT_FALSE(cfind.IsMatch("x", 1));
    EXPECT_FALSE(worklist.IsMatch("x", 1));
  }
  EXPECT_EQ(0, liveMatchers_);
  // One release for two wrappers: the worklist matcher has nothing of its own to free.
  EXPECT_EQ(1u, host_.Calls(MorvanePluginService_FreeFindMatcher).size());

  // A null query is refused when the matcher is built, before a match can be asked for.
  EXPECT_EQ(Morvane::ErrorCode_ParameterOutOfRange, ThrownCode([] { FindMatcher m(nullptr); }));
  host_.FailService(MorvanePluginService_CreateFindMatcher, 1);
  EXPECT_EQ(Morvane::ErrorCode_InternalError, ThrownCode([] { FindMatcher m("q", 1); }));
}
