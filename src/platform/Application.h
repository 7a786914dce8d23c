#pragma once

#include <QApplication>
#include <QString>

namespace zf {

// The running program as every window may see it: its version data, and the
// last line of defence for exceptions that reach Qt's event delivery. The
// program's own application object derives from it.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // The running application object; null before it exists.
    static Application* Instance();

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

    // An exception that reaches Qt's event delivery goes to the handler for
    // unhandled errors instead of terminating.
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace zf
