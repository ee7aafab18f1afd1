#include "Archive/ResourceIdentifiers.h"

#include <gtest/gtest.h>

using namespace Morvane;
using namespace Morvane::DevHost;

// Identifiers are stored in the index and in links: their text must never change, whatever
// computes the digest.
TEST(ResourceIdentifiers, AreTheDashedSha1OfTheJoinedUids)
{
  EXPECT_EQ("a9993e36-4706816a-ba3e2571-7850c26c-9cd0d89d", HashIdentifier("abc"));

  DicomIdentifiers source;
  source.patientId = "P";
  source.studyInstanceUid = "1.2";
  source.seriesInstanceUid = "1.2.3";
  source.sopInstanceUid = "1.2.3.4";

  ResourceIdentifiers identifiers;
  ComputeResourceIdentifiers(identifiers, source);
  EXPECT_EQ(HashIdentifier("P"), identifiers.patient);
  EXPECT_EQ(HashIdentifier("P|1.2"), identifiers.study);
  EXPECT_EQ(HashIdentifier("P|1.2|1.2.3"), identifiers.series);
  EXPECT_EQ(HashIdentifier("P|1.2|1.2.3|1.2.3.4"), identifiers.instance);
  EXPECT_NE(identifiers.study, identifiers.series);
}
