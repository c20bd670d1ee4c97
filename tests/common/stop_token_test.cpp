/*
 * Chains stop sources by parent token and checks that a stop asked of a parent reaches its
 * children's tokens but not the reverse, and that a default token neither reports one nor throws.
 */
#include "common/stop_token.h"

#include <gtest/gtest.h>

namespace map2dmf {
namespace {

TEST(StopToken, SeesAStopAskedOfItsSourceOrAnyAboveIt) {
  StopSource run;
  StopSource batch(run.token());
  const StopToken never;
  EXPECT_FALSE(never.stopRequested());
  EXPECT_FALSE(batch.token().stopRequested());

  batch.requestStop();
  EXPECT_TRUE(batch.token().stopRequested());
  EXPECT_FALSE(run.token().stopRequested()) << "a stop does not travel upwards";
  EXPECT_THROW(batch.token().throwIfStopped(), Interrupted);

  StopSource other(run.token());
  run.requestStop();
  EXPECT_TRUE(other.token().stopRequested());
  EXPECT_NO_THROW(never.throwIfStopped());
}

}  // namespace
}  // namespace map2dmf
