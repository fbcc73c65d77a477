/*
 * Wraps the reading and checking of an order file with the messages for the user. The check runs
 * only after a successful read, so a failure produces one message, not two.
 */
#include "model/order_file.h"

#include "common/prompter.h"
#include "model/partial_order.h"

namespace quillmap {

bool loadOrderFile(BayesNet& net, const std::filesystem::path& path, Prompter& prompter,
                   MissingOrderFile missing) {
    // loadPartialOrder returns true for a file it cannot open, so a missing file has to be caught
    // here when it counts as a mistake.
    const bool present =
        missing == MissingOrderFile::AddsNothing || std::filesystem::is_regular_file(path);
    if (!present || !loadPartialOrder(net, path)) {
        prompter.message(Severity::Error, "Failed on opening order file.\n");
        return false;
    }
    return true;
}

bool acceptOrder(BayesNet& net, Prompter& prompter) {
    if (!hasOrderConflict(net)) {
        return true;
    }
    prompter.message(Severity::Error,
                     "The order file does not match the current network.  Abort loading.\n");
    clearPartialOrder(net);
    return false;
}

bool loadCheckedOrder(BayesNet& net, const std::filesystem::path& path, Prompter& prompter,
                      MissingOrderFile missing) {
    return loadOrderFile(net, path, prompter, missing) && acceptOrder(net, prompter);
}

}  // namespace quillmap
