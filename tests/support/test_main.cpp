// SPDX-License-Identifier: GPL-3.0-or-later
#ifdef QT_WIDGETS_LIB
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <gtest/gtest.h>

#include <cstdlib>

// Every test program runs with an application object; without a display it
// runs offscreen (also when ctest discovers the tests without the test
// environment). The tests of the base link no widgets, and Qt defines
// QT_WIDGETS_LIB only for a program that does; their drawing and fonts need
// no more than the GUI application.
#ifdef QT_WIDGETS_LIB
using TestApplication = QApplication;
#else
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
