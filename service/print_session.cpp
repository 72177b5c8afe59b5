#include "service/print_session.h"

Handle p_hd = nullptr;

short setupPrint() {
    if (p_hd == nullptr) p_hd = NewHandleClear(q7n::service::kPrintRecordSize);
    return p_hd != nullptr ? 1 : 0;
}
