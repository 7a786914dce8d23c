#include "app/App.h"

#include "platform/Guard.h"
#include "ui/main/winMain.h"

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

App* App::Instance()
{
    return qobject_cast<App*>(QCoreApplication::instance());
}

void App::SetVersionData(int major, int minor, int bug, int nonRelease, int stageCode, const QString& company,
    const QString& version, const QString& description)
{
    MajorVersion = major;
    MinorVersion = minor;
    BugVersion = bug;
    NonReleaseVersion = nonRelease;
    StageCode = stageCode;
    CompanyName = company;
    Version = version;
    Description = description;
}

void App::Event_Opening()
{
    ProcessStartupFablary();
}

void App::ProcessStartupFablary()
{
    winMain::Instance()->show();
}

bool App::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        zf::HandleUnhandledError(std::current_exception());
        return false;
    }
}
