// The operator at the password panel: a master password of the test's own (a quick digest in
// place of the built-in one) and the words typed at the panel's next prompts while its modal loop
// runs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/tests/qt_application.h"
#include "platform/system/master_password.h"
#include "ui/panels/input_panels.h"

namespace q7n::test {

inline constexpr const char* kTestMasterPassword = "test-master-77";

// Gives the panel the test's master password for its lifetime.
class TestMasterPassword {
public:
    TestMasterPassword() {
        ensureApplication();
        password::MasterDigest d;
        for (std::size_t i = 0; i < d.salt.size(); ++i) d.salt[i] = std::uint8_t(0xA0 + i);
        d.iterations = 100;
        d.digest = password::pbkdf2Sha256(kTestMasterPassword, d.salt, d.iterations);
        password::setMasterDigestForTesting(d);
    }
    ~TestMasterPassword() { password::setMasterDigestForTesting(std::nullopt); }
    TestMasterPassword(const TestMasterPassword&) = delete;
    TestMasterPassword& operator=(const TestMasterPassword&) = delete;
};

// The operator's answers at the panel's prompts counted from its making: answer(1, word) types
// word at the next prompt shown and presses Return, answer(2, ...) at the one after; a null word
// presses Escape (Cancel). Answers are given before the call that opens the panel.
class PasswordOperator {
public:
    PasswordOperator() {
        ensureApplication();
        panel_ = ui::sharedPassWordInput();
        base_ = panel_ != nullptr ? panel_->prompts() : 0;
    }
    ~PasswordOperator() {
        for (const QPointer<QTimer>& t : timers_) delete t.data();
    }
    PasswordOperator(const PasswordOperator&) = delete;
    PasswordOperator& operator=(const PasswordOperator&) = delete;
    // The prompts shown since the operator came.
    int prompts() const { return panel_ != nullptr ? panel_->prompts() - base_ : 0; }
    void answer(int prompt, const char* word) {
        auto* timer = new QTimer(qApp);
        timers_.emplace_back(timer);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, panel = panel_, at = base_ + prompt, word] {
            if (panel == nullptr || !panel->waiting() || panel->prompts() != at) return;
            QLineEdit* shown = nullptr;
            for (auto* e : panel->window()->findChildren<QLineEdit*>()) {
                const int tag = e->property("tag").toInt();
                if ((tag == 3 || tag == 33) && e->isVisibleTo(panel->window())) shown = e;
            }
            if (shown == nullptr) return;
            timer->stop();
            timer->deleteLater();
            if (word == nullptr) {
                QTest::keyClick(shown, Qt::Key_Escape);
                return;
            }
            shown->clear();
            QTest::keyClicks(shown, word);
            QTest::keyClick(shown, Qt::Key_Return);
        });
        timer->start();
    }

private:
    ui::PassWordInput* panel_ = nullptr;
    int base_ = 0;
    std::vector<QPointer<QTimer>> timers_; // those not run yet go with the operator
};

} // namespace q7n::test
