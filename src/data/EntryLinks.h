#pragma once

#include "data/Section.h"
#include "platform/Database.h"

#include <QString>

#include <functional>

namespace zf {

// The links between entries, stored in Entry_Links by section number and
// record ID. Every function raises DatabaseException when SQLite fails.

// One link as stored, seen from its source.
struct EntryLink {
    qint64 id = 0; // 0 when the stored ID is no integer or is shared with another link
    qint64 targetSection = 0; // as stored: it may name no section
    qint64 targetRecordID = 0;
    QString label;
    QString notes;
};

// The links from one entry, by target section and record ID. They are given
// as they are read, so that those read before a failure have been given.
void ForEachLinkFrom(const StoryDatabase& db, Section section, qint64 recordID,
    const std::function<void(const EntryLink&)>& visit);

// One link as stored, with both its ends.
struct StoredEntryLink {
    qint64 sourceSection = 0; // as stored: it may name no section
    qint64 sourceRecordID = 0;
    qint64 targetSection = 0;
    qint64 targetRecordID = 0;
    QString label;
    QString notes;
};

// Every link of the fablary, by source and then target, given as they are
// read.
void ForEachEntryLink(const StoryDatabase& db, const std::function<void(const StoredEntryLink&)>& visit);

// Stored as InsertRecord stores a record, and refused as it is.
void AddEntryLink(const StoryDatabase& db, Section sourceSection, qint64 sourceRecordID,
    Section targetSection, qint64 targetRecordID, const QString& label, const QString& notes);

void DeleteEntryLink(const StoryDatabase& db, qint64 linkID);

} // namespace zf
