#include "app/App.h"
#include "app/Startup.h"

#include <QApplication>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    // Tests never need a display; set here so that no caller's shell has to.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The real application object, with its version data and menu bar.
    std::unique_ptr<App> app(NewAppInstance(argc, argv));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    return RUN_ALL_TESTS();
}
