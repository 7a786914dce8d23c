/*
 * Stores version data on the single application object and routes exceptions escaping an event
 * handler to HandleUnhandledError.
 */
#include "platform/Application.h"

#include "platform/Guard.h"

namespace zf {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

Application* Application::Instance()
{
    // The cast also gives null when the running application object is not of this class.
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::SetVersionData(int major, int minor, int bug, int nonRelease, int stageCode,
    const QString& company, const QString& version, const QString& description)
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

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // std::current_exception() holds whatever was thrown, even a type not derived from
        // std::exception.
        HandleUnhandledError(std::current_exception());
        return false;
    }
}

} // namespace zf
