#pragma once

#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "platform/Guard.h"

#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>

namespace zf::test {

// Answers the program's modal dialogs and records what they showed, so tests
// run without a person and without blocking.
class FakeDialogs : public DialogProvider {
public:
    void MessageBox(const QString& text) override { messages << text; }
    bool Confirm(const ConfirmationRequest& request) override
    {
        confirmations.push_back(request);
        return Next(confirmAnswers, false);
    }
    QString SaveFile(const QString& title, const QString& suggestedName, const FileType* type,
        const QString& startFolder, ExistingFile existing) override
    {
        saveTitles << title;
        saveSuggestions << suggestedName;
        saveFilters << (type ? type->Name : QString());
        saveFolders << startFolder;
        saveExisting.push_back(existing);
        return Next(savePaths, QString());
    }
    QString OpenFile(const QString& title, const FileType* type, const QString& startFolder) override
    {
        openTitles << title;
        openFilters << (type ? type->Name : QString());
        openFolders << startFolder;
        return Next(openPaths, QString());
    }

    QStringList messages;
    std::vector<ConfirmationRequest> confirmations;
    QStringList saveTitles, saveSuggestions, saveFilters, saveFolders, openTitles, openFilters, openFolders;
    std::vector<ExistingFile> saveExisting;
    std::deque<bool> confirmAnswers;
    std::deque<QString> savePaths; // an empty text cancels
    std::deque<QString> openPaths;

private:
    template <typename T> static T Next(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// Installs FakeDialogs, a desktop that records what it is asked to open, and
// an exit hook that records instead of ending the test program; restores all
// three when it goes.
class DialogSeams {
public:
    DialogSeams()
        : dialogs(std::make_shared<FakeDialogs>())
        , mPreviousDialogs(Dialogs::SetProvider(dialogs))
        , mPreviousOpener(Desktop::SetOpener([this](const QUrl& url) {
            opened << url;
            return true;
        }))
        , mPreviousExit(SetExitHook([this](int code) { exitCodes.push_back(code); }))
    {
    }
    ~DialogSeams()
    {
        Dialogs::SetProvider(mPreviousDialogs);
        Desktop::SetOpener(mPreviousOpener);
        SetExitHook(mPreviousExit);
    }
    DialogSeams(const DialogSeams&) = delete;
    DialogSeams& operator=(const DialogSeams&) = delete;

    std::shared_ptr<FakeDialogs> dialogs;
    QList<QUrl> opened;
    std::vector<int> exitCodes;

private:
    std::shared_ptr<DialogProvider> mPreviousDialogs;
    Desktop::Opener mPreviousOpener;
    ExitHook mPreviousExit;
};

} // namespace zf::test
