/*
 * Hands the start-up arguments to the platform's application class and shows the main window on
 * the opening event.
 */
#include "app/App.h"

#include "ui/main/winMain.h"

App::App(int& argc, char** argv)
    : zf::Application(argc, argv)
{
}

App* App::Instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::Event_Opening()
{
    ProcessStartupFablary();
}

void App::ProcessStartupFablary()
{
    winMain::Instance()->show();
}
