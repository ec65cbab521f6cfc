// Start-up as a user meets it: from starting the process to the first painted sign-in screen on the X display
// the benchmark is given, as a ratio to a minimal Qt window started and measured the same way. Both programs
// print the moment of their first paint (FirstPaintProbe, src/app/first_paint_probe.h) and end; the
// application runs against the local server in this process, with an installation of its own and no session.
#include "app/first_paint_probe.h"
#include "support/bench_figures.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Starts vary by a third from one to the next on a shared machine: enough pairs for a stable median.
constexpr int kRuns = 30;

struct Programs
{
    QString minimalWindow = QString::fromUtf8(MINIMAL_QT_WINDOW);
    QString application = QString::fromUtf8(CORVALIND_APP);
    QStringList applicationArguments;
};

Programs programs;

// Milliseconds from starting `program` to its first paint; nothing when it printed no moment.
std::optional<double> startToFirstPaintMs(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"QT_QPA_PLATFORM"_s); // both draw on the display, whatever this process uses
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    const auto started = std::chrono::steady_clock::now().time_since_epoch();
    process.start();
    // The local server answers the application while this loop turns.
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("first-paint "))
            continue;
        bool ok = false;
        const qint64 painted = line.mid(12).trimmed().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return double(painted - std::chrono::duration_cast<std::chrono::nanoseconds>(started).count()) / 1e6;
    }
    return std::nullopt;
}

std::optional<double> minimalWindowMs() { return startToFirstPaintMs(programs.minimalWindow, {}); }
std::optional<double> applicationMs()
{
    return startToFirstPaintMs(programs.application, programs.applicationArguments);
}

void minimalQtWindowToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        const std::optional<double> ms = minimalWindowMs();
        if (!ms) {
            state.SkipWithError("the reference window reported no paint");
            break;
        }
        state.SetIterationTime(*ms / 1000.0);
    }
}
BENCHMARK(minimalQtWindowToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// Each run of the application is paired with a run of the reference, so both meet the same machine load.
void corvalindToFirstPaintedSignIn(benchmark::State &state)
{
    double application = 0;
    double reference = 0;
    std::vector<double> pairRatios;
    for (auto _ : state) {
        const std::optional<double> minimal = minimalWindowMs();
        const std::optional<double> ours = applicationMs();
        if (!minimal || !ours) {
            state.SkipWithError(ours ? "the reference window reported no paint" : "no painted sign-in screen");
            break;
        }
        state.SetIterationTime(*ours / 1000.0);
        application += *ours;
        reference += *minimal;
        pairRatios.push_back(*ours / *minimal);
    }
    if (reference > 0) {
        state.counters["minimal_window_ms"] = reference / double(state.iterations());
        state.counters["corvalind_ms"] = application / double(state.iterations());
        state.counters["ratio"] = application / reference;
        // The target's figure: one slow start of either program moves a median of pairs little.
        std::ranges::sort(pairRatios);
        state.counters["median_pair_ratio"] = pairRatios[pairRatios.size() / 2];
        state.counters["load_average"] = corvalind::bench::loadAverage();
    }
}
BENCHMARK(corvalindToFirstPaintedSignIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

int run(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "startup_paint_bench: no DISPLAY, nothing measured. It measures the start on a real "
                     "X display, e.g. `Xvfb :96 -screen 0 1600x1000x24 & DISPLAY=:96 %s`.\n",
                     argv[0]);
        return 0;
    }
    QCoreApplication app(argc, argv);
    corvalind::testing::TestServer local;
    // An installation of its own against the local server; it never signs in, so every start shows the sign-in.
    QTemporaryDir config;
    writeFile(QDir(config.path()).filePath(u"installation.conf"_s),
              "ENDPOINT=" + local.endpoint().toUtf8() + "\nPROJECT_ID=" + local.projectId().toUtf8() + '\n');
    writeFile(QDir(config.path()).filePath(u"environment/update_corvalind.env"_s), "UPDATE_CORVALIND_PASSWORD=\n");
    writeFile(QDir(config.path()).filePath(u"environment/error_corvalind.env"_s), "ERROR_CORVALIND_PASSWORD=\n");
    programs.applicationArguments = {u"--config"_s, config.path(),
                                     QString::fromLatin1(corvalind::FirstPaintProbe::option)};
    // One unmeasured start of each, so neither pays alone for loading its libraries from disk.
    if (!minimalWindowMs() || !applicationMs()) {
        std::fprintf(stderr, "startup_paint_bench: a program did not report its first paint\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "startup_paint_bench: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "startup_paint_bench: failed\n");
    }
    return 1;
}
