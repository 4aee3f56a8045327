#include "image/file_save.h"

#include "image/image_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace image {

namespace {

FileStatus failed(FileStatus status, FileStatus::Failure failure, const QFileDevice &file)
{
    status.failure = failure;
    status.reason = file.errorString();
    return status;
}

// A write that stops short (the disk filled up) reports no error, only a smaller count; the write
// of the rest then fails with the system's reason.
bool write_all(QFileDevice &file, std::span<const std::uint8_t> bytes)
{
    const auto *data = reinterpret_cast<const char *>(bytes.data());
    const auto size = static_cast<qint64>(bytes.size());
    for (qint64 done = 0; done < size;) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A device or a pipe has no contents to keep, and renaming a temporary file over it would put a
// plain file where the device node was.
FileStatus write_in_place(const QString &file_name, FileStatus status, std::span<const std::uint8_t> bytes)
{
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failed(status, FileStatus::cannot_create, file);
    if (!write_all(file, bytes))
        return failed(status, FileStatus::cannot_write, file);
    return status;
}

} // namespace

FileStatus write_file(const QString &file_name, std::span<const std::uint8_t> bytes)
{
    const QFileInfo info(file_name);
    FileStatus status{FileStatus::none, QDir::toNativeSeparators(info.absoluteFilePath()), {}};
    if (info.exists() && !info.isFile() && !info.isDir())
        return write_in_place(file_name, status, bytes);

    QSaveFile file(file_name);
    if (!file.open(QIODevice::WriteOnly))
        return failed(status, FileStatus::cannot_create, file);
    if (!write_all(file, bytes)) {
        status = failed(status, FileStatus::cannot_write, file);
        file.cancelWriting();
        return status;
    }
    if (!file.commit())
        return failed(status, FileStatus::cannot_write, file);
    return status;
}

FileStatus save_full_image(const QString &file_name, device::DeviceStore &store)
{
    const FileStatus status = write_file(file_name, full_image(store));
    if (status.ok())
        store.mark_saved();
    return status;
}

FileStatus save_bank_file(const QString &file_name, const device::DeviceStore &store, int chip)
{
    return write_file(file_name, store.chip(chip));
}

} // namespace image
