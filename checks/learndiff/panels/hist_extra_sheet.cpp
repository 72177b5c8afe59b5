// The extra settings sheet: controls bound to the dictionary's keys, buttons handed to the rules.
#include "checks/learndiff/panels/hist_extra_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "calibration/panels/temp_calib_vuzo.h"
#include "platform/resources/resources.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/small_control_widgets.h"

namespace q7n::learndiff {

namespace {

// The lighting kinds by pop-up index; the last item stands for every kind beyond them.
constexpr const char* kExtraKindTitles[] = {
    "None", "Light_Main", "Light_Main+DOAL.", "Light_DOAL.", "Light_Side", "Light_Side+DOAL.", "-"};
// The NG-kind pop-up's first item: no NG kind.
constexpr const char* kExtraNoKindTitle = "-";
// Items of the default search pop-ups: margins 0..9 and steps 0..5.
constexpr int kExtraGlobalItems = 10;
constexpr int kExtraLocalItems = 6;
// The property the camera button's image name is kept in.
constexpr const char* kExtraImageProperty = "imageName";

// The tag is a dynamic Qt property, so the click handler can read it back with
// property("tag").toInt(); a widget never tagged would read as 0.
void tagExtraControl(QObject* o, int tag) {
    o->setProperty("tag", tag);
}

// A key with no localized string is shown as it stands, so a title is never lost.
QString extraLocalized(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

// Items are numbered from 0, so an item's index equals the number it shows and can be stored
// directly: 6 items offer 0 to 5.
QComboBox* extraPopUp(int tag, int items) {
    auto* box = new QComboBox;
    for (int i = 0; i < items; ++i) box->addItem(QString::number(i));
    tagExtraControl(box, tag);
    return box;
}

QCheckBox* extraCheckBox(const char* title, int tag) {
    auto* box = new QCheckBox(title);
    tagExtraControl(box, tag);
    return box;
}

QLineEdit* extraField(int tag) {
    auto* f = new QLineEdit;
    tagExtraControl(f, tag);
    return f;
}

// An index the pop-up does not have clears the choice instead of picking a wrong item. With 6
// items, 5 is selected but 6 gives -1, which controlsToDict later writes as 0.
void setExtraIndex(QComboBox* box, long index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? int(index) : -1);
}

// Adds the key or replaces its value; when the value is not a dictionary, nothing is written.
void putExtra(plist::Value& dict, std::string_view key, plist::Value v) {
    if (plist::Dict* d = dict.dict()) (*d)[std::string(key)] = std::move(v);
}

} // namespace

HistExtraSheetWindow::HistExtraSheetWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Extra settings");
    angle_ = extraField(kExtraTagAngle);
    kindOfWorld_ = new QComboBox;
    // The item's position is the number kept in the dictionary, so reordering the titles would
    // change what stored values mean.
    for (const char* t : kExtraKindTitles) kindOfWorld_->addItem(extraLocalized(t));
    tagExtraControl(kindOfWorld_, kExtraTagKindOfWorld);
    imageRGB_ = extraCheckBox("Channel preview", kExtraTagImageRGB);
    strength_ = extraField(kExtraTagStrength);
    kindOfItem_ = new QComboBox;
    kindOfItem_->addItem(kExtraNoKindTitle);
    tagExtraControl(kindOfItem_, kExtraTagKindOfItem);
    angleToAll_ = extraCheckBox("Angle to all", kExtraTagAngleToAll);
    expTrapArea_ = extraCheckBox("Expand trap area", kExtraTagExpTrapArea);
    expHist_ = extraField(kExtraTagExpHist);
    globalSearch_ = extraPopUp(kExtraTagGlobalSearch, kExtraGlobalItems);
    localSearch_ = extraPopUp(kExtraTagLocalSearch, kExtraLocalItems);
    appendAllColor_ = extraCheckBox("All colours for new frames", kExtraTagAppendAllColor);
    camera_ = new QPushButton;
    tagExtraControl(camera_, kExtraTagDropSet);
    chooseSet_ = new QPushButton("Camera set...");
    tagExtraControl(chooseSet_, kExtraTagChooseSet);
    auto* ok = new QPushButton("OK");
    tagExtraControl(ok, kExtraTagOK);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel");
    tagExtraControl(cancel, kExtraTagCancel);

    auto* form = new QFormLayout;
    form->addRow("Angle", angle_);
    form->addRow("Lighting", kindOfWorld_);
    auto* set = new QHBoxLayout;
    set->addWidget(camera_);
    set->addWidget(chooseSet_);
    form->addRow("Camera", set);
    form->addRow("NG kind", kindOfItem_);
    form->addRow(imageRGB_);
    form->addRow("Strength (%)", strength_);
    form->addRow(angleToAll_);
    form->addRow(expTrapArea_);
    form->addRow("Expand histogram (%)", expHist_);
    form->addRow("Search margin", globalSearch_);
    form->addRow("Local search", localSearch_);
    form->addRow(appendAllColor_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    // Installing the layout on the dialog makes it the parent of the widgets created above without
    // one, so they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // No button closes the dialog itself; all four go through buttonPressed, which tells them
    // apart by tag.
    for (QPushButton* b : {ok, cancel, camera_, chooseSet_})
        connect(b, &QPushButton::clicked, this, [this, b] { buttonPressed(b->property("tag").toInt()); });
}

HistExtraSheetWindow::~HistExtraSheetWindow() = default;

QString HistExtraSheetWindow::cameraImageName() const {
    return camera_->property(kExtraImageProperty).toString();
}

// The caller keeps ownership of the sheet; its pointer is held only for this call, and outside it
// button presses do nothing.
int HistExtraSheetWindow::run(HistExtraSheet& sheet) {
    sheet_ = &sheet;
    // The NG kinds are refilled before dictToControls, because setExtraIndex checks against the
    // item count: with only the placeholder present, a stored 2 would become no selection.
    const std::vector<std::string> titles = HistExtraKindTitles(kExtraNoKindTitle);
    kindOfItem_->clear();
    for (const std::string& t : titles) kindOfItem_->addItem(QString::fromStdString(t));
    dictToControls();
    // The loop tests this code, not how the modal loop ended, so a modal loop that stops while the
    // code is still kExtraRunning is started again.
    sheet.code = kExtraRunning;
    while (sheet.code == kExtraRunning) ui::runModalWindow(*this, running_);
    hide();
    if (parentWidget()) {
        parentWidget()->raise();
        parentWidget()->activateWindow();
    }
    sheet_ = nullptr;
    return sheet.code;
}

// The base reject() is not called, so the dialog stays up until the rules change the sheet's code
// and run() hides it.
void HistExtraSheetWindow::reject() {
    buttonPressed(kExtraTagCancel);
}

// The order matters: typed values reach the dictionary before the rules act on it, and the rules'
// changes are shown before the modal loop may be ended. The controls are copied on Cancel too, so
// the dictionary alone does not preserve the values from before the edits.
void HistExtraSheetWindow::buttonPressed(int tag) {
    if (!sheet_) return;
    controlsToDict();
    dialogAction(*sheet_, tag, [this](int current, short dialog) {
        return calibration::Open_TempCalibVuzo(this, current, dialog);
    });
    dictToControls();
    if (sheet_->code != kExtraRunning && running_) running_->exit(sheet_->code);
}

// Needs sheet_ set. Only button clicks are connected, so filling the controls triggers no action.
void HistExtraSheetWindow::dictToControls() {
    const plist::Value& d = sheet_->dict;
    angle_->setText(QString::number(extraInt(d, kExtraObjAngle)));
    // The two EN keys are only read here; controlsToDict never writes them, and it still stores
    // the value of a disabled control.
    angle_->setEnabled(extraInt(d, kExtraObjAngleEN) != 0);
    setExtraIndex(kindOfWorld_, extraInt(d, kExtraKindOfWorld));
    kindOfWorld_->setEnabled(extraInt(d, kExtraKindOfWorldEN) != 0);
    imageRGB_->setChecked(extraInt(d, kExtraImageRGB) != 0);
    strength_->setText(QString::number(extraInt(d, kExtraImageRGBPercent)));
    setExtraIndex(kindOfItem_, extraInt(d, kExtraKindOfItem));
    angleToAll_->setChecked(extraInt(d, kExtraAngleToAll) != 0);
    expTrapArea_->setChecked(extraInt(d, kExtraExpTrapArea) != 0);
    expHist_->setText(QString::number(extraReal(d, kExtraExpHistPercent)));
    setExtraIndex(globalSearch_, extraInt(d, kExtraGlobalSearch));
    setExtraIndex(localSearch_, extraInt(d, kExtraLocalSearch));
    appendAllColor_->setChecked(extraInt(d, kExtraAppendAllColor) != 0);
    // The name is kept beside the icon because a QIcon cannot tell which named image it came from.
    const QString image = QString::fromStdString(sheet_->cameraImage);
    camera_->setProperty(kExtraImageProperty, image);
    const QImage picture = ui::qtNamedImage(sheet_->cameraImage);
    camera_->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
}

// Text that is not a whole number gives 0 in the angle and strength fields, so "12.5" or an empty
// field stores 0. No range is checked here.
void HistExtraSheetWindow::controlsToDict() {
    plist::Value& d = sheet_->dict;
    putExtra(d, kExtraObjAngle, angle_->text().toLong());
    putExtra(d, kExtraKindOfWorld, long(std::max(0, kindOfWorld_->currentIndex())));
    putExtra(d, kExtraImageRGB, long(imageRGB_->isChecked()));
    putExtra(d, kExtraImageRGBPercent, strength_->text().toLong());
    putExtra(d, kExtraKindOfItem, long(std::max(0, kindOfItem_->currentIndex())));
    putExtra(d, kExtraAngleToAll, long(angleToAll_->isChecked()));
    putExtra(d, kExtraExpTrapArea, long(expTrapArea_->isChecked()));
    // Parsed as float and then widened: "0.1" is stored as about 0.1000000015, but QString::number
    // shows six significant digits, so the field reads 0.1 again.
    putExtra(d, kExtraExpHistPercent, double(expHist_->text().toFloat()));
    putExtra(d, kExtraGlobalSearch, long(std::max(0, globalSearch_->currentIndex())));
    putExtra(d, kExtraLocalSearch, long(std::max(0, localSearch_->currentIndex())));
    // Stored as a bool, unlike the other check boxes, which are stored as long 0 or 1.
    putExtra(d, kExtraAppendAllColor, appendAllColor_->isChecked());
}

bool openHistExtraSheet(QWidget* editorWindow) {
    // The window is built only if openExtra calls back, and lives on the stack for that one run,
    // whose code is handed back to openExtra.
    return openExtra([editorWindow](HistExtraSheet& sheet) {
        HistExtraSheetWindow window(editorWindow);
        // Set before the window is shown, since Qt does not apply a modality change to a visible
        // window; it blocks the editor window rather than the whole application.
        window.setWindowModality(Qt::WindowModal);
        return window.run(sheet);
    });
}

} // namespace q7n::learndiff
