#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs with a QApplication; without a display it runs
// offscreen (also when ctest discovers the tests without the test environment).
int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
