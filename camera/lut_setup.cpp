#include "camera/lut_setup.h"

namespace q7n::camera {

struct lutSetup::Impl {
    std::string preferName;
    LutSetupDelegate* delegate = nullptr;
};

lutSetup::lutSetup() : lutSetup("RADgammaSetups") {}

lutSetup::lutSetup(std::string preferName) : impl_(new Impl{std::move(preferName)}) {}

lutSetup::~lutSetup() {
    delete impl_;
}

void lutSetup::setDelegate(LutSetupDelegate* delegate) {
    impl_->delegate = delegate;
}

LutSetupDelegate* lutSetup::delegate() const {
    return impl_->delegate;
}

void lutSetup::setEnable(bool) {}

void lutSetup::showWindow() {}

const std::string& lutSetup::preferName() const {
    return impl_->preferName;
}

} // namespace q7n::camera
