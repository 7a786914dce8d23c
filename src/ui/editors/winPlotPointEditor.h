#pragma once

#include "ui/editors/EditorKit.h"

// The plot point editor: one row of Plot_Points.
class winPlotPointEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winPlotPointEditor();

    QLabel* lblTitle() const { return Control<QLabel>("lblTitle"); }
    zf::TextField* txtTitle() const { return Control<zf::TextField>("txtTitle"); }
    QLabel* lblAct() const { return Control<QLabel>("lblAct"); }
    zf::TextField* txtAct() const { return Control<zf::TextField>("txtAct"); }
    QLabel* lblPOV() const { return Control<QLabel>("lblPOV"); }
    zf::TextField* txtPOV() const { return Control<zf::TextField>("txtPOV"); }
    QLabel* lblSummary() const { return Control<QLabel>("lblSummary"); }
    zf::TextArea* txtSummary() const { return Control<zf::TextArea>("txtSummary"); }

    // Shows the editor for a new plot point (record ID 0) or the stored one;
    // true only when the user saved it.
    bool EditPlotPoint(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadPlotPoint();
    bool SavePlotPoint();
    bool SaveInput() override { return SavePlotPoint(); }
};
