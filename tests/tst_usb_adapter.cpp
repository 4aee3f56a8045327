// The simulated USB adapter hands the board's bytes to the host in bursts: on
// its latency timer, which runs on while it holds nothing, or 62 at a time.
#include "sim/console_line.h"
#include "sim/usb_adapter.h"

#include <QTest>

#include <string>

namespace {

constexpr std::uint64_t ms = 1'000'000;

std::vector<std::uint8_t> bytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

std::string text(const std::vector<std::uint8_t> &bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

class tst_usb_adapter : public QObject {
    Q_OBJECT
private slots:
    void without_latency_at_once();
    void bursts_on_the_latency_timer();
    void a_full_packet_goes_at_once();
};

void tst_usb_adapter::without_latency_at_once()
{
    sim::UsbAdapter adapter;
    std::vector<std::uint8_t> host;
    QCOMPARE(adapter.next_hand_over(), sim::never);
    adapter.take(bytes("R1/"), 5 * ms);
    QCOMPARE(adapter.next_hand_over(), 0u);
    adapter.hand_over(5 * ms, host);
    QCOMPARE(text(host), std::string("R1/"));
    QCOMPARE(adapter.next_hand_over(), sim::never);
}

// A 16 ms timer: "/060000 " comes off the wire a byte a millisecond from 10 ms
// on; the host gets what is there at 16 ms, then the blank at 32 ms.
void tst_usb_adapter::bursts_on_the_latency_timer()
{
    sim::UsbAdapter adapter(16 * ms);
    std::vector<std::uint8_t> host;
    const std::string answer = "/060000 ";
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const std::uint64_t now = (10 + i) * ms;
        adapter.take(bytes(answer.substr(i, 1)), now);
        adapter.hand_over(now, host);
        QCOMPARE(text(host), now < 16 * ms ? std::string() : answer.substr(0, 7));
    }
    QCOMPARE(adapter.next_hand_over(), 32 * ms);
    adapter.hand_over(31 * ms, host);
    QCOMPARE(text(host), answer.substr(0, 7));
    adapter.hand_over(32 * ms, host);
    QCOMPARE(text(host), answer);

    // The timer ran on while the adapter held nothing: a byte at 70 ms goes at 80 ms.
    adapter.take(bytes("@"), 70 * ms);
    QCOMPARE(adapter.next_hand_over(), 80 * ms);
}

void tst_usb_adapter::a_full_packet_goes_at_once()
{
    sim::UsbAdapter adapter(16 * ms);
    std::vector<std::uint8_t> host;
    adapter.take(std::vector<std::uint8_t>(130, 0x55), 3 * ms);
    QCOMPARE(adapter.next_hand_over(), 0u);
    adapter.hand_over(3 * ms, host);
    QCOMPARE(host.size(), 2 * sim::usb_packet_payload);
    // The six left go when the timer, restarted by the last packet, runs out.
    QCOMPARE(adapter.next_hand_over(), 19 * ms);
    adapter.hand_over(19 * ms, host);
    QCOMPARE(host.size(), std::size_t{130});
}

QTEST_GUILESS_MAIN(tst_usb_adapter)
#include "tst_usb_adapter.moc"
