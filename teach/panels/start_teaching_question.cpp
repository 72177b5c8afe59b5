/*
 * Asks a modal question and turns the way it ended into a return code. The constructor builds the
 * window, run() shows it and waits on loop_, and START or the close box end that loop with 1 or 0.
 * Only after START is the box state saved and 2 returned. The object lives for one question, and
 * running() points to it just while its loop runs.
 */
#include "teach/panels/start_teaching_question.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>

#include "editor/tools/edit/stamp_palette_list.h"
#include "platform/system/text_encoding.h"
#include "platform/system/user_defaults.h"
#include "ui/panels/modal_window.h"

namespace q7n::teach {
namespace {

constexpr int kStarted = 2;
constexpr int kBoxMargin = 30;

StartTeachingQuestion*& running() {
    static StartTeachingQuestion* question = nullptr;
    return question;
}

QString questionText(const char* key) {
    char buf[1024] = {};
    GetCStringsByKey(key, buf);
    return QString::fromStdString(GetNSStringFromCString(buf));
}

class QuestionWindow : public QWidget {
public:
    explicit QuestionWindow(std::function<void()> closeBox)
        : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint), closeBox_(std::move(closeBox)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignored so that Qt does not close the window itself; closeBox_ ends the loop with 0 and
        // run() hides the window.
        event->ignore();
        closeBox_();
    }

private:
    std::function<void()> closeBox_;
};

} // namespace

StartTeachingQuestion::StartTeachingQuestion() {
    if (!QApplication::instance()) return;
    auto* window = new QuestionWindow([this] {
        if (loop_) loop_->exit(0);
    });
    window->setObjectName(QStringLiteral("StartTeaching"));
    auto* message = new QLabel(questionText("Start teaching mode to create"), window);
    message->setGeometry(20, 16, 360, 24);
    box_ = new QCheckBox(questionText("Parts name always be stamp name"), window);
    // A long translation widens the window: text 400 wide gives a box of 430 and a window of 470,
    // while text 250 wide stays at 400.
    const int width = QFontMetrics(box_->font()).horizontalAdvance(box_->text()) + kBoxMargin;
    box_->setGeometry(20, 48, width, 22);
    start_ = new QPushButton(questionText("START"), window);
    start_->setGeometry(290, 84, 90, 28);
    start_->setDefault(true);
    start_->setProperty("tag", 1);
    QObject::connect(start_, &QPushButton::clicked, window, [this] {
        if (loop_) loop_->exit(1);
    });
    window->setFixedSize(std::max(400, width + 40), 124);
    window_ = window;
}

StartTeachingQuestion::~StartTeachingQuestion() {
    if (running() == this) running() = nullptr;
    delete window_.data();
}

StartTeachingQuestion* StartTeachingQuestion::current() {
    return running();
}

short StartTeachingQuestion::run() {
    if (!window_) return 0;
    box_->setChecked(getCopyStampState());
    running() = this;
    const int answer = ui::runModalWindow(*window_, loop_);
    running() = nullptr;
    window_->hide();
    // Any answer but START leaves the stored state and the palette untouched.
    if (answer != 1) return short(answer);
    const unsigned char state = box_->isChecked() ? 1 : 0;
    setCopyStampState(state);
    // gMainCList may be null; the state is stored either way.
    if (gMainCList) gMainCList->SetCopyStampButtonStat(state);
    return kStarted;
}

short ShowMessageOfStartTeaching() {
    StartTeachingQuestion question;
    return question.run();
}

} // namespace q7n::teach
