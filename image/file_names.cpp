#include "image/file_names.h"

#include "device/mem_map.h"

namespace image {

QString proposed_image_name(int configuration_index, QDate day)
{
    return QStringLiteral("konfig%1_%2.bin").arg(configuration_index + 1).arg(day.toString(Qt::ISODate));
}

QString proposed_bank_name(int configuration_index, std::int32_t tag, QDate day)
{
    return QStringLiteral("konfig%1_bank%2_str%3_%4.bin")
        .arg(configuration_index + 1)
        .arg(device::tag_bank(tag))
        .arg(device::tag_page(tag))
        .arg(day.toString(Qt::ISODate));
}

} // namespace image
