#include "editor/globalview/panels/make_vr_ditl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "editor/globalview/map_making.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/board_display.h"
#include "model/objects/move_area.h"
#include "model/settings/prefers.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/memory_budget.h"
#include "platform/system/property_list.h"
#include "platform/system/user_defaults.h"

namespace q7n::globalview {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMakeVRTable = "MakeVR_DITL";
constexpr double kMiB = 1024.0 * 1024.0;

QString makeVRText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kMakeVRTable).value_or(key));
}

QString localizedText(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

long resolution() {
    const SInt32 r = prefs::read<SInt32>(kPrefResolution);
    return r != 0 ? r : 200;
}

} // namespace

bool MakeVR_DITL::OptionWatch::eventFilter(QObject* watched, QEvent* event) {
    // Option held while the button is released is read from the click itself, which knows it
    // whoever delivered it.
    if (event->type() == QEvent::MouseButtonRelease && seen)
        seen((static_cast<QMouseEvent*>(event)->modifiers() & Qt::AltModifier) != 0);
    return QObject::eventFilter(watched, event);
}

MakeVR_DITL::MakeVR_DITL() {
    if (!ui::panelCanBeBuilt(kMakeVRTable)) {
        DebugPrintfWithTime("failed to load MakeVR_DITL nib");
        return;
    }
    build();
}

MakeVR_DITL::~MakeVR_DITL() {
    delete _window.data();
}

void MakeVR_DITL::set_window(QWidget* window) {
    _window = window;
}

void MakeVR_DITL::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kMakeVRTable));
    w->closeBox = [this] { windowShouldClose(); };
    auto field = [this, w](SInt32 tag) {
        auto* f = new QLineEdit(w);
        f->setProperty("tag", int(tag));
        f->setFixedWidth(90);
        // Typing acts as the field's action.
        QObject::connect(f, &QLineEdit::textEdited, w, [this, tag] { myAction(tag); });
        return f;
    };
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Width"), w), 0, 0);
    grid->addWidget(field(kMakeVRTagWidth), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Height"), w), 1, 0);
    grid->addWidget(field(kMakeVRTagHeight), 1, 1);
    auto* memory = new QLabel(w);
    memory->setProperty("tag", int(kMakeVRTagMemory));
    memory->setObjectName("memoryText");
    bar_ = new QProgressBar(w);
    bar_->setObjectName("Bar");
    bar_->setTextVisible(false);
    auto* jpeg = new QCheckBox(QStringLiteral("JPEG"), w);
    jpeg->setProperty("tag", int(kMakeVRTagJPEG));
    QObject::connect(jpeg, &QCheckBox::clicked, w, [this] { myAction(kMakeVRTagJPEG); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kMakeVRTagCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kMakeVRTagOK, "OK");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { myAction(kMakeVRTagCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] {
        optionAtOK_ = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0 || optionAtOK_;
        myAction(kMakeVRTagOK);
    });
    ok->installEventFilter(&optionWatch_);
    optionWatch_.seen = [this](bool option) { optionAtOK_ = option; };
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addLayout(grid);
    column->addWidget(memory);
    column->addWidget(bar_);
    column->addWidget(jpeg);
    column->addLayout(buttons);
    w->adjustSize();
    name2name(ui::subviewsOf(w), QString::fromLatin1(kMakeVRTable));
    w->setWindowTitle(makeVRText(kMakeVRTable));
    _window = w;
}

void MakeVR_DITL::computeGrid() {
    const long width = long(vsp->area.right) - vsp->area.left;
    const long height = long(vsp->area.bottom) - vsp->area.top;
    xn = width / xmm + 3;
    yn = height / ymm + 3;
    xpix = std::int64_t(double(xn) * double(captureWidth));
    ypix = std::int64_t(double(yn) * double(captureHight));
}

bool MakeVR_DITL::setUp() {
    if (_window == nullptr || vsp == nullptr) return false;
    depth_ = 16;
    setEnableItem(_window, kMakeVRTagOK, true);
    setEnableItem(_window, kMakeVRTagHeight, true);
    LongRect area{};
    const bool hasArea = getMoveAreaRect(&area);
    for (SInt32 tag : {kMakeVRTagWidth, kMakeVRTagHeight})
        if (auto* f = dynamic_cast<QLineEdit*>(searchTagID(_window, tag))) f->setReadOnly(hasArea);
    if (hasArea) {
        setItemNum(_window, kMakeVRTagWidth, SInt32(long(area.right) - area.left));
        setItemNum(_window, kMakeVRTagHeight, SInt32(long(area.bottom) - area.top));
    }
    vsp->area = LongRect{0, 0, getItemNum(_window, kMakeVRTagWidth), getItemNum(_window, kMakeVRTagHeight)};

    mapFrameSize(&captureWidth, &captureHight);
    xmm = std::max(1L, long(double(captureWidth) * 1000.0 / double(resolution())));
    ymm = std::max(1L, long(double(captureHight) * 1000.0 / double(resolution())));
    scaleX = double(captureWidth) / double(xmm);
    scaleY = double(captureHight) / double(ymm);
    computeGrid();
    if (!boardWorldIsLiveFrame() && gVDWorld != nullptr) {
        captureWidth *= 2;
        captureHight *= 2;
    }

    max_ = q7n::memory::freeBytes() / (1 << 20) - 20;
    value_ = ypix * xpix * (depth_ / 8) / (std::int64_t(1) << 20);
    diskValue = 2 * value_;
    bar_->setRange(0, int(std::clamp<std::int64_t>(max_, 0, 0x7FFFFFFF)));
    setUp2();
    return true;
}

void MakeVR_DITL::setUp2() {
    setState(_window, kMakeVRTagJPEG, gVRJPEGType != 0 ? 1 : 0);
    computeGrid();
    work_ = double(depth_ / 8) * double(ypix) * double(xpix) / kMiB;
    value_ = std::min<std::int64_t>(std::int64_t(work_), max_);
    bar_->setValue(int(std::clamp<std::int64_t>(value_, 0, bar_->maximum())));
    char text[128];
    std::snprintf(text, sizeof text, "Free memory %ldM\rWork memory %0.0fM\r", long(max_), work_);
    setItemNSStr(_window, kMakeVRTagMemory, QString::fromLatin1(text).replace('\r', '\n'));
    bool ok = value_ < max_ && (diskSpace == 0 || diskSpace / (1 << 20) >= diskValue);
    if (work_ >= 2000) {
        model::boardDisplay::drawMsg("Because it over 2G, can't be save");
        ok = false;
    }
    setEnableItem(_window, kMakeVRTagOK, ok);
}

void MakeVR_DITL::myAction(SInt32 tag) {
    switch (tag) {
    case kMakeVRTagOK:
        if (loop_) loop_->exit(okJob());
        return;
    case kMakeVRTagCancel:
        gVRJPEGType = 0;
        if (loop_) loop_->exit(2);
        return;
    case kMakeVRTagWidth:
    case kMakeVRTagHeight:
        if (vsp != nullptr) {
            vsp->area.right = vsp->area.left + getItemNum(_window, kMakeVRTagWidth);
            vsp->area.bottom = vsp->area.top + getItemNum(_window, kMakeVRTagHeight);
        }
        setUp2();
        return;
    case kMakeVRTagJPEG:
        gVRJPEGType = getState(_window, kMakeVRTagJPEG) != 0 ? 1 : 0;
        depth_ = gVRJPEGType != 0 ? 64 : 16;
        setUp2();
        return;
    default:
        return;
    }
}

bool MakeVR_DITL::windowShouldClose() {
    if (loop_) loop_->exit(2);
    return true;
}

void MakeVR_DITL::close() {
    if (_window) _window->hide();
}

int MakeVR_DITL::open_MakeVR_DITL(VRScreen* record, std::int64_t space, long* jpeg) {
    vsp = record;
    diskSpace = space;
    gVRJPEGType = jpeg != nullptr ? *jpeg : 0;
    optionAtOK_ = false;
    if (!setUp()) return 0;
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    _window->setWindowModality(Qt::ApplicationModal);
    _window->show();
    _window->activateWindow();
    QEventLoop loop;
    loop_ = &loop;
    int code = 0;
    while (code == 0 && _window) code = loop.exec();
    loop_ = nullptr;
    int result = 0;
    if (code == 1) {
        if (jpeg != nullptr) *jpeg = gVRJPEGType;
        result = optionAtOK_ ? 101 : 1;
    }
    close();
    vsp = nullptr;
    return result;
}

int Open_MakeVR_DITL(VRScreen* record, std::int64_t diskSpace, long* jpeg) {
    MakeVR_DITL* panel = MakeVR_DITL::defaultObject();
    if (panel->window() == nullptr) return 0;
    return panel->open_MakeVR_DITL(record, diskSpace, jpeg);
}

// ---- The file-and-lighting save panel -------------------------------------------------------------

Boolean SelectVRScreen(FSSpec* out, unsigned char choice[3]) {
    choice[0] = choice[1] = choice[2] = 0;
    if (QApplication::instance() == nullptr) return false;
    auto& defaults = UserDefaults::standard();

    QFileDialog panel;
    panel.setObjectName("SelectVRScreen");
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::FileName, localizedText("Select VR screen path"));
    const auto textOf = [&](const char* key) {
        const auto v = defaults.object(key);
        return v && v->string() ? QString::fromStdString(*v->string()) : QString();
    };
    if (const QString folder = textOf(kSelectVRDirectoryKey); !folder.isEmpty()) panel.setDirectory(folder);
    if (const QString name = textOf(kSelectVRFileNameKey); !name.isEmpty()) panel.selectFile(name);

    QButtonGroup* rows = nullptr;
    if (gHasSideLamp != 0 || gHasDOAL != 0) {
        auto* accessory = new QWidget(&panel);
        accessory->setObjectName("lightingChoice");
        accessory->setFixedSize(250, 41);
        auto* column = new QVBoxLayout(accessory);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        rows = new QButtonGroup(accessory);
        const char* titles[] = {"Map for Main lighting only", "Map for all lighting"};
        for (int i = 0; i < 2; ++i) {
            auto* b = new QRadioButton(localizedText(titles[i]), accessory);
            b->setFixedSize(250, 18);
            rows->addButton(b, i);
            column->addWidget(b);
        }
        const long row = std::clamp(defaults.integerForKey(kSelectVRLightingKey), 0L, 1L);
        rows->button(int(row))->setChecked(true);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, std::max(grid->columnCount(), 1));
    }
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return false;

    const fs::path chosen = panel.selectedFiles().front().toStdString();
    choice[0] = 1;
    if (rows != nullptr) {
        const int row = std::max(0, rows->checkedId());
        if (row == 1) choice[1] = choice[2] = 1;
        defaults.set(kSelectVRLightingKey, plist::Value(std::int64_t(row)));
    }
    defaults.set(kSelectVRDirectoryKey, plist::Value(chosen.parent_path().string()));
    defaults.set(kSelectVRFileNameKey, plist::Value(chosen.filename().string()));
    defaults.synchronize();

    // A file reference needs the file to exist: a stand-in holding the path is written for the
    // moment and removed again.
    std::error_code ec;
    bool standIn = false;
    if (!fs::exists(chosen, ec)) {
        std::ofstream file(chosen, std::ios::binary);
        file << chosen.string();
        file.close();
        if (!file) {
            DebugPrintfWithTime("[SelectVRScreen] <1>%s", std::strerror(errno));
            return false;
        }
        standIn = true;
    }
    FSSpec spec{};
    const OSErr made = fm::makeSpec(chosen, &spec);
    if (standIn && !fs::remove(chosen, ec))
        DebugPrintfWithTime("[SelectVRScreen] <2>%s", ec.message().c_str());
    if (made != noErr) return false;
    if (out != nullptr) *out = spec;
    return true;
}

} // namespace q7n::globalview
