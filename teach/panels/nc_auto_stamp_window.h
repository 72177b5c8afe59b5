// The NC automatic stamp window: the rules by which a part list's parts become stamps, edited in
// one parameter dictionary and saved in the rules' archive on request. Controls by tag: 1 OK,
// 2 Cancel, 3 Save; the fields are named after their keys ("v1" ... "v13"). For a list without
// size columns only the default size is offered, as a combo box of 0.2 to 2.0 mm.
#pragma once

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QWidget>

#include <map>
#include <string>

#include "teach/nc_auto_stamp.h"

class QEventLoop;
class QLabel;

namespace q7n::teach {

class NCAutoStamp {
public:
    NCAutoStamp();
    ~NCAutoStamp();
    NCAutoStamp(const NCAutoStamp&) = delete;
    NCAutoStamp& operator=(const NCAutoStamp&) = delete;

    static NCAutoStamp* getSharedController();

    // 1 OK, 2 Cancel or the close box; words 1 to 13 are filled either way.
    long open_NCAutoStamp_Win(NCAutoStampBlock& block);
    void myAction(int tag);
    void Load();
    void Save();
    void New();

    QWidget* window() const { return window_; }
    QWidget* control(int tag) const;
    QWidget* field(const char* key) const;
    QComboBox* defaultSizeCombo() const { return combo_; }
    bool running() const { return loop_ != nullptr; }

private:
    void showDict();
    void readFields();

    QWidget* window_ = nullptr;
    std::map<std::string, QWidget*> fields_;
    QWidget* formBox_ = nullptr;
    QLabel* label3_ = nullptr;
    QComboBox* combo_ = nullptr;
    plist::Dict dict_;
    bool noSizeColumns_ = false;
    QEventLoop* loop_ = nullptr;
};

// The window for a list (block word 0 non-zero: it has no size columns).
long Open_NCAutoStamp_Win(NCAutoStampBlock& block);
// The window for a part list being read, then, after its OK, the list's stamps by its rules.
void NCAutoStampFromList(Handle text, char separator, bool noSizeColumns);

} // namespace q7n::teach
