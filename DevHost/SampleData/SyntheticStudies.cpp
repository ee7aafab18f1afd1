/*
 * Generates a repeatable set of synthetic DICOM studies in memory and hands each file to a
 * callback, leaving storage to the caller. GenerateSampleData derives patient, kind of study and
 * labels from the study's index, and a StudyWriter built for that index produces the series. Each
 * of its Write methods starts with FillCommon, adds the content of its own type and then calls
 * onFile; text goes through Put, which encodes it for the patient. Labels follow after the study's
 * last file. Nothing is random or taken from the clock here, and the UIDs depend only on study,
 * series and instance numbers.
 */
#include "SampleData/SyntheticStudies.h"

#include "Dicom/DicomCreation.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cmath>
#include <cstdio>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Decides two things that must agree: the Specific Character Set that FillCommon declares
      // and the bytes that Put writes.
      enum Encoding
      {
        Encoding_Ascii,
        Encoding_Latin1,
        Encoding_Utf8
      };

      // Holds plain pointers and owns no text. Whatever id points to must outlive the StudyWriter
      // that uses the patient, which matters for the numbered identifiers built in
      // GenerateSampleData.
      struct SamplePatient
      {
        const char* name;  // UTF-8
        const char* id;
        const char* birthDate;
        const char* sex;
        Encoding encoding;
      };

      // Studies pick a row by index modulo the table's length, so adding or moving rows gives
      // existing study numbers other patients. A Latin1 row may only hold characters up to U+00FF,
      // the range ToLatin1 can express.
      const SamplePatient kPatients[] = {
        {"Dupont^Émilie", "LUM-0001", "19790312", "F", Encoding_Latin1},
        {"Smith^John", "LUM-0002", "19650101", "M", Encoding_Ascii},
        {"Müller^Jürgen", "LUM-0003", "19581124", "M", Encoding_Latin1},
        {"Παπαδόπουλος^Νίκος", "LUM-0004", "19900630", "M", Encoding_Utf8},
        {"Иванова^Анна", "LUM-0005", "19850217", "F", Encoding_Utf8},
        {"山田^太郎", "LUM-0006", "19721009", "M", Encoding_Utf8},
        {"García^José", "LUM-0007", "20010405", "M", Encoding_Latin1},
        {"Doe^Jane", "LUM-0008", "19951220", "F", Encoding_Ascii},
      };

      const char* const kLabels[][2] = {{"teaching", ""}, {"review", "urgent"}, {"research", ""}};

      // FillCommon picks by study index modulo 4, the same remainder that selects the kind of
      // study in GenerateSampleData. The order here must therefore follow the cases of that
      // switch, and the length must stay 4.
      const char* const kDescriptions[] = {"Chest CT", "Brain MRI", "Abdominal ultrasound",
                                           "Whole body follow-up"};

      // Copies ASCII bytes and folds each two-byte UTF-8 sequence into one byte. Longer sequences
      // are dropped, since neither their lead byte nor their continuation bytes pass the tests.
      std::string ToLatin1(const std::string& utf8)
      {
        std::string result;
        for (size_t i = 0; i < utf8.size(); i++)
        {
          const unsigned char c = static_cast<unsigned char>(utf8[i]);
          if (c < 0x80)
          {
            result.push_back(static_cast<char>(c));
          }
          else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size())
          {
            // Five bits of the lead byte and six of the next: "é" is C3 A9, giving (3 << 6) | 0x29
            // = 0xE9. The increment consumes the second byte.
            result.push_back(static_cast<char>(((c & 0x1F) << 6) | (utf8[++i] & 0x3F)));
          }
        }
        return result;
      }

      // Builds files of one study; text values arrive in UTF-8 and are encoded per patient.
      class StudyWriter
      {
      public:
        // Keeps references to patient, options and onFile, so all three must outlive the writer.
        // The study's UID and date are fixed here and shared by all its files.
        StudyWriter(const SamplePatient& patient, const SampleDataOptions& options,
                    const std::function<void(const ParsedDicomFile&)>& onFile,
                    unsigned int studyIndex) :
          patient_(patient),
          options_(options),
          onFile_(onFile),
          studyIndex_(studyIndex)
        {
          char buffer[100];
          // The last component is the study's number counted from one; the command-line tool reads
          // it back to name the study's folder.
          snprintf(buffer, sizeof(buffer), "1.2.826.0.1.3680043.10.1234.%u", studyIndex + 1);
          studyUid_ = buffer;
          // Spreads the dates over 2020 to 2024, with days up to 28 so that every month has them.
          // Index 7 gives 2024 - 2, month 1 + 49 % 12 = 2 and day 1 + 77 % 28 = 22, hence
          // "20220222".
          const unsigned int year = 2024 - (studyIndex / 3) % 5;
          const unsigned int month = 1 + (studyIndex * 7) % 12;
          const unsigned int day = 1 + (studyIndex * 11) % 28;
          snprintf(buffer, sizeof(buffer), "%04u%02u%02u", year, month, day);
          studyDate_ = buffer;
        }

        const std::string& GetStudyUid() const { return studyUid_; }

        // Emits one file per slice, each a fresh object that lives only until onFile returns; a
        // callback that needs it later must keep a copy of its own.
        void WriteImageSeries(unsigned int seriesNumber, const char* modality, const char* sopClass,
                              const char* description)
        {
          for (unsigned int slice = 0; slice < options_.slicesPerSeries; slice++)
          {
            ParsedDicomFile file;
            DcmDataset& dataset =
              FillCommon(file, seriesNumber, modality, sopClass, description, slice + 1);
            char position[64];
            // The backslash separates the values of a DICOM element. Slices lie 5 mm apart, equal
            // to the slice thickness below, so they touch without overlap: slice 3 is at 0\0\15.
            snprintf(position, sizeof(position), "0\\0\\%u", slice * 5);
            Put(dataset, DCM_ImagePositionPatient, position);
            Put(dataset, DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
            Put(dataset, DCM_SliceThickness, "5");
            Put(dataset, DCM_PixelSpacing, "0.5\\0.5");
            // The window spans about 0 to 1000. PutMonochrome16 gives the disc values from 1000 up
            // and the background values from 50 up, so the disc shows at full brightness.
            Put(dataset, DCM_WindowCenter, "500");
            Put(dataset, DCM_WindowWidth, "1000");
            PutMonochrome16(dataset, slice);
            onFile_(file);
          }
        }

        // Puts all frames into a single instance, unlike WriteImageSeries, which makes a file of
        // each slice.
        void WriteUltrasoundMultiframe(unsigned int seriesNumber)
        {
          ParsedDicomFile file;
          DcmDataset& dataset = FillCommon(file, seriesNumber, "US",
                                           UID_UltrasoundMultiframeImageStorage, "Cine loop", 1);
          const unsigned int size = options_.imageSize;
          // At least two frames, so that the file stays a real multiframe even with one slice per
          // series.
          const unsigned int frames = std::max(2u, options_.slicesPerSeries);
          PutEightBitPixelLayout(dataset, size, size, 1, "MONOCHROME2");
          Put(dataset, DCM_NumberOfFrames, std::to_string(frames));
          // Names Frame Time as the attribute that spaces the frames; its value is in
          // milliseconds, so 40 plays 25 frames a second.
          dataset.putAndInsertTagKey(DCM_FrameIncrementPointer, DCM_FrameTime);
          Put(dataset, DCM_FrameTime, "40");
          std::string pixels(size_t{size} * size * frames, '\0');  // beyond 32 bits for large sizes
          for (unsigned int f = 0; f < frames; f++)
          {
            for (unsigned int y = 0; y < size; y++)
            {
              for (unsigned int x = 0; x < size; x++)
              {
                // A diagonal gradient that moves by 32 per frame, wraps at 256 and so repeats
                // after 8 frames. For x = 10, y = 20, f = 3 the value is 40 + 40 + 96 = 176.
                pixels[(size_t{f} * size + y) * size + x] =
                  static_cast<char>((x * 4 + y * 2 + f * 32) & 0xff);
              }
            }
          }
          dataset.putAndInsertUint8Array(DCM_PixelData,
                                         reinterpret_cast<const Uint8*>(pixels.data()),
                                         static_cast<unsigned long>(pixels.size()));
          onFile_(file);
        }

        // The page text carries the study UID, so the document differs from one study to the next.
        void WritePdfReport(unsigned int seriesNumber)
        {
          ParsedDicomFile file;
          DcmDataset& dataset =
            FillCommon(file, seriesNumber, "DOC", UID_EncapsulatedPDFStorage, "Report", 1);
          PutEncapsulatedDocument(dataset, MakeSamplePdf("Report of study " + studyUid_),
                                  UID_EncapsulatedPDFStorage, "application/pdf");
          Put(dataset, DCM_DocumentTitle, "Report");
          onFile_(file);
        }

        // Writes the smallest useful report tree: the dataset itself is the root container with a
        // coded title, and it contains one text item with a coded name.
        void WriteStructuredReport(unsigned int seriesNumber)
        {
          ParsedDicomFile file;
          DcmDataset& dataset =
            FillCommon(file, seriesNumber, "SR", UID_BasicTextSRStorage, "Findings", 1);
          Put(dataset, DCM_ValueType, "CONTAINER");
          Put(dataset, DCM_ContinuityOfContent, "SEPARATE");
          Put(dataset, DCM_CompletionFlag, "COMPLETE");
          Put(dataset, DCM_VerificationFlag, "UNVERIFIED");
          DcmItem* concept = nullptr;
          // Item 0 is created together with its sequence when absent. The dataset owns the item;
          // the pointer is only borrowed to fill it.
          dataset.findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, concept, 0);
          Put(*concept, DCM_CodeValue, "18748-4");
          Put(*concept, DCM_CodingSchemeDesignator, "LN");
          Put(*concept, DCM_CodeMeaning, "Diagnostic imaging report");
          DcmItem* content = nullptr;
          dataset.findOrCreateSequenceItem(DCM_ContentSequence, content, 0);
          Put(*content, DCM_RelationshipType, "CONTAINS");
          Put(*content, DCM_ValueType, "TEXT");
          Put(*content, DCM_TextValue, "No acute finding.");
          DcmItem* contentConcept = nullptr;
          // Nested in the content item, not in the dataset: this code names the finding, while the
          // one above names the whole report.
          content->findOrCreateSequenceItem(DCM_ConceptNameCodeSequence, contentConcept, 0);
          Put(*contentConcept, DCM_CodeValue, "121071");
          Put(*contentConcept, DCM_CodingSchemeDesignator, "DCM");
          Put(*contentConcept, DCM_CodeMeaning, "Finding");
          onFile_(file);
        }

      private:
        // Takes UTF-8 for any element. ASCII text passes ToLatin1 unchanged, so UIDs, dates and
        // numbers can take this path for every patient. A backslash in the value separates
        // multiple values, which the position and orientation strings rely on.
        void Put(DcmItem& item, const DcmTagKey& tag, const std::string& utf8)
        {
          const std::string value = patient_.encoding == Encoding_Latin1 ? ToLatin1(utf8) : utf8;
          item.putAndInsertOFStringArray(tag, OFString(value.c_str(), value.size()));
        }

        // Sets the attributes that the files of every kind share. The returned dataset belongs to
        // file and is valid only as long as file is.
        DcmDataset& FillCommon(ParsedDicomFile& file, unsigned int seriesNumber,
                               const char* modality, const char* sopClass, const char* description,
                               unsigned int instanceNumber)
        {
          DcmDataset& dataset = file.GetDataset();
          // ISO_IR 100 declares Latin-1 and ISO_IR 192 UTF-8. Plain ASCII patients get no
          // declaration, because that text fits DICOM's default character set.
          if (patient_.encoding == Encoding_Latin1)
          {
            Put(dataset, DCM_SpecificCharacterSet, "ISO_IR 100");
          }
          else if (patient_.encoding == Encoding_Utf8)
          {
            Put(dataset, DCM_SpecificCharacterSet, "ISO_IR 192");
          }
          char buffer[128];
          Put(dataset, DCM_SOPClassUID, sopClass);
          // Appends series and instance to the study UID, so uniqueness rests on distinct series
          // numbers within a study and distinct instance numbers within a series. With the tool's
          // top value of 1000000 for studies and slices the longest UID has 45 characters, below
          // DICOM's limit of 64.
          snprintf(buffer, sizeof(buffer), "%s.%u.%u", studyUid_.c_str(), seriesNumber,
                   instanceNumber);
          Put(dataset, DCM_SOPInstanceUID, buffer);
          snprintf(buffer, sizeof(buffer), "%s.%u", studyUid_.c_str(), seriesNumber);
          Put(dataset, DCM_SeriesInstanceUID, buffer);
          Put(dataset, DCM_StudyInstanceUID, studyUid_);
          Put(dataset, DCM_PatientName, patient_.name);
          Put(dataset, DCM_PatientID, patient_.id);
          Put(dataset, DCM_PatientBirthDate, patient_.birthDate);
          Put(dataset, DCM_PatientSex, patient_.sex);
          Put(dataset, DCM_StudyDate, studyDate_);
          Put(dataset, DCM_StudyTime, "101500");
          Put(dataset, DCM_SeriesDate, studyDate_);
          Put(dataset, DCM_ContentDate, studyDate_);
          Put(dataset, DCM_ContentTime, "101500");
          // The offset gives a fixed width of six digits for indexes up to 899999: index 7 becomes
          // "ACC100007".
          Put(dataset, DCM_AccessionNumber, "ACC" + std::to_string(100000 + studyIndex_));
          Put(dataset, DCM_StudyID, std::to_string(studyIndex_ + 1));
          Put(dataset, DCM_StudyDescription, kDescriptions[studyIndex_ % 4]);
          Put(dataset, DCM_ReferringPhysicianName, "House^Gregory");
          Put(dataset, DCM_InstitutionName, "Lumora General Hospital");
          Put(dataset, DCM_Modality, modality);
          Put(dataset, DCM_SeriesNumber, std::to_string(seriesNumber));
          Put(dataset, DCM_SeriesDescription, description);
          Put(dataset, DCM_InstanceNumber, std::to_string(instanceNumber));
          Put(dataset, DCM_Manufacturer, "Lumora synthetic data");
          return dataset;
        }

        // Draws a bright disc on a dark gradient, as 12-bit unsigned values held in 16-bit words.
        void PutMonochrome16(DcmDataset& dataset, unsigned int slice)
        {
          const unsigned int size = options_.imageSize;
          dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
          Put(dataset, DCM_PhotometricInterpretation, "MONOCHROME2");
          dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(size));
          dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(size));
          dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
          dataset.putAndInsertUint16(DCM_BitsStored, 12);
          dataset.putAndInsertUint16(DCM_HighBit, 11);
          dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
          std::vector<Uint16> pixels(size_t{size} * size);
          // The disc grows by 5% of the image width per slice, so slices can be told apart. At
          // size 64 the radius is 16 in slice 0 and 22.4 in slice 2; from slice 10 on it covers
          // the corners too.
          const double radius = size * (0.25 + 0.05 * slice);
          for (unsigned int y = 0; y < size; y++)
          {
            for (unsigned int x = 0; x < size; x++)
            {
              const double dx = x - size / 2.0, dy = y - size / 2.0;
              // At size 64, slice 0, the centre (32, 32) lies inside and gets 1000 + 320 = 1320,
              // while the corner (0, 0) is about 45 away and gets 50.
              pixels[y * size + x] =
                static_cast<Uint16>(std::sqrt(dx * dx + dy * dy) < radius ? 1000 + 10 * x : 50 + y);
            }
          }
          // The count is in 16-bit values, not bytes, unlike the 8-bit array of the ultrasound.
          dataset.putAndInsertUint16Array(DCM_PixelData, pixels.data(),
                                          static_cast<unsigned long>(pixels.size()));
        }

        const SamplePatient& patient_;
        const SampleDataOptions& options_;
        const std::function<void(const ParsedDicomFile&)>& onFile_;
        unsigned int studyIndex_;
        std::string studyUid_;
        std::string studyDate_;
      };
    }

    // Builds a one-page PDF showing the line, noting the byte offset of each object while
    // appending so that the cross-reference table can be written afterwards.
    std::string MakeSamplePdf(const std::string& line)
    {
      std::string text;
      for (char c : line)
      {
        // Parentheses delimit a PDF string and the backslash escapes, so each of the three needs a
        // backslash before it: "a(b)" becomes "a\(b\)".
        if (c == '(' || c == ')' || c == '\\')
        {
          text.push_back('\\');
        }
        text.push_back(c);
      }
      const std::string stream = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
      const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font "
        "<< /F1 5 0 R >> >> >>";
      // An object's number is its position here plus one, and the texts refer to each other by
      // those numbers: "4 0 R" is the content stream, "5 0 R" the font. Moving an entry means
      // renumbering the references.
      std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page,
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      };
      std::string pdf = "%PDF-1.4\n";
      std::vector<size_t> offsets;
      for (size_t i = 0; i < objects.size(); i++)
      {
        // Taken before the object is appended, so it points at the object's number. The header has
        // 9 bytes, which makes the first offset 9 and the second 9 + 49 = 58.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
      }
      const size_t xref = pdf.size();
      // Object 0 is the mandatory head of the free list, hence one entry more than there are
      // objects, here and in /Size.
      pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
      for (size_t offset : offsets)
      {
        char entry[32];
        // Entries must be exactly 20 bytes, since readers compute their position: ten digits, five
        // digits, the letter, three spaces and the newline. The space before the newline is part
        // of that.
        snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
        pdf += entry;
      }
      pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
             " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
      return pdf;
    }

    // Works through the studies in order on the calling thread. onFile must be callable; onLabels
    // may be empty, and then labels are left out. An exception from a callback ends the run.
    void GenerateSampleData(const SampleDataOptions& options,
                            const std::function<void(const ParsedDicomFile& file)>& onFile,
                            const std::function<void(const SampleStudyLabels& labels)>& onLabels)
    {
      const size_t patientCount = sizeof(kPatients) / sizeof(kPatients[0]);
      for (unsigned int k = 0; k < options.studies; k++)
      {
        const SamplePatient& patient = kPatients[k % patientCount];
        // Beyond the named patients, large sets get patients of their own, numbered.
        SamplePatient numbered = patient;
        // Declared outside the block below because numbered.id points into id, which must last
        // until the writer and the labels are done.
        std::string id, name;
        // The first 24 studies give each of the 8 patients three. After that the identifier gets a
        // suffix per round of 24 while name and birth date stay: study index 49 has patient 49 % 8
        // = 1 and round 49 / 24 = 2, hence "LUM-0002-2".
        if (k >= patientCount * 3)
        {
          id = std::string(patient.id) + "-" + std::to_string(k / (patientCount * 3));
          numbered.id = id.c_str();
        }

        StudyWriter writer(numbered, options, onFile, k);
        // As the patient table's length is a multiple of 4, a given patient gets the same kind of
        // study each time. Series numbers must differ within a case, because the UIDs are built
        // from them.
        switch (k % 4)
        {
          case 0:
            writer.WriteImageSeries(1, "CT", UID_CTImageStorage, "Axial 5mm");
            writer.WriteStructuredReport(2);
            break;
          case 1:
            writer.WriteImageSeries(1, "MR", UID_MRImageStorage, "T1 axial");
            writer.WritePdfReport(2);
            break;
          case 2:
            writer.WriteUltrasoundMultiframe(1);
            break;
          default:
            writer.WriteImageSeries(1, "CT", UID_CTImageStorage, "Localizer");
            writer.WriteImageSeries(2, "MR", UID_MRImageStorage, "T2 coronal");
            writer.WritePdfReport(10);
            break;
        }

        // Every third study is labelled, and the rows of kLabels take turns: index 0 uses row 0,
        // index 3 row 1, index 6 row 2 and index 9 row 0 again.
        if (k % 3 == 0 && onLabels)
        {
          SampleStudyLabels labels;
          labels.patientId = numbered.id;
          labels.studyInstanceUid = writer.GetStudyUid();
          for (const char* label : kLabels[(k / 3) % 3])
          {
            // Rows have a fixed width of two, so an entry of zero length is only filler and is
            // skipped.
            if (label[0] != '\0')
            {
              labels.labels.push_back(label);
            }
          }
          // Comes after the study's files, so a receiver that attaches labels to a stored study
          // finds it already there.
          onLabels(labels);
        }
      }
    }
  }
}
