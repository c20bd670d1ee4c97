#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "common/stop_token.h"
#include "platform/ending_signals.h"

namespace map2dmf {
namespace {

std::atomic<int> gEarlierHandlerCalls{0};
extern "C" void CountCall(int) { ++gEarlierHandlerCalls; }

// Each ending signal asks the run's stop, and nothing more: the process
// goes on. When EndingSignals goes, the handler that was there before is
// back.
TEST(EndingSignalsTest, EachEndingSignalAsksTheGivenStopAndTheEarlierHandlerComesBack) {
  for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    struct sigaction earlier {};
    earlier.sa_handler = CountCall;
    sigemptyset(&earlier.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(signal, &earlier, &before), 0);
    gEarlierHandlerCalls = 0;
    {
      StopSource stop;
      const EndingSignals signals(stop);
      ASSERT_FALSE(stop.stopRequested());
      ASSERT_EQ(raise(signal), 0);
      EXPECT_TRUE(stop.stopRequested());
      // Caught again, not ending the process.
      ASSERT_EQ(raise(signal), 0);
      EXPECT_TRUE(stop.stopRequested());
    }
    EXPECT_EQ(gEarlierHandlerCalls, 0);
    ASSERT_EQ(raise(signal), 0);
    EXPECT_EQ(gEarlierHandlerCalls, 1);
    sigaction(signal, &before, nullptr);
  }
}

// A closed pipe and a file-size limit fail the write that met them
// instead of killing the process.
TEST(EndingSignalsTest, AClosedPipeAndAFileSizeLimitAreIgnored) {
  StopSource stop;
  const EndingSignals signals(stop);
  EXPECT_EQ(raise(SIGPIPE), 0);
  EXPECT_EQ(raise(SIGXFSZ), 0);
  EXPECT_FALSE(stop.stopRequested());
}

// With kEndsAtOnce the first signal asks for the stop; the same signal
// again ends the process where it stands.
TEST(EndingSignalsDeathTest, ASecondSignalOfTheSameKindEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StopSource stop;
        const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
        raise(SIGTERM);
        if (!stop.stopRequested()) _exit(3);
        raise(SIGTERM);
        _exit(4);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace map2dmf
