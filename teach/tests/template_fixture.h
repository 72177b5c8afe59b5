// A template in the store of the test's folder root, added from an object as the candidates
// window's "Add Template" does; the next opening of the window reads the store anew.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "teach/template_store.h"

namespace q7n::test {

inline void addTemplateToStore(OBJ** obj, const std::string& name) {
    std::filesystem::create_directories(teach::templatePath());
    teach::TemplateStore& store = teach::TemplateStore::shared();
    store.close();
    store.init_New_Controller(0);
    ASSERT_EQ(store.add_TemplateObj(obj, name), 0) << name;
    store.close();
}

// Forgets the store for the test that follows (its folder root goes with the test).
struct TemplateStoreScope {
    TemplateStoreScope() { teach::TemplateStore::shared().close(); }
    ~TemplateStoreScope() { teach::TemplateStore::shared().close(); }
    TemplateStoreScope(const TemplateStoreScope&) = delete;
    TemplateStoreScope& operator=(const TemplateStoreScope&) = delete;
};

} // namespace q7n::test
