#pragma once

#include <memory>

#include "tolvex/TolvexDevice.h"

namespace tolvex {

// The facade's device record, made from the host in use on first use.
std::shared_ptr<TolvexDevice> currentDevice();

}  // namespace tolvex
