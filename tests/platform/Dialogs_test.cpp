/*
 * Opens the real modal dialogs and answers them from inside their own event loop. A test first
 * queues an action through OnNextModal and then makes the blocking call. The action reads the open
 * dialog, stores what it saw in the test's locals and ends the dialog, which lets the call return
 * for the remaining checks.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace zf;

namespace {

// Acts on the modal dialog that the next call opens, once it is up.
void OnNextModal(std::function<void(QWidget*)> action)
{
    // A zero timer fires only when an event loop runs, here the one started by the modal call, so
    // it has to be queued before that call. The lambda copies the action because this function has
    // returned by the time it runs.
    QTimer::singleShot(0, qApp, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

TEST(RealDialogs, ConfirmationShowsNamesAsPlainTextAndAnswers)
{
    ConfirmationRequest request { "Delete World?", "Are you sure you want to delete \"<b>Arda</b>\"? x",
        "Delete", "Cancel", QString() };
    for (bool confirm : { true, false }) {
        QStringList shown;
        OnNextModal([&](QWidget* modal) {
            for (QLabel* label : modal->findChildren<QLabel*>())
                if (!label->text().isEmpty()) {
                    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
                    shown << label->text();
                }
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == (confirm ? "Delete" : "Cancel"))
                    button->click();
        });
        // The call blocks until the queued action has clicked, so the list is filled when the next
        // check reads it.
        EXPECT_EQ(Dialogs::Confirm(request), confirm);
        EXPECT_TRUE(shown.contains(request.explanation));
    }
}

TEST(RealDialogs, MessageBoxClosesWithOk)
{
    QString shown;
    OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        box->button(QMessageBox::Ok)->click();
    });
    Dialogs::MessageBox("<i>plain</i>");
    EXPECT_EQ(shown, "<i>plain</i>");
}

TEST(RealDialogs, MessageBoxesAreTitledWithTheProgramName)
{
    const struct {
        const char* name;
        std::function<void()> show;
    } cases[] = {
        { "message", [] { Dialogs::MessageBox("Order must be a number."); } },
        { "confirmation",
            [] {
                Dialogs::Confirm({ "Delete World?", "Are you sure?", "Delete", "Cancel", QString() });
            } },
    };
    for (const auto& c : cases) {
        QString title;
        OnNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            // Closing without an answer is enough to end either kind of dialog; the result of
            // Confirm is ignored.
            modal->close();
        });
        c.show();
        EXPECT_EQ(title, "Zorvane Fablary") << c.name;
    }
}

} // namespace
