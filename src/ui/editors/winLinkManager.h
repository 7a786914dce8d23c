#pragma once

#include "ui/editors/EditorKit.h"

// The link manager: lists the links that start at one entry, the source,
// adds links from it to entries of the sections links may point at and
// removes them. Every change is written at once; there is nothing to save.
class winLinkManager : public zf::EditorWindow {
    Q_OBJECT
public:
    winLinkManager();
    ~winLinkManager() override;

    QLabel* lblSourceTitle() const { return Control<QLabel>("lblSourceTitle"); }
    QLabel* lblSourceValue() const { return Control<QLabel>("lblSourceValue"); }
    QLabel* lblTargetSection() const { return Control<QLabel>("lblTargetSection"); }
    zf::PopupMenu* popupTargetSection() const { return Control<zf::PopupMenu>("popupTargetSection"); }
    QLabel* lblTargetRecord() const { return Control<QLabel>("lblTargetRecord"); }
    zf::PopupMenu* popupTargetRecord() const { return Control<zf::PopupMenu>("popupTargetRecord"); }
    QLabel* lblRelationship() const { return Control<QLabel>("lblRelationship"); }
    zf::TextField* txtRelationship() const { return Control<zf::TextField>("txtRelationship"); }
    QLabel* lblNotes() const { return Control<QLabel>("lblNotes"); }
    zf::TextArea* txtNotes() const { return Control<zf::TextArea>("txtNotes"); }
    QPushButton* btnAddLink() const { return Control<QPushButton>("btnAddLink"); }
    zf::ListBox* lstLinks() const { return Control<zf::ListBox>("lstLinks"); }
    QPushButton* btnDeleteLink() const { return Control<QPushButton>("btnDeleteLink"); }
    QPushButton* btnClose() const { return Control<QPushButton>("btnClose"); }

    // ---- control event handlers ----
    void popupTargetSection_SelectionChanged(zf::PopupMenu*) { LoadTargetRecords(); }
    void btnAddLink_Pressed() { AddLink(); }
    void lstLinks_SelectionChanged(zf::ListBox*) { UpdateButtons(); }
    void btnDeleteLink_Pressed() { RemoveSelectedLink(); }
    void btnClose_Pressed();

    // Shows the links of one entry, named by its section index, its record ID
    // and the title the main window's list shows for it; returns when the
    // user closes the window, always true. Database errors are reported
    // inside the window.
    bool EditLinks(const zf::StoryDatabase& db, int section, qint64 recordID, const QString& title);

private:
    void AddLink();
    void LoadLinks();
    void LoadTargetRecords();
    void LoadTargetSections();
    void RemoveSelectedLink();
    void UpdateButtons();

    void DefaultButtonPressed() override { btnAddLink_Pressed(); }
    void CancelButtonPressed() override { btnClose_Pressed(); }

    QString mSourceDisplayName;
    qint64 mSourceRecordID = 0;
    int mSourceSection = 0;
};
