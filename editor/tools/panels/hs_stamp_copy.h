// The stamp copy window of the stamp menu: the pack stamps with their use counts (source list,
// a ticked "delete" column marks stamps for deletion), the destinations, the chosen source and
// previews of the stamps' first pictures. Buttons by tag: 1 and 2 end the window with their
// code, 3 rebuild the list, 4 delete the marked stamps, 11 copy, 12 take the selected entry as
// source, 13 clear the source, 14 add the selected entries to the destinations, 15 remove the
// selected destinations. The close box ends with 2. Modal; one shared window.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <vector>

#include "editor/tools/edit/stamp_copy.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace q7n::edit {

// A stamp's first picture, fitted with its proportions and inset by 5, with the pack's outline.
class HS_ImageView : public QWidget {
public:
    explicit HS_ImageView(QWidget* parent);
    void setDrawOh(OBJ** stamp);
    OBJ** drawOh() const { return drawOh_; }
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OBJ** drawOh_ = nullptr;
    QImage image_;
};

class HS_StampCopy : public QDialog {
public:
    HS_StampCopy();
    static HS_StampCopy* getSharedController();

    // 0 when the window may not open (board objects or a whole-board image), else the code the
    // run ended with (1, or 2 after a copy, Cancel or the close box).
    int open_HS_StampCopy_Win();
    void myAction(int tag);

    StampCopyLists& lists() { return lists_; }
    QTableWidget* sourceTable() const { return mTabView_; }
    QTableWidget* distTable() const { return mDistTabView_; }
    QPushButton* execButton() const { return execButton_; }
    HS_ImageView* sourcePreview() const { return mSrcView_; }
    QLabel* sourceName() const { return mSrcNameText_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void tableUpdate();
    void showLists();
    void checkExec();
    void stampCopyProc();
    std::vector<std::size_t> selectedRows(QTableWidget* table) const;
    void readMarks();
    StampCopyLists lists_;
    QTableWidget* mTabView_ = nullptr;
    QTableWidget* mDistTabView_ = nullptr;
    HS_ImageView* mView_ = nullptr;
    HS_ImageView* mSrcView_ = nullptr;
    HS_ImageView* mDistView_ = nullptr;
    QLabel* mSrcNameText_ = nullptr;
    QPushButton* execButton_ = nullptr;
    bool filling_ = false;
};

// The stamp menu's command; the object is not used.
int Open_HS_StampCopy_Win(OBJ** obj);

} // namespace q7n::edit
