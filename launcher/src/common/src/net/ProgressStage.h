#pragma once
// The progress stage of a handler chain (ChainedNetHandler::WithProgress).
//
// Progress only: calls callback(id, now, total) with the transfer's own byte counts; an empty
// callback is never called.
#include <functional>

#include "net/ChainLink.h"

namespace orvane::net {

struct ProgressState {
    int id = 0;
    std::function<void(int, long, long)> callback;
};

ChainLink makeProgressLink(int id, std::function<void(int, long, long)> callback);

}  // namespace orvane::net
