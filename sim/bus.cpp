#include "sim/bus.h"

#include <cassert>

namespace sim {

Bus::~Bus() = default;

void Bus::map_pages(std::uint16_t first, std::uint32_t size, const std::uint8_t *read, std::uint8_t *write)
{
    assert(first % page_size == 0 && size % page_size == 0 && first + size <= 0x10000u);
    for (std::uint32_t offset = 0; offset < size; offset += page_size) {
        const auto page = (first + offset) >> page_bits;
        read_pages_[page] = read ? read + offset : nullptr;
        write_pages_[page] = write ? write + offset : nullptr;
    }
}

} // namespace sim
