#pragma once

#include "platform/Menus.h"

#include <memory>

// The program's one menu bar: File, a hidden Edit menu, and Help. The
// application object and the main window share the one instance.
class MainMenuBar : public zf::MenuItem {
public:
    // The shared instance, built on the first request. A failed build stores
    // nothing, so the next request builds it anew.
    static std::shared_ptr<MainMenuBar> Instance();

    MainMenuBar() = default;
    void Constructor();

private:
    void Untitled0();
    void Untitled1();
    void Untitled2();
};
