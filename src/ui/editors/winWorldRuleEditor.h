#pragma once

#include "ui/editors/EditorKit.h"

// The world rule editor: one row of World_Rules, its category, rule name,
// effect and limitations.
class winWorldRuleEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winWorldRuleEditor();

    QLabel* lblCategory() const { return Control<QLabel>("lblCategory"); }
    zf::TextField* txtCategory() const { return Control<zf::TextField>("txtCategory"); }
    QLabel* lblRuleName() const { return Control<QLabel>("lblRuleName"); }
    zf::TextField* txtRuleName() const { return Control<zf::TextField>("txtRuleName"); }
    QLabel* lblEffect() const { return Control<QLabel>("lblEffect"); }
    zf::TextArea* txtEffect() const { return Control<zf::TextArea>("txtEffect"); }
    QLabel* lblLimitations() const { return Control<QLabel>("lblLimitations"); }
    zf::TextArea* txtLimitations() const { return Control<zf::TextArea>("txtLimitations"); }

    // Shows the editor for a new world rule (record ID 0) or the stored one;
    // true only when the user saved it.
    bool EditWorldRule(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadWorldRule();
    bool SaveWorldRule();
    bool SaveInput() override { return SaveWorldRule(); }
};
