// The chip editor: the one shared window controller in which an operator teaches and tunes the
// parameters of one chip object. It opens modally over the main window for the board view's
// object, learns or loads the chip's five regions from the current image, shows them with the
// limit tables, the result layers, the modify menu, the body-colour list and the debug pane, and
// on OK writes the parameters into the object and every object of its stamp; Cancel restores the
// object exactly as it was.
//
// ChipParts is a plain controller owning its window (made once, kept for the run). Its operations
// are grouped by concern, one source file each: the window, opening, closing and the test
// (chip_parts.cpp), the new stamp and the body-colour list (chip_parts_new_stamp.cpp), the limit
// tables (chip_parts_tables.cpp), the result layers and the modify menu (chip_parts_modify.cpp),
// the configuration panel's apply (chip_parts_config.cpp), the debug pane (chip_parts_debug.cpp)
// and the image experiments (chip_parts_pole.cpp). Every concern reads and writes the fields below
// directly; they are the editor's state for one opening. Main thread only.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "checks/chip/chip_record.h"
#include "checks/chip/chip_teach.h"
#include "checks/chip/panels/chip_draw_image_view.h"
#include "checks/chip/panels/chip_parts_config.h"
#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/toolbox/vimage_buffer.h"

struct OBJ;
class QComboBox;
class QEventLoop;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace q7n::chip {

// The tags of the editor window's controls.
enum ChipPartsTag : int {
    kChipPartsOK = 1,
    kChipPartsClose = 2, // Cancel and the close box
    kChipPartsNewStamp = 90,
    kChipPartsRelearn = 96,
    kChipPartsConfigTag = 97,
    kChipPartsModify = 98,
    kChipPartsReset = 99,
    kChipPartsTest = 100,
    kChipPartsSimple = 101,
    kChipPartsEqualization = 102,
    kChipPartsPaint = 103,
    kChipPartsLighting = 104,
    kChipPartsFindPole = 110,
    kChipPartsDebugImage = 111,
    kChipPartsTab = 200,
    kChipParts3DFlag = 201,
    kChipPartsBodyColorBox = 300,
};

// One row of the limit table, one per region in region order 0 to 4. Sizes are shown as the
// allowed deviation (1 - the stored least ratio); the "2" fields are the last seen values.
struct ChipLimitRow {
    QString name;
    int index = 0;
    QImage colorRef;
    QImage colorMy;
    float colorLimit = 0;
    float colorLimit2 = 0;
    float sizeLimit = 0;
    float sizeLimit2 = 0;
    int colorEnable = 0;
    int colorEnable2 = 0;
    int sizeEnable = 0;
    int sizeEnable2 = 0;
    float colorDiff = 0;
    QColor colorDiffNG = Qt::black;
    float sizeDiff = 0;
    QColor sizeDiffNG = Qt::black;
};

// The window-level values: limits, 3D switches and the shown results.
struct ChipWindowDictionary {
    QImage image;
    int chipAngleLimit = 0; // degrees; 0 = no angle check
    int chipDiffLimit = 0;  // percent; 0 = no shift check
    int selectedTab = 0;
    bool is3DEnabled = false;
    int do3DInspection = 0;
    float diff_height = 0;
    float pole_diff_height = 0;
    float chipAngle = 0;
    QColor angleNG = Qt::black;
    float chipDiff = 0;
    QColor posDiffNG = Qt::black;
};

// One row of the 3D table (the left and right electrode).
struct Chip3DRow {
    QString name;
    int index = 0; // 6 and 7
    float reference_height = 0;
    float current_height = 0;
    float reference_height2 = 0;
    int result = 0;
};

// One item of the modify pop-up; the tags are bit flags, "chip_all_update" has the negative one.
struct ChipModifyItem {
    std::string key; // its localised title's key; empty for a separator
    SInt32 tag = 0;
    bool separator = false;
};

// One swatch of the body-colour collection.
struct ChipBodyColorSwatch {
    QImage image;
};

// The box around the body-colour collection: it takes every click inside it, and a double click
// asks the shared editor to delete the selected colour.
class MyBox : public QFrame {
public:
    explicit MyBox(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The text of a localisation key (the key itself when the tables have none).
QString localized(const char* key);

class ChipParts final : public QObject {
public:
    // ---- Main window: making, opening, closing, apply on OK, the test, re-learning, 3D. ----
    static ChipParts* getSharedController();
    // Makes the window ("failed to load ChipParts nib" when it cannot be made).
    ChipParts();
    ~ChipParts() override;
    // Fills the debug pop-up's titles.
    void awakeFromNib();
    // 1 OK, 2 cancelled, 0 no window.
    int open_ChipParts_Win(OBJ** obj);
    int show_ChipParts_Win(OBJ** obj);
    OBJ** currentObj() const { return myOh; }
    Chip* getChipParam() { return &chipParam; }
    void setChipParam(const Chip& chip);
    void ResetParam();
    bool is3DView() const;
    void setGoldenStampEnabled(bool on);
    void setGoldenStampUsed(bool on);
    void setGoldenStampHidden(bool on);
    void setResultFindPole(int value);
    void setIndexOfFindPole(int value);
    bool copySampleImageFor3D(const vImage_Buffer* image);
    QWidget* fetchOpenGLView() const { return nullptr; }
    bool removeOpenGLView() { return false; }
    void resamplingInspectionParam(OBJ** obj);
    void disp3DReplyData(const void* reply, const void* paramDictionary, OBJ** obj, Chip* param);
    void doTest3D(OBJ** obj, Chip* param, int inspectionResult);
    bool moveTo3DInspectionPosition(OBJ** obj);
    void namesLocalize();
    // Every control's action; the tag decides (the close box is 2).
    void myAction(int tag, QObject* sender = nullptr);
    bool windowShouldClose();
    void doTest();
    void testChipParts();
    bool resampling();
    // After the modal loop with its code: restores or applies, frees the images; answers the code.
    int closeChipParts(int code);
    // OK: the tables into the object and the object's parameters into every object of its stamp.
    void applyChipParts();
    // Opening, step 13: the sample image learned (or the stored record kept) and shown.
    void learnAtOpening(OBJ** obj);
    // The 3D switches off when the learned chip is too large for the height measurement.
    void check3DAvailable(OBJ** obj);
    // Ends the modal loop with the code (0 restarts it).
    void endModal(int code);
    // The new-stamp command shows the golden-stamp flags: hidden, or enabled.
    void bindGoldenStamp();

    // ---- NewStamp and BodyColorList: the golden stamp and the body-colour collection. ----
    void inputNameDidEnd(QWidget* sheet, int returnCode, void* contextInfo);
    void setBodyColorList(OBJ** obj);
    void addBodyColorList(UInt8 R, UInt8 G, UInt8 B);
    QImage makeRGB_image_forBodyColor(float R, float G, float B) const;
    void clearBodyColorList(OBJ** obj);
    void doubleClick();

    // ---- CONTROLLER: the limit table, the window dictionary and the 3D table. ----
    void setUpController(OBJ** obj);
    void clearController();
    // The left/right mirror of a changed limit (key: "colorLimit", "sizeLimit", "colorEnable",
    // "sizeEnable" or "diff_height").
    void observeValueForKeyPath(const std::string& key);
    void setMy(OBJ** obj);
    bool param2Obj(OBJ** obj);
    bool param2Obj(OBJ** obj, bool need3D);
    // The rows and the window dictionary as the values param2Obj writes back.
    ChipEditorValues editorValues() const;
    void copyRefColor(OBJ** from, OBJ** to);
    void copyBodyColor(OBJ** from, OBJ** to);
    void copyMasterParam(OBJ** from, OBJ** to);
    void copy3DParam(OBJ** from, OBJ** to);
    void setImage(const vImage_Buffer* buffer);
    void setImageToSubView(const vImage_Buffer* buffer, int n);
    QImage makeRGB_image(float R, float G, float B) const;
    QImage updateRefRGB_image(const QImage& image, float R, float G, float B) const;
    static float ReverseSizeLimit(float x) { return chipReverseSizeLimit(x); }
    // The limit table's columns, named by their identifiers (the localised header texts).
    enum LimitColumn : int {
        kLimitName,
        kLimitColorRef,
        kLimitColorMy,
        kLimitColorEnable,
        kLimitColorLimit,
        kLimitColorDiff,
        kLimitSizeEnable,
        kLimitSizeLimit,
        kLimitSizeDiff,
        kLimitColumns
    };
    // Shows the rows in chipPartsTable and chipParts3DTable when the window has them; the first call
    // binds the limit table's edits to the rows.
    void showLimitTable();
    // A cell of the limit table was edited: its row takes the value, then the mirror runs while the
    // observations are on.
    void limitTableEdited(int row, int column);
    bool limitObserving = false;    // between setUpController and clearController
    bool limitTableFilling = false; // showLimitTable is writing the cells

    // ---- MODIFY: the result rectangles and the false-call modify menu. ----
    int drawResultRects(OBJ** obj, bool ngOnly);
    void removeResultsRect();
    void setModifyMenu(OBJ** obj);
    void modifyMenuAction(OBJ** obj);
    long ShouldAddPicture(OBJ** obj);

    // ---- ChipConfig: the configuration panel run and applied. ----
    void openConfigWindow();

    // ---- Debug pane: shown with Command+Control on Cancel, ten image filters. ----
    bool enterDebugMode();
    void debugImage();

    // ---- POLE: the image experiments of the editor's own images. ----
    bool copyVimage(vImage_Buffer* buffer);
    bool copyEachVim(vImage_Buffer* buffer, int kindOfWorld);
    void Reset();
    void FindPole();
    void Simple();
    void Equalization();
    void Paint();
    void Lighting(QObject* sender);

    // ---- Fields, in order. ----
    QPointer<QWidget> mWindow;
    std::vector<ChipWindowDictionary> mController; // one dictionary when filled
    ImageView* mImageView = nullptr;
    QComboBox* mLightingButton = nullptr;
    QComboBox* mModifyButton = nullptr; // item data: the item's tag
    QComboBox* mDebugButton = nullptr;
    QPushButton* mUpdateButton = nullptr;
    QPushButton* mInitializeButton = nullptr;
    QTableWidget* chipPartsTable = nullptr;
    QTableWidget* chipParts3DTable = nullptr;
    std::vector<ChipBodyColorSwatch> CVController;
    QListWidget* collectionView = nullptr; // single selection: the view and the record stay alike
    Chip chipParam{};
    std::vector<ChipLimitRow> mController2;
    std::map<std::string, QString> nameController;
    std::vector<Chip3DRow> tableController3D;
    QWidget* debugButton = nullptr;
    int contentsCopy = 0;
    int testCount = 0;
    int sizeChangeFlag = 0;
    int picChangeFlag = 0;
    int adjustRefColorFlag = 0;
    int changeBodyColorFlag = 0;
    int changeThetaLimitFlag = 0;
    UInt32 changeModifyFlag = 0;
    bool dontObserbValue = false;
    bool goldenStampEnabled = false;
    bool goldenStampUsed = false;
    bool goldenStampHidden = false;
    ChipPartsConfig* configController = nullptr; // made on first use
    QWidget* mMainView = nullptr;
    QWidget* mDebugView = nullptr;
    char debugMode = 0;
    bool drawDebugLine = false;
    Rect objRectSave{};
    int resultFindPole = -1;
    int indexOfFindPole = 5;
    bool is3DEnabled = false;
    bool resampling3DParams = false;
    bool didAptp = false;
    LongPoint nowPos{};
    OBJ** myOh = nullptr;
    OBJ** obj3DCellAid = nullptr;
    vImage_Buffer vimage{};
    vImage_Buffer eachVim[10]{};
    vImage_Buffer vImageFor3D{};
    DrawImageView* subviews[3]{};

    // The modify items offered now, in the pop-up's order.
    std::vector<ChipModifyItem> modifyItems;

private:
    QEventLoop* loop_ = nullptr;
};

// A copy of the buffer's pixels (height x row bytes, freed with freeVimage); false, *to empty, when
// there are none or memory is refused.
bool duplicateVimage(const vImage_Buffer& from, vImage_Buffer* to);
void freeVimage(vImage_Buffer* buffer);

// The side forEachChipStampMate reports for a chip inside a pack.
inline constexpr long kChipMateInPack = -1;
// Every object other than edited with the stamp number, on board side A, board side B and the
// stamps in that order (side 0, 1 or 2), and every chip child of the stamp inside a pack of those
// sides (kChipMateInPack); packTouched follows each pack that had such a child. Nothing for stamp
// number 0.
void forEachChipStampMate(OBJ** edited, SInt16 stampNo,
                          const std::function<void(OBJ** mate, long side)>& visit,
                          const std::function<void(OBJ** pack)>& packTouched);

// A test started by the editor runs. The chip check reads it through its bag's slot of the same
// name; the global of that name belongs to the picture-position adjustment.
extern int gFrom_chipPartsTest;

} // namespace q7n::chip

// The object's rectangle when the editor opened; all zero while it is closed.
extern Rect gChipPartsOriginalRect;
// The editor's modal loop runs.
extern bool gShowWindowOfChipParts;

// Runs the chip editor for the object: 1 OK, 2 cancelled, 0 the window cannot be made.
int Open_ChipParts_Win(OBJ** obj);
// Whether the editor's modal loop runs.
bool ShowWindowOfChipParts();
// While the editor is open on this object, puts its opening rectangle back into it (1); else 0.
int setChipPartsRect(OBJ** obj);
