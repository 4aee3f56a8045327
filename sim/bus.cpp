#include "sim/bus.h"

namespace sim {

Bus::~Bus() = default;

} // namespace sim
