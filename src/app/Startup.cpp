/*
 * Builds the application object and takes the process from launch to exit status. The scale
 * rounding policy must be set before that object exists, so EarlyStartup constructs it only
 * afterwards. Window work waits for the event loop, queued as two zero-delay timers tied to the
 * application object.
 */
#include "app/Startup.h"

#include "app/App.h"
#include "platform/FileTypes.h"
#include "platform/Guard.h"
#include "ui/main/MainMenuBar.h"
#include "ui/main/winMain.h"

#include <QStyleFactory>
#include <QTimer>

#include <memory>

void InitFileTypes()
{
    FileTypeGroup1::Initialize();
}

App* NewAppInstance(int& argc, char** argv)
{
    // Held here so that a step below that throws frees the object; release() then passes it to the
    // caller.
    auto app = std::make_unique<App>(argc, argv);
    app->Constructor();
    app->SetVersionData(ZF_VERSION_MAJOR, ZF_VERSION_MINOR, ZF_VERSION_BUG, ZF_VERSION_NON_RELEASE, 3,
        QStringLiteral("Zorvane"), QStringLiteral(ZF_VERSION_TEXT), QString());
    app->MenuBar = MainMenuBar::Instance();
    return app.release();
}

App* EarlyStartup(int& argc, char** argv)
{
    // High-DPI scaling and the desktop's dark palette are Qt 6's defaults.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    InitFileTypes();
    App* app = NewAppInstance(argc, argv);
    // One style on every Linux desktop, so that the laid-out sizes hold.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    return app;
}

void MakeDefaultView()
{
    winMain::Instance();
}

void LateStartup()
{
    MakeDefaultView();
}

int Main(int argc, char** argv)
{
    // Declared outside the try block, so that an application object already made still exists
    // while the handler reports the error.
    std::unique_ptr<App> app;
    try {
        app.reset(EarlyStartup(argc, argv));
        QTimer::singleShot(0, app.get(), zf::Guarded([] { LateStartup(); }));
        QTimer::singleShot(0, app.get(), zf::Guarded([] { App::Instance()->Event_Opening(); }));
        return app->exec();
    } catch (...) {
        zf::HandleUnhandledError(std::current_exception());
        return 1;
    }
}
