// The chip editor's golden stamp (a new stamp made from the edited object) and its body-colour
// collection. The collection shows the record's further body colours one swatch each, in the
// record's order, so that a swatch's row is its entry's index; it allows one selection at a time,
// so that a deletion removes the same one entry from the view and from the record.
#include "checks/chip/panels/chip_parts.h"

#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

#include "camera/doal_worlds.h"
#include "checks/chip/chip_check.h"
#include "checks/chip/chip_image.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "files/stamp_reference_pictures.h"
#include "inspection/board_view_port.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/universal_handle.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "platform/system/alert_hook.h"
#include "platform/system/text_encoding.h"

namespace q7n::chip {

namespace {

// The side of a body-colour swatch, in pixels.
constexpr int kSwatchSide = 8;
// The picture-capture command of the object panel.
constexpr short kExtenNewPicture = 3;
// Bit 3 of the filter-state word, cleared when a stamp is made of the object.
constexpr UInt16 kFilterStateStampMade = 0x8;

std::string localizedText(const char* key) {
    char text[1024] = {};
    GetCStringsByKey(key, text);
    return text;
}

Chip* recordOf(OBJ** obj) {
    return obj && *obj && getUniversalHandle(obj, kChipDataTypeUniversal) ? getChipPartsPtr(obj) : nullptr;
}

} // namespace

MyBox::MyBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
}

// The box takes the clicks of the views inside it: a double click asks for the deletion, every
// other click goes on to the collection (its selection).
bool MyBox::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void MyBox::mousePressEvent(QMouseEvent* event) {
    QFrame::mousePressEvent(event);
}

void MyBox::mouseDoubleClickEvent(QMouseEvent*) {
    if (ChipParts* editor = ChipParts::getSharedController()) editor->doubleClick();
}

// ---- The golden stamp ------------------------------------------------------------------------------

void ChipParts::inputNameDidEnd(QWidget* sheet, int returnCode, void* contextInfo) {
    if (sheet) sheet->hide();
    OBJ** p = myOh;
    if (returnCode != 1 || !p) return;
    char name[1024] = {};
    if (!chipPartsPorts().HS_vuzo_checkInputName(static_cast<const char*>(contextInfo), name)) return;

    if (Chip* rec = recordOf(p)) {
        std::memcpy(rec, &chipParam, sizeof(Chip));
        rec->numOfBodyColor = 0;
        setBodyColorList(p);
    }
    for (short n = short((**p).picNum - 1); n >= 0; --n) cutPicHandle(p, n);
    (**p).rect = objRectSave;
    inspection::boardViewPort().extenButton(p, kExtenNewPicture);
    (**p).rollFlag = 0;

    OBJ** stamp = addShapeObj(p, name);
    if (!stamp) return;
    update_stampPicture(p);
    q7n::obj::set<UInt16>(p, kObjFilterState,
                          UInt16(q7n::obj::get<UInt16>(p, kObjFilterState) & ~kFilterStateStampMade));
    upDateStampCus(stamp);

    if (mWindow) mWindow->setWindowTitle(QString::fromUtf8(name));
    long score = 30;
    const Rect before = (**p).rect;
    FindChipPicture(GetTargetWorld(1, ((**p).flags & kObjFlagZoomed) ? 1 : 0), p, &score);
    (**p).rect = before;
    vImage_Buffer image{};
    if (GetTargetVimage(p, 1, &image) && image.data) {
        freeVimage(&vimage);
        vimage = image;
        setImage(&vimage);
    }
    testChipParts();
    setGoldenStampEnabled(false);
    goldenStampUsed = true;
}

// ---- The body-colour collection --------------------------------------------------------------------

void ChipParts::setBodyColorList(OBJ** obj) {
    CVController.clear();
    if (collectionView) collectionView->clear();
    const Chip* rec = recordOf(obj);
    if (!rec) return;
    const int n = std::clamp<int>(rec->numOfBodyColor, 0, kMaxBodyColors);
    for (int i = 0; i < n; ++i)
        addBodyColorList(rec->bodyColor[i][1], rec->bodyColor[i][2], rec->bodyColor[i][3]);
}

void ChipParts::addBodyColorList(UInt8 R, UInt8 G, UInt8 B) {
    const QImage swatch = makeRGB_image_forBodyColor(R / 255.0f, G / 255.0f, B / 255.0f);
    CVController.push_back({swatch});
    if (collectionView)
        collectionView->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(swatch)), QString()));
}

QImage ChipParts::makeRGB_image_forBodyColor(float R, float G, float B) const {
    QImage swatch(kSwatchSide, kSwatchSide, QImage::Format_ARGB32);
    swatch.fill(QColor::fromRgbF(R, G, B));
    QPainter painter(&swatch);
    painter.setPen(Qt::white);
    painter.drawRect(0, 0, kSwatchSide - 1, kSwatchSide - 1);
    return swatch;
}

void ChipParts::clearBodyColorList(OBJ** obj) {
    Chip* rec = recordOf(obj);
    if (!rec || rec->numOfBodyColor <= 0) return;
    rec->numOfBodyColor = 0;
    std::memset(rec->bodyColor, 0, sizeof rec->bodyColor);
    setBodyColorList(obj);
    changeBodyColorFlag = 1;
}

void ChipParts::doubleClick() {
    if (!collectionView || !myOh) return;
    const QModelIndexList selected = collectionView->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const std::string message = localizedText("delete this color");
    if (runAlertPanel("", message.c_str(), "OK", "Cancel", "") != 1) return;
    // One selection at most: the swatch removed is the record's entry at the same index.
    const int row = selected.front().row();
    if (row < 0 || row >= int(CVController.size())) return;
    if (!removeBody_Color(myOh, short(row))) return;
    CVController.erase(CVController.begin() + row);
    delete collectionView->takeItem(row);
    ++changeBodyColorFlag;
}

} // namespace q7n::chip
