#pragma once

#include <QApplication>
#include <QString>

#include <memory>

class MainMenuBar;

// The application object: version data, the shared menu bar, and the
// opening event that brings up the main window.
class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // The running application object; null before it exists.
    static App* Instance();

    void SetVersionData(int major, int minor, int bug, int nonRelease, int stageCode, const QString& company,
        const QString& version, const QString& description);

    int MajorVersion = 0;
    int MinorVersion = 0;
    int BugVersion = 0;
    int NonReleaseVersion = 0;
    int StageCode = 0;
    QString CompanyName;
    QString Version;
    QString Description;

    std::shared_ptr<MainMenuBar> MenuBar;

    void Event_Opening();
    void ProcessStartupFablary();
    void Constructor() { }

    // Last line of defence: an exception that reaches Qt's event delivery
    // goes to the handler for unhandled errors instead of terminating.
    bool notify(QObject* receiver, QEvent* event) override;
};
