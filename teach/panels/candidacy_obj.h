// The stamp candidates window: for a new object it offers the program's stamps ranked by their
// likeness (searched on a thread while the window is up), the stamp database's stamps, the
// templates and the object types; the list holding the focus when OK is pressed decides what the
// object becomes. One controller, made on first use and kept, serves every opening as one modal
// run. Controls by tag: 1 OK, 2 Cancel (with Shift and Control: the debug area), 100 the lighting
// filter, 201 reload the templates, 202 add the object as a template, 300 the pack-folder sheet;
// on the sheet 1 OK and 2 Cancel.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QSplitter>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "teach/candidacy_rules.h"
#include "teach/candidacy_search.h"
#include "teach/stamp_pickup.h"
#include "teach/template_store.h"
#include "teach/type_select.h"

class QButtonGroup;
class QCheckBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace q7n::teach {

class CandidacyObj;

// The candidate window: tells its controller when the focus moved to another control.
class CandidacyWindow : public QWidget {
public:
    explicit CandidacyWindow(CandidacyObj* delegate);
    // Gives the control the focus; the controller hears of a real change. Always true.
    bool makeFirstResponder(QWidget* responder);
    QWidget* firstResponder() const { return firstResponder_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void focusMoved(QWidget* now);
    CandidacyObj* delegate_;
    QWidget* firstResponder_ = nullptr;
};

// A grid of candidates whose double click runs the double action on its target.
class MyCollectionView : public QListWidget {
public:
    explicit MyCollectionView(QWidget* parent);
    void setDoubleAction(std::function<void(MyCollectionView*)> action) { doubleAction_ = std::move(action); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(MyCollectionView*)> doubleAction_;
};

// The template list, whose double click runs its double action on the row under the mouse.
class TemplateTableView : public QTableWidget {
public:
    explicit TemplateTableView(QWidget* parent);
    void setDoubleAction(std::function<void()> action) { doubleAction_ = std::move(action); }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> doubleAction_;
};

// The stack of list panes over a blue gradient, divided by 1-pixel dividers; a height change is
// shared among the panes above their minimum.
class CandidacySplitView : public QSplitter {
public:
    explicit CandidacySplitView(QWidget* parent);
    std::vector<float> minimumHeights;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// "%@/%ld": the value and the number of stamp candidates before the light filter (0 without
// controller).
QString StampArrayCountTransformer(const QString& value);

class CandidacyObj {
public:
    CandidacyObj();
    ~CandidacyObj();
    CandidacyObj(const CandidacyObj&) = delete;
    CandidacyObj& operator=(const CandidacyObj&) = delete;

    // The one controller, made on first use.
    static CandidacyObj* getSharedController();

    // The opening for the object: its result code (0 cancelled or nothing done).
    long open_CandidacyObj_Win(OBJ** obj);
    long show_CandidacyObj_Win(Rect screenRect);
    void stopModalWithCode(long code);
    long replaceObj(OBJ** obj);
    // The type chosen in the pop-up with the state of the zoom and with-pack boxes.
    TypeSelectChoice typeSelectChoice() const;

    void setStampName(const char* name) { stampName_ = name ? name : ""; }
    const std::string& stampName() const { return stampName_; }
    void setNcMode(long mode) { ncMode_ = mode; }
    long ncMode() const { return ncMode_; }
    void setZData(SInt32 z) { zData_ = z; }
    SInt32 zData() const { return zData_; }
    void setIsMakingCandidacy(bool on) { isMakingCandidacy_ = on; }
    bool isMakingCandidacy() const { return isMakingCandidacy_; }

    void myAction(int tag);
    void buttonActionOK();
    void doubleaction();
    void changedFirstResponder(QWidget* responder);
    void arrangeFirstResponder();
    void AdjustWindowFrameAndDisplay(bool animate);
    void setEnabledSelectedForLight(bool enabled, bool selected, int index);

    // The pack-folder sheet.
    bool shouldOpenNCConfigWindow() const;
    void openNCConfigWindow();
    void ncConfigAction(int tag);
    void observeValueForNCConfig(const QString& folderName);

    // The lists: 0 stamp candidates, 1 database candidates, 2 templates; the number of arranged
    // entries (-1 for another kind).
    long arrangedCountAtKind(int kind) const;
    // The entries of the stamp-candidate list, before the light filter.
    long candidateCount() const { return long(candidates_.size()); }
    // The view showing that list, or null for another kind.
    QAbstractItemView* controllerAtKind(int kind) const;
    // The search's end: the ranked list into the stamp-candidate list.
    void candidaryFinished(std::vector<StampCandidate>&& list);

    // Parts of the window (tests and the sheet's owner).
    CandidacyWindow* window() const { return window_; }
    QWidget* control(int tag) const;
    MyCollectionView* stampView() const { return stampView_; }
    MyCollectionView* dbStampView() const { return dbStampView_; }
    QTableWidget* newTableView() const { return newTableView_; }
    QComboBox* typeSelectButton() const { return typeSelectButton_; }
    QDialog* ncConfigWindow() const { return ncConfigWindow_; }
    QWidget* debugBox() const { return debugBox_; }
    unsigned debugMode() const { return debugMode_; }
    bool ncConfigValid() const { return ncConfigValid_; }
    QString ncConfigErrorMessage() const { return ncConfigError_; }
    int selectedIndexOfLight() const { return selectedIndexOfLight_; }
    QWidget* lastResponder() const { return mLastResponder_; }
    // Whether the window's modal run is going on.
    bool running() const { return loop_ != nullptr; }

private:
    void buildWindow();
    void buildNCConfigWindow();
    void rearrangeCandidates();
    void showTemplates();
    void layoutPanes();
    void placeWindowBeside(Rect viewRect);
    void init_TypeSelect_Controller();
    void insertSpecialMenu();
    void removeSpecialMenu();
    void typeSelectAction(int index);
    void adjustInterface(bool initial);
    void doubleaction4();
    const TemplateEntry* selectedTemplate() const;
    QWidget* responderOf(CandidacyFocus focus) const;
    const StampCandidate* selectedCandidate() const;
    const DBCandidate* selectedDBCandidate() const;

    CandidacyWindow* window_ = nullptr;
    OBJ** myoh_ = nullptr;
    std::vector<StampCandidate> candidates_; // the candidate controller's content
    std::vector<std::size_t> arranged_;      // its arranged entries (the light filter)
    std::vector<DBCandidate> dbStamps_;
    MyCollectionView* stampView_ = nullptr;
    MyCollectionView* dbStampView_ = nullptr;
    TemplateTableView* newTableView_ = nullptr;
    QComboBox* typeSelectButton_ = nullptr;
    bool didInsertedMenus_ = false;
    std::vector<TypeSelectItem> builtTypeItems_;
    QCheckBox* flipZoomButton_ = nullptr;
    QCheckBox* withPack_ = nullptr;
    unsigned lastWithPack_ = 1;
    CandidacySplitView* splitView_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QButtonGroup* lightSegment_ = nullptr;
    int selectedIndexOfLight_ = 0;
    long ncMode_ = 0;
    std::string stampName_;
    SInt32 zData_ = SInt32(0x80000000);
    QDialog* ncConfigWindow_ = nullptr;
    QLineEdit* ncFolderName_ = nullptr;
    QLabel* ncErrorMessage_ = nullptr;
    QPushButton* ncOK_ = nullptr;
    bool ncConfigValid_ = true;
    QString ncConfigError_;
    unsigned debugMode_ = 0;
    QWidget* debugBox_ = nullptr;
    QLabel* debugCount_ = nullptr;
    QWidget* mLastResponder_ = nullptr;
    bool isMakingCandidacy_ = false;
    QEventLoop* loop_ = nullptr;
};

// The window for an object: the NC part's name or null, the stamp number for a new stamp, the NC
// mode. Its result code; 0 when the window cannot be made.
long Open_CandidacyObj_Win(OBJ** obj, const char* name, SInt32 zData, long ncMode);

} // namespace q7n::teach
