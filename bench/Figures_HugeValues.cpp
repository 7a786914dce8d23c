#include "bench/Figures_HugeValues.h"

#include "ui/editors/winWorldEditor.h"
#include "ui/main/winMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

// Ordinary words, each followed by a space: a text that wraps at every word.
QString Words(qsizetype length)
{
    static const char* const words[] = { "ember", "tide", "vault", "whisper", "crown", "hollow", "iron",
        "lantern", "moss", "oath", "quarry", "raven", "salt", "thorn", "umber", "wane" };
    QString text;
    text.reserve(length + 10);
    for (unsigned i = 0; text.size() < length; i = i * 7 + 3) {
        text += QLatin1String(words[i % 16]);
        text += u' ';
    }
    text.truncate(length);
    return text;
}

// The same letters with nothing to break a line at.
QString Unbroken(qsizetype length)
{
    QString text = Words(length);
    for (QChar& c : text)
        if (c == u' ')
            c = u'x';
    return text;
}

qint64 AddWorld(const zf::StoryDatabase& db, const QString& name, const QString& summary)
{
    db->ExecuteSQL(
        QStringLiteral("INSERT INTO Worlds (Name, System_Or_Galaxy, Lore_Summary) VALUES (?, ?, ?)"),
        { name, QStringLiteral("Outer Reach"), summary });
    return db->LastRowID();
}

// Opens the fablary through the File menu's path and paints the worlds'
// list, which holds the huge value.
Job OpenFablary(ScriptedDialogs& dialogs, const QString& path)
{
    return OpenThroughFileMenu(dialogs, path,
        [](winMain& window) { window.SectionList(zf::SectionIndex(zf::Section::Worlds))->grab(); });
}

// The world editor opened modally on one record and closed once the user
// would see it.
Job OpenEditor(const zf::StoryDatabase& db, qint64 id)
{
    return { [db, id] {
        winWorldEditor editor;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() == &editor && editor.isVisible()) {
                poll.stop();
                editor.grab(); // painted, text area and all
                editor.btnCancel()->click();
            }
        });
        poll.start();
        editor.EditWorld(db, id);
    } };
}

} // namespace

void MeasureHugeValues(int runs, const QString& folder, const Fablary& full, ScriptedDialogs& dialogs)
{
    dialogs.messages.clear(); // report this figure's messages only

    // Open: the data fablary, and a copy of it with one 100 MB summary more.
    {
        const QString huge = QDir(folder).filePath(QStringLiteral("huge-value.Fablary"));
        QFile::remove(huge);
        if (!QFile::copy(full.path, huge))
            throw std::runtime_error("the fablary could not be copied");
        {
            auto db = std::make_shared<zf::SQLiteDatabase>(huge);
            db->Connect();
            AddWorld(db, QStringLiteral("A world of one long summary"), Words(qsizetype(100e6 * full.scale)));
        }
        winMain::Instance()->show();
        QCoreApplication::processEvents();
        const std::vector<double> open
            = MediansInTurns(runs, { OpenFablary(dialogs, huge), OpenFablary(dialogs, full.path) });
        if (!dialogs.messages.isEmpty())
            std::printf("messages: %s\n", qPrintable(dialogs.messages.join(" | ")));
        PrintFigure(
            "Open 100 MB", full.scale, open[0], QStringLiteral("Open without the value"), open[1], 1.5);
        PrintPeakMemory("after Open with a huge value");
        delete winMain::ExistingInstance();
        QFile::remove(huge);
    }

    // An editor on 5 MB without a place to break a line, and on 5 MB of words.
    {
        Fablary small = MakeFablary(folder, "long-lines.Fablary", 0.0001);
        const qsizetype length = qsizetype(5e6 * full.scale);
        const qint64 unbroken = AddWorld(small.db, QStringLiteral("Unbroken"), Unbroken(length));
        const qint64 words = AddWorld(small.db, QStringLiteral("Words"), Words(length));
        const std::vector<double> editor
            = MediansInTurns(runs, { OpenEditor(small.db, unbroken), OpenEditor(small.db, words) });
        PrintFigure(
            "Editor 5 MB", full.scale, editor[0], QStringLiteral("editor on 5 MB of words"), editor[1], 2.0);
        small.db.reset();
        QFile::remove(small.path);
    }
}

} // namespace bench
