// Shared by the benchmarks that run the transfer engine: a window's part that
// only counts the boxes it was asked to open, and a main() for benchmarks that
// need Qt's event machinery (the serial port and the poll driver are Qt objects).
#pragma once

#include "odt/transfer_view.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace bench_fixtures {

struct BoxCountingView final : odt::TransferView {
    int message_boxes = 0;

    void put_to_screen(const std::uint8_t *, int) override { }
    void set_status_panel(int, const QString &) override { }
    void set_wait_cursor() override { }
    void set_default_cursor() override { }
    void refresh_map() override { }
    void refresh_setpoints() override { }
    void message_box(const QString &, const QString &) override { ++message_boxes; }
    void show_message(const QString &) override { }
};

inline int run_with_qt(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_fixtures
