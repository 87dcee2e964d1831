// One QApplication for the whole test program (offscreen platform), made before the first test.
#include "ui/offscreen_env.h"

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new kvtest::OffscreenAppEnvironment("test_report"));

}  // namespace
