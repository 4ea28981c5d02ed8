#include <gtest/gtest.h>

#include <QApplication>

namespace {

/** One QApplication for the whole test program, made when the tests start (not when they are
 *  only listed). */
class QtEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        // The windows are tested off screen unless a platform is named (the screenshots name
        // xcb). Wine does not hand QT_* variables on to the Windows test program, so it is set
        // here rather than only in the test's environment.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // Off screen on Windows, Qt finds fonts only in a folder it is given: the Windows test
        // run names Wine's own (Tahoma, as on a store's computer).
        if (qEnvironmentVariableIsSet("MONITOR_TEST_FONTDIR")) {
            qputenv("QT_QPA_FONTDIR", qgetenv("MONITOR_TEST_FONTDIR"));
        }
        application_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete application_;
        application_ = nullptr;
    }

  private:
    int argc_ = 1;
    char name_[16] = "tests_gui";
    char* argv_[2] = {name_, nullptr};
    QApplication* application_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
