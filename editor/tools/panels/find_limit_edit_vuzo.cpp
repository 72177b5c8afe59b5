// The search-limit sheet: a view over editor/tools/edit/find_limit_edit.h.
#include "editor/tools/panels/find_limit_edit_vuzo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>

#include "camera/live_view_step.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/edit_filter_action_hooks.h"
#include "platform/log/debug_log.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

// Each edit takes the same path: the new value goes into the model, showValues copies the model's
// state back into all the controls, and Demo shows the choice on the object. The OK branch of
// buttonAction is the one place here that calls writeToObject. The constructor stores the window
// in a static slot and the entry functions reuse it, so setObject must run before runSheet to
// replace the previous object's values. The end code travels from done() through exec() to the
// caller, which gets -1 when no window could be made.
constexpr long kSampleFindAreaTicks = 12;

FindLimitEditVuzo*& sharedFindLimit() {
    static FindLimitEditVuzo* controller = nullptr;
    return controller;
}

QLineEdit* sizeField(QWidget* parent, const char* key) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(QString::fromUtf8(key));
    f->setMaximumWidth(60);
    return f;
}

} // namespace

FindLimitEditVuzo::FindLimitEditVuzo() {
    setObjectName(QStringLiteral("findLimitEditVuzo"));
    setWindowTitle(QStringLiteral("Search limit"));
    auto* grid = new QGridLayout(this);
    const char* const titles[4] = {"No setting", "Default find area", "Find area", "Search limit"};
    // A choice's tag is k + 1, so "Find area" (k = 2) is tag 3. Its grid row is k itself, which
    // puts V1/H1 on row 2 and V3/H3 on row 3, beside the choices of the same name.
    for (int k = 0; k < 4; ++k) {
        radios_[k] = new QRadioButton(QString::fromUtf8(titles[k]), this);
        grid->addWidget(radios_[k], k, 0);
        connect(radios_[k], &QRadioButton::clicked, this, [this, k] {
            if (skipObserving_) return;
            model_.setRadioTag(k + 1);
            showValues();
            Demo();
        });
    }
    v1_ = sizeField(this, "kEditTextV1");
    h1_ = sizeField(this, "kEditTextH1");
    v3_ = sizeField(this, "kEditTextV3");
    h3_ = sizeField(this, "kEditTextH3");
    v2_ = new QLabel(this);
    v2_->setObjectName(QStringLiteral("kEditTextV2"));
    h2_ = new QLabel(this);
    h2_->setObjectName(QStringLiteral("kEditTextH2"));
    grid->addWidget(v1_, 2, 1);
    grid->addWidget(h1_, 2, 2);
    grid->addWidget(v3_, 3, 1);
    grid->addWidget(h3_, 3, 2);
    grid->addWidget(v2_, 4, 1);
    grid->addWidget(h2_, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("mm"), this), 4, 3);
    using Setter = void (FindLimitEdit::*)(long);
    const std::pair<QLineEdit*, Setter> fields[] = {{v1_, &FindLimitEdit::setV1},
                                                    {h1_, &FindLimitEdit::setH1},
                                                    {v3_, &FindLimitEdit::setV3},
                                                    {h3_, &FindLimitEdit::setH3}};
    // textEdited fires for typing but not for setText, so the refresh in showValues does not come
    // back here. toLong gives 0 for empty or non-numeric text, and that 0 goes to the setter.
    for (auto [f, set] : fields)
        connect(f, &QLineEdit::textEdited, this, [this, set = set](const QString& text) {
            if (skipObserving_) return;
            (model_.*set)(text.toLong());
            showValues();
            Demo();
        });
    pullDown_ = new QComboBox(this);
    for (const char* item : {"Manual", "1/2", "1/3", "1/4", "1/5"})
        pullDown_->addItem(QString::fromUtf8(item));
    connect(pullDown_, &QComboBox::activated, this, [this](int index) {
        if (skipObserving_) return;
        model_.pullDownChanged(index);
        showValues();
        Demo();
    });
    grid->addWidget(pullDown_, 5, 1, 1, 2);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (auto [title, tag] : {std::pair{"Cancel", 1}, std::pair{"OK", 0}}) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { buttonAction(tag); });
        row->addWidget(b);
    }
    grid->addLayout(row, 6, 0, 1, 4);
    sharedFindLimit() = this;
}

FindLimitEditVuzo* FindLimitEditVuzo::getSharedController() {
    return sharedFindLimit();
}

// Finds an entry field by the object name that sizeField gave it. V2 and H2 are labels, so their
// names give null.
QLineEdit* FindLimitEditVuzo::field(const char* key) const {
    for (QLineEdit* f : {v1_, h1_, v3_, h3_})
        if (f->objectName() == QString::fromUtf8(key)) return f;
    return nullptr;
}

void FindLimitEditVuzo::setObject(OBJ** obj, QWidget* parentWindow) {
    keptObj_ = obj;
    parent_ = parentWindow;
    model_.myInit(obj);
    showValues();
}

// Needs a radioTag from 1 to 4, as radios_ is indexed by the tag minus one.
void FindLimitEditVuzo::showValues() {
    skipObserving_ = true;
    radios_[model_.radioTag() - 1]->setChecked(true);
    const std::pair<QLineEdit*, long> values[] = {
        {v1_, model_.v1()}, {h1_, model_.h1()}, {v3_, model_.v3()}, {h3_, model_.h3()}};
    // setText would move the cursor to the end, so a field whose text already matches is left
    // alone while the operator types in it.
    for (auto [f, v] : values)
        if (f->text() != QString::number(v)) f->setText(QString::number(v));
    v2_->setText(QString::number(model_.v2(), 'f', 3));
    h2_->setText(QString::number(model_.h2(), 'f', 3));
    pullDown_->setCurrentIndex(model_.pullDownIndex());
    pullDown_->setEnabled(model_.radioTag() == 3 || model_.radioTag() == 4);
    skipObserving_ = false;
}

void FindLimitEditVuzo::Demo() {
    OBJ** obj = model_.object();
    model_.demo([&] {
        if (model_.radioTag() == 2)
            params::showSampleFindArea(nullptr, obj, kSampleFindAreaTicks);
        else
            doSGIdle();
    });
    // obj was read before the demo ran. If it is not the object given to setObject, the mismatch
    // is logged and the model is loaded again from the kept object.
    if (obj != keptObj_) {
        DebugPrintfWithTime("[Error:Demo] radio:%d %p %p %p %p", model_.radioTag(), static_cast<void*>(obj),
                            static_cast<void*>(keptObj_), obj ? static_cast<void*>(*obj) : nullptr,
                            keptObj_ ? static_cast<void*>(*keptObj_) : nullptr);
        model_.myInit(keptObj_);
    }
}

void FindLimitEditVuzo::buttonAction(int tag) {
    if (tag == 0) {
        // Takes the focus off the field being edited before the model is finished and written.
        // done() comes last, so exec() returns with the object already written.
        setFocus();
        model_.RadioHit();
        model_.writeToObject();
        done(0);
    } else {
        done(1);
    }
}

void FindLimitEditVuzo::closeEvent(QCloseEvent* event) {
    // The Part leaves the modal variant's close box open: it counts as Cancel.
    done(1);
    event->accept();
}

// Escape arrives here. QDialog's own reject() would end with 0, which is this window's OK code.
void FindLimitEditVuzo::reject() {
    done(1);
}

int FindLimitEditVuzo::runSheet() {
    setWindowModality(parent_ ? Qt::WindowModal : Qt::ApplicationModal);
    const int code = exec();
    hide();
    ::setCursor(0);
    return code;
}

namespace {
// The constructor puts the new window into the shared slot, so the next call finds it. Qt cannot
// create a widget without an application object; null then makes the entry functions answer -1,
// distinct from OK and Cancel.
FindLimitEditVuzo* makeShared() {
    if (FindLimitEditVuzo* c = FindLimitEditVuzo::getSharedController()) return c;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load findLimitEditVuzo nib");
        return nullptr;
    }
    return new FindLimitEditVuzo;
}
} // namespace

int alloc_FindLimitEditVuzo(OBJ** obj, QWidget* parentWindow) {
    FindLimitEditVuzo* c = makeShared();
    if (!c) return -1;
    c->setObject(obj, parentWindow);
    ::setCursor(0);
    return c->runSheet();
}

int Open_FindLimitEditVuzo(OBJ** obj, QWidget* parentWindow) {
    FindLimitEditVuzo* c = makeShared();
    if (!c) return -1;
    c->setObject(obj, parentWindow);
    // Set before exec(), because changing a window flag hides a widget that is showing.
    c->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return c->runSheet();
}

void registerFindLimitEdit() {
    params::filterActionHooks().alloc_FindLimitEditVuzo = [](OBJ** obj, QWidget* window) {
        return alloc_FindLimitEditVuzo(obj, window);
    };
}

} // namespace q7n::edit
