#pragma once

#include "platform/Application.h"

#include <memory>

class MainMenuBar;

// The application object: the shared menu bar and the opening event that
// brings up the main window, beside the version data every program has.
class App : public zf::Application {
    Q_OBJECT
public:
    App(int& argc, char** argv);

    // The running application object; null before it exists.
    static App* Instance();

    std::shared_ptr<MainMenuBar> MenuBar;

    void Event_Opening();
    void ProcessStartupFablary();
    void Constructor() { }
};
