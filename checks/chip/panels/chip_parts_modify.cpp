// The chip editor's result rectangles and its false-call modify menu: the corrections that would
// make the failing checks pass, offered after a test and applied on choice.
#include <QComboBox>
#include <QIcon>
#include <QPixmap>

#include <cmath>
#include <cstdlib>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_view_step.h"
#include "checks/chip/chip_check.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/chip_modify_menu.h"
#include "checks/chip/panels/chip_parts.h"
#include "files/stamp_reference_pictures.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_record.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/resources/resources.h"
#include "platform/ui/alerts.h"
#include "ui/panels/small_control_widgets.h"

namespace q7n::chip {
namespace {

// The board view's object panel command that captures the current image as a new picture.
constexpr short kExtenAddPicture = 3;
// A picture search scoring this much finds the chip well enough: a failing body colour is then
// a colour of its own, not a misplaced view.
constexpr long kGoodPictureScore = 61;
// Start value for the picture search. It lies below kGoodPictureScore, so a search that never runs
// counts as a poor match and leads to a new picture.
constexpr long kNoPictureScore = -50;
// At this many pictures a body colour failure with a poor search score changes nothing: no picture
// is captured and no colour is added.
constexpr int kMaxPictures = 24;
// The lighting world the picture search captures in before it compares.
constexpr UInt8 kSearchLighting = 2;
constexpr const char* kAutoModifyImage = "db_arrowr1.tif";

QRectF qRectOf(const NSRect& r) {
    return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

// A negative match value marks a failure; zero still passes. Either colour or size is enough to
// fail the region.
bool regionFails(const ChipPartResult& r) {
    return r.color_match < 0 || r.size_match < 0;
}

} // namespace

// Verdicts come from the object's stored record, but the rectangles come from the panel's own
// chipParam, so both must describe the same test for the drawing to be right. The return value
// counts the region frames, not the centre marks, and is counted even when there is no layer to
// draw on.
int ChipParts::drawResultRects(OBJ** obj, bool ngOnly) {
    const Chip* stored = obj ? getChipPartsPtr(obj) : nullptr;
    if (!stored) return 0;
    DrawImageView* layer = subviews[1];
    QRectF imageRect;
    if (layer) layer->getViewRect(&imageRect, nullptr);
    const float height = float(imageRect.height());
    const bool angleFails = !CheckChipTheta(stored, obj::get<SInt16>(obj, kObjChipAngleLimit));
    int count = 0;
    for (int i = 0; i < 5; ++i) {
        const bool ng = regionFails(stored->result[i]);
        const ChipPart& region = chipParam.parts[i];
        const QRectF r = qRectOf(Rect2NSRect(region.rect, height));
        if (ngOnly) {
            if (!ng) continue;
            if (layer) layer->addPathRect(r, QColor(Qt::red), false);
            ++count;
            continue;
        }
        if (layer) layer->addPathRect(r, QColor(ng ? Qt::red : Qt::blue), false);
        ++count;
        // The body gets no centre mark, and a gravity point with either coordinate at 0 is treated
        // as absent.
        if (i == kChipBody || region.gravity.h == 0 || region.gravity.v == 0) continue;
        const bool pole = i == kChipLeftElectrode || i == kChipRightElectrode;
        // Rect runs top, left, bottom, right, so a centre at v 12, h 30 becomes {12, 30, 13, 31},
        // one pixel. The angle verdict belongs to the whole chip but colours only the electrodes'
        // centres.
        const Rect centre{region.gravity.v, region.gravity.h, short(region.gravity.v + 1),
                          short(region.gravity.h + 1)};
        if (layer)
            layer->addPathRect(qRectOf(Rect2NSRect(centre, height)),
                               QColor(pole && angleFails ? Qt::red : Qt::green), true);
    }
    if (count > 0 && layer) layer->update();
    return count;
}

void ChipParts::removeResultsRect() {
    if (subviews[1]) subviews[1]->removeUnSelectablePath();
    if (subviews[2]) subviews[2]->removePath();
}

// Builds modifyItems first and then mirrors it in the button, so the list is complete even without
// a button. An object without a chip record gets the same disabled menu as one with nothing to
// correct.
void ChipParts::setModifyMenu(OBJ** obj) {
    modifyItems.clear();
    if (const Chip* judged = obj ? getChipPartsPtr(obj) : nullptr) {
        for (const ChipModifyChoice& c :
             chipModifyChoices(*judged, chipAngleResult(obj), chipShiftResult(obj), sizeChangeFlag != 0))
            modifyItems.push_back({c.key, c.tag, false});
    }
    // Counted before the extra entries go in, because the later decisions depend on real
    // corrections only. Two corrections give five entries: auto, the two, a separator and the
    // update of all; one correction gives just auto and itself.
    const std::size_t offered = modifyItems.size();
    if (offered >= 1)
        modifyItems.insert(modifyItems.begin(), ChipModifyItem{"chip_auto_modify", kChipModifyAuto});
    if (offered > 1) {
        modifyItems.push_back({"", 0, true});
        modifyItems.push_back({"chip_all_update", kChipModifyAllUpdate, false});
    }
    if (offered == 0) modifyItems.push_back({"", 0, true});
    if (!mModifyButton) return;
    mModifyButton->clear();
    for (const ChipModifyItem& item : modifyItems) {
        if (item.separator) {
            mModifyButton->insertSeparator(mModifyButton->count());
            continue;
        }
        // The tag travels as item data, and modifyMenuAction reads it back from there, so entry
        // positions carry no meaning.
        mModifyButton->addItem(localized(item.key.c_str()), QVariant(int(item.tag)));
    }
    if (offered >= 1) {
        const QImage arrow = ui::qtNamedImage(kAutoModifyImage);
        if (!arrow.isNull()) mModifyButton->setItemIcon(0, QIcon(QPixmap::fromImage(arrow)));
    }
    mModifyButton->setEnabled(offered >= 1);
}

// The tag is a set of bits tested one after another, so one call can apply several corrections.
// With no button or no current entry, the auto tag is used.
void ChipParts::modifyMenuAction(OBJ** obj) {
    if (!obj || !getChipPartsPtr(obj)) return;
    SInt32 tag = kChipModifyAuto;
    if (mModifyButton && mModifyButton->currentIndex() >= 0)
        tag = SInt32(mModifyButton->currentData().toInt());
    if (tag < 0) {
        tag = 0;
        for (const ChipModifyItem& item : modifyItems) tag |= item.tag;
    }

    if (tag & kChipModifyAddBodyColor) {
        const long score = ShouldAddPicture(obj);
        const UInt8* body = chipParam.parts[kChipBody].color;
        if (score >= kGoodPictureScore) {
            if (addBody_Color(obj, body[1], body[2], body[3])) {
                // One colour was appended to the record, so one swatch is appended too; this keeps
                // swatch rows equal to record indices.
                addBodyColorList(body[1], body[2], body[3]);
                ++changeBodyColorFlag;
            } else {
                _Q7N_NSRunAlertPanel("Because I exceeded the number of the limits, the processing failed.",
                                     "", "OK", "", "");
            }
        } else if ((**obj).picNum < kMaxPictures) {
            inspection::boardViewPort().extenButton(obj, kExtenAddPicture);
            ++picChangeFlag;
            // picNum is read again after the capture command, so the last index takes in a picture
            // just added: with 4 pictures it is 3.
            const short newest = short((**obj).picNum - 1);
            if (newest >= 0 && get_copyobjPic(obj, newest) && makeBodyRGB(obj, get_copyobjPic(obj, newest))) {
                setBodyColorList(obj);
                ++changeBodyColorFlag;
            }
        }
    }
    if (tag & kChipModifyAreaLimit) {
        inspection::boardViewPort().extenButton(obj, kExtenAddPicture);
        ++picChangeFlag;
    }
    if (tag & kChipModifyAngleLimit) {
        // The new limit is derived from the measured angle and goes to both the object and the
        // panel's controller, so the two stay equal.
        const SInt16 limit = chipAngleLimitFor(thetaOfChipResult(getChipPartsPtr(obj)));
        obj::set<SInt16>(obj, kObjChipAngleLimit, limit);
        if (!mController.empty()) mController.front().chipAngleLimit = limit;
        ++changeThetaLimitFlag;
    }
    if (tag & kChipModifyShiftLimit) {
        // The shift is signed but the limit is a magnitude: a shift of -7 gives a limit of 7.
        const SInt16 limit = SInt16(std::abs(chipShiftResult(obj)));
        obj::set<SInt16>(obj, kObjChipShiftLimit, limit);
        if (!mController.empty()) mController.front().chipDiffLimit = limit;
    }
    if (tag & kChipModifySizeChange) {
        resampling();
        // setModifyMenu passes this flag on when it asks for the choices, so it is cleared once
        // the size change has been applied.
        sizeChangeFlag = 0;
    }
    bool aided = false;
    for (const ChipRefColorAid& aid : kChipRefColorAids) {
        if (!(tag & aid.tag)) continue;
        Chip* stored = getChipPartsPtr(obj);
        if (!stored) break;
        UInt8* colour = stored->parts[aid.region].color;
        // Channels 1 to 3 are blended from the stored colour and the panel's; channel 0 stays as
        // it is. The counter rises per channel, so one region adds 3.
        for (int c = 1; c <= 3; ++c) {
            colour[c] = blendRefColor(colour[c], chipParam.parts[aid.region].color[c]);
            ++adjustRefColorFlag;
        }
        aided = true;
    }
    // Called once after all regions are blended, not per region.
    if (aided) setMy(obj);

    // The 3D items are never offered here (no height measurement registers), so the 2D tab shows.
    if (!mController.empty()) mController.front().selectedTab = 0;
    if (mWindow) mWindow->update();
    testCount = 0;
}

// Scores how well the object's pictures match the current view. The global flag is up for the
// whole search and must be lowered on every way out, so an early return added here would leave it
// set.
long ChipParts::ShouldAddPicture(OBJ** obj) {
    gFrom_chipPartsTest = 1;
    long score = kNoPictureScore;
    SwitchWorld(kSearchLighting);
    doSGIdleIdle();
    SwitchWorld_NoCapture(0);
    // The search can move the object's rectangle; restoring it keeps this a pure query.
    const Rect saved = (**obj).rect;
    if (GWorldPtr world = GetTargetWorld((**obj).worldNo, ((**obj).flags & kObjFlagZoomed) ? 1 : 0))
        FindChipPicture(world, obj, &score);
    (**obj).rect = saved;
    gFrom_chipPartsTest = 0;
    return score;
}

} // namespace q7n::chip
