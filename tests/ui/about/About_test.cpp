/*
 * Drives the Help menu's commands through the main window and checks what the user would then see:
 * the About window, the licence window, or the installed manual. Both windows are reached through
 * static accessors, so an open one outlasts the action that made it and is state shared between
 * tests unless it is deleted. Addresses passed on for opening are read back from seams.opened and
 * message texts from Dialogs().messages, so the tests compare those lists with what they expect.
 */
#include "support/FakeDialogs.h"
#include "support/MainWindowFixture.h"
#include "ui/about/AboutSettings.h"
#include "ui/about/winAbout.h"
#include "ui/about/winLicense.h"

#include <QFile>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <functional>

using namespace zf;
using namespace zf::test;

namespace {

class AboutTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Both windows go before the base fixture is torn down, so the next test starts without
        // them. Deleting a null pointer does nothing, which covers tests that opened one window or
        // none.
        delete winAbout::ExistingInstance();
        delete winLicense::ExistingInstance();
        MainWindowTest::TearDown();
    }
};

TEST_F(AboutTest, OneSharedWindowThatOkOnlyHides)
{
    window->MenuAction("HelpAbout")->trigger();
    winAbout* about = winAbout::ExistingInstance();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    window->MenuAction("HelpAbout")->trigger();
    EXPECT_EQ(winAbout::ExistingInstance(), about);

    EXPECT_EQ(about->lblName()->text(), "Zorvane Fablary");
    EXPECT_EQ(about->lblVersion()->text(), "Version 2.0.0");
    EXPECT_FALSE(about->imgDonate()->pixmap().isNull());

    QTest::mouseClick(about->Button1(), Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    window->MenuAction("HelpAbout")->trigger();
    EXPECT_EQ(winAbout::ExistingInstance(), about);
    EXPECT_TRUE(about->isVisible());
}

TEST_F(AboutTest, LinkAndPictureOpenTheConfiguredAddresses)
{
    winAbout* about = winAbout::Instance();
    about->show();
    QTest::mouseClick(about->lblWebLink(), Qt::LeftButton);
    QTest::mouseClick(about->imgDonate(), Qt::LeftButton);
    EXPECT_EQ(
        seams.opened, (QList<QUrl> { QUrl(AboutSettings::kWebSiteURL), QUrl(AboutSettings::kDonationURL) }));
}

TEST_F(AboutTest, LicenceWindowIsOneWhileOpenAndNewAfterOk)
{
    window->MenuAction("HelpLicenseAgreement")->trigger();
    // The QPointer turns null when the window is destroyed, which is how the check after OK can
    // tell deletion from mere hiding.
    QPointer<winLicense> first = winLicense::ExistingInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->txtTerms()->toPlainText().contains(AboutSettings::kSupportEmail));
    window->MenuAction("HelpLicenseAgreement")->trigger();
    EXPECT_EQ(winLicense::ExistingInstance(), first);

    QTest::mouseClick(first->btnOK(), Qt::LeftButton);
    // A deleteLater() waits for the event loop, which does not run here, so the pending deletions
    // are carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // The About window's button opens it too.
    QTest::mouseClick(winAbout::Instance()->btnLicense(), Qt::LeftButton);
    ASSERT_NE(winLicense::ExistingInstance(), nullptr);
    EXPECT_TRUE(winLicense::ExistingInstance()->isVisible());
}

TEST_F(AboutTest, AboutAndLicenceWindowsOpenCentredOnTheScreen)
{
    const struct {
        const char* item;
        // A function rather than a pointer, because the instance has to be looked up after the
        // menu action has run.
        std::function<QWidget*()> shown;
    } cases[] = {
        { "HelpAbout", [] { return winAbout::ExistingInstance(); } },
        { "HelpLicenseAgreement", [] { return winLicense::ExistingInstance(); } },
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        window->MenuAction(c.item)->trigger();
        QWidget* shown = c.shown();
        ASSERT_NE(shown, nullptr) << c.item;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown)) << c.item;
        EXPECT_EQ(shown->geometry().center(), screen.center()) << c.item;
    }
}

// The manual is installed beside the program, apart from it: when it is
// there the desktop is asked to open it, else the user is told it is missing.
TEST_F(AboutTest, DocumentationOpensTheManualBesideTheProgramOrSaysItIsMissing)
{
    const QString manual = QCoreApplication::applicationDirPath() + "/User.html";
    // Removes the file on an early return too, as a failed ASSERT leaves the test body at once.
    const auto removeManual = qScopeGuard([&] { QFile::remove(manual); });
    const struct {
        const char* name;
        bool installed;
    } cases[] = { { "installed", true }, { "missing", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "missing" case would find the manual left by the "installed" one.
        QFile::remove(manual);
        if (c.installed)
            WriteFile(manual, "<html><body>Manual</body></html>");
        seams.opened.clear();
        Dialogs().messages.clear();

        window->MenuAction("HelpDocumentation")->trigger();
        if (c.installed) {
            ASSERT_EQ(seams.opened.size(), 1);
            EXPECT_TRUE(seams.opened[0].isLocalFile());
            EXPECT_EQ(seams.opened[0].toLocalFile(), manual);
            EXPECT_TRUE(Dialogs().messages.isEmpty());
        } else {
            EXPECT_TRUE(seams.opened.isEmpty());
            EXPECT_EQ(Dialogs().messages, QStringList { "The user manual is not installed." });
        }
    }
}

} // namespace
