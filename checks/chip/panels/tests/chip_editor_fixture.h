// A chip editor over a chip drawn in the lighting worlds, for the editor's panel tests: one 0805
// chip taught as the chip tests teach it (a record with the editor's default limits and the learned
// regions of the measurement), the preference record cleared, and the editor's controller with its
// object, its limit table and its three layers. Until the window exists, the test gives the editor
// the table and the layers its window holds.
#pragma once

#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "checks/chip/chip.h"
#include "checks/chip/chip_pixels.h"
#include "checks/chip/panels/chip_parts.h"
#include "checks/chip/tests/chip_images.h"
#include "model/objects/universal_handle.h"
#include "model/settings/sys_config.h"
#include "model/settings/tests/cleared_preferences.h"
#include "ui/panels/tests/panels_test_support.h"

namespace q7n::test {

class ChipEditorPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        savedLevel = q7n::config::get<std::int8_t>(kConfigChipFilletDetectLevel);
        q7n::config::set<std::int8_t>(kConfigChipFilletDetectLevel, 0);
        chipimg::ChipScene scene;
        scene.size = chipimg::ChipSize::C0805;
        truth = worlds.draw(scene);
        chipimg::teachChipRecord(worlds.obj());
        ASSERT_FALSE(HasFatalFailure());

        editor = q7n::chip::ChipParts::getSharedController();
        if (!editor) {
            ownEditor = std::make_unique<q7n::chip::ChipParts>();
            editor = ownEditor.get();
        }
        host = std::make_unique<QWidget>();
        if (!editor->chipPartsTable) {
            editor->chipPartsTable = new QTableWidget(host.get());
            madeTable = true;
        }
        for (int i = 0; i < 3; ++i) {
            if (editor->subviews[i]) continue;
            editor->subviews[i] = new q7n::chip::DrawImageView(host.get());
            madeLayer[i] = true;
        }
        editor->myOh = worlds.obj();
    }
    void TearDown() override {
        if (editor) {
            editor->clearController();
            editor->myOh = nullptr;
            // What the test gave the editor goes with the test.
            if (madeTable) editor->chipPartsTable = nullptr;
            for (int i = 0; i < 3; ++i)
                if (madeLayer[i]) editor->subviews[i] = nullptr;
        }
        q7n::config::set<std::int8_t>(kConfigChipFilletDetectLevel, savedLevel);
    }

    Chip& stored() { return *getChipPartsPtr(worlds.obj()); }

    ClearedPreferenceRecord prefs;
    chipimg::ChipWorlds worlds;
    chipimg::ChipTruth truth;
    std::int8_t savedLevel = 0;
    q7n::chip::ChipParts* editor = nullptr;
    std::unique_ptr<q7n::chip::ChipParts> ownEditor;
    std::unique_ptr<QWidget> host;
    bool madeTable = false;
    bool madeLayer[3] = {};
};

} // namespace q7n::test
