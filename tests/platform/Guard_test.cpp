/*
 * Checks that an exception leaving a Qt handler is reported in a message and ends the program with
 * exit code 1, whether it comes from a slot wrapped in Guarded or from an event handler.
 * DialogSeams must exist before the throw, since it records the message and the exit code.
 */
#include "platform/Errors.h"
#include "support/FakeDialogs.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zf;
using namespace zf::test;

namespace {

class Throwing : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw DatabaseException("disk I/O error");
        return QObject::event(e);
    }
};

TEST(UnhandledErrors, AHandlerThatThrowsIsReportedAndEndsTheProgram)
{
    DialogSeams seams;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &button,
        Guarded([] { throw std::runtime_error("the handler failed"); }));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(seams.dialogs->messages, QStringList { "An unexpected error occurred: the handler failed" });
    EXPECT_EQ(seams.exitCodes, std::vector<int> { 1 });
}

TEST(UnhandledErrors, AnEventThatThrowsIsCaughtAtDelivery)
{
    DialogSeams seams;
    Throwing target;
    QEvent event(QEvent::User);
    // sendEvent delivers on this thread before it returns, so the report is complete when the next
    // line reads it.
    QCoreApplication::sendEvent(&target, &event);
    EXPECT_EQ(seams.dialogs->messages, QStringList { "An unexpected error occurred: disk I/O error" });
    EXPECT_EQ(seams.exitCodes, std::vector<int> { 1 });
}

} // namespace
