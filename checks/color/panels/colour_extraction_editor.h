// The colour-extraction editor: a window over one object's colour-extraction record (its parts with
// their thresholds, each part's traps with their size and lighting kind, each trap's reference
// colours), run as a sheet on a parent window or application-modal on its own.
//
// The record is edited as a copy (the parts array read at opening); OK writes the copy back as the
// object's type-14 record, Cancel leaves the record untouched. Either way the object's lighting kind
// is restored, the lighting goes back to kind 1 with a live refresh and the editor forgets the
// object. While it works, every change of the selected trap or of the spuits asks for a preview of
// the trap on the live view; a burst of changes is coalesced into one preview run from the main
// loop 0.001 s later. The lighting sheet and the threshold graph answer through the notification
// centre. One editor exists (defaultObject()); main thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <vector>

#include "checks/color/panels/hsv_plot.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTableWidget;
class QTimer;
class QWidget;

// Posted (object: the editor, no user information) when the editor run as a sheet has ended.
extern const char* const EndOfColorExtractionNotification;

namespace q7n::color {

// The editor's controls, addressed by tag.
enum ColourExtractionTag : SInt32 {
    kColourExtractionOK = 1,
    kColourExtractionCancel = 2,
    kColourExtractionLighting = 10,      // the lighting sheet for the selected trap
    kColourExtractionAddSpuit = 200,     // a new spuit, colour mode
    kColourExtractionRemoveSpuits = 201, // the selected spuits
    kColourExtractionAddColour = 210,    // a new spuit in mode 0, 1, 2
    kColourExtractionAddNoBrightness = 211,
    kColourExtractionAddGray = 212,
    kColourExtractionGraph = 300,            // the threshold graph of the stamp's statistics
    kColourExtractionDeleteStatistics = 301, // the stamp's type-12 statistics record
};

// Overlay words of the preview: outside the trap (half-transparent grey on lighting kind 4, else
// half-transparent black), matched pixels, and inside but not matched.
inline constexpr UInt32 kPreviewOutsideSide = 0x80808080u;
inline constexpr UInt32 kPreviewOutside = 0x00000080u;
inline constexpr UInt32 kPreviewMatched = 0x00FFFFFFu;
inline constexpr UInt32 kPreviewInside = 0u;
// Every pane of the split view keeps this many points.
inline constexpr double kSplitPaneMargin = 20;

// A master-detail selection over the parts array: parts → the selected part's "traps" → the
// selected trap's "spuits". Indexes are -1 when nothing is selected.
struct ColourExtractionSelection {
    int part = -1;
    int trap = -1;
    std::vector<int> spuits; // selected rows of the spuits table, ascending
};

// The editor is also the spuits controller the plots read and change.
class ColourExtraction final : public ui::MyDITL,
                               public ui::SharedPanel<ColourExtraction>,
                               public HSVSpuitSource {
public:
    // Without a running application no window can be built: "failed to load ColorExtraction.xib"
    // is logged and the editor lives on without its window.
    ColourExtraction();
    ~ColourExtraction() override;

    // Opens the editor on obj. With a parent: as a sheet on it, answering 1 at once. Without:
    // application-modal, answering the run's code (1 OK, 0 Cancel). 0 without a window or object.
    int openEditor(OBJ** obj, QWidget* parent);
    // Ends the run as the sheet's end would: code 1 writes the parts back.
    void endOfEditorWithCode(int code);
    // The sheet's end: endOfEditorWithCode, then EndOfColorExtractionNotification.
    void sheetDidEnd(int returnCode);

    void myAction(SInt32 tag);
    // A double click on the spuits table at (row, column).
    void doubleAction(int row, int column);
    // Samples a colour with the pipette in mode (0 colour, 1 without brightness, 2 grey) into the
    // spuit at index spuit of the selected trap, or into a new one when spuit is -1. False when no
    // colour was taken (nothing changes then).
    bool spuitActionWith(int mode, int spuit);
    void previewSpuitColor();
    void switchWorld(int kind, bool update);
    // The lighting sheet's and the threshold graph's answers.
    void handleNotification(const char* name, const plist::Value& info);

    // The parts being edited, and the selection of the three tables.
    const plist::Array& parts() const { return parts_; }
    plist::Array& parts() { return parts_; }
    const ColourExtractionSelection& selection() const { return selection_; }
    void selectPart(int index);
    // The tables' own add buttons: a new part (judged, one trap) or a new trap of the selected
    // part, with the record's defaults; the new row is selected.
    void addPart();
    void addTrap();
    void selectTrap(int index);
    void selectSpuits(std::vector<int> rows);
    // Sets a key of the selected trap ("area", "kindOfWorld") as the trap's controls do.
    void setTrapValue(const char* key, std::int64_t value);
    // Changes of the selected spuits' keys ("group", "hsv_color", "color_gray") as the plots do.
    void spuitsChanged();

    // The spuits controller: the selected trap's spuits and their selection.
    std::size_t arrangedCount() const override;
    plist::Dict* arrangedObject(std::size_t index) override;
    std::vector<std::size_t> selectionIndexes() const override;
    void setSelectionIndexes(std::vector<std::size_t> indexes) override;
    void removeSelectedObjects() override;
    void spuitValuesDidChange(std::size_t index) override;

    bool isVisible() const;
    bool isOpen() const { return myoh_ != nullptr; }
    bool isPreviewNow() const { return isPreviewNow_; }
    int previewCount() const { return previewCount_; }
    // The overlay of the last preview over the object's rectangle (row-major words), and its
    // rectangle.
    const std::vector<UInt32>& lastOverlay() const { return overlay_; }
    Rect lastOverlayRect() const { return overlayRect_; }

    QDialog* window() const { return window_; }
    QTableWidget* spuitsTableView() const { return spuitsTable_; }
    HSVImageView* hueSatView() const { return hueSatView_; }
    HSVImageView* brightnessView() const { return brightnessView_; }
    OBJ** myoh() const { return myoh_; }

    // The split view keeps every pane 20 points wide.
    static double constrainMinCoordinate(double proposed) { return proposed + kSplitPaneMargin; }
    static double constrainMaxCoordinate(double proposed) { return proposed - kSplitPaneMargin; }

private:
    void build();
    void loadParts();
    void observe(bool on);
    void askPreview();
    void showTables();
    void openLighting();
    void drawOverlay(OBJ** o);
    // Keeps the shared record reader's note of whether the window is shown.
    static void setShown(bool shown);
    void openGraph();
    void deleteStatistics();
    void removeSelectedSpuits();
    plist::Dict* selectedPart();
    plist::Dict* selectedTrap();
    plist::Array* selectedSpuits();
    const plist::Array* selectedSpuits() const;

    QDialog* window_ = nullptr;
    QTableWidget* partsTable_ = nullptr;
    QTableWidget* trapsTable_ = nullptr;
    QTableWidget* spuitsTable_ = nullptr;
    HSVImageView* hueSatView_ = nullptr;
    HSVImageView* brightnessView_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    QEventLoop* loop_ = nullptr;
    QWidget* sheetParent_ = nullptr;
    OBJ** myoh_ = nullptr;
    plist::Array parts_;
    ColourExtractionSelection selection_;
    std::vector<std::uint64_t> observers_; // notification tokens while open
    plist::Array plotDots_;                // the plots' extra dots, emptied before every preview
    std::vector<UInt32> overlay_;
    Rect overlayRect_{};
    int saveKindOfWorld_ = 0;
    int previewCount_ = 0;
    bool hasShowWindowOnce_ = false;
    bool isPreviewNow_ = false;
    bool showing_ = false;
};

// The converter the editor gives the pipette: rgb2hsv, answering 0.
UInt8 myColorConverter(float r, float g, float b, float* h, float* s, float* v);

} // namespace q7n::color
