// The command line of velestra-read.
#pragma once

#include "image/image_reader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct ReadCommand {
    QString port; // --port: a device, or tcp://HOST:PORT
    int config_index = 0; // --config N, as index N - 1; with --check, the image's unless given
    bool config_given = false;
    QString check; // --check: the full image the board is checked against; empty: a read
    bool all = false; // --all: every ROM chip of the configuration
    std::vector<std::int32_t> cells; // --chip: the cell tags, in slot order, each once
    bool setpoints = false; // --setpoints: both halves of the block
    QString image; // -o: the full image file; empty: none
    QString bank_dir; // --bank-dir; empty: no bank files
    bool force = false; // --force: files that exist are replaced
    bool plain = false; // --plain: the plain reads, without the board's sum
    int attempts = 0; // --attempts N; 0: as the engine reads unless told
    bool keep_failed = false; // --keep-failed
    bool quiet = false; // --quiet
    bool help = false;
    bool version = false;

    // The cells to read: --chip's, or with --all every ROM cell of the configuration.
    std::vector<std::int32_t> cells_to_read() const;
};

// The --help text.
QString usage_text();

// `arguments` without the program's name. Nothing and `error` set on an unknown option, a
// missing or bad value, a required option left out, or options that do not go together.
std::optional<ReadCommand> parse_command(const QStringList &arguments, QString &error);

// --check: the configuration is the image's; one given that differs is refused, with `error`.
bool take_image_configuration(ReadCommand &command, const image::ImageContents &image, QString &error);
