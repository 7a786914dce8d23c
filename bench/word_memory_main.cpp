// Peak memory of the Word export, in a process of its own: peak resident
// memory is counted for the whole process and never goes down, so each
// measurement needs a fresh one.
//
//   zf-bench-word-memory FABLARY TARGET
//
// Opens the fablary as the main window does (the current list painted),
// prints "open <MiB>", then exports it to Word through the File menu's flow
// and prints "word <MiB>". Exits with 1 when the export shows a message.
#include "app/App.h"
#include "app/Startup.h"
#include "bench/BenchSupport.h"
#include "platform/Dialogs.h"
#include "platform/FileTypes.h"
#include "ui/main/winMain.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyleFactory>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 3) {
        std::fprintf(stderr, "usage: zf-bench-word-memory FABLARY TARGET\n");
        return 2;
    }
    const QString fablary = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    std::unique_ptr<App> app(NewAppInstance(argc, argv));
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    FileTypeGroup1::Initialize();
    auto dialogs = std::make_shared<bench::ScriptedDialogs>();
    zf::Dialogs::SetProvider(dialogs);

    winMain* window = winMain::Instance();
    window->show();
    QCoreApplication::processEvents();
    bench::OpenThroughFileMenu(*dialogs, fablary).work();
    std::printf("open %ld\n", bench::PeakMemoryMiB());
    std::fflush(stdout);

    dialogs->next = target;
    window->ExportToWord();
    QCoreApplication::processEvents();
    std::printf("word %ld\n", bench::PeakMemoryMiB());
    const bool failed = !dialogs->messages.isEmpty() || !QFileInfo::exists(target);
    if (failed)
        std::printf("messages: %s\n", qPrintable(dialogs->messages.join(QStringLiteral(" | "))));
    std::fflush(stdout);
    delete winMain::ExistingInstance();
    return failed ? 1 : 0;
}
