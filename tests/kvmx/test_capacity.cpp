// Every reader stops at the record's capacity with a note, instead of writing past it.
#include "kvmx/kvmx_main.h"
#include "kvmx_fixtures.h"

using namespace kv;

class Capacity : public kvtest::KvmxTest {};

TEST_F(Capacity, TooManyStationsStopsTheImport) {
  std::string text = "KVJK,2\r\n";
  for (int i = 1; i <= kJkvMaxAp + 1; ++i) text += "AP," + std::to_string(i) + ",,1.500,2005.03.15.,,,,,\r\nAM,1,,0,,,0,,,90,,,10\r\n";
  const std::string file = kvtest::Scratch("sok_allaspont.kvjk");
  kvtest::WriteBytes(file, text);
  TJkv r;
  EXPECT_FALSE(import_kovandor_kvjk(file, r));
  EXPECT_EQ(r.ApCount, kJkvMaxAp);
  EXPECT_NE(ImportFailureText().find("túl nagy"), std::string::npos);
  EXPECT_NE(ImportFailureText().find(std::to_string(2 * kJkvMaxAp + 2) + ". sor"), std::string::npos);
}

TEST_F(Capacity, TooManyObservationsStopsTheImport) {
  std::string text = "2=1\n3=1.5\n";
  // The two opening lines set up the station; each 5= line then starts another observation, one
  // more than the record holds.
  for (int i = 1; i <= kJkvMaxMp + 1; ++i) text += "5=" + std::to_string(i) + "\n";
  const std::string file = kvtest::Scratch("sok_meres.job");
  kvtest::WriteBytes(file, text);
  TJkv r;
  EXPECT_FALSE(import_job_mjk(file, r, true));
  EXPECT_EQ(r.MpCount, kJkvMaxMp);
  EXPECT_NE(ImportFailureText().find("túl nagy"), std::string::npos);
}
