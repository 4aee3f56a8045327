// velestra-read as a user runs it: how long one bank and a read-all of configuration "13" (16
// chips), verified, take against ms1201-sim paced at 9600 baud, on its pseudo-terminal and on
// a TCP port of the loopback, there also with 20 ms more each way (--tcp-delay), as a network
// serial server across a slow network adds. The time is the program's, from its start to its
// exit: the port opened and closed, the image and its report written.
//
// bench_verified_read's BM_VerifiedReadThroughPty is the window's own figure for the same read
// (the engine under its poll driver, the same real serial code). Echo-paced, every keystroke
// waits for its answer, so a network's delay costs a round trip a keystroke: about 280 for one
// bank (the program's 39 words deposited, its registers and the page), about 600 for the
// read-all with its setpoint block, the program being deposited once.
//
// All of it is real time (a bank about 10 s, a read-all over two minutes): run it by hand.
#include "bench_fixtures.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString reader = QStringLiteral(VELESTRA_BUILD_DIR "/velestra-read");
const QString simulator = QStringLiteral(VELESTRA_BUILD_DIR "/ms1201-sim");

// Starts the simulated board, on a TCP port when `tcp`, with `delay_ms` each way; returns its port.
QString start_board(QProcess &sim, bool tcp, int delay_ms)
{
    QStringList args{"--config", "13"};
    if (tcp)
        args << "--tcp"
             << "0"
             << "--tcp-delay" << QString::number(delay_ms);
    sim.start(simulator, args);
    if (!sim.waitForStarted() || !sim.waitForReadyRead(3000))
        return {};
    return QString::fromUtf8(sim.readLine()).trimmed();
}

// Arguments: read-all (1) or one bank (0); TCP (1) or the pseudo-terminal (0); the delay in ms.
void BM_VelestraRead(benchmark::State &state)
{
    const bool all = state.range(0) != 0;
    QProcess sim;
    const QString port = start_board(sim, state.range(1) != 0, static_cast<int>(state.range(2)));
    if (port.isEmpty()) {
        state.SkipWithError("the simulated board did not start");
        return;
    }
    QTemporaryDir dir;
    double seconds = 0;
    int code = -1;
    for (auto _ : state) {
        const QString image = dir.filePath(QStringLiteral("image.bin"));
        QFile::remove(image);
        QFile::remove(image + QStringLiteral(".txt"));
        QProcess run;
        const auto begin = std::chrono::steady_clock::now();
        run.start(reader,
            QStringList{"--port", port, "--config", "13", "--quiet", "-o", image}
                + (all ? QStringList{"--all"} : QStringList{"--chip", "2:0"}));
        run.waitForFinished(-1);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        code = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    }
    sim.terminate();
    sim.waitForFinished(3000);
    if (code != 0)
        state.SkipWithError(("velestra-read exited with " + std::to_string(code)).c_str());
    state.counters["run_s"] = seconds;
}
BENCHMARK(BM_VelestraRead)
    ->ArgNames({"all", "tcp", "delay_ms"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 20})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench_fixtures::run_with_qt(argc, argv);
}
