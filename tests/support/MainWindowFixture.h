#pragma once

#include "data/Schema.h"
#include "platform/FileTypes.h"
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

    // Opens, through Load Fablary, a new fablary holding what the fixture SQL
    // puts in it.
    void OpenFablary(const char* fixture = "")
    {
        const QString path = PathFor("story.Fablary");
        {
            StoryDatabase db = NewDatabase(path);
            InitializeDatabaseSchema(db);
            ExecRaw(db, fixture);
        }
        Dialogs().openPaths.push_back(path);
        window->LoadDataFile();
        ASSERT_NE(window->Database(), nullptr) << Dialogs().messages.join(" | ").toStdString();
    }

    DialogSeams seams;
    winMain* window = nullptr;
};

} // namespace zf::test
