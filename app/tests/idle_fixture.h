// Recording doubles of every services bag the central idle step and the wait-loop idle call: each
// slot notes its name (and its whole-number and text arguments) in one call list and answers the
// "nothing there" value, unless the test gives it an answer. Time runs on a fake clock, started
// well past the start-up wait.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/idle_shell.h"
#include "app/idle_step.h"
#include "app/idling.h"
#include "app/start_up.h"
#include "inspection/run/line_port.h"
#include "inspection/run/run_state.h"
#include "machine/lighting_state.h"
#include "machine/machine_hooks.h"
#include "tests/support/test_support.h"
#include "ui/modal_state.h"
#include "ui/services/board_map_services.h"
#include "ui/services/board_view_services.h"
#include "ui/services/calibration_services.h"
#include "ui/services/camera_services.h"
#include "ui/services/config_services.h"
#include "ui/services/edit_tool_services.h"
#include "ui/services/histogram_services.h"
#include "ui/services/inspection_run_services.h"
#include "ui/services/led_services.h"
#include "ui/services/line_services.h"
#include "ui/services/machine_services.h"
#include "ui/services/matching_services.h"
#include "ui/services/measure_services.h"
#include "ui/services/platform_services.h"
#include "ui/services/program_services.h"
#include "ui/services/review_services.h"
#include "ui/services/service_tools_services.h"
#include "ui/services/stamp_editor_services.h"

namespace q7n::test {

using Calls = std::vector<std::string>;

// The calls between two markers of a trace (both excluded).
inline Calls between(const Calls& calls, const std::string& from, const std::string& to) {
    auto a = std::find(calls.begin(), calls.end(), from);
    if (a == calls.end()) return {"<no " + from + ">"};
    auto b = std::find(a + 1, calls.end(), to);
    if (b == calls.end()) return {"<no " + to + ">"};
    return Calls(a + 1, b);
}

// Puts the idle globals back to their start values.
inline void resetIdleGlobals() {
    app::resetIdleStepState();
    gNowRun = 0;
    gPassMainIdle = 0;
    gPassSerial = 0;
    gPassRunIdle = 0;
    gIdleCount = 0;
    gStartupWait = 90;
    gExtraBarcodeEraceReserve = 0;
    gCursorUse = 0;
    invalTv = 0;
    gLanCommandKey = 0;
    gGoldStampDrawed = 0;
    gReviewWaitStart = 0;
    gDrawMsgDebugItem = 0;
    gSerialIdling_ErrorMessage[0] = 0;
    gCharCode = 0;
    gAlertDialogCount = 0;
    gSerialReturnItem = 0;
    clearFinshed = 0;
    gConnected = -1;
    gUseAngleCam = 0;
    gSideLampFF_Mode = false;
}

class IdleRecorder {
public:
    IdleRecorder() {
        resetIdleGlobals();
        recordAll();
    }
    ~IdleRecorder() { resetIdleGlobals(); }
    IdleRecorder(const IdleRecorder&) = delete;
    IdleRecorder& operator=(const IdleRecorder&) = delete;

    Calls calls;

    // Records the slot's calls and answers value.
    template <class R, class... A, class V> void answer(hooks::Slot<R(A...)>& slot, V value) {
        const std::string name = slot.name();
        slot = [this, name, value](A... args) -> R {
            note(name, args...);
            return R(value);
        };
    }
    // Records the slot's calls and runs f for its answer.
    template <class R, class... A, class F> void answerWith(hooks::Slot<R(A...)>& slot, F f) {
        const std::string name = slot.name();
        slot = [this, name, f](A... args) -> R {
            note(name, args...);
            return f(args...);
        };
    }
    // Records the slot's calls and answers the nothing-there value.
    template <class R, class... A> void record(hooks::Slot<R(A...)>& slot) {
        const std::string name = slot.name();
        slot = [this, name](A... args) -> R {
            note(name, args...);
            if constexpr (!std::is_void_v<R>) return R{};
        };
    }

private:
    template <class T> static void appendArg(std::string& s, const T& v) {
        if constexpr (std::is_same_v<T, bool>)
            s += v ? "1" : "0";
        else if constexpr (std::is_integral_v<T>)
            s += std::to_string(static_cast<long long>(v));
        else if constexpr (std::is_same_v<T, const char*>)
            s += v ? "\"" + std::string(v) + "\"" : "null";
        else if constexpr (std::is_same_v<T, std::string_view>)
            s += "\"" + std::string(v) + "\"";
        else
            s += "_";
    }
    template <class... A> void note(const std::string& name, const A&... args) {
        std::string s = name;
        if constexpr (sizeof...(A) > 0) {
            s += "(";
            bool first = true;
            ((s += first ? "" : ",", first = false, appendArg(s, args)), ...);
            s += ")";
        }
        calls.push_back(std::move(s));
    }

    void recordAll();

    hooks::Hooks<services::MachineServices>::Scoped machine_;
    hooks::Hooks<services::CameraServices>::Scoped camera_;
    hooks::Hooks<services::CalibrationServices>::Scoped calibration_;
    hooks::Hooks<services::InspectionRunServices>::Scoped run_;
    hooks::Hooks<services::MatchingServices>::Scoped matching_;
    hooks::Hooks<services::HistogramServices>::Scoped histogram_;
    hooks::Hooks<services::MeasureServices>::Scoped measure_;
    hooks::Hooks<services::BoardViewServices>::Scoped boardView_;
    hooks::Hooks<services::BoardMapServices>::Scoped boardMap_;
    hooks::Hooks<services::StampEditorServices>::Scoped stampEditor_;
    hooks::Hooks<services::EditToolServices>::Scoped editTool_;
    hooks::Hooks<services::ReviewServices>::Scoped review_;
    hooks::Hooks<services::LineServices>::Scoped line_;
    hooks::Hooks<services::ConfigServices>::Scoped config_;
    hooks::Hooks<services::ServiceToolsServices>::Scoped tools_;
    hooks::Hooks<services::ProgramServices>::Scoped program_;
    hooks::Hooks<services::LedServices>::Scoped led_;
    hooks::Hooks<services::PlatformServices>::Scoped platform_;
    hooks::Hooks<app::IdleShell>::Scoped shell_;
    hooks::Hooks<inspection::LinePort>::Scoped runLine_;
    hooks::Hooks<machine::ErrorReportHooks>::Scoped errorReport_;
};

inline void IdleRecorder::recordAll() {
    auto& m = services::machineServices();
    record(m.GetModemLine);
    record(m.clearModemBuffer);
    record(m.SerialEventOccurs);
    record(m.GetVelkoraInlineType);
    record(m.writeErrorSignal);
    record(m.sendLoaderFrame);
    record(m.PCBSensor_PushedStartButton);
    record(m.PCBSensor_ShowPCBInspectionStartMessage);
    record(m.PCBCheckAvailable);
    record(m.gMyPosition);
    record(m.gAgingRunning);
    record(m.WriteEncoderCommand);
    record(m.isOpenBarcodeReaderOffsetEdit);
    record(m.RollPrintingThread);
    record(m.SuggestCalib_Idle);
    record(m.isEmergencyStopFromSerial);
    record(m.isSafetyStopFromSerial);

    auto& c = services::cameraServices();
    record(c.toOnScreen);
    record(c.toOffScreen);
    record(c.doSGIdle);
    record(c.isOpendDOALWin);
    record(c.setNumOfQTBuffersIs2);
    record(c.SelectDOALWorld);

    record(services::calibrationServices().IsOpenedFWCalib);

    auto& r = services::inspectionRunServices();
    record(r.CommandOperationStopRunEject);
    record(r.canFlushWorld);
    record(r.setContRun_Busy);
    record(r.checkingObj);

    record(services::matchingServices().isOpenQRPicEdit);
    record(services::histogramServices().Is_VuzoHistDe_KeyWindow);
    auto& me = services::measureServices();
    record(me.Launch_measurementq7n);
    record(me.Send_Angle_Measure_WindowOrder);

    auto& v = services::boardViewServices();
    record(v.NCIdle);
    record(v.adjustObjCus);
    record(v.selectedHasLightingWorld);
    record(v.selectedStampState);

    auto& bm = services::boardMapServices();
    record(bm.doCheckLampLifeInterval);
    record(bm.EscapeEuroStampList);
    record(services::stampEditorServices().Idle_EidtFilter);
    auto& et = services::editToolServices();
    record(et.Stamp_palette_event);
    record(et.isOpenedMarkerEditVuzo);

    auto& rv = services::reviewServices();
    record(rv.arrival_OLWQ7N_Flash);
    record(rv.NewCellMode_Idle);
    record(rv.Is_VuzoShowHide_KeyWindow);
    record(rv.HS_isReviewAlive);
    record(rv.HS_control4View);
    record(rv.hs_radientSpeedCheck);
    record(rv.HSShutDownMsg);
    record(rv.WriteOverLayWinParam);
    record(rv.openOverLayWinQ7N_Window);
    record(rv.has_iQ7N);
    record(rv.ErrorWorldListEdit);

    auto& l = services::lineServices();
    record(l.VoskTCPEvent);
    record(l.TamoInterface_handleAction);
    record(l.IsHandleRemoteControl);
    record(l.GetTCPIPChar);
    record(l.RemoteControlReceiver_SerialButton);
    record(l.RemoteControlReceiver_Action);
    record(l.getMESEnable);
    record(l.getMESMode);
    record(l.checkTORVA);
    record(l.setMESMode);
    record(l.checkMES);
    record(l.SetTorvaOrderID);
    record(l.SetNewNGCellList2);
    record(l.ConnectionLAN);
    record(l.ErrorTCPIPWindow);
    record(l.WVD_Startup);
    record(l.VoskOpenController);
    record(l.VoskEvent);
    // The run step tells the line of its start through the machine's port.
    record(hooks::Hooks<machine::ErrorReportHooks>::get().VoskEvent);
    record(l.showBarcodeReadingWindow);

    record(services::configServices().hasSideCamera);
    auto& t = services::serviceToolsServices();
    record(t.SetRollPrinterBarCodeNumber);
    record(t.GetRollPrinterBarCodeNumber);
    record(t.SetBarCodeNumber_wildMatch);
    record(t.RobotLogIn);
    record(t.Robot_Execution);

    auto& p = services::programServices();
    record(p.GetMyDockWindow);
    record(p.OpenCloseMyDock);
    record(p.switchStampMyDock);
    record(p.GetBarCode);
    record(p.MatchNumberOfFile);
    record(p.getMenuShortcutKey);
    record(p.doAutoSave);
    auto& led = services::ledServices();
    record(led.TRXLW_inspectionStartTimeout);
    record(led.TRXLW_openLotControlWindow);
    auto& pl = services::platformServices();
    record(pl.checkRemoteContol);
    record(pl.setCursor);
    record(pl.Close_progress_Win4WaitSideCam);
    record(pl.CallStackSymbols);
    record(pl.doErrorOut2);
    record(pl.CheckRemoteControlFuncInit);
    record(pl.gVirtual_size_Limit);

    auto& s = app::idleShell();
    record(s.GetMainMode);
    record(s.findCommandJob);
    record(s.activeStopButton);
    record(s.activePauseButton);
    record(s.activeRunButton);
    record(s.hiliteGpButton);
    record(s.xc_printf);
    answerWith(s.serialButton, [](const char*, short job) { return job; });
    record(s.mouseInMainWindow);
    record(s.nextEventKind);
    record(s.mainWindowIsActive);
    record(s.frontIsMainWindow);
    record(s.PtInMainWin);
    record(s.invalidateMainWindow);
    record(s.isRoboType);
    record(s.userLevel);
    record(s.shortCutKeys);
    record(s.runShortcutMenuKey);
    record(s.doOpenFileFromBarcodeWithPcbWidth);
    record(s.ErrorX);
    record(s.freeMem);
    record(s.drawMsg);
    record(s.DrawLANStatICon);
    record(s.loadFirstLoad);
    record(s.shouldShowInspectionInfo);
    record(s.ShowInspectionInfo);
    record(s.updateDropFrame);
    record(s.WarningMessage_Idle);
    record(s.EventLoop2);
    record(s.MainVuzoKeyDownMain);
}

// The recorder on a fake clock 100 s after start (past the start-up wait), with the pass count
// far from the passes that start the companions.
class IdleStepTest : public ::testing::Test {
protected:
    IdleStepTest() {
        clock.advanceSeconds(100);
        gIdleCount = 100;
    }
    FakeClock clock;
    IdleRecorder rec;
};

} // namespace q7n::test
