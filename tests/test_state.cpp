/*
 * Compares the shipped state file, once loaded, with the record InitialisedRecord returns.
 */
#include <gtest/gtest.h>

#include "state/statefile.h"
#include "state/tables.h"

using namespace varnok;

TEST(StateFile, ShippedInitialFileIsTheInitialisedRecord) {
  const Record r = LoadState(std::string(VARNOK_DATA_DIR) + "/varnokcfg.txt");
  EXPECT_EQ(r, InitialisedRecord());
}
