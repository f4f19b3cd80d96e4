#include "app/Application.h"

#include <gtest/gtest.h>

// Widget tests need one application object for the whole test program: the program's own, so
// that its title and error report are what the windows use. They run on the offscreen platform
// unless the caller chose another.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    app::TApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
