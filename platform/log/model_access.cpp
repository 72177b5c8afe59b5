#include "platform/log/model_access.h"

#include <mutex>

namespace q7n::log {
namespace {
std::mutex gMu;
ModelAccess gAccess;
} // namespace

void setModelAccess(const ModelAccess& access) {
    std::lock_guard lock(gMu);
    gAccess = access;
}

ModelAccess modelAccess() {
    std::lock_guard lock(gMu);
    return gAccess;
}

} // namespace q7n::log
