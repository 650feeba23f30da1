// The stand-in core loaded into the test process, its functions bound by
// name with the signatures of core_api.h, and emptied before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "core_api.h"
#include "library.h"
#include "standin_client.h"

namespace ov::test {

inline const Library& coreLibrary() {
    static const std::optional<Library> library = Library::load(builtCoreDir() / "ElectrobunCore.dll");
    return *library;
}

#define CORE(name) (coreLibrary().function<decltype(&::name)>(#name))

class CoreTest : public testing::Test {
protected:
    void SetUp() override {
        standin = Standin::inProcess(builtCoreDir() / "ElectrobunCore.dll");
        ASSERT_NE(standin, nullptr);
        ASSERT_TRUE(standin->reset().ok);
    }

    // A window with only the given callbacks.
    static uint32_t newWindow(standin_window_cb close = nullptr, standin_window_move_cb move = nullptr,
                              standin_window_cb focus = nullptr) {
        return CORE(createWindow)(10, 20, 800, 600, 0, "default", false, "t", false, true, false, 0, 0, close, move,
                                  nullptr, focus, nullptr, nullptr, nullptr);
    }

    static std::string lastError() {
        const char* text = CORE(electrobun_core_last_error)();
        return text ? text : "";
    }

    std::unique_ptr<Standin> standin;
};

}  // namespace ov::test
