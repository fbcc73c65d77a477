#include <QApplication>

#include "dialog_tests.h"

// One program for every dialog suite: each suite is a Qt Test object run in turn.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    int failures = 0;
    for (const auto& makeSuite : quillmap::testing::dialogSuites()) {
        const std::unique_ptr<QObject> suite = makeSuite();
        failures += QTest::qExec(suite.get(), argc, argv);
    }
    return failures == 0 ? 0 : 1;
}

namespace quillmap::testing {

std::vector<SuiteFactory>& dialogSuites() {
    static std::vector<SuiteFactory> suites;
    return suites;
}

}  // namespace quillmap::testing
