// Peak memory of the Word export, in a process of its own: peak resident
// memory is counted for the whole process and never goes down, so each
// measurement needs a fresh one. The peak read is this program's own
// (VmHWM), not getrusage's, which would carry over the peak of zf-bench,
// the process this one is forked from.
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
#include <optional>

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
    // A peak that can not be read prints no figure, which zf-bench reports
    // as a failed measurement.
    const auto printPeak = [](const char* key) {
        if (const std::optional<long> peak = bench::OwnPeakMemoryMiB())
            std::printf("%s %ld\n", key, *peak);
        else
            std::printf("%s: no VmHWM in /proc/self/status\n", key);
        std::fflush(stdout);
    };
    bench::OpenThroughFileMenu(*dialogs, fablary).work();
    printPeak("open");

    dialogs->next = target;
    window->ExportToWord();
    QCoreApplication::processEvents();
    printPeak("word");
    const bool failed = !dialogs->messages.isEmpty() || !QFileInfo::exists(target);
    if (failed)
        std::printf("messages: %s\n", qPrintable(dialogs->messages.join(QStringLiteral(" | "))));
    std::fflush(stdout);
    delete winMain::ExistingInstance();
    return failed ? 1 : 0;
}
