// OSC at the console's largest size (512 faders, every window shown): a level sent over
// loopback until the mix that carries it, and what a stream of messages costs the console.
// The senders are child processes that only call sendto, bounded in count and in time, so
// the process's CPU time is the console's alone (its thread and the OSC input thread).
#include "BenchDesk.h"
#include "osc/OscControl.h"
#include "tests/osc/OscTestSupport.h"
#include "state/Console.h"
#include "windows/Desk.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <benchmark/benchmark.h>


#include <csignal>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace lumi;

namespace {

struct OscBenchDesk : BenchDesk {
    OscBenchDesk()
    {
        desk->start();
        OscSettings s;
        s.enabled = true;
        s.port = 0;
        s.listenAddress = QHostAddress::LocalHost;
        started = desk->osc().apply(s);
        QApplication::processEvents();
    }
    ~OscBenchDesk() { desk->osc().stop(); }
    quint16 port() { return desk->osc().listeningPort(); }
    static bool spin(const std::function<bool()>& done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return done();
    }
    bool started = false;
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

// /lumi/channel/1 sent over loopback until the console has mixed the new level (the next
// 50 ms refresh sends that mix to the interface).
void BM_OscChannelToMix(benchmark::State& st)
{
    OscBenchDesk d;
    if (!d.started) {
        st.SkipWithError("OSC did not start");
        return;
    }
    QUdpSocket sender;
    Console& c = d.desk->console();
    int i = 0;
    for (auto _ : st) {
        const float level = (i++ % 2) ? 0.75f : 0.25f;
        const QByteArray packet = oscPacket("/lumi/channel/1", {level});
        const quint64 before = c.mixCount();
        QElapsedTimer t;
        t.start();
        sender.writeDatagram(packet, QHostAddress::LocalHost, d.port());
        if (!OscBenchDesk::spin([&] { return c.mixCount() != before; }, 2000)) {
            st.SkipWithError("the message did not arrive");
            return;
        }
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_OscChannelToMix)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// A fader sweep from a show-control program: N level messages a second for two seconds
// (0: as fast as the sender can, at most 100 000; -1: none, the idle console), across 16 channels, a submaster and the
// grand master. The share of one core the whole console process uses meanwhile.
void BM_OscStreamCpuShare(benchmark::State& st)
{
    const int rate = static_cast<int>(st.range(0));
    OscBenchDesk d;
    if (!d.started) {
        st.SkipWithError("OSC did not start");
        return;
    }
    std::vector<QByteArray> packets;
    for (int i = 0; i < 100; ++i) {
        packets.push_back(oscPacket(("/lumi/channel/" + std::to_string(i % 16 + 1)).c_str(), {static_cast<float>(i) / 100}));
        packets.push_back(oscPacket("/lumi/sub/1", {static_cast<float>(i) / 100}));
        packets.push_back(oscPacket("/lumi/gm", {static_cast<float>(100 - i) / 100}));
    }
    OscControl& osc = d.desk->osc();
    double share = 0;
    double perSecond = 0;
    double executedPerSecond = 0;
    for (auto _ : st) {
        const quint64 received0 = osc.received();
        const quint64 executed0 = osc.executed();
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        if (rate < 0) {
            OscBenchDesk::spin([] { return false; }, 2000); // the idle console, for comparison
        } else {
            const pid_t child = startOscSender(d.port(), packets, rate ? rate * 2 : 100000, 2.0, rate);
            int status = 0;
            OscBenchDesk::spin([&] { return waitpid(child, &status, WNOHANG) == child; }, 20000);
            if (waitpid(child, &status, WNOHANG) == 0) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
            }
        }
        OscBenchDesk::spin([] { return false; }, 100); // the last batch
        const double seconds = wall.nsecsElapsed() / 1e9;
        share = 100.0 * (processCpuSeconds() - cpu0) / seconds;
        perSecond = static_cast<double>(osc.received() - received0) / seconds;
        executedPerSecond = static_cast<double>(osc.executed() - executed0) / seconds;
        st.SetIterationTime(seconds);
    }
    st.counters["cpu_percent_of_one_core"] = share;
    st.counters["received_per_second"] = perSecond;
    st.counters["executed_per_second"] = executedPerSecond;
    st.counters["largest_queue"] = osc.largestQueue();
}
BENCHMARK(BM_OscStreamCpuShare)->Arg(-1)->Arg(1000)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
