// main() of the widget tests that need no screen: Qt's offscreen platform
// unless the environment names another, then every test under one
// QApplication. The list of tests is also read at build time, when there may
// be no display at all.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
