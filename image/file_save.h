// Writing a file so that it is either complete or not touched at all.
//
// The bytes go to a temporary file beside the target, which replaces the target only when every
// byte was written; any failure leaves an existing file byte for byte as it was. The status names
// the file and gives the system's reason; what the operator sees is up to the caller.
#pragma once

#include "device/device_store.h"

#include <QString>

#include <cstdint>
#include <span>

namespace image {

struct FileStatus {
    enum Failure { none, cannot_create, cannot_write };
    Failure failure = none;
    QString file_name; // absolute, with the platform's separators
    QString reason; // the system's own words

    bool ok() const { return failure == none; }
};

FileStatus write_file(const QString &file_name, std::span<const std::uint8_t> bytes);

// The full image file of the store as it is now; sets header words 16 and 255 in the store and,
// once the file is written, marks the store saved.
FileStatus save_full_image(const QString &file_name, device::DeviceStore &store);

// The 8192 bytes of one chip, nothing added.
FileStatus save_bank_file(const QString &file_name, const device::DeviceStore &store, int chip);

} // namespace image
