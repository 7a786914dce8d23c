#pragma once

#include "app/FileTypes.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"
#include "ui/main/winMain.h"

#include <QTest>

namespace zf::test {

// A fresh, shown main window for each test, with its dialogs answered by FakeDialogs.
class MainWindowTest : public TempDirTest {
protected:
    void SetUp() override
    {
        FileTypeGroup1::Initialize();
        delete winMain::ExistingInstance();
        window = winMain::Instance();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override { delete winMain::ExistingInstance(); }

    FakeDialogs& Dialogs() { return *seams.dialogs; }

    DialogSeams seams;
    winMain* window = nullptr;
};

} // namespace zf::test
