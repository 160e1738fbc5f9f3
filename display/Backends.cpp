#include "display/Backends.h"

#include "display/HeadlessBackend.h"

namespace quorvix {

std::unique_ptr<DisplayBackend> openDisplayBackend(bool, Console&) {
    return std::make_unique<HeadlessBackend>();
}

}  // namespace quorvix
