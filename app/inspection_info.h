// The floating inspection information window: boards inspected on sides A and B together, good
// and NG boards, the good-board ratio and the last ratio handed over by the end of a board or the
// overlay link. One shared instance, made with its window (layout "InspectionInfo") on first use.
//
// Whether the window is to be shown is the user default "shouldShowInspectionInfo", written each
// time the window is shown or hidden here. Its close box works only at user level 2 (programmer),
// which also clears the default; at other levels the close is refused. The counts are the run
// counters of the configuration table (boards inspected and NG boards, one per side). Main thread
// only; the window needs the Qt application object.
#pragma once

#include <memory>
#include <optional>

class QWidget;

namespace q7n::app {

inline constexpr const char* kShouldShowInspectionInfoKey = "shouldShowInspectionInfo";

// What the window shows ("param1" .. "param5", "fontSize").
struct InspectionInfoParams {
    long param1 = 0;              // boards inspected, sides A and B
    long param2 = 0;              // good boards
    long param3 = 0;              // NG boards, sides A and B
    double param4 = 0.0;          // good / inspected, 0 with nothing inspected
    std::optional<double> param5; // the ratio handed over last (0 for a negative one); not set at first
    int fontSize = 18;
};

class InspectionInfo {
public:
    static InspectionInfo& getSharedObject();
    // The shared instance when it exists; null before its first use.
    static InspectionInfo* existing();
    ~InspectionInfo();
    InspectionInfo(const InspectionInfo&) = delete;
    InspectionInfo& operator=(const InspectionInfo&) = delete;

    // Nothing when the window's visibility already equals show; showing refreshes the counts
    // (updateParam(-1)) and brings the window to the front. Either way the user default follows.
    void showWindow(bool show);
    bool isShowWindow() const;
    static bool shouldShowWindow();
    static void setShowWindowAtPreference(bool flag);
    void updateParam(double value);
    const InspectionInfoParams& params() const { return params_; }
    QWidget* window() const;
    // The close box: true (the default cleared) only at user level 2.
    bool windowShouldClose();

private:
    InspectionInfo();
    class Window;
    std::unique_ptr<Window> window_;
    InspectionInfoParams params_;
};

// The plain calls of the rest of the system.
bool shouldShowInspectionInfo();
void ShowInspectionInfo(short show);
// Refreshes the counts with the value, only while the window is shown.
void UpdateIncpectionInfo2(double value);
void UpdateIncpectionInfo();

// The file layer's and the end of board's refreshes of the counts.
void registerInspectionInfo();

} // namespace q7n::app
