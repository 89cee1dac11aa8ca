// The application's tests: one application object on the offscreen platform,
// with the engine's environment prepared before it; message boxes are
// answered at once and fail the test that shows them.
#include "controls/ControlsInit.h"
#include "formstate/FormState.h"
#include "platform/forms/Forms.h"
#include "platform/web/WebEngineEnvironment.h"
#include "tests/support/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  // A temporary folder of this run's own: the program's single-instance
  // socket and the engine's runtime folder are made there, so that another
  // run of these tests on the machine (another work tree's test command)
  // is not taken for a running instance of the program, which would end
  // this one. SK_SHARED_TMPDIR keeps the folder the run was started with.
  const char* inherited = std::getenv("TMPDIR");
  const std::string shared = inherited && *inherited ? inherited : "/tmp";
  sktest::TTempDir privateTmp{"app-tests"};
  ::setenv("SK_SHARED_TMPDIR", shared.c_str(), 1);
  ::setenv("TMPDIR", privateTmp.Path().c_str(), 1);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  web::PrepareWebEngineEnvironment();
  QApplication app(argc, argv);
  FormStateInit();
  ControlsInitialize();
  ::testing::InitGoogleTest(&argc, argv);
  // No test waits for a person: a message box fails the running test.
  SetDialogAnswerer([](const TDialogRequest& r) {
    ADD_FAILURE() << "a message box was shown: " << r.Text;
    return IDOK;
  });
  const int result = RUN_ALL_TESTS();
  ControlsFinalize();
  FormStateDone();
  return result;
}
