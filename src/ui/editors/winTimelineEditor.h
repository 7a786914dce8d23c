#pragma once

#include "ui/editors/EditorKit.h"

// The timeline event editor: one row of Timeline, with the whole number that
// places the event in the timeline's order.
class winTimelineEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winTimelineEditor();

    QLabel* lblTitle() const { return Control<QLabel>("lblTitle"); }
    zf::TextField* txtTitle() const { return Control<zf::TextField>("txtTitle"); }
    QLabel* lblDate() const { return Control<QLabel>("lblDate"); }
    zf::TextField* txtDate() const { return Control<zf::TextField>("txtDate"); }
    QLabel* lblOrder() const { return Control<QLabel>("lblOrder"); }
    zf::TextField* txtOrder() const { return Control<zf::TextField>("txtOrder"); }
    QLabel* lblDescription() const { return Control<QLabel>("lblDescription"); }
    zf::TextArea* txtDescription() const { return Control<zf::TextArea>("txtDescription"); }

    // Shows the editor for a new event (record ID 0) or the stored one; true
    // only when the user saved it.
    bool EditTimelineEvent(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadTimelineEvent();
    bool SaveTimelineEvent();
    bool SaveInput() override { return SaveTimelineEvent(); }
};
