/*
 * The target processor picks the answer at compile time, so no call can fail.
 */
#include "QuarvelSystem/MacExecutionEnvironment.h"

namespace quarvel {

MacExecutionEnvironment MacExecutionEnvironment::current() {
#if defined(__x86_64__)
  return nativeIntel;
#elif defined(__aarch64__)
  return nativeAppleSilicon;
#else
  return unknown;
#endif
}

}  // namespace quarvel
