#pragma once

#include <QObject>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

namespace quillmap::testing {

using SuiteFactory = std::function<std::unique_ptr<QObject>()>;

// The suites of the dialog tests, registered by each test file.
std::vector<SuiteFactory>& dialogSuites();

template <typename Suite>
struct RegisterSuite {
    RegisterSuite() {
        dialogSuites().push_back([] { return std::make_unique<Suite>(); });
    }
};

}  // namespace quillmap::testing

#define QUILLMAP_DIALOG_SUITE(Suite) \
    static const quillmap::testing::RegisterSuite<Suite> registered##Suite
